// PERIODIC_INDICATOR task: battery measurement and indication, a 50 ms loop.
//
// Not built yet: the task and the battery gauge's calls are stand-ins with
// their final names (the gauge answers from what a test sets).
#pragma once

void io_PeriodicTaskStart();
void io_PeriodicLoop();

// Battery gauge: true when the battery voltage lies in its range; the
// transmitter supervision tells it when the transmitter is busy.
bool io_BatteryInRange();
void io_BatterySetBusy(bool busy);

// Test view of the stand-ins.
void io_BatteryTestSet(bool in_range);
bool io_BatteryTestBusy();
void io_BatteryTestReset();
