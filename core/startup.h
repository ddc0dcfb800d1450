// Start-up: the application start routine, run once by the kernel's start
// before the scheduler, and the start-up thread that creates the 15 tasks and
// brings them up one at a time.
//
// sys_AppStart brings up the core services, reads the boot hand-over
// (boot_params.h), decides between a cold and a warm start, and creates the
// start-up thread (priority 30, below every task) on one heap block of
// SYS_STARTUP_BLOCK_BYTES: its stack and its handle.
//
// The start-up thread resumes the tasks in table order and waits until each
// has run its entry function in its own thread, kicking the watchdog after
// each. DATABASE and FILESYSTEM release themselves at the end of their entries
// and serve deferred calls while the later tasks start. Then either:
// - a crash record from the previous run is pending: the error screen (unless
//   the codeplug says not to) and the shutdown loop; no task is released; or
// - with the scheduler locked, the persistent variables are committed, every
//   task is released in index order, the file system's background work is
//   started, and a 100 ms timer deletes the start-up thread and frees its block.
#pragma once

#include <cstdint>

#include "core/task.h"

constexpr int SYS_STARTUP_PRIORITY = 30;
constexpr uint32_t SYS_STARTUP_STACK_BYTES = 8704;
// The stack, the thread handle and the target's 244-byte kernel thread record.
constexpr uint32_t SYS_STARTUP_BLOCK_BYTES = 8952;
constexpr uint32_t SYS_STARTUP_CLEANUP_MS = 100;
constexpr uint32_t SYS_CRASH_SCREEN_FIELD = 0x12200;  // instance 1: 0 shows the error screen

// The application start routine, sys_AppStart, is the composition root's
// start-up call list (core/upcalls.h); it ends with sys_StartupThreadCreate.
// Last step of sys_AppStart: creates the start-up thread on its heap block.
void sys_StartupThreadCreate();
// Step 4 of sys_AppStart: parses the hand-over and decides the start. Cold
// when the tagged layout hands over mode 'H', else by the warm-start marker
// (1 warm; 0 or any other value cold). A cold start clears the crash record
// and sets the marker to 1. Returns 1 for a cold start.
uint32_t sys_BootDecideStart();
void sys_StartTasks(uintptr_t block);
void sys_StartupThreadCleanup();

// 1 once the start-up thread has released every task into its loop.
uint32_t sys_TasksReleased();
// 1 once the start-up thread has taken the crash path instead.
uint32_t sys_StartupCrashPath();

// Message handler of each ring task, or the loop of a task without a ring
// (exactly one is set). The composition root's table of them, g_TaskBodies,
// and the steps the start-up thread runs of the layers above core are
// declared in core/upcalls.h.
struct TaskBody {
  MsgHandler handler;
  TaskLoopFn loop;
};
