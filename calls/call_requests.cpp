#include "calls/call_requests.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/call_features.h"
#include "calls/call_pending.h"
#include "calls/data_path.h"
#include "calls/data_support.h"
#include "calls/channel_selection.h"
#include "calls/indications.h"
#include "calls/service_requests.h"
#include "calls/session_machine.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "cp/network/network_messages.h"
#include "calls/emergency/emergency_alarm.h"
#include "calls/emergency/exclusive_level.h"
#include "pers/core/pers_request_dispatch.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_network_change.h"
#include "messages/pers.h"

namespace {

constexpr uint32_t kCallPriority = 3;
constexpr uint32_t kStateWaiting = 1;
constexpr uint32_t kStateSuspending = 7;
constexpr uint32_t kNoReplacerPort = 8;
constexpr uint32_t kCloseReasonCallActive = 23;
constexpr uint8_t kDbInstance = 1;
constexpr uint32_t kEntryTable = 0x107FF;

// An alert slot's call ended: the mark stands until the call idles.
uint8_t g_alertCallEnd = 0;

struct PendingClose {
  uint8_t flag;
  uint32_t node;
  uint32_t port;
  CallClosedFn closed;
  void* user;
};

struct Table {
  CallSession* slots[CALL_SESSIONS];
  uint32_t head = 0;
  uint32_t owner = CALL_NO_SESSION;
  uint32_t requested = CALL_NO_SESSION;
  uint32_t releasing = CALL_NO_SESSION;
  PendingClose pending[CALL_SESSIONS];
};
Table g;
uint32_t g_handle2800 = CALL_NO_SESSION;  // the session of the last 0x2800 from a port other than 1

CallSession* S(uint32_t h) { return h < CALL_SESSIONS ? g.slots[h] : nullptr; }
bool Empty() { return S(g.head) == nullptr; }

// ---- Chain -------------------------------------------------------------------

// Step D: the first free slot; equal priorities are served newest first.
uint32_t Insert(CallSession* s) {
  uint32_t h = 0;
  while (h < CALL_SESSIONS && g.slots[h] != nullptr) ++h;
  if (h == CALL_SESSIONS) return CALL_NO_SESSION;
  const bool empty = Empty();
  g.slots[h] = s;
  if (empty) {
    g.head = h;
    s->next = CALL_NO_SESSION;
    return h;
  }
  if (s->priority >= S(g.head)->priority) {
    s->next = g.head;
    g.head = h;
    return h;
  }
  uint32_t prev = g.head;
  for (uint32_t steps = 0; steps < CALL_SESSIONS; ++steps) {
    const uint32_t next = S(prev)->next;
    if (S(next) == nullptr || s->priority >= S(next)->priority) {
      s->next = next;
      S(prev)->next = h;
      return h;
    }
    prev = next;
  }
  log_Error(CALL_LOG_CHAIN, HAL_HERE(), h, g.head);
  SYS_FATAL(h, g.head);
}

// Step E. False when h is the lone session: the base of the chain stays.
bool Remove(uint32_t h) {
  CallSession* s = S(h);
  if (s == nullptr) return false;
  if (h == g.head && S(s->next) == nullptr) {
    log_Error(CALL_LOG_CHAIN, HAL_HERE(), h, g.head);
    return false;
  }
  if (g.owner == h) g.owner = CALL_NO_SESSION;
  if (h == g.head) {
    g.head = s->next;
  } else {
    uint32_t prev = g.head;
    uint32_t steps = 0;
    while (S(prev) != nullptr && S(prev)->next != h && ++steps < CALL_SESSIONS) prev = S(prev)->next;
    if (S(prev) == nullptr || S(prev)->next != h) {
      log_Error(CALL_LOG_CHAIN, HAL_HERE(), h, g.head);
      SYS_FATAL(h, g.head);
    }
    S(prev)->next = s->next;
  }
  sys_Free(s);
  g.slots[h] = nullptr;
  return true;
}

CallSession* NewSession(uint32_t priority, uint32_t reqNode, uint32_t reqPort, uint32_t noWait,
                        const SessionOps* ops, uint16_t channel, uint32_t kind, uint32_t mode) {
  auto* s = static_cast<CallSession*>(sys_Calloc(1, sizeof(CallSession)));
  s->priority = priority;
  s->reqNode = reqNode;
  s->reqPort = reqPort;
  s->noWait = noWait;
  s->ops = ops;
  s->channel = channel;
  s->member = CALL_NO_CHANNEL;
  s->kind = kind;
  s->mode = mode;
  s->replacedBy = CALL_NO_SESSION;
  s->next = CALL_NO_SESSION;
  return s;
}

// Step C.4's entry and force flag of the new session for the channel context.
void ChangeEntry(const CallSession* s, uint16_t* entry, uint8_t* force) {
  *entry = 0;
  *force = 0;
  if (s->mode == 0) {
    if (s->channel != CALL_NO_CHANNEL) {
      if (!db_IsInstanceOpen(kDbInstance)) SYS_FATAL(kDbInstance, 0x10701);
      *entry = cfg_GetEntryChannel(s->channel);
    }
  } else if (s->mode == 1) {
    if (call_IsChannelUsable(s->channel)) {
      *entry = s->member;
    } else {
      *force = 1;
    }
  }
}

bool TrunkedChangeNeeded(const CallSession* s) {
  uint16_t entry = 0;
  uint8_t force = 0;
  ChangeEntry(s, &entry, &force);
  if (!trk_IsNetworkChangeNeeded(0, entry, force)) return false;
  const uint16_t type = trk_GetCurrentNetworkType();
  if (type == 3) return trk_IsChangeToTrunkedNeeded(0, entry, force);
  return (type == 0 || type == 1 || type == 2 || type == 6) && force != 0;
}

// Step C.
uint32_t StartSession(CallSession* s, uint32_t* handle) {
  *handle = CALL_NO_SESSION;
  s->next = CALL_NO_SESSION;
  s->grantNotified = 0;
  uint32_t result = CALL_OPEN_STARTED;
  if (!Empty() && s->priority < S(g.head)->priority) {
    if (s->noWait != 0) {
      sys_Free(s);
      return CALL_OPEN_REFUSED;
    }
    result = CALL_OPEN_WAITING;
  } else if (call_IsCallBlocked() != 0) {
    sys_Free(s);
    return CALL_OPEN_REFUSED;
  }
  const uint32_t h = Insert(s);
  if (h == CALL_NO_SESSION) {
    log_Error(CALL_LOG_TABLE_FULL, HAL_HERE(), s->priority, s->kind);
    sys_Free(s);
    return CALL_OPEN_REFUSED;
  }
  s->state = kStateWaiting;
  *handle = h;
  const uint32_t below = s->next;
  CallSession* lower = S(below);
  if (lower != nullptr) {
    if ((lower->kind == 1 && s->kind == 1) || (lower->kind == 0 && lower->noWait != 0)) {
      lower->replacedBy = h;
      if (lower->state == kStateSuspending) call_OnSuspendDone(below);
      call_SessionStop(below);
      return result;
    }
    if (lower->mode == 1 && call_IsChannelUsable(lower->channel) && TrunkedChangeNeeded(s)) {
      call_RequestTrunkedChange(sys_LocalNodeId(), sys_LocalPortId(), call_GetSelectedAddressIndex());
      return result;
    }
    if (g.head == h && S(h) != nullptr && S(h)->next != CALL_NO_SESSION) call_PreemptBelow(S(h)->next);
    return result;
  }
  if (g.head == h) {
    if (g.owner != CALL_NO_SESSION) SYS_FATAL(g.owner, h);
    call_StartHeadSession();
  }
  return result;
}

// ---- Requests -------------------------------------------------------------------

bool IsValidEntry(uint16_t entry) {
  if (entry == CALL_NO_CHANNEL || !db_IsInstanceOpen(kDbInstance)) return false;
  return entry < db_GetRecordCount(nullptr, kEntryTable);
}

void Complete(CallRequest* r, uint32_t result) {
  if (r->completion != nullptr)
    r->completion(result, r->sessionOut != nullptr ? *r->sessionOut : CALL_NO_SESSION, r->reqNode, r->reqPort,
                  r->userWord);
  if (r->started != 0 && (result == CALL_OPEN_WAITING || result == CALL_OPEN_REFUSED))
    (void)call_RequestActivityClose(kCloseReasonCallActive);
}

void RequestStarted(void* user, uint32_t) {
  auto* r = static_cast<CallRequest*>(user);
  r->started = 1;
  uint32_t local = CALL_NO_SESSION;
  uint32_t* out = r->sessionOut != nullptr ? r->sessionOut : &local;
  const uint32_t result = call_StartCallSession(r->cls, r->reqNode, r->reqPort, r->noWait, out, r->ops, r->channel,
                                                r->direct, r->member, r->address);
  Complete(r, result);
}

void RequestEndedUnstarted(uint32_t, uint32_t, void* user) {
  auto* r = static_cast<CallRequest*>(user);
  if (r->started == 0) Complete(r, CALL_OPEN_REFUSED);
}
void RequestFinished(uint32_t a, uint32_t b, void* user, uint32_t) { RequestEndedUnstarted(a, b, user); }

uint32_t RequestMayClose(uint32_t reason, void*) { return reason >= 23 && reason <= 26 ? 1 : 0; }

uint32_t RequestYield(uint32_t, uint32_t requesterType, void* user) {
  const auto* r = static_cast<const CallRequest*>(user);
  if (call_IsCancelOnCallType(requesterType)) {
    const uint16_t head = call_GetQueuedActivityChannel();
    return cfg_IsValidChannelIndex(head, nullptr) && head == r->channel ? 1 : 3;
  }
  return call_OfferTopToSubtype6Hook() == 1 ? 1 : 0;
}

void RequestClosing(void* user) { call_ChangeTimer(static_cast<const CallRequest*>(user)->channel, 0); }

uint32_t RequestChannel(void* user, uint16_t* channel) {
  *channel = cfg_ChannelIndexToId(static_cast<const CallRequest*>(user)->channel);
  return 1;
}

constexpr CallActivityOps kRequestOps = {RequestStarted, RequestFinished, RequestMayClose, RequestYield,
                                         RequestEndedUnstarted, nullptr, RequestClosing, RequestChannel};

// ---- Call sessions' operations ---------------------------------------------------

void CallGranted(uint32_t h, uint32_t node, uint32_t port) { call_SessionCallStart(h, node, port, 0); }
void CallResumed(uint32_t h, uint32_t node, uint32_t port) { call_SessionCallStart(h, node, port, 1); }
void CallEnded(uint32_t h, uint32_t reason, uint32_t node, uint32_t port) {
  pers_SendCallResult(static_cast<uint8_t>(node), static_cast<uint8_t>(port), call_ReasonCode(reason), 1, h, 0);
}

void PositionGranted(uint32_t h, uint32_t node, uint32_t port) { call_PositionCallStart(h, node, port); }

void RunPendingFromAlert(uint8_t) { call_RunPendingClose(); }

}  // namespace

const SessionOps CallSessionOps = {CallGranted, CallEnded, nullptr, CallResumed, nullptr};
const SessionOps RestoreSessionOps = {CallGranted, CallEnded, nullptr, CallResumed, nullptr};
const SessionOps PositionSessionOps = {PositionGranted, CallEnded, nullptr, CallResumed, nullptr};

uint32_t call_ReasonCode(uint32_t reason) {
  if (reason == 0) return 0;
  return reason == 2 || reason == 6 || reason == 13 ? 2 : 1;
}

void call_SubmitCallRequest(uint8_t cls, uint32_t reqNode, uint32_t reqPort, uint32_t noWait, uint32_t* sessionOut,
                            CallRequestCompletion completion, const SessionOps* ops, uint16_t channel,
                            uint8_t direct, uint8_t member, uint16_t address, uint32_t userWord) {
  if (sessionOut != nullptr) *sessionOut = CALL_NO_SESSION;
  // The entry comes from outside requesters: one that names nothing is a
  // refusal, never a stop of the radio.
  if (!IsValidEntry(channel)) {
    log_Error(CALL_LOG_BAD_ENTRY, HAL_HERE(), channel, reqNode);
    if (completion != nullptr) completion(CALL_OPEN_REFUSED, CALL_NO_SESSION, reqNode, reqPort, userWord);
    return;
  }
  (void)call_CancelServiceActivities();
  (void)call_CancelServiceRequests(0);
  call_ResetCallFeatures();
  auto* r = static_cast<CallRequest*>(sys_Calloc(1, sizeof(CallRequest)));
  *r = {reqNode, reqPort, cls, noWait, sessionOut, completion, ops, channel, direct, member, address, userWord, 0};
  (void)call_PushActivity(CALL_NO_CHANNEL, CALL_TYPE_CALL_REQUEST, reqNode, reqPort, r, &kRequestOps);
}

uint32_t call_StartCallSession(uint8_t cls, uint32_t reqNode, uint32_t reqPort, uint32_t noWait, uint32_t* handle,
                               const SessionOps* ops, uint16_t channel, uint8_t direct, uint8_t member,
                               uint16_t address) {
  *handle = CALL_NO_SESSION;
  if (ops == nullptr) ops = &CallSessionOps;
  if (channel == CALL_NO_CHANNEL) SYS_FATAL(reqNode, reqPort);
  (void)call_CancelServiceActivities();
  (void)call_CancelServiceRequests(0);
  call_ResetCallFeatures();
  const bool trunked = call_IsSelectionHeld() && call_GetListKind() == 0;
  if (trunked && call_GetListMode() == 1 && cfg_IsEntryP25Trunked(channel)) direct = 0;
  if (call_IsSelectionBusy()) return CALL_OPEN_REFUSED;
  if (trunked && call_GetListMode() != 0) {
    if (Empty() || call_IsCallBlocked() != 0) return CALL_OPEN_REFUSED;
    if (noWait == 1 && S(g.head)->mode != 1) return CALL_OPEN_REFUSED;
    if (direct != 0) {
      if (!call_DirectTrunkedChange(reqNode, reqPort, channel, member, address)) return CALL_OPEN_DIRECT_FAILED;
      call_SetSelectedAddressIndex(channel);
      return CALL_OPEN_STARTED;
    }
  }
  CallSession* s = NewSession(kCallPriority, reqNode, reqPort, noWait, ops, channel, 1, 0);
  s->cls = cls;
  uint32_t h = CALL_NO_SESSION;
  const uint32_t result = StartSession(s, &h);
  if (result != CALL_OPEN_REFUSED) call_SetSelectedAddressIndex(channel);
  *handle = h;
  return result;
}

uint32_t call_OpenSession(uint32_t priority, uint32_t reqNode, uint32_t reqPort, uint32_t noWait, uint32_t* handle,
                          const SessionOps* ops, uint16_t channel, uint8_t heldFlag, uint8_t timed) {
  CallSession* s = NewSession(priority, reqNode, reqPort, noWait, ops, channel, 0, 0);
  s->heldFlag = heldFlag;
  s->timed = timed;
  return StartSession(s, handle);
}

uint32_t call_OpenTrunkedSession(uint32_t reqNode, uint32_t reqPort, uint16_t channel, uint16_t member,
                                 uint32_t listKind, uint32_t listMode, uint32_t* handle, const SessionOps* ops) {
  (void)call_CancelServiceRequests(0);
  CallSession* s = NewSession(kCallPriority, reqNode, reqPort, 0, ops, channel, 1, 1);
  s->member = member;
  s->listKind = listKind;
  s->listMode = listMode;
  return StartSession(s, handle);
}

uint32_t call_OpenFollowSession(uint32_t priority, uint32_t reqNode, uint32_t reqPort, uint32_t noWait,
                                uint32_t* handle, const SessionOps* ops) {
  if (Empty()) SYS_FATAL(priority, reqNode);
  uint16_t channel = CALL_NO_CHANNEL;
  if (S(g.releasing) != nullptr) {
    channel = S(g.releasing)->channel;
  } else {
    const CallSession* head = S(g.head);
    channel = head->mode == 1 && !call_IsChannelUsable(head->channel) ? CALL_NO_CHANNEL : head->channel;
  }
  CallSession* s = NewSession(priority, reqNode, reqPort, noWait, ops, channel, 0, 2);
  return StartSession(s, handle);
}

uint8_t call_CloseSessionWithUser(uint32_t handle, uint32_t reqNode, uint32_t reqPort, CallClosedFn closed,
                                  void* user) {
  if (S(handle) == nullptr || S(handle)->kind != 0) return 0;
  g.pending[handle] = {1, reqNode, reqPort, closed, user};
  sys_PostCallNoArgs(TASK_PERS, [](void*) { call_RunPendingClose(); });
  return 1;
}

uint8_t call_CloseSession(uint32_t handle, uint32_t reqNode, uint32_t reqPort, CallClosedFn closed) {
  return call_CloseSessionWithUser(handle, reqNode, reqPort, closed, nullptr);
}

void call_RunPendingClose() {
  for (uint32_t h = 0; h < CALL_SESSIONS; ++h) {
    const PendingClose p = g.pending[h];
    if (p.flag == 0) continue;
    CallSession* s = S(h);
    if (s == nullptr) {
      g.pending[h] = {};
      if (p.closed != nullptr) p.closed(h, p.node, p.port, p.user);
      continue;
    }
    if (h == g.head && call_IsCallBlocked() == 1) continue;
    if (s->priority == 5 && call_IsNoAlertPending()) {
      call_SetAlertCallback(RunPendingFromAlert);
      continue;
    }
    call_SessionStop(h);
  }
}

void call_KindThreeReport(uint32_t h, uint32_t node, uint32_t port) {
  pers_SendCallResult(static_cast<uint8_t>(node), static_cast<uint8_t>(port), 0, 3, h, 0);
  pers_SendTrunkingState(0, 3);
}

bool call_RemoveSession(uint32_t h) { return Remove(h); }

void call_SessionGone(uint32_t h) {
  CallSession* s = S(h);
  if (s == nullptr) return;
  if (g.owner == h) g.owner = CALL_NO_SESSION;
  if (g.releasing == h) g.releasing = CALL_NO_SESSION;
  const PendingClose p = g.pending[h];
  if (p.flag != 0) {
    if (!Remove(h)) return;
    g.pending[h] = {};
    call_StartHeadSession();
    if (p.closed != nullptr) p.closed(h, p.node, p.port, p.user);
    return;
  }
  const uint32_t node = s->reqNode;
  const uint32_t port = s->reqPort;
  const CallSession* by = s->replacedBy != h ? S(s->replacedBy) : nullptr;
  const uint32_t byNode = by != nullptr ? by->reqNode : node;
  const uint32_t byPort = by != nullptr ? by->reqPort : kNoReplacerPort;
  const auto superseded = s->ops != nullptr ? s->ops->superseded : nullptr;
  if (!Remove(h)) return;
  call_StartHeadSession();
  if (superseded != nullptr) superseded(h, node, port, byNode, byPort);
}

uint8_t call_GetSessionSummary(SessionSummary* out) {
  const CallSession* head = S(g.head);
  if (head == nullptr) return 0;
  SessionSummary s{};
  s.trunked = head->mode == 1 ? 1 : 0;
  s.holdFlag = head->mode == 1 && head->listKind == 1 ? call_GetHoldFlag() : 0;
  if (head->mode == 1) {
    const bool held = call_IsCallActive();
    s.addrState = held ? 0 : 2;
    s.address = held ? call_GetHeldAddress() : CALL_NO_CHANNEL;
    s.listChannel = head->channel;
  } else {
    s.addrState = head->channel == CALL_NO_CHANNEL ? 1 : 0;
    s.address = head->channel;
  }
  s.reqNode = head->reqNode;
  s.reqPort = head->reqPort;
  s.priority = static_cast<uint8_t>(head->priority);
  if (out != nullptr) *out = s;
  return 1;
}

uint8_t call_IsBlockingCondition() { return pers_RequestSuspended() ? 1 : 0; }

// The request gate released its last active slot.
void call_RequestSlotsIdle() {
  if (call_IsCallPending()) return;
  call_ExclusiveIntervalResume();
  call_EmergencyAlarmResume();
}

uint8_t call_IsCallBlocked() {
  const uint8_t blocking = call_IsBlockingCondition();
  if (blocking != 0) return blocking;
  return call_IsCallPending() && !trk_IsP25DigitalActive() ? 1 : 0;
}

uint32_t call_AnswerNo() { return 0; }
uint32_t call_AnswerYes() { return 1; }
void call_ResetDataPath() { msg_DataPathReset(); }

void call_CallRequestResultToPers(uint32_t result, uint32_t handle, uint32_t node, uint32_t port, uint32_t) {
  const auto n = static_cast<uint8_t>(node);
  const auto p = static_cast<uint8_t>(port);
  switch (result) {
    case 1:
      pers_SendCallResult(n, p, 0, 4, handle, 0);
      return;
    case 2:
      pers_SendCallResult(n, p, call_ReasonCode(2), 1, handle, 0);
      return;
    case 3:
      return;
    default:
      call_KindThreeReport(handle, node, port);
  }
}

void call_OnMsg2800(TaskMessage* m) {
  if (!pers_MessageHas(m, CHANNEL_REQUEST_BYTES)) return;  // logged there
  // The entry is a u32 whose low half names the zone-channel entry.
  const ChannelRequestMessage r = msg_ChannelRequestGet(m);
  call_SubmitCallRequest(1, r.node, r.port, 0, &g_handle2800, call_CallRequestResultToPers, &CallSessionOps,
                         static_cast<uint16_t>(r.entry), r.flag, r.given, r.value, 0);
}

void call_StartAlternativeSetup(uint16_t target, uint8_t node, uint8_t port, CallRequestCompletion completion,
                                const SessionOps* ops) {
  call_SubmitCallRequest(1, node, port, 0, nullptr, completion, ops != nullptr ? ops : &PositionSessionOps, target, 0,
                         0, CALL_NO_CHANNEL, 0);
}

void call_OnEvent0C31(TaskMessage* m) {
  if (!pers_MessageHas(m, CP_OVERRIDE_STATE_BYTES)) return;  // logged there
  const OverrideState s = cp_OverrideStateGet(reinterpret_cast<const uint8_t*>(m));
  alignas(8) uint8_t out[CHANNEL_EVENT_BYTES];
  // A resumed call's port 5 counts as port 1.
  msg_ChannelEventPut(out, {static_cast<uint8_t>(s.word_a), static_cast<uint8_t>(s.word_b), s.channel, s.byte_c,
                            s.present, static_cast<uint8_t>((s.word_b & ~4u) == 1 ? 0 : 1)});
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(out));
}

// ---- Accessors -------------------------------------------------------------------

bool call_HasHeadSession() { return !Empty(); }
bool call_IsSessionValid(uint32_t h) { return S(h) != nullptr; }
uint32_t call_GetHeadSession() { return g.head; }
uint32_t call_GetNextSession(uint32_t h) { return S(h) != nullptr ? S(h)->next : CALL_NO_SESSION; }
uint32_t call_GetOwnerSession() { return g.owner; }
void call_SetOwnerSession(uint32_t h) { g.owner = h; }
uint32_t call_GetRequestedSession() { return g.requested; }
void call_SetRequestedSession(uint32_t h) { g.requested = h; }
uint32_t call_GetReleasingSession() { return g.releasing; }
void call_SetReleasingSession(uint32_t h) { g.releasing = h; }
uint32_t call_GetSessionMode(uint32_t h) { return S(h) != nullptr ? S(h)->mode : 3; }
uint32_t call_GetHeadMode() { return call_GetSessionMode(g.head); }
uint32_t call_GetSessionNode(uint32_t h) { return S(h) != nullptr ? S(h)->reqNode : 12; }
uint32_t call_GetSessionPort(uint32_t h) { return S(h) != nullptr ? S(h)->reqPort : 8; }
uint32_t call_GetSessionPriority(uint32_t h) { return S(h) != nullptr ? S(h)->priority : 0; }
uint32_t call_GetHeadPriority() { return call_GetSessionPriority(g.head); }
bool call_IsListKind1(uint32_t h) { return S(h) != nullptr && S(h)->listKind == 1; }
bool call_IsListKind0(uint32_t h) { return S(h) != nullptr && S(h)->listKind == 0; }
bool call_IsListPlain(uint32_t h) { return S(h) != nullptr && S(h)->listKind == 0 && S(h)->listMode == 0; }
bool call_IsServiceSession(uint32_t h) { return S(h) != nullptr && S(h)->kind == 0; }
bool call_IsHeadService() { return call_IsServiceSession(g.head); }
bool call_IsCallSession(uint32_t h) { return S(h) != nullptr && S(h)->kind == 1; }
bool call_IsHeadCall() { return call_IsCallSession(g.head); }
uint32_t call_GetSessionState(uint32_t h) { return S(h) != nullptr ? S(h)->state : 0; }
void call_SetSessionState(uint32_t h, uint32_t state) {
  if (S(h) != nullptr) S(h)->state = state;
}
void call_ClearAttempts(uint32_t h) {
  if (S(h) != nullptr) S(h)->attempts = 0;
}
void call_CountAttempt(uint32_t h) {
  if (S(h) != nullptr) ++S(h)->attempts;
}
bool call_AttemptsExceeded(uint32_t h) { return S(h) != nullptr && S(h)->attempts > 2; }
void call_MarkSuspended(uint32_t h) {
  CallSession* s = S(h);
  if (s == nullptr) return;
  s->suspended = 1;
  if (s->ops != nullptr && s->ops->suspended != nullptr) s->ops->suspended(h, s->reqNode, s->reqPort);
}
bool call_IsSuspended(uint32_t h) { return S(h) != nullptr && S(h)->suspended != 0; }
void call_ClearSuspended(uint32_t h) {
  if (S(h) != nullptr) S(h)->suspended = 0;
}
uint16_t call_GetSessionChannel(uint32_t h) { return S(h) != nullptr ? S(h)->channel : CALL_NO_CHANNEL; }
uint16_t call_GetHeadChannel() { return call_GetSessionChannel(g.head); }
void call_SetSessionChannel(uint32_t h, uint16_t channel) {
  if (S(h) != nullptr) S(h)->channel = channel;
}
uint16_t call_GetSessionMember(uint32_t h) { return S(h) != nullptr ? S(h)->member : CALL_NO_CHANNEL; }
bool call_IsNoWait(uint32_t h) { return S(h) != nullptr && S(h)->noWait == 1; }
uint32_t call_GetReplacedBy(uint32_t h) { return S(h) != nullptr ? S(h)->replacedBy : CALL_NO_SESSION; }
void call_SetReplacedBy(uint32_t h, uint32_t r) {
  if (S(h) != nullptr) S(h)->replacedBy = r;
}
const SessionOps* call_GetSessionOps(uint32_t h) { return S(h) != nullptr ? S(h)->ops : nullptr; }
bool call_IsGrantNotified(uint32_t h) { return S(h) == nullptr || S(h)->grantNotified != 0; }
void call_SetGrantNotified(uint32_t h) {
  if (S(h) != nullptr) S(h)->grantNotified = 1;
}
bool call_IsHeadServiceOnChannel() {
  const CallSession* s = S(g.head);
  return s != nullptr && s->kind == 0 && (s->mode == 0 || s->mode == 1);
}
uint32_t call_CurrentChannelSubtype() {
  constexpr uint32_t kNoSubtype = 7;
  if (call_GetTopActivityType() != CALL_TYPE_CALL_REQUEST) return kNoSubtype;
  const auto* r = static_cast<const CallRequest*>(call_GetTopActivityUser());
  uint16_t network = 0;
  if (r == nullptr || !cfg_GetChannelNetwork(r->channel, &network)) return kNoSubtype;
  return cfg_GetNetworkSubtypeRaw(network);
}

void call_MarkAlertCallEnd() { g_alertCallEnd = 1; }
uint8_t call_AlertCallEndMarked() { return g_alertCallEnd; }
void call_AlertCallEndClear() { g_alertCallEnd = 0; }

bool call_OwnCallRunning() { return call_IsHeadCall() && call_IsHeadActiveOnChannel(); }

bool call_IsHeadActiveOnChannel() {
  const CallSession* s = S(g.head);
  return s != nullptr && s->channel != CALL_NO_CHANNEL && s->state == 6;
}
uint8_t call_GetHeldFlag(uint32_t h) { return S(h) != nullptr ? S(h)->heldFlag : 0; }
uint8_t call_IsTimed(uint32_t h) { return S(h) != nullptr ? S(h)->timed : 0; }
uint8_t call_GetSessionClass(uint32_t h) { return S(h) != nullptr ? S(h)->cls : 0; }

void call_SessionTableReset() {
  g = {};
  g_alertCallEnd = 0;
}

namespace {
struct Controller {
  uint32_t state;  // 0 idle, 2 an outgoing request of kind 1 runs
  uint16_t channel;
};
constexpr uint32_t kControllerKind1 = 2;
Controller g_controller = {0, CALL_NO_CHANNEL};
}  // namespace

void call_ControllerKind1Begin() { g_controller = {kControllerKind1, call_GetCurrentChannel()}; }
void call_ControllerKind1End() { g_controller = {0, CALL_NO_CHANNEL}; }
uint16_t call_ControllerChannel() {
  return g_controller.state == kControllerKind1 ? g_controller.channel : CALL_NO_CHANNEL;
}

void call_RequestsTestReset() {
  call_SessionTableReset();
  g_handle2800 = CALL_NO_SESSION;
  g_controller = {0, CALL_NO_CHANNEL};
}

uint32_t call_Msg2800Handle() { return g_handle2800; }

void call_SetChannelCallback(void (*fn)(uint16_t channel)) {
  uint16_t channel = 0;
  (void)trk_SetChannelChangeCallback(fn, &channel);
  if (fn != nullptr) fn(channel);
}
