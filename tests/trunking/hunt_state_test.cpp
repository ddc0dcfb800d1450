// Hunt state and control channel supervision on a booted radio and the
// virtual clock: the listeners and the state setter's effects, the
// supervision time by operation and flags, supervision and hold expiry, the
// traffic timer and the link's activity codes, the QoS records of quality
// falls and the traffic timer's return, link sync changes by state and
// channel type, service loss codes, the NAC and system test of a site,
// the site evaluation's steps, the return to the control channel, and the
// site report's bytes and spacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/identity.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_cp_services.h"
#include "platform/board/factory_image.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/trunking/qos_log_kit.h"
#include "tests/core/boot_fixture.h"
#include "tests/trunking/site_kit.h"
#include "p25/link/trunked_owner.h"
#include "cp/scan/channel_sweep.h"
#include "p25/diag/link_override.h"
#include "tests/trunking/table_kit.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/operation_state.h"
#include "trunking/roaming_list.h"
#include "trunking/site_choice.h"
#include "trunking/site_evaluation.h"
#include "trunking/site_events.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"
#include "trunking/trk_traffic_clients.h"

namespace {

using Strings = std::vector<std::string>;

Strings& L() {
  static Strings v;
  return v;
}

Strings g_heard;
void ListenerA(const HuntNotice* n) {
  g_heard.push_back("A " + std::to_string(n->in_service) + std::to_string(n->state) + std::to_string(n->cch_type) +
                    std::to_string(n->traffic_kind));
}
void ListenerB(const HuntNotice* n) { g_heard.push_back("B " + std::to_string(n->state)); }
void ListenerC(const HuntNotice*) { g_heard.push_back("C"); }
void ListenerD(const HuntNotice*) { g_heard.push_back("D"); }

std::vector<uint8_t> g_ranking;
uint32_t g_rankings;

class HuntStateTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TableKitRadio();  // the band (380..470 MHz) the frequency checks read
    L().clear();
    g_heard.clear();
    g_ranking.clear();
    g_rankings = 0;
    Cp([] {
      HuntTapInto(HuntTapCalls());
      HuntTapCalls() = {};
      trk_OperationTestPowerUp();
      p25_LinkOverrideReset();
      trk_ChannelTableTestPowerUp();
      trk_ChannelTableLoad();
      // The signal monitor's last level, above the acceptance (1100).
      trk_SiteChoiceTestPowerUp();
      trk_SiteChoiceTestEdit()->lastLevel = -850;
      trk_SiteChoiceTestEdit()->levelValid = 1;
      // The channel held by the event fan-out: a tuning request stays the
      // sequencer's current one.
      trk_ChannelRequestTestReset();
      trk_ChannelOwnerClear();
      pers_EventFanoutTestSet(true, true);
      trk_AdmissionStart();
      trk_AddPairA([](uint32_t previous) {
        L().push_back("pair A");
        return previous;
      });
      HuntTapCalls().log = &L();
      trk_NetworkSetupTestSetHome({kKitWacn, kKitSystem, 1, 0});
      trk_SiteInit();
      cp_SharedStateModify()->NetworkType = 3;
      trk_OperationTestSet(TRK_OP_IDLE);
    });
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id != TRK_MSG_SITE_RANKING) return;
      g_ranking.assign(b, b + n);
      g_rankings++;
    });
  }
  void TearDown() override {
    HuntTapCalls().log = nullptr;
    p25_LinkOverrideReset();
    pers_EventFanoutTestSet(false, false);
    pers_MessageTap(nullptr);
    BootedTest::TearDown();
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  // The link override active (override mode 2) or not.
  static void Override(bool on) { p25_LinkOverrideTestEdit()->active = on ? 1 : 0; }
  // The kit's site known on its in-band plan, learned by the channel table
  // as the current entry (a fresh table); its index.
  static uint16_t Known() {
    trk_ChannelTableTestPowerUp();
    trk_ChannelTableLoad();
    TrkSiteMakeKnown(kKitUhfPlan);
    const uint16_t i = KitEntry();
    trk_SetCurrentChannelEntry(i, 0);
    return i;
  }
  static uint16_t KitEntry() { return trk_FindChannelEntry(3, 2, kKitSystem, kKitWacn); }
  // The link reports a synchronised trunked channel (1) or no link (0).
  static void LinkState(uint32_t state) { cp_SharedStateModify()->LinkMode = state == 1 ? 2 : 0; }
  // The sequencer's current request type (none: 0xFF).
  static uint32_t Requested() {
    const TrkChannelRequestView v = trk_ChannelRequestView();
    return v.attempts != 0 ? v.type : 0xFF;
  }
  static uint32_t TimerMs(uint32_t which) {
    uint32_t ms = 0;
    Cp([&ms, which] { ms = trk_HuntTestTimerMs(which); });
    return ms;
  }
  static uint32_t State() {
    uint32_t s = 0;
    Cp([&s] { s = trk_GetHuntState(); });
    return s;
  }
  static void AddListener(TrkHuntListenerFn fn, uint32_t now) {
    const TrkHuntListenerRequest r{now, fn};
    Cp([&r] { trk_AddHuntListener(&r); });
    tk::RunFor(10);
  }
};

TEST_F(HuntStateTest, ListenersHearEveryChangeOnceAndOnlyOnATrunkedChannel) {
  Cp([] {
    trk_SetTrafficKind(1);
    trk_HuntTestSet(2, 1);
  });
  AddListener(ListenerA, 1);  // called before it is stored
  AddListener(ListenerB, 0);
  AddListener(ListenerA, 1);  // present: told again, stored once
  EXPECT_EQ(g_heard, (Strings{"A 1211", "A 1211"}));
  g_heard.clear();
  Cp([] {
    trk_SetHuntState(3);
    trk_SetHuntState(3);  // the same state: nobody
    trk_SetHuntState(0);
    cp_SharedStateModify()->NetworkType = 0;
    trk_SetHuntState(1);  // not trunked: not told
  });
  EXPECT_EQ(g_heard, (Strings{"A 1311", "B 3", "A 0011", "B 0"}));
  EXPECT_EQ(State(), 1u);
  EXPECT_EQ(cp_SharedStateGet()->HuntState, 1u);
  g_heard.clear();
  const TrkHuntListenerRequest gone{0, ListenerA};
  Cp([&gone] { trk_RemoveHuntListener(&gone); });
  tk::RunFor(10);
  AddListener(ListenerC, 0);
  AddListener(ListenerD, 0);
  TrkHuntListenerFn slots[TRK_HUNT_LISTENERS] = {};
  Cp([&slots] { EXPECT_EQ(trk_HuntTestListeners(slots), 3u); });
  EXPECT_EQ(slots[0], ListenerC);  // the slot ListenerA left
  EXPECT_FATAL(AddListener(ListenerA, 0), TRK_FATAL_HUNT_LISTENERS, 0u);
}

TEST_F(HuntStateTest, SetterTellsClientsDiagnosticsAndSiteEventsPerTransition) {
  struct Case {
    uint32_t from, to;
    Strings calls;  // the recorded calls in order
    TrkSiteChannelInfo info;  // what the site events hold afterwards ({0, 0}: nothing posted)
  };
  const Case cases[] = {
      {0, 2, {"pair A"}, {1, 10}},
      {3, 4, {"pair A"}, {255, 65535}},
      {4, 2, {"pair A", "client ended"}, {1, 10}},
      {4, 0, {"pair A", "client ended"}, {0, 0}},
      {2, 1, {"pair A"}, {0, 0}},
  };
  // A traffic channel client: told when the radio leaves the traffic channel.
  static constexpr TrafficClientOps kClient{nullptr, nullptr, [](const uint8_t*) { L().push_back("client ended"); }};
  Cp([] {
    trk_ClientTestReset();
    trk_ClientInit();
    (void)trk_RegisterClient(&kClient);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    Cp([&c] {
      TrkSiteMakeKnown();
      trk_HuntTestSet(c.from, 0);
      trk_RestartSupervision();
      trk_SiteChoiceTestEdit()->monitorRunning = 1;
      L().clear();
      trk_SetHuntState(c.to);
      EXPECT_EQ(L(), c.calls);
      EXPECT_EQ(trk_SiteIsKnown(), c.to != 0);
      // The site lost ends the signal monitor acquisition started.
      EXPECT_EQ(trk_SiteChoiceTestEdit()->monitorRunning != 0, c.to != 0);
      EXPECT_EQ(trk_HuntTestTimerMs(0) != 0, c.to != 4);  // entering 4 stops supervision
      trk_SiteEventsTestEdit()->channelInfo = {};
    });
    tk::RunFor(10);
    EXPECT_EQ(trk_GetChannelInfo().identifier, c.info.identifier);
    EXPECT_EQ(trk_GetChannelInfo().number, c.info.number);
  }
  EXPECT_STREQ(trk_HuntStateName(2), "On Control Channel");
  EXPECT_STREQ(trk_HuntStateName(5), "Unknown");
}

TEST_F(HuntStateTest, SupervisionTimeByOperationAndFlags) {
  struct Case {
    uint32_t operation;
    uint32_t override_mode;
    bool fast;
    uint32_t ms;
  };
  const Case cases[] = {
      {TRK_OP_SECONDARY_CONTROL_CHANNEL, 1, true, 400},
      {TRK_OP_LEARNING, 1, true, 5000},
      {TRK_OP_IDLE, 1, true, 10000},
      {TRK_OP_IDLE, 0, true, 800},
      {TRK_OP_IDLE, 0, false, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    Cp([&c] {
      trk_OperationTestSet(c.operation);
      Override(c.override_mode != 0);
      trk_ChannelCheckTestSetState(c.fast ? TRK_CHECK_MEASURING : TRK_CHECK_IDLE);
      trk_RestartSupervision();
      trk_ChannelCheckTestSetState(TRK_CHECK_IDLE);
    });
    EXPECT_NEAR(TimerMs(0), c.ms, 10);
  }
}

// Supervision expiry by operation, link sync and the state of the site's
// channel table entry; a lost channel marks the current frequency with the
// loss code (2 held while synced, 5 silent), except an entry in a trial
// state (1, 2, 4), which marks never touch.
TEST_F(HuntStateTest, SupervisionExpiryLosesTheChannelOrHoldsWhileSynced) {
  struct Case {
    const char* what;
    uint32_t operation;
    uint32_t state;
    uint32_t link_state;
    uint16_t hold_ms;
    uint32_t entry_state;  // the site entry's control state
    uint32_t after_ms;     // run after the 5000 ms of supervision
    uint32_t end_state;
    bool lost;
    uint32_t mark;  // of the site's entry afterwards
  };
  const Case cases[] = {
      {"silent, no sync", TRK_OP_IDLE, 2, 0, 3000, 0, 10, 0, true, 5},
      {"learning: nothing", TRK_OP_LEARNING, 2, 0, 0, 0, 10, 2, false, 0},
      {"synced, hold 0: at once, code 2", TRK_OP_IDLE, 1, 1, 0, 0, 10, 0, true, 2},
      {"synced, hold 3000: not yet", TRK_OP_IDLE, 1, 1, 3000, 0, 2980, 1, false, 0},
      {"synced, hold 3000: then code 2", TRK_OP_IDLE, 1, 1, 3000, 0, 3020, 0, true, 2},
      {"synced in the trial: lost", TRK_OP_LOCKED, 1, 1, 0, 0, 10, 0, true, 5},
      {"synced, entry acquired (0): restarted", TRK_OP_IDLE, 2, 1, 0, 0, 10, 2, false, 0},
      {"synced, entry state 1: restarted", TRK_OP_IDLE, 2, 1, 0, 1, 10, 2, false, 0},
      {"synced, entry state 2: hold", TRK_OP_IDLE, 2, 1, 0, 2, 10, 0, true, 0},
      {"synced, entry unknown (8): hold", TRK_OP_IDLE, 2, 1, 0, 8, 10, 0, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      const uint16_t entry = Known();
      trk_SetControlState(entry, c.entry_state);
      trk_OperationTestSet(c.operation);
      LinkState(c.link_state);
      trk_SetHoldTime(c.hold_ms);
      trk_HuntTestSet(c.state, 0);
      trk_RestartSupervision();
      L().clear();
    });
    tk::RunFor(5000 + c.after_ms);
    Cp([&c] {
      const bool lost = std::find(L().begin(), L().end(), "trk_HuntControlChannelLost") != L().end();
      EXPECT_EQ(lost, c.lost);
      EXPECT_EQ(trk_GetEntryMark(KitEntry()), c.mark);
      EXPECT_EQ(trk_GetHuntState(), c.end_state);
      trk_StopSupervision();
    });
  }
}

TEST_F(HuntStateTest, HoldExpiryReportsCode5WhenSyncWasLostMeanwhile) {
  Cp([] {
    (void)Known();
    LinkState(1);
    trk_SetHoldTime(3000);
    trk_HuntTestSet(1, 0);
    trk_RestartSupervision();
  });
  tk::RunFor(5100);
  EXPECT_NEAR(TimerMs(1), 2900, 20);
  Cp([] {
    LinkState(0);
    L().clear();
  });
  tk::RunFor(3000);
  Cp([] {
    EXPECT_NE(std::find(L().begin(), L().end(), "trk_HuntControlChannelLost"), L().end());
    EXPECT_EQ(trk_GetEntryMark(KitEntry()), 5u) << "silent: code 5";
  });
  // A control channel message restarts supervision and stops the hold.
  Cp([] {
    LinkState(1);
    trk_HuntTestSet(1, 0);
    trk_RestartSupervision();
  });
  tk::RunFor(5100);
  Cp([] { trk_OnControlChannelMessage(); });
  EXPECT_EQ(TimerMs(1), 0u);
  EXPECT_NEAR(TimerMs(0), 5000, 10);
}

// The configured network's two traffic channel times (ms), fields 0x1C824
// and 0x1C825 of its record.
void TrafficTimes(uint32_t first, uint32_t second) {
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> rows;
  for (uint16_t n = 0; n < 3; ++n) {
    rows[{0x1C824, n}] = first;
    rows[{0x1C825, n}] = second;
  }
  ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, rows)), 0u);
}

TEST_F(HuntStateTest, TrafficTimerFollowsActivityCodesAndSendsTheRadioBack) {
  TrafficTimes(3000, 6000);
  struct Case {
    const char* what;
    uint32_t state;
    uint32_t kind;
    uint32_t override_mode;
    uint32_t code;
    uint32_t ms;  // 0: not running
  };
  const Case cases[] = {
      {"code 0 on traffic", 4, 0, 0, 0, 3000},   {"code 3, kind 1", 3, 1, 0, 3, 6000},
      {"code 0 off traffic", 2, 0, 0, 0, 0},     {"override mode", 2, 0, 1, 0, 10000},
      {"code 1 stops", 4, 0, 0, 1, 0},           {"code 2 stops", 4, 0, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      trk_StopTrafficTimer();
      trk_HuntTestSet(c.state, 0);
      trk_SetTrafficKind(c.kind);
      Override(c.override_mode != 0);
      if (c.code == 1 || c.code == 2) trk_OnTrafficActivity(0);
      trk_OnTrafficActivity(c.code);
      Override(false);
    });
    const uint32_t ms = TimerMs(2);
    if (c.ms == 0) {
      EXPECT_EQ(ms, 0u);
    } else {
      EXPECT_NEAR(ms, c.ms, 10);
    }
  }
  // Not while another channel mode holds the channel: the conventional mode
  // (0) keeps it off; trunking's own, the P25 link (1) and the Phase 2 link
  // (2), do not.
  for (uint32_t mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    static const ChannelModeOps kBare{CP_MODE_NONE, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr,      nullptr, nullptr, nullptr, nullptr, nullptr};
    static uint8_t arg;
    Cp([mode] {
      const ChannelModeOps* saved = cp_GetChannelModeOps(mode);
      (void)cp_SetChannelModeOps(mode, &kBare);
      (void)cp_SelectChannelMode(mode, &arg, nullptr);
      cp_OnChannelModeEvent(mode, CP_MODE_SELECTED, 0);
      ASSERT_EQ(cp_GetActiveChannelMode(), mode);
      trk_StopTrafficTimer();
      trk_HuntTestSet(4, 0);
      trk_SetTrafficKind(0);
      trk_OnTrafficActivity(0);
      cp_ChannelModesReset();
      (void)cp_SetChannelModeOps(mode, saved);
    });
    EXPECT_EQ(TimerMs(2) != 0, mode != 0);
  }
  // Expiry with the link in mode 3 on a traffic channel: back to the control
  // channel with reason 11.
  Cp([] {
    trk_StopTrafficTimer();
    trk_NetworkTuningReset();
    (void)Known();  // the control channel pair 450125000 / 455125000
    trk_HuntTestSet(4, 0);
    trk_SetTrafficKind(0);
    cp_SharedStateModify()->LinkMode = 3;
    cp_SetRxFrequency(0);
    trk_OnTrafficActivity(0);
    L().clear();
  });
  tk::RunFor(3020);
  Cp([] {
    EXPECT_TRUE(trk_TuningPending()) << "the return's tune";
    EXPECT_EQ(trk_ChannelRequestView().type, 2u) << "the control channel pair tuned";
    EXPECT_EQ(trk_ChannelRequestView().current.config.channel.rx_frequency, kKitUhfRxHz);
  });
  // On the control channel the expiry restarts the hunt.
  Cp([] {
    trk_HuntTestSet(2, 0);
    Override(true);
    trk_OnTrafficActivity(0);
    L().clear();
  });
  tk::RunFor(10020);
  EXPECT_EQ(State(), 0u);
  // A configured time of 0 starts no timer: the radio stays on the traffic
  // channel until the call's own end.
  Cp([] { Override(false); });
  TrafficTimes(0, 0);
  for (uint32_t kind : {0u, 1u}) {
    Cp([kind] {
      trk_StopTrafficTimer();
      trk_HuntTestSet(4, 0);
      trk_SetTrafficKind(kind);
      trk_OnTrafficActivity(0);
    });
    EXPECT_EQ(TimerMs(2), 0u) << kind;
  }
  EXPECT_FATAL(Cp([] { trk_OnTrafficActivity(4); }), TRK_FATAL_TRAFFIC_ACTIVITY, 4u);
}

// The quality falls and the traffic timer's return each write one QoS
// record: reason 0 when the full control channel window's rate falls to
// 6999 or below, 4 when a traffic channel's quality falls to 9499 or below,
// 3 for the return; a fall writes once until the quality rises again. Every
// rate of the window scores the current entry (score 0: the failure rate in
// tenths of a percent).
TEST_F(HuntStateTest, QualityFallsAndTheTrafficTimerReturnWriteQosRecords) {
  TrafficTimes(3000, 6000);
  QosLogStart();
  Cp([] {
    const uint16_t current = Known();
    trk_SetDecodeThreshold(20000);  // no rate loses the channel
    trk_EntryTuningTestPowerUp();   // no fall remembered
    trk_QualityInit();
    trk_SetControlWindowTime(0);    // 100 slots
    trk_EnableControlWindow(1);
    trk_HuntTestSet(2, trk_GetCchType());
    pers_EventFanoutTestSet(false, false);  // the window counts only without the event fan-out
    struct Slots {
      uint32_t count;
      uint8_t received;
      uint16_t rate;
      int32_t score;
    };
    const Slots steps[] = {{100, 1, 10000, 0}, {30, 0, 7000, 300}, {1, 0, 6900, 310}, {5, 0, 6400, 360}};
    for (const Slots& st : steps) {
      for (uint32_t i = 0; i < st.count; ++i) trk_ControlMessageResult(st.received);
      EXPECT_EQ(trk_QualityView().rate, st.rate);
      EXPECT_EQ(trk_GetEntryScore(current, 0), st.score) << st.rate;
    }
    pers_EventFanoutTestSet(true, true);
    // On a traffic channel: its handed-over quality.
    trk_HuntTestSet(4, 0);
    for (const uint16_t quality : {9500, 9499, 9000}) {
      const uint8_t r[TRK_LINK_QUALITY_SIZE] = {uint8_t(quality >> 8), uint8_t(quality), 0, 0, 0, 0};
      trk_SetLinkQuality(r);
      trk_ControlMessageResult(1);
    }
    // The traffic timer sends the radio back.
    trk_StopTrafficTimer();
    trk_NetworkTuningReset();
    trk_SetTrafficKind(0);
    cp_SharedStateModify()->LinkMode = 3;
    trk_OnTrafficActivity(0);
  });
  tk::RunFor(3020);
  Cp([] { EXPECT_TRUE(trk_TuningPending()) << "the return's tune"; });
  tk::RunFor(2000);  // the log's writes
  EXPECT_EQ(QosReasons(), (std::vector<uint8_t>{0, 4, 3}));
}

TEST_F(HuntStateTest, LinkSyncChangeByStateAndChannelType) {
  struct Case {
    uint32_t state;
    uint32_t cch;
    bool synced;
    uint32_t operation;
    uint32_t end_state;
    bool supervised;  // supervision still runs afterwards
    bool lost;        // the loss noted and the hunt restarted
  };
  const Case cases[] = {
      {3, 0, true, TRK_OP_IDLE, 4, false, false},   {4, 0, false, TRK_OP_IDLE, 4, false, false},
      {1, 0, false, TRK_OP_IDLE, 1, true, false},   {2, 1, false, TRK_OP_IDLE, 4, false, false},
      {0, 2, true, TRK_OP_IDLE, 4, false, false},   {2, 0, false, TRK_OP_IDLE, 0, true, true},
      {2, 0, true, TRK_OP_IDLE, 2, true, false},    {0, 0, false, TRK_OP_LEARNING, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " cch " + std::to_string(c.cch) + " synced " + std::to_string(c.synced));
    Cp([&c] {
      trk_OperationTestSet(c.operation);
      trk_HuntTestSet(c.state, c.cch);
      trk_RestartSupervision();
      L().clear();
      trk_OnLinkSyncChange(c.synced);
      EXPECT_EQ(trk_GetHuntState(), c.end_state);
      EXPECT_EQ(trk_HuntTestTimerMs(0) != 0, c.supervised);
      // The hunt clears the site after the loss, so the loss is not the last call.
      const bool lost = std::find(L().begin(), L().end(), "trk_HuntControlChannelLost") != L().end();
      EXPECT_EQ(lost, c.lost);
      trk_StopSupervision();
    });
  }
  Cp([] {
    cp_SharedStateModify()->NetworkType = 0;
    trk_HuntTestSet(3, 0);
    trk_OnLinkSyncChange(true);
    EXPECT_EQ(trk_GetHuntState(), 3u);  // only on a trunked channel
  });
}

// The inbound queue's service loss codes against the channel table: 1 on the
// control channel marks the current frequency 4 and restarts the hunt; 2
// with another usable entry marks it 3 and restarts the hunt, without one
// counts as 0; 0 adds 50 to the poor-quality score (2) of the current
// entries, and with the roaming parameters' demotion rates the current entry
// 3; 3 clears that score.
TEST_F(HuntStateTest, ServiceLossCodes) {
  struct Case {
    uint32_t code;
    uint32_t state;
    bool alternative;
    bool demote;
    bool lost;
    uint32_t mark;
    int32_t score;  // poor-quality score of the current entry afterwards (from 100)
    uint32_t priority;  // its effective priority afterwards (from 2)
  };
  const Case cases[] = {
      {1, 2, false, false, true, 4, 100, 2}, {1, 4, false, false, false, 0, 100, 2},
      {2, 2, true, false, true, 3, 100, 2},  {2, 2, false, false, false, 0, 150, 2},
      {0, 4, false, false, false, 0, 150, 2}, {0, 4, false, true, false, 0, 150, 3},
      {3, 4, false, false, false, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " state " << c.state << " alternative "
                                    << c.alternative << " demote " << c.demote);
    Cp([&c] {
      const uint16_t current = Known();
      trk_RateEntry(current, 2);
      trk_SetEntryScore(current, 2, 100);
      if (c.alternative) (void)TableKitAdd(5, 20);
      trk_RoamingParametersTestEdit()->demoteOnQualityLoss = c.demote ? 1 : 0;
      trk_HuntTestSet(c.state, 0);
      L().clear();
      trk_OnServiceLoss(c.code);
      EXPECT_EQ(std::find(L().begin(), L().end(), "trk_HuntControlChannelLost") != L().end(), c.lost);
      EXPECT_EQ(trk_GetEntryMark(current), c.mark);
      EXPECT_EQ(trk_GetEntryScore(current, 2), c.score);
      EXPECT_EQ(trk_GetEntryPriority(current), c.priority);
      trk_RoamingParametersTestEdit()->demoteOnQualityLoss = 0;
    });
  }
  EXPECT_FATAL(Cp([] { trk_OnServiceLoss(4); }), TRK_FATAL_SERVICE_LOSS, 4u);
}

TEST_F(HuntStateTest, SiteAcceptanceComparesNacBits4To11AndTheSystem) {
  struct Case {
    const char* what;
    uint8_t check_off;
    uint16_t nac;
    bool roaming_match;
    uint16_t system;
    bool acceptable;
  };
  // Home System ID 0x123: bits 4..11 are 0x120.
  const Case cases[] = {
      {"same bits 4..11", 0, 0x12F, false, kKitSystem, true},
      {"bits differ", 0, 0x293, false, kKitSystem, false},
      {"bits differ, a roaming system matches", 0, 0x293, true, kKitSystem, true},
      {"check off", 1, 0x293, false, kKitSystem, true},
      {"another system", 1, 0x293, false, 0x124, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      TrkSiteOnSystem(kKitWacn, c.system);
      cp_SharedStateModify()->HomeSystem = kKitSystem;
      cp_SharedStateModify()->RxNac = c.nac;
      trk_NetworkSetupTestSetHome({kKitWacn, kKitSystem, c.check_off, 0});
      const RoamingSystem listed = {kKitWacn, 0x29F, 0, 0, 0, 0, 0, 0};
      trk_RoamingListTestLoad(&listed, c.roaming_match ? 1 : 0);
      EXPECT_EQ(trk_IsSiteAcceptable(), c.acceptable);
      trk_ClearSystemList();
    });
  }
}

// Site evaluation, state x input -> outcome: the site known and its entry
// learned by the table, the radio transmitting on its inbound channel and
// the signal above the acceptance -> acquired; the receiver moving (an
// entry tune or the measurement sweep) or the operation initialising ->
// nothing; a refused site -> mark 3 and lost; entry control state 4 or a
// site the table cannot learn (out of the band) -> lost; entry control or
// secondary state 2 -> lost; the signal at or below the
// acceptance -> not acquired.
TEST_F(HuntStateTest, SiteEvaluationTakesTheControlChannelOnlyWhenEveryCheckPasses) {
  struct Case {
    const char* what;
    void (*mod)();
    Strings calls;
    uint32_t mark;
  };
  const Strings taken = {"trk_HuntControlChannelConfirmed", "pair A"};
  const Strings lost = {"trk_HuntControlChannelLost"};
  const Case cases[] = {
      {"every check passes", nullptr, taken, 0},
      {"entry tune running", [] { trk_EntryTuningTestEdit()->tuning = 1; }, {}, 0},
      {"measurement sweep running", [] { cp_ChannelSweepTestStateSet(1); }, {}, 0},
      {"initialising", [] { trk_OperationTestSet(TRK_OP_INITIALISE); }, {}, 0},
      {"site refused", [] {
         trk_NetworkSetupTestSetHome({kKitWacn, kKitSystem, 0, 0});
         cp_SharedStateModify()->RxNac = 0x293;
       },
       lost, 3},
      {"transmit frequency differs", [] { cp_SetTxFrequency(456'000'000); }, {"request 4"}, 0},
      {"transmit changes held by the override", [] {
         cp_SetTxFrequency(456'000'000);
         Override(true);
       },
       {}, 0},
      {"entry control state 4", [] { trk_SetControlState(KitEntry(), 4); }, lost, 0},
      {"site outside the band", [] {
         trk_IdenStore({100'000'000, kKitUhfPlan.txBaseFrequency, 12'500, 1}, 1, kKitSystem, kKitWacn);
       },
       lost, 0},
      {"entry control state 2", [] { trk_SetControlState(KitEntry(), 2); }, lost, 0},
      {"entry secondary state 2", [] { trk_SetSecondaryState(KitEntry(), 2); }, lost, 0},
      {"signal at the acceptance", [] { trk_SiteChoiceTestEdit()->lastLevel = -1100; }, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c, &taken] {
      (void)Known();
      cp_SharedStateModify()->RxNac = 0x123;
      cp_SetTxFrequency(kKitUhfTxHz);
      trk_OperationTestSet(TRK_OP_IDLE);
      trk_HuntTestSet(1, 0);
      trk_SiteChoiceTestEdit()->lastLevel = -850;
      if (c.mod != nullptr) c.mod();
      trk_ChannelRequestTestReset();
      L().clear();
      trk_HuntEvaluateSite();
      Strings calls = L();
      if (Requested() != 0xFF) calls.push_back("request " + std::to_string(Requested()));
      EXPECT_EQ(calls, c.calls);
      // (Acquisition marks the entry acquired; an entry in a trial state, 2,
      // takes no mark.)
      if (c.calls != taken) { EXPECT_EQ(trk_GetEntryMark(KitEntry()), c.mark); }
      trk_EntryTuningTestEdit()->tuning = 0;
      cp_ChannelSweepTestStateSet(0);
      Override(false);
      trk_StopSupervision();
    });
  }
}

// The return to the control channel: the current entry's pair tuned, the
// tune's completion the return's one pending completion.
TEST_F(HuntStateTest, ReturnToTheControlChannel) {
  struct Case {
    const char* what;
    uint32_t state;
    bool site_known;
    bool override;
    bool on_entry;     // tuned to the entry's frequencies already
    bool tune_refused;  // the entry's frequencies outside the band
    uint32_t answer;
    Strings calls;
  };
  const Case cases[] = {
      {"on the control channel", 2, true, false, false, false, 1, {}},
      {"from traffic", 4, true, false, false, false, 1, {"request 2"}},
      {"refused tune", 4, true, false, false, true, 0, {"trk_HuntControlChannelLost"}},
      {"no site, override", 4, false, true, false, false, 1, {}},
      {"no site, already there", 4, false, false, true, false, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      (void)Known();
      if (!c.site_known) trk_SiteClear();
      if (c.tune_refused) trk_IdenStore(kKitPlan, 1, kKitSystem, kKitWacn);  // 851 MHz: outside the band
      cp_SetRxFrequency(kKitUhfRxHz);
      cp_SetTxFrequency(c.on_entry ? kKitUhfTxHz : 0);
      Override(c.override);
      p25_LinkOverrideTestEdit()->config.fixed = 0;  // following grants: a return is allowed
      trk_NetworkTuningReset();  // no tune of the previous case pending
      trk_ChannelRequestTestReset();
      trk_HuntTestSet(c.state, 0);
      L().clear();
      EXPECT_EQ(trk_ReturnToControlChannel(0x37, nullptr), c.answer);
      Strings calls = L();
      if (Requested() != 0xFF) calls.push_back("request " + std::to_string(Requested()));
      EXPECT_EQ(calls, c.calls);
      EXPECT_EQ(trk_TuningPending(), c.calls == Strings{"request 2"});
      Override(false);
    });
  }
  EXPECT_TRUE(tk::Logged(TRK_LOG_RETURN_ON_CONTROL));
  Cp([] {
    // The override holds the radio on a control channel (not following
    // grants): no return.
    (void)Known();
    Override(true);
    p25_LinkOverrideTestEdit()->config.control = 1;
    trk_HuntTestSet(4, 0);
    EXPECT_EQ(trk_ReturnToControlChannel(0x37, nullptr), 0u);
    Override(false);
    cp_SharedStateModify()->NetworkType = 0;
    EXPECT_EQ(trk_ReturnToControlChannel(0x37, nullptr), 0u);
  });
}

TEST_F(HuntStateTest, SiteReportGoldenBytesAndOnlyAfter999Ms) {
  Cp([] {
    (void)Known();
    cp_SharedStateModify()->RxNac = 0x123;
    cp_SetTxFrequency(kKitUhfTxHz);
    trk_SiteChoiceTestEdit()->lastLevel = -850;
    trk_HuntEvaluateSite();
  });
  tk::RunFor(10);
  ASSERT_EQ(g_rankings, 1u);
  ASSERT_EQ(g_ranking.size(), TRK_SITE_RANKING_BYTES - 8);
  const uint8_t node = g_ranking[0];
  const uint8_t port = g_ranking[1];
  std::vector<uint8_t> found = {node, port, node, port, 0, 1, 0, 0, 0, 3, 0, 2, 0xFC, 0xAE};
  found.resize(TRK_SITE_RANKING_BYTES - 8);
  EXPECT_EQ(g_ranking, found);
  tk::RunFor(890);  // 900 ms after the first: none
  Cp([] { trk_HuntEvaluateSite(); });
  tk::RunFor(10);
  EXPECT_EQ(g_rankings, 1u);
  tk::RunFor(100);
  Cp([] { trk_HuntEvaluateSite(); });
  tk::RunFor(10);
  EXPECT_EQ(g_rankings, 2u);
  Cp([] { trk_SendSiteLostReport(); });
  tk::RunFor(10);
  std::vector<uint8_t> lost = {node, port, node, port, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  lost.resize(TRK_SITE_RANKING_BYTES - 8);
  EXPECT_EQ(g_ranking, lost);
  // In the background operation no report.
  tk::RunFor(1000);
  Cp([] {
    trk_OperationTestSet(TRK_OP_BACKGROUND);
    trk_HuntEvaluateSite();
  });
  tk::RunFor(10);
  EXPECT_EQ(g_rankings, 3u);
}

}  // namespace
