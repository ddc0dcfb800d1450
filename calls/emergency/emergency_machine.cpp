#include "calls/emergency/emergency_machine.h"

#include <cstring>

#include "calls/data_support.h"
#include "calls/call_pers_services.h"
#include "calls/channel_selection.h"
#include "calls/emergency/emergency_alarm.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/emergency_cycle.h"
#include "calls/emergency/emergency_exit.h"
#include "calls/message_requests.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "drivers/radio_inhibit.h"
#include "pers/trunked/emergency_mode.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "trunking/cfg_network.h"
#include "trunking/site_events.h"
#include "trunking/group_crypto_state.h"

namespace {

constexpr uint32_t kFieldPendingBit = 0x11544;  // network: emergency answered by the network
constexpr uint32_t kPathEventAlarm = 7;
constexpr uint32_t kPathEventIdle = 9;
constexpr uint32_t kRemotePort = 4;  // remote commands cancel only this requester port's procedure

struct State {
  EmergencyRecord record;
  SmCellMachine sm;
  SmCellMachine teardown;
  SwTimer* restartTimer;  // the wait of a state that would come round again at once, created at its first use
  SwStartCount restarts;  // an expiry posted before a later start or stop is dropped
  int32_t waitState;      // the state the wait was started in (4 or 12); its expiry acts only there
  uint32_t waitEvent;     // the event the expiry raises in that state
};
State g;

void SendNoticeOwn(uint32_t, const TaskMessage*) {}
void RequestNoticeOwn(uint32_t, uint32_t, uint32_t, uint32_t) {}
EmergencySendNoticeFn g_send_notice = SendNoticeOwn;
EmergencyRequestNoticeFn g_request_notice = RequestNoticeOwn;

EmergencyRecord& R() { return g.record; }

const SmCellDef& Def();
const SmCellDef& TeardownDef();

void Raise(uint32_t event) { sm_CellDispatch(&g.sm, Def(), event); }
void TeardownRaise(uint32_t event) { sm_CellDispatch(&g.teardown, TeardownDef(), event); }
bool Started() { return sm_CellStarted(&g.sm); }
bool Running() { return !Started() || g.sm.state != 0; }

void SendHead(uint32_t task, uint16_t id) {
  const TaskMessage m{8, id, 0};
  call_EmergencySend(task, &m);
}

// ---- EmergencyMachine entry actions ----------------------------------------------

void EnterIdle() {
  R().waitMask = 0;
  R().kind = EMERGENCY_KIND_CANCEL;
  path_NotifyEventListeners(kPathEventIdle);
  if ((R().flags & EMERGENCY_FLAG_REVERT_HELD) != 0) {
    call_SubmitChangeDefault(R().requesterNode, R().requesterPort, R().revertAddress, nullptr, 0);
    R().flags = static_cast<uint16_t>(R().flags & ~EMERGENCY_FLAG_REVERT_HELD);
  }
  call_EmergencyRecordReset();
}

void EnterWaitActivity() {
  if (R().waitMask == 0) Raise(EMERGENCY_EV_WAIT_EMPTY);
}

void EnterTeardownFirst() { TeardownRaise(EMERGENCY_TD_EV_START); }

void EnterChannel() {
  R().endCode = 4;
  call_EmergencyChannelStart();
}

// Two states wait before they go on, because going on at once could come
// round to them again in the same instant without end, and the tasks below
// the PERS task would never run:
// - the kind-1 start-over after a failed channel step (state 4, event 0): a
//   step refused at once (an activity or session refused, a channel without
//   an emergency profile) starts over;
// - the call phase with nothing to send on and the continue flag set (state
//   12, event 9): the next cycle round may end at once (no cycles in the
//   profile), and leads back to the call phase.
// An expiry that finds another state, or was posted before a later wait
// started, is dropped.
void WaitExpired(void* args) {
  uint32_t count = 0;
  std::memcpy(&count, args, sizeof count);
  if (!sys_StartCountCurrent(&g.restarts, count)) return;
  if (Started() && static_cast<int32_t>(g.sm.state) == g.waitState) Raise(g.waitEvent);
}

void WaitFired(uint32_t*) {
  const uint32_t count = sys_StartCountNow(&g.restarts);
  void* args = sys_PostCall(TASK_PERS, WaitExpired, sizeof count);
  std::memcpy(args, &count, sizeof count);
  sys_PostCommit(TASK_PERS);
}

void RaiseLater(int32_t state, uint32_t event, uint32_t ms) {
  if (g.restartTimer == nullptr) g.restartTimer = sys_TimerCreateArg(WaitFired, 0);
  g.waitState = state;
  g.waitEvent = event;
  sys_StartCountBump(&g.restarts);
  sys_TimerStart(g.restartTimer, ms);
}

void EnterChannelFailed() {
  if (R().kind == EMERGENCY_KIND_1) {
    RaiseLater(4, EMERGENCY_EV_START, EMERGENCY_RESTART_WAIT_MS);
    return;
  }
  call_EmergencySendStatus(4, 0, 0, 4);
  const bool abort = (R().flags & EMERGENCY_FLAG_REPLACED) != 0 || R().endCode == 3;
  Raise(abort ? EMERGENCY_EV_ABORT : EMERGENCY_EV_FINISHED);
  pers_EmergencyModeStop();
}

void EnterAlarm() {
  path_NotifyEventListeners(kPathEventAlarm);
  call_EmergencyAlarmStart();
}

void EnterAlarmCut() { call_EmergencyAlarmStop(1); }

void EnterAlarmStopped() { Raise(R().kind == EMERGENCY_KIND_1 ? EMERGENCY_EV_CONTINUE : EMERGENCY_EV_ABORT); }

void EnterNothing() {}

void EnterCycles() { call_EmergencyCycleStart(); }

void EnterCyclesStopping() { call_EmergencyCycleStop(); }

void EnterCyclesDone() {
  Raise((R().flags & EMERGENCY_FLAG_CONTINUE) != 0 ? EMERGENCY_EV_CONTINUE : EMERGENCY_EV_ABORT);
}

// The call phase waits for the emergency-kind message request's result
// (events 7 and 9); with no request waiting to be sent on (the factory
// profile posts none) nothing would ever answer, so the phase ends as on a
// result 0, as the cycle and exit steps handle their call event: at once
// when the procedure then ends, after the call phase wait when it goes on
// to another cycle round (see WaitExpired).
void EnterCallPhase() {
  if (call_MsgEmergencyAdvance()) return;
  if ((R().flags & EMERGENCY_FLAG_CONTINUE) == 0) return Raise(EMERGENCY_EV_MSG_RESULT_0);
  RaiseLater(12, EMERGENCY_EV_MSG_RESULT_0, EMERGENCY_CALL_PHASE_WAIT_MS);
}

void EnterCallPhaseDone() {
  Raise((R().flags & EMERGENCY_FLAG_CONTINUE) != 0 ? EMERGENCY_EV_NEXT_CYCLE : EMERGENCY_EV_ABORT);
}

void EnterTeardownAbort() { TeardownRaise(EMERGENCY_TD_EV_START); }

void EnterExit() { call_EmergencyExitEvent(0); }

void EnterAlarmFinished() { Raise(EMERGENCY_EV_NEXT_CYCLE); }

constexpr SmEntryFn kEntry[EMERGENCY_STATES] = {
    &EnterIdle,          &EnterWaitActivity, &EnterTeardownFirst,  &EnterChannel,      &EnterChannelFailed,
    &EnterAlarm,         &EnterAlarmCut,     &EnterAlarmStopped,   &EnterNothing,      &EnterCycles,
    &EnterCyclesStopping, &EnterCyclesDone,  &EnterCallPhase,      &EnterCallPhaseDone, &EnterTeardownAbort,
    &EnterExit,          &EnterAlarmFinished};

constexpr int32_t I = sm_Ignore(EMERGENCY_STATES);             // "-"
constexpr int32_t X = sm_Invalid(EMERGENCY_STATES);            // "x"
constexpr int32_t F = sm_Invalid(EMERGENCY_STATES) + 1;        // "F"

// clang-format off
constexpr int32_t kCells[EMERGENCY_STATES * EMERGENCY_EVENTS] = {
    //        e0  e1  e2  e3  e4  e5  e6  e7  e8  e9 e10 e11 e12 e13 e14
    /*  0 */   2,  I,  I,  X,  X,  X,  F,  X,  X,  I,  X,  F,  X,  X,  X,
    /*  1 */   X,  5,  X,  X,  X,  X,  F,  X,  X,  I,  X,  F,  X,  X,  X,
    /*  2 */   X,  I,  3,  X,  X,  X,  F,  X,  I,  I,  I,  F, 14,  X,  X,
    /*  3 */   2,  I,  X,  1,  4,  X,  F,  X,  X,  I,  X,  F, 14,  X,  X,
    /*  4 */   2,  I,  X,  X,  X,  0,  F,  X,  X,  I,  X,  F, 14,  X,  X,
    /*  5 */   2,  I,  X,  X,  X,  X,  F,  6, 16,  I,  X,  F, 14,  X,  X,
    /*  6 */   2,  I,  X,  X,  X,  X,  F,  X,  7,  I,  X,  F, 14,  X,  X,
    /*  7 */   2,  I,  X,  X,  X,  X,  F,  X,  X,  I,  X, 12, 14,  X,  X,
    /*  8 */   X,  I,  X,  X,  X,  X,  F,  X,  X,  I,  X,  F,  X,  8,  9,
    /*  9 */   2,  I,  X,  X,  X,  X,  F, 10,  X, 10,  7,  F, 14,  X,  X,
    /* 10 */   2,  I,  X,  X,  X,  X,  F,  X,  X,  I, 11,  F, 14,  X,  X,
    /* 11 */   2,  I,  X,  X,  X,  X,  F,  X,  X,  I,  X, 12, 14,  X,  X,
    /* 12 */   2,  I,  X,  X,  X,  X,  F, 13,  X, 13,  X,  F, 14,  X,  X,
    /* 13 */   2,  I,  X,  X,  X,  X,  9,  X,  X,  I,  X,  F, 14,  X,  X,
    /* 14 */   X,  I, 15,  X,  X,  X,  F,  X,  I,  I,  I,  F,  X,  X,  X,
    /* 15 */   X,  I,  X,  X,  X,  0,  F,  X,  X,  I,  X,  F,  I,  X,  X,
    /* 16 */   X,  I,  X,  X,  X,  X,  9,  X,  X,  I,  X,  F,  X,  8,  X,
};
// clang-format on
static_assert(sizeof kCells / sizeof kCells[0] == EMERGENCY_STATES * EMERGENCY_EVENTS);

constexpr SmCellDef kDef{EMERGENCY_STATES, EMERGENCY_EVENTS, kCells, kEntry, EMERGENCY_LOG_INVALID, 0};
const SmCellDef& Def() { return kDef; }

// ---- EmergencyTeardown ----------------------------------------------------------

void TeardownEnterIdle() {
  alignas(8) uint8_t buf[MSG_EVENT_BYTES] = {};
  sys_EventPut(buf, EMERGENCY_MSG_TEARDOWN_DONE, 0);
  call_EmergencySend(TASK_PERS, reinterpret_cast<const TaskMessage*>(buf));
}
void TeardownEnterChannel() { call_EmergencyChannelStop(); }
void TeardownEnterAlarm() { call_EmergencyAlarmStop(1); }
void TeardownEnterCycle() { call_EmergencyCycleStop(); }

constexpr SmEntryFn kTeardownEntry[EMERGENCY_TD_STATES] = {&TeardownEnterIdle, &TeardownEnterChannel,
                                                           &TeardownEnterAlarm, &TeardownEnterCycle};

constexpr int32_t TI = sm_Ignore(EMERGENCY_TD_STATES);
constexpr int32_t TX = sm_Invalid(EMERGENCY_TD_STATES);
constexpr int32_t TF = sm_Invalid(EMERGENCY_TD_STATES) + 1;

// clang-format off
constexpr int32_t kTeardownCells[EMERGENCY_TD_STATES * EMERGENCY_TD_EVENTS] = {
    //       e0  e1  e2  e3
    /* 0 */   1, TI, TI, TI,
    /* 1 */  TX,  2, TF, TF,
    /* 2 */  TX, TF,  3, TF,
    /* 3 */  TX, TF, TF,  0,
};
// clang-format on
static_assert(sizeof kTeardownCells / sizeof kTeardownCells[0] == EMERGENCY_TD_STATES * EMERGENCY_TD_EVENTS);

constexpr SmCellDef kTeardownDef{EMERGENCY_TD_STATES, EMERGENCY_TD_EVENTS, kTeardownCells, kTeardownEntry,
                                 EMERGENCY_LOG_TD_INVALID, 0};
const SmCellDef& TeardownDef() { return kTeardownDef; }

// ---- Requests ---------------------------------------------------------------------

void StoreRequester(uint32_t node, uint32_t port) {
  R().requesterNode = node;
  R().requesterPort = port;
}

// A start (replaced = false) or a replace of a running procedure.
void Begin(uint32_t kind, uint32_t node, uint32_t port, uint32_t notify, bool replaced) {
  StoreRequester(node, port);
  R().kind = kind;
  uint16_t flags = static_cast<uint16_t>(R().flags & ~(EMERGENCY_FLAG_REPLACED | EMERGENCY_FLAG_NOTIFY));
  if (notify != 0) flags |= EMERGENCY_FLAG_NOTIFY;
  if (replaced) flags |= EMERGENCY_FLAG_REPLACED;
  R().flags = flags;
  SendHead(TASK_PERS, EMERGENCY_MSG_START);
  uint16_t channel = CFG_NONE;
  if (call_EmergencyReportChannelUsable(&channel)) {
    pers_EmergencyModeStart();
    trk_NoteEmergencyStart(&g.record);
  }
}

void Abort(uint32_t node, uint32_t port, uint32_t endCode) {
  StoreRequester(node, port);
  R().endCode = endCode;
  Raise(EMERGENCY_EV_ABORT);
}

uint8_t NetworkBit(uint16_t network, uint32_t field) {
  if (!cfg_HasRecord(field, network)) return 0;
  return static_cast<uint8_t>(cfg_Read(field, network, 1));
}

}  // namespace

EmergencyRecord* call_EmergencyRecordGet() { return &g.record; }

void call_EmergencyRecordReset() {
  EmergencyRecord& r = R();
  r.requesterNode = 0;
  r.requesterPort = 0;
  r.revertChannel = CFG_NONE;
  r.kind = EMERGENCY_KIND_CANCEL;
  r.endCode = 4;
  r.exitAction = 0;
  r.flags = static_cast<uint16_t>(r.flags & EMERGENCY_FLAG_KEPT);
  r.waitMask = 0;
}

void call_EmergencyStart() {
  sm_CellStart(&g.sm, kDef);
  call_EmergencyRecordReset();
  call_EmergencyChannelReset();
  call_EmergencyAlarmReset();
  call_EmergencyCycleReset();
  call_EmergencyExitStart();
  sm_CellStart(&g.teardown, kTeardownDef);
}

bool call_EmergencyRequest(uint32_t kind, uint32_t node, uint32_t port, uint32_t, uint32_t notify) {
  g_request_notice(kind, node, port, notify);
  const bool running = Running();
  switch (kind) {
    case EMERGENCY_KIND_CANCEL:
      if (!running) return false;
      Abort(node, port, 0);
      return true;
    case EMERGENCY_KIND_0:
      if (running) {
        // A second start stops the procedure.
        Abort(node, port, 1);
        return true;
      }
      if (io_IsInhibited()) return false;
      Begin(kind, node, port, notify, false);
      return true;
    case EMERGENCY_KIND_1:
      if (!Started() || io_IsInhibited()) return false;
      if (g.sm.state == 0) {
        Begin(kind, node, port, notify, false);
        return true;
      }
      if (g.sm.state == 12 || R().kind == EMERGENCY_KIND_0) {
        Begin(kind, node, port, notify, true);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void call_EmergencyOnIntent(TaskMessage* m) {
  if (m == nullptr || m->size < 16) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t action = sys_GetBe32(b + 12);
  uint32_t kind = EMERGENCY_KIND_0;
  switch (action) {
    case 1:
      kind = call_EmergencyNetworkFlag() ? EMERGENCY_KIND_0 : EMERGENCY_KIND_1;
      break;
    case 2:
      kind = EMERGENCY_KIND_CANCEL;
      break;
    case 3:
      if (call_EmergencyIsBusy()) return;
      break;
    case 4:
      if (call_EmergencyIsBusy()) return;
      kind = call_EmergencyNetworkFlag() ? EMERGENCY_KIND_0 : EMERGENCY_KIND_1;
      break;
    default:
      break;
  }
  (void)call_EmergencyRequest(kind, b[8], b[9], 16, 1);
}

void call_OnMsg2822(uint32_t command, uint8_t node, uint8_t port) {
  if (Started() && g.sm.state == 0) {
    const bool ok = call_EmergencyNetworkFlag();
    if (command == 12 && ok) {
      (void)call_EmergencyRequest(EMERGENCY_KIND_0, node, port, 16, 0);
    } else if (command == 1 && !ok) {
      (void)call_EmergencyRequest(EMERGENCY_KIND_1, node, port, 16, 0);
    } else if (command == 0 && !ok) {
      (void)call_EmergencyRequest(EMERGENCY_KIND_0, node, port, 16, 0);
    } else {
      log_Error(EMERGENCY_LOG_COMMAND, HAL_HERE(), command, ok ? 1 : 0);
    }
    return;
  }
  if (R().requesterPort == kRemotePort && R().requesterNode == node && (command == 2 || command == 4))
    (void)call_EmergencyRequest(EMERGENCY_KIND_CANCEL, node, port, 16, 0);
}

void call_EmergencyWaitMask(TaskMessage* m) {
  if (m == nullptr || m->size < EMERGENCY_WAIT_MASK_NEEDS) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t bits = sys_GetBe32(b + EMERGENCY_WAIT_MASK_AT_BITS);
  if (b[EMERGENCY_WAIT_MASK_AT_SET] != 0) {
    R().waitMask |= bits;
    return;
  }
  if ((R().waitMask & bits) == 0) return;
  R().waitMask &= ~bits;
  if (R().waitMask == 0) Raise(EMERGENCY_EV_WAIT_EMPTY);
}

void call_OnRequest1413() { Raise(EMERGENCY_EV_START); }
void call_OnRequest1415() { Raise(EMERGENCY_EV_TEARDOWN_DONE); }

void call_EmergencyRaise(uint32_t event) { Raise(event); }
void call_EmergencyTeardownRaise(uint32_t event) { TeardownRaise(event); }

void call_EmergencyOnCallEvent() {
  if (!Started()) return;
  if (g.sm.state == 9) {
    call_EmergencyCycleCallEvent();
  } else if (g.sm.state == 15) {
    call_EmergencyExitEvent(1);
  }
}

bool call_EmergencyIsBusy() { return Running(); }
bool call_EmergencyInExit() { return Started() && g.sm.state == 15; }
uint32_t call_EmergencyKindGet() { return R().kind; }

bool call_EmergencyNetworkFlag() {
  uint16_t network = CFG_NONE;
  if (!call_GetTrackedNetwork(&network)) return false;
  return NetworkBit(network, kFieldPendingBit) != 0;
}

bool call_SessionBlocksScan() { return (Started() && g.sm.state == 3) || call_EmergencyAlarmRecent(); }

bool call_EmergencyNotChannelWait() {
  if (Started() && g.sm.state == 0) return false;
  return call_EmergencyChannelState() != 7;
}

int32_t call_EmergencyState() { return Started() ? static_cast<int32_t>(g.sm.state) : -1; }
int32_t call_EmergencyTeardownState() {
  return sm_CellStarted(&g.teardown) ? static_cast<int32_t>(g.teardown.state) : -1;
}

void call_EmergencySendStatus(uint32_t code, uint8_t value, uint8_t extra, uint32_t word) {
  if ((R().flags & EMERGENCY_FLAG_NOTIFY) == 0) return;
  alignas(8) uint8_t buf[EMERGENCY_STATUS_BYTES] = {};
  sys_AddressedPut(buf, EMERGENCY_STATUS_BYTES, EMERGENCY_MSG_STATUS, 0,
                   {static_cast<uint8_t>(R().requesterNode), static_cast<uint8_t>(R().requesterPort),
                    sys_LocalNodeId(), sys_LocalPortId()});
  msg_EmergencyStatusPut(buf, {code, value, word, extra});
  call_EmergencySend(TASK_PERS, reinterpret_cast<const TaskMessage*>(buf));
}

void call_EmergencySend(uint32_t task, const TaskMessage* m) {
  g_send_notice(task, m);
  sys_SendCopy(task, m);
}

EmergencySendNoticeFn call_EmergencySendNoticeOwn() { return SendNoticeOwn; }
EmergencySendNoticeFn call_EmergencySendNoticeTestSet(EmergencySendNoticeFn fn) {
  return sys_HookSet(g_send_notice, fn, SendNoticeOwn);
}
EmergencyRequestNoticeFn call_EmergencyRequestNoticeOwn() { return RequestNoticeOwn; }
EmergencyRequestNoticeFn call_EmergencyRequestNoticeTestSet(EmergencyRequestNoticeFn fn) {
  return sys_HookSet(g_request_notice, fn, RequestNoticeOwn);
}

void call_EmergencySetHistory(SmHistory* history) { g.sm.history = history; }

void call_EmergencyTestReset() {
  // The notice hooks stay as a test put them (they are not in the record).
  SmHistory* const history = g.sm.history;
  g = {};
  g.sm.history = history;
  g.record.flags = 0;
  call_EmergencyRecordReset();
}
