#include "pers/status/request_gate.h"

#include <cstring>

#include "calls/call_pending.h"
#include "calls/call_requests.h"
#include "calls/emergency/emergency_exit.h"
#include "calls/service_requests.h"
#include "calls/session_machine.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "pers/status/request_answers.h"
#include "platform/hal/hal.h"
#include "trunking/trk_channel_context.h"

namespace {

struct Slot {
  uint32_t key;
  const RequestSlotOps* ops;
  uint8_t data[PERS_REQUEST_SLOT_DATA];
  SwTimer* timer;        // created on first arming, deleted at release and at acceptance
  SwStartCount starts;   // bumped at every start and delete of the timer
  uint8_t next;
};

struct Waiting {
  bool used;
  uint8_t slot;
  TaskMessage* message;
};

struct State {
  Slot slots[PERS_REQUEST_SLOTS];
  uint8_t active;  // list heads
  uint8_t free;
  Waiting queue[PERS_REQUEST_QUEUE];
  uint32_t queued;
  uint32_t gate;
  const RequestGateOps* ops;
};
State g = [] {
  State s{};
  s.active = PERS_REQUEST_SLOT_END;
  s.free = PERS_REQUEST_SLOT_END;
  return s;
}();

bool OnActiveList(uint8_t slot) {
  for (uint8_t i = g.active; i != PERS_REQUEST_SLOT_END; i = g.slots[i].next) {
    if (i == slot) return true;
  }
  return false;
}

void SendNoticeOwn(const TaskMessage*) {}
PersRequestSendNoticeFn g_send_notice = SendNoticeOwn;

void SendToCp(TaskMessage* heap_message) {
  g_send_notice(heap_message);
  sys_SendMessage(TASK_CP, heap_message->id, heap_message);
}

void CopyToCp(const TaskMessage* m) {
  g_send_notice(m);
  sys_SendCopy(TASK_CP, m);
}

uint32_t CountList(uint8_t head) {
  uint32_t n = 0;
  for (uint8_t i = head; i != PERS_REQUEST_SLOT_END && n < PERS_REQUEST_SLOTS; i = g.slots[i].next) ++n;
  return n;
}

// Removes the slot from the active list; false when it is not on it.
bool Unlink(uint8_t slot) {
  uint8_t* link = &g.active;
  while (*link != PERS_REQUEST_SLOT_END) {
    if (*link == slot) {
      *link = g.slots[slot].next;
      g.slots[slot].next = PERS_REQUEST_SLOT_END;
      return true;
    }
    link = &g.slots[*link].next;
  }
  return false;
}

void DeleteTimer(Slot& s) {
  sys_StartCountBump(&s.starts);
  if (s.timer != nullptr) sys_TimerDelete(&s.timer);
}

// PERS task: a slot's supervision expired, with the start count it was
// posted with.
struct Expiry {
  uint8_t slot;
  uint32_t count;
};

void Expired(void* args) {
  Expiry e;
  std::memcpy(&e, args, sizeof e);
  Slot& s = g.slots[e.slot];
  if (!sys_StartCountCurrent(&s.starts, e.count)) return;  // answered, released or re-armed since
  if (s.timer == nullptr) return;
  const uint32_t form = (sys_GetBe32(s.data + 4) >> 18) & 0xF;
  const uint32_t info1 = (g.gate & 0xFF) << 24 | uint32_t{e.slot} << 16 | form << 8 | (g.queued & 0xFF);
  const uint32_t pending = call_IsCallPending() ? 1 : 0;
  const uint32_t info2 = (trk_GetCurrentNetworkType() & 0xFF) << 24 | CountList(g.active) << 16 | pending;
  sys_Fatal(info1, info2, HAL_HERE());
}

// Timer context: hand the expiry to the PERS task.
void TimerFired(uint32_t* arg) {
  const uint8_t slot = static_cast<uint8_t>(*arg);
  if (slot >= PERS_REQUEST_SLOTS) return;
  const Expiry e{slot, sys_StartCountNow(&g.slots[slot].starts)};
  void* args = sys_PostCall(TASK_PERS, Expired, sizeof e);
  std::memcpy(args, &e, sizeof e);
  sys_PostCommit(TASK_PERS);
}

void Arm(uint8_t slot) {
  if (slot >= PERS_REQUEST_SLOTS) return;
  Slot& s = g.slots[slot];
  if (s.timer == nullptr) s.timer = sys_TimerCreateArg(TimerFired, slot);
  if (sys_TimerActive(s.timer)) return;
  sys_StartCountBump(&s.starts);
  sys_TimerStart(s.timer, PERS_REQUEST_TIMEOUT_MS);
}

void ClearQueue() {
  for (Waiting& w : g.queue) {
    if (w.used) sys_Free(w.message);
    w = {};
  }
  g.queued = 0;
}

void Enqueue(uint8_t slot, TaskMessage* m) {
  if (g.queued >= PERS_REQUEST_QUEUE) {
    sys_Free(m);
    sys_Fatal(slot, g.queued, HAL_HERE());
  }
  g.queue[g.queued++] = {true, slot, m};
}

// The slot of an answer, or PERS_REQUEST_SLOTS when the answer is dropped:
// too short, a slot above 4 (ignored), or a slot that is not active.
uint8_t AnswerSlot(const TaskMessage* m, uint32_t size) {
  if (m->size < size) {
    log_Error(PERS_LOG_SLOT_ANSWER_SHORT, HAL_HERE(), m->id, m->size);
    return PERS_REQUEST_SLOTS;
  }
  const uint8_t slot = reinterpret_cast<const uint8_t*>(m)[PERS_ANSWER_AT_SLOT];
  if (slot >= PERS_REQUEST_SLOTS) return PERS_REQUEST_SLOTS;
  if (!OnActiveList(slot)) {
    log_Error(PERS_LOG_SLOT_NOT_ACTIVE, HAL_HERE(), slot, m->id);
    return PERS_REQUEST_SLOTS;
  }
  return slot;
}

// The value of an answer that carries one (checked long enough by AnswerSlot).
uint32_t Word12(const TaskMessage* m) { return pers_RequestAnswerGet(reinterpret_cast<const uint8_t*>(m), m->id).value; }

}  // namespace

void pers_RequestAnswerSend(uint16_t id, uint8_t slot, uint32_t value) {
  alignas(TaskMessage) uint8_t m[PERS_ANSWER_VALUE_BYTES];
  const TaskMessage head = {pers_RequestAnswerSize(id), id, MSG_KIND_PLAIN};
  std::memcpy(m, &head, sizeof head);
  pers_RequestAnswerPut(m, id, {slot, 0, value});
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void pers_RequestGateInit(const RequestGateOps* ops) {
  ClearQueue();
  for (uint8_t i = 0; i < PERS_REQUEST_SLOTS; ++i) {
    Slot& s = g.slots[i];
    DeleteTimer(s);
    s.key = 0;
    s.ops = nullptr;
    std::memset(s.data, 0, sizeof s.data);
    s.next = static_cast<uint8_t>(i + 1);
  }
  g.active = PERS_REQUEST_SLOT_END;
  g.free = 0;
  g.gate = PERS_GATE_OPEN;
  g.ops = ops;
}

bool pers_RequestSlotAvailable() { return g.free != PERS_REQUEST_SLOT_END; }

uint8_t pers_AllocRequestSlot(uint32_t key, const RequestSlotOps* ops) {
  const uint8_t slot = g.free;
  if (slot == PERS_REQUEST_SLOT_END) sys_Fatal(CountList(g.active), 0, HAL_HERE());
  Slot& s = g.slots[slot];
  g.free = s.next;
  s.key = key;
  s.ops = ops;
  DeleteTimer(s);
  s.next = g.active;
  g.active = slot;
  return slot;
}

void pers_SetRequestSlotData(uint8_t slot, const uint8_t* data) {
  if (slot >= PERS_REQUEST_SLOTS) {
    log_Error(PERS_LOG_SLOT_NUMBER, HAL_HERE(), slot, 0);
    return;
  }
  std::memcpy(g.slots[slot].data, data, PERS_REQUEST_SLOT_DATA);
}

void pers_SetRequestSlotOps(uint8_t slot, uint32_t key, const RequestSlotOps* ops) {
  if (slot >= PERS_REQUEST_SLOTS) {
    log_Error(PERS_LOG_SLOT_NUMBER, HAL_HERE(), slot, 0);
    return;
  }
  g.slots[slot].key = key;
  g.slots[slot].ops = ops;
}

bool pers_RequestSlotsActive() { return g.active != PERS_REQUEST_SLOT_END; }

bool pers_RequestSlotIsActive(uint8_t slot, const RequestSlotOps* ops) {
  return slot < PERS_REQUEST_SLOTS && OnActiveList(slot) && g.slots[slot].ops == ops;
}

void pers_RequestSubmit(uint8_t slot, TaskMessage* m) {
  if (m == nullptr || m->kind != MSG_KIND_HEAP_BUILT) {
    log_Error(PERS_LOG_GATE_NOT_HEAP, HAL_HERE(), slot, m == nullptr ? 0 : m->kind);
    return;
  }
  if (g.gate == PERS_GATE_RELEASING || g.gate == PERS_GATE_REFUSING) {
    log_Error(PERS_LOG_GATE_BUSY_DROPPED, HAL_HERE(), slot, g.gate);
    sys_Free(m);
    return;
  }
  if (g.gate > PERS_GATE_REFUSING) {
    log_Error(PERS_LOG_GATE_STATE_DROPPED, HAL_HERE(), slot, g.gate);
    sys_Free(m);
    return;
  }
  g.gate = PERS_GATE_WAITING;
  Arm(slot);
  const uint32_t answer = g.ops != nullptr && g.ops->gate != nullptr ? g.ops->gate() : PERS_GATE_SEND;
  if (answer == PERS_GATE_SEND) {
    SendToCp(m);
    return;
  }
  Enqueue(slot, m);
  if (answer != PERS_GATE_HOLD) pers_RequestGateRefuse();
}

void pers_RequestGateRelease() {
  if (g.gate > PERS_GATE_REFUSING) {
    log_Error(PERS_LOG_GATE_RELEASE_STATE, HAL_HERE(), g.gate, 0);
    return;
  }
  if (g.gate != PERS_GATE_WAITING) return;
  g.gate = PERS_GATE_RELEASING;
  for (uint32_t i = 0; i < g.queued; ++i) {
    Waiting& w = g.queue[i];
    if (w.used) SendToCp(w.message);
    w = {};
  }
  g.queued = 0;
  pers_RequestGateSettle();
}

void pers_RequestGateRefuse() {
  if (g.gate > PERS_GATE_REFUSING) {
    log_Error(PERS_LOG_GATE_REFUSE_STATE, HAL_HERE(), g.gate, 0);
    return;
  }
  if (g.gate != PERS_GATE_WAITING) return;
  g.gate = PERS_GATE_REFUSING;
  for (uint32_t i = 0; i < g.queued; ++i) {
    pers_RequestAnswerSend(PERS_MSG_REQUEST_RESULT, g.queue[i].slot, PERS_REQUEST_REFUSED);
  }
  pers_RequestGateSettle();  // frees the refused messages
}

void pers_RequestGateSettle() {
  if (g.gate == PERS_GATE_OPEN || g.gate == PERS_GATE_WAITING) return;
  if (g.gate > PERS_GATE_REFUSING) {
    log_Error(PERS_LOG_GATE_SETTLE_STATE, HAL_HERE(), g.gate, 0);
    return;
  }
  g.gate = PERS_GATE_OPEN;
  ClearQueue();
}

void pers_RequestGateReset() {
  if (g.gate > PERS_GATE_REFUSING) {
    log_Error(PERS_LOG_GATE_RESET_STATE, HAL_HERE(), g.gate, 0);
  } else {
    g.gate = PERS_GATE_OPEN;
    ClearQueue();
  }
  struct {
    TaskMessage head;
    uint8_t body[4];
  } e{};
  e.head = {sizeof e, CP_EVT_REQUEST_GATE_RESET, MSG_KIND_PLAIN};
  CopyToCp(&e.head);
}

uint8_t pers_RequestGateState() { return static_cast<uint8_t>(g.gate & 0xFF); }

void pers_SendRequestSlot(uint8_t slot) {
  if (slot >= PERS_REQUEST_SLOTS) {
    log_Error(PERS_LOG_SLOT_NUMBER, HAL_HERE(), slot, 0);
    return;
  }
  Arm(slot);
  struct {
    TaskMessage head;
    uint8_t data[PERS_REQUEST_SLOT_DATA];
  } m{};
  m.head = {sizeof m, CP_MSG_REQUEST_SLOT_RESEND, MSG_KIND_PLAIN};
  std::memcpy(m.data, g.slots[slot].data, sizeof m.data);
  CopyToCp(&m.head);
}

bool pers_RequestWithdrawQueued(uint8_t slot) {
  if (slot >= PERS_REQUEST_SLOTS || !OnActiveList(slot)) return false;
  for (uint32_t i = 0; i < g.queued; ++i) {
    if (!g.queue[i].used || g.queue[i].slot != slot) continue;
    sys_Free(g.queue[i].message);
    for (uint32_t k = i + 1; k < g.queued; ++k) g.queue[k - 1] = g.queue[k];
    g.queue[--g.queued] = {};
    const Slot& s = g.slots[slot];
    if (s.ops != nullptr && s.ops->done_c != nullptr) s.ops->done_c(slot, s.key);
    pers_ReleaseRequestSlot(slot);
    return true;
  }
  return false;
}

void pers_ReleaseRequestSlot(uint8_t slot) {
  if (slot >= PERS_REQUEST_SLOTS || !Unlink(slot)) {
    // A free slot pushed twice would be handed to two owners at once.
    log_Error(PERS_LOG_SLOT_NOT_ACTIVE, HAL_HERE(), slot, 0);
    return;
  }
  if (g.active == PERS_REQUEST_SLOT_END) {
    call_RequestSlotsIdle();
    call_EmergencyExitEvent(2);  // the exit sequence waits for the slots
  }
  Slot& s = g.slots[slot];
  s.next = g.free;
  g.free = slot;
  DeleteTimer(s);
  if (g.active != PERS_REQUEST_SLOT_END || g.ops == nullptr) return;
  if (g.ops->busy != nullptr && g.ops->busy()) return;
  if (g.ops->idle != nullptr) g.ops->idle();
}

void pers_OnEvent0C0B(TaskMessage* m) {
  const uint8_t slot = AnswerSlot(m, 9);
  if (slot >= PERS_REQUEST_SLOTS) return;
  Slot& s = g.slots[slot];
  DeleteTimer(s);
  if (s.ops != nullptr && s.ops->accepted != nullptr) s.ops->accepted(slot, s.key);
}

void pers_OnRequest141E(TaskMessage* m) {
  const uint8_t slot = AnswerSlot(m, PERS_ANSWER_VALUE_BYTES);
  if (slot >= PERS_REQUEST_SLOTS) return;
  const Slot& s = g.slots[slot];
  uint32_t value = Word12(m);
  if (s.ops != nullptr && s.ops->result != nullptr) s.ops->result(slot, s.key, &value);
  const bool keep = reinterpret_cast<const uint8_t*>(m)[PERS_ANSWER_AT_KEEP] != 0 && (value & 0x80) != 0;
  if (!keep) pers_ReleaseRequestSlot(slot);
}

void pers_OnEvent0C09(TaskMessage* m) {
  const uint8_t slot = AnswerSlot(m, 9);
  if (slot >= PERS_REQUEST_SLOTS) return;
  const Slot& s = g.slots[slot];
  if (s.ops != nullptr && s.ops->done_a != nullptr) s.ops->done_a(slot, s.key);
  pers_ReleaseRequestSlot(slot);
}

void pers_OnEvent0C08(TaskMessage* m) {
  const uint8_t slot = AnswerSlot(m, PERS_ANSWER_VALUE_BYTES);
  if (slot >= PERS_REQUEST_SLOTS) return;
  const Slot& s = g.slots[slot];
  uint32_t value = Word12(m);
  if (s.ops != nullptr && s.ops->done_b != nullptr) s.ops->done_b(slot, s.key, &value);
  pers_ReleaseRequestSlot(slot);
}

void pers_OnEvent0C0E(TaskMessage* m) {
  const uint8_t slot = AnswerSlot(m, 9);
  if (slot >= PERS_REQUEST_SLOTS) return;
  const Slot& s = g.slots[slot];
  if (s.ops != nullptr && s.ops->done_c != nullptr) s.ops->done_c(slot, s.key);
  pers_ReleaseRequestSlot(slot);
}

void pers_OnEvent0C06() {
  if (pers_RequestSlotsActive()) return;
  if (g.ops != nullptr && g.ops->poke != nullptr) g.ops->poke();
}

uint32_t pers_RequestQueueCount() { return g.queued; }
uint32_t pers_RequestSlotCountActive() { return CountList(g.active); }
uint32_t pers_RequestSlotCountFree() { return CountList(g.free); }
bool pers_RequestSlotTimerRunning(uint8_t slot) {
  return slot < PERS_REQUEST_SLOTS && sys_TimerActive(g.slots[slot].timer);
}
uint32_t pers_RequestSlotStaleExpiries() {
  uint32_t n = 0;
  for (const Slot& s : g.slots) n += s.starts.stale;
  return n;
}
void pers_RequestSlotExpireNow(uint8_t slot) {
  uint32_t arg = slot;
  TimerFired(&arg);
}
PersRequestSendNoticeFn pers_RequestGateSendNoticeOwn() { return SendNoticeOwn; }

PersRequestSendNoticeFn pers_RequestGateSendNoticeTestSet(PersRequestSendNoticeFn fn) {
  return sys_HookSet(g_send_notice, fn, SendNoticeOwn);
}
void pers_RequestGateTestSetState(uint32_t state) { g.gate = state; }

// Forgets the timers without deleting them: after a power-up of the test
// machine the handles belong to an earlier heap. Counts stay bumped so an
// expiry still queued is stale.
void pers_RequestGateTestReset() {
  uint32_t counts[PERS_REQUEST_SLOTS];
  for (uint32_t i = 0; i < PERS_REQUEST_SLOTS; ++i) counts[i] = g.slots[i].starts.count;
  g = State{};
  g_send_notice = SendNoticeOwn;
  for (uint32_t i = 0; i < PERS_REQUEST_SLOTS; ++i) g.slots[i].starts.count = counts[i] + 1;
  g.active = PERS_REQUEST_SLOT_END;
  g.free = PERS_REQUEST_SLOT_END;
}
