#include "core/sw_timer.h"

#include <new>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/time_base.h"
#include "platform/hal/hal.h"

namespace {

// Timer service state, guarded by the scheduler lock.
struct Service {
  SwTimer* timers;   // live timers, most recent first
  SwTimer* deleted;  // deleted, awaiting sys_TimerFreeDeleted
  uint16_t count;
  uint16_t deleted_count;
  uint32_t running;  // a u16 count, kept in a word that the crash dump copies
};
Service g_svc;

bool IsCode(const void* fn) { return hal_IsCodeAddress(fn); }

SwTimer* Create(uint32_t kind, uint32_t creator) {
  auto* t = new (sys_Malloc(sizeof(SwTimer))) SwTimer{};
  t->state = SW_TIMER_STOPPED;
  t->kind = kind;
  t->creator = creator;
  t->alarm = &t->alarm_obj;
  kern_AlarmCreate(t->alarm, &sys_TimerExpire, reinterpret_cast<uintptr_t>(t));
  kern_SchedLock();
  t->next = g_svc.timers;
  g_svc.timers = t;
  g_svc.count++;
  t->marker = SW_TIMER_VALID;
  kern_SchedUnlock();
  return t;
}

// Caller holds the scheduler lock.
uint32_t StopLocked(SwTimer* t, uint32_t pc) {
  if (t->state != SW_TIMER_RUNNING) return 0;
  kern_AlarmDisable(t->alarm);
  t->state = SW_TIMER_STOPPED;
  if (g_svc.running == 0) {
    log_Error(TIMER_LOG_RUNNING_UNDERFLOW, pc, t->creator, t->starter);
  } else {
    g_svc.running--;
  }
  return 1;
}

void Start(SwTimer* t, uint32_t ms, bool periodic, uint32_t pc) {
  if (t == nullptr || t->marker != SW_TIMER_VALID) sys_Fatal(0, 0, pc);
  kern_SchedLock();
  if (t->state != SW_TIMER_RUNNING) g_svc.running++;
  t->state = SW_TIMER_RUNNING;
  t->starter = pc;
  t->one_shot = periodic ? 0 : 1;
  // One tick more than the period: the current tick is already partly gone.
  const KernTick n = sys_MsToTicks(ms);
  kern_AlarmInitialize(t->alarm, kern_RtcTicks() + 1 + n, periodic ? n : 0);
  kern_SchedUnlock();
}

void Unlink(SwTimer** list, SwTimer* t) {
  for (SwTimer** p = list; *p != nullptr; p = &(*p)->next) {
    if (*p == t) {
      *p = t->next;
      t->next = nullptr;
      return;
    }
  }
}

}  // namespace

void sys_TimerServiceInit() {
  kern_SchedLock();
  g_svc = Service{};
  kern_SchedUnlock();
}

// ---- Creation ----------------------------------------------------------------

SwTimer* sys_TimerCreateEvent(uint16_t id, uint32_t task) {
  SwTimer* t = Create(SW_TIMER_EVENT, HAL_CALLER());
  t->target = task;
  t->event_id = id;
  return t;
}

SwTimer* sys_TimerCreateEventSelf(uint16_t id) {
  const uint32_t pc = HAL_CALLER();
  const uint32_t ctx = sys_CurrentContextId();
  if (ctx == SYS_CONTEXT_TIMER) sys_Fatal(0, 0, pc);
  SwTimer* t = Create(SW_TIMER_EVENT, pc);
  t->target = ctx;
  t->event_id = id;
  return t;
}

SwTimer* sys_TimerCreateFn(SwTimerFn fn) {
  const uint32_t pc = HAL_CALLER();
  if (!IsCode(reinterpret_cast<const void*>(fn))) log_Error(TIMER_LOG_CREATE_FN1, pc, pc, 0);
  SwTimer* t = Create(SW_TIMER_FN, pc);
  t->fn.plain = fn;
  return t;
}

SwTimer* sys_TimerCreate(SwTimerFn fn) {
  const uint32_t pc = HAL_CALLER();
  if (!IsCode(reinterpret_cast<const void*>(fn))) log_Error(TIMER_LOG_CREATE_FN2, pc, pc, 0);
  SwTimer* t = Create(SW_TIMER_FN_CHECKED, pc);
  t->fn.plain = fn;
  return t;
}

SwTimer* sys_TimerCreateSelf(SwTimerSelfFn fn) {
  SwTimer* t = Create(SW_TIMER_SELF, HAL_CALLER());
  t->fn.self = fn;
  return t;
}

SwTimer* sys_TimerCreateArgChecked(SwTimerArgFn fn, uint32_t arg) {
  const uint32_t pc = HAL_CALLER();
  if (!IsCode(reinterpret_cast<const void*>(fn))) log_Error(TIMER_LOG_CREATE_ARG, pc, pc, 0);
  SwTimer* t = Create(SW_TIMER_ARG_CHECKED, pc);
  t->fn.arg = fn;
  t->target = arg;
  return t;
}

SwTimer* sys_TimerCreateArg(SwTimerArgFn fn, uint32_t arg) {
  SwTimer* t = Create(SW_TIMER_ARG, HAL_CALLER());
  t->fn.arg = fn;
  t->target = arg;
  return t;
}

// ---- Start, stop, delete --------------------------------------------------------

void sys_TimerStart(SwTimer* timer, uint32_t ms) { Start(timer, ms, false, HAL_CALLER()); }

void sys_TimerStartPeriodic(SwTimer* timer, uint32_t ms) { Start(timer, ms, true, HAL_CALLER()); }

uint32_t sys_TimerStop(SwTimer* timer) {
  const uint32_t pc = HAL_CALLER();
  if (timer == nullptr) {
    log_Error(TIMER_LOG_STOP_NULL, pc, 0, 0);
    return 0;
  }
  if (timer->marker != SW_TIMER_VALID) {
    log_Error(TIMER_LOG_STOP_BAD, pc, timer->creator, timer->starter);
    return 0;
  }
  kern_SchedLock();
  const uint32_t was_running = StopLocked(timer, pc);
  kern_SchedUnlock();
  return was_running;
}

void sys_TimerDelete(SwTimer** handle) {
  const uint32_t pc = HAL_CALLER();
  if (handle == nullptr) sys_Fatal(0, 0, pc);
  SwTimer* t = *handle;
  if (t == nullptr) {
    log_Error(TIMER_LOG_DELETE_NULL, pc, 0, 0);
    return;
  }
  if (t->marker != SW_TIMER_VALID) {
    log_Error(TIMER_LOG_DELETE_BAD, pc, t->creator, t->starter);
    *handle = nullptr;
    return;
  }
  kern_SchedLock();
  StopLocked(t, pc);
  t->marker = SW_TIMER_DEAD;
  g_svc.count--;
  Unlink(&g_svc.timers, t);
  t->next = g_svc.deleted;
  g_svc.deleted = t;
  g_svc.deleted_count++;
  kern_AlarmDelete(t->alarm);
  *handle = nullptr;
  kern_SchedUnlock();
}

void sys_TimerFreeDeleted() {
  kern_SchedLock();
  while (SwTimer* t = g_svc.deleted) {
    g_svc.deleted = t->next;
    g_svc.deleted_count--;
    sys_Free(t);
  }
  if (g_svc.deleted_count != 0) log_Error(TIMER_LOG_DELETED_LEFT, HAL_CALLER(), g_svc.deleted_count, 0);
  kern_SchedUnlock();
}

// ---- Queries ---------------------------------------------------------------------

uint32_t sys_TimerRemainingMs(SwTimer* timer) {
  const uint32_t pc = HAL_CALLER();
  if (timer == nullptr) {
    log_Error(TIMER_LOG_REMAINING_NULL, pc, 0, 0);
    return 0;
  }
  if (timer->marker != SW_TIMER_VALID) {
    log_Error(TIMER_LOG_REMAINING_BAD, pc, timer->creator, timer->starter);
    return 0;
  }
  KernTick trigger = 0;
  kern_AlarmGetTimes(timer->alarm, &trigger, nullptr);
  const KernTick now = kern_RtcTicks();
  if (trigger <= now) return 0;
  const uint64_t ms = sys_TicksToMs(trigger - now);
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

uint32_t sys_TimerIsValid(const SwTimer* timer) { return timer != nullptr && timer->marker == SW_TIMER_VALID; }

bool sys_TimerActive(SwTimer* timer) { return sys_TimerIsValid(timer) != 0 && sys_TimerIsRunning(timer) != 0; }

void sys_TimerStopIfActive(SwTimer* timer) {
  if (sys_TimerActive(timer)) (void)sys_TimerStop(timer);
}

SwTimer* sys_TimerEnsureFn(SwTimer** cell, SwTimerFn fn) {
  if (sys_TimerIsValid(*cell) == 0) *cell = sys_TimerCreateFn(fn);
  return *cell;
}

uint32_t sys_TimerIsRunning(SwTimer* timer) {
  const uint32_t pc = HAL_CALLER();
  if (timer == nullptr) {
    log_Error(TIMER_LOG_RUNNING_NULL, pc, 0, 0);
    return 0;
  }
  if (timer->marker != SW_TIMER_VALID) {
    log_Error(TIMER_LOG_RUNNING_BAD, pc, timer->creator, timer->starter);
    return 0;
  }
  return timer->state == SW_TIMER_RUNNING ? 1 : 0;
}

void sys_TimerStopAll() {
  const uint32_t pc = HAL_CALLER();
  kern_SchedLock();
  for (SwTimer* t = g_svc.timers; t != nullptr; t = t->next) StopLocked(t, pc);
  if (g_svc.running != 0) log_Error(TIMER_LOG_STOP_ALL_LEFT, pc, g_svc.running, 0);
  kern_SchedUnlock();
}

void sys_TimersShutdown() {
  kern_SchedLock();
  sys_TimerStopAll();
  sys_TimerFreeDeleted();
  kern_SchedUnlock();
}

uint32_t sys_TimerCount() { return g_svc.count; }
uint32_t sys_TimerDeletedCount() { return g_svc.deleted_count; }
uint32_t sys_TimerRunningCount() { return g_svc.running; }
const uint32_t* sys_TimerRunningWord() { return &g_svc.running; }

// ---- Expiry ------------------------------------------------------------------------

void sys_TimerExpire(KernAlarm* alarm, uintptr_t data) {
  auto* t = reinterpret_cast<SwTimer*>(data);
  const uint32_t pc = HAL_HERE();
  if (t == nullptr) sys_Fatal(0, 0, pc);
  if (t->state != SW_TIMER_RUNNING) return;  // stopped after the tick was taken
  if (t->marker != SW_TIMER_VALID || alarm != t->alarm) sys_Fatal(t->creator, t->starter, pc);

  // The action may stop, restart or delete its own timer: everything it
  // needs is copied first.
  kern_SchedLock();
  if (t->one_shot != 0) {
    t->state = SW_TIMER_EXPIRED;
    if (g_svc.running != 0) g_svc.running--;
  }
  const uint32_t kind = t->kind;
  uint32_t arg = t->target;
  const uint16_t event_id = t->event_id;
  const auto fn = t->fn;
  // The cell normally holds 255 here; it is restored rather than reset so
  // that an expiry taken while a task's entry function runs leaves that
  // task's cell value in place.
  const uint32_t saved_ctx = sys_ContextCellGet();
  sys_ContextCellSet(SYS_CONTEXT_TIMER);
  sys_SequenceAdvance();
  switch (kind) {
    case SW_TIMER_EVENT:
      sys_SendEvent(arg, event_id, 0);
      break;
    case SW_TIMER_FN:
    case SW_TIMER_FN_CHECKED:
      fn.plain();
      break;
    case SW_TIMER_SELF:
      fn.self(t);
      break;
    case SW_TIMER_ARG_CHECKED:
    case SW_TIMER_ARG:
      fn.arg(&arg);
      break;
    default:
      log_Error(TIMER_LOG_BAD_KIND, pc, t->creator, t->starter);
      break;
  }
  sys_ContextCellSet(saved_ctx);
  kern_SchedUnlock();
}
