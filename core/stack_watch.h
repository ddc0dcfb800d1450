// Stack watch: how much of each kernel thread's stack has been used.
//
// Stacks are zero before use and grow downwards, so the use of a stack is its
// size (rounded down to a multiple of 4) less 4 bytes for each zero word
// counted from its base (lowest address) up to the first non-zero word.
//
// One kernel thread is measured per step, in the kernel's creation order,
// starting again from the first after the last thread or after 20 threads;
// each table entry keeps the highest use seen for its position. The steps are
// driven by an event timer: sys_StackWatchStart sends the first event after
// 8 s, each step restarts it with 1 s, and the handlers of the tasks that
// receive the event call sys_StackWatchStep.
//
// The table is a heap block owned by this module; sys_StackWatchTable lends it
// to the test console, which must not keep it past its command.
#pragma once

#include <cstdint>

constexpr uint32_t STACK_WATCH_ROUND = 20;  // threads measured before starting again
constexpr uint32_t STACK_WATCH_FIRST_MS = 8000;
constexpr uint32_t STACK_WATCH_STEP_MS = 1000;

struct StackWatchEntry {
  uint32_t highest;     // bytes
  uint32_t size;        // bytes
  uint32_t thread_id;   // the kernel's thread id
  const char* name;
};

void sys_StackWatchStart(uint32_t entries, uint16_t event_id, uint32_t task);
void sys_StackWatchStep();
void sys_StackWatchReset();
void sys_StackWatchTable(const StackWatchEntry** table, uint32_t* count);
// The use of one stack area by the rule above.
uint32_t sys_StackUse(const void* base, uint32_t size);
