// The tone sequence, pattern, timing, digit count, location and 902
// commands on a booted radio: what call processing's DSP rows receive and
// when (virtual clock), and what the technician sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/core/dsp_intake_test_hooks.h"
#include "cp/network/radio_state.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/seq_tone_decoder.h"
#include "test_console/command_tables.h"
#include "test_console/service_test_commands.h"
#include "tests/doubles/cp/dsp_row_tap.h"
#include "tests/test_console/test_mode_console.h"

namespace service_test_commands_test {


struct Row {
  uint32_t event;  // 10 received code, 11 end of tone
  uint32_t value;
  uint64_t ms;     // since the line was typed
};
std::vector<Row> g_rows;
uint64_t g_t0;

class ServiceCommands : public test_mode_console::TestModeConsole {
 protected:
  void SetUp() override {
    TestModeConsole::SetUp();
    RunOnTask(TASK_CP, [] { cp_RadioStateSet(1); });
    g_rows.clear();
    cp_DspRowTap([](uint32_t event, const char*, uint32_t value, const uint8_t*, uint32_t) {
      if (event == 10 || event == 11) g_rows.push_back({event, value, kern_Now() / KERN_COUNTS_PER_MS - g_t0});
    });
  }
  void TearDown() override {
    cp_DspRowTap(nullptr);
    RunOnTask(TASK_CP, [] { cctm_ToneSeqTestReset(); });
    TestModeConsole::TearDown();
  }
  static std::string Sequence(const std::string& line, uint64_t ms = 500) {
    g_rows.clear();
    g_t0 = kern_Now() / KERN_COUNTS_PER_MS;
    return TypeLine(line, ms);
  }
  // Events and values; each step follows the one before after its time,
  // never early and at most two 10 ms timer ticks late.
  static void ExpectRows(const std::vector<Row>& want) {
    ASSERT_EQ(g_rows.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(g_rows[i].event, want[i].event);
      EXPECT_EQ(g_rows[i].value, want[i].value);
      if (i == 0) continue;
      const uint64_t got = g_rows[i].ms - g_rows[i - 1].ms;
      const uint64_t step = want[i].ms - want[i - 1].ms;
      EXPECT_GE(got, step);
      EXPECT_LE(got, step + 20);
    }
  }
};

// The times come first on the line. "12-3" with 50 ms tones and a 100 ms pause: code 1, code 2, the tone's
// end, the pause, code 3, the end and the prompt.
TEST_F(ServiceCommands, SequenceTimeline) {
  EXPECT_EQ(Sequence("502 50 100 12-3"), kTmPrompt);
  ExpectRows({{10, 1, 0}, {10, 2, 50}, {11, 0, 100}, {10, 3, 200}, {11, 0, 250}});
  EXPECT_EQ(Sequence("502 20 20 --1"), kTmPrompt);
  ExpectRows({{11, 0, 0}, {10, 1, 40}, {11, 0, 60}});  // two pauses end the tone once
  EXPECT_EQ(Sequence("502 30 30 1Z2"), kTmBad);
  ExpectRows({{10, 1, 0}, {11, 0, 30}});
  EXPECT_FALSE(cctm_ToneSeqRunning());
}

// A second sequence while one runs is refused and the first goes on; the
// radio operating state and the times are checked.
TEST_F(ServiceCommands, SequenceRefusals) {
  EXPECT_EQ(Sequence("502 100 100 123", 50), "");
  // The console takes no line while the sequence runs; a second 502 that
  // reaches the handler (a tunnelled command) is refused.
  uint32_t status = 0;
  RunOnTask(TASK_CP, [&] {
    ConsoleCommand c{cctm_IdOfNumber(502), {}};
    cctm_ValueInit(&c.params, sidata_FLAVOUR_STRING_WITH_TWO_INT_16S);
    cctm_PairSetFirst(&c.params, 20);
    cctm_PairSetSecond(&c.params, 20);
    cctm_PairSetText(&c.params, "9", 1);
    ConsoleReply r{};
    cctm_ReplyInit(&r, c.id);
    cctm_Cmd502(&c, &r);
    status = r.status;
  });
  EXPECT_EQ(status, 4u);
  tk::RunFor(400);
  EXPECT_EQ(console_port::Take(), kTmPrompt);
  std::vector<uint32_t> codes;
  for (const Row& r : g_rows) {
    if (r.event == 10) codes.push_back(r.value);
  }
  EXPECT_EQ(codes, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(TypeLine("502 19 50 1"), kTmBad) << "the parser's lower bound";
  RunOnTask(TASK_CP, [] { cp_RadioStateSet(2); });
  EXPECT_EQ(TypeLine("502 20 50 1"), kTmRefused);
  EXPECT_EQ(TypeLine("510 20 150"), kTmRefused);
  RunOnTask(TASK_CP, [] { cp_RadioStateSet(1); });
  board_DspClearLogs();
  EXPECT_EQ(TypeLine("510 20 150"), kTmPrompt);
  EXPECT_EQ(DspSent({66}), (std::vector<Sent>{{66, {20, 150}}}));
}

// The decoder pattern needs the decoder's template; the digit count, the
// location test with reporting off, and 902.
TEST_F(ServiceCommands, PatternDigitsLocationAndUnavailable) {
  EXPECT_EQ(TypeLine("504 rcs-"), kTmRefused) << "no tone-sequence decoder set up";
  RunOnTask(TASK_CP, [] { sig_SeqDecoderAlloc(); });
  EXPECT_EQ(TypeLine("504 rcs-"), kTmPrompt);
  EXPECT_EQ(TypeLine("504 RX"), kTmBad);
  RunOnTask(TASK_CP, [] { sig_SeqDecoderFree(); });
  EXPECT_EQ(TypeLine("357 4"), kTmPrompt);
  EXPECT_EQ(TypeLine("357 0"), kTmPrompt);
  EXPECT_EQ(TypeLine("345 1"), kTmRefused) << "codeplug instance 1 not open";
  Codeplug(0x3B28);
  EXPECT_EQ(TypeLine("345 1"), kTmRefused) << "location reporting off in the factory codeplug";
  EXPECT_EQ(TypeLine("902 ab"), "{C01}\r-");
}

}  // namespace service_test_commands_test
