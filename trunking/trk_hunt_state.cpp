#include "trunking/trk_hunt_state.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_signal.h"
#include "trunking/site_events.h"
#include "cp/scan/channel_sweep.h"
#include "p25/diag/link_override.h"
#include "storage/codeplug_db.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"
#include "trunking/roaming_list.h"
#include "trunking/site_choice.h"
#include "trunking/site_evaluation.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_config.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_traffic_clients.h"

namespace {

constexpr uint32_t kSupervisionSecondaryMs = 400;
constexpr uint32_t kSupervisionLearningMs = 5000;
constexpr uint32_t kSupervisionOverrideMs = 10000;
constexpr uint32_t kSupervisionFastMs = 800;
constexpr uint32_t kSupervisionMs = 5000;
constexpr uint32_t kTrafficOverrideMs = 10000;
constexpr uint32_t kReturnTrafficTimeout = 11;  // return reason of an expired traffic timer
constexpr uint8_t kQosTrafficTimeout = 3;  // QoS record reason of an expired traffic timer
constexpr uint32_t kMarkAdjacency = 1;
constexpr uint32_t kEntryFailed = 2;     // a control or secondary state that rejects the site
constexpr uint32_t kEntryRefused = 4;    // a control state that refuses the site
constexpr uint32_t kRatingDemoted = 3;   // the current entry's rating after a quality loss
// The configuration's two traffic channel times (ms), network record fields.
constexpr uint32_t kNetTrafficTime1 = 0x1C824;
constexpr uint32_t kNetTrafficTime2 = 0x1C825;
constexpr uint32_t kLinkSynced = 1;           // link state: a synchronised channel
constexpr uint32_t kNoChannelMode = 5;        // cp_GetActiveChannelMode: none active
// Trunking's channel modes: the P25 link (control channel, single-slot
// traffic) and the Phase 2 link (multi-slot traffic).
constexpr uint32_t kP25LinkMode = 1;
constexpr uint32_t kPhase2LinkMode = 2;

enum Timer : uint32_t { kSupervision = 0, kHold = 1, kTraffic = 2, kTimers = 3 };

struct State {
  uint32_t state;
  uint32_t previous;
  uint32_t changed_ms;
  uint32_t cch_type;
  uint32_t traffic_kind;
  uint16_t hold_ms;
  uint32_t site_report_ms;
  bool site_reported;  // a found report was sent since power-up
  SwTimer* timers[kTimers];
  SwStartCount starts[kTimers];  // a posted expiry carries its count
  TrkHuntListenerFn listeners[TRK_HUNT_LISTENERS];
  uint32_t evaluations;  // for tests
};
State g;

bool Trunked() { return cp_SharedStateGet()->NetworkType == 3; }
bool OverrideMode() { return trk_GetOverrideMode() != 0; }
uint32_t NowMs32() { return static_cast<uint32_t>(sys_NowMs()); }
bool LinkSynced() { return trk_GetLinkState() == kLinkSynced; }

// The current site's entry in the trunked channel table: its control state
// (8 when the table does not hold it) and its secondary state.
uint32_t SiteEntryState() {
  const SiteRecord s = trk_SiteGetCurrent();
  return trk_GetEntryControlStateByKey(s.siteId, s.rfssId, s.systemId, s.wacn);
}
uint32_t SiteEntrySecondaryState() {
  const SiteRecord s = trk_SiteGetCurrent();
  return trk_GetEntrySecondaryStateByKey(s.siteId, s.rfssId, s.systemId, s.wacn);
}

// An entry tune or the measurement list's sweep moves the receiver: a site
// status heard meanwhile is not the control channel's.
bool ReceiverMoving() { return trk_TuningInProgress() || cp_ChannelSweepActive() != 0; }

// A return to the control channel: refused while the link override holds
// the radio on its channel without following grants.
uint32_t ReturnAllowed() { return p25_LinkOverrideIsActive() != 0 && p25_LinkOverrideFollowGrants() == 0 ? 0 : 1; }

// A usable channel table entry other than the current one.
bool HasAlternative() {
  const uint16_t current = trk_CurrentChannelEntry();
  const uint16_t count = trk_ChannelTableCount();
  for (uint16_t i = 0; i < count; ++i)
    if (i != current && trk_IsEntryUsable(i)) return true;
  return false;
}

// Poor service on the current control channel (on 1) or its end (0): the
// quality score of the current entries, and with the roaming parameters'
// demotion the current entry's rating.
void ServiceNotice(uint8_t on) {
  trk_ScorePoorQuality(on);
  if (on != 0 && trk_DemoteOnQualityLoss()) trk_RateEntry(trk_CurrentChannelEntry(), kRatingDemoted);
}

// The control channel's signal value (tenths of a dB, negative): the signal
// monitor's last level; false when it has none.
bool SignalLevel(int16_t* level) {
  int32_t last = 0;
  if (!trk_GetLastLevel(&last)) return false;
  *level = static_cast<int16_t>(-last);
  return true;
}

// The configuration's traffic channel times; a time of 0 starts no timer.
uint32_t TrafficTimeMs(bool second) {
  if (!db_IsInstanceOpen(1)) return 0;
  return db_ReadField(nullptr, second ? kNetTrafficTime2 : kNetTrafficTime1, trk_GetConfigNetworkIndex(), 0, 32, 0, 0);
}

// Another channel mode than trunking's holds the physical channel.
bool OtherModeHolds() {
  const uint32_t mode = cp_GetActiveChannelMode();
  return mode != kNoChannelMode && mode != kP25LinkMode && mode != kPhase2LinkMode;
}

HuntNotice Notice() { return {g.state != TRK_HUNT_UNKNOWN ? 1u : 0u, g.state, g.cch_type, g.traffic_kind}; }

/// Timers ///

void SupervisionExpired(uint32_t starts);
void HoldExpired(uint32_t starts);
void TrafficExpired(uint32_t starts);

using ExpiryFn = void (*)(uint32_t starts);
constexpr ExpiryFn kExpiry[kTimers] = {SupervisionExpired, HoldExpired, TrafficExpired};

template <uint32_t Which>
void Posted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&g.starts[Which], starts)) return;  // stopped or started again since
  kExpiry[Which](starts);
}

void Post(uint32_t which, uint32_t starts) {
  constexpr DeferredFn kPosted[kTimers] = {Posted<kSupervision>, Posted<kHold>, Posted<kTraffic>};
  void* args = sys_PostCall(TASK_CP, kPosted[which], sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

// Timer context: only posts.
template <uint32_t Which>
void Expired() {
  Post(Which, sys_StartCountNow(&g.starts[Which]));
}

constexpr SwTimerFn kExpired[kTimers] = {Expired<kSupervision>, Expired<kHold>, Expired<kTraffic>};

void TimerStart(uint32_t which, uint32_t ms) {
  SwTimer* t = sys_TimerEnsureFn(&g.timers[which], kExpired[which]);
  sys_StartCountBump(&g.starts[which]);
  sys_TimerStart(t, ms);
}

void TimerStop(uint32_t which) {
  sys_StartCountBump(&g.starts[which]);
  sys_TimerStopIfActive(g.timers[which]);
}

bool TimerRunning(uint32_t which) { return sys_TimerActive(g.timers[which]); }

uint32_t SupervisionMs() {
  const uint32_t op = trk_GetTrunkingOperation();
  if (op == TRK_OP_SECONDARY_CONTROL_CHANNEL) return kSupervisionSecondaryMs;
  if (op == TRK_OP_LEARNING) return kSupervisionLearningMs;
  if (OverrideMode()) return kSupervisionOverrideMs;
  if (trk_ChannelCheckActive()) return kSupervisionFastMs;
  return kSupervisionMs;
}

void LoseControlChannel(uint32_t loss) {
  trk_MarkCurrentFrequency(loss);
  trk_SetHuntState(TRK_HUNT_UNKNOWN);
  trk_HuntControlChannelLost();
}

void SupervisionExpired(uint32_t) {
  const uint32_t op = trk_GetTrunkingOperation();
  if (op == TRK_OP_LEARNING) return;
  if (op != TRK_OP_SECONDARY_CONTROL_CHANNEL && op != TRK_OP_LOCKED && LinkSynced()) {
    const uint32_t entry_state = SiteEntryState();
    if (g.state == TRK_HUNT_ON_CONTROL && trk_SiteIsKnown() && entry_state <= 1) {
      TimerStart(kSupervision, SupervisionMs());
      return;
    }
    if (g.hold_ms == 0) {
      Post(kHold, sys_StartCountBump(&g.starts[kHold]));
    } else {
      TimerStart(kHold, g.hold_ms);
    }
    return;
  }
  LoseControlChannel(TRK_LOSS_SILENT);
}

void HoldExpired(uint32_t) { LoseControlChannel(LinkSynced() ? TRK_LOSS_HOLD_SYNCED : TRK_LOSS_SILENT); }

void TrafficExpired(uint32_t) {
  if (cp_SharedStateGet()->LinkMode != 3 || !Trunked() || trk_IsOperationSearching()) return;
  if (g.state == TRK_HUNT_ON_CONTROL) {
    trk_SetHuntState(TRK_HUNT_UNKNOWN);
    trk_HuntControlChannelLost();
    return;
  }
  (void)trk_ReturnToControlChannel(kReturnTrafficTimeout, nullptr);
}

/// Listeners ///

void AddListener(const TrkHuntListenerRequest& r) {
  if (r.notify_now != 0 && r.listener != nullptr) {
    const HuntNotice n = Notice();
    r.listener(&n);
  }
  uint32_t free_slot = TRK_HUNT_LISTENERS;
  for (uint32_t i = 0; i < TRK_HUNT_LISTENERS; ++i) {
    if (g.listeners[i] == r.listener) return;
    if (g.listeners[i] == nullptr && free_slot == TRK_HUNT_LISTENERS) free_slot = i;
  }
  if (free_slot == TRK_HUNT_LISTENERS) SYS_FATAL(TRK_FATAL_HUNT_LISTENERS, 0);
  g.listeners[free_slot] = r.listener;
}

void RemoveListener(const TrkHuntListenerRequest& r) {
  for (TrkHuntListenerFn& slot : g.listeners)
    if (slot == r.listener) slot = nullptr;
}

template <void (*Fn)(const TrkHuntListenerRequest&)>
void PostListenerRequest(const TrkHuntListenerRequest* request) {
  void* args = sys_PostCall(
      TASK_CP,
      [](void* a) {
        TrkHuntListenerRequest r{};
        std::memcpy(&r, a, sizeof r);
        Fn(r);
      },
      sizeof *request);
  std::memcpy(args, request, sizeof *request);
  sys_PostCommit(TASK_CP);
}

/// Site report ///

void SendRanking(bool found) {
  struct {
    TaskMessage head;
    uint8_t body[TRK_SITE_RANKING_BYTES - sizeof(TaskMessage)];
  } m{};
  static_assert(sizeof m == TRK_SITE_RANKING_BYTES);
  m.head = {TRK_SITE_RANKING_BYTES, TRK_MSG_SITE_RANKING, MSG_KIND_PLAIN};
  // Offsets below count from the message start, as the layout gives them.
  const auto b = [&m](uint32_t offset) { return m.body + (offset - sizeof(TaskMessage)); };
  *b(8) = *b(10) = sys_LocalNodeId();
  *b(9) = *b(11) = sys_LocalPortId();
  int16_t level = 0;
  if (found) (void)SignalLevel(&level);
  sys_PutBe16(b(12), found ? 1 : 0);
  sys_PutBe16(b(14), found ? 0 : 0xFFFF);
  sys_PutBe16(b(16), found ? trk_SiteGetSiteId() : 0xFFFF);
  sys_PutBe16(b(18), found ? trk_SiteGetRfssId() : 0xFFFF);
  sys_PutBe16(b(20), static_cast<uint16_t>(level));
  sys_SendCopy(TASK_PERS, &m.head);
}

// The control channel's signal is above the site choice's acceptance: the
// signal monitor's value when it has one, else the DSP's reading (none: not
// above).
bool SignalAboveThreshold() {
  int16_t level = 0;
  if (!SignalLevel(&level)) {
    uint8_t reading[2] = {};
    if (iotxrx_QueryDsp39(reading) != 0) return false;
    level = static_cast<int16_t>(reading[0] << 8 | reading[1]);
  }
  return level > -trk_GetAcceptance();
}

// Bits 4..11 of a NAC or System ID.
uint16_t NacBits(uint16_t v) { return v & 0xFF0; }

}  // namespace

/// The state ///

void trk_SetHuntState(uint32_t state) {
  if (state == g.previous) return;
  cp_SharedStateModify()->HuntState = state;
  g.state = state;
  g.changed_ms = NowMs32();
  p25_LogTch(state);
  trk_RunPairA();
  if (g.previous == TRK_HUNT_ON_TRAFFIC) trk_ClientLeftTrafficChannel();
  if (state == TRK_HUNT_ON_CONTROL) trk_ClientOnControlChannel();
  if (state == TRK_HUNT_ON_TRAFFIC) {
    trk_StopSupervision();
    trk_ClientOnTrafficChannel();
  }
  if (state == TRK_HUNT_UNKNOWN) trk_SiteClear();
  if (Trunked()) {
    if (state == TRK_HUNT_ON_TRAFFIC || state == TRK_HUNT_ON_CONTROL) {
      const TrkChannel c = state == TRK_HUNT_ON_TRAFFIC ? trk_GetLastTrafficChannel() : trk_SiteGetChannelT();
      trk_PostChannelInfo(c.identifier, c.number);
    }
    const HuntNotice n = Notice();
    for (TrkHuntListenerFn fn : g.listeners)
      if (fn != nullptr) fn(&n);
  }
  g.previous = state;
}

uint32_t trk_GetHuntState() { return g.state; }

const char* trk_HuntStateName(uint32_t state) {
  static constexpr const char* kNames[] = {"Unknown Channel", "Goto Control Channel", "On Control Channel",
                                           "Goto Traffic Channel", "On Traffic Channel"};
  return state < sizeof kNames / sizeof kNames[0] ? kNames[state] : "Unknown";
}

uint32_t trk_GetHuntStateTime() { return g.changed_ms; }
uint32_t trk_GetCchType() { return g.cch_type; }

void trk_SetCchType(uint32_t type) {
  if (type == g.cch_type) return;
  g.cch_type = type;
  trk_RestartSupervision();
}

bool trk_IsOnSharedTrafficChannel() {
  return (g.state == TRK_HUNT_GOTO_TRAFFIC || g.state == TRK_HUNT_ON_TRAFFIC) && (g.cch_type == 1 || g.cch_type == 2);
}

void trk_SetTrafficKind(uint32_t kind) { g.traffic_kind = kind; }
uint32_t trk_GetTrafficKind() { return g.traffic_kind; }

bool trk_IsTrafficKind1Active() {
  return g.traffic_kind == 1 && (g.state == TRK_HUNT_GOTO_TRAFFIC || g.state == TRK_HUNT_ON_TRAFFIC);
}

void trk_SetHoldTime(uint16_t ms) { g.hold_ms = ms; }

void trk_AddHuntListener(const TrkHuntListenerRequest* request) { PostListenerRequest<AddListener>(request); }
void trk_RemoveHuntListener(const TrkHuntListenerRequest* request) { PostListenerRequest<RemoveListener>(request); }

/// Supervision ///

void trk_RestartSupervision() {
  TimerStop(kHold);
  TimerStart(kSupervision, SupervisionMs());
}

void trk_StopSupervision() { TimerStop(kSupervision); }

void trk_StartTrafficTimer() {
  if (OtherModeHolds() || TimerRunning(kTraffic) || trk_IsOperationSearching()) return;
  if (OverrideMode()) {
    TimerStart(kTraffic, kTrafficOverrideMs);
    return;
  }
  if (g.state != TRK_HUNT_GOTO_TRAFFIC && g.state != TRK_HUNT_ON_TRAFFIC) return;
  // Kind 1 takes the second time; a configured 0 keeps the radio on the
  // traffic channel until the call's own end.
  const uint32_t ms = TrafficTimeMs(g.traffic_kind == 1);
  if (ms != 0) TimerStart(kTraffic, ms);
}

void trk_StopTrafficTimer() { TimerStop(kTraffic); }

uint32_t trk_ReturnToControlChannel(uint32_t reason, TrkDoneFn done) {
  if (!Trunked()) return 0;
  const uint32_t allowed = ReturnAllowed();
  if (allowed == 0) return 0;
  if (g.state == TRK_HUNT_GOTO_CONTROL || g.state == TRK_HUNT_ON_CONTROL) return allowed;
  if (reason == kReturnTrafficTimeout) trk_LogQos(kQosTrafficTimeout);
  const uint16_t current = trk_CurrentChannelEntry();
  const TrkHuntFrequencies entry = {trk_EntryRxFrequency(current), trk_EntryTxFrequency(current)};
  if (!trk_SiteIsKnown()) {
    if (OverrideMode()) return allowed;
    if (cp_GetRxFrequency() == entry.rx && cp_GetTxFrequency() == entry.tx) {
      log_Error(TRK_LOG_RETURN_ON_CONTROL, HAL_HERE(), reason, g.state);
      return allowed;
    }
  }
  // The tune's completion is the return's one pending completion: a tune
  // that fails reports the failed return.
  if (trk_TuneToControlChannel(entry.rx, 1, entry.tx, done) == 0) {
    trk_HuntControlChannelLost();
    return 0;
  }
  return allowed;
}

bool trk_IsSiteAcceptable() {
  const HomeSystem home = trk_GetHomeSystemRecord();
  const uint16_t nac = cp_SharedStateGet()->RxNac;
  if (home.nac_check_off == 0 && NacBits(nac) != NacBits(home.system_id) && !trk_SystemIdFamilyListed(NacBits(nac)))
    return false;
  if (!trk_SiteIsNetworkValid()) return false;
  const uint32_t wacn = trk_SiteGetWacn();
  const uint16_t system = trk_SiteGetSystemId();
  return (wacn == trk_GetHomeWacn() && system == trk_GetHomeSystemId()) || trk_IsSystemAllowed(wacn, system);
}

/// Link events ///

void trk_OnTrafficSync() {
  TimerStop(kSupervision);
  TimerStop(kHold);
  if (trk_IsOperationSearching()) trk_RestartSupervision();
}

void trk_OnLinkSyncChange(bool synced) {
  if (!Trunked()) return;
  switch (g.state) {
    case TRK_HUNT_GOTO_TRAFFIC:
      trk_StopSupervision();
      trk_SetHuntState(TRK_HUNT_ON_TRAFFIC);
      return;
    case TRK_HUNT_ON_TRAFFIC:
      trk_StopSupervision();
      return;
    case TRK_HUNT_GOTO_CONTROL:
      return;
    default:
      break;
  }
  if (g.cch_type != 0) {
    trk_StopSupervision();
    trk_SetHuntState(TRK_HUNT_ON_TRAFFIC);
    return;
  }
  if (synced || trk_IsOperationSearching()) return;
  trk_SetHuntState(TRK_HUNT_UNKNOWN);
  trk_HuntControlChannelLost();
}

void trk_OnTrafficActivity(uint32_t code) {
  if (code > 3) SYS_FATAL(TRK_FATAL_TRAFFIC_ACTIVITY, code);
  if (!Trunked()) return;
  if (code == 0 || code == 3) {
    trk_StartTrafficTimer();
  } else {
    trk_StopTrafficTimer();
  }
}

void trk_OnControlChannelMessage() {
  if (!Trunked()) return;
  if (g.state <= TRK_HUNT_ON_CONTROL || trk_IsOperationSearching()) trk_RestartSupervision();
}

void trk_OnServiceLoss(uint32_t code) {
  if (code > 3) SYS_FATAL(TRK_FATAL_SERVICE_LOSS, code);
  if (!Trunked()) return;
  switch (code) {
    case 1:
      if (g.state <= TRK_HUNT_ON_CONTROL) {
        trk_MarkCurrentFrequency(TRK_LOSS_SERVICE);
        trk_HuntControlChannelLost();
      }
      return;
    case 2:
      if (HasAlternative()) {
        trk_MarkCurrentFrequency(TRK_LOSS_SITE_REFUSED);
        trk_HuntControlChannelLost();
        return;
      }
      ServiceNotice(1);  // no alternative: as code 0
      return;
    case 0:
      ServiceNotice(1);
      return;
    default:
      ServiceNotice(0);
      return;
  }
}

/// Site ///

void trk_HuntEvaluateSite() {
  g.evaluations++;
  const uint32_t op = trk_GetTrunkingOperation();
  if (ReceiverMoving() || op == TRK_OP_UNINITIALISED || op == TRK_OP_INITIALISE ||
      !trk_SiteIsNetworkValid())
    return;
  if (!trk_IsSiteAcceptable()) {
    trk_MarkCurrentFrequency(TRK_LOSS_SITE_REFUSED);
    trk_HuntControlChannelLost();
    return;
  }
  if (!trk_SiteIsKnown()) return;
  if (trk_IsOnSharedTrafficChannel()) {
    trk_SetHuntState(TRK_HUNT_ON_CONTROL);
    trk_RestartSupervision();
  }
  // The control channel's inbound frequency: channel R, which the site gives
  // either as a separate inbound channel (receive formula) or as the pair's
  // uplink (transmit formula).
  const TrkChannel r = trk_SiteGetChannelR();
  const uint32_t inbound = trk_SiteGetExplicit() != 0 ? trk_SiteChannelRxFrequency(r) : trk_SiteChannelTxFrequency(r);
  // The link override holds transmit changes: trunking then does not tune.
  if (!trk_IsFrequencyInBand(inbound) || p25_LinkOverrideIsActive() != 0) return;
  if (inbound != cp_GetTxFrequency()) {
    (void)trk_TuneTransmit(inbound, 0, nullptr);
    return;
  }
  // The table learns the site (1: it holds it afterwards).
  const SiteRecord site = trk_SiteGetCurrent();
  const uint32_t learned = trk_LearnChannelEntry(&site);
  if (SiteEntryState() == kEntryRefused || learned != 1) {
    trk_HuntControlChannelLost();
    return;
  }
  if (SiteEntryState() == kEntryFailed || SiteEntrySecondaryState() == kEntryFailed) {
    trk_MarkEntry(trk_CurrentChannelEntry(), kMarkAdjacency);
    trk_HuntControlChannelLost();
    return;
  }
  if (!OverrideMode() && !SignalAboveThreshold()) return;
  // The operation takes the control channel; the hunt controller then
  // enters state 2 and starts the quality window.
  trk_OperationAcquired();
  trk_HuntControlChannelConfirmed();
  if (trk_GetTrunkingOperation() == TRK_OP_BACKGROUND || trk_IsOperationSearching() || OverrideMode()) return;
  const uint32_t now = NowMs32();
  if (g.site_reported && now - g.site_report_ms <= TRK_SITE_FOUND_GAP_MS) return;
  trk_SendSiteFoundReport();
}

void trk_SendSiteFoundReport() {
  g.site_reported = true;
  g.site_report_ms = NowMs32();
  SendRanking(true);
}

void trk_SendSiteLostReport() { SendRanking(false); }

void trk_HuntInit() {
  for (uint32_t i = 0; i < kTimers; ++i) TimerStop(i);
  g.state = g.previous = TRK_HUNT_UNKNOWN;
  cp_SharedStateModify()->HuntState = TRK_HUNT_UNKNOWN;
  g.cch_type = 0;
  trk_SiteInit();
  trk_IdenInit();
  // The traffic channel clients' table is set up by every CP start
  // (cp_Startup) just before this: setting it up again would subscribe its
  // release event a second time. The operation state's start is the next
  // step of the start list.
  trk_NetworkTuningReset();
  for (TrkHuntListenerFn& slot : g.listeners) slot = nullptr;
}

void trk_HuntTestSet(uint32_t state, uint32_t cch_type) {
  g.state = g.previous = state;
  cp_SharedStateModify()->HuntState = state;
  g.cch_type = cch_type;
}

uint32_t trk_HuntTestListeners(TrkHuntListenerFn* out) {
  uint32_t n = 0;
  for (TrkHuntListenerFn fn : g.listeners)
    if (fn != nullptr) out[n++] = fn;
  return n;
}

uint32_t trk_HuntTestTimerMs(uint32_t which) {
  return which < kTimers && TimerRunning(which) ? sys_TimerRemainingMs(g.timers[which]) : 0;
}

uint32_t trk_HuntTestEvaluations() { return g.evaluations; }

uint16_t trk_HuntTestHoldMs() { return g.hold_ms; }

void trk_HuntStatePowerUp() { g = State{}; }
void trk_HuntStateTestPowerUp() { trk_HuntStatePowerUp(); }
