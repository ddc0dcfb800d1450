#include "calls/emergency/emergency_cycle.h"

#include <cstring>

#include "Bluetooth/bt_pers_services.h"
#include "calls/data_support.h"
#include "calls/call_requests.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/emergency_exit.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/message_requests.h"
#include "calls/slots/request_posting.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/audio/audio_profiles.h"
#include "location/gps/gps_engine.h"  // gps_IsReceiverInUse
#include "location/gps/gps_fix.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/services/short_data.h"
#include "pers/status/request_gate.h"
#include "pers/trunked/emergency_mode.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"

namespace {

// Emergency profile fields (table 0x135) and their widths.
constexpr uint32_t kCycleMode = 0x13507;    // 8
constexpr uint32_t kMaxCycles = 0x13508;    // 8
constexpr uint32_t kPauseS = 0x13509;       // 16
constexpr uint32_t kActiveS = 0x1350A;      // 16
constexpr uint32_t kWantMessage = 0x1350B;  // 1
constexpr uint32_t kWantCommand = 0x1350C;  // 1
constexpr uint32_t kWantAnnounce = 0x1351B; // 1
constexpr uint32_t kSecondPhase = 0x1351D;  // 8: the phase follows unless 1
constexpr uint32_t kTotalOn = 0x1351E;      // 1
constexpr uint32_t kTotalMin = 0x1351F;     // 16, minutes
constexpr uint32_t kAudioMode = 0x12207;    // global, 8
constexpr uint32_t kLocationBit = 0x12D03;  // location options record, 1

constexpr uint32_t kAudioModeHeadset = 6;   // needs a headset; 5 without
constexpr uint32_t kAudioModeNoHeadset = 5;
constexpr uint32_t kSubtypeNoMessage = 6;   // networks that take no message request
constexpr uint16_t kNetworkTrunked = 3;
constexpr uint32_t kCycleModeCounted = 2;
constexpr uint32_t kResultCounts = 0x8000 | 0x0004;  // a result that counts the cycle
constexpr uint32_t kStatusCycle = 3;
constexpr uint32_t kStatusAcked = 13;
constexpr uint32_t kStatusNotAcked = 14;
constexpr uint32_t kStatusWord = 4;
constexpr uint32_t kSessionKey = 0;
constexpr uint32_t kReportKind = 3;  // a short data packet with the location
constexpr uint32_t kChoiceNone = 3;  // service choice: no hardware mode slot
// The message services' command types and the pending value asked for.
constexpr uint32_t kCommandArg = 1;
constexpr uint32_t kCommandAnnounce = 1;
constexpr uint32_t kCommandStart = 3;
constexpr uint32_t kCommandFinal = 4;
constexpr uint32_t kMessageKind = 3;

void OnAccepted(uint8_t slot, uint32_t key);
void OnResult(uint8_t slot, uint32_t key, uint32_t* value);
void OnDoneA(uint8_t slot, uint32_t key);
constexpr RequestSlotOps kOps = {OnAccepted, OnResult, OnDoneA, OnResult, nullptr};

struct Step {
  uint32_t state;
  uint32_t cycles;
  uint32_t cycleMode;
  uint32_t maxCycles;
  uint32_t pauseMs;
  uint32_t activeMs;
  uint8_t requestSlot;
  uint8_t requestId;
  uint8_t holding;
  uint8_t wantMessage;
  uint8_t wantCommand;
  uint8_t wantLocation;
  uint8_t wantAnnounce;
  uint32_t audioMode;
  uint8_t secondPhase;
  uint32_t totalMs;
  uint8_t late;
  uint8_t yielded;
  uint32_t hwMode;
};

struct Module {
  Step s;
  EmergencyCycleHook hook;
  SwTimer* active;  // PERS 0x1418
  SwTimer* pause;   // PERS 0x1417
  SwTimer* total;   // posts TotalExpired, created on first use
  SwStartCount totals;
};
Module g;

void EntryNoticeOwn(const char*) {}
EmergencyCycleEntryNoticeFn g_entry_notice = EntryNoticeOwn;
Step& S() { return g.s; }

EmergencyRecord& R() { return *call_EmergencyRecordGet(); }

uint32_t Field(uint32_t id, uint16_t record, uint32_t bits) { return call_EmergencyField(id, record, bits); }

uint32_t Profile(uint32_t id, uint32_t bits) { return Field(id, R().profileIndex, bits); }

void LogState() { log_Error(EMERGENCY_LOG_CY_STATE, HAL_HERE(), S().state, S().cycleMode); }

// The audio mode the cycle claims: one that needs a headset falls back
// without one.
uint32_t AudioMode() {
  const uint32_t mode = Field(kAudioMode, 0, 8);
  return mode == kAudioModeHeadset && !bt_IsHeadsetConnected() ? kAudioModeNoHeadset : mode;
}

void RaiseEnded() {
  call_EmergencyRaise(EMERGENCY_EV_CYCLES_DONE);
  call_EmergencyTeardownRaise(EMERGENCY_TD_EV_CYCLE_STOPPED);
}

void SendCycleResult() {
  alignas(8) uint8_t buf[EMERGENCY_CYCLE_RESULT_BYTES] = {};
  sys_AddressedPut(buf, EMERGENCY_CYCLE_RESULT_BYTES, EMERGENCY_MSG_CYCLE_RESULT, 0,
                   {static_cast<uint8_t>(R().requesterNode), static_cast<uint8_t>(R().requesterPort),
                    sys_LocalNodeId(), sys_LocalPortId()});
  call_EmergencySend(TASK_PERS, reinterpret_cast<const TaskMessage*>(buf));
}

// ---- Timers ---------------------------------------------------------------------

void DeleteTimer(SwTimer** timer) {
  if (*timer != nullptr) sys_TimerDelete(timer);
}

void RecreateTimers() {
  DeleteTimer(&g.active);
  DeleteTimer(&g.pause);
  g.active = sys_TimerCreateEvent(EMERGENCY_MSG_ACTIVE_EXPIRED, TASK_PERS);
  g.pause = sys_TimerCreateEvent(EMERGENCY_MSG_PAUSE_EXPIRED, TASK_PERS);
}

void DeleteTimers() {
  DeleteTimer(&g.active);
  DeleteTimer(&g.pause);
  sys_StartCountBump(&g.totals);
  DeleteTimer(&g.total);
}

void StopCycleTimers() {
  sys_TimerStopIfActive(g.active);
  sys_TimerStopIfActive(g.pause);
}

void TotalExpired(void* args);

void TotalFired(uint32_t*) {
  sys_PostValue(TASK_PERS, TotalExpired, sys_StartCountNow(&g.totals));
}

// ---- Steps ------------------------------------------------------------------------

void Stop();
void RequestDone();
void Announce(uint32_t from);
void ActiveExpiry();

// Ends the held session command (CP 0x1806) while the slot is still this
// step's; a slot that already reported, or that another service now holds,
// is not ended again: the step goes on as its done would have.
void Release() {
  bool resent = false;
  if (S().requestSlot != EMERGENCY_CYCLE_NO_SLOT && pers_RequestSlotIsActive(S().requestSlot, &kOps)) {
    pers_SendRequestSlot(S().requestSlot);
    resent = true;
  }
  S().holding = 0;
  pers_PostServiceChoice(kChoiceNone, 0);
  if (!resent) RequestDone();
}

void WaitForPause() {
  S().state = 11;
  sys_TimerStopIfActive(g.active);
  S().state = 12;
  if (g.pause != nullptr) sys_TimerStart(g.pause, S().pauseMs);
}

// The second phase's total time ran out while the step was away (state 15).
void TotalCheck() {
  if (S().totalMs != 0 && g.total != nullptr && !sys_TimerActive(g.total)) Stop();
}

void SecondPhase() {
  S().state = 13;
  path_NotifyEventListeners(EMERGENCY_PATH_EVENT_SECOND_PHASE);
  if (S().secondPhase == 0) {
    Stop();
    return;
  }
  if (S().totalMs != 0) {
    if (g.total == nullptr) g.total = sys_TimerCreateArg(TotalFired, 0);
    if (!sys_TimerActive(g.total)) {
      sys_StartCountBump(&g.totals);
      sys_TimerStart(g.total, S().totalMs);
    }
  }
  S().state = 14;
  TotalCheck();
}

void Decide() {
  if (g.total != nullptr && sys_TimerActive(g.total)) {
    SecondPhase();
  } else if (S().cycles >= S().maxCycles && S().secondPhase != 0 && R().kind != EMERGENCY_KIND_1) {
    SecondPhase();
  } else {
    WaitForPause();
  }
}

void EndOfCycle() {
  S().state = 10;
  S().cycles += 1;
  pers_EmergencyModeWithdraw();
  if (S().holding != 0) {
    Release();
  } else {
    Decide();
  }
}

void FinalCommand() {
  S().state = 9;
  if (S().wantCommand != 0 && call_PostCommand(kCommandArg, kCommandFinal, &S().requestId)) {
    S().holding = 1;
    return;
  }
  EndOfCycle();
}

// The location report's end: the final command follows in state 8. A report
// that ends after a cancel (the step idle or stopping) is dropped.
void ReportDone(uint32_t) {
  if (S().state == 8) {
    FinalCommand();
    return;
  }
  if (S().state == 0 || S().state >= 16) {
    log_Error(EMERGENCY_LOG_CY_LATE, HAL_HERE(), S().state, 0);
    return;
  }
  SYS_FATAL(EMERGENCY_FATAL_CY_REPORT, S().state);
}

void ReachActive() {
  S().state = 7;
  if (S().late != 0) {
    S().late = 0;
    ActiveExpiry();
  }
}

void ActiveExpiry() {
  const uint32_t state = S().state;
  if (state >= 2 && state <= 6) {
    S().late = 1;
    return;
  }
  if (state != 7) {
    LogState();
    return;
  }
  S().state = 8;
  if (trk_GetCurrentNetworkType() == kNetworkTrunked) {
    FinalCommand();
    return;
  }
  if (S().wantLocation != 0 && gps_IsReceiverInUse() && pers_IsLocationReportingOn()) {
    if (trk_IsP25DigitalActive() && S().holding != 0) Release();
    pers_QueueShortData(ReportDone, kReportKind, 0, 0, nullptr);
    return;
  }
  FinalCommand();
}

// The announce steps from the state given; each waits for the message
// services when it posted something.
void Announce(uint32_t from) {
  switch (from) {
    case 3:
      S().state = 4;
      if (S().wantMessage != 0 &&
          call_MsgRequestPost(kMessageKind, 0, &S().requestId, R().reportChannel))
        return;
      [[fallthrough]];
    case 4:
      S().state = 5;
      if (S().wantAnnounce != 0 && call_IsCommandPending(2) &&
          call_PostCommand(kCommandArg, kCommandAnnounce, &S().requestId))
        return;
      [[fallthrough]];
    case 5:
      if (S().wantCommand == 0) {
        ReachActive();
        return;
      }
      S().state = 6;
      if (call_PostCommand(kCommandArg, kCommandStart, &S().requestId)) return;
      [[fallthrough]];
    case 6:
      ReachActive();
      return;
    default:
      LogState();
  }
}

void NextCycle() {
  S().state = 2;
  S().late = 0;  // a late expiry of an earlier cycle is not this cycle's
  if (S().cycleMode == kCycleModeCounted && S().cycles >= S().maxCycles) {
    SecondPhase();
    return;
  }
  call_EmergencySendStatus(kStatusCycle, 0, R().profileFlag, kStatusWord);
  if (S().activeMs == 0) {
    call_SessionAbort();
  } else {
    pers_EmergencyModeArm();
  }
}

void RequestDone() {
  S().holding = 0;
  switch (S().state) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 10: case 12: case 17:
      WaitForPause();
      return;
    case 18:
      S().state = 0;
      RaiseEnded();
      return;
    default:
      return;
  }
}

void RequestResult(uint8_t slot, uint32_t value) {
  S().holding = 0;
  if (slot != S().requestSlot) return;
  const uint32_t state = S().state;
  if (state == 2) {
    if ((value & kResultCounts) != 0) S().cycles += 1;
    SendCycleResult();
    WaitForPause();
    return;
  }
  if ((state >= 3 && state <= 11) || state >= 16) LogState();
}

void OnAccepted(uint8_t slot, uint32_t) {
  if (slot != S().requestSlot) return;
  if (S().state == 2) {
    S().state = 3;
    if (!(S().wantAnnounce != 0 && call_IsCommandPending(1) &&
          call_PostCommand(kCommandArg, kCommandAnnounce, &S().requestId)))
      Announce(3);
  }
  call_EmergencyExitFlagA();
}

void OnResult(uint8_t slot, uint32_t, uint32_t* value) { RequestResult(slot, value != nullptr ? *value : 0); }

void OnDoneA(uint8_t, uint32_t) { RequestDone(); }

void Stop() {
  S().state = 18;
  DeleteTimers();
  if (S().holding != 0) {
    pers_EmergencyModeWithdraw();
    Release();
  } else {
    RequestDone();
  }
}

// Released for the slot job machine: the radio is its until the resume.
void ReleaseForYield() {
  S().state = 16;
  if (S().holding != 0) Release();
  StopCycleTimers();
}

void TotalExpired(void* args) {
  if (!sys_StartCountCurrent(&g.totals, sys_ValueOf<uint32_t>(args))) return;
  if (S().state != 15) Stop();
}

}  // namespace

void call_EmergencyCycleStart() {
  const uint32_t state = S().state;
  if (state != 0) {
    if ((state >= 2 && state <= 12) || state >= 16) LogState();
    return;
  }
  Step& s = S();
  s.state = 1;
  s.cycles = 0;
  s.holding = 0;
  cfg_CheckOpen(kCycleMode);
  s.cycleMode = Profile(kCycleMode, 8);
  s.audioMode = AudioMode();
  s.secondPhase = Profile(kSecondPhase, 8) != 1 ? 1 : 0;
  s.totalMs = s.secondPhase != 0 && Profile(kTotalOn, 1) != 0 ? Profile(kTotalMin, 16) * 60000 : 0;
  // Cleared here too: an earlier emergency on another network does not
  // decide this one's location report.
  s.wantLocation = 0;
  if (s.cycleMode != 0 || s.secondPhase != 0) {
    s.wantMessage = static_cast<uint8_t>(Profile(kWantMessage, 1));
    s.wantCommand = static_cast<uint8_t>(Profile(kWantCommand, 1));
    s.wantAnnounce = static_cast<uint8_t>(Profile(kWantAnnounce, 1));
    SessionSummary summary{};
    if (call_GetSessionSummary(&summary) == 0) {
      log_Error(EMERGENCY_LOG_CY_SUMMARY, HAL_HERE(), s.state, 0);
      s.wantMessage = 0;
    } else {
      const uint16_t network = cfg_GetEntryNetwork(static_cast<uint16_t>(summary.listChannel));
      if (network != CFG_NONE && cfg_GetNetworkSubtype(network) == kSubtypeNoMessage) {
        s.wantMessage = 0;
      } else if (network != CFG_NONE) {
        const uint16_t option = cfg_GetNetworkOption11555(network);
        if (option != CFG_NONE) s.wantLocation = static_cast<uint8_t>(Field(kLocationBit, option, 1));
      }
    }
  }
  if (s.cycleMode != 0) {
    s.maxCycles = Profile(kMaxCycles, 8);
    s.pauseMs = Profile(kPauseS, 16) * 1000;
    s.activeMs = Profile(kActiveS, 16) * 1000;
    RecreateTimers();
    if ((R().flags & EMERGENCY_FLAG_ACK_EXPECTED) != 0) {
      const bool acked = (R().flags & EMERGENCY_FLAG_ACKED) != 0;
      call_EmergencySendStatus(acked ? kStatusAcked : kStatusNotAcked, 0, R().profileFlag, kStatusWord);
    }
    R().flags |= EMERGENCY_FLAG_ACKED;
    if (!call_MsgEmergencyAdvance()) call_EmergencyCycleCallEvent();
    return;
  }
  if (s.secondPhase != 0) {
    call_EmergencySendStatus(kStatusCycle, 0, R().profileFlag, kStatusWord);
    SecondPhase();
    return;
  }
  Stop();
}

void call_EmergencyCycleStop() {
  if (S().state == 0) {
    RaiseEnded();
    return;
  }
  if (S().state == 18) {
    LogState();
    return;
  }
  Stop();
}

void call_EmergencyCycleReset() {
  const EmergencyCycleHook hook = g.hook;
  const uint32_t stale = g.totals.stale;
  SwTimer* const active = g.active;
  SwTimer* const pause = g.pause;
  SwTimer* const total = g.total;
  g = {};
  g.hook = hook;
  g.active = active;
  g.pause = pause;
  g.total = total;
  g.totals.stale = stale;
  sys_StartCountBump(&g.totals);
  sys_TimerStopIfActive(g.total);
  S().requestSlot = EMERGENCY_CYCLE_NO_SLOT;
}

void call_EmergencyCycleCallEvent() {
  if (S().state != 1) {
    LogState();
    return;
  }
  if (S().yielded != 0) {
    ReleaseForYield();
  } else {
    NextCycle();
  }
}

void call_SessionProceed() {
  g_entry_notice("call_SessionProceed");
  // Emergency mode answers later than the cycle may move on (a stop, a
  // yield): a proceed then would post a command for a cycle that is gone.
  if (S().state != 2) {
    log_Error(EMERGENCY_LOG_CY_PROCEED, HAL_HERE(), S().state, S().cycleMode);
    return;
  }
  Step& s = S();
  const uint32_t headset = bt_IsHeadsetConnected() ? 1 : 0;
  s.audioMode = AudioMode();
  s.hwMode = cp_HwModeMap(s.audioMode, headset);
  cp_HwModeRequestPost(s.audioMode, headset);
  s.holding = 1;
  pers_PostServiceChoice(cp_HwModeSlotFind(s.hwMode), s.hwMode);
  if (g.hook != nullptr) g.hook();
  s.requestSlot = call_PostSessionCommand(kSessionKey, &kOps, false, true, EMERGENCY_CYCLE_SESSION_VALUE);
  if (g.active != nullptr) sys_TimerStart(g.active, s.activeMs);
}

void call_SessionAbort() {
  g_entry_notice("call_SessionAbort");
  RequestResult(S().requestSlot, 0);
}

void call_EmergencyCycleYield(uint32_t keep) {
  S().yielded = 1;
  const uint32_t state = S().state;
  if (state == 0) return;
  if (keep != 0) S().requestSlot = EMERGENCY_CYCLE_NO_SLOT;
  if (state >= 2 && state <= 12) {
    ReleaseForYield();
  } else if (state == 14) {
    S().state = 15;
  }
}

void call_EmergencyCycleResume() {
  S().yielded = 0;
  if (S().state == 0) return;
  call_EmergencyExitFlagA();
  if (S().state == 15) {
    S().state = 14;
    TotalCheck();
  } else if ((R().flags & EMERGENCY_FLAG_PROFILE_1351C) != 0) {
    SecondPhase();
  } else if (S().state == 16) {
    S().state = 17;
    if (S().holding != 0) {
      Release();
    } else {
      RequestDone();
    }
  }
}

uint8_t call_EmergencyCycleHeldSlot(uint8_t* out) {
  if (S().holding == 0) {
    *out = 0;
    return EMERGENCY_CYCLE_NO_SLOT;
  }
  *out = S().state != 2 ? 1 : 0;
  return S().requestSlot;
}

bool call_EmergencyCycleMessageDone(uint8_t id) {
  if (id != S().requestId) return false;
  if (S().state == 4) {
    Announce(4);
  } else {
    LogState();
  }
  return true;
}

void call_EmergencyCycleCommandDone() {
  const uint32_t state = S().state;
  if (state >= 3 && state <= 6) {
    Announce(state);
  } else if (state == 9) {
    EndOfCycle();
  } else if (state == 0 || state >= 16) {
    // The final command ended after a cancel: the step is idle or stopping.
    log_Error(EMERGENCY_LOG_CY_LATE, HAL_HERE(), state, 1);
  } else {
    SYS_FATAL(EMERGENCY_FATAL_CY_COMMAND, state);
  }
}

void call_EmergencyCycleSetHook(EmergencyCycleHook fn) { g.hook = fn; }

void call_OnRequest1417() {
  if (S().state == 12) {
    NextCycle();
  } else {
    LogState();
  }
}

void call_OnRequest1418() { ActiveExpiry(); }

EmergencyCycleView call_EmergencyCycleTestView() {
  const Step& s = S();
  EmergencyCycleView v{};
  v.state = s.state;
  v.cycles = s.cycles;
  v.cycleMode = s.cycleMode;
  v.maxCycles = s.maxCycles;
  v.audioMode = s.audioMode;
  v.totalMs = s.totalMs;
  v.requestSlot = s.requestSlot;
  v.requestId = s.requestId;
  v.holding = s.holding;
  v.late = s.late;
  v.yielded = s.yielded;
  v.wantLocation = s.wantLocation;
  v.wantMessage = s.wantMessage;
  v.hwMode = s.hwMode;
  v.activeRunning = sys_TimerActive(g.active);
  v.pauseRunning = sys_TimerActive(g.pause);
  v.totalRunning = sys_TimerActive(g.total);
  v.staleTotals = g.totals.stale;
  return v;
}

const RequestSlotOps* call_EmergencyCycleSlotOps() { return &kOps; }

EmergencyCycleEntryNoticeFn call_EmergencyCycleEntryNoticeOwn() { return EntryNoticeOwn; }
EmergencyCycleEntryNoticeFn call_EmergencyCycleEntryNoticeTestSet(EmergencyCycleEntryNoticeFn fn) {
  return sys_HookSet(g_entry_notice, fn, EntryNoticeOwn);
}

void call_EmergencyCycleTotalExpireNow() { TotalFired(nullptr); }

void call_EmergencyCycleTestReset() {
  g = {};
  S().requestSlot = EMERGENCY_CYCLE_NO_SLOT;
}
