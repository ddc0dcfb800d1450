// The channel sweep on the real channel link and RF control, with a channel
// mode 0 that completes its selections at once: start conditions, passes,
// level and squelch decisions, stop, continue and finish, the timers, the
// owner's records and the status word.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "cp/channel/conv_machine.h"
#include "cp/scan/channel_sweep.h"
#include "platform/board/dsp_model.h"
#include "platform/board/rf_fpga_model.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/iotxrx_rx.h"
#include "storage/factory_codeplug.h"
#include "tests/cp/channel_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

using Strings = std::vector<std::string>;

Strings g_seen;
void OnResult(uint16_t i, int16_t s) { g_seen.push_back("result" + std::to_string(i) + ":" + std::to_string(s)); }
void OnEnd() { g_seen.push_back("end"); }
void OnEntry(uint16_t i) { g_seen.push_back("entry" + std::to_string(i)); }
void OnFinish() { g_seen.push_back("finish"); }

// Mode 0 completes selections and releases at once, unless held.
bool g_hold = false;
void PostModeEvent(uint32_t kind) {
  if (g_hold) return;
  auto* k = static_cast<uint32_t*>(sys_PostCall(
      TASK_CP, [](void* a) { cp_OnChannelModeEvent(0, *static_cast<uint32_t*>(a), 0); }, 4));
  *k = kind;
  sys_PostCommit(TASK_CP);
}
void AutoSelect(void*) { PostModeEvent(CP_MODE_SELECTED); }
void AutoRelease() { PostModeEvent(CP_MODE_RELEASED); }
void Nothing() {}
uint8_t AutoBusy() { return chan::g_busy[0]; }
const ChannelModeOps kAutoMode0{CP_MODE_NONE, &AutoSelect, &AutoRelease, &Nothing, nullptr, nullptr,
                                nullptr,      &Nothing,    &AutoBusy,    nullptr,  nullptr, nullptr};

// A probe posted to the CP task records the sweep state it finds.
std::vector<uint32_t> g_probe;
void PostProbe() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { g_probe.push_back(cp_ChannelSweepStateGet()); });
}

class SweepTest : public ChannelTest {
 public:
  void SetUp() override {
    ChannelTest::SetUp();
    // The band of the factory board, so that RF control tunes the receiver.
    ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
    g_seen.clear();
    g_probe.clear();
    g_hold = false;
    board_DspSquelchSilent(true);  // the tests inject the squelch each entry hears
    Start(false);
    OnCp([] {
      cp_SetChannelModeOps(0, &kAutoMode0);
      cp_ChannelSweepInit();
    });
    base_ = 451'000'000;
  }

  uint32_t Hz(uint32_t i) const { return base_ + 25'000 * i; }
  std::vector<SweepEntry> Entries(uint32_t n) const {
    std::vector<SweepEntry> v(n);
    for (uint32_t i = 0; i < n; i++) v[i] = SweepEntry{0, 0, Hz(i), 0, 0, 0, 0, 1};
    return v;
  }
  uint32_t Sweep(const SweepParams& p, const std::vector<SweepEntry>& e, SweepResultFn result = nullptr) {
    uint32_t r = 99;
    OnCp([&] {
      r = cp_ChannelSweepStart(p, static_cast<uint16_t>(e.size()), e.data(), results_, result, &OnEnd, &OnEntry);
    });
    return r;
  }
  bool RunToState(uint32_t state, uint64_t limit_ms = 1'000) {
    return tk::RunUntil([=] { return cp_ChannelSweepStateGet() == state; }, limit_ms) == KERN_RUN_CONDITION;
  }
  bool RunToSeen(size_t n, uint64_t limit_ms = 3'000) {
    return tk::RunUntil([=] { return g_seen.size() >= n; }, limit_ms) == KERN_RUN_CONDITION;
  }
  static void Level(int16_t level) { SignalReport(level); }
  // A squelch report (the board's own are off: the sweep's dwell waits here).
  static void Squelch(uint8_t open) {
    const uint8_t value[2] = {0, open};
    board_DspInjectUnsolicited(5, value, 2);
    tk::RunFor(5);
  }

  uint32_t base_ = 0;
  SweepResult results_[8]{};
};

constexpr SweepParams kQuiet{1, 0, 0, -200, 0, 0};  // one pass, nothing measured, never above

TEST_F(SweepTest, StartErrorsOneConditionEach) {
  struct Case {
    const char* what;
    std::function<uint32_t(SweepTest&)> run;
    uint32_t want;
  };
  const Case cases[] = {
      {"count 0", [](SweepTest& t) { return t.Sweep(kQuiet, {}); }, CP_SWEEP_ERR_COUNT},
      {"started twice",
       [](SweepTest& t) {
         EXPECT_EQ(t.Sweep(kQuiet, t.Entries(2)), 0u);
         return t.Sweep(kQuiet, t.Entries(2));
       },
       CP_SWEEP_ERR_ACTIVE},
      {"link busy",
       [](SweepTest& t) {
         uint32_t r = 99;
         chan::g_owner[0].record = chan::Record(0, t.Hz(7));
         t.OnCp([&] {
           (void)cp_RegisterChannelOwner(0, &chan::Owner<0>::kOps);
           const auto e = t.Entries(1);
           r = cp_ChannelSweepStart(kQuiet, 1, e.data(), t.results_, nullptr, &OnEnd, &OnEntry);
         });
         return r;
       },
       CP_SWEEP_ERR_LINK_BUSY},
      {"mode busy",
       [](SweepTest& t) {
         EXPECT_EQ(t.Sweep(kQuiet, t.Entries(1)), 0u);
         EXPECT_TRUE(t.RunToSeen(2));  // entry, end: mode 0 stays selected
         chan::g_busy[0] = 1;
         return t.Sweep(kQuiet, t.Entries(1));
       },
       CP_SWEEP_ERR_MODE_BUSY},
      {"list held",
       [](SweepTest& t) {
         EXPECT_EQ(t.Sweep(kQuiet, t.Entries(2)), 0u);
         EXPECT_TRUE(t.RunToState(CP_SWEEP_RUNNING));
         t.OnCp([] { cp_ChannelSweepStop(0); });
         EXPECT_EQ(cp_ChannelSweepStateGet(), uint32_t{CP_SWEEP_STOPPED});
         cp_ChannelSweepTestStateSet(CP_SWEEP_IDLE);
         return t.Sweep(kQuiet, t.Entries(2));
       },
       CP_SWEEP_ERR_LIST_HELD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const uint32_t state = cp_ChannelSweepStateGet();
    const uint32_t r = c.run(*this);
    EXPECT_EQ(r, c.want);
    if (c.want == CP_SWEEP_ERR_COUNT) {
      EXPECT_EQ(cp_ChannelSweepStateGet(), state);
    }
    TearDown();
  }
}

TEST_F(SweepTest, OnePassVisitsEachEnabledEntryOnceThenEnds) {
  struct Case {
    uint32_t start;
    Strings seen;
  };
  // Entry 1 disabled; a disabled start entry gives the first enabled one.
  const Case cases[] = {
      {2, {"entry2", "entry3", "entry0", "end"}},
      {1, {"entry0", "entry2", "entry3", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    SetUp();
    auto e = Entries(4);
    e[1].enabled = 0;
    SweepParams p = kQuiet;
    p.start = c.start;
    ASSERT_EQ(Sweep(p, e), 0u);
    ASSERT_TRUE(RunToSeen(c.seen.size()));
    tk::RunFor(300);
    EXPECT_EQ(g_seen, c.seen);
    EXPECT_EQ(cp_ChannelSweepActive(), 0u);
    for (uint32_t i : {0u, 2u, 3u}) {
      EXPECT_EQ(results_[i].done, 1u) << i;
      EXPECT_EQ(results_[i].activity, 2u) << i;
      EXPECT_EQ(results_[i].strength, CP_SWEEP_NO_STRENGTH) << i;
    }
    EXPECT_EQ(results_[1].done, 0u);
    TearDown();
  }
}

TEST_F(SweepTest, PassesWaitForAQuietSystemBetweenThem) {
  struct Case {
    uint16_t passes;
    bool finish;  // endless: finished by the caller after two passes
  };
  for (const Case c : {Case{2, false}, Case{0, true}}) {
    SCOPED_TRACE(c.passes);
    SetUp();
    SweepParams p = kQuiet;
    p.passes = c.passes;
    // The pass's last entry leaves a probe behind it: the next pass waits.
    static bool probe_once;
    probe_once = true;
    const auto e = Entries(2);
    OnCp([&] {
      ASSERT_EQ(cp_ChannelSweepStart(p, 2, e.data(), results_, nullptr, &OnEnd,
                                     [](uint16_t i) {
                                       OnEntry(i);
                                       if (i == 1 && probe_once) PostProbe(), probe_once = false;
                                     }),
                0u);
    });
    ASSERT_TRUE(RunToSeen(4));
    if (c.finish) OnCp([] { cp_ChannelSweepFinish(1); });
    ASSERT_TRUE(RunToSeen(5));
    tk::RunFor(300);
    EXPECT_EQ(g_seen, (Strings{"entry0", "entry1", "entry0", "entry1", "end"}));
    EXPECT_EQ(g_probe, (std::vector<uint32_t>{CP_SWEEP_WAITING}));
    TearDown();
  }
}

TEST_F(SweepTest, NoEnabledEntryFinishesWithCodeOne) {
  auto e = Entries(3);
  for (auto& x : e) x.enabled = 0;
  SweepParams p = kQuiet;
  p.passes = 0;
  ASSERT_EQ(Sweep(p, e), 0u);
  tk::RunFor(50);
  EXPECT_EQ(g_seen, (Strings{"end"}));
  EXPECT_EQ(cp_ChannelSweepActive(), 0u);
}

TEST_F(SweepTest, LevelReportsDecideOverTheThreshold) {
  // Threshold -100 (x 10 = -1000): -1200 does not qualify, -500 ends the sweep.
  const SweepParams p{0, 1, 0, -100, 0, 0};
  ASSERT_EQ(Sweep(p, Entries(3), &OnResult), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  Level(-1200);
  EXPECT_EQ(g_seen, (Strings{"entry0"}));
  EXPECT_EQ(results_[0].strength, -1200);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  EXPECT_EQ(cp_ChannelSweepIndexGet(), 1u);
  Level(-500);
  tk::RunFor(20);
  EXPECT_EQ(g_seen, (Strings{"entry0", "entry1", "result1:-500", "end"}));
  EXPECT_EQ(results_[1].activity, 1u);
  EXPECT_EQ(cp_ChannelSweepActive(), 0u);
}

TEST_F(SweepTest, SquelchOpenStopsThenContinueGoesOnByHow) {
  struct Case {
    SweepControl control;
    uint32_t start;  // the params' start entry
    Strings after;   // what follows the continue
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 1, 0}, 0, {"entry0"}},            // restart at entry 0
      {{0, 0, 0, 0, 0, 1}, 0, {"entry1"}},            // at the current, done: the next to visit
      {{0, 0, 0, 0, 0, 2}, 0, {"entry1"}},            // at the entry after the current
      {{0, 0, 0, 0, 0, 3}, 0, {"entry1", "entry2"}},  // entry 1 now (closed: once), then moves on
      {{0, 0, 0, 0, 0, 4}, 2, {"entry0", "entry1"}},  // entry 0 now: settings not taken
  };
  const SweepParams p{0, 0, 1, -200, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control.how);
    SetUp();
    ASSERT_EQ(Sweep(p, Entries(3), &OnResult), 0u);
    ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
    Squelch(1);
    EXPECT_EQ(g_seen, (Strings{"entry0", "result0:-2000"}));
    EXPECT_EQ(cp_ChannelSweepStateGet(), uint32_t{CP_SWEEP_STOPPED});
    Squelch(0);  // heard while stopped: nothing
    g_seen.clear();
    SweepParams q = p;
    q.start = c.start;
    bool ok = false;
    OnCp([&] { ok = cp_ChannelSweepContinue(c.control, q, nullptr, nullptr, nullptr); });
    EXPECT_TRUE(ok);
    ASSERT_TRUE(RunToSeen(c.after.size()));
    tk::RunFor(60);
    EXPECT_EQ(g_seen, c.after);
    TearDown();
  }
  SetUp();
  ASSERT_EQ(Sweep(p, Entries(3), &OnResult), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  bool ok = true;
  OnCp([&] { ok = cp_ChannelSweepContinue(SweepControl{0, 0, 0, 0, 0, 0}, p, nullptr, nullptr, nullptr); });
  EXPECT_FALSE(ok) << "only while stopped";
  Squelch(1);
  EXPECT_FATAL(OnCp([&] {
                 (void)cp_ChannelSweepContinue(SweepControl{0, 0, 0, 0, 0, 5}, p, nullptr, nullptr, nullptr);
               }),
               5u, 4u);
}

TEST_F(SweepTest, MeasureNowReadsTheLevelAtTheTunedFrequency) {
  struct Case {
    bool in_table;
    Strings after;
  };
  // The channel stays on entry 0 while stopped. A reading above the
  // threshold ends the sweep; without a reading the entry is undecided and
  // visited again.
  const Case cases[] = {{true, {"entry0", "result0:-400", "end"}}, {false, {"entry0"}}};
  const SweepParams p{0, 1, 0, -100, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_table);
    SetUp();
    board_DspSetAnswer(39, {0, 0, 0, 1});
    if (c.in_table) board_DspSetLevelAt(Hz(0), -400);
    ASSERT_EQ(Sweep(p, Entries(3), &OnResult), 0u);
    ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
    // Mode 0 leaves the receiver to the test.
    OnCp([] { iotxrx_RxStart(cp_GetRxClientHandle(), [](const RfEvent*) {}); });
    tk::RunFor(20);
    OnCp([] { cp_ChannelSweepStop(0); });
    OnCp([&] { EXPECT_TRUE(cp_ChannelSweepContinue(SweepControl{1, 0, 0, 0, 1, 4}, p, nullptr, nullptr, nullptr)); });
    ASSERT_TRUE(RunToSeen(c.after.size()));
    EXPECT_EQ(g_seen, c.after);
    TearDown();
  }
}

TEST_F(SweepTest, TimersSwitchingFatalAndDwellNotQualifying) {
  ASSERT_EQ(Sweep(kQuiet, Entries(2)), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  tk::RunFor(90);
  EXPECT_EQ(g_seen, Strings{});
  g_hold = true;  // the next channel never runs
  tk::RunFor(30);
  EXPECT_EQ(g_seen, (Strings{"entry0"}));
  EXPECT_EQ(results_[0].activity, 2u);
  EXPECT_EQ(cp_ChannelSweepStateGet(), uint32_t{CP_SWEEP_SWITCHING});
  tk::RunFor(4'900);
  EXPECT_EQ(cp_ChannelSweepStateGet(), uint32_t{CP_SWEEP_SWITCHING});
  EXPECT_FATAL(tk::RunFor(200), 1u, 1u);
}

TEST_F(SweepTest, StaleExpiryIsDroppedAndDoneEntryNotCompletedAgain) {
  ASSERT_EQ(Sweep(kQuiet, Entries(3), &OnResult), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  // The dwell expires while the CP task is held; before its expiry runs the
  // sweep moves to the next channel and starts the timer again.
  OnCp([] {
    sys_TaskDelayMs(150);
    cp_ChannelSweepStop(0);
    EXPECT_TRUE(cp_ChannelSweepContinue(SweepControl{0, 0, 0, 0, 0, 2}, kQuiet, nullptr, nullptr, nullptr));
  });
  tk::RunFor(50);
  EXPECT_EQ(tk::LogCount(CP_LINE_SWEEP_STALE_TIMER), 1u);
  EXPECT_EQ(cp_ChannelSweepIndexGet(), 1u);
  ASSERT_TRUE(RunToSeen(1));
  EXPECT_EQ(g_seen, (Strings{"entry1"}));
}

TEST_F(SweepTest, StopAndFinishCodes) {
  EXPECT_FATAL(OnCp([] { cp_ChannelSweepStop(0); }), 0u, 0u);
  SetUp();
  ASSERT_EQ(Sweep(kQuiet, Entries(2)), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  EXPECT_FATAL(OnCp([] { cp_ChannelSweepStop(2); }), 2u, 1u);
  SetUp();
  ASSERT_EQ(Sweep(kQuiet, Entries(2)), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  EXPECT_FATAL(OnCp([] { cp_ChannelSweepFinish(3); }), 3u, 2u);
  // Code 2: result, then end; the abort's finish callback alone.
  SetUp();
  ASSERT_EQ(Sweep(kQuiet, Entries(2), &OnResult), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  OnCp([] { cp_ChannelSweepFinish(2); });
  EXPECT_EQ(g_seen, (Strings{"result0:-2000", "end"}));
  g_seen.clear();
  ASSERT_EQ(Sweep(kQuiet, Entries(2), &OnResult), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  OnCp([] { cp_ChannelSweepAbort(&OnFinish); });
  EXPECT_EQ(g_seen, (Strings{"finish"}));
  EXPECT_EQ(cp_ChannelSweepActive(), 0u);
  EXPECT_EQ(cp_ChannelSweepStatusWord(), 0x2100u) << "idle, no timer; count and passes stay";
}

TEST_F(SweepTest, RecordsAlternateAndRefuseTransmit) {
  // The record the channel runs with as each entry completes, and its frequency then.
  static std::vector<std::pair<ChannelConfigRecord*, uint32_t>> held;
  held.clear();
  const auto e = Entries(3);
  OnCp([&] {
    ASSERT_EQ(cp_ChannelSweepStart(kQuiet, 3, e.data(), results_, nullptr, &OnEnd,
                                   [](uint16_t) {
                                     ChannelConfigRecord* r = cp_PhysChannel().previous_record;
                                     EXPECT_EQ(r->has_tx, 1u);
                                     EXPECT_EQ(r->tx_frequency, 0u);
                                     held.emplace_back(r, r->rx_frequency);
                                   }),
              0u);
  });
  ASSERT_EQ(tk::RunUntil([] { return held.size() == 3; }, 2'000), KERN_RUN_CONDITION);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(held[i].second, Hz(i));
  EXPECT_NE(held[0].first, held[1].first);
  EXPECT_EQ(held[0].first, held[2].first);
  const ChannelOwnerOps* ops = cp_PhysChannel().previous_ops;
  const ConvStateHooks* hooks = held[2].first->conv_hooks;
  OnCp([&] {
    hooks->on_rx_start();
    hooks->on_listening();
    hooks->on_receiving();
  });
  EXPECT_FATAL(OnCp([&] { hooks->on_tx_start(); }), 0u, 0u);
  // A third record while both are held.
  SetUp();
  ASSERT_EQ(Sweep(kQuiet, Entries(2)), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  ops = cp_PhysChannel().previous_ops;
  OnCp([&] { EXPECT_NE(ops->get_config(), cp_PhysChannel().previous_record); });
  EXPECT_FATAL(OnCp([&] { (void)ops->get_config(); }), 2u, 0u);
  SetUp();
  ASSERT_EQ(Sweep(kQuiet, Entries(2)), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  ops = cp_PhysChannel().previous_ops;
  static ChannelConfigRecord stranger{};
  EXPECT_FATAL(OnCp([&] { ops->release_config(&stranger); }), 5u, 0u);
}

TEST_F(SweepTest, RfConfigurationOutsideTheRangesIsLoggedNotApplied) {
  auto e = Entries(1);
  e[0].rf_param_a = 0;  // a level point: 0..2
  e[0].rf_param_b = 7;
  const IotxrxRfConfig before = iotxrx_GetRfConfig();
  ASSERT_EQ(Sweep(SweepParams{1, 0, 1, -200, 0, 0}, e), 0u);
  ASSERT_TRUE(RunToSeen(2));
  EXPECT_EQ(g_seen, (Strings{"entry0", "end"}));
  EXPECT_EQ(tk::LogCount(CP_LINE_SWEEP_RF_RANGE), 1u);
  EXPECT_EQ(iotxrx_GetRfConfig().value, before.value);
}

TEST_F(SweepTest, StatusWordGolden) {
  SweepParams p = kQuiet;
  p.passes = 2;
  p.start = 1;
  ASSERT_EQ(Sweep(p, Entries(3)), 0u);
  ASSERT_TRUE(RunToState(CP_SWEEP_RUNNING));
  // count 3, passes left 2, running, start 1, current 1, timer present.
  EXPECT_EQ(cp_ChannelSweepStatusWord(), 0x80113202u);
  OnCp([] { cp_ChannelSweepStop(0); });
  EXPECT_EQ(cp_ChannelSweepStatusWord(), 0x80113203u);
}

}  // namespace
