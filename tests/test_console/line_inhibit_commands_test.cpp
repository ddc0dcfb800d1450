// Stun/kill status and control and the device list typed on the test
// console of a booted radio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/boot_params.h"
#include "core/upcalls.h"
#include "drivers/radio_inhibit.h"
#include "platform/board/rf_fpga_model.h"
#include "test_console/line_inhibit_commands.h"
#include "tests/test_console/test_mode_console.h"
#include "trunking/selection_control.h"

namespace line_inhibit_commands_test {

class LineInhibitCommands : public test_mode_console::TestModeConsole {
 protected:
  // The boot loader's flag list with or without 'S' (the kill store may be written).
  static void FlagS(bool on) {
    sys_BootAreaClear();
    for (const char* t : {"0000B", "H", "-", "-", "-A", "-", "-", on ? "S" : "-"}) sys_BootAreaAddText(t);
    ASSERT_EQ(sys_BootParamsParse(), 1u);
  }
  static std::string Status(char supported, char stunned, unsigned cycles) {
    return std::string("Stun/Kill Status\rSupported: ") + supported + "\rStunned:   " + stunned +
           "\rCycles:    " + std::to_string(cycles) + "\r\r-";
  }
};

TEST_F(LineInhibitCommands, StunKillStatusAndControl) {
  ASSERT_TRUE(io_KillStoreErase());
  FlagS(true);
  EXPECT_EQ(TypeLine("519"), Status('y', 'n', 0));
  struct Case {
    const char* line;
    const char* printed;
    bool killed_flag;
    InhibitState state;
  } const cases[] = {
      {"520 STUN", "Operation succeeded", true, IO_INHIBIT_KILLED},  // the flash flag reads as killed
      {"520 REVIVE", "Operation succeeded", false, IO_INHIBIT_NORMAL},
      {"520 TX_STUN", "Operation succeeded", false, IO_INHIBIT_STUNNED},
      {"520 FULL_STUN", "Operation succeeded", true, IO_INHIBIT_KILLED},
      {"520 NO_STUN", "Operation succeeded", false, IO_INHIBIT_NORMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line, 300), std::string(c.printed) + "\r\r-");
    EXPECT_EQ(io_ReadFlashKillFlag(), c.killed_flag);
    InhibitState s = 99;
    (void)io_ReadInhibitState(&s);
    EXPECT_EQ(s, c.state);
  }
  EXPECT_EQ(TypeLine("519"), Status('y', 'n', 2));
  FlagS(false);
  EXPECT_EQ(TypeLine("520 STUN"), "Operation failed\r\r-") << "the store is written only with flag S";
  EXPECT_EQ(TypeLine("520 ERASE", 300), "Operation succeeded\r\r-");
  EXPECT_EQ(TypeLine("520 KILL"), "Operation failed\r\r-") << "the store is written only with flag S";
  EXPECT_EQ(TypeLine("519"), Status('y', 'n', 0)) << "an erased store is valid and fresh";
  EXPECT_EQ(TypeLine("520 BOGUS"), kTmBad);
}

TEST_F(LineInhibitCommands, DeviceListHoldsTheRadio) {
  char line[32];
  std::snprintf(line, sizeof line, "\r%6u %3u %5s Y", 0u, static_cast<unsigned>(io_GetPlatformVariant()), "Torso");
  EXPECT_EQ(TypeLine("600"), std::string("Device Mac Type  Present") + line + "\r\r-");
}

// 513 hands the number to the channel selection control: 0 selects nothing,
// a number naming no channel record (here every number: test mode keeps the
// channel table closed) is logged, a selection while the control is busy is
// refused; the completion call-back (78's) posts the follow-up step that
// clears the busy mark on PERS.
TEST_F(LineInhibitCommands, ChannelSelectionControl) {
  const uint32_t none = tk::LogCount(TRK_LOG_SELECTION_NONE);
  EXPECT_EQ(TypeLine("513 0"), kTmPrompt);
  EXPECT_EQ(tk::LogCount(TRK_LOG_SELECTION_NONE), none) << "0 is not a request";
  EXPECT_EQ(TypeLine("513 999"), kTmPrompt);
  EXPECT_EQ(TypeLine("513 1"), kTmPrompt);
  EXPECT_EQ(tk::LogCount(TRK_LOG_SELECTION_NONE), none + 2);
  EXPECT_EQ(TypeLine("513 1000"), kTmBad);
  EXPECT_FALSE(trk_SelectionControlBusy()) << "nothing selected, nothing to wait for";

  RunOnTask(TASK_PERS, [] { trk_SelectionControlFlagSet(1); });
  const uint32_t busy = tk::LogCount(TRK_LOG_SELECTION_BUSY);
  EXPECT_EQ(TypeLine("513 78"), kTmPrompt);
  EXPECT_EQ(tk::LogCount(TRK_LOG_SELECTION_BUSY), busy + 1);
  RunOnTask(TASK_CP, [] { trk_SelectionControlDone(1, 0); });
  tk::RunFor(20);
  EXPECT_FALSE(trk_SelectionControlBusy()) << "the completion posted the follow-up step";
}

// The control lines: the help, the RF FPGA's lines switched and read on the
// register model, and the lines this board lacks or does not know.
TEST_F(LineInhibitCommands, ControlLines) {
  const std::string help = TypeLine("374");
  EXPECT_EQ(std::count(help.begin(), help.end(), '\r'), 18) << help;
  EXPECT_EQ(help.rfind("374 [control_line] [state]\r", 0), 0u) << help;
  EXPECT_NE(help.find("\r42   DIG_TX_EN\r"), std::string::npos);
  EXPECT_NE(help.find("\r82   BT_WIFI_CLK_EN\r \rstate:\r1    Subsystem on.\r0    Subsystem off.\r-"),
            std::string::npos);
  const struct {
    const char* line;
    const char* reply;
  } steps[] = {
      {"374 42", " 0\r-"},   {"374 42 1", "\r-"}, {"374 42", " 1\r-"},  {"374 42 0", "\r-"},
      {"374 42", " 0\r-"},   {"374 41 1", "\r-"}, {"374 41", " 1\r-"},  {"374 43 1", "\r-"},
      {"374 43", " 1\r-"},   {"374 43 0", "\r-"}, {"374 43", " 0\r-"},  {"374 99", kTmBad},
      {"374 61 1", kTmBad},  {"374 61", kTmBad},  {"374 1 2 3", kTmBad},
  };
  for (const auto& s : steps) EXPECT_EQ(TypeLine(s.line), s.reply) << s.line;
  EXPECT_EQ(board_RfFpgaReg(1) >> 3 & 1, 0u);
}

}  // namespace line_inhibit_commands_test
