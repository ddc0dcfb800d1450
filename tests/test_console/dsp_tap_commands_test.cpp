// The DSP tap, tone injection and debug commands typed on the console of a
// booted radio: what the technician sees, the DSP commands the model logs and
// the CP task's mode request bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "cp/audio/audio_profiles.h"
#include "cp/channel/conv_machine.h"
#include "cp/core/dsp_intake.h"
#include "cp/network/network_context.h"
#include "cp/network/radio_state.h"
#include "cp/network/selected_channel.h"
#include "radio_hw/audio_routes.h"
#include "test_console/test_mode_entry.h"
#include "tests/doubles/test_console/relay_tap.h"
#include "trunking/trk_channel_context.h"
#include "tests/test_console/test_mode_console.h"

namespace dsp_tap_commands_test {


class DspTapTest : public test_mode_console::TestModeConsole {
 protected:
  static uint16_t ModeBits() {
    uint16_t base = 0;
    RunOnTask(TASK_CP, [&] { base = cp_AudioProfileView().base; });
    return base & 0xA;
  }
  static bool SameRecord(const CctmTapRecord& r, uint32_t point, uint32_t letter, uint32_t mode) {
    return r.point == point && r.letter == letter && r.mode == mode;
  }
};

// Injection at a chain point keyword with the frequency in tenths, the letter
// form, and its stop.
TEST_F(DspTapTest, ToneInjection) {
  EXPECT_EQ(TypeLine("322 R9 10005 4000"), kTmPrompt);
  EXPECT_EQ(TypeLine("322 R9 A 10005 4000"), kTmBad);
  EXPECT_EQ(TypeLine("322 dt3 f 100 7"), kTmPrompt);
  EXPECT_EQ(TypeLine("322"), kTmPrompt);
  EXPECT_EQ(DspSent({28, 31}), (std::vector<Sent>{{28, {10, 5, 1000, 4000}}, {28, {39, 5, 10, 7}}, {31, {}}}));
}

// Letter E of command 323 puts both taps on its point (tap B mode 0, tap A
// mode 3) after stopping both; 323 alone clears both records and leaves
// the taps stopped; the letters each command refuses.
TEST_F(DspTapTest, TapsFollowTheirRecords) {
  EXPECT_EQ(TypeLine("323 R1 C"), kTmBad);
  EXPECT_EQ(TypeLine("324 R1 A"), kTmBad);
  EXPECT_EQ(TypeLine("323 T1 E"), kTmPrompt);
  // The mode bits re-evaluate the audio routes, which may send the taps again.
  const auto sent = DspSent({26, 27, 29, 30});
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[0].opcode, 30);
  EXPECT_EQ(sent[1].opcode, 29);
  EXPECT_EQ(sent[2].opcode, 26);
  EXPECT_EQ(std::vector<uint16_t>(sent[2].words.begin(), sent[2].words.begin() + 2), (std::vector<uint16_t>{18, 0}));
  // Each generator start re-sends the running ones (the DSP's refresh), so
  // tap A's start comes last.
  EXPECT_EQ(sent.back().opcode, 27);
  EXPECT_EQ(std::vector<uint16_t>(sent.back().words.begin(), sent.back().words.begin() + 2),
            (std::vector<uint16_t>{18, 3}));
  EXPECT_EQ(ModeBits(), 0xA);
  EXPECT_TRUE(SameRecord(cctm_TapRecordA(), 18, 4, 4));
  EXPECT_TRUE(SameRecord(cctm_TapRecordB(), 18, 4, 4));

  board_DspClearLogs();
  EXPECT_EQ(TypeLine("323"), kTmPrompt);
  EXPECT_EQ(DspSent({26, 27, 29, 30}), (std::vector<Sent>{{30, {}}, {29, {}}}));
  EXPECT_EQ(ModeBits(), 0);
  EXPECT_TRUE(SameRecord(cctm_TapRecordA(), CCTM_TAP_NO_POINT, 0, 0));
  EXPECT_TRUE(SameRecord(cctm_TapRecordB(), CCTM_TAP_NO_POINT, 3, 2));

  // Record B alone (default letter D, mode 2) drives tap A and bit 1 only.
  board_DspClearLogs();
  EXPECT_EQ(TypeLine("324 O2"), kTmPrompt);
  const auto b = DspSent({26, 27});
  ASSERT_GE(b.size(), 1u);
  EXPECT_EQ(b[0].opcode, 27);
  EXPECT_EQ(b[0].words[0], 13);
  EXPECT_EQ(b[0].words[1], 2);
  EXPECT_EQ(ModeBits(), 0x2);
  RunOnTask(TASK_CP, [] { cctm_TapsClearBoth(); });
  EXPECT_TRUE(SameRecord(cctm_TapRecordB(), CCTM_TAP_NO_POINT, 3, 2));
}

// Test mode entry (event 0x1834): the flag, call processing's indication,
// its channel selection reset with (0, 0) as a record only (the channel the
// radio is on stays: no selection runs under the test commands) and both
// taps cleared; a second entry repeats the steps.
TEST_F(DspTapTest, TestModeEntryResetsTheSelectionWithoutSelecting) {
  EXPECT_EQ(TypeLine("323 T1 E"), kTmPrompt);
  ASSERT_FALSE(SameRecord(cctm_TapRecordB(), CCTM_TAP_NO_POINT, 3, 2));
  uint16_t before = 0;
  RunOnTask(TASK_CP, [&] { before = trk_GetCurrentChannelIndex(); });
  const uint32_t resets = cp_ChannelSelectionResetView().resets;
  for (uint32_t entry = 1; entry <= 2; ++entry) {
    SCOPED_TRACE(entry);
    sys_SendEvent(TASK_CP, 0x1834, 0);
    tk::RunFor(50);
    EXPECT_EQ(cctm_TestModeActive(), 1);
    uint8_t indication = 0;
    uint16_t selected = 0;
    uint16_t current = 0;
    RunOnTask(TASK_CP, [&] {
      indication = cp_TestModeIndication();
      selected = cp_SelectedChannelGet();
      current = trk_GetCurrentChannelIndex();
    });
    EXPECT_EQ(indication, 1);
    const CpSelectionResetView v = cp_ChannelSelectionResetView();
    EXPECT_EQ(v.resets, resets + entry);
    EXPECT_EQ(v.channel, 0);
    EXPECT_EQ(v.talkaround, 0);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(current, before) << "no selection ran";
    EXPECT_TRUE(SameRecord(cctm_TapRecordB(), CCTM_TAP_NO_POINT, 3, 2));
  }
  EXPECT_EQ(TypeLine("137", 20), " 4660\r-") << "the test commands still answer";
}

// The round trip answers the DSP's word; a silent DSP times out after 2 s and
// a late answer still gives its own reply; not idle: refused.
TEST_F(DspTapTest, RoundTripAnswerTimeoutAndLateAnswer) {
  EXPECT_EQ(TypeLine("137", 20), " 4660\r-");
  board_DspRoundTripReply(false);
  EXPECT_EQ(TypeLine("137", 1990), "");
  tk::RunFor(30);
  EXPECT_EQ(console_port::Take(), "DSP response timeout.\r-");
  const uint8_t word[2] = {0, 7};
  board_DspInjectUnsolicited(86, word, 2);
  tk::RunFor(20);
  EXPECT_EQ(console_port::Take(), " 7\r-");
  // An answer before the time-out leaves no stale expiry behind.
  board_DspRoundTripReply(true, 9);
  EXPECT_EQ(TypeLine("137", 2100), " 9\r-");
  RunOnTask(TASK_CP, [] { cp_ConvTestSetTransmitting(true); });
  EXPECT_EQ(TypeLine("137"), kTmRefused);
  RunOnTask(TASK_CP, [] { cp_ConvTestSetTransmitting(false); });
}

// Raw DSP parameters, the debug command, the identification text, the
// processor selection and the data logging switches.
TEST_F(DspTapTest, DebugIdentityAndLogging) {
  board_DspSetAnswer(2, {0x12, 0x34});
  board_DspSetAnswer(3, {0x00, 0x05});
  std::vector<uint8_t> id(26, 'x');
  std::memcpy(id.data(), "DSP,V1.2", 8);
  board_DspSetAnswer(143, id);
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"392", " 4660\r-"},
      {"392 7", kTmPrompt},
      {"380", " 5\r-"},
      {"380 8", kTmPrompt},
      {"701 -1 2", kTmPrompt},
      {"701 300", kTmPrompt},
      {"701",
       "DSP_DEBUG_COMMAND\r 701 n1      -  OUTPUT_AUDIO_BOOST. n1 = Q2.13 scalar \r"
       " 701 n1 n2   -  spkn_DspDebugCommand( n1, n2 ) \r-"},
      {"410 0", "DSP\rV1.2xxxxxxxxxxxxxxxxxx\r\r-"},
      {"711 1", "No DMR support in this build\r-"},
      {"711 0", "Selected MPU\r-"},
      {"711 5", kTmBad},
      {"712 1", "Enabled Rx Modem Data Logging\r-"},
      {"712 3", "Enabled DSP Data Logging\r-"},
      {"712 2", "Disabled DSP Data Logging\r-"},
      {"712 4", kTmBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line, 300), c.out);
  }
  EXPECT_EQ(DspSent({7, 8, 95}), (std::vector<Sent>{{7, {7}}, {8, {8}}, {95, {0xFFFF, 2}}}));
  int16_t boost = 0;
  EXPECT_TRUE(ioapas_OutputBoostGet(&boost));
  EXPECT_EQ(boost, 300);
  bool modem = false;
  bool dsp = true;
  RunOnTask(TASK_CP, [&] {
    modem = cp_RxModemLogActive();
    dsp = cp_DspDataLogActive();
  });
  EXPECT_TRUE(modem);
  EXPECT_FALSE(dsp);
}

// A logged data block crosses as a fresh heap copy in 0x2C07, which its
// receiver frees: nothing leaks without a serial command session.
TEST_F(DspTapTest, RelayCopiesTheBlockAndLeaksNothing) {
  static std::vector<uint8_t> seen;
  seen.clear();
  cctm_RelayTapSet([](const uint8_t* b, uint32_t n) { seen.assign(b, b + n); });
  uint32_t before = 0;
  RunOnTask(TASK_PERS, [&] {
    before = sys_HeapLiveBlocks();
    auto* block = static_cast<uint8_t*>(sys_Malloc(5));
    for (uint8_t i = 0; i < 5; i++) block[i] = static_cast<uint8_t>(i + 1);
    cctm_ForwardDataBlock(block, 5);
    cctm_ForwardDataBlock(nullptr, 5);
  });
  tk::RunFor(20);
  EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  uint32_t after = 0;
  RunOnTask(TASK_PERS, [&] { after = sys_HeapLiveBlocks(); });
  EXPECT_EQ(after, before);
  cctm_RelayTapSet(nullptr);
}

}  // namespace dsp_tap_commands_test
