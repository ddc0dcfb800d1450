// The background frequency sweep on the real channel link and RF control,
// with channel modes 0 and 1 (linked to 0) that complete at once, levels
// reported through the signal observers from DSP signal reports: start
// frequency, steps, wrap and the band gap, progress, the quiet finish, the
// probe and its extension, stop, the time limit, refused receive starts and
// calls in the wrong state.
#include "cp/channel/background_sweep.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/factory_codeplug.h"
#include "tests/cp/channel_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/site_kit.h"
#include "trunking/channel_table.h"
#include "trunking/trk_admission.h"
#include "trunking/site_choice.h"
#include "trunking/trk_hunt_state.h"

namespace {

std::vector<uint32_t> g_progress;
std::vector<uint32_t> g_done;
void Progress(uint32_t percent) { g_progress.push_back(percent); }
void Done(uint32_t result) { g_done.push_back(result); }

constexpr int32_t kThreshold = 1000;
constexpr int16_t kQuiet = -1300;  // tenths of a dBm: negated, above the threshold
constexpr int16_t kSignal = -500;
constexpr uint32_t kEnd = CP_SWEEP_PROGRESS_END;

// Modes 0 and 1 (linked to 0) complete their selections and releases at
// once, unless held: then the completions wait for Unhold.
bool g_hold = false;
std::vector<std::pair<uint32_t, uint32_t>> g_held;
void PostModeEvent(uint32_t mode, uint32_t kind) {
  if (g_hold) {
    g_held.emplace_back(mode, kind);
    return;
  }
  auto* a = static_cast<uint32_t*>(sys_PostCall(
      TASK_CP, [](void* p) { cp_OnChannelModeEvent(static_cast<uint32_t*>(p)[0], static_cast<uint32_t*>(p)[1], 0); },
      8));
  a[0] = mode;
  a[1] = kind;
  sys_PostCommit(TASK_CP);
}
void Unhold() {
  g_hold = false;
  for (const auto& [mode, kind] : g_held) RunOnTask(TASK_CP, [m = mode, k = kind] { PostModeEvent(m, k); });
  g_held.clear();
}
template <int N>
struct AutoMode {
  static void Select(void*) { PostModeEvent(N, CP_MODE_SELECTED); }
  static void Release() { PostModeEvent(N, CP_MODE_RELEASED); }
  static void Nothing() {}
  static uint8_t Busy() { return chan::g_busy[N]; }
};
const ChannelModeOps kAuto0{CP_MODE_NONE,
                            &AutoMode<0>::Select,
                            &AutoMode<0>::Release,
                            &AutoMode<0>::Nothing,
                            nullptr,
                            nullptr,
                            nullptr,
                            &AutoMode<0>::Nothing,
                            &AutoMode<0>::Busy,
                            nullptr,
                            nullptr,
                            nullptr};
const ChannelModeOps kAuto1{0,
                            &AutoMode<1>::Select,
                            &AutoMode<1>::Release,
                            &AutoMode<1>::Nothing,
                            nullptr,
                            nullptr,
                            nullptr,
                            &AutoMode<1>::Nothing,
                            &AutoMode<1>::Busy,
                            nullptr,
                            nullptr,
                            nullptr};

// Runs fn on the CP task.
void Cp(std::function<void()> fn) {
  RunOnTask(TASK_CP, std::move(fn));
  tk::RunFor(5);
}

constexpr uint32_t kFactoryLow = 380'000'000;
constexpr uint32_t kFactoryHigh = 470'000'000;

class BackgroundSweepTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    g_progress.clear();
    g_done.clear();
    g_hold = false;
    g_held.clear();
    OnCp([] {
      cp_SweepTestReset();
      trk_AdmissionStart();
      trk_SiteChoiceTestEdit()->rssiAcceptance = kThreshold;
    });
  }

  // The receiver's range edges in instance 0 (the factory board's when both
  // are 0), band code from the platform name; then the channel running for
  // owner A with a conventional record.
  void Radio(uint32_t low = 0, uint32_t high = 0, const char* platform = nullptr) {
    const FcInstance& factory = fc_FactoryInstance(0);
    std::vector<FcValue> values(factory.values, factory.values + factory.valueCount);
    for (FcValue& v : values) {
      if (low != 0 && v.id == 0x02B14) v.number = low;
      if (high != 0 && v.id == 0x02B13) v.number = high;
    }
    const FcInstance inst{factory.lastTable, factory.tables, factory.tableCount, values.data(),
                          static_cast<uint32_t>(values.size())};
    ASSERT_EQ(BuildCodeplugInstance(0, inst), 0u);
    if (platform != nullptr) sys_PlatformNameSet(platform);
    RunOnTask(TASK_IO_HI, [] { iotxrx_BandTestReset(); });  // read again from the new codeplug
    Running();
  }
  void Running() {
    Start(false);
    OnCp([] {
      cp_SetChannelModeOps(0, &kAuto0);
      cp_SetChannelModeOps(1, &kAuto1);
    });
    chan::g_owner[0].record = chan::Record(0, 451'000'000);
    ASSERT_EQ(Register(0, &chan::Owner<0>::kOps), 0u);
    ASSERT_EQ(tk::RunUntil([] { return cp_IsChannelLinkRunning(); }, 1'000), KERN_RUN_CONDITION);
  }
  // The trunked channel table holds one entry per frequency (each on an
  // identifier of its own with that one frequency). CP task.
  static void Known(const std::vector<uint32_t>& hz) {
    trk_ChannelTableLoad();
    trk_ChannelTableReset();
    for (size_t i = 0; i < hz.size(); ++i) {
      const auto id = static_cast<uint8_t>(i);
      trk_IdenStore({hz[i], hz[i], 0, 1}, id, kKitSystem, kKitWacn);
      const auto word = static_cast<uint16_t>(id << 12 | 1);
      (void)trk_AddChannelEntry({trk_ChannelKey(kKitWacn, kKitSystem), static_cast<uint16_t>(i + 1), 1, word, word, 0},
                                trk_DefaultChannelRuntime());
    }
  }
  static bool RunToState(uint32_t state, uint64_t limit_ms = 1'000) {
    return tk::RunUntil([=] { return cp_SweepView().state == state && !cp_IsChannelLinkBusy(); }, limit_ms) ==
           KERN_RUN_CONDITION;
  }
  void Begin(uint32_t limit_ms = 600'000) {
    OnCp([=] {
      trk_SweepStart(&Done, &Progress, limit_ms);
      trk_SweepRun();
    });
    ASSERT_TRUE(RunToState(CP_BSWEEP_MEASURING));
    tk::RunFor(20);  // the receiver running at the first step
  }
  static void Level(int16_t level) { SignalReport(level); }
  // A reading at the current frequency and the next step's receiver running.
  static void QuietStep() {
    Level(kQuiet);
    ASSERT_TRUE(RunToState(CP_BSWEEP_MEASURING));
    tk::RunFor(20);
  }
};

TEST_F(BackgroundSweepTest, StartsAtTheLowestKnownFrequencyClampedIntoTheBand) {
  struct Case {
    std::vector<uint32_t> known;
    uint32_t origin;
    uint32_t first;  // the first step: 6,250 Hz up, above the high limit the low one
  };
  const Case cases[] = {
      {{}, kFactoryLow, kFactoryLow + 6'250},
      {{451'000'000, 400'012'500, 420'000'000}, 400'012'500, 400'018'750},
      {{kFactoryLow - 1'000'000}, kFactoryLow, kFactoryLow + 6'250},
      {{kFactoryHigh + 1'000'000}, kFactoryHigh, kFactoryLow},
  };
  Radio();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    g_progress.clear();
    OnCp([&] {
      cp_SweepTestReset();
      Known(c.known);
    });
    Begin();
    const CpSweepView v = cp_SweepView();
    EXPECT_EQ(v.low, kFactoryLow);
    EXPECT_EQ(v.high, kFactoryHigh);
    EXPECT_EQ(v.gap, 0u);
    EXPECT_EQ(v.origin, c.origin);
    EXPECT_EQ(v.current, c.first);
    EXPECT_EQ(cp_GetRxFrequency(), c.first);
    EXPECT_EQ(iotxrx_GetRxFrequency(cp_GetRxClientHandle()), c.first);
    EXPECT_EQ(iotxrx_RxMode(), 1u);
    EXPECT_EQ(cp_GetActiveChannelMode(), 0u);
    EXPECT_EQ(cp_GetChannelKind(), 0u);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.front(), 0u);
    // Back to idle for the next case: a probe ended by a stop.
    Level(kSignal);
    ASSERT_TRUE(RunToState(CP_BSWEEP_PROBING));
    OnCp([] { trk_SweepStop(); });
    ASSERT_TRUE(RunToState(CP_BSWEEP_IDLE));
  }
}

// A band of 50,000 Hz: every step is 12 or 13 percent; the wrap at the high
// limit resets the progress to 0; the tenth quiet reading in a row finishes.
TEST_F(BackgroundSweepTest, ProgressRisesWrapsAndTenQuietReadingsFinish) {
  Radio(400'000'000, 400'050'000);
  Begin();
  for (int i = 0; i < 9; ++i) QuietStep();
  EXPECT_EQ(cp_SweepView().current, 400'000'000u + 6'250);  // wrapped after 400,050,000
  EXPECT_EQ(cp_SweepView().quiet, 9u);
  EXPECT_TRUE(g_done.empty());
  // A report for another frequency is ignored.
  RunOnTask(TASK_IO_HI, [] { iotxrx_SignalSetFrequency(400'025'000); });
  Level(kQuiet);
  EXPECT_EQ(cp_SweepView().quiet, 9u);
  RunOnTask(TASK_IO_HI, [] { iotxrx_SignalSetFrequency(400'006'250); });
  Level(kQuiet);
  tk::RunFor(50);
  const CpSweepView v = cp_SweepView();
  EXPECT_EQ(v.state, CP_BSWEEP_FINISHING);
  EXPECT_EQ(v.quiet, 0u);
  EXPECT_EQ(g_progress, (std::vector<uint32_t>{0, 12, 25, 37, 50, 62, 75, 87, 100, 0, 12, kEnd}));
  EXPECT_EQ(g_done, (std::vector<uint32_t>{0}));
  EXPECT_TRUE(trk_SweepIsActive());
  // A report while finishing is ignored; the next run continues from here.
  Level(kSignal);
  EXPECT_EQ(cp_SweepView().state, CP_BSWEEP_FINISHING);
  OnCp([] { trk_SweepRun(); });
  EXPECT_EQ(cp_SweepView().current, 400'012'500u);
  EXPECT_EQ(cp_SweepView().state, CP_BSWEEP_MEASURING);
}

// Band 13 (776 to 850 MHz is not the radio's): a step landing strictly inside
// the gap continues at its end; progress counts the span without the gap.
TEST_F(BackgroundSweepTest, StepsAcrossTheGapOfBand13) {
  Radio(775'000'000, 851'000'000, "TKR5100SA1SB1");
  OnCp([] { Known({775'987'500}); });
  Begin();
  EXPECT_EQ(cp_SweepView().gap, 1u);
  EXPECT_EQ(cp_SweepView().current, 775'993'750u);
  QuietStep();
  EXPECT_EQ(cp_SweepView().current, 776'000'000u);  // the gap's start is not inside it
  QuietStep();
  EXPECT_EQ(cp_SweepView().current, 850'000'000u);
  EXPECT_EQ(iotxrx_GetRxFrequency(cp_GetRxClientHandle()), 850'000'000u);
  QuietStep();
  EXPECT_EQ(cp_SweepView().current, 850'006'250u);
  // Span 2,000,000 Hz without the gap (1953 units of 1024 Hz); the distance
  // 74,018,750 less the gap is 18,750 (18 units): 0 percent.
  EXPECT_EQ(g_progress, (std::vector<uint32_t>{0}));
}

// A receive start the RF control refuses steps, and ten refusals in a row
// finish like quiet readings. Without instance 0 the band limits are 0: every
// step lands on 0 Hz, which the receiver cannot start on, and the progress
// stays 0 (no span to divide by). With the receiver held by the priority
// client every start is refused too.
TEST_F(BackgroundSweepTest, RefusedReceiveStartsStepAndTenFinish) {
  struct Case {
    const char* what;
    bool band;
  };
  for (const Case& c : {Case{"no band limits", false}, Case{"receiver held by the priority client", true}}) {
    SCOPED_TRACE(c.what);
    if (c.band) {
      Radio();
    } else {
      Running();
    }
    RfClient* other = nullptr;
    if (c.band) {
      RunOnTask(TASK_IO_HI, [&] {
        const RxConfig config{420'000'000, 0, 0, 0, 0};
        other = iotxrx_RxClientCreate(config);
        (void)iotxrx_RxConfigureNow(other, config);
      });
      iotxrx_RxStartPriority(other, nullptr);
      tk::RunFor(50);
      ASSERT_EQ(iotxrx_RxMode(), 2u);
    }
    OnCp([] {
      trk_SweepStart(&Done, &Progress, 600'000);
      trk_SweepRun();
    });
    tk::RunFor(100);
    const CpSweepView v = cp_SweepView();
    EXPECT_EQ(v.state, CP_BSWEEP_FINISHING);
    EXPECT_EQ(v.current, c.band ? kFactoryLow + 10 * 6'250 : 0u);
    EXPECT_EQ(g_progress, (std::vector<uint32_t>{0, kEnd}));
    EXPECT_EQ(g_done, (std::vector<uint32_t>{0}));
    if (c.band) {
      iotxrx_RxStopPriority(other, nullptr);
      tk::RunFor(50);
    }
    OnCp([] { trk_SweepStop(); });  // state 7: logged, kept
    EXPECT_EQ(tk::LogCount(CP_BSWEEP_LOG_STOP), 1u);
    tk::ClearLogs();
    TearDown();
    SetUp();
  }
}

TEST_F(BackgroundSweepTest, ASignalProbesWithTheP25LinkAndTrunkingMayExtendIt) {
  struct Case {
    uint32_t link_mode;  // the shared state's LinkMode when trunking reports a change
    uint32_t probe_ms;
  };
  for (const Case& c : {Case{0, CP_SWEEP_PROBE_MS}, Case{2, CP_SWEEP_PROBE_LONG_MS}}) {
    SCOPED_TRACE(c.link_mode);
    Radio();
    Begin();
    QuietStep();
    OnCp([] { trk_HuntTestSet(3, trk_GetCchType()); });
    const uint32_t at = cp_SweepView().current;
    Level(kSignal);
    EXPECT_EQ(cp_SweepView().quiet, 0u);
    ASSERT_TRUE(RunToState(CP_BSWEEP_PROBING));
    EXPECT_EQ(cp_GetChannelKind(), 1u);
    EXPECT_EQ(cp_GetActiveChannelMode(), 1u);
    EXPECT_EQ(trk_GetHuntState(), 0u);
    EXPECT_EQ(iotxrx_GetRxFrequency(cp_GetRxClientHandle()), at);
    Level(kQuiet);  // not measuring: ignored
    OnCp([=] {
      cp_SharedStateModify()->LinkMode = c.link_mode;
      const TrkChannelReport r{};
      trk_ChannelListenersCall(&r);
    });
    EXPECT_EQ(cp_SweepView().state, c.link_mode == 2 ? CP_BSWEEP_PROBING_LONG : CP_BSWEEP_PROBING);
    tk::RunFor(c.probe_ms - 40);
    EXPECT_EQ(cp_SweepView().state, c.link_mode == 2 ? CP_BSWEEP_PROBING_LONG : CP_BSWEEP_PROBING);
    // Listening again: kind 0 and the next step.
    ASSERT_TRUE(RunToState(CP_BSWEEP_MEASURING, 100));
    EXPECT_EQ(cp_GetChannelKind(), 0u);
    EXPECT_EQ(cp_GetActiveChannelMode(), 0u);
    EXPECT_EQ(cp_SweepView().current, at + CP_SWEEP_STEP_HZ);
    EXPECT_TRUE(g_done.empty());
    TearDown();
    SetUp();
  }
}

TEST_F(BackgroundSweepTest, StopAndTimeLimitEndTheSweep) {
  struct Case {
    const char* what;
    std::function<void()> end;
    uint32_t result;
    bool at_once;  // P25 link active: reported at once, else at the owner's running
  };
  const Case cases[] = {
      {"stop while probing",
       [] {
         Cp([] { trk_SweepStop(); });  // state 3: logged, nothing else
         EXPECT_EQ(tk::LogCount(CP_BSWEEP_LOG_STOP), 1u);
         g_hold = true;
         Level(kSignal);
         Cp([] { trk_SweepStop(); });  // state 4: nothing
         EXPECT_EQ(cp_SweepView().state, CP_BSWEEP_PROBE_REQUESTED);
         Unhold();
         ASSERT_TRUE(RunToState(CP_BSWEEP_PROBING));
         Cp([] { trk_SweepStop(); });
       },
       0, true},
      {"time limit",
       [] {
         tk::RunFor(600'000 - 100);
         EXPECT_EQ(cp_SweepView().result, 0u);
         tk::RunFor(100);
         EXPECT_EQ(cp_SweepView().result, 1u);
         EXPECT_EQ(cp_SweepView().stop, 1u);
         EXPECT_TRUE(g_done.empty());
         g_hold = true;
         Level(kQuiet);  // the next step ends it
       },
       1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Radio();
    Begin();
    c.end();
    if (c.at_once) {
      EXPECT_EQ(g_done, (std::vector<uint32_t>{c.result}));
    } else {
      // The owner registered to take the channel: the report at its running.
      EXPECT_EQ(cp_SweepView().state, CP_BSWEEP_IDLE);
      EXPECT_TRUE(cp_IsChannelLinkBusy());
      EXPECT_TRUE(g_done.empty());
      Unhold();
      ASSERT_TRUE(RunToState(CP_BSWEEP_IDLE));
      tk::RunFor(20);
      EXPECT_EQ(g_done, (std::vector<uint32_t>{c.result}));
    }
    const CpSweepView v = cp_SweepView();
    EXPECT_EQ(v.state, CP_BSWEEP_IDLE);
    EXPECT_EQ(v.stop, 0u);
    EXPECT_FALSE(trk_SweepIsActive());
    EXPECT_EQ(g_progress.back(), kEnd);
    // The owner request is gone: a report reaches nobody.
    const size_t done = g_done.size();
    Level(kQuiet);
    EXPECT_EQ(g_done.size(), done);
    TearDown();
    SetUp();
  }
}

TEST_F(BackgroundSweepTest, RunsOnlyWhenStartedAndNoModeIsBusy) {
  Radio();
  OnCp([] { trk_SweepRun(); });
  EXPECT_EQ(cp_SweepView().state, CP_BSWEEP_IDLE);
  chan::g_busy[0] = 1;
  OnCp([] {
    trk_SweepStart(&Done, &Progress, 600'000);
    trk_SweepStart(nullptr, nullptr, 1);  // once only
    trk_SweepRun();
  });
  EXPECT_EQ(cp_SweepView().state, CP_BSWEEP_IDLE);
  EXPECT_TRUE(g_progress.empty());
  chan::g_busy[0] = 0;
  // Listening (the owner registered, its channel not yet handed over): a run
  // or a stop does nothing.
  g_hold = true;
  OnCp([] { trk_SweepRun(); });
  EXPECT_EQ(cp_SweepView().state, CP_BSWEEP_LISTENING);
  OnCp([] {
    trk_SweepRun();
    trk_SweepStop();
  });
  EXPECT_EQ(cp_SweepView().state, CP_BSWEEP_LISTENING);
  EXPECT_EQ(cp_SweepView().stop, 0u);
  EXPECT_EQ(tk::LogCount(CP_BSWEEP_LOG_RUN) + tk::LogCount(CP_BSWEEP_LOG_STOP), 0u);
  Unhold();
  ASSERT_TRUE(RunToState(CP_BSWEEP_MEASURING));
  EXPECT_EQ(cp_SweepView().current, kFactoryLow + CP_SWEEP_STEP_HZ);
  EXPECT_EQ(g_progress, (std::vector<uint32_t>{0}));
}

TEST_F(BackgroundSweepTest, CallsInTheWrongStateAreLogged) {
  struct Case {
    const char* what;
    std::function<void()> call;
    uint32_t log;
  };
  const Case cases[] = {
      {"run while measuring", [] { trk_SweepRun(); }, CP_BSWEEP_LOG_RUN},
      {"stop while measuring", [] { trk_SweepStop(); }, CP_BSWEEP_LOG_STOP},
      {"get_config while measuring", [] { (void)cp_BackgroundSweepOwnerOps()->get_config(); }, CP_BSWEEP_LOG_CONFIG},
      {"running while measuring", [] { cp_BackgroundSweepOwnerOps()->running(nullptr); }, CP_BSWEEP_LOG_RUNNING},
  };
  Radio();
  Begin();
  const CpSweepView before = cp_SweepView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tk::ClearLogs();
    OnCp(c.call);
    EXPECT_EQ(tk::LogCount(c.log), 1u);
    EXPECT_EQ(cp_SweepView().state, CP_BSWEEP_MEASURING);
    EXPECT_EQ(cp_SweepView().current, before.current);
  }
  // Idle: a stop is logged too.
  OnCp([] { cp_SweepTestReset(); });
  tk::ClearLogs();
  OnCp([] { trk_SweepStop(); });
  EXPECT_EQ(tk::LogCount(CP_BSWEEP_LOG_STOP), 1u);
}

TEST_F(BackgroundSweepTest, AnOwnerRegistrationRefusedIsFatal) {
  // The channel link idle (no owner yet): a hand-over is refused with 3.
  Start(false);
  OnCp([] { trk_SweepStart(&Done, &Progress, 600'000); });
  EXPECT_FATAL(OnCp([] { trk_SweepRun(); }), CP_BSWEEP_LISTENING, 3u);
}

}  // namespace
