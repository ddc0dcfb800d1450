#include "device_api/resources/text_received.h"

#include <algorithm>
#include <cstring>

#include "calls/arbiter/message_lists.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/ptr_array.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/text_received_test_hooks.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"

namespace {

struct TextReceivedState {
  PtrArray* store;     // heap TextRecords, oldest first
  TextRecord latest;   // valid while count is not 0
  uint32_t count;      // 0..10
  CoapResource* received;
  CoapResource* latest_resource;
};
TextReceivedState g_texts;

void EntryChecks(const CoapMessage* request) {
  if (!api_IsServerUp() || g_texts.received == nullptr) SYS_FATAL(API_TEXT_FATAL_ENTRY, 1);
  if (request != nullptr && request->code != COAP_CODE_GET) SYS_FATAL(API_TEXT_FATAL_ENTRY, request->code);
}

TextRecord* At(uint32_t i) { return static_cast<TextRecord*>(sys_PtrArrayAt(g_texts.store, i)); }

void Store(const TextRecord& r) {
  if (sys_PtrArrayCount(g_texts.store) >= API_TEXT_STORE_MAX) sys_Free(sys_PtrArrayPopFront(g_texts.store));
  auto* copy = static_cast<TextRecord*>(sys_Malloc(sizeof r));
  *copy = r;
  sys_PtrArrayAppend(g_texts.store, copy);
}

// The fields of the view report 0x1D5C this module reads (its one layout:
// messages/uimmi_engine.h).
constexpr uint32_t kViewKind = MESSAGE_VIEW_AT_KIND;
constexpr uint32_t kViewCallType = MESSAGE_VIEW_AT_GROUP;
constexpr uint32_t kViewTextLength = MESSAGE_VIEW_AT_TEXT_LENGTH;
constexpr uint32_t kViewText = MESSAGE_VIEW_AT_TEXT;
constexpr uint32_t kViewSenderLength = MESSAGE_VIEW_AT_SENDER;
constexpr uint32_t kViewSender = MESSAGE_VIEW_AT_SENDER + 1;
constexpr uint32_t kViewChannel = MESSAGE_VIEW_AT_CHANNEL;
static_assert(API_TEXT_RECEIVED_BYTES == MSGLIST_VIEW_BYTES);

void Field(char* to, uint32_t size, const uint8_t* from, uint32_t max) {
  const uint32_t n = std::min(size - 1, max);
  uint32_t i = 0;
  for (; i < n && from[i] != 0; ++i) to[i] = static_cast<char>(from[i]);
  to[i] = '\0';
}

uint32_t SchemeOf(uint16_t channel, uint32_t call_type) {
  switch (cfg_GetChannelServiceScheme(channel)) {
    case 3:
      return call_type == 2 ? API_SCHEME_P25_GROUP : API_SCHEME_P25_UNIT;
    case 4:
    case 10:
      return call_type == 1 ? API_SCHEME_DMR_UNIT : API_SCHEME_DMR_GROUP;
    case 5:
      return API_SCHEME_MPT_1327;
    case 6:
      return API_SCHEME_MPT_1343;
    case 7:
      return API_SCHEME_NOKIA_ANN;
    case 8:
      return API_SCHEME_DMR_TIER3;
    default:
      return API_SCHEME_ANALOG_UNIT;
  }
}

void Changed(CoapResource* resource, uint32_t which) {
  const CoapResult r = coap_ResourceChanged(resource);
  if (r != COAP_OK) log_Error(API_LOG_TEXT_CHANGED, HAL_HERE(), r, which);
}

// A party of a received message: the identity as a number with it as the
// alias, or the party text when it is empty.
MessagingAddress Party(uint32_t scheme, const char* identity, const char* empty_text) {
  MessagingAddress a = {scheme, API_FAMILY_MESSAGING, API_IDENTITY_NUMBER, 0, {}, {}};
  if (identity[0] != '\0') {
    a.number = coap_ParseDecimal(reinterpret_cast<const uint8_t*>(identity), static_cast<uint16_t>(std::strlen(identity)));
    std::strncpy(a.alias, identity, sizeof a.alias - 1);
  } else if (empty_text != nullptr) {
    a.identity_form = API_IDENTITY_TEXT;
    std::strncpy(a.text, empty_text, sizeof a.text - 1);
    std::strncpy(a.alias, empty_text, sizeof a.alias - 1);
  }
  return a;
}

}  // namespace

void api_RegisterTextReceived() {
  g_texts.received =
      coap_CreateResource(API_TEXT_RECEIVED_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                          api_HandleTextReceivedGet, api_TextReceivedNotify, COAP_REFRESH_INTERVAL_S);
  g_texts.latest_resource =
      coap_CreateResource(API_TEXT_LATEST_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                          api_HandleTextLatestGet, api_TextLatestNotify, COAP_REFRESH_INTERVAL_S);
  if (g_texts.received == nullptr || g_texts.latest_resource == nullptr) SYS_FATAL(API_TEXT_FATAL_NO_RESOURCE, 2);
  g_texts.store = sys_PtrArrayCreate(API_TEXT_STORE_MAX);
}

void api_TextReceivedOnMessage(const uint8_t* m) {
  if (g_texts.store == nullptr || sys_GetBe32(m + kViewKind) != MSGLIST_VIEW_NEW) return;
  TextRecord r = {};
  r.id = g_texts.count != 0 ? g_texts.latest.id + 1 : 1;
  if (g_texts.count < API_TEXT_STORE_MAX) ++g_texts.count;
  r.state = MSG_STATE_RECEIVED;
  // The sender: its text as the report formats it for the channel's system;
  // the report names no destination (this radio, or the group of a group
  // message), so the destination stays empty ("self").
  Field(r.source, sizeof r.source, m + kViewSender,
        std::min<uint32_t>({m[kViewSenderLength], MSGLIST_PARTY_TEXT_ROOM, API_DESTINATION_IDENTITY_MAX}));
  r.call_type = sys_GetBe32(m + kViewCallType);
  Field(r.text, sizeof r.text, m + kViewText, std::min<uint32_t>(sys_GetBe16(m + kViewTextLength), API_TEXT_MAX));
  r.encoding = 1;
  r.channel = sys_GetBe16(m + kViewChannel);
  r.scheme = SchemeOf(r.channel, r.call_type);
  g_texts.latest = r;
  Store(r);
  api_TextStorePersist();
  Changed(g_texts.received, 1);
  Changed(g_texts.latest_resource, 2);
  api_KickEngine();
}

uint32_t api_TextStoreCount() { return g_texts.store != nullptr ? sys_PtrArrayCount(g_texts.store) : 0; }
const TextRecord* api_TextStoreAt(uint32_t index) { return At(index); }

void api_TextStoreRestore(const TextRecord* record) {
  Store(*record);
  g_texts.latest = *record;
  g_texts.count = sys_PtrArrayCount(g_texts.store);
}

int api_HandleTextReceivedGet(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(request);
  return GetTextMessagesReceived(request, response);
}

int api_HandleTextLatestGet(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(request);
  return GetLatestTextMessageReceived(request, response);
}

int api_TextReceivedNotify(const CoapObserver*, CoapMessage* response) {
  EntryChecks(nullptr);
  return GetTextMessagesReceived(nullptr, response);
}

int api_TextLatestNotify(const CoapObserver*, CoapMessage* response) {
  EntryChecks(nullptr);
  return GetLatestTextMessageReceived(nullptr, response);
}

int GetTextMessagesReceived(const CoapMessage* request, CoapMessage* response) {
  uint16_t length = 0;
  const uint8_t* value = request != nullptr ? coap_FindQueryValue(request, "id=", &length) : nullptr;
  if (value == nullptr) return GetReceivedMessageList(request, response);
  return GetReceivedMessageDetails(request, response, value, length);
}

int GetReceivedMessageList(const CoapMessage* request, CoapMessage* response) {
  MessageIdList list = {};
  for (uint32_t i = 0; i < api_TextStoreCount() && i < API_TEXT_STORE_MAX; ++i) list.ids[list.count++] = At(i)->id;
  return api_AnswerMessageList(request, response, &list, "GetReceivedMessageList", API_TEXT_LINE_LIST,
                               API_TEXT_LINE_LIST_PAYLOAD);
}

int GetLatestTextMessageReceived(const CoapMessage* request, CoapMessage* response) {
  MessageIdList list = {};
  if (g_texts.count != 0) list = {{g_texts.latest.id}, 1};
  return api_AnswerMessageList(request, response, &list, "GetLatestReceivedMessageId", API_TEXT_LINE_LIST,
                               API_TEXT_LINE_LIST_PAYLOAD);
}

int GetReceivedMessageDetails(const CoapMessage* request, CoapMessage* response, const uint8_t* value,
                              uint16_t length) {
  constexpr char kFunction[] = "GetReceivedMessageDetails";
  uint32_t id = 0;
  const TextRecord* r = nullptr;
  if (api_ParseMessageId(value, length, &id)) {
    for (uint32_t i = 0; r == nullptr && i < api_TextStoreCount(); ++i) {
      if (At(i)->id == id) r = At(i);
    }
  }
  if (r == nullptr) {
    api_SetResponseCode(response, COAP_CODE_NOT_FOUND, "Unkown message", kFunction, API_TEXT_LINE_NOT_FOUND);
    return COAP_HANDLER_FAILED;
  }
  const MessagingAddress to = Party(r->scheme, r->destination, API_PARTY_SELF);
  const uint32_t unit = r->scheme == API_SCHEME_DMR_GROUP   ? API_SCHEME_DMR_UNIT
                        : r->scheme == API_SCHEME_P25_GROUP ? API_SCHEME_P25_UNIT
                                                            : r->scheme;
  const MessagingAddress from = Party(unit, r->source, r->channel == CFG_NO_CHANNEL ? API_PARTY_OUT_OF_FLEET : nullptr);
  EncodedBuffer out;
  const bool encoded = api_TextMessageEncode(&out, r, &to, &from);
  return api_AnswerEncoded(request, response, encoded, &out, "pb_TextMessage encoding error", kFunction,
                           API_TEXT_LINE_DETAILS, API_TEXT_LINE_DETAILS_PAYLOAD, false);
}

void api_TextReceivedTestReset() { g_texts = {}; }
