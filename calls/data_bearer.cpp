#include "calls/data_bearer.h"

#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/channel_selection.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/network/data_service.h"
#include "keymgmt/kmm_key_refs.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/feature_session.h"
#include "trunking/group_crypto_state.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"

namespace {

enum : uint32_t { kLayerActivity = 0, kLayerChannel = 1, kLayerLink = 2, kLayerConventional = 3 };

enum : uint32_t { kAccessWaitActivity = 1, kAccessWaitChannel = 2, kAccessWaitLink = 3, kAccessDone = 4 };
enum : uint32_t { kEventWaitLink = 1, kEventWaitChannel = 2, kEventWaitActivity = 3, kEventDone = 4 };

enum : uint32_t { kActIdle, kActRequested, kActActive, kActYieldAsked, kActReleasing, kActReleasingYielded };
enum : uint32_t { kChIdle, kChRequesting, kChOnChannel, kChReleasing };
enum : uint32_t { kLinkDetached, kLinkAcquiring, kLinkAttached, kLinkDetaching, kLinkSuspending, kLinkSuspended,
                  kLinkResuming };
enum : uint32_t { kOutcomeNone, kOutcomeReleased, kOutcomeFailed };

// Events named in PD_LOG_STATE (layer << 8 | event).
enum : uint32_t {
  kEvArbiterStart = 1,
  kEvArbiterStop = 2,
  kEvAcquireAnswer = 3,
  kEvReleasedAnswer = 4,
  kEvFailure = 5,
  kEvCancelDone = 6,
  kEvAttach = 7,
  kEvReached = 8,
  kEvGrant = 9,
};

// Packet link controls.
constexpr uint32_t kControlSuspend = 0;
constexpr uint32_t kControlResume = 1;
constexpr uint32_t kControlDetach = 2;
constexpr uint32_t kControlDrop = 3;

constexpr uint32_t kDataByteMask = 0xFF;
constexpr uint16_t kNoEntry = 0xFFFF;

struct AccessEntry {
  AccessEntry* next;
  AccessEntry* prev;
  uint32_t state;
  uint32_t kind;
  DataAccessRequest request;
};

struct LinkEvent {
  LinkEvent* next;
  LinkEvent* prev;
  uint32_t state;
  uint32_t kind;
  uint32_t word0;  // kind 1 the client slot, 4 the yield answer, 5 the suspend flag
  uint32_t word1;  // kind 1 the release value, 5 a value
};

// How each layer takes an access entry and a link event handed to it. The
// reset installs the tables; a hand-over through an empty one is fatal.
struct LayerOps {
  void (*access)(AccessEntry* entry);
  void (*event)(LinkEvent* event);
};

struct PendingYield {
  DataYieldAnswerFn answer;  // null: none
  uint8_t requester;
};

struct ActivityLayer {
  uint32_t state;
  uint8_t open;
  uint8_t requested;
  uint8_t granted;
  PendingYield pending;
};

struct ChannelLayer {
  uint32_t state;
  uint8_t open;
  uint32_t kind;
  DataAccessRequest request;
  uint32_t outcome;
  uint32_t source;
  uint32_t code;
};

struct LinkLayer {
  uint32_t state;
  uint8_t registered;
};

struct DataConfirmTokenBody {
  uint32_t magic;
  DataConfirmAnswerFn answer;
};
constexpr uint32_t kTokenMagic = 0x50444354;  // "PDCT"

struct State {
  const DataClientOps* slots[2];
  uint8_t hold[2];
  AccessEntry* accessHead;
  AccessEntry* accessTail;
  LinkEvent* eventHead;
  LinkEvent* eventTail;
  ActivityLayer activity;
  ChannelLayer channel;
  LinkLayer link;
  uint8_t conventionalOpen;
  const LayerOps* ops[3];
  uint8_t cancelPending;  // a release waits for its withdrawal's completion
};

State g;
KernMutex g_mutex;
ArbiterClient g_arbiter = {nullptr, nullptr, nullptr, 0, ARBITER_NO_SLOT};
SwTimer* g_guard;
SwStartCount g_guard_count;
SwTimer* g_wait;  // the activity request's waiting limit
SwStartCount g_wait_count;

void LogState(uint32_t layer, uint32_t event, uint32_t state) {
  log_Error(PD_LOG_STATE, HAL_HERE(), layer << 8 | event, state);
}

const LayerOps& Ops(uint32_t layer) {
  if (g.ops[layer] == nullptr || g.ops[layer]->access == nullptr || g.ops[layer]->event == nullptr)
    SYS_FATAL(PD_FATAL_TABLE, layer);
  return *g.ops[layer];
}

bool Trunked() { return trk_GetCurrentNetworkType() == TRK_NETWORK_P25_TRUNKED; }

uint32_t NetworkField(uint32_t id, uint32_t bits) {
  const uint16_t network = trk_GetCurrentNetworkIndex();
  cfg_CheckOpen(id);
  if (network == CFG_NONE || !cfg_HasRecord(id, network)) return 0;
  return cfg_Read(id, network, bits);
}

/// Clients ///

template <typename Fn>
void EachClient(Fn fn) {
  for (uint8_t s = 0; s < 2; ++s)
    if (g.slots[s] != nullptr) fn(*g.slots[s], s);
}

bool AnyHolder() { return g.hold[0] != 0 || g.hold[1] != 0; }

void TellLinkStatus(uint32_t status) {
  EachClient([status](const DataClientOps& c, uint8_t) {
    if (c.linkStatus != nullptr) c.linkStatus(status);
  });
}

void TellBearerUp(uint8_t except) {
  EachClient([except](const DataClientOps& c, uint8_t s) {
    if (s != except && c.bearerUp != nullptr) c.bearerUp();
  });
}

/// Lists ///

template <typename T>
void Append(T*& head, T*& tail, T* item) {
  item->next = nullptr;
  item->prev = tail;
  if (tail != nullptr)
    tail->next = item;
  else
    head = item;
  tail = item;
}

template <typename T>
void Unlink(T*& head, T*& tail, T* item) {
  if (item->prev != nullptr)
    item->prev->next = item->next;
  else
    head = item->next;
  if (item->next != nullptr)
    item->next->prev = item->prev;
  else
    tail = item->prev;
  item->next = item->prev = nullptr;
}

template <typename T>
T* First(T* head, uint32_t state) {
  for (T* item = head; item != nullptr; item = item->next)
    if (item->state == state) return item;
  return nullptr;
}

template <typename T>
void FreeAll(T*& head, T*& tail) {
  while (head != nullptr) {
    T* item = head;
    head = item->next;
    sys_Free(item);
  }
  tail = nullptr;
}

template <typename T>
uint32_t Count(const T* head) {
  uint32_t n = 0;
  for (; head != nullptr; head = head->next) ++n;
  return n;
}

/// Forward declarations of the layer steps ///

void QueueLinkEvent(uint32_t kind, uint32_t word0, uint32_t word1);
void ActivityRequest(AccessEntry* entry);
void ActivityEvent(LinkEvent* event);
void ActivityRelease();
void ChannelStart(AccessEntry* entry);
void ChannelEvent(LinkEvent* event);
void ChannelFailure(uint32_t source, uint32_t code, uint8_t cancelNeeded, uint8_t dataChannelRequest);
void LinkAttach(AccessEntry* entry);
void LinkEventIn(LinkEvent* event);

const LayerOps kActivityOps = {ActivityRequest, ActivityEvent};
const LayerOps kChannelOps = {ChannelStart, ChannelEvent};
const LayerOps kLinkOps = {LinkAttach, LinkEventIn};

/// Finishing entries and events ///

DataAccessResult FullResult(uint32_t token) {
  DataAccessResult r{};
  r.token = token;
  r.clearData = NetworkField(PD_FIELD_CLEAR_DATA, 1) == 0 ? 1 : 0;
  const uint16_t alternate = trk_GetAlternateKeyRef();
  r.groupKey = alternate != 0 ? 1 : 0;
  if (alternate != 0) {
    uint32_t ref = 0;
    // The alternate key value is a storage id: the traffic key of any keyset
    // in an active keyset.
    if (kmm_KeyRefFindByStorage(&ref, alternate, 0, KEY_TYPE_TRAFFIC, KEYSET_ACTIVE)) r.keyRef = ref;
  }
  r.selectionHeld = call_IsSelectionHeld() ? 1 : 0;
  return r;
}

void FinishAccess(AccessEntry* entry, bool ok, uint32_t code) {
  entry->state = kAccessDone;
  Unlink(g.accessHead, g.accessTail, entry);
  const DataAccessRequest req = entry->request;
  const uint32_t kind = entry->kind;
  sys_Free(entry);
  const uint8_t slot = req.slot < 2 ? req.slot : 0;
  const DataClientOps* client = kind == PD_ACCESS_CLIENT && req.slot < 2 ? g.slots[slot] : nullptr;
  if (kind == PD_ACCESS_CLIENT && req.subKind == 0) {
    if (ok) {
      g.hold[slot] = 1;
      if (client != nullptr && client->accessDone != nullptr) {
        const DataAccessResult r = FullResult(req.token);
        client->accessDone(&r);
      }
      TellBearerUp(slot);
    } else if (client != nullptr && client->accessDone != nullptr) {
      DataAccessResult r{};
      r.token = req.token;
      r.failed = 1;
      r.code = code;
      client->accessDone(&r);
    }
  } else if (kind == PD_ACCESS_CLIENT) {
    g.hold[slot] = ok ? 1 : 0;
    if (client != nullptr && client->reconnectDone != nullptr) {
      const DataClientAnswer a{req.token, 0, code};
      client->reconnectDone(&a);
    }
    if (ok) TellBearerUp(PD_NO_SLOT);
  } else if (ok) {
    TellBearerUp(PD_NO_SLOT);
  }
  if (!ok && code != PD_CODE_REFUSED && !AnyHolder()) QueueLinkEvent(PD_EVENT_ACCESS_FAILED, 0, 0);
}

// Fails every access entry waiting in `state` (0: every waiting entry).
void FailAccess(uint32_t state, uint32_t code) {
  for (;;) {
    AccessEntry* e = nullptr;
    for (AccessEntry* a = g.accessHead; a != nullptr && e == nullptr; a = a->next)
      if (state == 0 ? a->state < kAccessDone : a->state == state) e = a;
    if (e == nullptr) return;
    FinishAccess(e, false, code);
  }
}

void SucceedAccess(uint32_t state) {
  while (AccessEntry* e = First(g.accessHead, state)) FinishAccess(e, true, 0);
}

uint32_t TearDownCode(const LinkEvent& e) {
  switch (e.kind) {
    case PD_EVENT_RELEASE: return 0;
    case PD_EVENT_CHANNEL_LOST: return 1;
    case PD_EVENT_LINK_LOST: return 2;
    case PD_EVENT_YIELDED: return 5;
    case PD_EVENT_CHANNEL_ENDED: return e.word0 == 1 ? 4 : 3;
    case PD_EVENT_ACCESS_FAILED: return 7;
    default:
      log_Error(PD_LOG_EVENT_KIND, HAL_HERE(), e.kind, 0);
      return 7;
  }
}

void FinishEvent(LinkEvent* event) {
  event->state = kEventDone;
  Unlink(g.eventHead, g.eventTail, event);
  const LinkEvent e = *event;
  sys_Free(event);
  if (g.activity.state != kActIdle) ActivityRelease();
  if (e.kind == PD_EVENT_RELEASE && e.word0 < 2 && g.slots[e.word0] != nullptr &&
      g.slots[e.word0]->releaseDone != nullptr)
    g.slots[e.word0]->releaseDone(e.word1);
  const uint32_t code = TearDownCode(e);
  EachClient([code](const DataClientOps& c, uint8_t) {
    if (c.tornDown != nullptr) c.tornDown(code);
  });
}

void FinishEvents(uint32_t state) {
  while (LinkEvent* e = First(g.eventHead, state)) FinishEvent(e);
}

// Hands every access entry waiting in `from` to the layer `to`.
void AdvanceAccess(uint32_t from, uint32_t to, uint32_t layer) {
  while (AccessEntry* e = First(g.accessHead, from)) {
    e->state = to;
    Ops(layer).access(e);
  }
}

void AdvanceEvents(uint32_t from, uint32_t to, uint32_t layer) {
  while (LinkEvent* e = First(g.eventHead, from)) {
    e->state = to;
    Ops(layer).event(e);
  }
}

/// Queueing ///

// The layer table is installed by pd_DataServiceReset when the radio's data
// mode starts. A client can ask before that (a console command from a
// serial peer opens one in any mode): its request is refused and logged.
bool LayersInstalled(uint32_t layer, uint32_t kind) {
  if (g.ops[layer] != nullptr) return true;
  log_Error(PD_LOG_NO_TABLE, HAL_HERE(), layer, kind);
  return false;
}

void QueueAccess(uint32_t kind, const DataAccessRequest& request) {
  auto* e = static_cast<AccessEntry*>(sys_Calloc(1, sizeof(AccessEntry)));
  e->state = kAccessWaitActivity;
  e->kind = kind;
  e->request = request;
  Append(g.accessHead, g.accessTail, e);
  if (!LayersInstalled(kLayerActivity, kind)) {
    FinishAccess(e, false, PD_CODE_REFUSED);  // a refusal never tears the bearer down
    return;
  }
  Ops(kLayerActivity).access(e);
}

void QueueLinkEvent(uint32_t kind, uint32_t word0, uint32_t word1) {
  FailAccess(0, PD_CODE_REFUSED);
  auto* e = static_cast<LinkEvent*>(sys_Calloc(1, sizeof(LinkEvent)));
  e->state = kEventWaitLink;
  e->kind = kind;
  e->word0 = word0;
  e->word1 = word1;
  Append(g.eventHead, g.eventTail, e);
  if (!LayersInstalled(kLayerLink, kind)) {
    FinishEvent(e);  // nothing was brought up: the clients hear it done at once
    return;
  }
  Ops(kLayerLink).event(e);
}

/// Activity layer ///

// Answers the pending yield query (if any) and forgets it.
void AnswerPending(uint32_t answer) {
  const DataYieldAnswerFn fn = g.activity.pending.answer;
  if (fn == nullptr) return;
  g.activity.pending = {nullptr, 0};
  fn(answer);
}

// The waiting limit ends with the request: a grant, a release or a reset.
void WaitStop() {
  sys_StartCountBump(&g_wait_count);
  sys_TimerStopIfActive(g_wait);
}

void ActivityGrant() {
  WaitStop();
  g.activity.state = kActActive;
  AdvanceAccess(kAccessWaitActivity, kAccessWaitChannel, kLayerChannel);
  AnswerPending(0);
}

void ActivityRelease() {
  WaitStop();
  g.activity.state = kActIdle;
  g.activity.requested = 0;
  g.activity.granted = 0;
  if (g.activity.open != 0)
    call_ArbiterRelease(&g_arbiter);
  else
    LogState(kLayerActivity, kEvArbiterStop, g.activity.state);
  FinishEvents(kEventWaitActivity);
  AnswerPending(0);
}

void ActivityStepDown() {
  g.activity.state = kActReleasingYielded;
  call_ArbiterRelease(&g_arbiter);
  FinishEvents(kEventWaitActivity);
}

void ActivityYield(uint32_t answer) {
  g.activity.state = kActReleasing;
  AnswerPending(answer);
  QueueLinkEvent(PD_EVENT_YIELDED, answer, 0);
}

void ActivityRequest(AccessEntry*) {
  if (g.activity.open == 0) SYS_FATAL(PD_FATAL_CLOSED, kLayerActivity);
  switch (g.activity.state) {
    case kActIdle:
      g.activity.state = kActRequested;
      g.activity.requested = 1;
      call_ArbiterRequest(&g_arbiter, PD_ACTIVITY_PRIORITY);
      break;
    case kActActive:
    case kActYieldAsked:
      ActivityGrant();
      break;
    case kActReleasing:
    case kActReleasingYielded:
      FailAccess(kAccessWaitActivity, 0);
      break;
    default:  // requested: the grant takes every waiting entry
      break;
  }
}

void ActivityEvent(LinkEvent*) {
  switch (g.activity.state) {
    case kActReleasing: ActivityStepDown(); break;
    case kActReleasingYielded: FinishEvents(kEventWaitActivity); break;
    default: ActivityRelease(); break;
  }
}

void OnArbiterStart(uint32_t) {
  switch (g.activity.state) {
    case kActRequested:
      if (Trunked() && (!trk_IsSiteEventState2() || trk_IsOutOfTrunkedService())) {
        FailAccess(kAccessWaitActivity, 0);
        ActivityRelease();
      } else {
        ActivityGrant();
      }
      break;
    case kActReleasing:
      TellLinkStatus(0);
      ActivityGrant();
      break;
    case kActReleasingYielded:
      TellLinkStatus(0);
      ActivityRelease();
      break;
    default:
      LogState(kLayerActivity, kEvArbiterStart, g.activity.state);
      break;
  }
}

void OnArbiterPreempt(uint32_t) {
  const uint8_t winner = call_ArbiterCandidate();
  g.activity.granted = 1;
  switch (g.activity.state) {
    case kActRequested:
      g.activity.granted = 0;
      call_ArbiterRelease(&g_arbiter);
      break;
    case kActActive:
      ActivityYield(0);
      break;
    case kActYieldAsked:
      ActivityYield(g.activity.pending.answer != nullptr && g.activity.pending.requester == winner ? 1 : 0);
      break;
    case kActReleasing:
      break;
    case kActReleasingYielded:
      ActivityStepDown();
      break;
    default:
      ActivityRelease();
      break;
  }
}

void WaitExpiredOnPers(void* args) {
  if (!sys_StartCountCurrent(&g_wait_count, sys_ValueOf<uint32_t>(args))) return;
  if (g.activity.state != kActRequested) return;
  FailAccess(kAccessWaitActivity, 0);
  ActivityRelease();
}

void WaitExpired() { sys_PostValue(TASK_PERS, WaitExpiredOnPers, sys_StartCountNow(&g_wait_count)); }

// The arbiter's "not granted": a higher priority holds the radio (a
// re-registration after the data channel, a call). The request stays with
// the arbiter, which grants it once the radio is free, so the waiting
// entries keep waiting; they fail (code 0) only when no grant comes within
// the limit, counted from the first refusal of this request.
void OnArbiterStop(uint32_t) {
  if (g.activity.state != kActRequested) {
    LogState(kLayerActivity, kEvArbiterStop, g.activity.state);
    return;
  }
  SwTimer* wait = sys_TimerEnsureFn(&g_wait, WaitExpired);
  if (sys_TimerActive(wait)) return;
  sys_StartCountBump(&g_wait_count);
  sys_TimerStart(wait, PD_ACTIVITY_WAIT_MS);
}

void YieldQueryOnPers(void* args) {
  const auto q = sys_ValueOf<DataYieldQuery>(args);
  if (q.answer == nullptr) return;
  if (g.activity.state != kActActive && g.activity.state != kActYieldAsked) {
    q.answer(0);
    return;
  }
  PendingYield& p = g.activity.pending;
  if (p.answer != nullptr && (p.answer != q.answer || p.requester != q.requester)) p.answer(0);
  g.activity.state = kActYieldAsked;
  p = {q.answer, q.requester};
}

/// Conventional data channel ///

void ConventionalGranted(uint32_t ok, uint32_t code);
void ConventionalClosed();

struct ConventionalGrant {
  uint32_t ok;
  uint32_t code;
};

// The adapter's call-backs are handed on through the PERS queue, so a
// select or release that the adapter answers at once does not re-enter the
// data channel layer in the middle of its own step.
const TrkFeatureUser kConventionalUser = {
    [](uint32_t ok, uint32_t code) {
      sys_PostValue(TASK_PERS, [](void* a) {
        const auto v = sys_ValueOf<ConventionalGrant>(a);
        ConventionalGranted(v.ok, v.code);
      }, ConventionalGrant{ok, code});
    },
    [] { sys_PostCallNoArgs(TASK_PERS, [](void*) { ConventionalClosed(); }); },
    [] { sys_PostCallNoArgs(TASK_PERS, [](void*) { ConventionalClosed(); }); },
};

bool StoredConventionalWithoutChannel() {
  return g.channel.kind == PD_ACCESS_CLIENT && g.channel.request.subKind == 0 &&
         g.channel.request.mode == PD_MODE_CONVENTIONAL && g.channel.request.entry == kNoEntry;
}

void ConventionalSelect(uint16_t entry) {
  if (g.conventionalOpen == 0) {
    log_Error(PD_LOG_CONVENTIONAL, HAL_HERE(), 1, 0);
    return;
  }
  if (entry != kNoEntry)
    trk_FeatureSessionOpen(1, cfg_GetEntryChannel(entry));
  else
    trk_FeatureSessionOpen(0, trk_GetCurrentChannelIndex());
}

void ConventionalRelease() {
  if (g.conventionalOpen == 0) {
    log_Error(PD_LOG_CONVENTIONAL, HAL_HERE(), 2, 0);
    return;
  }
  trk_FeatureSessionClose();
}

/// Data channel layer ///

uint8_t DataChannelRequestFlag() {
  return g.channel.kind == PD_ACCESS_GRANT || (g.channel.kind == PD_ACCESS_CLIENT && g.channel.request.subKind == 0)
             ? 1
             : 0;
}

struct Decision {
  uint8_t cancel;
  uint8_t dataChannelRequest;
};

Decision ReleaseDecision(uint32_t kind) {
  if (kind == 0 || kind > PD_EVENT_ACCESS_FAILED) SYS_FATAL(PD_FATAL_KIND, kind);
  Decision d{0, DataChannelRequestFlag()};
  if (!Trunked()) return d;
  switch (kind) {
    case PD_EVENT_YIELDED: d.cancel = g.channel.state == kChOnChannel ? 1 : 0; break;
    case PD_EVENT_CHANNEL_LOST: d.cancel = 0; break;
    default: d.cancel = 1; break;
  }
  return d;
}

void ChannelFinish();
void ChannelCancelDone(uint32_t result);

void OnCancelDoneOnPers(void* args) {
  const auto result = sys_ValueOf<uint32_t>(args);
  if (g.cancelPending == 0) return;  // a reset or a new start came first
  g.cancelPending = 0;
  ChannelCancelDone(result);
}

// The withdrawal's completion runs on the CP task: hand it to PERS.
void OnCancelDone(const uint32_t* result) { sys_PostValue(TASK_PERS, OnCancelDoneOnPers, *result); }

// The last close's withdrawal: nothing waits for it.
void OnCloseCancelDone(const uint32_t* result) {
  if (*result == CANCEL_BUSY) log_Error(PD_LOG_CANCEL, HAL_HERE(), PD_SERVICE_DATA_CHANNEL, 0);
}

void SendCancel(uint32_t type, uint32_t mode, ServiceCancelDoneFn done) {
  ServiceCancelRequest r{};
  r.serviceType = type;
  r.reason = 0;
  r.target.kind = 0;
  r.sendMode = mode;
  r.completion = done;
  call_ServiceCancelPost(&r);
}

void ChannelRelease(Decision d, bool skip) {
  g.channel.state = kChReleasing;
  pd_DataChannelAbort();
  if (!Trunked()) {
    ConventionalRelease();
    return;
  }
  if (skip) {
    ChannelCancelDone(CANCEL_FAILED);
    return;
  }
  g.cancelPending = 1;
  SendCancel(d.dataChannelRequest != 0 ? PD_SERVICE_DATA_CHANNEL : PD_SERVICE_RECONNECT, d.cancel != 0 ? 1 : 2,
             OnCancelDone);
}

void ChannelCancelDone(uint32_t result) {
  if (result == CANCEL_BUSY) log_Error(PD_LOG_CANCEL, HAL_HERE(), result, 0);
  switch (g.channel.state) {
    case kChOnChannel:
      g.channel.outcome = kOutcomeReleased;
      ChannelRelease(ReleaseDecision(PD_EVENT_CHANNEL_ENDED), false);
      break;
    case kChReleasing:
      ChannelFinish();
      break;
    default:
      LogState(kLayerChannel, kEvCancelDone, g.channel.state);
      break;
  }
}

void ConventionalGranted(uint32_t ok, uint32_t code) {
  if (ok != 0)
    pd_DataChannelReached();
  else
    ChannelFailure(PD_SOURCE_CONVENTIONAL, code, 0, DataChannelRequestFlag());
}

void ConventionalClosed() {
  if (Trunked() || g.channel.open == 0) return;
  ChannelCancelDone(CANCEL_ACKNOWLEDGED);
}

void DataChannelEnded() {
  if (Trunked()) {
    const uint16_t network = trk_GetCurrentNetworkIndex();
    const uint8_t count = db_GetElementCount(nullptr, PD_FIELD_SUSPEND, network);
    if (count != 1) SYS_FATAL(PD_FATAL_FIELD, count);
    uint16_t value = 0;
    db_ReadArray(nullptr, PD_FIELD_SUSPEND, network, 1, DB_ARRAY_U16, &value, 0);
    if (value != 0)
      QueueLinkEvent(PD_EVENT_CHANNEL_ENDED, 1, value);
    else
      QueueLinkEvent(PD_EVENT_CHANNEL_ENDED, 0, 1);
    return;
  }
  if (StoredConventionalWithoutChannel()) {
    pd_LinkCommand(PD_LINK_USER, kControlDrop);
    return;
  }
  QueueLinkEvent(PD_EVENT_CHANNEL_ENDED, 0, 1);
}

void ChannelFinish() {
  g.channel.state = kChIdle;
  AdvanceEvents(kEventWaitChannel, kEventWaitActivity, kLayerActivity);
  const uint32_t outcome = g.channel.outcome;
  g.channel.outcome = kOutcomeNone;
  if (outcome == kOutcomeReleased)
    DataChannelEnded();
  else if (outcome == kOutcomeFailed)
    FailAccess(kAccessWaitChannel, pd_DataFailedCode(g.channel.source, g.channel.code));
}

void ChannelFailure(uint32_t source, uint32_t code, uint8_t cancelNeeded, uint8_t dataChannelRequest) {
  switch (g.channel.state) {
    case kChRequesting:
      g.channel.outcome = kOutcomeFailed;
      g.channel.source = source;
      g.channel.code = code;
      ChannelFinish();
      break;
    case kChOnChannel:
      g.channel.outcome = kOutcomeFailed;
      g.channel.source = source;
      g.channel.code = code;
      ChannelRelease({cancelNeeded, dataChannelRequest}, false);
      break;
    default:
      LogState(kLayerChannel, kEvFailure, g.channel.state);
      break;
  }
}

void ServiceFailure() { ChannelFailure(PD_SOURCE_SERVICE, 0, 0, DataChannelRequestFlag()); }

void StartTrunked(uint32_t type, const AccessEntry& entry) {
  if (type != 0 && !pd_DataServiceAvailable()) {
    ServiceFailure();
    return;
  }
  DataChannelAccessRequest r{};
  r.type = type;
  r.optionA = static_cast<uint8_t>(entry.request.options >> 8);
  r.optionB = static_cast<uint8_t>(entry.request.options);
  r.grant = entry.request.grant;
  if (pd_DataChannelStart(&r) == 0) ChannelFailure(PD_SOURCE_TRUNKED, 0, 0, DataChannelRequestFlag());
}

void StartConventional(const AccessEntry& entry) {
  const DataAccessRequest& req = entry.request;
  if (entry.kind != PD_ACCESS_CLIENT || req.subKind != 0) SYS_FATAL(PD_FATAL_KIND, entry.kind << 8 | req.subKind);
  if (req.dataByte != 0) {
    ConventionalSelect(req.entry);
    return;
  }
  bool allowed;
  if (req.mode == PD_MODE_CONVENTIONAL && req.entry != kNoEntry) {
    const uint16_t network = cfg_GetEntryNetwork(req.entry);
    if (network == CFG_NONE || !cfg_HasRecord(PD_FIELD_DATA_ENABLED, network))
      SYS_FATAL(PD_FATAL_FIELD, PD_FIELD_DATA_ENABLED);
    allowed = cfg_Read(PD_FIELD_DATA_ENABLED, network, 1) != 0;
  } else {
    allowed = pd_DataEnabled();
  }
  if (allowed)
    ConventionalSelect(req.entry);
  else
    ServiceFailure();
}

void ChannelStart(AccessEntry* entry) {
  if (g.channel.open == 0) SYS_FATAL(PD_FATAL_CLOSED, kLayerChannel);
  if (g.channel.state == kChOnChannel) {
    if (pd_DataEnabled()) {
      entry->state = kAccessWaitLink;
      Ops(kLayerLink).access(entry);
    } else {
      ServiceFailure();
    }
    return;
  }
  g.channel.kind = entry->kind;
  g.channel.request = entry->request;
  g.channel.state = kChRequesting;
  g.cancelPending = 0;
  call_ServiceCancelAbort(PD_SERVICE_DATA_CHANNEL);
  call_ServiceCancelAbort(PD_SERVICE_RECONNECT);
  if (!Trunked()) {
    StartConventional(*entry);
    return;
  }
  if (entry->kind == PD_ACCESS_GRANT) {
    StartTrunked(0, *entry);
  } else if (entry->kind == PD_ACCESS_CLIENT && entry->request.subKind == 0) {
    if (entry->request.mode != PD_MODE_TRUNKED) SYS_FATAL(PD_FATAL_KIND, entry->request.mode);
    StartTrunked(1, *entry);
  } else if (entry->kind == PD_ACCESS_CLIENT && entry->request.subKind == 1) {
    StartTrunked(2, *entry);
  } else {
    SYS_FATAL(PD_FATAL_KIND, entry->kind);
  }
}

void ChannelEvent(LinkEvent* event) {
  switch (g.channel.state) {
    case kChIdle:
      ChannelFinish();
      break;
    case kChRequesting:
    case kChOnChannel:
      ChannelRelease(ReleaseDecision(event->kind), event->kind == PD_EVENT_YIELDED && event->word0 != 0);
      break;
    default:  // already releasing
      break;
  }
}

/// Packet link layer ///

void GuardExpiredOnPers(void* args) {
  if (!sys_StartCountCurrent(&g_guard_count, sys_ValueOf<uint32_t>(args))) return;
  log_Error(PD_LOG_GUARD, HAL_HERE(), g.link.state, 0);
}

void GuardExpired() { sys_PostValue(TASK_PERS, GuardExpiredOnPers, sys_StartCountNow(&g_guard_count)); }

void GuardDelete() {
  sys_StartCountBump(&g_guard_count);
  if (g_guard != nullptr) sys_TimerDelete(&g_guard);
}

void GuardStart() {
  if (g_guard == nullptr) g_guard = sys_TimerCreateFn(GuardExpired);
  sys_StartCountBump(&g_guard_count);
  sys_TimerStart(g_guard, PD_DETACH_GUARD_MS);
}

void LinkSuccess() {
  g.link.state = kLinkAttached;
  SucceedAccess(kAccessWaitLink);
}

void LinkContinueTearDown() { AdvanceEvents(kEventWaitLink, kEventWaitChannel, kLayerChannel); }

void LinkAttach(AccessEntry*) {
  if (g.link.registered == 0) SYS_FATAL(PD_FATAL_CLOSED, kLayerLink);
  switch (g.link.state) {
    case kLinkDetached:
    case kLinkDetaching:
      g.link.state = kLinkAcquiring;
      pd_LinkAcquire(PD_LINK_USER);
      break;
    case kLinkAcquiring:
      break;
    case kLinkAttached:
      LinkSuccess();
      break;
    case kLinkSuspending:
    case kLinkSuspended:
      g.link.state = kLinkResuming;
      pd_LinkCommand(PD_LINK_USER, kControlResume);
      LinkSuccess();
      break;
    default:
      LogState(kLayerLink, kEvAttach, g.link.state);
      break;
  }
}

void LinkDetach(uint32_t control) {
  switch (g.link.state) {
    case kLinkDetached:
      LinkContinueTearDown();
      break;
    case kLinkDetaching:
      break;
    default:
      g.link.state = kLinkDetaching;
      pd_LinkCommand(PD_LINK_USER, control);
      pd_LinkFlush(PD_LINK_USER);
      GuardStart();
      break;
  }
}

void LinkSuspend() {
  if (g.link.registered == 0) SYS_FATAL(PD_FATAL_CLOSED, kLayerLink);
  switch (g.link.state) {
    case kLinkAcquiring:
    case kLinkAttached:
    case kLinkResuming:
      g.link.state = kLinkSuspending;
      pd_LinkCommand(PD_LINK_USER, kControlSuspend);
      g.link.state = kLinkSuspended;
      LinkContinueTearDown();
      break;
    case kLinkSuspended:
      LinkContinueTearDown();
      break;
    default:
      break;
  }
}

void LinkEventIn(LinkEvent* event) {
  switch (event->kind) {
    case PD_EVENT_RELEASE:
    case PD_EVENT_CHANNEL_LOST:
    case PD_EVENT_ACCESS_FAILED:
      LinkDetach(kControlDetach);
      break;
    case PD_EVENT_LINK_LOST:
    case PD_EVENT_YIELDED:
      LinkDetach(kControlDrop);
      break;
    case PD_EVENT_CHANNEL_ENDED:
      if (event->word0 == 1)
        LinkSuspend();
      else if (event->word0 == 0)
        LinkDetach(kControlDetach);
      else
        SYS_FATAL(PD_FATAL_KIND, event->word0);
      break;
    default:
      SYS_FATAL(PD_FATAL_KIND, event->kind);
  }
}

void OnLinkStatus(uint32_t status) {
  if (status == 0) {
    DataChannelEnded();
  } else if (status == 5) {
    if (!Trunked() && StoredConventionalWithoutChannel())
      pd_LinkCommand(PD_LINK_USER, kControlDrop);
    else
      QueueLinkEvent(PD_EVENT_LINK_LOST, 0, 0);
  } else if (status <= 4) {
    TellLinkStatus(status);
  } else {
    log_Error(PD_LOG_LINK_STATUS, HAL_HERE(), status, 0);
    TellLinkStatus(1);
  }
}

void OnLinkAcquireAnswer(uint32_t refused) {
  if (g.link.state != kLinkAcquiring) {
    LogState(kLayerLink, kEvAcquireAnswer, g.link.state);
    return;
  }
  if (refused == 0) {
    LinkSuccess();
    return;
  }
  FailAccess(kAccessWaitLink, PD_CODE_LINK_REFUSED);
  g.link.state = kLinkDetached;
  LinkContinueTearDown();
}

void OnLinkReleased(uint32_t) {
  if (g.link.state == kLinkAcquiring) {
    LogState(kLayerLink, kEvReleasedAnswer, g.link.state);
    return;
  }
  g.link.state = kLinkDetached;
  GuardDelete();
  LinkContinueTearDown();
}

/// Opening and closing ///

void InstallOps() {
  g.ops[kLayerActivity] = &kActivityOps;
  g.ops[kLayerChannel] = &kChannelOps;
  g.ops[kLayerLink] = &kLinkOps;
}

// Undoes the layers opened by the first client (ota: withdraw a data channel
// request over the air), frees both queues and resets the layer states.
void TearDown(bool ota) {
  if (g.link.registered != 0) {
    if (pd_LinkHolderGet() == PD_LINK_USER) pd_LinkFlush(PD_LINK_USER);
    pd_LinkClientUnregister(PD_LINK_USER);
    g.link.registered = 0;
  }
  if (g.channel.open != 0) {
    if (g.channel.state == kChRequesting || g.channel.state == kChOnChannel) {
      if (!Trunked())
        ConventionalRelease();
      else if (ota)
        SendCancel(PD_SERVICE_DATA_CHANNEL, 2, OnCloseCancelDone);
    }
    if (g.conventionalOpen != 0) {
      g.conventionalOpen = 0;
      trk_FeatureSessionUnregister(&kConventionalUser);
    }
    pd_DataChannelUnregister();
    g.channel.open = 0;
  }
  if (g.activity.open != 0 && g.activity.state != kActIdle) call_ArbiterRelease(&g_arbiter);
  WaitStop();
  g.slots[0] = g.slots[1] = nullptr;
  g.hold[0] = g.hold[1] = 0;
  FreeAll(g.accessHead, g.accessTail);
  FreeAll(g.eventHead, g.eventTail);
  g.activity = ActivityLayer{kActIdle, 0, 0, 0, {nullptr, 0}};
  g.channel = ChannelLayer{};
  g.link = LinkLayer{};
  g.cancelPending = 0;
  GuardDelete();
}

bool OpenLayers() {
  g.activity.open = 1;
  g.channel.open = 1;
  g.conventionalOpen = 1;
  trk_FeatureSessionRegister(&kConventionalUser);
  pd_DataChannelRegister();
  const uint32_t ok = pd_LinkClientRegister(
      PD_LINK_USER, [](uint32_t v) { OnLinkStatus(v); }, [](uint32_t v) { OnLinkAcquireAnswer(v); },
      [](uint32_t v) { OnLinkReleased(v); });
  if (ok == 0) return false;
  g.link.registered = 1;
  return true;
}

bool LayersOpen() { return g.activity.open != 0 || g.channel.open != 0 || g.link.registered != 0; }

// Under the mutex, so that an open on another task cannot take a slot
// between the test and the tear-down.
void CloseCheckOnPers(void*) {
  kern_MutexLock(&g_mutex);
  if (g.slots[0] == nullptr && g.slots[1] == nullptr && LayersOpen()) TearDown(true);
  kern_MutexUnlock(&g_mutex);
}

const DataClientOps* Client(uint8_t slot) {
  if (slot > 1) {
    log_Error(PD_LOG_SLOT, HAL_HERE(), slot, 0);
    return nullptr;
  }
  return g.slots[slot];
}

/// Posted client operations ///

void AttachOnPers(void* args) {
  const auto r = sys_ValueOf<DataAttachRequest>(args);
  DataAccessRequest req{};
  req.subKind = 0;
  req.slot = r.slot;
  req.token = r.token;
  req.mode = r.mode;
  req.options = static_cast<uint16_t>(r.options);
  req.dataByte = static_cast<uint8_t>(r.extra & kDataByteMask);
  const auto entryPlusOne = static_cast<uint16_t>(r.extra >> 16);
  req.entry = entryPlusOne == 0 ? kNoEntry : static_cast<uint16_t>(entryPlusOne - 1);
  QueueAccess(PD_ACCESS_CLIENT, req);
}

void ReconnectOnPers(void* args) {
  const auto r = sys_ValueOf<DataReconnectRequest>(args);
  if (r.op == 0) {
    DataAccessRequest req{};
    req.subKind = 1;
    req.slot = r.slot;
    req.token = r.token;
    req.options = static_cast<uint16_t>(r.optionA << 8 | r.optionB);
    req.entry = kNoEntry;
    QueueAccess(PD_ACCESS_CLIENT, req);
    return;
  }
  if (r.op != 1) SYS_FATAL(PD_FATAL_KIND, r.op);
  pd_LinkCommand(PD_LINK_USER, kControlDrop);
  const DataClientOps* c = Client(r.slot);
  if (c != nullptr && c->reconnectDone != nullptr) {
    const DataClientAnswer a{r.token, 0, 0};
    c->reconnectDone(&a);
  }
}

void ReleaseOnPers(void* args) {
  const auto r = sys_ValueOf<DataReleaseRequest>(args);
  if (r.slot > 1) {
    log_Error(PD_LOG_SLOT, HAL_HERE(), r.slot, 0);
    return;
  }
  g.hold[r.slot] = 0;
  for (;;) {
    AccessEntry* mine = nullptr;
    for (AccessEntry* a = g.accessHead; a != nullptr && mine == nullptr; a = a->next)
      if (a->state < kAccessDone && a->kind == PD_ACCESS_CLIENT && a->request.slot == r.slot) mine = a;
    if (mine == nullptr) break;
    FinishAccess(mine, false, PD_CODE_LINK_REFUSED);
  }
  if (AnyHolder()) {
    const DataClientOps* c = g.slots[r.slot];
    if (c != nullptr && c->releaseDone != nullptr) c->releaseDone(r.value);
    return;
  }
  FailAccess(0, PD_CODE_REFUSED);
  QueueLinkEvent(PD_EVENT_RELEASE, r.slot, r.value);
}

void HoldOnPers(void* args) {
  const auto r = sys_ValueOf<DataHoldRequest>(args);
  if (r.slot > 1) {
    log_Error(PD_LOG_SLOT, HAL_HERE(), r.slot, 0);
    return;
  }
  if (r.flag != 0) g.hold[r.slot] = 1;
}

void AccessControlOnPers(void* args) {
  const auto r = sys_ValueOf<DataAccessControlRequest>(args);
  if (r.op != 0) SYS_FATAL(PD_FATAL_KIND, r.op);
  pd_DataAccessControlSet(r.dac);
  const DataClientOps* c = Client(r.slot);
  if (c != nullptr && c->accessControlSet != nullptr) {
    const DataClientAnswer a{r.token, 0, 0};
    c->accessControlSet(&a);
  }
}

void ConfirmOnPers(void* args) {
  const auto r = sys_ValueOf<DataConfirmReply>(args);
  auto* body = reinterpret_cast<DataConfirmTokenBody*>(r.token);
  if (body == nullptr || body->magic != kTokenMagic) {
    log_Error(PD_LOG_TOKEN, HAL_HERE(), r.slot, 0);
    return;
  }
  const DataConfirmAnswerFn answer = body->answer;
  body->magic = 0;
  sys_Free(body);
  if (answer != nullptr) answer(r.refused);
}

struct RefusedAnswer {
  DataConfirmAnswerFn answer;
};

bool Enabled();
void Reached();
void Failed(uint32_t source, uint32_t code, uint8_t cancelNeeded, uint8_t dataChannelRequest);
void GrantOffered(const DataChannelGrant* grant);
void ConfirmOffer(DataConfirmAnswerFn answer, uint8_t options);
void RegistrationChanged();
void ChannelLost();
constexpr DataBearerReports kOwnReports = {Enabled,    Reached, Failed, GrantOffered, ConfirmOffer, RegistrationChanged,
                                           ChannelLost};
const DataBearerReports* g_reports = &kOwnReports;

}  // namespace

uint8_t pd_DataClientOpen(const DataClientOps* ops, uint8_t* slot) {
  *slot = PD_NO_SLOT;
  kern_MutexLock(&g_mutex);
  uint8_t taken = PD_NO_SLOT;
  if (g.slots[0] == nullptr)
    taken = 0;
  else if (g.slots[1] == nullptr)
    taken = 1;
  if (taken == PD_NO_SLOT) {
    kern_MutexUnlock(&g_mutex);
    log_Error(PD_LOG_TABLE_FULL, HAL_HERE(), 0, 0);
    return 0;
  }
  // A close whose tear-down is still queued leaves the layers open: they
  // are kept for this client (the queued check then finds a slot taken).
  const bool first = g.slots[0] == nullptr && g.slots[1] == nullptr && !LayersOpen();
  g.slots[taken] = ops;
  if (first && !OpenLayers()) {
    // Undo what this open set up, so a later open starts clean.
    TearDown(false);
    kern_MutexUnlock(&g_mutex);
    log_Error(PD_LOG_LINK_REGISTER, HAL_HERE(), 0, 0);
    return 0;
  }
  *slot = taken;
  kern_MutexUnlock(&g_mutex);
  return 1;
}

void pd_DataClientClose(uint8_t slot) {
  kern_MutexLock(&g_mutex);
  if (slot > 1) {
    log_Error(PD_LOG_SLOT, HAL_HERE(), slot, 0);
  } else {
    g.slots[slot] = nullptr;
    g.hold[slot] = 0;
  }
  kern_MutexUnlock(&g_mutex);
  sys_PostCallNoArgs(TASK_PERS, CloseCheckOnPers);
}

void pd_DataAttach(const DataAttachRequest* request) { sys_PostValue(TASK_PERS, AttachOnPers, *request); }
void pd_DataReconnect(const DataReconnectRequest* request) { sys_PostValue(TASK_PERS, ReconnectOnPers, *request); }
void pd_DataRelease(const DataReleaseRequest* request) { sys_PostValue(TASK_PERS, ReleaseOnPers, *request); }
void pd_DataHoldSet(const DataHoldRequest* request) { sys_PostValue(TASK_PERS, HoldOnPers, *request); }
void pd_DataAccessControlSet(const DataAccessControlRequest* request) {
  sys_PostValue(TASK_PERS, AccessControlOnPers, *request);
}
void pd_DataConfirmAnswer(const DataConfirmReply* reply) { sys_PostValue(TASK_PERS, ConfirmOnPers, *reply); }
void pd_ActivityYieldQuery(const DataYieldQuery* query) { sys_PostValue(TASK_PERS, YieldQueryOnPers, *query); }

void pd_DataServiceReset() {
  // Whatever an earlier open set up is undone first: the queues own their
  // entries, and link user 1, the data channel registrations and the
  // feature session user would otherwise stay registered for good.
  if (LayersOpen()) TearDown(false);
  FreeAll(g.accessHead, g.accessTail);
  FreeAll(g.eventHead, g.eventTail);
  GuardDelete();
  sys_StartCountBump(&g_wait_count);
  if (g_wait != nullptr) sys_TimerDelete(&g_wait);
  g.slots[0] = g.slots[1] = nullptr;
  g.hold[0] = g.hold[1] = 0;
  kern_MutexInit(&g_mutex);
  g.activity = ActivityLayer{kActIdle, 0, 0, 0, {nullptr, 0}};
  g.channel = ChannelLayer{};
  g.link = LinkLayer{};
  g.cancelPending = 0;
  pd_DataChannelReset();
  pd_DataSystemInfoReset();
  g.conventionalOpen = 0;
  if (g_arbiter.slot == ARBITER_NO_SLOT)
    call_ArbiterClientInit(&g_arbiter, OnArbiterStart, OnArbiterPreempt, OnArbiterStop, 0);
  InstallOps();
}

namespace {

bool Enabled() {
  if (g.channel.kind == PD_ACCESS_CLIENT && g.channel.request.subKind == 0 &&
      g.channel.request.mode == PD_MODE_CONVENTIONAL && g.channel.request.dataByte != 0)
    return true;
  return NetworkField(PD_FIELD_DATA_ENABLED, 1) != 0;
}

}  // namespace

uint8_t pd_DataHoldFlag(uint8_t slot) { return slot < 2 ? g.hold[slot] : 0; }

bool pd_ActivityWinnerBelow8() { return call_ArbiterWinnerPriority() < 8; }

namespace {

void Reached() {
  // A channel change result already posted when the last client closed.
  if (g.channel.open == 0) {
    LogState(kLayerChannel, kEvReached, g.channel.state);
    return;
  }
  g.channel.state = kChOnChannel;
  if (!pd_DataEnabled()) {
    ServiceFailure();
    return;
  }
  AdvanceAccess(kAccessWaitChannel, kAccessWaitLink, kLayerLink);
}

void Failed(uint32_t source, uint32_t code, uint8_t cancelNeeded, uint8_t dataChannelRequest) {
  ChannelFailure(source, code, cancelNeeded, dataChannelRequest);
}

void GrantOffered(const DataChannelGrant* grant) {
  // A grant from the air that was already on its way when the last client
  // closed: nobody to bring a bearer up for.
  if (g.activity.open == 0) {
    LogState(kLayerActivity, kEvGrant, g.activity.state);
    return;
  }
  DataAccessRequest req{};
  req.slot = PD_NO_SLOT;
  req.entry = kNoEntry;
  req.grant = *grant;
  QueueAccess(PD_ACCESS_GRANT, req);
}

void ConfirmOffer(DataConfirmAnswerFn answer, uint8_t options) {
  const DataClientOps* c = g.slots[0];
  if (c == nullptr || c->confirm == nullptr) {
    // Slot 0 can be empty while slot 1 is open (the first client closed):
    // nobody can accept, so the offer counts as refused.
    sys_PostValue(TASK_PERS, [](void* a) {
      const auto r = sys_ValueOf<RefusedAnswer>(a);
      if (r.answer != nullptr) r.answer(1);
    }, RefusedAnswer{answer});
    return;
  }
  auto* body = static_cast<DataConfirmTokenBody*>(sys_Calloc(1, sizeof(DataConfirmTokenBody)));
  body->magic = kTokenMagic;
  body->answer = answer;
  const DataConfirmOffer offer{reinterpret_cast<DataConfirmToken*>(body), 1, options};
  c->confirm(&offer);
}

void RegistrationChanged() {
  EachClient([](const DataClientOps& c, uint8_t) {
    if (c.registrationChanged != nullptr) c.registrationChanged();
  });
}

void ChannelLost() {
  if (g.channel.state != kChIdle) QueueLinkEvent(PD_EVENT_CHANNEL_LOST, 0, 0);
}

}  // namespace

bool pd_DataEnabled() { return g_reports->enabled(); }
void pd_DataChannelReached() { g_reports->reached(); }
void pd_DataChannelFailed(uint32_t source, uint32_t code, uint8_t cancelNeeded, uint8_t dataChannelRequest) {
  g_reports->failed(source, code, cancelNeeded, dataChannelRequest);
}
void pd_DataGrantOffered(const DataChannelGrant* grant) { g_reports->grantOffered(grant); }
void pd_DataConfirmOffer(DataConfirmAnswerFn answer, uint8_t options) { g_reports->confirmOffer(answer, options); }
void pd_DataRegistrationChanged() { g_reports->registrationChanged(); }
void pd_DataChannelLost() { g_reports->channelLost(); }

const DataBearerReports* pd_DataBearerReportsOwn() { return &kOwnReports; }

const DataBearerReports* pd_DataBearerReportsTestSet(const DataBearerReports* reports) {
  return sys_HookSet(g_reports, reports, &kOwnReports);
}

uint32_t pd_DataFailedCode(uint32_t source, uint32_t code) {
  constexpr uint32_t kTrunked[] = {0, 0, 0, 1, 3, 0};
  switch (source) {
    case PD_SOURCE_TRUNKED: return code < 6 ? kTrunked[code] : 5;
    case PD_SOURCE_SERVICE: return code == 0 ? 1 : 5;
    default: return code <= 1 ? 0 : code == 2 ? 3 : 5;
  }
}

DataBearerView pd_DataBearerTestView() {
  DataBearerView v{};
  v.slots[0] = g.slots[0];
  v.slots[1] = g.slots[1];
  v.hold[0] = g.hold[0];
  v.hold[1] = g.hold[1];
  v.activity = g.activity.state;
  v.channel = g.channel.state;
  v.link = g.link.state;
  v.activityOpen = g.activity.open;
  v.channelOpen = g.channel.open;
  v.linkRegistered = g.link.registered;
  v.conventionalOpen = g.conventionalOpen;
  v.accessCount = Count(g.accessHead);
  v.eventCount = Count(g.eventHead);
  v.outcome = g.channel.outcome;
  return v;
}

void pd_DataBearerTestPowerUp() {
  if (LayersOpen()) TearDown(false);
  g = State{};
}

uint32_t pd_DataBearerTestStates(bool access, uint32_t* states, uint32_t max) {
  uint32_t n = 0;
  if (access) {
    for (const AccessEntry* a = g.accessHead; a != nullptr && n < max; a = a->next) states[n++] = a->state;
  } else {
    for (const LinkEvent* e = g.eventHead; e != nullptr && n < max; e = e->next) states[n++] = e->state;
  }
  return n;
}
