// The radio unit monitor on a booted radio and its virtual clock: the
// individual and group commands from the acknowledgement to the finish (the
// hooks, notices and talkgroup changes in order, with their times), the
// commands acknowledged and ignored, the arbiter's replies and its queued
// service requests, the deferred call-backs, and the own request's octets
// and results.
//
// The radio: P25 network 1 (unit 0x000123), the selected talkgroup 5; the
// "trunked" cases make the current network type 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "calls/arbiter/activity_arbiter.h"
#include "cp/channel/tx_timeout.h"
#include "drivers/radio_inhibit.h"
#include "keymgmt/kmm_keys_test.h"
#include "pers/pers_task_services.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/trunking/crypto_tap.h"
#include "tests/trunking/unit_event_kit.h"
#include "trunking/cfg_network.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_records.h"
#include "trunking/selected_group.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"
#include "trunking/activity_links.h"
#include "trunking/scan_queries.h"
#include "trunking/unit_monitor.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace unit_monitor_test {

constexpr uint32_t kRadio = 0x000123;
constexpr uint32_t kPeer = 0x000456;
constexpr uint16_t kGroup = 5;
constexpr uint16_t kCommanded = 9;
using Rows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;

using unit_event_kit::Ev;
using unit_event_kit::Queued;
using unit_event_kit::QueueTap;
std::vector<Queued>& g_queued = unit_event_kit::QueuedRequests();
std::vector<uint32_t> g_own_results;

// From kPeer to the radio: time (s), multiplier, announce.
Ev Command(uint8_t seconds, uint8_t multiplier = 0, uint8_t announce = 0) {
  return std::move(Ev(29).Put32(8, kRadio).Put32(36, kPeer).Put8(40, seconds).Put8(41, multiplier).Put8(42, announce));
}
// A group command of the variant form (acknowledged as 30).
Ev GroupCommand(uint16_t group, uint8_t seconds = 5) {
  return std::move(Command(seconds).Put32(0, 30).Put8(68, 1).Put16(72, group));
}

class UnitMonitorTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    Radio({});
  }
  void TearDown() override {
    call_ArbiterTestTap(nullptr, false);
    trk_IspSetQueueTap(nullptr);
    trk_IspSetCancelTap(nullptr);
    kmm_KeysTestEmptyRecords();
    CryptoTapOff();
    CallsTest::TearDown();
  }

  // The codeplug with these rows, network 1 current (of type 3 when
  // trunked), the monitor fresh and subscribed, every stand-in's call in L().
  void Radio(const Rows& rows, bool trunked = false) {
    Rows all = {{{0x1155B, 1}, 7}};
    for (const auto& [k, v] : rows) all[k] = v;
    Plug(all);
    g_queued.clear();
    g_own_results.clear();
    trk_IspSetQueueTap(QueueTap);
    trk_IspSetCancelTap([](uint32_t handle) { L().push_back("cancel " + std::to_string(handle)); });
    trk_SelectedGroupTestSetSgid({kGroup, 0, 0});
    OnPers([trunked] {
      // A monitor of an earlier case finishes (its timers deleted, its
      // handler disabled) before the module is forgotten.
      if (trk_IsRadioUnitMonitorActive()) {
        trk_RadioUnitMonitorTestSet({RUM_RESTORING, 0, 1, 0, 0});
        trk_RadioUnitMonitorTestMainTimer();
      }
      trk_RadioUnitMonitorTestReset();
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkIndex = 1;
      c->networkType = trunked ? 3 : cfg_GetNetworkType(1);
      c->ownSuid = {kRadio, 0, 0};
      io_SetInhibitState(IO_INHIBIT_NORMAL, 2);
      trk_RadioUnitMonitorUpdate();
    });
    CryptoTapIntoStandins();
    CryptoGroupRecord().log = &L();
    // The monitor's transmitter requests to the activity arbiter.
    call_ArbiterTestTap(
        [](const std::string& call, ArbiterClient*) {
          if (call.rfind("call_ArbiterRequestService", 0) == 0) L().push_back(call);
        },
        false);
    L().clear();
    Bodies().clear();
  }
  static void Publish(const Ev& ev) {
    OnPers([&ev] { trk_OnRadioUnitMonitorCommand(&ev.e); });
  }
  static void Complete(const Queued& q, uint32_t status) {
    const IspResult r = {q.handle, status};
    const IspDoneFn done = q.done;
    OnPers([r, done] { done(&r); });
  }
  static RumTestView V() { return trk_RadioUnitMonitorTestView(); }
  static uint16_t SelectedGroup() {
    uint16_t g = 0;
    RunOnTask(TASK_PERS, [&g] { g = trk_GetSelectedGroupId(); });
    return g;
  }
  // The 0x1C0B words {a, b, c} sent.
  static std::vector<std::vector<uint32_t>> Announcements() {
    std::vector<std::vector<uint32_t>> out;
    for (const Bytes& b : Sent(0x1C0B))
      out.push_back({sys_GetBe32(b.data() + 4), sys_GetBe32(b.data() + 8), sys_GetBe32(b.data() + 12)});
    return out;
  }
};

// ---- Individual commands -----------------------------------------------------------------

// The acknowledgement, 400 ms, the hand-off, the commanded time, the finish:
// the steps in order and on time.
TEST_F(UnitMonitorTest, IndividualCommandRunsForItsTime) {
  OnPers([] { trk_ActivityLinksTestArmHook(); });
  Publish(Command(5));
  ASSERT_EQ(g_queued.size(), 1u);
  EXPECT_EQ(g_queued[0].opcode, 0x20);
  EXPECT_EQ(g_queued[0].octets[2], 29) << "service type";
  EXPECT_EQ(g_queued[0].priority, RUM_PRIORITY);
  EXPECT_EQ(g_queued[0].response, 0);
  EXPECT_EQ(V().state, RUM_COMMANDED);
  EXPECT_EQ(V().txTimeMs, 5000u);
  EXPECT_EQ(V().monitorUnit, kPeer);

  Complete(g_queued[0], ISP_STATUS_SENT);
  EXPECT_EQ(V().state, RUM_INDIVIDUAL_SETUP);
  tk::RunFor(385);
  EXPECT_EQ(V().state, RUM_INDIVIDUAL_SETUP);
  tk::RunFor(20);
  EXPECT_EQ(V().state, RUM_TRANSMITTING) << "the hand-off answered 2";
  EXPECT_EQ(cp_TxTimeoutView().suppressed, 1u) << "the monitor's transmission is exempt from the time-out";
  tk::RunFor(4980);
  EXPECT_EQ(V().state, RUM_TRANSMITTING);
  tk::RunFor(30);
  EXPECT_EQ(V().state, RUM_IDLE);
  EXPECT_EQ(cp_TxTimeoutView().suppressed, 0u) << "allowed again at its end";
  // The encryption state's reports that follow the group applied again are
  // its own tests' business.
  Strings calls;
  for (const std::string& c : L())
    if (c.rfind("pers_SysMessage", 0) != 0 && c.rfind("pers_AlertsOnMessage", 0) != 0 &&
        c.rfind("pers_IndexedOpDispatch", 0) != 0)
      calls.push_back(c);
  // Offered to every handler but the monitor's own: nobody takes it, so the
  // transmitter is granted.
  EXPECT_EQ(calls, (Strings{"call_ArbiterRequestServiceExcept 0 " + std::to_string(V().arbiterHandler),
                            "trk_ApplySelectedGroup " + std::to_string(trk_GetSelectedGroupRecord())}));
  EXPECT_EQ(trk_ActivityLinksTestView().pendingLinkHook, nullptr) << "the pending mode reset at the end";
  EXPECT_TRUE(Announcements().empty());
}

// Announced: 0x1C0B {4, 1, 1} at the command and {4, 2, 2} at the finish,
// which waits in 120 ms steps while the arbiter's winner has priority 12.
TEST_F(UnitMonitorTest, AnnouncedMonitorWaitsForTheWinnerToStop) {
  static ArbiterClient client;
  OnPers([] {
    call_ArbiterClientInit(
        &client, [](uint32_t) {}, [](uint32_t) {}, [](uint32_t) {}, 0);
    call_ArbiterRequest(&client, 12);
  });
  Publish(Command(1, 0, 1));
  EXPECT_TRUE(trk_IsRadioUnitMonitorAnnounced());
  Complete(g_queued[0], ISP_STATUS_SENT);
  tk::RunFor(400 + 1000 + 500);
  EXPECT_EQ(V().state, RUM_STOPPING);
  OnPers([] { call_ArbiterRelease(&client); });
  tk::RunFor(130);
  EXPECT_EQ(V().state, RUM_IDLE);
  EXPECT_FALSE(trk_IsRadioUnitMonitorAnnounced());
  EXPECT_EQ(Announcements(), (std::vector<std::vector<uint32_t>>{{4, 1, 1}, {4, 2, 2}}));
  OnPers([] { call_ArbiterClientDone(&client, nullptr); });
}

// Commands acknowledged and otherwise ignored, and the times commanded.
TEST_F(UnitMonitorTest, TransmitTimeAndIgnoredCommands) {
  struct Case {
    const char* name;
    Ev ev;
    bool withKey;
    Rows rows;
    uint8_t service;  // of the acknowledgement
    bool runs;
    uint32_t txTimeMs;
    uint16_t keyRef;
  };
  const Case cases[] = {
      {"time 5", Command(5), false, {}, 29, true, 5000, 0},
      {"time 0, multiplier 3: three times 0x1155B s", Command(0, 3), false, {}, 29, true, 21000, 0},
      {"time 0, multiplier 0", Command(0, 0), false, {}, 29, false, 0, 0},
      {"encrypted, key missing",
       std::move(GroupCommand(kCommanded).Put8(82, 0x84).Put16(80, 0x0101)),
       false,
       {},
       30,
       false,
       0,
       0},
      {"encrypted, key found",
       std::move(GroupCommand(kCommanded).Put8(82, 0x84).Put16(80, 0x0101)),
       true,
       {},
       30,
       true,
       5000,
       0x0042},
      {"clear variant, 0x11579 set", GroupCommand(kCommanded), false, {{{0x11579, 1}, 1}}, 30, false, 0, 0},
      {"clear variant, 0x11579 clear", GroupCommand(kCommanded), false, {}, 30, true, 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Radio(c.rows);
    kmm_KeysTestEmptyRecords();
    if (c.withKey) {
      ASSERT_NE(kmm_KeysTestStore(1, 0x84, 0x0042, 0x0101), 0u);
    }
    Publish(c.ev);
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0].opcode, 0x20);
    EXPECT_EQ(g_queued[0].octets[2], c.service);
    EXPECT_EQ(g_queued[0].done != nullptr, c.runs) << "a completion only for a monitor that runs";
    EXPECT_EQ(V().state, c.runs ? RUM_COMMANDED : RUM_IDLE);
    EXPECT_EQ(V().txTimeMs, c.txTimeMs);
    EXPECT_EQ(trk_GetRadioUnitMonitorKeyRef(), c.keyRef);
  }
}

TEST_F(UnitMonitorTest, CommandsIgnoredWhileBusyInhibitedOrRequesting) {
  Publish(Command(5));
  Publish(Command(7));
  EXPECT_EQ(g_queued.size(), 1u) << "a second command during a monitor";
  EXPECT_EQ(V().txTimeMs, 5000u);

  Radio({});
  OnPers([] { io_SetInhibitState(IO_INHIBIT_KILLED, 2); });
  Publish(Command(5));
  EXPECT_TRUE(g_queued.empty()) << "inhibited";

  Radio({});
  OnPers([] { trk_RadioUnitMonitorRequest(kPeer, nullptr); });
  Publish(Command(5));
  EXPECT_EQ(g_queued.size(), 1u) << "only the own request";
  EXPECT_EQ(V().state, RUM_IDLE);
}

// The answers of the hand-off in TxRequested: 2 transmits, 4 waits, 5
// aborts an individual monitor (a group one waits), anything else aborts.
TEST_F(UnitMonitorTest, ArbiterReplies) {
  struct Case {
    uint32_t reply;
    uint32_t state;
  };
  for (const Case& c : {Case{2, RUM_TRANSMITTING}, Case{4, RUM_TX_REQUESTED}, Case{5, RUM_IDLE}, Case{3, RUM_IDLE}}) {
    SCOPED_TRACE(c.reply);
    Radio({});
    // Another service handler, enabled below the monitor's own, takes the
    // hand-off and holds it: the monitor's handler is skipped.
    static ServiceRequest held;
    held = {};
    OnPers([] {
      const uint32_t other = call_ArbiterAddHandler(
          [](const ServiceRequest* r, uint32_t, uint32_t) { held = *r; }, 0, 1u << 0);
      call_ArbiterEnableHandler(other, 1);
    });
    Publish(Command(5));
    Complete(g_queued[0], ISP_STATUS_SENT);
    tk::RunFor(420);
    ASSERT_EQ(V().state, RUM_TX_REQUESTED);
    EXPECT_EQ(trk_IsIndividualMonitorTransmitting(), 0) << "variant 0";
    ASSERT_NE(held.callback, nullptr);
    const ServiceRequest event = held;
    OnPers([&] {
      const ServiceResult r = {c.reply, event.slot};
      event.callback(&r);
    });
    EXPECT_EQ(V().state, c.state);
  }
}

// A service request the arbiter hands the monitor's handler (enabled with
// 19 for an individual monitor) ends the monitor and is answered {5,
// service} at the finish.
TEST_F(UnitMonitorTest, QueuedServiceRequestsAreAnsweredAtTheFinish) {
  static std::vector<std::pair<uint32_t, uint32_t>> answers;
  answers.clear();
  Publish(Command(5));
  ASSERT_GE(V().arbiterHandler, 0);
  EXPECT_EQ(call_ArbiterTestHandler(static_cast<uint32_t>(V().arbiterHandler)).enable, RUM_PRIORITY);
  OnPers([] {
    const ServiceRequest r = {[](const ServiceResult* a) { answers.emplace_back(a->value, a->slot); }, 1, 1};
    call_ArbiterRequestService(&r);
  });
  EXPECT_EQ(V().state, RUM_IDLE);
  EXPECT_EQ(answers, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}}));
  EXPECT_EQ(call_ArbiterTestHandler(static_cast<uint32_t>(V().arbiterHandler)).enable, 0u);
}

// ---- Group commands -----------------------------------------------------------------------

// Trunked, the commanded group differs: the radio switches, waits for the
// affiliation, transmits, re-selects its group and finishes on the next
// affiliation or after 3000 ms; a busy channel first waits 100 ms and
// restores through the 50 ms settle.
TEST_F(UnitMonitorTest, GroupCommandSwitchesAndRestores) {
  struct Case {
    const char* name;
    bool busy;
    bool affiliatedAgain;  // in the restore
  };
  const Case cases[] = {
      {"not busy, 3000 ms restore", false, false},
      {"not busy, affiliated again", false, true},
      {"busy", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Radio({}, true);
    OnPers([&c] {
      if (!c.busy) return;
      ChannelSelection& s = *call_SelectionTestRecord();
      s.trunkedActive = 1;
      s.loadedList = 0;
      s.listMode = 3;
    });
    Publish(GroupCommand(kCommanded));
    EXPECT_EQ(V().awaitAffiliation, 1);
    EXPECT_EQ(V().busyAtStart, c.busy ? 1 : 0);
    EXPECT_EQ(V().savedGroup.group, kGroup);
    Complete(g_queued[0], ISP_STATUS_SENT);
    if (c.busy) {
      EXPECT_EQ(V().state, RUM_BUSY_WAIT);
      tk::RunFor(110);
    }
    EXPECT_EQ(V().state, RUM_GROUP_SELECT);
    EXPECT_EQ(SelectedGroup(), kCommanded);
    const AffiliationRecord aff = {kCommanded, 0, {kCommanded, 0, 0}};
    OnPers([&aff] { trk_PostAffiliation(&aff); }, 40);
    EXPECT_EQ(V().state, RUM_TRANSMITTING) << "30 ms after the affiliation, granted (no handler took it)";
    // 5000 ms of transmission (and the busy channel's 50 ms settle), each
    // timer within its 10 ms tick.
    tk::RunFor(5000 + (c.busy ? 50 : 0) + 20);
    EXPECT_EQ(V().state, RUM_RESTORING);
    EXPECT_EQ(SelectedGroup(), kGroup);
    if (c.affiliatedAgain) {
      const AffiliationRecord back = {kGroup, 0, {kGroup, 0, 0}};
      OnPers([&back] { trk_PostAffiliation(&back); });
    } else {
      tk::RunFor(2950);
      EXPECT_EQ(V().state, RUM_RESTORING);
      tk::RunFor(80);
    }
    EXPECT_EQ(V().state, RUM_IDLE);
    EXPECT_EQ(V().listenerSlot, 0xFF);
  }
}

// Off trunked service the group is applied through the encryption state
// before the request, and the shared default group is set back at the end.
TEST_F(UnitMonitorTest, GroupCommandOffTrunkedService) {
  Publish(GroupCommand(kCommanded, 1));
  EXPECT_EQ(V().awaitAffiliation, 0);
  Complete(g_queued[0], ISP_STATUS_SENT);
  EXPECT_EQ(V().state, RUM_TRANSMITTING);
  tk::RunFor(1010);
  EXPECT_EQ(V().state, RUM_IDLE);
  const Strings& l = L();
  EXPECT_NE(std::find(l.begin(), l.end(), "trk_LoadGroupKeySelection 9 2 0"), l.end());
}

// ---- Deferred call-backs --------------------------------------------------------------------

std::vector<int> g_ran;
void First() { g_ran.push_back(1); }
void Second() { g_ran.push_back(2); }

// Idle: at once. Transmitting: the monitor ends; a group monitor's restore
// then waits, and every call-back handed meanwhile (each function once)
// runs at the finish, in the order they came.
TEST_F(UnitMonitorTest, DeferredCallbacksRunOnceAtTheFinishInOrder) {
  g_ran.clear();
  OnPers([] { trk_RunDeferredServiceCallback(First); });
  EXPECT_EQ(g_ran, (std::vector<int>{1})) << "idle";

  g_ran.clear();
  Radio({}, true);
  Publish(GroupCommand(kCommanded));
  Complete(g_queued[0], ISP_STATUS_SENT);
  const AffiliationRecord aff = {kCommanded, 0, {kCommanded, 0, 0}};
  OnPers([&aff] { trk_PostAffiliation(&aff); }, 40);
  ASSERT_EQ(V().state, RUM_TRANSMITTING);
  OnPers([] { trk_RunDeferredServiceCallback(First); });
  EXPECT_EQ(V().state, RUM_RESTORING) << "aborted, restoring the group";
  OnPers([] {
    trk_RunDeferredServiceCallback(Second);
    trk_RunDeferredServiceCallback(First);
  });
  EXPECT_TRUE(g_ran.empty());
  tk::RunFor(3020);
  EXPECT_EQ(V().state, RUM_IDLE);
  EXPECT_EQ(g_ran, (std::vector<int>{1, 2})) << "both, once each, in order";
  EXPECT_EQ(V().deferredCount, 0u);
}

// Individual: the abort finishes at once and runs the call-back.
TEST_F(UnitMonitorTest, DeferredCallbackDuringAnIndividualMonitor) {
  g_ran.clear();
  Publish(Command(5));
  Complete(g_queued[0], ISP_STATUS_SENT);
  tk::RunFor(420);
  ASSERT_EQ(V().state, RUM_TRANSMITTING);
  OnPers([] { trk_RunDeferredServiceCallback(First); });
  EXPECT_EQ(V().state, RUM_IDLE);
  EXPECT_EQ(g_ran, (std::vector<int>{1}));
}

// ---- The own request and the subscriptions -------------------------------------------------

void OwnResult(uint8_t r) { g_own_results.push_back(r); }

TEST_F(UnitMonitorTest, OwnRequestOctetsAndResults) {
  enum class Then { kAck, kSent, kFailed, kEnd };
  struct Case {
    const char* name;
    bool allowed;
    Then then;
    std::vector<uint32_t> results;
  };
  const Case cases[] = {
      {"not allowed", false, Then::kAck, {2}},
      {"acknowledged", true, Then::kAck, {0}},
      {"sent, then acknowledged", true, Then::kSent, {5, 0}},
      {"failed", true, Then::kFailed, {1}},
      {"ended", true, Then::kEnd, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Radio({{{0x1155C, 1}, c.allowed ? 1u : 0u}});
    OnPers([] { trk_RadioUnitMonitorRequest(kPeer, OwnResult); });
    if (!c.allowed) {
      EXPECT_TRUE(g_queued.empty());
      EXPECT_EQ(g_own_results, c.results);
      continue;
    }
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0].octets, (std::vector<uint8_t>{0x9D, 0, 0x00, 0x83, 0x00, 0x04, 0x56, 0x00, 0x01, 0x23}));
    EXPECT_EQ(g_queued[0].priority, RUM_PRIORITY);
    EXPECT_EQ(g_queued[0].response, 1);
    const Ev ack = std::move(Ev(32).Put8(36, 29));
    switch (c.then) {
      case Then::kAck:
        OnPers([&ack] { trk_OnRadioUnitMonitorAnswer(&ack.e); });
        break;
      case Then::kSent:
        Complete(g_queued[0], ISP_STATUS_SENT);
        OnPers([&ack] { trk_OnRadioUnitMonitorAnswer(&ack.e); });
        break;
      case Then::kFailed:
        Complete(g_queued[0], ISP_STATUS_GIVEN_UP);
        break;
      case Then::kEnd:
        OnPers([] { trk_RadioUnitMonitorRequestEnd(); });
        OnPers([&ack] { trk_OnRadioUnitMonitorAnswer(&ack.e); });
        break;
    }
    EXPECT_EQ(g_own_results, c.results);
    EXPECT_EQ(V().ownRequestKind, 64);
  }
}

// Events 29 and 30 follow network field 0x1155A; 32 is always subscribed.
TEST_F(UnitMonitorTest, CommandSubscriptionFollowsTheNetworkField) {
  for (uint32_t on : {0u, 1u}) {
    SCOPED_TRACE(on);
    Radio({{{0x1155A, 1}, on}});
    uint32_t ids[8] = {};
    uint32_t n = 0;
    OnPers([&] { n = trk_EventBusTestIdsOf(V().eventHandle, ids, 8); });
    std::vector<uint32_t> got(ids, ids + n);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, on != 0 ? (std::vector<uint32_t>{29, 30, 32}) : (std::vector<uint32_t>{32}));
  }
}

}  // namespace unit_monitor_test
