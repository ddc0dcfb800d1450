// Stack watch: the use of one stack, and the walk over the kernel's threads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/msg.h"
#include "core/stack_watch.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "tests/core/boot_fixture.h"

namespace {

TEST(StackUse, CountsFromTheFirstNonZeroWordAboveTheBase) {
  struct Case {
    uint32_t size;
    int first_used_word;  // -1: all zero
    uint32_t use;
  };
  const Case cases[] = {
      {64, -1, 0}, {64, 0, 64}, {64, 3, 52}, {64, 15, 4}, {66, 3, 52}, {3, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t stack[17] = {};
    if (c.first_used_word >= 0) stack[c.first_used_word] = 1;  // zeros above it still count as used
    EXPECT_EQ(sys_StackUse(stack, c.size), c.use) << c.size << " " << c.first_used_word;
  }
}

using StackWatchTest = BootedTest;

TEST_F(StackWatchTest, StepsThroughTheThreadsInCreationOrderAndStartsAgain) {
  std::vector<KernThread*> threads;
  for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t)) threads.push_back(t);
  ASSERT_GE(threads.size(), SYS_TASK_COUNT);
  ASSERT_LT(threads.size(), STACK_WATCH_ROUND);

  // The PERS task's start has started the watch with its event 0x142E; a
  // start again takes a new table and keeps that timer.
  constexpr uint16_t kEvent = 0x142E;
  sys_StackWatchStart(STACK_WATCH_ROUND, kEvent, TASK_PERS);
  const StackWatchEntry* table = nullptr;
  uint32_t count = 0;
  for (size_t i = 0; i < threads.size() + 1; i++) sys_StackWatchStep();
  sys_StackWatchTable(&table, &count);
  ASSERT_EQ(count, STACK_WATCH_ROUND);
  for (size_t i = 0; i < threads.size(); i++) {
    uintptr_t base = 0;
    size_t size = 0;
    kern_ThreadStackArea(threads[i], &base, &size);
    EXPECT_EQ(table[i].thread_id, kern_ThreadId(threads[i])) << i;
    EXPECT_STREQ(table[i].name, kern_ThreadName(threads[i])) << i;
    EXPECT_EQ(table[i].size, size) << i;
    EXPECT_GT(table[i].highest, 0u) << i << ": every thread has run";
    EXPECT_LT(table[i].highest, size) << i;
  }
  EXPECT_EQ(table[threads.size()].thread_id, 0u) << "after the last thread the walk starts again at the first";

  // Each step restarts the event timer with 1 s: the event reaches the task.
  tk::RunFor(1010);
  bool seen = false;
  for (uint32_t age = 0; const MsgHistoryEntry* h = sys_MsgHistoryAt(age); age++) {
    seen |= h->queue == sys_TaskQueue(TASK_PERS) && h->handler == kEvent;
  }
  EXPECT_TRUE(seen);

  sys_StackWatchReset();
  EXPECT_EQ(table[0].highest, 0u);
  EXPECT_EQ(table[0].thread_id, 0u);
}

}  // namespace
