// Random numbers: ranges, uniformity, reproducibility from the seed.
#include <gtest/gtest.h>

#include <vector>

#include "core/random.h"

namespace {

TEST(Random, DegenerateRanges) {
  sys_RandomSeed(7);
  for (int k = 0; k < 50; k++) {
    EXPECT_EQ(sys_Random(0), 0u);
    EXPECT_EQ(sys_Random(1), 0u);
    EXPECT_EQ(sys_RandomRange(5, 5), 5u);
  }
}

TEST(Random, SameSeedSameSequenceAndNothingDrawnForZero) {
  sys_RandomSeed(1234);
  std::vector<uint32_t> first;
  for (int k = 0; k < 20; k++) first.push_back(sys_Random(1000));
  sys_RandomSeed(1234);
  for (int k = 0; k < 20; k++) {
    sys_Random(0);  // draws nothing, so the sequence is not shifted
    EXPECT_EQ(sys_Random(1000), first[k]) << k;
  }
}

TEST(Random, ValuesStayInRangeAndCoverIt) {
  struct Case {
    uint32_t lo, hi;
  };
  for (const Case c : {Case{0, 6}, Case{10, 12}, Case{0xFFFFFFF0, 0xFFFFFFFF}}) {
    sys_RandomSeed(99);
    std::vector<int> hits(c.hi - c.lo + 1);
    for (int k = 0; k < 2000; k++) {
      const uint32_t v = sys_RandomRange(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LE(v, c.hi);
      hits[v - c.lo]++;
    }
    for (size_t i = 0; i < hits.size(); i++) EXPECT_GT(hits[i], 0) << c.lo << ".." << c.hi << " misses " << i;
  }
}

TEST(Random, UniformWhereASingleModuloWouldBias) {
  // n = 3 * 2^29: a plain r % n over 0..2^31-1 would give the lower third
  // twice the weight of the others.
  const uint32_t n = 3u << 29;
  sys_RandomSeed(5);
  int thirds[3] = {};
  for (int k = 0; k < 30000; k++) thirds[sys_Random(n) / (1u << 29)]++;
  for (int t : thirds) EXPECT_NEAR(t, 10000, 600);
}

TEST(Random, RangesAbove2To31ReachTheirUpperHalf) {
  // One draw has 31 bits; above 2^31 values must still reach the whole range
  // (the single-draw limit goes negative there).
  sys_RandomSeed(3);
  int upper = 0;
  for (int k = 0; k < 1000; k++) {
    const uint32_t v = sys_Random(0xFFFFFFFF);
    ASSERT_LT(v, 0xFFFFFFFFu);
    upper += v >= 0x80000000u ? 1 : 0;
  }
  EXPECT_NEAR(upper, 500, 80);
  EXPECT_EQ(sys_RandomRange(0, 0xFFFFFFFF), 0u) << "hi - lo + 1 wraps to 0";
}

TEST(Random, ShortIsTheNextValueTruncated) {
  sys_RandomSeed(42);
  const uint32_t next = sys_Random(0x80000000u);  // every draw accepted, returned as is
  sys_RandomSeed(42);
  EXPECT_EQ(sys_RandomShort(), static_cast<int16_t>(next & 0xFFFF));
}

}  // namespace
