// Piecewise-linear tables: interpolation, extrapolation, refusal of
// decreasing x, flat zero-width segments and saturating conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/linear_table.h"
#include "platform/testkit/testkit.h"

namespace {

class LinearTableTest : public tk::MachineTest {};

TEST_F(LinearTableTest, InterpolatesAndExtrapolatesAlongEndSegments) {
  const uint32_t x[] = {0, 100, 200};
  const uint32_t y[] = {0, 1000, 1500};
  LinearSegment t[3];
  ASSERT_EQ(sys_LinearTableInit(3, x, y, t), 1);
  struct Case {
    uint32_t x;
    uint32_t y;
  };
  const Case cases[] = {{0, 0}, {50, 500}, {100, 1000}, {150, 1250}, {200, 1500}, {250, 1750}, {201, 1505}};
  for (const Case& c : cases) {
    EXPECT_EQ(sys_LinearTableEval(c.x, 3, t), c.y) << "x " << c.x;
  }
  // The last entry repeats the last segment and keeps its own point.
  EXPECT_EQ(t[2].x, 200u);
  EXPECT_EQ(t[2].y, 1500u);
  EXPECT_EQ(t[2].slope, t[1].slope);
  EXPECT_EQ(t[2].offset, t[1].offset);
}

TEST_F(LinearTableTest, UnsignedFormClampsNegativeResultsSignedFormKeepsThem) {
  const uint32_t ux[] = {10, 20};
  const uint32_t uy[] = {100, 50};
  LinearSegment u[2];
  ASSERT_EQ(sys_LinearTableInit(2, ux, uy, u), 1);
  EXPECT_EQ(sys_LinearTableEval(100, 2, u), 0u);  // -350 extrapolated
  EXPECT_EQ(sys_LinearTableEval(15, 2, u), 75u);

  const int32_t sx[] = {-100, 100};
  const int32_t sy[] = {-50, 50};
  LinearSegment s[2];
  ASSERT_EQ(sys_LinearTableInitSigned(2, sx, sy, s), 1);
  EXPECT_EQ(sys_LinearTableEvalSigned(-200, 2, s), -100);
  EXPECT_EQ(sys_LinearTableEvalSigned(-3, 2, s), -1);  // -1.5 truncated toward zero
  EXPECT_EQ(sys_LinearTableEvalSigned(60, 2, s), 30);
}

TEST_F(LinearTableTest, DecreasingXBuildsNothing) {
  const uint32_t x[] = {0, 10, 5};
  const uint32_t y[] = {1, 2, 3};
  LinearSegment t[3] = {};
  t[0].x = 0xDEAD;
  EXPECT_EQ(sys_LinearTableInit(3, x, y, t), 0);
  EXPECT_EQ(t[0].x, 0xDEADu);

  const int32_t sx[] = {-5, -10};
  const int32_t sy[] = {0, 0};
  EXPECT_EQ(sys_LinearTableInitSigned(2, sx, sy, t), 0);
}

// Calibration data may repeat an x value: the zero-width segment used to
// divide by zero and fill the table with inf/NaN.
TEST_F(LinearTableTest, RepeatedXGivesFlatSegmentNotDivisionByZero) {
  const uint32_t x[] = {0, 10, 10, 20};
  const uint32_t y[] = {0, 100, 200, 300};
  LinearSegment t[4];
  ASSERT_EQ(sys_LinearTableInit(4, x, y, t), 1);
  EXPECT_EQ(t[1].slope, 0.0f);
  EXPECT_EQ(t[1].offset, 100.0f);
  for (const LinearSegment& e : t) {
    EXPECT_TRUE(std::isfinite(e.slope) && std::isfinite(e.offset));
  }
  EXPECT_EQ(sys_LinearTableEval(10, 4, t), 100u);  // first segment that holds x
  EXPECT_EQ(sys_LinearTableEval(15, 4, t), 250u);
  EXPECT_EQ(sys_LinearTableEval(30, 4, t), 400u);

  // Distinct values that round to the same float are a zero-width segment too.
  const uint32_t bx[] = {16777216, 16777217};
  const uint32_t by[] = {5, 9};
  LinearSegment b[2];
  ASSERT_EQ(sys_LinearTableInit(2, bx, by, b), 1);
  EXPECT_EQ(sys_LinearTableEval(16777217, 2, b), 5u);
}

// Float-to-integer conversion of NaN or out-of-range values is undefined on
// the host; results saturate instead.
TEST_F(LinearTableTest, OutOfRangeAndNaNResultsSaturate) {
  const uint32_t ux[] = {0, 1};
  const uint32_t uy[] = {0, 0xFFFFFFFF};
  LinearSegment u[2];
  ASSERT_EQ(sys_LinearTableInit(2, ux, uy, u), 1);
  EXPECT_EQ(sys_LinearTableEval(10, 2, u), UINT32_MAX);

  const int32_t sx[] = {0, 1};
  const int32_t sy[] = {0, INT32_MAX};
  LinearSegment s[2];
  ASSERT_EQ(sys_LinearTableInitSigned(2, sx, sy, s), 1);
  EXPECT_EQ(sys_LinearTableEvalSigned(10, 2, s), INT32_MAX);
  EXPECT_EQ(sys_LinearTableEvalSigned(-10, 2, s), INT32_MIN);

  LinearSegment nan_table[2] = {};
  nan_table[0].slope = nan_table[1].slope = std::numeric_limits<float>::quiet_NaN();
  nan_table[1].x = 100;
  EXPECT_EQ(sys_LinearTableEval(50, 2, nan_table), 0u);
  EXPECT_EQ(sys_LinearTableEvalSigned(50, 2, nan_table), 0);
}

TEST_F(LinearTableTest, FewerThanTwoPointsIsFatal) {
  const uint32_t x[] = {0};
  LinearSegment t[2] = {};
  EXPECT_FATAL((void)sys_LinearTableInit(1, x, x, t), 1u, 0u);
  EXPECT_FATAL(sys_LinearTableEval(5, 0, t), 0u, 0u);
}

}  // namespace
