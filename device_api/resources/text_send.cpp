#include "device_api/resources/text_send.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pb_decode.h>
#include <pb_encode.h>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "pers/core/service_result.h"
#include "pers/pers_post.h"
#include "core/text.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/text_received.h"
#include "device_api/resources/text_send_test_hooks.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"
#include "trunking/cfg_channel.h"

namespace {

constexpr uint32_t kDestinationMax = 27;
constexpr uint32_t kEncodingMax = 10;
constexpr uint32_t kFamilyNone = 11;
constexpr uint32_t kFamilyDialOnly = 3;  // texting is not possible
constexpr uint32_t kSubtypeDmr = 6;
constexpr uint32_t kAnalogDestinationMax = 8;
constexpr uint32_t kDialTextMax = 118;
constexpr uint32_t kDialStringSize = 138;
constexpr uint32_t kIdMaxDigits = 10;
constexpr uint32_t kOwnIdMax = 8;  // characters of the own unit id text

struct TextSendState {
  TextRecord outgoing;
  TextModuleState module;
  CoapResource* caps;
  CoapResource* send;
};
TextSendState g_text;

void EntryChecks(const CoapMessage* request) {
  if (!api_IsServerUp() || g_text.send == nullptr) SYS_FATAL(API_TEXT_FATAL_ENTRY, 0);
  if (request->code != COAP_CODE_GET && request->code != COAP_CODE_POST) SYS_FATAL(API_TEXT_FATAL_ENTRY, request->code);
}

TextModuleState InitialModule() {
  TextModuleState m = {};
  m.channel = 0xFFFF;
  m.family = kFamilyNone;
  return m;
}

// The dialling scheme names of a family (GET text-msg/v0), null-terminated.
const char* const* FamilyNames(uint32_t family, bool query) {
  static constexpr const char* kDmr[] = {"dmr-unit", "dmr-group", nullptr};
  static constexpr const char* kDmrUnit[] = {"dmr-unit", nullptr};
  static constexpr const char* kMpt1327[] = {"mpt-1327", nullptr};
  static constexpr const char* kMpt1343[] = {"mpt-1343", nullptr};
  static constexpr const char* kNokia[] = {"nokia-ann", nullptr};
  static constexpr const char* kTier3[] = {"dmr-tier3", nullptr};
  static constexpr const char* kAnalog[] = {"analog-unit", nullptr};
  switch (family) {
    case 4:
      return kDmr;
    case 5:
      return kMpt1327;
    case 6:
      return kMpt1343;
    case 7:
      return kNokia;
    case 8:
      return kTier3;
    case 10:
      return query ? kDmrUnit : kAnalog;  // the list offers 10 nothing of its own
    default:
      return kAnalog;
  }
}

bool TextingOff() { return g_text.module.family == kFamilyDialOnly || g_text.module.max_length == 0; }

// A bounded text field of a message into a terminated buffer of size bytes.
void CopyField(char* to, uint32_t size, const uint8_t* from, uint32_t field) {
  const uint32_t n = std::min(size - 1, field);
  uint32_t i = 0;
  for (; i < n && from[i] != 0; ++i) to[i] = static_cast<char>(from[i]);
  std::memset(to + i, 0, size - i);
}

void Head(uint8_t* b, uint16_t size, uint16_t id) {
  *reinterpret_cast<TaskMessage*>(b) = {size, id, MSG_KIND_PLAIN};
  b[8] = b[10] = sys_LocalNodeId();
  b[9] = b[11] = API_MESSAGING_PORT;
}

uint32_t Number(const char* identity) {
  return coap_ParseDecimal(reinterpret_cast<const uint8_t*>(identity), static_cast<uint16_t>(std::strlen(identity)));
}

void SendTextRequest(const TextRecord& r) {
  uint8_t b[API_TEXT_REQUEST_BYTES] = {};
  Head(b, sizeof b, API_MSG_TEXT_REQUEST);
  sys_PutBe16(b + 12, r.channel);
  sys_PutBe32(b + 16, r.scheme == API_SCHEME_DMR_GROUP ? 5 : 3);
  if (r.scheme != API_SCHEME_ANALOG_UNIT) sys_PutBe32(b + 20, Number(r.destination));
  const size_t length = strnlen(r.text, API_TEXT_MAX);
  sys_PutBe16(b + 24, static_cast<uint16_t>(length));
  std::memcpy(b + 28, r.text, length);
  if (r.scheme == API_SCHEME_ANALOG_UNIT) {
    const size_t n = std::min<size_t>(std::strlen(r.destination), kAnalogDestinationMax);
    sys_PutBe16(b + 26, static_cast<uint16_t>(n));
    std::memcpy(b + 189, r.destination, n);
  }
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

void SendDialRequest(const TextRecord& r) {
  uint8_t b[API_DIAL_REQUEST_BYTES] = {};
  Head(b, sizeof b, API_MSG_DIAL_REQUEST);
  sys_PutBe16(b + 12, 0xFFFF);
  const uint32_t code = r.scheme >= API_SCHEME_MPT_1327 && r.scheme <= API_SCHEME_DMR_TIER3 ? r.scheme - 3 : 11;
  sys_PutBe32(b + 16, code);
  b[20] = static_cast<uint8_t>(r.id % API_STATUS_REFERENCE_MOD);
  char dial[kDialStringSize];
  const int n = snprintf(dial, sizeof dial, "*2*%.*s*%.*s", static_cast<int>(kDialTextMax), r.text,
                         static_cast<int>(API_DESTINATION_IDENTITY_MAX), r.destination);
  b[21] = static_cast<uint8_t>(n);
  std::memcpy(b + 31, dial, static_cast<size_t>(n) + 1);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

void SetOutgoingState(uint32_t state) {
  g_text.outgoing.state = state;
  api_TextStorePersist();
}

void OnRadioInfoCall(void* args) { api_TextOnRadioInfo(static_cast<const uint8_t*>(args)); }
void OnResultCall(void* args) { api_TextSendOnResult(static_cast<const uint8_t*>(args)); }
void OnSchemeListCall(void* args) { api_TextOnSchemeList(static_cast<const uint8_t*>(args)); }
void OnReportCall(void* args) { api_TextSendOnReport(static_cast<const uint8_t*>(args)); }
void OnChannelStatusCall(void* args) { api_TextOnChannelStatus(static_cast<const uint8_t*>(args)); }
void OnReceivedCall(void* args) { api_TextReceivedOnMessage(static_cast<const uint8_t*>(args)); }

constexpr ApiMessageHook kHooks[] = {
    {API_MSG_RADIO_INFO, 184, OnRadioInfoCall},   {API_MSG_REQUEST_RESULT, 20, OnResultCall},
    {API_MSG_SERVICE_LIST, 104, OnSchemeListCall}, {API_MSG_MESSAGE_REPORT, PERS_SERVICE_RESULT_BYTES, OnReportCall},
    {API_MSG_CHANNEL_STATUS, PERS_CHANNEL_STATUS_BYTES, OnChannelStatusCall}, {API_MSG_TEXT_RECEIVED, API_TEXT_RECEIVED_BYTES, OnReceivedCall},
};

uint32_t FamilyFromSubtype() {
  return cfg_GetChannelSubtype(g_text.module.channel) == kSubtypeDmr ? 4 : kFamilyDialOnly;
}

}  // namespace

// ---- Record --------------------------------------------------------------------------

void api_TextRecordEncode(const TextRecord* r, uint8_t* out) {
  std::memset(out, 0, API_TEXT_RECORD_BYTES);
  sys_PutBe32(out, r->id);
  sys_PutBe32(out + 4, r->state);
  std::memcpy(out + 8, r->destination, API_TEXT_IDENTITY_SIZE - 1);
  std::memcpy(out + 23, r->source, API_TEXT_IDENTITY_SIZE - 1);
  std::memcpy(out + 38, r->text, API_TEXT_SIZE - 1);
  sys_PutBe32(out + 200, r->encoding);
  sys_PutBe16(out + 204, r->channel);
  sys_PutBe32(out + 208, r->scheme);
  sys_PutBe32(out + 212, r->call_type);
}

void api_TextRecordDecode(const uint8_t* in, TextRecord* r) {
  *r = {};
  r->id = sys_GetBe32(in);
  r->state = sys_GetBe32(in + 4);
  CopyField(r->destination, sizeof r->destination, in + 8, API_TEXT_IDENTITY_SIZE);
  CopyField(r->source, sizeof r->source, in + 23, API_TEXT_IDENTITY_SIZE);
  CopyField(r->text, sizeof r->text, in + 38, API_TEXT_SIZE);
  r->encoding = sys_GetBe32(in + 200);
  r->channel = sys_GetBe16(in + 204);
  r->scheme = sys_GetBe32(in + 208);
  r->call_type = sys_GetBe32(in + 212);
}

// ---- Registration and hook -------------------------------------------------------------

void api_RegisterTextMsg() {
  api_ModuleNotice("api_RegisterTextMsg");
  if (g_text.send != nullptr) SYS_FATAL(API_TEXT_FATAL_REGISTERED, 0);
  g_text.module = InitialModule();
  g_text.caps = coap_CreateResource(API_TEXT_CAPS_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                                    HandleTextMessageCapabilities, nullptr, 0);
  g_text.send =
      coap_CreateResource(API_TEXT_SEND_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_POST, 0},
                          HandleSendTextMessage, nullptr, 0);
  if (g_text.caps == nullptr || g_text.send == nullptr) SYS_FATAL(API_TEXT_FATAL_NO_RESOURCE, 1);
  api_RegisterTextReceived();
  api_TextStoreStart();
}

void api_TextMsgOnPersMessage(TaskMessage* m) {
  api_ModuleNotice("api_TextMsgOnPersMessage");
  api_PostHookedCopy(m, kHooks);
}

// ---- Module state ----------------------------------------------------------------------

void api_TextOnRadioInfo(const uint8_t* m) {
  g_text.module.max_length = std::min<uint32_t>(sys_GetBe16(m + 24), API_TEXT_MAX);
  CopyField(g_text.module.own_address, sizeof g_text.module.own_address, m + 29, API_DESTINATION_IDENTITY_MAX);
}

void api_TextOnChannelStatus(const uint8_t* m) {
  TextModuleState& s = g_text.module;
  s.channel = sys_GetBe16(m + PERS_CHANNEL_STATUS_AT_CHANNEL);
  const uint32_t mode = sys_GetBe32(m + PERS_CHANNEL_STATUS_AT_MODE);
  if (mode == 1) {
    snprintf(s.own_id, kOwnIdMax + 1, "%u", static_cast<unsigned>(cfg_GetChannelOwnUnitId(s.channel)));
  } else if (mode != 2) {
    char prefix[CFG_UNIT_PREFIX_BYTES];
    cfg_GetChannelUnitPrefix(s.channel, prefix);
    CopyField(s.own_id, kOwnIdMax + 1, reinterpret_cast<const uint8_t*>(prefix), CFG_UNIT_PREFIX_BYTES - 1);
  }
  s.mode_flag = mode == 1 ? 1 : 0;
}

void api_TextOnSchemeList(const uint8_t* m) {
  TextModuleState& s = g_text.module;
  s.family = s.mode_flag != 0 ? FamilyFromSubtype() : kFamilyNone;
  const uint32_t count = std::min<uint32_t>(m[12], 11);  // the 104-byte message holds 11 pairs
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* pair = m + 16 + 8 * i;
    if (sys_GetBe32(pair + 4) != 1) continue;
    s.family = s.mode_flag != 0 ? FamilyFromSubtype() : sys_GetBe32(pair);
    break;
  }
}

// ---- Handlers --------------------------------------------------------------------------

int HandleTextMessageCapabilities(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(request);
  if (request->code != COAP_CODE_GET) SYS_FATAL(API_TEXT_FATAL_ENTRY, request->code);
  uint16_t length = 0;
  if (coap_FindQueryValue(request, "scheme=", &length) != nullptr) return GetSchemeCapabilities(request, response);
  return GetDialSchemes(request, response);
}

int HandleSendTextMessage(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(request);
  if (request->code == COAP_CODE_POST) return ProcessTextMessageRequest(request, response);
  uint16_t length = 0;
  if (coap_FindQueryValue(request, "id=", &length) == nullptr) {
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Message ID not supplied", "HandleSendTextMessage",
                  API_TEXT_LINE_NO_ID);
  }
  return GetSendMessageDetails(request, response);
}

int GetDialSchemes(const CoapMessage* request, CoapMessage* response) {
  if (TextingOff()) {
    response->code = COAP_CODE_CONTENT;
    return COAP_HANDLER_DONE;
  }
  pb_TextMessageCapabilities caps = pb_TextMessageCapabilities_init_zero;
  caps.scheme.funcs.encode = api_EncodeNameList;
  caps.scheme.arg = const_cast<const char**>(FamilyNames(g_text.module.family, false));
  EncodedBuffer out;
  const bool encoded = api_EncodeToHeap(&out, &pb_TextMessageCapabilities_msg, &caps);
  return api_AnswerEncoded(request, response, encoded, &out, "pb_TextMessageCapabilities encoding error",
                       "GetDialSchemes", API_TEXT_LINE_CAPS, API_TEXT_LINE_CAPS_PAYLOAD, true);
}

namespace {
// One TextEncodingCapability {"ASCII", maximum}.
bool EncodeAsciiEntry(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  static const char kAscii[] = "ASCII";
  ApiStringHolder name = {kAscii, sizeof kAscii - 1};
  pb_TextEncodingCapability entry = pb_TextEncodingCapability_init_zero;
  entry.encoding.funcs.encode = api_EncodeHeldString;
  entry.encoding.arg = &name;
  entry.has_maxLength = true;
  entry.maxLength = *static_cast<const uint32_t*>(*arg);
  return pb_encode_tag_for_field(stream, field) && pb_encode_submessage(stream, &pb_TextEncodingCapability_msg, &entry);
}
}  // namespace

int GetSchemeCapabilities(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetSchemeCapabilities";
  uint16_t length = 0;
  const uint8_t* value = coap_FindQueryValue(request, "scheme=", &length);
  bool matched = false;
  for (const char* const* name = FamilyNames(g_text.module.family, true);
       g_text.module.max_length != 0 && value != nullptr && *name != nullptr && !matched; ++name) {
    matched = std::memcmp(*name, value, std::min<size_t>(length, std::strlen(*name))) == 0;
  }
  if (!matched) return api_Refuse(response, COAP_CODE_NOT_FOUND, "unknown scheme", kFunction, API_TEXT_LINE_UNKNOWN);
  pb_TextSchemeCapabilities caps = pb_TextSchemeCapabilities_init_zero;
  caps.encoding.funcs.encode = EncodeAsciiEntry;
  caps.encoding.arg = &g_text.module.max_length;
  EncodedBuffer out;
  const bool encoded = api_EncodeToHeap(&out, &pb_TextSchemeCapabilities_msg, &caps);
  return api_AnswerEncoded(request, response, encoded, &out, "pb_TextSchemeCapabilities encoding error", kFunction,
                       API_TEXT_LINE_RANGE, API_TEXT_LINE_RANGE_PAYLOAD, false);
}

int ProcessTextMessageRequest(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "ProcessTextMessageRequest";
  if (g_text.outgoing.state == MSG_STATE_SENDING) {
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Current message is sending", kFunction,
                  API_TEXT_LINE_BUSY);
  }
  char destination[kDestinationMax + 1] = {};
  char text[API_TEXT_MAX + 1] = {};
  char encoding[kEncodingMax + 1] = {};
  ApiTextBuffer holders[3] = {{destination, kDestinationMax}, {text, API_TEXT_MAX}, {encoding, kEncodingMax}};
  pb_TextSendRequest req = pb_TextSendRequest_init_zero;
  pb_callback_t* fields[3] = {&req.destination, &req.text, &req.encoding};
  for (int i = 0; i < 3; ++i) {
    fields[i]->funcs.decode = api_DecodeMessagingString;
    fields[i]->arg = &holders[i];
  }
  pb_istream_t in = pb_istream_from_buffer(request->payload, request->payload != nullptr ? request->payload_length : 0);
  bool ok = !TextingOff() && pb_decode(&in, &pb_TextSendRequest_msg, &req);
  char name[16];
  const char* identity = nullptr;
  ok = ok && api_SplitDestination(destination, name, sizeof name, &identity);
  const uint32_t scheme = ok ? api_MessagingSchemeFromName(name) : API_SCHEME_NONE;
  if (scheme == API_SCHEME_NONE || !api_TextIdentityValid(identity, scheme)) {
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Unable to set Text Message Request Info From Request", kFunction,
                  API_TEXT_LINE_REQUEST);
  }
  const bool dmr = scheme == API_SCHEME_DMR_UNIT || scheme == API_SCHEME_DMR_GROUP;
  const bool dial = scheme >= API_SCHEME_MPT_1327 && scheme <= API_SCHEME_DMR_TIER3;
  if (!dmr && !dial && scheme != API_SCHEME_ANALOG_UNIT) {
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Dialling Uri scheme not handled", kFunction,
                  API_TEXT_LINE_SCHEME);
  }
  TextRecord r = {};
  r.id = g_text.outgoing.id + 1;
  r.state = MSG_STATE_SENDING;
  sys_StrlCpy(r.destination, identity, sizeof r.destination);
  sys_StrlCpy(r.source, dial ? g_text.module.own_address : g_text.module.own_id, sizeof r.source);
  std::memcpy(r.text, text, std::min<size_t>(strnlen(text, API_TEXT_MAX), g_text.module.max_length));
  r.encoding = std::strcmp(encoding, "ASCII") == 0 ? 1 : 0;
  r.channel = g_text.module.channel;
  r.scheme = scheme;
  g_text.outgoing = r;
  if (dial || (dmr && r.channel == CFG_NO_CHANNEL)) {
    SendDialRequest(r);
  } else {
    SendTextRequest(r);
  }
  char location[64];
  snprintf(location, sizeof location, "%s?id=%lu", API_TEXT_SEND_PATH, static_cast<unsigned long>(r.id));
  // Without the location the answer stays 2.05 and tells no id.
  if (coap_AddLocationOptions(response, location) == COAP_OK) response->code = API_CODE_CREATED;
  return COAP_HANDLER_DONE;
}

int GetSendMessageDetails(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetSendMessageDetails";
  uint16_t length = 0;
  const uint8_t* value = coap_FindQueryValue(request, "id=", &length);
  uint32_t id = 0;
  const TextRecord& r = g_text.outgoing;
  if (!api_ParseMessageId(value, length, &id) || id != r.id || r.state == MSG_STATE_NONE) {
    return api_Refuse(response, COAP_CODE_NOT_FOUND, "ID mismatch with last outgoing message", kFunction,
                  API_TEXT_LINE_MISMATCH);
  }
  MessagingAddress to = {r.scheme, API_FAMILY_MESSAGING, API_IDENTITY_NUMBER, Number(r.destination), {}, {}};
  sys_StrlCpy(to.alias, r.destination, sizeof to.alias);
  MessagingAddress from = {r.scheme == API_SCHEME_DMR_GROUP ? API_SCHEME_DMR_UNIT : r.scheme, API_FAMILY_MESSAGING,
                           API_IDENTITY_TEXT, 0, {}, {}};
  sys_StrlCpy(from.text, API_PARTY_SELF, sizeof from.text);
  sys_StrlCpy(from.alias, API_PARTY_SELF, sizeof from.alias);
  EncodedBuffer out;
  const bool encoded = api_TextMessageEncode(&out, &r, &to, &from);
  return api_AnswerEncoded(request, response, encoded, &out, "pb_TextMessage encoding error", kFunction,
                       API_TEXT_LINE_ENCODING, API_TEXT_LINE_PAYLOAD, false);
}

bool api_TextMessageEncode(EncodedBuffer* out, const TextRecord* record, const MessagingAddress* destination,
                           const MessagingAddress* source) {
  *out = {nullptr, 0};
  const size_t length = strnlen(record->text, API_TEXT_MAX);
  if (length == 0) return false;
  pb_TextMessage m = pb_TextMessage_init_zero;
  m.has_state = m.has_destination = m.has_source = true;
  m.state = record->state;
  ApiStringHolder text = {record->text, static_cast<uint32_t>(length)};
  m.text.funcs.encode = api_EncodeHeldString;
  m.text.arg = &text;
  ApiStringHolder aliases[2];
  api_AddressToPb(&m.destination, &aliases[0], destination);
  api_AddressToPb(&m.source, &aliases[1], source);
  return api_EncodeToHeap(out, &pb_TextMessage_msg, &m);
}

bool api_ParseMessageId(const uint8_t* value, uint16_t length, uint32_t* id) {
  if (value == nullptr || length == 0 || length > kIdMaxDigits) return false;
  char digits[kIdMaxDigits + 1] = {};
  for (uint16_t i = 0; i < length; ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
    digits[i] = static_cast<char>(value[i]);
  }
  // Ten digits fit the conversion's unsigned long long; above 32 bits no id matches (no wrap).
  const unsigned long long v = std::strtoull(digits, nullptr, 10);
  if (v > 0xFFFFFFFFull) return false;
  *id = static_cast<uint32_t>(v);
  return true;
}

// ---- Outcome ---------------------------------------------------------------------------

void api_TextSendOnReport(const uint8_t* m) {
  const PersServiceResult r = pers_ServiceResultGet(m);
  if (r.address.sender_port != API_MESSAGING_PORT || r.status != 1) return;
  switch (r.result) {
    case 4:
      SetOutgoingState(MSG_STATE_SENT);
      break;
    case 3:  // the send path aborted without a record
    case 5:
      SetOutgoingState(MSG_STATE_FAILED);
      break;
    default:
      break;
  }
}

void api_TextSendOnResult(const uint8_t* m) {
  // The result 0x1C3D on port 6 also answers the status module's and the
  // dialler's requests: only the text's own one, while it is sending, counts.
  // Its reference (byte 12) echoes the one the dial request carried.
  if (m[9] != API_MESSAGING_PORT || g_text.outgoing.state != MSG_STATE_SENDING) return;
  if (m[12] != g_text.outgoing.id % API_STATUS_REFERENCE_MOD) return;
  const uint32_t result = sys_GetBe32(m + 16);
  if (result == 11) return;
  SetOutgoingState(result == 19 ? MSG_STATE_SENT : MSG_STATE_FAILED);
}

// ---- Image -----------------------------------------------------------------------------

void api_TextStorePersist() {
  auto* image = static_cast<uint8_t*>(sys_Calloc(1, API_TEXT_IMAGE_BYTES));
  const uint32_t count = api_TextStoreCount();
  image[0] = static_cast<uint8_t>(count);
  for (uint32_t i = 0; i < count; ++i) api_TextRecordEncode(api_TextStoreAt(i), image + 4 + i * API_TEXT_RECORD_BYTES);
  api_TextRecordEncode(&g_text.outgoing, image + API_TEXT_IMAGE_OUTGOING);
  if (nv_BeginUpdate()) {
    nv_Write(API_NV_TEXT_IMAGE, image, API_TEXT_IMAGE_BYTES);
    nv_EndUpdate(nullptr);
  }
  sys_Free(image);
}

void api_TextStoreStart() {
  auto* image = static_cast<uint8_t*>(sys_Malloc(API_TEXT_IMAGE_BYTES));
  nv_Read(API_NV_TEXT_IMAGE, image, API_TEXT_IMAGE_BYTES);  // absent: zeros
  const uint32_t count = api_ImageRecordCount(image[0], API_TEXT_STORE_MAX, API_LOG_TEXT_IMAGE_COUNT);
  for (uint32_t i = 0; i < count; ++i) {
    TextRecord r;
    api_TextRecordDecode(image + 4 + i * API_TEXT_RECORD_BYTES, &r);
    api_TextStoreRestore(&r);
  }
  api_TextRecordDecode(image + API_TEXT_IMAGE_OUTGOING, &g_text.outgoing);
  sys_Free(image);
  // A message a restart interrupted counts as failed.
  if (g_text.outgoing.state == MSG_STATE_SENDING || g_text.outgoing.state == MSG_STATE_QUEUED) {
    g_text.outgoing.state = MSG_STATE_FAILED;
  }
}

// ---- Test support ----------------------------------------------------------------------

TextRecord api_TextSendView() { return g_text.outgoing; }
TextModuleState api_TextModuleView() { return g_text.module; }

void api_TextMsgTestReset() { g_text = {}; }
