#include "drivers/io_lo_hp_task.h"

#include "core/task.h"
#include "platform/hal/hal.h"

void io_IoLoHpTaskStart() { PLACEHOLDER("io_IoLoHpTaskStart"); }

void io_IoLoHpLoop() {
  PLACEHOLDER("io_IoLoHpLoop");
  for (;;) {
    hal_CpuRelax();
    sys_TaskDelayMs(50);
  }
}
