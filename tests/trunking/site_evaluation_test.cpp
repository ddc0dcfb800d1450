// Site evaluation and secondary control channels on a booted radio with a
// small channel table: the roaming parameters from the codeplug, the
// evaluation delays on the virtual clock, the arbiter's grant and withdraw
// (the test plays the arbiter), the evaluation by operation, the secondary
// list and its trial, and the channel check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "pers/core/pers_routing.h"
#include "radio_hw/iotxrx_signal.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/roaming_kit.h"
#include "tests/trunking/table_kit.h"
#include "trunking/channel_table.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"
#include "trunking/site_choice.h"
#include "trunking/site_evaluation.h"
#include "trunking/table_hunt.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace site_evaluation_test {

using Hz = std::vector<uint32_t>;

uint32_t g_requests;
uint32_t g_releases;
uint32_t g_found_reports;
std::vector<uint32_t> g_check_results;

void ArbiterTap(const std::string& call, ArbiterClient*) {
  if (call.rfind("call_ArbiterRequest", 0) == 0) ++g_requests;
  if (call == "call_ArbiterRelease") ++g_releases;
}
void CaptureCheck(uint32_t result) { g_check_results.push_back(result); }

// The hunt controller parked suspended: a resume moves it on.
constexpr uint32_t kSuspended = 12;
constexpr uint32_t kResumed = 13;
// The current site: site 1 of RFSS 1 on channel 1-1.
constexpr uint16_t kSite = 1;
// The software timers count in 10 ms ticks.
constexpr uint32_t kTickMs = 10;

class SiteEvaluationTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TableKitRadio();
    g_requests = g_releases = g_found_reports = 0;
    g_check_results.clear();
    call_ArbiterTestTap(ArbiterTap, true);
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) { g_found_reports += id == TRK_MSG_SITE_RANKING; });
    Cp([] {
      TableKitStart();
      trk_OperationTestPowerUp();
      trk_OperationInit();
      trk_SiteEvaluationTestPowerUp();
      trk_TableHuntTestPowerUp();
      trk_TableHuntInit(trk_OperationSearchDone);
      cp_SetModemConfigIndex(1);
      ASSERT_EQ(TableKitAdd(kSite, 1), 0u);
      // The current site as its status broadcasts give it, applied while the
      // operation is still disabled.
      SiteRecord r = trk_SiteTestCurrent();
      r.wacn = kKitWacn;
      r.systemId = kKitSystem;
      r.rfssId = 1;
      r.siteId = kSite;
      trk_SiteApplyNetworkStatus(&r);
      trk_SiteApplyRfssStatus(&r);
      trk_SetCurrentChannelEntry(0, 0);
      cp_SetRxFrequency(TableKitRxHz(1));
    });
    // The transmit tuning the site's status asked for runs out first.
    tk::RunFor(200);
    Cp([] {
      for (int i = 0; i < 4 && trk_ChannelRequestIsBusy(); ++i) trk_ChannelRequestFinished(1, 0);
      trk_NetworkTuningReset();
      trk_OperationEnable();
    });
    tk::RunFor(20);
  }
  void TearDown() override {
    call_ArbiterTestTap(nullptr, false);
    pers_MessageTap(nullptr);
    BootedTest::TearDown();
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static SiteEvaluationView View() {
    SiteEvaluationView v{};
    Cp([&v] { v = trk_SiteEvaluationTestView(); });
    return v;
  }
  static Hz Secondary() {
    Hz out;
    for (uint32_t f : View().secondary)
      if (f != 0) out.push_back(f);
    return out;
  }
  static uint32_t Left() {
    uint32_t ms = 0;
    Cp([&ms] { ms = trk_EvaluationTestRemainingMs(); });
    return ms;
  }
  static uint32_t Op() {
    uint32_t op = 0;
    Cp([&op] { op = trk_GetTrunkingOperation(); });
    return op;
  }
  // A control channel window of 100 slots with `lost` of them lost.
  static void DecodeRate(uint32_t lost) {
    Cp([lost] {
      trk_QualityInit();  // its loss timer may belong to an earlier machine's heap
      trk_SetControlWindowTime(0);
      trk_EnableControlWindow(1);
      for (uint32_t i = 0; i < 100; ++i) trk_ControlMessageResult(i < lost ? 0 : 1);
    });
  }
};

// Table 0x1E6 of the network: the conversions, the saturation of the two
// times and the flags; the factory record gives the defaults.
TEST_F(SiteEvaluationTest, RoamingParametersFromTheCodeplug) {
  Cp([] { trk_LoadRoamingParameters(2); });
  Cp([] {
    const RoamingParameters* p = trk_GetRoamingParameters();
    EXPECT_EQ(p->rssiThreshold, 950);
    EXPECT_EQ(p->evaluationPeriodMs, 30000u);
    EXPECT_EQ(p->minDwellMs, 2000u);
    EXPECT_EQ(p->firstEvaluationMs, 10000u);
    EXPECT_EQ(p->flags, 0u);
    EXPECT_FALSE(trk_PreferredSiteCheck() || trk_DemoteOnQualityLoss() || trk_FastPriorityChange());
  });
  ASSERT_EQ(BuildCodeplugInstance(1, RoamingKitInstanceWith({}, {{0x1E621, 2, 0xFF88, nullptr, nullptr, 0},
                                                                 {0x1E61E, 2, 5'000'000, nullptr, nullptr, 0},
                                                                 {0x1E620, 2, 0xFFFFFFFF, nullptr, nullptr, 0},
                                                                 {0x1E624, 2, 32, nullptr, nullptr, 0},
                                                                 {0x1E629, 2, 1, nullptr, nullptr, 0},
                                                                 {0x1E62B, 2, 1, nullptr, nullptr, 0},
                                                                 {0x1E62E, 2, 1, nullptr, nullptr, 0}})),
            0u);
  Cp([] {
    trk_LoadRoamingParameters(2);
    const RoamingParameters* p = trk_GetRoamingParameters();
    EXPECT_EQ(p->rssiThreshold, 1200);
    EXPECT_EQ(p->evaluationPeriodMs, 0xFFFFFFFFu) << "5000000 s saturates";
    EXPECT_EQ(p->minDwellMs, 0xFFFFFFFFu);
    EXPECT_EQ(trk_DecodeThreshold(), 320) << "32 x 100 handed over, kept / 10";
    EXPECT_EQ(p->flags, TRK_ROAMING_ALIGN_FLAG | TRK_ROAMING_RANDOM_AVOID_FLAG);
    EXPECT_TRUE(trk_RoamingFlag(TRK_ROAMING_ALIGN_FLAG));
    EXPECT_FALSE(trk_RoamingFlag(TRK_ROAMING_HOLD_FLAG));
    EXPECT_TRUE(trk_DemoteOnQualityLoss());
    EXPECT_FALSE(trk_PreferredSiteCheck());
    trk_SetFastEvaluation();
    EXPECT_EQ(p->firstEvaluationMs, 2000u);
    EXPECT_EQ(p->evaluationPeriodMs, 2000u);
  });
}

// The evaluation delay by operation, history, period and the aligned
// schedule; a running timer is left alone.
TEST_F(SiteEvaluationTest, EvaluationDelays) {
  struct Case {
    const char* what;
    uint32_t operation;
    bool historyFull;
    uint32_t periodMs;
    uint32_t flags;
    bool fast;
    uint32_t want;
  };
  const Case cases[] = {
      {"AVOIDANCE", TRK_OP_AVOIDANCE, true, 30000, 0, false, 30000},
      {"history not full", TRK_OP_BACKGROUND, false, 30000, 0, false, 10000},
      {"full history: the period", TRK_OP_BACKGROUND, true, 45000, 0, false, 45000},
      {"period 0: the first delay", TRK_OP_BACKGROUND, true, 0, TRK_ROAMING_ALIGN_FLAG, false, 10000},
      {"aligned, origin 70 s ago", TRK_OP_BACKGROUND, true, 30000, TRK_ROAMING_ALIGN_FLAG, false, 20000},
      {"aligned by the hold flag", TRK_OP_BACKGROUND, true, 30000, TRK_ROAMING_HOLD_FLAG, false, 20000},
      {"AVOIDANCE aligned on 30 s", TRK_OP_AVOIDANCE, true, 45000, TRK_ROAMING_RANDOM_AVOID_FLAG, false, 20000},
      {"first delay never aligned", TRK_OP_BACKGROUND, false, 30000, TRK_ROAMING_ALIGN_FLAG, false, 10000},
      {"fast evaluation", TRK_OP_BACKGROUND, false, 30000, 0, true, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([] {
      trk_SiteEvaluationTestPowerUp();
      trk_StartSiteEvaluation();  // the origin: now
      trk_StopSiteEvaluation();
    });
    tk::RunFor(70000);
    Cp([&c] {
      trk_OperationTestSet(c.operation);
      trk_SiteChoiceTestEdit()->historyFull = c.historyFull ? 1 : 0;
      RoamingParameters* p = trk_RoamingParametersTestEdit();
      p->evaluationPeriodMs = c.periodMs;
      p->flags = c.flags;
      if (c.fast) trk_SetFastEvaluation();
      trk_StartSiteEvaluation();
    });
    EXPECT_NEAR(Left(), c.want, kTickMs);
    // Running: another start keeps it.
    tk::RunFor(1000);
    Cp([] { trk_StartSiteEvaluation(); });
    EXPECT_NEAR(Left(), c.want - 1000, kTickMs);
    Cp([] {
      trk_StopSiteEvaluation();
      trk_SiteChoiceTestEdit()->historyFull = 0;
      trk_OperationTestSet(TRK_OP_IDLE);
    });
  }
}

// Only BACKGROUND is shortened, and only down to 4000 ms.
TEST_F(SiteEvaluationTest, ShorteningTheBackgroundEvaluation) {
  struct Case {
    uint32_t operation;
    uint32_t firstMs;
    bool want;
    uint32_t left;
  };
  for (const Case& c : {Case{TRK_OP_BACKGROUND, 10000, true, 4000}, Case{TRK_OP_BACKGROUND, 3000, true, 3000},
                        Case{TRK_OP_IDLE, 10000, false, 10000}}) {
    SCOPED_TRACE(c.firstMs);
    bool shortened = false;
    Cp([&] {
      trk_OperationTestSet(c.operation);
      trk_RoamingParametersTestEdit()->firstEvaluationMs = c.firstMs;
      trk_StartSiteEvaluation();
      shortened = trk_ShortenBackgroundEvaluation();
    });
    EXPECT_EQ(shortened, c.want);
    EXPECT_NEAR(Left(), c.left, kTickMs);
    Cp([] { trk_StopSiteEvaluation(); });
  }
  Cp([] {
    trk_OperationTestSet(TRK_OP_BACKGROUND);
    EXPECT_TRUE(trk_ShortenBackgroundEvaluation()) << "true without a running timer";
  });
  EXPECT_EQ(Left(), 0u);
}

// The evaluation: a failed entry only reports the site; BACKGROUND with a
// good reading reports the site when the decode rate is above 8999 and
// otherwise marks a measurement due; ALWAYS_SITE asks the arbiter at once.
TEST_F(SiteEvaluationTest, EvaluationByOperation) {
  struct Case {
    const char* what;
    uint32_t operation;
    uint32_t lost;  // of 100 decode slots
    int32_t level;  // positive form
    uint32_t controlState;
    bool reported, pending;
    uint32_t requests;
  };
  const Case cases[] = {
      {"decode rate 9000: report only", TRK_OP_BACKGROUND, 10, 900, TRK_ENTRY_STATE_UNKNOWN, true, false, 0},
      {"decode rate 8900: measurement", TRK_OP_BACKGROUND, 11, 900, TRK_ENTRY_STATE_UNKNOWN, false, true, 0},
      {"weaker than the threshold", TRK_OP_BACKGROUND, 0, 960, TRK_ENTRY_STATE_UNKNOWN, false, true, 0},
      {"failed entry", TRK_OP_BACKGROUND, 11, 900, 4, true, false, 0},
      {"AVOIDANCE", TRK_OP_AVOIDANCE, 11, 900, TRK_ENTRY_STATE_UNKNOWN, false, true, 0},
      {"ALWAYS_SITE", TRK_OP_ALWAYS_SITE, 11, 900, TRK_ENTRY_STATE_UNKNOWN, false, true, 1},
      {"IDLE", TRK_OP_IDLE, 11, 900, TRK_ENTRY_STATE_UNKNOWN, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodeRate(c.lost);
    Cp([&c] {
      trk_SiteEvaluationTestPowerUp();
      trk_ClearSearchStates();
      trk_SetSearchState(TableKitAdd(2, 2), 1);  // a neighbour to measure
      trk_SetControlState(0, c.controlState);
      SiteChoiceView* v = trk_SiteChoiceTestEdit();
      v->lastLevel = -c.level;  // kept signed
      v->levelValid = 1;
      trk_OperationTestSet(c.operation);
    });
    tk::RunFor(5);
    g_found_reports = 0;
    g_requests = 0;
    Cp([] { trk_EvaluateSite(); });
    tk::RunFor(5);
    EXPECT_EQ(g_found_reports != 0, c.reported);
    EXPECT_EQ(View().measurementPending, c.pending);
    EXPECT_EQ(g_requests, c.requests);
    Cp([] {
      trk_SetControlState(0, TRK_ENTRY_STATE_UNKNOWN);
      trk_OperationTestSet(TRK_OP_IDLE);
      trk_ChannelTableReset();
      ASSERT_EQ(TableKitAdd(kSite, 1), 0u);
      trk_SetCurrentChannelEntry(0, 0);
    });
  }
}

// The grant: a hunt state changed 1500 ms ago with a 2000 ms dwell runs the
// evaluation timer for the rest (at least 10 ms) and releases; granted in
// BACKGROUND it starts the background table hunt.
TEST_F(SiteEvaluationTest, GrantWaitsForTheDwell) {
  struct Case {
    uint32_t sinceMs;
    uint32_t left;
  };
  for (const Case& c : {Case{1500, 500}, Case{1999, 10}}) {
    SCOPED_TRACE(c.sinceMs);
    Cp([] { trk_SetHuntState(TRK_HUNT_GOTO_CONTROL); });
    tk::RunFor(c.sinceMs);
    g_releases = 0;
    Cp([&c] {
      trk_OperationTestSet(TRK_OP_BACKGROUND);
      trk_SiteEvaluationTestPowerUp();
      trk_RoamingParametersTestEdit()->minDwellMs = 2000;
      trk_SiteMeasurementGranted();
      EXPECT_NEAR(trk_EvaluationTestRemainingMs(), c.left, kTickMs);
      trk_StopSiteEvaluation();
    });
    EXPECT_EQ(g_releases, 1u);
  }
  // Past the dwell with the measurement due: the table hunt in mode 2, the
  // claim kept.
  // Withdrawn while the hunt runs: the hunt stops, the claim goes at once
  // and the evaluation comes again.
  tk::RunFor(2000);
  g_releases = 0;
  Cp([] {
    trk_SetSearchState(TableKitAdd(2, 2), 1);
    trk_EvaluateSite();
    ASSERT_TRUE(trk_SiteMeasurementPending());
    trk_SiteMeasurementGranted();
    EXPECT_TRUE(trk_TableHuntActive());
    EXPECT_EQ(trk_TableHuntMode(), 2u);
    EXPECT_FALSE(trk_SiteMeasurementPending());
    EXPECT_EQ(g_releases, 0u) << "the claim is kept while measuring";
    trk_SiteMeasurementWithdrawn();
    EXPECT_EQ(g_releases, 1u);
  });
  tk::RunFor(300);
  Cp([] { EXPECT_FALSE(trk_TableHuntActive()); });
  EXPECT_EQ(g_releases, 1u) << "the stopped hunt releases nothing more";
  EXPECT_NE(Left(), 0u);
  EXPECT_EQ(Op(), TRK_OP_BACKGROUND);
}

// A neighbour measured in the background: queued for the hunt (search
// state 1) and the radio in BACKGROUND, from IDLE only; nothing while
// disabled or in another operation.
TEST_F(SiteEvaluationTest, BackgroundMeasurementDone) {
  struct Case {
    uint32_t operation;
    bool enabled;
    uint32_t wantOperation;
    uint32_t wantSearch;
  };
  uint16_t i = 0;
  Cp([&i] { i = TableKitAdd(2, 2); });
  for (const Case& c :
       {Case{TRK_OP_IDLE, true, TRK_OP_BACKGROUND, 1}, Case{TRK_OP_BACKGROUND, true, TRK_OP_BACKGROUND, 1},
        Case{TRK_OP_LOCKED, true, TRK_OP_LOCKED, 0}, Case{TRK_OP_IDLE, false, TRK_OP_IDLE, 0}}) {
    SCOPED_TRACE(c.operation);
    Cp([&c, i] {
      trk_ClearSearchStates();
      trk_OperationTestSet(c.operation);
      trk_OperationTestSetEnabled(c.enabled);
      SiteRecord r = trk_SiteTestCurrent();
      r.wacn = kKitWacn;
      r.systemId = kKitSystem;
      r.rfssId = 1;
      r.siteId = 2;
      trk_BackgroundMeasurementDone(&r);
      EXPECT_EQ(trk_GetTrunkingOperation(), c.wantOperation);
      EXPECT_EQ(trk_GetEntrySearchState(i), c.wantSearch);
      trk_StopSiteEvaluation();
      trk_OperationTestSetEnabled(true);
      trk_OperationTestSet(TRK_OP_IDLE);
    });
  }
}

// The secondary list: ten kept in order, a duplicate and the eleventh not
// stored, nothing for a site outside the table or not usable.
TEST_F(SiteEvaluationTest, SecondaryList) {
  Cp([] {
    for (uint16_t n = 1; n <= 11; ++n) trk_AddSecondaryControlChannel(TableKitRxHz(100 + n));
    trk_AddSecondaryControlChannel(TableKitRxHz(101));
  });
  Hz want;
  for (uint16_t n = 1; n <= 10; ++n) want.push_back(TableKitRxHz(100 + n));
  EXPECT_EQ(Secondary(), want);
  EXPECT_EQ(View().lastSite.site, kSite);

  Cp([] {
    trk_ClearSecondaryControlChannels();
    trk_SetControlState(0, 2);
    trk_AddSecondaryControlChannel(TableKitRxHz(101));
    trk_SetControlState(0, TRK_ENTRY_STATE_UNKNOWN);
    trk_ChannelTableReset();
    trk_AddSecondaryControlChannel(TableKitRxHz(101));
  });
  EXPECT_TRUE(Secondary().empty());
  EXPECT_EQ(View().lastSite.site, 0xFFFF);
}

// The trial: nothing to check (the one slot is the frequency the radio is
// on, the other refused while a check runs) ends it: SHORT, or in LOCKED the
// hunt suspended and resumed; a trial entered again while its own check
// still listens cancels that check and goes on.
TEST_F(SiteEvaluationTest, SecondaryTrial) {
  Cp([] {
    trk_SetSearchState(TableKitAdd(2, 2), 1);  // SHORT has a search entry
    for (uint16_t n : {1, 5}) trk_AddSecondaryControlChannel(TableKitRxHz(n));
    trk_ChannelCheckTestArm(TableKitRxHz(9), CaptureCheck);  // another check runs
    trk_OperationTestSet(TRK_OP_SECONDARY_CONTROL_CHANNEL);
    trk_TrySecondaryControlChannels();
    EXPECT_EQ(trk_GetTrunkingOperation(), TRK_OP_SHORT);
    EXPECT_EQ(trk_SiteEvaluationTestView().cursor, 0u);
    trk_TableHuntStop();
    trk_ChannelCheckTestSetState(TRK_CHECK_IDLE);

    trk_OperationTestSet(TRK_OP_LOCKED);
    trk_HuntTestEdit()->state = kSuspended;
    trk_ClearSecondaryControlChannels();
    trk_TrySecondaryControlChannels();
    EXPECT_EQ(trk_HuntTestEdit()->state, kResumed);
    EXPECT_EQ(trk_GetTrunkingOperation(), TRK_OP_LOCKED);

    // The trial's own check still listening: cancelled, reported as failed.
    g_check_results.clear();
    trk_OperationTestSet(TRK_OP_SECONDARY_CONTROL_CHANNEL);
    trk_ChannelCheckTestArm(TableKitRxHz(5), trk_SecondaryCheckDone);
    trk_ChannelCheckTuned(1);
    EXPECT_EQ(trk_SiteEvaluationTestView().checkState, TRK_CHECK_MEASURING);
    trk_TrySecondaryControlChannels();
    EXPECT_NE(trk_SiteEvaluationTestView().checkFrequency, TableKitRxHz(5) + 1);
    EXPECT_NE(trk_SiteEvaluationTestView().checkState, TRK_CHECK_MEASURING);
    trk_TableHuntStop();
    trk_ChannelCheckTestSetState(TRK_CHECK_IDLE);
    trk_OperationTestSet(TRK_OP_IDLE);
  });
  tk::RunFor(300);
}

// The channel check: heard with P25 on the link and a level above
// -rssiAcceptance is good; a level not above it or another link mode is
// not; a failed tuning, or a cancel while tuning or measuring, ends it with
// 0 once; a second start is refused, and so is a start without a target.
TEST_F(SiteEvaluationTest, ChannelCheck) {
  struct Case {
    const char* what;
    uint32_t linkMode;
    int32_t margin;  // the reading above -rssiAcceptance by
    uint32_t want;
  };
  for (const Case& c :
       {Case{"P25, 0.1 dB above", 2, 1, 1}, Case{"P25 at the acceptance", 2, 0, 0}, Case{"analog, above", 1, 1, 0}}) {
    SCOPED_TRACE(c.what);
    g_check_results.clear();
    Cp([&c] {
      trk_SiteChoiceTestEdit()->rssiAcceptance = c.margin - iotxrx_GetCalWord();
      trk_ChannelCheckTestArm(TableKitRxHz(7), CaptureCheck);
      EXPECT_FALSE(trk_StartChannelCheck(TableKitRxHz(8), CaptureCheck)) << "one check at a time";
      trk_ChannelCheckTuned(1);
      EXPECT_EQ(trk_SiteEvaluationTestView().checkState, TRK_CHECK_MEASURING);
      EXPECT_TRUE(g_check_results.empty());
      cp_SharedStateModify()->LinkMode = c.linkMode;
      const TrkChannelReport report = {c.linkMode, 0};
      trk_ChannelListenersCall(&report);
      trk_ChannelListenersCall(&report);  // the listener is gone after the first
      EXPECT_EQ(g_check_results, (std::vector<uint32_t>{c.want}));
      EXPECT_FALSE(trk_ChannelCheckActive());
      cp_SharedStateModify()->LinkMode = 0;
    });
  }

  g_check_results.clear();
  Cp([] {
    // Tuning failed; cancelled while tuning (0 once tuned); cancelled while
    // measuring (0 at once).
    trk_ChannelCheckTestArm(TableKitRxHz(9), CaptureCheck);
    trk_ChannelCheckTuned(0);
    trk_ChannelCheckTestArm(TableKitRxHz(9), CaptureCheck);
    trk_CancelChannelCheck();
    EXPECT_EQ(trk_SiteEvaluationTestView().checkState, TRK_CHECK_CANCELLED);
    EXPECT_TRUE(trk_ChannelCheckActive());
    EXPECT_EQ(g_check_results.size(), 1u);
    trk_ChannelCheckTuned(1);
    trk_ChannelCheckTestArm(TableKitRxHz(10), CaptureCheck);
    trk_ChannelCheckTuned(1);
    trk_CancelChannelCheck();
    EXPECT_FALSE(trk_ChannelCheckActive());
    EXPECT_EQ(g_check_results, (std::vector<uint32_t>{0, 0, 0}));
    // No target: the learning list has no unknown frequency.
    EXPECT_FALSE(trk_StartChannelCheck(0, CaptureCheck));
    EXPECT_FALSE(trk_ChannelCheckActive());
  });
  EXPECT_EQ(g_check_results.size(), 3u);
}

}  // namespace site_evaluation_test
