// The network-change machine: every cell, the change scenarios on virtual
// time, the requests while a change runs, and the change predicates.
#include <gtest/gtest.h>

#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_deregister.h"

namespace {

constexpr uint16_t kConv = 1;
constexpr uint16_t kTrunked = 2;

int g_done;
void Done() { g_done++; }
void Done2() { g_done += 10; }

class NetworkChangeTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    g_done = 0;
    trk_IspQueueTestReset();
  }
  void TearDown() override {
    trk_IspSetLinkTap(nullptr);
    trk_IspQueueTestReset();
    ContextTest::TearDown();
  }
  // The inbound request queue holds a request that the link never reports
  // on: busy for the rest of the test.
  void HoldRequestQueue() {
    trk_IspQueueTestReset();
    trk_IspSetLinkTap([](const uint8_t*) {});
    OnPers([] { trk_QueueIsp(trk_IspCreate(0x2C, 0, 1, 0), nullptr); });
  }
  // The current context: a type on network 1's channel (or the given one).
  void Current(uint32_t type, uint16_t channel = kConv, uint16_t network = kConv) {
    OnPers([=] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkType = type;
      c->channelIndex = channel;
      c->networkIndex = network;
    });
  }
  void Submit(uint32_t kind, TrkNcCallback cb, uint8_t force, uint16_t channel) {
    OnPers([=] { trk_SubmitNetworkChange(kind, cb, force, channel); });
  }
  static uint32_t State() { return trk_NetworkChangeState(); }
  // What each entry handler does first, and the steps of a change.
  // (The hunt stop without its wait.)
  static Strings Steps() {
    Strings out = Only({"trk_ResetActivityLinks", "group prepare", "trk_HuntStop", "loc_TransportStop", "path",
                        "group complete", "done"});
    for (std::string& s : out)
      if (s.rfind("trk_HuntStop", 0) == 0) s = s.substr(0, s.rfind(' '));
    return out;
  }
};

TEST_F(NetworkChangeTest, EveryCell) {
  constexpr int kIgnore = -1;
  constexpr int kFatal = -2;
  // state x event -> the state entered, ignored or fatal.
  const int cells[5][7] = {
      {1, kIgnore, kIgnore, kIgnore, 0, kIgnore, kFatal},
      {kFatal, 2, kIgnore, kIgnore, kFatal, 2, 1},
      {kFatal, kIgnore, 3, kIgnore, kFatal, kIgnore, 1},
      {kFatal, kIgnore, kIgnore, 4, kFatal, 4, 1},
      {kFatal, kIgnore, kIgnore, kIgnore, 0, kIgnore, 1},
  };
  // Which entry ran: Prepare asks the group listeners (and waits: they were
  // asked), Switch posts the hunt stop, Settle finds the queue busy and waits,
  // Complete stops the location service and goes on to Idle.
  const char* const marks[5] = {nullptr, "group prepare", nullptr, nullptr, "loc_TransportStop"};
  for (uint32_t s = 0; s < 5; ++s) {
    for (uint32_t e = 0; e < 7; ++e) {
      SCOPED_TRACE(testing::Message() << "state " << s << " event " << e);
      Build({});
      Current(0);
      GroupListener(true);
      HoldRequestQueue();
      OnPers([s] { trk_NetworkChangeTestSetState(s, 0); });
      L().clear();
      tk::ClearLogs();
      const int want = cells[s][e];
      if (want == kFatal) {
        EXPECT_FATAL(OnPers([e] { trk_NetworkChangeDispatch(e); }), s, e);
        TearDown();
        SetUp();
        continue;
      }
      OnPers([e] { trk_NetworkChangeDispatch(e); });
      if (want == kIgnore) {
        EXPECT_EQ(State(), s);
        EXPECT_TRUE(L().empty());
        EXPECT_FALSE(tk::Logged(TRK_LOG_NC_INVALID_EVENT));
        continue;
      }
      // Complete goes on to Idle; the CP task may already have answered
      // Switch's hunt stop (Settle).
      if (want == TRK_NC_SWITCH) {
        EXPECT_TRUE(State() == TRK_NC_SWITCH || State() == TRK_NC_SETTLE) << State();
      } else {
        EXPECT_EQ(State(), want == TRK_NC_COMPLETE ? 0u : static_cast<uint32_t>(want));
      }
      if (marks[want] != nullptr) {
        EXPECT_FALSE(Only({marks[want]}).empty());
      }
      // Let whatever the entry started run out, back to Idle.
      tk::RunFor(3000);
      if (want == TRK_NC_SWITCH) {
        EXPECT_FALSE(Only({"trk_HuntStop"}).empty());
      }
      EXPECT_EQ(State(), 0u);
    }
  }
}

TEST_F(NetworkChangeTest, SelectionChangeByNetworkType) {
  struct Case {
    const char* name;
    uint32_t type;
    bool listeners_ask;
    Strings steps;
  };
  auto with = [&](Strings head, bool group_complete) {
    head.push_back("trk_HuntStop 0");
    head.push_back("loc_TransportStop");
    head.push_back("path 3");
    if (group_complete) head.push_back("group complete");
    for (const char* s : {"path 1", "done"}) head.push_back(s);
    return head;
  };
  const Case cases[] = {
      {"type 0, no listener holds the change", 0, false, with({"trk_ResetActivityLinks"}, true)},
      {"type 3, registration listeners let go at once", 3, false,
       with({"trk_ResetActivityLinks"}, false)},
      {"type 1", 1, false, with({"trk_ResetActivityLinks"}, false)},
      {"type 0, a listener asked", 0, true, with({"trk_ResetActivityLinks", "group prepare"}, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build({});
    Current(c.type, 0, 0);
    GroupListener(c.listeners_ask);
    L().clear();
    Submit(0, [] { L().push_back("done"); }, 0, kConv);
    if (c.listeners_ask) {
      EXPECT_EQ(State(), TRK_NC_PREPARE);
      OnPers([] { trk_PostGroupEvent(0); });
    }
    tk::RunFor(100);
    EXPECT_EQ(State(), TRK_NC_IDLE);
    EXPECT_EQ(Steps(), c.steps);
    ASSERT_FALSE(HuntTapStops().empty());
    EXPECT_GE(HuntTapStops().back().wait_ms, TRK_NC_MIN_WAIT_MS);
  }
}

TEST_F(NetworkChangeTest, GuardTimeAndSettle) {
  Build({});
  Current(0, 0, 0);
  GroupListener(true);
  Submit(0, Done, 0, kTrunked);
  tk::RunFor(2100);
  EXPECT_EQ(State(), TRK_NC_PREPARE);
  tk::ClearLogs();
  // The guard's expiry in Prepare: Switch with the shortest wait.
  HoldRequestQueue();
  tk::RunFor(150);
  ASSERT_EQ(HuntTapStops().size(), 1u);
  EXPECT_EQ(HuntTapStops()[0].wait_ms, TRK_NC_MIN_WAIT_MS);
  EXPECT_FALSE(tk::Logged(TRK_LOG_NC_LATE_GUARD));
  // Settle found the queue busy: 50 ms later the guard ends it (logged: not Prepare).
  EXPECT_EQ(State(), TRK_NC_SETTLE);
  tk::RunFor(100);
  EXPECT_EQ(State(), TRK_NC_IDLE);
  EXPECT_TRUE(tk::Logged(TRK_LOG_NC_LATE_GUARD));
  EXPECT_EQ(g_done, 1);
  // Switch ignores the guard.
  OnPers([] { trk_NetworkChangeTestSetState(TRK_NC_SWITCH, 0); });
  OnPers([] { trk_NcOnTimeout(); });
  EXPECT_EQ(State(), TRK_NC_SWITCH);
}

TEST_F(NetworkChangeTest, RequestsWhileAChangeRuns) {
  Build({});
  // Kind 0 during a kind-2 change: Prepare again, for kind 0.
  Current(0, 0, 0);
  GroupListener(true);
  OnPers([] { trk_NetworkChangeTestSetState(TRK_NC_PREPARE, 2); });
  L().clear();
  Submit(0, Done2, 0, kTrunked);
  EXPECT_EQ(trk_NetworkChangePendingKind(), 0u);
  EXPECT_EQ(Only({"trk_ResetActivityLinks"}), Strings{"trk_ResetActivityLinks"}) << "event 6: Prepare again";
  OnPers([] { trk_NcPrepared(); });
  tk::RunFor(100);
  EXPECT_EQ(g_done, 10);
  ASSERT_FALSE(HuntTapStops().empty());
  EXPECT_EQ(HuntTapStops().back().kind, 0u);

  // During the shutdown's change a request only waits for it (a kind-2 stop
  // would leave the radio registered); both are called at completion.
  g_done = 0;
  Submit(1, Done, 0, 0);
  EXPECT_EQ(State(), TRK_NC_PREPARE);
  Submit(2, Done2, 0, kTrunked);
  EXPECT_EQ(trk_NetworkChangePendingKind(), 1u);
  OnPers([] { trk_NcPrepared(); });
  tk::RunFor(100);
  EXPECT_EQ(HuntTapStops().back().kind, 1u);
  EXPECT_EQ(g_done, 11);
  // A third request finds both completion slots taken.
  Submit(1, Done, 0, 0);
  Submit(0, Done, 0, kTrunked);
  EXPECT_FATAL(Submit(0, Done, 0, kTrunked), 0u, 0u);
}

TEST_F(NetworkChangeTest, ShutdownOnTypeFourCompletesAtOnceAndKindZeroTwiceIsFatal) {
  Build({});
  Current(4);
  L().clear();
  Submit(1, Done, 0, 0);
  EXPECT_EQ(g_done, 1);
  EXPECT_EQ(State(), TRK_NC_IDLE);
  EXPECT_EQ(Only({"trk_ResetActivityLinks"}), Strings{}) << "no change needed";
  Current(0);
  GroupListener(true);
  Submit(0, nullptr, 0, kTrunked);
  EXPECT_FATAL(Submit(0, nullptr, 0, 0), 0u, TRK_NC_PREPARE);
}

// The power-down's deregistration: power-down mode 3 (which runs no shutdown
// hooks) runs the shutdown change, whose hunt stop of kind 1 de-registers,
// and completes when it ends; the other modes ran that change in the hook
// already and complete at once.
TEST_F(NetworkChangeTest, PowerDownDeregistration) {
  Build({});
  Current(0);
  GroupListener(true);
  HuntTapStops().clear();
  OnPers([] {
    const TrkDeregisterRequest r = {1, Done};
    trk_DeregisterPost(&r);
  });
  EXPECT_EQ(State(), TRK_NC_PREPARE);
  EXPECT_EQ(g_done, 0);
  OnPers([] { trk_NcPrepared(); });
  tk::RunFor(100);
  ASSERT_FALSE(HuntTapStops().empty());
  EXPECT_EQ(HuntTapStops().back().kind, 1u) << "the de-registering stop";
  EXPECT_EQ(State(), TRK_NC_IDLE);
  EXPECT_EQ(g_done, 1);

  g_done = 0;
  L().clear();
  OnPers([] {
    const TrkDeregisterRequest r = {0, Done};
    trk_DeregisterPost(&r);
  });
  EXPECT_EQ(g_done, 1);
  EXPECT_EQ(State(), TRK_NC_IDLE);
  EXPECT_EQ(Only({"trk_ResetActivityLinks"}), Strings{}) << "no change";
}

TEST_F(NetworkChangeTest, ChangeNeeded) {
  // Networks 0 and 1 trunked (1 on the system the case gives), network 2
  // conventional; the radio on channel 0 of network 0 with the case's type.
  struct Case {
    const char* name;
    uint32_t type, kind;
    uint8_t force;
    uint16_t channel;
    bool same_system, selection_held;
    bool needed, to_trunked;
    uint32_t logged;
  };
  const Case cases[] = {
      {"conv kind 1", 0, 1, 0, kConv, false, false, true, true, 0},
      {"conv kind 0 same channel", 0, 0, 0, 0, false, false, false, false, 0},
      {"conv kind 0 same channel forced", 0, 0, 1, 0, false, false, true, true, 0},
      {"conv kind 0 selection held", 6, 0, 0, 0, false, true, true, false, 0},
      {"conv kind 0 other channel", 2, 0, 0, kConv, false, false, true, true, 0},
      {"conv kind 2, channel not held", 1, 2, 0, kConv, false, false, false, false, 0},
      {"conv kind 3", 0, 3, 0, kConv, false, false, false, false, TRK_LOG_NC_KIND},
      {"type 4", 4, 1, 0, kConv, false, false, false, true, 0},
      {"type 5 to another network", 5, 0, 0, kConv, false, false, false, false, TRK_LOG_NC_TRUNKED_TYPE},
      {"trunked kind 0 channel none", 3, 0, 0, 0xFFFF, false, false, true, false, 0},
      {"trunked kind 0 same network", 3, 0, 0, 0, false, false, false, false, 0},
      {"trunked kind 0 other system", 3, 0, 0, kConv, false, false, true, true, 0},
      {"trunked kind 0 same system", 3, 0, 0, kConv, true, false, false, false, 0},
      {"trunked kind 0 to a conventional network", 3, 0, 0, kTrunked, false, false, true, false, 0},
      {"trunked kind 5", 3, 5, 0, kConv, false, false, false, false, TRK_LOG_NC_TRUNKED_KIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build({{{0x1C800, 0}, 3},
           {{0x1C800, kConv}, 3},
           {{0x1C800, kTrunked}, 0},
           {{0x1E600, kConv}, c.same_system ? 0x123u : 0x124u}});
    Current(c.type, 0, 0);
    Sel().trunkedActive = c.selection_held ? 1 : 0;
    tk::ClearLogs();
    bool needed = false;
    bool to_trunked = false;
    OnPers([&] {
      needed = trk_IsNetworkChangeNeeded(c.kind, c.channel, c.force);
      to_trunked = trk_IsChangeToTrunkedNeeded(c.kind, c.channel, c.force);
    });
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(to_trunked, c.to_trunked);
    if (c.logged != 0) {
      EXPECT_TRUE(tk::Logged(c.logged));
    }
  }
}

TEST_F(NetworkChangeTest, SameSystemAsCurrent) {
  struct Case {
    uint32_t system, wacn, unit;
    bool same;
  };
  const Case cases[] = {
      {0x123, 0xABCDE, 1, true}, {0x124, 0xABCDE, 1, false}, {0x123, 0xABCDF, 1, false}, {0x123, 0xABCDE, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.system << " " << c.wacn << " " << c.unit);
    Build({{{0x1E600, kConv}, c.system}, {{0x1E601, kConv}, c.wacn}, {{0x1C801, kConv}, c.unit}});
    Current(3, kTrunked, kTrunked);
    bool same = false;
    OnPers([&same] { same = trk_IsSameSystemAsCurrent(kConv); });
    EXPECT_EQ(same, c.same);
  }
}

}  // namespace
