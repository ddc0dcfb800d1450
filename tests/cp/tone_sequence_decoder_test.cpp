// The sequential tone decoder of sub-types 3 and 5: streams of segments with
// the clock running between them, as the DSP or the code intake deliver them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/core/cp_task.h"
#include "tests/cp/seq_tone_fixture.h"

namespace {

constexpr uint16_t S = SEQ_TONE_SILENCE;

// One event: the segment boundary (new mask, length of the ended segment),
// then the clock runs for `then` ms.
struct Step {
  uint16_t mask;
  uint16_t duration;
  uint32_t then;
};

// Windows: first code 800..1200, gap 100..300, second code 400..600, long
// code 1500..2500 ms; one group.
SeqToneParams Settings(uint16_t variant, uint8_t opt0, uint8_t opt1, uint8_t opt2) {
  SeqToneParams p{};
  p.variant = variant;
  p.first_min = 800;
  p.first_max = 1200;
  p.gap_min = 0;
  p.gap_max = 300;
  p.second_min = 400;
  p.second_max = 600;
  p.long_min = 1500;
  p.long_max = 2500;
  p.options[0] = opt0;
  p.options[1] = opt1;
  p.options[2] = opt2;
  return p;
}

// A call: first code (ms), a gap (0: none), a second code (0: none).
std::vector<Step> Call(uint16_t first_mask, uint16_t first_ms, uint16_t gap, uint16_t second_mask, uint16_t second_ms) {
  std::vector<Step> s = {{first_mask, 0, first_ms}};
  if (second_ms == 0) {
    s.push_back({S, first_ms, 400});
    return s;
  }
  if (gap != 0) {
    s.push_back({S, first_ms, gap});
    s.push_back({second_mask, gap, second_ms});
  } else {
    s.push_back({second_mask, first_ms, second_ms});
  }
  s.push_back({S, second_ms, 400});
  return s;
}

class DecoderTest : public SeqToneFixture {
 protected:
  void Configure(const SeqToneParams& p, uint32_t latency = 0, uint16_t groups = 1) {
    OnCp([p, latency, groups] {
      cp_SeqToneDecoderSettingsSet(&p, 50, 50, latency);
      cp_SeqToneResultFnSet(cp_SeqToneResultPost);
      cp_SeqToneCallbacksSet(Reporter, Accept, Pause);
      cp_SeqToneGroupsSet(groups);
    });
    Pauses().clear();
  }
  void Feed(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      OnCp([s] { cp_SeqToneSegment(s.mask, s.duration); });
      tk::RunFor(s.then);
    }
  }
  static std::vector<uint32_t>& Pauses() {
    static std::vector<uint32_t> v;
    return v;
  }
  static void Pause(uint32_t busy) { Pauses().push_back(busy); }
};

TEST_F(DecoderTest, StreamsDecodeByVariant) {
  struct Case {
    const char* name;
    SeqToneParams params;
    std::vector<Step> steps;
    std::vector<uint32_t> want;
  };
  SeqToneParams gap_needed = Settings(1, 1, 1, 1);
  gap_needed.gap_min = 100;
  SeqToneParams table = Settings(3, 0, 1, 0);  // no variant of its own: the table decides
  table.table_loaded = 1;
  table.table[0] = {0, 1, 3, 1};  // group 0: pair (1, 3) with option 1
  table.table[1] = {1, 2, 0, 2};  // single 2 with option 2 (flag clear)
  const std::vector<Case> cases = {
      {"variant 1, (1, 2), option 0", Settings(1, 1, 0, 0), Call(1, 1000, 200, 2, 500), {0}},
      {"variant 1, (1, 4), option 1", Settings(1, 0, 1, 0), Call(1, 1000, 200, 4, 500), {1}},
      {"variant 1, (3, 4), option 2", Settings(1, 0, 0, 1), Call(3, 1000, 200, 4, 500), {2}},
      {"variant 1, option flag clear", Settings(1, 0, 1, 1), Call(1, 1000, 200, 2, 500), {}},
      {"a 60 ms break inside the first code is joined",
       Settings(1, 1, 0, 0),
       {{1, 0, 500}, {S, 500, 60}, {1, 60, 440}, {S, 440, 200}, {2, 200, 500}, {S, 500, 400}},
       {0}},
      {"a flickering first code fills the segment list and is joined",
       Settings(1, 1, 0, 0),
       {{1, 0, 40}, {S, 40, 30}, {1, 30, 40}, {S, 40, 30}, {1, 30, 900}, {S, 900, 200}, {2, 200, 500}, {S, 500, 400}},
       {0}},
      {"the same break without joining is a short first code",
       Settings(1, 1, 0, 0),
       {{1, 0, 500}, {S, 500, 150}, {1, 150, 350}, {S, 350, 200}, {2, 200, 500}, {S, 500, 400}},
       {}},
      {"variant 1 with a gap minimum and no gap", gap_needed, Call(1, 1000, 0, 2, 500), {}},
      {"variant 1 with a gap minimum and a gap", gap_needed, Call(1, 1000, 200, 2, 500), {0}},
      {"variant 0, (1, 2)", Settings(0, 1, 1, 1), Call(1, 1000, 200, 2, 500), {0}},
      {"variant 0, (3, 2)", Settings(0, 1, 1, 1), Call(3, 1000, 200, 2, 500), {1}},
      {"variant 0, a long 2 alone", Settings(0, 1, 1, 1), Call(2, 2000, 0, 0, 0), {2}},
      {"variant 0, a long 2 without option 2", Settings(0, 1, 1, 0), Call(2, 2000, 0, 0, 0), {}},
      {"table variant, pair (1, 3)", table, Call(1, 1000, 200, 3, 500), {1}},
      {"table variant, single 2 with its flag clear", table, Call(2, 2000, 0, 0, 0), {}},
      {"a first code outside its window", Settings(1, 1, 0, 0), Call(1, 600, 200, 2, 500), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnCp([] { cp_SeqToneDecoderReset(); });
    Codes().clear();
    Configure(c.params);
    Feed(c.steps);
    EXPECT_EQ(Codes(), c.want);
    tk::RunFor(1000);  // timers out
    EXPECT_TRUE(cp_SeqToneRecorderIdle());
    EXPECT_TRUE(cp_SeqToneIdleState());
  }
}

TEST_F(DecoderTest, LongSilenceAfterTheFirstCodeResets) {
  Configure(Settings(1, 1, 0, 0));
  // gap maximum 300: the silence timer resets after 400 ms of silence.
  Feed({{1, 0, 1000}, {S, 1000, 450}});
  EXPECT_EQ(cp_SeqToneDecoderView().recorder_state, 0u);
  EXPECT_EQ(cp_SeqToneDecoderView().decode_state, 1u);
  EXPECT_EQ(Pauses().back(), 0u) << "a reset resumes the scan";
  // The next code starts a new call.
  Feed(Call(1, 1000, 200, 2, 500));
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{0}));
}

TEST_F(DecoderTest, FifteenSecondsWithoutAnEndResetWithAbort) {
  Configure(Settings(1, 1, 0, 0));
  Feed({{1, 0, 14'000}});
  EXPECT_EQ(cp_SeqToneDecoderView().recorder_state, 1u);
  tk::RunFor(1'200);
  EXPECT_EQ(cp_SeqToneDecoderView().recorder_state, 0u);
  EXPECT_EQ(Pauses(), (std::vector<uint32_t>{1, 0}));
  EXPECT_TRUE(Codes().empty());
}

TEST_F(DecoderTest, NothingReportedWhileDisabled) {
  Configure(Settings(1, 1, 0, 0));
  OnCp([] { cp_SeqToneEnable(0); });
  Feed(Call(1, 1000, 200, 2, 500));
  EXPECT_TRUE(Codes().empty());
  OnCp([] { cp_SeqToneEnable(1); });
  Feed(Call(1, 1000, 200, 2, 500));
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{0}));
}

// DSP detection: silence is lengthened and codes shortened by 40 ms.
TEST_F(DecoderTest, LatencyCompensationOfDspDetection) {
  Configure(Settings(1, 1, 0, 0), 1);
  EXPECT_EQ(cp_SeqToneDecoderView().compensation, 40);
  // A first code reported as 1230 ms is 1190 ms; a gap of 60 is 100.
  Feed({{1, 0, 1230}, {S, 1230, 60}, {2, 60, 500}, {S, 500, 400}});
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{0}));
}

TEST_F(DecoderTest, MoreThanFourGroupsAreLoggedAndFourKept) {
  Configure(Settings(1, 0, 0, 1), 0, 9);
  EXPECT_TRUE(tk::Logged(CP_LOG_SEQ_GROUPS));
  // Group 3 (bits 9-11) still decodes: first 3, second 4.
  Feed(Call(3 << 9, 1000, 200, 4 << 9, 500));
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{2}));
}

// DSP messages 21 and 51 reach the decoder on the CP task.
TEST_F(DecoderTest, DspSegmentsReachTheDecoder) {
  Configure(Settings(1, 1, 0, 0));
  cp_CpStateSet(CP_STATE_RUNNING);  // the intake drops DSP events while starting up
  const uint8_t code[4] = {0, 1, 0, 0};
  board_DspInjectUnsolicited(21, code, 4);
  tk::RunFor(1000);
  const uint8_t silence[2] = {0x03, 0xE8};
  board_DspInjectUnsolicited(51, silence, 2);
  tk::RunFor(50);
  EXPECT_EQ(Segments(), (std::vector<Segment>{{1, 0}, {S, 1000}}));
}

}  // namespace
