// Stack watch: the use of one stack, and the walk over the kernel's threads.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

// The wide count against a word-by-word one, over areas of a host stack's
// size at an 8-byte and a 4-byte boundary: the first non-zero word at the
// base, in the first, a middle or the last 64-byte block, at the very end,
// or none.
TEST(StackUse, WideCountEqualsTheWordByWordCount) {
  constexpr uint32_t kWords = 65536 + 2;
  std::vector<uint32_t> area(kWords + 2);
  const auto by_word = [](const uint32_t* w, uint32_t size) {
    uint32_t zero = 0;
    while (zero < size / 4 && w[zero] == 0) zero++;
    return size - size % 4 - zero * 4;
  };
  for (const uint32_t skew : {0u, 1u}) {
    const uint32_t* base = area.data() + ((reinterpret_cast<uintptr_t>(area.data()) & 7) == 0 ? skew : 1 - skew);
    const uint32_t at = static_cast<uint32_t>(base - area.data());
    for (const uint32_t size : {kWords * 4, kWords * 4 - 2, 260u, 64u, 62u, 4u, 0u}) {
      for (const int64_t first : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{15}, int64_t{16}, int64_t{17},
                                  int64_t{4099}, int64_t{size / 4} - 1}) {
        if (first >= int64_t{size / 4}) continue;
        std::fill(area.begin(), area.end(), 0u);
        if (first >= 0) area[at + first] = 0x00010000;
        area[at + size / 4 + (size % 4 != 0 ? 1 : 0)] = 7;  // beyond the area: never read as its own
        EXPECT_EQ(sys_StackUse(base, size), by_word(base, size)) << skew << " " << size << " " << first;
      }
    }
  }
}

using StackWatchTest = BootedTest;

// A deep call on one task raises that task's highest use; the host area is
// what it is measured against.
TEST_F(StackWatchTest, DeepCallOnATaskRaisesItsUse) {
  sys_StackWatchStart(STACK_WATCH_ROUND, 0x142E, TASK_PERS);
  static KernThread* pers;
  RunOnTask(TASK_PERS, [] { pers = kern_ThreadSelf(); });
  const auto highest = [] {
    for (uint32_t i = 0; i < STACK_WATCH_ROUND + 1; i++) sys_StackWatchStep();
    const StackWatchEntry* table = nullptr;
    uint32_t count = 0;
    sys_StackWatchTable(&table, &count);
    for (uint32_t i = 0; i < count; i++) {
      if (table[i].thread_id == kern_ThreadId(pers)) return table[i].highest;
    }
    return 0u;
  };
  const uint32_t before = highest();
  ASSERT_GT(before, 0u);
  constexpr uint32_t kDeep = 64 * 1024;
  RunOnTask(TASK_PERS, [] {
    volatile uint8_t frame[kDeep];
    for (uint32_t i = 0; i < kDeep; i += 512) frame[i] = 1;
    (void)frame[0];
  });
  const uint32_t after = highest();
  EXPECT_GE(after, before + kDeep / 2);
  uintptr_t base = 0;
  size_t size = 0;
  kern_ThreadStackArea(pers, &base, &size);
  EXPECT_LT(after, size);
}

// Between looks the pages below each thread's bound are kept inaccessible;
// the handler that opens them passes every other fault on, so an access to
// any other inaccessible page still ends the process.
TEST_F(StackWatchTest, OtherFaultsStillEndTheProcess) {
  sys_StackWatchStart(STACK_WATCH_ROUND, 0x142E, TASK_PERS);
  for (uint32_t i = 0; i < STACK_WATCH_ROUND + 1; i++) sys_StackWatchStep();
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* p = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  EXPECT_DEATH(*static_cast<volatile int*>(p) = 1, "");
  munmap(p, page);
}

// The pages the host never backed lie below every thread's first used word,
// so counting from above them gives the whole area's count.
TEST_F(StackWatchTest, UntouchedPagesAreBelowTheFirstUsedWord) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t skipped = 0;
  for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t)) {
    uintptr_t base = 0;
    size_t size = 0;
    kern_ThreadStackArea(t, &base, &size);
    const size_t skip = kern_ThreadStackUntouched(t);
    EXPECT_EQ(skip % page, 0u) << kern_ThreadName(t);
    ASSERT_LT(skip, size) << kern_ThreadName(t);
    const auto* b = reinterpret_cast<const unsigned char*>(base);
    EXPECT_EQ(sys_StackUse(b + skip, static_cast<uint32_t>(size - skip)), sys_StackUse(b, static_cast<uint32_t>(size)))
        << kern_ThreadName(t);
    skipped += skip;
  }
  // The host offers its page table here: some never-touched pages exist.
  EXPECT_GT(skipped, 0u);
}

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
