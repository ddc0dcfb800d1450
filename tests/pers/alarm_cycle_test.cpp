// The emergency alarm cycle on the trunked network with the location
// session stand-ins, the $PP25 transport's one-shot report (answering at
// once, not sent, while the transport is not started) and the
// test playing the arbiter: the period from 0x13506, priority 23, 0x1C72 only
// for an empty sentence, the denial, event 32 and the next tick, the
// proprietary sentence's result, the switch-off and a second
// initialisation; and, on the real arbiter, a higher priority that arrives
// while the cycle holds the radio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/call_pers_services.h"
#include "core/node_id.h"
#include "location/loc_emergency_standins.h"
#include "location/transports/pp25_sentences.h"
#include "pers/trunked/alarm_cycle.h"
#include "pers/trunked/emergency_mode.h"
#include "tests/pers/emergency_flag_fixture.h"
#include "trunking/trk_event_bus.h"

namespace {

class AlarmCycleTest : public EmergencyFlagTest {
 protected:
  static constexpr uint16_t kPeriod = 3000;  // network 2's profile

  void SetUp() override {
    EmergencyFlagTest::SetUp();
    Plan({{{0x13506, 2}, kPeriod}}, {{0x35, 3}});
    call_PersServicesFakeReset();
    Tracked(2);
    loc_EmergencyStandinsTestReset();
    loc_EmergencyFake()->log = &L();
    OnPers([] {
      pers_AlarmCycleTestReset();
      pers_AlarmCycleInit();
    });
    L().clear();
    tk::ClearLogs();
  }

  static void Tracked(uint16_t network) {
    call_NetworkTrackingTestSet(true, network);
  }
  static AlarmCycleView V() { return pers_AlarmCycleTestView(); }
  // The session service switches the cycle (its call-back posts).
  static void Switch(uint32_t on) {
    OnPers([on] { loc_EmergencyFake()->on_switch(on); });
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
      {true, 0, ALARM_CYCLE_REQUESTING, 1000, {"flag 1", "loc_SessionEvent 0", "call_ArbiterRequest 23"}},
      {true, 2, ALARM_CYCLE_REQUESTING, kPeriod, {"flag 1", "loc_SessionEvent 0", "call_ArbiterRequest 23"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("network " + std::to_string(c.network));
    OnPers([] { pers_AlarmCycleTestReset(); });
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
  EXPECT_EQ(Take(), (Strings{"flag 1", "loc_SessionEvent 0", "call_ArbiterRequest 23"}));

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
// all 12 bytes is taken whole); the flag goes off and the timer is deleted;
// a later tick or answer changes nothing.
TEST_F(AlarmCycleTest, ProprietarySentenceEndsWithItsResult) {
  struct Case {
    const char* text;
    uint8_t length;
  };
  for (const Case& c : {Case{"$PKRAB", 6}, Case{"$PKRABCDEFGH", 12}}) {
    SCOPED_TRACE(c.text);
    Switch(1);
    Granted();
    L().clear();
    Sentence(c.text, 0x01020304);
    EXPECT_EQ(V().state, ALARM_CYCLE_IDLE);
    EXPECT_FALSE(V().timer_exists);
    EXPECT_EQ(Take(), (Strings{"loc_SessionEvent 3", "flag 0"}));
    const PositionResult& r = loc_EmergencyFake()->last_result;
    EXPECT_EQ(r.value, 0x01020304u);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(std::string(r.text, r.length), c.text);
    tk::RunFor(kPeriod);
    Event(ALARM_CYCLE_ACK_EVENT);
    EXPECT_EQ(V().state, ALARM_CYCLE_IDLE);
    EXPECT_EQ(Take(), Strings{});
  }
}

// Switched off before the grant: the session ends, the flag goes off and
// the radio is given back (a cycle that ends before its answer must not
// keep the arbiter's entry); the late grant's sentence changes nothing.
TEST_F(AlarmCycleTest, SwitchOffBeforeTheAnswerGivesTheRadioBack) {
  Switch(1);
  L().clear();
  Switch(0);
  EXPECT_EQ(V().state, ALARM_CYCLE_IDLE);
  EXPECT_EQ(Take(), (Strings{"loc_SessionEvent 1", "flag 0", "call_ArbiterClientDone"}));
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
  EXPECT_EQ(Take(), (Strings{"loc_SessionEvent 1", "flag 0"}));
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
