// The trunked unit-to-unit call: an incoming call and an outgoing one walked
// through their states with what trunking, the call services and the
// indication slot are told at each step; the queued and deny responses; the
// abort through the unit services' deferred call-back; refused starts; the
// channel loss while answering; stale timer expiries; a sample of the
// table's logged and fatal cells. Trunking's requests stop at the queue's
// door (a tap); the row is played by the test's call-backs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pers/trunked/unit_call.h"
#include "tests/doubles/calls/call_features_hold.h"
#include "tests/pers/trunked_call_fixture.h"
#include "trunking/unit_monitor.h"

namespace {

class UnitCallTest : public TrunkedCallTest {
 protected:
  static constexpr uint32_t kParty = 0x000777;

  void SetUp() override {
    TrunkedCallTest::SetUp();
    ChannelContext* c = trk_ChannelContextTestEdit();
    c->flag1C842 = 1;  // hang handling on, hang time 0: the hang ends at once
    c->net1C843 = 0;
    OnPers([] {
      pers_UnitCallTestReset();
      pers_UnitCallInit(Ended, Connected, Incoming, 1);
    });
    L().clear();
    tk::ClearLogs();
  }

  static UnitCallView V() { return pers_UnitCallTestView(); }
  static void Post(const TrkEvent& e) {
    FromCp([e] { pers_UnitCallEventPost(&e); });
  }
  static void At(uint32_t state) {
    OnPers([state] { pers_UnitCallTestSetState(state); });
    L().clear();
    tk::ClearLogs();
  }
  static uint32_t Start(uint32_t unit, uint16_t system = 0, uint32_t wacn = 0) {
    uint32_t result = 9;
    OnPers([&] {
      ActivityRequest record{};
      const Suid s = {unit, system, wacn};
      std::memcpy(&record, &s, sizeof s);
      result = pers_UnitCallStart(&record);
    });
    return result;
  }

  static TrkEvent AnswerRequest(uint32_t target, uint32_t source, uint8_t emergency = 0, uint8_t full = 0) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, 5);
    trk_EventWrite(&e, TRK_EV_TARGET, 4, target);
    trk_EventWrite(&e, TRK_EV_EXPLICIT, 1, full);
    trk_EventWrite(&e, 48, 1, emergency);
    trk_EventWrite(&e, 52, 4, source);
    trk_EventWrite(&e, 56, 2, kSystem);
    trk_EventWrite(&e, 60, 4, kWacn);
    return e;
  }
  // A unit voice grant (4) or update (6): target, source; channel T 2/0x123,
  // channel R 3/0x45 with the explicit flag.
  static TrkEvent Grant(uint32_t id, uint32_t target, uint32_t source) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    trk_EventWrite(&e, TRK_EV_TARGET, 4, target);
    trk_EventWrite(&e, 36, 4, source);
    trk_EventWrite(&e, 40, 4, 0x02000123);
    trk_EventWrite(&e, 44, 4, 0x03000045);
    trk_EventWrite(&e, 49, 1, 1);
    trk_EventWrite(&e, 52, 4, source);
    trk_EventWrite(&e, 64, 4, target);
    return e;
  }
  static TrkEvent Response(uint32_t id, uint8_t service, uint8_t reason, uint32_t target = kOwn,
                           uint8_t extended = 0, uint32_t source = 0) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    trk_EventWrite(&e, TRK_EV_TARGET, 4, target);
    trk_EventWrite(&e, TRK_EV_RESP_SERVICE, 1, service);
    trk_EventWrite(&e, TRK_EV_RESP_REASON, 1, reason);
    trk_EventWrite(&e, TRK_EV_RESP_INFO_VALID, 1, extended);
    trk_EventWrite(&e, TRK_EV_RESP_INFO, 4, source);
    return e;
  }
};

TEST_F(UnitCallTest, IncomingCallFromAnswerRequestToIdle) {
  FromCp([] { cp_PostEmergencyFlag(1); });
  Post(AnswerRequest(kOwn, kParty));
  EXPECT_EQ(V().state, 3u);
  ExpectAll(Take(), {"incoming 1"});
  EXPECT_EQ(cp_TrunkedCallEmergencyFlag(), 0u) << "the call's emergency flag posted to the CP task";
  EXPECT_EQ((V().timerRemainingMs + 500) / 1000, 10u) << "10000 ms to answer";

  // The network scan hears the call start: a return it asked for is
  // dropped.
  OnPers([] { S().return_requested = 1; });
  EXPECT_EQ(Start(kParty), 0u) << "the row's start only moves the machine on";
  EXPECT_EQ(V().state, 4u);
  ExpectAll(Take(), {"connected 1", "isp 5 #65 answer 34", "frame 32 0 0 1 777 123456 '' '1911' '1193046' ''", "ind 5 0 0",
                         "1C20 000777 0"});
  EXPECT_EQ(S().return_requested, 0) << "the scan heard the call start";

  Pers([] { pers_UnitCallAux(); });
  EXPECT_EQ(V().state, 5u);
  EXPECT_EQ(Target(), "1 2 1911 291 703710 1911 0");
  ExpectAll(Take(), {"trk_SetUnitCallKeySelection 0",
                         "isp 5 #66 answer 32", "ind 1 6 0"});

  Post(Grant(4, kOwn, kParty));
  EXPECT_EQ(V().state, 8u);
  EXPECT_EQ(Target(), "1 2 1911 291 703710 1911 0");
  ExpectAll(Take(), {"cancel 66",
                         "client 1 3/69 1 2/291 0"});

  Pers([] { pers_UnitCallChannelStatusPost(0, 1); });
  EXPECT_EQ(V().state, 9u);
  ExpectAll(Take(), {"1C20 000777 0", "ind 2 0 0"});

  FromCp([] { cp_PostEmergencyFlag(1); });
  Pers([] { pers_UnitCallChannelEndedPost(1); });
  EXPECT_EQ(V().state, 0u) << "18 (hang 0) -> 20 -> 21 -> feature done -> 23 -> 0";
  EXPECT_EQ(Target(), "0 1 0 0 0 0 0") << "the selected talkgroup again";
  ExpectAll(Take(), {"1C21 ''", "call_FeatureRequest 4 1911 1911 mode 2",
                         "call report 4 0", "ended 1", "call_FeatureEvent 4"});
  EXPECT_EQ(cp_TrunkedCallEmergencyFlag(), 0u) << "the ended call's flag posted to the CP task";
  EXPECT_EQ(V().party.unitId, 0u);
  EXPECT_EQ(V().attached, 0);
  EXPECT_FALSE(V().timerRunning);
}

// The hang after the channel's end by the network's hang switch and time:
// on with a time, the call waits that long in state 18; on with 0, or off,
// it ends at once. Regression: with the switch off the call stayed in 18 for
// good (no timer), its row holding the radio at the unit call's priority.
TEST_F(UnitCallTest, HangAfterTheChannelBySwitchAndTime) {
  struct Case {
    uint8_t on;
    uint16_t ms;
    uint32_t held_ms;
  };
  const Case cases[] = {{1, 3000, 3000}, {1, 0, 0}, {0, 3000, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "switch " << int{c.on} << " hang " << c.ms);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    ChannelContext* context = trk_ChannelContextTestEdit();
    context->flag1C842 = c.on;
    context->net1C843 = c.ms;
    Post(AnswerRequest(kOwn, kParty));
    (void)Start(kParty);
    Pers([] { pers_UnitCallAux(); });
    Post(Grant(4, kOwn, kParty));
    Pers([] { pers_UnitCallChannelStatusPost(0, 1); });
    ASSERT_EQ(V().state, 9u);
    Pers([] { pers_UnitCallChannelEndedPost(1); });
    if (c.held_ms != 0) {
      EXPECT_EQ(V().state, 18u);
      tk::RunFor(c.held_ms - 50);
      EXPECT_EQ(V().state, 18u);
      tk::RunFor(100);
    }
    EXPECT_EQ(V().state, 0u);
  }
}

TEST_F(UnitCallTest, OutgoingCallQueuedThenDenied) {
  EXPECT_EQ(Start(kParty), 1u);
  EXPECT_EQ(V().state, 7u);
  EXPECT_EQ(V().party.systemId, kSystem) << "System ID and WACN 0 are the radio's own";
  EXPECT_EQ(V().targetUnit, 0u) << "full addressing in trunked service";
  ExpectAll(Take(), {"connected 1", "frame 0 0 0 0 123456 777 '' '1193046' '1911' ''", "ind 3 38 0", "ind 3 39 0",
                         "trk_SetUnitCallKeySelection 0", "isp 4 #65"});
  EXPECT_EQ(Target(), "1 2 1911 291 703710 0 0");
  EXPECT_EQ((V().timerRemainingMs + 500) / 1000, 10u);

  tk::RunFor(4000);
  Post(Response(33, 4, 0x40));
  EXPECT_EQ(V().state, 7u) << "queued: the state stays";
  ExpectAll(Take(), {"cancel 65", "ind 1 2 0"});
  EXPECT_EQ((V().timerRemainingMs + 500) / 1000, 10u) << "the timer re-armed with 10000 ms";

  Post(Response(39, 4, 0x21));
  EXPECT_EQ(V().state, 0u) << "7 -> 17 -> 23 -> 0";
  ExpectAll(Take(), {"ind 7 19 0", "ended 1"});
}

TEST_F(UnitCallTest, ResponsesApplyOnlyToThisCall) {
  struct Case {
    const char* name;
    TrkEvent event;
    uint32_t from;
    uint32_t to;
  };
  const Case cases[] = {
      {"deny 0x55 while requesting again", Response(39, 4, 0x55), 12, 14},
      {"deny 0x5F while requesting again", Response(39, 5, 0x5F), 12, 14},
      {"deny 0x21 while requesting again", Response(39, 4, 0x21), 12, 17 /* ends in 0 */},
      {"deny of another service", Response(39, 8, 0x21), 12, 12},
      {"deny to another unit", Response(39, 4, 0x21, 0x999), 12, 12},
      {"deny to another unit, extended, from this unit, to the party", Response(39, 4, 0x21, 0, 1, kOwn), 7, 17},
      {"deny extended from 0xFFFFFD", Response(39, 4, 0x21, kOwn, 1, 0xFFFFFD), 7, 7},
      {"deny while answering ends with reason 1", Response(39, 4, 0x20), 5, 15},
      {"queued while answering", Response(33, 4, 0), 5, 5},
      {"queued while leaving the channel", Response(33, 4, 0), 11, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { pers_UnitCallTestReset(); });
    OnPers([] { pers_UnitCallInit(Ended, Connected, Incoming, 1); });
    At(c.from);
    Post(c.event);
    const uint32_t want = c.to == 17 || c.to == 15 ? 0 : c.to;
    EXPECT_EQ(V().state, want);
    if (c.to == 15) {
      const Strings log = Take();
      EXPECT_EQ(std::find(log.begin(), log.end(), "isp 5 #65 answer 33"), log.end())
          << "reason 1 maps to end byte 2: no deny answer, no end indication";
    }
    if (c.from == 5 && c.to == 5) {
      EXPECT_EQ((V().timerRemainingMs + 500) / 1000, 10u);
    }
    if (c.from == 11) {
      EXPECT_EQ((V().timerRemainingMs + 500) / 1000, 5u);
    }
  }
}

TEST_F(UnitCallTest, AbortWithTheGrantFlagWaitsForTheUnitServices) {
  // A radio unit monitor restoring its talkgroup keeps the call-back.
  Pers([] { trk_RadioUnitMonitorTestSet({RUM_RESTORING, 0, 1, 0, 0}); });
  Start(kParty);
  Pers([] { pers_UnitCallOnGrant(); });
  Pers([] { pers_UnitCallStop(1); });
  EXPECT_EQ(V().state, 7u) << "event 2 waits for the deferred call-back";
  EXPECT_EQ(V().endReason, 5u);
  EXPECT_EQ(trk_RadioUnitMonitorTestView().deferredCount, 1u);
  Pers([] { trk_RadioUnitMonitorTestMainTimer(); });
  EXPECT_EQ(V().state, 0u) << "7 -> 16 -> 21 -> 23 -> 0";

  Pers([] { trk_RadioUnitMonitorTestSet({RUM_RESTORING, 0, 1, 0, 0}); });
  Start(kParty);
  Pers([] { pers_UnitCallStop(1); });
  EXPECT_EQ(V().state, 0u) << "without the flag event 2 comes at once";
  EXPECT_EQ(trk_RadioUnitMonitorTestView().deferredCount, 0u);
  Pers([] { trk_RadioUnitMonitorTestReset(); });
}

// A refused start raises no event but ends the row's activity at once, so
// the row gives the arbiter back.
TEST_F(UnitCallTest, RefusedStartReportsEnded) {
  const struct {
    uint32_t unit;
    uint16_t system;
    uint32_t wacn;
  } refused[] = {{kOwn, 0, 0}, {kOwn, kSystem, kWacn}, {0, 0, 0}, {0xFFFFFF, 0, 0}, {0x1000000, 0, 0}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.unit);
    EXPECT_EQ(Start(r.unit, r.system, r.wacn), 0u);
    EXPECT_EQ(V().state, 0u);
    EXPECT_EQ(Take(), (Strings{"ended 1"}));
  }
  EXPECT_EQ(Start(kOwn, kSystem + 1, kWacn), 1u) << "the same unit on another system is a party";
}

TEST_F(UnitCallTest, LeftChannelWhileAnsweringIsOnlyLogged) {
  Post(AnswerRequest(kOwn, kParty));
  Start(kParty);
  Pers([] { pers_UnitCallAux(); });
  ASSERT_EQ(V().state, 5u);
  tk::ClearLogs();
  Pers([] { pers_UnitCallChannelEndedPost(0); });
  EXPECT_EQ(V().state, 5u);
  EXPECT_EQ(tk::LogCount(PERS_LOG_UNIT_CALL_INVALID), 1u);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// An expiry already queued when the call moved on is dropped: here the call
// reaches idle through the feature completion of state 21, where event 20
// would stop the radio.
TEST_F(UnitCallTest, StaleExpiryBeforeIdleChangesNothing) {
  call_FeaturesTestHoldCompletions(true);
  Post(AnswerRequest(kOwn, kParty));
  Pers([] { pers_UnitCallStop(0); });  // 3 -> 15 (deny 33) -> ... waits in 15 for the answer's completion
  ASSERT_EQ(V().state, 15u);
  Pers([] { pers_UnitCallServiceResultPost(V().pendingService, 0); });
  ASSERT_EQ(V().state, 21u);
  ASSERT_TRUE(call_FeaturesTestHolding());
  // The completion is queued first, the expiry behind it (posted while
  // the timer still belonged to state 21).
  OnPers([] {
    call_FeaturesTestComplete(0);
    pers_UnitCallTimeoutPost();
  });
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(V().state, 0u);
  EXPECT_EQ(V().staleExpiries, 1u);
}

// A report 0 or 1 finds the unit services busy while a radio unit monitor
// runs (no 0x1C2A), idle otherwise.
TEST_F(UnitCallTest, ReportSeesTheRadioUnitMonitorAsBusy) {
  for (const bool monitor : {false, true}) {
    SCOPED_TRACE(monitor);
    Pers([monitor] { trk_RadioUnitMonitorTestSet({monitor ? RUM_TX_REQUESTED : RUM_IDLE, 0, 0, 0, 0}); });
    (void)Take();
    Pers([] { pers_UnitCallReportPost(0); });
    EXPECT_EQ(Has(Take(), "1C2A"), !monitor);
  }
  Pers([] { trk_RadioUnitMonitorTestSet({RUM_IDLE, 0, 0, 0, 0}); });
}

TEST_F(UnitCallTest, TableCellsLogAndStop) {
  At(15);
  Pers([] { pers_UnitCallDispatch(13); });
  EXPECT_EQ(V().state, 15u);
  EXPECT_EQ(tk::LogCount(PERS_LOG_UNIT_CALL_INVALID), 1u) << "'!' in state 15";
  EXPECT_EQ(V().lastEvent, 22u) << "E + 1 outside a dispatch";
  const struct {
    uint32_t state, event;
  } fatal[] = {{0, 20}, {2, 1}, {13, 5}, {5, 1}};
  for (const auto& c : fatal) {
    SCOPED_TRACE(c.state);
    At(c.state);
    EXPECT_FATAL(Pers([&] { pers_UnitCallDispatch(c.event); }), c.state, c.event);
    TearDown();
    SetUp();
  }
  EXPECT_FATAL(Pers([] { pers_UnitCallDispatch(21); }), 0u, 21u);
}

// Events carry what the air delivered: any payload, addressed to this unit
// or not, in every state the machine rests in, leaves the radio running; so
// do the traffic channel's answers and a channel left.
TEST_F(UnitCallTest, ArbitraryEventsInEveryRestingStateNeverStopTheRadio) {
  const uint32_t resting[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 18, 19, 21};
  const uint32_t ids[] = {4, 5, 6, 33, 39, 68};
  uint32_t seed = 4242;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (uint32_t state : resting) {
    for (uint32_t id : ids) {
      SCOPED_TRACE(state * 0x100 + id);
      At(state);
      TrkEvent e{};
      for (uint8_t& byte : e.bytes) byte = next();
      trk_EventWrite(&e, TRK_EV_ID, 4, id);
      if ((next() & 1) != 0) trk_EventWrite(&e, TRK_EV_TARGET, 4, kOwn);
      Post(e);
      ASSERT_EQ(tk::LastFatal(), nullptr);
    }
    At(state);
    Pers([] { pers_UnitCallChannelStatusPost(1, 0); });
    At(state);
    Pers([] { pers_UnitCallChannelStatusPost(0, 2); });
    At(state);
    Pers([] { pers_UnitCallChannelEndedPost(0); });
    ASSERT_EQ(tk::LastFatal(), nullptr);
    ASSERT_LT(V().state, uint32_t{UNIT_CALL_STATES});
  }
}

}  // namespace
