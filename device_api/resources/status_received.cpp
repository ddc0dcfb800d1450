#include "device_api/resources/status_received.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/ptr_array.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/status_received_test_hooks.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"
#include "trunking/cfg_channel.h"

namespace {

constexpr uint32_t kSenderField = 15;  // bytes of the sender's number text at +13

struct StatusReceivedState {
  PtrArray* store;  // heap StatusRecords, oldest first
  CoapResource* received;
  CoapResource* latest;
};
StatusReceivedState g_received;

void EntryChecks(const CoapMessage* request) {
  if (!api_IsServerUp() || g_received.received == nullptr) SYS_FATAL(API_STATUS_FATAL_ENTRY, 1);
  if (request != nullptr && request->code != COAP_CODE_GET) SYS_FATAL(API_STATUS_FATAL_ENTRY, request->code);
}

StatusRecord* At(uint32_t i) { return static_cast<StatusRecord*>(sys_PtrArrayAt(g_received.store, i)); }

void Store(const StatusRecord& r) {
  if (sys_PtrArrayCount(g_received.store) >= API_STATUS_STORE_MAX) sys_Free(sys_PtrArrayPopFront(g_received.store));
  auto* copy = static_cast<StatusRecord*>(sys_Malloc(sizeof r));
  *copy = r;
  sys_PtrArrayAppend(g_received.store, copy);
}

void Persist() {
  uint8_t image[API_STATUS_IMAGE_BYTES] = {};
  const uint16_t count = sys_PtrArrayCount(g_received.store);
  image[0] = static_cast<uint8_t>(count);
  for (uint32_t i = 0; i < count; ++i) api_StatusRecordEncode(At(i), image + 4 + i * API_STATUS_RECORD_BYTES);
  if (!nv_BeginUpdate()) return;
  nv_Write(API_NV_STATUS_RECEIVED, image, sizeof image);
  nv_EndUpdate(nullptr);
}

void Changed(CoapResource* resource, uint32_t which) {
  const CoapResult r = coap_ResourceChanged(resource);
  if (r != COAP_OK) log_Error(API_LOG_STATUS_CHANGED, HAL_HERE(), r, which);
}

uint32_t SchemeOf(uint16_t channel, uint32_t call_type) {
  const bool group = call_type == 2;
  switch (cfg_GetChannelServiceScheme(channel)) {
    case 3:
      return group ? API_STATUS_P25_GROUP : API_STATUS_P25_UNIT;
    case 4:
    case 10:
      return group ? API_STATUS_DMR_GROUP : API_STATUS_DMR_UNIT;
    case 5:
      return API_STATUS_MPT_1327;
    case 6:
      return API_STATUS_MPT_1343;
    case 7:
      return API_STATUS_NOKIA_ANN;
    case 8:
      return API_STATUS_DMR_TIER3;
    default:
      return API_STATUS_NONE;
  }
}

}  // namespace

void api_RegisterStatusReceived() {
  g_received.received =
      coap_CreateResource(API_STATUS_RECEIVED_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                          HandleGetStatusMessagesReceived, api_StatusReceivedNotify, COAP_REFRESH_INTERVAL_S);
  g_received.latest =
      coap_CreateResource(API_STATUS_LATEST_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                          HandleGetLatestStatusMessagesReceived, api_StatusLatestNotify, COAP_REFRESH_INTERVAL_S);
  if (g_received.received == nullptr || g_received.latest == nullptr) SYS_FATAL(API_STATUS_FATAL_NO_RESOURCE, 2);
}

void api_StatusStoreStart() {
  if (g_received.store == nullptr) g_received.store = sys_PtrArrayCreate(API_STATUS_STORE_MAX);
  uint8_t image[API_STATUS_IMAGE_BYTES];
  nv_Read(API_NV_STATUS_RECEIVED, image, sizeof image);  // absent: zeros
  const uint32_t count = api_ImageRecordCount(image[0], API_STATUS_STORE_MAX, API_LOG_STATUS_IMAGE_COUNT);
  for (uint32_t i = 0; i < count; ++i) {
    StatusRecord r;
    api_StatusRecordDecode(image + 4 + i * API_STATUS_RECORD_BYTES, &r);
    Store(r);
  }
}

void api_StatusReceivedOnMessage(const uint8_t* m) {
  if (g_received.store == nullptr) return;  // not registered (a message before the start)
  StatusRecord r = {};
  const uint16_t count = sys_PtrArrayCount(g_received.store);
  r.id = count == 0 ? 0 : At(count - 1u)->id + 1;
  r.state = MSG_STATE_RECEIVED;
  r.channel = sys_GetBe16(m + 52);
  for (uint32_t i = 0; i < API_DESTINATION_IDENTITY_MAX && m[30 + i] != 0; ++i) r.identity[i] = static_cast<char>(m[30 + i]);
  r.call_type = sys_GetBe32(m + 48);
  const uint16_t length = std::min<uint16_t>(m[29], kSenderField);  // the low byte of the u16 at +28
  r.number = coap_ParseDecimal(m + 13, length);
  r.status = m[12];
  r.scheme = SchemeOf(r.channel, r.call_type);
  Store(r);
  Persist();
  Changed(g_received.received, 1);
  Changed(g_received.latest, 2);
  api_KickEngine();
}

int HandleGetStatusMessagesReceived(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(request);
  uint16_t length = 0;
  const uint8_t* value = coap_FindQueryValue(request, "id=", &length);
  if (value != nullptr) return GetStatusMessageInfoById(request, response, coap_ParseDecimal(value, length));
  return GetListOfStoredReceivedStatusMessagesId(request, response);
}

int HandleGetLatestStatusMessagesReceived(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(request);
  return GetLatestStatusMessageReceivedId(request, response);
}

int api_StatusReceivedNotify(const CoapObserver*, CoapMessage* response) {
  EntryChecks(nullptr);
  return GetListOfStoredReceivedStatusMessagesId(nullptr, response);
}

int api_StatusLatestNotify(const CoapObserver*, CoapMessage* response) {
  EntryChecks(nullptr);
  return GetLatestStatusMessageReceivedId(nullptr, response);
}

int GetListOfStoredReceivedStatusMessagesId(const CoapMessage* request, CoapMessage* response) {
  const MessageIdList list = api_StatusStoreIds();
  return api_AnswerMessageList(request, response, &list, "GetListOfStoredReceivedStatusMessagesId",
                               API_STATUS_LINE_LIST, API_STATUS_LINE_LIST_PAYLOAD);
}

int GetLatestStatusMessageReceivedId(const CoapMessage* request, CoapMessage* response) {
  const uint16_t count = sys_PtrArrayCount(g_received.store);
  if (count == 0) {
    response->code = COAP_CODE_CONTENT;
    return COAP_HANDLER_DONE;
  }
  const MessageIdList list = {{At(count - 1u)->id}, 1};
  return api_AnswerMessageList(request, response, &list, "GetLatestStatusMessageReceivedId", API_STATUS_LINE_LIST,
                               API_STATUS_LINE_LIST_PAYLOAD);
}

int GetStatusMessageInfoById(const CoapMessage* request, CoapMessage* response, uint32_t id) {
  constexpr char kFunction[] = "GetStatusMessageInfoById";
  const StatusRecord* r = nullptr;
  for (uint32_t i = 0; r == nullptr && i < sys_PtrArrayCount(g_received.store); ++i) {
    if (At(i)->id == id) r = At(i);
  }
  if (r == nullptr) {
    api_SetResponseCode(response, COAP_CODE_NOT_FOUND, "Message not found", kFunction, API_STATUS_LINE_NOT_FOUND);
    return COAP_HANDLER_FAILED;
  }
  pb_StatusMessage m = pb_StatusMessage_init_zero;
  m.has_state = m.has_status = m.has_destination = m.has_source = true;
  m.state = MSG_STATE_RECEIVED;
  m.status = r->status;
  const bool no_channel = r->channel == CFG_NO_CHANNEL;
  const char* destination = r->identity[0] == '\0' && no_channel ? API_PARTY_SELF : r->identity;
  char number[API_DESTINATION_IDENTITY_MAX + 1];
  snprintf(number, sizeof number, "%u", static_cast<unsigned>(r->number));
  const char* source = r->number == 0 && no_channel ? API_PARTY_OUT_OF_FLEET : number;
  StatusAddressTexts to, from;
  api_StatusAddressToPb(&m.destination, &to, api_StatusCategory(r), destination, r->scheme);
  api_StatusAddressToPb(&m.source, &from, API_CATEGORY_UNIT, source, api_StatusUnitScheme(r->scheme));
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  if (!api_EncodeMessage(&pb_StatusMessage_msg, &m, "pb_StatusMessage", response, kFunction,
                         API_STATUS_LINE_INFO_SIZING, API_STATUS_LINE_INFO_ENCODING, &buffer, &size)) {
    return COAP_HANDLER_FAILED;
  }
  const bool set = api_SetPayload(request, response, buffer, size, kFunction, API_STATUS_LINE_INFO_PAYLOAD);
  sys_Free(buffer);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

MessageIdList api_StatusStoreIds() {
  MessageIdList list = {};
  const uint16_t count = g_received.store != nullptr ? sys_PtrArrayCount(g_received.store) : 0;
  for (uint32_t i = 0; i < count && i < API_STATUS_STORE_MAX; ++i) list.ids[list.count++] = At(i)->id;
  return list;
}

void api_StatusReceivedTestReset() { g_received = {}; }
