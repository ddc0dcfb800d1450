// I/O expander outputs and scan, board identity and name, and the board's
// console commands.
#include <gtest/gtest.h>

#include <vector>

#include "core/identity.h"
#include "drivers/accessory.h"
#include "test_console/board_console.h"
#include "drivers/board_identity.h"
#include "drivers/io_expander.h"
#include "drivers/serial_irq.h"
#include "platform/board/shared_part_model.h"
#include "tests/drivers/board_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ExpanderTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // The IO_HI start has set the driver up, written register 1 and started
    // the scanner; these cases start from a fresh driver with the scan's
    // interrupt bit off and an empty byte log.
    io_SerialIrqDisable(IO_SERIAL_BIT_EXPANDER);
    io_ExpanderTestReset();
    io_ExpanderInit();
    board_ExpanderClearOutputBytes();
  }
};

std::vector<uint32_t> g_seen[IO_EXPANDER_INPUTS];
template <uint32_t N>
void Seen(uint32_t v) {
  g_seen[N].push_back(v);
}

TEST_F(ExpanderTest, WritesSendOnlyChanges) {
  io_ExpanderWrite(1, 1, 0xB);
  io_ExpanderWrite(1, 4, 0xF);
  io_ExpanderWrite(1, 4, 0xF);
  EXPECT_EQ(board_ExpanderOutputBytes(), (Bytes{0x21, 0x24}));
  EXPECT_EQ(board_ExpanderOutput(1), 4);
  EXPECT_FATAL(io_ExpanderWrite(4, 0, 1), 4, 4);
}

TEST_F(ExpanderTest, ScanReportsChangesAndInputThreeEveryTime) {
  board_SetIdentityByte(0xC3);
  for (auto& s : g_seen) s.clear();
  io_ExpanderSetInputCallback(1, Seen<1>);
  io_ExpanderSetInputCallback(3, Seen<3>);
  EXPECT_EQ(io_ExpanderSetInputCallback(6, Seen<0>), 0u);
  EXPECT_TRUE(tk::Logged(IO_EXPANDER_LOG_BAD_INPUT));
  board_ExpanderSetInputs(0x50000000);  // inputs 1 and 3 set, before the scan starts
  OnTask(TASK_IO_HI, [] { io_ExpanderInputStart(); });
  EXPECT_EQ(g_seen[1], (std::vector<uint32_t>{1}));
  EXPECT_EQ(g_seen[3], (std::vector<uint32_t>{1}));
  EXPECT_TRUE(board_ExpanderAcknowledged());

  board_ExpanderSetInputs(0x50000000);
  tk::RunFor(10);
  EXPECT_EQ(g_seen[1].size(), 1u) << "no change";
  EXPECT_EQ(g_seen[3].size(), 2u) << "input 3 is reported on every scan";

  board_ExpanderSetInputs(0x10000000);
  board_ExpanderInjectInvalid(true);
  tk::RunFor(10);
  EXPECT_FALSE(board_ExpanderAcknowledged()) << "a 0xFFFF half is neither processed nor acknowledged";
  EXPECT_EQ(g_seen[3].size(), 2u);
}

TEST_F(ExpanderTest, ShortNamesAreNotReadPastTheirEnd) {
  struct Case {
    const char* name;
    uint32_t row, subtype;
    char letter;
    uint32_t check;
  };
  const Case cases[] = {
      {"ZADA4", 1, 0, '\0', 0},           // the default name
      {"TKR5100U", 1, 0, '\0', 0},        // ends before the letter
      {"TKR5100UA", 1, 0, 'A', 0},        // ends before the subtype
      {"TKR5100UA2SB2", 1, 2, 'A', 0},
      {"TKR5100UA1SB1", 0, 1, 'A', 0},
      {"VAVA510UA1SB1", 0, 1, 'A', 2},
      {"VAVA510UA0SB1", 0, 0, 'A', 0},
  };
  for (const Case& c : cases) {
    sys_PlatformNameSet(c.name);
    EXPECT_EQ(io_BoardRow(), c.row) << c.name;
    EXPECT_EQ(io_BoardSubtype(), c.subtype) << c.name;
    EXPECT_EQ(io_BoardLetter(), c.letter) << c.name;
    EXPECT_EQ(io_BoardCheck(), c.check) << c.name;
  }
  sys_PlatformNameSet("TKR5100UA3SB1");
  EXPECT_FATAL(io_BoardSubtype(), 3, 9);
}

TEST_F(ExpanderTest, IdentityAndConsoleCommands) {
  board_SetIdentityByte(0xC3);
  board_SetBoardWord(0x1A2B);
  EXPECT_EQ(Console(cctm_Cmd551, {}), "M31a2b\r-");
  EXPECT_EQ(io_BoardFlagN(), 1u);

  EXPECT_EQ(Console(cctm_Cmd325, {2}), "\r-");
  EXPECT_EQ(board_ExpanderOutput(0), 0x4);
  Console(cctm_Cmd327, {1});
  Console(cctm_Cmd325, {3});
  EXPECT_EQ(board_ExpanderOutput(0), 0x7);
  Console(cctm_Cmd325, {0});
  EXPECT_EQ(board_ExpanderOutput(0), 0x1);
  EXPECT_EQ(Console(cctm_Cmd325, {4}), "{C02}\r-");

  Console(cctm_Cmd805, {1, 1});
  EXPECT_EQ(board_ExpanderOutput(2), 0x2);
  EXPECT_EQ(Console(cctm_Cmd805, {3}), " 0\r-");
  EXPECT_EQ(Console(cctm_Cmd805, {5}), "{C02}\r-");
  EXPECT_EQ(Console(cctm_Cmd506, {0xFFFF}), "\r-");

  Console(cctm_Cmd393, {256, -2});
  EXPECT_EQ(board_IndirectRegister(256), 0xFFFE);
  Console(cctm_Cmd394, {256});
  EXPECT_EQ(board_IndirectRegister(37), 256);
  EXPECT_EQ(Console(cctm_Cmd394, {257}), "{C02}\r-");
  EXPECT_EQ(Console(cctm_Cmd395, {}), " 256\r-");
}

}  // namespace
