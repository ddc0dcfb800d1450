#include "calls/outgoing_call.h"

#include <cstring>

#include "calls/call_requests.h"
#include "calls/indications.h"
#include "calls/data_path.h"
#include "calls/data_support.h"
#include "calls/service_requests.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/random.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "pers/status/request_gate.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_digits.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"

namespace {

constexpr uint32_t kFieldHoldSeconds = 0x11542;  // network, seconds (0: no hold timer)
constexpr uint32_t kFieldListName = 0x1310C;     // dial plan record -> text node
constexpr uint32_t kFieldAddressName = 0x14C04;  // call address record -> text node
constexpr uint32_t kFieldCodeName = 0x11D03;     // the network's code entry
constexpr uint32_t kFieldNodeText = 0x14900;

constexpr uint32_t kPresentationMask = 0x9F5D;  // kinds 0, 2, 3, 4, 6, 8, 9, 10, 11, 12, 15
constexpr uint32_t kConnectedBits = 0x80 | 0x20 | 0x10;

// Frame offsets (calls/indications.h).
constexpr uint32_t kStateWord = 4;
constexpr uint32_t kSubClass = 8;
constexpr uint32_t kOptionFlags = 12;
constexpr uint32_t kFrameKind = 16;
constexpr uint32_t kPresentationFlags = 28;
constexpr uint32_t kChannelId = CALL_FRAME_BLOCK2 + 176;
constexpr uint32_t kNameAt = 0;
constexpr uint32_t kNameRoom = 45;   // 44 characters of the list name
constexpr uint32_t kNumberAt = 52;
constexpr uint32_t kNumberRoom = 16;  // 15 characters
constexpr uint32_t kBlock2NameAt = 88;
constexpr uint32_t kBlock2NameRoom = 46;
constexpr uint32_t kBlock2CodeAt = 140;
constexpr uint32_t kBlock2CodeRoom = 36;

enum : uint32_t { kHoldTimer = 0, kRepeatTimer = 1 };

struct Session {
  uint32_t state;
  uint32_t noSlotFlag;
  SessionSlotParams request;
  uint8_t slot;
  const OutgoingCallOps* ops;
  SwTimer* timers[2];
  SwStartCount starts[2];
};

Session s;
uint32_t (*g_random)(uint32_t) = sys_Random;

void CallOp(void (*OutgoingCallOps::*op)()) {
  if (s.ops != nullptr && s.ops->*op != nullptr) (s.ops->*op)();
}

// ---- Timers ------------------------------------------------------------------------

struct ExpiryArgs {
  uint32_t timer;
  uint32_t count;
};

void Expired(void* args);

void TimerFired(uint32_t* which) {
  const ExpiryArgs a{*which, sys_StartCountNow(&s.starts[*which])};
  std::memcpy(sys_PostCall(TASK_PERS, Expired, sizeof a), &a, sizeof a);
  sys_PostCommit(TASK_PERS);
}

void TimerStart(uint32_t which, uint32_t ms) {
  if (s.timers[which] == nullptr) s.timers[which] = sys_TimerCreateArg(TimerFired, which);
  sys_StartCountBump(&s.starts[which]);
  sys_TimerStart(s.timers[which], ms);
}

void TimerStop(uint32_t which) {
  sys_StartCountBump(&s.starts[which]);
  if (s.timers[which] != nullptr) sys_TimerStopIfActive(s.timers[which]);
}

void TimerDelete(uint32_t which) {
  sys_StartCountBump(&s.starts[which]);
  if (s.timers[which] != nullptr) sys_TimerDelete(&s.timers[which]);
}

// ---- Events ------------------------------------------------------------------------

struct EventArgs {
  uint32_t event;
  uint32_t code;
};

OutgoingCallEventFn g_deliver = msg_DataPathTransferEvent;

void DeliverEvent(void* args) {
  EventArgs a;
  std::memcpy(&a, args, sizeof a);
  g_deliver(a.event, a.code);
}

// The coordinator hears the event from the PERS queue, after whatever the
// session does next in this call (the end and the caller's end operation).
void PostEvent(uint32_t event, uint32_t code) {
  const EventArgs a{event, code};
  std::memcpy(sys_PostCall(TASK_PERS, DeliverEvent, sizeof a), &a, sizeof a);
  sys_PostCommit(TASK_PERS);
}

// ---- Frame -------------------------------------------------------------------------

uint16_t PendingNetwork(bool* found) {
  uint16_t entry = 0;
  *found = call_GetPendingAddress(&entry);
  return *found ? cfg_GetEntryNetwork(entry) : CFG_NONE;
}

// The text of the node a list record names (empty when either is missing).
void ListName(uint32_t field, uint16_t record, char* out, uint32_t size) {
  out[0] = 0;
  if (!cfg_HasRecord(field, record)) return;
  const uint16_t node = static_cast<uint16_t>(cfg_Read(field, record, 16));
  if (node == 0 || !cfg_HasRecord(kFieldNodeText, node)) return;
  (void)cfg_GetNodeText(node, out, size);
}

void CodeName(uint16_t network, char* out, uint32_t size) {
  out[0] = 0;
  if (network == CFG_NONE) return;
  const uint16_t sub = cfg_GetNetworkSubIndex(network);
  if (!cfg_HasRecord(kFieldCodeName, sub)) return;
  const uint16_t n = db_ReadString(nullptr, kFieldCodeName, sub, static_cast<uint16_t>(size - 1), 0, out, 0);
  out[n] = 0;
}

uint32_t ServiceType(uint32_t subtype) {
  switch (subtype) {
    case 2:
      return 2;
    case 3:
      return 3;
    case 4:
      return 6;
    case 5:
      return 4;
    default:
      return 0;
  }
}

// The called party of a sub-type 1 network: name and number into block 1,
// the frame kind and presentation flags from the number.
void FillParty(CallMessageFrame* f, uint16_t network) {
  const uint32_t kind = s.request.kind;
  const uint16_t record = static_cast<uint16_t>(s.request.record);
  char name[kNameRoom] = {};
  char number[kNumberRoom] = {};
  if (kind == 3) {
    ListName(kFieldListName, record, name, sizeof name);
    (void)cfg_FormatDialPlan131(record, number, sizeof number);
  } else if (kind == 4) {
    ListName(kFieldAddressName, record, name, sizeof name);
    (void)cfg_FormatDialPlan14C(record, number, sizeof number);
  } else if (kind == 5) {
    (void)cfg_FormatDialPlan131(record, number, sizeof number);
  } else if (s.request.data != nullptr) {
    // The request's own text: at most 15 characters, never past its end.
    const char* text = static_cast<const char*>(s.request.data);
    for (uint32_t i = 0; i + 1 < sizeof number && text[i] != 0; ++i) number[i] = text[i];
  }
  call_FrameSetText(f, CALL_FRAME_BLOCK1 + kNameAt, kNameRoom + 1, name);
  call_FrameSetText(f, CALL_FRAME_BLOCK1 + kNumberAt, kNumberRoom, number);
  if (std::strchr(number, 'G') != nullptr) {
    call_FramePut32(f, kFrameKind, kind == 5 ? 18 : 4);
    call_FramePut16(f, kPresentationFlags, 32);
  } else if (kind == 5) {
    call_FramePut32(f, kFrameKind, 3);
  }
  char code[kNumberRoom];
  CodeName(network, code, sizeof code);
  const char block0Name[1] = {0};  // nothing names this unit's side
  call_FrameSetText(f, CALL_FRAME_BLOCK0 + kNumberAt, kNumberRoom, code);
  call_FrameSetText(f, CALL_FRAME_BLOCK2 + kBlock2NameAt, kBlock2NameRoom, block0Name);
  call_FrameSetText(f, CALL_FRAME_BLOCK2 + kBlock2CodeAt, kBlock2CodeRoom, code);
  call_FramePut32(f, CALL_FRAME_SERVICE_TYPE, 1);
}

void OnConnected(uint32_t bits);
void OnProgress(uint32_t value);
void OnFailure(uint32_t result);
void OnEnded(uint32_t value);
void OnRepeat(uint32_t flag);
constexpr SessionSlotOps kSlotOps = {OnConnected, OnProgress, OnFailure, OnEnded, OnRepeat};

void BuildAndSend() {
  bool pending = false;
  const uint16_t network = PendingNetwork(&pending);
  const uint32_t subtype = network != CFG_NONE ? cfg_GetNetworkSubtype(network) : 0;
  CallMessageFrame frame{};
  uint8_t claim = 0;
  if (!call_ClaimIndication(0, &claim)) log_Error(OUTGOING_LOG_CLAIM, HAL_HERE(), 0, 0);
  s.state = OUTGOING_SETUP_SENT;
  CallOp(&OutgoingCallOps::beforeFrame);
  const uint32_t kind = s.request.kind;
  if (kind == 1) call_ControllerKind1Begin();
  s.slot = call_SessionSlotOpen(s.noSlotFlag == 0 ? 1 : 0, &kSlotOps, 0, &s.request,
                                call_OutgoingPresentationClass(kind), call_IsSessionNotIdle() ? 0 : 1);
  if (kind == 1 || kind == 12) return;
  call_FramePut32(&frame, kStateWord, 4);
  call_FramePut32(&frame, kSubClass, 1);
  call_FramePut32(&frame, kOptionFlags, 8);
  call_FramePut32(&frame, kFrameKind, 1);
  call_FramePut8(&frame, 36, claim);
  if (kind == 5) call_FramePut16(&frame, kPresentationFlags, 8);
  call_FramePut16(&frame, kChannelId, cfg_ChannelIndexToId(call_ControllerChannel()));
  if (subtype == 1) {
    FillParty(&frame, network);
  } else {
    call_FramePut32(&frame, CALL_FRAME_SERVICE_TYPE, ServiceType(subtype));
  }
  uint8_t node = 0;
  uint8_t port = 0;
  if (call_RunningDataRequestClient(&node, &port)) {
    call_SendCallFrameFrom(&frame, node, port);
  } else {
    call_SendCallFrame(&frame);
  }
}

// ---- Ending ------------------------------------------------------------------------

void End() {
  const uint32_t kind = s.request.kind;
  s.state = OUTGOING_IDLE;
  if (kind == 1) call_ControllerKind1End();
  TimerDelete(kHoldTimer);
  TimerDelete(kRepeatTimer);
  CallOp(&OutgoingCallOps::end);
  s.slot = SLOT_NONE;
  s.ops = nullptr;
  // The indication the set-up claimed is free again: a unit service (a
  // status after a text) claims it next, and is refused while it is held.
  if (call_IsIndicationOwner(0, nullptr)) call_ReleaseIndication(sys_LocalNodeId(), sys_LocalPortId(), 0);
}

void Stop() {
  s.state = OUTGOING_STOPPED;
  TimerStop(kRepeatTimer);
  PostEvent(TX_FAILED, 0);
  End();
}

bool Takes(uint32_t report, uint32_t states) {
  if ((states >> s.state & 1) != 0) return true;
  log_Error(OUTGOING_LOG_REPORT, HAL_HERE(), report, s.state);
  return false;
}
constexpr uint32_t Bit(uint32_t state) { return 1u << state; }

void Failure(uint32_t result) {
  s.state = OUTGOING_FAILED;
  PostEvent(TX_FAILED_CODE, call_OutgoingFailureReason(result));
  End();
}

void OnConnected(uint32_t bits) {
  if (!Takes(SLOT_REPORT_STARTED, Bit(OUTGOING_SETUP_SENT))) return;
  s.state = OUTGOING_CONNECTED;
  if ((bits & kConnectedBits) == 0 || s.noSlotFlag != 0) {
    Failure(bits);
    return;
  }
  bool pending = false;
  const uint16_t network = PendingNetwork(&pending);
  if (pending && network != CFG_NONE) {
    const uint32_t seconds = cfg_Read(kFieldHoldSeconds, network, 16);
    if (seconds != 0) TimerStart(kHoldTimer, seconds * 1000);
  }
  const IndicationRecord r{1, 15, 0};
  call_PostIndication(&r, 0, 0);
}

void OnProgress(uint32_t) {
  call_DataRequestProgress();
  CallOp(&OutgoingCallOps::progress);
}

void OnFailure(uint32_t result) {
  if (!Takes(SLOT_REPORT_FAILURE, Bit(OUTGOING_SETUP_SENT) | Bit(OUTGOING_CONNECTED) | Bit(OUTGOING_CANCELLING)))
    return;
  Failure(result);
}

void OnEnded(uint32_t value) {
  if (!Takes(SLOT_REPORT_ENDED, Bit(OUTGOING_SETUP_SENT) | Bit(OUTGOING_CANCELLING))) return;
  // A cancel that came too late for a transfer already delivered: it ends
  // done, never reported cancelled.
  if (s.state == OUTGOING_CANCELLING && value != SLOT_ENDED_DELIVERED) {
    Stop();
    return;
  }
  s.state = OUTGOING_ENDED;
  PostEvent(TX_DONE, 0);
  End();
}

void OnRepeat(uint32_t flag) {
  if (!Takes(SLOT_REPORT_REPEAT, Bit(OUTGOING_CONNECTED))) return;
  s.state = OUTGOING_REPEAT_WAIT;
  if (flag != 0) {
    BuildAndSend();
    return;
  }
  const uint32_t ms = g_random(OUTGOING_REPEAT_SPAN_MS);
  TimerStart(kRepeatTimer, ms < OUTGOING_REPEAT_MIN_MS ? OUTGOING_REPEAT_MIN_MS : ms);
}

void Expired(void* args) {
  ExpiryArgs a;
  std::memcpy(&a, args, sizeof a);
  if (a.timer > kRepeatTimer || !sys_StartCountCurrent(&s.starts[a.timer], a.count)) return;
  if (a.timer == kRepeatTimer && s.state == OUTGOING_REPEAT_WAIT) {
    BuildAndSend();
  } else if (a.timer == kHoldTimer && (s.state == OUTGOING_CONNECTED || s.state == OUTGOING_REPEAT_WAIT)) {
    Stop();
  } else {
    log_Error(OUTGOING_LOG_EXPIRY, HAL_HERE(), a.timer, s.state);
  }
}

}  // namespace

uint32_t call_OutgoingPresentationClass(uint32_t kind) {
  if (kind <= 15 && (kPresentationMask >> kind & 1) != 0) return 7;
  if (kind == 1) return 10;
  if (kind == 5) return 9;
  return 16;
}

uint32_t call_OutgoingFailureReason(uint32_t result) {
  struct Row {
    uint32_t result;
    uint32_t reason;
  };
  static constexpr Row kRows[] = {{0x80, 6},  {0x1000, 6}, {0x400, 10}, {0x800, 10}, {0x80000, 10}, {0x100, 11},
                                  {0x40, 11}, {0x200, 9},  {0x20, 7},   {0x10, 8},   {4, 12},       {2, 5},
                                  {1, 4}};
  for (const Row& r : kRows)
    if (r.result == result) return r.reason;
  return 13;
}

bool call_OutgoingCallStart(const SessionSlotParams* request, uint32_t value, const OutgoingCallOps* ops) {
  if (s.state != OUTGOING_IDLE) return false;
  s.noSlotFlag = value;
  s.state = OUTGOING_STARTING;
  s.ops = ops;
  s.request = *request;
  BuildAndSend();
  return true;
}

bool call_OutgoingCallCancel() {
  switch (s.state) {
    case OUTGOING_IDLE:
      return false;
    case OUTGOING_SETUP_SENT:
      s.state = OUTGOING_CANCELLING;
      CallOp(&OutgoingCallOps::cancel);
      (void)call_SessionSlotCancel(s.slot);
      return true;
    case OUTGOING_STARTING:
    case OUTGOING_CONNECTED:
    case OUTGOING_REPEAT_WAIT:
      Stop();
      return true;
    default:
      return true;
  }
}

bool call_OutgoingCallActive() { return s.state != OUTGOING_IDLE; }

void call_OutgoingCallRepeatNow() { call_MsgServiceBackoff(1); }

void call_MsgServiceBackoff(uint32_t arg) {
  if (s.state == OUTGOING_CONNECTED) OnRepeat(arg);
}

void call_OutgoingCallInit() {
  TimerDelete(kHoldTimer);
  TimerDelete(kRepeatTimer);
  const SwStartCount starts[2] = {s.starts[0], s.starts[1]};
  s = {};
  s.starts[0] = starts[0];
  s.starts[1] = starts[1];
  s.slot = SLOT_NONE;
}

uint32_t call_OutgoingCallState() { return s.state; }
uint32_t call_OutgoingCallStaleExpiries() { return s.starts[0].stale + s.starts[1].stale; }
void call_OutgoingCallTestReset() {
  s = {};
  s.slot = SLOT_NONE;
}
OutgoingCallEventFn call_OutgoingCallEventsOwn() { return msg_DataPathTransferEvent; }

OutgoingCallEventFn call_OutgoingCallEventsTestSet(OutgoingCallEventFn deliver) {
  return sys_HookSet(g_deliver, deliver, msg_DataPathTransferEvent);
}
void call_OutgoingCallRandomSource(uint32_t (*fn)(uint32_t n)) { g_random = fn != nullptr ? fn : sys_Random; }
