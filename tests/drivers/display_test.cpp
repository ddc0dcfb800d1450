// LCD controller driver on the panel model, and its console commands.
#include <gtest/gtest.h>

#include <vector>

#include "test_console/board_console.h"
#include "drivers/display.h"
#include "platform/board/lcd_model.h"
#include "platform/board/shared_part_model.h"
#include "tests/drivers/board_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class DisplayTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    io_DisplayLockInit();
  }
  static void Select() {
    OnTask(TASK_IO_HI, [] { io_DisplaySelect(); });
  }
};

TEST_F(DisplayTest, SelectPulsesResetThenInitialises) {
  EXPECT_EQ(ConsoleLine(cctm_Cmd855, ""), "{C02}\r-");
  EXPECT_EQ(Console(cctm_Cmd855, {0xAF}), "\r-");
  EXPECT_TRUE(board_LcdCommandLog().empty()) << "the null display sends nothing";
  const size_t before = board_LcdResetPulses().size();  // the engine's start at boot pulsed it too
  Select();
  ASSERT_EQ(board_LcdResetPulses().size(), before + 1);
  EXPECT_GE(board_LcdResetPulses().back(), 1024u) << "held for 1 ms";
  const Bytes want = {0xA4, 0xE3, 0xE2, 0x40, 0xB0, 0x10, 0x00, 0xA1, 0xC0, 0xA2, 0x2F, 0x24, 0x81, 0x27, 0xAF, 0xE3};
  EXPECT_EQ(board_LcdCommandLog(), want);
  EXPECT_TRUE(board_LcdOn());
}

TEST_F(DisplayTest, WritePagesStopsAtTheLastPage) {
  Select();
  std::vector<uint8_t> data(4 * IO_DISPLAY_COLUMNS, 0x5A);
  data[IO_DISPLAY_COLUMNS] = 0x77;  // page 7, column 0
  OnTask(TASK_PERS, [&data] { EXPECT_EQ(io_DisplayWritePages(6, 4, data.data()), 8u); });
  EXPECT_EQ(board_LcdFrame(6, 5), 0x5A);
  EXPECT_EQ(board_LcdFrame(7, 0), 0x77);
  EXPECT_EQ(board_LcdDataBytes(), 2 * IO_DISPLAY_COLUMNS);

  io_DisplaySetDisabled(1);
  board_LcdClearCommandLog();
  OnTask(TASK_PERS, [&data] { EXPECT_EQ(io_DisplayWritePages(2, 1, data.data()), 2u); });
  EXPECT_TRUE(board_LcdCommandLog().empty());
  EXPECT_EQ(board_LcdDataBytes(), 2 * IO_DISPLAY_COLUMNS);
}

TEST_F(DisplayTest, ContrastOutsideTheLimitsIsLoggedAndUsed) {
  Select();
  board_LcdClearCommandLog();
  EXPECT_EQ(Console(cctm_Sidata252, {60}), "\r-");
  EXPECT_TRUE(tk::Logged(IO_DISPLAY_LOG_CONTRAST));
  EXPECT_EQ(board_LcdCommandLog(), (Bytes{0x81, 0x3C}));
  EXPECT_EQ(Console(cctm_Sidata252, {64}), "{C02}\r-");
  Console(cctm_Cmd856, {0xAE, 0xA4});
  EXPECT_EQ(board_LcdCommandLog(), (Bytes{0x81, 0x3C, 0xAE, 0xA4}));
}

TEST_F(DisplayTest, PatternStartsOnceAndStopsWithAClearPanel) {
  Select();
  Console(cctm_Cmd52, {1});
  Console(cctm_Cmd52, {1});
  EXPECT_TRUE(io_DisplayPatternRunning());
  tk::RunFor(1000);
  const uint32_t pages = board_LcdDataBytes() / IO_DISPLAY_COLUMNS;
  EXPECT_GE(pages, 8u * 9);
  EXPECT_LE(pages, 8u * 11) << "one timer: about ten frames a second";
  Console(cctm_Cmd52, {0});
  EXPECT_FALSE(io_DisplayPatternRunning());
  for (uint32_t p = 0; p < IO_DISPLAY_PAGES; ++p) EXPECT_EQ(board_LcdFrame(p, 17), 0) << p;
  Console(cctm_Cmd52, {8});
  EXPECT_EQ(board_LcdFrame(3, 0), 0x55);
  EXPECT_EQ(board_LcdFrame(3, 1), 0xAA);
}

}  // namespace
