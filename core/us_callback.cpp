#include "core/us_callback.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "core/time_base.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint64_t kDueWindowUs = 300;   // nearer than this: busy-wait instead of timer 2
constexpr uint64_t kTimerLeadUs = 100;   // timer 2 fires this much before the deadline
constexpr uint64_t kLongDispatchUs = 4200;
constexpr uint64_t kDelayLimit = 0xFFFFFE;  // counts timer 2 can hold

// Guarded by the scheduler lock; the nesting counter by the lock too (the
// deferred handler runs with it held).
UsCallbackEntry g_table[US_CALLBACK_ENTRIES];
uint16_t g_due = US_CALLBACK_END;
uint16_t g_free = US_CALLBACK_END;
uint32_t g_nesting;
KernInterrupt g_timer2_interrupt;

// What a free entry calls: reached only through a stale or corrupt entry.
void FreeEntryCalled(uint32_t marker) { SYS_FATAL(marker, 0); }

void MakeFree(uint16_t i, uint32_t marker) {
  g_table[i] = UsCallbackEntry{US_CALLBACK_FREE_DEADLINE, marker, &FreeEntryCalled, nullptr, g_free};
  g_free = i;
}

void FreeAll() {
  g_due = US_CALLBACK_END;
  g_free = US_CALLBACK_END;
  for (uint16_t i = US_CALLBACK_ENTRIES; i-- > 0;) MakeFree(i, US_CALLBACK_MARK_INIT);
}

void Timer2Stop() { hal_Write32(BOARD_TIMER2_CONTROL, 0); }

void Timer2Start(uint64_t counts) {
  Timer2Stop();
  hal_Write32(BOARD_TIMER2_COUNTER, counts > BOARD_TIMER_MAX ? BOARD_TIMER_MAX : static_cast<uint32_t>(counts));
  hal_Write32(BOARD_TIMER2_CONTROL, BOARD_TIMER_ENABLE | BOARD_TIMER_IRQ);
}

bool IsFreeMarked(const UsCallbackEntry& e) { return e.fn == &FreeEntryCalled; }

// What a list check found wrong (first log word).
enum : uint32_t {
  kBadIndex = 1,    // a link outside the table
  kTwice = 2,       // an entry reached twice (on both lists, or a cycle)
  kFreeOnDue = 3,   // a free-marked entry on the due list
  kOrder = 4,       // due deadlines out of order
  kCount = 5,       // not every entry is on a list
};

// Checks both lists; each breach is logged and the caller goes on. Walks are
// bounded by the table size, so a corrupt link cannot loop.
void Verify(uint32_t pc) {
  bool seen[US_CALLBACK_ENTRIES] = {};
  uint32_t total = 0;
  for (uint32_t list = 0; list < 2; list++) {
    uint16_t i = list == 0 ? g_due : g_free;
    uint64_t last = 0;
    for (uint32_t steps = 0; i != US_CALLBACK_END; steps++) {
      if (i >= US_CALLBACK_ENTRIES) {
        log_Error(US_LOG_LIST, pc, kBadIndex, i);
        break;
      }
      if (seen[i] || steps >= US_CALLBACK_ENTRIES) {
        log_Error(US_LOG_LIST, pc, kTwice, i);
        break;
      }
      seen[i] = true;
      total++;
      if (list == 0) {
        if (IsFreeMarked(g_table[i])) log_Error(US_LOG_LIST, pc, kFreeOnDue, i);
        if (g_table[i].deadline < last) log_Error(US_LOG_LIST, pc, kOrder, i);
        last = g_table[i].deadline;
      }
      i = g_table[i].next;
    }
  }
  if (total != US_CALLBACK_ENTRIES) log_Error(US_LOG_LIST, pc, kCount, total);
}

uint32_t Insert(uint64_t us, uint32_t arg, UsCallbackFn fn, UsCallbackPlainFn plain, uint32_t pc) {
  const uint64_t counts = sys_UsToCounts(us);
  if (counts > kDelayLimit) log_Error(US_LOG_DELAY_LONG, pc, static_cast<uint32_t>(counts), 0);
  kern_SchedLock();
  // A full table refuses before timer 2 is touched: stopping it first would
  // strand the entries already due until some later insert.
  if (g_free >= US_CALLBACK_ENTRIES) {  // none free (or a broken link)
    kern_SchedUnlock();
    return 1;
  }
  Timer2Stop();
  Verify(pc);
  const uint16_t i = g_free;
  g_free = g_table[i].next;
  const uint64_t now = sys_TimerTicksNow();
  const uint64_t deadline = counts >= US_CALLBACK_FREE_DEADLINE - now ? US_CALLBACK_FREE_DEADLINE - 1 : now + counts;
  g_table[i] = UsCallbackEntry{deadline, arg, fn, plain, US_CALLBACK_END};
  uint16_t* link = &g_due;
  for (uint32_t steps = 0; *link < US_CALLBACK_ENTRIES && steps < US_CALLBACK_ENTRIES; steps++) {
    if (g_table[*link].deadline > deadline) break;
    link = &g_table[*link].next;
  }
  g_table[i].next = *link;
  *link = i;
  Verify(pc);
  // Inside a call-back the running dispatcher looks at the head again before
  // it programs timer 2; otherwise dispatch now.
  if (g_nesting == 0) {
    g_nesting++;
    sys_UsCallbackDispatch();
    g_nesting--;
  }
  kern_SchedUnlock();
  return 0;
}

uint32_t Timer2Isr(uint32_t vector, uintptr_t) {
  kern_InterruptAcknowledge(vector);
  return KERN_ISR_HANDLED | KERN_ISR_CALL_DSR;
}

void Timer2Dsr(uint32_t, uint32_t, uintptr_t) {
  const uint32_t pc = HAL_HERE();
  if (g_nesting != 0) log_Error(US_LOG_DSR_NESTED, pc, g_nesting, 0);
  if (g_due != US_CALLBACK_END) {
    g_nesting++;
    sys_UsCallbackDispatch();
    g_nesting--;
  }
  if (g_nesting != 0) log_Error(US_LOG_DSR_LEFT, pc, g_nesting, 0);
}

}  // namespace

void sys_UsCallbackInit() {
  kern_SchedLock();
  Timer2Stop();
  FreeAll();
  g_nesting = 0;
  kern_SchedUnlock();
  kern_InterruptCreate(&g_timer2_interrupt, US_CALLBACK_VECTOR, 0, 0, &Timer2Isr, &Timer2Dsr);
  kern_InterruptAttach(&g_timer2_interrupt);
  kern_InterruptUnmask(US_CALLBACK_VECTOR);
}

uint32_t sys_CallAfterUsArg(uint64_t us, uint32_t arg, UsCallbackFn fn) {
  return Insert(us, arg, fn, nullptr, HAL_CALLER());
}

uint32_t sys_CallAfterUs(uint64_t us, UsCallbackPlainFn fn) { return Insert(us, 0, nullptr, fn, HAL_CALLER()); }

void sys_UsCallbackDispatch() {
  const uint32_t pc = HAL_HERE();
  if (g_nesting != 1) log_Error(US_LOG_NESTING, pc, g_nesting, 0);
  kern_SchedLock();
  Verify(pc);
  const uint64_t start = sys_TimerTicksNow();
  const uint64_t window = sys_UsToCounts(kDueWindowUs);
  const uint64_t lead = sys_UsToCounts(kTimerLeadUs);
  const uint64_t too_long = sys_UsToCounts(kLongDispatchUs);
  const uint32_t saved_ctx = sys_ContextCellGet();
  sys_ContextCellSet(SYS_CONTEXT_US_CALLBACK);
  sys_SequenceAdvance();
  for (;;) {
    const uint64_t now = sys_TimerTicksNow();
    if (g_due >= US_CALLBACK_ENTRIES) {  // empty (or a broken link, which the check reports)
      sys_ContextCellSet(saved_ctx);
      if (now - start > too_long) log_Error(US_LOG_LONG_EMPTY, pc, static_cast<uint32_t>(now - start), 0);
      break;
    }
    const uint16_t i = g_due;
    if (g_table[i].deadline > now && g_table[i].deadline - now > window) {
      sys_ContextCellSet(saved_ctx);
      Timer2Start(g_table[i].deadline - now - lead);
      if (now - start > too_long) log_Error(US_LOG_LONG_FUTURE, pc, static_cast<uint32_t>(now - start), 0);
      break;
    }
    const UsCallbackEntry run = g_table[i];
    g_due = run.next;
    MakeFree(i, US_CALLBACK_MARK_RUN);
    while (sys_TimerTicksNow() < run.deadline) hal_CpuRelax();
    if (run.plain != nullptr) {
      run.plain();
    } else {
      run.fn(run.arg);
    }
    Verify(pc);
  }
  kern_SchedUnlock();
}

void sys_UsCallbacksReset() {
  kern_SchedLock();
  Timer2Stop();
  g_due = US_CALLBACK_END;
  g_free = US_CALLBACK_END;
  for (UsCallbackEntry& e : g_table) e = UsCallbackEntry{};
  kern_SchedUnlock();
}

const UsCallbackEntry* sys_UsCallbackTable() { return g_table; }

uint16_t sys_UsCallbackDueHead() { return g_due; }
