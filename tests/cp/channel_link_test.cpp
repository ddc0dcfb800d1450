// The channel link machine: its table, the owner registry, and the switch
// sequences between owners over fake channel modes and a scripted RF fake.
#include <gtest/gtest.h>

#include <cstring>

#include "core/fault_log.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_tx.h"
#include "tests/cp/channel_fixture.h"

using chan::g_calls;
using chan::g_owner;
using chan::g_rf;
using chan::Owner;
using Strings = std::vector<std::string>;

class ChannelLinkTable : public BootedTest {};

TEST_F(ChannelLinkTable, EveryCellIsATransitionOrFatal) {
  // Next state per [state][event]; -1 stops the system with state and event.
  const int want[10][9] = {
      {1, -1, -1, -1, -1, -1, -1, -1, -1}, {-1, 2, 9, -1, -1, -1, -1, -1, -1},  {-1, -1, -1, 3, -1, -1, -1, -1, -1},
      {-1, -1, -1, -1, 4, -1, -1, -1, -1}, {5, -1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, 6, -1, -1, -1},
      {-1, -1, -1, -1, -1, -1, 7, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, 8, -1}, {-1, -1, 9, -1, -1, -1, -1, -1, 1},
      {-1, 0, -1, -1, -1, -1, -1, -1, -1},
  };
  const SmCellDef& def = call_ChannelLinkDef();
  ASSERT_EQ(def.states, 10u);
  ASSERT_EQ(def.events, 9u);
  EXPECT_EQ(def.flags & SM_SWAPPED_CODES, SM_SWAPPED_CODES);
  for (uint32_t s = 0; s < 10; s++) {
    for (uint32_t e = 0; e < 9; e++) {
      SCOPED_TRACE(testing::Message() << "state " << s << " event " << e);
      const int32_t cell = def.cells[s * 9 + e];
      if (want[s][e] >= 0) {
        EXPECT_EQ(cell, want[s][e]);
        continue;
      }
      SmCellMachine m{s, 0, nullptr, 10, nullptr};
      m.self = &m;
      EXPECT_FATAL(sm_CellDispatch(&m, def, e), s, e);
      EXPECT_EQ(m.state, s);
    }
  }
}

TEST_F(ChannelTest, RegistryAnswersByLinkStateTypeAndBusy) {
  iotxrx_RxTxTap(&chan::RfTap);
  static const ChannelOwnerOps kNone{};
  // Not initialised.
  EXPECT_EQ(Register(0, &kNone), 1u);
  Start();
  struct Case {
    uint32_t state;
    uint32_t type;
    uint8_t busy;
    uint32_t want;
  };
  const Case cases[] = {
      {0, 0, 0, 0}, {0, 1, 0, 3}, {0, 2, 0, 3}, {0, 0, 1, 2}, {0, 1, 1, 3}, {1, 0, 0, 1}, {1, 1, 0, 1},
      {1, 2, 1, 1}, {4, 0, 0, 0}, {4, 1, 0, 0}, {4, 2, 0, 0}, {4, 0, 1, 2}, {4, 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " type " << c.type << " busy " << int{c.busy});
    // Mode 0 active through its selection report; its busy flag decides.
    OnCp([&] {
      cp_ChannelModesReset();
      cp_SelectChannelMode(0, &g_owner[0].record, nullptr);
      cp_OnChannelModeEvent(0, CP_MODE_SELECTED, 0);
      chan::g_busy[0] = c.busy;
      PhysChannel& ch = cp_PhysChannel();
      ch.link.state = c.state;
      ch.ops = nullptr;
      ch.record = nullptr;
      ch.previous_ops = nullptr;
      ch.previous_record = nullptr;
    });
    g_owner[0].record = chan::Record(0, 150'000'000);
    g_owner[1].record = chan::Record(0, 150'000'000);
    OnCp([] {
      cp_PhysChannel().previous_ops = &Owner<1>::kOps;
      cp_PhysChannel().previous_record = &g_owner[1].record;
    });
    const uint32_t before = LinkState();
    EXPECT_EQ(Register(c.type, &Owner<0>::kOps), c.want);
    // Accepted: the link left its state at once.
    EXPECT_EQ(LinkState() != before, c.want == 0);
    chan::g_busy[0] = 0;
  }
}

namespace {

// Takes the channel from idle for owner N (type 0) with a record of kind
// `kind`; the fake modes report at once.
template <int N>
void TakeFromIdle(ChannelTest& t, uint32_t kind) {
  g_owner[N].record = chan::Record(kind, 150'000'000 + 12'500 * N);
  ASSERT_EQ(t.Register(0, &Owner<N>::kOps), 0u);
  t.Answer(g_rf.size() - 1);
  const uint32_t mode = kind == 4 ? 0 : kind;
  if (mode == 1) t.Complete(0, CP_MODE_SELECTED);
  if (mode <= 2) t.Complete(mode, CP_MODE_SELECTED);
}

}  // namespace

TEST_F(ChannelTest, TakeFromIdleRequestsTheModesClass) {
  struct Case {
    uint32_t kind;
    uint32_t rf_class;
    Strings calls;
    uint32_t log;  // 0: none
  };
  const Case cases[] = {
      {0, 0, {"A.get_config", "A.prepare", "m0.select", "A.running"}, 0},
      {1, 0, {"A.get_config", "A.prepare", "m0.select", "m1.select", "A.running"}, 0},
      {2, 2, {"A.get_config", "A.prepare", "m2.select", "A.running"}, 0},
      {3, 1, {"A.get_config", "A.prepare", "A.running"}, CALL_LINE_MODE_UNKNOWN},
      {5, 0, {"A.get_config", "A.prepare", "A.running"}, 0},
      {4, 0, {"A.get_config", "A.prepare", "m0.select", "A.running"}, CALL_LINE_KIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    SetUp();
    Start();
    TakeFromIdle<0>(*this, c.kind);
    EXPECT_EQ(States(), (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(g_rf.size(), 1u);
    EXPECT_EQ(g_rf[0].kind, c.rf_class);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(LinkState(), 4u);
    EXPECT_TRUE(cp_IsChannelLinkRunning());
    if (c.log != 0) {
      EXPECT_EQ(tk::LogCount(c.log), 1u);
    }
    EXPECT_EQ(cp_GetActiveChannelMode(), c.kind == 4 ? 0u : c.kind == 3 || c.kind == 5 ? CP_MODE_NONE : c.kind);
    TearDown();
  }
}

TEST_F(ChannelTest, TakeSendsTheRecordsConfigurationsAndTimeout) {
  Start();
  TakeFromIdle<0>(*this, 0);
  const ChannelConfigRecord& r = g_owner[0].record;
  ASSERT_EQ(g_rf.size(), 1u);
  const IotxrxRxTxRecord& q = g_rf[0];
  EXPECT_EQ(q.rx_client, cp_GetRxClientHandle());
  EXPECT_EQ(q.tx_client, cp_GetTxClientHandle());
  EXPECT_EQ(q.rx.frequency, r.rx_frequency);
  EXPECT_EQ(q.rx.bandwidth, 1u);
  EXPECT_EQ(q.rx.filter, 10u);
  EXPECT_EQ(q.rx.spur_flag, 1u);
  EXPECT_EQ(q.rx.front_end_flag, 0u);
  EXPECT_EQ(q.tx.frequency, r.tx_frequency);
  EXPECT_EQ(q.tx.power_row, 3u);
  EXPECT_EQ(q.level, 3u);
  EXPECT_EQ(cp_GetTxLevel(), 3u);
  EXPECT_EQ(cp_GetChannelNumber(), 100u);
  EXPECT_EQ(cp_GetTxParam(), 0x77u);
  EXPECT_EQ(cp_TxTimeoutView().enabled, 1u);
  EXPECT_EQ(cp_TxTimeoutView().timeout_s, 60u);
  EXPECT_EQ(cp_TxTimeoutView().interval_s, 9u);
  EXPECT_EQ(cp_TxTimeoutView().lockout_s, 30u);
}

TEST_F(ChannelTest, ReceiveOnlyRecordClearsTheTimeoutAndKeepsTheLevel) {
  Start();
  OnCp([] { cp_PhysChannel().requested_level = 2; });
  g_owner[0].record = chan::Record(0, 151'000'000, false);
  g_owner[0].record.tx_level = 7;  // not read
  ASSERT_EQ(Register(0, &Owner<0>::kOps), 0u);
  ASSERT_EQ(g_rf.size(), 1u);
  EXPECT_EQ(g_rf[0].tx.frequency, 0u);
  EXPECT_EQ(g_rf[0].level, 2u);
  EXPECT_EQ(cp_GetTxLevel(), 2u);
  EXPECT_EQ(cp_TxTimeoutView().enabled, 0u);
  EXPECT_EQ(cp_TxTimeoutView().timeout_s, 0u);
  EXPECT_EQ(tk::LogCount(CALL_LINE_LEVEL), 0u);
}

TEST_F(ChannelTest, LevelAboveFiveIsLoggedAndTheOldKept) {
  Start();
  OnCp([] { cp_PhysChannel().requested_level = 4; });
  g_owner[0].record = chan::Record(0, 151'000'000);
  g_owner[0].record.tx_level = 6;
  ASSERT_EQ(Register(0, &Owner<0>::kOps), 0u);
  EXPECT_EQ(tk::LogCount(CALL_LINE_LEVEL), 1u);
  EXPECT_EQ(cp_GetTxLevel(), 4u);
  EXPECT_EQ(g_rf.at(0).level, 4u);
}

TEST_F(ChannelTest, SecondTakeHandsTheChannelOver) {
  Start();
  TakeFromIdle<0>(*this, 0);
  (void)States();
  g_calls.clear();
  g_owner[1].record = chan::Record(0, 152'000'000);
  ASSERT_EQ(Register(0, &Owner<1>::kOps), 0u);
  Complete(0, CP_MODE_RELEASED);
  ASSERT_EQ(g_rf.size(), 2u);
  EXPECT_EQ(g_rf[1].rx.frequency, 152'000'000u);
  Answer(1);
  Complete(0, CP_MODE_SELECTED);
  EXPECT_EQ(States(), (std::vector<int>{5, 6, 7, 8, 1, 2, 3, 4}));
  EXPECT_EQ(g_calls, (Strings{"m0.release", "A.handover", "B.defer1", "B.get_config", "B.prepare", "m0.select",
                              "A.release_config", "B.running"}));
  EXPECT_EQ(cp_PhysChannel().previous_ops, &Owner<1>::kOps);
}

TEST_F(ChannelTest, GiveBackResetsTheChannelAndReleasesOnlyTheFetchedRecord) {
  Start();
  TakeFromIdle<0>(*this, 0);
  (void)States();
  g_calls.clear();
  ASSERT_EQ(Register(1, &Owner<2>::kOps), 0u);
  Complete(0, CP_MODE_RELEASED);
  ASSERT_EQ(g_rf.size(), 2u);
  EXPECT_EQ(g_rf[1].kind, 0u);
  EXPECT_EQ(g_rf[1].rx.frequency, 0u);
  EXPECT_EQ(g_rf[1].rx.filter, 10u);
  EXPECT_EQ(cp_GetChannelKind(), CP_MODE_NONE);
  Answer(1);
  EXPECT_EQ(States(), (std::vector<int>{5, 6, 7, 8, 9, 0}));
  // The give-back owner handed out no record: no running, no release.
  EXPECT_EQ(g_calls, (Strings{"m0.release", "A.handover", "A.release_config"}));
  EXPECT_TRUE(cp_IsChannelLinkIdle());
  // A new take runs as from a fresh start.
  g_calls.clear();
  TakeFromIdle<1>(*this, 0);
  EXPECT_EQ(g_calls, (Strings{"B.get_config", "B.prepare", "m0.select", "B.running"}));
}

TEST_F(ChannelTest, HandOverBetweenClassZeroModesSkipsTheRf) {
  Start();
  TakeFromIdle<0>(*this, 0);
  (void)States();
  g_calls.clear();
  g_owner[2].record = ChannelConfigRecord{};
  g_owner[2].record.kind = 1;
  ASSERT_EQ(Register(2, &Owner<2>::kOps), 0u);
  Complete(0, CP_MODE_RELEASED);
  Complete(0, CP_MODE_SELECTED);
  Complete(1, CP_MODE_SELECTED);
  EXPECT_EQ(States(), (std::vector<int>{5, 6, 7, 8, 1, 2, 3, 4}));
  EXPECT_EQ(g_rf.size(), 1u);
  EXPECT_EQ(g_calls, (Strings{"m0.release", "C.defer0", "C.get_config", "C.prepare", "m0.select", "m1.select",
                              "C.running", "C.release_config"}));
  ChannelConfigRecord want = g_owner[0].record;
  want.kind = 1;
  EXPECT_EQ(std::memcmp(&want, &g_owner[2].record, sizeof want), 0);
  EXPECT_EQ(cp_PhysChannel().previous_ops, &Owner<0>::kOps);
  EXPECT_EQ(cp_GetActiveChannelMode(), 1u);
}

TEST_F(ChannelTest, OwnerStepsThatWaitOrAreMissing) {
  // No handover slot: 6 -> 7 at once; a deferred handover waits for done.
  Start();
  g_owner[0].record = chan::Record(5, 150'000'000);
  ASSERT_EQ(Register(0, &Owner<0>::kNoHandover), 0u);
  Answer(0);
  g_owner[1].record = chan::Record(5, 150'000'000);
  g_owner[1].handover_answer = 0;
  (void)States();
  g_calls.clear();
  // Mode none: the stop answers 2, logged, event 5 at once.
  ASSERT_EQ(Register(0, &Owner<1>::kOps), 0u);
  EXPECT_EQ(tk::LogCount(CALL_LINE_MODE_STOP), 1u);
  EXPECT_EQ(States(), (std::vector<int>{5, 6, 7, 8, 1}));
  EXPECT_EQ(g_calls, (Strings{"B.defer1", "B.get_config"}));
  Answer(1);
  (void)States();
  g_calls.clear();
  // B has a handover that completes later; C's confirm waits for idle.
  g_owner[2].record = chan::Record(5, 150'000'000);
  g_owner[2].defer_answer = 1;
  uint32_t state_after = 99;
  OnCp([&] {
    cp_RegisterChannelOwner(0, &Owner<2>::kOps);
    state_after = LinkState();
  });
  EXPECT_EQ(state_after, 6u);
  ASSERT_NE(g_owner[1].handover_done, nullptr);
  OnCp([&] {
    g_owner[1].handover_done();
    state_after = LinkState();
  });
  EXPECT_EQ(state_after, 6u);  // posted
  tk::RunFor(50);
  EXPECT_EQ(States(), (std::vector<int>{5, 6, 7, 8, 1}));
  EXPECT_EQ(g_calls, (Strings{"B.handover", "C.defer1", "C.get_config"}));
}

TEST_F(ChannelTest, ConfirmZeroDispatchesAtOnce) {
  Start();
  g_owner[0].record = chan::Record(5, 150'000'000);
  ASSERT_EQ(Register(0, &Owner<0>::kOps), 0u);
  Answer(0);
  g_owner[1].record = chan::Record(5, 150'000'000);
  uint32_t state_after = 99;
  OnCp([&] {
    cp_RegisterChannelOwner(0, &Owner<1>::kOps);
    state_after = LinkState();
  });
  EXPECT_EQ(state_after, 1u);
}

TEST_F(ChannelTest, RefusedStartOrLeaveStopsTheSystem) {
  Start();
  g_owner[0].record = chan::Record(0, 150'000'000);
  ASSERT_EQ(Register(0, &Owner<0>::kOps), 0u);
  // A selection in progress: the new mode may not start.
  OnCp([] { cp_SelectChannelMode(2, &g_owner[0].record, nullptr); });
  EXPECT_FATAL(Answer(0), 0, 0);
  EXPECT_EQ(tk::LogCount(CALL_LINE_MODE_START), 1u);
}

TEST_F(ChannelTest, OldModeInWorkMayNotBeLeft) {
  Start();
  TakeFromIdle<0>(*this, 2);
  g_owner[0].handover_answer = 0;
  g_owner[1].record = chan::Record(2, 150'000'000);
  ASSERT_EQ(Register(0, &Owner<1>::kOps), 0u);
  Complete(2, CP_MODE_RELEASED);
  ASSERT_EQ(LinkState(), 6u);
  // A selection started while the old owner stops.
  OnCp([] { cp_SelectChannelMode(2, &g_owner[1].record, nullptr); });
  EXPECT_FATAL(OnCp([] { g_owner[0].handover_done(); }), 2, 0);
  EXPECT_EQ(tk::LogCount(CALL_LINE_MODE_LEAVE), 1u);
}

TEST_F(ChannelTest, TakeOverTheRealRfControl) {
  Start(false);
  const uint32_t hz = iotxrx_GetRangeLow() + 1'000'000;
  g_owner[0].record = chan::Record(1, hz);
  ASSERT_EQ(Register(0, &Owner<0>::kOps), 0u);
  ASSERT_EQ(tk::RunUntil([] { return g_calls.size() >= 3; }, 2'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_calls, (Strings{"A.get_config", "A.prepare", "m0.select"}));
  Complete(0, CP_MODE_SELECTED);
  EXPECT_EQ(g_calls.back(), "m1.select");
  Complete(1, CP_MODE_SELECTED);
  EXPECT_EQ(g_calls.back(), "A.running");
  EXPECT_EQ(LinkState(), 4u);
  tk::RunFor(50);
  EXPECT_EQ(iotxrx_GetRxFrequency(cp_GetRxClientHandle()), hz);
  EXPECT_EQ(iotxrx_GetTxFrequency(cp_GetTxClientHandle()), hz + 5'000'000);
}

namespace {

// Owner A whose running call asks for the channel for owner B at once, as a
// tuning completion that starts a measurement does.
void RunningAsksForB(ChannelConfigRecord* r) {
  Owner<0>::Running(r);
  EXPECT_EQ(cp_RegisterChannelOwner(0, &Owner<1>::kOps), 0u);
}
constexpr ChannelOwnerOps kAsksAgain{&Owner<0>::Defer, &Owner<0>::Get,      &Owner<0>::Prepare,
                                     &RunningAsksForB, &Owner<0>::Handover, &Owner<0>::Release};

}  // namespace

// Regression: the owned state cleared its client after the running call, so
// the client registered from inside it was gone when its configure step ran
// (a fatal stop with state 1).
TEST_F(ChannelTest, OwnerRegisteredFromTheRunningCallIsConfigured) {
  Start();
  g_owner[0].record = chan::Record(5, 150'000'000);
  g_owner[1].record = chan::Record(5, 152'000'000);
  ASSERT_EQ(Register(0, &kAsksAgain), 0u);
  Answer(0);
  EXPECT_EQ(States(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 1}));
  ASSERT_EQ(g_rf.size(), 2u);
  EXPECT_EQ(g_rf[1].rx.frequency, 152'000'000u);
  Answer(1);
  EXPECT_EQ(States(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(g_calls, (Strings{"A.get_config", "A.prepare", "A.running", "A.handover", "B.defer1", "B.get_config",
                              "B.prepare", "A.release_config", "B.running"}));
  EXPECT_EQ(cp_PhysChannel().previous_ops, &Owner<1>::kOps);
  EXPECT_EQ(LinkState(), 4u);
}
