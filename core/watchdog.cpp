#include "core/watchdog.h"

#include "core/task.h"
#include "platform/hal/hal.h"

void sys_WdogTaskStart() { PLACEHOLDER("sys_WdogTaskStart"); }

void sys_WdogLoop() {
  PLACEHOLDER("sys_WdogLoop");
  for (;;) {
    hal_CpuRelax();
    sys_TaskDelayMs(50);
  }
}
