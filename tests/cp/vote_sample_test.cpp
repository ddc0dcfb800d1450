// Vote sample machine: its record's fields from the list, the channel tuning
// of a sampled member, the ignore-window match and the level test of the
// dwell, its event table, its entry handlers on a digital preamble, the
// measure, and the sweep call-backs with and without a record.
#include <gtest/gtest.h>

#include "core/heap.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/vote_scan.h"
#include "tests/cp/vote_fixture.h"
#include "trunking/trk_admission.h"
#include "tests/cp/vote_event_tap.h"

namespace {

using Strings = std::vector<std::string>;

class VoteSampleTest : public VoteFixture {
 protected:
  // Vote list 0 with three members, member 0 tuned and current, a session
  // with the preamble given, a fresh queue.
  void Ready(uint32_t preamble, Rows more = {}) {
    Plug(3, std::move(more));
    ASSERT_EQ(Load(), 3u);
    OnCp([&] {
      cp_VoteSessionTestGet()->preamble = preamble;
      const VoteChannelTuning tuning{};
      ASSERT_TRUE(cp_VoteMemberTune(0, &tuning));
      cp_VoteListCurrentRestore();
      cp_VoteEventQueueCreate();
    });
    (void)Machines();
    Bodies().clear();
  }
  // Runs the entry of `state` (on `current`, with the dwell given) inside a
  // queue run, then leaves the machine in state 0 and the session machine
  // detached so that the posts it made are only noted; returns them ("m:e",
  // a post next first) and the record as the entry left it.
  Strings Enter(uint32_t state, uint16_t current = 0, uint16_t dwell_ms = 0, uint32_t dwell_class = 0) {
    static uint32_t target;
    target = state;
    Strings out;
    OnCp([&] {
      cp_VoteEventQueueCreate();
      (void)cp_VoteSessionTestCreate(0xFFFFFFFF);
      cp_VoteSampleTestState(0, current, dwell_ms, dwell_class);
      vote_tap::OnEvent([](uint32_t machine, uint32_t event) {
        if (machine != 1 || event != kTrigger) return;
        cp_VoteSampleStateSet(target);
        entered_ = cp_VoteSampleView();
        cp_VoteSampleTestState(0, entered_.current, entered_.dwell_ms, entered_.dwell_class);
      });
      (void)Machines();
      (void)cp_VoteEventPost(1, kTrigger);
      cp_VoteEventRun();
      vote_tap::OnEvent(nullptr);
      // Taken here: the network context's answers to a tune come later.
      out = Machines();
    });
    out.erase(out.begin());  // the trigger
    return out;
  }
  static constexpr uint32_t kTrigger = 99;  // an event the machine ignores
  static inline VoteSampleView entered_{};
  static inline bool stayed_ = false;
  static inline bool checked_ = false;
};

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
    uint32_t dwell_class = 0;
  };
  const Tuning tunings[] = {{1, true, 0, 1},     {2, true, 25, 0},    {3, true, 25, 0},
                            {3, false, 0, 1},    {2, false, 0, 1},    {3, false, 10, 0, 2},
                            {2, false, 0, 1, 2}, {3, false, 0, 1, 3}, {1, true, 0, 1, 2}};
  for (const Tuning& c : tunings) {
    SCOPED_TRACE(testing::Message() << c.preamble << c.sampling << c.dwell_class);
    VoteChannelTuning s{};
    OnCp([&] {
      cp_VoteSessionTestGet()->preamble = c.preamble;
      cp_VoteSampleTestState(1, 1, 0, c.dwell_class);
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

TEST_F(VoteSampleTest, Table) {
  Ready(3);  // a full preamble: no entry starts a sweep
  constexpr int N = -1;
  // Rows: states 0..22; columns: events 5..23 (no vote handover; 15 never
  // moves).
  // clang-format off
  const int cells[23][19] = {
      //  5   6   7   8   9  10  11  12  13  14  15  16  17  18  19  20  21  22  23
      { N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N},  // 0
      { 5,  3,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N},  // 1
      { N,  N,  N,  3,  3,  3,  N,  N,  N,  N,  N,  N,  3,  N,  N,  N,  N,  N,  N},  // 2
      { 5,  3,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  4,  N},  // 3
      {10,  3,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N},  // 4
      { N,  2,  8,  N,  7, 20,  N,  N,  N,  N,  N,  N, 18,  N,  N,  N,  N,  N,  N},  // 5
      { N,  2,  N,  N,  7, 20,  N,  N,  N,  N,  N,  N, 18,  N,  N,  N,  N,  N,  N},  // 6
      { N,  3,  N,  N,  N,  N,  9,  6,  6,  N,  N,  N, 19,  N,  N,  N,  N,  N,  6},  // 7
      { N,  2,  N,  N,  N,  N,  9,  N,  N,  N,  N,  N, 18,  N,  N,  N,  N,  N,  N},  // 8
      { N,  2,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N, 19,  N, 17,  N, 10,  N,  N},  // 9
      { N,  2, 16,  N, 11, 21, 14,  N,  N,  N,  N,  N, 18,  N, 17,  N,  N,  N,  N},  // 10
      { N,  3,  N,  N,  N,  N, 12, 15, 15, 13,  N,  N, 19,  N,  N,  N,  N,  N, 15},  // 11
      { N,  3,  N,  N,  N,  N,  N,  N,  N, 14,  N,  N, 19,  N,  N,  N,  N,  N, 15},  // 12
      { N,  3,  N,  N,  N,  N, 14, 15, 15,  N,  N, 15, 19,  N,  N,  N,  N,  N, 15},  // 13
      { N,  N,  N,  N,  N,  N, 15,  N,  N,  N,  N, 15,  N,  N,  N,  N,  N,  N,  N},  // 14
      { N,  2,  N,  N, 11, 21,  N,  N,  N,  N,  N,  N, 18,  N, 17,  5,  N,  N,  N},  // 15
      { N,  2,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N, 18,  N, 17,  N,  N,  N,  N},  // 16
      { N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  3,  5,  N,  N,  N},  // 17
      {19,  N,  N, 19, 19, 19,  N,  N,  N,  N,  N,  N,  N,  5,  N,  N,  N,  N, 19},  // 18
      { N,  3,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  5,  N,  N,  N,  N,  N},  // 19
      { N,  2,  N,  N,  6,  N,  N,  N,  N,  N,  N,  N, 18,  N,  N,  N,  N,  N, 22},  // 20
      { N,  2,  N,  N, 10,  N,  N,  N,  N,  N,  N,  N, 18,  N,  N,  N,  N,  N, 22},  // 21
      { N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N, 19,  N,  N,  N,  N,  N,  N},  // 22
  };
  // clang-format on
  for (uint32_t s = 0; s < 23; ++s) {
    for (uint32_t e = 5; e <= 23; ++e) {
      SCOPED_TRACE(testing::Message() << "state " << s << " event " << e);
      uint32_t got = 0;
      OnCp([&] {
        cp_VoteEventQueueCreate();
        cp_VoteListCurrentRestore();
        cp_VoteSampleTestState(s, 0);
        cp_VoteSampleEvent(e);
        got = cp_VoteSampleView().state;
      });
      const int want = cells[s][e - 5];
      EXPECT_EQ(got, want == N ? s : static_cast<uint32_t>(want));
    }
  }
  // Events outside 5..23 are ignored; a state above 22 stops the radio.
  OnCp([] {
    cp_VoteSampleTestState(1, 0);
    cp_VoteSampleEvent(4);
    cp_VoteSampleEvent(24);
    EXPECT_EQ(cp_VoteSampleView().state, 1u);
  });
  EXPECT_FATAL(OnCp([] { cp_VoteSampleStateSet(23); }), 23u, 23u);
}

// The cells decided by the conventional scan's vote handover, the preamble
// and the sweep, on a started session (its window timer made).
TEST_F(VoteSampleTest, CellsDecidedAtRunTime) {
  Plug(3, {{{0x11026, 0}, 1}, {{0x11027, 0}, 999}});  // full preamble
  OnCp([] {
    cp_VoteSessionTestFree();
    cp_ConvScanTestVoteHandoverSet(1);
    cp_VoteScanStart(0);
  });
  ASSERT_EQ(cp_VoteScanActive(), 1u);
  struct Case {
    uint32_t state, event;
    uint8_t handover;
    uint32_t preamble;
    uint8_t sweep_stopped;
    uint32_t want;
    bool window;  // the vote window timer runs afterwards
  };
  const Case cases[] =
      {
          {1, 5, 1, 3, 0, 5, true},  // the window timer is started first
          {3, 5, 1, 3, 0, 22, true},   {3, 5, 0, 3, 0, 5, true},
          {3, 17, 1, 3, 0, 19, true},  {3, 17, 0, 3, 0, 3, true},
          {17, 20, 1, 3, 0, 22, true}, {17, 20, 0, 3, 0, 5, true},
          {3, 19, 0, 3, 0, 3, true},   // without the handover the window runs on
          {3, 19, 1, 3, 0, 3, false},  // event 19 in 3 only stops the window timer
          {9, 17, 0, 2, 1, 19, false}, {9, 17, 0, 1, 0, 19, false},
          {9, 17, 0, 1, 1, 18, false},  // no digital preamble and a sweep: its abort first
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " event " << c.event << " handover " << int{c.handover}
                                    << " preamble " << c.preamble);
    uint32_t got = 0;
    OnCp([&] {
      cp_VoteEventQueueCreate();
      cp_ConvScanTestVoteHandoverSet(c.handover);
      cp_VoteSessionTestGet()->preamble = c.preamble;
      cp_ChannelSweepTestStateSet(c.sweep_stopped != 0 ? CP_SWEEP_STOPPED : CP_SWEEP_IDLE);
      cp_VoteListCurrentRestore();
      cp_VoteSampleTestState(c.state, 0);
      cp_VoteSampleEvent(c.event);
      got = cp_VoteSampleView().state;
    });
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(cp_VoteWindowTimerRunning(), c.window);
  }
  OnCp([] { cp_ChannelSweepInit(); });
}

TEST_F(VoteSampleTest, EntriesOnADigitalPreamble) {
  Ready(2);
  DspLevel(-900);
  // State 5: the session listeners, the first usable member tuned for
  // sampling, 0x0C23.
  OnCp([] {
    const VoteChannelTuning t{};
    ASSERT_TRUE(cp_VoteMemberTune(2, &t));
  });
  const uint32_t listeners = trk_ChannelListenerCount();
  EXPECT_EQ(Enter(5, 2), Strings{});
  EXPECT_EQ(entered_.current, 0u);
  EXPECT_EQ(cp_VoteListTunedGet(), 0u);
  EXPECT_EQ(entered_.tuning.rx.miss_delay_ms, 25u);
  EXPECT_EQ(entered_.tuning.rx.carrier_hit, 0u);
  EXPECT_EQ(trk_ChannelListenerCount(), listeners + 1);
  ASSERT_EQ(Sent(0x0C23).size(), 1u);
  EXPECT_EQ(Sent(0x0C23)[0], std::vector<uint8_t>{});
  // State 6: the next member not visited yet.
  EXPECT_EQ(Enter(6, 0), Strings{});
  EXPECT_EQ(entered_.current, 1u);
  EXPECT_EQ(cp_VoteListTunedGet(), 1u);
  // States 7, 11, 20, 21 run the step timer (750, 750, 100, 100 ms).
  for (uint32_t state : {7u, 11u, 20u, 21u}) {
    (void)Enter(state, 1);
    EXPECT_EQ(entered_.step_running, 1u) << state;
  }
  // State 3 asks the channel machine to tune, 19 reports the stop, 22 asks
  // for one.
  EXPECT_EQ(Enter(3, 1), Strings{"channel:29"});
  EXPECT_EQ(entered_.step_running, 0u);
  EXPECT_EQ(Enter(19, 1), Strings{"session:2"});
  EXPECT_EQ(Enter(22, 1), Strings{"session:1"});

  // State 9: dwell 0 goes on at once, else the dwell timer; a kind-2 signal
  // measures the member at once and goes to the ranking.
  EXPECT_EQ(Enter(9, 1, 0), Strings{"sample:21"});
  EXPECT_EQ(Enter(9, 1, 200), Strings{});
  EXPECT_EQ(entered_.dwell_running, 1u);
  EXPECT_EQ(entered_.dwell_class, 1u);
  OnCp([] { cp_VoteSessionTestGet()->signal_kind = 2; });
  EXPECT_EQ(Enter(9, 1, 200), Strings{"sample:19"});
  EXPECT_EQ(entered_.dwell_class, 3u);
  EXPECT_EQ(cp_VoteMemberGet(1).measured, 1u);
  EXPECT_EQ(cp_VoteMemberGet(1).level, -900);
  OnCp([] { cp_VoteSessionTestGet()->preamble = 1; });
  EXPECT_EQ(Enter(9, 1, 0), Strings{"sample:21"}) << "without a digital preamble the dwell runs";
  OnCp([] {
    cp_VoteSessionTestGet()->preamble = 2;
    cp_VoteSessionTestGet()->signal_kind = 0;
  });

  // State 13: no better member: nothing; a better one: 16. State 14: the
  // measure decides 11 or 16.
  OnCp([] { cp_VoteSamplesClear(); });
  EXPECT_EQ(Enter(13, 1), Strings{});
  EXPECT_EQ(entered_.level, -900);
  EXPECT_EQ(Enter(14, 1), Strings{"sample:11"});
  OnCp([] { cp_VoteMemberSampleSet(2, 1, -700); });
  EXPECT_EQ(Enter(13, 1), Strings{"sample:16"});
  EXPECT_EQ(Enter(14, 1), Strings{"sample:16"});
  EXPECT_EQ(entered_.valid, 1u);
  EXPECT_EQ(entered_.signal_class, 1u);

  // State 15: the sample stored and the next unmeasured member tuned for
  // measuring; above the threshold, or none left: 19.
  OnCp([] { cp_VoteSamplesClear(); });
  EXPECT_EQ(Enter(15, 0), Strings{});
  EXPECT_EQ(cp_VoteMemberGet(0).measured, 1u);
  EXPECT_NE(entered_.current, 0u);
  EXPECT_EQ(entered_.tuning.rx.miss_delay_ms, 0u);
  EXPECT_EQ(entered_.tuning.rx.carrier_hit, 1u);
  OnCp([] {
    cp_VoteMemberSampleSet(1, 1, -900);
    cp_VoteMemberSampleSet(2, 1, -900);
  });
  EXPECT_EQ(Enter(15, 0), Strings{"sample:19"});

  // State 17: the ranking; the first member becomes the channel machine's
  // pending member; 35 when it is the current one after a kind-2 dwell.
  Configure(CP_LINE_OPT_RANKING, 1);
  OnCp([] {
    cp_VoteChannelTestPlace(2);
    cp_VoteMemberSampleSet(0, 1, -900);
    cp_VoteMemberSampleSet(1, 1, -700);
    cp_VoteMemberSampleSet(2, 1, -950);
  });
  (void)Lines();
  EXPECT_EQ(Enter(17, 0), Strings{"sample:19"});
  EXPECT_EQ(Lines(), "CR:102       \r");
  EXPECT_EQ(cp_VoteChannelView().pending_member, 1u);
  EXPECT_EQ(cp_VoteChannelView().pending, 1u);
  EXPECT_EQ(Enter(17, 1, 0, 3), (Strings{"sample:19", "channel:35"}));
  OnCp([] { cp_VoteSamplesClear(); });
  EXPECT_EQ(Enter(17, 1), Strings{"sample:20"}) << "nothing ranked, no hold pending";
}

TEST_F(VoteSampleTest, FullPreambleMeasureAndTheAudioListener) {
  Ready(3);
  // State 10 with a full preamble: the current member measured first by
  // tuning, from a clean record.
  DspLevel(-800);
  EXPECT_EQ(Enter(10, 2), Strings{"sample:11"});
  EXPECT_EQ(entered_.current, 2u);
  EXPECT_EQ(entered_.level, VOTE_NO_LEVEL);
  EXPECT_EQ(entered_.valid, 0u);

  // The measure: a failed read is -2000, logged; the threshold flag.
  struct Case {
    bool fails;
    int16_t level;
    uint8_t above;
  };
  const Case cases[] = {{false, -800, 1}, {false, -900, 0}, {true, 0, 0}};
  for (const Case& c : cases) {
    if (c.fails) {
      DspNoLevel();
    } else {
      DspLevel(c.level);
    }
    tk::ClearLogs();
    bool best = false;
    OnCp([&] {
      cp_VoteSamplesClear();
      cp_VoteSampleTestPlace(1, -850);
      best = cp_VoteSampleMeasure();
    });
    EXPECT_TRUE(best);
    EXPECT_EQ(cp_VoteSampleView().level, c.fails ? VOTE_NO_LEVEL : c.level);
    EXPECT_EQ(cp_VoteSampleView().above, c.above);
    EXPECT_EQ(tk::Logged(CP_LOG_VOTE_SAMPLE_NO_LEVEL), c.fails);
  }

  // Event 15 (the audio listener) in 7, 11, 13 posts 13 next for a member
  // inside its ignore window, and never moves.
  DspLevel(-1000);
  OnCp([] {
    cp_VoteSessionTestGet()->signal_value = 1;
    cp_VoteMemberIgnore(2, -1000);
  });
  for (uint32_t state : {7u, 11u, 13u, 12u}) {
    OnCp([&] {
      cp_VoteEventQueueCreate();
      cp_VoteSampleTestState(0, 2);
      vote_tap::OnEvent([](uint32_t machine, uint32_t event) {
        if (machine != 1) return;
        const uint32_t now = cp_VoteSampleView().state;
        // Event 15 has been taken when 13 (or the last trigger) comes.
        if (event == 13 || (event == 99 && now != 0 && !checked_)) {
          stayed_ = now == entered_.state;
          checked_ = true;
        }
        if (event == 99) cp_VoteSampleTestState(now == 0 ? entered_.state : 0, 2);
      });
      entered_.state = state;
      checked_ = false;
      (void)Machines();
      (void)cp_VoteEventPost(1, 99);
      (void)cp_VoteEventPost(1, 15);
      (void)cp_VoteEventPost(1, 99);  // back to state 0: the 13 is only noted
      cp_VoteEventRun();
      vote_tap::OnEvent(nullptr);
      EXPECT_TRUE(stayed_);
      const Strings want = state == 12 ? Strings{"sample:99", "sample:15", "sample:99"}
                                       : Strings{"sample:99", "sample:15", "sample:13", "sample:99"};
      EXPECT_EQ(Machines(), want) << state;
    });
  }
}

TEST_F(VoteSampleTest, SweepCallBacks) {
  Ready(1);
  // Without a record the call-backs do nothing.
  OnCp([] {
    cp_VoteSampleFree();
    cp_VoteSampleSweepResult(1, -700);
    cp_VoteSampleSweepEntry(1);
    cp_VoteSampleSweepEnd();
  });
  EXPECT_EQ(Machines(), Strings{});
  // The result call-back acts in state 8 only: the member becomes current
  // and event 11 is run (8 -> 9).
  OnCp([] {
    cp_VoteSampleTestState(7, 0, 200);
    cp_VoteSampleSweepResult(1, -700);
  });
  EXPECT_EQ(Machines(), Strings{});
  OnCp([] {
    cp_VoteSampleTestState(8, 0, 200);
    cp_VoteSampleSweepResult(1, -700);
  });
  EXPECT_EQ(Machines(), Strings{"sample:11"});
  EXPECT_EQ(cp_VoteSampleView().state, 9u);
  EXPECT_EQ(cp_VoteSampleView().current, 1u);
  // The end call-back: event 19 (16 -> 17, a member ranked: -> 3).
  OnCp([] {
    cp_VoteMemberSampleSet(0, 1, -900);
    cp_VoteSampleTestState(16, 1);
    cp_VoteSampleSweepEnd();
  });
  EXPECT_EQ(Machines(), (Strings{"sample:19", "sample:19", "channel:29"}));
  EXPECT_EQ(cp_VoteSampleView().state, 3u);

  // The entry call-back: the signal report from the activity (8, 10, 16)
  // and, in 10 and 16, the result copied into the member with its event
  // line; other states nothing.
  Configure(CP_LINE_OPT_MEMBER, 1);
  struct Case {
    uint32_t state;
    uint8_t done;
    uint32_t activity;
    uint32_t value;    // the session's signal value afterwards
    uint8_t measured;  // member 1's
    std::string line;
  };
  const Case cases[] = {
      {8, 1, 1, 1, 0, ""},
      {8, 1, 2, 2, 0, ""},
      {8, 0, 1, 0, 0, ""},
      {10, 1, 2, 2, 1, "VC:01:?:090:U:N:08\r"},
      {16, 1, 1, 1, 1, "VC:01:?:090:U:N:08\r"},
      {7, 1, 1, 7, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    (void)Lines();
    OnCp([&] {
      cp_VoteSamplesClear();
      cp_VoteSessionTestGet()->signal_value = 7;
      cp_VoteResultTableGet()[1] = SweepResult{c.done, -900, c.activity, 0};
      cp_VoteSampleTestState(c.state, 0);
      cp_VoteSampleSweepEntry(1);
    });
    OnCp([&] { EXPECT_EQ(cp_VoteSignalValueGet(), c.value); });
    EXPECT_EQ(cp_VoteMemberGet(1).measured, c.measured);
    EXPECT_EQ(Lines(), c.line);
  }
  // Any other event without a record stops the radio.
  EXPECT_FATAL(OnCp([] {
                 cp_VoteSampleFree();
                 cp_VoteSampleEvent(5);
               }),
               0u, 23u);
}

}  // namespace
