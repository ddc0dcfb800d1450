#include "drivers/periodic_indicator.h"

#include "core/task.h"
#include "drivers/leds.h"
#include "drivers/upcalls.h"
#include "drivers/volume_knob.h"
#include "platform/hal/hal.h"

void io_PeriodicTaskStart() {
  io_LedInit();
  (void)io_VolumeLevel();
  io_BatteryInit(iotxrx_FpgaStatus2Is2);
}

void io_PeriodicPass() {
  io_VolumePoll();
  io_LedService();
  io_LedTestStep();
  io_BatteryMeasure();
}

void io_PeriodicLoop() {
  for (;;) {
    io_PeriodicPass();
    sys_TaskDelayMs(IO_PERIODIC_MS);
    hal_CpuRelax();
  }
}
