// The call activity stack in scenarios: activities whose operations record
// every call in order (and answer as each scenario sets), driven on the PERS
// task with the session table and the session machine's stand-ins behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/heap.h"
#include "cp/network/selected_channel.h"
#include "tests/calls/calls_fixture.h"
#include "trunking/trk_traffic_clients.h"
#include "tests/doubles/calls/session_recorder.h"

namespace {

// An activity's own record: its name and its answers.
struct Act {
  char name[4];
  uint32_t yield;      // answer of yield
  uint32_t may_close;  // answer of mayClose
  uint32_t release;    // answer of releaseUser
  uint16_t channel;    // getChannel's channel; 0xFFFF: no answer
};

std::vector<std::string>* g_log;
void Log(const void* user, const std::string& what) { g_log->push_back(std::string(static_cast<const Act*>(user)->name) + " " + what); }
std::string Num(uint32_t v) { return std::to_string(v); }

void Started(void* u, uint32_t) { Log(u, "started"); }
void Finished(uint32_t, uint32_t, void* u, uint32_t result) { Log(u, "finished " + Num(result)); }
uint32_t MayClose(uint32_t reason, void* u) {
  Log(u, "mayClose " + Num(reason));
  return static_cast<Act*>(u)->may_close;
}
uint32_t Yield(uint32_t pre, uint32_t type, void* u) {
  Log(u, "yield " + Num(pre) + " " + Num(type));
  return static_cast<Act*>(u)->yield;
}
void Rejected(uint32_t, uint32_t, void* u) { Log(u, "rejected"); }
uint32_t Release(void* u) {
  Log(u, "release");
  return static_cast<Act*>(u)->release;
}
void Closing(void* u) { Log(u, "closing"); }
bool g_log_channel;  // the stack asks after every change: logged only when a test asks
uint32_t Channel(void* u, uint16_t* channel) {
  if (g_log_channel) Log(u, "channel");
  const Act* a = static_cast<Act*>(u);
  if (a->channel == 0xFFFF) return 0;
  *channel = a->channel;
  return 1;
}
constexpr CallActivityOps kOps = {Started, Finished, MayClose, Yield, Rejected, Release, Closing, Channel};

class ActivityStackTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_log = &L();
    // A channel the sessions load may be trunked: its load opens trunking's
    // activity links, whose activities register traffic channel clients
    // (the CP task's trunking start makes the client table).
    RunOnTask(TASK_CP, [] { trk_ClientInit(); });
  }
  void TearDown() override {
    OnPers([] { call_ActivityStackTestReset(); });
    CallsTest::TearDown();
  }
  // Creates an activity record (PERS task): yield 1 (wait) and mayClose 1
  // (accept) unless given.
  static Act* New(const char* name, uint32_t yield = 1, uint32_t may_close = 1, uint16_t channel = 0xFFFF) {
    auto* a = static_cast<Act*>(sys_Calloc(1, sizeof(Act)));
    std::strncpy(a->name, name, sizeof a->name - 1);
    a->yield = yield;
    a->may_close = may_close;
    a->release = 1;
    a->channel = channel;
    return a;
  }
  static uint8_t Push(Act* a, uint32_t type, uint16_t channel = 0xFFFF) {
    return call_PushActivity(channel, type, 0, 0, a, &kOps);
  }
  static uint32_t Level() { return call_ActivityLevel(); }
};

// Who challenges the top: equal priority and priority 2 (always with its
// forced push) do, lower does not; the top's yield answers 0..3.
TEST_F(ActivityStackTest, PreemptionByPriorityAndYieldAnswer) {
  struct Case {
    const char* name;
    uint32_t head_type;  // the top is type 1, priority 3
    uint32_t yield;
    Strings log;  // the posted steps included
    uint32_t level;
    uint32_t queued;
  };
  const Case cases[] = {
      {"lower priority: no question", 2, 1, {}, 0, 1},
      {"equal priority, wait", 36, 1, {"A yield 1 36"}, 0, 1},
      {"equal priority, push", 36, 2, {"A yield 1 36", "B started"}, 1, 0},
      {"equal priority, refuse", 36, 3, {"A yield 1 36", "B rejected", "B release"}, 0, 0},
      {"equal priority, close me: B starts after the base-level close", 36, 0,
       {"A yield 1 36", "A mayClose 15", "A closing", "A release", "B started"}, 0, 0},
      {"priority 2, forced: pushed unasked", 7, 1, {"B started"}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { call_ActivityStackTestReset(); });
    OnPers([&c] { (void)Push(New("A", c.yield), 1); });
    ASSERT_EQ(Take(), Strings{"A started"});
    OnPers([&c] { (void)Push(New("B"), c.head_type); });
    EXPECT_EQ(Take(), c.log);
    EXPECT_EQ(Level(), c.level);
    EXPECT_EQ(call_ActivityQueueLength(), c.queued);
  }
}

TEST_F(ActivityStackTest, UniqueTypesAgainstTopAndQueue) {
  // Type 32 (unique, needs a channel): on top and in the queue.
  OnPers([] { EXPECT_EQ(Push(New("A"), 32, 0), 1); });
  EXPECT_EQ(Take(), (Strings{"call_ReselectChannel 0 0", "A started"}));
  OnPers([] { EXPECT_EQ(Push(New("B"), 32, 0), 0); });
  EXPECT_EQ(Take(), (Strings{"B rejected", "B release"}));
  OnPers([] {
    call_ActivityStackTestReset();
    (void)Push(New("T"), 8);  // priority 9 on top; the type-32 activities wait
    (void)Push(New("C"), 32, 0);
    EXPECT_EQ(Push(New("D"), 32, 0), 0);
  });
  EXPECT_EQ(Take(), (Strings{"T started", "D rejected", "D release"}));
}

TEST_F(ActivityStackTest, CloseReasonsNeedTheirCapability) {
  struct Case {
    uint32_t type;
    uint32_t reason;
    bool asked;
  };
  const Case cases[] = {{1, 22, false}, {1, 23, false}, {1, 27, false}, {1, 21, true}, {1, 28, true},
                        {44, 22, false}, {44, 23, true}, {44, 27, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.reason));
    OnPers([&c] {
      call_ActivityStackTestReset();
      (void)Push(New("A", 1, 0), c.type);  // mayClose refuses
    });
    L().clear();
    uint8_t r = 9;
    OnPers([&] { r = call_RequestActivityClose(c.reason); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Take(), c.asked ? Strings{"A mayClose " + std::to_string(c.reason)} : Strings{});
  }
}

// mayClose 2 at level 2 hands the reason down: level 1 closes with it when
// it resumes; closes with result 0 never see finished.
TEST_F(ActivityStackTest, ReasonHandedDownClosesTheLevelBelowAtResume) {
  OnPers([] {
    (void)Push(New("A"), 1);
    (void)Push(New("B"), 7);  // forced: level 1
    (void)Push(New("C", 1, 2), 43);  // forced: level 2, hands reasons down
  });
  ASSERT_EQ(Level(), 2u);
  L().clear();
  OnPers([] { EXPECT_EQ(call_RequestActivityClose(15), 1); });
  EXPECT_EQ(Take(), (Strings{"C mayClose 15", "C closing", "C release", "B mayClose 15", "B closing", "B release"}));
  EXPECT_EQ(Level(), 0u);
  EXPECT_EQ(call_GetTopActivityType(), 1u);
}

// Closing a level-0 merge activity while one of the same type and channel
// waits at the head hands it the session: started runs, nothing closes or
// opens.
TEST_F(ActivityStackTest, MergeHandsTheSessionToTheWaitingActivity) {
  OnPers([] {
    uint32_t base = 5;  // the power-up call session, granted
    (void)call_StartCallSession(1, 4, 2, 0, &base, nullptr, 0, 0, 0, 0xFFFF);
  }, 20);
  L().clear();
  call_SessionTestForceReselect(true, 1);  // the channel changed: a session is needed
  OnPers([] {
    (void)Push(New("A"), 28, 0);
    call_StartHeadSession();  // the session machine starts the new head
  });
  EXPECT_EQ(Take(), (Strings{"call_ReselectChannel 0 0", "A started"}));
  uint32_t session = 5;
  OnPers([&session] { session = call_GetHeadSession(); });
  ASSERT_EQ(session, 1u);
  OnPers([] { (void)Push(New("B"), 28, 0); });
  EXPECT_EQ(Take(), (Strings{"A yield 1 28"}));
  OnPers([] { EXPECT_EQ(call_RequestActivityClose(14), 1); });
  EXPECT_EQ(Take(), (Strings{"A mayClose 14", "A closing", "A release", "B started"}));
  bool one_session = false;
  OnPers([&] { one_session = call_IsSessionValid(1) && call_GetNextSession(1) == 0 && !call_IsSessionValid(2); });
  EXPECT_TRUE(one_session) << "the session stays open, no other opened";
  // B holds it: its close closes the session.
  OnPers([] { EXPECT_EQ(call_RequestActivityClose(14), 1); }, 20);
  EXPECT_EQ(Take(), (Strings{"B mayClose 14", "B closing", "call_NotifySelectionUnusable 0",
                             "B release"}));
  OnPers([&] { one_session = !call_IsSessionValid(1) && call_GetHeadSession() == 0; });
  EXPECT_TRUE(one_session) << "the activity's session is gone, the base is the head";
}

TEST_F(ActivityStackTest, QueueFullAndStackFull) {
  // A 51st waiting activity is finished at once with 1.
  OnPers([] {
    (void)Push(New("T"), 8);  // priority 9 on top; the rest waits
    for (int i = 0; i < 50; ++i) (void)Push(New("q"), 1);
  });
  L().clear();
  OnPers([] { (void)Push(New("X"), 1); });
  EXPECT_EQ(Take(), (Strings{"X finished 1", "X release"}));
  EXPECT_EQ(call_ActivityQueueLength(), 50u);

  // A push asked at level 4 is logged and the activity stays queued.
  OnPers([] {
    call_ActivityStackTestReset();
    (void)Push(New("A"), 1);
    for (int i = 0; i < 4; ++i) (void)Push(New("F"), 7);
  });
  ASSERT_EQ(Level(), 4u);
  L().clear();
  tk::ClearLogs();
  OnPers([] { (void)Push(New("G"), 7); });
  EXPECT_EQ(Take(), Strings{});
  EXPECT_EQ(tk::LogCount(CALL_LOG_STACK_FULL), 1u);
  EXPECT_EQ(call_ActivityQueueLength(), 1u);
}

// A top taken off and finished ends its level: at level 0 the queue starts
// again, above it the suspended activity resumes.
TEST_F(ActivityStackTest, FinishedTopEndsItsLevel) {
  // Invalid channel: finished with 5 once.
  OnPers([] { (void)Push(New("A"), 21, 0x7FFF); });
  EXPECT_EQ(Take(), (Strings{"A finished 5", "A release"}));

  // The channel refused later (answer 3) while another waits: the waiting
  // one starts.
  call_SessionTestForceReselect(true, 2);
  OnPers([] {
    (void)Push(New("A"), 21, 0);
    (void)Push(New("B"), 36);
  });
  EXPECT_EQ(Take(), (Strings{"call_ReselectChannel 0 0"}));
  OnPers([] { call_SessionTestReselectCallback()(3); });
  EXPECT_EQ(Take(), (Strings{"A finished 1", "A release", "B started"}));

  // A refused session above level 0: the level below resumes.
  call_SessionTestForceReselect(true, 0);
  pers_RequestSuspendTestSet(true);  // every open is refused
  OnPers([] {
    call_ActivityStackTestReset();
    (void)Push(New("A", 2), 1);
  });
  L().clear();
  OnPers([] { (void)Push(New("S"), 9, 0); });
  EXPECT_EQ(Take(), (Strings{"A yield 1 9", "call_ReselectChannel 0 0", "S finished 1", "S release"}));
  EXPECT_EQ(Level(), 0u);
  EXPECT_EQ(call_GetTopActivityType(), 1u);
}

TEST_F(ActivityStackTest, ReleaseUserZeroKeepsTheUser) {
  Act* kept = nullptr;
  OnPers([&kept] {
    kept = New("K");
    kept->release = 0;
    (void)Push(kept, 1);
  });
  OnPers([] { (void)call_RequestActivityClose(14); });
  EXPECT_EQ(Take(), (Strings{"K started", "K mayClose 14", "K closing", "K release"}));
  EXPECT_STREQ(kept->name, "K") << "the owner's record is still its own";
  sys_Free(kept);
}

TEST_F(ActivityStackTest, WantedChannelFromTailToHeadThenTop) {
  struct Case {
    const char* name;
    uint16_t top, head, tail;
    Strings asked;
    uint16_t wanted;
  };
  const Case cases[] = {
      {"the tail answers", 1, 2, 3, {"Z channel"}, 3},
      {"the head answers", 1, 2, 0xFFFF, {"Z channel", "Q channel"}, 2},
      {"the top answers", 1, 0xFFFF, 0xFFFF, {"Z channel", "Q channel", "T channel"}, 1},
      {"none", 0xFFFF, 0xFFFF, 0xFFFF, {"Z channel", "Q channel", "T channel"}, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([&c] {
      call_ActivityStackTestReset();
      (void)Push(New("T", 1, 1, c.top), 8);
      (void)Push(New("Q", 1, 1, c.head), 1);
      (void)Push(New("Z", 1, 1, c.tail), 1);
    });
    L().clear();
    uint16_t got = 0;
    uint8_t answered = 9;
    g_log_channel = true;
    OnPers([&] { answered = call_GetWantedChannel(&got); });
    g_log_channel = false;
    EXPECT_EQ(Take(), c.asked);
    EXPECT_EQ(got, c.wanted);
    EXPECT_EQ(answered, c.wanted != 0xFFFF ? 1 : 0);
    // Off the PERS task: the copy the PERS task keeps, through the selected
    // channel's first provider.
    uint16_t from_cp = 0;
    g_log_channel = true;
    OnCp([&from_cp] { from_cp = cp_SelectedChannelGet(); });
    g_log_channel = false;
    if (c.wanted != 0xFFFF) {
      EXPECT_EQ(from_cp, c.wanted);
    }
    EXPECT_EQ(Take(), Strings{}) << "no activity is asked off the PERS task";
  }
}

TEST_F(ActivityStackTest, CancelServiceActivities) {
  OnPers([] {
    (void)Push(New("S"), 21, 0);  // a service on top
    (void)Push(New("Q"), 22, 0);     // a service waiting
    (void)Push(New("C"), 36);        // not a service
  });
  L().clear();
  uint8_t r = 0;
  OnPers([&r] { r = call_CancelServiceActivities(); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(Take(), (Strings{"Q rejected", "Q release", "S yield 0 1"}));
  EXPECT_EQ(call_ActivityQueueLength(), 1u);
  EXPECT_EQ(call_GetTopActivityType(), 21u) << "the answer is ignored";
  bool present = false;
  OnPers([&present] { present = call_IsServiceActivityQueued() != 0; });
  EXPECT_FALSE(present);
}

}  // namespace
