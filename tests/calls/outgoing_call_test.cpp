// The outgoing call set-up session in a booted radio: presentation classes,
// the failure reasons, the repeat delay from a scripted random source, the
// hold timer, the call/message frame a user sees, cancel in each state, and
// slot reports and timer expiries that arrive after the state they were
// meant for has gone.
#include <gtest/gtest.h>

#include <cstring>

#include "calls/indications.h"
#include "calls/outgoing_call.h"
#include "calls/service_requests.h"
#include "calls/service_options.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/slots/request_posting.h"
#include "core/node_id.h"
#include "pers/status/request_gate.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/calls/outgoing_call_event_tap.h"
#include "tests/doubles/pers/request_gate_tap.h"

namespace {

struct OutgoingOpsRecord {
  std::vector<std::string> calls;
};
OutgoingOpsRecord g_outgoing_ops;
const OutgoingCallOps kOutgoingOps = {[] { g_outgoing_ops.calls.emplace_back("before"); },
                                      [] { g_outgoing_ops.calls.emplace_back("progress"); },
                                      [] { g_outgoing_ops.calls.emplace_back("cancel"); },
                                      [] { g_outgoing_ops.calls.emplace_back("end"); }};

uint32_t g_outgoing_draw;
uint32_t OutgoingScriptedRandom(uint32_t) { return g_outgoing_draw; }

std::vector<uint16_t> g_outgoing_to_cp;
std::vector<std::string> g_outgoing_events;  // "event code" as the data path gets them
void OutgoingEventTap(uint32_t event, uint32_t code) {
  g_outgoing_events.push_back(std::to_string(event) + " " + std::to_string(code));
}

class OutgoingCallTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    FreshSlots();
    g_outgoing_events.clear();
    call_OutgoingCallEventTap(OutgoingEventTap);
    g_outgoing_ops = {};
    g_outgoing_to_cp.clear();
    OnPers([] {
      call_OutgoingCallTestReset();
      call_ServiceOptionsTestReset();
      call_OutgoingCallInit();
      pers_RequestGateSendTap([](const TaskMessage* m) { g_outgoing_to_cp.push_back(m->id); });
    });
  }
  void TearDown() override {
    call_OutgoingCallRandomSource(nullptr);
    call_OutgoingCallEventTap(nullptr);
    if (tk::LastFatal() == nullptr) {
      OnPers([] {
        call_OutgoingCallInit();
        pers_RequestGateSendTap(nullptr);
      });
    }
    CallsTest::TearDown();
  }

  // The slots free, their air side played by the test.
  static void FreshSlots() {
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
  }
  // The pending address: entry 0 (channel 0, network 0), the address of a
  // base call session on channel 0.
  static void Pending() {
    OnPers([] {
      uint32_t h = 5;
      (void)call_OpenSession(3, 4, 2, 0, &h, nullptr, 0, 0, 0);
    });
    OnPers([] { call_OnEvent0C10(); }, 20);
  }
  static void Start(uint32_t kind, uint32_t value, const char* text = nullptr, uint32_t record = 1) {
    OnPers([=] {
      SessionSlotParams r{};
      r.kind = kind;
      r.record = record;
      r.data = text;
      ASSERT_TRUE(call_OutgoingCallStart(&r, value, &kOutgoingOps));
    });
  }
  static void Report(uint32_t report, uint32_t value) {
    OnPers([=] { call_SessionSlotsTestReportLast(report, value); });
  }
  static uint32_t State() { return call_OutgoingCallState(); }
  static Strings TxEvents() {
    return g_outgoing_events;
  }
  // Drives a kind-7 request to connected (state 4) on network 0.
  void Connected(uint32_t holdSeconds) {
    Plug({{{0x11542, 0}, holdSeconds}});
    Pending();
    Start(7, 0);
    Report(SLOT_REPORT_STARTED, 0x80);
    ASSERT_EQ(State(), uint32_t{OUTGOING_CONNECTED});
  }
};

TEST_F(OutgoingCallTest, PresentationClassOfEveryKind) {
  //                         0  1   2  3  4  5  6  7   8  9  10 11 12 13  14  15 16
  const uint32_t want[17] = {7, 10, 7, 7, 7, 9, 7, 16, 7, 7, 7, 7, 7, 16, 16, 7, 16};
  for (uint32_t kind = 0; kind <= 16; ++kind) EXPECT_EQ(call_OutgoingPresentationClass(kind), want[kind]) << kind;
}

TEST_F(OutgoingCallTest, FailureReasonByTheExactResultWord) {
  const std::pair<uint32_t, uint32_t> rows[] = {
      {0x80, 6},  {0x1000, 6}, {0x400, 10}, {0x800, 10}, {0x80000, 10}, {0x100, 11}, {0x40, 11}, {0x200, 9},
      {0x20, 7},  {0x10, 8},   {4, 12},     {2, 5},      {1, 4},        {0x201, 13}, {0, 13},    {0x90, 13}};
  for (const auto& [word, reason] : rows) EXPECT_EQ(call_OutgoingFailureReason(word), reason) << std::hex << word;
}

// A failure report ends the session with the reason as the event's code;
// an ended report with the done event; the caller's table runs around both.
TEST_F(OutgoingCallTest, SlotReportsEndTheSession) {
  Start(7, 1, "55");
  EXPECT_EQ(State(), uint32_t{OUTGOING_SETUP_SENT});
  ASSERT_EQ(call_SessionSlotsTestView().opens, 1u);
  const SessionSlotRecord open = call_SessionSlotsTestView().slots[0];
  EXPECT_EQ(open.flag, 0u) << "value 1: the slot's flag is the inverse";
  EXPECT_EQ(open.slotClass, 16u);
  EXPECT_EQ(open.noWait, 1u) << "the call session is idle";
  Report(SLOT_REPORT_FAILURE, 0x200);
  EXPECT_EQ(State(), uint32_t{OUTGOING_IDLE});
  EXPECT_EQ(TxEvents(), Strings{"2 9"});
  EXPECT_EQ(g_outgoing_ops.calls, (Strings{"before", "end"}));

  g_outgoing_events.clear();
  Start(7, 1);
  Report(SLOT_REPORT_PROGRESS, 0);
  Report(SLOT_REPORT_ENDED, 0);
  EXPECT_EQ(State(), uint32_t{OUTGOING_IDLE});
  EXPECT_EQ(TxEvents(), Strings{"0 0"});
  EXPECT_TRUE(tk::Logged(SVC_LOG_PROGRESS)) << "the arbiter was told of the progress (no request runs)";
  // A connected report with none of the connection bits, or with the hold
  // suppressed, is a failure with those bits.
  for (const auto& [bits, value, code] : {std::tuple{0u, 0u, "2 13"}, std::tuple{0x20u, 1u, "2 7"}}) {
    g_outgoing_events.clear();
    Start(7, value);
    Report(SLOT_REPORT_STARTED, bits);
    EXPECT_EQ(TxEvents(), Strings{code});
    EXPECT_EQ(State(), uint32_t{OUTGOING_IDLE});
  }
  EXPECT_FALSE(tk::Logged(OUTGOING_LOG_REPORT));
}

// The set-up claims the indication for its frame; however the session
// ends, the indication is free again, so the next service (a unit
// service's status after a text) can claim it instead of being refused.
TEST_F(OutgoingCallTest, EveryEndFreesTheIndication) {
  const std::pair<uint32_t, uint32_t> ends[] = {
      {SLOT_REPORT_ENDED, 0}, {SLOT_REPORT_FAILURE, 0x100}, {SLOT_REPORT_STARTED, 0}};
  for (const auto& [report, value] : ends) {
    Start(7, 1, "55");
    bool held = false;
    OnPers([&held] { held = call_IsIndicationOwner(0, nullptr); });
    EXPECT_TRUE(held) << "the set-up holds it while it runs";
    Report(report, value);
    ASSERT_EQ(State(), uint32_t{OUTGOING_IDLE}) << report;
    bool claimed = false;
    OnPers([&held, &claimed] {
      held = call_IsIndicationOwner(0, nullptr);
      claimed = call_ClaimIndication(1, nullptr);
      if (claimed) call_ReleaseIndication(sys_LocalNodeId(), sys_LocalPortId(), 1);
    });
    EXPECT_FALSE(held) << report;
    EXPECT_TRUE(claimed) << "another owner claims it after report " << report;
  }
}

// The slot layer has no air side of its own: its failure (0x100, the CP
// task's refusal) arrives posted after the start and ends the set-up with
// reason 11, freeing the slot. A connected report leaves the session
// connected and an ended report after it is dropped.
TEST_F(OutgoingCallTest, TheSlotLayerEndsTheSetUpWithReason11) {
  call_SessionSlotsTestHoldReports(false);
  Start(7, 1);
  EXPECT_EQ(State(), uint32_t{OUTGOING_IDLE});
  EXPECT_EQ(TxEvents(), Strings{"2 11"});
  EXPECT_EQ(g_outgoing_ops.calls, (Strings{"before", "end"}));
  EXPECT_FALSE(call_SessionSlotsTestView().slots[0].used) << "the failure freed the slot";

  g_outgoing_events.clear();
  call_SessionSlotsTestHoldReports(true);
  Start(7, 0);
  Report(SLOT_REPORT_STARTED, 0x80);
  Report(SLOT_REPORT_ENDED, 0);
  EXPECT_EQ(State(), uint32_t{OUTGOING_CONNECTED});
  EXPECT_TRUE(TxEvents().empty());
  EXPECT_EQ(tk::LogCount(OUTGOING_LOG_REPORT), 1u);
}

// Kind 1 shows no frame and tells the controller at the start and the end.
TEST_F(OutgoingCallTest, KindOneTellsTheControllerAndShowsNoFrame) {
  OnPers([] { Sel().currentChannel = 2; });
  Start(1, 1);
  EXPECT_EQ(call_ControllerChannel(), 2u) << "the controller holds the current channel";
  const SessionSlotRecord open = call_SessionSlotsTestView().slots[0];
  EXPECT_EQ(open.flag, 0u);
  EXPECT_EQ(open.slotClass, 10u);
  EXPECT_EQ(open.noWait, 1u);
  Report(SLOT_REPORT_ENDED, 0);
  EXPECT_TRUE(Sent(CALL_MSG_CALL_FRAME).empty());
  EXPECT_EQ(call_ControllerChannel(), CALL_NO_CHANNEL) << "and lets it go at the end";
}

TEST_F(OutgoingCallTest, RepeatDelayIsNeverBelow500Ms) {
  call_OutgoingCallRandomSource(OutgoingScriptedRandom);
  for (const auto& [draw, delay] : {std::pair{0u, 500u}, std::pair{499u, 500u}, std::pair{4999u, 4999u}}) {
    SCOPED_TRACE(draw);
    g_outgoing_draw = draw;
    FreshSlots();
    Bodies().clear();
    Start(7, 0);
    Report(SLOT_REPORT_STARTED, 0x80);
    Report(SLOT_REPORT_REPEAT, 0);
    ASSERT_EQ(State(), uint32_t{OUTGOING_REPEAT_WAIT});
    tk::RunFor(delay - 30);
    EXPECT_EQ(State(), uint32_t{OUTGOING_REPEAT_WAIT});
    tk::RunFor(60);
    EXPECT_EQ(State(), uint32_t{OUTGOING_SETUP_SENT}) << "the frame was built again";
    EXPECT_EQ(call_SessionSlotsTestView().opens, 2u);
    EXPECT_EQ(Sent(CALL_MSG_CALL_FRAME).size(), 2u);
    OnPers([] { call_OutgoingCallInit(); });
  }
  // The repeat flag rebuilds at once.
  FreshSlots();
  Start(7, 0);
  Report(SLOT_REPORT_STARTED, 0x80);
  Report(SLOT_REPORT_REPEAT, 1);
  EXPECT_EQ(State(), uint32_t{OUTGOING_SETUP_SENT});
}

// An alert slot's back-off acts only on a connected set-up (4): flag 0
// waits to repeat (never below 500 ms), flag 1 rebuilds at once; in the
// set-up sent (3) and repeat-wait (6) states it changes nothing.
TEST_F(OutgoingCallTest, AlertBackoffOnlyWhileConnected) {
  call_OutgoingCallRandomSource(OutgoingScriptedRandom);
  g_outgoing_draw = 0;
  struct Case {
    uint32_t state, flag, after;
  };
  const Case cases[] = {
      {OUTGOING_SETUP_SENT, 0, OUTGOING_SETUP_SENT}, {OUTGOING_SETUP_SENT, 1, OUTGOING_SETUP_SENT},
      {OUTGOING_CONNECTED, 0, OUTGOING_REPEAT_WAIT},  {OUTGOING_CONNECTED, 1, OUTGOING_SETUP_SENT},
      {OUTGOING_REPEAT_WAIT, 0, OUTGOING_REPEAT_WAIT}, {OUTGOING_REPEAT_WAIT, 1, OUTGOING_REPEAT_WAIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " flag " << c.flag);
    FreshSlots();
    Bodies().clear();
    Start(7, 0);
    if (c.state != OUTGOING_SETUP_SENT) Report(SLOT_REPORT_STARTED, 0x80);
    if (c.state == OUTGOING_REPEAT_WAIT) Report(SLOT_REPORT_REPEAT, 0);
    ASSERT_EQ(State(), c.state);
    const size_t frames = Sent(CALL_MSG_CALL_FRAME).size();
    OnPers([&c] { call_MsgServiceBackoff(c.flag); }, 0);
    EXPECT_EQ(State(), c.after);
    EXPECT_EQ(Sent(CALL_MSG_CALL_FRAME).size(), frames + (c.state == OUTGOING_CONNECTED && c.flag != 0 ? 1 : 0));
    if (c.state == OUTGOING_CONNECTED && c.flag == 0) {
      tk::RunFor(470);
      EXPECT_EQ(State(), uint32_t{OUTGOING_REPEAT_WAIT}) << "not before 500 ms";
      tk::RunFor(60);
      EXPECT_EQ(State(), uint32_t{OUTGOING_SETUP_SENT}) << "the frame built again";
    }
    OnPers([] { call_OutgoingCallInit(); });
  }
}

TEST_F(OutgoingCallTest, HoldTimerFromTheNetworkField) {
  Connected(3);
  const std::vector<Bytes> indications = Sent(CALL_MSG_INDICATION);
  ASSERT_EQ(indications.size(), 1u);
  EXPECT_EQ(Bytes(indications[0].begin() + 4, indications[0].begin() + 16),
            (Bytes{0, 0, 0, 1, 0, 0, 0, 15, 0, 0, 0, 0}));
  tk::RunFor(2900);
  EXPECT_EQ(State(), uint32_t{OUTGOING_CONNECTED});
  tk::RunFor(200);
  EXPECT_EQ(State(), uint32_t{OUTGOING_IDLE});
  EXPECT_EQ(TxEvents(), Strings{"1 0"}) << "the hold time ran out: stopped";

  // 0x11542 = 0: no timer, the indication all the same.
  g_outgoing_events.clear();
  Bodies().clear();
  Connected(0);
  EXPECT_EQ(Sent(CALL_MSG_INDICATION).size(), 1u);
  tk::RunFor(70'000);
  EXPECT_EQ(State(), uint32_t{OUTGOING_CONNECTED});
  EXPECT_TRUE(TxEvents().empty());
}

// The frame a user sees of an outgoing request on a sub-type 1 network:
// the called party's list name and number in block 1, the network's code
// name in block 0's identifier and block 2; a 'G' in the number makes the
// frame kind 4 (18 for kind 5) with presentation flags 32.
TEST_F(OutgoingCallTest, FrameOnASubtypeOneNetwork) {
  struct Case {
    uint32_t kind;
    std::vector<uint32_t> digits;  // the dial plan record's digit codes (17 is 'G')
    const char* text;
    uint32_t frameKind;
    uint16_t presentation;
    const char* name;
    const char* number;
  };
  const Case cases[] = {
      {3, {1, 2, 3}, nullptr, 1, 0, "BASE", "123"},     {3, {1, 2, 17}, nullptr, 4, 32, "BASE", "12G"},
      {4, {4, 5}, nullptr, 1, 0, "DISPATCH", "45"},     {4, {4, 5, 17}, nullptr, 4, 32, "DISPATCH", "45G"},
      {5, {1, 2, 3}, nullptr, 3, 8, "", "123"},         {5, {1, 2, 17}, nullptr, 18, 32, "", "12G"},
      {7, {}, "7G1", 4, 32, "", "7G1"},                 {9, {}, "0123456789ABCDEFGH", 1, 0, "", "0123456789ABCDE"},
  };
  auto text = [](Bytes* f, size_t at, const char* t) {
    f->at(at) = static_cast<uint8_t>(std::strlen(t));
    std::memcpy(f->data() + at + 1, t, std::strlen(t));
  };
  auto chars = [](const char* t) { return std::vector<uint32_t>(t, t + std::strlen(t)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " number " << c.number);
    const bool address = c.kind == 4;
    Plug({{{0x11527, 0}, 1}, {{0x1310C, 1}, 1}, {{0x14C04, 1}, 2}, {{0x14C02, 1}, 1}},
         {{{0x1310A, 1}, address ? std::vector<uint32_t>{} : c.digits},
          {{0x11E02, 1}, address ? c.digits : std::vector<uint32_t>{}},
          {{0x14900, 1}, chars("BASE")},
          {{0x14900, 2}, chars("DISPATCH")},
          {{0x11D03, 0}, chars("NET7")}});
    Pending();
    FreshSlots();
    // The controller holds channel 1 (as while a kind-1 request runs).
    OnPers([] {
      Sel().currentChannel = 1;
      call_ControllerKind1Begin();
    });
    Bodies().clear();
    Start(c.kind, 1, c.text);
    OnPers([] { call_ControllerKind1End(); });
    const std::vector<Bytes> sent = Sent(CALL_MSG_CALL_FRAME);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 636u - 8);
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 4), (Bytes{N(), P(), N(), P()}));
    EXPECT_EQ(sent[0][624], 1);
    Bytes want(620, 0);
    Put32(&want, 4, 4);
    Put32(&want, 8, 1);
    Put32(&want, 12, 8);
    Put32(&want, 16, c.frameKind);
    Put16(&want, 28, c.presentation);
    text(&want, CALL_FRAME_BLOCK1, c.name);
    text(&want, CALL_FRAME_BLOCK1 + 52, c.number);
    text(&want, CALL_FRAME_BLOCK0 + 52, "NET7");
    text(&want, CALL_FRAME_BLOCK2 + 140, "NET7");
    Put16(&want, CALL_FRAME_BLOCK2 + 176, 1);
    Put32(&want, CALL_FRAME_SERVICE_TYPE, 1);
    EXPECT_EQ(Bytes(sent[0].begin() + 4, sent[0].begin() + 624), want);
    if (c.frameKind == 18) {
      // Literally: frame kind 18 at 16, presentation flags 32 at 28.
      EXPECT_EQ(Bytes(sent[0].begin() + 4 + 16, sent[0].begin() + 4 + 20), (Bytes{0x00, 0x00, 0x00, 0x12}));
      EXPECT_EQ(Bytes(sent[0].begin() + 4 + 28, sent[0].begin() + 4 + 30), (Bytes{0x00, 0x20}));
    }
    OnPers([] { call_OutgoingCallInit(); });
  }
}

// Other sub-types show no party, only the mapped service type; a running
// class-1 request's client sends the frame.
TEST_F(OutgoingCallTest, FrameOnOtherSubtypesAndFromTheRequestsClient) {
  for (const auto& [subtype, service] : {std::pair{2u, 2u}, std::pair{3u, 3u}, std::pair{4u, 6u}, std::pair{0u, 0u}}) {
    SCOPED_TRACE(subtype);
    Plug({{{0x11527, 0}, subtype}});
    Pending();
    ServiceRequestRecord running{};  // a class-1 request of client 5, port 3 runs
    running.clientNode = 5;
    running.clientPort = 3;
    OnPers([&] { call_ServiceRequestsTestSetSlot(SVC_CLASS_DATA, &running); });
    Bodies().clear();
    Start(3, 1);
    const std::vector<Bytes> sent = Sent(CALL_MSG_CALL_FRAME);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 4), (Bytes{5, 3, N(), P()}));
    Bytes want(620, 0);
    Put32(&want, 4, 4);
    Put32(&want, 8, 1);
    Put32(&want, 12, 8);
    Put32(&want, 16, 1);
    Put16(&want, CALL_FRAME_BLOCK2 + 176, 0xFFFF);
    Put32(&want, CALL_FRAME_SERVICE_TYPE, service);
    EXPECT_EQ(Bytes(sent[0].begin() + 4, sent[0].begin() + 624), want);
    OnPers([] {
      call_ServiceRequestsTestSetSlot(SVC_CLASS_DATA, nullptr);
      call_OutgoingCallInit();
    });
  }
}

TEST_F(OutgoingCallTest, CancelInEachState) {
  EXPECT_FALSE(call_OutgoingCallCancel()) << "idle";
  // Set-up sent: cancelling, the caller's cancel; 0x1806 goes only for the
  // request slot the session slot's own request waits on. Here the slot is
  // held with no request, so request slot 0 (another service's, with the
  // same number as the session slot) is never resent: regression test of
  // the cancel that resent the request slot numbered as the session slot.
  // The slot's ended report then stops the session.
  static const RequestSlotOps kNoOwner = {};
  static uint8_t requestSlot = 0;
  OnPers([] {
    pers_RequestGateInit(&call_RequestGatePolicy);
    requestSlot = pers_AllocRequestSlot(77, &kNoOwner);
  });
  ASSERT_EQ(requestSlot, 0) << "the same number as the session slot the set-up takes";
  Start(7, 0);
  OnPers([] { EXPECT_TRUE(call_OutgoingCallCancel()); });
  EXPECT_EQ(State(), uint32_t{OUTGOING_CANCELLING});
  EXPECT_TRUE(g_outgoing_to_cp.empty());
  OnPers([] { pers_ReleaseRequestSlot(requestSlot); });
  Report(SLOT_REPORT_ENDED, 0);
  EXPECT_EQ(State(), uint32_t{OUTGOING_IDLE});
  EXPECT_EQ(TxEvents(), Strings{"1 0"});
  EXPECT_EQ(g_outgoing_ops.calls, (Strings{"before", "cancel", "end"}));
  // Connected and waiting to repeat stop at once; the repeat never comes.
  for (const bool wait : {false, true}) {
    g_outgoing_events.clear();
    Connected(0);
    if (wait) Report(SLOT_REPORT_REPEAT, 0);
    const uint32_t opens = call_SessionSlotsTestView().opens;
    OnPers([] { EXPECT_TRUE(call_OutgoingCallCancel()); });
    EXPECT_EQ(State(), uint32_t{OUTGOING_IDLE});
    EXPECT_EQ(TxEvents(), Strings{"1 0"});
    tk::RunFor(6000);
    EXPECT_EQ(call_SessionSlotsTestView().opens, opens);
  }
  EXPECT_EQ(call_OutgoingCallStaleExpiries(), 0u);
}

// A cancel that came too late for a transfer the link already took: the
// slot ends delivered (ended with SLOT_ENDED_DELIVERED), and the session
// ends done, not stopped: a transfer that reached the air is never
// reported cancelled. A plain ended (the datagram withdrawn) stops it.
TEST_F(OutgoingCallTest, CancelTooLateForADeliveredTransferEndsDone) {
  struct Case {
    uint32_t value;
    const char* event;
  };
  for (const Case& c : {Case{SLOT_ENDED_DELIVERED, "0 0"}, Case{0, "1 0"}}) {
    SCOPED_TRACE(c.event);
    g_outgoing_events.clear();
    Start(7, 0);
    OnPers([] { ASSERT_TRUE(call_OutgoingCallCancel()); });
    EXPECT_EQ(State(), uint32_t{OUTGOING_CANCELLING});
    Report(SLOT_REPORT_ENDED, c.value);
    EXPECT_EQ(State(), uint32_t{OUTGOING_IDLE});
    EXPECT_EQ(TxEvents(), Strings{c.event});
  }
}

// Regression: a connected report already queued when a cancel moved the
// session to 7 stopped the radio. It is logged and dropped; the ended
// report that follows still stops the session.
TEST_F(OutgoingCallTest, ConnectedAfterCancelIsLoggedAndDropped) {
  Start(7, 0);
  OnPers([] {
    ASSERT_TRUE(call_OutgoingCallCancel());
    call_SessionSlotsTestReportLast(SLOT_REPORT_STARTED, 0x80);
    call_SessionSlotsTestReportLast(SLOT_REPORT_REPEAT, 0);
  });
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(tk::LogCount(OUTGOING_LOG_REPORT), 2u);
  EXPECT_EQ(State(), uint32_t{OUTGOING_CANCELLING});
  Report(SLOT_REPORT_ENDED, 0);
  EXPECT_EQ(State(), uint32_t{OUTGOING_IDLE});
  EXPECT_EQ(TxEvents(), Strings{"1 0"});
}

// Regression: a hold expiry posted before a failure ended the session
// reached the next state and stopped the radio. Here the PERS task is held
// while the 1 s hold time runs out, then the failure ends the call: the
// queued expiry is stale and dropped.
TEST_F(OutgoingCallTest, HoldExpiryQueuedBeforeAFailureIsDropped) {
  Connected(1);
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    sys_TaskDelayMs(1200);  // the expiry is posted meanwhile
    call_SessionSlotsTestReportLast(SLOT_REPORT_FAILURE, 0x10);
  });
  tk::RunFor(1400);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(call_OutgoingCallStaleExpiries(), 1u);
  EXPECT_EQ(State(), uint32_t{OUTGOING_IDLE});
  EXPECT_EQ(TxEvents(), Strings{"2 8"}) << "no stop after the failure";
  EXPECT_FALSE(tk::Logged(OUTGOING_LOG_EXPIRY));
}

}  // namespace
