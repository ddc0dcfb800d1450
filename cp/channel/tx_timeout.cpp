#include "cp/channel/tx_timeout.h"

#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/channel/conv_requests.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kMsPerS = 1000;

struct State {
  uint8_t enabled;
  uint8_t suppressed;
  uint16_t timeout_s;
  uint16_t interval_s;  // the record holds a byte
  uint16_t lockout_s;
  uint8_t reminder_on;
  uint8_t transmitting;
  SwTimer* timeout;
  SwTimer* prealert;
  SwTimer* lockout;
  SwTimer* interval;
};
State g_s;

void SendLockout(uint32_t state) { sys_SendWord(TASK_PERS, CP_MSG_TX_LOCKOUT, state); }

// The expiries' work, on the CP task.
void TimeoutOnCp(void*) {
  // Suppression silences the report and the lock-out it would start.
  if (g_s.suppressed != 0) return;
  sys_SendEvent(TASK_PERS, CP_EVT_TX_TIMEOUT, 0);
  if (g_s.lockout_s == 0) return;
  SendLockout(0);
  sys_TimerStart(g_s.lockout, g_s.lockout_s * kMsPerS);
}

void PrealertOnCp(void*) {
  if (g_s.suppressed == 0) sys_SendEvent(TASK_PERS, CP_EVT_TX_PREALERT, 0);
}

// A lock-out already running ends whatever the suppression.
void LockoutOnCp(void*) { SendLockout(1); }

void IntervalOnCp(void*) { sys_SendEvent(TASK_PERS, CP_EVT_TX_INTERVAL, 0); }

void TimeoutExpired() { sys_PostCallNoArgs(TASK_CP, &TimeoutOnCp); }
void PrealertExpired() { sys_PostCallNoArgs(TASK_CP, &PrealertOnCp); }
void LockoutExpired() { sys_PostCallNoArgs(TASK_CP, &LockoutOnCp); }
void IntervalExpired() { sys_PostCallNoArgs(TASK_CP, &IntervalOnCp); }

void StartIntervalIfDue() {
  if (!sys_TimerActive(g_s.interval) && g_s.interval_s != 0 && g_s.interval != nullptr) {
    sys_TimerStartPeriodic(g_s.interval, g_s.interval_s * kMsPerS);
  }
}

}  // namespace

void cp_TxTimeoutInit() {
  (void)sys_TimerEnsureFn(&g_s.timeout, &TimeoutExpired);
  (void)sys_TimerEnsureFn(&g_s.prealert, &PrealertExpired);
  (void)sys_TimerEnsureFn(&g_s.lockout, &LockoutExpired);
  (void)sys_TimerEnsureFn(&g_s.interval, &IntervalExpired);
  g_s.enabled = 1;
  g_s.suppressed = 0;
  g_s.timeout_s = 0;
  g_s.interval_s = 0;
  g_s.lockout_s = 0;
}

void cp_SetTxTimeoutConfig(const ChannelConfigRecord* record) {
  g_s.enabled = record->timeout_enabled;
  g_s.timeout_s = record->timeout_s;
  g_s.interval_s = record->interval_s;
  g_s.lockout_s = record->lockout_s;
}

void cp_ClearTxTimeoutConfig() {
  g_s.enabled = 0;
  g_s.timeout_s = 0;
  g_s.interval_s = 0;
  g_s.lockout_s = 0;
}

void cp_StartTxTimeout() {
  if (g_s.timeout_s == 0 || g_s.timeout == nullptr) return;
  sys_TimerStart(g_s.timeout, g_s.timeout_s * kMsPerS);
  if (g_s.timeout_s > CP_TX_PREALERT_S) sys_TimerStart(g_s.prealert, (g_s.timeout_s - CP_TX_PREALERT_S) * kMsPerS);
}

void cp_StopTxTimeoutTimers() {
  sys_TimerStopIfActive(g_s.timeout);
  sys_TimerStopIfActive(g_s.prealert);
}

bool cp_IsTxTimeoutRunning() { return sys_TimerActive(g_s.timeout); }
bool cp_IsTxTimeoutActive() { return g_s.enabled != 0 && g_s.suppressed == 0; }
void cp_SuppressTxTimeout() { g_s.suppressed = 1; }
void cp_AllowTxTimeout() { g_s.suppressed = 0; }
void cp_PostSuppressTxTimeout() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { cp_SuppressTxTimeout(); });
}
void cp_PostAllowTxTimeout() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { cp_AllowTxTimeout(); });
}

void cp_UpdateTxIntervalTimer(uint32_t event) {
  switch (event) {
    case CP_INTERVAL_REMINDER_ON:
      g_s.reminder_on = 1;
      if (g_s.transmitting == 0) StartIntervalIfDue();
      return;
    case CP_INTERVAL_REMINDER_OFF:
      g_s.reminder_on = 0;
      sys_TimerStopIfActive(g_s.interval);
      return;
    case CP_INTERVAL_TRANSMITTING:
      g_s.transmitting = 1;
      sys_TimerStopIfActive(g_s.interval);
      return;
    case CP_INTERVAL_NOT_TRANSMITTING:
      g_s.transmitting = 0;
      if (g_s.reminder_on != 0) StartIntervalIfDue();
      return;
    default:
      return;
  }
}

void cp_TxTimeoutKeyUp() {
  if (cp_IsTxTimeoutRunning() || !cp_IsTxTimeoutActive()) return;
  if (cp_ConvTxExempt() || scp_TxTimeoutExemptGet() != 0) return;
  cp_StartTxTimeout();
}

void cp_TxTimeoutDeKey() {
  if (cp_IsTxTimeoutRunning()) cp_StopTxTimeoutTimers();
}

TxTimeoutView cp_TxTimeoutView() {
  return {g_s.enabled,
          g_s.suppressed,
          g_s.timeout_s,
          g_s.interval_s,
          g_s.lockout_s,
          g_s.reminder_on,
          g_s.transmitting,
          sys_TimerActive(g_s.timeout),
          sys_TimerActive(g_s.prealert),
          sys_TimerActive(g_s.lockout),
          sys_TimerActive(g_s.interval)};
}

// A new boot has a new heap: the timers are created again.
void cp_TxTimeoutTestReset() { g_s = State{}; }
