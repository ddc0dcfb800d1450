#include "p25/link/tx_queue.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "cp/channel/session_answers.h"
#include "cp/core/shared_state.h"
#include "cp/scan/channel_sweep.h"
#include "p25/link/link_control.h"
#include "p25/link/link_settings.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "pers/pers_cp_services.h"
#include "platform/hal/hal.h"
#include "radio_hw/upcalls.h"
#include "trunking/isp_queue.h"
#include "trunking/operation_state.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"

namespace {

// Type codes.
enum : uint16_t {
  kTypeSignalling = 1,
  kTypeGroup = 2,
  kTypeUnit = 3,
  kTypeThird = 4,
  kTypeExternal = 5,
  kTypePacket = 6,
  kTypePacketAlt = 7,
};
constexpr uint32_t kClientNone = 16;
constexpr uint32_t kSessionLinkEvent = 7;  // link event 0 at the session
constexpr uint32_t kActivityType = 4;
constexpr uint32_t kActivityKind = 13;
constexpr uint32_t kReasonDenied = 32;
constexpr uint32_t kFrameSignalling = 11;
constexpr uint32_t kFrameSignallingShort = 6;
constexpr uint32_t kFrameData = 15;
constexpr uint16_t kFirstWordShortData = 7;
constexpr uint32_t kSignallingBody = 2 + 2 + 2 * P25_SIG_REQUEST_WORDS + 1 + 1;

struct Node {
  void* item;
  uint16_t type;
  uint16_t cls;
  Node* next;
  Node* prev;
};

using Handler = uint32_t (*)(uint32_t event);

struct Queue {
  Node* head = nullptr;
  Node* tail = nullptr;
  uint16_t count = 0;
  Node* slot[P25_TXQ_CLASSES] = {};
  uint16_t in_progress = 0;
  void* item = nullptr;  // the request in progress (callbacks' argument)
  P25TxItemFn done = nullptr;
  P25TxItemFn failed = nullptr;
  ConvRequest record{};  // class 1
  uint8_t answer_open = 0;     // the class-1 command still waits for its last answer
  uint8_t on_air = 0;          // ... and has had its 0x0C0B
  uint32_t interruptions = 0;  // the request layer's count when it started
  Handler state = nullptr;
};
Queue g_q;

const RadioSharedState* S() { return cp_SharedStateGet(); }

void SendPers(uint16_t id) { sys_SendEvent(TASK_PERS, id, 0); }

/// Items ///

void FreeItem(uint16_t cls, void* item) {
  if (cls == P25_TXQ_PACKET) {
    p25_PdLinkFrameFree(item);
  } else {
    sys_Free(item);
  }
}

void Unlink(Node* n) {
  if (n->prev != nullptr) n->prev->next = n->next;
  if (n->next != nullptr) n->next->prev = n->prev;
  if (g_q.head == n) g_q.head = n->next;
  if (g_q.tail == n) g_q.tail = n->prev;
  g_q.count--;
}

bool InList(const Node* n) {
  for (const Node* p = g_q.head; p != nullptr; p = p->next) {
    if (p == n) return true;
  }
  return false;
}

/// Queue machine ///

uint32_t Idle(uint32_t event);
uint32_t Requested(uint32_t event);
uint32_t Transmitting(uint32_t event);
uint32_t Blocked(uint32_t event);

uint32_t StateCode(Handler h) {
  if (h == &Requested) return P25_TXQ_REQUESTED;
  if (h == &Transmitting) return P25_TXQ_TRANSMITTING;
  if (h == &Blocked) return P25_TXQ_BLOCKED;
  return P25_TXQ_IDLE;
}

uint32_t Send(uint32_t event) {
  if (g_q.state == nullptr) g_q.state = &Idle;
  return g_q.state(event);
}

void SendLogged(uint32_t event) {
  if (Send(event) == 0) log_Error(P25_LOG_TXQ_NOT_TAKEN, HAL_HERE(), event, StateCode(g_q.state));
}

void Release(void* item) { sys_Free(item); }

// Takes the next request and posts it to the link; 1 when one was posted.
uint32_t Next() {
  if (g_q.head == nullptr) return 0;
  const bool urgent_waits = g_q.slot[P25_TXQ_CHANNEL_EVENT] != nullptr || g_q.slot[P25_TXQ_EXTERNAL] != nullptr;
  const bool urgent_runs = g_q.in_progress == P25_TXQ_CHANNEL_EVENT || g_q.in_progress == P25_TXQ_EXTERNAL;
  if (g_q.state != &Idle && g_q.state != &Requested && (urgent_runs || urgent_waits)) return 0;
  static constexpr uint16_t kOrder[P25_TXQ_CLASSES] = {P25_TXQ_CHANNEL_EVENT, P25_TXQ_SIGNALLING, P25_TXQ_PACKET,
                                                       P25_TXQ_EXTERNAL};
  Node* n = nullptr;
  for (uint16_t cls : kOrder) {
    if (g_q.slot[cls] != nullptr) {
      n = g_q.slot[cls];
      break;
    }
  }
  if (n == nullptr) return 0;
  if (!InList(n)) SYS_FATAL(n->cls, g_q.count);
  Unlink(n);
  P25TxRequest r{};
  r.type_code = n->type;
  r.item = n->item;
  r.release = &Release;
  g_q.item = n->item;
  g_q.done = nullptr;
  g_q.failed = nullptr;
  switch (n->cls) {
    case P25_TXQ_CHANNEL_EVENT: {
      uint8_t* bytes = static_cast<uint8_t*>(n->item);
      uint32_t word = 0;
      std::memcpy(&word, bytes, sizeof word);
      auto* copy = static_cast<P25ChannelEventCopy*>(sys_Malloc(sizeof(P25ChannelEventCopy)));
      std::memcpy(copy, bytes + 4, sizeof *copy);
      sys_Free(n->item);
      r.frame_code = word;
      r.item = copy;
      g_q.item = copy;
      g_q.record = ConvRequest{};
      g_q.record.kind = word;
      g_q.record.client = copy->request_code;
      g_q.record.type = kActivityType;
      g_q.record.activity_kind = kActivityKind;
      g_q.record.no_check = copy->no_check;
      g_q.answer_open = 1;
      g_q.on_air = 0;
      g_q.interruptions = cp_SessionInterruptions();
      break;
    }
    case P25_TXQ_SIGNALLING: {
      const auto* s = static_cast<const P25SignallingItem*>(n->item);
      r.frame_code = s->frame_selector != 0 ? kFrameSignalling : kFrameSignallingShort;
      g_q.done = s->done;
      g_q.failed = s->failed;
      break;
    }
    case P25_TXQ_PACKET: {
      const auto* f = static_cast<const PdLinkFrame*>(n->item);
      r.frame_code = f->first_word == kFirstWordShortData ? 0 : kFrameData;
      r.release = &p25_PdLinkFrameFree;
      g_q.done = f->done;
      g_q.failed = f->failed;
      break;
    }
    default: {
      const auto* e = static_cast<const P25ExternalItem*>(n->item);
      r.frame_code = kFrameData;
      g_q.done = e->done;
      g_q.failed = e->failed;
      break;
    }
  }
  g_q.slot[n->cls] = nullptr;
  g_q.in_progress = n->cls;
  sys_Free(n);
  p25_LinkTxRequestPost(&r);
  cp_SharedStateModify()->DigitalActive = 1;
  return 1;
}

void GoIdle() {
  g_q.state = &Idle;
  RadioSharedState* s = cp_SharedStateModify();
  s->DigitalActive = s->DigitalCapable;
}

// Empty ? idle : requested and the next request.
uint32_t AfterEnd() {
  if (g_q.head == nullptr) {
    GoIdle();
  } else {
    g_q.state = &Requested;
    (void)Next();
  }
  return 1;
}

uint32_t Idle(uint32_t event) {
  if (event != P25_QEV_QUEUED) return 0;
  g_q.state = &Requested;
  (void)Next();
  return 1;
}

uint32_t Requested(uint32_t event) {
  switch (event) {
    case P25_QEV_QUEUED:
      if (g_q.slot[P25_TXQ_CHANNEL_EVENT] != nullptr || g_q.slot[P25_TXQ_EXTERNAL] != nullptr) {
        const uint8_t abort = 1;
        p25_LinkEventPost(&abort);
      }
      return 1;
    case P25_QEV_STARTED:
      g_q.state = &Transmitting;
      return 1;
    default:
      return AfterEnd();
  }
}

uint32_t PostOrBlock() {
  if (Next() == 0) g_q.state = &Blocked;
  return 1;
}

uint32_t Transmitting(uint32_t event) {
  switch (event) {
    case P25_QEV_DONE:
      return PostOrBlock();
    case P25_QEV_FAILED:
      return AfterEnd();
    default:
      return 1;
  }
}

uint32_t Blocked(uint32_t event) {
  switch (event) {
    case P25_QEV_QUEUED:
      g_q.state = &Transmitting;
      return PostOrBlock();
    case P25_QEV_ENDED:
    case P25_QEV_FAILED:
      return AfterEnd();
    default:
      return 0;
  }
}

/// Answers to the session command of class 1 ///

// The request code of a waiting class-1 item (u32 word, u8 no-check, u8 code).
uint8_t CodeOf(const void* item) { return static_cast<const uint8_t*>(item)[5]; }

// The last answer of the class-1 command in progress (once).
void AnswerLast(uint16_t id) {
  if (g_q.answer_open == 0) return;
  g_q.answer_open = 0;
  cp_SessionAnswer(id, g_q.record.client);
}

/// Enqueue ///

void Add(void* item, uint16_t type, uint16_t cls) {
  Node* old = g_q.slot[cls];
  if (old != nullptr) {
    // A command replaced before it was taken never reaches the air.
    if (cls == P25_TXQ_CHANNEL_EVENT) cp_SessionAnswer(CP_ANSWER_REFUSED, CodeOf(old->item));
    if (InList(old)) Unlink(old);
    FreeItem(cls, old->item);
    sys_Free(old);
  }
  auto* n = static_cast<Node*>(sys_Malloc(sizeof(Node)));
  *n = Node{item, type, cls, nullptr, g_q.tail};
  if (g_q.tail != nullptr) g_q.tail->next = n;
  g_q.tail = n;
  if (g_q.head == nullptr) g_q.head = n;
  g_q.count++;
  g_q.slot[cls] = n;
  SendLogged(P25_QEV_QUEUED);
}

uint8_t LockOut() {
  const uint32_t p = S()->LinkParameter;
  return p == 1 || p == 2 || p == 8 ? S()->SiteByte4 : 0;
}

bool ControlChannel() { return S()->NetworkType == 3 && trk_GetHuntState() == 2; }

void Call(P25TxItemFn fn, void* item) {
  if (fn != nullptr) fn(item);
}

void ConvReply(const ConvRequest& r, uint32_t reason) {
  cp_ConvRequestReply(r.client, r.kind, r.type, r.activity_kind, 0, r.no_check, reason);
}

void RefusePacket(PdLinkFrame* f) {
  Call(f->failed, f);
  p25_PdLinkFrameFree(f);
}

void QueuePacket(PdLinkFrame* f, uint16_t type) {
  if (f->block_bytes > P25_PD_MAX_BLOCK_BYTES) {
    log_Error(P25_LOG_TXQ_FRAME_TOO_BIG, HAL_HERE(), f->block_bytes, 0);
    RefusePacket(f);
    return;
  }
  if (!p25_MayTransmit() || (type == kTypePacketAlt && ControlChannel())) {
    RefusePacket(f);
    return;
  }
  Add(f, type, P25_TXQ_PACKET);
}

void LinkEventOnCp(void* args) {
  const uint8_t byte = *static_cast<const uint8_t*>(args);
  p25_TxSessionEvent(byte == 0 ? kSessionLinkEvent : P25_SESSION_ABORT);
}
void StartedOnCp(void*) { p25_TxQueueStarted(); }
void EndedOnCp(void*) { p25_TxQueueEnded(); }
void CompleteOnCp(void* args) {
  uint32_t status = 0;
  std::memcpy(&status, args, sizeof status);
  p25_TxQueueComplete(status);
}

}  // namespace

void p25_PdLinkFrameFree(void* frame) {
  auto* f = static_cast<PdLinkFrame*>(frame);
  if (f == nullptr) return;
  sys_Free(f->header);
  sys_Free(f->blocks);
  sys_Free(f);
}

bool p25_MayTransmit() {
  const RadioSharedState* s = S();
  bool may = true;
  if (s->NetworkType == 3) {
    const uint32_t hunt = trk_GetHuntState();
    may = (hunt == 4 || hunt == 2) && !trk_IsOperationSearching();
  }
  if (s->ChannelKind != P25_RX_DIGITAL && cp_IsChannelModeBusy()) may = false;
  if (cp_ChannelSweepActive() != 0 || pers_IsEventFanoutEnabled() != 0) may = false;
  return may;
}

void p25_QueueSignalling(TaskMessage* m) {
  if (m->size < sizeof(TaskMessage) + kSignallingBody) {
    log_Error(P25_LOG_TXQ_SHORT_BODY, HAL_HERE(), m->size, 0);
    return;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(m + 1);
  auto* item = static_cast<P25SignallingItem*>(sys_Malloc(sizeof(P25SignallingItem)));
  *item = P25SignallingItem{};
  item->done = &trk_InboundSignallingDone;
  item->failed = &trk_InboundSignallingFailed;
  const uint16_t n = sys_GetBe16(b);
  if (n > P25_SIG_REQUEST_WORDS) {
    // Nothing is copied from a request the item cannot hold.
    log_Error(P25_LOG_TXQ_TOO_LONG, HAL_HERE(), n, 0);
    Call(item->failed, item);
    sys_Free(item);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) item->data[i] = sys_GetBe16(b + 4 + 2 * i);
  const uint32_t tail = 4 + 2 * P25_SIG_REQUEST_WORDS;
  item->frame_selector = b[tail];
  item->lead = b[tail + 1];
  item->single_block = n == 10 ? 1 : 0;
  item->opcode = item->data[0] & 0x3F;
  item->word4 = item->data[3];
  const bool traffic = S()->NetworkType == 3 && trk_GetHuntState() == 4;
  if (!p25_MayTransmit() || (traffic && item->opcode != P25_SIG_TRAFFIC_OPCODE)) {
    Call(item->failed, item);
    sys_Free(item);
    return;
  }
  Add(item, kTypeSignalling, P25_TXQ_SIGNALLING);
}

void p25_QueueChannelEvent(const ChannelEventRecord* record) {
  // Item: u32 word, u8 no-check, u8 request code, u16 call type, u32 unit.
  auto* item = static_cast<uint8_t*>(sys_Malloc(12));
  RadioSharedState* s = cp_SharedStateModify();
  std::memcpy(item, &record->word, 4);
  P25ChannelEventCopy tail{};
  tail.no_check = (record->flags & CP_EVENT_INSERT_FLAG) != 0 ? 1 : 0;
  tail.request_code = record->code;
  tail.call_type = static_cast<uint16_t>(s->TxCallType);
  tail.target_unit = s->TxTargetUnit;
  std::memcpy(item + 4, &tail, sizeof tail);
  s->LinkParameter = s->TxCallType;
  const uint16_t type = tail.call_type == 2 ? kTypeUnit : tail.call_type == 8 ? kTypeThird : kTypeGroup;
  bool refused = !p25_MayTransmit() || LockOut() != 0;
  if (type == kTypeGroup && p25_TxTalkgroupGet() == 0) refused = true;
  if (refused) {
    ConvRequest r{};
    r.kind = record->word & 0xFF;
    r.client = tail.request_code;
    r.type = kActivityType;
    r.activity_kind = kActivityKind;
    r.no_check = tail.no_check;
    ConvReply(r, 0);
    SendPers(P25_EVT_TX_ENDED);
    cp_SessionAnswer(CP_ANSWER_REFUSED, tail.request_code);
    sys_Free(item);
    return;
  }
  Add(item, type, P25_TXQ_CHANNEL_EVENT);
}

void p25_QueuePacketData(PdLinkFrame* frame) { QueuePacket(frame, kTypePacket); }
void p25_QueuePacketDataAlt(PdLinkFrame* frame) { QueuePacket(frame, kTypePacketAlt); }

void p25_CancelPacketData() {
  Node* n = g_q.slot[P25_TXQ_PACKET];
  if (n == nullptr) {
    const uint8_t abort = 1;
    p25_LinkEventPost(&abort);
    return;
  }
  if (InList(n)) Unlink(n);
  g_q.slot[P25_TXQ_PACKET] = nullptr;
  RefusePacket(static_cast<PdLinkFrame*>(n->item));
  sys_Free(n);
}

void p25_QueueExternal(P25ExternalItem* item) {
  if (!p25_MayTransmit() || ControlChannel()) {
    SendPers(P25_EVT_EXT_TX_ENDED);
    Call(item->failed, item);
    sys_Free(item);
    return;
  }
  Add(item, kTypeExternal, P25_TXQ_EXTERNAL);
}

void p25_LinkEventPost(const uint8_t* byte) {
  void* args = sys_PostCall(TASK_CP, &LinkEventOnCp, 1);
  std::memcpy(args, byte, 1);
  sys_PostCommit(TASK_CP);
}

uint8_t p25_TxQueueBusy() { return g_q.state != nullptr && g_q.state != &Idle ? 1 : 0; }

void p25_TxQueueStartedPost() { sys_PostCallNoArgs(TASK_CP, &StartedOnCp); }
void p25_TxQueueEndedPost() { sys_PostCallNoArgs(TASK_CP, &EndedOnCp); }
void p25_TxQueueCompletePost(uint32_t status) {
  void* args = sys_PostCall(TASK_CP, &CompleteOnCp, sizeof status);
  std::memcpy(args, &status, sizeof status);
  sys_PostCommit(TASK_CP);
}

void p25_TxQueueStarted() {
  if (g_q.in_progress == P25_TXQ_CHANNEL_EVENT) {
    cp_ConvClientTell(&g_q.record, 1, 0, false);
    SendPers(P25_EVT_TX_STARTED);
    if (g_q.answer_open != 0 && g_q.on_air == 0) {
      g_q.on_air = 1;
      cp_SessionAnswer(CP_ANSWER_ON_AIR, g_q.record.client);
    }
  } else if (g_q.in_progress == P25_TXQ_EXTERNAL) {
    SendPers(P25_EVT_EXT_TX_STARTED);
  }
  SendLogged(P25_QEV_STARTED);
}

void p25_TxQueueComplete(uint32_t status) {
  const P25TxItemFn fn = status == 0 ? g_q.done : g_q.failed;
  g_q.done = nullptr;
  g_q.failed = nullptr;
  switch (g_q.in_progress) {
    case P25_TXQ_CHANNEL_EVENT:
      SendPers(P25_EVT_TX_ENDED);
      if (status == 0) {
        // The grant taken back by an interruption of the request layer's
        // keying ends the sequence as a release would.
        AnswerLast(g_q.interruptions != cp_SessionInterruptions() ? CP_ANSWER_INTERRUPTED : CP_ANSWER_DONE);
        cp_ConvClientTell(&g_q.record, 2, 0, true);
        g_q.record.client = kClientNone;
      } else if (g_q.state == &Requested) {
        AnswerLast(g_q.on_air != 0 ? CP_ANSWER_INTERRUPTED : CP_ANSWER_REFUSED);
        ConvReply(g_q.record, status == 3 ? kReasonDenied : 0);
      } else {
        AnswerLast(CP_ANSWER_INTERRUPTED);
        cp_ConvClientTell(&g_q.record, 2, 0, true);
      }
      break;
    case P25_TXQ_EXTERNAL:
      SendPers(P25_EVT_EXT_TX_ENDED);
      Call(fn, g_q.item);
      break;
    default:
      Call(fn, g_q.item);
      break;
  }
  SendLogged(status == 0 ? P25_QEV_DONE : P25_QEV_FAILED);
}

void p25_TxQueueEnded() {
  // Ended without a completion: the command is over all the same.
  if (g_q.in_progress == P25_TXQ_CHANNEL_EVENT) AnswerLast(g_q.on_air != 0 ? CP_ANSWER_INTERRUPTED : CP_ANSWER_REFUSED);
  SendLogged(P25_QEV_ENDED);
}

P25TxQueueView p25_TxQueueView() {
  P25TxQueueView v{};
  v.state = StateCode(g_q.state == nullptr ? &Idle : g_q.state);
  v.count = g_q.count;
  v.in_progress = g_q.in_progress;
  for (uint32_t c = 0; c < P25_TXQ_CLASSES; ++c) v.waiting[c] = g_q.slot[c] != nullptr;
  return v;
}

void p25_TxQueuePowerUp() { g_q = Queue{}; }
void p25_TxQueueTestPowerUp() { p25_TxQueuePowerUp(); }

void p25_TxQueueTestReset() {
  for (Node* n = g_q.head; n != nullptr;) {
    Node* next = n->next;
    FreeItem(n->cls, n->item);
    sys_Free(n);
    n = next;
  }
  g_q = Queue{};
}
