#include "cp/network/tx_permission.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/subaudible.h"

namespace {

constexpr uint32_t kMonitorOrder = 2;
constexpr uint8_t kDecoderEarly = 0;
constexpr uint8_t kListenMonitor = 1;
constexpr uint8_t kListenDecoder = 2;

struct Pending {
  uint8_t pending;
  TxPermissionRequest request;
  SwTimer* timer;     // created on first use
  uint8_t listening;  // kListenMonitor | kListenDecoder
};
Pending g;

void MonitorChanged(uint32_t value);
uint32_t DecoderChanged(uint32_t state);

// Waiting: the listener of what is missing, unless told not to wait.
uint32_t Wait(const TxPermissionRequest& r, bool on_decoder) {
  if (r.no_wait == 0) {
    if (on_decoder) {
      sig_AddStateListener(DecoderChanged, kDecoderEarly);
      g.listening |= kListenDecoder;
    } else {
      cp_SignalMonitorListenerAdd(MonitorChanged, kMonitorOrder);
      g.listening |= kListenMonitor;
    }
  }
  return CP_PERMIT_UNDECIDED;
}

void StopTimer() {
  if (g.timer != nullptr) (void)sys_TimerStop(g.timer);
}

// Re-runs the pending request; an answer other than undecided goes to the
// request layer (undecided has put the request back with a fresh timer).
void Recheck() {
  if (g.pending == 0) return;
  g.pending = 0;
  StopTimer();
  const TxPermissionRequest copy = g.request;
  const uint32_t result = cp_NetTxPermissionCheck(copy);
  if (result != CP_PERMIT_UNDECIDED) cp_ConvTxPermissionResult(result);
}

void MonitorChanged(uint32_t) {
  cp_SignalMonitorListenerRemove(MonitorChanged);
  g.listening &= static_cast<uint8_t>(~kListenMonitor);
  Recheck();
}

uint32_t DecoderChanged(uint32_t) {
  sig_RemoveStateListener(DecoderChanged);
  g.listening &= static_cast<uint8_t>(~kListenDecoder);
  Recheck();
  return 0;
}

}  // namespace

uint32_t cp_ConvBusyCheck(TxPermissionRequest r) {
  const uint32_t s = cp_SignalMonitorValueGet();
  if (r.await_reading != 0 && s == 0) return Wait(r, false);
  if (r.check_enabled == 0) return 0;
  if (r.kind < 1 || r.kind > 3) return 0;
  if (s != 1) return s == 2 ? 0 : Wait(r, false);
  if (r.kind == 1) return 1;
  const uint32_t d = sig_DecoderGetState();
  if (r.kind == 2) {
    if (!sig_DecoderConfigured()) return 0;
    const uint32_t override_value = cp_SquelchOverrideGet();
    if (override_value == 2 || override_value == 3) return 0;
    if (d == SIG_DETECT_FOUND) return 0;
    if (d == SIG_DETECT_LOST) return 2;
    return Wait(r, true);
  }
  if (!sig_DecoderConfigured() || d == SIG_DETECT_FOUND) return 3;
  if (d == SIG_DETECT_LOST) return 0;
  return Wait(r, true);
}

uint32_t cp_NetTxPermissionCheck(TxPermissionRequest r) {
  const RadioSharedState* s = cp_SharedStateGet();
  uint32_t result = CP_PERMIT_UNDECIDED;
  switch (s->NetworkType) {
    case 0:
    case 2:
    case 3:
      result = s->NetworkType == 3 ? trk_CheckTrunkedStart(r) : trk_CheckCallStart(r);
      break;
    case 1:
      result = cp_ConvBusyCheck(r);
      break;
    case 6:
      // The data port's mode: 1 conventional, 0 and 2 P25 digital.
      if (s->TrunkWord4 == 1) {
        result = cp_ConvBusyCheck(r);
      } else if (s->TrunkWord4 == 0 || s->TrunkWord4 == 2) {
        result = trk_CheckCallStart(r);
      } else {
        SYS_FATAL(s->TrunkWord4, s->NetworkType);
      }
      break;
    default:
      log_Error(CP_LOG_PERMIT_NET_TYPE, HAL_HERE(), s->NetworkType, r.kind);
      break;
  }
  if (r.no_wait == 1 || result != CP_PERMIT_UNDECIDED) return result;
  if (g.pending != 0) log_Error(CP_LOG_PERMIT_REPLACED, HAL_HERE(), g.request.kind, r.kind);
  g.request = r;
  g.pending = 1;
  if (g.timer == nullptr) g.timer = sys_TimerCreateEvent(CP_MSG_PERMIT_TIMEOUT, TASK_CP);
  sys_TimerStart(g.timer, CP_PERMIT_WAIT_MS);
  return CP_PERMIT_UNDECIDED;
}

void cp_NetTxPermissionCancel() {
  if (g.pending == 0) return;
  g.pending = 0;
  StopTimer();
  cp_SignalMonitorListenerRemove(MonitorChanged);
  sig_RemoveStateListener(DecoderChanged);
  g.listening = 0;
  trk_CancelCallStartRetry();
}

uint32_t cp_ChannelClearQuery() {
  const TxPermissionRequest r{cp_GetTxParam(), 16, 0, 1, 1};
  const uint32_t result = cp_NetTxPermissionCheck(r);
  if (result == 0) return 2;
  return result == CP_PERMIT_UNDECIDED ? 0 : 1;
}

void cp_TxPermissionRetry() { Recheck(); }

void cp_TxPermissionTimerStop() { StopTimer(); }

void cp_TxPermissionInit() {
  g = {};
  trk_CallStartRetryInit();
}

void cp_OnTxPermissionTimeout(TaskMessage*) {
  const uint32_t running = g.timer != nullptr ? sys_TimerIsRunning(g.timer) : 0;
  if (g.pending == 0 || running != 0) {
    log_Error(CP_LOG_PERMIT_LATE, HAL_HERE(), g.pending, running);
    return;
  }
  if (cp_SharedStateGet()->NetworkType == 3) {
    Recheck();
    return;
  }
  cp_ConvTxPermissionResult(g.request.kind == 2 ? 1 : 0);
  cp_NetTxPermissionCancel();
}

TxPermissionView cp_TxPermissionView() {
  const uint32_t running = g.timer != nullptr ? sys_TimerIsRunning(g.timer) : 0;
  return {g.pending, g.request.kind, running != 0 ? uint8_t{1} : uint8_t{0}, g.listening};
}
