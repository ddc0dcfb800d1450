// Vote sample record: its fields from the list, the channel tuning of a
// sampled member, the ignore-window match and the level test of the dwell.
#include <gtest/gtest.h>

#include "core/heap.h"
#include "cp/scan/vote_scan.h"
#include "tests/cp/vote_fixture.h"

namespace {

class VoteSampleTest : public VoteFixture {};

TEST_F(VoteSampleTest, CreateReadsTheListOnce) {
  Plug(3, {{{0x11014, 0}, 0}, {{0x11022, 0}, 1}, {{0x11023, 0}, 0xFFFB}});
  ASSERT_EQ(Load(), 3u);
  tk::ClearLogs();
  uint32_t blocks = 0;
  OnCp([&] {
    cp_VoteSampleCreate();
    blocks = sys_HeapLiveBlocks();
    cp_VoteSampleCreate();  // a second start keeps the record
    EXPECT_EQ(sys_HeapLiveBlocks(), blocks);
  });
  const VoteSampleView v = cp_VoteSampleView();
  EXPECT_EQ(v.state, 1u);
  EXPECT_EQ(v.dwell_ms, 0u);
  EXPECT_EQ(v.threshold_on, 1u);
  EXPECT_EQ(v.threshold, -50) << "-5 x 10, kept";
  EXPECT_TRUE(tk::Logged(CP_LOG_VOTE_THRESHOLD));
  OnCp([] { cp_VoteSampleFree(); });
  EXPECT_EQ(cp_VoteSampleView().exists, 0u);
}

TEST_F(VoteSampleTest, TuningAndLevelTests) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  struct Tuning {
    uint32_t preamble;
    bool sampling;
    uint16_t v;
    uint8_t f;
  };
  const Tuning tunings[] = {{1, true, 0, 1}, {2, true, 25, 0}, {3, true, 25, 0}, {3, false, 0, 1}, {2, false, 0, 1}};
  for (const Tuning& c : tunings) {
    SCOPED_TRACE(testing::Message() << c.preamble << c.sampling);
    VoteChannelTuning s{};
    OnCp([&] {
      cp_VoteSessionTestGet()->preamble = c.preamble;
      cp_VoteSampleTestPlace(0, 0);
      s = cp_VoteSampleTuningBuild(1, c.sampling);
    });
    EXPECT_EQ(s.rx.rule, 2u);
    EXPECT_EQ(s.rx.decoder_check, 0u);
    EXPECT_EQ(s.rx.keep_trunking_quiet, 1u);
    EXPECT_EQ(s.rx.miss_delay_ms, c.v);
    EXPECT_EQ(s.rx.carrier_hit, c.f);
    EXPECT_EQ(s.rx.no_carrier_miss, c.f);
  }

  struct Level {
    uint8_t on;
    int16_t threshold;
    bool dsp_fails;
    int16_t level;
    uint32_t want;
  };
  const Level levels[] = {
      {1, -900, false, -899, 1},
      {1, -900, false, -900, 0},
      {0, -900, false, -100, 0},
      {1, -900, true, 0, 1},  // a failed read counts as 0
  };
  for (const Level& c : levels) {
    if (c.dsp_fails) {
      DspNoLevel();
    } else {
      DspLevel(c.level);
    }
    uint32_t got = 9;
    OnCp([&] {
      cp_VoteSampleTestPlace(c.on, c.threshold);
      got = cp_VoteSampleLevelAbove();
    });
    EXPECT_EQ(got, c.want) << c.level;
  }
}

TEST_F(VoteSampleTest, IgnoreMatch) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  struct Case {
    int16_t ignore;  // VOTE_NO_LEVEL: not ignored
    uint32_t value;  // the session's signal value
    int16_t level;
    uint8_t want;
  };
  const Case cases[] = {
      {-1300, 1, -1350, 1}, {-1300, 1, -1250, 1}, {-1300, 1, -1351, 0}, {-1000, 1, -1040, 1},
      {-1000, 1, -960, 1},  {-1000, 1, -959, 0},  {-1000, 2, -1000, 0}, {VOTE_NO_LEVEL, 1, -1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ignore << " " << c.value << " " << c.level);
    DspLevel(c.level);
    uint8_t got = 9;
    OnCp([&] {
      cp_VoteIgnoreClearAll();
      if (c.ignore != VOTE_NO_LEVEL) cp_VoteMemberIgnore(1, c.ignore);
      cp_VoteSessionTestGet()->signal_value = c.value;
      got = cp_VoteSampleIgnoreMatch(1);
    });
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
