// Service cancellation on a booted radio (network 2 of the factory codeplug
// made current and trunked): every cell of the state x event table with a
// fake sender (the inbound queue's tap), a fake trunking client side (the
// control-request tap) and a fake channel mode; then the request's life on
// the virtual clock: conventional and send-mode-2 answers, the bus answers
// and their service type, busy and abort, the re-sends on a traffic channel,
// the network's time-out and the group/emergency sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/service_cancel.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "tests/calls/calls_fixture.h"
#include "tests/calls/trunking_client_kit.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/doubles/trunking/traffic_client_taps.h"
#include "tests/trunking/unit_event_kit.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_records.h"
#include "trunking/traffic_hold.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_traffic_clients.h"

namespace service_cancel_test {

constexpr uint16_t kNetwork = 2;  // the factory codeplug's trunked network

std::vector<unit_event_kit::Queued>& CancelSends() { return unit_event_kit::QueuedRequests(); }

// The channel mode in use, with its busy answer and abort under the test.
uint8_t g_busy = 0;
uint32_t g_aborts = 0;
ChannelModeOps g_fake_ops{};
const ChannelModeOps* g_real_ops = nullptr;
uint32_t g_mode = CP_MODE_NONE;
bool g_installed = false;
bool g_activated = false;

class ServiceCancelTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    Radio({});
  }
  void TearDown() override {
    OnCp([] {
      if (g_activated) cp_OnChannelModeEvent(g_mode, CP_MODE_RELEASED, 0);
      (void)cp_SetChannelModeOps(g_mode, g_real_ops);
      call_ServiceCancelTestReset();
    });
    g_installed = false;
    trk_IspSetQueueTap(nullptr);
    trk_IspSetCancelTap(nullptr);
    trk_ClientControlTap(nullptr);
    CallsTest::TearDown();
  }

  // The codeplug with these rows; network 2 current and trunked, on the
  // control channel, no hold; the machine at power-up.
  void Radio(const Rows& rows) {
    Plug(rows);
    CancelSends().clear();
    g_busy = 0;
    g_aborts = 0;
    trk_IspSetQueueTap([](const IspRequest* r, uint32_t handle, IspDoneFn done) {
      unit_event_kit::QueueTap(r, handle, done);
      L().push_back("send " + std::to_string(r->words[2] & 0x3F) + " opt" + std::to_string(r->responseExpected));
    });
    trk_IspSetCancelTap([](uint32_t handle) { L().push_back("cancel " + std::to_string(handle)); });
    trk_ClientControlTap([](const TrafficControl* c) { L().push_back("control " + std::to_string(c->no_timeout)); });
    OnCp([] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkIndex = kNetwork;
      c->networkType = 3;
      cp_SharedStateModify()->NetworkType = 3;
      cp_SharedStateModify()->CallType = 0;
      trk_HuntTestSet(2, 0);
      trk_HoldTestEdit()->holdState = TRK_HOLD_IDLE;
      // The active channel mode answers busy as the test says: the radio's
      // own mode with those two operations replaced, or, with none active, a
      // mode of only those two.
      if (!g_installed) {
        g_installed = true;
        g_mode = cp_GetActiveChannelMode();
        g_activated = g_mode == CP_MODE_NONE;
        if (g_activated) g_mode = 0;
        g_real_ops = cp_GetChannelModeOps(g_mode);
        g_fake_ops = g_real_ops != nullptr && !g_activated ? *g_real_ops : ChannelModeOps{};
        if (g_activated) g_fake_ops.linked = CP_MODE_NONE;
        g_fake_ops.busy = [] { return g_busy; };
        g_fake_ops.abort = [] { ++g_aborts; };
        (void)cp_SetChannelModeOps(g_mode, &g_fake_ops);
        if (g_activated) cp_OnChannelModeEvent(g_mode, CP_MODE_SELECTED, 0);
      }
      call_ServiceCancelTestReset();
    });
    Done().clear();
    L().clear();
    tk::ClearLogs();
  }

  static std::vector<uint32_t>& Done() {
    static std::vector<uint32_t> v;
    return v;
  }
  static void Completion(const uint32_t* r) {
    Done().push_back(*r);
    L().push_back("done " + std::to_string(*r));
  }
  static ServiceCancelRequest Request(uint32_t type = 18, uint32_t mode = SCR_SEND_OPTION_CLEAR,
                                      ServiceCancelDoneFn done = Completion) {
    return {type, 0, {}, mode, done};
  }
  static ServiceCancelView V() {
    ServiceCancelView v{};
    RunOnTask(TASK_CP, [&v] { v = call_ServiceCancelView(); });
    return v;
  }
  static void Post(const ServiceCancelRequest& r) {
    call_ServiceCancelPost(&r);
    tk::RunFor(5);
  }
  static void ControlResult(uint32_t klass) { trunking_client_kit::ControlResult(V().client, klass); }
  static void Notify(uint8_t released) { trunking_client_kit::Ended(V().client, released); }
  // The sender completes its last request.
  static void SenderDone(uint32_t status) {
    ASSERT_FALSE(CancelSends().empty());
    const IspResult r = {CancelSends().back().handle, status};
    const IspDoneFn done = CancelSends().back().done;
    OnPers([r, done] { done(&r); });
  }
  // An answer to the radio, 0x20 or 0x27 about this service type.
  static void Answer(uint32_t id, uint8_t service) {
    const unit_event_kit::Ev ev =
        std::move(unit_event_kit::Ev(id).Put32(TRK_EV_TARGET, 0xFFFFFF).Put8(TRK_EV_RESP_SERVICE, service));
    trunking_client_kit::DeliverToHandle(V().subscriber, ev.e);
  }
  static void OnTraffic() {
    OnCp([] {
      trk_HuntTestSet(4, 0);
      cp_SharedStateModify()->CallType = 1;
    });
  }
};

// ---- The table -----------------------------------------------------------------------

struct Cell {
  ScrState from;
  uint32_t event;
  bool taken;
  ScrState to;
  std::vector<std::string> actions;  // in order: sends, cancels, control requests, completions
  uint32_t mode = SCR_SEND_OPTION_CLEAR;
  bool timer = false;  // the timer runs afterwards
};

TEST_F(ServiceCancelTest, EveryCellOfTheTable) {
  const ScrState I = SCR_IDLE, F = WAIT_CHANNEL_FREE, C = WAIT_CONTROL_CHANNEL, R = WAIT_RESPONSE, T = SENT_ON_TRAFFIC;
  const std::vector<std::string> none;
  const std::vector<Cell> cells = {
      {I, 0, true, C, {"control 0"}},
      {I, 1, true, T, {"send 18 opt0"}, SCR_SEND_OPTION_CLEAR, true},
      {I, 1, true, C, {"cancel 7", "control 0"}, SCR_SEND_NOTHING},
      {I, 2, false, I, none},
      {I, 3, false, I, none},
      {I, 4, true, I, none},
      {I, 5, true, I, none},
      {I, 6, true, I, none},
      {I, 7, true, I, none},
      {I, 8, true, I, none},
      {F, 0, false, F, none},
      {F, 1, false, F, none},
      {F, 2, false, F, none},
      {F, 3, true, F, none},
      {F, 4, true, C, {"control 0"}},
      {F, 5, false, F, none},
      {F, 6, false, F, none},
      {F, 7, true, C, {"control 0"}},
      {F, 8, true, I, {"cancel 7"}},
      {C, 0, false, C, none},
      {C, 1, false, C, none},
      {C, 2, false, C, none},
      {C, 3, true, C, none},
      {C, 4, false, C, none},
      {C, 5, true, R, {"send 18 opt1"}, SCR_SEND_OPTION_SET},
      {C, 5, true, R, {"send 18 opt0"}, SCR_SEND_OPTION_CLEAR},
      {C, 5, true, I, {"cancel 7", "done 0"}, SCR_SEND_NOTHING},
      {C, 6, true, I, {"cancel 7", "done 2"}},
      {C, 7, true, C, none},
      {C, 8, true, I, none},
      {R, 0, false, R, none},
      {R, 1, false, R, none},
      {R, 2, true, I, {"cancel 7", "done 0"}},
      {R, 3, true, I, {"cancel 7", "done 1"}},
      {R, 4, true, I, {"done 2"}},  // the sender's failure: its request is over
      {R, 5, false, R, none},
      {R, 6, false, R, none},
      {R, 7, false, R, none},
      {R, 8, true, I, {"cancel 7"}},
      {T, 0, false, T, none},
      {T, 1, false, T, none},
      {T, 2, false, T, none},
      {T, 3, true, T, {"cancel 7", "send 18 opt0"}, SCR_SEND_OPTION_CLEAR, true},
      {T, 3, true, T, {"cancel 7"}, SCR_SEND_NOTHING},
      {T, 4, true, T, {"cancel 7", "send 18 opt0"}, SCR_SEND_OPTION_CLEAR, true},
      {T, 4, true, T, {"cancel 7"}, SCR_SEND_NOTHING},
      {T, 5, false, T, none},
      {T, 6, false, T, none},
      {T, 7, true, C, {"cancel 7", "control 0"}},
      {T, 8, true, I, {"cancel 7"}},
  };
  for (const Cell& cell : cells) {
    SCOPED_TRACE("state " + std::to_string(cell.from) + " event " + std::to_string(cell.event) + " mode " +
                 std::to_string(cell.mode));
    const ServiceCancelRequest r = Request(18, cell.mode);
    bool taken = false;
    OnCp([&] {
      call_ServiceCancelTestSet(cell.from, r, 7);
      taken = call_ServiceCancelTestEvent(cell.event);
    });
    EXPECT_EQ(taken, cell.taken);
    const ServiceCancelView v = V();
    EXPECT_EQ(v.state, cell.to);
    EXPECT_EQ(Take(), cell.actions);
    EXPECT_EQ(v.timerRunning != 0, cell.timer);
    // Not taken: a log line (a new request is answered busy by its poster).
    const bool logged = !cell.taken && cell.event > SCR_EV_NEW_REQUEST_ON_TRAFFIC;
    EXPECT_EQ(tk::LogCount(SCR_LOG_NOT_TAKEN), logged ? 1u : 0u);
    tk::ClearLogs();
    OnCp([] { call_ServiceCancelTestSet(SCR_IDLE, Request(), 0); });
    Done().clear();
    L().clear();
  }
  EXPECT_TRUE(Done().empty());
}

// The first event of any kind sets the machine up (handle disabled, the deny
// and acknowledge subscribed on it, a trunking client) and is handled as in
// SCR_IDLE.
TEST_F(ServiceCancelTest, FirstEventInitialisesAndIsHandledAsIdle) {
  EXPECT_EQ(V().state, SCR_UNINITIALISED);
  bool taken = false;
  OnCp([&taken] { taken = call_ServiceCancelTestEvent(SCR_EV_ACK); });
  EXPECT_FALSE(taken);
  EXPECT_EQ(tk::LogCount(SCR_LOG_NOT_TAKEN), 1u);
  const ServiceCancelView v = V();
  EXPECT_EQ(v.state, SCR_IDLE);
  ASSERT_NE(v.subscriber, 0);
  uint32_t ids[4] = {};
  EXPECT_EQ(trk_EventBusTestIdsOf(v.subscriber, ids, 4), 2u);
  EXPECT_EQ(ids[0], 0x27u);
  EXPECT_EQ(ids[1], 0x20u);
  EXPECT_EQ(trk_ClientView().ops[v.client] != nullptr, true);
  EXPECT_EQ(v.timeoutMs, 2000u);  // the factory network's 2 s
  EXPECT_FALSE(tk::Logged(SCR_LOG_SUBSCRIBE) || tk::Logged(SCR_LOG_HANDLE) || tk::Logged(SCR_LOG_TIMER));
}

// ---- Scenarios -----------------------------------------------------------------------

TEST_F(ServiceCancelTest, ConventionalAnswersAtOnceAndSendsNothing) {
  OnCp([] { cp_SharedStateModify()->NetworkType = 1; });
  Post(Request());
  EXPECT_EQ(Take(), (Strings{"done 0"}));
  EXPECT_TRUE(CancelSends().empty());
  EXPECT_EQ(V().state, SCR_IDLE);
}

TEST_F(ServiceCancelTest, SendModeTwoSucceedsOnceTheControlChannelIsConfirmed) {
  Post(Request(18, SCR_SEND_NOTHING));
  EXPECT_EQ(Take(), (Strings{"control 0"}));
  ControlResult(0);
  EXPECT_EQ(Take(), (Strings{"done 0"}));
  EXPECT_TRUE(CancelSends().empty());
  // A failed control request ends in CANCEL_FAILED.
  Post(Request(18, SCR_SEND_NOTHING));
  ControlResult(1);
  EXPECT_EQ(Take(), (Strings{"control 0", "done 2"}));
}

// Only answers about a Cancel Service Request (service type 0x23) count.
TEST_F(ServiceCancelTest, AnswersCountOnlyForTheCancelServiceType) {
  Post(Request(4, SCR_SEND_OPTION_SET));
  ControlResult(0);
  EXPECT_EQ(Take(), (Strings{"control 0", "send 4 opt1"}));
  Answer(0x20, 0x12);
  Answer(0x27, 0x04);
  EXPECT_EQ(V().state, WAIT_RESPONSE);
  EXPECT_TRUE(Done().empty());
  Answer(0x27, 0x23);
  EXPECT_EQ(Take(), (Strings{"cancel " + std::to_string(CancelSends().back().handle), "done 1"}));
  EXPECT_FALSE(tk::Logged(SCR_LOG_NOT_TAKEN));
}

// A late sender completion for a request already finished is dropped; one for
// the outstanding handle clears it.
TEST_F(ServiceCancelTest, SenderCompletionCountsOnlyForTheOutstandingHandle) {
  Post(Request(18, SCR_SEND_OPTION_CLEAR));
  ControlResult(0);
  const unit_event_kit::Queued first = CancelSends().back();
  SenderDone(ISP_STATUS_SENT);
  EXPECT_EQ(Take(), (Strings{"control 0", "send 18 opt0", "done 0"}));
  EXPECT_EQ(V().outstanding, 0u);
  const IspResult late = {first.handle, ISP_STATUS_GIVEN_UP};
  OnPers([late, done = first.done] { done(&late); });
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(tk::Logged(SCR_LOG_NOT_TAKEN));
}

TEST_F(ServiceCancelTest, SecondRequestWhileWaitingIsBusyAndTheFirstGoesOn) {
  static std::vector<uint32_t> second;
  second.clear();
  Post(Request(18, SCR_SEND_OPTION_SET));
  ControlResult(0);
  Post(Request(20, SCR_SEND_OPTION_SET, [](const uint32_t* r) { second.push_back(*r); }));
  EXPECT_EQ(second, (std::vector<uint32_t>{CANCEL_BUSY}));
  EXPECT_EQ(V().state, WAIT_RESPONSE);
  EXPECT_EQ(V().current.serviceType, 18u);
  Answer(0x20, 0x23);
  EXPECT_EQ(Done(), (std::vector<uint32_t>{CANCEL_ACKNOWLEDGED}));
  EXPECT_EQ(second, (std::vector<uint32_t>{CANCEL_BUSY}));
}

TEST_F(ServiceCancelTest, AbortEndsOnlyTheCurrentTypeWithoutACompletion) {
  Post(Request(18, SCR_SEND_OPTION_SET));
  ControlResult(0);
  L().clear();
  call_ServiceCancelAbort(20);
  tk::RunFor(5);
  EXPECT_EQ(V().state, WAIT_RESPONSE);
  call_ServiceCancelAbort(18);
  tk::RunFor(5);
  EXPECT_EQ(V().state, SCR_IDLE);
  EXPECT_EQ(Take(), (Strings{"cancel " + std::to_string(CancelSends().back().handle)}));
  EXPECT_TRUE(Done().empty());
}

TEST_F(ServiceCancelTest, BusyChannelIsRetestedEvery250ms) {
  g_busy = 1;
  Post(Request());
  EXPECT_EQ(V().state, WAIT_CHANNEL_FREE);
  EXPECT_EQ(g_aborts, 1u);
  tk::RunFor(240);
  EXPECT_EQ(g_aborts, 1u);
  tk::RunFor(20);
  EXPECT_EQ(g_aborts, 2u);
  EXPECT_EQ(V().state, WAIT_CHANNEL_FREE);
  g_busy = 0;
  tk::RunFor(240);
  EXPECT_EQ(V().state, WAIT_CHANNEL_FREE);
  tk::RunFor(20);
  EXPECT_EQ(g_aborts, 2u);
  EXPECT_EQ(V().state, WAIT_CONTROL_CHANNEL);
  EXPECT_EQ(Take(), (Strings{"control 0"}));
}

// On a traffic channel a deny, a sender failure or the time-out sends again,
// without limit and counted, until the trunking notification moves the
// request to the control channel.
TEST_F(ServiceCancelTest, OnTrafficResendsUntilTheNotification) {
  OnTraffic();
  Post(Request(18, SCR_SEND_OPTION_CLEAR));
  EXPECT_EQ(V().state, SENT_ON_TRAFFIC);
  EXPECT_EQ(CancelSends().size(), 1u);
  tk::RunFor(1990);
  EXPECT_EQ(CancelSends().size(), 1u);
  tk::RunFor(20);  // the factory network's 2 s
  EXPECT_EQ(CancelSends().size(), 2u);
  SenderDone(ISP_STATUS_GIVEN_UP);
  EXPECT_EQ(CancelSends().size(), 3u);
  OnCp([] { (void)call_ServiceCancelTestEvent(SCR_EV_DENY); });
  EXPECT_EQ(CancelSends().size(), 4u);
  EXPECT_EQ(V().resends, 3u);
  for (const unit_event_kit::Queued& q : CancelSends()) EXPECT_EQ(q.response, 0u);
  L().clear();
  Notify(0);
  EXPECT_EQ(V().state, WAIT_CONTROL_CHANNEL);
  EXPECT_EQ(Take(), (Strings{"cancel " + std::to_string(CancelSends().back().handle), "control 0"}));
  tk::RunFor(3000);  // the timer was stopped
  EXPECT_EQ(CancelSends().size(), 4u);
  ControlResult(0);
  SenderDone(ISP_STATUS_SENT);
  EXPECT_EQ(Done(), (std::vector<uint32_t>{CANCEL_ACKNOWLEDGED}));
}

// Regression: the request that left the traffic channel was sent on the
// control channel with its subscriber handle still disabled, so the system's
// acknowledgement never reached it and it ended as failed.
TEST_F(ServiceCancelTest, AckHeardAfterMovingFromTrafficToControlChannel) {
  OnTraffic();
  Post(Request(18, SCR_SEND_OPTION_SET));
  Notify(0);
  ControlResult(0);
  EXPECT_EQ(V().state, WAIT_RESPONSE);
  // Through the bus itself, which delivers only to enabled handles.
  OnCp([] {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, 0x20);
    trk_EventWrite(&e, TRK_EV_TARGET, 4, 0xFFFFFF);
    trk_EventWrite(&e, TRK_EV_RESP_SERVICE, 1, SCR_OPCODE);
    trk_EventDispatch(&e);
  });
  EXPECT_EQ(Done(), (std::vector<uint32_t>{CANCEL_ACKNOWLEDGED}));
}

// A released traffic channel leaves nothing to withdraw: the notification's
// flag turns the request into send mode 2.
TEST_F(ServiceCancelTest, ReleasedNotificationNeedsNoSend) {
  OnTraffic();
  Post(Request(18, SCR_SEND_OPTION_CLEAR));
  Notify(1);
  ControlResult(0);
  EXPECT_EQ(CancelSends().size(), 1u);
  EXPECT_EQ(Done(), (std::vector<uint32_t>{CANCEL_ACKNOWLEDGED}));
}

TEST_F(ServiceCancelTest, ChangedNetworkChangesTheTimeout) {
  Radio({{{SCR_FIELD_TIMEOUT, 1}, 70}, {{0x1C800, 1}, 3}});
  OnTraffic();
  Post(Request());
  EXPECT_EQ(V().timeoutMs, 2000u);
  OnCp([] { (void)call_ServiceCancelTestEvent(SCR_EV_ABORT); });
  OnCp([] { trk_ChannelContextTestEdit()->networkIndex = 1; });
  Post(Request());
  EXPECT_EQ(V().timeoutMs, 70000u);
  EXPECT_EQ(V().timeoutNetwork, 1u);
  const size_t sent = CancelSends().size();
  tk::RunFor(69990);
  EXPECT_EQ(CancelSends().size(), sent);
  tk::RunFor(20);
  EXPECT_EQ(CancelSends().size(), sent + 1);
}

// The group request, then the emergency alarm, both of class 27 for the
// affiliated group; done gets 0 after the last, even when it failed.
TEST_F(ServiceCancelTest, GroupThenEmergencyCancellation) {
  struct Case {
    uint16_t emergency;
    bool group;
    std::vector<uint8_t> services;
  };
  static std::vector<uint32_t> results;
  for (const Case& c : {Case{1, true, {0, 39}}, Case{0, true, {0}}, Case{1, false, {39}}}) {
    SCOPED_TRACE(std::to_string(c.emergency) + (c.group ? " group" : ""));
    CancelSends().clear();
    results.clear();
    OnPers([] {
      RegistrationRecordsView* r = trk_RegistrationRecordsTestEdit();
      r->registered = 1;
      r->affiliation.group = 0x0456;
    });
    uint16_t returned = 0;
    OnCp([&] {
      returned = call_GroupEmergencyCancel(c.emergency, c.group, [](const uint32_t* r) { results.push_back(*r); });
    });
    EXPECT_EQ(returned, c.emergency);
    for (size_t i = 0; i < c.services.size(); ++i) {
      ASSERT_EQ(CancelSends().size(), i + 1);
      const unit_event_kit::Queued& q = CancelSends()[i];
      EXPECT_EQ(q.opcode, 0x23);
      EXPECT_EQ(q.priority, SCR_GROUP_CLASS);
      EXPECT_EQ(q.octets[2], 0x80 | c.services[i]);
      EXPECT_EQ(q.octets[4], 0x80);
      EXPECT_EQ(q.octets[5], 0x04);
      EXPECT_EQ(q.octets[6], 0x56);
      EXPECT_TRUE(results.empty());
      SenderDone(ISP_STATUS_GIVEN_UP);
    }
    EXPECT_EQ(CancelSends().size(), c.services.size());
    EXPECT_EQ(results, (std::vector<uint32_t>{0}));
  }
  EXPECT_EQ(V().state, SCR_UNINITIALISED);  // the machine is not involved
}

}  // namespace service_cancel_test
