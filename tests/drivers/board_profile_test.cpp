// Board profile hooks: fixed answers, the module name cut to size, and the
// scaled difference's rounding and 16-bit overflow.
#include <gtest/gtest.h>

#include <cstring>

#include "drivers/board_profile.h"
#include "drivers/dio.h"
#include "platform/testkit/testkit.h"

namespace {

using BoardProfileTest = tk::MachineTest;

TEST_F(BoardProfileTest, FixedAnswersAndPinMaps) {
  EXPECT_EQ(io_BoardQueryFalseA() | io_BoardQueryFalseB() | io_BoardQueryFalseC() | io_BoardQueryFalseD() |
                io_BoardQueryFalseE() | io_BoardQueryShutdownFlag(),
            0u);
  for (uint32_t x : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(io_BoardPassValueA(x), x);
    EXPECT_EQ(io_BoardPassValueB(x), x);
  }
  for (uint32_t n = 0; n < 80; ++n) {
    EXPECT_EQ(io_BoardPinIsLine(n), io_DioIsLinePinNumber(n));
    EXPECT_EQ(io_BoardPinToLine(n), io_DioLineFromPinNumber(n));
    EXPECT_EQ(io_BoardLineToPin(n), io_DioPinNumberFromLine(n));
  }
  io_BoardStoreAccessoryValue(0x2A);
  EXPECT_EQ(io_BoardAccessoryValue(), 0x2Au);
  io_BoardStoreAccessoryValue(0);
}

TEST_F(BoardProfileTest, ModuleNameIsCutToTheBuffer) {
  ASSERT_EQ(std::strlen(IO_BOARD_MODULE_NAME), 6u);
  const struct {
    uint16_t size;
    size_t chars;
  } cases[] = {{1, 0}, {2, 1}, {4, 3}, {6, 5}, {7, 6}, {32, 6}};
  for (const auto& c : cases) {
    char buf[40];
    std::memset(buf, 'x', sizeof buf);
    io_BoardModuleName(c.size, buf);
    EXPECT_EQ(std::strlen(buf), c.chars) << c.size;
    EXPECT_EQ(std::strncmp(buf, IO_BOARD_MODULE_NAME, c.chars), 0) << c.size;
    EXPECT_EQ(buf[c.size], 'x') << c.size;  // nothing written past size
  }
  char one = 'x';
  io_BoardModuleName(0, &one);
  EXPECT_EQ(one, 'x');
}

TEST_F(BoardProfileTest, ScaleDifferenceRoundsTowardZeroAndLogsOverflow) {
  const struct {
    int32_t a, b;
    int16_t want;
    bool logged;
  } cases[] = {
      {119, 0, 81, false},   // 100 * 26843 / 32768 = 81.9
      {19, 0, 0, false},     {20, 0, 0, false},  // 0.82 -> 0
      {0, 0, -15, false},    // -19 * 26843 / 32768 = -15.56 -> -15, not -16
      {40019, 0, 32767, false},  // 40000 * 26843 / 32768 = 32767.3
      {40021, 0, -32768, true},  // 32768.9 -> 32768, truncated to 16 bits
      {-40000, 0, 32754, true},  // -32782.4 -> -32782, truncated
  };
  for (const auto& c : cases) {
    tk::ClearLogs();
    EXPECT_EQ(io_BoardScaleDifference(c.a, c.b), c.want) << c.a << " " << c.b;
    EXPECT_EQ(!tk::Logs().empty(), c.logged) << c.a << " " << c.b;
    EXPECT_EQ(tk::LogCount(IO_BOARD_LOG_SCALE_RANGE), c.logged ? 1u : 0u) << "logged as line 142";
  }
}

}  // namespace
