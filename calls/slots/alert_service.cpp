#include "calls/slots/alert_service.h"

#include <cstring>
#include <initializer_list>

#include "Bluetooth/bt_alert_audio.h"
#include "calls/activity_stack.h"
#include "calls/arbiter/activity_arbiter.h"
#include "calls/service_sessions.h"
#include "calls/channel_selection.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/indications.h"
#include "calls/call_requests.h"
#include "calls/message_service.h"
#include "calls/outgoing_call.h"
#include "calls/session_machine.h"
#include "calls/slots/request_posting.h"
#include "calls/slots/slot_jobs.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/start_hook.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/audio_profiles.h"
#include "cp/channel/conv_requests.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/selected_channel.h"
#include "cp/network/signalling_session.h"
#include "drivers/radio_inhibit.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/pers_post.h"
#include "pers/services/pers_posting.h"
#include "pers/status/alert_profile_lookup.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_outputs.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_override_flag.h"
#include "trunking/site_events.h"
#include "trunking/service_codes.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint32_t kFlagD = 0x0000FF00;   // byte 1 of the flags word
constexpr uint32_t kFlagG2 = 0x00FF0000;  // byte 2 of the flags word
constexpr uint32_t kConditionShift = 3;   // byte 3, bits 3-7
constexpr uint32_t kInhibitShift = 1;     // byte 3, bits 1-2
constexpr uint32_t kAlwaysInMask = ALERT_CONDITION_4 | ALERT_CONDITION_8 | ALERT_CONDITION_16;

// Codeplug, instance 1: table 0x119 record i for slot i; 0x12201 the alert
// mode timeout (s); network field 0x11501 + slot the inhibit enable value 2,
// 0x11513 a network the slot's channel check refuses.
constexpr uint32_t kFieldTone = 0x11900;
constexpr uint32_t kFieldFlagA = 0x11901;
constexpr uint32_t kFieldFlagB = 0x11902;
constexpr uint32_t kFieldChannelCheck = 0x11903;
constexpr uint32_t kFieldMask2 = 0x11904;
constexpr uint32_t kFieldInhibit1 = 0x11905;
constexpr uint32_t kFieldMask1 = 0x11906;
constexpr uint32_t kFieldIndicate12 = 0x11907;
constexpr uint32_t kFieldIndicate30 = 0x11908;
constexpr uint32_t kFieldMode = 0x11909;
constexpr uint32_t kFieldPriority = 0x1190A;
constexpr uint32_t kFieldModeTimeout = 0x12201;
constexpr uint32_t kFieldNetworkInhibit = 0x11501;
constexpr uint32_t kFieldNetworkRefused = 0x11513;

constexpr uint16_t kCpAcquire4 = MSG_ID_RESOURCE4_ACQUIRE;
constexpr uint16_t kCpRelease4 = MSG_ID_RESOURCE4_RELEASE;
constexpr uint16_t kCpAcquire16 = MSG_ID_RESOURCE16_ACQUIRE;
constexpr uint16_t kCpRelease16 = MSG_ID_RESOURCE16_RELEASE;
constexpr uint32_t kIndicatorOn12 = 12;
constexpr uint32_t kIndicatorKind4 = 11;
constexpr uint32_t kIndicatorStopped = 30;
constexpr uint32_t kStatusCategoryAlertMode = 1;
constexpr uint32_t kCloseReason = 1;
constexpr uint32_t kCloseReasonFinished = 16;
constexpr uint32_t kTrunkCode = 0x51;
constexpr uint32_t kTrunkGuardMs = 2000;
constexpr uint32_t kDirectB = 16;
constexpr uint32_t kProfileHeadset = 5;
constexpr uint32_t kNoProfile = 3;

enum Command : uint32_t { kSlotOnOff = 0, kCondition1 = 1, kConvSwitch = 2, kIgnored = 3, kKind4 = 4, kDeferral = 5 };

struct Request {
  uint32_t command;
  uint8_t on;
  uint32_t slot;
  uint8_t origin;
  uint8_t selector;
  uint8_t node;
  uint8_t port;
};

struct Slot {
  uint32_t state;
  uint32_t modeHold;
  uint32_t priority;
  uint8_t requested;
  uint8_t enableBits;  // bits 1-2 inhibit enable, bits 3-7 trigger mask
  uint32_t profileTone;
  uint8_t flagA;
  uint8_t flagB;
  uint8_t indicate12;
  uint8_t indicate30;
  uint32_t mode;
  uint8_t sessionHeld;
  uint8_t directFlag;
  uint32_t channelCheck;
  uint8_t activityUsed;
  uint32_t requesterNode;
  uint32_t requesterPort;
  uint16_t channel;
  uint32_t kind;
  uint32_t profileValue;
  uint8_t queued;
  uint8_t retries;
};

struct Deferred {
  uint8_t valid;
  Request request;
};

struct LastResult {
  uint32_t kind;
  uint32_t code;
  uint8_t node;
  uint8_t port;
};

enum TimerId : uint32_t { kSupervision, kResend, kRestart, kRetry, kNotify, kModeTimer, kTimers };

struct Timer {
  SwTimer* timer;       // created at its first start
  SwStartCount starts;  // kept across the start: a queued expiry stays stale
};

struct Block {
  uint32_t flags;
  Slot slots[ALERT_SLOTS];
  uint8_t directStart;
  uint8_t deferral;
  Deferred deferred[ALERT_SLOTS];
  uint16_t mask;
  uint8_t alertIndication;
  uint32_t lastSlot;
  LastResult last;
  uint8_t modeOn;
  uint8_t heldActive;
  uint8_t leaveWhenReleased;
  uint32_t timeoutSec;
  uint32_t notifyKind;
  uint8_t mode2Allowed;
  uint8_t subFlags;     // slot 1: bit 0 selector 0, bit 1 any other selector
  uint8_t indicator30;  // indicator 30 raised by a trigger condition
  uint8_t reselectRerun;
  // A slot's session check had the exclusive level machine hold service 10
  // off; the hold is released when the last slot that does not wait in alert
  // mode has gone idle again.
  uint8_t serviceHold;
};

Block g;
// The job machines' call-backs as the tests see them: {calls, last argument}
// of slot_FinishAll and slot_AlertEnd.
struct CallbackCounts {
  uint32_t finishAll[2];
  uint32_t alertEnd[2];
};
CallbackCounts g_callbacks;
Timer g_timers[kTimers];
void SendNoticeOwn(uint32_t, const TaskMessage*) {}
void EnterNoticeOwn(uint32_t, uint32_t) {}
AlertSendNoticeFn g_send_notice = SendNoticeOwn;
AlertEnterNoticeFn g_enter_notice = EnterNoticeOwn;

void Enter(Slot& s, uint32_t state) {
  s.state = state;
  g_enter_notice(static_cast<uint32_t>(&s - g.slots), state);
}

// ---- Messages -------------------------------------------------------------------

void Send(uint32_t task, const TaskMessage* m) {
  g_send_notice(task, m);
  sys_SendCopy(task, m);
}

// An event: a 12-byte message whose byte 8 is the value (as sys_SendEvent).
void Event(uint32_t task, uint16_t id, uint8_t value = 0) {
  alignas(8) uint8_t m[12] = {};
  *reinterpret_cast<TaskMessage*>(m) = {sizeof m, id, MSG_KIND_PLAIN};
  m[8] = value;
  Send(task, reinterpret_cast<const TaskMessage*>(m));
}

void CpEvent(uint16_t id) { Event(TASK_CP, id); }
void PersEvent(uint16_t id) { Event(TASK_PERS, id); }

// CP 0x1803: 1 when the first slot becomes requested, 0 when the last ends.
void CpTxInterval(uint8_t on) { Event(TASK_CP, ALERT_CP_TX_INTERVAL, on); }

void Activation(uint8_t node, uint8_t port, uint32_t slot, uint32_t code) {
  pers_PostSlotEvent1C70(node, port, slot, 0, 0, code);
}

void Report(uint32_t slot, uint32_t value) {
  const Slot& s = g.slots[slot];
  for (const uint16_t id : {ALERT_MSG_REPORT, ALERT_MSG_REPORT_B}) {
    alignas(8) uint8_t m[ALERT_SLOT_REPORT_BYTES];
    msg_AlertSlotReportPut(m, id, MSG_KIND_PLAIN, static_cast<uint8_t>(s.requesterNode),
                           static_cast<uint8_t>(s.requesterPort), slot, value);
    Send(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
  }
}

void CloseActivity(uint32_t reason) { (void)call_RequestActivityClose(reason); }

// ---- Timers ----------------------------------------------------------------------

struct Expiry {
  uint32_t timer;
  uint32_t count;
};

void RunExpiry(uint32_t timer);

void Expired(void* args) {
  const auto e = sys_ValueOf<Expiry>(args);
  if (e.timer >= kTimers || !sys_StartCountCurrent(&g_timers[e.timer].starts, e.count)) return;
  RunExpiry(e.timer);
}

// Timer context: only posts, with the count the expiry belongs to.
void Fired(uint32_t* arg) {
  const uint32_t timer = *arg;
  if (timer >= kTimers) return;
  sys_PostValue(TASK_PERS, Expired, Expiry{timer, sys_StartCountNow(&g_timers[timer].starts)});
}

void TimerStart(TimerId id, uint32_t ms) {
  Timer& t = g_timers[id];
  if (t.timer == nullptr) t.timer = sys_TimerCreateArg(Fired, id);
  sys_StartCountBump(&t.starts);
  sys_TimerStart(t.timer, ms);
}

void TimerStop(TimerId id) {
  Timer& t = g_timers[id];
  sys_StartCountBump(&t.starts);
  if (t.timer != nullptr) sys_TimerStop(t.timer);
}

void TimerDelete(TimerId id) {
  Timer& t = g_timers[id];
  sys_StartCountBump(&t.starts);
  if (t.timer != nullptr) sys_TimerDelete(&t.timer);
}

// ---- Flags word ------------------------------------------------------------------

uint32_t Byte3() { return g.flags >> 24; }
void SetByte3(uint32_t b) { g.flags = (g.flags & 0x00FFFFFFu) | (b & 0xFF) << 24; }
bool FlagD() { return (g.flags & kFlagD) != 0; }
bool FlagG2() { return (g.flags & kFlagG2) != 0; }
uint32_t Conditions() { return (Byte3() >> kConditionShift) & 0x1F; }
uint32_t Inhibits() { return (Byte3() >> kInhibitShift) & 0x3; }
uint32_t Mask(const Slot& s) { return (s.enableBits >> kConditionShift) & 0x1F; }
uint32_t InhibitEnable(const Slot& s) { return (s.enableBits >> kInhibitShift) & 0x3; }

// ---- Slot queries ----------------------------------------------------------------

bool Busy(const Slot& s) { return s.state != ALERT_IDLE; }
bool Held(const Slot& s) { return s.modeHold != 0; }

// Whether a slot other than `slot` matches.
template <typename Match>
bool AnyOther(uint32_t slot, Match match) {
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i)
    if (i != slot && match(g.slots[i])) return true;
  return false;
}

bool OtherBusy(uint32_t slot) { return AnyOther(slot, Busy); }
bool OtherBusyNotHeld(uint32_t slot) {
  return AnyOther(slot, [](const Slot& o) { return Busy(o) && !Held(o); });
}

// Inhibit value 1 is active and the slot's enable field has value 1.
bool InhibitedBy1(const Slot& s) { return (Inhibits() & ALERT_INHIBIT_1) != 0 && (InhibitEnable(s) & 1) != 0; }

// The held slot in state 11 with the highest priority, the first on a tie;
// ALERT_NO_SLOT when none.
uint32_t TopHeld() {
  uint32_t best = ALERT_NO_SLOT;
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    const Slot& s = g.slots[i];
    if (s.state != ALERT_HELD || !Held(s)) continue;
    if (best == ALERT_NO_SLOT || s.priority > g.slots[best].priority) best = i;
  }
  return best;
}

// ---- Slot steps ------------------------------------------------------------------

void SlotEnd(uint32_t slot);
void SlotStart(uint32_t slot);
bool ChannelStep(uint32_t slot);
void EnterActive(uint32_t slot);
void SlotRelease(uint32_t slot);
void SendResult(uint32_t kind, uint32_t code, uint8_t node, uint8_t port);
void DirectRequestDone(const CallServiceRecord* record, uint32_t kind, uint32_t code);

void LogState(uint32_t slot) { log_Error(ALERT_LOG_STATE, HAL_HERE(), slot, g.slots[slot].state); }

void SlotReset(uint32_t slot) {
  Slot& s = g.slots[slot];
  Enter(s, ALERT_IDLE);
  CpEvent(kCpRelease4);
  CpEvent(kCpRelease16);
  TimerDelete(kRetry);
  s.queued = 0;
  // Service 10 was held off for the call the slots carried: with the call
  // over it is on again, and its status report takes the icon of the held
  // service off the status bar, so the idle radio looks as before the call.
  if (g.serviceHold != 0 && !OtherBusyNotHeld(slot)) {
    g.serviceHold = 0;
    call_ExclusiveReleaseAll(0);
  }
}

void Stop(uint32_t slot, uint32_t value) {
  Report(slot, value);
  SlotEnd(slot);
}

// State 2: the exclusive level machine may hold service 10 off for the slot.
void SessionCheck(uint32_t slot) {
  Slot& s = g.slots[slot];
  Enter(s, ALERT_SESSION);
  const bool mode = s.mode == 1 || (s.mode == 2 && g.mode2Allowed != 0);
  if (!FlagD() && mode && call_ExclusiveHoldUnlessOff() == 1) {
    s.directFlag = 1;
    g.serviceHold = 1;
  }
  SlotStart(slot);
}

// State 1: the trigger conditions and inhibit value 1 may stop the slot.
void Activate(uint32_t slot) {
  Slot& s = g.slots[slot];
  Enter(s, ALERT_CHECKING);
  if ((Mask(s) & Conditions()) != 0 || InhibitedBy1(s)) {
    const bool emergency = (Mask(s) & ALERT_CONDITION_2) != 0 && (Conditions() & ALERT_CONDITION_2) != 0;
    Stop(slot, emergency ? 6 : 1);
    return;
  }
  if (!FlagD() && s.mode != 2 && call_MsgServiceClaim()) s.sessionHeld = 1;
  SessionCheck(slot);
}

void Advance(uint32_t slot) {
  Slot& s = g.slots[slot];
  switch (s.state) {
    case ALERT_IDLE:
      Activate(slot);
      break;
    case ALERT_STARTING:
      SlotStart(slot);
      break;
    case ALERT_ENDING:
      Enter(s, ALERT_RESTART);  // the running 300 ms timer activates it again
      break;
    default:
      break;
  }
}

void ArbiterAnswer(const ServiceResult* r) { slot_PostStartResult(r->value, r->slot); }

// State 3.
void SlotStart(uint32_t slot) {
  Slot& s = g.slots[slot];
  Enter(s, ALERT_STARTING);
  if (s.directFlag != 0 && s.flagA != 0) {
    SlotEnd(slot);
    return;
  }
  const uint32_t serviceMode = trk_GetReportedServiceMode();
  if (serviceMode == 1 || serviceMode == 2) {
    SendResult(1, 6, static_cast<uint8_t>(s.requesterNode), static_cast<uint8_t>(s.requesterPort));
    return;
  }
  if (serviceMode == 3) {
    slot_PostStartResult(3, slot);
    return;
  }
  if (call_IsChannelBusy() && !cp_ScanChannelNone()) {
    slot_PostStartResult(5, slot);
    return;
  }
  if (trk_AlertHookEnabled() != 0 && trk_RequestServiceCode(1, 0, kTrunkCode)) {
    cp_StartTrunkGuard(0, kTrunkGuardMs);
    CpEvent(kCpAcquire16);
  }
  if (trk_IsP25DigitalActive()) {
    const ServiceRequest request = {ArbiterAnswer, slot, 0};
    call_ArbiterRequestService(&request);
    return;
  }
  if (FlagD() || s.flagB == 0 || g.directStart != 0) {
    Enter(s, ALERT_CHANNEL);
    (void)ChannelStep(slot);
    return;
  }
  if (call_OwnCallRunning() || cp_ChannelServiceCallRunning()) {
    EnterActive(slot);
    return;
  }
  s.activityUsed = 1;
  call_ServiceRequestD(DirectRequestDone, static_cast<uint8_t>(s.requesterNode),
                       static_cast<uint8_t>(s.requesterPort), s.channel, 0, kDirectB);
}

// The reselection's later outcome: a refusal stops every slot still in
// state 4; success runs their channel step again. The supervision waits for
// exactly this answer, so it ends here.
void ReselectDone(uint32_t refused) {
  TimerStop(kSupervision);
  g.reselectRerun = 1;
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    Slot& s = g.slots[i];
    if (s.state != ALERT_CHANNEL || Held(s)) continue;
    if (refused != 0) {
      Stop(i, 1);
    } else {
      (void)ChannelStep(i);
    }
  }
  g.reselectRerun = 0;
}

// State 4. True when the slot goes on (waits, pends or became active);
// false when it ended.
bool ChannelStep(uint32_t slot) {
  Slot& s = g.slots[slot];
  if (s.activityUsed != 0) {
    if (s.channelCheck == 0) {
      SlotEnd(slot);
      return false;
    }
    if (s.channelCheck == 1) {
      uint16_t network = 0;
      if (!cfg_GetChannelNetwork(s.channel, &network) || cfg_Read(kFieldNetworkRefused, network, 1) != 0) {
        SlotEnd(slot);
        return false;
      }
    }
  }
  if (s.mode != 1 && s.mode != 2) {
    SlotReset(slot);
    return false;
  }
  if (!FlagD() && InhibitedBy1(s)) {
    Stop(slot, 1);
    return false;
  }
  // One slot at a time asks for the channel; the others wait their turn. The
  // reselection's own completion re-runs every waiting slot, so there the
  // slots do not wait on each other (each would wait for the other forever).
  if (g.reselectRerun == 0 && AnyOther(slot, [](const Slot& o) { return o.state == ALERT_CHANNEL && !Held(o); }))
    return true;
  if (s.activityUsed != 0) {
    TimerStop(kSupervision);
    EnterActive(slot);
    return true;
  }
  switch (call_RequestReselect(ReselectDone)) {
    case CALL_RESELECT_DONE:
      EnterActive(slot);
      return true;
    case CALL_RESELECT_LATER:
      TimerStart(kSupervision, ALERT_SUPERVISION_MS);
      return true;
    default:
      Stop(slot, 1);
      return false;
  }
}

// State 5: a last set of checks, then the job goes to the job machines.
void EnterActive(uint32_t slot) {
  Slot& s = g.slots[slot];
  Enter(s, ALERT_ACTIVE);
  if (s.requested == 0 && (!pers_IsTrunkedScopeUnregistered() || trk_DeregistrationPending())) {
    SlotEnd(slot);
    return;
  }
  const bool inhibited = !FlagD() && (Inhibits() & InhibitEnable(s)) != 0;
  if (inhibited || (call_CurrentChannelSubtype() == 6 && FlagG2())) {
    Stop(slot, 1);
    return;
  }
  if (s.queued != 0) {
    CpEvent(kCpAcquire4);
    TimerStart(kRestart, ALERT_RESTART_MS);
  }
  SlotJob job = {};
  job.slot = slot;
  job.mode = s.mode;
  job.priority = s.priority;
  job.kind = s.kind;
  job.flagD = FlagD() ? 1 : 0;
  job.flagE = s.activityUsed;
  job.flagF = trk_IsP25DigitalActive() ? 1 : 0;
  uint16_t network = 0;
  job.flagG = job.flagF != 0 && call_GetTrackedNetwork(&network) && cfg_GetNetworkSubtypeRaw(network) == 3 ? 1 : 0;
  slotjob_Submit(&job);
}

void SlotEnd(uint32_t slot) {
  Slot& s = g.slots[slot];
  switch (s.state) {
    case ALERT_IDLE:
    case ALERT_ENDING:
    case ALERT_RESTART:
      LogState(slot);
      break;
    case ALERT_HELD:
      break;
    case ALERT_CHECKING:
    case ALERT_SESSION:
    case ALERT_STARTING:
    case ALERT_CHANNEL:
      SlotReset(slot);
      break;
    case ALERT_ACTIVE:
      Enter(s, ALERT_CLOSING);
      TimerStop(kSupervision);
      if (!OtherBusyNotHeld(slot)) CloseActivity(kCloseReason);
      SlotEnd(slot);
      break;
    default:  // 6-8
      // Only a P25 digital channel is kept: the serial command protocol
      // keeps no hold byte that could keep another.
      if (trk_IsP25DigitalActive()) {
        Enter(s, ALERT_ENDING);
        TimerStart(kRestart, ALERT_RESTART_MS);
      } else {
        SlotReset(slot);
      }
      break;
  }
}

void SlotRelease(uint32_t slot) {
  call_ArbiterWithdrawService(&slot);
  Slot& s = g.slots[slot];
  switch (s.state) {
    case ALERT_CHECKING:
    case ALERT_SESSION:
      SlotReset(slot);
      break;
    case ALERT_STARTING:
      if (pers_IsTrunkedScopeUnregistered()) {
        s.queued = 1;
      } else {
        SlotReset(slot);
      }
      break;
    case ALERT_ACTIVE:
      Enter(s, ALERT_RELEASING);
      slotjob_Release(slot, 0);
      SlotEnd(slot);
      if ((Conditions() & ALERT_CONDITION_16) != 0) Report(slot, 1);
      break;
    case ALERT_RELEASING:
    case ALERT_FORCED:
    case ALERT_CLOSING:
      LogState(slot);
      break;
    case ALERT_RESTART:
      Enter(s, ALERT_ENDING);
      TimerStart(kRestart, ALERT_RESTART_MS);
      break;
    default:  // 0, 4, 9, 11
      break;
  }
  g.last.code = 0;  // ends the result's resends
}

// The requested-slot mask: the first slot in it reports the first
// activation and opens the CP transmit interval, the last one out the last
// activation and closes it.
void MaskSet(const Request& r) {
  if (g.mask == 0) {
    Activation(r.node, r.port, r.slot, ALERT_ACTIVATION_FIRST);
    CpTxInterval(1);
  }
  g.mask |= static_cast<uint16_t>(1u << r.slot);
}

void MaskClear(const Request& r) {
  const uint16_t bit = static_cast<uint16_t>(1u << r.slot);
  if ((g.mask & bit) == 0) return;
  g.mask &= static_cast<uint16_t>(~bit);
  if (g.mask == 0) {
    Activation(r.node, r.port, r.slot, ALERT_ACTIVATION_LAST);
    CpTxInterval(0);
  }
}

// Records the requester and walks the slot, or, in alert mode, holds it.
void SlotRequest(const Request& r) {
  if (r.slot >= ALERT_SLOTS) {
    log_Error(ALERT_LOG_SLOT, HAL_HERE(), r.slot, r.command);
    return;
  }
  Slot& s = g.slots[r.slot];
  if (cp_ChannelServiceBlocked() != 0 || cp_AlertBlocked() != 0) {
    Stop(r.slot, 1);
    return;
  }
  if (g.deferral != 0 && !Held(s)) {
    g.deferred[r.slot] = {1, r};
    MaskSet(r);
    return;
  }
  g.deferred[r.slot].valid = 0;
  s.requested = 1;
  if (Held(s)) {
    Enter(s, ALERT_HELD);
    s.requesterNode = r.node;
    s.requesterPort = r.port;
    // "At least": an equal newcomer takes the profile over.
    if (AnyOther(r.slot, [&s](const Slot& o) { return o.state == ALERT_HELD && o.priority > s.priority; })) return;
    g.heldActive = 1;
    TimerStop(kModeTimer);
    cp_AudioSpecialEnterPost(s.profileValue);
    (void)bt_AlertAudioCheck(s.profileValue);
    pers_PostServiceChoice(r.slot, s.profileValue);
    g.notifyKind = 0;
    TimerStart(kNotify, ALERT_NOTIFY_MS);
    return;
  }
  s.requesterNode = r.node;
  s.requesterPort = r.port;
  s.channel = cp_SelectedChannelGet();
  s.sessionHeld = 0;
  s.directFlag = 0;
  s.activityUsed = 0;
  MaskSet(r);
  if (s.indicate12 != 0) pers_PostIndicatorEvent(kIndicatorOn12, 1);
  if (!OtherBusy(r.slot)) PersEvent(ALERT_EVT_FIRST_BUSY);
  Advance(r.slot);
  g.lastSlot = r.slot;
}

// ---- Commands --------------------------------------------------------------------

void SlotOn(const Request& r) {
  Slot& s = g.slots[r.slot];
  if (s.profileValue != kProfileHeadset) {
    ioapas_PostBtAudioState(0);  // audio command 145
  } else if (bt_AlertAudioTest() != 0) {
    return;  // the headset profile without a headset
  }
  if (r.slot == 1) g.subFlags |= r.selector != 0 ? 2 : 1;
  if (r.origin != 0 && r.origin != sys_LocalNodeId()) return;
  SlotRequest(r);
}

void HeldSlotOff(uint32_t slot) {
  Enter(g.slots[slot], ALERT_IDLE);
  if (g.leaveWhenReleased != 0) {
    alert_ModeLeave(1);
    return;
  }
  const uint32_t next = TopHeld();
  if (next != ALERT_NO_SLOT) {
    cp_AudioSpecialEnterPost(g.slots[next].profileValue);
    return;
  }
  // A timeout of 0 means no timeout, as at entering: a 0 ms restart would
  // end the mode at once.
  if (g.timeoutSec != 0) TimerStart(kModeTimer, g.timeoutSec * 1000);
  g.notifyKind = 1;
  TimerStart(kNotify, ALERT_NOTIFY_MS);
  g.heldActive = 0;
  PersEvent(ALERT_EVT_MODE_LEFT);
  pers_PostServiceChoice(kNoProfile, 0);
}

void SlotOff(const Request& r) {
  Slot& s = g.slots[r.slot];
  if (r.slot == 1) {
    g.subFlags &= static_cast<uint8_t>(~(r.selector != 0 ? 2 : 1));
    if (g.subFlags != 0) return;  // the other source still wants it on
  }
  s.requested = 0;
  g.deferred[r.slot].valid = 0;
  if (!Held(s)) {
    g.lastSlot = ALERT_NO_SLOT;
    if (s.mode == 1 && s.state == ALERT_ACTIVE) call_MarkAlertCallEnd();
    SlotRelease(r.slot);
    MaskClear(r);
    if (!AnyOther(r.slot, [](const Slot& o) { return Busy(o) && o.indicate12 != 0; })) {
      PersEvent(ALERT_EVT_LAST_IDLE);
      if (s.indicate12 != 0) pers_PostIndicatorEvent(kIndicatorOn12, 0);
    }
    return;
  }
  if (s.state == ALERT_HELD) HeldSlotOff(r.slot);
}

void Kind4(bool on) {
  if (on) {
    g.flags |= 1;
    alert_InhibitSet(ALERT_INHIBIT_1);
    call_ExclusiveEvent7();
    call_ReselectIfNoSystemFlagB();
    pers_PostIndicatorEvent(kIndicatorKind4, 0);
    return;
  }
  g.flags &= ~0xFFu;
  (void)call_MsgServiceClaim();
  call_ReselectIfNoSystemFlagA();
  call_ExclusiveVariantEvent();
  alert_InhibitClear(ALERT_INHIBIT_1);
  pers_PostIndicatorEvent(kIndicatorKind4, 1);
}

void Deferral(const Request& r) {
  if (r.on != 0) {
    if (g.deferral == 0) {
      g.deferral = 1;
      for (Deferred& d : g.deferred) d.valid = 0;
    }
    return;
  }
  g.deferral = 0;
  if (r.origin == 0) return;
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    if (g.deferred[i].valid == 0) continue;
    g.deferred[i].valid = 0;
    const Request replay = g.deferred[i].request;
    SlotRequest(replay);
  }
}

// ---- Timer expiries --------------------------------------------------------------

void SupervisionExpired() {
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i)
    if (g.slots[i].state == ALERT_CHANNEL && !Held(g.slots[i])) SYS_FATAL(ALERT_FATAL_SUPERVISION, i);
}

void ResendExpired() {
  if (g.lastSlot < ALERT_SLOTS && (g.last.code == 6 || g.last.code == 8)) {
    call_SendRequestResult(g.last.node, g.last.port, g.last.kind, g.last.code, 1);
    TimerStart(kResend, ALERT_RESEND_MS);
    return;
  }
  TimerDelete(kResend);
}

void RestartExpired() {
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    Slot& s = g.slots[i];
    if (s.state == ALERT_RESTART) {
      Activate(i);
    } else if (s.state == ALERT_ENDING) {
      SlotReset(i);
    } else if (s.queued != 0) {
      CpEvent(kCpRelease4);
      s.queued = 0;
      SlotRelease(i);
    }
  }
}

void RetryExpired() {
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    Slot& s = g.slots[i];
    if (s.state != ALERT_STARTING || s.retries == 0) continue;
    if (s.queued != 0) {
      SlotReset(i);
    } else if (s.retries > ALERT_RETRY_LIMIT) {
      slot_PostStartResult(1, i);
    } else if (!call_IsChannelBusy() || cp_ScanChannelNone()) {
      Advance(i);
    } else {
      slot_PostStartResult(5, i);
    }
  }
}

void NotifyExpired() {
  if (g.notifyKind == 0) {
    PersEvent(ALERT_EVT_HELD_ON);
  } else {
    cp_AudioSpecialLeavePost();
  }
}

void ModeTimerExpired() { PersEvent(ALERT_EVT_MODE_END); }

void RunExpiry(uint32_t timer) {
  switch (timer) {
    case kSupervision:
      SupervisionExpired();
      break;
    case kResend:
      ResendExpired();
      break;
    case kRestart:
      RestartExpired();
      break;
    case kRetry:
      RetryExpired();
      break;
    case kNotify:
      NotifyExpired();
      break;
    default:
      ModeTimerExpired();
      break;
  }
}

// ---- Start results ---------------------------------------------------------------

void StartResult(uint32_t code, uint32_t slot) {
  if (slot >= ALERT_SLOTS) {
    log_Error(ALERT_LOG_RESULT, HAL_HERE(), code, slot);
    return;
  }
  Slot& s = g.slots[slot];
  if (s.state != ALERT_STARTING) return;
  const auto node = static_cast<uint8_t>(s.requesterNode);
  const auto port = static_cast<uint8_t>(s.requesterPort);
  switch (code) {
    case 0:
      s.retries = 0;
      g.alertIndication = 0;
      SendResult(1, 8, node, port);
      break;
    case 1:
      s.retries = 0;
      g.alertIndication = 0;
      SendResult(1, 6, node, port);
      break;
    case 2:
      s.retries = 0;
      Enter(s, ALERT_CHANNEL);
      (void)ChannelStep(slot);
      break;
    case 3:
      s.retries = 0;
      g.alertIndication = 0;
      SlotEnd(slot);
      break;
    case 4: {
      s.retries = 0;
      const IndicationRecord record = {1, 2, 0};
      call_PostIndication(&record, 0, 0);
      g.alertIndication = 1;
      break;
    }
    case 5: {
      const uint32_t serviceMode = trk_GetReportedServiceMode();
      if (serviceMode == 1 || serviceMode == 2) {
        slot_PostStartResult(1, slot);
        break;
      }
      ++s.retries;
      g.alertIndication = 0;
      TimerStart(kRetry, ALERT_RETRY_MS);
      break;
    }
    default:
      SYS_FATAL(ALERT_FATAL_START_RESULT, code);
  }
}

void StartResultPosted(void* args) {
  const auto r = sys_ValueOf<AlertStartResult>(args);
  StartResult(r.code, r.slot);
}

// The direct service request's completion may run on the call services' side:
// its 20-byte result goes to the PERS task, where the requester is answered.
void DirectResultPosted(void* args) {
  const auto r = sys_ValueOf<CallServiceRecord>(args);
  SendResult(r.kind, r.code, r.node, r.port);
}

void DirectRequestDone(const CallServiceRecord* record, uint32_t kind, uint32_t code) {
  CallServiceRecord r = *record;
  r.kind = kind;
  r.code = code;
  sys_PostValue(TASK_PERS, DirectResultPosted, r);
}

void Send1866(uint32_t, uint32_t, uint32_t) { CpEvent(kCpRelease16); }

// Stores and sends a request result, then moves every starting slot on: a
// kind-1 result other than 5 ends them, anything else runs their channel
// step. Without any slot going on, the call activity is closed.
void SendResult(uint32_t kind, uint32_t code, uint8_t node, uint8_t port) {
  g.last = {kind, code, node, port};
  if (kind == 1 && (code == 6 || code == 8)) TimerStart(kResend, ALERT_RESEND_MS);
  call_SendRequestResult(node, port, kind, code, 1);
  bool progress = false;
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    Slot& s = g.slots[i];
    if (s.state != ALERT_STARTING || Held(s)) continue;
    Enter(s, ALERT_CHANNEL);
    if (kind == 1 && code != 5) {
      SlotEnd(i);
      continue;
    }
    if (kind == 1) s.activityUsed = 0;
    progress = ChannelStep(i) || progress;
  }
  if (!progress) CloseActivity(kCloseReason);
}

// ---- Codeplug --------------------------------------------------------------------

uint32_t ReadField(uint32_t id, uint16_t record) {
  uint32_t v = 0;
  const uint16_t count = db_ReadArray(nullptr, id, record, 1, DB_ARRAY_U32, &v, 0);
  if (count != 1) SYS_FATAL(ALERT_FATAL_FIELD, id << 8 | record);
  return v;
}

void LoadSlot(uint32_t i) {
  Slot& s = g.slots[i];
  const auto record = static_cast<uint16_t>(i);
  s.profileTone = ReadField(kFieldTone, record);
  s.flagA = static_cast<uint8_t>(ReadField(kFieldFlagA, record));
  s.flagB = static_cast<uint8_t>(ReadField(kFieldFlagB, record));
  s.channelCheck = ReadField(kFieldChannelCheck, record);
  uint32_t mask = kAlwaysInMask;
  if (ReadField(kFieldMask2, record) != 0) mask |= ALERT_CONDITION_2;
  const uint32_t inhibit = ReadField(kFieldInhibit1, record) != 0 ? 1 : 0;
  if (ReadField(kFieldMask1, record) != 0) mask |= ALERT_CONDITION_1;
  s.enableBits = static_cast<uint8_t>(mask << kConditionShift | inhibit << kInhibitShift);
  s.indicate12 = static_cast<uint8_t>(ReadField(kFieldIndicate12, record));
  s.indicate30 = static_cast<uint8_t>(ReadField(kFieldIndicate30, record));
  s.mode = ReadField(kFieldMode, record);
  s.priority = ReadField(kFieldPriority, record);
  s.profileValue = pers_LookupField13B01(record);
  s.kind = i;
  s.requesterNode = 4;
  s.requesterPort = 2;
}

}  // namespace

// ---- Start -----------------------------------------------------------------------

void alert_Init() {
  g.mode2Allowed = 0;
  pers_RequestGateInit(&call_RequestGatePolicy);
  // A second start (a PERS restart) ends the first one's timers before the
  // block forgets them.
  for (uint32_t i = 0; i < kTimers; ++i) TimerDelete(static_cast<TimerId>(i));
  g = {};
  g.lastSlot = ALERT_NO_SLOT;
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) LoadSlot(i);
  g.timeoutSec = ReadField(kFieldModeTimeout, 0);
}

// ---- Commands --------------------------------------------------------------------

void alert_Command(TaskMessage* m) {
  if (m->size < ALERT_REQUEST_MIN) {
    log_Error(ALERT_LOG_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  Request r = {};
  r.node = b[8];
  r.port = b[9];
  r.command = sys_GetBe32(b + ALERT_REQUEST_AT_COMMAND);
  r.on = b[ALERT_REQUEST_AT_ON];
  r.slot = sys_GetBe32(b + ALERT_REQUEST_AT_SLOT);
  r.origin = b[ALERT_REQUEST_AT_ORIGIN];
  r.selector = b[ALERT_REQUEST_AT_SELECTOR];
  switch (r.command) {
    case kSlotOnOff:
      // The slot indexes the slot table before the request's own check: a
      // request from another node must not reach past the three slots.
      if (r.slot >= ALERT_SLOTS) {
        log_Error(ALERT_LOG_SLOT, HAL_HERE(), r.slot, r.command);
        return;
      }
      if (r.on != 0) {
        SlotOn(r);
      } else {
        SlotOff(r);
      }
      break;
    case kCondition1:
      if (r.on != 0) {
        alert_ConditionSet(ALERT_CONDITION_1);
      } else {
        alert_ConditionClear(ALERT_CONDITION_1);
      }
      break;
    case kConvSwitch:
      cp_ConvAlertSwitch(r.on != 0 ? 1 : 0);
      break;
    case kIgnored:
      break;
    case kKind4:
      Kind4(r.on != 0);
      break;
    case kDeferral:
      Deferral(r);
      break;
    default:
      log_Error(ALERT_LOG_COMMAND, HAL_HERE(), r.command, r.on);
      break;
  }
}

void call_OnEvent0C33() {
  g.mode2Allowed = 1;
  PersEvent(ALERT_EVT_MODE2_ON);
}

void call_OnEvent0C34() {
  g.mode2Allowed = 0;
  call_MsgServiceBackoff(0);
  PersEvent(ALERT_EVT_MODE2_OFF);
}

void call_OnRequest141F() {
  if (g.heldActive == 0) alert_ModeLeave(1);
}

void call_OnMsg2849() { g.directStart = 1; }
void call_OnMsg284A() { g.directStart = 0; }

// ---- Conditions and inhibits -----------------------------------------------------

void alert_ConditionSet(uint32_t bits) {
  SetByte3(Byte3() | (bits & 0x1F) << kConditionShift);
  bool raise30 = false;
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    Slot& s = g.slots[i];
    if ((Mask(s) & Conditions()) == 0 || Held(s)) continue;
    if (s.indicate30 != 0) raise30 = true;
    if ((Conditions() & ALERT_CONDITION_16) != 0) {
      SlotRelease(i);
      continue;
    }
    switch (s.state) {
      case ALERT_IDLE:
        break;  // nothing to stop
      case ALERT_CHECKING:
      case ALERT_SESSION:
      case ALERT_STARTING:
        SlotReset(i);
        Report(i, 1);
        break;
      case ALERT_CHANNEL:
        Enter(s, ALERT_CLOSING);
        CloseActivity(kCloseReason);
        SlotEnd(i);
        Report(i, 1);
        break;
      case ALERT_ACTIVE:
        Enter(s, ALERT_FORCED);
        slotjob_Release(i, 1);
        SlotEnd(i);
        Report(i, 1);
        break;
      default:
        LogState(i);
        break;
    }
  }
  if (raise30 && g.indicator30 == 0) {
    g.indicator30 = 1;
    pers_PostIndicatorEvent(kIndicatorStopped, 1);
  }
}

void alert_ConditionClear(uint32_t bits) {
  const uint32_t removed = bits & 0x1F;
  SetByte3(Byte3() & ~(removed << kConditionShift));
  for (const Slot& s : g.slots)
    if ((Mask(s) & removed) != 0 && s.indicate30 != 0) return;
  if (g.indicator30 != 0) {
    g.indicator30 = 0;
    pers_PostIndicatorEvent(kIndicatorStopped, 0);
  }
}

void alert_SessionCondition(uint32_t which) {
  g.flags = (g.flags & ~kFlagD) | 1u << 8;
  alert_ConditionSet(which == 0 ? ALERT_CONDITION_2 : ALERT_CONDITION_4);
}

void alert_SessionConditionEnd() {
  g.flags &= ~kFlagD;
  alert_ConditionClear(ALERT_CONDITION_2 | ALERT_CONDITION_4);
}

void alert_SetFlagG2(bool on) { g.flags = (g.flags & ~kFlagG2) | (on ? 1u << 16 : 0u); }

void alert_InhibitSet(uint32_t bits) { SetByte3(Byte3() | (bits & 0x3) << kInhibitShift); }
void alert_InhibitClear(uint32_t bits) { SetByte3(Byte3() & ~((bits & 0x3) << kInhibitShift)); }

void alert_ReloadNetworkInhibit(uint16_t network) {
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    uint32_t on = 0;
    if (db_ReadArray(nullptr, kFieldNetworkInhibit + i, network, 1, DB_ARRAY_U32, &on, 0) != 1) {
      log_Error(ALERT_LOG_NETWORK, HAL_HERE(), network, i);
      on = 0;
    }
    Slot& s = g.slots[i];
    const uint8_t bit = 2u << kInhibitShift;  // enable value 2
    s.enableBits = static_cast<uint8_t>(on != 0 ? s.enableBits | bit : s.enableBits & ~bit);
  }
}

// ---- Alert mode ------------------------------------------------------------------

uint32_t alert_ModeEnter() {
  for (const Slot& s : g.slots)
    if (Busy(s) && s.profileValue != 0) return 2;
  InhibitState inhibit = IO_INHIBIT_NORMAL;
  if (io_ReadInhibitState(&inhibit) && inhibit == IO_INHIBIT_KILLED) return 2;
  if (call_EmergencyIsBusy() || cfg_GetOverrideFlag() != 0) return 2;
  g.modeOn = 1;
  pers_SendStatusEvent(kStatusCategoryAlertMode, 0, 0, 1);
  for (Slot& s : g.slots)
    if (s.profileValue == 1 || s.profileValue == 2) s.modeHold = 1;
  if (g.timeoutSec != 0) TimerStart(kModeTimer, g.timeoutSec * 1000);
  return 0;
}

void alert_ModeLeave(uint32_t notify) {
  if (g.heldActive != 0) {
    g.notifyKind = 1;
    TimerStart(kNotify, ALERT_NOTIFY_MS);
    g.heldActive = 0;
  }
  for (Slot& s : g.slots) {
    if (s.state == ALERT_HELD) Enter(s, ALERT_IDLE);
    s.modeHold = 0;
  }
  TimerDelete(kModeTimer);
  PersEvent(ALERT_EVT_MODE_LEFT);
  if (notify != 0) pers_SendStatusEvent(kStatusCategoryAlertMode, 1, 0, 1);
  g.leaveWhenReleased = 0;
  g.modeOn = 0;
}

uint32_t alert_ModeToggle() {
  if (g.modeOn != 0) {
    alert_ModeLeave(1);
    return 0;
  }
  return alert_ModeEnter();
}

uint32_t alert_ModeToggleWhenReleased() {
  if (g.modeOn != 0 && g.heldActive != 0) {
    g.leaveWhenReleased = 1;
    return 0;
  }
  return alert_ModeToggle();
}

// ---- Views -----------------------------------------------------------------------

bool alert_AnySlotActive() { return alert_FirstActiveSlot() != ALERT_NO_SLOT; }

uint32_t alert_FirstActiveSlot() {
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i)
    if (g.slots[i].state == ALERT_ACTIVE) return i;
  return ALERT_NO_SLOT;
}

uint8_t alert_Kind4On() { return static_cast<uint8_t>(g.flags & 0xFF); }
uint32_t alert_ModeState() { return g.modeOn; }
bool alert_FlagD() { return FlagD(); }
bool alert_FlagG2() { return FlagG2(); }
uint32_t alert_Conditions() { return Conditions(); }
bool alert_Mode2Allowed() { return g.mode2Allowed != 0; }

// ---- Call-backs of the job machines ----------------------------------------------

void slot_FinishAll(uint32_t result) {
  g_callbacks.finishAll[0]++;
  g_callbacks.finishAll[1] = result;
  bool used = false;
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    Slot& s = g.slots[i];
    if (s.state == ALERT_ACTIVE && !Held(s)) {
      used = used || s.activityUsed != 0;
      SlotReset(i);
      Report(i, result);
    } else if (s.state >= ALERT_RELEASING && s.state <= ALERT_RESTART) {
      LogState(i);
    }
  }
  if (used) CloseActivity(kCloseReasonFinished);
}

void slot_AlertEnd(uint32_t now) {
  g_callbacks.alertEnd[0]++;
  g_callbacks.alertEnd[1] = now;
  if (g.alertIndication != 0) {
    const IndicationRecord record = {1, 12, 0};
    call_PostIndication(&record, 0, 0);
    CpEvent(kCpRelease16);
    g.alertIndication = 0;
  } else if (now != 0 && trk_AlertHookEnabled() != 0) {
    trk_OnServiceDone(kTrunkCode, Send1866, 0);
  } else {
    CpEvent(kCpRelease16);
  }
}

uint32_t slot_ProfileValue(uint32_t slot) { return slot < ALERT_SLOTS ? g.slots[slot].profileValue : 0; }

// ---- Completions -----------------------------------------------------------------

void slot_PostStartResult(uint32_t code, uint32_t slot) {
  sys_PostValue(TASK_PERS, StartResultPosted, AlertStartResult{code, slot});
}


// ---- Test support ----------------------------------------------------------------

AlertView alert_TestView() {
  AlertView v = {};
  for (uint32_t i = 0; i < ALERT_SLOTS; ++i) {
    const Slot& s = g.slots[i];
    v.slots[i] = {s.state,         s.modeHold,    s.priority,     s.requested,    s.enableBits,
                  s.mode,          s.sessionHeld, s.directFlag,   s.activityUsed, s.requesterNode,
                  s.requesterPort, s.channel,     s.profileValue, s.queued,       s.retries};
    v.deferredValid[i] = g.deferred[i].valid;
  }
  v.mask = g.mask;
  v.deferral = g.deferral;
  v.lastSlot = g.lastSlot;
  v.lastCode = g.last.code;
  v.modeOn = g.modeOn;
  v.heldActive = g.heldActive;
  v.leaveWhenReleased = g.leaveWhenReleased;
  v.timeoutSec = g.timeoutSec;
  v.directStart = g.directStart;
  v.subFlags = g.subFlags;
  v.indicator30 = g.indicator30;
  v.inhibits = Inhibits();
  for (const Timer& t : g_timers) v.staleExpiries += t.starts.stale;
  v.finishAllCalls = g_callbacks.finishAll[0];
  v.finishAllResult = g_callbacks.finishAll[1];
  v.alertEndCalls = g_callbacks.alertEnd[0];
  v.alertEndNow = g_callbacks.alertEnd[1];
  return v;
}

AlertSendNoticeFn alert_SendNoticeOwn() { return SendNoticeOwn; }
AlertSendNoticeFn alert_SendNoticeTestSet(AlertSendNoticeFn fn) { return sys_HookSet(g_send_notice, fn, SendNoticeOwn); }
AlertEnterNoticeFn alert_EnterNoticeOwn() { return EnterNoticeOwn; }
AlertEnterNoticeFn alert_EnterNoticeTestSet(AlertEnterNoticeFn fn) {
  return sys_HookSet(g_enter_notice, fn, EnterNoticeOwn);
}
void alert_TestPostExpiry(uint32_t timer) { Fired(&timer); }

void alert_TestReset() {
  for (uint32_t i = 0; i < kTimers; ++i) TimerDelete(static_cast<TimerId>(i));
  g = {};
  g.lastSlot = ALERT_NO_SLOT;
  g_callbacks = {};
}

void alert_TestSetKind4On(uint8_t value) { g.flags = (g.flags & ~0xFFu) | value; }

void alert_TestPowerUp() {
  g = {};
  g.lastSlot = ALERT_NO_SLOT;
  for (Timer& t : g_timers) t.timer = nullptr;  // the counts stay: a queued expiry stays stale
  g_send_notice = SendNoticeOwn;
  g_enter_notice = EnterNoticeOwn;
  g_callbacks = {};
}
