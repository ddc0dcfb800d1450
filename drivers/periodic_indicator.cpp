#include "drivers/periodic_indicator.h"

#include "core/task.h"
#include "platform/hal/hal.h"

void io_PeriodicTaskStart() { PLACEHOLDER("io_PeriodicTaskStart"); }

void io_PeriodicLoop() {
  PLACEHOLDER("io_PeriodicLoop");
  for (;;) {
    hal_CpuRelax();
    sys_TaskDelayMs(50);
  }
}
