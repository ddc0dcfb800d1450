#include "core/time_base.h"

#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

uint64_t sys_TimerTicksNow() {
  PLACEHOLDER("sys_TimerTicksNow");
  return kern_Now();
}

uint64_t sys_MsToTicksRound(uint64_t ms) { return (ms + SYS_MS_PER_TICK / 2) / SYS_MS_PER_TICK; }

uint64_t sys_MsToTicks(uint64_t ms) {
  if (ms == 0) ms = 1;
  return (ms + SYS_MS_PER_TICK - 1) / SYS_MS_PER_TICK;
}

uint64_t sys_TicksToMs(uint64_t ticks) { return ticks * SYS_MS_PER_TICK; }

uint64_t sys_CountsToMs(uint64_t counts) { return (counts + SYS_COUNTS_PER_MS / 2) / SYS_COUNTS_PER_MS; }
