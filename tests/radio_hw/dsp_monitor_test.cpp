#include <cstring>

#include "radio_hw/dsp_monitor.h"
#include "storage/nv_store.h"
#include "tests/radio_hw/dsp_fixture.h"

namespace {

DspLinkTestStats Stats() {
  DspLinkTestStats s;
  dsp_LinkTestGetStats(&s);
  return s;
}

enum { kReceived, kErrors, kLost, kAverage, kMax, kMin };

TEST_F(DspTest, EchoTestRunsAcrossTheSixteenBitWrapWithoutErrors) {
  InThread([] { dsp_LinkTestStart(); });
  tk::RunFor(300);  // bases run through several wraps of the 16-bit clock
  InThread([] { dsp_LinkTestStop(); });
  tk::RunFor(20);
  const DspLinkTestStats s = Stats();
  EXPECT_GT(s.words[kReceived], 100u);
  EXPECT_EQ(s.words[kErrors], 0u);
  EXPECT_EQ(s.words[kLost], 0u);
  EXPECT_LE(s.words[kMin], s.words[kAverage]);
  EXPECT_LE(s.words[kAverage], s.words[kMax]);
  EXPECT_LT(s.words[kMax], DSP_ECHO_RTT_MAX_US);
  const uint32_t received = s.words[kReceived];
  tk::RunFor(50);
  EXPECT_EQ(Stats().words[kReceived], received);  // stopped for good
}

TEST_F(DspTest, FirstEchoSetsAverageMaximumAndMinimum) {
  InThread([] { dsp_LinkTestStart(); });
  InThread([] { dsp_LinkTestStop(); });  // the echo in flight still counts
  tk::RunFor(20);
  const DspLinkTestStats s = Stats();
  EXPECT_EQ(s.words[kReceived], 1u);
  EXPECT_EQ(s.words[kAverage], s.words[kMax]);
  EXPECT_EQ(s.words[kMin], s.words[kMax]);
  EXPECT_GE(s.words[kMax], 200u);  // the model answers after 200 us
}

TEST_F(DspTest, AverageFollowsTheWeightedRule) {
  board_DspEchoTest(true, 400);
  InThread([] { dsp_LinkTestStart(); });
  tk::RunUntil([] { return Stats().words[kReceived] == 1; }, 100);
  const uint32_t first = Stats().words[kAverage];
  board_DspEchoTest(true, 2000);
  tk::RunUntil([] { return Stats().words[kReceived] == 2; }, 100);
  InThread([] { dsp_LinkTestStop(); });
  tk::RunFor(20);
  const DspLinkTestStats s = Stats();
  const uint32_t second = s.words[kMax];
  EXPECT_GT(second, first + 1000);
  EXPECT_EQ(s.words[kAverage], (17 * first + 3 * second) / 20);
}

TEST_F(DspTest, LostAndCorruptEchoesAreCounted) {
  board_DspEchoTest(false, 0);
  InThread([] { dsp_LinkTestStart(); });
  tk::RunFor(105);
  EXPECT_GE(Stats().words[kLost], 5u);  // a 10 ms timer fires 2 ticks on: one loss per 20 ms
  EXPECT_EQ(Stats().words[kReceived], 0u);
  InThread([] { dsp_LinkTestStop(); });
  board_DspEchoTest(true, 200);
  board_DspEchoCorrupt(true);
  InThread([] { dsp_LinkTestStart(); });  // a fresh start clears the counts
  tk::RunFor(30);
  InThread([] { dsp_LinkTestStop(); });
  tk::RunFor(20);
  const DspLinkTestStats s = Stats();
  EXPECT_GT(s.words[kReceived], 0u);
  EXPECT_EQ(s.words[kErrors], s.words[kReceived]);
  EXPECT_EQ(s.words[kLost], 0u);
}

TEST_F(DspTest, StatisticsLinesReadAsTheConsolePrintsThem) {
  const DspLinkTestStats s = {{7, 1, 2, 345, 900, 120}};
  const char* want[6] = {"Number of Messages Received = 7",        "Number of Rx Message Errors = 1",
                         "Number of Messages Lost = 2",            "Average return journey time = 345 uS",
                         "Maximum return journey time = 900 uS", "Minimum return journey time = 120 uS"};
  for (uint32_t i = 0; i < 6; ++i) {
    char line[64];
    dsp_LinkTestStatsLine(s, i, line, sizeof line);
    EXPECT_STREQ(line, want[i]);
  }
}

TEST_F(DspTest, PeakMetersKeepTheMaximaInTheirVariable) {
  InThread([] { dsp_PeakMetersEnable(); });
  struct Step {
    std::vector<uint8_t> answer;
    uint16_t want[4];
  };
  const Step steps[] = {
      {{0, 5, 0, 6, 0, 7, 0, 8}, {5, 6, 7, 8}},
      {{0, 4, 0, 9, 0, 1, 0, 1}, {5, 9, 7, 8}},  // only the second grew
  };
  for (const Step& st : steps) {
    board_DspSetAnswer(97, st.answer);
    dsp_PeakMetersCheckPost();
    tk::RunFor(20);
    uint16_t got[4];
    dsp_PeakMetersGet(got);
    EXPECT_EQ(std::vector<uint16_t>(got, got + 4), std::vector<uint16_t>(st.want, st.want + 4));
  }
  InThread([] { dsp_PeakMetersReset(); });
  tk::RunFor(20);
  uint16_t got[4];
  dsp_PeakMetersGet(got);
  EXPECT_EQ(std::vector<uint16_t>(got, got + 4), std::vector<uint16_t>(4, 0));
  board_DspSetAnswer(97, {0, 0, 0, 0, 0, 3, 0, 0});
  dsp_PeakMetersCheckPost();
  tk::RunFor(20);
  dsp_PeakMetersGet(got);
  EXPECT_EQ(got[2], 3);
}

TEST_F(DspTest, StackMinimaAreLoggedAt191AndFatalAt127) {
  InThread([] { dsp_StackCheckEnable(); });
  uint16_t m[2];
  dsp_StackMinimaGet(m);
  EXPECT_EQ(m[0], DSP_STACK_SIZE);
  EXPECT_EQ(m[1], DSP_SYS_STACK_SIZE);

  board_DspSetAnswer(98, {0, 192, 0x05, 0xFF});
  dsp_StackCheckPost();
  tk::RunFor(20);
  EXPECT_FALSE(tk::Logged(79));
  dsp_StackMinimaGet(m);
  EXPECT_EQ(m[0], 192);
  EXPECT_EQ(m[1], 0x5FF);

  board_DspSetAnswer(98, {0, 191, 0, 191});
  dsp_StackCheckPost();
  tk::RunFor(20);
  ASSERT_TRUE(tk::Logged(79));
  ASSERT_TRUE(tk::Logged(93));
  for (const auto& r : tk::Logs()) {
    EXPECT_TRUE(r.line != 79 || (r.aux1 == 191 && r.aux2 == DSP_STACK_SIZE));
    EXPECT_TRUE(r.line != 93 || (r.aux1 == 191 && r.aux2 == DSP_SYS_STACK_SIZE));
  }
  tk::ClearLogs();
  dsp_StackCheckPost();  // equal to the minima: nothing logged
  tk::RunFor(20);
  EXPECT_FALSE(tk::Logged(79));

  board_DspSetAnswer(98, {0, 191, 0, 127});
  dsp_StackCheckPost();
  EXPECT_FATAL(tk::RunFor(20), 127, DSP_SYS_STACK_SIZE);
}

}  // namespace
