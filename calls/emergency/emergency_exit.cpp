#include "calls/emergency/emergency_exit.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/data_support.h"
#include "calls/call_features.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/indications.h"
#include "calls/message_requests.h"
#include "calls/slots/alert_service.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "pers/core/indexed_ops.h"
#include "pers/status/request_gate.h"
#include "pers/trunked/emergency_mode.h"

namespace {

constexpr uint32_t kCpMode15 = 15;
constexpr uint32_t kCpMode11 = 11;
constexpr uint32_t kCallMode11 = 11;
constexpr uint32_t kStatusEnd = 2;
constexpr uint32_t kWordUnacknowledged = 2;
constexpr uint32_t kIntentCancel = 2;
constexpr IndicationRecord kEndIndication = {1, 5, 0};

struct State {
  SmCellMachine sm;
  uint8_t flagA;
  uint8_t flagB;
  uint8_t endPending;   // the end timer was started and its steps have not run
  SwTimer* endTimer;    // created at its first use
  SwStartCount starts;  // kept across resets: a queued expiry stays stale
};
State g;

EmergencyRecord& R() { return *call_EmergencyRecordGet(); }

const SmCellDef& Def();
void Raise(uint32_t event) { sm_CellDispatch(&g.sm, Def(), event); }

void SendCpMode(uint32_t mode) {
  alignas(8) uint8_t m[16] = {};
  *reinterpret_cast<TaskMessage*>(m) = {sizeof m, EMERGENCY_CP_MSG_MODE, 0};
  sys_PutBe32(m + 8, mode);
  sys_PutBe32(m + 12, 0);
  call_EmergencySend(TASK_CP, reinterpret_cast<const TaskMessage*>(m));
}

void SendCpEmergencyOff() {
  alignas(8) uint8_t m[EMERGENCY_FLAGS_BYTES] = {};
  msg_EmergencyFlagsPut(m, 0, 0, 0);
  call_EmergencySend(TASK_CP, reinterpret_cast<const TaskMessage*>(m));
}

void SendCancelIntent() {
  alignas(8) uint8_t m[16] = {};
  *reinterpret_cast<TaskMessage*>(m) = {sizeof m, EMERGENCY_MSG_INTENT, 0};
  m[8] = sys_LocalNodeId();
  m[10] = sys_LocalNodeId();
  sys_PutBe32(m + 12, kIntentCancel);
  call_EmergencySend(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

// The end timer's steps 2 and 3: the CP's emergency off and the emergency
// input's end.
void EndSteps() {
  g.endPending = 0;
  SendCpEmergencyOff();
  pers_EmergencyInputEnded();
}

void EndExpired(void* args) {
  if (!sys_StartCountCurrent(&g.starts, sys_ValueOf<uint32_t>(args))) return;
  SendCancelIntent();
  EndSteps();
}

void EndFired(uint32_t*) {
  sys_PostValue(TASK_PERS, EndExpired, sys_StartCountNow(&g.starts));
}

void ActionDone(void*) { Raise(EMERGENCY_EXIT_EV_ACTION_DONE); }
void ActionCompleted() { sys_PostCallNoArgs(TASK_PERS, ActionDone); }

// ---- Entry actions ----------------------------------------------------------------

void EnterIdle() {
  g.flagA = 0;
  g.flagB = 0;
  g.endPending = 0;
  sys_StartCountBump(&g.starts);
  if (g.endTimer != nullptr) sys_TimerDelete(&g.endTimer);
}

void EnterModesOff() {
  SendCpMode(kCpMode15);
  SendCpMode(kCpMode11);
  call_ClearCurrentMode(kCallMode11);
  if (!call_MsgEmergencyAdvance()) Raise(EMERGENCY_EXIT_EV_CALL_DONE);
}

void EnterSlots() {
  if (!pers_RequestSlotsActive()) Raise(EMERGENCY_EXIT_EV_SLOTS_FREE);
  alert_SessionConditionEnd();
}

void EnterAction() {
  uint8_t first = 0;
  uint8_t second = 0;
  switch (R().exitAction) {
    case 1:
      first = 1;
      break;
    case 2:
      second = g.flagA;
      break;
    case 3:
      second = 1;
      break;
    case 4:
      first = g.flagB;
      second = g.flagA;
      break;
    default:
      break;
  }
  if (first == 0 && second == 0) {
    Raise(EMERGENCY_EXIT_EV_ACTION_DONE);
    return;
  }
  call_FeatureTrunkedRequest(first, second, ActionCompleted);
}

void EnterClose() {
  if (call_RequestActivityClose(EMERGENCY_CLOSE_REASON_EXIT) != 0) R().reportChannel = 0xFFFF;
  Raise(EMERGENCY_EXIT_EV_CLOSED);
}

void EnterReport() {
  uint32_t word = R().endCode;
  if (word == 4 && (R().flags & EMERGENCY_FLAG_ACKED) == 0) word = kWordUnacknowledged;
  call_EmergencySendStatus(kStatusEnd, 0, 0, word);
  R().endCode = 4;
  pers_EmergencyModeStop();
  if (g.endTimer == nullptr) g.endTimer = sys_TimerCreateArg(EndFired, 0);
  sys_StartCountBump(&g.starts);
  g.endPending = 1;
  sys_TimerStart(g.endTimer, EMERGENCY_EXIT_END_MS);
}

void EnterDone() {
  // A cancel that came before the end timer: state 0 deletes the timer, so
  // its CP emergency off and the input's end are sent here, or the CP's
  // emergency state and the input would stay set.
  if (g.endPending != 0) {
    sys_StartCountBump(&g.starts);
    if (g.endTimer != nullptr) sys_TimerStop(g.endTimer);
    EndSteps();
  }
  call_PostIndication(&kEndIndication, 0, 0);
  Raise(EMERGENCY_EXIT_EV_DONE);
  call_EmergencyRaise(EMERGENCY_EV_FINISHED);
}

constexpr SmEntryFn kEntry[EMERGENCY_EXIT_STATES] = {&EnterIdle,  &EnterModesOff, &EnterSlots, &EnterAction,
                                                     &EnterClose, &EnterReport,   &EnterDone};

constexpr int32_t I = sm_Ignore(EMERGENCY_EXIT_STATES);
constexpr int32_t X = sm_Invalid(EMERGENCY_EXIT_STATES);

// clang-format off
constexpr int32_t kCells[EMERGENCY_EXIT_STATES * EMERGENCY_EXIT_EVENTS] = {
    //       e0  e1  e2  e3  e4  e5  e6
    /* 0 */   1,  X,  I,  X,  X,  I,  X,
    /* 1 */   X,  2,  I,  X,  X,  X,  X,
    /* 2 */   X,  X,  3,  X,  X,  X,  X,
    /* 3 */   X,  X,  I,  4,  X,  X,  X,
    /* 4 */   X,  X,  I,  X,  5,  X,  X,
    /* 5 */   X,  X,  I,  X,  X,  6,  X,
    /* 6 */   X,  X,  I,  X,  X,  X,  0,
};
// clang-format on
static_assert(sizeof kCells / sizeof kCells[0] == EMERGENCY_EXIT_STATES * EMERGENCY_EXIT_EVENTS);

constexpr SmCellDef kDef{EMERGENCY_EXIT_STATES, EMERGENCY_EXIT_EVENTS, kCells, kEntry, EMERGENCY_LOG_EXIT_INVALID, 0};
const SmCellDef& Def() { return kDef; }

}  // namespace

void call_EmergencyExitStart() { sm_CellStart(&g.sm, kDef); }

void call_EmergencyExitEvent(uint32_t event) { Raise(event); }

void call_OnMsg1C88() { Raise(EMERGENCY_EXIT_EV_CANCEL); }

void call_EmergencyExitFlagA() { g.flagA = 1; }
void call_EmergencyExitFlagB() { g.flagB = 1; }

EmergencyExitView call_EmergencyExitTestView() {
  return {sm_CellStarted(&g.sm) ? static_cast<int32_t>(g.sm.state) : -1,
          g.flagA != 0,
          g.flagB != 0,
          g.endTimer != nullptr && sys_TimerActive(g.endTimer),
          g.endPending != 0,
          g.starts.stale};
}

void call_EmergencyExitTestExpireNow() { EndFired(nullptr); }

void call_EmergencyExitTestReset() {
  const SwStartCount starts = g.starts;
  g = {};
  g.starts = starts;
  sys_StartCountBump(&g.starts);
}
