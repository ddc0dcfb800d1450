#include "device_api/resources/network_status.h"

#include <cstring>
#include <iterator>

#include "calls/channel_selection.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/task.h"
#include "core/text.h"
#include "core/time_base.h"
#include "cp/network/selected_channel.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/messaging_address.h"
#include "device_api/resources/network_status_test_hooks.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"

namespace {

constexpr char kFunction[] = "GetNetwork";
constexpr char kMessage[] = "pb_RadioNetworkStatus";
constexpr uint16_t kNoChannel = 0xFFFF;
constexpr uint32_t kStartState = 4;

struct NetworkSlot {
  bool own_bearer;        // channel 0xFFFE was selected at the slot's last trunking status
  uint8_t trunking_byte;  // +124 of the last trunking status
  bool trunking_flag;     // +120 of the last trunking status was not 0
  uint32_t state_value;   // last accepted trunking state; 4 at start
  uint32_t kind_value;    // bearer kind of the last bearer information
  char bearer_text[API_NETWORK_TEXT_MAX + 1];
  char trunking_text[API_NETWORK_TEXT_MAX + 1];
};

// The texts' pointers the encode call-back reads (api_EncodeStringCallback
// takes a pointer to a text pointer).
struct SlotTexts {
  char* bearer;
  char* trunking;
};

struct NetworkState {
  NetworkSlot slots[API_BEARER_SLOTS];
  SlotTexts texts[API_BEARER_SLOTS];
  uint8_t channel_status[API_CHANNEL_STATUS_BYTES];  // the last 0x1C84; channel 0xFFFF at start
  bool suspended;
  uint32_t current_slot;
  pb_RadioNetworkStatus reported;
  uint32_t reported_slot;
  NetworkSlot reported_copy;
  uint64_t last_build;
  CoapResource* resource;
  uint32_t reports;
  uint32_t served;
};
NetworkState g_net;

void EntryChecks() {
  if (!api_IsServerUp() || g_net.resource == nullptr) SYS_FATAL(API_NETWORK_FATAL_ENTRY, 0);
}

// At most max characters of a message's text field, terminated: the bytes up
// to the first NUL or the field's width, whichever comes first.
void CopyField(char* out, const uint8_t* text, uint32_t max) {
  const void* nul = std::memchr(text, 0, max);
  const uint32_t n = nul != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - text) : max;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

static_assert(API_CHANNEL_STATUS_BYTES == PERS_CHANNEL_STATUS_BYTES, "the kept copy is the whole report");

uint32_t ChannelStatusRule() {
  const uint8_t* m = g_net.channel_status;
  if (sys_GetBe16(m + PERS_CHANNEL_STATUS_AT_CHANNEL) == kNoChannel) return 0;
  if (sys_GetBe32(m + PERS_CHANNEL_STATUS_AT_MODE) == 2) return 5;
  return m[PERS_CHANNEL_STATUS_AT_SIMPLEX] != 0 ? 1 : 2;
}

uint32_t ChannelState(const NetworkSlot& s) {
  if (s.own_bearer) return 5;
  if (call_IsSelectionHeld()) {
    // The selection record's hold flag byte: 1 reports state 4.
    if (call_GetHoldFlag() == 1) return 4;
    if (!call_IsChannelHeld()) return 3;
  }
  return ChannelStatusRule();
}

uint32_t TrunkingState(const NetworkSlot& s, uint32_t channel_state) {
  if (channel_state == 0) return 0;
  if (channel_state != 5 || s.trunking_flag) return 6;
  switch (s.state_value) {
    case 3:
    case 5:
      return 1;
    case 4:
      return 5;
    case 9:
    case 10:
      return 7;
    default:
      return 0;
  }
}

uint32_t TrunkingDetail(const NetworkSlot& s, uint32_t channel_state) {
  if (channel_state != 5) return 0;
  if (s.trunking_flag) return 3;
  if (s.state_value == 5 || s.state_value == 10) return 2;
  if (s.state_value == 3 || s.state_value == 9) return s.trunking_byte != 0 ? 2 : 1;
  return 0;
}

uint32_t BearerKind(uint32_t kind_value) {
  constexpr uint32_t kMap[] = {0, 2, 1, 4, 3, 5};  // kindValue -> bearerKind
  return kind_value < std::size(kMap) ? kMap[kind_value] : 0;
}

bool ValidTrunkingSlot(uint16_t id, uint32_t slot) {
  if (slot < API_BEARER_SLOTS) return true;
  log_Error(API_LOG_NETWORK_SLOT, HAL_HERE(), id, slot);
  return false;
}

void TrunkingStateCall(void* args) { api_NetworkOnTrunkingState(static_cast<const uint8_t*>(args)); }
void TrunkingStatusCall(void* args) { api_NetworkOnTrunkingStatus(static_cast<const uint8_t*>(args)); }
void ChannelStatusCall(void* args) { api_NetworkOnChannelStatus(static_cast<const uint8_t*>(args)); }
void BearerEventCall(void* args) { api_NetworkOnBearerEvent(static_cast<const uint8_t*>(args)); }
void UpdateCall(void* args) { api_UpdateNetworkStatus(sys_ValueOf<uint32_t>(args)); }

constexpr ApiMessageHook kNetworkHooks[] = {
    {API_MSG_TRUNKING_STATUS, API_TRUNKING_STATUS_BYTES, TrunkingStatusCall},
    {API_MSG_CHANNEL_STATUS, API_CHANNEL_STATUS_BYTES, ChannelStatusCall},
    {API_MSG_TRUNKING_STATE, API_TRUNKING_STATE_BYTES, TrunkingStateCall},
    {API_MSG_BEARER_EVENT, API_BEARER_EVENT_BYTES, BearerEventCall},
};

void ResetState() {
  g_net = NetworkState{};
  for (uint32_t i = 0; i < API_BEARER_SLOTS; ++i) {
    g_net.slots[i].state_value = kStartState;
    g_net.texts[i] = {g_net.slots[i].bearer_text, g_net.slots[i].trunking_text};
  }
  sys_PutBe16(g_net.channel_status + PERS_CHANNEL_STATUS_AT_CHANNEL, kNoChannel);
}

}  // namespace

void api_RegisterNetwork() {
  api_ModuleNotice("api_RegisterNetwork");
  if (g_net.resource != nullptr) SYS_FATAL(API_NETWORK_FATAL_REGISTERED, 0);
  ResetState();
  g_net.resource = coap_CreateResource(API_NETWORK_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                                       HandleNetwork, api_NetworkStatusNotifier, COAP_REFRESH_INTERVAL_S);
  if (g_net.resource == nullptr) SYS_FATAL(API_NETWORK_FATAL_REGISTERED, 1);
}

void api_NetworkOnPersMessage(TaskMessage* m) {
  api_ModuleNotice("api_NetworkOnPersMessage");
  if (m->id == API_MSG_CHANNEL_INFO || m->id == API_MSG_CHANNEL_INFO_2 || m->id == API_MSG_ZONE_INFO) {
    api_PostNetworkUpdate(0);
    return;
  }
  api_PostHookedCopy(m, kNetworkHooks);
}

int HandleNetwork(const CoapMessage* request, CoapMessage* response) {
  EntryChecks();
  if (request->code != COAP_CODE_GET) SYS_FATAL(API_NETWORK_FATAL_ENTRY, request->code);
  // Low 32 bits on both sides: the difference is right across their wrap.
  const uint32_t since = static_cast<uint32_t>(sys_NowMs()) - static_cast<uint32_t>(g_net.last_build);
  if (since < API_NETWORK_BUILD_MS) return COAP_HANDLER_NOT_READY;
  ++g_net.served;
  return GetNetwork(request, response);
}

int api_NetworkStatusNotifier(const CoapObserver*, CoapMessage* response) {
  EntryChecks();
  return GetNetwork(nullptr, response);
}

int GetNetwork(const CoapMessage* request, CoapMessage* response) {
  g_net.last_build = sys_NowMs();
  return api_AnswerMessage(request, response, &pb_RadioNetworkStatus_msg, &g_net.reported, kMessage, kFunction,
                           API_NETWORK_LINE_SIZING, API_NETWORK_LINE_ENCODING, API_NETWORK_LINE_PAYLOAD);
}

void api_NetworkOnTrunkingState(const uint8_t* m) {
  const uint32_t state = sys_GetBe32(m + 20);
  if (state != 3 && state != 4 && state != 5 && state != 9 && state != 10) return;
  const uint32_t slot = sys_GetBe32(m + 12);
  if (!ValidTrunkingSlot(API_MSG_TRUNKING_STATE, slot)) return;
  g_net.slots[slot].state_value = state;
  api_PostNetworkUpdate(slot);
}

void api_NetworkOnTrunkingStatus(const uint8_t* m) {
  const uint32_t slot = sys_GetBe32(m + 12);
  if (!ValidTrunkingSlot(API_MSG_TRUNKING_STATUS, slot)) return;
  NetworkSlot& s = g_net.slots[slot];
  s.trunking_byte = m[124];
  s.trunking_flag = sys_GetBe32(m + 120) != 0;
  s.own_bearer = cp_SelectedChannelGet() == API_OWN_BEARER_CHANNEL;
  if (m[127] != 0) {
    CopyField(s.trunking_text, m + 128, API_NETWORK_TEXT_MAX);
  } else {
    s.trunking_text[0] = '\0';
  }
  api_PostNetworkUpdate(slot);
}

void api_NetworkOnChannelStatus(const uint8_t* m) {
  std::memcpy(g_net.channel_status, m, API_CHANNEL_STATUS_BYTES);
  api_PostNetworkUpdate(0);
}

void api_NetworkOnBearerEvent(const uint8_t* m) {
  const uint32_t index = sys_GetBe32(m + 20);
  if (index >= API_BEARER_SLOTS) return;
  const uint32_t kind = sys_GetBe32(m + 12);
  switch (kind) {
    case 0:
    case 2:
    case 6:
    case 7:
      return;
    case 4:
      g_net.suspended = false;
      return;
    case 5:
      g_net.suspended = true;
      return;
    case 3:
      g_net.suspended = false;
      g_net.current_slot = index;
      break;
    default:  // 1 and every kind above 7: bearer information
      break;
  }
  NetworkSlot& s = g_net.slots[index];
  s.kind_value = sys_GetBe32(m + 80);
  CopyField(s.bearer_text, m + 28, API_NETWORK_TEXT_MAX);
  api_PostNetworkUpdate(index);
}

void api_PostNetworkUpdate(uint32_t slot) { sys_PostValue(TASK_PERS, UpdateCall, slot); }

void api_UpdateNetworkStatus(uint32_t slot) {
  if (g_net.suspended || slot != g_net.current_slot || g_net.resource == nullptr || slot >= API_BEARER_SLOTS) return;
  const NetworkSlot& s = g_net.slots[slot];
  pb_RadioNetworkStatus now = pb_RadioNetworkStatus_init_zero;
  api_FillNetworkStatus(&now, slot, true);
  const pb_RadioNetworkStatus& r = g_net.reported;
  if (now.channelState == r.channelState && now.trunkingState == r.trunkingState &&
      now.trunkingDetail == r.trunkingDetail && now.bearerKind == r.bearerKind &&
      std::strcmp(s.bearer_text, g_net.reported_copy.bearer_text) == 0 &&
      std::strcmp(s.trunking_text, g_net.reported_copy.trunking_text) == 0) {
    return;
  }
  g_net.reported_slot = slot;
  g_net.reported_copy = s;
  g_net.reported = now;
  ++g_net.reports;
  const CoapResult result = coap_ResourceChanged(g_net.resource);
  if (result != COAP_OK) SYS_FATAL(API_NETWORK_FATAL_CHANGED, result);
  api_KickEngine();
}

void api_FillNetworkStatus(pb_RadioNetworkStatus* out, uint32_t slot, bool with_trunking_text) {
  if (slot >= API_BEARER_SLOTS) SYS_FATAL(API_NETWORK_FATAL_ENTRY, 0x100 | slot);
  const NetworkSlot& s = g_net.slots[slot];
  *out = pb_RadioNetworkStatus_init_zero;
  const uint32_t channel_state = ChannelState(s);
  out->has_channelState = out->has_trunkingState = out->has_trunkingDetail = out->has_bearerKind = true;
  out->channelState = channel_state;
  out->trunkingState = TrunkingState(s, channel_state);
  out->trunkingDetail = TrunkingDetail(s, channel_state);
  out->bearerKind = BearerKind(s.kind_value);
  out->bearerText.funcs.encode = api_EncodeStringCallback;
  out->bearerText.arg = &g_net.texts[slot].bearer;
  if (with_trunking_text) {
    out->trunkingText.funcs.encode = api_EncodeStringCallback;
    out->trunkingText.arg = &g_net.texts[slot].trunking;
  }
}

void api_CopyNetworkPath(char* buffer, uint32_t size) {
  if (sys_StrlCpy(buffer, API_NETWORK_PATH, size) >= size) SYS_FATAL(API_NETWORK_FATAL_PATH, size);
}

ApiNetworkView api_NetworkView() {
  ApiNetworkView v = {};
  for (uint32_t i = 0; i < API_BEARER_SLOTS; ++i) {
    const NetworkSlot& s = g_net.slots[i];
    v.slots[i] = {s.own_bearer, s.trunking_byte, s.trunking_flag, s.state_value,
                  s.kind_value, s.bearer_text,   s.trunking_text};
  }
  v.reported = g_net.reported;
  v.reported_slot = g_net.reported_slot;
  v.current_slot = g_net.current_slot;
  v.suspended = g_net.suspended;
  v.reports = g_net.reports;
  v.served = g_net.served;
  return v;
}

void api_NetworkTestReset() { g_net = NetworkState{}; }
