#include "drivers/count_notifier.h"

#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "drivers/count_notifier_test_hooks.h"
#include "platform/kernel/kernel.h"

namespace {

CountNotifier* g_live;  // guarded by the scheduler lock

void Check(const CountNotifier* n, uint32_t pc) {
  if (n->magic != IO_NOTIFIER_MAGIC) sys_Fatal(IO_NOTIFIER_MAGIC, n->magic, pc);
}

bool Holds(const CountNotifier* n) {
  return n->threshold == IO_NOTIFIER_AT_REFERENCE ? n->count == n->reference : n->count >= n->threshold;
}

// Timer expiry (timer context, scheduler locked): the notifier that still
// owns this timer fires; one destroyed meanwhile is no longer on the list.
void OnTimeout(SwTimer* timer) {
  IoNotifyFn fn = nullptr;
  uint32_t user = 0;
  kern_SchedLock();
  for (CountNotifier* n = g_live; n != nullptr; n = n->next) {
    if (n->timer == timer) {
      fn = n->callback;
      user = n->user;
      n->callback = nullptr;
      break;
    }
  }
  kern_SchedUnlock();
  if (fn != nullptr) fn(user);
}

}  // namespace

void io_CountNotifierInit(CountNotifier* n, uint16_t initial) {
  n->magic = IO_NOTIFIER_MAGIC;
  n->timeout = 0;
  n->threshold = 0;
  n->count = initial;
  n->reference = initial;
  n->callback = nullptr;
  n->user = 0;
  n->timer = sys_TimerCreateSelf(&OnTimeout);
  kern_SchedLock();
  n->next = g_live;
  g_live = n;
  kern_SchedUnlock();
}

void io_CountNotifierArm(CountNotifier* n, IoNotifyFn fn, uint16_t timeout_ms, uint16_t threshold, uint32_t user) {
  const uint32_t pc = HAL_CALLER();
  Check(n, pc);
  if (threshold == 0) sys_Fatal(0, 0, pc);
  kern_SchedLock();
  n->timeout = timeout_ms;
  n->threshold = threshold;
  n->user = user;
  n->callback = fn;
  // A new request replaces the old one, timeout included.
  sys_TimerStop(n->timer);
  if (fn != nullptr && Holds(n)) {
    n->callback = nullptr;
    kern_SchedUnlock();
    fn(user);
    return;
  }
  if (fn != nullptr && timeout_ms != 0) sys_TimerStart(n->timer, timeout_ms);
  kern_SchedUnlock();
}

void io_CountNotifierUpdate(CountNotifier* n, uint16_t count) {
  Check(n, HAL_CALLER());
  IoNotifyFn fn = nullptr;
  kern_SchedLock();
  n->count = count;
  if (n->callback != nullptr && Holds(n)) {
    sys_TimerStop(n->timer);
    fn = n->callback;
    n->callback = nullptr;
  }
  const uint32_t user = n->user;
  kern_SchedUnlock();
  if (fn != nullptr) fn(user);
}

void io_CountNotifierDisarm(CountNotifier* n) {
  Check(n, HAL_CALLER());
  kern_SchedLock();
  n->callback = nullptr;
  sys_TimerStop(n->timer);
  kern_SchedUnlock();
}

void io_CountNotifierDestroy(CountNotifier* n) {
  const uint32_t pc = HAL_CALLER();
  Check(n, pc);
  if (n->timer == nullptr) sys_Fatal(IO_NOTIFIER_MAGIC, 0, pc);
  kern_SchedLock();
  for (CountNotifier** p = &g_live; *p != nullptr; p = &(*p)->next) {
    if (*p == n) {
      *p = n->next;
      break;
    }
  }
  n->callback = nullptr;
  sys_TimerDelete(&n->timer);
  n->magic = IO_NOTIFIER_DEAD;
  kern_SchedUnlock();
}

void io_CountNotifierTestReset() { g_live = nullptr; }
