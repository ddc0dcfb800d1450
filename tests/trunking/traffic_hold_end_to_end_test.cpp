// Traffic channel hold on the whole radio with the P25 site model: the
// registered radio's control channel falls silent and voice frames with a
// manufacturer's activity word are heard on its frequency. With the
// traffic channel hold and the talkgroup channel option set the radio holds
// the channel and hunts again when the voice has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/rf_fpga_model.h"
#include "tests/doubles/trunking/hold_state_tap.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/channel_table.h"
#include "trunking/traffic_hold.h"
#include "trunking/trk_site.h"
#include "trunking/trk_hunt_state.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace traffic_hold_e2e {

// The hold states entered, repeats merged, and what the arbiter was asked.
std::vector<uint32_t> g_states;
std::vector<std::string> g_arbiter;

class TrafficHoldEndToEnd : public RegisteredRadioTest {
 protected:
  void TearDown() override {
    trk_HoldTestStateTap(nullptr);
    RegisteredRadioTest::TearDown();
  }
  static void FollowStates() {
    g_states.clear();
    trk_HoldTestStateTap([](uint32_t s) {
      if (g_states.empty() || g_states.back() != s) g_states.push_back(s);
    });
  }
  // Read between runs of the clock (the tasks are parked).
  static uint32_t HoldState() { return trk_HoldTestEdit()->holdState; }
  static bool HoldActive() { return trk_HoldActive(); }
  // Every network with the traffic channel hold (0x1E62A) and traffic
  // channel times of 3 and 6 s, and the talkgroup
  // channel option (0x1D204) as given (the factory's is 0).
  static void Programmed(uint32_t groupChannelOption) {
    std::map<std::pair<uint32_t, uint16_t>, uint32_t> rows = {{{0x1D204, 0}, groupChannelOption}};
    for (uint16_t n = 0; n < 3; ++n) {
      rows[{0x1E62A, n}] = 1;
      // The network's traffic channel times (ms): a traffic channel left
      // silent returns after the first.
      rows[{0x1C824, n}] = 3'000;
      rows[{0x1C825, n}] = 6'000;
    }
    ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, rows)), 0u);
  }
  // The registered site announced as preferred (priority class 0): after
  // the silence the hunt checks its frequency receive-only, so the hold takes
  // the voice there by the preference, not by the held entry's pair.
  static void SitePreferred() {
    RunOnTask(TASK_CP, [] {
      trk_SetEntryPriority(trk_SiteGetSiteId(), trk_SiteGetRfssId(), trk_SiteGetSystemId(), trk_SiteGetWacn(), 0);
    });
  }
  // The control channel silent, then (after the radio noticed) voice frames
  // on its frequency: the manufacturer's activity word (0x90, format 2),
  // followed by group voice for the selected talkgroup.
  static void SilenceThenActivity(uint32_t voiceSuperframes) {
    board_P25SiteSilenceAt(kRegCchHz, true);
    ASSERT_EQ(tk::RunUntil([] { return trk_HoldTestWindowRunning(); }, 10'000), KERN_RUN_CONDITION);
    board_P25SiteTuningsClear();
    board_P25SiteScriptVoice({kRegCchHz, board_P25SiteMfrLc(0x90, 2, {0x01, 0, 0, 0, 0, 0, 0}), 2, false});
    board_P25SiteScriptVoice({kRegCchHz, p25model::GroupVoiceUserLc(0, kRegGroup, 0x123456), voiceSuperframes, true});
  }
  static uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }
  // The last voice frame the model sent (ms; the control channel is silent).
  static uint64_t LastVoiceFrameMs() {
    uint64_t last = 0;
    for (const P25SiteLogEntry& e : board_P25SiteLog())
      if (e.dir == 'S' && e.code != 7) last = e.ms;
    return last;
  }
};

// The talkgroup channel option set: the hold takes the channel (state 6,
// hunt state 4) and, once the voice has ended, the hunt starts again.
TEST_F(TrafficHoldEndToEnd, HeldWhileVoiceLastsThenHuntsAgain) {
  Programmed(1);
  Registered();
  SitePreferred();
  board_P25SiteLogClear();
  SilenceThenActivity(40);
  bool active = false;
  ASSERT_EQ(tk::RunUntil(
                [&active] {
                  active = trk_HoldActive();
                  return HoldState() == TRK_HOLD_HOLDING;
                },
                5'000),
            KERN_RUN_CONDITION);
  EXPECT_TRUE(active);
  EXPECT_EQ(trk_GetHuntState(), TRK_HUNT_ON_TRAFFIC);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kRegCchHz, 50);
  // Held while the voice lasts (40 superframes at air time, 14.4 s: far past
  // the 5000 ms supervision that each group voice word restarts), and ended
  // by the call's terminator, after which the hunt runs again.
  const uint64_t held = NowMs();
  ASSERT_EQ(tk::RunUntil([] { return HoldState() == TRK_HOLD_IDLE; }, 30'000), KERN_RUN_CONDITION);
  const uint64_t ended = NowMs();
  EXPECT_GE(ended - held, 40u * 360 - 500);
  EXPECT_LE(ended - LastVoiceFrameMs(), 300u) << "the terminator ends it";
  EXPECT_NE(trk_HuntControlState(), TRK_CTL_TRAFFIC);
  EXPECT_NE(trk_GetHuntState(), TRK_HUNT_ON_TRAFFIC);
  EXPECT_FALSE(HoldActive());
  EXPECT_EQ(board_P25SiteVoicePlayed(), 2u);
  for (const P25SiteTuning& t : board_P25SiteTunings()) EXPECT_NEAR(t.rx_hz, kRegCchHz, 50);
}

// Voice that stops without a terminator: the hold stays in state 6 while
// the frames come; the end of the signal starts the traffic timer (the first
// traffic channel time, 3000 ms in this kit), whose expiry takes the radio
// back and ends the hold.
TEST_F(TrafficHoldEndToEnd, VoiceThatFadesEndsByTheTrafficTimer) {
  Programmed(1);
  Registered();
  SitePreferred();
  board_P25SiteLogClear();
  board_P25SiteSilenceAt(kRegCchHz, true);
  ASSERT_EQ(tk::RunUntil([] { return trk_HoldTestWindowRunning(); }, 10'000), KERN_RUN_CONDITION);
  board_P25SiteScriptVoice({kRegCchHz, board_P25SiteMfrLc(0x90, 2, {0x01, 0, 0, 0, 0, 0, 0}), 2, false});
  board_P25SiteScriptVoice({kRegCchHz, p25model::GroupVoiceUserLc(0, kRegGroup, 0x123456), 10, false});
  ASSERT_EQ(tk::RunUntil([] { return HoldState() == TRK_HOLD_HOLDING; }, 5'000), KERN_RUN_CONDITION);
  ASSERT_EQ(tk::RunUntil([] { return HoldState() == TRK_HOLD_IDLE; }, 20'000), KERN_RUN_CONDITION);
  const uint64_t ended = NowMs();
  const uint64_t last = LastVoiceFrameMs();
  EXPECT_EQ(board_P25SiteVoicePlayed(), 2u);
  EXPECT_GE(ended, last + 3'000) << "held until the traffic timer ran out";
  EXPECT_LE(ended, last + 3'500);
  EXPECT_NE(trk_GetHuntState(), TRK_HUNT_ON_TRAFFIC);
}

// The factory value (0x1D204 clear): asked for the talkgroup channel once
// the arbiter granted the hold, the PERS side posts the give-up step; each
// hold attempt ends in state 5 without taking the channel, and the hunt goes
// on.
TEST_F(TrafficHoldEndToEnd, FactoryValueGivesUpInStateFive) {
  Programmed(0);
  Registered();
  SitePreferred();
  FollowStates();
  g_arbiter.clear();
  call_ArbiterTestTap([](const std::string& call, ArbiterClient*) { g_arbiter.push_back(call); }, false);
  SilenceThenActivity(40);
  ASSERT_EQ(tk::RunUntil([] { return trk_HoldTestEdit()->firstRx != 0; }, 5'000), KERN_RUN_CONDITION);
  tk::RunFor(3'000);
  call_ArbiterTestTap(nullptr, false);
  ASSERT_GE(g_states.size(), 3u);
  EXPECT_EQ(g_states[0], TRK_HOLD_IDLE);
  for (size_t i = 1; i < g_states.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "state " << i);
    const uint32_t want[] = {TRK_HOLD_WAITING, TRK_HOLD_GIVEN_UP, TRK_HOLD_IDLE};
    EXPECT_EQ(g_states[i], want[(i - 1) % 3]);
  }
  // The hold asked for the radio (so the give-up came from the PERS side,
  // not from a failed entry) and gave it back.
  const auto asked = std::find(g_arbiter.begin(), g_arbiter.end(), "call_ArbiterRequest 28");
  ASSERT_NE(asked, g_arbiter.end());
  EXPECT_NE(std::find(asked, g_arbiter.end(), "call_ArbiterRelease"), g_arbiter.end());
  EXPECT_NE(trk_GetHuntState(), TRK_HUNT_ON_TRAFFIC);
  for (const P25SiteTuning& t : board_P25SiteTunings()) EXPECT_NEAR(t.rx_hz, kRegCchHz, 50);
}

}  // namespace traffic_hold_e2e
