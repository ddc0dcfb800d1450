// Rounded division: nearest integer, an exact half toward zero, for every sign
// combination and at the ends of the ranges.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "core/div_round.h"
#include "platform/testkit/testkit.h"

namespace {

class DivRoundTest : public tk::MachineTest {};

TEST_F(DivRoundTest, SignedCases) {
  struct Case {
    int a, b, q;
  };
  const Case cases[] = {
      {7, 2, 3},     {8, 3, 3},     {-8, 3, -3},  {5, 3, 2},   {0, 5, 0},    {-7, 2, -3},
      // A negative divisor used to round the wrong way (8 / -3 gave -1).
      {8, -3, -3},   {-8, -3, 3},   {7, -2, -3},  {-7, -2, 3}, {2, -3, -1},  {1, -3, 0},
      {INT_MAX, INT_MIN, -1},       {INT_MIN, INT_MAX, -1},    {INT_MIN, INT_MIN, 1},
      {INT_MIN, 3, -715827883},     {INT_MIN, -3, 715827883},  {INT_MIN, 2, INT_MIN / 2},
      // 2r overflows an int here.
      {INT_MAX - 1, INT_MAX, 1},    {-(INT_MAX - 1), INT_MAX, -1}, {INT_MAX, 1, INT_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sys_DivRound(c.a, c.b), c.q) << c.a << " / " << c.b;
  }
}

// Every small pair against the nearest of floor and ceil, computed apart from
// the remainder rule.
TEST_F(DivRoundTest, SignedMatchesNearestCandidate) {
  for (int a = -60; a <= 60; ++a) {
    for (int b = -9; b <= 9; ++b) {
      if (b == 0) continue;
      const long long q = a / b;
      long long best = q;
      for (long long c : {q - 1, q + 1}) {
        const long long d = std::llabs(static_cast<long long>(a) - c * b);
        const long long db = std::llabs(static_cast<long long>(a) - best * b);
        if (d < db || (d == db && std::llabs(c) < std::llabs(best))) best = c;
      }
      ASSERT_EQ(sys_DivRound(a, b), best) << a << " / " << b;
    }
  }
}

TEST_F(DivRoundTest, UnsignedCases) {
  struct Case {
    uint32_t a, b, q;
  };
  const Case cases[] = {
      {7, 2, 3}, {8, 3, 3}, {5, 3, 2}, {0, 1, 0}, {UINT32_MAX, 1, UINT32_MAX}, {UINT32_MAX, 2, 0x7FFFFFFF},
      // Divisors above 2^31, where 2r overflows a u32.
      {0xFFFFFFF0, 0xFFFFFFFF, 1}, {0x80000000, 0xFFFFFFFF, 1}, {0x7FFFFFFF, 0xFFFFFFFE, 0},
      {0x7FFFFFFF, 0xFFFFFFFF, 0}, {0xFFFFFFFF, 0x80000001, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sys_DivRoundUnsigned(c.a, c.b), c.q) << c.a << " / " << c.b;
  }
}

TEST_F(DivRoundTest, ZeroDivisorAndUnrepresentableQuotientAreFatal) {
  EXPECT_FATAL(sys_DivRound(5, 0), 5u, 0u);
  EXPECT_FATAL(sys_DivRound(INT_MIN, -1), 0x80000000u, 0xFFFFFFFFu);
  EXPECT_FATAL(sys_DivRoundUnsigned(5, 0), 5u, 0u);
}

}  // namespace
