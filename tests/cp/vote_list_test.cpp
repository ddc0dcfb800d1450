// The vote list: building it from the codeplug (member records, sweep
// entries and results, penalties), the walks, the ranking, penalties and
// their decay timer, ignore windows and their timer, result recording and
// copying, nuisance exclusion, the better-member test and tuning.
#include <gtest/gtest.h>

#include <functional>

#include "radio_hw/iotxrx_band.h"
#include "tests/cp/vote_fixture.h"
#include "tests/doubles/cp/network_register_tap.h"

namespace {

constexpr uint32_t kHzOff = 451'000'000;
// A frequency of the band on its spur raster.
uint32_t OnRaster() {
  for (uint32_t hz = kHzOff; hz < kHzOff + 5'000'000; hz += 1000)
    if (iotxrx_IsFrequencyOnRaster(hz)) return hz;
  return 0;
}

class VoteListTest : public VoteFixture {
 protected:
  uint32_t hz_on_ = 0;  // set by PlugThree
  // Members on entries 0..2: network types 0, 1, 2; channel 1 asks for
  // penalties on a network that allows them (0x11504 0), channel 2 on one
  // that does not (0x11504 1, penalty 0x10513 = 3); 0x10501 set on channel
  // 1; channel 2 off the raster.
  void PlugThree(uint16_t members = 3, Rows more = {}) {
    hz_on_ = OnRaster();
    Rows rows = {{{0x1C800, 0}, 0},           {{0x1C800, 1}, 1},      {{0x1C800, 2}, 2},
                 {{0x11504, 1}, 0},           {{0x11504, 2}, 1},      {{0x10515, 1}, 1},
                 {{0x10515, 2}, 1},           {{0x10513, 2}, 3},      {{0x10501, 0}, 0},
                 {{0x10501, 1}, 1},           {{0x10501, 2}, 0},      {{0x10510, 0}, hz_on_},
                 {{0x10510, 1}, 452'000'000}, {{0x10510, 2}, kHzOff}, {{0x10511, 1}, 2},
                 {{0x10511, 2}, 3},           {{0x10504, 2}, 1}};
    for (const auto& [k, v] : more) rows[k] = v;
    Plug(members, rows);
  }
  static void Samples(const std::vector<int16_t>& levels) {
    cp_VoteSamplesClear();
    for (uint16_t i = 0; i < levels.size(); ++i) cp_VoteMemberSampleSet(i, 1, levels[i]);
  }
  static std::vector<uint32_t> Ranks() {
    std::vector<uint32_t> out;
    for (uint16_t i = 0; i < cp_VoteListCountGet(); ++i) out.push_back(cp_VoteMemberGet(i).rank);
    return out;
  }
  // Excludes member i through the nuisance removal (a held channel, session idle).
  void Exclude(uint16_t i) {
    cp_VoteChannelTestPlace(0, 1, i);  // held; state 0 takes no event
    uint32_t r = 9;
    OnCp([&] { r = cp_VoteExcludeCurrent(); });
    ASSERT_EQ(r, 0u);
  }
};

TEST_F(VoteListTest, BuildFillsMembersAndBothTables) {
  PlugThree();
  ASSERT_NE(iotxrx_IsFrequencyOnRaster(hz_on_), iotxrx_IsFrequencyOnRaster(kHzOff));
  OnCp([] {
    NetworkRecord r{};
    r.channel = 7;
    cp_NetworkRecordCacheAdd(&r);
  });
  ASSERT_EQ(cp_NetworkRecordCacheCount(), 1u);
  EXPECT_EQ(Load(), 3u);
  EXPECT_EQ(cp_NetworkRecordCacheCount(), 0u) << "the record cache emptied";
  EXPECT_EQ(cp_VoteListTunedGet(), VOTE_NONE);
  const uint8_t raster[3] = {iotxrx_IsFrequencyOnRaster(hz_on_), !iotxrx_IsFrequencyOnRaster(452'000'000),
                             iotxrx_IsFrequencyOnRaster(kHzOff)};
  const uint32_t hz[3] = {hz_on_, 452'000'000, kHzOff};
  ASSERT_NE(hz_on_, 0u);
  const uint32_t modem[3] = {0, 2, 3};
  const uint8_t option2[3] = {0, 0, 1};
  const uint8_t enabled[3] = {1, 1, 0};
  const uint32_t penalty[3] = {8, 8, 3};
  for (uint16_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const VoteMember m = cp_VoteMemberGet(i);
    EXPECT_EQ(m.entry, i);
    EXPECT_EQ(m.excluded + m.visited + m.measured + m.valid + m.ignored + m.rank, 0u);
    EXPECT_EQ(m.level, VOTE_NO_LEVEL);
    EXPECT_EQ(m.ignore_level, VOTE_NO_LEVEL);
    EXPECT_EQ(m.penalty_enabled, enabled[i]);
    EXPECT_EQ(m.penalty, penalty[i]);
    const SweepEntry& e = cp_VoteMeasureTableGet()[i];
    EXPECT_EQ(e.channel_kind, 0u);
    EXPECT_EQ(e.modem_index, modem[i]);
    EXPECT_EQ(e.rx_frequency, hz[i]);
    EXPECT_EQ(e.rx_option1, raster[i]);
    EXPECT_EQ(e.rx_option2, option2[i]);
    EXPECT_EQ(e.rf_param_a, enabled[i]);
    EXPECT_EQ(e.rf_param_b, penalty[i]);
    EXPECT_EQ(e.enabled, 1u);
    const SweepResult& r = cp_VoteResultTableGet()[i];
    EXPECT_EQ(r.done, 0u);
    EXPECT_EQ(r.strength, VOTE_NO_LEVEL);
    EXPECT_EQ(r.activity + r.word, 0u);
  }
  EXPECT_EQ(cp_VoteMemberFind(2), 2u);
  EXPECT_EQ(cp_VoteMemberFind(9), VOTE_NONE);
  // A rebuild reuses the block; free leaves nothing.
  EXPECT_EQ(Load(), 3u);
  OnCp([] { cp_VoteListFree(); });
  EXPECT_EQ(cp_VoteListCountGet(), 0u);
}

TEST_F(VoteListTest, PenaltyEnabledAndInitialPenalty) {
  struct Case {
    uint32_t type, net_off, chan_on;
    uint8_t enabled;
    uint32_t penalty;
  };
  const Case cases[] = {{0, 1, 0, 1, 8}, {3, 1, 0, 1, 8}, {1, 0, 1, 1, 8},
                        {1, 1, 1, 0, 6}, {2, 0, 0, 0, 6}, {2, 0, 1, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.net_off << " " << c.chan_on);
    Plug(1, {{{0x1C800, 0}, c.type}, {{0x11504, 0}, c.net_off}, {{0x10515, 0}, c.chan_on}, {{0x10513, 0}, 6}});
    ASSERT_EQ(Load(), 1u);
    EXPECT_EQ(cp_VoteMemberPenaltyEnabledGet(0), c.enabled);
    EXPECT_EQ(cp_VoteMemberPenaltyGet(0), c.penalty);
  }
}

TEST_F(VoteListTest, FatalStops) {
  // Each stop ends the machine: the next case starts a fresh one.
  const std::function<void()> cases[] = {
      [this] { EXPECT_FATAL(Load(), 1u, 0u); },  // codeplug instance 1 closed
      [this] { EXPECT_FATAL(OnCp([] { (void)cp_VoteListFieldGet(0x11005); }), 1u, 0x11005u); },
      [this] {
        Plug(51);
        EXPECT_FATAL(Load(), 51u, 0u);
      },
      [this] {
        Plug(50);
        EXPECT_EQ(Load(), 50u);
        EXPECT_FATAL(OnCp([] { (void)cp_VoteMemberGet(50); }), 50u, 50u);
      },
      [this] {
        Plug(2);
        EXPECT_EQ(Load(), 2u);
        EXPECT_FATAL(OnCp([] { (void)cp_VoteListCurrentGet(); }), 50u, 0u);  // no current member
      },
  };
  for (const auto& c : cases) {
    c();
    TearDown();
    SetUp();
  }
}

TEST_F(VoteListTest, HeadZeroIsAListWithoutMembers) {
  Plug(0, {{{0x11202, 0}, 1}, {{0x11201, 0}, 2}});  // node 0 would read as a member
  EXPECT_EQ(Load(), 0u);
  uint16_t out = 9;
  OnCp([&] { cp_VoteListFirstUsable(&out); });
  EXPECT_EQ(out, 0u);
  EXPECT_FALSE(cp_VoteListNextUnvisited(&out));
}

TEST_F(VoteListTest, Walks) {
  Plug(5);
  ASSERT_EQ(Load(), 5u);
  OnCp([] { cp_VoteHoldCreate(); });
  Exclude(1);
  Exclude(3);
  EXPECT_EQ(cp_VoteListUsableCountGet(), 3u);
  struct Next {
    uint16_t from, to;
  };
  for (const Next& n : {Next{0, 2}, Next{2, 4}, Next{4, 0}, Next{1, 2}, Next{5, 0}, Next{60, 0}})
    EXPECT_EQ(cp_VoteListNextUsable(n.from), n.to) << n.from;

  cp_VoteVisitedClear();
  uint16_t out = 9;
  cp_VoteListFirstUsable(&out);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(cp_VoteMemberGet(0).visited, 1u);
  struct Step {
    uint16_t member;
    bool fresh;
  };
  for (const Step& s : {Step{2, true}, Step{4, true}, Step{0, false}, Step{2, false}}) {
    EXPECT_EQ(cp_VoteListNextUnvisited(&out), s.fresh);
    EXPECT_EQ(out, s.member);
    EXPECT_EQ(cp_VoteListCursorGet(), s.member);
  }

  // Sampling starts at the channel machine's current member, then goes on
  // after the position; with every usable member measured, the next usable.
  cp_VoteChannelTestPlace(0, 0, 2);
  cp_VoteSamplesClear();
  cp_VoteListPositionSet(0, &out);
  EXPECT_EQ(out, 0u);
  for (const Step& s : {Step{2, true}, Step{4, true}, Step{0, true}, Step{2, false}}) {
    EXPECT_EQ(cp_VoteListNextUnmeasured(&out), s.fresh);
    EXPECT_EQ(out, s.member);
    cp_VoteMemberSampleSet(out, 1, -900);
  }

  cp_VoteMeasureEnableAll();
  cp_VoteMeasureDisable(2);
  std::vector<uint8_t> enabled;
  for (uint16_t i = 0; i < 5; ++i) enabled.push_back(cp_VoteMeasureTableGet()[i].enabled);
  EXPECT_EQ(enabled, (std::vector<uint8_t>{1, 0, 0, 0, 1}));

  // One usable member left: the next usable is the member itself.
  Exclude(4);
  Exclude(2);
  EXPECT_EQ(cp_VoteListNextUsable(0), 0u);
}

TEST_F(VoteListTest, Ranking) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  struct Case {
    const char* what;
    std::function<void()> set;
    std::vector<uint32_t> ranks;
  };
  const Case cases[] = {
      {"by level",
       [] {
         Samples({-900, -700, -900});
       },
       {2, 1, 3}},
      {"equal levels in index order",
       [] {
         Samples({-800, -800, -800});
       },
       {1, 2, 3}},
      {"unmeasured and invalid",
       [] {
         Samples({});
         cp_VoteMemberSampleSet(1, 1, -700);
         cp_VoteMemberSampleSet(2, 0, -600);
       },
       {0, 1, 0}},
      {"no level, ignored inside its window",
       [] {
         Samples({-2000, -700, -790});
         cp_VoteMemberIgnore(2, -800);
       },
       {0, 1, 0}},
      {"ignored outside its window",
       [] {
         Samples({-759, -700, -900});
         cp_VoteMemberIgnore(0, -800);
       },
       {2, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnCp([&] {
      cp_VoteIgnoreClearAll();
      c.set();
      cp_VoteListRank();
    });
    EXPECT_EQ(Ranks(), c.ranks);
  }
  // The member ranked after another: after 1 (rank 2) comes 2, after 2 none;
  // after an unranked member the best.
  OnCp([] {
    Samples({-700, -900, -2000});
    cp_VoteListRank();
  });
  EXPECT_EQ(cp_VoteNextRanked(0), 1u);
  EXPECT_EQ(cp_VoteNextRanked(1), VOTE_NONE);
  EXPECT_EQ(cp_VoteNextRanked(2), 0u);
}

TEST_F(VoteListTest, PenaltiesRiseDecayAndTheDecayTimer) {
  PlugThree();
  ASSERT_EQ(Load(), 3u);
  auto penalties = [] {
    return std::vector<uint32_t>{cp_VoteMemberPenaltyGet(0), cp_VoteMeasureTableGet()[0].rf_param_b,
                                 cp_VoteMemberPenaltyGet(2), cp_VoteMeasureTableGet()[2].rf_param_b};
  };
  for (uint32_t want : {12u, 16u, 20u, 20u}) {
    OnCp([] {
      cp_VoteMemberPenalty(0);
      cp_VoteMemberPenalty(2);
    });
    EXPECT_EQ(penalties(), (std::vector<uint32_t>{want, want, 3, 3}));
  }
  // The 10 s timer runs from the build; with a session each expiry decays.
  (void)cp_VoteSessionTestCreate(1);
  tk::RunFor(200);  // each period below then ends past an expiry
  for (uint32_t want : {16u, 12u, 8u, 8u}) {
    tk::RunFor(VOTE_DECAY_MS);
    EXPECT_EQ(penalties(), (std::vector<uint32_t>{want, want, 3, 3}));
  }
  OnCp([] {
    for (int i = 0; i < 3; ++i) cp_VoteMemberPenalty(0);
  });
  cp_VoteSessionTestFree();
  tk::RunFor(VOTE_DECAY_MS);
  EXPECT_EQ(cp_VoteMemberPenaltyGet(0), 20u) << "dropped without a session";
}

TEST_F(VoteListTest, IgnoreWindowsAndTheIgnoreTimer) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  struct Case {
    int16_t ignore_level, level;
    bool holds;
  };
  const Case cases[] = {{-1300, -1350, true}, {-1300, -1250, true}, {-1300, -1351, false}, {-1300, -1249, false},
                        {-1000, -1040, true}, {-1000, -960, true},  {-1000, -1041, false}, {-1000, -959, false},
                        {-800, -840, true},   {-800, -760, true},   {-800, -841, false},   {-800, -759, false}};
  for (const Case& c : cases) {
    bool holds = false;
    OnCp([&] {
      cp_VoteMemberIgnore(0, c.ignore_level);
      cp_VoteMemberSampleSet(0, 1, c.level);
      holds = cp_VoteIgnoreHolds(0);
      cp_VoteMemberUnignore(0);
    });
    EXPECT_EQ(holds, c.holds) << c.ignore_level << " " << c.level;
  }
  EXPECT_EQ(cp_VoteIgnoreTolerance(-1250), 5u);
  EXPECT_EQ(cp_VoteIgnoreTolerance(-1249), 4u);

  // Unignoring the last ignored member stops the timer; a second ignore does
  // not restart it; 5000 ms after the first every ignore is lifted.
  Configure(CP_LINE_OPT_IGNORE, 1);
  (void)Lines();
  OnCp([] { cp_VoteMemberIgnore(1, -900); });
  EXPECT_TRUE(cp_VoteIgnoreTimerRunning());
  OnCp([] { cp_VoteMemberUnignore(1); });
  EXPECT_FALSE(cp_VoteIgnoreTimerRunning());
  EXPECT_EQ(Lines(), "IC: 1        \rIC:          \r") << "each change writes the line";
  (void)cp_VoteSessionTestCreate(1);
  OnCp([] { cp_VoteMemberIgnore(0, -900); });
  tk::RunFor(3000);
  OnCp([] { cp_VoteMemberIgnore(2, -1000); });
  tk::RunFor(1990);
  EXPECT_EQ(cp_VoteMemberIgnoredGet(0) + cp_VoteMemberIgnoredGet(2), 2u);
  tk::RunFor(100);
  EXPECT_EQ(cp_VoteMemberIgnoredGet(0) + cp_VoteMemberIgnoredGet(2), 0u);
  int16_t level = 0;
  EXPECT_EQ(cp_VoteMemberIgnoreGet(2, &level), 0u);
  EXPECT_EQ(level, VOTE_NO_LEVEL);
  EXPECT_EQ(Lines(), "IC:0         \rIC:0 2       \rIC:          \r");
}

TEST_F(VoteListTest, ResultRecording) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  enum Outcome { IGNORED, UNIGNORED, NOTHING };
  struct Case {
    bool measured_now;
    uint32_t kind;  // 1: decodable
    uint32_t value;
    bool flag, was_ignored, dsp_fails;
    Outcome outcome;
  };
  const Case cases[] = {
      {true, 0, 0, false, true, false, UNIGNORED},  {true, 1, 1, false, false, false, NOTHING},
      {false, 1, 0, true, false, false, IGNORED},   {false, 2, 2, false, true, true, IGNORED},
      {false, 0, 1, false, false, false, IGNORED},  {false, 0, 1, false, true, true, IGNORED},
      {false, 0, 1, true, true, false, NOTHING},    {false, 0, 1, true, false, false, NOTHING},
      {false, 0, 2, false, true, false, UNIGNORED}, {false, 0, 2, true, false, false, NOTHING},
      {false, 0, 0, false, true, false, NOTHING},   {false, 3, 3, false, true, false, NOTHING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.measured_now << c.kind << c.value << c.flag << c.was_ignored);
    cp_VoteSessionTestCreate(1)->signal_kind = c.kind;
    cp_VoteSessionTestGet()->signal_value = c.value;
    if (c.dsp_fails) {
      DspNoLevel();
    } else {
      DspLevel(-1234);
    }
    OnCp([&] {
      cp_VoteIgnoreClearAll();
      if (c.was_ignored) cp_VoteMemberIgnore(1, -500);
      cp_VoteMemberResultRecord(1, c.measured_now, c.flag);
    });
    int16_t level = 0;
    const uint8_t ignored = cp_VoteMemberIgnoreGet(1, &level);
    switch (c.outcome) {
      case IGNORED:
        EXPECT_EQ(ignored, 1u);
        EXPECT_EQ(level, c.dsp_fails ? VOTE_NO_LEVEL : -1234);
        break;
      case UNIGNORED:
        EXPECT_EQ(ignored, 0u);
        break;
      case NOTHING:
        EXPECT_EQ(ignored, c.was_ignored ? 1u : 0u);
        EXPECT_EQ(level, c.was_ignored ? -500 : VOTE_NO_LEVEL);
        break;
    }
  }
}

// The sweep never writes the result's word: a member it found active is
// valid by its activity indication.
TEST_F(VoteListTest, SweptMemberIsValidByActivityNotWord) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  SweepResult* r = cp_VoteResultTableGet();
  r[0] = {1, -850, 1, 0};
  r[1] = {1, -700, 2, 1};
  r[2] = {0, -600, 1, 1};
  for (uint16_t i = 0; i < 3; ++i) cp_VoteMemberResultCopy(i);
  struct Want {
    uint8_t measured, valid;
    int16_t level;
  };
  const Want want[] = {{1, 1, -850}, {1, 0, -700}, {0, 0, VOTE_NO_LEVEL}};
  for (uint16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cp_VoteMemberGet(i).measured, want[i].measured) << i;
    EXPECT_EQ(cp_VoteMemberGet(i).valid, want[i].valid) << i;
    EXPECT_EQ(cp_VoteMemberGet(i).level, want[i].level) << i;
  }
  int16_t level = 0;
  EXPECT_TRUE(cp_VoteResultLevelGet(0, &level));
  EXPECT_EQ(level, -850);
  EXPECT_FALSE(cp_VoteResultLevelGet(2, &level));
  EXPECT_EQ(level, VOTE_NO_LEVEL);
  EXPECT_EQ((std::vector<bool>{cp_VoteResultActivityAny(1), cp_VoteResultActivityHit(1), cp_VoteResultWordAny(1),
                               cp_VoteResultWordOne(1), cp_VoteResultActivityAny(2)}),
            (std::vector<bool>{true, false, true, true, false}));
}

TEST_F(VoteListTest, ExcludeCurrent) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  OnCp([] { cp_VoteHoldCreate(); });
  // Member 1 goes: its entry disabled, (2, 25) posted, the cursor and the
  // channel machine on the first usable member.
  cp_VoteChannelTestPlace(0, 1, 1);  // held; state 0 takes no event
  uint32_t r = 9;
  OnCp([&] { r = cp_VoteExcludeCurrent(); });
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(cp_VoteMemberGet(1).excluded, 1u);
  EXPECT_EQ(cp_VoteMeasureTableGet()[1].enabled, 0u);
  EXPECT_EQ(Posts(), std::vector<uint32_t>{25});
  EXPECT_EQ(cp_VoteListCursorGet(), 0u);
  EXPECT_EQ(cp_VoteChannelCurrentGet(), 0u);
  OnCp([&] { r = cp_VoteExcludeCurrent(); });
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(cp_VoteChannelCurrentGet(), 2u);
  EXPECT_EQ(Posts(), std::vector<uint32_t>{25});

  struct Case {
    const char* what;
    std::function<void()> set;
    uint32_t result;
  };
  const Case cases[] = {
      {"one usable member", [] {}, 1},
      {"no channel held", [] { cp_VoteChannelTestPlace(0, 0, cp_VoteChannelCurrentGet()); }, 2},
      {"session busy", [] { cp_VoteSessionTestGet()->busy = 1; }, 3},
      {"hold pending", [] { cp_VoteHoldRequest(); }, 4},
      {"call busy", [] { cp_VoteCallLanding(); }, 5},
  };
  for (const Case& c : cases) {
    OnCp([&] {
      c.set();
      r = cp_VoteExcludeCurrent();
    });
    EXPECT_EQ(r, c.result) << c.what;
  }
  EXPECT_EQ(cp_VoteListUsableCountGet(), 1u);
}

TEST_F(VoteListTest, BetterMemberExists) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  struct Case {
    const char* what;
    std::function<void()> set;
    int16_t level;
    uint8_t result;  // the valid byte of the member found
  };
  const Case cases[] = {
      {"a member above", [] {}, -900, 2},
      {"none above", [] {}, -600, 0},
      {"the one above ignored inside its window", [] { cp_VoteMemberIgnore(1, -700); }, -900, 0},
      {"the one above ignored outside its window", [] { cp_VoteMemberIgnore(1, -800); }, -900, 2},
      {"i ignored, level inside its window", [] { cp_VoteMemberIgnore(0, -600); }, -610, 1},
      {"i ignored, level outside its window", [] { cp_VoteMemberIgnore(0, -600); }, -500, 0},
  };
  for (const Case& c : cases) {
    uint8_t r = 9;
    OnCp([&] {
      cp_VoteIgnoreClearAll();
      cp_VoteMemberSampleSet(0, 1, -900);
      cp_VoteMemberSampleSet(1, 2, -700);
      cp_VoteMemberSampleSet(2, 3, -950);
      c.set();
      r = cp_VoteBetterMemberExists(0, c.level);
    });
    EXPECT_EQ(r, c.result) << c.what;
  }
}

TEST_F(VoteListTest, Tune) {
  Plug(3, {{{0x11201, 3}, 0xFFFF}});  // the third member names no entry
  ASSERT_EQ(Load(), 3u);
  OnCp([] { cp_VoteHoldCreate(); });
  const VoteChannelTuning tuning = {1, 1, 12, {1, 0, 2, 1, 1, 0, 0, 300}};
  bool ok = false;
  ScanRxConfig rx{};
  ScanHandover h{};
  ScanTuneHints hints{};
  uint16_t pending = 0;
  // The channel link takes the network context's registration at once.
  cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) { return 0u; });
  OnCp([&] {
    cp_ScanTuneHintResumeSet(5);
    cp_ScanTuneHintCheckSet(6);
    ok = cp_VoteMemberTune(1, &tuning);
    h = cp_ScanHandoverView();
    cp_ScanRxConfigTake(&rx);
    cp_ScanTuneHintsTake(&hints);
    uint8_t talkaround = 9;
    pending = cp_NetworkPendingGet(&talkaround);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::memcmp(&rx, &tuning.rx, sizeof rx), 0);
  EXPECT_EQ((std::vector<uint32_t>{h.active, h.option2, h.value_present, h.fixed_request, h.value, h.fixed_value,
                                   h.mode2_request, h.alt_request, h.alt_value}),
            (std::vector<uint32_t>{1, 0, 0, 0, 0, 0, 1, 1, 12}));
  EXPECT_EQ(hints.resume_set + hints.check_set, 0u);
  cp_NetworkRegisterTap(nullptr);
  EXPECT_EQ(pending, 1u) << "the member's channel asked for";
  EXPECT_EQ(cp_VoteListTunedGet(), 1u);
  OnCp([] { cp_VoteListCurrentRestore(); });
  EXPECT_EQ(cp_VoteListCurrentGet(), 1u);

  OnCp([&] { ok = cp_VoteMemberTune(3, &tuning); });
  EXPECT_FALSE(ok) << "not below the count";
  cp_VoteChannelTestPlace(0, 1, 0);
  OnCp([] { (void)cp_VoteExcludeCurrent(); });
  OnCp([&] { ok = cp_VoteMemberTune(0, &tuning); });
  EXPECT_FALSE(ok) << "excluded";
  EXPECT_EQ(cp_VoteListTunedGet(), 1u);
  EXPECT_FATAL(OnCp([&] { (void)cp_VoteMemberTune(2, &tuning); }), 2u, 0xFFFFu);
}

}  // namespace
