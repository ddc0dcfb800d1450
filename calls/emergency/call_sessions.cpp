#include "calls/emergency/call_sessions.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/emergency/monitor_request.h"
#include "calls/indications.h"
#include "calls/slots/request_posting.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/network/signalling_services.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_net_services.h"

namespace {

constexpr uint32_t kCloseChannel = 20;  // activity close: the channel is gone or failed
constexpr uint32_t kCloseDone = 28;     // activity close: the session's work is done
constexpr uint32_t kClosePlain = 21;    // activity close: a plain session closed
constexpr uint32_t kModeOn = 0;
constexpr uint32_t kModeAgain = 1;
constexpr uint32_t kModeCheck = 2;
constexpr uint32_t kKeyList1 = 1;
constexpr uint8_t kConfirmMarker = 100;
constexpr uint8_t kFlagMonitor = 0x20;
constexpr uint32_t kPlainWord = 7;
constexpr uint32_t kHoldEntries = CP_SESSION_POOL;

// Where a stale handle was met (the log's second word).
enum : uint32_t {
  kAtTimer = 1,
  kAtStarted = 2,
  kAtEnded = 3,
  kAtRefused = 4,
  kAtConfirmed = 5,
  kAtResult = 6,
  kAtPlain = 7,
};

// The activity's user block: {u32 handle, byte closing}.
struct ActivityUser {
  uint32_t handle;
  uint8_t closing;
};
static_assert(sizeof(ActivityUser) == 8);

const SessionOwnerTable* g_plainObserver;

// ---- Reports ------------------------------------------------------------------------

void Report(const SessionObject* s, uint32_t kind, uint32_t code) {
  if (s->report == nullptr) return;
  const SessionReport r{kind, code, s->requesterNode, s->requesterPort, static_cast<uint8_t>(s->extra), s->tag};
  s->report(&r);
}

void OwnerConfirmed(SessionObject* s, uint32_t value) {
  if (s->owner != nullptr && s->owner->confirmed != nullptr) s->owner->confirmed(s, value);
}
void OwnerClosed(SessionObject* s) {
  if (s->owner != nullptr && s->owner->closed != nullptr) s->owner->closed(s, 0);
}

void SetResult(SessionObject* s, uint32_t kind, uint32_t code) {
  s->resultKind = kind;
  s->resultCode = code;
}

SessionObject* Resolve(uint32_t handle, uint32_t where) {
  SessionObject* s = cp_SessionFromHandle(handle);
  if (s == nullptr) log_Error(CALL_LOG_SESSION_HANDLE, HAL_HERE(), handle, where);
  return s;
}

void Send1C4C(const SessionObject* s, uint8_t value) {
  pers_PostReply1C4C(s->channel, static_cast<uint8_t>(s->requesterNode), static_cast<uint8_t>(s->requesterPort),
                     s->mode, s->key, value);
}

void SendConfirmed(const SessionObject* s) {
  alignas(8) uint8_t b[24] = {};
  *reinterpret_cast<TaskMessage*>(b) = {sizeof b, CALL_MSG_SESSION_CONFIRMED, 0};
  b[8] = static_cast<uint8_t>(s->requesterPort);
  b[12] = kConfirmMarker;
  b[20] = static_cast<uint8_t>(s->cls);
  sys_PutBe16(b + 22, s->channel);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
}

// ---- Close timer ------------------------------------------------------------------------

// Timer context: hands the session's handle to the PERS task.
void CloseTimerExpired(uint32_t* handle) {
  alignas(8) uint8_t b[MSG_WORD_BYTES] = {};
  sys_WordPut(b, CALL_MSG_SESSION_CLOSE, *handle);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
}

void StartCloseTimer(SessionObject* s) {
  if (s->closeTimer == nullptr) s->closeTimer = sys_TimerCreateArg(CloseTimerExpired, cp_SessionHandle(s));
  sys_TimerStart(s->closeTimer, CALL_SESSION_CLOSE_MS);
}

// ---- Steps ------------------------------------------------------------------------

void Close(SessionObject* s) {
  s->state = CALL_SESSION_IDLE;
  OwnerClosed(s);
  Report(s, s->resultKind, s->resultCode);
  (void)call_RequestActivityClose(kCloseDone);
}

void Cancel(SessionObject* s) {
  switch (s->state) {
    case CALL_SESSION_ON_MODE2:
    case CALL_SESSION_ON_MODE0:
    case CALL_SESSION_ON_AGAIN:
      s->closePending = 1;
      break;
    case CALL_SESSION_ESTABLISHED:
      call_SessionHoldRemove(s->key);
      Close(s);
      break;
    default:
      break;
  }
  cp_SessionReleaseIfIdle(s);
}

// Every other live session gets (2, 7) and is cancelled; only s's key stays
// in the hold table. A cancel may release the record, so the next one is
// taken first.
void CloseOthers(SessionObject* s) {
  for (SessionObject* o = cp_SessionFirst(); o != nullptr;) {
    SessionObject* next = o->next;
    if (o != s) {
      SetResult(o, 2, 7);
      Cancel(o);
    }
    o = next;
  }
  call_SessionHoldKeepOnly(s->key);
}

void AskChannelService(SessionObject* s, uint32_t kind);

void SwitchOnAgain(SessionObject* s) {
  s->state = CALL_SESSION_ON_AGAIN;
  s->mode = kModeAgain;
  AskChannelService(s, 1);
}

void Establish(SessionObject* s) {
  switch (s->state) {
    case CALL_SESSION_ON_MODE2:
      call_SessionHoldRemove(s->key);
      Send1C4C(s, 0);
      Close(s);
      return;
    case CALL_SESSION_ON_MODE0:
      (void)call_SessionHoldAdd(s->key, s->channel);
      CloseOthers(s);
      Send1C4C(s, cfg_CountProfileKeyElements(s->channel, static_cast<uint16_t>(s->key), kKeyList1) != 0 ? 1 : 0);
      s->state = CALL_SESSION_ESTABLISHED;
      if (s->closePending != 0) {
        s->closePending = 0;
        SetResult(s, 0, 0);
        Cancel(s);
      } else {
        StartCloseTimer(s);
      }
      (void)call_RequestActivityClose(kCloseDone);
      return;
    case CALL_SESSION_ON_AGAIN:
      (void)call_SessionHoldAdd(s->key, s->channel);
      CloseOthers(s);
      Send1C4C(s, 0);
      Close(s);
      return;
    default:
      log_Error(CALL_LOG_SESSION_STATE, HAL_HERE(), s->state, 2);
      return;
  }
}

bool SwitchingOn(const SessionObject* s) {
  return s->state == CALL_SESSION_ON_MODE2 || s->state == CALL_SESSION_ON_MODE0 || s->state == CALL_SESSION_ON_AGAIN;
}

// The channel service's result, mapped from the machine's owner status by
// meaning: none/failed (2) -> 0 failed, empty sequence (1) -> 1 a second
// attempt, success (0) -> 2 establish.
uint32_t ResultOfStatus(uint32_t status) {
  switch (status) {
    case CP_SESSION_STATUS_NONE:
      return 0;
    case CP_SESSION_STATUS_EMPTY:
      return 1;
    default:
      return 2;
  }
}

void SessionResult(SessionObject* s, uint32_t value) {
  if (value == 0) {
    if (!SwitchingOn(s)) {
      log_Error(CALL_LOG_SESSION_STATE, HAL_HERE(), s->state, value);
      return;
    }
    call_SessionHoldRemove(s->key);
    SetResult(s, 1, 8);
    (void)call_RequestActivityClose(kCloseChannel);
    Close(s);
    return;
  }
  if (value != 1) {
    Establish(s);
    return;
  }
  switch (s->state) {
    case CALL_SESSION_ON_MODE2:
      call_SessionHoldRemove(s->key);
      Close(s);
      return;
    case CALL_SESSION_ON_MODE0:
      SwitchOnAgain(s);
      return;
    case CALL_SESSION_ON_AGAIN:
      Establish(s);
      return;
    default:
      log_Error(CALL_LOG_SESSION_STATE, HAL_HERE(), s->state, value);
      return;
  }
}

// The channel service answers from inside its machine; the session's steps
// may ask it again, so both answers are posted to the PERS task first.
struct ServiceAnswer {
  uint32_t handle;
  uint32_t value;
};

void ConfirmedPosted(void* args) {
  SessionObject* s = Resolve(sys_ValueOf<uint32_t>(args), kAtConfirmed);
  if (s == nullptr) return;
  if (s->mode != kModeCheck) SendConfirmed(s);
  OwnerConfirmed(s, 0);
}

void ResultPosted(void* args) {
  const auto a = sys_ValueOf<ServiceAnswer>(args);
  SessionObject* s = Resolve(a.handle, kAtResult);
  if (s != nullptr) SessionResult(s, a.value);
}

void ServiceStarted(SessionObject* s) { sys_PostValue(TASK_PERS, ConfirmedPosted, cp_SessionHandle(s)); }
void ServiceFinished(SessionObject* s, uint32_t status) {
  sys_PostValue(TASK_PERS, ResultPosted, ServiceAnswer{cp_SessionHandle(s), ResultOfStatus(status)});
}
constexpr SessionOwnerOps kServiceOps = {ServiceStarted, ServiceFinished};

void AskChannelService(SessionObject* s, uint32_t kind) {
  cp_SignallingSessionStart(kind, s->key, s->type, s->text, &kServiceOps, s);
}

// ---- Plain sessions: the request slot operations (key = the session handle) ----------

void PlainClose(SessionObject* s) {
  call_SessionHoldRemove(CALL_SESSION_KEY_TEXT);
  Report(s, s->resultKind, s->resultCode);
  cp_SessionRelease(s);
  (void)call_RequestActivityClose(kClosePlain);
}

void PlainAccepted(uint8_t, uint32_t key) {
  cp_SignallingSessionBusySet(1);
  SessionObject* s = Resolve(key, kAtPlain);
  if (s == nullptr) return;
  const bool added = call_SessionHoldAdd(s->key, s->channel);
  const SessionOwnerTable* observer = call_SessionPlainObserver();
  if (observer != nullptr && observer->confirmed != nullptr) observer->confirmed(s, added ? 1 : 0);
}

void PlainResult(uint8_t, uint32_t, uint32_t*) {
  cp_SignallingSessionBusySet(0);
  (void)call_RequestActivityClose(kCloseChannel);
}

// The slot's end with the session still live: a pool reset in between leaves
// nothing to tell, so a stale key is logged rather than stopping the radio.
void PlainDoneA(uint8_t, uint32_t key) {
  cp_SignallingSessionBusySet(0);
  SessionObject* s = Resolve(key, kAtPlain);
  if (s == nullptr) return;
  OwnerClosed(s);
  Report(s, s->resultKind, s->resultCode);
}

void PlainDoneB(uint8_t, uint32_t key, uint32_t*) {
  cp_SignallingSessionBusySet(0);
  SessionObject* s = cp_SessionFromHandle(key);
  if (s != nullptr) PlainClose(s);
  (void)call_RequestActivityClose(kCloseChannel);
}

constexpr RequestSlotOps kPlainOps = {PlainAccepted, PlainResult, PlainDoneA, PlainDoneB, nullptr};

void StartPlain(SessionObject* s) {
  // {1, 1, 221, 0, flags}: the profile service's status request (type 1),
  // value 1, the key in word A, word B 0, the flags byte in the options.
  CallSignallingBody body{};
  body.type = 1;
  body.value = 1;
  body.word_a = CALL_SESSION_KEY_TEXT;
  body.options = call_MonitorIsOn(s->channel) ? kFlagMonitor : 0;
  uint8_t payload[CALL_PAYLOAD_180B];
  call_SignallingBodyPut(payload, sizeof payload, body);
  (void)call_PostRequest180B(cp_SessionHandle(s), &kPlainOps, false, payload, kPlainWord, call_EmergencyIsBusy());
}

// ---- Activity operations ------------------------------------------------------------------------

void StartFailed(SessionObject* s, uint32_t code) {
  Report(s, 1, code);
  cp_SessionRelease(s);
  (void)call_RequestActivityClose(kCloseChannel);
}

void Start(SessionObject* s) {
  if (s->type == CALL_SESSION_PLAIN) {
    StartPlain(s);
    return;
  }
  uint16_t network = 0;
  if (!cfg_GetChannelNetwork(s->channel, &network)) {
    StartFailed(s, 2);
    return;
  }
  if (SwitchingOn(s)) {
    Report(s, 1, 4);
    return;
  }
  switch (s->mode) {
    case kModeOn:
      if (s->state == CALL_SESSION_IDLE) {
        s->state = CALL_SESSION_ON_MODE0;
        AskChannelService(s, 0);
      } else {
        SwitchOnAgain(s);
      }
      return;
    case kModeAgain:
      SwitchOnAgain(s);
      return;
    case kModeCheck:
      s->state = CALL_SESSION_ON_MODE2;
      AskChannelService(s, 2);
      return;
    default:
      StartFailed(s, 8);
      return;
  }
}

SessionObject* UserSession(void* user, uint32_t where) {
  if (user == nullptr) {
    log_Error(CALL_LOG_SESSION_HANDLE, HAL_HERE(), 0, where);
    return nullptr;
  }
  return Resolve(static_cast<ActivityUser*>(user)->handle, where);
}

// A session closed while its activity waited (a merged one is closed by the
// session it merged into) leaves nothing to start: the activity closes so
// the stack does not keep a level nobody will end.
void ActStarted(void* user, uint32_t) {
  SessionObject* s = UserSession(user, kAtStarted);
  if (s == nullptr) {
    (void)call_RequestActivityClose(kCloseChannel);
    return;
  }
  Start(s);
}

void ActEnded(uint32_t, uint32_t, void* user, uint32_t) {
  SessionObject* s = UserSession(user, kAtEnded);
  if (s == nullptr) return;
  Report(s, 2, 7);
  cp_SessionReleaseIfIdle(s);
}

uint32_t ActMayClose(uint32_t reason, void* user) {
  if (user == nullptr) return 1;
  auto* u = static_cast<ActivityUser*>(user);
  u->closing = 1;
  if (reason != kCloseDone) return 1;
  SessionObject* s = cp_SessionFromHandle(u->handle);
  if (s == nullptr || s->merged == 0) return 0;
  s->merged = 0;
  return 1;
}

bool IsSessionType(uint32_t type) { return type == CALL_SESSION_TYPE_BASE || type == CALL_SESSION_TYPE_FLAGGED; }

// Another activity asks for the stack: two sessions of the same key merge
// (the other waits and this one remembers it for its reason-28 close);
// different keys let the other go above.
uint32_t ActYield(uint32_t isPreemption, uint32_t requesterType, void* user) {
  if (!IsSessionType(requesterType) || !IsSessionType(call_GetTopActivityType())) return call_OfferTopToSubtype6Hook();
  if (user == nullptr) return 0;
  auto* own = static_cast<ActivityUser*>(user);
  auto* other = isPreemption == 1 ? static_cast<ActivityUser*>(call_GetQueuedActivityUser()) : nullptr;
  if (other == nullptr) return 1;
  SessionObject* s = cp_SessionFromHandle(own->handle);
  SessionObject* o = cp_SessionFromHandle(other->handle);
  if (s == nullptr || o == nullptr) {
    log_Error(CALL_LOG_SESSION_HANDLE, HAL_HERE(), s == nullptr ? own->handle : other->handle, kAtStarted);
    return 0;
  }
  if (s->key != o->key) return 2;
  if (s->type == CALL_SESSION_PLAIN || own->closing != 0) return 0;
  s->merged = 1;
  return 1;
}

void ActRefused(uint32_t, uint32_t, void* user) {
  SessionObject* s = UserSession(user, kAtRefused);
  if (s == nullptr) return;
  Report(s, 1, 2);
  cp_SessionReleaseIfIdle(s);
}

constexpr CallActivityOps kActivityOps = {ActStarted, ActEnded, ActMayClose, ActYield,
                                          ActRefused, nullptr,  nullptr,     nullptr};

void PushActivity(SessionObject* s) {
  auto* u = static_cast<ActivityUser*>(sys_Malloc(sizeof(ActivityUser)));
  *u = {cp_SessionHandle(s), 0};
  uint16_t network = 0;
  const bool flagged = cfg_GetChannelNetwork(s->channel, &network) && cfg_GetNetProfileFlag6(network) != 0;
  (void)call_PushActivity(s->channel, flagged ? CALL_SESSION_TYPE_FLAGGED : CALL_SESSION_TYPE_BASE, s->requesterNode,
                          s->requesterPort, u, &kActivityOps);
}

char* CopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(sys_Malloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

SessionObject* Find(uint32_t key, uint32_t node, uint32_t port) {
  for (SessionObject* s = cp_SessionFirst(); s != nullptr; s = s->next)
    if (s->key == key && s->requesterNode == node && s->requesterPort == port) return s;
  return nullptr;
}

// A radio without its codeplug lists no key (the lookups would stop it).
bool KeyListed(uint16_t channel, uint32_t key) {
  return key <= 0xFFFF && db_IsInstanceOpen(1) && cfg_HasProfileKeyElements(channel, static_cast<uint16_t>(key));
}

// ---- 0x1C4D reports ------------------------------------------------------------------------

static_assert(sizeof(SessionReport) == 20, "the report travels as a 20-byte copy");

void PassOn(const SessionReport& r) {
  call_SendRequestResult(static_cast<uint8_t>(r.node), static_cast<uint8_t>(r.port), r.kind, r.code, 2);
}
void Mode1Posted(void* args) { PassOn(sys_ValueOf<SessionReport>(args)); }
void Mode2Posted(void* args) {
  PassOn(sys_ValueOf<SessionReport>(args));
  constexpr IndicationRecord kEmpty = {0, 0, 0};
  call_PostIndication(&kEmpty, 0, 0);
  (void)call_InvokeIndicationHook(0, 1);
}

void ReportMode1(const SessionReport* r) { sys_PostValue(TASK_PERS, Mode1Posted, *r); }
// A reopen's (1, 8) (tag 0: the pool was full or the service failed) is
// not passed on.
void ReportMode2(const SessionReport* r) {
  if (r->kind == 1 && r->code == 8 && r->tag == 0) return;
  sys_PostValue(TASK_PERS, Mode2Posted, *r);
}

void OnMsg1C4D(TaskMessage* m, uint32_t mode) {
  if (!pers_MessageHas(m, SESSION_REQUEST_BYTES)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  call_SessionOpenAddress(mode == kModeCheck ? ReportMode2 : ReportMode1, sys_LocalNodeId(), 0,
                          sys_GetBe16(b + SESSION_REQUEST_AT_CHANNEL), 0, sys_GetBe32(b + SESSION_REQUEST_AT_VALUE),
                          CALL_SESSION_CLASS, mode, 1);
}

void Evaluate(bool force) { cp_SessionHoldEvaluate(force); }

}  // namespace

// ---- Opens ------------------------------------------------------------------------

void call_SessionOpen(SessionReportFn report, const SessionOwnerTable* owner, uint32_t node, uint32_t port,
                      uint16_t channel, uint16_t extra, uint32_t key, uint32_t cls, uint32_t mode, uint32_t type,
                      const char* text, uint8_t tag) {
  if (mode > kModeCheck) SYS_FATAL(CALL_FATAL_SESSION_MODE, mode);
  if (type == CALL_SESSION_ADDRESS && !KeyListed(channel, key)) {
    if (report != nullptr) {
      const SessionReport r{1, 5, node, port, static_cast<uint8_t>(extra), tag};
      report(&r);
    }
    return;
  }
  cp_SignallingSessionInit();
  SessionObject* s = Find(key, node, port);
  if (s != nullptr) {
    s->extra = extra;
    if (s->state != CALL_SESSION_IDLE && s->state != CALL_SESSION_ESTABLISHED) return;
    // A second text replaces the first: the channel service is asked with
    // the text the requester gave last.
    if (s->type == CALL_SESSION_TEXT && text != nullptr) {
      sys_Free(s->text);
      s->text = CopyText(text);
    }
  } else {
    s = cp_SessionAlloc();
    if (s == nullptr) {
      if (report != nullptr) {
        const SessionReport r{1, 8, node, port, static_cast<uint8_t>(extra), tag};
        report(&r);
      }
      return;
    }
    s->report = report;
    s->owner = owner;
    s->requesterNode = node;
    s->requesterPort = port;
    s->channel = channel;
    s->extra = extra;
    s->key = key;
    s->cls = cls;
    s->type = type;
    s->tag = tag;
    if (type == CALL_SESSION_TEXT && text != nullptr) s->text = CopyText(text);
  }
  s->mode = mode != kModeOn ? mode : (s->state == CALL_SESSION_IDLE ? kModeOn : kModeAgain);
  PushActivity(s);
}

void call_SessionOpenAddress(SessionReportFn report, uint32_t node, uint32_t port, uint16_t channel, uint16_t extra,
                             uint32_t key, uint32_t cls, uint32_t mode, uint8_t tag) {
  call_SessionOpen(report, nullptr, node, port, channel, extra, key, cls, mode, CALL_SESSION_ADDRESS, nullptr, tag);
}

void call_SessionOpenText(SessionReportFn report, uint32_t node, uint32_t port, uint16_t channel, uint16_t extra,
                          uint32_t mode, const char* text) {
  call_SessionOpen(report, nullptr, node, port, channel, extra, CALL_SESSION_KEY_TEXT, CALL_SESSION_CLASS, mode,
                   CALL_SESSION_TEXT, text, 1);
}

void call_SessionOpenPlain(SessionReportFn report, const SessionOwnerTable* owner, uint32_t node, uint32_t port,
                           uint16_t channel, uint16_t extra) {
  g_plainObserver = owner;
  call_SessionOpen(report, owner, node, port, channel, extra, CALL_SESSION_KEY_TEXT, CALL_SESSION_CLASS, kModeAgain,
                   CALL_SESSION_PLAIN, nullptr, 1);
}

const SessionOwnerTable* call_SessionPlainObserver() { return g_plainObserver; }

// ---- PERS messages ------------------------------------------------------------------------

void call_OnMsg1C4DA(TaskMessage* m) { OnMsg1C4D(m, kModeAgain); }
void call_OnMsg1C4DB(TaskMessage* m) { OnMsg1C4D(m, kModeCheck); }

void call_OnMsg1C44(uint32_t tag) {
  uint32_t key = 0;
  uint16_t channel = 0;
  if (!call_SessionHoldFirst(&key, &channel)) return;
  SessionObject* head = cp_SessionFirst();
  if (head != nullptr && head->type == CALL_SESSION_PLAIN) {
    head->resultKind = 2;
    PlainClose(head);
    return;
  }
  call_SessionOpenAddress(ReportMode2, sys_LocalNodeId(), 0, channel, 0, key, CALL_SESSION_CLASS, kModeCheck,
                          static_cast<uint8_t>(tag));
}

void call_OnRequest142A(TaskMessage* m) {
  if (!pers_MessageHas(m, MSG_WORD_BYTES)) return;
  SessionObject* s = Resolve(sys_WordValue(m), kAtTimer);
  if (s == nullptr) return;
  SetResult(s, 2, 7);
  Cancel(s);
}

bool call_OnMsg2830A() {
  bool any = false;
  for (SessionObject* s = cp_SessionFirst(); s != nullptr;) {
    SessionObject* next = s->next;
    any = true;
    SetResult(s, 2, 7);
    if (s->type != CALL_SESSION_PLAIN) Cancel(s);
    s = next;
  }
  return any;
}

void call_SessionClear() {
  (void)call_OnMsg2830A();
  call_SessionHoldClear();
}

void call_OnRequest1400B() {
  (void)call_OnMsg2830A();
  call_OnMsg1C44(0);
  call_SessionHoldClear();
}

void call_SessionPoolReset() { cp_SessionPoolClear(); }

// ---- Hold table ------------------------------------------------------------------------

bool call_SessionHoldAdd(uint32_t key, uint16_t channel) {
  uint32_t k = 0;
  uint16_t c = 0;
  for (uint32_t i = 0; i < kHoldEntries; ++i) {
    (void)cp_SessionSlotGet(i, &k, &c);
    if (k == key) {
      Evaluate(false);
      return false;
    }
  }
  for (uint32_t i = 0; i < kHoldEntries; ++i) {
    (void)cp_SessionSlotGet(i, &k, &c);
    if (k != 0) continue;
    cp_SessionSlotSet(i, key, channel);
    Evaluate(false);
    return true;
  }
  SYS_FATAL(CALL_FATAL_HOLD_FULL, key);
}

namespace {
// Frees the entries the test picks; true when any was freed.
template <typename Pick>
bool HoldFree(Pick pick) {
  bool freed = false;
  uint32_t k = 0;
  uint16_t c = 0;
  for (uint32_t i = 0; i < kHoldEntries; ++i) {
    (void)cp_SessionSlotGet(i, &k, &c);
    if (k == 0 || !pick(k)) continue;
    cp_SessionSlotSet(i, 0, CP_SESSION_NO_CHANNEL);
    freed = true;
  }
  return freed;
}
}  // namespace

void call_SessionHoldRemove(uint32_t key) {
  Evaluate(!HoldFree([key](uint32_t k) { return k == key; }));
}
void call_SessionHoldKeepOnly(uint32_t key) {
  (void)HoldFree([key](uint32_t k) { return k != key; });
  Evaluate(false);
}
void call_SessionHoldClear() {
  (void)HoldFree([](uint32_t) { return true; });
  Evaluate(false);
}

bool call_SessionHoldFirst(uint32_t* key, uint16_t* channel) {
  for (uint32_t i = 0; i < kHoldEntries; ++i) {
    if (!cp_SessionSlotGet(i, key, channel)) return false;
    if (*key != 0) return true;
  }
  return false;
}

const CallActivityOps* call_SessionActivityOps() { return &kActivityOps; }
const RequestSlotOps* call_SessionPlainOps() { return &kPlainOps; }
