// WDOG task: hardware watchdog kick and supervision of the tasks.
#pragma once

void sys_WdogTaskStart();
void sys_WdogLoop();
