// Key management's idle timer, as the SUID table drives it. Stand-ins with
// their final names (marked PLACEHOLDER) until the timed services are built
// (their builder owns them): they record their calls and start no timer.
// PERS task.
#pragma once

#include <cstdint>

constexpr uint32_t KMM_IDLE_PERIOD_MS = 120000;

// Starts the periodic key management timer with a period in ms.
void kmm_IdleTimerStart(uint32_t period_ms);
// Restarts it with its current period.
void kmm_IdleTimerRestart();

// Test support: the calls so far and the last period started.
struct KmmIdleTimerCalls {
  uint32_t starts;
  uint32_t restarts;
  uint32_t lastPeriod;
};
KmmIdleTimerCalls kmm_IdleTimerTestCalls();
void kmm_IdleTimerTestReset();
