#include "calls/datalink/link_machine.h"

#include "calls/datalink/data_link.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/us_callback.h"
#include "cp/core/data_activity.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_outputs.h"

namespace {

// ---- Handlers, each named by the state it sets ---------------------------------------------

void Off(DataLink* l, uint32_t indication) { link_Indicate(l, indication, 0); }

void OffKeyedSet(DataLink* l) {
  Off(l, LINK_IND_SENDING);
  Off(l, LINK_IND_KEYED);
  Off(l, LINK_IND_ENDING);
  Off(l, LINK_IND_SPARE);
}

void Idle(DataLink* l, uint32_t) {
  l->state = LINK_IDLE;
  l->ringRead = l->ringWrite = 0;
  l->rxCount = 0;
  OffKeyedSet(l);
  Off(l, LINK_IND_RECEIVING);
  // Idle always tells onActive, even when the link was not active.
  l->indication[LINK_IND_ACTIVE] = 0;
  if (l->p.onActive != nullptr) l->p.onActive(l, 0, link_NowUs());
}

void Listening(DataLink* l, uint32_t e) {
  l->state = LINK_LISTENING;
  switch (e) {
    case LINK_E_START:
      link_Indicate(l, LINK_IND_ACTIVE, 1);
      Off(l, LINK_IND_KEYED);
      Off(l, LINK_IND_SENDING);
      Off(l, LINK_IND_ENDING);
      Off(l, LINK_IND_SPARE);
      Off(l, LINK_IND_RECEIVING);
      link_Configure(l);
      cp_DspReceiveRestart();
      l->rxCount = 0;
      if (l->p.startMode == 2 && link_RingCount(l) != 0) link_PostEvent(l, LINK_E_KEY_DATA, LINK_START_DATA_US);
      break;
    case LINK_E_KEY:
      OffKeyedSet(l);
      [[fallthrough]];
    case LINK_E_FRAME_DONE:
      l->rxCount = 0;
      cp_DspReceiveRestart();
      Off(l, LINK_IND_RECEIVING);
      break;
    case LINK_E_RECEIVED:
      link_Indicate(l, LINK_IND_RECEIVING, 1);
      if (l->p.onData != nullptr) l->p.onData(l, link_NowUs(), l->rxCount, l->rx);
      l->rxCount = 0;
      break;
    default: break;
  }
}

void Keying(DataLink* l, uint32_t e) {
  l->state = LINK_KEYING;
  OffKeyedSet(l);
  Off(l, LINK_IND_RECEIVING);
  if (e != LINK_E_KEY_DATA && e != LINK_E_POST_KEY) return;
  ioapas_StartSoundA(LINK_DSP_SERVICE, LINK_DSP_SERVICE_KEYING);  // the keying sound
  if (l->p.keyDelayFromState2 == 1) link_PostEvent(l, LINK_E_POST_KEY, l->p.keyDelay);
  (void)link_ChannelAcquire(l);
}

void Keyed(DataLink* l, uint32_t e) {
  l->state = LINK_KEYED;
  if (e == LINK_E_CHANNEL_KEYED) {
    link_Indicate(l, LINK_IND_KEYED, 1);
    if (l->p.keyDelayFromState2 == 0) link_PostEvent(l, LINK_E_POST_KEY, l->p.keyDelay);
  } else if (e == LINK_E_END) {
    link_Indicate(l, LINK_IND_ENDING, 1);
    Off(l, LINK_IND_SENDING);
  }
}

void PostKey(DataLink* l, uint32_t e) {
  l->state = LINK_POST_KEY;
  if (e != LINK_E_POST_KEY) return;
  const uint32_t preamble = l->p.preambleDelay > LINK_PREAMBLE_MIN_US ? l->p.preambleDelay : LINK_PREAMBLE_MIN_US;
  link_PostEvent(l, LINK_E_PREAMBLE, preamble);
}

void Sending(DataLink* l, uint32_t e) {
  l->state = LINK_SENDING;
  if (e != LINK_E_PREAMBLE) return;
  link_Indicate(l, LINK_IND_SENDING, 1);
  const uint32_t mode = l->p.endMode;
  if (mode == 0) link_PostEvent(l, LINK_E_END, l->p.endDelay);
  if (mode == 2 || mode == 4) link_PostEvent(l, LINK_E_END2, l->p.endDelay);
  if (link_RingCount(l) != 0) {
    (void)link_TransmitQueued(l);
  } else if (mode == 3) {
    link_PostEvent(l, LINK_E_END, l->p.endDelay);
  } else if (mode == 5) {
    link_PostEvent(l, LINK_E_END2, l->p.endDelay);
  }
}

void Ending(DataLink* l, uint32_t e) {
  l->state = LINK_ENDING;
  link_Indicate(l, LINK_IND_ENDING, 1);
  if (e == LINK_E_STOP) {
    l->keyRequest = 1;
    link_ChannelRelease(l);
  } else if (e == LINK_E_KEY || e == LINK_E_END2) {
    l->keyRequest = 0;
    link_ChannelRelease(l);
  } else if (e == LINK_E_TX_NOTICE) {
    Off(l, LINK_IND_SENDING);
  }
}

void Invalid(DataLink* l, uint32_t e) {
  log_Error(LINK_LOG_INVALID, HAL_HERE(), l->state, e);
  Idle(l, e);
}

void NoOp(DataLink*, uint32_t) {}

using Handler = void (*)(DataLink* l, uint32_t event);

// Rows: the current state; columns: events 0-14.
constexpr Handler I = Idle, L1 = Listening, K2 = Keying, K3 = Keyed, P4 = PostKey, S5 = Sending, E6 = Ending,
                  N = NoOp, X = Invalid;
constexpr Handler kTable[LINK_STATES][LINK_EVENTS] = {
    //    0   1   2   3   4   5   6   7   8   9  10  11  12  13  14
    {N, L1, L1, N, N, N, X, X, X, X, X, N, N, N, X},        // 0 idle
    {I, N, N, L1, L1, K2, X, X, X, X, X, X, N, N, X},       // 1 listening
    {E6, N, E6, N, N, K2, K3, L1, X, X, X, X, N, N, X},     // 2 keying
    {E6, N, E6, N, N, K2, K3, X, P4, X, X, X, N, E6, X},    // 3 keyed
    {E6, N, E6, N, N, K2, K3, X, X, S5, X, K3, N, N, X},    // 4 post-key
    {E6, N, E6, N, N, K2, K3, X, X, X, E6, K3, S5, E6, X},  // 5 sending
    {N, N, L1, N, N, N, X, X, X, X, E6, X, N, N, I},        // 6 ending
};
static_assert(sizeof kTable / sizeof kTable[0] == LINK_STATES);
static_assert(sizeof kTable[0] / sizeof kTable[0][0] == LINK_EVENTS);
static_assert(LINK_ENDING + 1 == LINK_STATES && LINK_E_KEY_REQUEST + 1 == LINK_EVENTS);

// ---- Event queue ---------------------------------------------------------------------------

constexpr uint8_t kNone = 0xFF;

struct Node {
  uint32_t delay;  // us after the node before it
  DataLink* link;
  uint32_t event;
  uint8_t next;
};

struct Queue {
  Node nodes[LINK_QUEUE_NODES];
  uint8_t head = kNone;
  uint8_t free = kNone;
  bool built;
  uint32_t reference;  // us of the last adjustment
  bool callbackPending;
  uint32_t pendingAt;  // us, when the pending call-back runs
};
Queue q;

void Build() {
  if (q.built) return;
  for (uint32_t i = 0; i < LINK_QUEUE_NODES; ++i)
    q.nodes[i] = {0, nullptr, 0, i + 1 < LINK_QUEUE_NODES ? static_cast<uint8_t>(i + 1) : kNone};
  q.free = 0;
  q.head = kNone;
  q.built = true;
}

// The head's delay less the time since the reference; the reference is now.
void Adjust() {
  const uint32_t now = link_NowUs();
  if (q.head != kNone) {
    const uint32_t passed = now - q.reference;
    Node& h = q.nodes[q.head];
    h.delay = h.delay > passed ? h.delay - passed : 0;
  }
  q.reference = now;
}

void Fire() {
  q.callbackPending = false;
  sys_SendEvent(TASK_CP, LINK_EVT_RUN_TIMERS, 0);
}

}  // namespace

uint32_t link_NowUs() { return static_cast<uint32_t>(sys_NowUs()); }

void link_Indicate(DataLink* l, uint32_t indication, uint32_t on) {
  const uint8_t v = on != 0 ? 1 : 0;
  if (l->indication[indication] == v) return;
  l->indication[indication] = v;
  LinkIndicationFn fns[LINK_INDICATIONS] = {l->p.onActive, l->p.onKeyed,  l->p.onSending,
                                            l->p.onEnding, l->p.onSpare, l->p.onReceiving};
  if (fns[indication] != nullptr) fns[indication](l, v, link_NowUs());
}

void link_Dispatch(DataLink* l, uint32_t event) {
  if (event == LINK_EVENT_VOID || l == nullptr) return;
  if (l->state < LINK_STATES && event < LINK_EVENTS) kTable[l->state][event](l, event);
}

void link_PostEvent(DataLink* l, uint32_t event, uint32_t delay_us) {
  if (event >= LINK_EVENTS) SYS_FATAL(event, l != nullptr ? l->state : 0);
  if (delay_us <= LINK_AT_ONCE_US) {
    link_Dispatch(l, event);
    return;
  }
  Build();
  if (q.free == kNone) SYS_FATAL(event, 0);
  const uint8_t at = q.free;
  q.free = q.nodes[at].next;
  Adjust();
  // After the nodes whose summed delay does not pass the new one.
  uint32_t sum = 0;
  uint8_t before = kNone;
  uint8_t after = q.head;
  while (after != kNone && sum + q.nodes[after].delay <= delay_us) {
    sum += q.nodes[after].delay;
    before = after;
    after = q.nodes[after].next;
  }
  Node& n = q.nodes[at];
  n = {delay_us - sum, l, event, after};
  if (before == kNone) {
    q.head = at;
  } else {
    q.nodes[before].next = at;
  }
  if (after != kNone) {
    Node& a = q.nodes[after];
    a.delay = a.delay > n.delay ? a.delay - n.delay : 0;
  }
  sys_SendEvent(TASK_CP, LINK_EVT_RUN_TIMERS, 0);
}

void link_PostAt(DataLink* l, uint32_t flag, uint32_t deadline_us) {
  const int32_t left = static_cast<int32_t>(deadline_us - link_NowUs());
  link_PostEvent(l, flag != 0 ? LINK_E_KEY_DATA : LINK_E_KEY, left > 0 ? static_cast<uint32_t>(left) : 0);
}

void link_RunTimers() {
  while (q.built && q.head != kNone) {
    Adjust();
    const uint8_t at = q.head;
    Node n = q.nodes[at];
    if (n.delay > LINK_AT_ONCE_US) {
      // One call-back at a time is enough (it only asks for this run
      // again), unless the head is now due before it.
      const uint32_t due = q.reference + n.delay;
      if (q.callbackPending && static_cast<int32_t>(due - q.pendingAt) >= 0) return;
      if (sys_CallAfterUs(n.delay, Fire) != 0) SYS_FATAL(n.delay, 0);
      q.callbackPending = true;
      q.pendingAt = due;
      return;
    }
    q.head = n.next;
    if (n.next != kNone) q.nodes[n.next].delay += n.delay;  // what was left of this one's
    q.nodes[at].next = q.free;
    q.nodes[at].link = nullptr;
    q.free = at;
    link_Dispatch(n.link, n.event);
  }
}

void link_QueueForget(const DataLink* l) {
  if (!q.built) return;
  for (uint8_t at = q.head; at != kNone; at = q.nodes[at].next)
    if (q.nodes[at].link == l) q.nodes[at].event = LINK_EVENT_VOID;
}

uint32_t link_QueueLength() {
  uint32_t n = 0;
  if (!q.built) return 0;
  for (uint8_t at = q.head; at != kNone; at = q.nodes[at].next) ++n;
  return n;
}

void link_MachineTestReset() { q = Queue{}; }
