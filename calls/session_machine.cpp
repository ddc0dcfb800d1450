#include "calls/session_machine.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/data_support.h"
#include "calls/call_features.h"
#include "calls/channel_selection.h"
#include "calls/call_requests.h"
#include "calls/selection_persistence.h"
#include "calls/session_objects.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/cp_pers_services.h"
#include "cp/network/selected_channel.h"
#include "cp/netscan/net_scan_select.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/scan_router.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/registration_records.h"
#include "trunking/trk_channel_context.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_network_change.h"

namespace {

constexpr uint32_t kNone = CALL_NO_SESSION;
constexpr uint16_t kNoChannel = CALL_NO_CHANNEL;
constexpr uint8_t kDbInstance = 1;
constexpr uint32_t kFieldEntryChannel = 0x10701;
constexpr uint32_t kFieldListFlag = 0x11003;
constexpr uint32_t kResumedPort = 5;
constexpr uint32_t kNoListener = 0xFFFFFFFF;

// Close reasons of the top activity.
constexpr uint32_t kCloseCallActive = 23;
constexpr uint32_t kCloseSessionEnded = 25;

// End reasons.
constexpr uint32_t kReasonTimeout = 1;
constexpr uint32_t kReasonRefused = 2;
constexpr uint32_t kReasonRetry = 4;
constexpr uint32_t kReasonNoTrunked = 7;

// Reselection answers.
constexpr uint32_t kReselectSame = 0;
constexpr uint32_t kReselectOther = 1;
constexpr uint32_t kReselectLater = 2;
constexpr uint32_t kReselectRefused = 3;
constexpr uint32_t kReselectUnusable = 4;

// Network change kinds.
constexpr uint32_t kChangeSelect = 0;
constexpr uint32_t kChangeTrunked = 2;

constexpr uint32_t Bit(uint32_t state) { return 1u << state; }
bool In(uint32_t state, uint32_t mask) { return state < 32 && (mask & Bit(state)) != 0; }

struct Reselect {
  bool pending;
  CallReselectDoneFn done;
  uint16_t channel;
  uint8_t acceptUnusable;
};

struct Change {
  uint32_t kind;
  TrkNcCallback step;  // run on the PERS task at the completion
  uint8_t force;
  uint16_t channel;
};

struct Supervision {
  uint32_t session = kNone;
  uint32_t listener = kNoListener;
  SwTimer* timer;
  SwStartCount starts;
};

struct Machine {
  uint8_t retry;           // a mode-2 session waits for a reselection
  uint8_t activatedOnce;   // the first activation ran the selection's start step
  void (*hook)();
  Reselect reselect;
  Supervision sup;
  bool changeRunning;      // one of this machine's network changes runs
  bool changeWaiting;
  Change waiting;          // the one change asked for meanwhile
  TrkNcCallback runningStep;
};
Machine g;
// The six entries a test of the machine's users may take over, set at
// start-up to the machine's own (their bodies are below).
void StartHeadSession();
void PreemptBelow(uint32_t h);
void SessionStop(uint32_t h);
uint32_t ReselectChannel(uint16_t channel, CallReselectDoneFn done, uint8_t acceptUnusable);
uint32_t RequestReselect(CallReselectResultFn result);
void NotifySelectionUnusable(uint32_t code);
constexpr CallSessionEntries kOwnEntries = {StartHeadSession, PreemptBelow,    SessionStop,
                                            ReselectChannel,  RequestReselect, NotifySelectionUnusable};
const CallSessionEntries* g_entries = &kOwnEntries;

// The machine's two ways to the CP task, set at start-up to the task's own
// post (a test of the machine's users may put its own table here).
void PostCopyToCp(const TaskMessage* m) { sys_SendCopy(TASK_CP, m); }
void PostEventToCp(uint16_t id) { sys_SendEvent(TASK_CP, id, 0); }
constexpr CallCpPosts kOwnPosts = {PostCopyToCp, PostEventToCp};
const CallCpPosts* g_posts = &kOwnPosts;

// ---- CP messages ------------------------------------------------------------------

void Head(uint8_t* out, uint16_t size, uint16_t id) {
  std::memset(out, 0, size);
  *reinterpret_cast<TaskMessage*>(out) = {size, id, MSG_KIND_PLAIN};
}

void SendCp(const uint8_t* message, uint32_t) { g_posts->copy(reinterpret_cast<const TaskMessage*>(message)); }

void SendCpEvent(uint16_t id) { g_posts->event(id); }

// The CP task prepares the radio before each channel request.
void PrepareCp() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { cp_RadioPrepare(); });
}

// ---- Codeplug ---------------------------------------------------------------------

// Field 0x10701 of a zone-channel entry; instance 1 must be open.
uint16_t EntryOf(uint16_t channel) {
  if (!db_IsInstanceOpen(kDbInstance)) SYS_FATAL(kDbInstance, kFieldEntryChannel);
  return channel == kNoChannel ? 0 : cfg_GetEntryChannel(channel);
}

// The list's first P25 trunked member, else the session's member.
uint16_t TrunkedMember(uint16_t list, uint16_t member) {
  uint16_t found = kNoChannel;
  return cfg_FindListTrunkedMember(list, &found) ? found : member;
}

bool IsP25DigitalEntry(uint16_t channel) {
  const uint16_t type = cfg_GetChannelNetworkType(channel);
  return type == 0 || type == 3;
}

uint8_t ListFlag(uint16_t list) {
  if (!db_IsInstanceOpen(kDbInstance)) SYS_FATAL(kDbInstance, kFieldListFlag);
  if (list >= db_GetRecordCount(nullptr, 0x110FF)) return 0;
  return static_cast<uint8_t>(db_ReadField(nullptr, kFieldListFlag, list, 0, 1, 0, 0));
}

// ---- Network changes ---------------------------------------------------------------

void ChangeCompleted();

void ChangeCallback() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { ChangeCompleted(); });
}

void SubmitChange(uint32_t kind, TrkNcCallback step, uint8_t force, uint16_t channel) {
  if (g.changeRunning) {
    g.waiting = {kind, step, force, channel};
    g.changeWaiting = true;
    return;
  }
  g.changeRunning = true;
  g.runningStep = step;
  trk_SubmitNetworkChange(kind, ChangeCallback, force, channel);
}

// The running change completed: the waiting one goes next, then the
// completed one's step runs (a change it asks for waits behind).
void ChangeCompleted() {
  const TrkNcCallback step = g.runningStep;
  g.changeRunning = false;
  g.runningStep = nullptr;
  if (g.changeWaiting) {
    g.changeWaiting = false;
    const Change c = g.waiting;
    SubmitChange(c.kind, c.step, c.force, c.channel);
  }
  if (step != nullptr) step();
}

// ---- Supervision ---------------------------------------------------------------------

void SupervisionExpired(void* args);

void SupervisionFired(uint32_t*) {
  const uint32_t count = sys_StartCountNow(&g.sup.starts);
  void* args = sys_PostCall(TASK_PERS, SupervisionExpired, sizeof count);
  std::memcpy(args, &count, sizeof count);
  sys_PostCommit(TASK_PERS);
}

void OnRegistration(uint32_t kind, uint32_t value) { call_OnRegistrationOutcome(kind, value); }
constexpr RegistrationListenerOps kListener = {OnRegistration, nullptr, nullptr};

void SupervisionStop() {
  sys_StartCountBump(&g.sup.starts);
  if (g.sup.timer != nullptr) sys_TimerDelete(&g.sup.timer);
  if (g.sup.listener != kNoListener) trk_RemoveRegistrationListener(g.sup.listener);
  g.sup.listener = kNoListener;
  g.sup.session = kNone;
}

void SupervisionStart(uint32_t h) {
  g.sup.session = h;
  g.sup.listener = trk_AddRegistrationListener(&kListener);
  if (g.sup.timer == nullptr) g.sup.timer = sys_TimerCreateArg(SupervisionFired, 0);
  sys_StartCountBump(&g.sup.starts);
  sys_TimerStart(g.sup.timer, CALL_SUPERVISION_MS);
}

bool Supervised() {
  const uint32_t h = g.sup.session;
  return h != kNone && h == call_GetRequestedSession() && call_GetSessionState(h) == CALL_SESS_ACKED;
}

void SupervisionExpired(void* args) {
  uint32_t count = 0;
  std::memcpy(&count, args, sizeof count);
  if (!sys_StartCountCurrent(&g.sup.starts, count) || !Supervised()) return;
  const uint32_t h = g.sup.session;
  SupervisionStop();
  call_SessionEnd(h, kReasonTimeout);
}

// ---- Steps --------------------------------------------------------------------------

void EndRequested(uint32_t reason) {
  const uint32_t h = call_GetRequestedSession();
  const uint32_t state = call_GetSessionState(h);
  if (!In(state, Bit(CALL_SESS_REQUESTING) | Bit(CALL_SESS_ACKED))) {
    log_Error(CALL_LOG_SESS_END, HAL_HERE(), state, h);
    return;
  }
  call_SessionEnd(h, reason);
}

// The session right below the head finished its hand-over (step G.1's
// network change).
void SuspendSwitchDone() { call_OnSuspendDone(call_GetNextSession(call_GetHeadSession())); }

void ReleaseSwitchDone() {
  const uint32_t h = call_GetReleasingSession();
  if (!call_IsSessionValid(h)) return;
  if (call_GetSessionMode(h) == 1) {
    if (call_IsListKind1(h) || (call_IsListKind0(h) && !call_IsChannelUsable(call_GetSessionChannel(h)))) {
      SendCpEvent(CALL_CP_RELEASE_DONE);
    } else {
      pers_NetScanChangeComplete();
    }
    return;
  }
  call_OnSessionReleased(h);
}

// Step G.3.
void Suspended(uint32_t h) {
  call_SetSessionState(h, CALL_SESS_SUSPENDED);
  if (call_GetOwnerSession() != h) SYS_FATAL(h, call_GetOwnerSession());
  call_SetOwnerSession(kNone);
  call_StartHeadSession();
}

void SendChannelRequest(uint32_t h, uint16_t entry) {
  alignas(8) uint8_t m[12];
  call_EncodeChannelRequest(m, entry, call_GetSessionPort(h), call_GetHeldFlag(h));
  SendCp(m, sizeof m);
}

void SendEntrySelection(uint16_t id, uint16_t list, uint16_t member) {
  alignas(8) uint8_t m[12];
  call_EncodeEntrySelection(m, id, list, member);
  SendCp(m, sizeof m);
}

void CallStart(uint32_t h, uint32_t node, uint32_t port, uint8_t resumed, uint8_t flag) {
  SessionSummary s{};
  const bool has = call_GetSessionSummary(&s) != 0;
  const uint16_t address = has ? s.address : 0;
  if (resumed == 0 && has) pers_ReportAddress(address);
  if (call_GetSessionClass(h) != 0) {
    alignas(8) uint8_t m[20];
    call_EncodeCallStart(m, node, port, address, flag);
    SendCp(m, sizeof m);
  }
  if (resumed != 0) call_KindThreeReport(h, node, port);
  if (has && s.addrState == 0) {
    call_ObjectsTellAddress(address);
    if (call_GetSessionMode(h) == 0) call_SaveAddress(address);
    uint16_t pending = kNoChannel;
    if (resumed == 0 && call_GetPendingAddress(&pending)) call_ApplyAddress(cfg_GetEntryNetwork(pending));
  } else {
    call_ObjectsTellNoAddress();
  }
  if (resumed == 0) call_ObjectsRefresh();
}

void RecordReselect(CallReselectDoneFn done, uint16_t channel, uint8_t acceptUnusable) {
  g.reselect = {true, done, channel, acceptUnusable};
}

}  // namespace

// ---- Encoders -------------------------------------------------------------------------

void call_EncodeChannelRequest(uint8_t out[12], uint16_t entry, uint32_t reqPort, uint8_t heldFlag) {
  msg_ChannelSelectPut(out, {entry, static_cast<uint8_t>(reqPort == 0 ? 1 : 0), heldFlag});
}

void call_EncodeEntrySelection(uint8_t out[12], uint16_t id, uint16_t listChannel, uint16_t member) {
  msg_EntrySelectPut(out, id, listChannel, member);
}

void call_EncodeCallStart(uint8_t out[20], uint32_t node, uint32_t port, uint16_t address, uint8_t resumed) {
  msg_OverrideQueryPut(out, {node, port, address, resumed});
}

// ---- A, R: start and request -----------------------------------------------------------

namespace {

void StartHeadSession() {
  if (call_GetOwnerSession() != kNone || !call_HasHeadSession()) return;
  const uint32_t h = call_GetHeadSession();
  if (call_IsCallSession(h) && call_GetReleasingSession() != kNone) return;
  const uint32_t state = call_GetSessionState(h);
  if (In(state, Bit(CALL_SESS_WAITING) | Bit(CALL_SESS_SUSPENDED) | Bit(CALL_SESS_FAILED))) {
    call_SessionRequestChannel(h);
  } else if (!In(state, Bit(CALL_SESS_REQUESTING) | Bit(CALL_SESS_ACTIVE) | Bit(CALL_SESS_RELEASING))) {
    log_Error(CALL_LOG_SESS_START, HAL_HERE(), state, h);
  }
}

}  // namespace

void call_StartHeadSession() { g_entries->startHead(); }

void call_SessionRequestChannel(uint32_t h) {
  call_SetSessionState(h, CALL_SESS_REQUESTING);
  call_CountAttempt(h);
  call_SetRequestedSession(h);
  if (call_GetOwnerSession() != kNone) SYS_FATAL(call_GetOwnerSession(), h);
  call_SetOwnerSession(h);
  const uint16_t channel = call_GetSessionChannel(h);
  switch (call_GetSessionMode(h)) {
    case 0:
      PrepareCp();
      if (channel == kNoChannel) {
        SendCpEvent(CALL_CP_NO_CHANNEL);
        call_OnChannelGranted();
      } else {
        SendChannelRequest(h, EntryOf(channel));
      }
      return;
    case 1:
      g.retry = 0;
      if (call_IsSuspended(h)) {
        if (call_IsChannelUsable(channel)) {
          PrepareCp();
          SendChannelRequest(h, TrunkedMember(channel, call_GetSessionMember(h)));
        } else {
          SendCpEvent(CALL_CP_REREQUEST_UNUSABLE);
        }
        return;
      }
      call_SelectTrunkedEntry(channel, call_GetSessionMember(h));
      PrepareCp();
      return;
    case 2:
      if (channel != kNoChannel || (g.retry != 0 && call_IsHeldPending())) return call_OnChannelGranted();
      if (call_IsSelectionHeld()) {
        if (!(call_IsListUsableCached(call_GetTrunkList()) && call_IsTrunkBusy())) cp_ScanCallRequestPost(kNoChannel);
        g.retry = 1;
        return;
      }
      call_SessionEnd(h, kReasonNoTrunked);
      return;
    default:
      return;
  }
}

// ---- B, C, D, M: the CP's answers and activation ---------------------------------------

void call_OnChannelChangeDone() {
  const uint32_t h = call_GetRequestedSession();
  if (!call_IsSessionValid(h)) return;
  const uint16_t channel = call_GetSessionChannel(h);
  if (call_GetSessionMode(h) == 0 && channel != kNoChannel) {
    trk_SelectChannel(channel, channel, call_IsCallSession(h) ? 1 : 0, call_IsSelectionHeld() ? 1 : 0,
                      call_IsCallActive() ? 1 : 0, 1);
    call_SendChannelInfo(channel);
  }
  if (trk_PendingRegistration() && call_IsTimed(h) != 0) {
    SupervisionStart(h);
    const uint32_t state = call_GetSessionState(h);
    if (state == CALL_SESS_REQUESTING) {
      call_SetSessionState(h, CALL_SESS_ACKED);
    } else if (state != 0 && state != CALL_SESS_ACTIVE) {
      log_Error(CALL_LOG_SESS_ACK, HAL_HERE(), state, h);
    }
    return;
  }
  call_OnChannelGranted();
  (void)call_ReselectDone(kReselectSame, channel);
}

void call_OnChannelSelected(uint16_t list, uint16_t channel, uint16_t address) {
  call_SetCurrentChannel(channel);
  call_SetSelectedChannel(address);
  uint32_t kind = 1;
  if (cfg_GetListField11002(list, &kind) && kind == 0) call_RefreshSavedAddress();
  call_OnChannelGranted();
  if (pers_IsHookArmed()) pers_FireHook();
  if (!call_IsChannelUsable(list)) call_ObjectsSelectionUnusable();
}

void call_OnChannelGranted() {
  const uint32_t h = call_GetRequestedSession();
  const uint32_t state = call_GetSessionState(h);
  switch (state) {
    case CALL_SESS_REQUESTING:
    case CALL_SESS_ACKED:
      return call_SessionActivate(h);
    case CALL_SESS_STOPPING:
      return call_SessionRelease(h);
    case CALL_SESS_ABANDONED:
      return call_SessionSuspend(h);
    case CALL_SESS_ACTIVE:
      return;
    case CALL_SESS_FAILED:
      // A failed session still owning the radio asks again (a retried
      // outcome 0); any other is a broken invariant.
      if (call_GetOwnerSession() != h) SYS_FATAL(h, call_GetOwnerSession());
      call_SetOwnerSession(kNone);
      return call_SessionRequestChannel(h);
    default:
      log_Error(CALL_LOG_SESS_GRANT, HAL_HERE(), state, h);
      return;
  }
}

void call_SessionActivate(uint32_t h) {
  call_SetSessionState(h, CALL_SESS_ACTIVE);
  call_ClearAttempts(h);
  const SessionOps* ops = call_GetSessionOps(h);
  const uint32_t node = call_GetSessionNode(h);
  const uint32_t port = call_GetSessionPort(h);
  if (!call_IsGrantNotified(h)) {
    call_SetGrantNotified(h);
    if (ops != nullptr && ops->granted != nullptr) {
      call_ClearSelectionBusy();
      ops->granted(h, node, port);
    }
  }
  if (!call_IsSessionValid(h)) return;
  const bool was_suspended = call_IsSuspended(h);
  if (was_suspended && ops != nullptr && ops->resumed != nullptr) ops->resumed(h, node, kResumedPort);
  if (!call_IsSessionValid(h)) return;
  const uint32_t mode = call_GetSessionMode(h);
  const uint16_t channel = call_GetSessionChannel(h);
  const bool call = call_IsCallSession(h);
  if (was_suspended) {
    call_ClearSuspended(h);
    if (call && mode == 0) call_FeatureCallResumes();
  } else if (call) {
    call_FeatureCallKind(mode == 1 ? 2 : (mode == 0 && IsP25DigitalEntry(channel) ? 1 : 0));
  }
  if (mode == 1) {
    if (call_IsChannelUsable(channel)) (void)call_ReselectDone(3, channel);
  } else if (mode == 0) {
    call_DataPathChannel(channel, call ? 0 : 1);
    const uint16_t top = call_GetTopActivityChannel();
    if (call_IsHeldChannel(top) != 0) call_FeatureHeldChannel(top);
  }
  if (g.hook != nullptr) g.hook();
  if (g.activatedOnce == 0) {
    g.activatedOnce = 1;
    call_OnFirstActivation();
  }
  if (call) (void)call_RequestActivityClose(kCloseCallActive);
}

// ---- F, G: preemption and suspension --------------------------------------------------

namespace {

void PreemptBelow(uint32_t h) {
  for (uint32_t steps = 0; steps < CALL_SESSIONS && call_IsSessionValid(h); ++steps, h = call_GetNextSession(h)) {
    switch (call_GetSessionState(h)) {
      case CALL_SESS_WAITING:
        continue;
      case CALL_SESS_REQUESTING:
        call_SetSessionState(h, CALL_SESS_ABANDONED);
        call_ClearAttempts(h);
        return;
      case CALL_SESS_ACKED:
      case CALL_SESS_ACTIVE:
      case CALL_SESS_FAILED:
        return call_SessionSuspend(h);
      case CALL_SESS_SUSPENDED:
        // Only the session whose hand-over completes still owns the radio; a
        // session suspended earlier gave it up then, and the head starts.
        if (call_GetOwnerSession() == h) return Suspended(h);
        return call_StartHeadSession();
      case CALL_SESS_RELEASING:
        return call_StartHeadSession();
      default:
        return;
    }
  }
}

}  // namespace

void call_PreemptBelow(uint32_t h) { g_entries->preemptBelow(h); }

void call_SessionSuspend(uint32_t h) {
  call_SetSessionState(h, CALL_SESS_SUSPENDING);
  call_MarkSuspended(h);
  const uint16_t head_channel = call_GetHeadChannel();
  if (call_GetSessionMode(h) == 1) {
    if (call_IsChannelUsable(call_GetSessionChannel(h))) {
      SubmitChange(kChangeTrunked, SuspendSwitchDone, 0, head_channel);
    } else {
      SendCpEvent(CALL_CP_SUSPEND_UNUSABLE);
    }
    return;
  }
  if (trk_IsNetworkChangeNeeded(kChangeSelect, head_channel, 0)) {
    SubmitChange(kChangeSelect, SuspendSwitchDone, 0, head_channel);
    return;
  }
  call_OnSuspendDone(h);
}

void call_OnSuspendDone(uint32_t h) {
  const uint32_t state = call_GetSessionState(h);
  if (state != CALL_SESS_SUSPENDING) {
    log_Error(CALL_LOG_SESS_SUSPENDED, HAL_HERE(), state, h);
    return;
  }
  Suspended(h);
}

// ---- H: end with a reason, and the supervision -----------------------------------------

void call_SessionEnd(uint32_t h, uint32_t reason) {
  call_SetSessionState(h, CALL_SESS_FAILED);
  if (reason == kReasonRetry && call_IsSessionValid(h) && !call_AttemptsExceeded(h)) return;
  const SessionOps* ops = call_GetSessionOps(h);
  const auto ended = ops != nullptr ? ops->ended : nullptr;
  const uint32_t node = call_GetSessionNode(h);
  const uint32_t port = call_GetSessionPort(h);
  const bool lone = h == call_GetHeadSession() && call_GetNextSession(h) == kNone;
  if (lone) {
    if (reason == kReasonRefused) {
      call_SetOwnerSession(kNone);
    } else {
      if (call_GetOwnerSession() == h) call_SetOwnerSession(kNone);
      (void)call_RestoreSavedSelection();
      call_ClearSelectionBusy();
      if (ended != nullptr) ended(h, reason, node, port);
    }
  } else {
    if (call_GetOwnerSession() == h) call_SetOwnerSession(kNone);
    (void)call_RemoveSession(h);
    call_StartHeadSession();
    if (ended != nullptr) ended(h, reason, node, port);
  }
  (void)call_RequestActivityClose(kCloseSessionEnded);
}

void call_OnRegistrationOutcome(uint32_t outcome, uint32_t) {
  if (!Supervised()) return;
  const uint32_t h = g.sup.session;
  if (outcome == 0 && !trk_PendingRegistration()) {
    SupervisionStop();
    call_SessionActivate(h);
    (void)call_ReselectDone(kReselectSame, call_GetSessionChannel(h));
  } else if (outcome == 2) {
    SupervisionStop();
    call_SessionEnd(h, kReasonTimeout);
  }
}

// ---- I, J, N: stop, release, ended ---------------------------------------------------

namespace {

void SessionStop(uint32_t h) {
  switch (call_GetSessionState(h)) {
    case CALL_SESS_WAITING:
    case CALL_SESS_ACKED:
      return call_SessionEnded(h);
    case CALL_SESS_REQUESTING:
    case CALL_SESS_ABANDONED:
      return call_SetSessionState(h, CALL_SESS_STOPPING);
    case CALL_SESS_ACTIVE:
    case CALL_SESS_SUSPENDING:
    case CALL_SESS_SUSPENDED:
    case CALL_SESS_FAILED:
      return call_SessionRelease(h);
    default:
      return;
  }
}

}  // namespace

void call_SessionStop(uint32_t h) { g_entries->stop(h); }

void call_SessionRelease(uint32_t h) {
  call_SetSessionState(h, CALL_SESS_RELEASING);
  uint32_t base = call_GetHeadSession();
  for (uint32_t steps = 0; steps < CALL_SESSIONS && call_IsSessionValid(base) && !call_IsCallSession(base); ++steps)
    base = call_GetNextSession(base);
  uint16_t entry = 0;
  uint8_t flag = 0;
  if (call_IsSessionValid(base)) {
    const uint16_t channel = call_GetSessionChannel(base);
    if (call_GetSessionMode(base) == 1) {
      const bool usable = call_IsChannelUsable(channel);
      entry = usable ? TrunkedMember(channel, call_GetSessionMember(base)) : call_GetSessionMember(base);
      flag = usable ? 0 : 1;
    } else {
      entry = EntryOf(channel);
    }
  }
  const uint16_t channel = call_GetSessionChannel(h);
  const uint32_t mode = call_GetSessionMode(h);
  const auto switch_back = [h](uint8_t force, uint16_t to) {
    call_SetReleasingSession(h);
    SubmitChange(kChangeSelect, ReleaseSwitchDone, force, to);
  };
  if (mode == 1 && ((call_IsListKind0(h) && !call_IsChannelUsable(channel)) || call_IsListKind1(h)))
    return switch_back(flag, entry);
  if (call_GetOwnerSession() == h) call_SetOwnerSession(kNone);
  if (call_IsCallSession(h)) return switch_back(flag, entry);
  if (call_IsChannelBusy() || channel == kNoChannel || mode != 0 ||
      !trk_IsNetworkChangeNeeded(kChangeSelect, entry, 0))
    return call_OnSessionReleased(h);
  switch_back(0, entry);
}

void call_OnSessionReleased(uint32_t h) {
  const uint32_t state = call_GetSessionState(h);
  if (state != CALL_SESS_RELEASING) {
    log_Error(CALL_LOG_SESS_RELEASED, HAL_HERE(), state, h);
    return;
  }
  call_SessionEnded(h);
}

void call_SessionEnded(uint32_t h) {
  if (call_GetOwnerSession() == h) call_SetOwnerSession(kNone);
  if (call_GetReleasingSession() == h) call_SetReleasingSession(kNone);
  if (g.sup.session == h) SupervisionStop();
  call_SetSessionState(h, CALL_SESS_ENDED);
  // call_SessionGone completes a pending close naming h, or tells the
  // requester it was superseded; either way it removes h and starts the head.
  call_ClearSelectionBusy();
  call_SessionGone(h);
}

// ---- K, L: reselection -------------------------------------------------------------

namespace {

uint32_t ReselectChannel(uint16_t channel, CallReselectDoneFn done, uint8_t acceptUnusable) {
  if (!cfg_IsValidChannelIndex(channel, nullptr)) channel = kNoChannel;
  if (call_IsSelectionBusy()) return kReselectRefused;
  // An empty table (the power-up request refused, or nothing opened) is met
  // by outside requests: a refusal, never a stop.
  if (!call_HasHeadSession()) {
    log_Error(CALL_LOG_SESS_EMPTY_RESELECT, HAL_HERE(), channel, 0);
    return kReselectRefused;
  }
  const uint32_t h = call_GetHeadSession();
  if (call_GetSessionChannel(h) == kNoChannel || g.reselect.pending) return kReselectRefused;
  const bool busy = call_IsChannelBusy();
  const bool trunked = call_GetSessionMode(h) == 1;
  const uint32_t state = call_GetSessionState(h);
  switch (state) {
    case CALL_SESS_STOPPING:
    case CALL_SESS_ABANDONED:
    case CALL_SESS_SUSPENDING:
    case CALL_SESS_RELEASING:
    case CALL_SESS_ENDED:
    case CALL_SESS_FAILED:
      if (busy) return kReselectRefused;
      RecordReselect(done, channel, acceptUnusable);
      return kReselectLater;
    case CALL_SESS_WAITING:
    case CALL_SESS_REQUESTING:
    case CALL_SESS_SUSPENDED:
      if (busy) return kReselectRefused;
      RecordReselect(done, channel, acceptUnusable);
      if (trunked) cp_ScanCallRequestPost(channel);
      return kReselectLater;
    case CALL_SESS_ACTIVE:
      // A byte of the conventional scan's state, read on the PERS task.
      if (busy && cp_ConvScanCallHoldGet() == 0) {
        RecordReselect(done, channel, acceptUnusable);
        return kReselectLater;
      }
      if (!busy && trunked) {
        RecordReselect(done, channel, acceptUnusable);
        cp_ScanCallRequestPost(channel);
        return kReselectLater;
      }
      if (channel == kNoChannel) return kReselectSame;
      return call_GetSessionChannel(h) != channel ? kReselectOther : kReselectSame;
    default:
      SYS_FATAL(state, h);
  }
}

}  // namespace

uint32_t call_ReselectChannel(uint16_t channel, CallReselectDoneFn done, uint8_t acceptUnusable) {
  return g_entries->reselectChannel(channel, done, acceptUnusable);
}

uint32_t call_ReselectDone(uint32_t result, uint16_t channel) {
  if (!g.reselect.pending) return 1;
  if (result == kReselectUnusable && g.reselect.acceptUnusable == 0) return 0;
  const Reselect r = g.reselect;
  g.reselect = {};
  const bool same = channel == r.channel || r.channel == kNoChannel;
  if (r.done != nullptr) r.done(same ? result : kReselectOther);
  return 0;
}

namespace {

uint32_t RequestReselect(CallReselectResultFn result) { return call_ReselectChannel(kNoChannel, result, 1); }

// The code is the caller's reason; the machine acts the same on each.
void NotifySelectionUnusable(uint32_t) {
  if (call_ReselectDone(kReselectUnusable, kNoChannel) == 0) return;
  if (call_GetHeadMode() != 1 || call_IsChannelUsable(call_GetHeadChannel())) return;
  alignas(8) uint8_t m[8];
  Head(m, sizeof m, CALL_CP_SELECTION_UNUSABLE);
  SendCp(m, sizeof m);
}

}  // namespace

uint32_t call_RequestReselect(CallReselectResultFn result) { return g_entries->requestReselect(result); }

void call_NotifySelectionUnusable(uint32_t code) { g_entries->notifyUnusable(code); }

// ---- E: trunked entry selection ------------------------------------------------------

void call_SelectTrunkedEntry(uint16_t channel, uint16_t member) {
  const uint8_t flagged = ListFlag(channel);
  const bool usable = call_IsChannelUsable(channel);
  if (!usable && call_ObjectsStateWord() == 3) call_ObjectsTellState(0);
  if (flagged == 0 && call_ObjectsFirstSlotFree()) {
    if (!usable) return SendEntrySelection(CALL_CP_ENTRY_UNFLAGGED, channel, member);
    call_SetSelectedAddressIndex(member);
    return pers_NetScanSelectEntry(channel, member, 1);
  }
  if (usable) {
    call_SetSelectedAddressIndex(member);
    return pers_NetScanSelectEntry(channel, member, 0);
  }
  SendEntrySelection(CALL_CP_ENTRY_FLAGGED, channel, member);
  if (g.reselect.pending) cp_ScanCallRequestPost(g.reselect.channel);
}

// ---- Other entries ---------------------------------------------------------------------

void call_RetryBaseSession() {
  if (!call_HasHeadSession()) return;
  const uint32_t h = call_GetHeadSession();
  if (call_GetNextSession(h) != kNone || !call_IsCallSession(h) || call_GetRequestedSession() != h ||
      call_GetSessionState(h) != CALL_SESS_FAILED)
    return;
  call_StartHeadSession();
}

void call_OnAddressGranted(uint16_t) {
  const uint32_t h = call_GetRequestedSession();
  if (call_GetSessionMode(h) == 2 && call_GetSessionState(h) == CALL_SESS_REQUESTING && g.retry != 0)
    call_OnChannelGranted();
}

void call_SetActivationHook(void (*hook)()) { g.hook = hook; }

void call_SessionCallStart(uint32_t h, uint32_t node, uint32_t port, uint8_t resumed) {
  CallStart(h, node, port, resumed, resumed);
}

void call_PositionCallStart(uint32_t h, uint32_t node, uint32_t port) { CallStart(h, node, port, 0, 1); }

// ---- PERS messages ---------------------------------------------------------------------

void call_OnEvent0C10() { call_OnChannelChangeDone(); }

void call_OnEvent0C12(TaskMessage* m) {
  if (!pers_MessageHas(m, 12)) return;  // logged there
  const uint32_t outcome = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 8);
  EndRequested(outcome == 0 ? kReasonRetry : outcome == 1 ? kReasonRefused : kReasonTimeout);
}

void call_OnEvent0C18(uint16_t, uint32_t reason) { EndRequested(reason); }

void call_OnEvent0C19(uint16_t) {
  call_ClearSelectionHeld();
  const uint32_t h = call_GetSelectionHandle();
  if (call_IsSessionValid(h)) {
    call_OnSessionReleased(h);
  } else {
    log_Error(CALL_LOG_SESS_NO_RELEASE, HAL_HERE(), h, 0);
  }
  call_ObjectsTrunkedEnded();
}

void call_OnEvent0C1A() {
  const uint32_t h = call_GetSelectionHandle();
  if (!call_IsSessionValid(h)) {
    log_Error(CALL_LOG_SESS_NO_SUSPEND, HAL_HERE(), h, 0);
    return;
  }
  call_OnSuspendDone(h);
}

void call_OnEvent0C1B(uint16_t) { call_OnChannelGranted(); }

// ---- Test support ------------------------------------------------------------------------

void call_SessionMachineReset() { g = {}; }

void call_SessionMachineTestReset() {
  call_SessionMachineReset();
  g_entries = &kOwnEntries;
  g_posts = &kOwnPosts;
}

const CallCpPosts* call_SessionCpPostsOwn() { return &kOwnPosts; }

const CallCpPosts* call_SessionCpPostsTestSet(const CallCpPosts* posts) {
  const CallCpPosts* before = g_posts;
  g_posts = posts != nullptr ? posts : &kOwnPosts;
  return before;
}

const CallSessionEntries* call_SessionEntriesOwn() { return &kOwnEntries; }

const CallSessionEntries* call_SessionEntriesTestSet(const CallSessionEntries* entries) {
  const CallSessionEntries* before = g_entries;
  g_entries = entries != nullptr ? entries : &kOwnEntries;
  return before;
}
