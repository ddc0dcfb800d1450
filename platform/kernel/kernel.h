// Deterministic single-CPU kernel stand-in.
//
// Owns: the firmware threads (fibers on the one host thread that drives the
// machine), the scheduler and its lock, semaphores, mutexes, event flags, the
// real-time clock counter with its alarms, interrupt objects and the interrupt
// controller state, the exception table, the clock (virtual or host) and the
// queue through which outside host threads inject events.
//
// Invariants:
// - Exactly one firmware thread runs at a time: the highest-priority ready one,
//   FIFO among equals (priority 0 is the most urgent of 32 levels).
// - Switches happen only inside kernel calls that change readiness.
// - Interrupts (ISR, then DSRs) are delivered at delivery points: kernel-call
//   entry and exit, interrupt enable/restore, every HAL register access,
//   kern_Relax() (hal_CpuRelax) and idle. ISRs run with interrupts masked; DSRs
//   run in FIFO order with the scheduler lock count exactly 1.
// - The same inputs give the same schedule; kern_TraceHash() shows it.
//
// Objects (KernThreadObj, KernSem, KernMutex, KernFlag, KernAlarm,
// KernInterrupt, KernEvent) are storage owned by the caller; the kernel links
// them while they are in use. Their fields are the kernel's: callers never
// touch them.
//
// The host thread that calls kern_Init / kern_Run* is the driver. It is not a
// firmware thread: kern_ThreadSelf() there returns the init pseudo-thread, and
// a blocking call from it is a kernel fatal. Host threads other than the
// driver may only call kern_Inject(), kern_RequestStop() and kern_WakeDriver().
#pragma once

#include <cstddef>
#include <cstdint>

using KernTick = uint64_t;    // 10 ms kernel ticks of the real-time clock counter
using KernCounts = uint64_t;  // timer counts at 1.024 MHz

constexpr uint32_t KERN_COUNTS_PER_MS = 1024;
constexpr uint32_t KERN_COUNTS_PER_TICK = 10240;
constexpr int KERN_PRIORITIES = 32;
constexpr uint32_t KERN_VECTORS = 32;          // interrupt vectors 1..31 (0 unused)
constexpr uint32_t KERN_EXC_FIRST = 16;        // exception vectors 16..26
constexpr uint32_t KERN_EXC_LAST = 26;
constexpr uint32_t KERN_MAX_THREADS = 128;     // live (created, not deleted) threads

// Kernel fatal codes: reported through the fatal handler, never returned.
enum KernFatalCode : uint32_t {
  KERN_FATAL_BLOCK_IN_ISR = 1,     // a blocking call from ISR context
  KERN_FATAL_BLOCK_IN_DSR = 2,     // a blocking call from DSR or alarm context
  KERN_FATAL_BLOCK_UNDER_LOCK = 3, // semaphore/mutex/flag wait that would block with the lock held
  KERN_FATAL_BLOCK_IN_DRIVER = 4,  // a blocking call from the driver (test body / sim loop)
  KERN_FATAL_MUTEX_NOT_OWNER = 5,  // unlock of a mutex the caller does not own
  KERN_FATAL_MUTEX_RECURSIVE = 6,  // lock of a mutex the caller already owns
  KERN_FATAL_UNLOCK_UNDERFLOW = 7, // scheduler unlock at count 0
  KERN_FATAL_BAD_PRIORITY = 8,
  KERN_FATAL_OUT_OF_THREADS = 9,
  KERN_FATAL_BAD_VECTOR = 10,
  KERN_FATAL_DEADLOCK = 11,        // every thread blocked forever while the driver waits on a condition
  KERN_FATAL_UNHANDLED_TRAP = 12,  // kern_RaiseTrap on a vector without a handler
};

// ---- Threads -------------------------------------------------------------

struct KernThread;  // the kernel's thread record, lives inside a KernThreadObj

// Storage for one thread record (eCos-style: the caller provides it).
struct KernThreadObj {
  alignas(16) unsigned char storage[512];
};

using KernThreadEntry = void (*)(uintptr_t arg);

enum KernThreadState : uint32_t {
  KERN_THREAD_SUSPENDED = 1,  // suspend count above 0
  KERN_THREAD_READY = 2,      // ready or running
  KERN_THREAD_BLOCKED = 3,    // waiting on an object or a delay
  KERN_THREAD_EXITED = 4,     // returned, exited or killed
};

// Creates a thread in the suspended state (suspend count 1). The kernel
// allocates the host stack itself (max(8 x stack_size, 256 KiB), zero-filled,
// guard page below) and reports it through kern_ThreadStackArea (the HAL's
// memory map counts it as RAM); stack_base/stack_size are the firmware's own
// array, kept for reference only. The stack is freed by kern_ThreadDelete or
// kern_Init.
KernThread* kern_ThreadCreate(KernThreadObj* obj, int priority, KernThreadEntry entry, uintptr_t arg,
                              const char* name, void* stack_base, size_t stack_size);
void kern_ThreadResume(KernThread* t);   // lowers the suspend count (never below 0); exited: no effect
void kern_ThreadSuspend(KernThread* t);  // raises the suspend count; self under the lock takes effect at unlock to 0
// Kill and exit leave the mutexes a thread holds owned (its waiters stay
// blocked, as on the target); delete, which ends the record, hands each one to
// its next waiter so that no mutex points at freed storage.
void kern_ThreadKill(KernThread* t);     // ends the thread (self: does not return)
void kern_ThreadDelete(KernThread* t);   // kills if needed and unlinks the record; allowed from alarm context
[[noreturn]] void kern_ThreadExit();
void kern_ThreadDelay(KernTick ticks);   // 0 returns at once; under the scheduler lock: busy-wait
void kern_ThreadYield();
KernThread* kern_ThreadSelf();           // never null: the init pseudo-thread outside firmware threads
bool kern_ThreadIsInit(const KernThread* t);
uintptr_t kern_ThreadEntryArg(const KernThread* t);
const char* kern_ThreadName(const KernThread* t);
int kern_ThreadPriority(const KernThread* t);
void kern_ThreadSetPriority(KernThread* t, int priority);
KernThreadState kern_ThreadState(const KernThread* t);
uint32_t kern_ThreadSuspendCount(const KernThread* t);
uint32_t kern_ThreadId(const KernThread* t);  // small, stable, 1-based in creation order; 0 for init
KernThread* kern_ThreadNext(const KernThread* prev);  // iteration in creation order; null starts/ends
// The host stack area the thread really runs on (what the stack watch examines).
void kern_ThreadStackArea(const KernThread* t, uintptr_t* base, size_t* size);
// Bytes at the base of that area which the host has never backed with a page
// (never written, never read): they are zero by construction, so a count of
// zero words from the base may start above them with the same result. 0 when
// the host cannot tell.
size_t kern_ThreadStackUntouched(const KernThread* t);
// Times the thread has been switched to (its wake-ups), since it was created.
uint32_t kern_ThreadRuns(const KernThread* t);

// ---- Scheduler lock ------------------------------------------------------

void kern_SchedLock();
void kern_SchedUnlock();  // at 0: runs pending DSRs (count 1), then switches if a better thread is ready
uint32_t kern_SchedLockCount();

// Holds the scheduler lock for one scope: the one guard every module uses
// around state shared with DSRs, alarms and other threads.
class KernSchedLockGuard {
 public:
  KernSchedLockGuard() { kern_SchedLock(); }
  ~KernSchedLockGuard() { kern_SchedUnlock(); }
  KernSchedLockGuard(const KernSchedLockGuard&) = delete;
  KernSchedLockGuard& operator=(const KernSchedLockGuard&) = delete;
};

// ---- Wait objects --------------------------------------------------------

struct KernWaitQueue {
  KernThread* head = nullptr;
  KernThread* tail = nullptr;
};

struct KernSem {
  uint32_t count;
  KernWaitQueue waiters;
};
void kern_SemInit(KernSem* s, uint32_t count);
void kern_SemDestroy(KernSem* s);
void kern_SemPost(KernSem* s);
bool kern_SemWait(KernSem* s);
bool kern_SemTimedWait(KernSem* s, KernTick abs_tick);  // false when the tick passed first
bool kern_SemTryWait(KernSem* s);
uint32_t kern_SemPeek(const KernSem* s);

// Non-recursive mutex with priority inheritance.
struct KernMutex {
  KernThread* owner;
  KernWaitQueue waiters;
  KernMutex* held_next;  // the owner's list of held mutexes (for inheritance)
};
void kern_MutexInit(KernMutex* m);
void kern_MutexDestroy(KernMutex* m);
bool kern_MutexLock(KernMutex* m);
bool kern_MutexTryLock(KernMutex* m);
void kern_MutexUnlock(KernMutex* m);
KernThread* kern_MutexOwner(const KernMutex* m);  // null when free

enum : uint32_t {
  KERN_FLAG_WAIT_AND = 0,
  KERN_FLAG_WAIT_OR = 1,
  KERN_FLAG_WAIT_CLEAR = 2,  // clear the matched bits on return
};
struct KernFlag {
  uint32_t value;
  KernWaitQueue waiters;
};
void kern_FlagInit(KernFlag* f);
void kern_FlagDestroy(KernFlag* f);
void kern_FlagSet(KernFlag* f, uint32_t bits);  // allowed from DSR context
void kern_FlagClear(KernFlag* f, uint32_t bits);
uint32_t kern_FlagWait(KernFlag* f, uint32_t pattern, uint32_t mode);  // returns the value that matched
uint32_t kern_FlagTimedWait(KernFlag* f, uint32_t pattern, uint32_t mode, KernTick abs_tick);  // 0 on time-out
uint32_t kern_FlagPeek(const KernFlag* f);

// ---- Real-time clock counter and alarms ----------------------------------

KernTick kern_RtcTicks();  // the counter's current tick
// Advances the counter one tick, runs due alarms in DSR context, ends the
// timed waits and delays due, and rotates the running thread behind its
// equal-priority peers (the time slice). Called outside a DSR it runs as one.
void kern_RtcTick();
// The DSR of the interrupt that drives the counter: kern_RtcTick once per
// count. With it on a periodic line (kern_EventSchedulePeriodicIrq), the
// virtual clock takes an idle underflow at which no alarm comes due (nothing
// ready, queued or pending, the next device event later) in a short step: the
// line's ISR runs as usual, the DSR's work is the count alone, with the same
// trace records, counter and predicate checks as the full delivery.
void kern_RtcTickDsr(uint32_t vector, uint32_t count, uintptr_t data);

struct KernAlarm;
using KernAlarmFn = void (*)(KernAlarm* alarm, uintptr_t data);
struct KernAlarm {
  KernAlarmFn fn;
  uintptr_t data;
  KernTick trigger;
  KernTick interval;
  uint64_t order;  // insertion order among equal triggers
  bool enabled;
  bool created;
  KernAlarm* next;
};
void kern_AlarmCreate(KernAlarm* a, KernAlarmFn fn, uintptr_t data);
// Arms the alarm at an absolute tick, repeating every interval ticks when interval > 0.
// A trigger already reached fires at the next tick, never inside this call.
void kern_AlarmInitialize(KernAlarm* a, KernTick trigger, KernTick interval);
void kern_AlarmDisable(KernAlarm* a);
void kern_AlarmEnable(KernAlarm* a);
void kern_AlarmGetTimes(const KernAlarm* a, KernTick* trigger, KernTick* interval);
void kern_AlarmDelete(KernAlarm* a);  // a call-back may delete its own alarm

// ---- Interrupts ----------------------------------------------------------

enum : uint32_t {
  KERN_ISR_HANDLED = 1,
  KERN_ISR_CALL_DSR = 2,
};
using KernIsr = uint32_t (*)(uint32_t vector, uintptr_t data);
using KernDsr = void (*)(uint32_t vector, uint32_t count, uintptr_t data);
struct KernInterrupt {
  uint32_t vector;
  int priority;
  uintptr_t data;
  KernIsr isr;
  KernDsr dsr;
  uint32_t dsr_count;   // posts not yet served
  bool attached;
  KernInterrupt* dsr_next;
  bool dsr_queued;
};
void kern_InterruptCreate(KernInterrupt* intr, uint32_t vector, int priority, uintptr_t data, KernIsr isr,
                          KernDsr dsr);
void kern_InterruptAttach(KernInterrupt* intr);
void kern_InterruptDetach(KernInterrupt* intr);
void kern_InterruptMask(uint32_t vector);
void kern_InterruptUnmask(uint32_t vector);
void kern_InterruptAcknowledge(uint32_t vector);   // clears the pending bit
void kern_InterruptPostDsr(KernInterrupt* intr);   // any created object, attached or not
// The interrupt controller's registers (mask, pending, clear/force), for the
// HAL's register model and for device models raising a line.
// Bit v stands for vector v (bit 0 unused). Mask bits: bit v set = vector v
// enabled (unmasked); kern_Init clears them all (every vector masked).
// kern_InterruptMask clears the bit, kern_InterruptUnmask sets it. The ISR of
// an attached, enabled, pending vector runs when the processor level allows;
// its pending bit clears as it is taken (kern_InterruptAcknowledge clears it
// too). Among several, the highest vector goes first.
void kern_IrqRaise(uint32_t vector);
uint32_t kern_IrqPendingBits();
uint32_t kern_IrqMaskBits();
void kern_IrqSetMaskBits(uint32_t bits);
void kern_IrqClearBits(uint32_t bits);

// Processor interrupt level: 0 all enabled, level L masks vectors <= L, 15
// masks everything, holds DSRs and defers preemption of the running thread.
// The level belongs to the context: each thread has its own (0 at creation).
uint32_t kern_InterruptDisable();          // sets 15, returns the previous level
void kern_InterruptRestore(uint32_t level);
void kern_InterruptRaiseToMax();           // level 15, never lowered again by the fatal path
uint32_t kern_InterruptLevel();

enum KernExecContext : uint32_t {
  KERN_CTX_DRIVER = 0,  // the host driver (test body, simulator loop)
  KERN_CTX_THREAD = 1,
  KERN_CTX_ISR = 2,
  KERN_CTX_DSR = 3,     // DSRs and alarm call-backs
};
KernExecContext kern_ExecContext();

// ---- Exceptions ----------------------------------------------------------

struct KernTrapFrame {
  uint32_t tt;     // trap type (vector)
  uint32_t psr;
  uint32_t pc;
  uint32_t npc;
  uint32_t g[8];
  uint32_t o[8];   // o[6] is the trapped stack pointer
  uint32_t l[8];
  uint32_t i[8];
};
using KernExceptionHandler = void (*)(uint32_t vector, KernTrapFrame* frame);
void kern_ExceptionSet(uint32_t vector, KernExceptionHandler handler, KernExceptionHandler* old);
// Raises a synthetic trap on the calling context; the installed handler runs at once.
void kern_RaiseTrap(uint32_t vector, KernTrapFrame* frame);

// ---- Time and device events ----------------------------------------------

KernCounts kern_Now();  // timer counts since power-up, from the one clock

// Events scheduled by device models; they run at delivery points once due,
// in ISR-like context (interrupts masked), typically raising an interrupt line.
struct KernEvent;
using KernEventFn = void (*)(KernEvent* ev, uintptr_t ctx);
struct KernEvent {
  KernCounts when;
  KernEventFn fn;
  uintptr_t ctx;
  bool keeps_busy;  // false for periodic background events (the tick): they do not prevent quiescence
  bool armed;
  uint64_t order;
  KernEvent* next;
  KernCounts period;  // a periodic interrupt line (kern_EventSchedulePeriodicIrq); 0 otherwise
  uint32_t vector;    // its line
};
void kern_EventSchedule(KernEvent* ev, KernCounts when, KernEventFn fn, uintptr_t ctx, bool keeps_busy);
void kern_EventCancel(KernEvent* ev);

// A timer underflowing in reload mode: at `first` and every `period` counts
// after it, interrupt line `vector` becomes pending; when several periods
// passed before a delivery point, the line is set once and the event moves on
// past now. The event stays armed until cancelled or scheduled again, and does
// not keep the machine busy. Raising the line is its whole effect (no
// call-back), so the virtual clock steps from one underflow to the next at
// the cost of the interrupt alone.
void kern_EventSchedulePeriodicIrq(KernEvent* ev, KernCounts first, KernCounts period, uint32_t vector);
// A new period from the next underflow on (the reload register).
void kern_EventSetPeriod(KernEvent* ev, KernCounts period);
// For a model read between an underflow's time and the next delivery point:
// an underflow due by now and not yet delivered sets the line now (once) and
// moves the event on past now, so it is never delivered twice.
void kern_EventPeriodicCatchUp(KernEvent* ev);

// ---- Driver (host side) --------------------------------------------------

enum KernClockMode : uint32_t {
  KERN_CLOCK_VIRTUAL = 0,  // advances only when idle (jumps to the next due item) or at kern_Relax
  KERN_CLOCK_HOST = 1,     // the host's monotonic clock
};

// Resets the whole kernel: ends and frees every thread, forgets every object,
// interrupt, alarm and event, time back to 0, interrupt level 0, lock count 0.
void kern_Init(KernClockMode mode);
// Lets threads run from now on (the scheduler starts). Before this, only the
// driver runs (start-up code before the scheduler).
void kern_Start();
bool kern_Started();

enum KernRunResult : uint32_t {
  KERN_RUN_DEADLINE = 0,   // the requested time was reached
  KERN_RUN_CONDITION = 1,  // the predicate became true
  KERN_RUN_QUIESCENT = 2,  // virtual clock: nothing ready and nothing armed that keeps it busy
  KERN_RUN_HALTED = 3,     // kern_Halt was called (reset, fatal stop)
  KERN_RUN_STOPPED = 4,    // kern_RequestStop from an outside thread or a signal
};
KernRunResult kern_RunUntil(KernCounts deadline);
KernRunResult kern_RunFor(KernCounts counts);
// Runs until pred(ctx) is true (checked whenever control returns to the driver),
// the deadline is reached, or the machine is quiescent or halted.
KernRunResult kern_RunUntilPred(bool (*pred)(void* ctx), void* ctx, KernCounts deadline);

// Stops the machine: from a firmware thread or interrupt context, the current
// fiber is abandoned and control returns to the driver, whose Run returns
// KERN_RUN_HALTED. kern_HaltFromFiber on the driver inside a Run (an ISR, DSR,
// alarm or event delivered while idle) unwinds to that Run, which returns
// KERN_RUN_HALTED; on the driver outside a Run there is nothing to leave, so it
// prints the reason and aborts (a test kit that wants to go on throws its own
// exception instead). kern_Halt only marks the machine halted (a fiber that
// calls it is abandoned at its next delivery point). The first reason is kept.
// No thread, ISR, DSR or injected call runs again until kern_Init, and Run
// returns KERN_RUN_HALTED at once. Device events still fire at the driver's
// delivery points, so that firmware code the driver calls directly after a
// halt (a fatal path waiting for the watchdog model) cannot wait for ever.
[[noreturn]] void kern_HaltFromFiber(uint32_t reason);
void kern_Halt(uint32_t reason);
bool kern_Halted();
uint32_t kern_HaltReason();
bool kern_OnFiber();  // true when called on a firmware thread's fiber

// Thread-safe: queue fn(ctx) to run on the driver thread at the next delivery
// point, in ISR-like context. Wakes a host-clock driver that is sleeping.
void kern_Inject(void (*fn)(uintptr_t ctx), uintptr_t ctx);
void kern_RequestStop();  // thread- and signal-safe: the current (or next) Run returns KERN_RUN_STOPPED
void kern_WakeDriver();   // thread-safe: a host-clock driver sleeping while idle looks again

// A delivery point: takes injected events, due device events and pending
// interrupts. Called by the HAL at every register access.
void kern_DeliveryPoint();
// hal_CpuRelax: one pass of a polling loop. Advances the virtual clock by one
// quantum and is a delivery point.
void kern_Relax();

// Kernel fatal: the handler must not return (if it does, the kernel aborts).
// Default prints and aborts. The handler is host configuration: kern_Init
// keeps it; null restores the default.
using KernFatalHandler = void (*)(uint32_t code, const char* what);
void kern_SetFatalHandler(KernFatalHandler h);

// Optional trace of switches, interrupts, DSRs and posts, hashed (FNV-1a over
// the records) so that a test can show that two runs are identical. Records
// carry thread ids, vectors and times, never host addresses. Enabling starts a
// fresh hash; kern_Init turns the trace off. Kinds from 0xFFFF0000 up are the
// kernel's own.
void kern_TraceEnable(bool on);
uint64_t kern_TraceHash();
uint64_t kern_TraceCount();
// Adds a caller-defined record to the trace (for example a message post).
void kern_TraceRecord(uint32_t kind, uint64_t a, uint64_t b);

// Statistics for the stack watch and benchmarks.
uint64_t kern_SwitchCount();
