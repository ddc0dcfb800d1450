#include "core/msg.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg_forms.h"
#include "core/msg_test_hooks.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "core/time_base.h"
#include "platform/hal/hal.h"

namespace {

struct History {
  MsgHistoryEntry* base;
  uint32_t size;
  uint32_t next;     // the entry written next
  uint32_t oldest;
  uint32_t pending;  // committed and not yet released, system-wide
  MsgQueue* quiet_waiter;
  KernSem quiet;
};

History g_hist;
MsgQueue* g_busy_head;  // queues with a current message, most recent first

// Guard unit at the end of an entry.
uint32_t* GuardOf(MsgEnvelope* e) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint64_t*>(e) + e->units - 1);
}

uint32_t HandlerWordOf(const TaskMessage* m) {
  if (m->id == MSG_ID_CALL) {
    return hal_CodeAddr32(reinterpret_cast<const void*>(reinterpret_cast<const DeferredCall*>(m)->fn));
  }
  return m->id;
}

// The envelope at the read position: the entry at r, or at unit 0 when r holds a wrap marker.
MsgEnvelope* AtRead(const MsgQueue* q, uint16_t* skip_to) {
  uint16_t r = q->read;
  auto* e = reinterpret_cast<MsgEnvelope*>(q->buffer + r);
  if (e->units == MSG_WRAP_MARKER) {
    *skip_to = q->capacity;
    return reinterpret_cast<MsgEnvelope*>(q->buffer);
  }
  *skip_to = r;
  return e;
}

}  // namespace

// ---- Ring level ------------------------------------------------------------------

uint32_t sys_MsgUnits(uint32_t bytes) { return bytes == 0 ? 5 : 4 + (bytes + 7) / 8 + 1; }

void sys_MsgQueueInit(MsgQueue* q, uint64_t* buffer, uint16_t units, uint32_t t1, uint32_t t2, uint32_t t3) {
  *q = MsgQueue{};
  q->buffer = buffer;
  q->capacity = units;
  q->times[0] = t1;
  q->times[1] = t2;
  q->times[2] = t3;
  q->magic = MSG_QUEUE_MAGIC;
  sys_MsgQueueValidate(q);
}

void sys_MsgQueueClose(MsgQueue* q) {
  sys_MsgQueueValidate(q);
  q->buffer = nullptr;
  q->magic = MSG_QUEUE_CLOSED;
}

void sys_MsgQueueValidate(const MsgQueue* q) {
  const uint32_t c2 = 2u * q->capacity;
  if (q->magic != MSG_QUEUE_MAGIC || c2 < q->write || c2 < q->read || q->write < q->read ||
      static_cast<uint32_t>(q->capacity) + q->read < q->write) {
    sys_Fatal(0, 0, HAL_CALLER());
  }
}

MsgEnvelope* sys_MsgQueueReserve(MsgQueue* q, uint32_t bytes) {
  const uint32_t units = sys_MsgUnits(bytes);
  kern_SchedLock();
  sys_MsgQueueValidate(q);
  const uint32_t w = q->write;
  const uint32_t r = q->read;
  const uint32_t c = q->capacity;
  if (static_cast<uint16_t>(w + units) <= r) sys_Fatal(w, r, HAL_CALLER());

  uint32_t slot;
  uint32_t new_write;
  if (w >= c) {
    // The writer is a lap ahead: the free space lies between w - c and r.
    slot = w - c;
    new_write = w + units;
    if (new_write - r > c) sys_Fatal(sys_MsgQueueCurrentHandler(q), bytes, HAL_CALLER());
  } else if (w + units <= c) {
    slot = w;
    new_write = w + units;
    if (new_write - r > c) sys_Fatal(c, bytes, HAL_CALLER());
  } else {
    // Does not fit before the end: leave a wrap marker and start at unit 0.
    if (c + units - r > c) sys_Fatal(c, bytes, HAL_CALLER());
    reinterpret_cast<MsgEnvelope*>(q->buffer + w)->units = MSG_WRAP_MARKER;
    slot = 0;
    new_write = c + units;
  }

  const uint32_t fill = new_write - r;
  if (fill > q->high_water) q->high_water = static_cast<uint16_t>(fill);
  auto* e = reinterpret_cast<MsgEnvelope*>(q->buffer + slot);
  if (!hal_IsDataRange(e, units * 8u)) sys_Fatal(hal_DataAddr32(e), 0, HAL_CALLER());
  e->units = static_cast<uint16_t>(units);
  e->state = MSG_STATE_LIVE;
  uint32_t* guard = GuardOf(e);
  guard[0] = MSG_GUARD_LIVE_0;
  guard[1] = MSG_GUARD_LIVE_1;
  q->write = static_cast<uint16_t>(new_write);
  e->sender_ctx = 0;
  e->sender_pc = 0;
  e->stamp = sys_TimerTicksNow();
  e->wait = 0xFFFFFFFF;
  e->nested = 0;
  e->seq = 0;
  e->spare = 0;
  q->reserved++;
  return e;
}

bool sys_MsgQueueFits(const MsgQueue* q, uint32_t bytes, uint32_t keep_free) {
  const uint32_t units = sys_MsgUnits(bytes);
  const uint32_t w = q->write;
  const uint32_t r = q->read;
  const uint32_t c = q->capacity;
  // The fill after the entry, as sys_MsgQueueReserve places it (an entry
  // that does not fit before the end starts at unit 0 of the next lap).
  const uint32_t end = w >= c || w + units <= c ? w + units : c + units;
  return end - r + keep_free <= c;
}

void sys_MsgQueueCommit(MsgQueue* q) {
  g_hist.pending++;
  if (q->waiter != nullptr) {
    KernThread* t = q->waiter;
    q->waiter = nullptr;
    kern_ThreadResume(t);
  }
  kern_SchedUnlock();
}

MsgEnvelope* sys_MsgQueuePeek(MsgQueue* q) {
  kern_SchedLock();
  sys_MsgQueueValidate(q);
  if (q->current != nullptr || q->read == q->write) return nullptr;
  uint16_t skip;
  return AtRead(q, &skip);
}

MsgEnvelope* sys_MsgQueueTake(MsgQueue* q) {
  if (q->current != nullptr) sys_Fatal(0, 0, HAL_CALLER());
  MsgEnvelope* e = sys_MsgQueuePeek(q);
  kern_SchedUnlock();  // the caller's own lock stays held
  if (e == nullptr) return nullptr;
  q->current = e;
  q->busy_next = g_busy_head;
  g_busy_head = q;
  e->wait = static_cast<uint32_t>(sys_TimerTicksNow() - e->stamp);
  return e;
}

MsgEnvelope* sys_MsgQueueWait(MsgQueue* q) {
  kern_SchedLock();
  MsgEnvelope* e = sys_MsgQueueTake(q);
  while (e == nullptr) {
    if (q->waiter != nullptr) sys_Fatal(hal_DataAddr32(q), 0, HAL_CALLER());
    q->waiter = kern_ThreadSelf();
    // The suspension takes effect when the lock drops to 0; a commit resumes
    // the thread and clears the waiter.
    kern_ThreadSuspend(q->waiter);
    kern_SchedUnlock();
    kern_SchedLock();
    if (q->waiter != nullptr) sys_Fatal(hal_DataAddr32(q), 0, HAL_CALLER());
    e = sys_MsgQueueTake(q);
  }
  kern_SchedUnlock();
  return e;
}

void sys_MsgQueueRelease(MsgQueue* q, uint32_t handler) {
  kern_SchedLock();
  MsgEnvelope* e = q->current;
  if (e == nullptr || e->state != MSG_STATE_LIVE || GuardOf(e)[0] != MSG_GUARD_LIVE_0 ||
      GuardOf(e)[1] != MSG_GUARD_LIVE_1) {
    const uint32_t sender = e != nullptr ? e->sender_pc : 0;
    if (q->magic != MSG_QUEUE_MAGIC) sys_Fatal(sender, q->magic, HAL_CALLER());
    // The message's first word as the target reads it: size in the high half, id in the low.
    const TaskMessage* m = e != nullptr ? sys_MsgOf(e) : nullptr;
    const uint32_t first = m != nullptr ? (static_cast<uint32_t>(m->size) << 16 | m->id) : 0;
    sys_Fatal(sender, first, HAL_CALLER());
  }
  e->state = MSG_STATE_CONSUMED;
  uint32_t* guard = GuardOf(e);
  guard[0] = MSG_GUARD_DEAD_0;
  guard[1] = MSG_GUARD_DEAD_1;

  const uint32_t own = static_cast<uint32_t>(sys_TimerTicksNow() - e->stamp) - e->wait - e->nested;
  MsgHistoryEntry* h = sys_MsgHistoryNext();
  h->envelope = *e;
  h->own_run = own;
  h->queue = q;
  h->handler = handler;

  if (g_busy_head == q) {
    g_busy_head = q->busy_next;
    // The handler this one preempted resumes: charge it the time spent here.
    if (g_busy_head != nullptr && g_busy_head->current != nullptr) g_busy_head->current->nested += own;
  } else {
    for (MsgQueue* p = g_busy_head; p != nullptr; p = p->busy_next) {
      if (p->busy_next == q) {
        p->busy_next = q->busy_next;
        break;
      }
    }
  }
  q->busy_next = nullptr;

  if (e->units > q->largest_units) {
    q->largest_units = e->units;
    q->largest_units_handler = handler;
  }
  if (e->wait > q->longest_wait) {
    q->longest_wait = e->wait;
    q->longest_wait_handler = handler;
  }
  if (e->nested > q->longest_nested) {
    q->longest_nested = e->nested;
    q->longest_nested_handler = handler;
  }
  if (own > q->longest_run) {
    q->longest_run = own;
    q->longest_run_handler = handler;
  }

  q->reserved--;
  uint16_t start;
  AtRead(q, &start);
  uint32_t r = static_cast<uint32_t>(start) + e->units;
  uint32_t w = q->write;
  if (r >= q->capacity) {
    r -= q->capacity;
    w -= q->capacity;
  }
  q->read = static_cast<uint16_t>(r);
  q->write = static_cast<uint16_t>(w);

  q->current = nullptr;
  g_hist.pending--;
  if (g_hist.quiet_waiter != nullptr && g_hist.pending == g_hist.quiet_waiter->reserved) kern_SemPost(&g_hist.quiet);
  kern_SchedUnlock();
}

uint32_t sys_MsgQueueCurrentHandler(MsgQueue* q) {
  kern_SchedLock();
  sys_MsgQueueValidate(q);
  const uint32_t word = q->current != nullptr ? HandlerWordOf(sys_MsgOf(q->current)) : 0;
  kern_SchedUnlock();
  return word;
}

void sys_WaitForQuiet(MsgQueue* q, KernTick deadline) {
  kern_SchedLock();
  if (g_hist.quiet_waiter != nullptr) sys_Fatal(0, 0, HAL_CALLER());
  if (g_hist.pending == q->reserved) {
    kern_SchedUnlock();
    return;
  }
  g_hist.quiet_waiter = q;
  kern_SchedUnlock();
  (void)kern_SemTimedWait(&g_hist.quiet, deadline);
  kern_SchedLock();
  g_hist.quiet_waiter = nullptr;
  // A post that raced with the time-out must not satisfy the next waiter.
  while (kern_SemTryWait(&g_hist.quiet)) {
  }
  kern_SchedUnlock();
}

uint32_t sys_PendingMessageCount() { return g_hist.pending; }
const uint32_t* sys_PendingMessageWord() { return &g_hist.pending; }
const uint32_t* sys_MsgHistoryNextWord() { return &g_hist.next; }

// ---- History -----------------------------------------------------------------------

void sys_MsgHistoryInit(MsgHistoryEntry* buffer, uint32_t entries) {
  kern_SchedLock();
  g_hist.base = buffer;
  g_hist.size = entries;
  g_hist.next = 0;
  g_hist.oldest = 0;
  g_hist.pending = 0;
  g_hist.quiet_waiter = nullptr;
  memset(buffer, 0, sizeof(MsgHistoryEntry) * entries);
  kern_SemInit(&g_hist.quiet, 0);
  g_busy_head = nullptr;
  kern_SchedUnlock();
}

namespace {
void ResetNoticeOwn() {}
MsgHistoryResetNoticeFn g_reset_notice = ResetNoticeOwn;
}  // namespace

MsgHistoryResetNoticeFn sys_MsgHistoryResetNoticeOwn() { return ResetNoticeOwn; }

MsgHistoryResetNoticeFn sys_MsgHistoryResetNoticeTestSet(MsgHistoryResetNoticeFn notice) {
  return sys_HookSet(g_reset_notice, notice, ResetNoticeOwn);
}

void sys_MsgHistoryReset() {
  g_reset_notice();
  kern_SchedLock();
  g_hist.next = 0;
  g_hist.oldest = 0;
  if (g_hist.base != nullptr) memset(g_hist.base, 0, sizeof(MsgHistoryEntry) * g_hist.size);
  kern_SchedUnlock();
}

MsgHistoryEntry* sys_MsgHistoryNext() {
  MsgHistoryEntry* h = &g_hist.base[g_hist.next];
  g_hist.next = (g_hist.next + 1) % g_hist.size;
  if (g_hist.next == g_hist.oldest) g_hist.oldest = (g_hist.oldest + 1) % g_hist.size;
  return h;
}

void sys_MsgHistoryAddCall(MsgQueue* q, const MsgEnvelope* pseudo, uint32_t fn_word) {
  kern_SchedLock();
  MsgHistoryEntry* h = sys_MsgHistoryNext();
  h->envelope = *pseudo;
  h->own_run = static_cast<uint32_t>(sys_TimerTicksNow() - pseudo->stamp) - pseudo->wait - pseudo->nested;
  h->queue = q;
  h->handler = fn_word;
  kern_SchedUnlock();
}

const MsgHistoryEntry* sys_MsgHistoryAt(uint32_t age) {
  // Read before the history is set up (a diagnostic early in a start): empty.
  if (g_hist.base == nullptr || g_hist.size == 0) return nullptr;
  const uint32_t count = (g_hist.next + g_hist.size - g_hist.oldest) % g_hist.size;
  if (age >= count) return nullptr;
  return &g_hist.base[(g_hist.next + g_hist.size - 1 - age) % g_hist.size];
}

// ---- Stamping and checks -----------------------------------------------------------

void sys_MsgStamp(MsgEnvelope* e) {
  const uint32_t ctx = sys_CurrentContextId();
  e->sender_ctx = static_cast<uint16_t>(ctx);
  if (ctx >= SYS_CONTEXT_PSEUDO_FIRST && ctx <= SYS_CONTEXT_PSEUDO_LAST) {
    e->seq = sys_SequenceNow();
  } else if (ctx >= SYS_TASK_COUNT || !sys_TaskHasQueue(ctx)) {
    // A new chain of work starts outside the ring tasks.
    e->seq = sys_SequenceAdvance();
  } else {
    const MsgEnvelope* cur = sys_TaskQueue(ctx)->current;
    e->seq = cur != nullptr ? cur->seq : sys_SequenceNow();
  }
}

TaskMessage* sys_MsgCheck(TaskMessage* m) {
  const uint32_t pc = HAL_CALLER();
  if (!hal_IsDataRange(m, sizeof(TaskMessage))) sys_Fatal(hal_DataAddr32(m), 0, pc);
  const uint32_t id = m->id;
  if (m->size > 0x7FFE) log_Error(MSG_LOG_SIZE, pc, id, m->size);
  const auto* call = reinterpret_cast<const DeferredCall*>(m);
  switch (m->kind) {
    case MSG_KIND_HEAP_BUILT:
      log_Error(MSG_LOG_KIND_HEAP_BUILT, pc, id, m->kind);
      break;
    case MSG_KIND_HEAP_CALL:
      if (id == 0) log_Error(MSG_LOG_HEAP_CALL_ID0, pc, id, m->kind);
      if (!hal_IsDataAddress(call->args)) log_Error(MSG_LOG_HEAP_CALL_ARGS_NOT_RAM, pc, id, hal_DataAddr32(call->args));
      if (call->arg_size == 0) log_Error(MSG_LOG_HEAP_CALL_SIZE0, pc, id, 0);
      if (call->arg_size > MSG_SIZE_MAX) log_Error(MSG_LOG_HEAP_CALL_SIZE_BIG, pc, id, call->arg_size);
      break;
    case MSG_KIND_PLAIN:
      if (id == 0) log_Error(MSG_LOG_PLAIN_ID0, pc, id, m->kind);
      break;
    default:
      log_Error(MSG_LOG_KIND_OTHER, pc, id, m->kind);
      break;
  }
  if (id == 0 || (id >> 10) >= MSG_ID_CLASS_LIMIT) log_Error(MSG_LOG_ID_CLASS, pc, id, id >> 10);
  if (id == MSG_ID_CALL) {
    if (!hal_IsCodeAddress(reinterpret_cast<const void*>(call->fn)))
      log_Error(MSG_LOG_CALL_FN_NOT_CODE, pc, id, hal_CodeAddr32(reinterpret_cast<const void*>(call->fn)));
    if (call->args == nullptr) {
      if (call->arg_size != 0) log_Error(MSG_LOG_CALL_NO_BLOCK_SIZE, pc, id, call->arg_size);
    } else {
      if (!hal_IsDataAddress(call->args)) log_Error(MSG_LOG_CALL_ARGS_NOT_RAM, pc, id, hal_DataAddr32(call->args));
      if (call->arg_size == 0) log_Error(MSG_LOG_CALL_BLOCK_SIZE0, pc, id, 0);
    }
    if (call->arg_size > MSG_SIZE_MAX) log_Error(MSG_LOG_CALL_SIZE_BIG, pc, id, call->arg_size);
  }
  return m;
}

// ---- Task level ----------------------------------------------------------------------

TaskMessage* sys_MsgReceive(MsgQueue* q) { return sys_MsgCheck(sys_MsgOf(sys_MsgQueueWait(q))); }

void sys_MsgRelease(MsgQueue* q, TaskMessage* m) {
  if (m->kind != MSG_KIND_PLAIN && m->kind != MSG_KIND_HEAP_CALL) sys_Fatal(m->kind, 0, HAL_CALLER());
  const uint32_t handler = HandlerWordOf(m);
  if (m->kind == MSG_KIND_HEAP_CALL) {
    auto* call = reinterpret_cast<DeferredCall*>(m);
    sys_Free(call->args);
    call->args = nullptr;
  }
  sys_MsgQueueRelease(q, handler);
}

namespace {

// Reserves a deferred call; the scheduler stays locked.
DeferredCall* ReserveCall(uint32_t task, DeferredFn fn, uint32_t size, bool has_args, uint32_t pc) {
  const bool inline_args = has_args && size <= MSG_CALL_INLINE_MAX;
  const uint32_t bytes = sizeof(DeferredCall) + (inline_args ? (size + 7) / 8 * 8 : 0);
  MsgEnvelope* e = sys_MsgQueueReserve(sys_TaskQueue(task), bytes);
  auto* call = reinterpret_cast<DeferredCall*>(sys_MsgOf(e));
  call->head.size = static_cast<uint16_t>(bytes);
  call->head.id = MSG_ID_CALL;
  call->head.kind = inline_args || !has_args ? MSG_KIND_PLAIN : MSG_KIND_HEAP_CALL;
  call->arg_size = static_cast<uint16_t>(has_args ? size : 0);
  call->unused = 0;
  call->pad = 0;
  call->fn = fn;
  if (!has_args) {
    call->args = nullptr;
  } else if (inline_args) {
    call->args = call + 1;
  } else {
    call->args = sys_Malloc(size);
  }
  sys_MsgStamp(e);
  e->sender_pc = pc;
  sys_MsgCheck(&call->head);
  return call;
}

MsgEnvelope* ReserveMessage(uint32_t task, uint32_t bytes, uint32_t pc) {
  MsgEnvelope* e = sys_MsgQueueReserve(sys_TaskQueue(task), bytes);
  sys_MsgStamp(e);
  e->sender_pc = pc;
  return e;
}

struct IdleWaitArgs {
  uint32_t context;
  uint32_t fn_word;  // code word keeps the block within the inline limit
  void* arg;
};
static_assert(sizeof(IdleWaitArgs) <= MSG_CALL_INLINE_MAX);

struct IdleRunArgs {
  IdleFn fn;
  void* arg;
};
static_assert(sizeof(IdleRunArgs) <= MSG_CALL_INLINE_MAX);

void IdleCallRun(void* p) {
  const auto* a = static_cast<const IdleRunArgs*>(p);
  a->fn(a->arg);
}

void IdleCallWait(void* p) {
  const IdleWaitArgs a = *static_cast<const IdleWaitArgs*>(p);
  sys_WaitForQuiet(sys_TaskQueue(TASK_BUSY_BEE), kern_RtcTicks() + 1);
  auto* run = static_cast<IdleRunArgs*>(sys_PostCall(a.context, IdleCallRun, sizeof(IdleRunArgs)));
  run->fn = reinterpret_cast<IdleFn>(const_cast<void*>(hal_CodeFromAddr32(a.fn_word)));
  run->arg = a.arg;
  sys_PostCommit(a.context);
}

}  // namespace

__attribute__((noinline)) void* sys_PostCall(uint32_t task, DeferredFn fn, uint32_t size) {
  return ReserveCall(task, fn, size, true, HAL_CALLER())->args;
}

void sys_PostCommit(uint32_t task) { sys_MsgQueueCommit(sys_TaskQueue(task)); }

__attribute__((noinline)) void sys_PostCallNoArgs(uint32_t task, DeferredFn fn) {
  ReserveCall(task, fn, 0, false, HAL_CALLER());
  sys_PostCommit(task);
}

__attribute__((noinline)) void sys_SendEvent(uint32_t task, uint16_t id, uint8_t value) {
  MsgEnvelope* e = ReserveMessage(task, MSG_EVENT_BYTES, HAL_CALLER());
  sys_EventPut(reinterpret_cast<uint8_t*>(sys_MsgOf(e)), id, value);
  sys_PostCommit(task);
}

__attribute__((noinline)) void sys_SendWord(uint32_t task, uint16_t id, uint32_t value) {
  MsgEnvelope* e = ReserveMessage(task, MSG_WORD_BYTES, HAL_CALLER());
  sys_WordPut(reinterpret_cast<uint8_t*>(sys_MsgOf(e)), id, value);
  sys_PostCommit(task);
}

__attribute__((noinline)) void sys_SendCopy(uint32_t task, const TaskMessage* src) {
  const uint32_t pc = HAL_CALLER();
  if (src->id == 0) log_Error(MSG_LOG_COPY_ID0, pc, task, 0);
  // At least the head is reserved: a smaller size would put the head over the guard.
  const uint32_t size = src->size < MSG_SIZE_MIN ? MSG_SIZE_MIN : src->size;
  MsgEnvelope* e = ReserveMessage(task, size, pc);
  TaskMessage* m = sys_MsgOf(e);
  memcpy(m, src, src->size < MSG_SIZE_MIN ? sizeof(TaskMessage) : src->size);
  m->kind = MSG_KIND_PLAIN;
  sys_PostCommit(task);
}

__attribute__((noinline)) void sys_SendMessage(uint32_t task, uint16_t id, TaskMessage* heap_message) {
  const uint32_t pc = HAL_CALLER();
  const uint32_t size = heap_message->size;
  if (heap_message->kind != MSG_KIND_HEAP_BUILT && heap_message->kind != MSG_KIND_PLAIN)
    log_Error(MSG_LOG_SEND_KIND, pc, id, heap_message->kind);
  if (size < MSG_SIZE_MIN) log_Error(MSG_LOG_SEND_SIZE_SMALL, pc, id, size);
  if (size > MSG_SIZE_MAX) log_Error(MSG_LOG_SEND_SIZE_BIG, pc, id, size);
  const uint32_t reserve = size < MSG_SIZE_MIN ? MSG_SIZE_MIN : size;
  MsgEnvelope* e = ReserveMessage(task, reserve, pc);
  TaskMessage* m = sys_MsgOf(e);
  memcpy(m, heap_message, size < MSG_SIZE_MIN ? sizeof(TaskMessage) : size);
  m->id = id;
  m->kind = MSG_KIND_PLAIN;
  sys_Free(heap_message);
  sys_PostCommit(task);
}

bool sys_TrySendMessage(uint32_t task, uint16_t id, TaskMessage* heap_message, uint32_t keep_free) {
  const uint32_t size = heap_message->size < MSG_SIZE_MIN ? MSG_SIZE_MIN : heap_message->size;
  // The lock spans the check and the send, so no other sender takes the
  // room in between.
  KernSchedLockGuard lock;
  if (!sys_MsgQueueFits(sys_TaskQueue(task), size, keep_free)) {
    sys_Free(heap_message);
    return false;
  }
  sys_SendMessage(task, id, heap_message);
  return true;
}

__attribute__((noinline)) uint32_t sys_DeferUntilIdle(IdleFn fn, void* arg) {
  kern_SchedLock();
  const uint32_t pending = g_hist.pending;
  kern_SchedUnlock();
  if (pending <= 1) return 1;
  const uint32_t ctx = sys_CurrentContextId();
  auto* a = static_cast<IdleWaitArgs*>(sys_PostCall(TASK_BUSY_BEE, IdleCallWait, sizeof(IdleWaitArgs)));
  a->context = ctx;
  a->fn_word = hal_CodeAddr32(reinterpret_cast<const void*>(fn));
  a->arg = arg;
  sys_PostCommit(TASK_BUSY_BEE);
  return 0;
}

void sys_RunWhenIdle(IdleFn fn, void* arg) {
  if (sys_DeferUntilIdle(fn, arg)) fn(arg);
}
