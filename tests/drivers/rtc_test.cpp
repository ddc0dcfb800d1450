// Real-time clock: start after an oscillator stop, console command 151, the
// chip write, the 120 s reload, and a chip that never reads valid.
#include <gtest/gtest.h>

#include <ctime>

#include "test_console/board_console.h"
#include "drivers/rtc.h"
#include "platform/board/rtc_chip_model.h"
#include "tests/drivers/board_fixture.h"

namespace {

class RtcTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    io_RtcStart();  // the chip is at first power: oscillator stopped
  }
  static int32_t Seconds(int year, int mon, int day, int h, int m, int s) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return static_cast<int32_t>(io_RtcMakeTime(&t));
  }
};

TEST_F(RtcTest, OscillatorStopAtStartMarksTheChipAndLeavesNoTime) {
  EXPECT_EQ(board_RtcChipRegister(0), 0x58);
  EXPECT_EQ(board_RtcChipRegister(14) & 0x70, 0x70);
  EXPECT_EQ(io_RtcGetTime(nullptr), -1);
  EXPECT_EQ(ConsoleLine(cctm_Cmd151, ""), "RTC does NOT have valid time.\r-");
  EXPECT_EQ(ConsoleLine(cctm_Cmd151, "2030-06-01"), "{C02}\r-") << "a date alone needs a valid clock";
}

TEST_F(RtcTest, ConsoleSetTimeReachesTheChipOnTheNextService) {
  EXPECT_EQ(ConsoleLine(cctm_Cmd151, "2031-02-28 23:59:59"), "\r-");
  EXPECT_EQ(ConsoleLine(cctm_Cmd151, ""), "2031-02-28 23:59:59\r-");
  io_RtcService();
  // 2031-02-28 was a Friday (day of week 5).
  const uint8_t want[7] = {0x59, 0x59, 0x23, 0x28, 0x05, 0x02, 0x31};
  for (uint32_t r = 0; r < 7; ++r) EXPECT_EQ(board_RtcChipRegister(2 + r), want[r]) << r;
  EXPECT_EQ(board_RtcChipRegister(0) & 0x20, 0) << "the hold bit is released";
  uint32_t n = 0;
  const uint8_t* wire = board_RtcChipLastTransaction(&n);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(wire[0], 0x92) << "the write ends with a read-back of register 2";

  tk::RunFor(2000);
  EXPECT_EQ(ConsoleLine(cctm_Cmd151, ""), "2031-03-01 00:00:01\r-");
  EXPECT_EQ(ConsoleLine(cctm_Cmd151, "2030-06-01"), "\r-");
  EXPECT_EQ(ConsoleLine(cctm_Cmd151, ""), "2030-06-01 00:00:01\r-") << "one argument keeps the time of day";
}

TEST_F(RtcTest, ConsoleRejectsBadTimes) {
  const char* bad[] = {"2100-01-01 00:00:00", "1999-12-31 23:59:59", "2030-13-01 00:00:00", "2030-06-01 00:00",
                       "2030-06-01 00:00:00x", "a b c"};
  for (const char* line : bad) EXPECT_EQ(ConsoleLine(cctm_Cmd151, line), "{C02}\r-") << line;
  EXPECT_EQ(io_RtcGetTime(nullptr), -1);
}

TEST_F(RtcTest, EncoderWritesALeapSecondAs59) {
  struct tm t {};
  t.tm_sec = 60;
  t.tm_year = 130;
  t.tm_mday = 1;
  uint8_t regs[7];
  io_RtcEncode(&t, regs);
  EXPECT_EQ(regs[0], 0x59);
}

TEST_F(RtcTest, SecondsAfter2038AreNegativeButValid) {
  struct tm t {};
  t.tm_year = 199;
  t.tm_mon = 11;
  t.tm_mday = 31;
  const int32_t s = io_RtcSetTime(&t);
  EXPECT_LT(s, -1);
  struct tm back {};
  EXPECT_EQ(io_RtcGetTime(&back), s);
  EXPECT_EQ(back.tm_year, 199);
  EXPECT_EQ(back.tm_mday, 31);
}

TEST_F(RtcTest, ClockReloadsFromTheChipEvery120Seconds) {
  ConsoleLine(cctm_Cmd151, "2031-02-28 12:00:00");
  io_RtcService();
  board_RtcChipSetRegister(3, 0x30);  // the chip now says 12:30
  tk::RunFor(119'000);
  io_RtcService();
  EXPECT_EQ(io_RtcGetTime(nullptr), Seconds(2031, 2, 28, 12, 1, 59));
  tk::RunFor(1'000);
  io_RtcService();
  EXPECT_EQ(io_RtcGetTime(nullptr), Seconds(2031, 2, 28, 12, 32, 0));
}

TEST_F(RtcTest, ClockStaysRightWhenTheChipNeverReadsValid) {
  board_RtcChipSetOscillatorFailed(true);
  ConsoleLine(cctm_Cmd151, "2031-02-28 12:00:00");
  for (int minute = 0; minute < 75; ++minute) {
    io_RtcService();
    tk::RunFor(60'000);
  }
  io_RtcService();
  EXPECT_EQ(io_RtcGetTime(nullptr), Seconds(2031, 2, 28, 13, 15, 0));
}

TEST_F(RtcTest, FaultBitStops) {
  ConsoleLine(cctm_Cmd151, "2031-02-28 12:00:00");
  io_RtcService();
  board_RtcChipSetFaultBit(true);
  // The IO_LO_HP poll's service reads the chip again after 120 s.
  EXPECT_FATAL(tk::RunFor(121'000), 0x5C, 2);  // register 0 as read: 0x58 | the fault bit
}

}  // namespace
