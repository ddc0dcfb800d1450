// Accessory trunked call client and TSBK relay with a fake grant stream:
// the test plays the activity arbiter and the request queue, and feeds the
// relay trunking events and the accessory's messages 16, 17 and 25.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "core/heap.h"
#include "packet_data/accessory/acc_attach.h"
#include "packet_data/accessory/acc_trunk_client.h"
#include "packet_data/accessory/acc_tsbk_relay.h"
#include "packet_data/accessory/acc_units.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/doubles/trunking/traffic_client_taps.h"
#include "tests/packet_data/acc_fixture.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_machine.h"
#include "trunking/report_hooks.h"
#include "trunking/trk_traffic_clients.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace acc_trunk_test {

struct TrunkQueued {
  std::vector<uint8_t> octets;
  uint32_t handle;
  uint32_t priority;
};
std::vector<TrunkQueued> g_trunk_queued;
std::vector<std::string> g_trunk_arbiter;
ArbiterClient* g_trunk_client;

constexpr uint32_t kCaller = 0x000010;
constexpr uint32_t kSecondCaller = 0x000020;
constexpr uint16_t kGroup = 0x0505;

tk::Bytes Tsbk(uint32_t unit, std::vector<uint8_t> octets, uint8_t flag) {
  tk::Bytes b = acc_fixture::Be32(unit);
  octets.resize(PD_ACC_TSBK_OCTETS, 0);
  b.insert(b.end(), octets.begin(), octets.end());
  b.push_back(flag);
  b.push_back(0);
  return b;
}

class AccTrunkTest : public acc_fixture::AccTest {
 protected:
  void SetUp() override {
    acc_fixture::AccTest::SetUp();
    g_trunk_queued.clear();
    g_trunk_arbiter.clear();
    g_trunk_client = nullptr;
    call_ArbiterTestTap(
        [](const std::string& call, ArbiterClient* c) {
          g_trunk_arbiter.push_back(call);
          if (c != nullptr) g_trunk_client = c;
        },
        true);
    trk_IspSetQueueTap([](const IspRequest* r, uint32_t h, IspDoneFn) {
      std::vector<uint8_t> o;
      for (uint32_t i = 0; i < r->length && i < PD_ACC_TSBK_OCTETS; ++i) o.push_back(static_cast<uint8_t>(r->words[i]));
      g_trunk_queued.push_back({o, h, r->arbPriority});
    });
    trk_IspSetCancelTap([](uint32_t) {});
  }
  void TearDown() override {
    call_ArbiterTestTap(nullptr, false);
    trk_IspSetQueueTap(nullptr);
    trk_IspSetCancelTap(nullptr);
    acc_fixture::AccTest::TearDown();
  }
  // Mode 2, affiliated to kGroup, the client started by message 24.
  void Mode2() {
    Plug(false);
    LinkUp();
    Init();
    trk_RegistrationTestEdit()->affiliatedGroup = kGroup;
    OnCp([] {
      trk_ClientInit();
      pd_AccAttachInit();
    });
    Send(ACC_MSG_CLIENT_START, {});
    ASSERT_EQ(State(), uint32_t{ACC_CALL_IDLE});
    peer_.messages().clear();
    g_trunk_arbiter.clear();
  }
  static uint32_t State() { return pd_AccTrunkView().state; }
  static void Granted() {
    ASSERT_NE(g_trunk_client, nullptr);
    g_trunk_client->granted(g_trunk_client->tag);
    tk::RunFor(10);
  }
  static void Answer(uint32_t type) {
    static uint32_t t;
    t = type;
    OnCp([] {
      const uint16_t ch[2] = {1, 0x123};
      pd_AccTrunkGrantEvent(ch, kCaller, kGroup, t, 0);
    });
  }
  // A group voice request of a unit, relayed from message 17.
  void UnitCall(uint32_t unit) { Send(ACC_MSG_TSBK_B, Tsbk(unit, {0x00, 0x00, 0, 0, 0, 0x05, 0x05}, 1)); }
  std::vector<tk::Bytes> ToAccessory(uint8_t type) {
    std::vector<tk::Bytes> out;
    for (const auto& m : peer_.messages())
      if (m.type == type) out.push_back(m.payload);
    return out;
  }
};

TEST(AccTsbkDeny, TemplateGolden) {
  uint8_t o[PD_ACC_TSBK_OCTETS];
  pd_AccDenyEncode(0x123456, 0x28, o);
  EXPECT_EQ(std::vector<uint8_t>(o, o + sizeof o),
            (std::vector<uint8_t>{0x27, 0x00, 0x28, 0x53, 0, 0, 0, 0x12, 0x34, 0x56}));
}

TEST_F(AccTrunkTest, OwnRequestAtPriority25QueuedAcknowledgedThenTimedOut) {
  Mode2();
  UnitCall(kCaller);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_ACCESS_WAIT});
  EXPECT_EQ(pd_AccTsbkView().pendingCaller, kCaller);
  EXPECT_EQ(g_trunk_arbiter.back(), "call_ArbiterRequest 25");
  EXPECT_EQ(ToAccessory(ACC_MSG_ACK), (std::vector<tk::Bytes>{{0, 0, 0, 0x10, 0, 0, 0, 0}})) << "flag 1: 18 sent";
  Granted();
  EXPECT_EQ(State(), uint32_t{ACC_CALL_REQUEST_SENT});
  ASSERT_EQ(g_trunk_queued.size(), 1u);
  EXPECT_EQ(g_trunk_queued[0].octets[0], 0x00);
  EXPECT_EQ(g_trunk_queued[0].priority, 0u) << "the client holds the arbiter itself";
  Answer(PD_ACC_ANSWER_QUEUED);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_QUEUED});
  EXPECT_EQ(pd_AccTrunkView().timerRunning, trk_GetNetworkResponseWaitMs() != 0) << "no timer for a 0 wait";
  Answer(PD_ACC_ANSWER_ACKNOWLEDGED);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_ACKNOWLEDGED});
  EXPECT_TRUE(pd_AccTrunkView().timerRunning);
  tk::RunFor(5'900);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_ACKNOWLEDGED});
  tk::RunFor(200);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_IDLE}) << "the 6000 ms wait ran out: the call ends";
  EXPECT_EQ(pd_AccTsbkView().pendingCaller, 0u);
}

TEST_F(AccTrunkTest, StopDuringAQueuedCallEndsThenStops) {
  Mode2();
  UnitCall(kCaller);
  Granted();
  Answer(PD_ACC_ANSWER_QUEUED);
  Send(ACC_MSG_CLIENT_STOP, {});
  EXPECT_EQ(State(), uint32_t{ACC_CALL_OFF});
  EXPECT_EQ(pd_AccTrunkView().stopPending, 0u);
  EXPECT_FALSE(pd_AccTrunkView().timerRunning);
  EXPECT_EQ(pd_AccTsbkView().enabled, 0u) << "the relay's events off";
}

TEST_F(AccTrunkTest, SecondUnitWhileAcknowledgedIsRefusedAndDenied) {
  Mode2();
  UnitCall(kCaller);
  Granted();
  Answer(PD_ACC_ANSWER_ACKNOWLEDGED);
  ASSERT_EQ(State(), uint32_t{ACC_CALL_ACKNOWLEDGED});
  peer_.messages().clear();
  UnitCall(kSecondCaller);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_ACKNOWLEDGED});
  const auto deny = ToAccessory(ACC_MSG_TSBK_A);
  ASSERT_EQ(deny.size(), 1u);
  EXPECT_EQ(deny[0], Tsbk(0, {0x27, 0x00, 0x00, 0x53, 0, 0, 0, 0x00, 0x00, 0x20}, 0));
  // The same unit again: its request is sent again.
  UnitCall(kCaller);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_REQUEST_SENT});
  EXPECT_EQ(g_trunk_queued.size(), 2u);
  Answer(PD_ACC_ANSWER_DENIED);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_IDLE});
}

TEST_F(AccTrunkTest, GrantsForTheOwnAddressIgnoredWithATargetAtPriority10) {
  Mode2();
  trk_RegistrationTestEdit()->registeredUnit = 0x4444;
  AccGrant g = {1, 0x123, 1, 0x4444, 0x0606};
  uint8_t b[PD_ACC_GRANT_BYTES];
  pd_AccGrantEncode(g, b);
  Send(ACC_MSG_CLIENT_REPORT, tk::Bytes(b, b + sizeof b));
  EXPECT_EQ(State(), uint32_t{ACC_CALL_IDLE}) << "the radio's own working address";
  g.unit = 0x77;
  g.group = kGroup;
  pd_AccGrantEncode(g, b);
  Send(ACC_MSG_CLIENT_REPORT, tk::Bytes(b, b + sizeof b));
  EXPECT_EQ(State(), uint32_t{ACC_CALL_IDLE}) << "a target that is the radio's own affiliated group";
  g.group = 0x0606;
  pd_AccGrantEncode(g, b);
  Send(ACC_MSG_CLIENT_REPORT, tk::Bytes(b, b + sizeof b));
  EXPECT_EQ(State(), uint32_t{ACC_CALL_ACCESS_WAIT});
  EXPECT_EQ(g_trunk_arbiter.back(), "call_ArbiterRequest 10");
  // Granted: the channel is asked of the traffic clients, which refuse the
  // move on this radio (no trunked channel); that status ends the call.
  Granted();
  EXPECT_EQ(pd_AccTrunkView().hasTarget, 1u);
  EXPECT_EQ(pd_AccTrunkView().channelNumber, 0x123u);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_IDLE});
  EXPECT_EQ(g_trunk_arbiter.back(), "call_ArbiterRelease");
}

// The channel states 6, 7 and 8 with the traffic clients' events (the test
// sees the client's requests and controls and calls its operations).
std::vector<TrafficControl> g_controls;

TEST_F(AccTrunkTest, ChannelRequestedOnChannelAndReleasingCells) {
  Mode2();
  g_controls.clear();
  trk_ClientRequestTap([](const TrafficRequest*) {});
  trk_ClientControlTap([](const TrafficControl* c) { g_controls.push_back(*c); });
  const uint8_t slot = pd_AccTrunkView().clientSlot;
  ASSERT_LT(slot, TRK_TRAFFIC_CLIENTS);
  auto status = [](uint32_t klass) {
    static uint32_t k;
    k = klass;
    OnCp([] {
      const TrafficStatus st = {k, 0, 0};
      trk_ClientView().ops[pd_AccTrunkView().clientSlot]->status(&st);
    });
  };
  auto ended = [] {
    OnCp([] {
      const uint8_t released = 1;
      trk_ClientView().ops[pd_AccTrunkView().clientSlot]->ended(&released);
    });
  };
  auto grant = [this] {
    const AccGrant g = {1, 0x123, 0, 0x77, 0};  // no target: the unit's own call
    uint8_t b[PD_ACC_GRANT_BYTES];
    pd_AccGrantEncode(g, b);
    Send(ACC_MSG_CLIENT_REPORT, tk::Bytes(b, b + sizeof b));
    Granted();
  };
  grant();
  ASSERT_EQ(State(), uint32_t{ACC_CALL_CHANNEL_REQUESTED});
  EXPECT_EQ(g_trunk_arbiter.back(), "call_ArbiterRequest 25");
  status(1);  // 6, refused: end
  EXPECT_EQ(State(), uint32_t{ACC_CALL_IDLE});
  grant();
  status(0);  // 6, reached: on channel
  EXPECT_EQ(State(), uint32_t{ACC_CALL_ON_CHANNEL});
  RunOnTask(TASK_CP, [] { trk_PostReport(5); });  // trunking reports 5
  tk::RunFor(10);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_RELEASING}) << "report event 5 without a target releases";
  ASSERT_EQ(g_controls.size(), 1u);
  EXPECT_EQ(g_controls[0].slot, slot);
  status(0);  // 8: released again
  EXPECT_EQ(State(), uint32_t{ACC_CALL_RELEASING});
  EXPECT_EQ(g_controls.size(), 2u);
  ended();  // 8, nothing held: end
  EXPECT_EQ(State(), uint32_t{ACC_CALL_IDLE});
  // On the channel, a unit's request is held and the client released; the
  // channel's end then asks access again for it.
  grant();
  status(0);
  UnitCall(kCaller);
  EXPECT_EQ(State(), uint32_t{ACC_CALL_RELEASING});
  EXPECT_TRUE(pd_AccTrunkView().held);
  ended();
  EXPECT_EQ(State(), uint32_t{ACC_CALL_ACCESS_WAIT});
  // A stop while on the channel: pending, released, and stopped at the end.
  Granted();
  Answer(PD_ACC_ANSWER_DENIED);
  grant();
  status(0);
  Send(ACC_MSG_CLIENT_STOP, {});
  EXPECT_EQ(State(), uint32_t{ACC_CALL_RELEASING});
  EXPECT_EQ(pd_AccTrunkView().stopPending, 1u);
  ended();
  EXPECT_EQ(State(), uint32_t{ACC_CALL_OFF});
  trk_ClientRequestTap(nullptr);
  trk_ClientControlTap(nullptr);
}

// Losing the access on the channel (requested or reached) releases the
// client (-> 8); the client's result (8 bytes) ends only a releasing call.
TEST_F(AccTrunkTest, LostOnTheChannelAndTheResultOutsideReleasing) {
  Mode2();
  g_controls.clear();
  trk_ClientRequestTap([](const TrafficRequest*) {});
  trk_ClientControlTap([](const TrafficControl* c) { g_controls.push_back(*c); });
  auto on_client = [](void (*job)(const TrafficClientOps*)) {
    static void (*j)(const TrafficClientOps*);
    j = job;
    OnCp([] { j(trk_ClientView().ops[pd_AccTrunkView().clientSlot]); });
  };
  enum Ev { kLost, kResult };
  struct Cell {
    bool reach;  // the channel reached (7), else requested (6)
    Ev ev;
    uint32_t to;
    size_t controls;  // release controls sent
  };
  const std::vector<Cell> cells = {
      {false, kLost, ACC_CALL_RELEASING, 1},
      {true, kLost, ACC_CALL_RELEASING, 1},
      {false, kResult, ACC_CALL_CHANNEL_REQUESTED, 0},
      {true, kResult, ACC_CALL_ON_CHANNEL, 0},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::to_string(c.reach) + " event " + std::to_string(c.ev));
    const AccGrant g = {1, 0x123, 0, 0x77, 0};
    uint8_t b[PD_ACC_GRANT_BYTES];
    pd_AccGrantEncode(g, b);
    Send(ACC_MSG_CLIENT_REPORT, tk::Bytes(b, b + sizeof b));
    Granted();
    ASSERT_EQ(State(), uint32_t{ACC_CALL_CHANNEL_REQUESTED});
    if (c.reach) {
      on_client([](const TrafficClientOps* ops) {
        const TrafficStatus st = {0, 0, 0};
        ops->status(&st);
      });
      tk::RunFor(10);
      ASSERT_EQ(State(), uint32_t{ACC_CALL_ON_CHANNEL});
    }
    g_controls.clear();
    if (c.ev == kLost) {
      g_trunk_client->preempt(g_trunk_client->tag);
    } else {
      on_client([](const TrafficClientOps* ops) {
        const TrafficResult r = {0, 0};
        ops->result(&r);
      });
    }
    tk::RunFor(10);
    EXPECT_EQ(State(), c.to);
    EXPECT_EQ(g_controls.size(), c.controls);
    // Back to idle for the next cell: a releasing call ends at its result,
    // a requested channel at its refusal, a reached one at its end.
    if (State() == ACC_CALL_RELEASING) {
      on_client([](const TrafficClientOps* ops) {
        const TrafficResult r = {0, 0};
        ops->result(&r);
      });
    } else if (State() == ACC_CALL_CHANNEL_REQUESTED) {
      on_client([](const TrafficClientOps* ops) {
        const TrafficStatus st = {1, 0, 0};
        ops->status(&st);
      });
    } else {
      on_client([](const TrafficClientOps* ops) {
        const uint8_t released = 1;
        ops->ended(&released);
      });
    }
    tk::RunFor(10);
    ASSERT_EQ(State(), uint32_t{ACC_CALL_IDLE});
  }
  trk_ClientRequestTap(nullptr);
  trk_ClientControlTap(nullptr);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// Mode 2, outbound from the air: by opcode x unit presence x affiliation.
TEST_F(AccTrunkTest, Mode2ForwardingTable) {
  Mode2();
  trk_RegistrationTestEdit()->registeredUnit = 0x4444;
  // The accessory's unit kCaller, affiliated (state 3) to group 0x0707.
  Send(ACC_MSG_UNIT_ENTRY, {0, 0, 0, 0x10, 0x07, 0x07, 0, 0, 0, 0, 0, 3});
  ASSERT_TRUE(pd_AccUnitExists(kCaller));
  struct Case {
    const char* name;
    std::vector<uint8_t> octets;
    bool affiliated;
    bool forwarded;
  };
  const std::vector<Case> cases = {
      {"0x18 table unit", {0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}, true, true},
      {"0x18 table unit, not affiliated", {0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}, false, false},
      {"0x18 other unit", {0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0x20}, true, false},
      {"0x00 grant to a table unit", {0x00, 0, 0, 0x10, 0x01, 0x07, 0x07, 0, 0, 0x10}, true, true},
      {"0x00 grant, active group, other unit", {0x00, 0, 0, 0x10, 0x01, 0x07, 0x07, 0, 0, 0x20}, true, true},
      {"0x00 grant, active group, own address", {0x00, 0, 0, 0x10, 0x01, 0x07, 0x07, 0, 0x44, 0x44}, true, false},
      {"0x00 grant, other group", {0x00, 0, 0, 0x10, 0x01, 0x08, 0x08, 0, 0, 0x20}, true, false},
      {"0x02 update, active group", {0x02, 0, 0x10, 0x01, 0x07, 0x07, 0x10, 0x02, 0x09, 0x09}, true, true},
      {"0x02 update, other groups", {0x02, 0, 0x10, 0x01, 0x08, 0x08, 0x10, 0x02, 0x09, 0x09}, true, false},
      {"0x27 deny of an affiliation, other unit", {0x27, 0, 0x28, 0x53, 0, 0, 0, 0, 0, 0x20}, true, true},
      {"0x20 ack of an affiliation, other unit", {0x20, 0, 0x28, 0, 0, 0, 0, 0, 0, 0x20}, true, false},
      {"0x20 ack of a call, table unit", {0x20, 0, 0x00, 0, 0, 0, 0, 0, 0, 0x10}, true, true},
      {"0x2C registration of a table unit", {0x2C, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}, true, true},
      {"0x2F table unit", {0x2F, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}, true, true},
      {"0x3F never", {0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}, true, false},
  };
  for (const Case& c : cases) {
    trk_RegistrationTestEdit()->affiliatedGroup = c.affiliated ? kGroup : 0;
    static TrkEvent e;
    e = {};
    trk_EventWrite(&e, TRK_EV_ID, 4, c.octets[0]);
    for (size_t i = 0; i < c.octets.size(); ++i) e.bytes[TRK_EV_RAW + i] = c.octets[i];
    peer_.messages().clear();
    OnCp([] { pd_AccTsbkEventMode2(&e); });
    Run(20);
    EXPECT_EQ(ToAccessory(ACC_MSG_TSBK_A).size(), c.forwarded ? 1u : 0u) << c.name;
  }
}

TEST_F(AccTrunkTest, Mode2RequestsDroppedWhileAGroupCallIsPending) {
  Mode2();
  UnitCall(kCaller);
  ASSERT_EQ(pd_AccTsbkView().pendingCaller, kCaller);
  const uint32_t queued = static_cast<uint32_t>(g_trunk_queued.size());
  Send(ACC_MSG_TSBK_B, Tsbk(kSecondCaller, {0x28, 0x00, 0, 0, 0, 0x05, 0x05}, 0));
  EXPECT_EQ(pd_AccTsbkView().dropped, 1u);
  EXPECT_EQ(g_trunk_queued.size(), queued);
}

class AccTsbkMode3Test : public AccTrunkTest {
 protected:
  void Mode3(uint32_t limit) {
    acc_fixture::Settings s = acc_fixture::DefaultSettings();
    s[PD_ACC_FIELD_UNIT_LIMIT] = limit;
    Plug(true, s);
    LinkUp();
    Init();
    OnCp([] {
      pd_AccReloadForChannel(0);
      pd_AccAttachInit();
    });
    Run(20);
    peer_.messages().clear();
  }
  static void Air(std::vector<uint8_t> octets) {
    static TrkEvent e;
    e = {};
    octets.resize(PD_ACC_TSBK_OCTETS, 0);
    trk_EventWrite(&e, TRK_EV_ID, 4, octets[0] & 0x3F);
    for (size_t i = 0; i < octets.size(); ++i) e.bytes[TRK_EV_RAW + i] = octets[i];
    OnCp([] { pd_AccTsbkEventMode3(&e); });
  }
};

TEST_F(AccTsbkMode3Test, RegistrationBeyondTheLimitRefusedByTheRadio) {
  Mode3(1);
  Air({0xAC, 0, 0, 0, 0, 0x01, 0x23, 0, 0, 0x10});
  Run(40);
  const auto relayed = ToAccessory(ACC_MSG_TSBK_B);
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed[0], Tsbk(kCaller, {0xAC, 0, 0, 0, 0, 0x01, 0x23, 0, 0, 0x10}, 1));
  EXPECT_TRUE(pd_AccUnitExists(kCaller));
  peer_.messages().clear();
  g_trunk_queued.clear();
  Air({0xAC, 0, 0, 0, 0, 0x0A, 0xBC, 0, 0, 0x20});  // the table is full
  Run(40);
  EXPECT_TRUE(ToAccessory(ACC_MSG_TSBK_B).empty()) << "not relayed";
  EXPECT_FALSE(pd_AccUnitExists(kSecondCaller));
  ASSERT_EQ(g_trunk_queued.size(), 1u);
  EXPECT_EQ(g_trunk_queued[0].octets, (std::vector<uint8_t>{0xAC, 0, 0x2A, 0xBC, 0, 0, 0, 0, 0, 0x20}))
      << "the radio's refusing registration response";
}

TEST_F(AccTsbkMode3Test, AffiliationResponseForAUnitThatNeverAskedDropped) {
  Mode3(10);
  Send(ACC_MSG_TSBK_A, Tsbk(0, {0x28, 0, 0, 0, 0, 0x05, 0x05, 0, 0, 0x30}, 0));
  EXPECT_TRUE(g_trunk_queued.empty());
  EXPECT_EQ(pd_AccTsbkView().dropped, 1u);
}

TEST_F(AccTsbkMode3Test, RelayedGrantLeavesWithChannel10Number0) {
  Mode3(10);
  Send(ACC_MSG_TSBK_A, Tsbk(0, {0x00, 0, 0, 0x31, 0x23, 0x05, 0x05, 0, 0, 0x30}, 0));
  ASSERT_EQ(g_trunk_queued.size(), 1u);
  EXPECT_EQ(g_trunk_queued[0].octets, (std::vector<uint8_t>{0x00, 0, 0, 0xA0, 0x00, 0x05, 0x05, 0, 0, 0x30}));
  // The unit is not a table unit: its grant is reported to the accessory (25).
  const auto report = ToAccessory(ACC_MSG_CLIENT_REPORT);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0], (tk::Bytes{0, 3, 1, 0x23, 1, 0, 0, 0, 0, 0, 0, 0x30, 0x05, 0x05, 0, 0}));
}

}  // namespace acc_trunk_test
