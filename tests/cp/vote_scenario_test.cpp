// Whole vote scans on the virtual clock: three members voted through the
// session, the voted channel and the vote sample machines together, on the
// real channel sweep, network context and channel link, with a channel mode
// 0 that completes its selections at once. The members' levels are -900,
// -700 and -950 by receive frequency: the DSP answers the level query with
// the level of the member last selected, and the test injects the DSP's
// level report (message 1) and squelch (message 5) after each tune, since a
// stepping sweep takes its strength only from level reports. The activity
// reports 0x1013/0x1014 are scripted. Status lines go to a pipe.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "cp/scan/channel_sweep.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/vote_scan.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/factory_codeplug.h"
#include "tests/cp/mode0_script.h"
#include "tests/cp/vote_fixture.h"
#include "trunking/trk_admission.h"

namespace {

using Strings = std::vector<std::string>;

constexpr uint32_t kHz[3] = {451'000'000, 451'500'000, 452'000'000};
const std::map<uint32_t, int16_t> kLevels = {{kHz[0], -900}, {kHz[1], -700}, {kHz[2], -950}};

// Frequencies selected, in order.
std::vector<uint32_t> g_selected;

// The DSP answers the level query with the selected member's level.
void Selected(const ChannelConfigRecord* record) {
  g_selected.push_back(record->rx_frequency);
  const auto it = kLevels.find(record->rx_frequency);
  const auto u = static_cast<uint16_t>(it != kLevels.end() ? it->second : -2000);
  board_DspSetAnswer(39, {static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u), 0, 0});
}

class VoteScenario : public VoteFixture {
 protected:
  void SetUp() override {
    VoteFixture::SetUp();
    g_selected.clear();
    // Without a conventional scan the activity reports are scripted.
    mode0::Reset();
    mode0::g_listen = false;
    mode0::g_on_select = Selected;
    OnCp([] {
      cp_VoteSessionTestFree();
      cp_VoteSampleFree();
      cp_VoteEventQueueFree();
    });
  }
  void TearDown() override {
    OnCp([] {
      if (cp_VoteScanActive() != 0) cp_VoteScanStop();
    });
    VoteFixture::TearDown();
  }
  // Vote list 0 on entries 0, 1, 2 (channels 0, 1, 2 at kHz) with the rows
  // given, on the real link.
  void Scan(Rows more, Tables tables = {}) {
    // Channel 2 (a grown table holds no values for it) is a copy of channel
    // 0; the three on network 0, on their own frequencies.
    const FcInstance one = fc_FactoryInstance(1);
    for (uint32_t i = 0; i < one.valueCount; ++i) {
      const FcValue& v = one.values[i];
      if ((v.id & 0xFFF00) == 0x10500 && v.record == 0 && v.text == nullptr && v.bytes == nullptr)
        more.emplace(std::make_pair(v.id, uint16_t{2}), v.number);
    }
    for (uint16_t c = 0; c < 3; ++c) {
      more[{0x10510, c}] = kHz[c];
      more[{0x10518, c}] = 0;
    }
    Plug(3, std::move(more), std::move(tables));
    OnCp([] {
      // The DSP's level and squelch reports, running as on a received
      // channel.
      iotxrx_SignalSideInit();
      iotxrx_StartSignalReports();
      cp_PhysChannelInit();
      cp_SetChannelModeOps(0, &mode0::kMode0);
      cp_ScanRouterInit();
      cp_ChannelSweepInit();
    });
  }
  // The level report and the squelch of the member last selected.
  static void Report(bool open) {
    ASSERT_FALSE(g_selected.empty());
    uint8_t p[4];
    sys_PutBe16(p, 0);
    sys_PutBe16(p + 2, static_cast<uint16_t>(kLevels.at(g_selected.back())));
    board_DspInjectUnsolicited(1, p, 4);
    // The board's reading too, so that a squelch start reports the same.
    board_DspSetSquelch(open);
    const uint8_t value[2] = {0, static_cast<uint8_t>(open ? 1 : 0)};
    board_DspInjectUnsolicited(5, value, 2);
    tk::RunFor(5);
  }
  // Runs for ms in 5 ms steps with the DSP's reports of the member last
  // selected at once after each selection and every 50 ms.
  void Drive(uint32_t ms, bool open = true) {
    for (uint32_t t = 0; t < ms; t += 5) {
      if (g_selected.size() > answered_ || t % 50 == 45) {
        answered_ = g_selected.size();
        Report(open);
      } else {
        tk::RunFor(5);
      }
    }
  }
  // Drives until the channel machine has tuned the member voted (state 12).
  void DriveToVote(uint32_t limit_ms = 2000) {
    for (uint32_t t = 0; t < limit_ms && ChannelState() != 12; t += 5) Drive(5);
  }
  size_t answered_ = 0;
  // The activity monitor's report: 0x1013 (activity) with a signal report
  // of value 1, decoder state 0, kind 0.
  void Activity() { Send(0x1013, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }

  static uint32_t SampleState() { return cp_VoteSampleView().state; }
  static uint32_t ChannelState() { return cp_VoteChannelView().state; }

  // The vote's outcome: member levels as measured and valid, the ranking
  // line, member 1 tuned by the channel machine (state 12), then held on
  // its activity with 0x0C22 and 0x0C20 for entry 1.
  void ExpectMemberOneVoted(const std::vector<int16_t>& levels, const std::string& ranking) {
    EXPECT_EQ(SampleState(), 3u);
    EXPECT_EQ(ChannelState(), 12u);
    for (uint16_t i = 0; i < levels.size(); ++i) {
      SCOPED_TRACE(i);
      const VoteMember m = cp_VoteMemberGet(i);
      EXPECT_EQ(m.measured, 1u);
      EXPECT_EQ(m.level, levels[i]);
    }
    EXPECT_EQ(Lines(), ranking + "\r");
    ASSERT_FALSE(g_selected.empty());
    EXPECT_EQ(g_selected.back(), kHz[1]);
    Bodies().clear();
    Activity();
    EXPECT_EQ(ChannelState(), 5u);
    EXPECT_EQ(cp_VoteChannelView().held, 1u);
    EXPECT_EQ(Sent(0x0C22), (std::vector<std::vector<uint8_t>>{{0, 1, 0, 0}}));
    EXPECT_EQ(Sent(0x0C20), (std::vector<std::vector<uint8_t>>{{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}}));
  }
};

// Every member active: the sweep stops on member 0, the dwell (0) is over at
// once, the sweep measures member 0 now and the others in turn, and the
// ranking votes member 1. Then the session's requests: suspend, resume, a
// hold and the done request that ends it.
TEST_F(VoteScenario, NoDigitalPreamble) {
  Scan({{{0x11014, 0}, 0}});
  Configure(CP_LINE_OPT_RANKING, 1);
  const uint32_t listeners = trk_ChannelListenerCount();
  OnCp([] { cp_VoteScanStartScan(0); });
  EXPECT_EQ(cp_VotePreambleTypeGet(), 1u);
  EXPECT_EQ(SampleState(), 8u) << "the sweep runs";
  EXPECT_EQ(Count(0x0C23), 1u);
  DriveToVote();
  ExpectMemberOneVoted({-900, -700, -950}, "CR:102       ");
  for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(cp_VoteMemberRankGet(i), (std::vector<uint32_t>{2, 1, 3})[i]);

  // 0x182B suspends (both machines stopped): 0x0C1A; 0x182C resumes:
  // 0x0C1B, and the member is tuned again and held at once.
  Bodies().clear();
  Send(0x182b);
  EXPECT_EQ(cp_VoteSessionStateGet(), 5u);
  EXPECT_EQ(Count(0x0C1A), 1u);
  EXPECT_EQ(Count(0x0C1B), 0u);
  Send(0x182c);
  EXPECT_EQ(cp_VoteSessionStateGet(), 7u);
  EXPECT_EQ(Count(0x0C1B), 1u);
  Drive(100);
  EXPECT_EQ(ChannelState(), 5u);
  // A hold request reaches the channel machine as event 24.
  (void)Machines();
  Send(0x1828);
  EXPECT_EQ(Machines().front(), "channel:24");
  // The done request: 0x0C19 and everything the session held is gone.
  Bodies().clear();
  Send(0x1824);
  EXPECT_EQ(cp_VoteScanActive(), 0u);
  EXPECT_EQ(Count(0x0C19), 1u);
  EXPECT_EQ(cp_VoteSampleView().exists, 0u);
  EXPECT_EQ(cp_VoteChannelView().exists, 0u);
  EXPECT_EQ(cp_VoteListCountGet(), 0u);
  EXPECT_EQ(cp_VoteEventQueueView().exists, 0u);
  EXPECT_EQ(trk_ChannelListenerCount(), listeners);
  EXPECT_EQ(cp_ChannelSweepActive(), 0u);
}

// A stop while the sweep runs (a new selection during a handover stops the
// session directly) ends the sweep, which would otherwise go on writing
// into the freed vote list.
TEST_F(VoteScenario, StopEndsTheSweep) {
  Scan({});
  OnCp([] { cp_VoteScanStartScan(0); });
  Drive(20);
  ASSERT_EQ(cp_ChannelSweepActive(), 1u);
  OnCp([] { cp_VoteScanStop(); });
  Drive(300);
  EXPECT_EQ(cp_ChannelSweepActive(), 0u);
}

// Regression: a second start of the list already sweeping restarted the
// sample machine under the running sweep and stopped the radio when it
// asked for a second sweep. Either start form is now refused as busy
// (0x0C18 {list, 2}) and the running scan goes on to its vote.
TEST_F(VoteScenario, SecondStartWhileSweepingIsRefusedBusy) {
  Scan({});
  Configure(CP_LINE_OPT_RANKING, 1);
  OnCp([] { cp_VoteScanStartScan(0); });
  Drive(20);
  ASSERT_EQ(cp_ChannelSweepActive(), 1u);
  const uint32_t state = SampleState();
  for (uint16_t id : {CP_MSG_SCAN_START, CP_MSG_SCAN_START_HELD}) {
    SCOPED_TRACE(id);
    Bodies().clear();
    Send(id, {0, 0, 0, 0});
    EXPECT_EQ(tk::LastFatal(), nullptr);
    EXPECT_EQ(Sent(0x0C18), (std::vector<std::vector<uint8_t>>{{0, 0, 0, 0, 0, 0, 0, 2}}));
    EXPECT_EQ(SampleState(), state) << "the scan runs on";
    EXPECT_EQ(cp_ChannelSweepActive(), 1u);
  }
  DriveToVote();
  ExpectMemberOneVoted({-900, -700, -950}, "CR:102       ");
}

// Regression: an activity report at once after the start, before any
// squelch had opened (someone keying up as the scan starts), measured a
// member while none was current and stopped the radio. It is logged and
// ignored; the scan goes on to its vote.
TEST_F(VoteScenario, ActivityBeforeAnyMemberIsCurrentIsIgnored) {
  Scan({{{0x11014, 0}, 0}});
  Configure(CP_LINE_OPT_RANKING, 1);
  OnCp([] { cp_VoteScanStartScan(0); });
  Activity();
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_TRUE(tk::Logged(CP_LOG_VOTE_NO_CURRENT));
  DriveToVote();
  ExpectMemberOneVoted({-900, -700, -950}, "CR:102       ");
}

// Regression: a start naming a list beyond the list table: the type lookup
// fails (answering "vote"), the failure was ignored and the vote start read
// the absent record's fields, which stopped the radio. Either start form is
// refused with 0x0C18 {list, 10} and logged; no session starts.
TEST_F(VoteScenario, StartOfAnAbsentListIsRefused) {
  Scan({}, {{kLists, 1}});
  for (uint16_t id : {CP_MSG_SCAN_START, CP_MSG_SCAN_START_HELD}) {
    SCOPED_TRACE(id);
    Bodies().clear();
    tk::ClearLogs();
    Send(id, {0, 1, 0, 0});
    EXPECT_EQ(tk::LastFatal(), nullptr);
    EXPECT_EQ(Sent(0x0C18), (std::vector<std::vector<uint8_t>>{{0, 0, 0, 1, 0, 0, 0, 10}}));
    EXPECT_TRUE(tk::Logged(CP_LOG_SCAN_LIST_LOOKUP));
    EXPECT_EQ(cp_VoteScanActive(), 0u);
    EXPECT_EQ(cp_ConvScanActive(), 0u);
  }
}

// The sweep stops on member 0, which is ignored at its level: the sweep goes
// on at the next entry, where member 1 is taken.
TEST_F(VoteScenario, IgnoredMemberIsPassedOver) {
  Scan({{{0x11014, 0}, 20}});
  OnCp([] {
    cp_VoteScanStartScan(0);
    cp_VoteMemberIgnore(0, -900);
  });
  for (uint32_t t = 0; t < 500 && SampleState() == 8; t += 5) Drive(5);
  EXPECT_EQ(SampleState(), 9u);
  EXPECT_EQ(cp_VoteSampleView().current, 1u);
  EXPECT_EQ(g_selected, (std::vector<uint32_t>{kHz[0], kHz[1]}));
}

// A partial preamble: member 0 tuned for 750 ms without activity, then
// member 1 with activity; after the 200 ms dwell member 1 is measured
// directly and the sweep measures the others.
TEST_F(VoteScenario, PartialPreamble) {
  Scan({{{0x11014, 0}, 20}, {{0x11026, 0}, 1}, {{0x11027, 0}, 200}});
  Configure(CP_LINE_OPT_RANKING, 1);
  OnCp([] { cp_VoteScanStartScan(0); });
  EXPECT_EQ(cp_VotePreambleTypeGet(), 2u);
  Drive(20);
  EXPECT_EQ(SampleState(), 7u);
  EXPECT_EQ(g_selected, std::vector<uint32_t>{kHz[0]});
  Drive(740);
  EXPECT_EQ(SampleState(), 7u);
  EXPECT_EQ(g_selected.back(), kHz[1]) << "the step moved on";
  Activity();
  EXPECT_EQ(SampleState(), 9u) << "dwell";
  Drive(190);
  EXPECT_EQ(SampleState(), 9u);
  DriveToVote();
  ExpectMemberOneVoted({-900, -700, -950}, "CR:102       ");
}

// A full preamble: no sweep; each member is tuned and measured in turn;
// member 2, weaker than member 1, is left without a valid sample.
TEST_F(VoteScenario, FullPreamble) {
  Scan({{{0x11014, 0}, 20}, {{0x11026, 0}, 1}, {{0x11027, 0}, 999}});
  Configure(CP_LINE_OPT_RANKING, 1);
  OnCp([] { cp_VoteScanStartScan(0); });
  EXPECT_EQ(cp_VotePreambleTypeGet(), 3u);
  Drive(20);
  Activity();
  EXPECT_EQ(SampleState(), 9u);
  Drive(250);
  EXPECT_EQ(g_selected.back(), kHz[1]);
  EXPECT_EQ(SampleState(), 13u) << "level reported";
  Activity();
  DriveToVote();
  EXPECT_EQ(g_selected, (std::vector<uint32_t>{kHz[0], kHz[1], kHz[2], kHz[1]}));
  EXPECT_EQ(cp_ChannelSweepActive(), 0u);
  EXPECT_EQ(cp_VoteMemberGet(2).valid, 0u);
  ExpectMemberOneVoted({-900, -700}, "CR:10        ");
}

// A conventional scan lands on a member of a nested vote list and hands over
// to a vote session; the vote window's expiry with no channel held gives the
// scan back, which lands there again; 0x1824 during the handover ends both.
TEST_F(VoteScenario, Handover) {
  // List 0: a conventional list whose only member is vote list 1 (entries
  // 0, 1, 2); hang 2000 ms.
  Rows rows;
  // List 1 (a grown table holds no values for it) is a copy of list 0.
  const FcInstance one = fc_FactoryInstance(1);
  for (uint32_t i = 0; i < one.valueCount; ++i) {
    const FcValue& v = one.values[i];
    if ((v.id & 0xFFF00) == 0x11000 && v.record == 0 && v.text == nullptr && v.bytes == nullptr)
      rows.emplace(std::make_pair(v.id, uint16_t{1}), v.number);
  }
  for (const auto& [k, v] : Rows{{{0x11002, 0}, 0}, {{0x11002, 1}, 1}, {{0x11005, 0}, 2000}, {{0x11026, 1}, 0}})
    rows[k] = v;
  Ring(&rows, 0, 10, {{1, 1}});
  Ring(&rows, 1, 1, {{0, 0}, {1, 0}, {2, 0}});
  Scan(rows, {{kLists, 2}});
  mode0::g_listen = true;
  mode0::g_carrier = {kHz[0], kHz[1], kHz[2]};
  Bodies().clear();
  OnCp([] { cp_ConvScanStart(true, 0, 0); });
  // Landing on vote member 0 hands over: the session starts (sweep
  // sampling) with its window, max(50 x 3, hang) = 2000 ms.
  tk::RunFor(100);
  EXPECT_EQ(cp_ConvScanVoteHandoverGet(), 1u);
  ASSERT_EQ(cp_VoteScanActive(), 1u);
  EXPECT_EQ(cp_VoteSessionTestGet()->window_ms, 2000u);
  EXPECT_TRUE(cp_VoteWindowTimerRunning());
  EXPECT_EQ(SampleState(), 8u);
  EXPECT_EQ(Count(0x0C17), 2u) << "the conventional scan's start and the session's";
  // No member is voted (no squelch opens): the window runs out with no
  // channel held; the session ends, the conventional scan resumes (0x0C1B)
  // and lands on the vote member again, which hands over again.
  (void)Machines();
  tk::RunFor(1850);
  EXPECT_EQ(Count(0x0C1B), 0u);
  tk::RunFor(100);
  EXPECT_EQ(Count(0x0C1B), 1u);
  EXPECT_EQ(Count(0x0C19), 0u) << "the handover's end is no completion";
  const Strings ended = Machines();
  ASSERT_GE(ended.size(), 4u);
  EXPECT_EQ(Strings(ended.begin(), ended.begin() + 4), (Strings{"session:1", "channel:26", "sample:17", "session:2"}));
  EXPECT_EQ(Count(0x0C17), 3u);
  EXPECT_EQ(cp_VoteScanActive(), 1u);
  EXPECT_EQ(cp_ConvScanVoteHandoverGet(), 1u);
  // 0x1824 during the handover stops both: the conventional scan's 0x0C19,
  // then the session's (the conventional stop cleared the handover flag).
  Bodies().clear();
  Send(0x1824);
  tk::RunFor(100);
  EXPECT_EQ(cp_VoteScanActive(), 0u);
  EXPECT_EQ(cp_ConvScanVoteHandoverGet(), 0u);
  EXPECT_EQ(cp_ConvScanActive(), 0u);
  ASSERT_EQ(Count(0x0C19), 2u);
  EXPECT_EQ(Bodies().front().first, 0x0C19);
  EXPECT_EQ(Bodies().back().first, 0x0C19);
}

}  // namespace
