#include "core/watchdog.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/watchdog_test_hooks.h"
#include "core/time_base.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

SwTimer* g_entry_timer;  // kicks while the tasks start
uint32_t g_task;         // the task being probed
uint8_t g_pending;       // guarded by g_mutex
uint8_t g_highest = 1;   // highest pending count reported so far
KernMutex g_mutex;

bool Supervised(uint32_t task) {
  return task != TASK_DATABASE && task != TASK_FILESYSTEM && task != TASK_FS_CLIENT && sys_TaskHasQueue(task) != 0;
}

// Next supervised task after the current one. The table always has some;
// the search is still bounded, and a cycle without one probes nobody.
bool NextTask() {
  const uint32_t start = g_task;
  uint32_t i = start;
  for (uint32_t step = 0; step < 2 * SYS_TASK_COUNT; step++) {
    i = (i + 1) % SYS_TASK_COUNT;
    if (i == start && step < SYS_TASK_COUNT) log_Error(WDOG_LOG_NO_TASK, HAL_HERE(), start, 0);
    if (Supervised(i)) {
      g_task = i;
      return true;
    }
  }
  return false;
}

void Cycle() {
  kern_MutexLock(&g_mutex);
  if (g_pending == 0) {
    if (NextTask()) {
      g_pending = 1;
      sys_PostCallNoArgs(g_task, &sys_WdogProbe);
    }
  } else {
    const uint32_t handled = sys_TaskCurrentHandler(g_task);
    if (g_pending > WDOG_FATAL_CYCLES) SYS_FATAL(g_task, handled);
    if (g_pending > g_highest && g_task != TASK_BLUETOOTH_MAIN) {
      log_Error(WDOG_LOG_SLOW, HAL_HERE(), g_task, handled);
      g_highest = g_pending;
    }
    g_pending++;
  }
  kern_MutexUnlock(&g_mutex);
}

}  // namespace

void pers_SetWatchdogPeriod() { hal_Write32(BOARD_WATCHDOG, WDOG_KICK_VALUE); }

void sys_WdogTaskStart() {
  if (g_entry_timer != nullptr) SYS_FATAL(0, 0);
  pers_SetWatchdogPeriod();
  g_entry_timer = sys_TimerCreateFn(&pers_SetWatchdogPeriod);
  sys_TimerStartPeriodic(g_entry_timer, WDOG_PERIOD_MS);
}

void sys_WdogLoop() {
  sys_TimerDelete(&g_entry_timer);
  while (sys_NowMs() <= WDOG_QUIET_UPTIME_MS) {
    pers_SetWatchdogPeriod();
    sys_TaskDelayMs(WDOG_PERIOD_MS);
    hal_CpuRelax();
  }
  kern_MutexInit(&g_mutex);
  for (;;) {
    pers_SetWatchdogPeriod();
    Cycle();
    sys_TaskDelayMs(WDOG_PERIOD_MS);
    hal_CpuRelax();
  }
}

void sys_WdogProbe(void*) {
  kern_MutexLock(&g_mutex);
  g_pending = 0;
  kern_MutexUnlock(&g_mutex);
}

uint32_t sys_WdogProbeTask() { return g_task; }
uint32_t sys_WdogPendingCount() { return g_pending; }

void sys_WdogTestReset() {
  g_entry_timer = nullptr;
  g_task = 0;
  g_pending = 0;
  g_highest = 1;
}
