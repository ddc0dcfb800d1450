// Lap timer over a booted machine's clock.
#include <gtest/gtest.h>

#include "core/heap.h"
#include "core/lap_timer.h"
#include "tests/core/boot_fixture.h"

namespace {

class LapTimerTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    sys_LapTimerCreate(&timer_, 8);
    ASSERT_NE(timer_, nullptr);
    tk::RunFor(10);  // a cycle start at uptime 0 ms would read as "no cycle"
  }
  void TearDown() override {
    sys_LapTimerDestroy(&timer_);
    EXPECT_EQ(timer_, nullptr);
    BootedTest::TearDown();
  }
  LapTimer* timer_ = nullptr;
};

TEST_F(LapTimerTest, CyclesRecordEachMilestoneOnceAndTheCycleLength) {
  LapTimer* kept = timer_;
  sys_LapTimerCreate(&timer_, 4);  // an existing timer is kept
  EXPECT_EQ(timer_, kept);
  EXPECT_EQ(sys_LapTimerSlotCount(timer_), 8);

  sys_LapTimerMark(timer_, 3);  // no cycle started yet: nothing
  sys_LapTimerEnable(timer_);
  sys_LapTimerMark(timer_, 3);
  EXPECT_EQ(sys_LapTimerSlot(timer_, 3)->count, 0);

  // Two cycles of 100 ms with milestone 3 at 30 and 50 ms (marked twice in the second).
  const uint32_t at3[] = {30, 50};
  for (uint32_t ms : at3) {
    sys_LapTimerMark(timer_, 0);
    tk::RunFor(ms);
    sys_LapTimerMark(timer_, 3);
    tk::RunFor(10);
    sys_LapTimerMark(timer_, 3);  // second mark in the same cycle: ignored
    tk::RunFor(100 - ms - 10);
  }
  sys_LapTimerMark(timer_, 0);  // closes the second cycle

  const LapSlot* s3 = sys_LapTimerSlot(timer_, 3);
  EXPECT_EQ(s3->count, 2);
  EXPECT_EQ(s3->sum, 80u);
  EXPECT_EQ(s3->mean, 40u);
  EXPECT_EQ(s3->minimum, 30u);
  EXPECT_EQ(s3->maximum, 50u);
  const LapSlot* s0 = sys_LapTimerSlot(timer_, 0);
  EXPECT_EQ(s0->count, 2) << "the first start after enabling records nothing";
  EXPECT_EQ(s0->mean, 100u);
  EXPECT_EQ(sys_LapTimerSlot(timer_, 8), nullptr);
}

TEST_F(LapTimerTest, DisableKeepsStatisticsAndRestartRequestDropsThem) {
  sys_LapTimerResetEnable(timer_);
  sys_LapTimerMark(timer_, 0);
  tk::RunFor(20);
  sys_LapTimerMark(timer_, 1);
  sys_LapTimerDisable(timer_);
  sys_LapTimerMark(timer_, 0);
  tk::RunFor(20);
  sys_LapTimerMark(timer_, 2);  // ignored while disabled
  EXPECT_EQ(sys_LapTimerSlots(timer_)[2].count, 0);
  EXPECT_EQ(sys_LapTimerSlots(timer_)[2].minimum, LAP_MIN_EMPTY);
  EXPECT_EQ(sys_LapTimerSlots(timer_)[2].mean, 0u) << "count 0 leaves the mean alone";
  sys_LapTimerEnable(timer_);
  EXPECT_EQ(sys_LapTimerSlot(timer_, 1)->count, 1);

  timer_->slots[1].count = -1;  // restart at the next sample, which is not added
  sys_LapTimerMark(timer_, 0);
  tk::RunFor(20);
  sys_LapTimerMark(timer_, 1);
  EXPECT_EQ(sys_LapTimerSlot(timer_, 1)->count, 0);
  EXPECT_EQ(sys_LapTimerSlot(timer_, 1)->sum, 0u);
}

TEST_F(LapTimerTest, NullAndEmptyTimersDoNothing) {
  LapTimer* none = nullptr;
  sys_LapTimerMark(none, 0);
  sys_LapTimerReset(none);
  EXPECT_EQ(sys_LapTimerSlotCount(none), 0);
  EXPECT_EQ(sys_LapTimerSlots(none), nullptr);
  sys_LapTimerDestroy(&none);
  LapTimer* empty = nullptr;
  sys_LapTimerCreate(&empty, 0);
  sys_LapTimerEnable(empty);
  sys_LapTimerMark(empty, 0);
  EXPECT_EQ(sys_LapTimerSlotCount(empty), 0);
  const uint32_t live = sys_HeapLiveBlocks();
  sys_LapTimerDestroy(&empty);
  EXPECT_EQ(sys_HeapLiveBlocks(), live - 1);
}

}  // namespace
