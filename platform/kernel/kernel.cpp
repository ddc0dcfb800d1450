// Deterministic single-CPU kernel stand-in (see kernel.h).
//
// Every firmware thread is a fiber on the one host thread that drives the
// machine (the driver). Fibers switch in user space (context_switch.S on
// x86-64, ucontext elsewhere), so exactly one of them runs at any moment and
// nothing in the schedule depends on the host: no signals, no host scheduler,
// no locks. The only host-thread boundary is the injection queue.
//
// Where things run:
// - Threads run on their own fiber. The driver's stack carries kern_Run*, the
//   idle loop and whatever the test body calls directly.
// - ISRs, DSRs, alarm call-backs, device events and injected calls run on the
//   stack of whoever reached the delivery point (a thread's fiber or the
//   driver), with the execution context and level switched around them.
// - A switch happens only at a kernel call that changes readiness, or at the
//   end of a delivery point that woke somebody (after the DSRs), and only from
//   thread context with the scheduler lock at 0.
#include "platform/kernel/kernel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KERN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERN_ASAN 1
#endif
#endif
#ifdef KERN_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if !defined(__x86_64__) || defined(KERN_FORCE_UCONTEXT)
#define KERN_UCONTEXT 1
#include <ucontext.h>
#else
extern "C" void kern_CtxSwitch(void** save_sp, void* load_sp);
extern "C" void kern_CtxStart();
#endif

/// Records ///

enum KernWaitKind : uint8_t {
  KERN_WAIT_NONE = 0,
  KERN_WAIT_SEM = 1,
  KERN_WAIT_MUTEX = 2,
  KERN_WAIT_FLAG = 3,
  KERN_WAIT_DELAY = 4,
};

// A fiber: one host stack and the saved machine state of whoever runs on it.
// Kernel-owned (the thread record is caller storage that may vanish after
// kern_ThreadDelete); freed by kern_ThreadDelete or kern_Init, or after the
// next switch when it is still in use at the time (the graveyard).
struct KernFiber {
  void* sp = nullptr;  // saved stack pointer while switched out
#ifdef KERN_UCONTEXT
  ucontext_t uc{};
#endif
  unsigned char* map = nullptr;  // mmap base (guard page first); null for the driver
  size_t map_size = 0;
  uintptr_t area = 0;  // usable stack area
  size_t area_size = 0;
  size_t untouched = 0;  // bytes at the area's base last seen without a page
  uint32_t runs = 0;     // times switched to
  uint32_t runs_at_look = 0;  // runs when `untouched` was last looked up
  bool looked = false;
  int guard = -1;  // slot in g_untouched_guards while the untouched pages are guarded
  const void* asan_bottom = nullptr;  // stack bounds as told to AddressSanitizer
  size_t asan_size = 0;
  void* asan_fake = nullptr;  // AddressSanitizer's fake stack while switched out
  KernExecContext ctx = KERN_CTX_DRIVER;  // saved execution context
  uint32_t level = 0;                     // saved processor interrupt level
  KernThread* thread = nullptr;           // null for the driver and after delete
  KernFiber* next = nullptr;              // g_fibers or g_grave
  KernFiber* prev = nullptr;
};

struct KernThread {
  uint32_t magic;
  uint32_t id;
  int base_priority;  // as set by create / kern_ThreadSetPriority
  int priority;       // effective: base raised by inheritance
  KernThreadEntry entry;
  uintptr_t arg;
  const char* name;
  void* fw_stack_base;  // the firmware's own array (unused)
  size_t fw_stack_size;
  KernFiber* fiber;
  uint32_t suspend_count;
  bool exited;
  bool blocked;   // waiting on an object or a delay
  bool in_ready;  // linked in a ready queue (not exited, not suspended, not blocked)
  KernWaitKind wait_kind;
  KernThread* all_next;  // creation order
  KernThread* all_prev;
  KernThread* ready_next;
  KernThread* ready_prev;
  KernWaitQueue* wait_queue;  // the queue this thread is linked in
  KernThread* wait_next;
  KernThread* wait_prev;
  void* wait_obj;
  uint32_t wait_result;  // semaphore/mutex: 1 got it, 0 not; flag: matched value, 0 not
  uint32_t flag_pattern;
  uint32_t flag_mode;
  KernMutex* held;    // mutexes owned, linked by held_next
  KernAlarm timeout;  // timed waits and delays
};
static_assert(sizeof(KernThread) <= sizeof(KernThreadObj::storage), "thread record outgrows KernThreadObj");
static_assert(alignof(KernThread) <= alignof(KernThreadObj), "thread record alignment");

namespace {

constexpr uint32_t kMagic = 0x4B544852;  // "KTHR"
constexpr uint64_t kNever = UINT64_MAX;
constexpr uint32_t kLevelMax = 15;
constexpr uint32_t kVectorBits = 0xFFFFFFFEu;  // vectors 1..31
constexpr size_t kMinStack = 256 * 1024;
constexpr int kInitPriority = KERN_PRIORITIES - 1;

enum : uint32_t {
  kTraceSwitch = 0xFFFF0001,  // a = from id << 32 | to id, b = time
  kTraceIsr = 0xFFFF0002,     // a = vector, b = time
  kTraceDsr = 0xFFFF0003,     // a = vector, b = count
  kTracePost = 0xFFFF0004,    // a = poster id, b = time
  kTraceFlag = 0xFFFF0005,    // a = setter id, b = bits
};

// Thrown by kern_HaltFromFiber on the driver inside a Run; caught there.
struct HaltUnwind {};

[[noreturn]] void Panic(const char* what) {
  std::fprintf(stderr, "kernel stand-in: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void DefaultFatal(uint32_t code, const char* what) {
  std::fprintf(stderr, "kernel fatal %u: %s\n", code, what);
  std::fflush(stderr);
  std::abort();
}

/// State ///
// All of it belongs to the driver's host thread except the injection block.

KernFiber g_driver;
KernFiber* g_cur = &g_driver;   // the fiber whose stack is in use
KernFiber* g_prev = nullptr;    // the fiber the last switch came from
KernFiber* g_fibers = nullptr;  // every live thread fiber
KernFiber* g_grave = nullptr;   // deleted while in use: freed after the next switch
uint64_t g_switches = 0;

KernThread g_init;  // the pseudo-thread of the driver
KernThread* g_all_head = nullptr;
KernThread* g_all_tail = nullptr;
uint32_t g_live = 0;
uint32_t g_next_id = 0;
KernThread* g_ready_head[KERN_PRIORITIES];
KernThread* g_ready_tail[KERN_PRIORITIES];
uint32_t g_ready_bits = 0;  // bit p: level p has a ready thread

uint32_t g_lock = 0;
KernExecContext g_ctx = KERN_CTX_DRIVER;
uint32_t g_level = 0;
uint32_t g_allow = kVectorBits;  // vectors the level lets through
bool g_started = false;
// The thread a run's end took the processor from while it ran at level 15: the
// next run gives it back before anything else (nothing else runs at level 15).
KernThread* g_masked = nullptr;
bool g_halted = false;
uint32_t g_halt_reason = 0;

uint32_t g_pending = 0;
uint32_t g_enabled = 0;   // mask register: bit set = vector enabled
uint32_t g_attached_bits = 0;
uint32_t g_irq_ready = 0;  // pending & enabled & attached
KernInterrupt* g_attached[KERN_VECTORS];
KernInterrupt* g_dsr_head = nullptr;
KernInterrupt* g_dsr_tail = nullptr;

KernExceptionHandler g_exc[KERN_EXC_LAST - KERN_EXC_FIRST + 1];

KernClockMode g_mode = KERN_CLOCK_VIRTUAL;
KernCounts g_now = 0;  // virtual clock
std::chrono::steady_clock::time_point g_host_base;
KernTick g_ticks = 0;

KernAlarm* g_alarms = nullptr;  // enabled alarms and thread time-outs by (trigger, order)
uint64_t g_alarm_order = 0;

KernEvent* g_events = nullptr;  // armed device events by (when, order)
uint64_t g_event_order = 0;
uint32_t g_busy_events = 0;  // armed events with keeps_busy
bool g_in_device = false;    // an event or injected call is running

bool g_in_run = false;
KernCounts g_run_limit = kNever;  // a fiber returns to the driver at this time (deadline + 1)
KernCounts g_wake_at = kNever;    // min(next event, run limit): the time check of the fast path

// Injection block: shared with outside host threads. A stop request may come
// from a signal handler, so it only stores lock-free atomics and writes the
// wake-up eventfd (both async-signal-safe); the queue itself takes a mutex.
std::mutex g_inj_mu;
std::vector<std::pair<void (*)(uintptr_t), uintptr_t>> g_inj;  // guarded by g_inj_mu
std::atomic<bool> g_ext{false};   // injections queued or a stop requested: the one-load check
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "stop requests must be signal-safe");
// Wakes a host-clock driver asleep in HostWait (counter: stays readable until drained).
const int g_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

bool g_trace = false;
uint64_t g_trace_hash = 0;
uint64_t g_trace_count = 0;
constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

KernFatalHandler g_fatal = &DefaultFatal;

/// Small helpers ///

[[noreturn]] void Fatal(KernFatalCode code, const char* what) {
  g_fatal(code, what);
  Panic("the kernel fatal handler returned");
}

KernCounts HostCounts() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_host_base);
  // 1.024 counts per microsecond: counts = ns * 128 / 125000.
  return static_cast<KernCounts>(static_cast<unsigned __int128>(ns.count()) * 128 / 125000);
}

inline KernCounts Now() { return g_mode == KERN_CLOCK_VIRTUAL ? g_now : HostCounts(); }

inline void TraceRec(uint32_t kind, uint64_t a, uint64_t b) {
  if (!g_trace) return;
  ++g_trace_count;
  uint64_t h = g_trace_hash;
  const uint64_t words[3] = {kind, a, b};
  for (uint64_t w : words) {
    for (int i = 0; i < 8; ++i) {
      h ^= (w >> (8 * i)) & 0xFF;
      h *= kFnvPrime;
    }
  }
  g_trace_hash = h;
}

inline void SetLevel(uint32_t level) {
  g_level = level > kLevelMax ? kLevelMax : level;
  g_allow = g_level >= kLevelMax ? 0 : (kVectorBits << g_level) & kVectorBits;
}

inline void RecalcIrq() { g_irq_ready = g_pending & g_enabled & g_attached_bits; }

inline void UpdateWakeAt() {
  const KernCounts ev = g_events != nullptr ? g_events->when : kNever;
  g_wake_at = ev < g_run_limit ? ev : g_run_limit;
}

inline KernThread* SelfThread() { return g_cur->thread != nullptr ? g_cur->thread : &g_init; }
inline uint32_t SelfId() { return g_cur->thread != nullptr ? g_cur->thread->id : 0; }
inline bool OnFiberThread() { return g_cur != &g_driver && g_ctx == KERN_CTX_THREAD; }

KernThread* Checked(const KernThread* t) {
  if (t == nullptr || t->magic != kMagic) Panic("not a live thread record");
  return const_cast<KernThread*>(t);
}

void CheckPriority(int priority) {
  if (priority < 0 || priority >= KERN_PRIORITIES) Fatal(KERN_FATAL_BAD_PRIORITY, "thread priority out of 0..31");
}

void CheckVector(uint32_t vector) {
  if (vector == 0 || vector >= KERN_VECTORS) Fatal(KERN_FATAL_BAD_VECTOR, "interrupt vector out of 1..31");
}

// A call that is about to block: only a thread with the scheduler unlocked may.
void CheckMayBlock() {
  switch (g_ctx) {
    case KERN_CTX_ISR:
      Fatal(KERN_FATAL_BLOCK_IN_ISR, "blocking call in ISR context");
    case KERN_CTX_DSR:
      Fatal(KERN_FATAL_BLOCK_IN_DSR, "blocking call in DSR or alarm context");
    case KERN_CTX_DRIVER:
      Fatal(KERN_FATAL_BLOCK_IN_DRIVER, "blocking call on the driver");
    case KERN_CTX_THREAD:
      break;
  }
  if (g_lock != 0) Fatal(KERN_FATAL_BLOCK_UNDER_LOCK, "wait would block with the scheduler lock held");
}

/// Ready queues ///

void ReadyLink(KernThread* t, bool at_head) {
  const int p = t->priority;
  t->in_ready = true;
  if (at_head) {
    t->ready_prev = nullptr;
    t->ready_next = g_ready_head[p];
    if (t->ready_next != nullptr) t->ready_next->ready_prev = t; else g_ready_tail[p] = t;
    g_ready_head[p] = t;
  } else {
    t->ready_next = nullptr;
    t->ready_prev = g_ready_tail[p];
    if (t->ready_prev != nullptr) t->ready_prev->ready_next = t; else g_ready_head[p] = t;
    g_ready_tail[p] = t;
  }
  g_ready_bits |= 1u << p;
}

void ReadyUnlink(KernThread* t) {
  const int p = t->priority;
  if (t->ready_prev != nullptr) t->ready_prev->ready_next = t->ready_next; else g_ready_head[p] = t->ready_next;
  if (t->ready_next != nullptr) t->ready_next->ready_prev = t->ready_prev; else g_ready_tail[p] = t->ready_prev;
  if (g_ready_head[p] == nullptr) g_ready_bits &= ~(1u << p);
  t->ready_next = t->ready_prev = nullptr;
  t->in_ready = false;
}

// Puts t in or out of the ready queues after a state change; a thread that
// becomes ready goes behind its equals.
void UpdateReady(KernThread* t) {
  const bool want = !t->exited && t->suspend_count == 0 && !t->blocked && t->fiber != nullptr;
  if (want == t->in_ready) return;
  if (want) ReadyLink(t, false); else ReadyUnlink(t);
}

inline KernThread* HighestReady() {
  if (g_ready_bits == 0) return nullptr;
  return g_ready_head[__builtin_ctz(g_ready_bits)];
}

/// Wait queues: by priority, FIFO among equals ///

void WaitLink(KernWaitQueue* q, KernThread* t) {
  KernThread* after = q->tail;
  while (after != nullptr && after->priority > t->priority) after = after->wait_prev;
  t->wait_queue = q;
  t->wait_prev = after;
  t->wait_next = after != nullptr ? after->wait_next : q->head;
  if (t->wait_next != nullptr) t->wait_next->wait_prev = t; else q->tail = t;
  if (after != nullptr) after->wait_next = t; else q->head = t;
}

void WaitUnlink(KernThread* t) {
  KernWaitQueue* q = t->wait_queue;
  if (t->wait_prev != nullptr) t->wait_prev->wait_next = t->wait_next; else q->head = t->wait_next;
  if (t->wait_next != nullptr) t->wait_next->wait_prev = t->wait_prev; else q->tail = t->wait_prev;
  t->wait_next = t->wait_prev = nullptr;
  t->wait_queue = nullptr;
}

/// Alarm list ///

inline bool AlarmBefore(const KernAlarm* a, const KernAlarm* b) {
  return a->trigger < b->trigger || (a->trigger == b->trigger && a->order < b->order);
}

void AlarmLink(KernAlarm* a) {
  KernAlarm** pp = &g_alarms;
  while (*pp != nullptr && !AlarmBefore(a, *pp)) pp = &(*pp)->next;
  a->next = *pp;
  *pp = a;
}

// Tolerates an alarm that is not linked (storage left over from before kern_Init).
void AlarmUnlink(KernAlarm* a) {
  for (KernAlarm** pp = &g_alarms; *pp != nullptr; pp = &(*pp)->next) {
    if (*pp == a) {
      *pp = a->next;
      break;
    }
  }
  a->next = nullptr;
}

void AlarmArm(KernAlarm* a) {
  a->order = ++g_alarm_order;
  a->enabled = true;
  AlarmLink(a);
}

/// Event list ///

void EventLink(KernEvent* ev) {
  KernEvent** pp = &g_events;
  while (*pp != nullptr && ((*pp)->when < ev->when || ((*pp)->when == ev->when && (*pp)->order < ev->order))) {
    pp = &(*pp)->next;
  }
  ev->next = *pp;
  *pp = ev;
}

void EventUnlink(KernEvent* ev) {
  for (KernEvent** pp = &g_events; *pp != nullptr; pp = &(*pp)->next) {
    if (*pp == ev) {
      *pp = ev->next;
      if (ev->keeps_busy) --g_busy_events;
      break;
    }
  }
  ev->next = nullptr;
  ev->armed = false;
}

/// Fibers ///

#ifdef KERN_ASAN
inline void AsanStart(void** fake, const void* bottom, size_t size) { __sanitizer_start_switch_fiber(fake, bottom, size); }
inline void AsanFinish(void* fake, const void** bottom, size_t* size) {
  __sanitizer_finish_switch_fiber(fake, bottom, size);
}
#else
inline void AsanStart(void**, const void*, size_t) {}
inline void AsanFinish(void*, const void**, size_t*) {}
#endif

void FiberListAdd(KernFiber** list, KernFiber* f) {
  f->prev = nullptr;
  f->next = *list;
  if (*list != nullptr) (*list)->prev = f;
  *list = f;
}

void FiberListRemove(KernFiber** list, KernFiber* f) {
  if (f->prev != nullptr) f->prev->next = f->next; else *list = f->next;
  if (f->next != nullptr) f->next->prev = f->prev;
  f->next = f->prev = nullptr;
}

// Stacks of released fibers stay mapped for the next fiber of the same size:
// a new mapping faults in each page it touches and an unmapping flushes the
// TLB, which, with a boot per test and a dozen threads per boot, costs more
// than many tests themselves.
struct CachedStack {
  unsigned char* map;
  size_t size;
};
constexpr int kStackCacheMax = 64;
CachedStack g_stack_cache[kStackCacheMax];
int g_stacks_cached = 0;

unsigned char* CachedStackTake(size_t size) {
  for (int i = 0; i < g_stacks_cached; i++) {
    if (g_stack_cache[i].size == size) {
      unsigned char* map = g_stack_cache[i].map;
      g_stack_cache[i] = g_stack_cache[--g_stacks_cached];
      return map;
    }
  }
  return nullptr;
}

void UntouchedGuardDrop(KernFiber* f);

void FiberRelease(KernFiber* f) {
  UntouchedGuardDrop(f);
#ifdef KERN_ASAN
  // Frames abandoned on the stack leave poisoned shadow behind; clear it so
  // that the next fiber on this stack starts clean.
  __asan_unpoison_memory_region(reinterpret_cast<void*>(f->area), f->area_size);
#endif
  if (g_stacks_cached < kStackCacheMax)
    g_stack_cache[g_stacks_cached++] = {f->map, f->map_size};
  else
    munmap(f->map, f->map_size);
  delete f;
}

void FreeGraveyard() {
  KernFiber* f = g_grave;
  while (f != nullptr) {
    KernFiber* next = f->next;
    if (f != g_cur) {
      FiberListRemove(&g_grave, f);
      FiberRelease(f);
    }
    f = next;
  }
}

// Runs first on a new fiber.
[[noreturn]] void FiberMain(KernFiber* f);

void InitFiberContext(KernFiber* f) {
#ifdef KERN_UCONTEXT
  if (getcontext(&f->uc) != 0) Panic("getcontext failed");
  f->uc.uc_stack.ss_sp = reinterpret_cast<void*>(f->area);
  f->uc.uc_stack.ss_size = f->area_size;
  f->uc.uc_link = nullptr;
  const auto p = reinterpret_cast<uintptr_t>(f);
  using Entry = void (*)();
  auto trampoline = +[](unsigned hi, unsigned lo) {
    FiberMain(reinterpret_cast<KernFiber*>((static_cast<uintptr_t>(hi) << 32) | lo));
  };
  makecontext(&f->uc, reinterpret_cast<Entry>(trampoline), 2, static_cast<unsigned>(uint64_t{p} >> 32),
              static_cast<unsigned>(p & 0xFFFFFFFFu));
#else
  // The frame kern_CtxSwitch pops: r15 r14 r13 r12 rbx rbp, then the return
  // address, which lands in kern_CtxStart with rsp 16-byte aligned.
  auto* sp = reinterpret_cast<uint64_t*>((f->area + f->area_size) & ~uintptr_t{15});
  *--sp = reinterpret_cast<uint64_t>(&kern_CtxStart);
  *--sp = 0;                                          // rbp
  *--sp = 0;                                          // rbx
  *--sp = reinterpret_cast<uint64_t>(f);              // r12: argument
  *--sp = reinterpret_cast<uint64_t>(&FiberMain);     // r13: function
  *--sp = 0;                                          // r14
  *--sp = 0;                                          // r15
  f->sp = sp;
#endif
}

KernFiber* FiberNew(size_t fw_stack_size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (fw_stack_size > (SIZE_MAX / 16)) Panic("thread stack size out of range");
  size_t want = std::max(fw_stack_size * 8, kMinStack);
  want = (want + page - 1) / page * page;
  void* map = CachedStackTake(want + page);
  if (map == nullptr) {
    map = mmap(nullptr, want + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) Panic("cannot map a thread stack");
    if (mprotect(map, page, PROT_NONE) != 0) Panic("cannot protect a stack guard page");
  }
  auto* f = new KernFiber;
  f->map = static_cast<unsigned char*>(map);
  f->map_size = want + page;
  f->area = reinterpret_cast<uintptr_t>(map) + page;
  f->area_size = want;
  f->untouched = want;  // an upper bound: the first look finds the lowest page in use
  f->asan_bottom = reinterpret_cast<const void*>(f->area);
  f->asan_size = want;
  f->ctx = KERN_CTX_THREAD;
  f->level = 0;
  InitFiberContext(f);
  FiberListAdd(&g_fibers, f);
  return f;
}

inline uint32_t FiberId(const KernFiber* f) { return f->thread != nullptr ? f->thread->id : 0; }

// The resumed side of every switch.
inline void AfterSwitchIn(void* fake) {
  const void* bottom = nullptr;
  size_t size = 0;
  AsanFinish(fake, &bottom, &size);
  // The driver's stack bounds are learnt here: the driver is always left
  // before anybody switches back to it.
  if (g_prev == &g_driver) {
    g_driver.asan_bottom = bottom;
    g_driver.asan_size = size;
  }
  if (g_grave != nullptr) FreeGraveyard();
}

// Leaves the current fiber for `to`. A dying fiber (exit, abandon) is never
// resumed, so AddressSanitizer may drop its fake stack.
void SwitchTo(KernFiber* to, bool dying = false) {
  KernFiber* from = g_cur;
  if (to == from) return;
  from->ctx = g_ctx;
  from->level = g_level;
  TraceRec(kTraceSwitch, (uint64_t{FiberId(from)} << 32) | FiberId(to), Now());
  ++g_switches;
  g_prev = from;
  g_cur = to;
  ++to->runs;
  g_ctx = to->ctx;
  SetLevel(to->level);
  AsanStart(dying ? nullptr : &from->asan_fake, to->asan_bottom, to->asan_size);
#ifdef KERN_UCONTEXT
  swapcontext(&from->uc, &to->uc);
#else
  kern_CtxSwitch(&from->sp, to->sp);
#endif
  AfterSwitchIn(from->asan_fake);
}

void FiberMain(KernFiber* f) {
  AfterSwitchIn(nullptr);
  KernThread* t = f->thread;
  t->entry(t->arg);
  kern_ThreadExit();
}

// Abandons the current fiber for the driver (halt): nothing resumes it.
[[noreturn]] void AbandonToDriver() {
  g_lock = 0;
  g_in_device = false;
  SwitchTo(&g_driver, true);
  Panic("an abandoned fiber was resumed");
}

/// Scheduling ///

// Picks who runs next from a thread with the lock at 0: the current thread if
// it is still the best, the best ready thread, or the driver (nothing ready,
// run deadline reached, stop requested).
[[noreturn]] void ExitCurrent();

void Reschedule() {
  if (g_halted) AbandonToDriver();
  KernThread* cur = g_cur->thread;
  // The thread was deleted under its own stack (by an alarm or DSR that ran
  // on it): its code never runs again, even with nothing else ready.
  if (cur == nullptr) ExitCurrent();
  const bool cur_ready = cur != nullptr && cur->in_ready;
  if (g_stop.load(std::memory_order_relaxed) || Now() >= g_run_limit) {
    if (cur_ready && g_level >= kLevelMax) g_masked = cur;
    SwitchTo(&g_driver);
    return;
  }
  if (cur_ready && g_level >= kLevelMax) return;  // nothing else runs at level 15
  KernThread* best = HighestReady();
  if (best == cur) return;
  SwitchTo(best != nullptr ? best->fiber : &g_driver);
}

inline void MaybeReschedule() {
  if (OnFiberThread() && g_lock == 0) Reschedule();
}

// The calling thread gives up the processor for good (exit, kill, delete).
[[noreturn]] void ExitCurrent() {
  g_lock = 0;
  if (g_halted) AbandonToDriver();
  KernThread* best = nullptr;
  if (!g_stop.load(std::memory_order_relaxed) && Now() < g_run_limit) best = HighestReady();
  SwitchTo(best != nullptr ? best->fiber : &g_driver, true);
  Panic("an exited thread was resumed");
}

/// Context scopes ///

// ISR-like context around an ISR, event or injected call; restored also when
// a fatal handler throws through it on the driver.
struct IsrScope {
  KernExecContext ctx;
  uint32_t level;
  IsrScope() : ctx(g_ctx), level(g_level) {
    g_ctx = KERN_CTX_ISR;
    SetLevel(kLevelMax);
  }
  ~IsrScope() {
    g_ctx = ctx;
    SetLevel(level);
  }
  IsrScope(const IsrScope&) = delete;
  IsrScope& operator=(const IsrScope&) = delete;
};

struct DeviceScope {
  IsrScope isr;
  DeviceScope() { g_in_device = true; }
  ~DeviceScope() { g_in_device = false; }
  DeviceScope(const DeviceScope&) = delete;
  DeviceScope& operator=(const DeviceScope&) = delete;
};

// DSR context: the lock count is exactly 1 inside.
struct DsrScope {
  KernExecContext ctx;
  DsrScope() : ctx(g_ctx) {
    g_ctx = KERN_CTX_DSR;
    g_lock = 1;
  }
  ~DsrScope() {
    g_ctx = ctx;
    g_lock = 0;
  }
  DsrScope(const DsrScope&) = delete;
  DsrScope& operator=(const DsrScope&) = delete;
};

/// Interrupt delivery ///

void QueueDsr(KernInterrupt* intr) {
  ++intr->dsr_count;
  if (intr->dsr_queued) return;
  intr->dsr_queued = true;
  intr->dsr_next = nullptr;
  if (g_dsr_tail != nullptr) g_dsr_tail->dsr_next = intr; else g_dsr_head = intr;
  g_dsr_tail = intr;
}

// Takes every pending interrupt the level and the mask let through, highest
// vector first.
void TakeIsrs() {
  uint32_t ready;
  while (!g_halted && (ready = g_irq_ready & g_allow) != 0) {
    const uint32_t v = 31 - static_cast<uint32_t>(__builtin_clz(ready));
    g_pending &= ~(1u << v);
    RecalcIrq();
    KernInterrupt* intr = g_attached[v];
    TraceRec(kTraceIsr, v, Now());
    uint32_t r;
    {
      IsrScope scope;
      r = intr->isr != nullptr ? intr->isr(v, intr->data) : KERN_ISR_HANDLED;
    }
    if ((r & KERN_ISR_CALL_DSR) != 0) QueueDsr(intr);
  }
}

// Most delivery points find nothing pending: the check stays inline.
inline void DeliverIsrs() {
  if ((g_irq_ready & g_allow) != 0 && g_ctx != KERN_CTX_ISR) TakeIsrs();
}

inline bool MayRunDsrs() {
  return g_dsr_head != nullptr && g_lock == 0 && g_level < kLevelMax &&
         (g_ctx == KERN_CTX_THREAD || g_ctx == KERN_CTX_DRIVER);
}

// Runs the posted DSRs in FIFO order (call only when MayRunDsrs()).
void RunDsrs() {
  DsrScope scope;
  while (KernInterrupt* intr = g_dsr_head) {
    g_dsr_head = intr->dsr_next;
    if (g_dsr_head == nullptr) g_dsr_tail = nullptr;
    intr->dsr_next = nullptr;
    intr->dsr_queued = false;
    const uint32_t count = intr->dsr_count;
    intr->dsr_count = 0;
    TraceRec(kTraceDsr, intr->vector, count);
    if (intr->dsr != nullptr) intr->dsr(intr->vector, count, intr->data);
    if (g_halted) break;
  }
}

void DrainInjections() {
  std::vector<std::pair<void (*)(uintptr_t), uintptr_t>> batch;
  {
    std::lock_guard<std::mutex> lk(g_inj_mu);
    batch.swap(g_inj);
    // Clear, then look at the stop flag: a request racing with this keeps
    // the flag up (sequentially consistent on both sides).
    g_ext.store(false);
    if (g_stop.load()) g_ext.store(true);
  }
  for (const auto& [fn, arg] : batch) {
    {
      DeviceScope scope;
      fn(arg);
    }
    DeliverIsrs();
    if (g_halted) return;
  }
}

// A periodic line's underflow, the event taken off the list: the line set and
// the event re-armed at its first underflow after now.
void PeriodicUnderflow(KernEvent* ev) {
  const KernCounts late = Now() - ev->when;
  ev->when += late < ev->period ? ev->period : (late / ev->period + 1) * ev->period;
  ev->armed = true;
  ev->order = ++g_event_order;
  EventLink(ev);
  UpdateWakeAt();
  g_pending |= 1u << ev->vector;
  RecalcIrq();
}

void FireDueEvents() {
  while (g_events != nullptr && g_events->when <= Now()) {
    KernEvent* ev = g_events;
    g_events = ev->next;
    ev->next = nullptr;
    if (ev->period != 0) {
      PeriodicUnderflow(ev);
      DeliverIsrs();
      if (g_halted && g_cur != &g_driver) return;
      continue;
    }
    ev->armed = false;
    if (ev->keeps_busy) --g_busy_events;
    UpdateWakeAt();
    {
      DeviceScope scope;
      ev->fn(ev, ev->ctx);
    }
    DeliverIsrs();
    if (g_halted && g_cur != &g_driver) return;  // the fiber is about to be abandoned
  }
}

// Everything a delivery point may have to do: injected calls, due device
// events (each followed by the interrupts it raised), ISRs, DSRs, and then the
// scheduler when a thread reached the point.
void DeliverSlow() {
  if (g_halted) {
    if (g_cur != &g_driver) AbandonToDriver();
    // The firmware is stopped, the device models are not: a loop that the
    // driver runs after a halt (a fatal path waiting for the watchdog) still
    // sees their events, instead of spinning for ever.
    if (!g_in_device) FireDueEvents();
    return;
  }
  if (!g_in_device) {
    if (g_ext.load(std::memory_order_relaxed)) DrainInjections();
    FireDueEvents();
  }
  DeliverIsrs();
  if (MayRunDsrs()) RunDsrs();
  if (OnFiberThread() && g_lock == 0) Reschedule();
  if (g_halted && g_cur != &g_driver) AbandonToDriver();
}

inline bool WorkPending() {
  return g_ext.load(std::memory_order_relaxed) || g_halted || (g_irq_ready & g_allow) != 0 ||
         (g_dsr_head != nullptr && g_lock == 0) || (g_wake_at != kNever && Now() >= g_wake_at);
}

inline void Deliver() {
  if (__builtin_expect(WorkPending(), 0)) DeliverSlow();
}

/// Waiting and waking ///

// Ends t's wait with a result: off its queue and time-out, ready unless
// suspended.
void Unblock(KernThread* t, uint32_t result) {
  if (t->wait_queue != nullptr) WaitUnlink(t);
  if (t->timeout.enabled) {
    AlarmUnlink(&t->timeout);
    t->timeout.enabled = false;
  }
  t->blocked = false;
  t->wait_kind = KERN_WAIT_NONE;
  t->wait_obj = nullptr;
  t->wait_result = result;
  UpdateReady(t);
}

void TimeoutFired(KernAlarm*, uintptr_t data) {
  auto* t = reinterpret_cast<KernThread*>(data);
  if (t->blocked) Unblock(t, 0);
}

void RecomputePriority(KernThread* t);

// Blocks the calling thread (checked by the caller) on q, or on nothing for a
// delay, until woken or until the counter reaches abs_tick (kNever: no
// time-out). Returns the wake result.
uint32_t BlockCurrent(KernWaitQueue* q, KernWaitKind kind, void* obj, KernTick abs_tick) {
  KernThread* t = g_cur->thread;
  t->blocked = true;
  t->wait_kind = kind;
  t->wait_obj = obj;
  t->wait_result = 0;
  if (q != nullptr) WaitLink(q, t);
  if (abs_tick != kNever) {
    t->timeout.trigger = abs_tick;
    t->timeout.interval = 0;
    AlarmArm(&t->timeout);
  }
  UpdateReady(t);
  if (kind == KERN_WAIT_MUTEX) RecomputePriority(static_cast<KernMutex*>(obj)->owner);
  Reschedule();
  return t->wait_result;
}

/// Priority inheritance ///

void SetEffectivePriority(KernThread* t, int p) {
  if (t->in_ready) {
    ReadyUnlink(t);
    t->priority = p;
    ReadyLink(t, t->fiber == g_cur);  // the running thread keeps the processor
  } else {
    t->priority = p;
  }
  if (t->wait_queue != nullptr) {
    KernWaitQueue* q = t->wait_queue;
    WaitUnlink(t);
    WaitLink(q, t);
  }
}

// t's priority = its base raised to the most urgent waiter of any mutex it
// holds; a change travels along the chain of mutex owners.
void RecomputePriority(KernThread* t) {
  for (uint32_t depth = 0; t != nullptr && t != &g_init && depth <= KERN_MAX_THREADS; ++depth) {
    int p = t->base_priority;
    for (KernMutex* m = t->held; m != nullptr; m = m->held_next) {
      if (m->waiters.head != nullptr && m->waiters.head->priority < p) p = m->waiters.head->priority;
    }
    if (p == t->priority) return;
    SetEffectivePriority(t, p);
    if (t->wait_kind != KERN_WAIT_MUTEX) return;
    t = static_cast<KernMutex*>(t->wait_obj)->owner;
  }
}

void TakeMutex(KernMutex* m, KernThread* t) {
  m->owner = t;
  m->held_next = t->held;
  t->held = m;
}

void DropHeld(KernThread* t, KernMutex* m) {
  for (KernMutex** pp = &t->held; *pp != nullptr; pp = &(*pp)->held_next) {
    if (*pp == m) {
      *pp = m->held_next;
      break;
    }
  }
  m->held_next = nullptr;
}

// Gives m from its owner to the most urgent waiter, or frees it.
void HandOver(KernMutex* m) {
  KernThread* old = m->owner;
  DropHeld(old, m);
  m->owner = nullptr;
  if (KernThread* w = m->waiters.head) {
    Unblock(w, 1);
    TakeMutex(m, w);
    RecomputePriority(w);
  }
  RecomputePriority(old);
}

// Ends any wait of t (kill/delete).
void CancelWait(KernThread* t) {
  if (!t->blocked) return;
  KernThread* owner = t->wait_kind == KERN_WAIT_MUTEX ? static_cast<KernMutex*>(t->wait_obj)->owner : nullptr;
  Unblock(t, 0);
  if (owner != nullptr) RecomputePriority(owner);
}

void KillRecord(KernThread* t) {
  if (t == g_masked) g_masked = nullptr;
  if (t->exited) return;
  t->exited = true;
  CancelWait(t);
  UpdateReady(t);
}

/// Host clock waits ///

void WakeDriverFd() {
  const uint64_t one = 1;
  const ssize_t n = write(g_wake_fd, &one, sizeof one);
  (void)n;  // a full counter is already a pending wake-up
}

// Sleeps until the host clock reaches `until` (kNever: no limit), or an
// injection, stop request or kern_WakeDriver arrives.
void HostWait(KernCounts until) {
  if (g_wake_fd < 0) Panic("no wake-up eventfd");
  for (;;) {
    if (g_ext.load()) return;
    const KernCounts now = HostCounts();
    if (until != kNever && now >= until) return;
    timespec ts{};
    timespec* timeout = nullptr;
    if (until != kNever) {
      const auto ns = static_cast<unsigned __int128>(until - now) * 125000 / 128 + 1;
      const auto capped = ns < 3600ull * 1000000000ull ? static_cast<uint64_t>(ns) : 3600ull * 1000000000ull;
      ts.tv_sec = static_cast<time_t>(capped / 1000000000ull);
      ts.tv_nsec = static_cast<long>(capped % 1000000000ull);
      timeout = &ts;
    }
    pollfd pfd{g_wake_fd, POLLIN, 0};
    const int r = ppoll(&pfd, 1, timeout, nullptr);
    if (r > 0) {
      uint64_t drained = 0;
      const ssize_t n = read(g_wake_fd, &drained, sizeof drained);
      (void)n;
      return;  // woken: the caller looks again
    }
    if (r < 0 && errno != EINTR) Panic("ppoll on the wake-up eventfd failed");
  }
}

/// Busy wait under the lock ///

// Nothing else may run: interrupts are taken (ISRs, events) and the clock
// advances, DSRs and threads wait for the unlock.
void BusyWait(KernTick ticks) {
  const KernCounts start = Now();
  const KernCounts span = ticks > kNever / KERN_COUNTS_PER_TICK ? kNever : ticks * KERN_COUNTS_PER_TICK;
  const KernCounts end = span > kNever - start ? kNever : start + span;
  for (;;) {
    DeliverSlow();
    const KernCounts now = Now();
    if (now >= end) return;
    KernCounts next = g_events != nullptr ? g_events->when : kNever;
    if (next > end) next = end;
    if (g_mode == KERN_CLOCK_VIRTUAL) {
      if (next > g_now) g_now = next;
    } else {
      HostWait(next);
    }
  }
}

/// Driver ///

bool Busy() { return g_alarms != nullptr || g_busy_events != 0; }

// Restores the driver's state when a Run ends, also by an exception from a
// handler on the driver.
struct RunScope {
  uint32_t level;
  uint32_t lock;
  explicit RunScope(KernCounts deadline) : level(g_level), lock(g_lock) {
    g_in_run = true;
    g_run_limit = deadline == kNever ? kNever : deadline + 1;
    UpdateWakeAt();
  }
  ~RunScope() {
    g_in_run = false;
    g_run_limit = kNever;
    UpdateWakeAt();
    g_ctx = KERN_CTX_DRIVER;
    SetLevel(level);
    g_lock = lock;
    g_in_device = false;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

// The driver's delivery when the clock has just moved to the underflow of a
// periodic line and nothing else is due or queued: what DeliverSlow would do
// (the line and its ISR, events that ISR made due, the DSRs) without its
// general passes. False, doing nothing, in any other case.
bool UnderflowAlone() {
  KernEvent* ev = g_events;
  if (ev == nullptr || ev->period == 0 || ev->when > g_now) return false;
  if ((ev->next != nullptr && ev->next->when <= g_now) || g_ext.load(std::memory_order_relaxed) || g_halted) {
    return false;
  }
  g_events = ev->next;
  ev->next = nullptr;
  PeriodicUnderflow(ev);
  DeliverIsrs();
  if (g_events != nullptr && g_events->when <= g_now) FireDueEvents();
  if ((g_irq_ready & g_allow) != 0) DeliverIsrs();
  if (MayRunDsrs()) RunDsrs();
  return true;
}

enum class IdleSkip { kNone, kSkipped, kCondition };

// Whether the next idle step may be a short one: the counter's line is the
// next device event, its underflow is alone at its time and within the
// deadline, no alarm comes due at the tick it brings, and nothing is ready,
// queued, pending or asked from outside.
bool ShortTickNext(const KernEvent* ev, KernCounts deadline) {
  if (ev != g_events || ev->when <= g_now || ev->when > deadline) return false;
  if (ev->next != nullptr && ev->next->when <= ev->when) return false;
  if (g_alarms != nullptr && g_alarms->trigger <= g_ticks + 1) return false;
  return g_irq_ready == 0 && g_dsr_head == nullptr && Busy() && !(g_started && g_ready_bits != 0) && !g_halted &&
         !g_ext.load(std::memory_order_relaxed);
}

// Idle underflows of the counter's line (its DSR kern_RtcTickDsr) at which no
// alarm comes due, each a short step: the underflow and the ISRs as
// UnderflowAlone takes them, then the DSR's whole work (one tick, no alarm,
// no running thread to rotate) without the DSR pass. Steps follow each other
// while the next one may be short; the predicate is asked between them, as
// the run's loop would (the loop asks after the last one). When the ISR left
// anything else (a line raised, an event due, an alarm armed, a halt) the
// step ends with the general delivery, as in UnderflowAlone.
IdleSkip ShortTicks(bool (*pred)(void*), void* ctx, KernCounts deadline) {
  KernEvent* ev = g_events;
  if (ev == nullptr || ev->period == 0 || g_lock != 0 || g_ctx != KERN_CTX_DRIVER || g_in_device) {
    return IdleSkip::kNone;
  }
  const uint32_t v = ev->vector;
  const uint32_t bit = 1u << v;
  KernInterrupt* intr = g_attached[v];
  if (intr == nullptr || intr->dsr != &kern_RtcTickDsr || (g_enabled & bit) == 0 || (g_allow & bit) == 0 ||
      !ShortTickNext(ev, deadline)) {
    return IdleSkip::kNone;
  }
  for (;;) {
    g_now = ev->when;
    g_events = ev->next;
    ev->next = nullptr;
    PeriodicUnderflow(ev);
    DeliverIsrs();
    const bool alone = g_dsr_head == intr && g_dsr_tail == intr && intr->dsr_count == 1 &&
                       (g_irq_ready & g_allow) == 0 && !g_halted && g_events->when > g_now &&
                       (g_alarms == nullptr || g_alarms->trigger > g_ticks + 1);
    if (!alone) {
      if (g_events != nullptr && g_events->when <= g_now) FireDueEvents();
      if ((g_irq_ready & g_allow) != 0) DeliverIsrs();
      if (MayRunDsrs()) RunDsrs();
      return IdleSkip::kSkipped;
    }
    g_dsr_head = g_dsr_tail = nullptr;
    intr->dsr_queued = false;
    intr->dsr_count = 0;
    TraceRec(kTraceDsr, v, 1);
    ++g_ticks;
    if (!ShortTickNext(ev, deadline)) return IdleSkip::kSkipped;
    if (pred != nullptr && pred(ctx)) return IdleSkip::kCondition;
  }
}

KernRunResult RunBody(bool (*pred)(void*), void* ctx, KernCounts deadline) {
  bool delivered = false;  // the clock's last step delivered its underflow already
  for (;;) {
    if (!delivered) DeliverSlow();  // injected calls queued before a stop request still run
    delivered = false;
    if (g_grave != nullptr) FreeGraveyard();
    if (g_halted) return KERN_RUN_HALTED;
    if (g_stop.load()) {
      std::lock_guard<std::mutex> lk(g_inj_mu);
      g_stop.store(false);
      g_ext.store(!g_inj.empty());
      return KERN_RUN_STOPPED;
    }
    if (pred != nullptr && pred(ctx)) return KERN_RUN_CONDITION;
    const KernCounts now = Now();
    if (g_started && g_lock == 0 && now <= deadline) {
      KernThread* best = HighestReady();
      if (g_masked != nullptr) {
        if (g_masked->in_ready) best = g_masked;
        g_masked = nullptr;
      }
      if (best != nullptr) {
        SwitchTo(best->fiber);
        continue;
      }
    }
    if (now >= deadline) return KERN_RUN_DEADLINE;
    KernCounts next = g_events != nullptr ? g_events->when : kNever;
    if (next > deadline) next = deadline;
    if (g_mode == KERN_CLOCK_VIRTUAL) {
      if (!Busy()) return KERN_RUN_QUIESCENT;
      if (next == kNever) Fatal(KERN_FATAL_DEADLOCK, "waits pending but no device event can ever advance the clock");
      // Idle ticks with nothing due: short steps to the last of them.
      const IdleSkip skip = ShortTicks(pred, ctx, deadline);
      if (skip == IdleSkip::kCondition) return KERN_RUN_CONDITION;
      if (skip == IdleSkip::kSkipped) {
        delivered = true;
        continue;
      }
      if (next > g_now) g_now = next;
      // An idle tick: one step from this underflow to the next.
      delivered = UnderflowAlone();
    } else {
      HostWait(next);
    }
  }
}

KernRunResult RunLoop(bool (*pred)(void*), void* ctx, KernCounts deadline) {
  if (g_halted) return KERN_RUN_HALTED;
  if (g_cur != &g_driver || g_ctx != KERN_CTX_DRIVER || g_in_run) {
    Panic("kern_Run* is for the driver only, outside interrupt context and not nested");
  }
  RunScope scope(deadline);
  try {
    return RunBody(pred, ctx, deadline);
  } catch (const HaltUnwind&) {
    return KERN_RUN_HALTED;
  }
}

void ResetInitThread() {
  g_init = KernThread{};
  g_init.magic = kMagic;
  g_init.id = 0;
  g_init.base_priority = kInitPriority;
  g_init.priority = kInitPriority;
  g_init.name = "init";
}

// Static construction of the init record, so that calls before kern_Init see
// a sane pseudo-thread.
[[maybe_unused]] const bool g_init_ready = (ResetInitThread(), true);

}  // namespace

/// Threads ///

KernThread* kern_ThreadCreate(KernThreadObj* obj, int priority, KernThreadEntry entry, uintptr_t arg,
                              const char* name, void* stack_base, size_t stack_size) {
  Deliver();
  CheckPriority(priority);
  if (obj == nullptr || entry == nullptr) Panic("kern_ThreadCreate without storage or entry");
  if (g_live >= KERN_MAX_THREADS) Fatal(KERN_FATAL_OUT_OF_THREADS, "too many threads");
  auto* t = new (obj->storage) KernThread{};
  t->magic = kMagic;
  t->id = ++g_next_id;
  t->base_priority = priority;
  t->priority = priority;
  t->entry = entry;
  t->arg = arg;
  t->name = name != nullptr ? name : "";
  t->fw_stack_base = stack_base;
  t->fw_stack_size = stack_size;
  t->suspend_count = 1;
  t->timeout.fn = &TimeoutFired;
  t->timeout.data = reinterpret_cast<uintptr_t>(t);
  t->timeout.created = true;
  t->fiber = FiberNew(stack_size);
  t->fiber->thread = t;
  t->all_prev = g_all_tail;
  if (g_all_tail != nullptr) g_all_tail->all_next = t; else g_all_head = t;
  g_all_tail = t;
  ++g_live;
  Deliver();
  return t;
}

void kern_ThreadResume(KernThread* t) {
  Deliver();
  t = Checked(t);
  if (t != &g_init && !t->exited && t->suspend_count > 0) {
    --t->suspend_count;
    UpdateReady(t);
    MaybeReschedule();
  }
  Deliver();
}

void kern_ThreadSuspend(KernThread* t) {
  Deliver();
  t = Checked(t);
  if (t != &g_init && !t->exited) {
    ++t->suspend_count;
    UpdateReady(t);
    MaybeReschedule();  // self under the lock: at the unlock to 0
  }
  Deliver();
}

void kern_ThreadKill(KernThread* t) {
  Deliver();
  t = Checked(t);
  if (t == &g_init) return;
  KillRecord(t);
  if (t->fiber == g_cur && g_ctx == KERN_CTX_THREAD) ExitCurrent();
  Deliver();
}

void kern_ThreadDelete(KernThread* t) {
  Deliver();
  t = Checked(t);
  if (t == &g_init) return;
  const bool self = t->fiber == g_cur && g_ctx == KERN_CTX_THREAD;
  KillRecord(t);
  // The record goes away: no mutex may keep pointing at it.
  while (t->held != nullptr) HandOver(t->held);
  if (t->all_prev != nullptr) t->all_prev->all_next = t->all_next; else g_all_head = t->all_next;
  if (t->all_next != nullptr) t->all_next->all_prev = t->all_prev; else g_all_tail = t->all_prev;
  --g_live;
  KernFiber* f = t->fiber;
  t->fiber = nullptr;
  t->magic = 0;
  f->thread = nullptr;
  FiberListRemove(&g_fibers, f);
  if (f == g_cur) {
    // Deleting the thread whose stack is in use (itself, or from an alarm on
    // its stack): free the stack once we are off it.
    FiberListAdd(&g_grave, f);
  } else {
    FiberRelease(f);
  }
  if (self) ExitCurrent();
  MaybeReschedule();
  Deliver();
}

void kern_ThreadExit() {
  Deliver();
  if (g_ctx != KERN_CTX_THREAD) CheckMayBlock();  // reports the context
  if (g_cur->thread != nullptr) KillRecord(g_cur->thread);  // none: deleted under its stack
  ExitCurrent();
}

void kern_ThreadDelay(KernTick ticks) {
  Deliver();
  if (ticks == 0) return;
  if (g_ctx == KERN_CTX_ISR) Fatal(KERN_FATAL_BLOCK_IN_ISR, "delay in ISR context");
  if (g_ctx == KERN_CTX_DSR) Fatal(KERN_FATAL_BLOCK_IN_DSR, "delay in DSR or alarm context");
  if (g_lock != 0) {
    BusyWait(ticks);
  } else {
    if (g_ctx == KERN_CTX_DRIVER) Fatal(KERN_FATAL_BLOCK_IN_DRIVER, "delay on the driver");
    const KernTick until = ticks > kNever - 1 - g_ticks ? kNever - 1 : g_ticks + ticks;
    BlockCurrent(nullptr, KERN_WAIT_DELAY, nullptr, until);
  }
  Deliver();
}

void kern_ThreadYield() {
  Deliver();
  KernThread* t = g_cur->thread;
  if (t != nullptr && g_ctx == KERN_CTX_THREAD && t->in_ready) {
    ReadyUnlink(t);
    ReadyLink(t, false);
    MaybeReschedule();  // under the lock: at the unlock to 0
  }
  Deliver();
}

KernThread* kern_ThreadSelf() { return SelfThread(); }
bool kern_ThreadIsInit(const KernThread* t) { return t == &g_init; }
uintptr_t kern_ThreadEntryArg(const KernThread* t) { return Checked(t)->arg; }
const char* kern_ThreadName(const KernThread* t) { return Checked(t)->name; }
int kern_ThreadPriority(const KernThread* t) { return Checked(t)->priority; }

void kern_ThreadSetPriority(KernThread* t, int priority) {
  Deliver();
  t = Checked(t);
  CheckPriority(priority);
  if (t != &g_init) {
    t->base_priority = priority;
    RecomputePriority(t);
    MaybeReschedule();
  }
  Deliver();
}

KernThreadState kern_ThreadState(const KernThread* t) {
  t = Checked(t);
  if (t->exited) return KERN_THREAD_EXITED;
  if (t->suspend_count > 0) return KERN_THREAD_SUSPENDED;
  if (t->blocked) return KERN_THREAD_BLOCKED;
  return KERN_THREAD_READY;
}

uint32_t kern_ThreadSuspendCount(const KernThread* t) { return Checked(t)->suspend_count; }
uint32_t kern_ThreadId(const KernThread* t) { return Checked(t)->id; }

KernThread* kern_ThreadNext(const KernThread* prev) {
  if (prev == nullptr) return g_all_head;
  if (prev == &g_init) return nullptr;
  return Checked(prev)->all_next;
}

void kern_ThreadStackArea(const KernThread* t, uintptr_t* base, size_t* size) {
  t = Checked(t);
  const KernFiber* f = t->fiber;
  if (base != nullptr) *base = f != nullptr ? f->area : 0;
  if (size != nullptr) *size = f != nullptr ? f->area_size : 0;
}

namespace {

// The pages below a thread's lowest backed stack page are kept inaccessible
// once looked up: the first touch of one faults, the handler opens the
// pages again and drops the guard, and only then does the next look read the
// page table. A thread that runs without growing its stack keeps its bound
// at no cost. Faults anywhere else go to the handler that was there before.
struct UntouchedGuard {
  uintptr_t lo;
  uintptr_t hi;
  KernFiber* fiber;  // null while the slot is free
};
constexpr int kUntouchedGuards = 128;
UntouchedGuard g_untouched_guards[kUntouchedGuards];
struct sigaction g_prior_segv;

// The host stack pointer of the interrupted code; 0 where not known.
uintptr_t InterruptedSp(const void* uc) {
#if defined(__x86_64__) && defined(REG_RSP)
  return static_cast<uintptr_t>(static_cast<const ucontext_t*>(uc)->uc_mcontext.gregs[REG_RSP]);
#else
  (void)uc;
  return 0;
#endif
}

void UntouchedGuardOpen(UntouchedGuard& g) {
  mprotect(reinterpret_cast<void*>(g.lo), g.hi - g.lo, PROT_READ | PROT_WRITE);
  g.fiber->guard = -1;
  g.fiber = nullptr;
}

void UntouchedGuardFault(int sig, siginfo_t* info, void* uc) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (UntouchedGuard& g : g_untouched_guards) {
    if (g.fiber != nullptr && at >= g.lo && at < g.hi) {
      UntouchedGuardOpen(g);
      return;  // the access is made again, now on an open page
    }
  }
  // A signal whose handler runs on the interrupted stack, taken with the
  // stack pointer just above a guard, cannot have its frame written there:
  // the host raises this fault instead, with no address. The guard below
  // that stack is opened; the signal itself is lost (handlers of signals
  // that matter run on the alternate stack).
  if (info->si_code == SI_KERNEL) {
    const uintptr_t sp = InterruptedSp(uc);
    constexpr uintptr_t kSignalFrame = 64 * 1024;
    for (UntouchedGuard& g : g_untouched_guards) {
      if (g.fiber != nullptr && sp >= g.lo && sp < g.hi + kSignalFrame) {
        UntouchedGuardOpen(g);
        return;
      }
    }
  }
  if ((g_prior_segv.sa_flags & SA_SIGINFO) != 0 && g_prior_segv.sa_sigaction != nullptr) {
    g_prior_segv.sa_sigaction(sig, info, uc);
  } else if (g_prior_segv.sa_handler != SIG_DFL && g_prior_segv.sa_handler != SIG_IGN) {
    g_prior_segv.sa_handler(sig);
  } else {
    // Back to the default action: the faulting access is made again and
    // ends the process as it would have without this handler.
    sigaction(SIGSEGV, &g_prior_segv, nullptr);
  }
}

// Installs the fault handler once, on an alternate signal stack (a fault on
// a guarded page happens with the stack pointer on that page). False when
// the host does not let it be installed: the looks then read the page table.
bool UntouchedGuardHandler() {
  static const bool installed = [] {
    stack_t cur{};
    if (sigaltstack(nullptr, &cur) != 0) return false;
    if ((cur.ss_flags & SS_DISABLE) != 0) {
      constexpr size_t kAltStack = 64 * 1024;
      void* alt = mmap(nullptr, kAltStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (alt == MAP_FAILED) return false;
      stack_t ss{};
      ss.ss_sp = alt;
      ss.ss_size = kAltStack;
      if (sigaltstack(&ss, nullptr) != 0) return false;
    }
    struct sigaction sa {};
    sa.sa_sigaction = UntouchedGuardFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGSEGV, &sa, &g_prior_segv) == 0;
  }();
  return installed;
}

void UntouchedGuardSet(KernFiber* f) {
  if (f->untouched == 0 || !UntouchedGuardHandler()) return;
  for (int i = 0; i < kUntouchedGuards; i++) {
    UntouchedGuard& g = g_untouched_guards[i];
    if (g.fiber != nullptr) continue;
    if (mprotect(reinterpret_cast<void*>(f->area), f->untouched, PROT_NONE) != 0) return;
    g = {f->area, f->area + f->untouched, f};
    f->guard = i;
    return;
  }
}

void UntouchedGuardDrop(KernFiber* f) {
  if (f->guard >= 0) UntouchedGuardOpen(g_untouched_guards[f->guard]);
}

// The host's page table of this process: one 64-bit entry per page, bit 63
// "present", bit 62 "swapped". A private anonymous page with neither has
// never been touched and reads as zero. -1 when the host does not offer it.
int PagemapFd() {
  static const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

// A page once backed stays backed (present or swapped) while the stack is
// mapped, so only the pages below the lowest one seen so far are looked up:
// a step costs one read of a few page-table entries instead of a scan of
// the whole area. Those pages lie below the thread's stack pointer, where no
// live frame is: nothing but the thread itself (or an interrupt taken on its
// stack while it runs) can back them, so a thread that has not run since the
// last look keeps its bound without another.
//
// Between looks the pages below the bound are guarded (see UntouchedGuard):
// while the guard stands, nothing has touched them, whether or not the
// thread ran. The calling thread's own pages are not guarded: its frames of
// this very look may reach below the bound it reads.
uint32_t kern_ThreadRuns(const KernThread* t) {
  const KernFiber* f = Checked(t)->fiber;
  return f != nullptr ? f->runs : 0;
}

size_t kern_ThreadStackUntouched(const KernThread* t) {
  KernFiber* f = Checked(t)->fiber;
  if (f == nullptr || f->untouched == 0) return 0;
  if (f->guard >= 0 && f != g_cur) return f->untouched;
  if (f->looked && f->runs == f->runs_at_look && f != g_cur) return f->untouched;
  f->looked = true;
  f->runs_at_look = f->runs;
  const int fd = PagemapFd();
  if (fd < 0) return f->untouched = 0;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = f->untouched / page;
  constexpr size_t kChunk = 64;
  constexpr uint64_t kBacked = uint64_t{3} << 62;
  uint64_t entries[kChunk];
  for (size_t first = 0; first < pages; first += kChunk) {
    const size_t n = std::min(kChunk, pages - first);
    const auto at = static_cast<off_t>((f->area / page + first) * sizeof(uint64_t));
    if (pread(fd, entries, n * sizeof(uint64_t), at) != static_cast<ssize_t>(n * sizeof(uint64_t))) {
      return f->untouched = first * page;  // unknown from here up: counted by reading
    }
    size_t i = 0;
    while (i < n && (entries[i] & kBacked) == 0) i++;
    if (i < n) {
      f->untouched = (first + i) * page;
      break;
    }
    if (first + n == pages) f->untouched = pages * page;
  }
  if (f != g_cur) UntouchedGuardSet(f);
  return f->untouched;
}

/// Scheduler lock ///

void kern_SchedLock() {
  Deliver();
  ++g_lock;
}

void kern_SchedUnlock() {
  Deliver();
  // In a DSR the count 1 is the DSR's own.
  if (g_lock == 0 || (g_ctx == KERN_CTX_DSR && g_lock == 1)) {
    Fatal(KERN_FATAL_UNLOCK_UNDERFLOW, "scheduler unlock without a lock");
  }
  if (--g_lock == 0) {
    if (MayRunDsrs()) RunDsrs();
    MaybeReschedule();
  }
  Deliver();
}

uint32_t kern_SchedLockCount() { return g_lock; }

/// Semaphores ///

void kern_SemInit(KernSem* s, uint32_t count) {
  s->count = count;
  s->waiters = KernWaitQueue{};
}

void kern_SemDestroy(KernSem* s) {
  Deliver();
  while (s->waiters.head != nullptr) Unblock(s->waiters.head, 0);
  MaybeReschedule();
  Deliver();
}

void kern_SemPost(KernSem* s) {
  Deliver();
  TraceRec(kTracePost, SelfId(), Now());
  if (s->waiters.head != nullptr) {
    Unblock(s->waiters.head, 1);  // handed straight to the most urgent waiter
  } else {
    ++s->count;
  }
  MaybeReschedule();
  Deliver();
}

namespace {
bool SemWait(KernSem* s, KernTick abs_tick) {
  Deliver();
  bool got;
  if (s->count > 0) {
    --s->count;
    got = true;
  } else if (abs_tick != kNever && abs_tick <= g_ticks) {
    got = false;
  } else {
    CheckMayBlock();
    got = BlockCurrent(&s->waiters, KERN_WAIT_SEM, s, abs_tick) != 0;
  }
  Deliver();
  return got;
}
}  // namespace

bool kern_SemWait(KernSem* s) { return SemWait(s, kNever); }
bool kern_SemTimedWait(KernSem* s, KernTick abs_tick) { return SemWait(s, abs_tick == kNever ? kNever - 1 : abs_tick); }

bool kern_SemTryWait(KernSem* s) {
  Deliver();
  const bool got = s->count > 0;
  if (got) --s->count;
  Deliver();
  return got;
}

uint32_t kern_SemPeek(const KernSem* s) { return s->count; }

/// Mutexes ///

void kern_MutexInit(KernMutex* m) {
  m->owner = nullptr;
  m->waiters = KernWaitQueue{};
  m->held_next = nullptr;
}

void kern_MutexDestroy(KernMutex* m) {
  Deliver();
  while (m->waiters.head != nullptr) Unblock(m->waiters.head, 0);
  if (KernThread* owner = m->owner) {
    DropHeld(owner, m);
    m->owner = nullptr;
    RecomputePriority(owner);
  }
  MaybeReschedule();
  Deliver();
}

bool kern_MutexLock(KernMutex* m) {
  Deliver();
  KernThread* self = SelfThread();
  bool got = true;
  if (m->owner == nullptr) {
    TakeMutex(m, self);
  } else if (m->owner == self) {
    Fatal(KERN_FATAL_MUTEX_RECURSIVE, "mutex locked again by its owner");
  } else {
    CheckMayBlock();
    // On wake-up the mutex has been handed over (or destroyed).
    got = BlockCurrent(&m->waiters, KERN_WAIT_MUTEX, m, kNever) != 0;
  }
  Deliver();
  return got;
}

KernThread* kern_MutexOwner(const KernMutex* m) { return m->owner; }

bool kern_MutexTryLock(KernMutex* m) {
  Deliver();
  const bool got = m->owner == nullptr;
  if (got) TakeMutex(m, SelfThread());
  Deliver();
  return got;
}

void kern_MutexUnlock(KernMutex* m) {
  Deliver();
  if (m->owner != SelfThread()) Fatal(KERN_FATAL_MUTEX_NOT_OWNER, "mutex unlocked by a thread that does not own it");
  HandOver(m);
  MaybeReschedule();
  Deliver();
}

/// Event flags ///

namespace {
inline bool FlagMatch(uint32_t value, uint32_t pattern, uint32_t mode) {
  return (mode & KERN_FLAG_WAIT_OR) != 0 ? (value & pattern) != 0 : (value & pattern) == pattern;
}

uint32_t FlagWait(KernFlag* f, uint32_t pattern, uint32_t mode, KernTick abs_tick) {
  Deliver();
  uint32_t result = 0;
  if (pattern == 0) {
    result = 0;  // matches nothing worth waiting for
  } else if (FlagMatch(f->value, pattern, mode)) {
    result = f->value;
    if ((mode & KERN_FLAG_WAIT_CLEAR) != 0) f->value &= ~pattern;
  } else if (abs_tick != kNever && abs_tick <= g_ticks) {
    result = 0;
  } else {
    CheckMayBlock();
    KernThread* t = g_cur->thread;
    t->flag_pattern = pattern;
    t->flag_mode = mode;
    result = BlockCurrent(&f->waiters, KERN_WAIT_FLAG, f, abs_tick);
  }
  Deliver();
  return result;
}
}  // namespace

void kern_FlagInit(KernFlag* f) {
  f->value = 0;
  f->waiters = KernWaitQueue{};
}

void kern_FlagDestroy(KernFlag* f) {
  Deliver();
  while (f->waiters.head != nullptr) Unblock(f->waiters.head, 0);
  MaybeReschedule();
  Deliver();
}

void kern_FlagSet(KernFlag* f, uint32_t bits) {
  Deliver();
  TraceRec(kTraceFlag, SelfId(), bits);
  f->value |= bits;
  // Waiters in queue order; a clearing waiter takes its bits from those behind.
  for (KernThread* t = f->waiters.head; t != nullptr;) {
    KernThread* next = t->wait_next;
    if (FlagMatch(f->value, t->flag_pattern, t->flag_mode)) {
      const uint32_t value = f->value;
      if ((t->flag_mode & KERN_FLAG_WAIT_CLEAR) != 0) f->value &= ~t->flag_pattern;
      Unblock(t, value);
    }
    t = next;
  }
  MaybeReschedule();
  Deliver();
}

void kern_FlagClear(KernFlag* f, uint32_t bits) {
  Deliver();
  f->value &= ~bits;
  Deliver();
}

uint32_t kern_FlagWait(KernFlag* f, uint32_t pattern, uint32_t mode) { return FlagWait(f, pattern, mode, kNever); }
uint32_t kern_FlagTimedWait(KernFlag* f, uint32_t pattern, uint32_t mode, KernTick abs_tick) {
  return FlagWait(f, pattern, mode, abs_tick == kNever ? kNever - 1 : abs_tick);
}
uint32_t kern_FlagPeek(const KernFlag* f) { return f->value; }

/// Real-time clock counter and alarms ///

KernTick kern_RtcTicks() { return g_ticks; }

void kern_RtcTick() {
  // Normally called from a DSR; from anywhere else the tick runs as one.
  const bool wrap = g_ctx != KERN_CTX_DSR;
  const KernExecContext saved_ctx = g_ctx;
  if (wrap) {
    g_ctx = KERN_CTX_DSR;
    ++g_lock;
  }
  ++g_ticks;
  // Alarms armed from here on (also inside the call-backs below) wait for the
  // next tick even when already due, so no set-up call ever fires its alarm.
  const uint64_t limit = g_alarm_order;
  for (;;) {
    KernAlarm* a = g_alarms;
    while (a != nullptr && a->trigger <= g_ticks && a->order > limit) a = a->next;
    if (a == nullptr || a->trigger > g_ticks) break;
    AlarmUnlink(a);
    if (a->interval > 0) {
      // Re-armed before the call-back, which may disable, re-initialize or
      // delete it. Missed periods are skipped, keeping the phase.
      a->trigger += ((g_ticks - a->trigger) / a->interval + 1) * a->interval;
      AlarmArm(a);
    } else {
      a->enabled = false;
    }
    a->fn(a, a->data);
  }
  // Time slice: the running thread goes behind its equals.
  KernThread* cur = g_cur->thread;
  if (cur != nullptr && cur->in_ready) {
    ReadyUnlink(cur);
    ReadyLink(cur, false);
  }
  if (wrap) {
    g_ctx = saved_ctx;
    if (--g_lock == 0) {
      if (MayRunDsrs()) RunDsrs();
      MaybeReschedule();
    }
  }
}

void kern_RtcTickDsr(uint32_t, uint32_t count, uintptr_t) {
  for (uint32_t i = 0; i < count; ++i) kern_RtcTick();
}

void kern_AlarmCreate(KernAlarm* a, KernAlarmFn fn, uintptr_t data) {
  a->fn = fn;
  a->data = data;
  a->trigger = 0;
  a->interval = 0;
  a->order = 0;
  a->enabled = false;
  a->created = true;
  a->next = nullptr;
}

void kern_AlarmInitialize(KernAlarm* a, KernTick trigger, KernTick interval) {
  Deliver();
  if (a->enabled) AlarmUnlink(a);
  a->trigger = trigger;
  a->interval = interval;
  AlarmArm(a);
  Deliver();
}

void kern_AlarmDisable(KernAlarm* a) {
  Deliver();
  if (a->enabled) AlarmUnlink(a);
  a->enabled = false;
  Deliver();
}

void kern_AlarmEnable(KernAlarm* a) {
  Deliver();
  if (!a->enabled) AlarmArm(a);
  Deliver();
}

void kern_AlarmGetTimes(const KernAlarm* a, KernTick* trigger, KernTick* interval) {
  if (trigger != nullptr) *trigger = a->trigger;
  if (interval != nullptr) *interval = a->interval;
}

void kern_AlarmDelete(KernAlarm* a) {
  Deliver();
  if (a->enabled) AlarmUnlink(a);
  a->enabled = false;
  a->created = false;
  Deliver();
}

/// Interrupts ///

void kern_InterruptCreate(KernInterrupt* intr, uint32_t vector, int priority, uintptr_t data, KernIsr isr,
                          KernDsr dsr) {
  CheckVector(vector);
  intr->vector = vector;
  intr->priority = priority;
  intr->data = data;
  intr->isr = isr;
  intr->dsr = dsr;
  intr->dsr_count = 0;
  intr->attached = false;
  intr->dsr_next = nullptr;
  intr->dsr_queued = false;
}

void kern_InterruptAttach(KernInterrupt* intr) {
  Deliver();
  CheckVector(intr->vector);
  if (KernInterrupt* old = g_attached[intr->vector]) old->attached = false;
  g_attached[intr->vector] = intr;
  intr->attached = true;
  g_attached_bits |= 1u << intr->vector;
  RecalcIrq();
  Deliver();
}

void kern_InterruptDetach(KernInterrupt* intr) {
  Deliver();
  CheckVector(intr->vector);
  if (g_attached[intr->vector] == intr) {
    g_attached[intr->vector] = nullptr;
    g_attached_bits &= ~(1u << intr->vector);
    RecalcIrq();
  }
  intr->attached = false;
  Deliver();
}

void kern_InterruptMask(uint32_t vector) {
  Deliver();
  CheckVector(vector);
  g_enabled &= ~(1u << vector);
  RecalcIrq();
  Deliver();
}

void kern_InterruptUnmask(uint32_t vector) {
  Deliver();
  CheckVector(vector);
  g_enabled |= 1u << vector;
  RecalcIrq();
  Deliver();
}

void kern_InterruptAcknowledge(uint32_t vector) {
  CheckVector(vector);
  g_pending &= ~(1u << vector);
  RecalcIrq();
}

void kern_InterruptPostDsr(KernInterrupt* intr) {
  QueueDsr(intr);
  Deliver();
}

void kern_IrqRaise(uint32_t vector) {
  CheckVector(vector);
  g_pending |= 1u << vector;
  RecalcIrq();
}

uint32_t kern_IrqPendingBits() { return g_pending; }
uint32_t kern_IrqMaskBits() { return g_enabled; }

void kern_IrqSetMaskBits(uint32_t bits) {
  g_enabled = bits & kVectorBits;
  RecalcIrq();
}

void kern_IrqClearBits(uint32_t bits) {
  g_pending &= ~bits;
  RecalcIrq();
}

uint32_t kern_InterruptDisable() {
  const uint32_t old = g_level;
  SetLevel(kLevelMax);
  return old;
}

void kern_InterruptRestore(uint32_t level) {
  const bool from_max = g_level >= kLevelMax;
  SetLevel(level);
  // Leaving level 15 may release held DSRs and a deferred preemption. With
  // nothing pending the full pass would only find that the running thread is
  // still the best one (or that no switch may happen here), so that is all
  // this asks.
  if (from_max && g_level < kLevelMax) {
    if (WorkPending() || (OnFiberThread() && g_lock == 0 && HighestReady() != g_cur->thread)) DeliverSlow();
  } else {
    Deliver();
  }
}

void kern_InterruptRaiseToMax() { SetLevel(kLevelMax); }
uint32_t kern_InterruptLevel() { return g_level; }
KernExecContext kern_ExecContext() { return g_ctx; }

/// Exceptions ///

void kern_ExceptionSet(uint32_t vector, KernExceptionHandler handler, KernExceptionHandler* old) {
  if (vector < KERN_EXC_FIRST || vector > KERN_EXC_LAST) Fatal(KERN_FATAL_BAD_VECTOR, "exception vector out of 16..26");
  if (old != nullptr) *old = g_exc[vector - KERN_EXC_FIRST];
  g_exc[vector - KERN_EXC_FIRST] = handler;
}

void kern_RaiseTrap(uint32_t vector, KernTrapFrame* frame) {
  if (vector < KERN_EXC_FIRST || vector > KERN_EXC_LAST) Fatal(KERN_FATAL_BAD_VECTOR, "trap vector out of 16..26");
  KernExceptionHandler h = g_exc[vector - KERN_EXC_FIRST];
  if (h == nullptr) Fatal(KERN_FATAL_UNHANDLED_TRAP, "trap without a handler");
  h(vector, frame);
}

/// Time and device events ///

KernCounts kern_Now() { return Now(); }

void kern_EventSchedule(KernEvent* ev, KernCounts when, KernEventFn fn, uintptr_t ctx, bool keeps_busy) {
  if (ev->armed) EventUnlink(ev);
  ev->when = when;
  ev->fn = fn;
  ev->ctx = ctx;
  ev->keeps_busy = keeps_busy;
  ev->period = 0;
  ev->vector = 0;
  ev->armed = true;
  ev->order = ++g_event_order;
  if (keeps_busy) ++g_busy_events;
  EventLink(ev);
  UpdateWakeAt();
}

void kern_EventCancel(KernEvent* ev) {
  if (ev->armed) EventUnlink(ev);
  UpdateWakeAt();
}

void kern_EventSchedulePeriodicIrq(KernEvent* ev, KernCounts first, KernCounts period, uint32_t vector) {
  CheckVector(vector);
  if (period == 0) Panic("a periodic interrupt line needs a period");
  if (ev->armed) EventUnlink(ev);
  ev->when = first;
  ev->fn = nullptr;
  ev->ctx = 0;
  ev->keeps_busy = false;
  ev->period = period;
  ev->vector = vector;
  ev->armed = true;
  ev->order = ++g_event_order;
  EventLink(ev);
  UpdateWakeAt();
}

void kern_EventSetPeriod(KernEvent* ev, KernCounts period) {
  if (period == 0) Panic("a periodic interrupt line needs a period");
  if (ev->period != 0) ev->period = period;
}

void kern_EventPeriodicCatchUp(KernEvent* ev) {
  if (!ev->armed || ev->period == 0 || ev->when > Now()) return;
  EventUnlink(ev);
  PeriodicUnderflow(ev);
}

/// Driver ///

void kern_Init(KernClockMode mode) {
  if (g_cur != &g_driver || g_in_run) Panic("kern_Init is for the driver, outside a run");
  while (g_fibers != nullptr) {
    KernFiber* f = g_fibers;
    FiberListRemove(&g_fibers, f);
    FiberRelease(f);
  }
  while (g_grave != nullptr) {
    KernFiber* f = g_grave;
    FiberListRemove(&g_grave, f);
    FiberRelease(f);
  }
  g_prev = nullptr;
  g_driver.ctx = KERN_CTX_DRIVER;
  g_driver.level = 0;
  g_switches = 0;
  ResetInitThread();
  g_all_head = g_all_tail = nullptr;
  g_live = 0;
  g_next_id = 0;
  for (int p = 0; p < KERN_PRIORITIES; ++p) g_ready_head[p] = g_ready_tail[p] = nullptr;
  g_ready_bits = 0;
  g_lock = 0;
  g_ctx = KERN_CTX_DRIVER;
  SetLevel(0);
  g_started = false;
  g_masked = nullptr;
  g_halted = false;
  g_halt_reason = 0;
  g_pending = 0;
  g_enabled = 0;
  g_attached_bits = 0;
  RecalcIrq();
  for (auto& a : g_attached) a = nullptr;
  g_dsr_head = g_dsr_tail = nullptr;
  for (auto& h : g_exc) h = nullptr;
  g_mode = mode;
  g_now = 0;
  g_host_base = std::chrono::steady_clock::now();
  g_ticks = 0;
  g_alarms = nullptr;
  g_alarm_order = 0;
  g_events = nullptr;
  g_event_order = 0;
  g_busy_events = 0;
  g_in_device = false;
  g_run_limit = kNever;
  UpdateWakeAt();
  {
    std::lock_guard<std::mutex> lk(g_inj_mu);
    g_inj.clear();
    g_stop.store(false);
    g_ext.store(false);
  }
  g_trace = false;
  g_trace_hash = kFnvBasis;
  g_trace_count = 0;
}

void kern_Start() { g_started = true; }
bool kern_Started() { return g_started; }

KernRunResult kern_RunUntil(KernCounts deadline) { return RunLoop(nullptr, nullptr, deadline); }

KernRunResult kern_RunFor(KernCounts counts) {
  const KernCounts now = Now();
  return RunLoop(nullptr, nullptr, counts > kNever - now ? kNever : now + counts);
}

KernRunResult kern_RunUntilPred(bool (*pred)(void* ctx), void* ctx, KernCounts deadline) {
  return RunLoop(pred, ctx, deadline);
}

void kern_Halt(uint32_t reason) {
  if (!g_halted) {
    g_halted = true;
    g_halt_reason = reason;
  }
}

void kern_HaltFromFiber(uint32_t reason) {
  kern_Halt(reason);
  if (g_cur != &g_driver) AbandonToDriver();
  if (g_in_run) throw HaltUnwind{};
  std::fprintf(stderr, "kernel stand-in: halted (reason %u) on the driver outside a run\n", reason);
  std::fflush(stderr);
  std::abort();
}

bool kern_Halted() { return g_halted; }
uint32_t kern_HaltReason() { return g_halt_reason; }
bool kern_OnFiber() { return g_cur != &g_driver; }

void kern_Inject(void (*fn)(uintptr_t ctx), uintptr_t ctx) {
  {
    std::lock_guard<std::mutex> lk(g_inj_mu);
    g_inj.emplace_back(fn, ctx);
    g_ext.store(true);
  }
  WakeDriverFd();
}

// Async-signal-safe: atomics and write() only.
void kern_RequestStop() {
  g_stop.store(true);
  g_ext.store(true);
  WakeDriverFd();
}

void kern_WakeDriver() { WakeDriverFd(); }

void kern_DeliveryPoint() { Deliver(); }

void kern_Relax() {
  if (g_mode == KERN_CLOCK_VIRTUAL) ++g_now;
  Deliver();
}

void kern_SetFatalHandler(KernFatalHandler h) { g_fatal = h != nullptr ? h : &DefaultFatal; }

void kern_TraceEnable(bool on) {
  if (on) {
    g_trace_hash = kFnvBasis;
    g_trace_count = 0;
  }
  g_trace = on;
}

uint64_t kern_TraceHash() { return g_trace_hash; }
uint64_t kern_TraceCount() { return g_trace_count; }
void kern_TraceRecord(uint32_t kind, uint64_t a, uint64_t b) { TraceRec(kind, a, b); }
uint64_t kern_SwitchCount() { return g_switches; }
