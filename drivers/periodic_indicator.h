// PERIODIC_INDICATOR task (task 13, no message ring): every 50 ms the volume
// knob poll, the LED blink engine and test step, and the battery gauge.
#pragma once

#include "drivers/battery_gauge.h"

constexpr uint32_t IO_PERIODIC_MS = 50;

void io_PeriodicTaskStart();
void io_PeriodicLoop();
// One pass of the loop (without its delay).
void io_PeriodicPass();
