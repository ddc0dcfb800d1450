// Time base: the count read from timer 1 and the tick, the conversions with
// their rounding, and the busy-wait.
#include <gtest/gtest.h>

#include <vector>

#include "core/time_base.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/testkit/testkit.h"

namespace {

using TimeBaseTest = tk::MachineTest;

using u128 = unsigned __int128;

// n x num / den to the nearest, ties up, saturated: the exact reference.
uint64_t Nearest(uint64_t n, uint64_t num, uint64_t den) {
  const u128 r = (static_cast<u128>(n) * num * 2 + den) / (2 * static_cast<u128>(den));
  return r > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(r);
}

TEST(TimeConversions, RoundToNearestWithTiesUp) {
  struct Case {
    const char* name;
    uint64_t (*fn)(uint64_t);
    uint64_t in;
    uint64_t out;
  };
  const Case cases[] = {
      {"MsToTicksRound", sys_MsToTicksRound, 4, 0},   {"MsToTicksRound", sys_MsToTicksRound, 5, 1},
      {"MsToTicksRound", sys_MsToTicksRound, 14, 1},  {"MsToTicksRound", sys_MsToTicksRound, 15, 2},
      {"MsToTicks", sys_MsToTicks, 0, 1},             {"MsToTicks", sys_MsToTicks, 1, 1},
      {"MsToTicks", sys_MsToTicks, 10, 1},            {"MsToTicks", sys_MsToTicks, 11, 2},
      {"MsToTicks", sys_MsToTicks, 25, 3},            {"TicksToMs", sys_TicksToMs, 3, 30},
      {"CountsToMs", sys_CountsToMs, 511, 0},         {"CountsToMs", sys_CountsToMs, 512, 1},
      {"CountsToMs", sys_CountsToMs, 1536, 2},        {"CountsToUs", sys_CountsToUs, 64, 63},  // 62.5
      {"CountsToUs", sys_CountsToUs, 1024, 1000},     {"UsToCounts", sys_UsToCounts, 62, 63},  // 63.488
      {"UsToCounts", sys_UsToCounts, 1000, 1024},     {"MsToCounts", sys_MsToCounts, 3, 3072},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.name << "(" << c.in << ")";
}

TEST(TimeConversions, MatchExactArithmeticOverTheWhole64BitRange) {
  std::vector<uint64_t> values = {0, 1, 124, 125, 127, 128, 1023, 1024, UINT64_MAX / 1024, UINT64_MAX / 128,
                                  UINT64_MAX - 1, UINT64_MAX};
  for (uint64_t v = 3; v < UINT64_MAX / 7; v = v * 7 + 5) values.push_back(v);
  for (uint64_t v : values) {
    EXPECT_EQ(sys_UsToCounts(v), Nearest(v, 128, 125)) << v;
    EXPECT_EQ(sys_CountsToUs(v), Nearest(v, 125, 128)) << v;
    EXPECT_EQ(sys_CountsToMs(v), Nearest(v, 1, 1024)) << v;
    EXPECT_EQ(sys_MsToTicksRound(v), Nearest(v, 1, 10)) << v;
    EXPECT_EQ(sys_MsToCounts(v), Nearest(v, 1024, 1)) << v;
    EXPECT_EQ(sys_MsToTicks(v), v == 0 ? 1 : v / 10 + (v % 10 != 0)) << v;
  }
}

// Timer 1 holds `counter`, the tick may be pending, interrupts are masked so
// nothing moves while the count is read.
TEST_F(TimeBaseTest, CountCombinesTickCounterAndPendingTick) {
  EXPECT_EQ(sys_TimerTicksNow(), 1u) << "free-running since reset: 0x1000000 - 0xFFFFFF";
  sys_ClockInit();
  const uint64_t base = 1;  // the counts taken over from the free-running timer
  struct Case {
    uint32_t counter;
    bool pending;
    uint64_t want;
  };
  const Case cases[] = {
      {0x27FF, false, base + 1},
      {0x0000, false, base + 0x2800},
      {0x2800, false, base},                     // not above 0x2800: still the running clock
      {0x1401, true, base + 0x13FF + 0x2800},    // reloaded, the tick not counted yet
      {0x27FF, true, base + 1 + 0x2800},
      {0x1400, true, base + 0x1400},             // low counter: the reload came after the read
      {0x0003, true, base + 0x27FD},
      {0x2801, false, 0x1000000 - 0x2801},       // above 0x2800: the clock is not set up
      {0xFFFFFF, true, 1},
  };
  const uint32_t level = kern_InterruptDisable();
  for (const Case& c : cases) {
    hal_Write32(BOARD_TIMER1_COUNTER, c.counter);
    if (c.pending) kern_IrqRaise(SYS_TICK_VECTOR);
    EXPECT_EQ(sys_TimerTicksNow(), c.want) << std::hex << c.counter << " pending " << c.pending;
    kern_IrqClearBits(SYS_TICK_PENDING_BIT);
  }
  kern_InterruptRestore(level);
}

TEST_F(TimeBaseTest, CountNeverStepsBackAcrossAReloadWithInterruptsMasked) {
  sys_ClockInit();
  const uint32_t level = kern_InterruptDisable();
  uint64_t last = sys_TimerTicksNow();
  bool saw_pending = false;
  for (uint32_t i = 0; i < SYS_COUNTS_PER_TICK + 100; i++) {
    hal_CpuRelax();  // one count
    const uint64_t now = sys_TimerTicksNow();
    ASSERT_EQ(now, last + 1) << "count " << i;
    last = now;
    saw_pending |= (hal_Read32(BOARD_IRQ_PENDING) & SYS_TICK_PENDING_BIT) != 0;
  }
  EXPECT_TRUE(saw_pending) << "the reload was taken while the tick was held pending";
  const KernTick ticks = kern_RtcTicks();
  kern_InterruptRestore(level);  // the tick interrupt is taken now
  EXPECT_EQ(kern_RtcTicks(), ticks + 1);
  EXPECT_EQ(sys_TimerTicksNow(), last);
  EXPECT_EQ(hal_Read32(BOARD_IRQ_PENDING) & SYS_TICK_PENDING_BIT, 0u);
}

TEST_F(TimeBaseTest, BusyWaitReachesItsEndAndLogsOnlyWaitsOverOneTick) {
  sys_ClockInit();
  for (uint64_t us : {9999u, 10000u}) {  // 10239 and 10240 counts
    tk::ClearLogs();
    const uint64_t start = sys_TimerTicksNow();
    sys_BusyWaitUs(us);
    EXPECT_GE(sys_TimerTicksNow() - start, sys_UsToCounts(us)) << us;
    EXPECT_EQ(tk::LogCount(TIME_LOG_BUSY_WAIT_LONG), us == 10000 ? 1u : 0u) << us;
  }
}

}  // namespace
