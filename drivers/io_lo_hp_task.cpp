#include "drivers/io_lo_hp_task.h"

#include "core/sw_timer.h"
#include "core/task.h"
#include "platform/hal/hal.h"

void io_IoLoHpTaskStart() { PLACEHOLDER("io_IoLoHpTaskStart"); }

// Until the IO polling exists the loop runs only its core step: releasing
// the software timers deleted since the last pass.
void io_IoLoHpLoop() {
  PLACEHOLDER("io_IoLoHpLoop");
  for (;;) {
    sys_TimerFreeDeleted();
    sys_TaskDelayMs(50);
    hal_CpuRelax();
  }
}
