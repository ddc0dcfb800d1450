#include "drivers/periodic_indicator.h"

#include "core/task.h"
#include "platform/hal/hal.h"

namespace {
bool g_in_range = true;
bool g_busy;
}  // namespace

void io_PeriodicTaskStart() { PLACEHOLDER("io_PeriodicTaskStart"); }

void io_PeriodicLoop() {
  PLACEHOLDER("io_PeriodicLoop");
  for (;;) {
    hal_CpuRelax();
    sys_TaskDelayMs(50);
  }
}

bool io_BatteryInRange() {
  PLACEHOLDER("io_BatteryInRange");
  return g_in_range;
}

void io_BatterySetBusy(bool busy) {
  PLACEHOLDER("io_BatterySetBusy");
  g_busy = busy;
}

void io_BatteryTestSet(bool in_range) { g_in_range = in_range; }
bool io_BatteryTestBusy() { return g_busy; }
void io_BatteryTestReset() {
  g_in_range = true;
  g_busy = false;
}
