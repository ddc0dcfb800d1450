#include "device_api/resources/voice_dialler.h"

#include <pb_decode.h>
#include <pb_encode.h>

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/network/selected_channel.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/resources/messaging_address.h"
#include "platform/hal/hal.h"

namespace {

enum : long { kLineEmpty = 30, kLineRefused = 40, kLineMismatch = 50 };

struct SchemeSlot {
  uint32_t scheme;
  uint32_t kind;
};

struct DiallerModule {
  CoapResource* resource;
  uint32_t count;
  SchemeSlot slots[API_VOICE_SCHEMES_MAX];
  EncodedBuffer capabilities;
  PendingDial pending;
  uint8_t next_sequence;
};
DiallerModule g_dialler = {nullptr, 0, {}, {nullptr, 0}, {API_DIAL_NONE, nullptr, 0, 0, 0}, 0};

constexpr const char* kNone[] = {nullptr};
constexpr const char* kDtmf[] = {"dtmf", nullptr};
constexpr const char* kP25Unit[] = {"p25-unit", nullptr};
constexpr const char* kDmrUnit[] = {"dmr-unit", nullptr};
constexpr const char* kMpt1327[] = {"mpt-1327", nullptr};
constexpr const char* kMpt1343[] = {"mpt-1343", nullptr};
constexpr const char* kNokiaAnn[] = {"nokia-ann", nullptr};
constexpr const char* kDmrTier3[] = {"dmr-tier3", nullptr};
constexpr const char* kDmrBoth[] = {"dmr-unit", "dmr-group", nullptr};

// The prefixed schemes of the pseudo channel.
struct PrefixedScheme {
  const char* name;
  uint32_t scheme;
  bool group;
};
constexpr PrefixedScheme kPrefixed[] = {
    {"mpt-1343", 6, false}, {"mpt-1327", 5, false}, {"nokia-ann", 7, false},
    {"dmr-tier3", 8, false}, {"dmr-unit", 10, false}, {"dmr-group", 10, true},
};

void EntryChecks() {
  if (!api_IsServerUp() || g_dialler.resource == nullptr) SYS_FATAL(API_DIALLER_FATAL_ENTRY, 0);
}

bool EncodeSchemes(pb_ostream_t* stream, const pb_field_t* field, void* const*) {
  for (uint32_t i = 0; i < g_dialler.count; ++i) {
    for (const char* const* name = api_DialSchemeNames(g_dialler.slots[i].scheme); *name != nullptr; ++name) {
      if (!pb_encode_tag_for_field(stream, field) ||
          !pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(*name), std::strlen(*name))) {
        return false;
      }
    }
  }
  return true;
}

void FreePending() {
  if (g_dialler.pending.payload != nullptr) sys_Free(g_dialler.pending.payload);
  g_dialler.pending = {API_DIAL_NONE, nullptr, 0, 0, 0};
}

// A dial the call services never answered is given up once the engine has
// stopped waiting for it.
void AbandonStale() {
  PendingDial& p = g_dialler.pending;
  if (p.sequence == API_DIAL_NONE || p.answer != 0) return;
  const uint64_t age = sys_NowMs() - p.since_ms;
  if (age <= API_DIAL_ABANDON_MS) return;
  log_Error(API_LOG_DIALLER_ABANDONED, HAL_HERE(), p.sequence, static_cast<uint32_t>(age));
  FreePending();
}

int GetDialSchemes(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetDialSchemes";
  if (g_dialler.capabilities.data == nullptr) {
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Empty encoded capabilities", kFunction, kLineEmpty);
  }
  const bool set = api_SetPayload(request, response, g_dialler.capabilities.data, g_dialler.capabilities.length,
                                  kFunction, API_DIAL_SCHEMES_PAYLOAD_LINE);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

bool DtmfText(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (!((*c >= '0' && *c <= '9') || *c == '*' || *c == '#')) return false;
  }
  return true;
}

// The dial string and scheme of a target on the channel; false: refused.
bool Translate(uint16_t channel, const char* target, uint32_t prefix_digit, bool prefix_nine, VoiceDial* dial) {
  const char* colon = std::strchr(target, ':');
  if (colon == nullptr) return false;
  const size_t name_length = static_cast<size_t>(colon - target);
  const char* address = colon + 1;
  auto is = [&](const char* name) { return std::strlen(name) == name_length && std::strncmp(target, name, name_length) == 0; };
  if (channel == API_CHANNEL_PREFIXED) {
    for (const PrefixedScheme& p : kPrefixed) {
      if (!is(p.name)) continue;
      dial->scheme = p.scheme;
      return api_BuildDialString(address, prefix_digit, prefix_nine, p.group, dial->text);
    }
    return false;
  }
  if (is("p25-unit") || is("dmr-unit")) {
    dial->scheme = is("p25-unit") ? 3 : 4;
    char digits[API_DIGITS_SIZE];
    if (!api_CopyDigits(address, digits)) return false;
    std::memcpy(dial->text, digits, sizeof digits);
    return true;
  }
  if (is("dtmf")) {
    dial->scheme = 1;
    if (std::strlen(address) > API_VOICE_DIAL_MAX || !DtmfText(address)) return false;
    std::strcpy(dial->text, address);
    return true;
  }
  return false;
}

int HandleNewDialReq(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "HandleNewDialReq";
  const uint16_t channel = cp_SelectedChannelGet();
  char target[API_VOICE_DIAL_MAX + 1] = {};
  ApiTextBuffer target_buffer = {target, API_VOICE_DIAL_MAX};
  pb_DialRequest req = pb_DialRequest_init_zero;
  req.target.funcs.decode = api_DecodeStringCallback;
  req.target.arg = &target_buffer;
  bool ok = api_DecodePayload(request, pb_DialRequest_fields, &req);
  VoiceDial dial = {};
  dial.channel = channel;
  ok = ok && Translate(channel, target, req.has_prefix_digit ? req.prefix_digit : 0,
                       req.has_prefix_nine && req.prefix_nine, &dial);
  if (!ok || dial.text[0] == '\0') {
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Payload empty or no target", kFunction, kLineRefused);
  }
  PendingDial& p = g_dialler.pending;
  if (p.payload != nullptr) SYS_FATAL(API_DIALLER_FATAL_ENTRY, 0xFF);
  p.sequence = g_dialler.next_sequence;
  p.answer = 0;
  p.payload = static_cast<uint8_t*>(sys_Malloc(request->payload_length));
  std::memcpy(p.payload, request->payload, request->payload_length);
  p.length = request->payload_length;
  p.since_ms = sys_NowMs();
  g_dialler.next_sequence = g_dialler.next_sequence == 254 ? 0 : static_cast<uint8_t>(g_dialler.next_sequence + 1);
  dial.sequence = p.sequence;
  alignas(8) uint8_t m[API_VOICE_DIAL_BYTES];
  api_VoiceDialEncode(&dial, m);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
  return COAP_HANDLER_NOT_READY;
}

int HandleExistingDialReq(const CoapMessage* request, CoapMessage* response) {
  PendingDial& p = g_dialler.pending;
  if (request->payload == nullptr || request->payload_length != p.length ||
      std::memcmp(request->payload, p.payload, p.length) != 0) {
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Request mismatch", "HandleExistingDialReq",
                      kLineMismatch);
  }
  if (p.answer == 0) return COAP_HANDLER_NOT_READY;
  response->code = p.answer;
  FreePending();
  return COAP_HANDLER_DONE;
}

void SchemesCall(void* args) { api_DialSchemesUpdate(static_cast<const uint8_t*>(args)); }
void ResultCall(void* args) { api_DialResult(static_cast<const uint8_t*>(args)); }

}  // namespace

void api_RegisterDialler() {
  if (g_dialler.resource != nullptr) SYS_FATAL(API_DIALLER_FATAL_REGISTERED, 0);
  g_dialler.resource = coap_CreateResource(API_DIALLER_PATH, "",
                                           {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_POST, 0},
                                           HandleDialReq, api_DiallerNotifier, 15);
  if (g_dialler.resource == nullptr) SYS_FATAL(API_DIALLER_FATAL_REGISTERED, 1);
}

void api_DiallerOnPersMessage(TaskMessage* m) {
  if (m->id == API_MSG_VOICE_DIAL_RESULT) api_PostMessageCopy(m, API_VOICE_DIAL_RESULT_BYTES, ResultCall);
  if (m->id == API_MSG_VOICE_SERVICE_LIST) api_PostMessageCopy(m, API_VOICE_SERVICE_LIST_BYTES, SchemesCall);
}

int HandleDialReq(const CoapMessage* request, CoapMessage* response) {
  EntryChecks();
  if (request->code == COAP_CODE_GET) return GetDialSchemes(request, response);
  if (request->code != COAP_CODE_POST) SYS_FATAL(API_DIALLER_FATAL_ENTRY, request->code);
  AbandonStale();
  if (g_dialler.pending.sequence == API_DIAL_NONE) return HandleNewDialReq(request, response);
  return HandleExistingDialReq(request, response);
}

int api_DiallerNotifier(const CoapObserver*, CoapMessage* response) {
  EntryChecks();
  return GetDialSchemes(nullptr, response);
}

void api_DialSchemesUpdate(const uint8_t* message) {
  uint32_t count = message[12];
  // Other nodes may send this list: a longer one is cut rather than trusted.
  if (count > API_VOICE_SCHEMES_MAX) {
    log_Error(API_LOG_DIALLER_SCHEMES, HAL_HERE(), count, 0);
    count = API_VOICE_SCHEMES_MAX;
  }
  g_dialler.count = count;
  for (uint32_t i = 0; i < count; ++i) {
    g_dialler.slots[i] = {sys_GetBe32(message + 16 + 8 * i), sys_GetBe32(message + 20 + 8 * i)};
  }
  api_FreeEncoded(&g_dialler.capabilities);
  pb_DialSchemes schemes = pb_DialSchemes_init_zero;
  schemes.scheme.funcs.encode = EncodeSchemes;
  if (!api_EncodeToHeap(&g_dialler.capabilities, pb_DialSchemes_fields, &schemes)) {
    SYS_FATAL(API_DIALLER_FATAL_ENCODING, 0);
  }
  api_KickEngine();
}

void api_DialResult(const uint8_t* message) {
  VoiceDialResult r;
  api_VoiceDialResultDecode(message, &r);
  PendingDial& p = g_dialler.pending;
  if (r.node != sys_LocalNodeId() || r.port != API_VOICE_PORT || p.sequence == API_DIAL_NONE ||
      r.sequence != p.sequence) {
    return;
  }
  p.answer = r.result == API_DIAL_RESULT_TAKEN ? API_CODE_CREATED : COAP_CODE_SERVICE_UNAVAILABLE;
  api_KickEngine();
}

const char* const* api_DialSchemeNames(uint32_t service_scheme) {
  switch (service_scheme) {
    case 1: return kDtmf;
    case 3: return kP25Unit;
    case 4: return kDmrUnit;
    case 5: return kMpt1327;
    case 6: return kMpt1343;
    case 7: return kNokiaAnn;
    case 8: return kDmrTier3;
    case 10: return kDmrBoth;
    default: return kNone;
  }
}

bool api_BuildDialString(const char* address, uint32_t prefix_digit, bool prefix_nine, bool group, char* out) {
  for (const char* c = address; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  char prefix[8];
  if (prefix_nine) {
    snprintf(prefix, sizeof prefix, "%s", group ? "*9*1*" : "*9*");
  } else if (prefix_digit > 9) {
    return false;
  } else if (prefix_digit != 0) {
    snprintf(prefix, sizeof prefix, group ? "*8%u*1*" : "*8%u*", static_cast<unsigned>(prefix_digit));
  } else {
    snprintf(prefix, sizeof prefix, "%s", group ? "*1*" : "");
  }
  const size_t p = std::strlen(prefix);
  const size_t a = std::strlen(address);
  if (p + a > API_VOICE_DIAL_MAX) return false;
  std::memcpy(out, prefix, p);
  std::memcpy(out + p, address, a);
  out[p + a] = '\0';
  return true;
}

const PendingDial* api_DiallerPending() { return &g_dialler.pending; }

void api_DiallerTestReset() { g_dialler = {nullptr, 0, {}, {nullptr, 0}, {API_DIAL_NONE, nullptr, 0, 0, 0}, 0}; }
