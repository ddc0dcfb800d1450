// The activity arbiter on a booted radio and the virtual clock: clients of
// priority n (tag n) ask, yield and give up in the orders that matter, as a
// table of walks over what each client hears and what the path listeners are
// told; the stops (priority 0, a holder that does not yield, a full table,
// the machine's F cells); the stale preemption expiry; and the service
// handler table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "radio_hw/event_listeners.h"
#include "tests/core/boot_fixture.h"

namespace {

using Strings = std::vector<std::string>;

Strings g_arb_heard;
void ArbGranted(uint32_t tag) { g_arb_heard.push_back("granted " + std::to_string(tag)); }
void ArbPreempt(uint32_t tag) { g_arb_heard.push_back("preempt " + std::to_string(tag)); }
void ArbEnded(uint32_t tag) { g_arb_heard.push_back("ended " + std::to_string(tag)); }
void ArbDone(uint32_t tag) { g_arb_heard.push_back("done " + std::to_string(tag)); }
void ArbPath(uint32_t code) { g_arb_heard.push_back("path " + std::to_string(code)); }

// One client per priority 1..30; the tag is the priority.
ArbiterClient g_arb_clients[31];
ArbiterClient* ArbClient(uint32_t p) {
  ArbiterClient& c = g_arb_clients[p];
  if (c.granted == nullptr) c = {ArbGranted, ArbPreempt, ArbEnded, p, ARBITER_NO_SLOT};
  return &c;
}

class ActivityArbiterTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    for (ArbiterClient& c : g_arb_clients) c = {};
    OnPers([] {
      call_ArbiterTestReset();
      (void)path_AddEventListener(ArbPath);
    });
    g_arb_heard.clear();
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnPers([] { path_RemoveEventListener(ArbPath); });
    BootedTest::TearDown();
  }
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(5);
  }
  static Strings Take() {
    Strings s = g_arb_heard;
    g_arb_heard.clear();
    return s;
  }
};

// A walk step: 'r' request, 'x' release, 'd' done, 'e' re-evaluate, 'a'
// re-evaluate without a client (a channel change), 't' run the clock for
// n ms; each step runs alone on the PERS task.
struct ArbStep {
  char op;
  uint32_t n;
};
struct ArbWalk {
  const char* name;
  std::vector<ArbStep> steps;
  Strings heard;
};

std::string ArbWalkName(const testing::TestParamInfo<ArbWalk>& p) { return p.param.name; }

class ActivityArbiterWalkTest : public ActivityArbiterTest, public testing::WithParamInterface<ArbWalk> {};

TEST_P(ActivityArbiterWalkTest, ClientsHear) {
  for (const ArbStep& s : GetParam().steps) {
    switch (s.op) {
      case 'r': OnPers([n = s.n] { call_ArbiterRequest(ArbClient(n), n); }); break;
      case 'x': OnPers([n = s.n] { call_ArbiterRelease(ArbClient(n)); }); break;
      case 'd': OnPers([n = s.n] { call_ArbiterClientDone(ArbClient(n), ArbDone); }); break;
      case 'e': OnPers([n = s.n] { call_ArbiterReevaluate(ArbClient(n)); }); break;
      case 'a': OnPers([] { call_ArbiterReevaluate(); }); break;
      default: tk::RunFor(s.n); break;
    }
  }
  EXPECT_EQ(Take(), GetParam().heard);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, ActivityArbiterWalkTest,
    testing::Values(
        ArbWalk{"LowerFirstIsPreemptedAndTheHigherGrantedAtItsRelease",
                {{'r', 5}, {'r', 8}, {'x', 5}},
                {"path 32", "granted 5", "preempt 5", "granted 8"}},
        // 4 asks 3 to yield; 5 and 8 arrive while the machine waits in
        // Preempt and are decided together at the yield; when 8 releases,
        // 5 is granted without asking again.
        ArbWalk{"RequestsDuringPreemptDecidedAtTheYield",
                {{'r', 3}, {'r', 4}, {'r', 5}, {'r', 8}, {'x', 3}, {'x', 8}},
                {"path 32", "granted 3", "preempt 3", "granted 8", "ended 4", "ended 5", "granted 5"}},
        ArbWalk{"LastReleaseGoesIdle",
                {{'r', 5}, {'x', 5}, {'r', 6}, {'x', 6}},
                {"path 32", "granted 5", "path 31", "path 32", "granted 6", "path 31"}},
        ArbWalk{"LowerWhileHeldWaitsAndReleaseOfTheWaiterChangesNothing",
                {{'r', 8}, {'r', 5}, {'x', 5}, {'e', 5}, {'e', 8}},
                {"path 32", "granted 8", "ended 5"}},
        // Done frees the entry (its fn runs), the next request registers the
        // client again.
        ArbWalk{"DoneClientRegisteredAgainByItsNextRequest",
                {{'r', 5}, {'d', 5}, {'r', 5}},
                {"path 32", "granted 5", "path 31", "done 5", "path 32", "granted 5"}},
        ArbWalk{"ReleaseBeforeTheFirstRequestDoesNothing", {{'x', 5}, {'e', 5}, {'d', 5}}, {}},
        // A channel change decides again: nothing before the first request
        // started the machine, nothing in Idle, the holder kept while best.
        ArbWalk{"ClientlessReevaluateBeforeTheFirstRequestDoesNothing", {{'a', 0}}, {}},
        ArbWalk{"ClientlessReevaluateInIdleDoesNothing", {{'r', 5}, {'x', 5}, {'a', 0}},
                {"path 32", "granted 5", "path 31"}},
        ArbWalk{"ClientlessReevaluateKeepsTheBestHolder", {{'r', 8}, {'r', 5}, {'a', 0}},
                {"path 32", "granted 8", "ended 5"}},
        ArbWalk{"YieldWithinTheGuard", {{'r', 8}, {'r', 9}, {'t', 5900}, {'x', 8}, {'t', 7000}},
                {"path 32", "granted 8", "preempt 8", "granted 9"}}),
    ArbWalkName);

TEST_F(ActivityArbiterTest, StateQueriesFollowTheWalk) {
  OnPers([] { call_ArbiterRequest(ArbClient(8), 8); });
  OnPers([] { call_ArbiterRequest(ArbClient(9), 9); });
  ArbiterView v = call_ArbiterTestView();
  EXPECT_EQ(v.state, 2) << "Preempt";
  EXPECT_EQ(v.last_event, 5u);
  EXPECT_TRUE(v.timer_running);
  EXPECT_EQ(call_ArbiterWinnerPriority(), 8u);
  EXPECT_EQ(call_ArbiterBestPriority(), 9u);
  EXPECT_EQ(call_ArbiterCandidate(), ArbClient(9)->slot);
  EXPECT_TRUE(call_ArbiterIsWinner(ArbClient(8)));
  EXPECT_EQ(call_ArbiterTestEntry(ArbClient(8)->slot).state, 3u) << "asked to yield";
  OnPers([] { call_ArbiterRelease(ArbClient(8)); });
  v = call_ArbiterTestView();
  EXPECT_EQ(v.state, 1);
  EXPECT_FALSE(v.timer_running);
  EXPECT_EQ(call_ArbiterCandidate(), ARBITER_NO_SLOT);
  EXPECT_TRUE(call_ArbiterIsWinner(ArbClient(9)));
}

TEST_F(ActivityArbiterTest, HolderThatDoesNotYieldStopsTheRadio) {
  OnPers([] { call_ArbiterRequest(ArbClient(8), 8); });
  OnPers([] { call_ArbiterRequest(ArbClient(9), 9); });
  tk::RunFor(5900);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_FATAL(tk::RunFor(200), 8, 9);
}

// Regression: the preemption expiry, posted while the winner's release
// waited in the PERS ring, stopped the radio although the winner yielded.
TEST_F(ActivityArbiterTest, PreemptionExpiryQueuedBeforeTheReleaseIsDropped) {
  OnPers([] { call_ArbiterRequest(ArbClient(8), 8); });
  OnPers([] { call_ArbiterRequest(ArbClient(9), 9); });
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    call_ArbiterRelease(ArbClient(8));
    sys_TaskDelayMs(ARBITER_PREEMPT_MS + 100);  // the expiry is posted behind the release
  });
  tk::RunFor(ARBITER_PREEMPT_MS + 300);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(call_ArbiterTestView().stale_expiries, 1u);
  EXPECT_TRUE(call_ArbiterIsWinner(ArbClient(9)));
}

// Each stop ends the machine, so each case runs on a radio of its own.
struct ArbStop {
  const char* name;
  void (*run)();  // on the PERS task
  uint32_t info1, info2;
};
std::string ArbStopName(const testing::TestParamInfo<ArbStop>& p) { return p.param.name; }

void ArbNothing(const ServiceRequest*, uint32_t, uint32_t) {}
ArbiterClient g_arb_broken;
ArbiterClient g_arb_many[256];

class ActivityArbiterStopTest : public ActivityArbiterTest, public testing::WithParamInterface<ArbStop> {};

TEST_P(ActivityArbiterStopTest, Stops) {
  EXPECT_FATAL(OnPers(GetParam().run), GetParam().info1, GetParam().info2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityArbiterStopTest,
    testing::Values(
        ArbStop{"PriorityZero", [] { call_ArbiterRequest(ArbClient(5), 0); }, ARBITER_FATAL_PRIORITY, 0},
        ArbStop{"NullCallBack", [] { call_ArbiterClientInit(&g_arb_broken, ArbGranted, nullptr, ArbEnded, 1); },
                ARBITER_FATAL_CALLBACK, 1},
        // 255 entries fit (slot 255 means "not registered"); the next stops.
        ArbStop{"TwoHundredFiftySixthEntry",
                [] {
                  for (uint32_t i = 0; i < 256; ++i)
                    call_ArbiterClientInit(&g_arb_many[i], ArbGranted, ArbPreempt, ArbEnded, i);
                },
                ARBITER_FATAL_TABLE, 255},
        ArbStop{"EnableWithZero",
                [] { call_ArbiterEnableHandler(call_ArbiterAddHandler(ArbNothing, 0, ~0u), 0); },
                ARBITER_FATAL_HANDLER, 0},
        ArbStop{"EnableBeyondTheTable",
                [] {
                  (void)call_ArbiterAddHandler(ArbNothing, 0, ~0u);
                  call_ArbiterEnableHandler(5, 1);
                },
                ARBITER_FATAL_HANDLER, 5},
        ArbStop{"WithdrawServiceThree",
                [] {
                  static const uint32_t kThree = 3;
                  call_ArbiterWithdrawService(&kThree);
                },
                ARBITER_FATAL_SERVICE, 3},
        // The machine's F cells stop through the arbiter's own stop with its
        // state (-1 before the first request) and the last event.
        ArbStop{"FsmStopBeforeTheStart", [] { call_ArbiterFsmFatal(); }, 0xFFFFFFFFu, 0},
        ArbStop{"FsmStopInSelect",
                [] {
                  static ArbiterClient c = {ArbGranted, ArbPreempt, ArbEnded, 5, ARBITER_NO_SLOT};
                  call_ArbiterRequest(&c, 5);
                  sys_PostCallNoArgs(TASK_PERS, [](void*) { call_ArbiterFsmFatal(); });
                },
                1, 5}),
    ArbStopName);

// Service handlers: the table's rule and the withdrawal.
std::vector<std::string> g_arb_svc;
void ArbSvcHandler(const ServiceRequest* r, uint32_t arg, uint32_t on) {
  g_arb_svc.push_back("handler " + std::to_string(arg) + " service " + std::to_string(r->slot) + " tag " +
                  std::to_string(r->tag) + " on " + std::to_string(on));
}
void ArbSvcDone(const ServiceResult* r) {
  g_arb_svc.push_back("completion " + std::to_string(r->value) + " " + std::to_string(r->slot));
}

TEST_F(ActivityArbiterTest, ServiceRequestsGoToTheEnabledHandlerOfHighestRank) {
  g_arb_svc.clear();
  const ServiceRequest one = {ArbSvcDone, 1, 7};
  OnPers([&one] { call_ArbiterRequestService(&one); });
  EXPECT_EQ(g_arb_svc, Strings{"completion 2 1"}) << "no handler";

  static uint32_t a, b, c;
  OnPers([] {
    a = call_ArbiterAddHandler(ArbSvcHandler, 12, 0xFFFFFFFF);
    b = call_ArbiterAddHandler(ArbSvcHandler, 17, 0xFFFFFFFF);
    c = call_ArbiterAddHandler(ArbSvcHandler, 99, 0x1);  // service 0 only
    call_ArbiterEnableHandler(a, 12);
    call_ArbiterEnableHandler(b, 17);
    call_ArbiterEnableHandler(c, 30);
  });
  EXPECT_EQ(c, 2u);
  g_arb_svc.clear();
  OnPers([&one] { call_ArbiterRequestService(&one); });
  EXPECT_EQ(g_arb_svc, Strings{"handler 17 service 1 tag 7 on 1"});
  EXPECT_EQ(call_ArbiterTestView().service_map[1], static_cast<int32_t>(b));

  g_arb_svc.clear();
  static const uint32_t kOne = 1;
  OnPers([] { call_ArbiterWithdrawService(&kOne); });
  EXPECT_EQ(g_arb_svc, Strings{"handler 17 service 1 tag 0 on 0"});
  EXPECT_EQ(call_ArbiterTestView().service_map[1], -1);
  g_arb_svc.clear();
  OnPers([] { call_ArbiterWithdrawService(&kOne); });
  EXPECT_EQ(g_arb_svc, Strings{}) << "nothing remembered";

  // Equal rank: table order. The chosen one disabled: refused, even though a
  // lower enabled handler covers the service.
  OnPers([] { call_ArbiterEnableHandler(a, 17); });
  g_arb_svc.clear();
  OnPers([&one] { call_ArbiterRequestService(&one); });
  EXPECT_EQ(g_arb_svc, Strings{"handler 12 service 1 tag 7 on 1"});
  OnPers([] {
    call_ArbiterEnableHandler(a, 5);
    call_ArbiterDisableHandler(b);
    call_ArbiterEnableHandler(a, 1);
  });
  g_arb_svc.clear();
  OnPers([&one] { call_ArbiterRequestService(&one); });
  EXPECT_EQ(g_arb_svc, Strings{"handler 12 service 1 tag 7 on 1"}) << "the disabled one ranks 0";
  OnPers([] { call_ArbiterDisableHandler(a); });
  g_arb_svc.clear();
  OnPers([&one] { call_ArbiterRequestService(&one); });
  EXPECT_EQ(g_arb_svc, Strings{"completion 2 1"}) << "the chosen handler is disabled";
  g_arb_svc.clear();
  const ServiceRequest zero = {ArbSvcDone, 0, 0};
  OnPers([&zero] { call_ArbiterRequestService(&zero); });
  EXPECT_EQ(g_arb_svc, Strings{"handler 99 service 0 tag 0 on 1"});
}

TEST_F(ActivityArbiterTest, HandlerTableGrowsByFiveAndReusesNothingOnceTaken) {
  OnPers([] {
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(call_ArbiterAddHandler(ArbSvcHandler, i, ~0u), i);
  });
  EXPECT_EQ(call_ArbiterTestView().handlers, 10u);
  EXPECT_EQ(call_ArbiterTestHandler(5).arg, 5u);
  EXPECT_EQ(call_ArbiterTestHandler(5).enable, 0u) << "a new handler starts disabled";
}

}  // namespace
