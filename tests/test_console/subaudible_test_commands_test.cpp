// The subaudible signalling test commands on a booted radio: the set-up
// records the signalling module is given (byte for byte, unfilled words
// zero), the transmit-state checks, the detect state and its report lines
// when the DSP model reports a tone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/channel/conv_machine.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/subaudible.h"
#include "test_console/audio_path_commands.h"
#include "test_console/subaudible_test_commands.h"
#include "tests/test_console/test_mode_console.h"

namespace subaudible_test_commands_test {


using Bytes = std::vector<uint8_t>;

class SubaudibleCommands : public test_mode_console::TestModeConsole {
 protected:
  void TearDown() override {
    RunOnTask(TASK_CP, [] { cctm_SubaudibleReportSet(false); });
    TestModeConsole::TearDown();
  }
  static void Transmitting(bool on) {
    RunOnTask(TASK_CP, [on] { cp_ConvTestSetTransmitting(on); });
  }
  static Bytes RxSetup() {
    SubaudibleSetup s{};
    RunOnTask(TASK_CP, [&] { sig_GetReceiveSetup(&s); });
    return Bytes(s.bytes, s.bytes + SIG_SETUP_BYTES);
  }
  static Bytes TxSetup() {
    SubaudibleSetup s{};
    RunOnTask(TASK_CP, [&] { sig_GetTransmitSetup(&s); });
    return Bytes(s.bytes, s.bytes + SIG_SETUP_BYTES);
  }
  static void DspDetect(uint8_t detected) {
    const uint8_t payload[2] = {0, detected};
    board_DspInjectUnsolicited(6, payload, 2);
    tk::RunFor(10);
  }
};

// The forms each command refuses, with the transmit-state checks.
TEST_F(SubaudibleCommands, FormsAndTransmitState) {
  struct Case {
    bool transmitting;
    const char* line;
  } const cases[] = {
      {false, "366 1 1000 0 0 0"}, {false, "367 1 23 0 0 0"}, {true, "368 1 5 6 7"}, {true, "369 1 23 6 7"},
      {false, "368 1 5 6"},        {false, "368 2 5 6 7"},    {false, "366 0 1"},    {false, "369 1 1 1 1 1"},
      {false, "370 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Transmitting(c.transmitting);
    EXPECT_EQ(TypeLine(c.line), kTmBad);
  }
  Transmitting(false);
}

// The receive and transmit set-ups as the signalling module gets them.
TEST_F(SubaudibleCommands, SetupRecordsByteForByte) {
  EXPECT_EQ(TypeLine("368 1 1000 5 7"), kTmPrompt);
  EXPECT_EQ(RxSetup(), (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x03, 0xE8, 0, 5, 7, 0, 0, 0, 0, 0}));
  EXPECT_EQ(TypeLine("17"), " 0\r-") << "running, nothing detected";
  EXPECT_EQ(TypeLine("369 1 65559 6 7"), kTmPrompt);
  EXPECT_EQ(RxSetup(), (Bytes{0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 23, 0, 6, 0, 7, 0, 0, 0, 0}));
  EXPECT_EQ(TypeLine("369 0"), kTmPrompt);

  // The encoder's DSP service slot runs only once the transmitter keyed:
  // before that the start is refused and the set-up held.
  Transmitting(true);
  EXPECT_EQ(TypeLine("366 1 1000 2 3 4"), kTmRefused);
  EXPECT_EQ(TxSetup(), (Bytes{0, 0, 0, 1, 0x03, 0xE8, 0, 2, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
  RunOnTask(TASK_CP, [] { ioapas_StartTransmitServices(); });
  board_DspClearLogs();
  EXPECT_EQ(TypeLine("366 1 1000 2 3 4"), kTmPrompt);
  EXPECT_FALSE(DspSent({54}).empty()) << "the tone encoder starts";
  board_DspClearLogs();
  EXPECT_EQ(TypeLine("366 0"), kTmPrompt);
  EXPECT_FALSE(DspSent({56}).empty()) << "the running tone encoder is stopped";
  uint32_t mode = 9;
  RunOnTask(TASK_CP, [&] { mode = sig_TransmitMode(); });
  EXPECT_EQ(mode, SIG_MODE_NONE);
  EXPECT_EQ(TypeLine("367 1 23 2 3 4"), kTmRefused);
  EXPECT_EQ(TxSetup(), (Bytes{0, 0, 0, 2, 0, 0, 0, 23, 0, 2, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(TypeLine("367 0"), kTmPrompt);
  Transmitting(false);
  EXPECT_EQ(TypeLine("15"), kTmPrompt);
  EXPECT_EQ(TypeLine("16"), kTmPrompt);
}

// The report lines of 370 follow the DSP's detect reports until switched off.
TEST_F(SubaudibleCommands, DecoderChangeReport) {
  EXPECT_EQ(TypeLine("368 1 1000 5 7"), kTmPrompt);
  EXPECT_EQ(TypeLine("370 1"), kTmPrompt);
  DspDetect(1);
  EXPECT_EQ(console_port::Take(), " 1\r");
  EXPECT_EQ(TypeLine("17"), " 1\r-");
  DspDetect(0);
  EXPECT_EQ(console_port::Take(), " 0\r");
  EXPECT_EQ(TypeLine("370 0"), kTmPrompt);
  DspDetect(1);
  EXPECT_EQ(console_port::Take(), "");
  EXPECT_EQ(TypeLine("368 0"), kTmPrompt);
}

// A detect state outside 0..2 is an internal fault of command 17.
class SubaudibleFatal : public test_mode_console::TestModeConsole {};
TEST_F(SubaudibleFatal, DetectStateOutsideItsRangeIsFatal) {
  cctm_SubaudibleStateSourceForTest([]() -> uint32_t { return 3; });
  ConsoleCommand c{5, {}};
  cctm_ValueInit(&c.params, sidata_FLAVOUR_NONE);
  ConsoleReply r{};
  EXPECT_FATAL(cctm_Cmd17(&c, &r), 3u, 17u);
  cctm_SubaudibleStateSourceForTest(nullptr);
}

}  // namespace subaudible_test_commands_test
