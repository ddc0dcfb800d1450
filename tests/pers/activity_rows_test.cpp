// The trunked activity rows on a booted radio with the real arbiter and fake
// activities of the three kinds (their operations record what the rows ask):
// the outgoing unit call against the group call's hang and a busy
// interconnect, a grant that hands waiting requesters over, the missing
// hook, the supervision timeout and its stale expiry, the end with its
// indication, the scan boost, and the call-party report's bytes and
// suppression.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/service_requests.h"
#include "calls/indications.h"
#include "core/bitfield.h"
#include "cp/netscan/group_call.h"
#include "pers/core/pers_routing.h"
#include "pers/trunked/activity_rows.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "trunking/activity_links.h"
#include "trunking/trk_channel_context.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

Strings g_rows_log;
std::vector<std::pair<uint16_t, Bytes>> g_rows_msgs;
struct RowCallbacks {
  ActivityCallbackFn ended, connected, incoming;
};
RowCallbacks g_row_cb[ACTIVITY_KINDS];

void RowsLog(uint32_t k, const std::string& what) { g_rows_log.push_back(std::to_string(k) + " " + what); }

template <uint32_t K>
uint32_t FakeInit(ActivityCallbackFn ended, ActivityCallbackFn connected, ActivityCallbackFn incoming,
                  uint32_t kind) {
  g_row_cb[K] = {ended, connected, incoming};
  return kind;
}
template <uint32_t K>
uint32_t FakeStart(const ActivityRequest* r) {
  RowsLog(K, "start " + std::to_string(r->words[0]));
  return 1;
}
template <uint32_t K>
void FakeStop(uint32_t abort) { RowsLog(K, "stop " + std::to_string(abort)); }
template <uint32_t K>
void FakeAux() { RowsLog(K, "aux"); }
template <uint32_t K>
void FakeSlot(const ServiceSlot* s, uint32_t take) {
  RowsLog(K, "slot " + std::to_string(s->slot) + " " + std::to_string(take));
}
template <uint32_t K>
void FakeOnGrant() { RowsLog(K, "on grant"); }

constexpr ActivityOps kFakeOps[ACTIVITY_KINDS] = {
    {FakeInit<0>, FakeStart<0>, FakeStop<0>, nullptr, FakeSlot<0>, nullptr},
    {FakeInit<1>, FakeStart<1>, FakeStop<1>, FakeAux<1>, FakeSlot<1>, FakeOnGrant<1>},
    {FakeInit<2>, FakeStart<2>, FakeStop<2>, FakeAux<2>, FakeSlot<2>, nullptr},
};

void RowsHook(uint32_t kind) { RowsLog(kind, "hook"); }

// A requester of a service slot.
void Requester(const ServiceResult* r) {
  g_rows_log.push_back("requester " + std::to_string(r->value) + " slot " + std::to_string(r->slot));
}

class ActivityRowsTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_rows_log.clear();
    g_rows_msgs.clear();
    OnPers([] {
      call_ArbiterTestReset();
      pers_ActivityRowsTestReset();
      pers_GroupCallTestState()->state = GROUP_CALL_IDLE;
      for (uint32_t k = 0; k < ACTIVITY_KINDS; ++k) {
        pers_ActivityRowsTestOps(k, &kFakeOps[k]);
        EXPECT_EQ(pers_ActivityRowCreate(k), k);
      }
      pers_ActivitySetHook(RowsHook);
      pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t size) {
        if (id == CALL_MSG_INDICATION || id == PERS_MSG_CALL_PARTY) g_rows_msgs.push_back({id, Bytes(body, body + size)});
      });
    });
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnPers([] {
        pers_MessageTap(nullptr);
        call_ArbiterTestTap(nullptr, false);
      });
    BootedTest::TearDown();
  }
  static void OnPers(std::function<void()> fn, uint64_t ms = 5) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(ms);
  }
  static Strings Take() {
    Strings s = g_rows_log;
    g_rows_log.clear();
    return s;
  }
  static uint32_t State(uint32_t k) { return pers_ActivityRowTestView(k).state; }
  // The indications raised since the last call, as {kind, code, value}.
  static std::vector<std::vector<uint32_t>> Indications() {
    std::vector<std::vector<uint32_t>> out;
    for (const auto& [id, b] : g_rows_msgs)
      if (id == CALL_MSG_INDICATION) out.push_back({sys_GetBe32(&b[4]), sys_GetBe32(&b[8]), sys_GetBe32(&b[12])});
    g_rows_msgs.erase(std::remove_if(g_rows_msgs.begin(), g_rows_msgs.end(),
                                     [](const auto& m) { return m.first == CALL_MSG_INDICATION; }),
                      g_rows_msgs.end());
    return out;
  }
  static std::vector<Bytes> Parties() {
    std::vector<Bytes> out;
    for (const auto& [id, b] : g_rows_msgs)
      if (id == PERS_MSG_CALL_PARTY) out.push_back(b);
    g_rows_msgs.clear();
    return out;
  }
  static void Outgoing(uint32_t k, uint32_t w0 = 0, uint8_t flag = 0) {
    OnPers([k, w0, flag] {
      ActivityRequest r = {};
      r.words[0] = w0;
      pers_ActivityStartOutgoing(k, &r, flag);
    });
  }
  static void Incoming(uint32_t k, uint32_t w0 = 0) {
    OnPers([k, w0] {
      ActivityRequest r = {};
      r.words[0] = w0;
      g_row_cb[k].incoming(k, &r);
    });
  }
  static void Ended(uint32_t k) {
    OnPers([k] { g_row_cb[k].ended(k, nullptr); });
  }
  static void Connected(uint32_t k) {
    OnPers([k] {
      const ActivityRequest d = {{7}};
      g_row_cb[k].connected(k, &d);
    });
  }
  // The arbiter is held: requests are made but never decided.
  static void HoldArbiter() {
    call_ArbiterTestTap([](const std::string&, ArbiterClient*) {}, true);
  }
};

// A unit call started while the group call (kind 0) holds the radio: in the
// group call's hang the scan row is aborted and the unit call gets the radio
// once the group call has ended; outside the hang the unit call is refused
// with the busy indication and its row stays idle.
TEST_F(ActivityRowsTest, UnitCallAgainstTheGroupCall) {
  Outgoing(ACTIVITY_KIND_SCAN);
  EXPECT_EQ(Take(), (Strings{"0 hook", "0 start 12"}));
  ASSERT_EQ(State(0), ACTIVITY_GRANTED);
  EXPECT_EQ(call_ArbiterWinnerPriority(), ACTIVITY_PRIORITY_SCAN);

  Outgoing(ACTIVITY_KIND_UNIT_CALL);
  EXPECT_EQ(Take(), Strings{});
  EXPECT_EQ(State(1), ACTIVITY_IDLE);
  EXPECT_EQ(Indications(), (std::vector<std::vector<uint32_t>>{{7, 30, 0}}));

  OnPers([] { pers_GroupCallTestState()->state = GROUP_CALL_HANG; });
  Outgoing(ACTIVITY_KIND_UNIT_CALL, 0, 1);
  EXPECT_EQ(Take(), Strings{"0 stop 1"});
  EXPECT_EQ(State(0), ACTIVITY_ABORTING);
  EXPECT_EQ(State(1), ACTIVITY_REQUESTING);
  OnPers([] { pers_GroupCallTestState()->state = GROUP_CALL_IDLE; });
  Ended(ACTIVITY_KIND_SCAN);
  EXPECT_EQ(Take(), (Strings{"1 hook", "1 on grant", "1 start 0"}));
  EXPECT_EQ(State(1), ACTIVITY_GRANTED);
  EXPECT_EQ(call_ArbiterWinnerPriority(), ACTIVITY_PRIORITY_UNIT_CALL);
  EXPECT_EQ(call_ArbiterTestHandler(pers_ActivityRowTestView(1).handler_index).enable, ACTIVITY_PRIORITY_UNIT_CALL);
  EXPECT_EQ(Indications(), (std::vector<std::vector<uint32_t>>{{1, 5, 0}})) << "the group call's end";

  // Connected: state 3 and the hook again; a second connect is ignored.
  Connected(ACTIVITY_KIND_UNIT_CALL);
  Connected(ACTIVITY_KIND_UNIT_CALL);
  EXPECT_EQ(Take(), Strings{"1 hook"});
  EXPECT_EQ(State(1), ACTIVITY_CONNECTED);
  EXPECT_EQ(pers_ActivityRowTestView(1).request.words[0], 7u);
}

TEST_F(ActivityRowsTest, UnitCallRefusedWhileAnInterconnectRuns) {
  Incoming(ACTIVITY_KIND_INTERCONNECT);
  EXPECT_EQ(Take(), (Strings{"2 hook", "2 start 0"}));
  Outgoing(ACTIVITY_KIND_UNIT_CALL);
  EXPECT_EQ(State(1), ACTIVITY_IDLE);
  EXPECT_EQ(Indications(), (std::vector<std::vector<uint32_t>>{{7, 30, 0}}));
  // A second start of a busy row: the unit call says busy, the others log.
  Outgoing(ACTIVITY_KIND_INTERCONNECT);
  EXPECT_TRUE(tk::Logged(ACTIVITY_LOG_STATE));
  EXPECT_EQ(Indications().size(), 0u);
}

// A service requester of slot 1 is routed to the scan row (the only handler
// enabled while nothing runs): the row starts outgoing and, at the grant,
// hands the requester over instead of starting the activity. Withdrawn, the
// activity is told to drop it.
TEST_F(ActivityRowsTest, GrantHandsWaitingRequestersOverWithoutStart) {
  const ServiceRequest req = {Requester, 1, 9};
  OnPers([&req] { call_ArbiterRequestService(&req); });
  EXPECT_EQ(Take(), (Strings{"0 hook", "0 slot 1 1"}));
  EXPECT_EQ(State(0), ACTIVITY_GRANTED);
  static const uint32_t kOne = 1;
  OnPers([] { call_ArbiterWithdrawService(&kOne); });
  EXPECT_EQ(Take(), Strings{"0 slot 1 0"});
  // A requester while the activity runs is handed over at once; the end
  // tells the waiting ones 5.
  OnPers([&req] { call_ArbiterRequestService(&req); });
  EXPECT_EQ(Take(), Strings{"0 slot 1 1"});
  HoldArbiter();
  Ended(ACTIVITY_KIND_SCAN);
  OnPers([&req] { call_ArbiterRequestService(&req); });
  EXPECT_EQ(State(0), ACTIVITY_IDLE);
}

TEST_F(ActivityRowsTest, WithoutAHookEveryRequestEndsAtOnce) {
  OnPers([] { pers_ActivityClearHook(); });
  Outgoing(ACTIVITY_KIND_UNIT_CALL);
  EXPECT_EQ(State(1), ACTIVITY_IDLE);
  Incoming(ACTIVITY_KIND_INTERCONNECT);
  EXPECT_EQ(Take(), Strings{"2 stop 0"}) << "an incoming call is refused through its activity";
  Ended(ACTIVITY_KIND_INTERCONNECT);
  EXPECT_EQ(State(2), ACTIVITY_IDLE);
  EXPECT_EQ(Indications().size(), 0u) << "nothing was granted";
  EXPECT_EQ(call_ArbiterWinnerPriority(), 0u);
}

// Leaving trunked operation: the links' reset clears the hook; a pending
// request ends with its supervision and the next request ends at once; the
// next open of the links sets the hook again.
TEST_F(ActivityRowsTest, TrunkingResetClearsTheHook) {
  HoldArbiter();
  Outgoing(ACTIVITY_KIND_UNIT_CALL);
  ASSERT_EQ(State(1), ACTIVITY_REQUESTING);
  OnPers([] { trk_ResetActivityLinks(); });
  EXPECT_EQ(pers_ActivityHookGet(), nullptr);
  tk::RunFor(ACTIVITY_SUPERVISION_MS + 20);
  EXPECT_EQ(State(1), ACTIVITY_IDLE);
  Outgoing(ACTIVITY_KIND_UNIT_CALL);
  EXPECT_EQ(State(1), ACTIVITY_IDLE) << "no hook: ended at once";
  OnPers([] { trk_OpenActivityLinks(); });
  EXPECT_NE(pers_ActivityHookGet(), nullptr);
}

// No grant within 1000 ms: the waiting requesters hear 1; an incoming call
// is refused through its activity, an outgoing one released.
TEST_F(ActivityRowsTest, SupervisionTimeout) {
  HoldArbiter();
  Incoming(ACTIVITY_KIND_INTERCONNECT);
  OnPers([] {
    const ServiceRequest req = {Requester, 2, 0};
    pers_ActivityServiceHandler(&req, ACTIVITY_KIND_INTERCONNECT, 1);
  });
  tk::RunFor(ACTIVITY_SUPERVISION_MS - 20);
  EXPECT_EQ(Take(), Strings{});
  tk::RunFor(40);
  EXPECT_EQ(Take(), (Strings{"requester 1 slot 2", "2 stop 0"}));
  EXPECT_EQ(State(2), ACTIVITY_REQUESTING) << "until the activity reports its end";

  Outgoing(ACTIVITY_KIND_UNIT_CALL);
  tk::RunFor(ACTIVITY_SUPERVISION_MS + 20);
  EXPECT_EQ(Take(), Strings{});
  EXPECT_EQ(State(1), ACTIVITY_IDLE);
}

// Regression: the supervision expiry, posted while the grant waited in the
// PERS ring, stopped the call that had just been granted.
TEST_F(ActivityRowsTest, SupervisionExpiryQueuedBeforeTheGrantIsDropped) {
  HoldArbiter();
  Outgoing(ACTIVITY_KIND_UNIT_CALL);
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    const ArbiterClient* c = pers_ActivityRowTestView(1).client;
    c->granted(c->tag);  // posts the grant
    sys_TaskDelayMs(ACTIVITY_SUPERVISION_MS + 100);
  });
  tk::RunFor(ACTIVITY_SUPERVISION_MS + 300);
  EXPECT_EQ(Take(), (Strings{"1 hook", "1 start 0"}));
  EXPECT_EQ(State(1), ACTIVITY_GRANTED);
  EXPECT_EQ(pers_ActivityRowTestView(1).stale_expiries, 1u);
}

// The end of a granted activity raises {1, 5, 0}, or {1, 34, 0} while a
// message request is active; a request that never got the radio raises none.
TEST_F(ActivityRowsTest, EndIndications) {
  struct Case {
    const char* name;
    bool message;
    std::vector<uint32_t> want;
  };
  // A running class-1 request of status data (kind 4): a message request.
  static DataRequestPayload status{};
  sys_PutBe32(status.params, 4);
  static ServiceRequestRecord running{};
  running.type = SVC_TYPE_DATA;
  running.payload = &status;
  for (const Case& c : {Case{"plain", false, {1, 5, 0}}, Case{"message request", true, {1, 34, 0}}}) {
    SCOPED_TRACE(c.name);
    const bool message = c.message;
    OnPers([message] { call_ServiceRequestsTestSetSlot(SVC_CLASS_DATA, message ? &running : nullptr); });
    Outgoing(ACTIVITY_KIND_INTERCONNECT);
    OnPers([] { pers_ActivityStop(ACTIVITY_KIND_INTERCONNECT, 0); });
    EXPECT_EQ(State(2), ACTIVITY_ENDING);
    Ended(ACTIVITY_KIND_INTERCONNECT);
    EXPECT_EQ(Indications(), std::vector<std::vector<uint32_t>>{c.want});
    EXPECT_EQ(call_ArbiterTestHandler(pers_ActivityRowTestView(2).handler_index).enable, 0u);
  }
  OnPers([] { call_ServiceRequestsTestSetSlot(SVC_CLASS_DATA, nullptr); });
  Take();
}

TEST_F(ActivityRowsTest, ScanBoost) {
  const uint32_t handler = pers_ActivityRowTestView(0).handler_index;
  EXPECT_EQ(call_ArbiterTestHandler(handler).enable, 12u);
  OnPers([] { pers_ActivitySetScanBoost(1); });
  EXPECT_EQ(call_ArbiterTestHandler(handler).enable, 24u);
  Outgoing(ACTIVITY_KIND_SCAN);
  EXPECT_EQ(Take(), (Strings{"0 hook", "0 start 24"}));
  EXPECT_EQ(call_ArbiterWinnerPriority(), 24u);
  OnPers([] { pers_ActivitySetScanBoost(0); });
  EXPECT_EQ(call_ArbiterTestHandler(handler).enable, 12u);
}

// Emergency mode boosts before the trunking side has made the rows (a
// conventional start): no stop, and the scan row made later asks at 24.
TEST_F(ActivityRowsTest, ScanBoostBeforeTheScanRowIsMade) {
  OnPers([] {
    call_ArbiterTestReset();
    pers_ActivityRowsTestReset();
    pers_ActivitySetScanBoost(1);
    pers_ActivityRowsTestOps(ACTIVITY_KIND_SCAN, &kFakeOps[ACTIVITY_KIND_SCAN]);
    (void)pers_ActivityRowCreate(ACTIVITY_KIND_SCAN);
  });
  EXPECT_EQ(pers_ActivityRowTestView(ACTIVITY_KIND_SCAN).priority, ACTIVITY_PRIORITY_SCAN_BOOST);
  EXPECT_EQ(call_ArbiterTestHandler(pers_ActivityRowTestView(ACTIVITY_KIND_SCAN).handler_index).enable, 24u);
  OnPers([] { pers_ActivitySetScanBoost(0); });
  EXPECT_EQ(pers_ActivityRowTestView(ACTIVITY_KIND_SCAN).priority, ACTIVITY_PRIORITY_SCAN);
}

// The call-party report as the PERS task receives it (from byte 8).
TEST_F(ActivityRowsTest, CallPartyReportBytesAndSuppression) {
  OnPers([] { trk_ChannelContextTestEdit()->networkIndex = 0x0102; });
  OnPers([] { pers_ReportCallParty(0, 1, 0x00A1B2); });
  std::vector<Bytes> sent = Parties();
  ASSERT_EQ(sent.size(), 1u);
  Bytes want(PERS_CALL_PARTY_SIZE - 8, 0);
  const Bytes head = {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6,
                      '0', '0', 'A', '1', 'B', '2'};
  std::copy(head.begin(), head.end(), want.begin());
  want[40 + 2] = 0xA1;
  want[40 + 3] = 0xB2;
  want[408] = 0x01;
  want[409] = 0x02;
  EXPECT_EQ(sent[0], want);

  struct Case {
    uint32_t mode;
    uint8_t emergency;
    uint32_t unit;
    bool sent;
  };
  for (const Case& c : {Case{0, 1, 0xA1B2, false}, Case{0, 5, 0xA1B2, false}, Case{0, 0, 0xA1B2, true},
                        Case{2, 0, 0xA1B2, true}, Case{2, 0, 0xA1B3, true}, Case{2, 0, 0xA1B3, false}}) {
    OnPers([c] { pers_ReportCallParty(c.mode, c.emergency, c.unit); });
    EXPECT_EQ(Parties().size(), c.sent ? 1u : 0u) << c.mode << " " << int{c.emergency} << " " << c.unit;
  }
  // The end of a granted activity forgets the last report.
  Outgoing(ACTIVITY_KIND_INTERCONNECT);
  Ended(ACTIVITY_KIND_INTERCONNECT);
  OnPers([] { pers_ReportCallParty(2, 0, 0xA1B3); });
  EXPECT_EQ(Parties().size(), 1u);
}

}  // namespace
