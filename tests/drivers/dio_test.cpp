// Digital I/O lines: result codes, change call-backs with debounce,
// remembered outputs, pin numbers and the shared supply switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/task.h"
#include "drivers/adc.h"
#include "drivers/dio.h"
#include "drivers/supply_switch.h"
#include "platform/board/io_ports.h"
#include "storage/nv_store.h"
#include "tests/drivers/driver_fixture.h"

namespace {

// The logical inputs claim line 0 at the IO_LO_HP start; these cases want
// every line free.
class DioTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    (void)io_DioRelease(0);
  }
};

struct Report {
  uint32_t line;
  uint32_t level;
  uint32_t context;
  uint64_t ms;
};
std::vector<Report> g_reports;
void OnChange(uint32_t line, uint32_t level) {
  g_reports.push_back({line, level, sys_CurrentContextId(), kern_Now() / KERN_COUNTS_PER_MS});
}

enum Op { kIn, kInAgain, kOut, kRelease, kSetCb, kNullCb, kClearCb, kSet };
uint32_t Do(Op op, uint8_t line) {
  switch (op) {
    case kIn: return io_DioConfigureInput(line, 0, 25, 0);
    case kInAgain: return io_DioConfigureInput(line, 1, 0, 0);
    case kOut: return io_DioConfigureOutput(line, 1);
    case kRelease: return io_DioRelease(line);
    case kSetCb: return io_DioSetChangeCallback(line, OnChange);
    case kNullCb: return io_DioSetChangeCallback(line, nullptr);
    case kClearCb: return io_DioClearChangeCallback(line);
    case kSet: return io_DioSetOutput(line, 1);
  }
  return 99;
}

TEST_F(DioTest, LineOperationResults) {
  struct Case {
    uint8_t line;
    Op op;
    uint32_t want;
  };
  // In order: later rows see the claims of earlier ones.
  const Case cases[] = {
      {21, kIn, 6}, {21, kOut, 6}, {21, kRelease, 6}, {21, kSetCb, 6}, {21, kClearCb, 6}, {21, kSet, 6},
      {1, kIn, 7},  {1, kOut, 8},  {1, kRelease, 7},  {1, kSetCb, 7},  {1, kClearCb, 7},
      {14, kIn, 7}, {14, kOut, 8}, {10, kIn, 7},
      {0, kOut, 4},     // input-only line
      {0, kSetCb, 1},   // not claimed yet
      {0, kSet, 2},
      {4, kIn, 0},  {4, kInAgain, 3}, {4, kOut, 3}, {4, kNullCb, 9}, {4, kSetCb, 0}, {4, kClearCb, 0},
      {4, kRelease, 0}, {4, kInAgain, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Do(c.op, c.line), c.want) << int(c.line) << " op " << c.op;
}

TEST_F(DioTest, InputLevelFollowsTheActiveLevel) {
  ASSERT_EQ(io_DioConfigureInput(0, 0, 0, 0), IO_DIO_OK);  // active low, pin 2
  board_IoPinSetInput(2, false);
  EXPECT_EQ(io_DioGetInput(0), 1u);
  board_IoPinSetInput(2, true);
  EXPECT_EQ(io_DioGetInput(0), 0u);
  EXPECT_EQ(io_PinRead(2), 1u);
  EXPECT_EQ(io_PinRead(64), 0u);
  EXPECT_EQ(io_DioGetOutput(0), 0u);
}

TEST_F(DioTest, ChangeWithoutDebounceReportsEachEdge) {
  g_reports.clear();
  ASSERT_EQ(io_DioConfigureInput(4, 1, 0, 0), IO_DIO_OK);
  ASSERT_EQ(io_DioSetChangeCallback(4, OnChange), IO_DIO_OK);
  board_IoPinSetInput(5, true);
  tk::RunFor(1);
  board_IoPinSetInput(5, false);
  tk::RunFor(1);
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_EQ(g_reports[0].level, 1u);
  EXPECT_EQ(g_reports[1].level, 0u);
  EXPECT_EQ(g_reports[0].context, SYS_CONTEXT_DIN_CHANGE);
  io_DioClearChangeCallback(4);
  board_IoPinSetInput(5, true);
  tk::RunFor(1);
  EXPECT_EQ(g_reports.size(), 2u);
}

// A 25 ms debounce turns a burst of edges into one report, 25 ms (rounded
// up to the tick) after the first edge, with the level at that time.
TEST_F(DioTest, DebounceReportsOncePerBurst) {
  g_reports.clear();
  ASSERT_EQ(io_DioConfigureInput(4, 1, 25, IO_DIO_DEBOUNCE_LEVEL), IO_DIO_OK);
  ASSERT_EQ(io_DioSetChangeCallback(4, OnChange), IO_DIO_OK);
  const uint64_t start = kern_Now() / KERN_COUNTS_PER_MS;
  for (int i = 0; i < 5; i++) {
    board_IoPinSetInput(5, i % 2 == 0);
    tk::RunFor(2);
  }
  board_IoPinSetInput(5, true);
  tk::RunFor(60);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].level, 1u);
  EXPECT_EQ(g_reports[0].context, SYS_CONTEXT_DIN_DEBOUNCE_A);
  EXPECT_GE(g_reports[0].ms, start + 25);
  EXPECT_LE(g_reports[0].ms, start + 40);
  board_IoPinSetInput(5, false);  // the change interrupt is back on
  tk::RunFor(60);
  EXPECT_EQ(g_reports.size(), 2u);
}

TEST_F(DioTest, ToggleDebounceFlipsTheReportedLevel) {
  g_reports.clear();
  ASSERT_EQ(io_DioConfigureInput(4, 1, 25, IO_DIO_DEBOUNCE_TOGGLE), IO_DIO_OK);
  ASSERT_EQ(io_DioSetChangeCallback(4, OnChange), IO_DIO_OK);
  board_IoPinSetInput(5, true);
  tk::RunFor(1);
  board_IoPinSetInput(5, false);
  tk::RunFor(1);
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_EQ(g_reports[0].level, 1u);
  EXPECT_EQ(g_reports[1].level, 0u);
}

// Lines with pins of the other kinds (this board's table has only inputs
// with pins): direction-controlled, output-only and auxiliary-pin inputs.
TEST_F(DioTest, OutputsAndDirectionFollowTheClaim) {
  io_DioTestSetLine(14, 20, IO_DIO_NO_PIN, IO_DIO_KIND_DIRECTED);  // port 1 bit 4
  io_DioTestSetLine(15, 21, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  io_DioTestSetLine(16, 22, 23, IO_DIO_KIND_AUX_INPUT);
  io_DioTestSetLine(17, 24, IO_DIO_NO_PIN, IO_DIO_KIND_AUX_INPUT);
  EXPECT_EQ(io_DioConfigureOutput(14, 0), IO_DIO_OK);  // active low
  EXPECT_EQ(board_IoPortDirection(1) & 0x10, 0x10);
  EXPECT_EQ(io_DioConfigureOutput(14, 0), IO_DIO_OK);  // same level again
  EXPECT_EQ(io_DioConfigureOutput(14, 1), IO_DIO_CLAIMED);
  EXPECT_EQ(io_DioSetOutput(14, 1), IO_DIO_OK);
  EXPECT_FALSE(board_IoPinLatch(20));
  EXPECT_EQ(io_DioGetOutput(14), 1u);
  EXPECT_EQ(io_DioSetOutput(14, 0), IO_DIO_OK);
  EXPECT_TRUE(board_IoPinLatch(20));
  EXPECT_EQ(io_DioGetOutput(14), 0u);
  EXPECT_EQ(io_DioRelease(14), IO_DIO_OK);
  EXPECT_EQ(board_IoPortDirection(1) & 0x10, 0);
  EXPECT_EQ(io_DioConfigureInput(15, 1, 0, 0), IO_DIO_NO_INPUT_KIND);
  EXPECT_EQ(io_DioConfigureOutput(15, 1), IO_DIO_OK);
  EXPECT_EQ(io_DioConfigureInput(17, 1, 0, 0), IO_DIO_NO_OUTPUT_PIN);
  EXPECT_EQ(io_DioConfigureInput(16, 1, 0, 0), IO_DIO_OK);
  EXPECT_TRUE(board_IoPinLatch(23));
}

// Variable 44 records each remembered line's last level; after a restart
// the lines come back as they were.
TEST_F(DioTest, RememberedOutputsComeBackFromVariable44) {
  nv_Load();
  io_DioTestSetLine(14, 20, IO_DIO_NO_PIN, IO_DIO_KIND_DIRECTED);
  io_DioTestSetLine(15, 21, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  ASSERT_EQ(io_DioConfigureOutput(14, 1), IO_DIO_OK);
  ASSERT_EQ(io_DioConfigureOutput(15, 0), IO_DIO_OK);
  io_DioRestoreOutputs((1u << 14) | (1u << 15));
  io_DioSetOutput(14, 1);
  io_DioSetOutput(15, 1);  // active low: pin low, remembered as high
  uint8_t record[IO_DIO_NV_SIZE];
  ASSERT_TRUE(nv_Read(IO_DIO_NV_INDEX, record, IO_DIO_NV_SIZE));
  const uint8_t line14[4] = {0, 0, 0, 2};
  EXPECT_TRUE(std::equal(line14, line14 + 4, record + 4 * 14));
  EXPECT_TRUE(std::equal(line14, line14 + 4, record + 4 * 15));
  EXPECT_EQ(record[4 * 16 + 3], 0);

  // Restart: fresh driver state, outputs claimed again, then restored.
  io_DioTestReset();
  hal_Write32(0x80000154, 0);  // port 1 latch cleared
  io_DioTestSetLine(14, 20, IO_DIO_NO_PIN, IO_DIO_KIND_DIRECTED);
  io_DioTestSetLine(15, 21, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  ASSERT_EQ(io_DioConfigureOutput(14, 1), IO_DIO_OK);
  ASSERT_EQ(io_DioConfigureOutput(15, 0), IO_DIO_OK);
  io_DioRestoreOutputs((1u << 14) | (1u << 15));
  EXPECT_TRUE(board_IoPinLatch(20));
  EXPECT_FALSE(board_IoPinLatch(21));
  EXPECT_EQ(io_DioGetOutput(14), 1u);
  EXPECT_EQ(io_DioGetOutput(15), 1u);

  // A remembered line that cannot be driven stops the restore (line, result).
  EXPECT_FATAL(io_DioRestoreOutputs(1u << 3), 3, IO_DIO_NOT_OUTPUT);
}

TEST_F(DioTest, PinNumbers) {
  struct Case {
    uint32_t number;
    uint32_t line;
    bool logged;
  };
  const Case cases[] = {{18, 0, false}, {20, 2, false}, {35, 17, false}, {0, 21, false},
                        {36, 21, false}, {37, 21, false}, {39, 21, false}, {17, 21, true}, {50, 21, true}};
  for (const Case& c : cases) {
    tk::ClearLogs();
    EXPECT_EQ(io_DioLineFromPinNumber(c.number), c.line) << c.number;
    EXPECT_EQ(tk::Logged(IO_DIO_LOG_PIN_NUMBER), c.logged) << c.number;
  }
  EXPECT_EQ(io_DioPinNumberFromLine(3), 21u);
  EXPECT_FALSE(tk::Logged(IO_DIO_LOG_LINE_NUMBER));
  io_DioPinNumberFromLine(21);
  EXPECT_TRUE(tk::Logged(IO_DIO_LOG_LINE_NUMBER));
  EXPECT_TRUE(io_DioIsLinePinNumber(35));
  EXPECT_FALSE(io_DioIsLinePinNumber(36));
  EXPECT_FALSE(tk::Logged(IO_DIO_LOG_IS_PIN_NUMBER));
  EXPECT_FALSE(io_DioIsLinePinNumber(40));
  EXPECT_TRUE(tk::Logged(IO_DIO_LOG_IS_PIN_NUMBER));
}

TEST_F(DioTest, SharedSupplySwitch) {
  io_SupplyReleaseA(IO_ADC_SUPPLY_HOLD);  // the ADC calibration's hold from the IO_LO_HP start
  EXPECT_FALSE(board_IoPinLatch(IO_DIO_SUPPLY_PIN));
  io_SupplyHoldB(1);  // GPS
  EXPECT_TRUE(board_IoPinLatch(IO_DIO_SUPPLY_PIN));
  EXPECT_EQ(io_SupplyHeldA(), IO_SUPPLY_B_IN_A);
  io_SupplyHoldA(1);  // RF
  io_SupplyHoldB(4);
  io_SupplyReleaseB(1);
  io_SupplyReleaseB(4);
  EXPECT_EQ(io_SupplyHeldA(), 1u);
  EXPECT_TRUE(board_IoPinLatch(IO_DIO_SUPPLY_PIN));
  io_SupplyReleaseA(1);
  EXPECT_FALSE(board_IoPinLatch(IO_DIO_SUPPLY_PIN));
  EXPECT_EQ(io_SupplyIsOn(), 0u);
  EXPECT_EQ(tk::Logs().size(), 0u);

  io_SupplyHoldA(4);
  io_SupplyStop();
  EXPECT_FALSE(board_IoPinLatch(IO_DIO_SUPPLY_PIN));
  io_SupplyHoldA(4);  // after the stop: logged, still done
  EXPECT_TRUE(tk::Logged(IO_SUPPLY_LOG_NOT_STARTED));
  EXPECT_TRUE(board_IoPinLatch(IO_DIO_SUPPLY_PIN));
  io_SupplyStart();
  EXPECT_EQ(io_SupplyIsOn(), 0u);
}

}  // namespace
