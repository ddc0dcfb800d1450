// The SIBT test commands and the test mode entry on a booted radio: the
// encoder blocks and refills the DSP model sees, received words on the
// console port, the admission of other commands while the test runs, the
// settings tables, and what test mode entry leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/heap.h"
#include "core/msg.h"
#include "cp/channel/conv_machine.h"
#include "cp/core/radio_owner.h"
#include "cp/network/radio_state.h"
#include "radio_hw/sibt.h"
#include "test_console/command_tables.h"
#include "test_console/dsp_tap_commands.h"
#include "test_console/sibt_test_commands.h"
#include "test_console/test_mode_entry.h"
#include "tests/test_console/test_mode_console.h"

namespace sibt_test_commands_test {


class SibtTestCommands : public test_mode_console::TestModeConsole {
 protected:
  void SetUp() override {
    TestModeConsole::SetUp();
    RunOnTask(TASK_CP, [] { sig_SibtSetSelection(0x1234); });
  }
  void TearDown() override {
    RunOnTask(TASK_CP, [] { cctm_SibtTestReset(); });
    TestModeConsole::TearDown();
  }
  static void Transmitting(bool on) {
    RunOnTask(TASK_CP, [on] { cp_ConvTestSetTransmitting(on); });
  }
  // Every data word the encoder was given: the encoder block's words, then
  // each refill (opcode 18).
  static std::vector<uint16_t> WordsSent() {
    std::vector<uint16_t> words;
    RunOnTask(TASK_CP, [&] {
      const SibtEncoderBlock* b = sig_SibtEncoderBlock();
      words.assign(b->values, b->values + b->count);
    });
    // Opcode 18's items: the words, then their count.
    for (const Sent& s : DspSent({18})) words.insert(words.end(), s.words.begin(), s.words.end() - 1);
    return words;
  }
  static void EncoderWantsData() {
    board_DspInjectUnsolicited(15, nullptr, 0);
    tk::RunFor(10);
  }
  static void ReceivedWord(uint16_t w) {
    const uint8_t record[14] = {0, 2, static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
    board_DspInjectUnsolicited(74, record, sizeof record);
    tk::RunFor(10);
  }
};

// Prefix 0: the header once, then the data words cyclically; prefix 1: the
// words alone; the test admits nothing but command 10 while it runs.
TEST_F(SibtTestCommands, SendsHeaderOnceAndDataCyclically) {
  Transmitting(true);
  RunOnTask(TASK_CP, [] { sig_SibtSetSelection(0x1234); });
  EXPECT_EQ(TypeLine("10 0 00010002"), kTmPrompt);
  EncoderWantsData();
  EncoderWantsData();
  EXPECT_EQ(WordsSent(), (std::vector<uint16_t>{0xAAAA, 0x1234, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(cp_RadioOwnerGet(), CCTM_SIBT_OWNER);
  EXPECT_EQ(TypeLine("17"), kTmRefused);
  EXPECT_EQ(TypeLine("10"), kTmPrompt);
  EXPECT_EQ(cp_RadioOwnerGet(), 0u);
  EXPECT_EQ(cctm_SibtTestState(), CCTM_SIBT_IDLE);
  EXPECT_NE(TypeLine("25"), kTmRefused);

  board_DspClearLogs();
  EXPECT_EQ(TypeLine("10 1 0005"), kTmPrompt);
  EncoderWantsData();
  EXPECT_EQ(WordsSent(), (std::vector<uint16_t>(8, 5)));
  EXPECT_EQ(TypeLine("10 3"), kTmPrompt) << "a start from a running test";
  EXPECT_EQ(cctm_SibtTestState(), CCTM_SIBT_HEADER_ONLY);
  board_DspClearLogs();
  EncoderWantsData();
  EXPECT_EQ(DspSent({18}).size(), 0u) << "the header alone is never refilled";
  EXPECT_EQ(TypeLine("10"), kTmPrompt);
  Transmitting(false);
}

// The starts refused by their form or the transmit state; a failed start
// keeps the running test.
TEST_F(SibtTestCommands, RefusedStarts) {
  EXPECT_EQ(TypeLine("10 0 0001"), kTmRefused) << "not transmitting";
  Transmitting(true);
  EXPECT_EQ(TypeLine("10 0"), kTmBad);
  EXPECT_EQ(TypeLine("10 4"), kTmRefused) << "receiving while transmitting";
  Transmitting(false);
  EXPECT_EQ(cctm_SibtTestState(), CCTM_SIBT_IDLE);
  EXPECT_EQ(cp_RadioOwnerGet(), 0u);
}

// Received words in the three display modes, written straight to the port.
TEST_F(SibtTestCommands, ReceivedWordsOnThePort) {
  EXPECT_EQ(TypeLine("10 5"), kTmPrompt);
  ReceivedWord(0x4142);
  ReceivedWord(0x0A7F);
  ReceivedWord(0x0D00);
  EXPECT_EQ(console_port::Take(), std::string("\n\rAB\n<7F>\r", 10) + std::string(1, '\0'));
  EXPECT_EQ(TypeLine("10 6"), kTmPrompt);
  ReceivedWord(0x4142);
  ReceivedWord(0x00FF);
  EXPECT_EQ(console_port::Take(), "\n\r4142 00FF ");
  EXPECT_EQ(TypeLine("10 4"), kTmPrompt);
  ReceivedWord(0x4142);
  EXPECT_EQ(console_port::Take(), "AB");
  // With no console port at the first word the fault is logged, nothing written.
  RunOnTask(TASK_PERS, [] { cctm_ConsoleDetach(); });
  EXPECT_EQ(TypeLine("10 4"), "");
  RunOnTask(TASK_CP, [] {
    ConsoleCommand c{cctm_IdOfNumber(10), {}};
    cctm_ValueInit(&c.params, sidata_FLAVOUR_INT_16S_WITH_PREFIX);
    cctm_PrefixedSetPrefix(&c.params, 4);
    ConsoleReplyMessage* m = cctm_ReplyCreate(c.id);
    cctm_Cmd10(&c, &m->body);
    sys_Free(m);
  });
  tk::ClearLogs();
  ReceivedWord(0x4142);
  EXPECT_EQ(tk::LogCount(CCTM_LOG_SIBT_NO_PORT), 1u);
}

// The settings: help, value lines, modulo 65536, the x10 mixing frequency,
// the confidence pair and the items that are refused.
TEST_F(SibtTestCommands, EncoderAndDecoderSettings) {
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"361", "SIBT Encoder Configuration\r361 1 Frequency - Hz*10\r361 2 Duration - milliseconds\r"
              "361 3 Lead in delay - milliseconds\r361 99 Set up SIBT Encoder\r-"},
      {"361 1 12345", kTmPrompt},
      {"361 1", "Frequency. 12345\r-"},
      {"361 3 65537", kTmPrompt},
      {"361 3", "Lead In Delay. 1\r-"},
      {"361 4", kTmBad},
      {"361 99 7", kTmPrompt},
      {"362 1 1800", kTmPrompt},
      {"362 1", "Mixing Frequency. 1800\r-"},
      {"362 5 10 20", kTmPrompt},
      {"362 5", "Confidence time tone, gap. 10 20\r-"},
      {"362 5 10", kTmBad},
      {"362 4 1", kTmPrompt},
      {"362 4", "Bandwidth. 1\r-"},
      {"362 6 7", kTmPrompt},
      {"362 6", "Duration. 7\r-"},
      {"362 99 1", kTmBad},
      {"362 7", kTmBad},
      {"362 99", kTmPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  SibtConfig applied{};
  RunOnTask(TASK_CP, [&] { applied = *sig_SibtGetConfig(); });
  EXPECT_EQ(applied.encoder_frequency, 12345);
  EXPECT_EQ(applied.lead_in, 1);
  EXPECT_EQ(applied.mixing, 18000);
  EXPECT_EQ(applied.confidence_tone, 10);
  EXPECT_EQ(applied.confidence_gap, 20);
}

// One SIBT transmission: refused while transmitting; otherwise the console
// waits for the operation's own final reply (the prompt, or "{C03}" when the
// operation could not start).
TEST_F(SibtTestCommands, OneTransmissionAnswersEitherWay) {
  Transmitting(true);
  EXPECT_EQ(TypeLine("360"), kTmRefused);
  Transmitting(false);
  const std::string out = TypeLine("360", 3000);
  EXPECT_TRUE(out == kTmPrompt || out == kTmRefused) << out;
  EXPECT_EQ(TypeLine("395"), " 0\r-") << "the console is free again";
}

// Test mode entry: without a selection in the codeplug one fault is logged
// and every other step still runs; the flag stays; a second entry repeats
// the steps and loads a selection the codeplug now has.
TEST_F(SibtTestCommands, TestModeEntry) {
  Codeplug(0);
  RunOnTask(TASK_CP, [] { sig_SibtSetSelection(0); });
  EXPECT_EQ(TypeLine("323 R1 B"), kTmPrompt);
  tk::ClearLogs();
  sys_SendEvent(TASK_CP, 0x1834, 0);
  tk::RunFor(20);
  EXPECT_EQ(tk::LogCount(CCTM_LOG_ENTRY_NO_SELECTION), 1u);
  EXPECT_EQ(cctm_TestModeActive(), 1);
  EXPECT_EQ(cp_TestModeIndication(), 1);
  EXPECT_EQ(cctm_TapRecordA().point, CCTM_TAP_NO_POINT);
  EXPECT_EQ(TypeLine("323 R1 B"), kTmPrompt);
  Codeplug(0x3B28);
  sys_SendEvent(TASK_CP, 0x1834, 0);
  tk::RunFor(20);
  EXPECT_EQ(tk::LogCount(CCTM_LOG_ENTRY_NO_SELECTION), 0u);
  uint16_t selection = 0;
  RunOnTask(TASK_CP, [&] { selection = sig_SibtGetSelection(); });
  EXPECT_EQ(selection, 0x3B28);
  EXPECT_EQ(cctm_TestModeActive(), 1);
  EXPECT_EQ(cctm_TapRecordA().point, CCTM_TAP_NO_POINT);
  RunOnTask(TASK_CP, [] { cctm_TestModeEntryTestReset(); });
}

}  // namespace sibt_test_commands_test
