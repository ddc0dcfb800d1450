// Start-up: the application start routine, run once by the kernel's start
// before the scheduler, and the start-up thread that creates the 15 tasks and
// brings them up one at a time.
#pragma once

#include <cstdint>

void sys_AppStart();
void sys_StartTasks(uintptr_t arg);
// 1 once the start-up thread has released every task into its loop.
uint32_t sys_TasksReleased();
