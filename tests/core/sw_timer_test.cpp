// Software timers on the booted system: expiry ticks, the running count, the
// six expiry actions in timer context, misuse that is logged and misuse that
// stops the system.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "platform/hal/hal.h"
#include "tests/core/boot_fixture.h"

namespace {

using SwTimerTest = BootedTest;

std::vector<KernTick> g_fired;
void Fired() { g_fired.push_back(kern_RtcTicks()); }

TEST_F(SwTimerTest, FiresOneTickAfterTheRoundedUpPeriod) {
  struct Case {
    uint32_t ms;
    bool periodic;
    std::vector<KernTick> after;  // ticks after the start tick, up to 9
  };
  const Case cases[] = {
      {0, false, {2}},  {1, false, {2}},           {10, false, {2}},      {11, false, {3}},
      {25, false, {4}}, {20, true, {3, 5, 7, 9}}, {25, true, {4, 7}}, {0, true, {2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SwTimer* t = sys_TimerCreate(Fired);
    tk::RunFor(3);  // start part-way into a tick
    const KernTick start = kern_RtcTicks();
    g_fired.clear();
    if (c.periodic) {
      sys_TimerStartPeriodic(t, c.ms);
    } else {
      sys_TimerStart(t, c.ms);
    }
    tk::RunUntil([&] { return kern_RtcTicks() >= start + 9; }, 200);
    for (KernTick& f : g_fired) f -= start;
    EXPECT_EQ(g_fired, c.after) << c.ms << " ms, periodic " << c.periodic;
    sys_TimerDelete(&t);
  }
  EXPECT_EQ(tk::Logs().size(), 0u);
}

TEST_F(SwTimerTest, RunningCountFollowsStartsStopsAndExpiry) {
  const uint32_t base = sys_TimerRunningCount();
  SwTimer* t = sys_TimerCreate(Fired);
  EXPECT_EQ(sys_TimerIsRunning(t), 0u);
  sys_TimerStart(t, 50);
  sys_TimerStart(t, 50);  // a restart moves the expiry only
  sys_TimerStartPeriodic(t, 50);
  EXPECT_EQ(sys_TimerRunningCount(), base + 1);
  EXPECT_EQ(sys_TimerStop(t), 1u);
  EXPECT_EQ(sys_TimerStop(t), 0u);
  EXPECT_EQ(sys_TimerRunningCount(), base);

  const KernTick start = kern_RtcTicks();
  sys_TimerStart(t, 25);
  EXPECT_EQ(sys_TimerRemainingMs(t), 40u);  // 1 + 3 ticks
  tk::RunUntil([&] { return kern_RtcTicks() >= start + 3; }, 100);
  EXPECT_EQ(sys_TimerRemainingMs(t), 10u);
  tk::RunUntil([&] { return kern_RtcTicks() >= start + 5; }, 100);
  EXPECT_EQ(t->state, SW_TIMER_EXPIRED);
  EXPECT_EQ(sys_TimerRemainingMs(t), 0u);
  EXPECT_EQ(sys_TimerRunningCount(), base);
  EXPECT_EQ(sys_TimerStop(t), 0u);
  EXPECT_EQ(tk::Logs().size(), 0u);
}

// What each action saw.
struct Seen {
  uint32_t context = 0;
  uint16_t seq = 0;
  const void* timer = nullptr;
  uint32_t arg = 0;
  const uint32_t* arg_at = nullptr;
  uint32_t calls = 0;
};
Seen g_seen;

void Note() {
  g_seen.context = sys_CurrentContextId();
  g_seen.seq = sys_SequenceNow();
  g_seen.calls++;
}
void NoteSelf(SwTimer* t) {
  Note();
  g_seen.timer = t;
}
void NoteArg(uint32_t* a) {
  Note();
  g_seen.arg = *a;
  g_seen.arg_at = a;
}

// The newest history entry of a task's ring.
const MsgHistoryEntry* Newest(uint32_t task) {
  for (uint32_t age = 0; const MsgHistoryEntry* h = sys_MsgHistoryAt(age); age++) {
    if (h->queue == sys_TaskQueue(task)) return h;
  }
  return nullptr;
}

TEST_F(SwTimerTest, EachKindRunsItsActionInTimerContextWithANewSequence) {
  constexpr uint32_t kArg = 0xA5A5A5A5;
  struct Case {
    const char* name;
    std::function<SwTimer*()> create;
  };
  const Case cases[] = {
      {"fn", [] { return sys_TimerCreateFn(Note); }},
      {"fn checked", [] { return sys_TimerCreate(Note); }},
      {"self", [] { return sys_TimerCreateSelf(NoteSelf); }},
      {"arg checked", [] { return sys_TimerCreateArgChecked(NoteArg, kArg); }},
      {"arg", [] { return sys_TimerCreateArg(NoteArg, kArg); }},
  };
  for (const Case& c : cases) {
    g_seen = {};
    SwTimer* t = c.create();
    sys_TimerStart(t, 10);
    const uint16_t seq_before = sys_SequenceNow();
    tk::RunFor(30);
    EXPECT_EQ(g_seen.calls, 1u) << c.name;
    EXPECT_EQ(g_seen.context, SYS_CONTEXT_TIMER) << c.name;
    EXPECT_NE(g_seen.seq, seq_before) << c.name;
    if (t->kind == SW_TIMER_SELF) {
      EXPECT_EQ(g_seen.timer, t);
    }
    if (t->kind == SW_TIMER_ARG || t->kind == SW_TIMER_ARG_CHECKED) {
      EXPECT_EQ(g_seen.arg, kArg) << c.name;
      EXPECT_NE(g_seen.arg_at, &t->target) << c.name << ": the action gets a copy";
    }
    sys_TimerDelete(&t);
  }

  // Kind 0: an event message to the task, sent from timer context; the
  // self-addressed form takes the creating task.
  SwTimer* to_cp = sys_TimerCreateEvent(0x1234, TASK_CP);
  sys_TimerStart(to_cp, 10);
  static SwTimer* self_made;
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    self_made = sys_TimerCreateEventSelf(0x1235);
    sys_TimerStart(self_made, 10);
  });
  tk::RunFor(30);
  const MsgHistoryEntry* cp = Newest(TASK_CP);
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->handler, 0x1234u);
  EXPECT_EQ(cp->envelope.sender_ctx, SYS_CONTEXT_TIMER);
  const MsgHistoryEntry* pers = Newest(TASK_PERS);
  ASSERT_NE(pers, nullptr);
  EXPECT_EQ(pers->handler, 0x1235u);
  EXPECT_EQ(self_made->target, static_cast<uint32_t>(TASK_PERS));
  EXPECT_EQ(tk::Logs().size(), 0u);
}

uint8_t g_not_code[16];

TEST_F(SwTimerTest, MisuseThatCallersSurviveIsLoggedWithANeutralResult) {
  SwTimer* live = sys_TimerCreate(Fired);
  SwTimer* dead = sys_TimerCreate(Fired);
  sys_TimerStart(dead, 100);
  SwTimer* handle = dead;
  sys_TimerDelete(&handle);  // kept by the deleted list until the next free
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(dead->marker, SW_TIMER_DEAD);
  const uint32_t creator = dead->creator;
  const uint32_t starter = dead->starter;
  ASSERT_NE(starter, 0u);
  const auto not_code = reinterpret_cast<SwTimerFn>(reinterpret_cast<uintptr_t>(g_not_code));

  struct Case {
    const char* name;
    std::function<uint32_t()> call;  // the neutral result
    uint32_t code;
    uint32_t aux1, aux2;             // checked when code is not 0
    bool check_aux;
  };
  SwTimer* none = nullptr;
  const Case cases[] = {
      {"stop null", [] { return sys_TimerStop(nullptr); }, TIMER_LOG_STOP_NULL, 0, 0, false},
      {"stop deleted", [&] { return sys_TimerStop(dead); }, TIMER_LOG_STOP_BAD, creator, starter, true},
      {"delete null handle", [&] { sys_TimerDelete(&none); return 0u; }, TIMER_LOG_DELETE_NULL, 0, 0, false},
      {"delete deleted",
       [&] {
         SwTimer* stale = dead;
         sys_TimerDelete(&stale);
         return stale == nullptr ? 0u : 1u;
       },
       TIMER_LOG_DELETE_BAD, creator, starter, true},
      {"remaining null", [] { return sys_TimerRemainingMs(nullptr); }, TIMER_LOG_REMAINING_NULL, 0, 0, false},
      {"remaining deleted", [&] { return sys_TimerRemainingMs(dead); }, TIMER_LOG_REMAINING_BAD, creator, starter,
       true},
      {"running null", [] { return sys_TimerIsRunning(nullptr); }, TIMER_LOG_RUNNING_NULL, 0, 0, false},
      {"running deleted", [&] { return sys_TimerIsRunning(dead); }, TIMER_LOG_RUNNING_BAD, creator, starter, true},
      {"valid deleted", [&] { return sys_TimerIsValid(dead); }, 0, 0, 0, false},
      {"kind 1 fn not code", [&] { return sys_TimerIsValid(sys_TimerCreateFn(not_code)) - 1; }, TIMER_LOG_CREATE_FN1,
       0, 0, false},
      {"kind 2 fn not code", [&] { return sys_TimerIsValid(sys_TimerCreate(not_code)) - 1; }, TIMER_LOG_CREATE_FN2, 0,
       0, false},
      {"kind 4 fn not code",
       [&] {
         return sys_TimerIsValid(sys_TimerCreateArgChecked(reinterpret_cast<SwTimerArgFn>(not_code), 1)) - 1;
       },
       TIMER_LOG_CREATE_ARG, 0, 0, false},
      {"expiry of a stopped timer", [&] { sys_TimerExpire(live->alarm, reinterpret_cast<uintptr_t>(live)); return 0u; },
       0, 0, 0, false},
  };
  const uint32_t count = sys_TimerCount();
  for (const Case& c : cases) {
    tk::ClearLogs();
    EXPECT_EQ(c.call(), 0u) << c.name;
    ASSERT_EQ(tk::Logs().size(), c.code != 0 ? 1u : 0u) << c.name;
    if (c.code == 0) continue;
    EXPECT_EQ(tk::Logs()[0].line, c.code) << c.name;
    if (c.check_aux) {
      EXPECT_EQ(tk::Logs()[0].aux1, c.aux1) << c.name;
      EXPECT_EQ(tk::Logs()[0].aux2, c.aux2) << c.name;
    }
  }
  EXPECT_EQ(sys_TimerCount(), count + 3) << "the three created by the table";

  // An action of an unknown kind is logged, and the timer still expires.
  tk::ClearLogs();
  live->kind = 6;
  sys_TimerStart(live, 10);
  tk::RunFor(30);
  EXPECT_EQ(tk::LogCount(TIMER_LOG_BAD_KIND), 1u);
  EXPECT_EQ(live->state, SW_TIMER_EXPIRED);
}

TEST_F(SwTimerTest, StopAllAndFreeDeletedLeaveNothingBehind) {
  SwTimer* t[3];
  for (SwTimer*& p : t) {
    p = sys_TimerCreate(Fired);
    sys_TimerStartPeriodic(p, 20);
  }
  sys_TimerStopAll();
  EXPECT_EQ(sys_TimerRunningCount(), 0u);
  const uint32_t blocks = sys_HeapLiveBlocks();
  const uint32_t count = sys_TimerCount();
  kern_SchedLock();  // keep the IO_LO_HP loop from freeing them first
  for (SwTimer*& p : t) sys_TimerDelete(&p);
  EXPECT_EQ(sys_TimerCount(), count - 3);
  EXPECT_EQ(sys_TimerDeletedCount(), 3u);
  sys_TimerFreeDeleted();
  kern_SchedUnlock();
  EXPECT_EQ(sys_TimerDeletedCount(), 0u);
  EXPECT_EQ(sys_HeapLiveBlocks(), blocks - 3);
  g_fired.clear();
  tk::RunFor(100);
  EXPECT_TRUE(g_fired.empty());
  EXPECT_EQ(tk::Logs().size(), 0u);
}

// Stops, each on a machine of its own.
struct FatalCase {
  const char* name;
  std::function<void(uint32_t* want1, uint32_t* want2)> run;
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class SwTimerFatal : public BootedTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(SwTimerFatal, StopsWithItsInformationWords) {
  uint32_t want1 = 0xFFFFFFFF;
  uint32_t want2 = 0xFFFFFFFF;
  EXPECT_FATAL(GetParam().run(&want1, &want2), want1, want2);
}

SwTimer* RunningTimer() {
  SwTimer* t = sys_TimerCreate(Fired);
  sys_TimerStart(t, 1000);
  return t;
}

const FatalCase kFatalCases[] = {
    {"DeleteThroughNull", [](uint32_t* a, uint32_t* b) { *a = *b = 0; sys_TimerDelete(nullptr); }},
    {"StartNull", [](uint32_t* a, uint32_t* b) { *a = *b = 0; sys_TimerStart(nullptr, 5); }},
    {"StartDeleted",
     [](uint32_t* a, uint32_t* b) {
       *a = *b = 0;
       SwTimer* t = sys_TimerCreate(Fired);
       SwTimer* stale = t;
       sys_TimerDelete(&t);
       sys_TimerStartPeriodic(stale, 5);
     }},
    {"ExpireNull", [](uint32_t* a, uint32_t* b) { *a = *b = 0; sys_TimerExpire(nullptr, 0); }},
    {"ExpireCorrupt",
     [](uint32_t* a, uint32_t* b) {
       SwTimer* t = RunningTimer();
       *a = t->creator;
       *b = t->starter;
       t->marker = 0;
       sys_TimerExpire(t->alarm, reinterpret_cast<uintptr_t>(t));
     }},
    {"ExpireOnAnotherAlarm",
     [](uint32_t* a, uint32_t* b) {
       SwTimer* t = RunningTimer();
       SwTimer* other = RunningTimer();
       *a = t->creator;
       *b = t->starter;
       sys_TimerExpire(other->alarm, reinterpret_cast<uintptr_t>(t));
     }},
    {"SelfEventFromTimerContext",
     [](uint32_t* a, uint32_t* b) {
       *a = *b = 0;
       sys_TimerStart(sys_TimerCreateFn([] { sys_TimerCreateEventSelf(0x1236); }), 10);
       tk::RunFor(30);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SwTimerFatal, ::testing::ValuesIn(kFatalCases),
                         [](const ::testing::TestParamInfo<FatalCase>& i) { return std::string(i.param.name); });

}  // namespace
