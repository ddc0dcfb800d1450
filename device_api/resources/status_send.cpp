#include "device_api/resources/status_send.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <pb_decode.h>
#include <pb_encode.h>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/status_received.h"
#include "device_api/resources/status_send_test_hooks.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"
#include "trunking/cfg_channel.h"

namespace {

constexpr uint32_t kDestinationMax = 30;  // characters of a request's destination
constexpr uint32_t kNoChannel = 0xFFFF;

// The status schemes of a channel's ServiceScheme: offered names and the
// schemes a send may use (StatusScheme; API_STATUS_NONE ends a list).
struct ServiceRow {
  uint32_t service_scheme;
  const char* names[3];
  uint32_t sending[2];
};
constexpr ServiceRow kServiceRows[] = {
    {3, {"p25-unit", "p25-group", nullptr}, {API_STATUS_P25_UNIT, API_STATUS_P25_GROUP}},
    {4, {"dmr-unit", "dmr-group", nullptr}, {API_STATUS_DMR_UNIT, API_STATUS_DMR_GROUP}},
    {5, {"mpt-1327", nullptr, nullptr}, {API_STATUS_MPT_1327, API_STATUS_NONE}},
    {6, {"mpt-1343", nullptr, nullptr}, {API_STATUS_MPT_1343, API_STATUS_NONE}},
    {7, {"nokia-ann", nullptr, nullptr}, {API_STATUS_NOKIA_ANN, API_STATUS_NONE}},
    {8, {"dmr-tier3", nullptr, nullptr}, {API_STATUS_DMR_TIER3, API_STATUS_NONE}},
    {10, {"dmr-unit", "dmr-group", nullptr}, {API_STATUS_DMR_UNIT, API_STATUS_NONE}},
};
constexpr const char* kNoNames[] = {nullptr};

struct StatusSendState {
  StatusRecord current;
  CoapResource* caps;
  CoapResource* send;
};
StatusSendState g_status;

const ServiceRow* RowOf(uint16_t channel) {
  const uint32_t scheme = cfg_GetChannelServiceScheme(channel);
  for (const ServiceRow& row : kServiceRows) {
    if (row.service_scheme == scheme) return &row;
  }
  return nullptr;
}

void EntryChecks(const CoapMessage* request) {
  if (!api_IsServerUp() || g_status.send == nullptr) SYS_FATAL(API_STATUS_FATAL_ENTRY, 0);
  if (request != nullptr && request->code != COAP_CODE_GET && request->code != COAP_CODE_POST) {
    SYS_FATAL(API_STATUS_FATAL_ENTRY, request->code);
  }
}

StatusRecord EmptyRecord() {
  StatusRecord r = {};
  r.channel = kNoChannel;
  r.scheme = API_STATUS_NONE;
  return r;
}

// A content answer without payload.
int NoPayload(CoapMessage* response) {
  response->code = COAP_CODE_CONTENT;
  return COAP_HANDLER_DONE;
}

// Encodes message (two passes) and sets it as the payload.
int Answer(const CoapMessage* request, CoapMessage* response, const pb_msgdesc_t* fields, const void* message,
           const char* name, const char* function, long sizing, long encoding, long payload, bool kick) {
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  if (!api_EncodeMessage(fields, message, name, response, function, sizing, encoding, &buffer, &size)) {
    return COAP_HANDLER_FAILED;
  }
  if (kick) api_KickEngine();
  const bool set = api_SetPayload(request, response, buffer, size, function, payload);
  sys_Free(buffer);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

void SetState(uint32_t state) {
  g_status.current.state = state;
  if (state == MSG_STATE_SENT || state == MSG_STATE_FAILED) api_StatusSendPersist();
}

void SendCallRequest(const StatusRecord& r, uint32_t number, uint8_t group) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(API_CALL_REQUEST_BYTES));
  std::memset(m, 0, API_CALL_REQUEST_BYTES);
  *m = {API_CALL_REQUEST_BYTES, API_MSG_CALL_REQUEST, MSG_KIND_HEAP_BUILT};
  auto* b = reinterpret_cast<uint8_t*>(m);
  b[8] = sys_LocalNodeId();
  b[9] = API_MESSAGING_PORT;
  sys_PutBe32(b + 12, API_CALL_TYPE_STATUS);
  sys_PutBe16(b + 16, r.channel);
  sys_PutBe32(b + 20, number);
  b[24] = group;
  sys_PutBe16(b + 26, r.status);
  sys_SendMessage(TASK_PERS, API_MSG_CALL_REQUEST, m);
}

// The deferred updates: each gets the copied bytes.
void OnIndicationCall(void* args) { api_StatusSendOnIndication(static_cast<const uint8_t*>(args)); }
void OnFrameCall(void* args) { api_StatusSendOnFrame(static_cast<const uint8_t*>(args)); }
void OnResultCall(void* args) { api_StatusSendOnResult(static_cast<const uint8_t*>(args)); }
void OnUnitResultCall(void* args) { api_StatusSendOnUnitResult(static_cast<const uint8_t*>(args)); }
void OnReceivedCall(void* args) { api_StatusReceivedOnMessage(static_cast<const uint8_t*>(args)); }

constexpr ApiMessageHook kHooks[] = {
    {API_MSG_INDICATION, 32, OnIndicationCall},
    {API_MSG_CALL_FRAME, 636, OnFrameCall},
    {API_MSG_REQUEST_RESULT, 20, OnResultCall},
    {API_MSG_MESSAGE_REPORT, PERS_SERVICE_RESULT_BYTES, OnUnitResultCall},
    {API_MSG_STATUS_RECEIVED, API_STATUS_RECEIVED_BYTES, OnReceivedCall},
};

bool InFlight() {
  return g_status.current.state == MSG_STATE_QUEUED || g_status.current.state == MSG_STATE_SENDING;
}

}  // namespace

// ---- Record --------------------------------------------------------------------------

void api_StatusRecordEncode(const StatusRecord* r, uint8_t* out) {
  std::memset(out, 0, API_STATUS_RECORD_BYTES);
  sys_PutBe32(out, r->id);
  sys_PutBe32(out + 4, r->state);
  std::memcpy(out + 8, r->identity, API_STATUS_IDENTITY_SIZE);
  out[8 + API_STATUS_IDENTITY_SIZE - 1] = 0;
  sys_PutBe32(out + 24, r->call_type);
  sys_PutBe32(out + 28, r->number);
  out[32] = r->status;
  sys_PutBe16(out + 34, r->channel);
  sys_PutBe32(out + 36, r->scheme);
}

void api_StatusRecordDecode(const uint8_t* in, StatusRecord* r) {
  *r = {};
  r->id = sys_GetBe32(in);
  r->state = sys_GetBe32(in + 4);
  std::memcpy(r->identity, in + 8, API_STATUS_IDENTITY_SIZE - 1);  // terminated whatever flash holds
  r->call_type = sys_GetBe32(in + 24);
  r->number = sys_GetBe32(in + 28);
  r->status = in[32];
  r->channel = sys_GetBe16(in + 34);
  r->scheme = sys_GetBe32(in + 36);
}

void api_StatusAddressToPb(pb_Address* out, StatusAddressTexts* texts, uint32_t category, const char* alias,
                           uint32_t scheme) {
  *out = pb_Address_init_zero;
  out->has_category = true;
  out->category = category;
  snprintf(texts->alias, sizeof texts->alias, "%s", alias);
  texts->alias_text = texts->alias;
  out->alias.funcs.encode = api_EncodeStringCallback;
  out->alias.arg = &texts->alias_text;
  texts->uri_text = api_StatusAddressText(texts->alias, scheme, texts->uri) ? texts->uri : nullptr;
  out->uri.funcs.encode = api_EncodeStringCallback;
  out->uri.arg = &texts->uri_text;
}

uint32_t api_StatusCategory(const StatusRecord* r) {
  switch (r->scheme) {
    case API_STATUS_P25_UNIT:
    case API_STATUS_DMR_UNIT:
      return API_CATEGORY_UNIT;
    case API_STATUS_P25_GROUP:
    case API_STATUS_DMR_GROUP:
      return API_CATEGORY_GROUP;
    default:
      return r->call_type == 1 || r->call_type == 2 ? r->call_type : API_CATEGORY_UNKNOWN;
  }
}

uint32_t api_StatusUnitScheme(uint32_t scheme) {
  return scheme == API_STATUS_P25_GROUP ? API_STATUS_P25_UNIT
         : scheme == API_STATUS_DMR_GROUP ? API_STATUS_DMR_UNIT
                                          : scheme;
}

// ---- Registration and hook -------------------------------------------------------------

void api_RegisterStatusMsg() {
  api_ModuleNotice("api_RegisterStatusMsg");
  if (g_status.send != nullptr) SYS_FATAL(API_STATUS_FATAL_REGISTERED, 0);
  g_status.caps = coap_CreateResource(API_STATUS_CAPS_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                                      HandleStatusMessageCapabilities, nullptr, 0);
  g_status.send =
      coap_CreateResource(API_STATUS_SEND_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_POST, 0},
                          HandleSendStatusMessage, nullptr, 0);
  if (g_status.caps == nullptr || g_status.send == nullptr) SYS_FATAL(API_STATUS_FATAL_NO_RESOURCE, 1);
  api_RegisterStatusReceived();
  uint8_t image[API_STATUS_RECORD_BYTES];
  if (nv_Read(API_NV_STATUS_SENT, image, sizeof image)) {
    api_StatusRecordDecode(image, &g_status.current);
  } else {
    g_status.current = EmptyRecord();
  }
  api_StatusStoreStart();
}

void api_StatusMsgOnPersMessage(TaskMessage* m) {
  api_ModuleNotice("api_StatusMsgOnPersMessage");
  api_PostHookedCopy(m, kHooks);
}

// ---- Handlers --------------------------------------------------------------------------

int HandleStatusMessageCapabilities(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(request);
  if (request->code != COAP_CODE_GET) SYS_FATAL(API_STATUS_FATAL_ENTRY, request->code);
  uint16_t length = 0;
  if (coap_FindQueryValue(request, "scheme=", &length) != nullptr) {
    return GetStatusSchemeCapabilities(request, response);
  }
  return GetStatusMessageCapabilities(request, response);
}

int HandleSendStatusMessage(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(request);
  const uint16_t channel = cp_SelectedChannelGet();
  if (request->code == COAP_CODE_POST) return ProcessSendStatusMessageRequest(request, response, channel);
  return GetSendStatusMessageDetails(request, response);
}

int GetStatusMessageCapabilities(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetStatusMessageCapabilities";
  const uint16_t channel = cp_SelectedChannelGet();
  if (cfg_GetChannelFlag11547(channel) == 0) return NoPayload(response);
  const ServiceRow* row = RowOf(channel);
  pb_StatusMessageCapabilities caps = pb_StatusMessageCapabilities_init_zero;
  caps.scheme.funcs.encode = api_EncodeNameList;
  caps.scheme.arg = const_cast<const char**>(row != nullptr ? row->names : kNoNames);
  return Answer(request, response, &pb_StatusMessageCapabilities_msg, &caps, "pb_StatusMessageCapabilities",
                kFunction, API_STATUS_LINE_CAPS_SIZING, API_STATUS_LINE_CAPS_ENCODING, API_STATUS_LINE_CAPS_PAYLOAD,
                true);
}

int GetStatusSchemeCapabilities(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetSchemeCapabilities";
  const uint16_t channel = cp_SelectedChannelGet();
  if (cfg_GetChannelFlag11547(channel) == 0) return NoPayload(response);
  uint16_t length = 0;
  const uint8_t* value = coap_FindQueryValue(request, "scheme=", &length);
  const ServiceRow* row = RowOf(channel);
  bool matched = false;
  for (size_t i = 0; row != nullptr && value != nullptr && row->names[i] != nullptr; ++i) {
    const size_t n = std::min<size_t>(length, std::strlen(row->names[i]));
    if (std::memcmp(row->names[i], value, n) == 0) matched = true;
  }
  if (!matched) return NoPayload(response);
  pb_StatusMessageSchemeCapabilities range = pb_StatusMessageSchemeCapabilities_init_zero;
  range.has_lowest = range.has_highest = true;
  range.lowest = cfg_GetChannelP25StatusFlag(channel);
  range.highest = cfg_GetChannelStatusCode(channel);
  return Answer(request, response, &pb_StatusMessageSchemeCapabilities_msg, &range,
                "pb_StatusMessageSchemeCapabilities", kFunction, API_STATUS_LINE_RANGE_SIZING,
                API_STATUS_LINE_RANGE_ENCODING, API_STATUS_LINE_RANGE_PAYLOAD, false);
}

int ProcessSendStatusMessageRequest(const CoapMessage* request, CoapMessage* response, uint16_t channel) {
  constexpr char kFunction[] = "ProcessSendStatusMessageRequest";
  constexpr char kPrepError[] = "Request info for sending prep error";
  if (InFlight()) {
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Current message is queued/sending", kFunction,
                  API_STATUS_LINE_BUSY);
  }
  char destination[kDestinationMax + 2] = {};
  ApiTextBuffer holder = {destination, kDestinationMax};
  pb_StatusSendRequest req = pb_StatusSendRequest_init_zero;
  req.destination.funcs.decode = api_DecodeStringCallback;
  req.destination.arg = &holder;
  bool ok = api_DecodePayload(request, &pb_StatusSendRequest_msg, &req) && req.has_status;
  ok = ok && cfg_GetChannelFlag11547(channel) != 0 && req.status >= cfg_GetChannelP25StatusFlag(channel) &&
       req.status <= cfg_GetChannelStatusCode(channel);
  char name[16];
  const char* identity = nullptr;
  ok = ok && api_SplitDestination(destination, name, sizeof name, &identity);
  uint32_t scheme = API_STATUS_NONE;
  const ServiceRow* row = ok ? RowOf(channel) : nullptr;
  for (size_t i = 0; row != nullptr && i < 2 && row->sending[i] != API_STATUS_NONE; ++i) {
    if (std::strcmp(api_StatusSchemeName(row->sending[i]), name) == 0) scheme = row->sending[i];
  }
  char digits[API_DIGITS_SIZE];
  if (!ok || scheme == API_STATUS_NONE || !api_CopyDigits(identity, digits)) {
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, kPrepError, kFunction, API_STATUS_LINE_PREP);
  }
  StatusRecord r = {};
  r.id = g_status.current.id + 1;
  r.state = MSG_STATE_QUEUED;
  // r is zeroed: the copy stays terminated.
  std::memcpy(r.identity, digits, strnlen(digits, API_DESTINATION_IDENTITY_MAX));
  r.number = cfg_GetChannelOwnUnitId(channel);
  r.status = static_cast<uint8_t>(req.status);
  r.channel = channel;
  r.scheme = scheme;
  g_status.current = r;
  const bool group = scheme == API_STATUS_P25_GROUP || scheme == API_STATUS_DMR_GROUP;
  SendCallRequest(r, coap_ParseDecimal(reinterpret_cast<const uint8_t*>(r.identity),
                                       static_cast<uint16_t>(std::strlen(r.identity))),
                  group ? cfg_GetChannelFlag11547(channel) : 0);
  char location[64];
  snprintf(location, sizeof location, "%s?id=%lu", API_STATUS_SEND_PATH, static_cast<unsigned long>(r.id));
  if (coap_AddLocationOptions(response, location) != COAP_OK) {
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Unable to add location to msg", kFunction,
                  API_STATUS_LINE_LOCATION);
  }
  response->code = API_CODE_CREATED;
  return COAP_HANDLER_DONE;
}

int GetSendStatusMessageDetails(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetSendStatusMessageDetails";
  uint16_t length = 0;
  const uint8_t* value = coap_FindQueryValue(request, "id=", &length);
  if (value == nullptr) {
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "ID message not supplied", kFunction, API_STATUS_LINE_NO_ID);
  }
  const StatusRecord& r = g_status.current;
  if (coap_ParseDecimal(value, length) != r.id || r.state == MSG_STATE_NONE) {
    return api_Refuse(response, COAP_CODE_NOT_FOUND, "ID mismatch with the current/last request", kFunction,
                  API_STATUS_LINE_MISMATCH);
  }
  pb_StatusMessage m = pb_StatusMessage_init_zero;
  m.has_state = m.has_status = m.has_destination = m.has_source = true;
  m.state = static_cast<int32_t>(r.state);
  m.status = r.status;
  StatusAddressTexts destination, source;
  api_StatusAddressToPb(&m.destination, &destination, api_StatusCategory(&r), r.identity, r.scheme);
  api_StatusAddressToPb(&m.source, &source, API_CATEGORY_UNIT, API_PARTY_SELF, api_StatusUnitScheme(r.scheme));
  return Answer(request, response, &pb_StatusMessage_msg, &m, "pb_StatusMessage", kFunction,
                API_STATUS_LINE_SIZING, API_STATUS_LINE_ENCODING, API_STATUS_LINE_PAYLOAD, false);
}

// ---- Outcome ---------------------------------------------------------------------------

void api_StatusSendOnFrame(const uint8_t* m) {
  if (m[9] != API_MESSAGING_PORT) return;
  if (sys_GetBe32(m + 32) == API_CALL_TYPE_STATUS && g_status.current.state == MSG_STATE_QUEUED) {
    SetState(MSG_STATE_SENDING);
  }
}

void api_StatusSendOnResult(const uint8_t* m) {
  if (m[9] != API_MESSAGING_PORT) return;
  const uint32_t result = sys_GetBe32(m + 16);
  if (g_status.current.state == MSG_STATE_QUEUED) {
    if (m[12] != g_status.current.id % API_STATUS_REFERENCE_MOD) return;
    SetState(result == 11 ? MSG_STATE_SENDING : MSG_STATE_FAILED);
  } else if (g_status.current.state == MSG_STATE_SENDING) {
    SetState(result == 20 ? MSG_STATE_SENT : MSG_STATE_FAILED);
  }
}

void api_StatusSendOnIndication(const uint8_t* m) {
  // Only a message on its way: the queued one waits for its frame first.
  if (m[9] != API_MESSAGING_PORT || g_status.current.state != MSG_STATE_SENDING) return;
  const uint32_t kind = sys_GetBe32(m + 12);
  const uint32_t code = sys_GetBe32(m + 16);
  if (kind == 7) {
    SetState(MSG_STATE_FAILED);
  } else if (code == 8 || code == 29) {
    SetState(MSG_STATE_SENT);
  } else if (code == 26) {
    SetState(MSG_STATE_FAILED);
  }
}

void api_StatusSendOnUnitResult(const uint8_t* m) {
  // 0 at +12: the unit services' reply to the request (+20: 0 acknowledged
  // or sent, else not done); 1 there is a text message report, not ours.
  // The reply is final: off a trunked system the call services send the
  // status as data and answer with this reply alone, no frame first.
  const PersServiceResult r = pers_ServiceResultGet(m);
  if (r.address.sender_port != API_MESSAGING_PORT || r.status != 0 || !InFlight()) return;
  SetState(r.detail == 0 ? MSG_STATE_SENT : MSG_STATE_FAILED);
}

void api_StatusSendPersist() {
  uint8_t image[API_STATUS_RECORD_BYTES];
  api_StatusRecordEncode(&g_status.current, image);
  if (!nv_BeginUpdate()) return;
  nv_Write(API_NV_STATUS_SENT, image, sizeof image);
  nv_EndUpdate(nullptr);
}

// ---- Test support ----------------------------------------------------------------------

StatusRecord api_StatusSendView() { return g_status.current; }

void api_StatusMsgTestReset() { g_status = {}; }
