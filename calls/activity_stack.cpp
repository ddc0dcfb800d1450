#include "calls/activity_stack.h"

#include "calls/call_features.h"
#include "calls/call_pers_services.h"
#include "calls/call_requests.h"
#include "calls/indications.h"
#include "calls/service_requests.h"
#include "calls/session_machine.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"

// {type, priority, caps, sessionLevel} in type order.
constexpr CallActivityType CALL_ACTIVITY_TYPES[CALL_ACTIVITY_TYPE_COUNT] = {
    {1, 3, 0, 0},    {2, 1, 3, 5},    {3, 1, 3, 5},    {4, 1, 3, 5},    {5, 1, 1, 5},    {6, 1, 3, 5},
    {7, 2, 16, 5},   {8, 9, 0, 8},    {9, 9, 3, 8},    {10, 1, 3, 5},   {11, 1, 3, 5},   {12, 9, 3, 8},
    {13, 1, 3, 5},   {14, 1, 3, 5},   {15, 1, 3, 5},   {16, 1, 3, 5},   {17, 3, 3, 5},   {18, 3, 3, 5},
    {19, 3, 3, 5},   {20, 1, 3, 5},   {21, 3, 1, 5},   {22, 3, 1, 5},   {23, 5, 1, 5},   {24, 3, 1, 5},
    {25, 3, 1, 5},   {26, 3, 1, 5},   {27, 5, 1, 5},   {28, 3, 9, 5},   {29, 3, 1, 5},   {30, 9, 1, 8},
    {31, 8, 139, 8}, {32, 3, 5, 5},   {33, 3, 11, 5},  {34, 3, 0, 5},   {35, 3, 1, 5},   {36, 3, 0, 5},
    {37, 3, 0, 5},   {38, 3, 0, 5},   {39, 3, 0, 5},   {40, 3, 0, 5},   {41, 3, 0, 5},   {42, 3, 0, 5},
    {43, 2, 16, 5},  {44, 10, 64, 0}, {45, 10, 64, 0}, {46, 10, 64, 0}, {47, 3, 0, 5},
};

namespace {

constexpr bool TypesInOrder() {
  for (uint32_t i = 0; i < CALL_ACTIVITY_TYPE_COUNT; ++i)
    if (CALL_ACTIVITY_TYPES[i].type != i + 1) return false;
  return true;
}
static_assert(TypesInOrder(), "the type table is indexed by type - 1");

constexpr uint16_t kNoChannel = 0xFFFF;
constexpr uint32_t kOpenRefused = 2;
constexpr uint32_t kTypeMayWait = 31;  // the only type whose session may wait below a higher one

struct Stack {
  uint8_t level;
  CallActivity* slots[CALL_ACTIVITY_LEVELS];
  CallActivity* queue[CALL_ACTIVITY_QUEUE];
  uint32_t count;
  uint8_t providerRegistered;
  uint16_t wanted = kNoChannel;  // step N's answer, for readers off the PERS task
};
Stack g;

CallActivity* Top() { return g.slots[g.level]; }
CallActivity* Head() { return g.count != 0 ? g.queue[0] : nullptr; }

uint16_t ComputeWanted() {
  uint16_t channel = kNoChannel;
  for (uint32_t i = g.count; i-- > 0;) {
    CallActivity* a = g.queue[i];
    if (a->ops.getChannel != nullptr && a->ops.getChannel(a->user, &channel) != 0) return channel;
  }
  CallActivity* top = Top();
  if (top != nullptr && top->ops.getChannel != nullptr) (void)top->ops.getChannel(top->user, &channel);
  return channel;
}
// Every change of the queue or the levels refreshes the copy that readers
// off the PERS task see.
void Changed() { g.wanted = ComputeWanted(); }

bool Provider(uint16_t* channel) { return call_GetWantedChannel(channel) != 0; }

void Destroy(CallActivity* a) {
  if (Top() == a) g.slots[g.level] = nullptr;
  if (a->user != nullptr && (a->ops.releaseUser == nullptr || a->ops.releaseUser(a->user) != 0)) sys_Free(a->user);
  sys_Free(a);
  Changed();
}

void Finish(CallActivity* a, uint32_t result) {
  a->result = result;
  a->session = CALL_ACTIVITY_NO_SESSION;
  if (a->ops.finished != nullptr) a->ops.finished(a->ownerA, a->ownerB, a->user, result);
  Destroy(a);
}

void Reject(CallActivity* a) {
  if (a->ops.rejected != nullptr) a->ops.rejected(a->ownerA, a->ownerB, a->user);
  Destroy(a);
}

void QueueRemoveAt(uint32_t i) {
  for (uint32_t j = i; j + 1 < g.count; ++j) g.queue[j] = g.queue[j + 1];
  --g.count;
  g.queue[g.count] = nullptr;
  Changed();
}

CallActivity* QueueTakeHead() {
  CallActivity* a = g.queue[0];
  QueueRemoveAt(0);
  return a;
}

void StartNext();
void LevelDone();
void ActivityStarted(bool resumed);

void StartNextDeferred(void*) { StartNext(); }

// Takes the top off its level, finishes it and ends the level.
void FinishTop(uint32_t result) {
  CallActivity* a = Top();
  if (a == nullptr) return;
  g.slots[g.level] = nullptr;
  Finish(a, result);
  LevelDone();
}

// Step B's question to the top: 1 wait, 2 push, 3 refuse the head, 0 close.
uint32_t AskTopToYield(uint32_t isPreemption, const CallActivity* head) {
  CallActivity* top = Top();
  if (top == nullptr) return 1;
  if (top->closePending != 0 || top->starting != 0) return 1;
  if (head != nullptr && (head->caps & ACT_FORCE_PREEMPT) != 0) return 2;
  if (top->ops.yield == nullptr) return 1;
  return top->ops.yield(isPreemption, head != nullptr ? head->type : 1, top->user);
}

uint32_t PreemptionCheck() {
  CallActivity* head = Head();
  if (head == nullptr) return 0;
  CallActivity* top = Top();
  if (top == nullptr) return 1;
  if (head->priority < top->priority && head->priority != 2) return 1;
  const uint32_t answer = AskTopToYield(1, head);
  if (answer == 2 || answer == 3) {
    if (Top() != top || Head() != head) {
      log_Error(CALL_LOG_PUSH_GONE, HAL_HERE(), g.level, 0);
      return 1;
    }
  }
  if (answer == 2) {
    if (g.level >= CALL_ACTIVITY_LEVELS - 1) {
      log_Error(CALL_LOG_STACK_FULL, HAL_HERE(), g.level, head->type);
      return 1;
    }
    ++g.level;
    if ((head->caps & ACT_MERGE) != 0 && head->channel == top->channel)
      head->caps &= ~(ACT_NEEDS_CHANNEL | ACT_NEEDS_SESSION);
    StartNext();
    return 1;
  }
  if (answer == 3) {
    Reject(QueueTakeHead());
    return 0;
  }
  if (answer == 0) (void)call_RequestActivityClose(CALL_CLOSE_REASON_YIELD);
  return 1;
}

void ChannelReady(uint32_t answer);

void StartNext() {
  if (Top() != nullptr || g.count == 0) return;
  CallActivity* a = QueueTakeHead();
  g.slots[g.level] = a;
  a->starting = 1;
  Changed();
  if ((a->caps & ACT_NEEDS_CHANNEL) == 0) {
    ChannelReady(0);
    return;
  }
  if (!cfg_IsValidChannelIndex(a->channel, nullptr)) {
    FinishTop(5);
    return;
  }
  const uint32_t answer = call_ReselectChannel(a->channel, ChannelReady, 0);
  if (answer == 2) return;
  if (answer == 3 || answer == 4) {
    FinishTop(1);
    return;
  }
  ChannelReady(answer);
}

void ChannelReady(uint32_t answer) {
  if (answer == 2) return;
  CallActivity* a = Top();
  if (a == nullptr) return;
  if (answer == 3 || answer == 4) {
    FinishTop(1);
    return;
  }
  if (answer == 1) a->caps |= ACT_NEEDS_SESSION;
  if ((a->caps & ACT_NEEDS_SESSION) == 0) {
    ActivityStarted(false);
    return;
  }
  uint16_t channel = kNoChannel;
  if (!cfg_IsValidChannelIndex(a->channel, &channel)) {
    FinishTop(5);
    return;
  }
  SessionSummary s{};
  if (call_GetSessionSummary(&s) != 0 && s.priority > a->sessionLevel) a->sessionLevel = s.priority;
  const uint32_t r = call_OpenSession(a->sessionLevel, a->ownerA, a->ownerB, a->type != kTypeMayWait ? 1 : 0,
                                      &a->session, &ActivitySessionOps, channel, call_IsHeldChannel(channel),
                                      (a->caps & ACT_TIMED_SESSION) != 0 ? 1 : 0);
  if (r == kOpenRefused && Top() == a) FinishTop(1);
}

void ActivityStarted(bool resumed) {
  CallActivity* a = Top();
  if (a == nullptr) return;
  a->starting = 0;
  if (!resumed) {
    if (a->ops.started != nullptr) a->ops.started(a->user, 0);
  } else if (a->passedReason != 0) {
    const uint32_t reason = a->passedReason;
    a->passedReason = 0;
    if (call_RequestActivityClose(reason) != 0) return;
  }
  (void)PreemptionCheck();
}

void LevelDone() {
  if (g.level == 0) {
    sys_PostCallNoArgs(TASK_PERS, StartNextDeferred);
    return;
  }
  --g.level;
  Changed();
  ActivityStarted(true);
}

void SessionClosed(uint32_t, uint32_t, uint32_t, void* user) {
  auto* a = static_cast<CallActivity*>(user);
  if (a == nullptr || a != Top()) {
    log_Error(CALL_LOG_PUSH_GONE, HAL_HERE(), g.level, 1);
    return;
  }
  a->session = CALL_ACTIVITY_NO_SESSION;
  if ((a->caps & ACT_NEEDS_CHANNEL) != 0) call_NotifySelectionUnusable(0);
  if (a->result != 0) {
    Finish(a, a->result);
  } else {
    Destroy(a);
  }
  LevelDone();
}

void CloseTop(uint32_t result) {
  CallActivity* a = Top();
  if (a == nullptr) {
    LevelDone();
    return;
  }
  a->result = result;
  if (a->closePending != 0) return;
  a->closePending = 1;
  if (a->session == CALL_ACTIVITY_NO_SESSION ||
      call_CloseSessionWithUser(a->session, a->ownerA, a->ownerB, SessionClosed, a) == 0)
    SessionClosed(a->session, a->ownerA, a->ownerB, a);
}

void BaseLevelClose(void*) {
  CallActivity* top = Top();
  if (top == nullptr) return;
  CallActivity* head = Head();
  if (g.level == 0 && (top->caps & ACT_MERGE) != 0 && head != nullptr && head->type == top->type &&
      head->channel == top->channel) {
    head->session = top->session;
    top->session = CALL_ACTIVITY_NO_SESSION;
    Destroy(top);
    g.slots[g.level] = QueueTakeHead();
    Changed();
    ActivityStarted(false);
    return;
  }
  CloseTop(0);
}

uint32_t IsServiceTypeOf(uint32_t, const CallActivity* a) { return call_IsServiceActivityType(a->type) ? 1 : 0; }
uint32_t IsCallTypeOf(uint32_t, const CallActivity* a) { return call_IsCancelOnCallType(a->type) ? 1 : 0; }

}  // namespace

const SessionOps ActivitySessionOps = {call_ActivitySessionOpened, call_ActivitySessionEnded, nullptr, nullptr,
                                       nullptr};

bool call_IsServiceActivityType(uint32_t t) {
  return (t >= 2 && t <= 18) || (t >= 20 && t <= 30) || (t >= 32 && t <= 35);
}
bool call_IsCancelOnCallType(uint32_t t) { return (t >= 36 && t <= 42) || t == 47; }

uint8_t call_PushActivity(uint16_t channel, uint32_t type, uint32_t ownerA, uint32_t ownerB, void* user,
                          const CallActivityOps* ops) {
  if (g.providerRegistered == 0) {
    cp_SelectedChannelProvider1Set(Provider);
    g.providerRegistered = 1;
  }
  const CallActivityOps none{};
  const CallActivityOps& o = ops != nullptr ? *ops : none;
  if (type == 0 || type > CALL_ACTIVITY_TYPE_COUNT) {
    if (o.finished != nullptr) o.finished(ownerA, ownerB, user, 1);
    if (user != nullptr && (o.releaseUser == nullptr || o.releaseUser(user) != 0)) sys_Free(user);
    return 0;
  }
  const CallActivityType& row = CALL_ACTIVITY_TYPES[type - 1];
  auto* a = static_cast<CallActivity*>(sys_Calloc(1, sizeof(CallActivity)));
  a->ownerA = ownerA;
  a->ownerB = ownerB;
  a->channel = channel;
  a->type = type;
  a->priority = row.priority;
  a->caps = row.caps;
  a->sessionLevel = row.sessionLevel;
  a->session = CALL_ACTIVITY_NO_SESSION;
  a->user = user;
  a->ops = o;
  if ((a->caps & ACT_UNIQUE) != 0) {
    bool present = Top() != nullptr && Top()->type == type;
    for (uint32_t i = 0; i < g.count && !present; ++i) present = g.queue[i]->type == type;
    if (present) {
      Reject(a);
      return 0;
    }
  }
  bool became_head = false;
  if (g.count >= CALL_ACTIVITY_QUEUE) {
    Finish(a, 1);
  } else {
    uint32_t at = 0;
    while (at < g.count && g.queue[at]->priority >= a->priority) ++at;
    for (uint32_t j = g.count; j > at; --j) g.queue[j] = g.queue[j - 1];
    g.queue[at] = a;
    ++g.count;
    became_head = at == 0;
    Changed();
  }
  if (Top() == nullptr) {
    StartNext();
  } else if (became_head) {
    (void)PreemptionCheck();
  }
  return 1;
}

uint8_t call_RequestActivityClose(uint32_t reason) {
  CallActivity* a = Top();
  if (a == nullptr || a->closeRequested != 0) return 0;
  if (reason == 22 && (a->caps & ACT_CLOSE_ON_22) == 0) return 0;
  if (reason >= 23 && reason <= 27 && (a->caps & ACT_CLOSE_ON_23_27) == 0) return 0;
  const uint32_t answer = a->ops.mayClose != nullptr ? a->ops.mayClose(reason, a->user) : 2;
  if (answer == 0) return 0;
  if (answer == 2 && g.level > 0 && g.slots[g.level - 1] != nullptr) g.slots[g.level - 1]->passedReason = reason;
  if (a->ops.closing != nullptr) a->ops.closing(a->user);
  a->closeRequested = 1;
  if (g.level > 0) {
    CloseTop(0);
  } else {
    sys_PostCallNoArgs(TASK_PERS, BaseLevelClose);
  }
  return 1;
}

uint8_t call_CancelQueuedActivities(uint32_t arg, CallActivityPredicate predicate) {
  bool any = false;
  for (uint32_t i = 0; i < g.count;) {
    if (predicate(arg, g.queue[i]) != 0) {
      CallActivity* a = g.queue[i];
      QueueRemoveAt(i);
      Reject(a);
      any = true;
    } else {
      ++i;
    }
  }
  return any ? 1 : 0;
}

uint8_t call_CancelQueuedCallTypes() { return call_CancelQueuedActivities(0, IsCallTypeOf); }

uint8_t call_IsServiceActivityQueued() {
  for (uint32_t i = 0; i < g.count; ++i)
    if (IsServiceTypeOf(0, g.queue[i]) != 0) return 1;
  return 0;
}

uint8_t call_YieldServiceTop() {
  CallActivity* top = Top();
  if (top == nullptr || !call_IsServiceActivityType(top->type)) return 0;
  (void)AskTopToYield(0, nullptr);
  return 1;
}

uint8_t call_CancelServiceActivities() {
  const uint8_t queued = call_CancelQueuedActivities(0, IsServiceTypeOf);
  const uint8_t top = call_YieldServiceTop();
  return (queued | top) != 0 ? 1 : 0;
}

uint32_t call_GetTopActivityType() { return Top() != nullptr ? Top()->type : 0; }
uint16_t call_GetTopActivityChannel() { return Top() != nullptr ? Top()->channel : kNoChannel; }
void* call_GetTopActivityUser() { return Top() != nullptr ? Top()->user : nullptr; }
uint32_t call_GetTopActivitySubtype() { return Top() != nullptr ? cfg_GetChannelSubtype(Top()->channel) : 7; }
void* call_GetQueuedActivityUser() { return Head() != nullptr ? Head()->user : nullptr; }
uint16_t call_GetQueuedActivityChannel() { return Head() != nullptr ? Head()->channel : kNoChannel; }

uint8_t call_IsSameActivityQueued() {
  const CallActivity* top = Top();
  const CallActivity* head = Head();
  return top != nullptr && head != nullptr && head->type == top->type && head->channel == top->channel ? 1 : 0;
}

uint32_t call_OfferTopToSubtype6Hook() {
  if (Top() == nullptr || cfg_GetChannelSubtype(Top()->channel) != 6) return 0;
  return call_InvokeIndicationHook(0, 1);
}

uint8_t call_GetWantedChannel(uint16_t* channel) {
  const uint16_t c = sys_CurrentContextId() == TASK_PERS ? ComputeWanted() : g.wanted;
  if (channel != nullptr) *channel = c;
  return c != kNoChannel ? 1 : 0;
}

void call_ActivitySessionOpened(uint32_t, uint32_t, uint32_t) { ActivityStarted(false); }

void call_ActivitySessionEnded(uint32_t, uint32_t reason, uint32_t, uint32_t) { CloseTop(reason); }

uint32_t call_ActivityLevel() { return g.level; }
uint32_t call_ActivityQueueLength() { return g.count; }

void call_ActivityStackTestReset() { g = {}; }
