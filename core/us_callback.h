// Microsecond call-backs: a short list of functions run at a given delay in
// microseconds, from timer 2's interrupt or by a busy-wait.
//
// A fixed table of US_CALLBACK_ENTRIES entries is threaded by two lists: the
// due list, ordered by deadline (equal deadlines keep their order), and the
// free list. A free entry holds the deadline all ones, a function that stops
// the system with its argument, and a marker argument (US_CALLBACK_MARK_INIT
// after initialisation, US_CALLBACK_MARK_RUN once the entry has run), so a
// call through a stale entry names how it got there.
//
// Dispatch: an entry due within 300 us is unlinked, freed, busy-waited to its
// exact deadline and called; a later head programs timer 2 with its time left
// less 100 us, and the timer's deferred interrupt handler dispatches again.
// Call-backs run with the scheduler locked and the current-context cell at 20
// (SYS_CONTEXT_US_CALLBACK): they must not block and may only post.
//
// Invariants (checked before and after every insert and call, each breach
// logged with US_LOG_LIST): every entry on exactly one list, no free-marked
// entry on the due list, deadlines in order. A nesting counter keeps the
// dispatcher from running inside itself.
#pragma once

#include <cstdint>

constexpr uint32_t US_CALLBACK_ENTRIES = 14;
constexpr uint16_t US_CALLBACK_END = 0xFFFF;
constexpr uint32_t US_CALLBACK_MARK_INIT = 0x01DFACED;
constexpr uint32_t US_CALLBACK_MARK_RUN = 0x0551F1ED;
constexpr uint64_t US_CALLBACK_FREE_DEADLINE = UINT64_MAX;
constexpr uint32_t US_CALLBACK_VECTOR = 9;  // timer 2

using UsCallbackFn = void (*)(uint32_t arg);
using UsCallbackPlainFn = void (*)();

struct UsCallbackEntry {
  uint64_t deadline;        // counts
  uint32_t arg;
  UsCallbackFn fn;          // the arg form, or the stop function of a free entry
  UsCallbackPlainFn plain;  // set instead of fn by sys_CallAfterUs
  uint16_t next;            // index of the next entry on its list, US_CALLBACK_END ends it
};

// Log line codes.
enum : uint32_t {
  US_LOG_LIST = 150,               // the lists are inconsistent (what, index)
  US_LOG_NESTING = 210,            // dispatcher entered with the nesting counter not 1 (counter, 0)
  US_LOG_LONG_EMPTY = 240,         // a dispatch that ran the list empty took over 4200 us (counts, 0)
  US_LOG_LONG_FUTURE = 253,        // a dispatch that stopped on a future entry took over 4200 us (counts, 0)
  US_LOG_DSR_NESTED = 260,         // timer 2's deferred handler found the counter not 0
  US_LOG_DSR_LEFT = 267,           // ... and left it not 0
  US_LOG_DELAY_LONG = 287,         // a delay of more than 0xFFFFFE counts (counts, 0)
};

// At start (before the scheduler): the table in its free state and timer 2's
// interrupt attached.
void sys_UsCallbackInit();
// 0 when queued, 1 when all entries are in use (nothing changes then).
uint32_t sys_CallAfterUsArg(uint64_t us, uint32_t arg, UsCallbackFn fn);
uint32_t sys_CallAfterUs(uint64_t us, UsCallbackPlainFn fn);
void sys_UsCallbackDispatch();
// Before a restart: timer 2 stopped, both lists emptied, the table cleared.
void sys_UsCallbacksReset();

// Diagnostics: the table (US_CALLBACK_ENTRIES entries) and the due list's head.
const UsCallbackEntry* sys_UsCallbackTable();
uint16_t sys_UsCallbackDueHead();
