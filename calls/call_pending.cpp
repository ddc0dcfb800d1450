#include "calls/call_pending.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/call_features.h"
#include "calls/channel_selection.h"
#include "calls/emergency/emergency_alarm.h"
#include "calls/call_requests.h"
#include "calls/service_requests.h"
#include "calls/session_machine.h"
#include "calls/session_objects.h"
#include "cp/channel/conv_requests.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "drivers/structured_log.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_post.h"
#include "pers/status/request_gate.h"
#include "messages/pers.h"

namespace {

constexpr uint32_t kCloseCallIdle = 22;
constexpr uint8_t kDiagRecordSet = 7;
constexpr uint8_t kDiagRecordClear = 6;

// Session-object events and report codes of the set-up reports.
constexpr uint32_t kEventStopped = 16;
constexpr uint32_t kEventMode = 8;
constexpr uint32_t kReportIdle = 0;
constexpr uint32_t kReportStarted = 1;
constexpr uint32_t kReport0C00 = 3;
constexpr uint32_t kReport0C01 = 4;

struct Pending {
  uint8_t callPending;
  uint8_t callTag;
  uint8_t diagFlag = 1;
  uint8_t diagLogged;
  SwTimer* diagTimer;
  SwStartCount starts;
};
Pending g;

void DiagExpired(void* args);

void DiagFired(uint32_t*) {
  const uint32_t count = sys_StartCountNow(&g.starts);
  void* args = sys_PostCall(TASK_PERS, DiagExpired, sizeof count);
  std::memcpy(args, &count, sizeof count);
  sys_PostCommit(TASK_PERS);
}

void DiagTimerDelete() {
  sys_StartCountBump(&g.starts);
  if (g.diagTimer != nullptr) sys_TimerDelete(&g.diagTimer);
}

void DiagExpired(void* args) {
  uint32_t count = 0;
  std::memcpy(&count, args, sizeof count);
  if (!sys_StartCountCurrent(&g.starts, count)) return;
  DiagTimerDelete();
  if (g.diagFlag != 0) {
    pers_SendTrunkingState(0, 1);
  } else {
    pers_SendTrunkingState(0, 2);
    g.diagLogged = 1;
  }
  uint8_t* cursor = nullptr;
  SmlogRecord* record = log_SmlogRecordAlloc(&LOG_SMLOG_DIAGNOSTICS, &cursor);
  if (record == nullptr) return;  // logging off or no buffer: counted by the log
  log_SmlogPutU32(&cursor, static_cast<uint32_t>(sys_NowMs()));
  log_SmlogPutPosition(&cursor);
  log_SmlogPutU8(&cursor, g.diagFlag != 0 ? kDiagRecordSet : kDiagRecordClear);
  log_SmlogRecordSubmit(record);
}

// The emergency alarm waits out a pending call: paused when a call becomes
// pending, its retry wait re-entered once no call is pending and no request
// slot is active (the last slot's release resumes it from the request
// gate's side, call_RequestSlotsIdle).
void CallPendingSet() {
  g.callPending = 1;
  call_EmergencyAlarmPause();
}
void CallPendingCleared() {
  g.callPending = 0;
  if (!pers_RequestSlotsActive()) call_EmergencyAlarmResume();
}

}  // namespace

bool call_IsCallPending() { return g.callPending != 0; }

void call_ClearCallPending() {
  g.callTag = 0;
  CallPendingCleared();
}

void call_OnCallIdle() {
  g.callTag = 0;
  call_ObjectsCallIdle();
  if (call_ObjectsLinked()) call_ObjectsLinkedCleanup();
  call_FeatureStateReset();
  call_RunPendingClose();
  call_AlertCallEndClear();
  call_RetryBaseSession();
  call_RetrySelection();  // the selection's trunked re-selection check
  (void)call_RequestActivityClose(kCloseCallIdle);
  pers_ReportCallState(call_ObjectsCurrentValue(), kReportIdle, 0);
}

void call_SetDiagFlag(uint8_t on) {
  if (on == g.diagFlag) return;
  g.diagFlag = on;
  // A second change within the debounce time cancels the first.
  if (g.diagTimer != nullptr) return DiagTimerDelete();
  g.diagTimer = sys_TimerCreateArg(DiagFired, 0);
  sys_StartCountBump(&g.starts);
  sys_TimerStart(g.diagTimer, CALL_DIAG_DEBOUNCE_MS);
}

uint8_t call_GetDiagFlag() { return g.diagFlag; }

void call_OnEvent0C00() {
  if (call_ObjectsAccept(0x0C00)) pers_ReportCallState(0, kReport0C00, g.callTag);
}

void call_OnEvent0C01() {
  if (call_ObjectsAccept(MSG_ID_TX_INTERVAL)) return pers_ReportCallState(0, kReport0C01, g.callTag);
  call_ObjectsTellState(0);
}

void call_OnEvent0C02() {
  call_ObjectsEvent(kEventStopped, 0);
  call_ObjectsEvent(kEventStopped, 1);
}

void call_OnEvent0C03(TaskMessage* m) {
  if (!pers_MessageHas(m, 12)) return;  // logged there
  const uint32_t form = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 8);
  if (form > 1) SYS_FATAL(form, m->id);
  call_ObjectsEvent(kEventMode, form);
}

void call_OnEvent0C04(uint32_t on) { call_SetDiagFlag(on != 0 ? 1 : 0); }

void call_OnEvent0C06() {
  g.callPending = 0;
  call_OnCallIdle();
  CallPendingCleared();  // after the idle step: its closes may free the last slot
}

void call_OnEvent0C07(TaskMessage* m) {
  if (!pers_MessageHas(m, CP_TX_LEVEL_REPORT_BYTES)) return;  // logged there
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g.callTag = b[CP_TX_LEVEL_REPORT_AT_FLAG];
  CallPendingSet();
  call_ObjectsSetupStarted(g.callTag);
  const uint32_t current = call_ObjectsCurrentValue();
  pers_ReportCallState(current != 0 ? current : b[8], kReportStarted, g.callTag);
}

void call_CallPendingReset() { g = {}; }
