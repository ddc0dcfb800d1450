#include "calls/emergency/emergency_channel.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/data_support.h"
#include "calls/call_pers_services.h"
#include "calls/channel_selection.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/service_requests.h"
#include "calls/session_machine.h"
#include "calls/slots/alert_service.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/network/selected_channel.h"
#include "location/report/loc_report.h"
#include "location/units/received_positions.h"
#include "pers/status/request_gate.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"
#include "trunking/site_events.h"
#include "trunking/unit_monitor.h"
#include "trunking/trk_pers_services.h"
#include "trunking/trk_traffic_clients.h"

namespace {

// Network fields.
constexpr uint32_t kFieldEmergencyBit = 0x11509;  // emergencies reported on this network
constexpr uint32_t kFieldLocationBit = 0x1150A;   // wait for a location report first
constexpr uint32_t kFieldProfile = 0x11524;       // the emergency profile (table 0x135)
constexpr uint32_t kFieldPendingBit = 0x11544;    // the network answers the emergency itself
// Emergency profile fields (table 0x135).
constexpr uint32_t kProfileMode = 0x13501;     // 1: report on the profile's channel
constexpr uint32_t kProfileChannel = 0x13502;
constexpr uint32_t kProfileFlag = 0x13503;
constexpr uint32_t kProfileCall0 = 0x13512;    // flag 0x1000, kind 0
constexpr uint32_t kProfileMode15K0 = 0x13513; // flag 0x8000, kind 0
constexpr uint32_t kProfileCheck0 = 0x13514;   // channel check value, kind 0
constexpr uint32_t kProfileGoOn0 = 0x13515;    // flag 0x4000, kind 0
constexpr uint32_t kProfileCall1 = 0x13517;
constexpr uint32_t kProfileMode15K1 = 0x13518;
constexpr uint32_t kProfileCheck1 = 0x13519;
constexpr uint32_t kProfileGoOn1 = 0x1351A;
constexpr uint32_t kProfile1351C = 0x1351C;
constexpr uint32_t kProfileExit = 0x13520;

constexpr uint32_t kNetworkTypeTracked = 6;  // the type whose emergencies need the tracked network
constexpr uint32_t kDigitalMode = 2;         // switchable mode (P25 digital) that allows them
constexpr uint32_t kPathEventLocation = 6;
constexpr uint32_t kCloseReason = 19;        // closes the activity, and the one reason it agrees to
constexpr uint32_t kCallMode = 11;
constexpr uint32_t kModeNone = 100;          // call_GetChannelModeValue: no entry
constexpr uint32_t kCpMode15 = 15;
constexpr uint8_t kNoClient = 0xFF;

struct Handle {
  uint16_t channel;
  uint16_t unused0;
  uint32_t unused4;
  uint32_t node;
  uint32_t port;
};
static_assert(sizeof(Handle) == 16);

struct Step {
  uint32_t state;
  SwTimer* timer;
  SwStartCount starts;
  uint8_t heldSelection;
  uint8_t pendingFlag;
  uint8_t client;
  uint8_t stopPending;  // a stop asked in states 6-8, run at the ready action or the failure
};
Step s = {0, nullptr, {}, 0, 0, kNoClient, 0};

EmergencyRecord& R() { return *call_EmergencyRecordGet(); }

uint32_t Field(uint32_t id, uint16_t record, uint32_t bits) {
  if (!cfg_HasRecord(id, record)) {
    cfg_CheckOpen(id);
    return 0;
  }
  return cfg_Read(id, record, bits);
}

// A profile record beyond table 0x135 (or 0xFFFF) is no profile: its fields read 0.
uint32_t Profile(uint16_t profile, uint32_t id, uint32_t bits) { return Field(id, profile, bits); }

bool ChannelNetwork(uint16_t channel, uint16_t* network) {
  return cfg_GetChannelNetwork(channel, network) && cfg_HasRecord(kFieldEmergencyBit, *network);
}

uint8_t NetworkBit(uint16_t network, uint32_t id) { return static_cast<uint8_t>(Field(id, network, 1)); }

bool TrackedNetwork(uint16_t* network) { return call_GetTrackedNetwork(network); }

// ---- Timer --------------------------------------------------------------------------

void Expired(void* args);

void TimerFired(uint32_t*) {
  const uint32_t count = sys_StartCountNow(&s.starts);
  void* args = sys_PostCall(TASK_PERS, Expired, sizeof count);
  std::memcpy(args, &count, sizeof count);
  sys_PostCommit(TASK_PERS);
}

void TimerStart(uint32_t ms) {
  if (s.timer == nullptr) s.timer = sys_TimerCreateArg(TimerFired, 0);
  sys_StartCountBump(&s.starts);
  sys_TimerStart(s.timer, ms);
}

void TimerStop() {
  sys_StartCountBump(&s.starts);
  if (s.timer != nullptr) sys_TimerStopIfActive(s.timer);
}

void TimerDelete() {
  sys_StartCountBump(&s.starts);
  if (s.timer != nullptr) sys_TimerDelete(&s.timer);
}

// ---- Messages -----------------------------------------------------------------------

void SendHead(uint16_t id) {
  const TaskMessage m{8, id, 0};
  call_EmergencySend(TASK_PERS, &m);
}

void SendStarted() {
  alignas(8) uint8_t buf[EMERGENCY_STARTED_BYTES] = {};
  sys_AddressedPut(buf, EMERGENCY_STARTED_BYTES, EMERGENCY_MSG_STARTED, 0,
                   {static_cast<uint8_t>(R().requesterNode), static_cast<uint8_t>(R().requesterPort),
                    sys_LocalNodeId(), sys_LocalPortId()});
  sys_PutBe32(buf + EMERGENCY_STARTED_AT_KIND, R().kind == EMERGENCY_KIND_1 ? 1 : 0);
  call_EmergencySend(TASK_PERS, reinterpret_cast<const TaskMessage*>(buf));
}

void SendWaitBits(uint8_t set) {
  alignas(8) uint8_t buf[EMERGENCY_WAIT_MASK_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(buf) = {sizeof buf, EMERGENCY_MSG_WAIT_MASK, 0};
  sys_PutBe32(buf + EMERGENCY_WAIT_MASK_AT_BITS, EMERGENCY_WAIT_ACTIVITY);
  buf[EMERGENCY_WAIT_MASK_AT_SET] = set;
  call_EmergencySend(TASK_PERS, reinterpret_cast<const TaskMessage*>(buf));
}

// The channel check report: code 1 for kind 1, 0 for kind 0.
void SendChannelCheck(uint16_t profile) {
  const bool kind1 = R().kind == EMERGENCY_KIND_1;
  const auto value = static_cast<uint8_t>(Profile(profile, kind1 ? kProfileCheck1 : kProfileCheck0, 1));
  const auto extra = static_cast<uint8_t>(Profile(profile, kProfileFlag, 1));
  call_EmergencySendStatus(kind1 ? 1 : 0, value, extra, 4);
}

// ---- Steps --------------------------------------------------------------------------

void Fail() {
  s.state = 12;
  if (s.heldSelection != 0) R().endCode = 3;
  call_EmergencyRaise(EMERGENCY_EV_CHANNEL_FAILED);
  // A teardown that asked for the stop while the step waited hears it now.
  if (s.stopPending != 0 && s.state == 12) call_EmergencyChannelStop();
}

void ReadyAction();
void Select();
void LocationStep();
void OpenActivity();

void DeferredDone(void*) {
  TimerStop();
  if (s.state == 0 || s.state == 12) return;
  if (s.state == 1) {
    Select();
    return;
  }
  log_Error(EMERGENCY_LOG_CH_DEFERRED, HAL_HERE(), s.state, 0);
}

void DeferredReady() { sys_PostCallNoArgs(TASK_PERS, DeferredDone); }

void WaitDone(void*) {
  if (s.state != 5) return;
  TimerStop();
  if (call_IsChannelBusy()) {
    s.state = 6;
    R().revertChannel = call_GetCurrentChannel();
    R().revertAddress = call_GetSelectedChannel();
    R().flags |= EMERGENCY_FLAG_REVERT_HELD;
    call_PushChannelHold(R().requesterNode, R().requesterPort);
    return;
  }
  R().revertChannel = CFG_NONE;
  LocationStep();
}

void WaitCallback(bool arrived) {
  const uint8_t byte = arrived ? 1 : 0;
  void* args = sys_PostCall(TASK_PERS, WaitDone, sizeof byte);
  std::memcpy(args, &byte, sizeof byte);
  sys_PostCommit(TASK_PERS);
}

void TrunkingWait() {
  s.state = 5;
  trk_WaitForService(0, EMERGENCY_TRUNK_WAIT_MS, WaitCallback);
  // The wait may already have posted its answer: the timer supervises it all the same.
  TimerStart(EMERGENCY_TRUNK_TIMER_MS);
}

void TrunkingWaitPosted(void*) {
  if (s.state == 4) TrunkingWait();
}

void ClientDone(void*) {
  if (s.state != 8) return;
  if (s.client != kNoClient) trk_UnregisterClient(s.client);
  s.client = kNoClient;
  OpenActivity();
}

void ClientStatus(const TrafficStatus*) {}
void ClientResult(const TrafficResult*) { sys_PostCallNoArgs(TASK_PERS, ClientDone); }
void ClientEnded(const uint8_t*) {}
constexpr TrafficClientOps kClientOps = {ClientStatus, ClientResult, ClientEnded};

void LocationDone(uint8_t flag) {
  if (s.state != 7) return;
  if (flag == 0) {
    OpenActivity();
    return;
  }
  s.state = 8;
  TimerStop();
  s.client = trk_RegisterClient(&kClientOps);
  const TrafficControl control{s.client, 0};
  trk_PostClientControl(&control);
}

void LocationSentPosted(void*) { LocationDone(1); }
void LocationSent() { sys_PostCallNoArgs(TASK_PERS, LocationSentPosted); }

void LocationStep() {
  s.state = 7;
  uint16_t network = CFG_NONE;
  bool have = TrackedNetwork(&network);
  if (!have && (call_IsSelectionHeld() || (R().flags & EMERGENCY_FLAG_REVERT_HELD) != 0)) {
    const uint16_t entry =
        (R().flags & EMERGENCY_FLAG_REVERT_HELD) != 0 ? R().revertChannel : call_GetSelectedChannel();
    network = cfg_GetEntryNetwork(entry);
    have = network != CFG_NONE;
  }
  if (!have || NetworkBit(network, kFieldLocationBit) == 0) {
    LocationDone(0);
    return;
  }
  path_NotifyEventListeners(kPathEventLocation);
  TimerStart(EMERGENCY_LOCATION_MS);
  loc_EmergencyDoneCallbackSet(LocationSent);
}

// ---- The activity ---------------------------------------------------------------------

void ActStarted(void* user, uint32_t) {
  TimerStop();
  if (s.state != 9) {
    (void)call_RequestActivityClose(kCloseReason);
    return;
  }
  const auto* h = static_cast<const Handle*>(user);
  R().reportChannel = h->channel;
  alignas(8) uint8_t buf[EMERGENCY_GRANTED_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(buf) = {sizeof buf, EMERGENCY_MSG_GRANTED, 0};
  sys_PutBe32(buf + EMERGENCY_GRANTED_AT_CHANNEL, h->channel);
  sys_PutBe32(buf + EMERGENCY_GRANTED_AT_NODE, h->node);
  sys_PutBe32(buf + EMERGENCY_GRANTED_AT_PORT, h->port);
  call_EmergencySend(TASK_PERS, reinterpret_cast<const TaskMessage*>(buf));
}

void Refused() {
  TimerStop();
  SendHead(EMERGENCY_MSG_REFUSED);
}
void ActFinished(uint32_t, uint32_t, void*, uint32_t) { Refused(); }
void ActRejected(uint32_t, uint32_t, void*) { Refused(); }

uint32_t ActMayClose(uint32_t reason, void*) {
  if (reason == 8 || reason == 9) {
    SendWaitBits(0);
    return 0;
  }
  return reason == kCloseReason ? 1 : 0;
}

uint32_t ActYield(uint32_t, uint32_t requesterType, void*) {
  switch (requesterType) {
    case 8:
    case 9:
      SendWaitBits(1);
      return 2;
    case 7:
    case 30:
    case 31:
      return 2;
    default:
      return 3;
  }
}

constexpr CallActivityOps kActivityOps = {ActStarted, ActFinished, ActMayClose, ActYield,
                                          ActRejected, nullptr,    nullptr,     nullptr};

void OpenActivity() {
  s.state = 9;
  TimerStop();
  uint16_t channel = CFG_NONE;
  uint16_t profile = CFG_NONE;
  if (!call_GetReportChannel(&channel) || !cfg_GetChannelEmergencyProfile(channel, &profile)) {
    call_OnRequest1419();
    return;
  }
  R().profileIndex = profile;
  R().revertChannel = CFG_NONE;
  auto* h = static_cast<Handle*>(sys_Malloc(sizeof(Handle)));
  std::memset(h, 0, sizeof *h);
  h->channel = channel;
  h->node = R().requesterNode;
  h->port = R().requesterPort;
  // Every push is supervised: a start or a refusal inside the push stops the timer again.
  TimerStart(EMERGENCY_ACTIVITY_MS);
  (void)call_PushActivity(channel, EMERGENCY_ACTIVITY_TYPE, R().requesterNode, R().requesterPort, h,
                          &kActivityOps);
}

// ---- Select and ready -------------------------------------------------------------------

bool MayGoOn() {
  if (trk_GetReportedServiceMode() != 0) return false;
  if (trk_GetCurrentNetworkType() != kNetworkTypeTracked) return true;
  uint16_t network = CFG_NONE;
  if (!TrackedNetwork(&network)) return false;
  if (s.pendingFlag == 0) return true;
  return trk_GetSwitchableMode() == kDigitalMode;
}

void Select() {
  s.state = 2;
  s.heldSelection = 0;
  s.pendingFlag = 0;
  uint16_t network = CFG_NONE;
  if (TrackedNetwork(&network)) s.pendingFlag = NetworkBit(network, kFieldPendingBit);
  const bool go = MayGoOn();
  uint16_t channel = CFG_NONE;
  if (!call_EmergencyReportChannelUsable(&channel)) {
    Fail();
    return;
  }
  uint16_t profile = CFG_NONE;
  if (!cfg_GetChannelEmergencyProfile(channel, &profile)) profile = CFG_NONE;
  if (!go) {
    Fail();
    return;
  }
  if ((R().flags & EMERGENCY_FLAG_NOTIFY) != 0) {
    SendStarted();
    if (s.pendingFlag == 0) {
      SendChannelCheck(profile);
      s.heldSelection = 1;
    }
  }
  ReadyAction();
}

// Channel sub-types 1..6 -> classes 0, 2, 7, 4, 7, 6; any other 7.
uint32_t ChannelClass(uint16_t channel) {
  constexpr uint32_t kClasses[6] = {0, 2, 7, 4, 7, 6};
  const uint32_t subtype = cfg_GetChannelSubtype(channel);
  return subtype >= 1 && subtype <= 6 ? kClasses[subtype - 1] : 7;
}

void SendCpFlags() {
  alignas(8) uint8_t buf[EMERGENCY_FLAGS_BYTES] = {};
  msg_EmergencyFlagsPut(buf, 0, 1, R().kind == EMERGENCY_KIND_0 ? 1 : 0);
  call_EmergencySend(TASK_CP, reinterpret_cast<const TaskMessage*>(buf));
}

void SendCpMode15() {
  alignas(8) uint8_t buf[16] = {};
  *reinterpret_cast<TaskMessage*>(buf) = {sizeof buf, EMERGENCY_CP_MSG_MODE, 0};
  sys_PutBe32(buf + 8, kCpMode15);
  sys_PutBe32(buf + 12, 1);
  call_EmergencySend(TASK_CP, reinterpret_cast<const TaskMessage*>(buf));
}

void LoadProfile() {
  s.state = 10;
  const uint16_t channel = R().reportChannel;
  uint16_t profile = CFG_NONE;
  if (!cfg_GetChannelEmergencyProfile(channel, &profile)) profile = CFG_NONE;
  R().profileIndex = profile;
  SendCpFlags();
  const bool kind1 = R().kind == EMERGENCY_KIND_1;
  R().exitAction = Profile(profile, kProfileExit, 8);
  auto set = [](uint16_t flag, uint32_t bit) {
    R().flags = static_cast<uint16_t>(bit != 0 ? R().flags | flag : R().flags & ~flag);
  };
  set(EMERGENCY_FLAG_PROFILE_1351C, Profile(profile, kProfile1351C, 1));
  set(EMERGENCY_FLAG_MODE15, Profile(profile, kind1 ? kProfileMode15K1 : kProfileMode15K0, 1));
  set(EMERGENCY_FLAG_CONTINUE, Profile(profile, kind1 ? kProfileGoOn1 : kProfileGoOn0, 1));
  set(EMERGENCY_FLAG_PROFILE_CALL, Profile(profile, kind1 ? kProfileCall1 : kProfileCall0, 1));
  if (ChannelClass(channel) == 0 && call_GetChannelModeValue(channel, kCallMode) != kModeNone)
    call_SetCurrentMode(kCallMode);
  if ((R().flags & EMERGENCY_FLAG_MODE15) != 0) SendCpMode15();
  alert_SessionCondition(R().kind);
  R().profileFlag = static_cast<uint8_t>(Profile(profile, kProfileFlag, 1));
  SendHead(EMERGENCY_MSG_READY);
  call_EmergencyChannelStop();
}

// From state 2 the CP is asked for the channel; from state 11 the profile is loaded.
void ReadyAction() {
  if (s.state == 2) {
    s.state = 3;
    pers_RequestGateReset();
    return;
  }
  if (s.state != 11) SYS_FATAL(EMERGENCY_FATAL_CH_READY, s.state);
  LoadProfile();
}

void Expired(void* args) {
  uint32_t count = 0;
  std::memcpy(&count, args, sizeof count);
  if (!sys_StartCountCurrent(&s.starts, count)) return;
  switch (s.state) {
    case 1:
      log_Error(EMERGENCY_LOG_CH_SERVICE, HAL_HERE(), s.state, 0);
      Select();
      break;
    case 4:
      TrunkingWait();
      break;
    case 5:
      SYS_FATAL(EMERGENCY_FATAL_CH_WAIT, s.state);
    case 7:
      LocationDone(1);
      break;
    case 9:
      Fail();
      break;
    default:
      log_Error(EMERGENCY_LOG_CH_EXPIRY, HAL_HERE(), s.state, 0);
      break;
  }
}

}  // namespace

bool call_GetReportChannel(uint16_t* out) {
  uint16_t channel = cfg_ChannelIndexToId(cp_SelectedChannelGet());
  uint16_t network = CFG_NONE;
  *out = channel;
  if (!ChannelNetwork(channel, &network)) {
    channel = cfg_ChannelIndexToId(call_GetSelectedAddressIndex());
    if (ChannelNetwork(channel, &network)) {
      const uint16_t profile = static_cast<uint16_t>(Field(kFieldProfile, network, 16));
      if (Profile(profile, kProfileMode, 8) == 1)
        channel = cfg_ChannelIndexToId(static_cast<uint16_t>(Profile(profile, kProfileChannel, 16)));
    }
    *out = channel;
    if (!ChannelNetwork(channel, &network)) return false;
  }
  const uint16_t profile = static_cast<uint16_t>(Field(kFieldProfile, network, 16));
  const uint32_t mode = Profile(profile, kProfileMode, 8);
  const bool bit = NetworkBit(network, kFieldEmergencyBit) != 0;
  if (mode == 1) {
    if (!bit) return false;
    *out = cfg_ChannelIndexToId(static_cast<uint16_t>(Profile(profile, kProfileChannel, 16)));
    return true;
  }
  const uint16_t revert = R().revertChannel;
  uint16_t revertNetwork = CFG_NONE;
  if (!call_IsChannelBusy() && revert != 0xFFFF && ChannelNetwork(revert, &revertNetwork) &&
      NetworkBit(revertNetwork, kFieldEmergencyBit) != 0)
    *out = cfg_ChannelIndexToId(revert);
  return bit;
}

uint32_t call_EmergencyField(uint32_t id, uint16_t record, uint32_t bits) { return Field(id, record, bits); }

bool call_NetworkEmergencyUsable(uint16_t entry) {
  const uint16_t network = cfg_GetEntryNetwork(entry);
  if (network == CFG_NONE) return false;
  return NetworkBit(network, kFieldEmergencyBit) != 0;
}

bool call_EmergencyReportChannelUsable(uint16_t* out) {
  uint16_t channel = CFG_NONE;
  if (!call_GetReportChannel(&channel)) channel = trk_GetCurrentChannelIndex();
  *out = channel;
  return call_NetworkEmergencyUsable(channel);
}

void call_EmergencyChannelStart() {
  switch (s.state) {
    case 0:
      break;
    case 2:
    case 6:
    case 7:
    case 8:
      return;
    default:
      SYS_FATAL(EMERGENCY_FATAL_CH_START, s.state);
  }
  s.stopPending = 0;
  if (trk_IsRadioUnitMonitorActive()) {
    s.state = 1;
    TimerStart(EMERGENCY_SERVICE_WAIT_MS);
    trk_RunDeferredServiceCallback(DeferredReady);
    return;
  }
  Select();
}

void call_EmergencyChannelStop() {
  switch (s.state) {
    case 2:
      // Selecting: the step fails, and the failure runs the stop.
      s.stopPending = 1;
      Fail();
      return;
    case 6:
    case 7:
    case 8:
      s.stopPending = 1;
      return;
    default:
      break;
  }
  s.state = 0;
  s.stopPending = 0;
  TimerDelete();
  R().revertChannel = CFG_NONE;
  trk_CancelServiceWait(WaitCallback);
  if (s.client != kNoClient) {
    trk_UnregisterClient(s.client);
    s.client = kNoClient;
  }
  call_EmergencyTeardownRaise(EMERGENCY_TD_EV_CHANNEL_STOPPED);
}

void call_EmergencyChannelSlotReady() {
  if (s.state != 3) return;
  s.state = 4;
  sys_PostCallNoArgs(TASK_PERS, TrunkingWaitPosted);
}

void call_EmergencyChannelResume() {
  if (s.state == 6) LocationStep();
}

void call_OnRequest1414() { call_EmergencyRaise(EMERGENCY_EV_CHANNEL_READY); }

void call_OnRequest1419() {
  if (s.state == 9) Fail();
}

void call_OnRequest141A(TaskMessage*) {
  // A grant posted before a stop finds the step elsewhere: it must not
  // switch the emergency on for a procedure that has ended.
  if (s.state != 9) {
    log_Error(EMERGENCY_LOG_CH_GRANTED, HAL_HERE(), s.state, 0);
    return;
  }
  s.state = 11;
  if (s.pendingFlag != 0) {
    // The sentence service's follow-up: its view opens (the emergency alarm
    // cycle switches on when it is registered), after this dispatch.
    sys_PostCallNoArgs(TASK_PERS, [](void*) { loc_ReceivedViewOpen(); });
    call_EmergencyStart();
    return;
  }
  if (s.heldSelection == 0) {
    uint16_t profile = CFG_NONE;
    if (!cfg_GetChannelEmergencyProfile(R().reportChannel, &profile)) profile = CFG_NONE;
    SendChannelCheck(profile);
  }
  ReadyAction();
}

bool call_EmergencyChannelInLocation() { return s.state == 7; }

void call_EmergencyChannelReset() {
  s.state = 0;
  s.stopPending = 0;
  sys_StartCountBump(&s.starts);
}

uint32_t call_EmergencyChannelState() { return s.state; }

void call_EmergencyChannelTestSetState(uint32_t state) { s.state = state; }
uint32_t call_EmergencyChannelStaleExpiries() { return s.starts.stale; }
const CallActivityOps* call_EmergencyActivityOps() { return &kActivityOps; }

void call_EmergencyChannelTestReset() {
  s = {0, nullptr, {}, 0, 0, kNoClient, 0};
}
