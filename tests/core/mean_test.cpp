// Sliding-window and running means.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "core/mean.h"
#include "platform/testkit/testkit.h"

namespace {

class MeanTest : public tk::MachineTest {};

uint16_t Add(uint16_t* samples, SlidingMean* m, uint16_t v) {
  m->newest = v;
  sys_SlidingMeanAdd(samples, m);
  return m->mean;
}

TEST_F(MeanTest, SlidingMeanReportsOnceTheWindowIsFull) {
  uint16_t samples[4] = {};
  SlidingMean m = {};
  m.window = 4;
  Add(samples, &m, 1);
  Add(samples, &m, 2);
  Add(samples, &m, 3);
  EXPECT_EQ(m.full, 0);
  EXPECT_EQ(m.mean, 0);
  EXPECT_EQ(Add(samples, &m, 4), 2);  // 10 / 4 truncated
  EXPECT_EQ(m.full, 1);
  EXPECT_EQ(m.next, 0);
  EXPECT_EQ(Add(samples, &m, 8), 4);  // 8 replaces the oldest: 17 / 4
  EXPECT_EQ(samples[0], 8);
  EXPECT_EQ(m.next, 1);
}

TEST_F(MeanTest, SlidingMeanEdges) {
  uint16_t one[1] = {};
  SlidingMean m1 = {};
  m1.window = 1;
  EXPECT_EQ(Add(one, &m1, 7), 7);
  EXPECT_EQ(Add(one, &m1, 9), 9);

  uint16_t three[3] = {};
  SlidingMean m3 = {};
  m3.window = 3;
  for (int i = 0; i < 3; ++i) Add(three, &m3, 0xFFFF);
  EXPECT_EQ(m3.mean, 0xFFFF);
}

TEST_F(MeanTest, SlidingMeanWithoutWindowIsFatal) {
  uint16_t samples[2] = {};
  SlidingMean m = {};
  EXPECT_FATAL(sys_SlidingMeanAdd(samples, &m), 0u, 0u);
  m.window = 2;
  m.next = 2;  // would write past the samples
  EXPECT_FATAL(sys_SlidingMeanAdd(samples, &m), 2u, 2u);
}

TEST_F(MeanTest, RunningMeanRoundsHalfUpAndCarries) {
  MeanAccumulator acc;
  call_MeanClear(&acc);
  call_MeanAdd(&acc, 1);
  call_MeanAdd(&acc, 2);
  EXPECT_EQ(call_MeanCount(&acc), 2);
  EXPECT_EQ(call_MeanValue(&acc), 2u);

  call_MeanClear(&acc);
  EXPECT_EQ(call_MeanCount(&acc), 0);
  call_MeanAdd(&acc, 0xFFFFFFFF);
  call_MeanAdd(&acc, 1);
  EXPECT_EQ(acc.high, 1u);
  EXPECT_EQ(acc.low, 0u);
  EXPECT_EQ(call_MeanValue(&acc), 0x80000000u);
  EXPECT_TRUE(tk::Logs().empty());
}

// The 32-bit evaluation against 64-bit arithmetic over every sum that count
// samples can reach (at most count * 0xFFFFFFFF).
TEST_F(MeanTest, RunningMeanMatchesWideArithmetic) {
  std::mt19937_64 rng(0x5eed);
  for (int i = 0; i < 20000; ++i) {
    MeanAccumulator acc;
    acc.count = static_cast<uint16_t>(1 + rng() % 0xFFFF);
    const uint64_t top = static_cast<uint64_t>(acc.count) * 0xFFFFFFFFu;
    uint64_t sum = rng() % (top + 1);
    if (i % 4 == 0) sum = top - rng() % 3;
    acc.high = static_cast<uint32_t>(sum >> 32);
    acc.low = static_cast<uint32_t>(sum);
    const uint64_t expect = (sum + acc.count / 2) / acc.count;
    ASSERT_EQ(call_MeanValue(&acc), expect) << "count " << acc.count << " sum " << sum;
  }
}

TEST_F(MeanTest, WrapsAreReportedAndEmptyMeanIsFatal) {
  MeanAccumulator acc = {0xFFFFFFFF, 0xFFFFFFFF, 5};
  call_MeanAdd(&acc, 1);
  EXPECT_EQ(tk::LogCount(MEAN_LOG_SUM_WRAP), 1u);
  EXPECT_EQ(acc.high, 0u);
  EXPECT_EQ(acc.count, 6);

  acc = {0, 0, 0xFFFF};
  call_MeanAdd(&acc, 3);
  EXPECT_EQ(tk::LogCount(MEAN_LOG_COUNT_WRAP), 1u);
  EXPECT_EQ(acc.count, 0);

  EXPECT_FATAL(call_MeanValue(&acc), 0u, 0u);
}

}  // namespace
