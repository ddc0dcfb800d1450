// PERIODIC_INDICATOR task: battery measurement and indication, a 50 ms loop.
#pragma once

void io_PeriodicTaskStart();
void io_PeriodicLoop();
