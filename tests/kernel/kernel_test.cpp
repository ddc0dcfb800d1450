// Kernel stand-in: scheduling, the lock and DSRs, waits and time-outs, alarms,
// interrupts, the enforced rules (kernel fatals) and run-to-run determinism.
// Every test runs on the virtual clock with its own 10 ms tick: a periodic
// device event raises kTickVec, whose ISR asks for the DSR that ticks the
// real-time clock counter.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kTickVec = 8;
constexpr uint32_t kDevVec = 5;

std::vector<std::string> g_log;
std::vector<uint32_t> g_fatals;
bool g_throw_on_driver = false;
uint32_t g_tick_isrs = 0;

void Log(const std::string& s) { g_log.push_back(s); }

struct FatalThrown {
  uint32_t code;
};

// Records the kernel fatal, then leaves: the fiber (or the run on the driver)
// is abandoned, or, for a direct call from the test body, an exception.
void RecordFatal(uint32_t code, const char*) {
  g_fatals.push_back(code);
  if (g_throw_on_driver && !kern_OnFiber()) throw FatalThrown{code};
  kern_HaltFromFiber(code);
}

KernEvent g_tick_ev;
KernInterrupt g_tick_intr;

void TickEvent(KernEvent* ev, uintptr_t) {
  kern_IrqRaise(kTickVec);
  kern_EventSchedule(ev, ev->when + KERN_COUNTS_PER_TICK, &TickEvent, 0, false);
}
uint32_t TickIsr(uint32_t, uintptr_t) {
  ++g_tick_isrs;
  return KERN_ISR_HANDLED | KERN_ISR_CALL_DSR;
}
void TickDsr(uint32_t, uint32_t count, uintptr_t) {
  for (uint32_t i = 0; i < count; ++i) kern_RtcTick();
}

constexpr KernCounts Ticks(uint64_t n) { return n * KERN_COUNTS_PER_TICK; }

KernThreadObj g_objs[8];
int g_nobjs = 0;
unsigned char g_fw_stack[1024];  // the firmware's array: kept, never used

KernThread* Create(int prio, KernThreadEntry fn, uintptr_t arg = 0, const char* name = "t") {
  return kern_ThreadCreate(&g_objs[g_nobjs++], prio, fn, arg, name, g_fw_stack, sizeof(g_fw_stack));
}
KernThread* Spawn(int prio, KernThreadEntry fn, uintptr_t arg = 0, const char* name = "t") {
  KernThread* t = Create(prio, fn, arg, name);
  kern_ThreadResume(t);
  return t;
}

class Kernel : public ::testing::Test {
 protected:
  void SetUp() override { Boot(); }
  void TearDown() override {
    // Frees every fiber stack, also of abandoned fibers: ASan checks the rest.
    kern_Init(KERN_CLOCK_VIRTUAL);
    kern_SetFatalHandler(nullptr);
  }

  void Boot(KernClockMode mode = KERN_CLOCK_VIRTUAL) {
    kern_Init(mode);
    kern_SetFatalHandler(&RecordFatal);
    g_log.clear();
    g_fatals.clear();
    g_throw_on_driver = false;
    g_tick_isrs = 0;
    g_nobjs = 0;
  }

  static void StartTick() {
    g_tick_ev = KernEvent{};
    kern_InterruptCreate(&g_tick_intr, kTickVec, 0, 0, &TickIsr, &TickDsr);
    kern_InterruptAttach(&g_tick_intr);
    kern_InterruptUnmask(kTickVec);
    kern_EventSchedule(&g_tick_ev, kern_Now() + KERN_COUNTS_PER_TICK, &TickEvent, 0, false);
  }
};

template <typename T>
uintptr_t A(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}
template <typename T>
T* P(uintptr_t a) {
  return reinterpret_cast<T*>(a);
}

/// Preemption ///

struct Objs {
  KernSem sem;
  KernFlag flag;
  KernMutex mutex;
  KernThread* high;
  void (*high_fn)(Objs*);
  void (*low_fn)(Objs*);
};

struct PreemptCase {
  const char* name;
  bool resume_high;
  void (*high)(Objs*);
  void (*low)(Objs*);
  std::vector<std::string> expected;
};

TEST_F(Kernel, ReadinessChangeSwitchesAtOnceToTheMoreUrgentThread) {
  const PreemptCase cases[] = {
      {"post", true, [](Objs* o) { kern_SemWait(&o->sem), Log("H"); },
       [](Objs* o) { Log("L1"), kern_SemPost(&o->sem), Log("L2"); }, {"L1", "H", "L2"}},
      {"resume", false, [](Objs*) { Log("H"); },
       [](Objs* o) { Log("L1"), kern_ThreadResume(o->high), Log("L2"); }, {"L1", "H", "L2"}},
      {"flag set", true, [](Objs* o) { kern_FlagWait(&o->flag, 0x6, KERN_FLAG_WAIT_OR), Log("H"); },
       [](Objs* o) { Log("L1"), kern_FlagSet(&o->flag, 0x4), Log("L2"); }, {"L1", "H", "L2"}},
      {"unlock to 0", true, [](Objs* o) { kern_SemWait(&o->sem), Log("H"); },
       [](Objs* o) {
         Log("L1");
         kern_SchedLock();
         kern_SemPost(&o->sem);
         Log("L-locked");
         kern_SchedLock();
         kern_SchedUnlock();  // to 1: still held
         Log("L-still");
         kern_SchedUnlock();
         Log("L2");
       },
       {"L1", "L-locked", "L-still", "H", "L2"}},
      {"mutex unlock", true,
       [](Objs* o) {
         kern_SemWait(&o->sem);
         Log("H-wait");
         kern_MutexLock(&o->mutex);
         Log("H");
         kern_MutexUnlock(&o->mutex);
       },
       [](Objs* o) {
         Log("L1");
         kern_MutexLock(&o->mutex);
         kern_SemPost(&o->sem);
         Log("L-holds");
         kern_MutexUnlock(&o->mutex);
         Log("L2");
       },
       {"L1", "H-wait", "L-holds", "H", "L2"}},
      // At level 15 nothing else runs: the switch waits for the restore.
      {"restore from level 15", true, [](Objs* o) { kern_SemWait(&o->sem), Log("H"); },
       [](Objs* o) {
         Log("L1");
         const uint32_t old = kern_InterruptDisable();
         kern_SemPost(&o->sem);
         Log("L-masked");
         kern_InterruptRestore(old);
         Log("L2");
       },
       {"L1", "L-masked", "H", "L2"}},
  };
  for (const PreemptCase& c : cases) {
    SCOPED_TRACE(c.name);
    Boot();
    Objs o{};
    kern_SemInit(&o.sem, 0);
    kern_FlagInit(&o.flag);
    kern_MutexInit(&o.mutex);
    o.high_fn = c.high;
    o.low_fn = c.low;
    o.high = Create(5, [](uintptr_t a) { P<Objs>(a)->high_fn(P<Objs>(a)); }, A(&o), "high");
    if (c.resume_high) kern_ThreadResume(o.high);
    Spawn(10, [](uintptr_t a) { P<Objs>(a)->low_fn(P<Objs>(a)); }, A(&o), "low");
    kern_Start();
    EXPECT_EQ(kern_RunFor(Ticks(1)), KERN_RUN_QUIESCENT);
    EXPECT_EQ(g_log, c.expected);
    EXPECT_TRUE(g_fatals.empty());
  }
}

// A run's deadline can fall while a thread runs with interrupts disabled: the
// driver takes over, but when it runs the machine again that thread goes on
// first, whatever became ready meanwhile (nothing else runs at level 15).
TEST_F(Kernel, ARunDeadlineAtLevel15ResumesTheMaskedThreadFirst) {
  static KernThread* high;
  high = Create(5, [](uintptr_t) { Log("H"); }, 0, "high");
  Spawn(10, [](uintptr_t) {
    Log("L1");
    const uint32_t old = kern_InterruptDisable();
    for (int i = 0; i < 4000; ++i) kern_Relax();
    Log("L-masked-end");
    kern_InterruptRestore(old);
    Log("L2");
  }, 0, "low");
  kern_Start();
  EXPECT_EQ(kern_RunFor(1000), KERN_RUN_DEADLINE);
  EXPECT_EQ(g_log, std::vector<std::string>({"L1"}));
  kern_ThreadResume(high);
  EXPECT_EQ(kern_RunFor(Ticks(2)), KERN_RUN_QUIESCENT);
  EXPECT_EQ(g_log, std::vector<std::string>({"L1", "L-masked-end", "H", "L2"}));
  EXPECT_TRUE(g_fatals.empty());
}

/// Scheduler lock and DSRs ///

struct LockCtx {
  KernSem sem;
  KernInterrupt dev;
};

uint32_t DevIsr(uint32_t, uintptr_t) {
  Log("isr");
  return KERN_ISR_CALL_DSR;
}

// Logs the lock count it sees, and again under a nested lock, then wakes the
// waiter.
void DevDsr(uint32_t, uint32_t count, uintptr_t data) {
  Log("dsr:" + std::to_string(kern_SchedLockCount()) + " x" + std::to_string(count));
  kern_SchedLock();
  Log("dsr-nested:" + std::to_string(kern_SchedLockCount()));
  kern_SchedUnlock();
  kern_SemPost(&P<LockCtx>(data)->sem);
}

TEST_F(Kernel, SchedulerLockDefersSwitchAndDsrs) {
  for (const bool on_driver : {false, true}) {
    SCOPED_TRACE(on_driver ? "driver" : "thread");
    Boot();
    LockCtx c{};
    kern_SemInit(&c.sem, 0);
    kern_InterruptCreate(&c.dev, kDevVec, 0, A(&c), &DevIsr, &DevDsr);
    kern_InterruptAttach(&c.dev);
    kern_InterruptUnmask(kDevVec);
    KernThread* high = Spawn(5, [](uintptr_t a) { kern_SemWait(&P<LockCtx>(a)->sem), Log("H"); }, A(&c), "high");
    kern_Start();
    ASSERT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);  // high waits
    auto locked_section = [](uintptr_t) {
      kern_SchedLock();
      kern_IrqRaise(kDevVec);
      kern_IrqRaise(kDevVec);  // the line was still pending: one ISR
      kern_DeliveryPoint();
      kern_IrqRaise(kDevVec);
      kern_DeliveryPoint();  // a second ISR, same DSR: count 2
      Log("locked");
      kern_SchedUnlock();
      Log("after");
    };
    if (on_driver) {
      locked_section(0);
      // The DSR ran at the unlock, but threads run only when the driver runs.
      EXPECT_EQ(kern_ThreadState(high), KERN_THREAD_READY);
      EXPECT_EQ(g_log, (std::vector<std::string>{"isr", "isr", "locked", "dsr:1 x2", "dsr-nested:2", "after"}));
      EXPECT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);
      EXPECT_EQ(g_log.back(), "H");
    } else {
      Spawn(10, locked_section, 0, "low");
      EXPECT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);
      EXPECT_EQ(g_log, (std::vector<std::string>{"isr", "isr", "locked", "dsr:1 x2", "dsr-nested:2", "H", "after"}));
    }
    EXPECT_EQ(kern_SchedLockCount(), 0u);
  }
}

TEST_F(Kernel, DelayUnderTheLockBusyWaitsWithInterruptsTaken) {
  StartTick();
  struct Seen {
    KernCounts start, end;
    KernTick ticks_before, ticks_during;
    uint32_t isrs;
  } seen{};
  // A more urgent thread becoming due meanwhile must not run inside the wait.
  Spawn(3, [](uintptr_t) { kern_ThreadDelay(1), Log("urgent"); });
  Spawn(10, [](uintptr_t a) {
    auto* s = P<Seen>(a);
    kern_SchedLock();
    s->start = kern_Now();
    s->ticks_before = kern_RtcTicks();
    const uint32_t isrs = g_tick_isrs;
    kern_ThreadDelay(3);
    s->end = kern_Now();
    s->ticks_during = kern_RtcTicks();
    s->isrs = g_tick_isrs - isrs;
    Log("waited");
    kern_SchedUnlock();
    Log("unlocked");
  }, A(&seen));
  kern_Start();
  EXPECT_EQ(kern_RunFor(Ticks(10)), KERN_RUN_QUIESCENT);
  EXPECT_EQ(seen.end - seen.start, Ticks(3));
  EXPECT_EQ(seen.ticks_during, seen.ticks_before);  // the tick DSRs were held
  EXPECT_EQ(seen.isrs, 3u);                          // the tick ISRs were not
  EXPECT_EQ(kern_RtcTicks(), 3u);                    // every tick counted at the unlock
  EXPECT_EQ(g_log, (std::vector<std::string>{"waited", "urgent", "unlocked"}));
}

/// Event flags ///

struct FlagWaiter {
  KernFlag* flag;
  uint32_t pattern, mode;
  const char* name;
};

TEST_F(Kernel, FlagSetWakesMatchingWaitersInQueueOrderAndClearsWhatTheyTake) {
  static KernFlag f;
  kern_FlagInit(&f);
  // Equal priorities: queue order is arrival order.
  static const FlagWaiter waiters[] = {
      {&f, 0x3, KERN_FLAG_WAIT_AND | KERN_FLAG_WAIT_CLEAR, "and3-clear"},
      {&f, 0x1, KERN_FLAG_WAIT_OR, "or1"},
      {&f, 0x4, KERN_FLAG_WAIT_AND, "and4"},
      {&f, 0x6, KERN_FLAG_WAIT_OR | KERN_FLAG_WAIT_CLEAR, "or6-clear"},
  };
  for (const FlagWaiter& w : waiters) {
    Spawn(6, [](uintptr_t a) {
      auto* w = P<const FlagWaiter>(a);
      const uint32_t v = kern_FlagWait(w->flag, w->pattern, w->mode);
      Log(std::string(w->name) + "=" + std::to_string(v));
    }, A(&waiters[0] + (&w - waiters)));
  }
  kern_Start();
  ASSERT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);
  struct Step {
    bool set;
    uint32_t bits;
    std::vector<std::string> woke;
    uint32_t after;
  };
  const Step steps[] = {
      {true, 0x8, {}, 0x8},                                  // nobody waits for 0x8
      {false, 0x8, {}, 0x0},                                 // explicit clear
      {true, 0x3, {"and3-clear=3"}, 0x0},                    // and3 took 0x3 before or1 and or6 looked
      {true, 0x5, {"or1=5", "and4=5", "or6-clear=5"}, 0x1},  // or6 clears its 0x6 only
  };
  for (const Step& st : steps) {
    g_log.clear();
    if (st.set) kern_FlagSet(&f, st.bits); else kern_FlagClear(&f, st.bits);
    ASSERT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);
    EXPECT_EQ(g_log, st.woke);
    EXPECT_EQ(kern_FlagPeek(&f), st.after);
  }
  // A match already present returns at once, even on the driver.
  EXPECT_EQ(kern_FlagWait(&f, 0x1, KERN_FLAG_WAIT_OR | KERN_FLAG_WAIT_CLEAR), 0x1u);
  EXPECT_EQ(kern_FlagPeek(&f), 0u);
}

/// Suspend counts ///

TEST_F(Kernel, SuspendCountNeverBelowZeroAndExitedThreadsLeftAlone) {
  struct Case {
    const char* ops;  // S suspend, R resume, X kill
    uint32_t count;
    KernThreadState state;
  };
  const Case cases[] = {
      {"", 1, KERN_THREAD_SUSPENDED},    {"R", 0, KERN_THREAD_READY},      {"RR", 0, KERN_THREAD_READY},
      {"SS", 3, KERN_THREAD_SUSPENDED},  {"SSRR", 1, KERN_THREAD_SUSPENDED}, {"RRSR", 0, KERN_THREAD_READY},
      {"XR", 1, KERN_THREAD_EXITED},     {"RXSS", 0, KERN_THREAD_EXITED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    Boot();
    KernThread* t = Create(7, [](uintptr_t) {});
    for (const char* op = c.ops; *op != '\0'; ++op) {
      if (*op == 'S') kern_ThreadSuspend(t);
      if (*op == 'R') kern_ThreadResume(t);
      if (*op == 'X') kern_ThreadKill(t);
    }
    EXPECT_EQ(kern_ThreadSuspendCount(t), c.count);
    EXPECT_EQ(kern_ThreadState(t), c.state);
  }
  // A thread that returned from its entry is exited for good.
  Boot();
  KernThread* t = Spawn(7, [](uintptr_t) { Log("ran"); });
  kern_Start();
  EXPECT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);
  kern_ThreadResume(t);
  kern_ThreadSuspend(t);
  EXPECT_EQ(kern_ThreadState(t), KERN_THREAD_EXITED);
  EXPECT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);
  EXPECT_EQ(g_log, (std::vector<std::string>{"ran"}));
}

TEST_F(Kernel, SelfSuspendUnderTheLockTakesEffectAtUnlockToZero) {
  KernThread* t = Spawn(7, [](uintptr_t) {
    kern_SchedLock();
    kern_ThreadSuspend(kern_ThreadSelf());
    Log("still running");
    kern_SchedUnlock();
    Log("resumed");
  });
  kern_Start();
  EXPECT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);
  EXPECT_EQ(g_log, (std::vector<std::string>{"still running"}));
  EXPECT_EQ(kern_ThreadState(t), KERN_THREAD_SUSPENDED);
  kern_ThreadResume(t);
  EXPECT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);
  EXPECT_EQ(g_log.back(), "resumed");
}

/// Timed waits ///

struct WaitCtx {
  KernSem sem;
  KernFlag flag;
  bool use_flag;
  KernTick deadline;
  bool got;
  KernTick woke_at;
};

TEST_F(Kernel, TimedWaitEndsExactlyAtItsDeadlineTick) {
  struct Case {
    const char* name;
    bool use_flag;
    KernTick deadline;  // the waiter starts at tick 2
    KernTick post_at;   // 0: never posted
    bool got;
    KernTick woke_at;
  };
  const Case cases[] = {
      {"sem expires", false, 7, 0, false, 7},   {"flag expires", true, 7, 0, false, 7},
      {"sem passed", false, 2, 0, false, 2},    {"flag passed", true, 1, 0, false, 2},
      {"sem posted", false, 7, 6, true, 6},     {"flag set", true, 7, 6, true, 6},
      {"30 s time-out", false, 3002, 0, false, 3002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boot();
    StartTick();
    WaitCtx w{};
    kern_SemInit(&w.sem, 0);
    kern_FlagInit(&w.flag);
    w.use_flag = c.use_flag;
    w.deadline = c.deadline;
    KernThread* t = Spawn(9, [](uintptr_t a) {
      auto* w = P<WaitCtx>(a);
      kern_ThreadDelay(2);
      w->got = w->use_flag ? kern_FlagTimedWait(&w->flag, 1, KERN_FLAG_WAIT_AND, w->deadline) != 0
                           : kern_SemTimedWait(&w->sem, w->deadline);
      w->woke_at = kern_RtcTicks();
    }, A(&w));
    kern_Start();
    if (c.post_at != 0) {
      ASSERT_EQ(kern_RunUntil(Ticks(c.post_at) - 1), KERN_RUN_DEADLINE);
      EXPECT_EQ(kern_ThreadState(t), KERN_THREAD_BLOCKED);
      ASSERT_EQ(kern_RunUntil(Ticks(c.post_at)), KERN_RUN_DEADLINE);
      if (c.use_flag) kern_FlagSet(&w.flag, 1); else kern_SemPost(&w.sem);
    } else if (c.woke_at > 2) {
      ASSERT_EQ(kern_RunUntil(Ticks(c.woke_at - 1)), KERN_RUN_DEADLINE);
      EXPECT_EQ(kern_ThreadState(t), KERN_THREAD_BLOCKED);
    }
    // Nothing but the tick is left: the run ends quiescent right after.
    EXPECT_EQ(kern_RunUntil(Ticks(c.woke_at + 100)), KERN_RUN_QUIESCENT);
    EXPECT_EQ(kern_ThreadState(t), KERN_THREAD_EXITED);
    EXPECT_EQ(w.got, c.got);
    EXPECT_EQ(w.woke_at, c.woke_at);
  }
}

/// Alarms ///

std::vector<std::pair<uintptr_t, KernTick>> g_fired;
void RecordAlarm(KernAlarm*, uintptr_t data) { g_fired.emplace_back(data, kern_RtcTicks()); }

TEST_F(Kernel, AlarmFiresAtItsTriggerThenEveryInterval) {
  struct Case {
    KernTick trigger, interval;
    std::vector<KernTick> fired;  // within ticks 1..12
  };
  const Case cases[] = {
      {3, 4, {3, 7, 11}}, {5, 0, {5}}, {1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, {12, 5, {12}}, {13, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger * 100 + c.interval);
    Boot();
    StartTick();
    g_fired.clear();
    KernAlarm a;
    kern_AlarmCreate(&a, &RecordAlarm, 1);
    kern_AlarmInitialize(&a, c.trigger, c.interval);
    KernTick trigger = 0, interval = 0;
    kern_AlarmGetTimes(&a, &trigger, &interval);
    EXPECT_EQ(trigger, c.trigger);
    EXPECT_EQ(interval, c.interval);
    EXPECT_EQ(kern_RunUntil(Ticks(12)), c.interval == 0 && c.trigger <= 12 ? KERN_RUN_QUIESCENT : KERN_RUN_DEADLINE);
    std::vector<KernTick> ticks;
    for (const auto& f : g_fired) ticks.push_back(f.second);
    EXPECT_EQ(ticks, c.fired);
    kern_AlarmDelete(&a);
  }
}

TEST_F(Kernel, AlarmsWithTheSameTriggerFireInInsertionOrder) {
  StartTick();
  g_fired.clear();
  KernAlarm a[4];
  for (uintptr_t i = 0; i < 4; ++i) kern_AlarmCreate(&a[i], &RecordAlarm, i);
  kern_AlarmInitialize(&a[2], 4, 0);
  kern_AlarmInitialize(&a[0], 4, 0);
  kern_AlarmInitialize(&a[3], 3, 0);
  kern_AlarmInitialize(&a[1], 4, 0);
  kern_AlarmInitialize(&a[2], 4, 0);  // re-arming puts it last
  EXPECT_EQ(kern_RunUntil(Ticks(10)), KERN_RUN_QUIESCENT);
  const std::vector<std::pair<uintptr_t, KernTick>> expected{{3, 3}, {0, 4}, {1, 4}, {2, 4}};
  EXPECT_EQ(g_fired, expected);
}

struct DueCtx {
  KernAlarm outer, inner, self_deleting;
  KernTick inner_trigger;
};

TEST_F(Kernel, AlarmAlreadyDueFiresAtTheNextTickNeverInsideItsSetUp) {
  StartTick();
  g_fired.clear();
  static DueCtx d;
  kern_AlarmCreate(&d.inner, &RecordAlarm, 2);
  // From a call-back at tick 5: an alarm for tick 5 (and one for tick 3).
  kern_AlarmCreate(&d.outer, [](KernAlarm*, uintptr_t) {
    RecordAlarm(nullptr, 1);
    kern_AlarmInitialize(&d.inner, 3, 0);
    EXPECT_EQ(g_fired.size(), 2u);
  }, 0);
  kern_AlarmInitialize(&d.outer, 5, 0);
  // A periodic alarm that deletes itself in its first call-back.
  kern_AlarmCreate(&d.self_deleting, [](KernAlarm* a, uintptr_t) {
    RecordAlarm(nullptr, 3);
    kern_AlarmDelete(a);
  }, 0);
  kern_AlarmInitialize(&d.self_deleting, 2, 1);
  ASSERT_EQ(kern_RunUntil(Ticks(20)), KERN_RUN_QUIESCENT);
  ASSERT_EQ(kern_RtcTicks(), 6u);
  // From the driver at tick 6: a trigger in the past.
  kern_AlarmInitialize(&d.inner, 4, 0);
  kern_DeliveryPoint();
  EXPECT_EQ(g_fired.size(), 3u);
  ASSERT_EQ(kern_RunUntil(Ticks(20)), KERN_RUN_QUIESCENT);
  const std::vector<std::pair<uintptr_t, KernTick>> expected{{3, 2}, {1, 5}, {2, 6}, {2, 7}};
  EXPECT_EQ(g_fired, expected);
  // A periodic alarm armed far in the past fires once at the next tick, then
  // keeps its phase (trigger + k * interval) instead of catching up in a burst.
  g_fired.clear();
  kern_AlarmInitialize(&d.inner, 1, 3);
  ASSERT_EQ(kern_RunUntil(Ticks(14)), KERN_RUN_DEADLINE);
  const std::vector<std::pair<uintptr_t, KernTick>> periodic{{2, 8}, {2, 10}, {2, 13}};
  EXPECT_EQ(g_fired, periodic);
}

TEST_F(Kernel, AlarmMayDeleteTheThreadItInterrupted) {
  // The alarm's DSR runs on the victim's own stack (it polls); the stack is
  // freed once the kernel has left it, and iteration no longer finds it.
  StartTick();
  static KernThread* victim;
  victim = Spawn(9, [](uintptr_t) {
    for (;;) kern_Relax();
  }, 0, "victim");
  KernThread* other = Spawn(12, [](uintptr_t) { kern_ThreadDelay(5), Log("other"); }, 0, "other");
  KernAlarm a;
  kern_AlarmCreate(&a, [](KernAlarm*, uintptr_t) {
    EXPECT_EQ(kern_ThreadSelf(), victim);
    kern_ThreadDelete(victim);
    Log("deleted");
  }, 0);
  kern_AlarmInitialize(&a, 3, 0);
  kern_Start();
  EXPECT_EQ(kern_RunUntil(Ticks(10)), KERN_RUN_QUIESCENT);
  EXPECT_EQ(g_log, (std::vector<std::string>{"deleted", "other"}));
  EXPECT_EQ(kern_ThreadNext(nullptr), other);
  EXPECT_EQ(kern_ThreadNext(other), nullptr);
}

// Regression: with no other thread ready, the scheduler went back to the
// deleted thread after the alarm, so its code ran on; one whose entry then
// returned exited through a record that no longer existed (a null access on
// the host clock, where the start-up thread's clean-up alarm could fire
// before it had ended).
TEST_F(Kernel, ADeletedThreadNeverRunsAgainEvenWithNothingElseReady) {
  StartTick();
  static KernThread* victim;
  static volatile bool deleted;
  deleted = false;
  victim = Spawn(9, [](uintptr_t) {
    while (!deleted) kern_Relax();
    Log("ran after its deletion");
  }, 0, "victim");
  KernAlarm a;
  kern_AlarmCreate(&a, [](KernAlarm*, uintptr_t) {
    kern_ThreadDelete(victim);
    deleted = true;
    Log("deleted");
  }, 0);
  kern_AlarmInitialize(&a, 3, 0);
  kern_Start();
  EXPECT_EQ(kern_RunUntil(Ticks(10)), KERN_RUN_QUIESCENT);
  EXPECT_EQ(g_log, (std::vector<std::string>{"deleted"}));
  EXPECT_EQ(kern_ThreadNext(nullptr), nullptr);
}

/// Mutex priority inheritance ///

struct PiCtx {
  KernMutex m1, m2;
  KernThread *low, *mid, *high, *busy;
};

TEST_F(Kernel, MutexOwnerInheritsTheMostUrgentWaiterAlongTheChain) {
  static PiCtx c;
  kern_MutexInit(&c.m1);
  kern_MutexInit(&c.m2);
  // low holds m1; mid holds m2 and waits for m1; high waits for m2. busy (15)
  // would starve low at its own priority 20.
  c.low = Create(20, [](uintptr_t) {
    kern_MutexLock(&c.m1);
    kern_ThreadResume(c.mid);
    Log("low prio " + std::to_string(kern_ThreadPriority(c.low)));
    kern_ThreadResume(c.busy);  // no switch: low runs at 5 now
    Log("low unlocks");
    kern_MutexUnlock(&c.m1);
    Log("low prio " + std::to_string(kern_ThreadPriority(c.low)));
  }, 0, "low");
  c.mid = Create(10, [](uintptr_t) {
    kern_MutexLock(&c.m2);
    kern_ThreadResume(c.high);
    kern_MutexLock(&c.m1);
    Log("mid got m1 prio " + std::to_string(kern_ThreadPriority(c.mid)));
    kern_MutexUnlock(&c.m1);
    kern_MutexUnlock(&c.m2);
    Log("mid prio " + std::to_string(kern_ThreadPriority(c.mid)));
  }, 0, "mid");
  c.high = Create(5, [](uintptr_t) {
    kern_MutexLock(&c.m2);
    Log("high got m2");
    kern_MutexUnlock(&c.m2);
  }, 0, "high");
  c.busy = Create(15, [](uintptr_t) { Log("busy"); }, 0, "busy");
  kern_ThreadResume(c.low);
  kern_Start();
  EXPECT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);
  EXPECT_EQ(g_log, (std::vector<std::string>{"low prio 5", "low unlocks", "mid got m1 prio 5", "high got m2",
                                             "mid prio 10", "busy", "low prio 20"}));
}

TEST_F(Kernel, MutexMisuseIsAKernelFatal) {
  struct Case {
    uint32_t code;
    KernThreadEntry fn;
  };
  static KernMutex m;
  const Case cases[] = {
      {KERN_FATAL_MUTEX_RECURSIVE, [](uintptr_t) { kern_MutexLock(&m), kern_MutexLock(&m); }},
      {KERN_FATAL_MUTEX_NOT_OWNER, [](uintptr_t) { kern_MutexUnlock(&m); }},
  };
  for (const Case& c : cases) {
    Boot();
    kern_MutexInit(&m);
    Spawn(4, c.fn);
    kern_Start();
    EXPECT_EQ(kern_RunFor(1), KERN_RUN_HALTED);
    EXPECT_EQ(g_fatals, (std::vector<uint32_t>{c.code}));
  }
}

/// Time slice ///

TEST_F(Kernel, EqualPrioritiesShareTheProcessorOneTickEach) {
  StartTick();
  auto spin = [](uintptr_t name) {
    KernTick last = ~KernTick{0};
    while (kern_RtcTicks() < 6) {
      if (kern_RtcTicks() != last) {
        last = kern_RtcTicks();
        Log(std::string(reinterpret_cast<const char*>(name)) + std::to_string(last));
      }
      kern_Relax();
    }
  };
  Spawn(10, spin, A("A"));
  Spawn(10, spin, A("B"));
  Spawn(10, spin, A("C"));
  kern_Start();
  EXPECT_EQ(kern_RunUntil(Ticks(7)), KERN_RUN_QUIESCENT);
  EXPECT_EQ(g_log, (std::vector<std::string>{"A0", "B1", "C2", "A3", "B4", "C5"}));
}

/// Kernel fatals ///

struct FatalCase {
  const char* name;
  uint32_t code;
  void (*setup)();  // runs on the driver before the run
  bool tick = true;
};

KernSem g_sem;
KernFlag g_flag;
KernMutex g_mutex;
KernInterrupt g_dev;

uint32_t WaitingIsr(uint32_t, uintptr_t) {
  kern_SemWait(&g_sem);
  return KERN_ISR_HANDLED;
}
uint32_t DsrIsr(uint32_t, uintptr_t) { return KERN_ISR_CALL_DSR; }
void WaitingDsr(uint32_t, uint32_t, uintptr_t) { kern_SemWait(&g_sem); }

void RaiseDevAtTick2(KernEvent*, uintptr_t) { kern_IrqRaise(kDevVec); }
KernEvent g_dev_ev;

void DevOn(KernIsr isr, KernDsr dsr) {
  kern_InterruptCreate(&g_dev, kDevVec, 0, 0, isr, dsr);
  kern_InterruptAttach(&g_dev);
  kern_InterruptUnmask(kDevVec);
  g_dev_ev = KernEvent{};
  kern_EventSchedule(&g_dev_ev, Ticks(2) + 7, &RaiseDevAtTick2, 0, true);
}

TEST_F(Kernel, WouldBlockOutsideAnUnlockedThreadIsAKernelFatal) {
  const FatalCase cases[] = {
      // Interrupts taken on a polling thread's fiber.
      {"isr on fiber", KERN_FATAL_BLOCK_IN_ISR,
       [] { DevOn(&WaitingIsr, nullptr), Spawn(9, [](uintptr_t) { for (;;) kern_Relax(); }); }},
      {"dsr on fiber", KERN_FATAL_BLOCK_IN_DSR,
       [] { DevOn(&DsrIsr, &WaitingDsr), Spawn(9, [](uintptr_t) { for (;;) kern_Relax(); }); }},
      // Interrupts taken by the idle driver.
      {"dsr on driver", KERN_FATAL_BLOCK_IN_DSR, [] { DevOn(&DsrIsr, &WaitingDsr); }},
      {"alarm", KERN_FATAL_BLOCK_IN_DSR,
       [] {
         static KernAlarm a;
         kern_AlarmCreate(&a, [](KernAlarm*, uintptr_t) { kern_ThreadDelay(1); }, 0);
         kern_AlarmInitialize(&a, 2, 0);
       }},
      {"sem under lock", KERN_FATAL_BLOCK_UNDER_LOCK,
       [] { Spawn(9, [](uintptr_t) { kern_SchedLock(), kern_SemWait(&g_sem); }); }},
      {"timed sem under lock", KERN_FATAL_BLOCK_UNDER_LOCK,
       [] { Spawn(9, [](uintptr_t) { kern_SchedLock(), kern_SemTimedWait(&g_sem, 5); }); }},
      {"flag under lock", KERN_FATAL_BLOCK_UNDER_LOCK,
       [] { Spawn(9, [](uintptr_t) { kern_SchedLock(), kern_FlagWait(&g_flag, 1, KERN_FLAG_WAIT_OR); }); }},
      {"mutex under lock", KERN_FATAL_BLOCK_UNDER_LOCK,
       [] {
         kern_MutexLock(&g_mutex);  // the driver (init) owns it
         Spawn(9, [](uintptr_t) { kern_SchedLock(), kern_MutexLock(&g_mutex); });
       }},
      {"unlock underflow", KERN_FATAL_UNLOCK_UNDERFLOW, [] { Spawn(9, [](uintptr_t) { kern_SchedUnlock(); }); }},
      {"unlock of the dsr's own lock", KERN_FATAL_UNLOCK_UNDERFLOW,
       [] { DevOn(&DsrIsr, [](uint32_t, uint32_t, uintptr_t) { kern_SchedUnlock(); }); }},
      {"delay without a clock", KERN_FATAL_DEADLOCK, [] { Spawn(9, [](uintptr_t) { kern_ThreadDelay(3); }); },
       false},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Boot();
    if (c.tick) StartTick();
    kern_SemInit(&g_sem, 0);
    kern_FlagInit(&g_flag);
    kern_MutexInit(&g_mutex);
    c.setup();
    kern_Start();
    // Without a tick the run would wait for ever: only an endless run sees it.
    EXPECT_EQ(c.tick ? kern_RunFor(Ticks(5)) : kern_RunUntil(UINT64_MAX), KERN_RUN_HALTED);
    EXPECT_EQ(g_fatals, (std::vector<uint32_t>{c.code}));
    EXPECT_EQ(kern_HaltReason(), c.code);
    EXPECT_EQ(kern_ExecContext(), KERN_CTX_DRIVER);
    EXPECT_EQ(kern_SchedLockCount(), 0u);
    // Halted: nothing runs again until kern_Init.
    EXPECT_EQ(kern_RunFor(Ticks(5)), KERN_RUN_HALTED);
  }
}

TEST_F(Kernel, BlockingFromTheDriverIsAKernelFatal) {
  g_throw_on_driver = true;
  KernSem s;
  kern_SemInit(&s, 0);
  KernFlag f;
  kern_FlagInit(&f);
  const std::vector<void (*)(KernSem*, KernFlag*)> calls{
      [](KernSem* s, KernFlag*) { kern_SemWait(s); },
      [](KernSem* s, KernFlag*) { kern_SemTimedWait(s, 3); },
      [](KernSem*, KernFlag* f) { kern_FlagWait(f, 1, KERN_FLAG_WAIT_AND); },
      [](KernSem*, KernFlag*) { kern_ThreadDelay(1); },
  };
  for (auto call : calls) {
    try {
      call(&s, &f);
      ADD_FAILURE() << "returned";
    } catch (const FatalThrown& e) {
      EXPECT_EQ(e.code, KERN_FATAL_BLOCK_IN_DRIVER);
    }
  }
  // What does not block is fine on the driver.
  kern_SemPost(&s);
  EXPECT_TRUE(kern_SemWait(&s));
  EXPECT_FALSE(kern_SemTimedWait(&s, 0));
  kern_ThreadDelay(0);
  EXPECT_EQ(g_fatals.size(), 4u);
}

TEST_F(Kernel, AFatalThrownOnTheDriverLeavesTheRunAndTheKernelConsistent) {
  // A test kit may throw from its handler on the driver, here out of a DSR
  // taken while idle inside kern_RunFor.
  g_throw_on_driver = true;
  StartTick();
  kern_SemInit(&g_sem, 0);
  DevOn(&DsrIsr, &WaitingDsr);
  kern_Start();
  try {
    kern_RunFor(Ticks(5));
    ADD_FAILURE() << "returned";
  } catch (const FatalThrown& e) {
    EXPECT_EQ(e.code, KERN_FATAL_BLOCK_IN_DSR);
  }
  EXPECT_EQ(kern_ExecContext(), KERN_CTX_DRIVER);
  EXPECT_EQ(kern_SchedLockCount(), 0u);
  EXPECT_EQ(kern_InterruptLevel(), 0u);
  // Not nested in the abandoned run: another run works.
  Spawn(4, [](uintptr_t) { kern_ThreadDelay(1), Log("ran"); });
  EXPECT_EQ(kern_RunFor(Ticks(5)), KERN_RUN_QUIESCENT);
  EXPECT_EQ(g_log, (std::vector<std::string>{"ran"}));
}

TEST_F(Kernel, AHaltedMachineRunsNoFirmwareButKeepsItsDeviceEvents) {
  static bool fired;
  fired = false;
  KernInterrupt intr;
  kern_InterruptCreate(&intr, kDevVec, 0, 0, [](uint32_t, uintptr_t) -> uint32_t {
    ADD_FAILURE() << "ISR after the halt";
    return KERN_ISR_HANDLED;
  }, nullptr);
  kern_InterruptAttach(&intr);
  kern_InterruptUnmask(kDevVec);
  Spawn(5, [](uintptr_t) { ADD_FAILURE() << "thread after the halt"; });
  kern_Start();
  kern_Halt(77);
  kern_Halt(78);  // the first reason stays
  KernEvent ev{};
  kern_EventSchedule(&ev, kern_Now() + 5, [](KernEvent*, uintptr_t) { fired = true, kern_IrqRaise(kDevVec); }, 0,
                     true);
  // The driver polls as a fatal path waiting for the watchdog would.
  for (int i = 0; i < 100 && !fired; ++i) kern_Relax();
  EXPECT_TRUE(fired);
  EXPECT_EQ(kern_IrqPendingBits(), 1u << kDevVec);
  EXPECT_EQ(kern_RunFor(Ticks(1)), KERN_RUN_HALTED);
  EXPECT_EQ(kern_HaltReason(), 77u);
}

/// Interrupts ///

TEST_F(Kernel, InterruptLevelAndMaskGateTheIsrsHighestVectorFirst) {
  static std::vector<uint32_t> taken;
  static KernInterrupt intr[4];
  const uint32_t vecs[4] = {3, 9, 16, 31};
  for (int i = 0; i < 4; ++i) {
    kern_InterruptCreate(&intr[i], vecs[i], 0, 0, [](uint32_t v, uintptr_t) {
      taken.push_back(v);
      EXPECT_EQ(kern_ExecContext(), KERN_CTX_ISR);
      EXPECT_EQ(kern_InterruptLevel(), 15u);
      return uint32_t{KERN_ISR_HANDLED};
    }, nullptr);
    kern_InterruptAttach(&intr[i]);
  }
  struct Case {
    uint32_t level;
    uint32_t masked;  // vector left masked, 0: none
    std::vector<uint32_t> taken;
  };
  const Case cases[] = {
      {0, 0, {31, 16, 9, 3}}, {3, 0, {31, 16, 9}}, {9, 0, {31, 16}}, {14, 0, {31, 16}},
      {15, 0, {}},            {0, 16, {31, 9, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 100 + c.masked);
    taken.clear();
    const uint32_t old = kern_InterruptDisable();
    uint32_t enabled = 0;
    for (uint32_t v : vecs) {
      if (v != c.masked) enabled |= 1u << v;
      kern_IrqRaise(v);
    }
    kern_IrqSetMaskBits(enabled | (1u << 2));
    kern_IrqRaise(2);  // pending and enabled, no object attached: stays pending
    kern_DeliveryPoint();
    EXPECT_TRUE(taken.empty());  // level 15
    kern_InterruptRestore(c.level);
    EXPECT_EQ(taken, c.taken);
    kern_InterruptRestore(old);
    EXPECT_EQ(kern_IrqPendingBits() & (1u << 2), 1u << 2);
    kern_IrqClearBits(~0u);
  }
  EXPECT_EQ(kern_IrqMaskBits(), (1u << 2) | (1u << 3) | (1u << 9) | (1u << 31));
  kern_InterruptMask(31);
  kern_InterruptUnmask(16);
  EXPECT_EQ(kern_IrqMaskBits(), (1u << 2) | (1u << 3) | (1u << 9) | (1u << 16));
}

TEST_F(Kernel, DsrsRunInPostOrderOnceEachWithTheirCountAttachedOrNot) {
  KernInterrupt a, b;
  const KernDsr dsr = [](uint32_t v, uint32_t count, uintptr_t data) {
    Log(std::to_string(v) + "/" + std::to_string(count) + "/" + std::to_string(data));
  };
  kern_InterruptCreate(&a, 12, 0, 77, nullptr, dsr);  // never attached
  kern_InterruptCreate(&b, 4, 0, 66, nullptr, dsr);
  kern_InterruptAttach(&b);
  kern_SchedLock();
  kern_InterruptPostDsr(&a);
  kern_InterruptPostDsr(&b);
  kern_InterruptPostDsr(&a);
  EXPECT_TRUE(g_log.empty());
  kern_SchedUnlock();
  EXPECT_EQ(g_log, (std::vector<std::string>{"12/2/77", "4/1/66"}));
}

TEST_F(Kernel, ExceptionTableAndSyntheticTrap) {
  static uint32_t seen_vector, seen_sp;
  KernExceptionHandler old = nullptr;
  kern_ExceptionSet(20, [](uint32_t v, KernTrapFrame* f) { seen_vector = v, seen_sp = f->o[6]; }, &old);
  EXPECT_EQ(old, nullptr);
  KernTrapFrame frame{};
  frame.tt = 20;
  frame.o[6] = 0x1234;
  kern_RaiseTrap(20, &frame);
  EXPECT_EQ(seen_vector, 20u);
  EXPECT_EQ(seen_sp, 0x1234u);
  g_throw_on_driver = true;
  for (uint32_t v : {15u, 21u, 27u}) {
    try {
      kern_RaiseTrap(v, &frame);
      ADD_FAILURE() << v;
    } catch (const FatalThrown& e) {
      EXPECT_EQ(e.code, v == 21 ? KERN_FATAL_UNHANDLED_TRAP : KERN_FATAL_BAD_VECTOR) << v;
    }
  }
}

/// Threads: identity, iteration, stacks ///

TEST_F(Kernel, ThreadsIterateInCreationOrderWithTheirOwnStacks) {
  EXPECT_TRUE(kern_ThreadIsInit(kern_ThreadSelf()));
  EXPECT_EQ(kern_ThreadId(kern_ThreadSelf()), 0u);
  static uintptr_t local_addr[3];
  auto body = [](uintptr_t i) {
    // The frame, not a local: with ASan's use-after-return detection locals
    // whose address is taken live on the heap.
    local_addr[i] = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    EXPECT_EQ(kern_ThreadEntryArg(kern_ThreadSelf()), i);
    EXPECT_TRUE(kern_OnFiber());
    EXPECT_EQ(kern_ExecContext(), KERN_CTX_THREAD);
  };
  KernThread* t0 = Spawn(8, body, 0, "zero");
  KernThread* t1 = Spawn(9, body, 1, "one");
  kern_ThreadDelete(t1);
  KernThread* t2 = Spawn(7, body, 2, "two");
  std::vector<std::string> names;
  for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t)) {
    names.push_back(std::string(kern_ThreadName(t)) + "#" + std::to_string(kern_ThreadId(t)));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"zero#1", "two#3"}));
  kern_Start();
  EXPECT_EQ(kern_RunFor(1), KERN_RUN_QUIESCENT);
  for (auto [t, i] : {std::pair{t0, 0}, std::pair{t2, 2}}) {
    uintptr_t base = 0;
    size_t size = 0;
    kern_ThreadStackArea(t, &base, &size);
    EXPECT_GE(size, size_t{256 * 1024});
    EXPECT_GE(local_addr[i], base);
    EXPECT_LT(local_addr[i], base + size);
  }
}

TEST_F(Kernel, BadPriorityAndTooManyThreadsAreKernelFatals) {
  g_throw_on_driver = true;
  static KernThreadObj many[KERN_MAX_THREADS + 1];
  struct Case {
    int priority;
    uint32_t existing;  // threads created first
    uint32_t code;      // 0: accepted
  };
  const Case cases[] = {
      {-1, 0, KERN_FATAL_BAD_PRIORITY}, {0, 0, 0}, {31, 0, 0}, {32, 0, KERN_FATAL_BAD_PRIORITY},
      {5, KERN_MAX_THREADS - 1, 0},     {5, KERN_MAX_THREADS, KERN_FATAL_OUT_OF_THREADS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority * 1000 + static_cast<int>(c.existing));
    Boot();
    g_throw_on_driver = true;
    for (uint32_t i = 0; i < c.existing; ++i) kern_ThreadCreate(&many[i], 9, [](uintptr_t) {}, 0, "n", nullptr, 0);
    uint32_t code = 0;
    try {
      kern_ThreadCreate(&many[c.existing], c.priority, [](uintptr_t) {}, 0, "x", nullptr, 0);
    } catch (const FatalThrown& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.code);
  }
  // Deleting makes room again.
  kern_ThreadDelete(kern_ThreadNext(nullptr));
  EXPECT_NE(kern_ThreadCreate(&many[KERN_MAX_THREADS], 5, [](uintptr_t) {}, 0, "x", nullptr, 0), nullptr);
}

/// Host side ///

TEST_F(Kernel, OutsideThreadsAndSignalsWakeAndStopAHostClockRun) {
  static std::atomic<int> ran{0};
  static KernExecContext ctx;
  struct sigaction sa{};
  sa.sa_handler = [](int) { kern_RequestStop(); };
  struct sigaction old{};
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  const pthread_t driver = pthread_self();
  enum How { kThread, kSignal, kBeforeRun };
  for (const How how : {kThread, kSignal, kBeforeRun}) {
    SCOPED_TRACE(how);
    Boot(KERN_CLOCK_HOST);
    ran = 0;
    auto inject = [] { kern_Inject([](uintptr_t v) { ran = static_cast<int>(v), ctx = kern_ExecContext(); }, 42); };
    if (how == kBeforeRun) {
      inject();  // queued before the stop: still runs
      kern_RequestStop();
    }
    std::thread outside([how, driver, inject] {
      if (how == kBeforeRun) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      inject();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (how == kSignal) pthread_kill(driver, SIGUSR1); else kern_RequestStop();
    });
    const auto t0 = std::chrono::steady_clock::now();
    const KernRunResult r = kern_RunFor(KERN_COUNTS_PER_MS * 10000);  // idles asleep
    outside.join();
    EXPECT_EQ(r, KERN_RUN_STOPPED);
    EXPECT_EQ(ran.load(), 42);
    EXPECT_EQ(ctx, KERN_CTX_ISR);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  }
  sigaction(SIGUSR1, &old, nullptr);
  // The host clock itself: the tick follows wall time while the driver sleeps.
  Boot(KERN_CLOCK_HOST);
  StartTick();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(kern_RunFor(KERN_COUNTS_PER_MS * 30), KERN_RUN_DEADLINE);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(29));
  EXPECT_GE(kern_RtcTicks(), 2u);
}

/// Determinism ///

struct Scenario {
  KernSem sem;
  KernFlag flag;
  KernMutex mutex;
  KernAlarm alarm;
  int producer_priority;
};

uint64_t RunScenario(Scenario* s, uint64_t* count) {
  kern_Init(KERN_CLOCK_VIRTUAL);
  kern_TraceEnable(true);
  kern_SemInit(&s->sem, 0);
  kern_FlagInit(&s->flag);
  kern_MutexInit(&s->mutex);
  g_tick_ev = KernEvent{};
  kern_InterruptCreate(&g_tick_intr, kTickVec, 0, 0, &TickIsr, &TickDsr);
  kern_InterruptAttach(&g_tick_intr);
  kern_InterruptUnmask(kTickVec);
  kern_EventSchedule(&g_tick_ev, KERN_COUNTS_PER_TICK, &TickEvent, 0, false);
  kern_AlarmCreate(&s->alarm, [](KernAlarm*, uintptr_t a) { kern_FlagSet(&P<Scenario>(a)->flag, 1); }, A(s));
  kern_AlarmInitialize(&s->alarm, 3, 4);
  static KernThreadObj objs[4];
  auto producer = [](uintptr_t a) {
    auto* s = P<Scenario>(a);
    for (int i = 0; i < 20; ++i) {
      kern_MutexLock(&s->mutex);
      for (int k = 0; k < 3000; ++k) kern_Relax();
      kern_MutexUnlock(&s->mutex);
      kern_SemPost(&s->sem);
      kern_ThreadDelay(1);
    }
  };
  auto consumer = [](uintptr_t a) {
    auto* s = P<Scenario>(a);
    while (kern_SemTimedWait(&s->sem, kern_RtcTicks() + 5)) {
      kern_MutexLock(&s->mutex);
      kern_TraceRecord(7, kern_RtcTicks(), kern_Now());
      kern_MutexUnlock(&s->mutex);
    }
  };
  auto flagger = [](uintptr_t a) {
    auto* s = P<Scenario>(a);
    while (kern_FlagTimedWait(&s->flag, 1, KERN_FLAG_WAIT_OR | KERN_FLAG_WAIT_CLEAR, kern_RtcTicks() + 30) != 0) {
      for (int k = 0; k < 12000; ++k) kern_Relax();
    }
  };
  kern_ThreadResume(kern_ThreadCreate(&objs[0], s->producer_priority, producer, A(s), "producer", nullptr, 0));
  kern_ThreadResume(kern_ThreadCreate(&objs[1], 8, consumer, A(s), "consumer", nullptr, 0));
  kern_ThreadResume(kern_ThreadCreate(&objs[2], 8, flagger, A(s), "flagger", nullptr, 0));
  kern_Start();
  kern_RunUntil(Ticks(60));
  kern_AlarmDelete(&s->alarm);
  kern_RunUntil(Ticks(200));
  *count = kern_TraceCount();
  return kern_TraceHash();
}

TEST_F(Kernel, SameInputsGiveTheSameScheduleHash) {
  Scenario s{};
  s.producer_priority = 8;
  uint64_t n1 = 0, n2 = 0, n3 = 0;
  const uint64_t h1 = RunScenario(&s, &n1);
  const uint64_t h2 = RunScenario(&s, &n2);
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(n1, n2);
  EXPECT_GT(n1, 200u);
  s.producer_priority = 9;  // one input changed: another schedule
  const uint64_t h3 = RunScenario(&s, &n3);
  EXPECT_NE(h1, h3);
}

// The tick as a periodic line (no call-back, each idle underflow one step of
// the driver) gives the schedule of the tick as an event re-armed by its
// call-back; a new period applies from the next underflow on.
TEST_F(Kernel, PeriodicLineTicksAsTheCallBackEventDoes) {
  static uint64_t wakes[2];
  auto run = [](bool line, uint64_t* count) {
    kern_Init(KERN_CLOCK_VIRTUAL);
    kern_SetFatalHandler(&RecordFatal);
    g_nobjs = 0;
    g_tick_isrs = 0;
    g_tick_ev = KernEvent{};
    kern_InterruptCreate(&g_tick_intr, kTickVec, 0, 0, &TickIsr, &TickDsr);
    kern_InterruptAttach(&g_tick_intr);
    kern_InterruptUnmask(kTickVec);
    if (line) {
      kern_EventSchedulePeriodicIrq(&g_tick_ev, Ticks(1), KERN_COUNTS_PER_TICK, kTickVec);
    } else {
      kern_EventSchedule(&g_tick_ev, Ticks(1), &TickEvent, 0, false);
    }
    kern_TraceEnable(true);
    wakes[line] = 0;
    Spawn(5, [](uintptr_t l) { for (;;) kern_ThreadDelay(7), ++wakes[l], kern_Relax(); }, line);
    Spawn(6, [](uintptr_t) { for (;;) kern_ThreadDelay(3); });
    kern_Start();
    EXPECT_EQ(kern_RunFor(Ticks(1000)), KERN_RUN_DEADLINE);
    *count = kern_TraceCount();
    return kern_TraceHash();
  };
  uint64_t n_event = 0, n_line = 0;
  const uint64_t h_event = run(false, &n_event);
  const uint64_t h_line = run(true, &n_line);
  EXPECT_EQ(h_line, h_event);
  EXPECT_EQ(n_line, n_event);
  EXPECT_EQ(wakes[1], 142u);
  EXPECT_EQ(g_tick_isrs, 1000u);

  // Period 3 ticks from the next underflow (tick 1001) on: 1001, 1004, ... 1028.
  kern_EventSetPeriod(&g_tick_ev, Ticks(3));
  EXPECT_EQ(kern_RunUntil(Ticks(1030)), KERN_RUN_DEADLINE);
  EXPECT_EQ(g_tick_isrs, 1000u + 10u);
  EXPECT_EQ(kern_RtcTicks(), 1010u);
}

// The kernel's own tick DSR lets idle underflows with no alarm due take a
// short step; what anyone can observe stays that of the full delivery with an
// equivalent DSR of the test's own: the schedule hash, the tick and the time
// at every wake-up, a predicate on the tick, a deadline between underflows,
// device events before, at and after an underflow, and an ISR that now and
// then raises another line (the step then ends in the general delivery).
struct ShortTickRun {
  uint64_t hash;
  uint64_t records;
  std::vector<std::pair<KernTick, KernCounts>> wakes;
  KernRunResult r1, r2, r3;
  std::vector<KernTick> at_pred;  // where a run until "tick >= k" stopped, k = 301..360
  KernTick at_deadline, at_end;
  KernCounts now_deadline, now_end;
};

KernEvent g_short_line;
KernEvent g_short_dev_ev;
KernInterrupt g_short_dev;
KernSem g_short_sem;
ShortTickRun* g_short_run;

uint32_t ShortLineIsr(uint32_t vector, uintptr_t) {
  kern_InterruptAcknowledge(vector);
  if (++g_tick_isrs % 37 == 0) kern_IrqRaise(kDevVec);
  return KERN_ISR_HANDLED | KERN_ISR_CALL_DSR;
}

// A device event between underflows, every third one exactly on one.
void ShortDevEvent(KernEvent* ev, uintptr_t n) {
  kern_IrqRaise(kDevVec);
  const KernCounts next =
      n % 3 == 0 ? Ticks(ev->when / KERN_COUNTS_PER_TICK + 29) : ev->when + Ticks(29) + 4099 * (n % 2 + 1);
  kern_EventSchedule(ev, next, &ShortDevEvent, n + 1, true);
}

void ShortWake() { g_short_run->wakes.emplace_back(kern_RtcTicks(), kern_Now()); }

ShortTickRun RunShortTickScenario(KernDsr tick_dsr) {
  ShortTickRun run{};
  g_short_run = &run;
  kern_Init(KERN_CLOCK_VIRTUAL);
  kern_SetFatalHandler(&RecordFatal);
  g_nobjs = 0;
  g_tick_isrs = 0;
  kern_TraceEnable(true);
  kern_SemInit(&g_short_sem, 0);
  kern_InterruptCreate(&g_tick_intr, kTickVec, 0, 0, &ShortLineIsr, tick_dsr);
  kern_InterruptAttach(&g_tick_intr);
  kern_InterruptUnmask(kTickVec);
  g_short_line = KernEvent{};
  kern_EventSchedulePeriodicIrq(&g_short_line, Ticks(1), KERN_COUNTS_PER_TICK, kTickVec);
  kern_InterruptCreate(&g_short_dev, kDevVec, 0, 0, &DsrIsr, [](uint32_t, uint32_t, uintptr_t) {
    ShortWake();
    kern_SemPost(&g_short_sem);
  });
  kern_InterruptAttach(&g_short_dev);
  kern_InterruptUnmask(kDevVec);
  g_short_dev_ev = KernEvent{};
  kern_EventSchedule(&g_short_dev_ev, Ticks(13) + 5, &ShortDevEvent, 1, true);
  Spawn(5, [](uintptr_t) {
    for (;;) kern_ThreadDelay(7), ShortWake();
  });
  Spawn(6, [](uintptr_t) {
    for (;;) kern_ThreadDelay(50), ShortWake();
  });
  Spawn(7, [](uintptr_t) {
    for (;;) kern_SemTimedWait(&g_short_sem, kern_RtcTicks() + 23), ShortWake();
  });
  kern_Start();
  for (KernTick k = 301; k <= 360; ++k) {
    run.r1 = kern_RunUntilPred([](void* k) { return kern_RtcTicks() >= *static_cast<KernTick*>(k); }, &k, Ticks(2000));
    run.at_pred.push_back(kern_RtcTicks());
  }
  run.r2 = kern_RunUntil(Ticks(500) + 3);
  run.at_deadline = kern_RtcTicks();
  run.now_deadline = kern_Now();
  run.r3 = kern_RunFor(Ticks(1000));
  run.at_end = kern_RtcTicks();
  run.now_end = kern_Now();
  run.hash = kern_TraceHash();
  run.records = kern_TraceCount();
  return run;
}

TEST_F(Kernel, IdleTicksOfTheKernelsTickDsrAreSeenAsTheFullDelivery) {
  const ShortTickRun full = RunShortTickScenario(&TickDsr);
  const ShortTickRun fast = RunShortTickScenario(&kern_RtcTickDsr);
  std::vector<KernTick> each(60);
  for (size_t i = 0; i < each.size(); ++i) each[i] = 301 + i;
  EXPECT_EQ(fast.r1, KERN_RUN_CONDITION);
  EXPECT_EQ(fast.at_pred, each);
  EXPECT_EQ(fast.r2, KERN_RUN_DEADLINE);
  EXPECT_EQ(fast.at_deadline, 500u);
  EXPECT_EQ(fast.now_deadline, Ticks(500) + 3);
  EXPECT_EQ(fast.r3, KERN_RUN_DEADLINE);
  EXPECT_EQ(fast.at_end, 1500u);
  EXPECT_EQ(g_tick_isrs, 1500u);
  EXPECT_GT(fast.wakes.size(), 300u);
  EXPECT_EQ(fast.wakes, full.wakes);
  EXPECT_EQ(std::tie(fast.r1, fast.r2, fast.r3, fast.at_pred, fast.at_deadline, fast.at_end),
            std::tie(full.r1, full.r2, full.r3, full.at_pred, full.at_deadline, full.at_end));
  EXPECT_EQ(fast.now_end, full.now_end);
  EXPECT_EQ(fast.records, full.records);
  EXPECT_EQ(fast.hash, full.hash);
}

TEST_F(Kernel, AnHourOfVirtualTimeTicks360000Times) {
  StartTick();
  KernAlarm a;
  static uint32_t fired;
  fired = 0;
  kern_AlarmCreate(&a, [](KernAlarm*, uintptr_t) { ++fired; }, 0);
  kern_AlarmInitialize(&a, 100, 100);  // keeps the run busy: every second
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(kern_RunFor(Ticks(360000)), KERN_RUN_DEADLINE);
  const auto wall = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(kern_RtcTicks(), 360000u);
  EXPECT_EQ(g_tick_isrs, 360000u);
  EXPECT_EQ(fired, 3600u);
  EXPECT_EQ(kern_Now(), Ticks(360000));
  EXPECT_LT(wall, std::chrono::seconds(5));  // sanitizer build; Release is far below 1 s
}


#if defined(__x86_64__)
// The stack watch keeps the pages below a thread's lowest used stack page
// inaccessible between looks. A signal whose handler runs on the interrupted
// stack, taken with the stack pointer just above them, cannot have its frame
// written there; the fault the host raises instead must open them and let
// the thread go on, its stack still measured whole.
volatile sig_atomic_t g_prof_handled;
int g_edge_rounds;

// Brings the stack pointer a little above a page boundary, 16 KiB below the
// caller, and there either touches the page or, with no call frame below
// the stack pointer, spins until a profiling signal has been handled.
[[gnu::noinline]] void AtPageEdge(bool spin) {
  const auto sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t n = 16 * 1024 + sp % page - 512;
  auto* pad = static_cast<volatile char*>(__builtin_alloca(n));
  pad[0] = 1;
  for (uint64_t i = 0; spin && g_prof_handled == 0 && i < (uint64_t{1} << 32); i++) pad[1] = static_cast<char>(i);
  pad[n - 1] = 0;
}

TEST_F(Kernel, SignalFrameAboveAStackGuardOpensIt) {
  struct sigaction sa {}, old {};
  sa.sa_handler = [](int) { g_prof_handled = 1; };
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGPROF, &sa, &old), 0);
  g_prof_handled = 0;
  g_edge_rounds = 0;
  KernThread* t = Spawn(5, [](uintptr_t) {
    for (const bool spin : {false, true}) {
      AtPageEdge(spin);
      g_edge_rounds++;
      kern_ThreadDelay(1);
    }
  });
  StartTick();
  kern_Start();
  kern_RunFor(Ticks(1) / 2);  // the first touch, then the thread waits
  ASSERT_EQ(g_edge_rounds, 1);
  uintptr_t base = 0;
  size_t size = 0;
  kern_ThreadStackArea(t, &base, &size);
  const size_t bound = kern_ThreadStackUntouched(t);  // guards the pages below the edge
  ASSERT_GT(bound, 0u);
  const itimerval on{{0, 100}, {0, 100}};
  const itimerval off{};
  setitimer(ITIMER_PROF, &on, nullptr);
  kern_RunFor(Ticks(3));
  setitimer(ITIMER_PROF, &off, nullptr);
  sigaction(SIGPROF, &old, nullptr);
  EXPECT_EQ(g_edge_rounds, 2);
  EXPECT_EQ(g_prof_handled, 1);
  const auto* b = reinterpret_cast<const unsigned char*>(base);
  const size_t skip = kern_ThreadStackUntouched(t);
  // Bytes from the first non-zero word to the end, as the stack watch counts.
  const auto use = [](const unsigned char* p, size_t n) {
    size_t zero = 0;
    while (zero + 4 <= n && std::memcmp(p + zero, "\0\0\0\0", 4) == 0) zero += 4;
    return n - zero;
  };
  EXPECT_EQ(use(b + skip, size - skip), use(b, size));
  EXPECT_GT(use(b, size), 16u * 1024);
}
#endif

}  // namespace
