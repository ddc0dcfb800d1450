// The emergency alarm step on its own (the procedure's machine not started,
// so the step's finishing events go nowhere) in a booted radio on the
// factory codeplug: how a start ends or attempts, the request block, the
// counted data attempts, the trunked answers, the pause with the time left,
// the recent-request window, and the stop while a data request is out.
#include <gtest/gtest.h>

#include "calls/call_pending.h"
#include "calls/call_requests.h"
#include "calls/data_path.h"
#include "calls/data_requests.h"
#include "calls/session_slots_test_hooks.h"
#include "core/time_base.h"
#include "calls/slots/request_posting.h"
#include "pers/status/request_gate.h"
#include "tests/calls/emergency_fixture.h"
#include "tests/doubles/pers/emergency_mode_taps.h"
#include "tests/doubles/pers/request_gate_tap.h"
#include "trunking/trk_channel_context.h"
#include "trunking/site_events.h"
#include "tests/core/boot_resets.h"

namespace {

UnitResultFn g_alarm_service6;            // the step's unit service 6 call-back
std::vector<std::string> g_alarm_service6_asked;
std::vector<std::vector<uint8_t>> g_alarm_resends;  // 0x1806 bodies from byte 8

class EmergencyAlarmTest : public EmergencyTest {
 protected:
  void SetUp() override {
    EmergencyTest::SetUp();
    g_alarm_service6 = nullptr;
    g_alarm_service6_asked.clear();
    g_alarm_resends.clear();
    pers_EmergencyModeTestService6Tap([](bool awaitGroup, bool sendLocation, UnitResultFn fn) {
      g_alarm_service6 = fn;
      g_alarm_service6_asked.push_back(std::to_string(awaitGroup) + " " + std::to_string(sendLocation));
    });
    pers_RequestGateSendTap([](const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      if (m->id == CP_MSG_REQUEST_SLOT_RESEND) g_alarm_resends.emplace_back(b + 8, b + m->size);
    });
    OnPers([] {
      ResetCallEmergency();
      pers_RequestGateInit(&call_RequestGatePolicy);  // the five slots free
    });
  }
  void TearDown() override {
    msg_DataPathTestOutgoing(nullptr);
    pers_EmergencyModeTestService6Tap(nullptr);
    pers_RequestGateSendTap(nullptr);
    trk_SiteEventsTestEdit()->serviceHold = 0;
    if (tk::LastFatal() == nullptr) {
      OnPers([] {
        call_EmergencyAlarmReset();
        call_ClearCallPending();
        trk_ChannelContextTestReset();
      });
    }
    EmergencyTest::TearDown();
  }
  // Channel 0's network 0 (type 1) with this sub-type (0x11527).
  void Subtype(uint32_t subtype, SeqToneFixture::Rows rows = {}) {
    rows[{0x11527, 0}] = subtype;
    Plug(rows);
  }
  // P25 digital operation, on a trunked network (type 3) or not.
  static void Digital(bool trunked) {
    OnPers([trunked] {
      trk_ChannelContextTestEdit()->p25Digital = 1;
      trk_ChannelContextTestEdit()->networkType = trunked ? 3 : 1;
    });
  }
  // The step started on the channel with profile 0, requester (7, 3) and
  // the record's flags.
  static void Start(uint16_t channel = 0, uint16_t flags = 0, uint64_t ms = 5) {
    OnPers([channel, flags] {
      EmergencyRecord& r = *call_EmergencyRecordGet();
      r.reportChannel = channel;
      r.profileIndex = 0;
      r.requesterNode = 7;
      r.requesterPort = 3;
      r.flags = flags;
      call_EmergencyAlarmStart();
    }, ms);
  }
  static EmergencyAlarmView V() {
    EmergencyAlarmView v{};
    OnPers([&v] { v = call_EmergencyAlarmTestView(); }, 0);
    return v;
  }
  static uint16_t Flags() { return Rec().flags; }
  // The alarm's data request (request code 30) the service request arbiter
  // runs, or null.
  static const ServiceRequestRecord* Request() {
    const ServiceRequestRecord* r = nullptr;
    OnPers([&r] {
      const ServiceRequestRecord* running = call_ServiceSlot(SVC_CLASS_DATA);
      if (running != nullptr && static_cast<const DataRequestPayload*>(running->payload)->code == 30) r = running;
    }, 0);
    return r;
  }
  // The running request ends as the arbiter hears it from the data path
  // (result 0 sent, 1 failed); the test's data path is idle again.
  static void End(uint32_t result) {
    ASSERT_NE(Request(), nullptr);
    OnPers([result] {
      call_DataRequestEnd(result, 0);
      msg_DataCallReset();
      msg_DataPathReset();
    });
  }
  // The arbiter empty, a new data path whose outgoing call set-up the test
  // plays (started and held), so a request runs until End; the slot layer
  // started with the test playing the slots' air side.
  static void ResetRequests() {
    static constexpr DataPathOutgoingCalls kHeld = {[](const SessionSlotParams*, uint32_t, const OutgoingCallOps*) {
                                                      return true;
                                                    },
                                                    [] { return true; }, [] { return true; }};
    OnPers([] {
      msg_DataPathTestOutgoing(&kHeld);
      call_ServiceRequestsTestReset();
      msg_DataPathTestReset();
      msg_DataCallReset();
    });
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
    // The radio's base call session, which the data path's session follows.
    OnPers([] {
      uint32_t handle = 0;
      if (!call_HasHeadSession()) (void)call_OpenSession(3, 4, 2, 0, &handle, nullptr, 0, 0, 0);
    });
  }
  static void Service6(uint8_t result, uint64_t ms = 5) {
    OnPers([result] { g_alarm_service6(result); }, ms);
  }
};

// How a start ends or goes on: alarmMode 0 and a class-7 channel without P25
// digital finish at once with 0x0080 set; a report channel without a network
// is logged and stopped with 0 (0x0100 not yet set: 0x0080 set); otherwise the
// first attempt goes out by data or by trunking.
TEST_F(EmergencyAlarmTest, StartEndsOrAttempts) {
  struct Case {
    const char* name;
    uint32_t subtype;
    SeqToneFixture::Rows rows;
    bool digital;
    uint16_t channel;
    uint32_t state;  // after the start
    size_t data;     // data requests
    size_t service6;
    bool logged;
  };
  const Case cases[] = {
      {"alarmMode 0", 1, {{{0x13504, 0}, 0}}, false, 0, EMERGENCY_ALARM_IDLE, 0, 0, false},
      {"class 7 (sub-type 0), not P25 digital", 0, {}, false, 0, EMERGENCY_ALARM_IDLE, 0, 0, false},
      {"class 7 (sub-type 3), not P25 digital", 3, {}, false, 0, EMERGENCY_ALARM_IDLE, 0, 0, false},
      {"class 7 on P25 digital: trunking", 0, {}, true, 0, EMERGENCY_ALARM_ATTEMPT, 0, 1, false},
      {"no network (P25 digital passes the class check)", 1, {}, true, 0xFFFE, EMERGENCY_ALARM_IDLE, 0, 0, true},
      {"class 0: data", 1, {}, false, 0, EMERGENCY_ALARM_ATTEMPT, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subtype(c.subtype, c.rows);
    if (c.digital) Digital(false);
    ResetRequests();
    g_alarm_service6_asked.clear();
    tk::ClearLogs();
    Start(c.channel);
    EXPECT_EQ(V().state, c.state);
    EXPECT_EQ(Request() != nullptr ? 1u : 0u, c.data);
    EXPECT_EQ(g_alarm_service6_asked.size(), c.service6);
    EXPECT_EQ(tk::Logged(EMERGENCY_LOG_ALARM_NO_NETWORK), c.logged);
    if (c.state == EMERGENCY_ALARM_IDLE) {
      EXPECT_EQ(Flags() & EMERGENCY_FLAG_ACKED, EMERGENCY_FLAG_ACKED);
    }
    OnPers([] {
      call_EmergencyAlarmReset();
      trk_ChannelContextTestReset();
    });
  }
}

// Flag 0x0100 (acknowledgement expected): 1 with P25 digital, else by the
// network's sub-type: 4 gives 0x11541, 6 gives 1, 1 gives 0x11513, any other
// 0.
TEST_F(EmergencyAlarmTest, AcknowledgementExpectedBySubtype) {
  struct Case {
    uint32_t subtype;
    SeqToneFixture::Rows rows;
    bool digital;
    bool expected;
  };
  const Case cases[] = {
      {4, {{{0x11541, 0}, 1}}, false, true}, {4, {{{0x11541, 0}, 0}}, false, false},
      {6, {}, false, true},                  {1, {{{0x11513, 0}, 1}}, false, true},
      {1, {{{0x11513, 0}, 0}}, false, false}, {2, {{{0x11513, 0}, 1}}, false, false},
      {1, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sub-type " + std::to_string(c.subtype) + (c.digital ? " digital" : ""));
    Subtype(c.subtype, c.rows);
    if (c.digital) Digital(false);
    ResetRequests();
    Start(0, c.expected ? 0 : EMERGENCY_FLAG_ACK_EXPECTED);  // the opposite preset
    EXPECT_EQ((Flags() & EMERGENCY_FLAG_ACK_EXPECTED) != 0, c.expected);
    OnPers([] {
      call_EmergencyAlarmReset();
      trk_ChannelContextTestReset();
    });
  }
}

// The alarm's data request as the arbiter runs it: params data (code 30,
// class 3) for the requester (7, 3) on the report channel, the block as its
// parameters and the status lookup's result as its value.
TEST_F(EmergencyAlarmTest, GoldenRequestBlock) {
  for (bool callFlag : {false, true}) {
    SCOPED_TRACE(callFlag ? "flag 0x1000 set" : "flag 0x1000 clear");
    Subtype(1, {{{0x10520, 0}, 0x0102}});
    ResetRequests();
    Start(0, callFlag ? EMERGENCY_FLAG_PROFILE_CALL : 0);
    const ServiceRequestRecord* r = Request();
    ASSERT_NE(r, nullptr);
    const auto* p = static_cast<const DataRequestPayload*>(r->payload);
    EXPECT_EQ(std::vector<uint8_t>(p->params, p->params + CALL_ALARM_BLOCK_BYTES),
              (std::vector<uint8_t>{0, 0, 0, 5, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0,
                                    static_cast<uint8_t>(callFlag ? 0 : 0x80), 0, 0, 0, 0, 0}));
    EXPECT_EQ(p->dataClass, 3u);
    EXPECT_EQ(p->value, 0u) << "the lookup found no status number";
    EXPECT_EQ(r->clientNode, 7u);
    EXPECT_EQ(r->clientPort, 3u);
    EXPECT_EQ(r->destination, 0u);
    EXPECT_TRUE(alert_FlagG2()) << "flag G2 while the request is out";
    OnPers([] { call_EmergencyAlarmReset(); });
  }
}

// On a status network (sub-type 1) the status lookup reads the digits of
// the report channel's dial plan record (0x10520 names record 0): a number
// with a code entry ("05") fills the block's number and digit count; on
// another sub-type the lookup finds nothing (100, 0).
TEST_F(EmergencyAlarmTest, StatusNetworkLookupFillsTheBlock) {
  struct Case {
    uint32_t subtype;
    uint8_t number, count;
  };
  const Case cases[] = {{1, 5, 2}, {2, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sub-type " + std::to_string(c.subtype));
    Plug({{{0x11527, 0}, c.subtype},
          {{0x10520, 0}, 0},
          {{0x12001, 0}, 5},
          {{0x12002, 0}, 2},
          {{0x12003, 0}, 1},
          {{0x12004, 0}, 1}},
         {{{0x11D01, 0}, {2, 2}}, {{0x1310A, 0}, {0, 5}}});
    ResetRequests();
    Start();
    const ServiceRequestRecord* r = Request();
    ASSERT_NE(r, nullptr);
    const auto* p = static_cast<const DataRequestPayload*>(r->payload);
    EXPECT_EQ(p->params[16], c.number);
    EXPECT_EQ(p->params[17], c.count);
    EXPECT_EQ(p->value, 0u) << "accepted";
    OnPers([] { call_EmergencyAlarmReset(); });
  }
}

// alarmMode 2, maxAttempts 3, every data request failing: three attempts,
// retryMs apart; the fourth start of an attempt stops with 0, which clears
// 0x0080 because 0x0100 is set.
TEST_F(EmergencyAlarmTest, CountedDataAttemptsAllFailing) {
  Subtype(1, {{{0x11513, 0}, 1}, {{0x13505, 0}, 3}, {{0x13506, 0}, 400}});
  ResetRequests();
  Start(0, EMERGENCY_FLAG_ACKED);
  End(1);
  EXPECT_EQ(V().state, EMERGENCY_ALARM_WAIT);
  EXPECT_TRUE(call_EmergencyAlarmInWait());
  EXPECT_FALSE(alert_FlagG2());
  for (size_t attempt = 2; attempt <= 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    tk::RunFor(390);
    EXPECT_EQ(Request(), nullptr);
    tk::RunFor(20);
    End(1);
  }
  EXPECT_EQ(V().attempts, 3u);
  tk::RunFor(410);
  EXPECT_EQ(Request(), nullptr) << "no fourth attempt";
  EXPECT_EQ(V().state, EMERGENCY_ALARM_IDLE);
  EXPECT_EQ(Flags() & (EMERGENCY_FLAG_ACKED | EMERGENCY_FLAG_ACK_EXPECTED), EMERGENCY_FLAG_ACK_EXPECTED);
  EXPECT_FALSE(V().timerExists) << "the stop deletes the retry timer";
}

// Trunked answers on a trunked network: 0 acknowledges, the step stops at
// the retry wait with 1 (0x0080 set) and sets exit flag B; 2 out of trunked
// service stops with 0; 2 in service is a failed attempt that waits.
TEST_F(EmergencyAlarmTest, TrunkedAnswers) {
  struct Case {
    const char* name;
    uint8_t result;
    bool outOfService;
    uint32_t state;
    bool acked;
    bool flagB;
  };
  const Case cases[] = {
      {"answer 0", 0, false, EMERGENCY_ALARM_IDLE, true, true},
      {"answer 5 (sent)", 5, false, EMERGENCY_ALARM_WAIT, false, true},
      {"2 out of trunked service", 2, true, EMERGENCY_ALARM_IDLE, false, false},
      {"2 in service", 2, false, EMERGENCY_ALARM_WAIT, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subtype(1, {{{0x13505, 0}, 3}});
    Digital(true);
    OnPers([] { call_EmergencyExitTestReset(); });
    g_alarm_service6_asked.clear();
    Start(0, EMERGENCY_FLAG_ACKED);
    ASSERT_EQ(g_alarm_service6_asked, (Strings{"1 0"})) << "awaits the group on a trunked network";
    trk_SiteEventsTestEdit()->serviceHold = c.outOfService ? 1 : 0;
    Service6(c.result);
    EXPECT_EQ(V().state, c.state);
    if (c.state == EMERGENCY_ALARM_IDLE) {
      EXPECT_EQ((Flags() & EMERGENCY_FLAG_ACKED) != 0, c.acked);
    }
    EXPECT_EQ(call_EmergencyExitTestView().flagB, c.flagB);
    trk_SiteEventsTestEdit()->serviceHold = 0;
    OnPers([] {
      call_EmergencyAlarmReset();
      trk_ChannelContextTestReset();
    });
  }
}

// A call pending when the wait begins pauses the step at once (no timer);
// a pause during the wait keeps the time left, and the resume waits only
// that long.
TEST_F(EmergencyAlarmTest, PauseKeepsTheTimeLeft) {
  Subtype(1, {{{0x13505, 0}, 3}, {{0x13506, 0}, 1000}});
  OnPers([] { call_OnEvent0C07(CallPending()); });
  ResetRequests();
  Start();
  EXPECT_EQ(V().attempts, 1u) << "the data request fails at once: the pending call holds the session";
  EXPECT_EQ(V().state, EMERGENCY_ALARM_PAUSED);
  EXPECT_FALSE(V().timerRunning);
  OnPers([] { call_ClearCallPending(); });

  OnPers([] { call_EmergencyAlarmResume(); }, 300);
  EXPECT_EQ(V().state, EMERGENCY_ALARM_WAIT);
  OnPers([] { call_EmergencyAlarmPause(); }, 2000);
  EmergencyAlarmView v = V();
  EXPECT_EQ(v.state, EMERGENCY_ALARM_PAUSED);
  EXPECT_TRUE(v.paused);
  EXPECT_NEAR(v.remainingMs, 700, 20);
  EXPECT_EQ(v.attempts, 1u);
  OnPers([] { call_EmergencyAlarmResume(); }, v.remainingMs - 20);
  EXPECT_EQ(V().attempts, 1u);
  tk::RunFor(40);
  EXPECT_EQ(V().attempts, 2u) << "the time left, not the full interval";
}

// The call request manager pauses the retry wait when a call becomes
// pending (0x0C07) and re-enters it when the call ends (0x0C06) with no
// request slot active, or when the last active slot is released with no
// call pending; a step not waiting is left alone. Before, nothing resumed a
// paused step and the emergency on a P25 channel never ended.
TEST_F(EmergencyAlarmTest, TheCallRequestManagerPausesAndResumes) {
  Subtype(1, {{{0x13505, 0}, 3}, {{0x13506, 0}, 1000}});
  ResetRequests();
  Start();
  End(1);
  ASSERT_EQ(V().state, EMERGENCY_ALARM_WAIT);
  struct Case {
    const char* name;
    bool slotHeld;  // a request slot active when the call ends
  };
  for (const Case c : {Case{"no slot active", false}, Case{"a slot active until later", true}}) {
    SCOPED_TRACE(c.name);
    OnPers([] { call_OnEvent0C07(CallPending()); }, 100);
    EXPECT_EQ(V().state, EMERGENCY_ALARM_PAUSED) << "a call became pending";
    EXPECT_FALSE(V().timerRunning);
    uint8_t slot = 0xFF;
    if (c.slotHeld) OnPers([&slot] { slot = pers_AllocRequestSlot(0x77, nullptr); });
    OnPers([] { call_OnEvent0C06(); });
    if (c.slotHeld) {
      EXPECT_EQ(V().state, EMERGENCY_ALARM_PAUSED) << "a request slot is still active";
      OnPers([slot] { pers_ReleaseRequestSlot(slot); });
    }
    EXPECT_EQ(V().state, EMERGENCY_ALARM_WAIT);
    EXPECT_TRUE(V().timerRunning);
  }
  // Pending while an attempt runs: the attempt goes on, and the wait after
  // it pauses by itself.
  tk::RunFor(1100);
  ASSERT_EQ(V().state, EMERGENCY_ALARM_ATTEMPT);
  const uint32_t attempts = V().attempts;
  OnPers([] { call_OnEvent0C07(CallPending()); });
  EXPECT_EQ(V().state, EMERGENCY_ALARM_ATTEMPT);
  End(1);
  EXPECT_EQ(V().attempts, attempts + 1);
  EXPECT_EQ(V().state, EMERGENCY_ALARM_PAUSED);
  OnPers([] { call_OnEvent0C06(); });
  EXPECT_EQ(V().state, EMERGENCY_ALARM_WAIT);
}

// The recent-request window: a trunked attempt on a trunked network is
// recent for 999 ms after the start, not at 1000 ms, and never again.
TEST_F(EmergencyAlarmTest, RecentAt999And1000) {
  Subtype(1);
  Digital(true);
  Start(0, 0, 0);
  const uint32_t t0 = V().startMs;
  ASSERT_NE(t0, 0u);
  auto recentAt = [t0](uint32_t elapsed) {
    while (static_cast<uint32_t>(sys_NowMs()) - t0 < elapsed) tk::RunFor(1);
    EXPECT_EQ(static_cast<uint32_t>(sys_NowMs()) - t0, elapsed);
    bool r = false;
    OnPers([&r] { r = call_EmergencyAlarmRecent(); }, 0);
    return r;
  };
  EXPECT_TRUE(recentAt(999));
  EXPECT_FALSE(recentAt(1000));
  EXPECT_EQ(V().startMs, 0u);
  EXPECT_FALSE(recentAt(1001));
}

// A stop while a data request is out re-sends the request's slot 0 only
// while the slot still carries the alarm request; then the request's answer
// (success or failure) finishes the step. A slot released, or taken by
// another service, is not re-sent: the step finishes at once.
TEST_F(EmergencyAlarmTest, StopDuringADataAttempt) {
  static const RequestSlotOps kOtherOps = {};
  struct Case {
    const char* name;
    const RequestSlotOps* slotOps;  // slot 0's holder, null: free
    bool answerOk;
    bool resent;
  };
  const Case cases[] = {
      {"slot 0 active, answer success", &call_AlarmRequestSlotOps, true, true},
      {"slot 0 active, answer failure (finishes in state 6)", &call_AlarmRequestSlotOps, false, true},
      {"slot 0 released", nullptr, true, false},
      {"slot 0 taken by another service", &kOtherOps, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subtype(1);
    ResetRequests();
    g_alarm_resends.clear();
    Start();
    ASSERT_TRUE(V().requestPosted);
    if (c.slotOps != nullptr) OnPers([&c] { ASSERT_EQ(pers_AllocRequestSlot(1, c.slotOps), 0); });
    OnPers([] { call_EmergencyAlarmStop(1); });
    EXPECT_EQ(g_alarm_resends.size(), c.resent ? 1u : 0u);
    EXPECT_EQ(V().state, c.resent ? EMERGENCY_ALARM_STOPPING : EMERGENCY_ALARM_IDLE);
    if (c.resent) {
      End(c.answerOk ? 0 : 1);
      EXPECT_EQ(V().state, EMERGENCY_ALARM_IDLE);
    }
    EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_ALARM_RESULT), 0u);
    if (c.slotOps != nullptr) OnPers([] { pers_ReleaseRequestSlot(0); });
    OnPers([] { call_EmergencyAlarmReset(); });
  }
}

// Regression: an attempt result that reached the stopping step (state 6)
// other than success changed nothing, so the teardown and every later
// emergency waited for ever. Here a late trunking refusal (2) arrives while
// the step stops with a data request out; it finishes the step.
TEST_F(EmergencyAlarmTest, RefusalWhileStoppingFinishes) {
  Subtype(1);
  Digital(false);
  Start();
  ASSERT_EQ(V().state, EMERGENCY_ALARM_ATTEMPT);
  const UnitResultFn trunking = g_alarm_service6;
  OnPers([] {
    call_EmergencyAlarmReset();
    trk_ChannelContextTestReset();
  });
  ResetRequests();
  Start();
  ASSERT_NE(Request(), nullptr);
  OnPers([] { ASSERT_EQ(pers_AllocRequestSlot(1, &call_AlarmRequestSlotOps), 0); });
  OnPers([] { call_EmergencyAlarmStop(1); });
  ASSERT_EQ(V().state, EMERGENCY_ALARM_STOPPING);
  OnPers([trunking] { trunking(2); });
  EXPECT_EQ(V().state, EMERGENCY_ALARM_IDLE);
  OnPers([] { pers_ReleaseRequestSlot(0); });
}

}  // namespace
