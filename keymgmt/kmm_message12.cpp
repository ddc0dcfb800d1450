#include "keymgmt/kmm_message12.h"

#include "platform/hal/hal.h"

namespace {
KmmIdleTimerCalls g_idle;
}  // namespace

void kmm_IdleTimerStart(uint32_t period_ms) {
  PLACEHOLDER("kmm_IdleTimerStart");
  ++g_idle.starts;
  g_idle.lastPeriod = period_ms;
}

void kmm_IdleTimerRestart() {
  PLACEHOLDER("kmm_IdleTimerRestart");
  ++g_idle.restarts;
}

KmmIdleTimerCalls kmm_IdleTimerTestCalls() { return g_idle; }
void kmm_IdleTimerTestReset() { g_idle = {}; }
