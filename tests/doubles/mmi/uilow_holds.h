// Holds on the UI low task's signals, for the tests that play them: while
// the start is held the task entry sends no start event (a test of the PERS
// start-up that posts its own 0x1D4F); while the sync is held each 0x8811 is
// counted and not answered (the test sends the engine its 0x8408 when it
// wants it). They go in through the task's signals hook; with neither held
// the task's own signals are back.
#pragma once

#include <cstdint>

void mmi_UilowTestHoldStart(bool hold);
// Also starts the count of 0x8811 heard again.
void mmi_UilowTestHoldSync(bool hold);
uint32_t mmi_UilowSyncHeard();
