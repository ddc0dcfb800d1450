// Software timers on kernel alarms.
//
// A timer is a heap object (sys_Malloc) with its own kernel alarm on the
// real-time clock counter (10 ms ticks). Started with ms milliseconds it fires
// at kernel tick now + 1 + sys_MsToTicks(ms): never early, whatever the phase
// of the current tick. On expiry it runs one of six actions (its kind) in
// timer context: the current-context cell holds 19 and the action starts a
// new causal sequence, so what it posts is traced to the timer.
//
//   kind  created by                      on expiry
//   0     sys_TimerCreateEvent(Self)      sys_SendEvent(task, id, 0)
//   1     sys_TimerCreateFn               fn()
//   2     sys_TimerCreate                 fn()
//   3     sys_TimerCreateSelf             fn(timer)
//   4     sys_TimerCreateArgChecked       fn(pointer to a copy of the 32-bit argument)
//   5     sys_TimerCreateArg              fn(pointer to a copy of the 32-bit argument)
//
// Ownership: the creator owns the timer and ends it with sys_TimerDelete,
// which clears the caller's handle and moves the timer to the deleted list;
// its memory is released later by sys_TimerFreeDeleted (the IO_LO_HP loop and
// the pre-restart sequence), so an expiry already under way never touches
// freed memory.
//
// Invariants: marker SW_TIMER_VALID while the timer may be used, SW_TIMER_DEAD
// once deleted; every live timer is on the timer list, every deleted one on
// the deleted list; the running count equals the timers in state running.
// Both lists and the counts change only under the scheduler lock. Expiry runs
// in the kernel's deferred tick processing, where an action must not block.
#pragma once

#include <cstdint>

#include "platform/kernel/kernel.h"

constexpr uint8_t SW_TIMER_VALID = 0xF3;
constexpr uint8_t SW_TIMER_DEAD = 12;

enum SwTimerState : uint32_t {
  SW_TIMER_STOPPED = 0,
  SW_TIMER_RUNNING = 1,
  SW_TIMER_EXPIRED = 2,  // a one-shot timer after its expiry
};

enum SwTimerKind : uint32_t {
  SW_TIMER_EVENT = 0,
  SW_TIMER_FN = 1,
  SW_TIMER_FN_CHECKED = 2,
  SW_TIMER_SELF = 3,
  SW_TIMER_ARG_CHECKED = 4,
  SW_TIMER_ARG = 5,
};

struct SwTimer;
using SwTimerFn = void (*)();
using SwTimerSelfFn = void (*)(SwTimer* timer);
using SwTimerArgFn = void (*)(uint32_t* arg);  // a copy, valid during the call

struct SwTimer {
  uint8_t marker;        // SW_TIMER_VALID or SW_TIMER_DEAD
  uint32_t state;        // SwTimerState
  uint8_t one_shot;      // 1 for a one-shot start, 0 for periodic
  KernAlarm* alarm;      // handle of the alarm below
  KernAlarm alarm_obj;
  uint32_t kind;         // SwTimerKind
  uint32_t creator;      // code word of the creating call
  uint32_t starter;      // code word of the last start, 0 until started
  uint32_t target;       // kind 0: the task index; kinds 4, 5: the argument
  uint16_t event_id;     // kind 0
  union {
    SwTimerFn plain;     // kinds 1, 2
    SwTimerSelfFn self;  // kind 3
    SwTimerArgFn arg;    // kinds 4, 5
  } fn;
  SwTimer* next;
};

// Log line codes.
enum : uint32_t {
  TIMER_LOG_STOP_ALL_LEFT = 239,    // running count not 0 after stopping all (count, 0)
  TIMER_LOG_CREATE_FN2 = 309,       // kind 2 function outside code (creator, 0)
  TIMER_LOG_CREATE_FN1 = 319,       // kind 1 function outside code (creator, 0)
  TIMER_LOG_CREATE_ARG = 386,       // kind 4 function outside code (creator, 0)
  TIMER_LOG_STOP_NULL = 411,
  TIMER_LOG_STOP_BAD = 418,         // (creator, starter)
  TIMER_LOG_RUNNING_UNDERFLOW = 426,
  TIMER_LOG_DELETE_NULL = 451,
  TIMER_LOG_DELETE_BAD = 463,       // (creator, starter)
  TIMER_LOG_REMAINING_NULL = 586,
  TIMER_LOG_REMAINING_BAD = 595,    // (creator, starter)
  TIMER_LOG_RUNNING_NULL = 656,
  TIMER_LOG_RUNNING_BAD = 664,      // (creator, starter)
  TIMER_LOG_BAD_KIND = 738,         // (creator, starter)
  TIMER_LOG_DELETED_LEFT = 762,     // deleted count not 0 after freeing (count, 0)
};

void sys_TimerServiceInit();

SwTimer* sys_TimerCreateEvent(uint16_t id, uint32_t task);
SwTimer* sys_TimerCreateEventSelf(uint16_t id);  // fatal (0, 0) in timer context
SwTimer* sys_TimerCreateFn(SwTimerFn fn);
SwTimer* sys_TimerCreate(SwTimerFn fn);
SwTimer* sys_TimerCreateSelf(SwTimerSelfFn fn);
SwTimer* sys_TimerCreateArgChecked(SwTimerArgFn fn, uint32_t arg);
SwTimer* sys_TimerCreateArg(SwTimerArgFn fn, uint32_t arg);

// Fatal (0, 0) for a null or invalid timer. Restarting a running timer moves
// its expiry and leaves the running count alone.
void sys_TimerStart(SwTimer* timer, uint32_t ms);
void sys_TimerStartPeriodic(SwTimer* timer, uint32_t ms);
uint32_t sys_TimerStop(SwTimer* timer);  // 1 when it was running
void sys_TimerDelete(SwTimer** handle);  // fatal (0, 0) for a null handle pointer
void sys_TimerFreeDeleted();
uint32_t sys_TimerRemainingMs(SwTimer* timer);
uint32_t sys_TimerIsValid(const SwTimer* timer);
uint32_t sys_TimerIsRunning(SwTimer* timer);
// Null-safe forms for timers made on first use: a null or deleted timer is
// not running, stopping it does nothing, and the cell gets a new timer when
// it holds none (or a deleted one).
bool sys_TimerActive(SwTimer* timer);
void sys_TimerStopIfActive(SwTimer* timer);
SwTimer* sys_TimerEnsureFn(SwTimer** cell, SwTimerFn fn);
void sys_TimerStopAll();
void sys_TimersShutdown();  // stop all and free the deleted ones, before a restart

// The kernel alarm call-back (data: the timer).
void sys_TimerExpire(KernAlarm* alarm, uintptr_t data);

// Counts for diagnostics and tests: live timers, deleted ones awaiting
// release, running ones.
uint32_t sys_TimerCount();
uint32_t sys_TimerDeletedCount();
uint32_t sys_TimerRunningCount();
// The running count as the word that holds it, for the crash dump's copy.
const uint32_t* sys_TimerRunningWord();
