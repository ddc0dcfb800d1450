// Microsecond call-backs: the busy-wait path, the timer 2 path, ordering, the
// full table, the free-entry markers and the long-dispatch reports.
#include <gtest/gtest.h>

#include <vector>

#include "core/task.h"
#include "core/time_base.h"
#include "core/us_callback.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/testkit/testkit.h"

namespace {

struct Call {
  uint32_t arg;
  uint64_t at;       // counts
  uint32_t context;
};
std::vector<Call> g_runs;

class UsCallbackTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    sys_ClockInit();
    sys_UsCallbackInit();
    g_runs.clear();
  }
  void TearDown() override {
    EXPECT_EQ(tk::LogCount(US_LOG_LIST), 0u) << "the lists stayed consistent";
    tk::MachineTest::TearDown();
  }
};


void UsRecord(uint32_t arg) { g_runs.push_back({arg, sys_TimerTicksNow(), sys_CurrentContextId()}); }

bool Timer2Running() { return (hal_Read32(BOARD_TIMER2_CONTROL) & BOARD_TIMER_ENABLE) != 0; }

TEST_F(UsCallbackTest, DueWithin300UsRunsAtOnceAfterABusyWaitToItsDeadline) {
  for (uint64_t us : {0u, 1u, 200u, 300u}) {
    g_runs.clear();
    const uint64_t deadline = sys_TimerTicksNow() + sys_UsToCounts(us);
    ASSERT_EQ(sys_CallAfterUsArg(us, 7, UsRecord), 0u);
    ASSERT_EQ(g_runs.size(), 1u) << us;
    EXPECT_EQ(g_runs[0].at, deadline) << us;
    EXPECT_EQ(g_runs[0].context, SYS_CONTEXT_US_CALLBACK) << us;
    EXPECT_FALSE(Timer2Running()) << us;
  }
  EXPECT_EQ(sys_UsCallbackDueHead(), US_CALLBACK_END);
  EXPECT_EQ(sys_ContextCellGet(), SYS_CONTEXT_NONE);
}

TEST_F(UsCallbackTest, LaterEntryRunsFromTimer2AtItsDeadline) {
  const uint64_t deadline = sys_TimerTicksNow() + sys_UsToCounts(1000);
  ASSERT_EQ(sys_CallAfterUsArg(1000, 9, UsRecord), 0u);
  EXPECT_TRUE(g_runs.empty());
  EXPECT_TRUE(Timer2Running());
  EXPECT_EQ(hal_Read32(BOARD_TIMER2_COUNTER), sys_UsToCounts(1000) - sys_UsToCounts(100)) << "time left less 100 us";
  tk::RunFor(2);
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0].arg, 9u);
  EXPECT_EQ(g_runs[0].at, deadline);
  EXPECT_EQ(g_runs[0].context, SYS_CONTEXT_US_CALLBACK);
  EXPECT_EQ(sys_ContextCellGet(), SYS_CONTEXT_NONE);
}

void InsertAnother(uint32_t arg) {
  UsRecord(arg);
  sys_CallAfterUsArg(0, arg + 100, UsRecord);  // inside the dispatch: picked up by it, not nested
}

TEST_F(UsCallbackTest, EntriesRunInDeadlineOrderEqualDeadlinesInQueueOrder) {
  ASSERT_EQ(sys_CallAfterUsArg(5000, 1, UsRecord), 0u);
  ASSERT_EQ(sys_CallAfterUsArg(3000, 2, InsertAnother), 0u);
  ASSERT_EQ(sys_CallAfterUsArg(5000, 3, UsRecord), 0u);
  tk::RunFor(10);
  std::vector<uint32_t> order;
  for (const Call& r : g_runs) order.push_back(r.arg);
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 102, 1, 3}));
  EXPECT_EQ(tk::LogCount(US_LOG_NESTING), 0u);
}

TEST_F(UsCallbackTest, FifteenthIsRefusedAndTheQueuedOnesStillRun) {
  for (uint32_t i = 0; i < US_CALLBACK_ENTRIES; i++) ASSERT_EQ(sys_CallAfterUsArg(2000 + i, i, UsRecord), 0u) << i;
  EXPECT_NE(sys_CallAfterUsArg(500, 99, UsRecord), 0u);
  EXPECT_TRUE(Timer2Running()) << "a refusal leaves the queued entries their timer";
  tk::RunFor(5);
  EXPECT_EQ(g_runs.size(), US_CALLBACK_ENTRIES);
  const UsCallbackEntry* table = sys_UsCallbackTable();
  for (uint32_t i = 0; i < US_CALLBACK_ENTRIES; i++) {
    EXPECT_EQ(table[i].arg, US_CALLBACK_MARK_RUN) << i;
    EXPECT_EQ(table[i].deadline, US_CALLBACK_FREE_DEADLINE) << i;
  }
}

TEST_F(UsCallbackTest, CallingAFreeEntryStopsWithItsMarker) {
  const UsCallbackEntry& e = sys_UsCallbackTable()[0];
  EXPECT_EQ(e.arg, US_CALLBACK_MARK_INIT);
  EXPECT_FATAL(e.fn(e.arg), US_CALLBACK_MARK_INIT, 0u);
}

void Slow(uint32_t) { sys_BusyWaitUs(5000); }

TEST_F(UsCallbackTest, LongDelayAndLongDispatchAreLogged) {
  ASSERT_EQ(sys_CallAfterUsArg(20'000'000, 1, UsRecord), 0u);  // above 0xFFFFFE counts
  EXPECT_EQ(tk::LogCount(US_LOG_DELAY_LONG), 1u);
  EXPECT_EQ(hal_Read32(BOARD_TIMER2_COUNTER), BOARD_TIMER_MAX);
  sys_UsCallbacksReset();
  sys_UsCallbackInit();

  ASSERT_EQ(sys_CallAfterUsArg(0, 0, Slow), 0u);  // the list runs empty
  EXPECT_EQ(tk::LogCount(US_LOG_LONG_EMPTY), 1u);
  ASSERT_EQ(sys_CallAfterUsArg(10'000, 1, UsRecord), 0u);
  ASSERT_EQ(sys_CallAfterUsArg(0, 0, Slow), 0u);  // stops on the future entry
  EXPECT_EQ(tk::LogCount(US_LOG_LONG_FUTURE), 1u);
  tk::RunFor(20);
  EXPECT_EQ(g_runs.size(), 1u);
}

}  // namespace
