// Trunking operation state on a booted radio with the roaming modules'
// stand-ins: the setter's rules and entry actions by current and requested
// operation, hunt events by operation, the search completion, the deferred
// functions, the band scan's completion and reports, the wait, the site lock
// walk, and the refused fallback tuning.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "core/bitfield.h"
#include "core/identity.h"
#include "cp/channel/background_sweep.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "p25/link/trunked_owner.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_cp_services.h"
#include "platform/board/factory_image.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_band_test_hooks.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/hunt_controller.h"
#include "trunking/learning_scan.h"
#include "trunking/operation_state.h"
#include "trunking/site_events.h"
#include "trunking/site_evaluation.h"
#include "trunking/site_list.h"
#include "trunking/table_hunt.h"
#include "trunking/traffic_hold.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace operation_state_test {

using Strings = std::vector<std::string>;

constexpr uint32_t kWacn = 0xBEE00;
constexpr uint16_t kSys = 0x123;
// The hunt controller parked in its suspended state: a resume moves it to 13,
// a suspend leaves it there.
constexpr uint32_t kSuspended = 12;
constexpr uint32_t kResumed = 13;

struct Report {
  uint32_t code, value;
};
std::vector<Report> g_reports;

uint32_t LearnSite(const SiteRecord& r) { return trk_LearnChannelEntry(&r); }

SiteRecord Site(uint16_t site, uint16_t channel, uint16_t serviceClass = 0x70) {
  SiteRecord r{};
  r.wacn = kWacn;
  r.systemId = kSys;
  r.rfssId = 2;
  r.siteId = site;
  r.serviceClass = serviceClass;
  r.channelT = r.channelR = {1, channel};
  return r;
}

// What the deferred functions of these tests record.
struct Recorded {
  Strings calls;
};
Recorded& R() {
  static Recorded r;
  return r;
}
constexpr uint32_t kNoHuntMode = 0xFF;
// Fresh() leaves the evaluation timer running with this delay and a
// secondary control channel in the list.
constexpr uint32_t kFreshEvaluationMs = 7777;
constexpr uint32_t kFreshSecondaryHz = 451'500'000;
uint32_t g_releases;
bool FreshEvaluation() {
  const uint32_t left = trk_EvaluationTestRemainingMs();
  return left + 50 > kFreshEvaluationMs && left <= kFreshEvaluationMs;
}
// "trk_TableHuntStart N" is read from the table hunt's requested mode, which
// Fresh() clears; "trk_HoldInterrupt" from a hold that was holding and is
// now idle; the site evaluation's calls from its timer, its list and the
// arbiter's releases.
bool g_holding = false;
bool Called(const std::string& call) {
  const std::string start = "trk_TableHuntStart ";
  if (call.rfind(start, 0) == 0) return trk_TableHuntTestEdit()->requestedMode == std::stoul(call.substr(start.size()));
  if (call == "trk_HoldInterrupt") return g_holding && trk_HoldTestEdit()->holdState == TRK_HOLD_IDLE;
  if (call == "trk_StopSiteEvaluation") return !FreshEvaluation();
  if (call == "trk_StartSiteEvaluation") return !FreshEvaluation() && trk_EvaluationTestRemainingMs() != 0;
  if (call == "trk_ClearSecondaryControlChannels") return trk_SiteEvaluationTestView().secondary[0] == 0;
  if (call == "trk_ReleaseSiteMeasurement") return g_releases != 0;
  // The learning scan, powered up by Fresh(), was started (without a
  // frequency list it waits).
  if (call == "trk_LearningStart") return trk_LearningTestEdit()->waitingWithoutList != 0;
  return std::count(R().calls.begin(), R().calls.end(), call) != 0;
}
uint32_t Op() { return trk_GetTrunkingOperation(); }

Strings g_arbiter_calls;
// The arbiter's calls, and its releases counted.
void ArbiterTap(const std::string& call, ArbiterClient*) {
  g_arbiter_calls.push_back(call);
  g_releases += call == "call_ArbiterRelease" ? 1 : 0;
}

void DeferredA() { R().calls.push_back("A after " + std::string(trk_TrunkingOperationName(Op()))); }
void DeferredB() { R().calls.push_back("B"); }
void DeferredC() { R().calls.push_back("C"); }
void DeferredD() { R().calls.push_back("D"); }

class OperationStateTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    R().calls.clear();
    sys_PlatformNameSet(FACTORY_PLATFORM_NAME);  // the band scan reads the band
    // The band limits (380..470 MHz) of the factory's instance 0.
    ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
    RunOnTask(TASK_IO_HI, [] { iotxrx_BandTestReset(); });
    g_reports.clear();
    call_ArbiterTestTap(ArbiterTap, true);
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      // The body after the 8-byte head: code at +4, value at +8.
      if (id != MSG_ID_MEASURE_ANSWER || n != TRK_OPERATION_REPORT_BYTES - 8) return;
      g_reports.push_back({sys_GetBe32(b + 4), sys_GetBe32(b + 8)});
    });
    Cp([] {
      cp_SharedStateModify()->NetworkType = 3;
      trk_NetworkSetupTestSetHome({kWacn, kSys, 1, 0});
      trk_IdenStore({451'000'000, 456'000'000, 12'500, 1}, 1, kSys, kWacn);
      trk_ChannelTableLoad();
      trk_ChannelTableReset();
      // Three sites on one channel (entry 1 of type 2), the radio on it: a
      // tuning to an entry completes at once.
      for (uint16_t i = 1; i <= 3; ++i) ASSERT_EQ(LearnSite(Site(i, 1, i == 2 ? 0x100 : 0x70)), 1u);
      cp_SetRxFrequency(trk_EntryRxFrequency(0));
      cp_SetTxFrequency(trk_EntryTxFrequency(0));
      cp_SetModemConfigIndex(1);
      cp_SweepTestReset();
      trk_OperationTestPowerUp();
      trk_OperationInit();
      trk_OperationEnable();
      Fresh();
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    call_ArbiterTestTap(nullptr, false);
    BootedTest::TearDown();
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  // Stand-ins and hunt controller as a case starts them.
  static void Fresh() {
    g_releases = 0;
    trk_SiteEvaluationTestPowerUp();
    trk_SecondaryTestFill(kFreshSecondaryHz);
    trk_RoamingParametersTestEdit()->firstEvaluationMs = kFreshEvaluationMs;
    trk_StartSiteEvaluation();
    trk_RoamingParametersTestEdit()->firstEvaluationMs = 10000;
    trk_SiteListTestSetState(TRK_SL_IDLE, TRK_SL_SUB_NONE);
    trk_TableHuntTestEdit()->requestedMode = kNoHuntMode;
    trk_LearningTestPowerUp();
    trk_HuntTestEdit()->state = kSuspended;
    trk_HoldTestEdit()->holdState = TRK_HOLD_IDLE;
    trk_HoldTestEdit()->granted = 0;
  }
  // The traffic channel hold holding a channel (or idle).
  static void Holding(uint32_t state) {
    g_holding = state != TRK_HOLD_IDLE;
    trk_HoldTestEdit()->holdState = state;
  }
  static bool Resumed() { return trk_HuntTestEdit()->state == kResumed; }
};

// The setter by current and requested operation: what is stored and the
// entry actions seen through the stand-ins.
TEST_F(OperationStateTest, SetterRulesAndEntryActions) {
  struct Case {
    const char* what;
    uint32_t current;
    uint32_t requested;
    std::function<void()> prepare;
    uint32_t want;
    Strings calls;  // among the stand-ins' calls
    bool resumed;
  };
  const Case cases[] = {
      {"UNLOCKED outside LOCKED", TRK_OP_IDLE, TRK_OP_UNLOCKED, nullptr, TRK_OP_IDLE, {}, false},
      {"UNLOCKED from LOCKED lands in IDLE", TRK_OP_LOCKED, TRK_OP_UNLOCKED, nullptr, TRK_OP_IDLE, {}, true},
      {"SECONDARY from LOCKED: the trial only", TRK_OP_LOCKED, TRK_OP_SECONDARY_CONTROL_CHANNEL, nullptr,
       TRK_OP_LOCKED, {}, true},
      {"EXTENDED from LOCKED ignored", TRK_OP_LOCKED, TRK_OP_EXTENDED, nullptr, TRK_OP_LOCKED, {}, false},
      {"IDLE from ALWAYS_SITE on the current entry", TRK_OP_ALWAYS_SITE, TRK_OP_IDLE,
       [] { trk_SetCurrentChannelEntry(0, 0); }, TRK_OP_IDLE, {}, false},
      {"IDLE from ALWAYS_SITE without a current entry", TRK_OP_ALWAYS_SITE, TRK_OP_IDLE, nullptr, TRK_OP_IDLE, {},
       true},
      {"EXTENDED", TRK_OP_IDLE, TRK_OP_EXTENDED, nullptr, TRK_OP_EXTENDED,
       {"trk_ClearSecondaryControlChannels", "trk_TableHuntStart 0"}, false},
      {"SHORT without search entries", TRK_OP_IDLE, TRK_OP_SHORT, nullptr, TRK_OP_EXTENDED,
       {"trk_TableHuntStart 0"}, false},
      {"SHORT", TRK_OP_IDLE, TRK_OP_SHORT, [] { trk_SetSearchState(0, 1); }, TRK_OP_SHORT,
       {"trk_ClearSecondaryControlChannels", "trk_TableHuntStart 1"}, false},
      {"LEARNING", TRK_OP_WAIT, TRK_OP_LEARNING, nullptr, TRK_OP_LEARNING,
       {"trk_ClearSecondaryControlChannels", "trk_LearningStart"}, false},
      {"LEARNING again", TRK_OP_LEARNING, TRK_OP_LEARNING, nullptr, TRK_OP_LEARNING, {}, false},
      {"BACKGROUND from IDLE", TRK_OP_IDLE, TRK_OP_BACKGROUND, nullptr, TRK_OP_BACKGROUND,
       {"trk_StopSiteEvaluation", "trk_StartSiteEvaluation"}, false},
      {"BACKGROUND from EXTENDED", TRK_OP_EXTENDED, TRK_OP_BACKGROUND, nullptr, TRK_OP_BACKGROUND,
       {"trk_StopSiteEvaluation", "trk_StartSiteEvaluation"}, true},
      {"AVOIDANCE", TRK_OP_IDLE, TRK_OP_AVOIDANCE, nullptr, TRK_OP_AVOIDANCE,
       {"trk_StopSiteEvaluation", "trk_StartSiteEvaluation"}, false},
      {"LOCKED clears the search states", TRK_OP_IDLE, TRK_OP_LOCKED, [] { trk_SetSearchState(0, 1); },
       TRK_OP_LOCKED, {}, false},
      {"STOPPED", TRK_OP_WAIT, TRK_OP_STOPPED, [] { trk_SetSearchState(0, 1); }, TRK_OP_STOPPED,
       {"trk_StopSiteEvaluation"}, false},
      {"INITIALISE with the site list active", TRK_OP_STOPPED, TRK_OP_INITIALISE,
       [] { trk_SiteListTestSetState(TRK_SL_LOCKED, TRK_SL_SUB_EVALUATING); }, TRK_OP_IDLE, {}, true},
      {"INITIALISE with more than one entry", TRK_OP_STOPPED, TRK_OP_INITIALISE, nullptr, TRK_OP_EXTENDED,
       {"trk_TableHuntStart 0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      Fresh();
      trk_ClearSearchStates();
      trk_ClearCurrentChannelEntry();
      trk_OperationTestSet(c.current);
      if (c.prepare) c.prepare();
      trk_SetTrunkingOperation(c.requested);
      EXPECT_EQ(Op(), c.want) << trk_TrunkingOperationName(Op());
      for (const std::string& call : c.calls) EXPECT_TRUE(Called(call)) << call;
      EXPECT_EQ(Resumed(), c.resumed);
      if (c.want == TRK_OP_LOCKED || c.want == TRK_OP_STOPPED) {
        EXPECT_EQ(trk_SearchingCount(), 0u);
      }
      if (c.want == TRK_OP_IDLE && c.current != TRK_OP_IDLE) {
        EXPECT_EQ(trk_EntryTuningTestEdit()->scanMeasureAllowed, 1u);
      }
      trk_OperationTestSet(TRK_OP_IDLE);
      trk_TableHuntStop();  // a hunt a case started ends before the next case
    });
    tk::RunFor(100);
  }
  Cp([] {
    EXPECT_STREQ(trk_TrunkingOperationName(14), "ALWAYS_SITE");
    EXPECT_STREQ(trk_TrunkingOperationName(15), "UNKNOWN");
    for (uint32_t op = 0; op <= 15; ++op) {
      trk_OperationTestSet(op);
      const bool searching = op == 1 || op == 5 || op == 6 || op == 7 || op == 8 || op == 10 || op == 11 ||
                             op == 12 || op == 15;
      EXPECT_EQ(trk_IsOperationSearching(), searching) << op;
    }
  });
}

// Hunt events by operation: the operation afterwards and the calls made.
TEST_F(OperationStateTest, HuntEventsByOperation) {
  struct Case {
    const char* what;
    uint32_t operation;
    uint32_t event;
    uint32_t hold;  // the hold's state
    bool site_list;
    uint32_t want;
    Strings calls;
    bool supervised;  // every resume of the hunt restarts supervision too
  };
  const Case cases[] = {
      {"IDLE, search failed", TRK_OP_IDLE, 1, false, false, TRK_OP_EXTENDED, {"trk_TableHuntStart 0"}, true},
      {"IDLE, lost", TRK_OP_IDLE, 3, false, false, TRK_OP_EXTENDED, {}, true},
      {"IDLE, site rejected", TRK_OP_IDLE, 4, false, false, TRK_OP_ALWAYS_SITE, {"trk_StopSiteEvaluation"}, true},
      {"IDLE, lost with the hold", TRK_OP_IDLE, 3, TRK_HOLD_HOLDING, false, TRK_OP_EXTENDED, {"trk_HoldInterrupt"}, true},
      {"IDLE, hold not preferred: not interrupted", TRK_OP_IDLE, 2, TRK_HOLD_HOLDING, false, TRK_OP_EXTENDED, {}, true},
      {"BACKGROUND, search failed", TRK_OP_BACKGROUND, 1, false, false, TRK_OP_EXTENDED, {"trk_TableHuntStart 0"},
       true},
      {"LOCKED, lost: the trial", TRK_OP_LOCKED, 3, false, false, TRK_OP_LOCKED,
       {}, true},
      {"LOCKED, rejected", TRK_OP_LOCKED, 4, false, false, TRK_OP_LOCKED, {}, false},
      {"LEARNING, failed", TRK_OP_LEARNING, 1, false, false, TRK_OP_EXTENDED, {}, false},
      {"LEARNING, lost", TRK_OP_LEARNING, 3, false, false, TRK_OP_LEARNING, {}, false},
      {"EXTENDED, failed", TRK_OP_EXTENDED, 1, false, false, TRK_OP_WAIT, {}, false},
      {"EXTENDED, failed with the hold", TRK_OP_EXTENDED, 1, TRK_HOLD_HOLDING, false, TRK_OP_IDLE, {}, true},
      {"EXTENDED, lost", TRK_OP_EXTENDED, 3, false, false, TRK_OP_EXTENDED, {}, false},
      {"SHORT, failed", TRK_OP_SHORT, 1, false, false, TRK_OP_EXTENDED, {}, false},
      {"SHORT, rejected with the hold searching", TRK_OP_SHORT, 4, TRK_HOLD_SEARCHING, false, TRK_OP_IDLE, {}, true},
      {"SHORT, rejected", TRK_OP_SHORT, 4, false, false, TRK_OP_SHORT, {}, false},
      {"AVOIDANCE, failed", TRK_OP_AVOIDANCE, 1, false, false, TRK_OP_IDLE, {}, true},
      {"AVOIDANCE, lost", TRK_OP_AVOIDANCE, 3, false, false, TRK_OP_AVOIDANCE, {"trk_TableHuntStart 0"}, true},
      {"SECONDARY, lost", TRK_OP_SECONDARY_CONTROL_CHANNEL, 3, false, false, TRK_OP_EXTENDED,
       {}, true},
      {"INITIALISE, failed", TRK_OP_INITIALISE, 1, false, false, TRK_OP_INITIALISE, {}, true},
      {"ALWAYS_SITE, failed", TRK_OP_ALWAYS_SITE, 1, false, false, TRK_OP_ALWAYS_SITE, {}, false},
      {"WAIT, lost", TRK_OP_WAIT, 3, false, false, TRK_OP_WAIT, {}, false},
      {"site list active", TRK_OP_IDLE, 3, false, true, TRK_OP_IDLE, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      Fresh();
      trk_StopSupervision();
      trk_SiteListTestSetState(c.site_list ? TRK_SL_LOCKED : TRK_SL_IDLE, TRK_SL_SUB_EVALUATING);
      Holding(c.hold);
      trk_OperationTestSet(c.operation);
      trk_OperationHuntEvent(c.event);
      EXPECT_EQ(Op(), c.want) << trk_TrunkingOperationName(Op());
      for (const std::string& call : c.calls) EXPECT_TRUE(Called(call)) << call;
      if (c.calls.empty() || c.calls[0] != "trk_HoldInterrupt") {
        EXPECT_FALSE(Called("trk_HoldInterrupt"));
      }
      if (c.site_list) {
        EXPECT_TRUE(Resumed());
      }
      EXPECT_EQ(trk_HuntTestTimerMs(0) != 0, c.supervised);
      trk_OperationTestSet(TRK_OP_IDLE);
      trk_TableHuntStop();  // a hunt a case started ends before the next case
    });
    tk::RunFor(20);
  }
  // In LEARNING a hunt event goes to the learning scan: dwelling, it tries
  // the next frequency; with none left it reports nothing found and the
  // search goes on in EXTENDED.
  Cp([] {
    Fresh();
    trk_OperationTestSet(TRK_OP_LEARNING);
    const TrkSystemFrequency list[] = {{451000000u, 0, 0, 2}};
    trk_SiteListTestSetFrequencies(list, 1);
    trk_LearningTestSet(TRK_LEARN_DWELL);
    trk_LearningStart(trk_OperationSearchDone);  // the completion stored; the start itself is logged here
    trk_OperationHuntEvent(3);
    EXPECT_EQ(Op(), TRK_OP_LEARNING);
  });
  tk::RunFor(20);
  Cp([] {
    EXPECT_EQ(trk_LearningTestState(), TRK_LEARN_IDLE);
    EXPECT_TRUE(Called("trk_TableHuntStart 0"));
    trk_OperationTestSet(TRK_OP_IDLE);
    trk_TableHuntStop();
  });
  tk::RunFor(20);
  // Nothing while disabled, stopped or stopping.
  Cp([] {
    Fresh();
    trk_OperationTestSet(TRK_OP_IDLE);
    trk_OperationDisable();
    trk_OperationHuntEvent(1);
    EXPECT_EQ(Op(), TRK_OP_IDLE);
    trk_OperationEnable();
    trk_OperationTestSet(TRK_OP_STOPPED);
    trk_OperationHuntEvent(1);
    EXPECT_EQ(Op(), TRK_OP_STOPPED);
  });
}

// The search completion by result, stopping, hold, enabled and operation.
TEST_F(OperationStateTest, SearchCompletion) {
  struct Case {
    const char* what;
    uint32_t operation;
    uint32_t result;
    bool stopping, hold, enabled;
    uint32_t want;
    bool released;
  };
  const Case cases[] = {
      {"stopped, not stopping", TRK_OP_EXTENDED, 3, false, false, true, TRK_OP_EXTENDED, false},
      {"stopped while stopping", TRK_OP_EXTENDED, 3, true, false, true, TRK_OP_STOPPED, true},
      {"found while stopping", TRK_OP_EXTENDED, 0, true, false, true, TRK_OP_STOPPED, true},
      {"found with the hold", TRK_OP_EXTENDED, 0, false, true, true, TRK_OP_EXTENDED, true},
      {"found, disabled", TRK_OP_EXTENDED, 0, false, false, false, TRK_OP_EXTENDED, true},
      {"found in LOCKED", TRK_OP_LOCKED, 0, false, false, true, TRK_OP_LOCKED, true},
      {"found", TRK_OP_EXTENDED, 0, false, false, true, TRK_OP_IDLE, true},
      {"not found in AVOIDANCE", TRK_OP_AVOIDANCE, 1, false, false, true, TRK_OP_IDLE, true},
      {"not found in ALWAYS_SITE", TRK_OP_ALWAYS_SITE, 1, false, false, true, TRK_OP_IDLE, true},
      {"not found in EXTENDED: hunt event 1", TRK_OP_EXTENDED, 1, false, false, true, TRK_OP_WAIT, true},
      {"found in BACKGROUND away from the entry", TRK_OP_BACKGROUND, 0, false, false, true, TRK_OP_IDLE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      Fresh();
      R().calls.clear();
      trk_OperationTestSet(c.operation);
      trk_OperationTestSetEnabled(c.enabled);
      Holding(c.hold ? TRK_HOLD_HOLDING : TRK_HOLD_IDLE);
      g_arbiter_calls.clear();
      call_ArbiterTestTap(ArbiterTap, true);
      if (c.stopping) {
        trk_EntryTuningTestEdit()->tuning = 1;  // a tuning runs: the deferral waits for it
        trk_DeferUntilStopped(DeferredB);
        trk_EntryTuningTestEdit()->tuning = 0;
        R().calls.clear();
      }
      trk_OperationSearchDone(c.result);
      EXPECT_EQ(Op(), c.want) << trk_TrunkingOperationName(Op());
      EXPECT_EQ(Called("trk_ReleaseSiteMeasurement"), c.released);
      EXPECT_EQ(Called("B"), c.stopping);
      // The hold's search end without a new search: it asks the arbiter again.
      call_ArbiterTestTap(nullptr, false);
      EXPECT_EQ(std::count(g_arbiter_calls.begin(), g_arbiter_calls.end(), "call_ArbiterRequest 28"), c.hold ? 1 : 0);
      trk_OperationTestSetEnabled(true);
      trk_OperationTestSet(TRK_OP_IDLE);
      trk_TableHuntStop();  // a hunt a case started ends before the next case
    });
    tk::RunFor(20);
  }
}

// Deferred functions run once, in slot order, after STOPPED was entered;
// a fourth one is logged and dropped.
TEST_F(OperationStateTest, DeferredFunctionsRunOnceAfterStopped) {
  Cp([] {
    // A tuning to an entry runs: its completion runs the deferred functions.
    trk_OperationTestSet(TRK_OP_IDLE);
    trk_EntryTuningTestEdit()->tuning = 1;
    trk_DeferUntilStopped(DeferredA);
    trk_DeferUntilStopped(DeferredA);
    trk_DeferUntilStopped(DeferredB);
    trk_DeferUntilStopped(DeferredC);
    trk_DeferUntilStopped(DeferredD);
    EXPECT_TRUE(trk_OperationTestView().stopping);
    EXPECT_EQ(Op(), TRK_OP_IDLE);
    EXPECT_FALSE(Called("B"));
  });
  EXPECT_TRUE(tk::Logged(TRK_LOG_DEFERRED_FULL));
  Cp([] {
    trk_EntryTuningTestEdit()->tuning = 0;
    trk_InitialTuneDone(1);  // the tuning's completion: IDLE asked while stopping
    Strings ran;
    for (const std::string& c : R().calls)
      if (c == "A after STOPPED" || c == "B" || c == "C" || c == "D") ran.push_back(c);
    EXPECT_EQ(ran, (Strings{"A after STOPPED", "B", "C"}));
    EXPECT_FALSE(trk_OperationTestView().stopping);
    EXPECT_EQ(Op(), TRK_OP_STOPPED);
    // A running table hunt is stopped; its stopped result runs them.
    R().calls.clear();
    trk_OperationTestSet(TRK_OP_EXTENDED);
    trk_TableHuntStart(0);
  });
  tk::RunFor(10);  // the hunt waits for its first step
  Cp([] {
    ASSERT_TRUE(trk_TableHuntActive());
    trk_DeferUntilStopped(DeferredB);
    EXPECT_FALSE(Called("B"));
  });
  tk::RunFor(20);
  Cp([] {
    EXPECT_TRUE(Called("B"));
    EXPECT_EQ(Op(), TRK_OP_STOPPED);
    // Nothing runs: at once.
    R().calls.clear();
    trk_DeferUntilStopped(DeferredC);
    EXPECT_TRUE(Called("C"));
  });
}

// The band scan's completion by result; the progress report (0xFFFF ends
// the scan) and the lock's report with the Site ID.
TEST_F(OperationStateTest, BandScanCompletionAndReports) {
  struct Case {
    uint32_t result;
    uint32_t want;
  };
  for (const Case& c : {Case{0, TRK_OP_IDLE}, Case{1, TRK_OP_EXTENDED}, Case{2, TRK_OP_EXTENDED},
                        Case{3, TRK_OP_BANDSCAN}}) {
    SCOPED_TRACE(c.result);
    Cp([&c] {
      Fresh();
      trk_OperationTestSet(TRK_OP_BANDSCAN);
      trk_BandScanDone(c.result);
      EXPECT_EQ(Op(), c.want);
      trk_TableHuntStop();
    });
    tk::RunFor(20);
  }
  trk_SiteEventsTestEdit()->refreshSuspended = 1;
  Cp([] {
    trk_BandScanProgress(40);
    trk_BandScanProgress(0xFFFF);
    trk_OperationTestSet(TRK_OP_IDLE);
    ASSERT_TRUE(trk_LockOnEntry(2));
    EXPECT_FALSE(trk_LockOnEntry(1)) << "type 2";
    EXPECT_FALSE(trk_LockOnEntry(3)) << "no entry";
  });
  tk::RunFor(100);
  EXPECT_EQ(trk_SiteEventsTestEdit()->refreshSuspended, 0) << "the affiliation refresh resumed";
  ASSERT_GE(g_reports.size(), 3u);
  EXPECT_EQ(g_reports[0].code, 14u);
  EXPECT_EQ(g_reports[0].value, 40u);
  EXPECT_EQ(g_reports[1].value, 0xFFFFu);
  EXPECT_EQ(g_reports.back().code, 13u);
  EXPECT_EQ(g_reports.back().value, 3u) << "the Site ID of entry 2";
}

// WAIT becomes LEARNING after 250 ms; a stopped wait does not.
TEST_F(OperationStateTest, WaitBecomesLearningAfter250Ms) {
  Cp([] {
    trk_OperationTestSet(TRK_OP_IDLE);
    trk_SetTrunkingOperation(TRK_OP_WAIT);
    EXPECT_TRUE(trk_OperationTestView().waitRunning);
  });
  tk::RunFor(230);
  Cp([] { EXPECT_EQ(Op(), TRK_OP_WAIT); });
  tk::RunFor(40);
  Cp([] {
    EXPECT_EQ(Op(), TRK_OP_LEARNING);
    trk_OperationTestSet(TRK_OP_IDLE);
    trk_SetTrunkingOperation(TRK_OP_WAIT);
    trk_SetTrunkingOperation(TRK_OP_STOPPED);
  });
  tk::RunFor(300);
  Cp([] { EXPECT_EQ(Op(), TRK_OP_STOPPED); });
}

// The site lock step walks circularly from the locked entry, skipping type 2
// (entry 1), and wraps at both ends.
TEST_F(OperationStateTest, SiteLockStepWrapsAndSkipsTypeTwo) {
  struct Step {
    uint8_t down;
    uint16_t want;
  };
  Cp([] {
    trk_OperationTestSet(TRK_OP_IDLE);
    trk_SetCurrentChannelEntry(0, 0);
  });
  for (const Step& s : {Step{0, 2}, Step{0, 0}, Step{1, 2}, Step{1, 0}, Step{1, 2}}) {
    Cp([&s] {
      trk_SiteLockStep(s.down);
      EXPECT_EQ(Op(), TRK_OP_LOCKED);
      EXPECT_EQ(trk_OperationTestView().lockedEntry, s.want) << "down " << int{s.down};
    });
    tk::RunFor(50);
  }
  Cp([] {
    trk_SiteLockToggle();
    EXPECT_EQ(Op(), TRK_OP_IDLE);
    trk_SiteLockToggle();
    EXPECT_EQ(Op(), TRK_OP_LOCKED);
  });
}

// The first tuning failed and the fallback frequency's tuning is refused
// (another tuning pends): logged, and the search goes on with LEARNING.
TEST_F(OperationStateTest, RefusedFallbackTuningLearns) {
  Cp([] {
    // The sequencer idle and the channel held by the event fan-out: a
    // tuning request stays current, its completion pending.
    trk_ChannelRequestTestReset();
    trk_ChannelOwnerClear();
    pers_EventFanoutTestSet(true, true);
    trk_OperationTestSet(TRK_OP_INITIALISE);
    cp_SetRxFrequency(451'000'000);
    ASSERT_EQ(trk_TuneToControlChannel(trk_GetDefaultFrequency() + 12'500, 0, 0, [](uint32_t) {}), 1u);
    trk_InitialTuneDone(0);
    pers_EventFanoutTestSet(false, false);
    EXPECT_EQ(Op(), TRK_OP_LEARNING);
    EXPECT_EQ(trk_ChannelTableTestView().current, TRK_NO_ENTRY);
  });
  EXPECT_TRUE(tk::Logged(TRK_LOG_FALLBACK_TUNE_REFUSED));
}

}  // namespace operation_state_test
