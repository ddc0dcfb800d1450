// Test support only. On the board every start finds the firmware's statics
// fresh (the reset entry copies the initialised data and clears the rest);
// tests that boot the firmware several times in one process put the state of
// these modules back to those values before each boot.
#pragma once

void sys_RebootTestReset();
void sys_WdogTestReset();
void sys_StackWatchTestReset();
// Defined in pers/: the relayed mode state and the timed switch.
void pers_RelaySwitchTestReset();
