#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/trk_admission.h"
#include "trunking/group_crypto_state.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "cp/network/tx_permission.h"
#include "cp/scan/scan_router.h"
#include "keymgmt/kmm_key_refs.h"
#include "p25/diag/link_log.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/codeplug_db.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_quality.h"
#include "trunking/scan_queries.h"
#include "trunking/trk_site.h"
#include "trunking/operation_state.h"

namespace {

constexpr uint32_t kTrunked = 3;
constexpr uint32_t kSwitchable = 6;
constexpr uint16_t kNone16 = 0xFFFF;
constexpr uint16_t kClearSlot = 0x80;  // the call's key slot when it is clear
constexpr uint32_t kRetryOrder = 1;    // the retry listener runs after the order-0 listeners
constexpr uint32_t kSecureAudioOn = 2;
constexpr uint32_t kFieldUnmuteMode = 0x1C814;
constexpr uint32_t kFieldSecureOnly = 0x11500;

// Call start services that never wait for the channel.
constexpr uint32_t kServiceNoWait[] = {6, 11, 15};

struct ChannelKey {
  uint8_t valid;
  uint8_t requested;
  uint16_t channel;
  uint8_t flag;
  uint8_t key_check;
  uint16_t key_ref;
};

struct Listener {
  TrkChannelListenerFn fn;
  uint32_t order;
};

struct State {
  uint8_t carrier;
  uint8_t unmute_granted;
  uint16_t scan_group;
  uint8_t secure_flag;
  ChannelKey key;
  TrkPairFn pair_a[2];
  TrkPairFn pair_b[2];
  Listener listeners[TRK_CHANNEL_LISTENERS];
  uint8_t retry_pending;  // the retry timer re-ran the check: its answer is 4
  uint8_t waiting;        // a trunked start waits for its retry
  SwTimer* retry_timer;   // created on first wait; sends CP event 0x1072
  uint32_t data_mode;
};
State g = [] {
  State s{};
  s.carrier = TRK_CARRIER_UNKNOWN;
  for (Listener& l : s.listeners) l.order = kRetryOrder;
  return s;
}();

const RadioSharedState& S() { return *cp_SharedStateGet(); }
bool Trunked() { return S().NetworkType == kTrunked; }

template <class T>
void PostToCp(DeferredFn fn, const T& value) {
  void* a = sys_PostCall(TASK_CP, fn, sizeof value);
  std::memcpy(a, &value, sizeof value);
  sys_PostCommit(TASK_CP);
}

// The talkgroup selection (PERS task) answers with trk_PostChannelKeyRecord.
void PostToPersChannelKeyQuery(uint16_t channel) {
  void* a = sys_PostCall(TASK_PERS, [](void* args) { trk_AnswerChannelKeyQuery(static_cast<uint16_t*>(args)); },
                         sizeof channel);
  std::memcpy(a, &channel, sizeof channel);
  sys_PostCommit(TASK_PERS);
}

/// Call-back pairs ///

void PairAdd(TrkPairFn (&pair)[2], TrkPairFn fn, uint32_t which) {
  if (pair[0] == fn || pair[1] == fn) return;
  if (pair[0] == nullptr) {
    pair[0] = fn;
  } else if (pair[1] == nullptr) {
    pair[1] = fn;
  } else {
    SYS_FATAL(TRK_FATAL_PAIR_FULL, which);
  }
}

void PairRemove(TrkPairFn (&pair)[2], TrkPairFn fn) {
  for (TrkPairFn& p : pair) {
    if (p == fn) p = nullptr;
  }
}

// The first slot's result goes to the second slot's function. Both are read
// before either runs: a retry removes itself while the pair runs.
void PairRun(const TrkPairFn (&pair)[2]) {
  const TrkPairFn first = pair[0];
  const TrkPairFn second = pair[1];
  const uint32_t result = first != nullptr ? first(0) : 0;
  if (second != nullptr) second(result);
}

/// Retries ///

enum RetryKind : uint32_t { kRetryListener, kRetryPairA, kRetryPairB };

void RetryListener(const TrkChannelReport*, uint32_t);
uint32_t RetryPairA(uint32_t previous);
uint32_t RetryPairB(uint32_t previous);

void RemoveRetries() {
  trk_RemoveChannelListener(RetryListener);
  PairRemove(g.pair_a, RetryPairA);
  PairRemove(g.pair_b, RetryPairB);
}

// Every retry re-runs call processing's pending call start once.
void Retry() {
  RemoveRetries();
  cp_TxPermissionRetry();
}

void RetryListener(const TrkChannelReport*, uint32_t) { Retry(); }
uint32_t RetryPairA(uint32_t previous) {
  Retry();
  return previous;
}
uint32_t RetryPairB(uint32_t previous) {
  Retry();
  return previous;
}

uint32_t Wait(const CallStartRequest& r, RetryKind kind) {
  if (r.no_wait != 0) return TRK_CALL_START_WAIT;
  switch (kind) {
    case kRetryListener:
      trk_AddChannelListener(RetryListener, kRetryOrder);
      break;
    case kRetryPairA:
      trk_AddPairA(RetryPairA);
      break;
    case kRetryPairB:
      trk_AddPairB(RetryPairB);
      break;
  }
  return TRK_CALL_START_WAIT;
}

// The trunked start's wait: the retry, and the 1000 ms timer unless it runs.
// A request without retry gets no timer either: its expiry would find
// nothing to re-run and leave the refusal of the next request pending.
uint32_t TrunkedWait(const CallStartRequest& r, RetryKind kind) {
  if (r.no_wait != 0) return TRK_CALL_START_WAIT;
  (void)Wait(r, kind);
  g.waiting = 1;
  if (g.retry_timer == nullptr) g.retry_timer = sys_TimerCreateEvent(TRK_MSG_RETRY_CALL_START, TASK_CP);
  if (!sys_TimerActive(g.retry_timer)) sys_TimerStart(g.retry_timer, TRK_RETRY_CALL_START_MS);
  return TRK_CALL_START_WAIT;
}

uint32_t TrunkedAnswer(uint32_t answer) {
  g.retry_pending = 0;
  g.waiting = 0;
  sys_TimerStopIfActive(g.retry_timer);
  return answer;
}

/// Admission steps ///

bool IsServiceNoWait(uint32_t service) {
  for (uint32_t s : kServiceNoWait) {
    if (s == service) return true;
  }
  return false;
}

bool NoCurrentChannel() { return S().CallNac == kNone16; }

bool ExclusiveOverride() {
  const uint32_t e = cp_ExclusiveRequestGet();
  return e == 2 || e == 3;
}

// Steps 2-8 of the receive admission; true when the call may be heard.
// `granted` is cleared for the third kind's shared-channel answer.
bool ReceiveSteps(bool* granted) {
  const RadioSharedState& s = S();
  *granted = true;
  if (s.LinkFlag == 0) return false;
  if (s.NetworkType == kSwitchable && s.TrunkWord4 == 1) return false;
  if (s.NetWord2 == 2) return true;
  if (!trk_IsOnTrunkedOrSpecialChannel() || trk_IsCallUndecodable() != 0) return false;
  if (s.NetWord2 == 1) return true;
  if (s.SecureOnly != 0 && s.SecureOverride == 0) return false;
  switch (s.CallType) {
    case 0:
    case 3:
      return false;
    case 1:
      if (s.NetworkType == kTrunked) {
        if (s.RxSourceUnit == trk_GetOwnAddress()) return false;
        if (g.scan_group != 0 && s.RxTalkgroup == g.scan_group) return true;
      }
      if (s.RxTalkgroup == s.TxTalkgroup || s.RxTalkgroup == kNone16) return true;
      break;
    default:
      break;
  }
  if (s.CallType == 2) return trk_IsCallToMe();
  if (s.CallType != 8) return false;
  if (!trk_IsOnSharedTrafficChannel() || trk_IsCallToMe()) return true;
  *granted = false;
  return true;
}

void ActivityEnded() {
  trk_SetCarrierIndicator(TRK_CARRIER_UNKNOWN);
  if (Trunked()) {
    const uint32_t hunt = trk_GetHuntState();
    if (hunt != 3 && hunt != 4) trk_ControlMessageLost();
    if (trk_GetCchType() == 2 && hunt == 4 && !cp_IsChannelModeBusy()) {
      if (g.unmute_granted == 0) trk_SetHuntState(2);
      g.unmute_granted = 0;
    }
  }
  cp_SharedStateModify()->LinkFlag = 0;
  // The P25 link holds the receive path while a call lasts; its end lets go.
  if (S().ChannelKind == 2) path_Request(PATH_LINK_HOLD_OFF);
  trk_CounterSessionReset();
}

}  // namespace

/// Posting wrappers ///

void trk_PostScanGroup(uint16_t group) {
  PostToCp([](void* a) { std::memcpy(&g.scan_group, a, sizeof g.scan_group); }, group);
}

void trk_PostTalkgroupInfo(uint16_t kind, const TrkSuid& suid, uint32_t unit, uint16_t group) {
  struct Info {
    uint16_t kind;
    TrkSuid suid;
    uint32_t unit;
    uint16_t group;
  };
  PostToCp(
      [](void* a) {
        Info i;
        std::memcpy(&i, a, sizeof i);
        RadioSharedState* s = cp_SharedStateModify();
        s->TxCallType = i.kind;
        s->SuidUnit = i.suid.unit;
        s->SuidSystem = i.suid.system_id;
        s->SuidWacn = i.suid.wacn;
        s->TxTargetUnit = i.unit;
        s->TxTalkgroup = i.group;
      },
      Info{kind, suid, unit, group});
}

void trk_PostSecureOverride(uint8_t on) {
  PostToCp([](void* a) { cp_SharedStateModify()->SecureOverride = *static_cast<uint8_t*>(a); }, on);
}

void trk_PostChannelKeyRecord(const uint8_t* record) {
  uint8_t copy[TRK_CHANNEL_KEY_RECORD_SIZE];
  std::memcpy(copy, record, sizeof copy);
  PostToCp(
      [](void* a) {
        // Only an answer to an outstanding request is kept.
        if (g.key.requested == 0) return;
        const uint8_t* b = static_cast<const uint8_t*>(a);
        g.key.channel = sys_GetBe16(b + 2);
        g.key.flag = b[4];
        g.key.key_check = b[5];
        g.key.key_ref = sys_GetBe16(b + 6);
        g.key.valid = 1;
        g.key.requested = 0;
      },
      copy);
}

/// Channel key record ///

void trk_ChannelKeyReset(uint16_t channel) {
  g.key = ChannelKey{};
  g.key.channel = channel;
}

void trk_ChannelKeyRequest() {
  if (g.key.valid != 0 || g.key.requested != 0) return;
  g.key.requested = 1;
  PostToPersChannelKeyQuery(g.key.channel);
}

/// Addresses and admission ///

uint32_t trk_GetOwnAddress() {
  if (Trunked() && trk_IsRegistered()) return S().OwnUnitId;
  return trk_ConfigGetOwnUnitId();
}

bool trk_IsCallToMe() {
  const uint32_t target = S().RxTargetUnit;
  return target != 0 && target == trk_GetOwnAddress();
}

bool trk_IsOnTrunkedOrSpecialChannel() {
  const RadioSharedState& s = S();
  if (s.NetworkType == kTrunked) return true;
  const uint16_t required = s.NacOverride != kNone16 ? s.NacOverride : s.RxNac;
  return s.CallNac == required || s.NacOverride == TRK_NAC_ANY || s.NacOverride == TRK_NAC_ANY_UNMUTE;
}

uint8_t trk_IsCallUndecodable() {
  const RadioSharedState& s = S();
  if (s.RxAlgorithmId == kClearSlot) return 0;
  if (s.RxKeyId == kNone16) return g.secure_flag == 0 ? 1 : 0;
  return s.RxDecodable == 0 ? 1 : 0;
}

uint8_t trk_IsReceiveAllowed() {
  if (Trunked() && !trk_IsOperationSearching()) {
    if (trk_GetHuntState() != 4 || !trk_IsRegistered() || trk_GetAffiliationGroup() == 0 || !trk_SiteIsKnown()) {
      return 0;
    }
  }
  bool granted = false;
  if (!ReceiveSteps(&granted)) return 0;
  if (!granted) return 1;
  g.unmute_granted = 1;
  return S().LinkFlag;
}

uint8_t trk_IsReceiveAllowedOrGroup() {
  const uint8_t allowed = trk_IsReceiveAllowed();
  if (allowed != 0) return allowed;
  // A group call of the scan-selected group on the control channel.
  const RadioSharedState& s = S();
  if (Trunked() && trk_GetHuntState() == 2 && g.scan_group != 0 && s.CallType == 1 && s.RxTalkgroup == g.scan_group) {
    return s.LinkFlag;
  }
  return 0;
}

uint8_t trk_IsReceiveAllowedTrunked() { return Trunked() ? trk_IsReceiveAllowed() : 1; }

uint8_t trk_AlwaysAllowed() { return 1; }

uint32_t trk_CheckTransmitAllowed() {
  const RadioSharedState& s = S();
  if (s.LinkMode != 2 || s.LinkFlag == 0) return 0;
  if (s.NetWord2 == 2 || ExclusiveOverride()) return 1;
  if (NoCurrentChannel()) return 0;
  if (!trk_IsOnTrunkedOrSpecialChannel()) return 2;
  if (!(s.NetWord2 == 1 || (s.NetWord2 == 0 && s.CallType != 0))) return 0;
  if (g.secure_flag == 0 && s.RxAlgorithmId == kNone16) return 0;
  if (cp_ScanModeGet() != 0 && s.RxAlgorithmId != kClearSlot) {
    if (g.key.valid == 0) return 0;
    uint32_t found = 0;
    if (!kmm_KeyRefFindByAlgKey(&found, static_cast<uint8_t>(s.RxAlgorithmId), s.RxKeyId, KEY_TYPE_TRAFFIC,
                                KEYSET_STATE_ANY)) return 2;
    if (g.key.key_check != 0 && found != g.key.key_ref) return 2;
  }
  return trk_IsReceiveAllowed() != 0 ? 1 : 2;
}

uint32_t trk_GetLinkState() {
  const RadioSharedState& s = S();
  switch (s.LinkMode) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      if (s.NetworkType == kTrunked) return 1;
      return g.carrier == 0 ? 2 : 1;
    case 3:
      return cp_SignalMonitorValueGet();
    default:
      SYS_FATAL(TRK_FATAL_LINK_MODE, s.LinkMode);
  }
}

bool trk_IsLinkModeActive() {
  const uint32_t mode = S().LinkMode;
  return mode == 1 || mode == 2;
}

/// Shared-state writers ///

void trk_SetCarrierIndicator(uint8_t value) {
  if (cp_IsChannelModeBusy()) return;
  g.carrier = value;
  p25_LogRxStatus(P25_LOG_RS, value);
}

uint8_t trk_GetCarrierIndicator() { return g.carrier; }

void trk_SetUnmuteMode(uint16_t talkgroup) {
  RadioSharedState* s = cp_SharedStateModify();
  if (s->NetworkType != kTrunked && talkgroup != 0) {
    const uint16_t network = trk_GetConfigNetworkIndex();
    const uint32_t unmute = db_ReadField(nullptr, kFieldUnmuteMode, network, 0, 16, false, false);
    const uint32_t secure_only = unmute == 0 ? db_ReadField(nullptr, kFieldSecureOnly, network, 0, 1, false, false) : 0;
    s->NetWord2 = unmute;
    if (unmute == 0) s->SecureOnly = static_cast<uint8_t>(secure_only);
  }
  if (s->RxNac == 0) s->NetWord2 = 0;
}

void trk_SetSecureAudioPath(uint8_t flag, uint8_t tx) {
  const RadioSharedState& s = S();
  const bool digital_network = s.NetworkType == 0 || s.NetworkType == kSwitchable ||
                               (s.NetworkType == 2 && s.DigitalActive == 1);
  const bool on = digital_network && (flag != 0 || tx != 0) && s.ChannelKind == 2;
  dsp_Cmd124(on ? kSecureAudioOn : 0);
}

void trk_SetTransmitHold(uint8_t on) { cp_SharedStateModify()->TxHold = on; }
void trk_SetSecureFlag(uint8_t value) { g.secure_flag = value; }
void trk_ClearSecureFlag() { g.secure_flag = 0; }

/// Call-back pairs ///

void trk_AddPairA(TrkPairFn fn) { PairAdd(g.pair_a, fn, 0); }
void trk_RemovePairA(TrkPairFn fn) { PairRemove(g.pair_a, fn); }
void trk_RunPairA() { PairRun(g.pair_a); }
void trk_AddPairB(TrkPairFn fn) { PairAdd(g.pair_b, fn, 1); }
void trk_RemovePairB(TrkPairFn fn) { PairRemove(g.pair_b, fn); }
void trk_RunPairB() { PairRun(g.pair_b); }
void trk_ClearPairs() {
  for (TrkPairFn& fn : g.pair_a) fn = nullptr;
  for (TrkPairFn& fn : g.pair_b) fn = nullptr;
}

/// Link listeners ///

void trk_AddChannelListener(TrkChannelListenerFn fn, uint32_t order) {
  for (const Listener& l : g.listeners) {
    if (l.fn == fn) return;
  }
  for (Listener& l : g.listeners) {
    if (l.fn != nullptr) continue;
    l = {fn, order};
    return;
  }
  SYS_FATAL(TRK_FATAL_LISTENERS_FULL, 0);
}

void trk_RemoveChannelListener(TrkChannelListenerFn fn) {
  for (Listener& l : g.listeners) {
    if (l.fn == fn) l.fn = nullptr;
  }
}

// The table is read live: a listener may remove itself, or others, while it
// runs (a retry does). A retry that adds itself again takes its own freed
// entry or an earlier one, so a walk never calls it twice.
void trk_ChannelListenersCall(const TrkChannelReport* report) {
  for (uint32_t pass = 0; pass < 2; ++pass) {
    for (const Listener& l : g.listeners) {
      const TrkChannelListenerFn fn = l.fn;
      if (fn == nullptr || (l.order == 0) != (pass == 0)) continue;
      fn(report, l.order);
    }
  }
}

uint32_t trk_ChannelListenerCount() {
  uint32_t n = 0;
  for (const Listener& l : g.listeners) n += l.fn != nullptr ? 1 : 0;
  return n;
}

void trk_OnLinkModeChange(uint32_t, uint32_t code) {
  p25_LogChannelType(code);
  const uint32_t mode = S().LinkMode;
  switch (mode) {
    case 0:
      ActivityEnded();
      break;
    case 1:
      if (S().ChannelKind != 1) {
        trk_SetCarrierIndicator(TRK_CARRIER_UNKNOWN);
        cp_SignalMonitorDetect(1, 1);
      }
      break;
    case 2:
      cp_SignalMonitorDetect(1, 1);
      break;
    case 3:
      ActivityEnded();
      cp_SignalMonitorDetect(1, 0);
      break;
    default:
      SYS_FATAL(TRK_FATAL_LINK_MODE, mode);
  }
  const TrkChannelReport report{mode, code};
  trk_ChannelListenersCall(&report);
}

/// Call start admission ///

uint32_t trk_CheckCallStart(CallStartRequest r) {
  const RadioSharedState& s = S();
  if (r.tag == 0 && g.data_mode == 1) return 3;
  if (s.ChannelKind == 1) return cp_ConvBusyCheck(r);
  if (s.ChannelKind != 2) {
    if (s.LinkMode != 3 || cp_SignalMonitorValueGet() != 2) {
      if (r.await_reading == 0 && !(r.check_enabled != 0 && r.kind != 0)) return 0;
      return Wait(r, kRetryPairA);
    }
    if (s.DigitalActive == 0) return cp_ConvBusyCheck(r);
  }
  return trk_CheckCallStartState(r);
}

uint32_t trk_CheckCallStartState(CallStartRequest r) {
  const RadioSharedState& s = S();
  const uint32_t state = trk_GetLinkState();
  if (r.await_reading != 0 && state == 0) return Wait(r, kRetryListener);
  if (r.check_enabled == 0 || IsServiceNoWait(r.tag)) return 0;
  const bool link_active = trk_IsLinkModeActive();
  if (state == 1) {
    switch (r.kind) {
      case 1:
        return 1;
      case 3:
        if (!link_active) return 0;
        if (NoCurrentChannel()) return Wait(r, kRetryPairB);
        return trk_IsOnTrunkedOrSpecialChannel() ? 3 : 0;
      case 2:
        if (!link_active) return 2;
        if (ExclusiveOverride() || s.NetWord2 == 2) return 0;
        if (NoCurrentChannel()) return Wait(r, kRetryPairB);
        return trk_IsOnTrunkedOrSpecialChannel() && !path_IsOff() ? 0 : 2;
      default:
        return 0;
    }
  }
  if (state == 2) return 0;
  return Wait(r, kRetryListener);
}

uint32_t trk_CheckTrunkedStart(CallStartRequest r) {
  const RadioSharedState& s = S();
  if (g.retry_pending != 0) return TrunkedAnswer(4);
  const uint32_t hunt = trk_GetHuntState();
  const uint32_t mode = s.LinkMode;
  if (trk_GetCchType() == 2) {
    if (hunt == 4) return TrunkedAnswer(s.LinkFlag);
    if (s.LinkFlag != 0 && Trunked()) return TrunkedAnswer(4);
    if (mode == 0 || mode == 3) return TrunkedAnswer(0);
    return TrunkedWait(r, kRetryListener);
  }
  if (mode > 3) SYS_FATAL(TRK_FATAL_LINK_MODE, mode);
  const uint32_t monitor = cp_SignalMonitorValueGet();
  if ((mode == 0 || (mode == 3 && monitor != 1 && monitor != 2)) && hunt != 4) {
    return TrunkedWait(r, kRetryListener);
  }
  if (Trunked() && hunt == 2) {
    if (mode <= 1) return TrunkedWait(r, kRetryListener);
    return TrunkedAnswer(mode == 2 ? 0 : 4);
  }
  if (!Trunked() || hunt == 4) return TrunkedAnswer(0);
  if (trk_IsOnSharedTrafficChannel()) return TrunkedAnswer(0);
  if (mode <= 1) return TrunkedWait(r, kRetryListener);
  if (mode == 2) return TrunkedWait(r, kRetryPairA);
  return TrunkedAnswer(4);
}

void trk_CancelCallStartRetry() {
  RemoveRetries();
  g.waiting = 0;
  sys_TimerStopIfActive(g.retry_timer);
}

void trk_CallStartRetryInit() {
  RemoveRetries();
  g.waiting = 0;
  g.retry_pending = 0;
  g.retry_timer = nullptr;
}

// The timer's event can arrive after an answer or a restart of the timer:
// only the expiry of the wait still under way re-runs the check.
void trk_RetryCallStart(TaskMessage*) {
  if (g.waiting == 0 || sys_TimerActive(g.retry_timer)) {
    log_Error(TRK_LOG_RETRY_LATE, HAL_HERE(), g.waiting, 0);
    return;
  }
  g.retry_pending = 1;
  Retry();
}

/// Data channel mode ///

uint32_t trk_GetDataChannelMode() { return g.data_mode; }

void trk_SetDataChannelMode(uint32_t mode) {
  g.data_mode = mode;
  const uint8_t data_channel = mode == 1 || mode == 3 ? 1 : 0;
  path_RequestWithFlag(&data_channel);
}

void trk_AdmissionPowerUp() {
  g = State{};
  g.carrier = TRK_CARRIER_UNKNOWN;
  for (Listener& l : g.listeners) l.order = kRetryOrder;
}

void trk_AdmissionStart() {
  sys_TimerStopIfActive(g.retry_timer);
  SwTimer* timer = g.retry_timer;
  g = State{};
  g.retry_timer = timer;
  g.carrier = TRK_CARRIER_UNKNOWN;
  for (Listener& l : g.listeners) l.order = kRetryOrder;
}

TrkAdmissionView trk_AdmissionView() {
  TrkAdmissionView v{};
  v.carrier = g.carrier;
  v.unmute_granted = g.unmute_granted;
  v.scan_group = g.scan_group;
  v.secure_flag = g.secure_flag;
  v.retry_pending = g.retry_pending;
  v.retry_timer_running = sys_TimerActive(g.retry_timer) ? 1 : 0;
  v.key_valid = g.key.valid;
  v.key_requested = g.key.requested;
  v.key_channel = g.key.channel;
  v.key_check = g.key.key_check;
  v.key_ref = g.key.key_ref;
  for (uint32_t i = 0; i < 2; ++i) {
    v.pair_a[i] = g.pair_a[i] != nullptr ? 1 : 0;
    v.pair_b[i] = g.pair_b[i] != nullptr ? 1 : 0;
  }
  for (uint32_t i = 0; i < TRK_CHANNEL_LISTENERS; ++i) {
    v.orders[i] = g.listeners[i].order;
    v.listener_set[i] = g.listeners[i].fn != nullptr ? 1 : 0;
  }
  return v;
}
