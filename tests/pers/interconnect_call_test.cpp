// The trunked telephone interconnect call: a dialled call with a long
// number, an incoming call walked to the traffic channel, the answer request
// refused by the network's setting, the queued response's two timers, deny
// responses, the timeout per state, stale timer expiries, the dial count
// kept within the record, and the posting adapters' deliveries. Trunking's
// requests stop at the queue's door (a tap); the row is played by the
// test's call-backs.
#include <gtest/gtest.h>

#include <cstring>

#include "calls/call_pers_services.h"
#include "cp/netscan/interconnect_helpers.h"
#include "pers/trunked/call_mark.h"
#include "pers/trunked/interconnect_call.h"
#include "tests/doubles/calls/call_features_hold.h"
#include "tests/pers/trunked_call_fixture.h"

namespace {

class InterconnectCallTest : public TrunkedCallTest {
 protected:
  void SetUp() override {
    TrunkedCallTest::SetUp();
    OnPers([] {
      pers_PhoneTestReset();
      pers_PhoneInit(Ended, Connected, Incoming, 2);
    });
    L().clear();
    tk::ClearLogs();
  }

  static PhoneView V() { return pers_PhoneTestView(); }
  // A fresh machine; the traffic client table forgets the earlier one's
  // registration.
  void Fresh() {
    OnCp([] { trk_ClientInit(); });
    Pers([] {
      pers_PhoneTestReset();
      pers_PhoneInit(Ended, Connected, Incoming, 2);
    });
  }
  static DialRecord Number(const std::vector<uint8_t>& codes, uint8_t count) {
    DialRecord d{};
    std::memset(d.digits, 0xFF, sizeof d.digits);
    std::copy(codes.begin(), codes.end(), d.digits);
    d.count = count;
    return d;
  }
  static void Dial(const DialRecord& d) {
    Pers([d] {
      ActivityRequest record{};
      std::memcpy(&record, &d, sizeof d);
      (void)pers_PhoneStart(&record);
    });
  }
  // Events as the adapters deliver them (posted from the CP task).
  static void EventA(const TrkEvent& e) {
    FromCp([e] { pers_InterconnectEventPostA(&e); });
  }
  static void EventB(const TrkEvent& e) {
    FromCp([e] { pers_InterconnectEventPostB(&e); });
  }
  static TrkEvent AnswerRequest(const std::vector<uint8_t>& codes) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, 10);
    trk_EventWrite(&e, TRK_EV_TARGET, 4, kOwn);
    for (size_t i = 0; i < 10; ++i) e.bytes[46 + i] = i < codes.size() ? codes[i] : 15;
    return e;
  }
  static TrkEvent Grant(uint32_t id) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    trk_EventWrite(&e, 36, 4, 0x02000123);
    trk_EventWrite(&e, 40, 4, 0x03000045);
    trk_EventWrite(&e, 57, 1, 1);
    return e;
  }
  static TrkEvent Response(uint32_t id, uint8_t service, uint8_t reason, uint32_t queue_s = 0) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    trk_EventWrite(&e, TRK_EV_RESP_SERVICE, 1, service);
    trk_EventWrite(&e, TRK_EV_RESP_REASON, 1, reason);
    trk_EventWrite(&e, 44, 4, queue_s);
    return e;
  }
  // From idle to the state through the public steps.
  static void To(uint32_t state) {
    switch (state) {
      case PHONE_RINGING:
        EventB(AnswerRequest({5, 5, 5}));
        break;
      case PHONE_ANSWERING:
        To(PHONE_RINGING);
        Pers([] { pers_PhoneAux(); });
        break;
      case PHONE_DIALLING:
        Dial(Number({5, 5, 5}, 3));
        break;
      case PHONE_CHANNEL:
        To(PHONE_DIALLING);
        EventA(Grant(8));
        break;
      case PHONE_CONNECTED:
        To(PHONE_CHANNEL);
        FromCp([] {
          const TrafficStatus ok = {0, 0, 1};
          pers_InterconnectStatusPost(&ok);
        });
        break;
      case PHONE_GRANT_IDLE:
        FromCp([] {
          const TrkEvent e = Grant(9);
          pers_InterconnectEventPostC(&e);
        });
        break;
      default:
        break;
    }
    ASSERT_EQ(V().state, state);
    L().clear();
    tk::ClearLogs();
  }
};

TEST_F(InterconnectCallTest, DialsEveryDigitAndShowsTheLastFourteen) {
  // The phone book of the current channel's network names 34 sevens.
  Plan({{{0x1EB02, 0}, 0}, {{0x1EB03, 0}, 3}}, {{0x49, 8}},
       {{{0x1EB00, 0}, std::vector<uint32_t>(34, '7')}, {{0x14900, 3}, {'D', 'i', 's', 'p', 'a', 't', 'c', 'h'}}});
  trk_ChannelContextTestEdit()->channelIndex = 0;
  const std::vector<uint8_t> codes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  Dial(Number(codes, 20));
  EXPECT_EQ(V().state, PHONE_DIALLING);
  EXPECT_EQ(V().fullCount, 20);
  EXPECT_EQ(V().dial.count, 14);
  EXPECT_STREQ(V().digitsText, "78901234567890");
  EXPECT_STREQ(V().callerName, "78901234567890") << "no phone-list name: the digits";
  const Strings log = Take();
  EXPECT_TRUE(Has(log, "isp 8 #65 count 20 12345678901234567890")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, "1C21 '78901234567890'"));
  EXPECT_TRUE(Has(log, "connected 2"));
  EXPECT_EQ((V().stateTimerMs + 500) / 1000, 15u) << "15000 ms in state 3";

  // A count beyond the record's 34 codes is taken as 34; a phone-list name
  // is the caller name.
  Pers([] { pers_PhoneStop(0); });
  Pers([] { pers_PhoneWord(0); });
  ASSERT_EQ(V().state, PHONE_IDLE);
  L().clear();
  Dial(Number(std::vector<uint8_t>(34, 7), 200));
  EXPECT_EQ(V().fullCount, 34);
  EXPECT_STREQ(V().callerName, "Dispatch");
  EXPECT_TRUE(Has(Take(), "isp 8 #66 count 34 " + std::string(34, '7')));
}

TEST_F(InterconnectCallTest, IncomingCallToTheTrafficChannel) {
  EventB(AnswerRequest({5, 5, 5, 1, 2, 3, 4}));
  EXPECT_EQ(V().state, PHONE_RINGING);
  EXPECT_STREQ(V().callerName, "Phone Call");
  EXPECT_STREQ(V().digitsText, "5551234");
  Strings log = Take();
  EXPECT_TRUE(Has(log, "isp 10 #65 answer 34"));
  EXPECT_TRUE(Has(log, "incoming 2"));
  EXPECT_EQ(Target(), "2 8 0 0 0 0 0") << "the telephone as the call target";

  // The row's grant: start in state 1 only reports connected; the row's
  // connected step then sends the frame and the indication.
  Pers([] {
    const ActivityRequest none{};
    (void)pers_PhoneStart(&none);
    pers_PhoneConnected(1);
  });
  EXPECT_EQ(V().state, PHONE_RINGING);
  log = Take();
  EXPECT_TRUE(Has(log, "connected 2"));
  EXPECT_TRUE(Has(log, "frame 32 2 16 1 0 123456 'Phone Call' '5551234' '1193046' ''")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, "ind 5 0 0"));

  Pers([] { pers_PhoneAux(); });
  EXPECT_EQ(V().state, PHONE_ANSWERING);
  log = Take();
  EXPECT_TRUE(Has(log, "isp 10 #66 answer 32"));
  EXPECT_TRUE(Has(log, "1C21 'Phone Call'"));

  EventA(Grant(8));
  EXPECT_EQ(V().state, PHONE_CHANNEL);
  log = Take();
  EXPECT_TRUE(Has(log, "cancel 66"));
  EXPECT_TRUE(Has(log, "client 1 3/69 1 2/291 0"));

  FromCp([] {
    const TrafficStatus ok = {0, 0, 1};
    pers_InterconnectStatusPost(&ok);
  });
  EXPECT_EQ(V().state, PHONE_CONNECTED);
  EXPECT_TRUE(Has(Take(), "ind 2 0 0"));

  // The network releases the channel: the release through the call feature
  // machine, then idle with the feature event of the call type.
  RunOnTask(TASK_CP, [] { pers_InterconnectEndedPost(1); });
  tk::RunFor(10);
  EXPECT_EQ(V().state, PHONE_IDLE);
  log = Take();
  EXPECT_TRUE(Has(log, "call_FeatureRequest 8 16777213 0 mode 2")) << "the released call's mode 2";
  EXPECT_TRUE(Has(log, "call_FeatureEvent 8"));
  EXPECT_TRUE(Has(log, "ended 2"));
  EXPECT_EQ(V().attached, 0);
}

TEST_F(InterconnectCallTest, AnswerRequestRefusedByTheNetworkSetting) {
  Plan({{{0x11577, 2}, 0}});
  EventB(AnswerRequest({5}));
  EXPECT_EQ(V().state, PHONE_IDLE);
  EXPECT_EQ(Take(), (Strings{"isp 10 #65 answer 33"}));
}

TEST_F(InterconnectCallTest, QueuedResponseSetsBothTimers) {
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t queue_s;
    uint32_t wait_ms;
    uint32_t retry_ms, state_ms;
  };
  const Case cases[] = {
      {"q 0 < w, r < s", PHONE_DIALLING, 0, 2000, 2000, 15000},
      {"q 0 < w, r >= s", PHONE_DIALLING, 0, 16000, 16000, 21000},
      {"q >= w, r < s", PHONE_ANSWERING, 3, 1000, 8000, 20000},
      {"q >= w, r >= s", PHONE_DIALLING, 12, 1000, 17000, 22000},
      {"a 24-bit queue time stays bounded", PHONE_DIALLING, 0xFFFFFF, 1000, 86'405'000, 86'410'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    trk_ChannelContextTestEdit()->responseWaitMs = c.wait_ms;
    To(c.state);
    EventA(Response(33, 8, 0, c.queue_s));
    EXPECT_EQ(V().state, c.state);
    EXPECT_EQ(V().queued, 1);
    EXPECT_EQ((V().retryTimerMs + 50) / 100 * 100, c.retry_ms);
    EXPECT_EQ((V().stateTimerMs + 50) / 100 * 100, c.state_ms);
  }
  EventA(Response(33, 4, 0, 0));  // a unit call's service type: not ours
  EXPECT_EQ(V().queued, 1);
}

TEST_F(InterconnectCallTest, DenyEndsTheCallOrIsLogged) {
  struct Case {
    uint32_t state;
    uint32_t after;
  };
  const Case cases[] = {{PHONE_RINGING, PHONE_IDLE},   {PHONE_ANSWERING, PHONE_IDLE},
                        {PHONE_DIALLING, PHONE_IDLE},  {PHONE_GRANT_IDLE, PHONE_IDLE},
                        {PHONE_CHANNEL, PHONE_CHANNEL}, {PHONE_CONNECTED, PHONE_CONNECTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Fresh();
    To(c.state);
    EventA(Response(39, 10, 0x27));
    EXPECT_EQ(V().state, c.after);
    EXPECT_TRUE(Has(Take(), "ind 7 28 0")) << "the end indication is raised in every state";
    EXPECT_EQ(tk::LogCount(PERS_LOG_PHONE_INPUT), c.after == PHONE_IDLE ? 0u : 1u);
  }
}

TEST_F(InterconnectCallTest, TimeoutPerState) {
  struct Case {
    uint32_t state;
    uint32_t after;
    const char* seen;  // null: nothing in particular
  };
  call_FeaturesTestHoldCompletions(true);  // the release waits in state 6
  const Case cases[] = {
      {PHONE_RINGING, PHONE_REFUSING, "isp 10 #66 answer 33"},
      {PHONE_ANSWERING, PHONE_RELEASING, "ind 7 24 0"},
      {PHONE_DIALLING, PHONE_RELEASING, "ind 7 24 0"},
      {PHONE_CHANNEL, PHONE_RELEASING, nullptr},
      {PHONE_GRANT_IDLE, PHONE_IDLE, "ended 2"},
      {PHONE_CONNECTED, PHONE_CONNECTED, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Fresh();
    trk_IspTestSetNextHandle(0x41);
    To(c.state);
    Pers([] { pers_PhoneTestStateTimeoutPost(); });
    EXPECT_EQ(V().state, c.after);
    if (c.seen != nullptr) {
      EXPECT_TRUE(Has(Take(), c.seen));
    }
  }
  // State 8's own 500 ms timer.
  Fresh();
  To(PHONE_GRANT_IDLE);
  tk::RunFor(600);
  EXPECT_EQ(V().state, PHONE_IDLE);
}

// Expiries queued before a state change act on nothing: the state timer of
// ringing behind the user's answer, the retry timer behind a grant.
TEST_F(InterconnectCallTest, StaleExpiriesChangeNothing) {
  To(PHONE_RINGING);
  Pers([] {
    pers_PhoneTestStateTimeoutPost();
    pers_PhoneAux();
  });
  EXPECT_EQ(V().state, PHONE_ANSWERING) << "not refusing";
  trk_ChannelContextTestEdit()->responseWaitMs = 2000;
  EventA(Response(33, 10, 0));
  Pers([] {
    pers_PhoneTestRetryPost();
    const TrkEvent e = Grant(9);
    pers_PhoneEventC(&e);
  });
  EXPECT_EQ(V().state, PHONE_CHANNEL);
  EXPECT_FALSE(Has(Take(), "isp 10 #67 answer 32")) << "no second proceed";
  EXPECT_EQ(V().staleExpiries, 2u);
}

TEST_F(InterconnectCallTest, RequesterHandedOverIsToldOfTheConnection) {
  static Strings heard;
  heard.clear();
  To(PHONE_RINGING);
  Pers([] {
    const ServiceSlot s = {[](const ServiceResult* r) {
                             heard.push_back(std::to_string(r->value) + "@" + std::to_string(r->slot));
                           },
                           1, 0};
    pers_PhoneSlotHandover(&s, 1);
  });
  EXPECT_EQ(V().state, PHONE_ANSWERING) << "a requester answers a ringing call";
  EXPECT_EQ(V().observers, 1u);
  EventA(Grant(8));
  FromCp([] {
    const TrafficStatus ok = {0, 0, 1};
    pers_InterconnectStatusPost(&ok);
  });
  EXPECT_EQ(V().state, PHONE_CONNECTED);
  EXPECT_EQ(heard, (Strings{"2@1"}));
  EXPECT_EQ(V().observers, 0u);
}

// The mark a connected interconnect call set is held for the hang time and
// cleared when the call ends (here without a hang time: at once), as after a
// unit call; the mark of a call that never connected is left alone.
TEST_F(InterconnectCallTest, EndOfAConnectedCallClearsTheCallMark) {
  Plan({{{0x11527, 2}, 3}});
  call_NetworkTrackingTestSet(true, 2);
  Pers([] { pers_CallMarkTestReset(); });
  To(PHONE_DIALLING);
  Pers([] {
    pers_PhoneConnected(0);  // the row's connected step, then the mark's
    pers_CallMarkConnected(1);
  });
  ASSERT_EQ(pers_CallMarkTestView().mark_set, 1);
  ASSERT_TRUE(Has(Take(), "mark 1"));
  Pers([] { pers_PhoneStop(0); });  // released; the feature completes at once
  EXPECT_EQ(V().state, PHONE_IDLE);
  const Strings log = Take();
  EXPECT_TRUE(Has(log, "call tone stop")) << "the hang start";
  EXPECT_TRUE(Has(log, "mark 0")) << ::testing::PrintToString(log);
  EXPECT_EQ(pers_CallMarkTestView().mark_set, 0);

  To(PHONE_DIALLING);
  Pers([] { pers_PhoneStop(0); });
  EXPECT_FALSE(Has(Take(), "call tone stop")) << "no call connected: no hang";
  call_NetworkTrackingTestSet(false, 0);
}

// Each adapter copies its argument and delivers it later, on the PERS task:
// posted from the CP task, the machine has not moved when the post returns.
TEST_F(InterconnectCallTest, AdaptersDeliverOnPers) {
  call_FeaturesTestHoldCompletions(true);
  struct Case {
    const char* name;
    uint32_t from;
    std::function<void()> post;
    uint32_t to;
  };
  const TrkEvent deny = Response(39, 8, 0);
  const TrkEvent grant = Grant(8);
  const TrkEvent update = Grant(9);
  const TrkEvent answer = AnswerRequest({1});
  const Case cases[] = {
      {"event A (grant)", PHONE_DIALLING, [&] { pers_InterconnectEventPostA(&grant); }, PHONE_CHANNEL},
      {"event A (deny)", PHONE_DIALLING, [&] { pers_InterconnectEventPostA(&deny); }, PHONE_IDLE},
      {"event B (answer request)", PHONE_IDLE, [&] { pers_InterconnectEventPostB(&answer); }, PHONE_RINGING},
      {"event C (grant update)", PHONE_IDLE, [&] { pers_InterconnectEventPostC(&update); }, PHONE_GRANT_IDLE},
      {"channel status (refused)", PHONE_CHANNEL,
       [] {
         const TrafficStatus refused = {1, 3, 0};
         pers_InterconnectStatusPost(&refused);
       },
       PHONE_RELEASING},
      {"channel ended", PHONE_CONNECTED, [] { pers_InterconnectEndedPost(1); }, PHONE_RELEASING},
      {"feature completion", PHONE_CONNECTED,
       [] {
         pers_PhoneStop(0);  // the release (run here, on the CP task, only to reach state 6)
         pers_InterconnectWordPost(0);
       },
       PHONE_IDLE},
      {"request completion of the refusal", PHONE_RINGING,
       [] {
         pers_PhoneStop(0);  // refusing: the deny's handle is pending
         uint8_t result[PHONE_RESULT_BYTES];
         const uint32_t handle = V().pendingService, value = 0;
         std::memcpy(result, &handle, 4);
         std::memcpy(result + 4, &value, 4);
         pers_InterconnectResultPost(result);
       },
       PHONE_IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    To(c.from);
    uint32_t before = 99;
    RunOnTask(TASK_CP, [&] {
      c.post();
      before = V().state;
    });
    tk::RunFor(5);
    EXPECT_NE(before, c.to) << "delivered later, on the PERS task";
    EXPECT_EQ(V().state, c.to);
  }
}

// Any payload of the events the interconnect takes, in every state, leaves
// the radio running.
TEST_F(InterconnectCallTest, ArbitraryEventsInEveryStateNeverStopTheRadio) {
  uint32_t seed = 777;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (uint32_t state : {PHONE_IDLE, PHONE_RINGING, PHONE_ANSWERING, PHONE_DIALLING, PHONE_CHANNEL,
                         PHONE_CONNECTED, PHONE_GRANT_IDLE}) {
    for (uint32_t id : {8u, 9u, 10u, 33u, 39u}) {
      SCOPED_TRACE(state * 0x100 + id);
      Fresh();
      To(state);
      TrkEvent e{};
      for (uint8_t& byte : e.bytes) byte = next();
      trk_EventWrite(&e, TRK_EV_ID, 4, id);
      FromCp([e] {
        if (e.bytes[3] == 10)
          pers_InterconnectEventPostB(&e);
        else if (e.bytes[3] == 9)
          pers_InterconnectEventPostC(&e);
        else
          pers_InterconnectEventPostA(&e);
      });
      ASSERT_EQ(tk::LastFatal(), nullptr);
      ASSERT_LT(V().state, uint32_t{PHONE_STATES});
    }
  }
}

}  // namespace
