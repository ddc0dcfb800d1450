// The emergency alarm cycle on the trunked network, switched by the received
// position store's view (its session service), with the $PP25 transport's
// one-shot report (answering at once, not sent, while the transport is not
// started) and the test playing the arbiter: the period from 0x13506,
// priority 23, 0x1C72 only for an empty sentence, the denial, event 32 and
// the next tick, the proprietary sentence's result, the switch-off and a
// second initialisation; and, on the real arbiter, a higher priority that
// arrives while the cycle holds the radio. The view's 0x1CFA messages go
// into L() as "view <mode>" ("view 3 <id> '<name>'" for a result).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/call_pers_services.h"
#include "core/node_id.h"
#include "core/msg.h"
#include "location/units/received_positions.h"
#include "location/transports/pp25_sentences.h"
#include "pers/trunked/alarm_cycle.h"
#include "pers/trunked/emergency_mode.h"
#include "tests/doubles/location/transport_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/pers/emergency_flag_fixture.h"
#include "trunking/trk_event_bus.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace {

class AlarmCycleTest : public EmergencyFlagTest {
 protected:
  static constexpr uint16_t kPeriod = 3000;  // network 2's profile

  void SetUp() override {
    EmergencyFlagTest::SetUp();
    Plan({{{0x13506, 2}, kPeriod}}, {{0x35, 3}});
    ResetCallPersServices();
    Tracked(2);
    pers_MessageTap(&TapView);
    Fresh();
    L().clear();
    tk::ClearLogs();
  }

  static void Tracked(uint16_t network) {
    call_NetworkTrackingTestSet(true, network);
  }
  static AlarmCycleView V() { return pers_AlarmCycleTestView(); }
  // The cycle and the view as at power-up, the cycle registered.
  static void Fresh() {
    OnPers([] {
      loc_ReceivedTestReset();
      pers_AlarmCycleTestReset();
      pers_AlarmCycleInit();
    });
  }
  // The view's own 0x1CFA (port 2), beside the kit's messages.
  static void TapView(uint16_t id, const uint8_t* body, uint32_t size) {
    TapMessage(id, body, size);
    if (id != LOC_MSG_VIEW_STATE || size < LOC_VIEW_STATE_BYTES - 8 || body[1] != LOC_RECEIVED_PORT) return;
    const uint32_t mode = sys_GetBe32(body + 4);
    std::string text = "view " + std::to_string(mode);
    if (mode == LOC_VIEW_CLOSED_RESULT) {
      char id_text[16];
      std::snprintf(id_text, sizeof id_text, " %08X '", sys_GetBe32(body + 8));
      text += id_text + std::string(reinterpret_cast<const char*>(body + 13), body[12]) + "'";
    }
    L().push_back(text);
  }
  // A request of the user interface to the view (port 7): kind 1 asks the
  // running session to stop, kind 3 hands a result over.
  static void ViewRequest(uint32_t kind) {
    static uint8_t b[LOC_VIEW_STATE_BYTES];
    std::memset(b, 0, sizeof b);
    *reinterpret_cast<TaskMessage*>(b) = {LOC_VIEW_STATE_BYTES, LOC_MSG_VIEW_STATE, MSG_KIND_PLAIN};
    b[8] = sys_LocalNodeId();
    b[9] = 7;
    sys_PutBe32(b + 12, kind);
    OnPers([] { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b)); });
    tk::RunFor(5);
  }
  // The session service switches the cycle: on when the view is asked to
  // open (the emergency's follow-up), off by the user interface's request.
  static void Switch(uint32_t on) {
    if (on != 0) {
      OnPers([] { loc_ReceivedViewOpen(); });
      tk::RunFor(5);
    } else {
      ViewRequest(1);
    }
  }
  static void Granted() {
    OnPers([] { Arbiter()->granted(Arbiter()->tag); });
  }
  static void Event(uint32_t id) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    FromCp([e] { trk_EventDispatch(&e); });
    tk::RunFor(5);
  }
  static void Sentence(const char* text, uint32_t value) {
    NmeaProprietary s{};
    std::memcpy(s.text, text, std::min(std::strlen(text), sizeof s.text));
    s.value = value;
    FromCp([s] { nmea_Pp25TestAck(&s); });
    tk::RunFor(5);
  }
};

// Switched on: the period of the tracked network's profile (the factory's
// 1000 on network 0), the flag on, the session begun, the radio asked for
// at 23. Without a tracked network nothing happens.
TEST_F(AlarmCycleTest, SwitchOnReadsThePeriodAndAsksAt23) {
  struct Case {
    bool tracked;
    uint16_t network;
    uint32_t state;
    uint16_t period;
    Strings log;
  };
  const Case cases[] = {
      {false, 0, ALARM_CYCLE_IDLE, ALARM_CYCLE_DEFAULT_PERIOD_MS, {}},
      {true, 0, ALARM_CYCLE_REQUESTING, 1000, {"flag 1", "call_ArbiterRequest 23", "view 0"}},
      {true, 2, ALARM_CYCLE_REQUESTING, kPeriod, {"flag 1", "call_ArbiterRequest 23", "view 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("network " + std::to_string(c.network));
    Fresh();
    call_NetworkTrackingTestSet(c.tracked, c.network);
    Switch(1);
    EXPECT_EQ(V().state, c.state);
    EXPECT_EQ(V().period, c.period);
    EXPECT_EQ(Take(), c.log);
  }
}

// Granted: the one-shot sentence (answering at once, not sent) gives the
// radio back, sends 0x1C72, requests unit service 6 and runs the period.
// Event 32 acknowledges without stopping the timer; the next tick begins
// again. A sentence that went sends no 0x1C72.
TEST_F(AlarmCycleTest, CycleWalkAndTheNextTick) {
  Switch(1);
  L().clear();
  Granted();
  EXPECT_EQ(V().state, ALARM_CYCLE_WAITING);
  EXPECT_EQ(Take(), (Strings{"call_ArbiterClientDone", "service6 0 1"}));
  ASSERT_EQ(Of(PERS_MSG_ALARM_CYCLE_EMPTY).size(), 1u);
  for (const Outgoing& m : Outbox())
    if (m.id == PERS_MSG_ALARM_CYCLE_EMPTY) {
      EXPECT_EQ(m.task * 1000 + m.kind, TASK_PERS * 1000u + 126) << "kind 126 to PERS";
    }
  EXPECT_EQ(Of(PERS_MSG_ALARM_CYCLE_EMPTY)[0], (Bytes{sys_LocalNodeId(), 2, sys_LocalNodeId(), 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}));
  EXPECT_TRUE(V().timer_running);

  Event(ALARM_CYCLE_ACK_EVENT);
  EXPECT_EQ(V().state, ALARM_CYCLE_ACKNOWLEDGED);
  EXPECT_TRUE(V().timer_running) << "the acknowledgement keeps the period";

  tk::RunFor(kPeriod - 30);
  EXPECT_EQ(V().state, ALARM_CYCLE_ACKNOWLEDGED);
  tk::RunFor(40);
  EXPECT_EQ(V().state, ALARM_CYCLE_REQUESTING);
  EXPECT_EQ(Take(), (Strings{"flag 1", "call_ArbiterRequest 23"})) << "the session runs: no second begin";

  // A sentence that went: its success byte is the answer's first byte.
  OnPers([] { nmea_Pp25TestSet(1, 1, 1, 0, 0x1A2B, 0); });
  Granted();
  OnPers([] { nmea_ReportDone(0); });
  EXPECT_EQ(Take(), (Strings{"call_ArbiterClientDone", "service6 0 1"}));
  EXPECT_EQ(Of(PERS_MSG_ALARM_CYCLE_EMPTY).size(), 1u) << "no second 0x1C72 for a sentence with text";
  EXPECT_EQ(V().state, ALARM_CYCLE_WAITING);
}

// A denial answers 1: no 0x1C72, but unit service 6 and the period still.
TEST_F(AlarmCycleTest, DenialStillRequestsServiceAndStartsThePeriod) {
  Switch(1);
  L().clear();
  OnPers([] { Arbiter()->ended(Arbiter()->tag); });
  EXPECT_EQ(V().state, ALARM_CYCLE_WAITING);
  EXPECT_EQ(Take(), (Strings{"call_ArbiterClientDone", "service6 0 1"}));
  EXPECT_TRUE(Of(PERS_MSG_ALARM_CYCLE_EMPTY).empty());
  EXPECT_TRUE(V().timer_running);
}

// A proprietary sentence ends the cycle with its text and value (a text of
// all 12 bytes is taken whole); the flag goes off once and the timer is
// deleted (the view's own result message, coming back to the cycle's
// result call-back, does not clear the flag again); a later tick, answer or
// result changes nothing.
TEST_F(AlarmCycleTest, ProprietarySentenceEndsWithItsResult) {
  for (const char* text : {"$PKRAB", "$PKRABCDEFGH"}) {
    SCOPED_TRACE(text);
    Switch(1);
    Granted();
    L().clear();
    Sentence(text, 0x01020304);
    EXPECT_EQ(V().state, ALARM_CYCLE_IDLE);
    EXPECT_FALSE(V().timer_exists);
    EXPECT_EQ(Take(), (Strings{"flag 0", "view 3 01020304 '" + std::string(text) + "'"}));
    EXPECT_FALSE(loc_ReceivedViewFlag());
    tk::RunFor(kPeriod);
    Event(ALARM_CYCLE_ACK_EVENT);
    // A result the user interface hands over while idle: nothing.
    ViewRequest(LOC_VIEW_CLOSED_RESULT);
    EXPECT_EQ(V().state, ALARM_CYCLE_IDLE);
    EXPECT_EQ(Take(), Strings{});
  }
}

// The user interface's answer to the running session (0x1CFC kind 1, with
// the data key of a network without a talkgroup list) reaches the cycle's
// position-query call-back: the sentence service sends a position query
// ("p"), and the view is refreshed.
TEST_F(AlarmCycleTest, AnswerToTheSessionQueriesThePosition) {
  static std::vector<std::string> sent;
  sent.clear();
  nmea_Pp25TestSentTap([](const char* text, uint32_t length, bool) { sent.emplace_back(text, length); });
  OnPers([] { nmea_Pp25TestSet(1, 0, 0, 0, 0x1A2B, 0); });
  Switch(1);
  L().clear();
  static uint8_t b[20];
  *reinterpret_cast<TaskMessage*>(b) = {sizeof b, LOC_MSG_POSITION_REQUEST, MSG_KIND_PLAIN};
  b[8] = sys_LocalNodeId();
  b[9] = 7;
  sys_PutBe32(b + 12, 1);
  sys_PutBe32(b + 16, 5);
  OnPers([] { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b)); });
  tk::RunFor(5);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rfind("$PP25,1A2B,1,,p,", 0), 0u) << sent[0];
  EXPECT_EQ(Take(), Strings{"view 4"});
  EXPECT_EQ(V().state, ALARM_CYCLE_REQUESTING);
  nmea_Pp25TestSentTap(nullptr);
  OnPers([] { nmea_Pp25TestReset(); });
}

// Switched off before the grant: the session ends, the flag goes off and
// the radio is given back (a cycle that ends before its answer must not
// keep the arbiter's entry); the late grant's sentence changes nothing.
TEST_F(AlarmCycleTest, SwitchOffBeforeTheAnswerGivesTheRadioBack) {
  Switch(1);
  L().clear();
  Switch(0);
  EXPECT_EQ(V().state, ALARM_CYCLE_IDLE);
  EXPECT_EQ(Take(), (Strings{"flag 0", "call_ArbiterClientDone", "view 1"}));
  Granted();
  EXPECT_EQ(Take(), Strings{});
  EXPECT_EQ(V().state, ALARM_CYCLE_IDLE);
}

// A second initialisation stops a running cycle and subscribes nothing new.
TEST_F(AlarmCycleTest, SecondInitStopsARunningCycle) {
  const uint16_t handle = V().handle;
  Switch(1);
  Granted();
  L().clear();
  OnPers([] { pers_AlarmCycleInit(); });
  EXPECT_EQ(V().state, ALARM_CYCLE_IDLE);
  EXPECT_EQ(V().handle, handle);
  EXPECT_FALSE(V().timer_exists);
  EXPECT_EQ(Take(), (Strings{"flag 0", "view 1"}));
  tk::RunFor(kPeriod);
  EXPECT_EQ(V().state, ALARM_CYCLE_IDLE) << "the deleted period ticks no more";
}

// On the real arbiter: the preempted call-back does nothing, so a higher
// request (the scan boost's 24) gets the radio when the cycle's sentence
// answer gives it back. With the sentence answering at once that is at the
// grant; with a held sentence, when it comes (within the 6000 ms a holder
// has before the radio stops).
TEST_F(AlarmCycleTest, HigherPriorityWaitsForTheSentenceAnswer) {
  call_ArbiterTestTap(nullptr, false);
  static Strings heard;
  heard.clear();
  static ArbiterClient other;
  OnPers([] {
    call_ArbiterTestReset();
    call_ArbiterClientInit(
        &other, [](uint32_t) { heard.push_back("granted"); }, [](uint32_t) { heard.push_back("preempt"); },
        [](uint32_t) { heard.push_back("ended"); }, 0);
  });
  for (bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "held sentence" : "sentence at once");
    heard.clear();
    // Held: the sentence transport runs and its send waits for an answer;
    // else it is not started and the report answers at once.
    OnPers([hold] {
      nmea_Pp25TestReset();
      if (hold) nmea_Pp25TestSet(1, 1, 1, 0, 0x1A2B, 0);
    });
    Switch(1);
    EXPECT_EQ(V().state, hold ? ALARM_CYCLE_REQUESTING : ALARM_CYCLE_WAITING);
    OnPers([] { call_ArbiterRequest(&other, ACTIVITY_PRIORITY_SCAN_BOOST); }, 20);
    const auto grants = [] { return std::count(heard.begin(), heard.end(), "granted"); };
    if (hold) {
      EXPECT_EQ(grants(), 0) << "the cycle holds the radio until its answer";
      tk::RunFor(1000);
      OnPers([] { nmea_ReportDone(1); }, 20);
      EXPECT_EQ(V().state, ALARM_CYCLE_WAITING);
    }
    EXPECT_EQ(grants(), 1);
    tk::RunFor(ARBITER_PREEMPT_MS + 1000);
    EXPECT_EQ(tk::LastFatal(), nullptr);
    OnPers([] {
      call_ArbiterRelease(&other);
      pers_AlarmCycleOff();
    });
  }
}

}  // namespace
