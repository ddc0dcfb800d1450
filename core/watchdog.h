// WDOG task: reloads the hardware watchdog and supervises the tasks.
//
// The hardware watchdog resets the board 1.6 s after its last reload. The
// WDOG task (task 0, priority 2, above every other task) reloads it every
// 500 ms; while the tasks start, a periodic timer does it instead. From 10 s
// of uptime on it also probes, one per cycle and in turn, each task with a
// ring other than DATABASE, FILESYSTEM and FS_CLIENT: it posts a small
// deferred call and moves on only when the task has run it.
//
// Supervision state: the task being probed, the probe's pending count (0
// when answered, 1 when posted, +1 per unanswered cycle) and the highest
// count reported so far (initially 1). The pending count is shared with the
// probed task and changes only under the supervision mutex.
//
// A probe pending for 60 cycles (30 s) stops the system with (task index,
// what the task is handling: the function of its current deferred call as a
// code word, or its current message id); a new record delay is logged with
// WDOG_LOG_SLOW, except for BLUETOOTH_MAIN, whose delays are only stopped.
#pragma once

#include <cstdint>

constexpr uint32_t WDOG_KICK_VALUE = 0x190000;  // 1,638,400 prescaler counts: 1.6 s
constexpr uint32_t WDOG_PERIOD_MS = 500;
constexpr uint32_t WDOG_QUIET_UPTIME_MS = 9999;  // no probes while the uptime is at most this
constexpr uint32_t WDOG_FATAL_CYCLES = 59;       // a pending count above this stops the system

// Log line codes.
enum : uint32_t {
  WDOG_LOG_NO_TASK = 124,  // the probe search came back to where it started
  WDOG_LOG_SLOW = 168,     // (task index, handled function or message id)
};

// The kick: writes WDOG_KICK_VALUE into the watchdog register. Called by the
// WDOG task, the start-up after each task, the shutdown loop, the fatal
// routine and the periodic work of the HAL and IO_LO_HP tasks.
void pers_SetWatchdogPeriod();

void sys_WdogTaskStart();  // entry of task 0: fatal (0, 0) when the entry timer exists
void sys_WdogLoop();       // never returns
void sys_WdogProbe(void* unused);  // the probe, as a deferred call in the probed task

// Diagnostics and tests: the task being probed and the probe's pending count.
uint32_t sys_WdogProbeTask();
uint32_t sys_WdogPendingCount();
