// Background roaming on the whole radio with the P25 site model's two sites
// of one system: registered on the weaker site (-105 dBm), the stronger one
// (-70 dBm) announced as adjacent, the radio measures its neighbours each
// evaluation through the activity arbiter and the channel table hunt, and
// after the fourth round moves to the stronger site and registers there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "cp/netscan/group_call.h"
#include "platform/board/dsp_model.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/p25_tsbk.h"
#include "platform/board/rf_fpga_model.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/operation_state.h"
#include "trunking/site_evaluation.h"
#include "trunking/table_hunt.h"
#include "trunking/activity_links.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_site.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace background_roaming_e2e {

constexpr p25model::Channel kStrongChannel = {1, 220};
constexpr p25model::Channel kTrafficChannel = {1, 240};

// What the activity arbiter was asked.
std::vector<std::string> g_asked;

class BackgroundRoamingEndToEnd : public RegisteredRadioTest {
 protected:
  // The scan row's group call is activated once per process; the load of
  // the trunked channel makes the rows at every boot, so the group call of
  // an earlier test's boot is forgotten before this one (its timer and
  // subscriptions went with that boot).
  void SetUp() override {
    pers_GroupCallTestReset();
    RegisteredRadioTest::SetUp();
  }
  void TearDown() override {
    call_ArbiterTestTap(nullptr, false);
    board_P25SiteSecondOff();
    RegisteredRadioTest::TearDown();
    board_RfFpgaClearAir();
    board_DspClearAnswers();  // and the level table
  }
  static P25SiteScenario Strong() {
    P25SiteScenario b = board_P25SiteDefaultScenario();
    b.rfss = 2;
    b.site = 7;
    b.control = kStrongChannel;
    return b;
  }
  static uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }
  // Radio mode on the PERS task starts the call activities (the group call
  // that follows grants among them); the alternate-state boot never enters
  // it, so the scenario starts them as that mode does.
  static void StartCallActivities() {
    RunOnTask(TASK_PERS, [] { trk_OpenActivityLinks(); });
  }
  // The model's tuning log with repeated tunings of one frequency folded.
  static std::vector<P25SiteTuning> Visits() {
    std::vector<P25SiteTuning> out;
    for (const P25SiteTuning& t : board_P25SiteTunings())
      if (out.empty() || std::llabs(out.back().rx_hz - t.rx_hz) > 50) out.push_back(t);
    return out;
  }
};

// Registered on the weaker site: the stronger site's adjacent status puts
// the radio in BACKGROUND; each evaluation (every 10 s while the signal
// monitor's history is not full) asks the arbiter with priority 5, is
// granted and measures the neighbours (table hunt mode 2, the receiver
// visiting the stronger site's frequency and coming back); the first three
// rounds only report, the fourth moves the radio, which registers there.
TEST_F(BackgroundRoamingEndToEnd, FourthRoundMovesToTheStrongerSite) {
  board_P25SiteSecondOn(Strong());
  const int64_t strong = board_P25SiteRxHz(kStrongChannel);
  board_P25SiteLevelAt(kRegCchHz, -1050);
  board_P25SiteLevelAt(strong, -700);
  Registered();
  g_asked.clear();
  call_ArbiterTestTap([](const std::string& call, ArbiterClient*) { g_asked.push_back(call); }, false);
  board_P25SiteTuningsClear();
  ASSERT_EQ(tk::RunUntil([] { return trk_GetTrunkingOperation() == TRK_OP_BACKGROUND; }, 5'000), KERN_RUN_CONDITION);

  // The starts of the measurements (mode 2), polled every 10 ms, until the
  // radio is on the stronger site.
  std::vector<uint64_t> measured;
  bool measuring = false;
  for (uint64_t t = 0; t < 60'000 && !(trk_SiteIsKnown() && trk_SiteGetSiteId() == 7); t += 10) {
    tk::RunFor(10);
    const bool now = trk_TableHuntActive() && trk_TableHuntMode() == 2;
    if (now && !measuring) measured.push_back(NowMs());
    measuring = now;
  }
  ASSERT_TRUE(trk_SiteIsKnown());
  EXPECT_EQ(trk_SiteGetSiteId(), 7u);
  EXPECT_EQ(trk_SiteGetRfssId(), 2u);
  ASSERT_EQ(measured.size(), 4u);
  for (size_t i = 1; i < measured.size(); ++i)
    EXPECT_NEAR(static_cast<double>(measured[i] - measured[i - 1]), 10'000, 200) << "round " << i;
  // Each evaluation was asked for and given back.
  std::vector<std::string> want;
  for (int i = 0; i < 4; ++i) want.insert(want.end(), {"call_ArbiterRequest 5", "call_ArbiterRelease"});
  ASSERT_GE(g_asked.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(g_asked.begin(), g_asked.begin() + 8), want);
  // The model's tuning log: each round visits the stronger site's frequency
  // and comes back; after the fourth the radio tunes there and stays.
  std::vector<int64_t> tuned;
  for (const P25SiteTuning& t : board_P25SiteTunings())
    if (tuned.empty() || std::llabs(tuned.back() - t.rx_hz) > 50) tuned.push_back(t.rx_hz);
  std::vector<int64_t> rounds;
  for (int i = 0; i < 4; ++i) rounds.insert(rounds.end(), {kRegCchHz, strong});
  rounds.push_back(kRegCchHz);
  rounds.push_back(strong);
  ASSERT_EQ(tuned.size(), rounds.size());
  for (size_t i = 0; i < rounds.size(); ++i) EXPECT_NEAR(tuned[i], rounds[i], 50) << "tuning " << i;

  // Registered on the stronger site: a location registration (the same
  // system) sent there, answered, and the radio settled.
  ASSERT_EQ(tk::RunUntil([] { return !RadioRequests(0x2D).empty(); }, 2'000), KERN_RUN_CONDITION);
  ASSERT_EQ(tk::RunUntil([] { return trk_RegistrationState() == 11u; }, 8'000), KERN_RUN_CONDITION);
  const std::vector<RadioRequest> located = RadioRequests(0x2D);
  ASSERT_EQ(located.size(), 1u);
  EXPECT_GE(located[0].ms, measured[3]);
  EXPECT_EQ(trk_GetHuntState(), TRK_HUNT_ON_CONTROL);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), strong, 50);
}

// A group voice grant for the selected talkgroup shortly before the second
// evaluation: the radio follows it to the traffic channel, hears the call
// and comes back to the control channel; the next measurement then waits
// until the hunt state has been steady for minDwellMs after the return.
TEST_F(BackgroundRoamingEndToEnd, GrantInBetweenIsFollowedAndTheNextMeasurementWaitsTheDwell) {
  board_P25SiteSecondOn(Strong());
  const int64_t strong = board_P25SiteRxHz(kStrongChannel);
  const int64_t traffic = board_P25SiteRxHz(kTrafficChannel);
  board_P25SiteLevelAt(kRegCchHz, -1050);
  board_P25SiteLevelAt(strong, -700);
  Registered();
  StartCallActivities();
  board_P25SiteTuningsClear();
  ASSERT_EQ(tk::RunUntil([] { return trk_GetTrunkingOperation() == TRK_OP_BACKGROUND; }, 5'000), KERN_RUN_CONDITION);
  // A dwell longer than the call's hang time (2 s, during which the group
  // call keeps the arbiter), so the dwell alone holds the measurement back.
  constexpr uint32_t kDwellMs = 5'000;
  RunOnTask(TASK_CP, [] { trk_RoamingParametersTestEdit()->minDwellMs = kDwellMs; });

  std::vector<uint64_t> measured;
  bool measuring = false;
  bool granted = false;
  for (uint64_t t = 0; t < 30'000 && measured.size() < 2; t += 10) {
    tk::RunFor(10);
    const bool now = trk_TableHuntActive() && trk_TableHuntMode() == 2;
    if (now && !measuring) measured.push_back(NowMs());
    measuring = now;
    if (!granted && !measuring && measured.size() == 1 && NowMs() >= measured[0] + 8'500) {
      granted = true;
      board_P25SiteScriptCall({kTrafficChannel, kRegGroup, 0x123456, 4, {}});
      board_P25SiteExtra({p25model::GroupVoiceGrant(0, kTrafficChannel, kRegGroup, 0x123456)});
    }
  }
  ASSERT_EQ(measured.size(), 2u);
  ASSERT_EQ(tk::RunUntil([] { return !trk_TableHuntActive(); }, 2'000), KERN_RUN_CONDITION);
  EXPECT_TRUE(board_P25SiteCallPlayed());
  // Control channel -> stronger site (the first round) -> control channel ->
  // traffic channel -> control channel -> stronger site (the second round).
  const std::vector<P25SiteTuning> visits = Visits();
  const std::vector<int64_t> want = {kRegCchHz, strong, kRegCchHz, traffic, kRegCchHz, strong};
  ASSERT_GE(visits.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(visits[i].rx_hz, want[i], 50) << "tuning " << i;
  const uint64_t returned = visits[4].ms;
  EXPECT_GT(returned, measured[0]);
  EXPECT_GE(measured[1], returned + kDwellMs) << "returned at " << returned << " ms";
  EXPECT_LE(measured[1], returned + kDwellMs + 200) << "returned at " << returned << " ms";
}

}  // namespace background_roaming_e2e
