#include "trunking/site_evaluation.h"

#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "core/fatal.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "p25/link/link_control.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/codeplug_db.h"
#include "trunking/entry_tuning.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"
#include "trunking/site_choice.h"
#include "trunking/table_hunt.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"

namespace {

constexpr uint32_t kFieldRoamThreshold = 0x1E621;   // dBm, signed 16
constexpr uint32_t kFieldRoamPeriod = 0x1E61E;      // s, 32
constexpr uint32_t kFieldRoamDwell = 0x1E620;       // s, 32
constexpr uint32_t kFieldRoamDecode = 0x1E624;      // 16
constexpr uint32_t kFieldRoamHoldFlag = 0x1E62A;    // flags bit 0
constexpr uint32_t kFieldRoamAlignFlag = 0x1E629;   // flags bit 1
constexpr uint32_t kFieldRoamRandomFlag = 0x1E62B;  // flags bit 2
constexpr uint32_t kFieldRoamPreferred = 0x1E62D;
constexpr uint32_t kFieldRoamDemote = 0x1E62E;
constexpr uint32_t kFieldRoamFastPriority = 0x1E62F;
constexpr uint8_t kInstance = 1;

constexpr RoamingParameters kDefaults = {950, 30000, 2000, 10000, 0, 0, 0, 0};
constexpr uint32_t kAlignFlags = TRK_ROAMING_HOLD_FLAG | TRK_ROAMING_ALIGN_FLAG | TRK_ROAMING_RANDOM_AVOID_FLAG;
constexpr uint16_t kNoIndex = 0xFFFF;
constexpr uint32_t kListenerOrder = 1;
constexpr uint32_t kLinkP25 = P25_SIG_P25;
// The table hunt's background and preferred-site modes, which hold the
// site measurement's claim.
constexpr uint32_t kHuntBackground = 2;
constexpr uint32_t kHuntAlwaysSite = 3;
constexpr TrkSiteKey kNoSite = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF};

void ArbGranted(uint32_t tag);
void ArbWithdrawn(uint32_t tag);
void ArbEnded(uint32_t) {}

struct ChannelCheck {
  uint32_t state;
  uint32_t frequency;
  TrkSearchDoneFn fn;
  TrkLearningSlot slot;
};

struct State {
  RoamingParameters params = kDefaults;
  bool measurementPending;
  bool arbiterRequested;
  SwTimer* timer;
  SwStartCount timerStarts;
  uint64_t scheduleOrigin;
  TrkSiteKey lastSite = kNoSite;
  uint32_t secondary[TRK_SECONDARY_SLOTS];
  uint8_t cursor;
  ChannelCheck check = {TRK_CHECK_IDLE, 0, nullptr, {kNoIndex, 0, 0, 0}};
};
State g;
// Outside State: the arbiter keeps a pointer to it and its slot.
ArbiterClient g_client = {ArbGranted, ArbWithdrawn, ArbEnded, 0, ARBITER_NO_SLOT};

uint32_t NowMs32() { return static_cast<uint32_t>(sys_NowMs()); }

uint32_t SecondsToMs(uint32_t s) {
  const uint64_t ms = static_cast<uint64_t>(s) * 1000;
  return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

bool Enabled() { return trk_OperationEnabled(); }

// The site of the current control channel.
TrkSiteKey CurrentSite() {
  return {trk_SiteGetSiteId(), trk_SiteGetRfssId(), trk_SiteGetSystemId(), trk_SiteGetWacn()};
}

uint16_t FindSite(const TrkSiteKey& k) { return trk_FindChannelEntry(k.site, k.rfss, k.systemId, k.wacn); }

/// Arbiter (call-backs on the PERS task: they only post) ///

void GrantedPosted(void*) { trk_SiteMeasurementGranted(); }
void WithdrawnPosted(void*) { trk_SiteMeasurementWithdrawn(); }
void ArbGranted(uint32_t) { sys_PostCallNoArgs(TASK_CP, GrantedPosted); }
void ArbWithdrawn(uint32_t) { sys_PostCallNoArgs(TASK_CP, WithdrawnPosted); }

/// Evaluation timer (expiry only posts) ///

void TimerPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (sys_StartCountCurrent(&g.timerStarts, starts)) trk_EvaluateSite();
}

void TimerExpired() {
  const uint32_t starts = sys_StartCountNow(&g.timerStarts);
  void* args = sys_PostCall(TASK_CP, TimerPosted, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

bool TimerRunning() { return g.timer != nullptr && sys_TimerActive(g.timer); }

void StartTimer(uint32_t ms) {
  sys_StartCountBump(&g.timerStarts);
  sys_TimerStart(sys_TimerEnsureFn(&g.timer, TimerExpired), ms);
}

void RestartEvaluation() {
  trk_StopSiteEvaluation();
  trk_StartSiteEvaluation();
}

/// Channel check ///

void CheckHeard(const TrkChannelReport*, uint32_t);

void EndCheck(uint32_t result) {
  g.check.state = TRK_CHECK_IDLE;
  trk_RemoveChannelListener(CheckHeard);
  const TrkSearchDoneFn fn = g.check.fn;
  g.check.fn = nullptr;
  if (fn != nullptr) fn(result);
}

// The first link mode change after the tuning decides.
void CheckHeard(const TrkChannelReport*, uint32_t) {
  trk_RemoveChannelListener(CheckHeard);
  if (g.check.state != TRK_CHECK_MEASURING) return;
  const bool p25 = cp_SharedStateGet()->LinkMode == kLinkP25;
  const bool strong = iotxrx_GetCalWord() > -trk_GetAcceptance();
  EndCheck(p25 && strong ? 1 : 0);
}

// The tuning's completion gives status 0 on success.
void CheckTunedAdapter(uint32_t status) { trk_ChannelCheckTuned(status == 0 ? 1 : 0); }

void FoundPosted(void*) { trk_OperationSearchDone(TRK_SEARCH_FOUND); }

/// Secondary control channels ///

void ClearSecondary() {
  g.lastSite = kNoSite;
  g.cursor = 0;
  std::memset(g.secondary, 0, sizeof g.secondary);
}

bool HasAllOnes(const TrkSiteKey& k) {
  return k.site == 0xFFFF || k.rfss == 0xFFFF || k.systemId == 0xFFFF || k.wacn == 0xFFFFFFFF;
}

// Step 2 and 3 of the trial: the next slot the radio is not on, else the
// trial's end.
void TryNextSecondary() {
  while (g.cursor < TRK_SECONDARY_SLOTS) {
    const uint32_t f = g.secondary[g.cursor++];
    if (f == 0 || trk_ChannelRequestDiffers(f, 0, 0, 1) != 1) continue;
    if (trk_StartChannelCheck(f, trk_SecondaryCheckDone)) return;
  }
  g.cursor = 0;
  if (trk_GetTrunkingOperation() == TRK_OP_LOCKED) {
    trk_HuntOperationSuspend(0);
    trk_HuntOperationSuspend(1);
  } else {
    trk_SetTrunkingOperation(TRK_OP_SHORT);
  }
}

}  // namespace

/// Roaming parameters ///

void trk_LoadRoamingParameters(uint16_t network) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(TRK_FATAL_ROAMING_PARAMETERS_DB, network);
  RoamingParameters& p = g.params;
  const auto threshold = static_cast<int16_t>(db_ReadField(nullptr, kFieldRoamThreshold, network, 0, 16, 1, 0));
  p.rssiThreshold = threshold * -10;
  p.evaluationPeriodMs = SecondsToMs(db_ReadField(nullptr, kFieldRoamPeriod, network, 0, 32, 0, 0));
  p.minDwellMs = SecondsToMs(db_ReadField(nullptr, kFieldRoamDwell, network, 0, 32, 0, 0));
  trk_SetDecodeThreshold(static_cast<int32_t>(db_ReadField(nullptr, kFieldRoamDecode, network, 0, 16, 0, 0)) * 100);
  p.flags = 0;
  if (db_ReadField(nullptr, kFieldRoamHoldFlag, network, 0, 1, 0, 0) != 0) p.flags |= TRK_ROAMING_HOLD_FLAG;
  if (db_ReadField(nullptr, kFieldRoamAlignFlag, network, 0, 1, 0, 0) != 0) p.flags |= TRK_ROAMING_ALIGN_FLAG;
  if (db_ReadField(nullptr, kFieldRoamRandomFlag, network, 0, 1, 0, 0) != 0) p.flags |= TRK_ROAMING_RANDOM_AVOID_FLAG;
  p.preferredSiteCheck = db_ReadField(nullptr, kFieldRoamPreferred, network, 0, 1, 0, 0) != 0 ? 1 : 0;
  p.demoteOnQualityLoss = db_ReadField(nullptr, kFieldRoamDemote, network, 0, 1, 0, 0) != 0 ? 1 : 0;
  p.fastPriorityChange = db_ReadField(nullptr, kFieldRoamFastPriority, network, 0, 1, 0, 0) != 0 ? 1 : 0;
}

const RoamingParameters* trk_GetRoamingParameters() { return &g.params; }
bool trk_RoamingFlag(uint32_t mask) { return (g.params.flags & mask) != 0; }
bool trk_PreferredSiteCheck() { return g.params.preferredSiteCheck != 0; }
bool trk_DemoteOnQualityLoss() { return g.params.demoteOnQualityLoss != 0; }
bool trk_FastPriorityChange() { return g.params.fastPriorityChange != 0; }

void trk_SetFastEvaluation() {
  g.params.firstEvaluationMs = TRK_FAST_EVALUATION_MS;
  g.params.evaluationPeriodMs = TRK_FAST_EVALUATION_MS;
}

/// Site evaluation ///

void trk_ClearEvaluationSchedule() { g.scheduleOrigin = 0; }

void trk_StartSiteEvaluation() {
  if (g.scheduleOrigin == 0) g.scheduleOrigin = sys_NowMs();
  if (TimerRunning()) return;
  const uint32_t op = trk_GetTrunkingOperation();
  uint32_t delay = g.params.firstEvaluationMs;
  bool alignable = true;
  if (op == TRK_OP_AVOIDANCE) {
    delay = TRK_AVOIDANCE_EVALUATION_MS;
  } else if (trk_HistoryFull() && g.params.evaluationPeriodMs != 0) {
    delay = g.params.evaluationPeriodMs;
  } else {
    alignable = false;
  }
  // Evaluations fall on multiples of the delay from the origin.
  if (alignable && trk_RoamingFlag(kAlignFlags) && g.scheduleOrigin != 0) {
    const uint32_t since = NowMs32() - static_cast<uint32_t>(g.scheduleOrigin);
    delay -= since % delay;
  }
  StartTimer(delay);
}

void trk_StopSiteEvaluation() {
  sys_StartCountBump(&g.timerStarts);
  if (g.timer != nullptr) sys_TimerStopIfActive(g.timer);
}

bool trk_ShortenBackgroundEvaluation() {
  if (trk_GetTrunkingOperation() != TRK_OP_BACKGROUND) return false;
  if (TimerRunning() && sys_TimerRemainingMs(g.timer) > TRK_SHORTENED_EVALUATION_MS)
    StartTimer(TRK_SHORTENED_EVALUATION_MS);
  return true;
}

void trk_EvaluateSite() {
  if (!Enabled()) return;
  const uint16_t site = FindSite(CurrentSite());
  if (site != TRK_NO_ENTRY && (trk_GetEntryControlState(site) == 4 || trk_GetEntrySecondaryState(site) == 4)) {
    trk_SendSiteFoundReport();
    return;
  }
  const uint16_t cur = trk_CurrentChannelEntry();
  switch (trk_GetTrunkingOperation()) {
    case TRK_OP_AVOIDANCE:
      g.measurementPending = true;
      return;
    case TRK_OP_ALWAYS_SITE:
      if (cur == TRK_NO_ENTRY) return;
      if (trk_SelectUsableEntries() == 0) {
        trk_SetOperationIdle();
        return;
      }
      g.measurementPending = true;
      trk_RequestSiteMeasurement();
      return;
    case TRK_OP_BACKGROUND: {
      if (cur == TRK_NO_ENTRY) return;
      int32_t level = 0;
      // The decode rate reads 0xF0FF while it is not known: not good.
      const uint32_t rate = trk_GetControlChannelRate();
      if (trk_GetLastLevel(&level) && level <= g.params.rssiThreshold && rate > TRK_GOOD_DECODE_RATE && rate <= 10000) {
        trk_SendSiteFoundReport();
        return;
      }
      if (trk_FillMeasurementList() == 0) {
        trk_SendSiteFoundReport();
        return;
      }
      g.measurementPending = true;
      return;
    }
    default:
      return;
  }
}

void trk_RequestSiteMeasurement() {
  if (!Enabled() || g.arbiterRequested || !g.measurementPending) return;
  g.arbiterRequested = true;
  call_ArbiterRequest(&g_client, TRK_SITE_MEASUREMENT_PRIORITY);
}

bool trk_SiteMeasurementPending() { return g.measurementPending; }

void trk_ReleaseSiteMeasurement() {
  g.arbiterRequested = false;
  call_ArbiterRelease(&g_client);
}

void trk_SiteMeasurementGranted() {
  if (!Enabled()) {
    trk_ReleaseSiteMeasurement();
    return;
  }
  const uint32_t steady = NowMs32() - trk_GetHuntStateTime();
  if (steady < g.params.minDwellMs) {
    const uint32_t rest = g.params.minDwellMs - steady;
    StartTimer(rest < TRK_DWELL_REST_MIN_MS ? TRK_DWELL_REST_MIN_MS : rest);
    trk_ReleaseSiteMeasurement();
    return;
  }
  const uint32_t op = trk_GetTrunkingOperation();
  if (op != TRK_OP_BACKGROUND && op != TRK_OP_AVOIDANCE && op != TRK_OP_ALWAYS_SITE) {
    trk_ReleaseSiteMeasurement();
    return;
  }
  if (!g.measurementPending) {
    if (!trk_TableHuntActive() && !trk_ChannelCheckActive()) trk_ReleaseSiteMeasurement();
    return;
  }
  g.measurementPending = false;
  if (op == TRK_OP_BACKGROUND) {
    const uint16_t cur = trk_CurrentChannelEntry();
    int32_t level = 0;
    if (trk_GetLastLevel(&level)) {
      if (cur != TRK_NO_ENTRY) trk_SetSample(cur, level);
    } else {
      trk_SetSearchState(cur, 1);
    }
    trk_TableHuntStart(kHuntBackground);
  } else if (op == TRK_OP_ALWAYS_SITE) {
    trk_TableHuntStart(kHuntAlwaysSite);
  } else if (!trk_StartChannelCheck(cp_GetRxFrequency(), trk_AvoidanceCheckDone)) {
    trk_AvoidanceCheckDone(0);
  }
}

void trk_SiteMeasurementWithdrawn() {
  if (!Enabled()) {
    trk_ReleaseSiteMeasurement();
    return;
  }
  trk_CancelChannelCheck();
  // The claim is not kept past the pre-emption: a measuring hunt stops, the
  // claim goes now and the evaluation comes again later.
  const uint32_t mode = trk_TableHuntMode();
  if (trk_TableHuntActive() && (mode == kHuntBackground || mode == kHuntAlwaysSite)) trk_TableHuntStop();
  trk_ReleaseSiteMeasurement();
  RestartEvaluation();
}

void trk_AvoidanceCheckDone(uint32_t good) {
  if (trk_OperationStopping()) {
    trk_RunDeferred();
    return;
  }
  if (good == 0) {
    trk_TableHuntStart(0);
    return;
  }
  sys_PostCallNoArgs(TASK_CP, FoundPosted);
}

void trk_BackgroundMeasurementDone(const SiteRecord* site) {
  if (!Enabled()) return;
  const uint32_t op = trk_GetTrunkingOperation();
  if (op != TRK_OP_IDLE && op != TRK_OP_BACKGROUND) return;
  if (trk_SetSearchStateByKey(site->siteId, site->rfssId, site->systemId, site->wacn, 1)) trk_SignalMonitorReset();
  if (op != TRK_OP_BACKGROUND) trk_SetTrunkingOperation(TRK_OP_BACKGROUND);
}

/// Secondary control channels ///

void trk_AddSecondaryControlChannel(uint32_t frequency) {
  const TrkSiteKey site = CurrentSite();
  const uint16_t i = FindSite(site);
  if (i == TRK_NO_ENTRY || !trk_ControlStateUsable(i) || frequency == 0) return;
  g.lastSite = site;
  for (uint32_t slot = 0; slot < TRK_SECONDARY_SLOTS; ++slot) {
    if (g.secondary[slot] == frequency) return;
    if (g.secondary[slot] == 0) {
      g.secondary[slot] = frequency;
      return;
    }
  }
}

void trk_TrySecondaryControlChannels() {
  g.lastSite = CurrentSite();
  const uint16_t i = FindSite(g.lastSite);
  if (HasAllOnes(g.lastSite) || i == TRK_NO_ENTRY || !trk_ControlStateUsable(i) || !trk_SecondaryStateUsable(i))
    ClearSecondary();
  if (g.check.state != TRK_CHECK_IDLE) {
    // A check still waits to hear its channel: it failed; its completion
    // goes on with the next slot.
    if (g.check.fn == trk_SecondaryCheckDone) {
      trk_CancelChannelCheck();
      return;
    }
  }
  TryNextSecondary();
}

void trk_ClearSecondaryControlChannels() { ClearSecondary(); }

void trk_SecondaryCheckDone(uint32_t good) {
  if (trk_OperationStopping()) {
    trk_RunDeferred();
    return;
  }
  if (good == 0) {
    TryNextSecondary();
    return;
  }
  const TrkSiteKey& k = g.lastSite;
  trk_ClearEntryMark(k.site, k.rfss, k.systemId, k.wacn);
  trk_RestartSupervision();
}

/// Channel check ///

bool trk_StartChannelCheck(uint32_t frequency, TrkSearchDoneFn fn) {
  if (g.check.state != TRK_CHECK_IDLE) return false;
  g.check.state = TRK_CHECK_TUNING;
  uint32_t rx = frequency;
  uint32_t tx = 0;
  uint8_t explicitTx = 0;
  if (frequency == 0) {
    if (!trk_LearningNextCandidate(&g.check.slot)) {
      g.check.state = TRK_CHECK_IDLE;
      return false;
    }
    rx = g.check.slot.rx;
    tx = g.check.slot.tx;
    explicitTx = 1;
  }
  g.check.frequency = rx;
  g.check.fn = fn;
  if (trk_TuneToControlChannel(rx, explicitTx, tx, CheckTunedAdapter) != 1) {
    g.check.state = TRK_CHECK_IDLE;
    g.check.fn = nullptr;
    return false;
  }
  return true;
}

bool trk_ChannelCheckActive() { return g.check.state != TRK_CHECK_IDLE; }

void trk_CancelChannelCheck() {
  if (g.check.state == TRK_CHECK_TUNING) {
    g.check.state = TRK_CHECK_CANCELLED;
  } else if (g.check.state == TRK_CHECK_MEASURING) {
    EndCheck(0);
  }
}

void trk_ChannelCheckTuned(uint32_t ok) {
  if (g.check.state == TRK_CHECK_TUNING && ok != 0) {
    g.check.state = TRK_CHECK_MEASURING;
    trk_RestartSupervision();
    trk_AddChannelListener(CheckHeard, kListenerOrder);
    return;
  }
  if (g.check.state == TRK_CHECK_TUNING || g.check.state == TRK_CHECK_CANCELLED) EndCheck(0);
}

/// Tests ///

SiteEvaluationView trk_SiteEvaluationTestView() {
  SiteEvaluationView v{};
  v.measurementPending = g.measurementPending;
  v.arbiterRequested = g.arbiterRequested;
  v.scheduleOrigin = g.scheduleOrigin;
  v.lastSite = g.lastSite;
  std::memcpy(v.secondary, g.secondary, sizeof v.secondary);
  v.cursor = g.cursor;
  v.checkState = g.check.state;
  v.checkFrequency = g.check.frequency;
  return v;
}

uint32_t trk_EvaluationTestRemainingMs() { return TimerRunning() ? sys_TimerRemainingMs(g.timer) : 0; }

RoamingParameters* trk_RoamingParametersTestEdit() { return &g.params; }

void trk_SecondaryTestFill(uint32_t frequency) {
  for (uint32_t& slot : g.secondary) {
    if (slot != 0) continue;
    slot = frequency;
    return;
  }
}

void trk_ChannelCheckTestArm(uint32_t frequency, TrkSearchDoneFn fn) {
  g.check.state = TRK_CHECK_TUNING;
  g.check.frequency = frequency;
  g.check.fn = fn;
}

void trk_ChannelCheckTestSetState(uint32_t state) {
  g.check.state = state;
  if (state == TRK_CHECK_IDLE) g.check.fn = nullptr;
}

void trk_SiteEvaluationPowerUp() { g = State{}; }
void trk_SiteEvaluationTestPowerUp() { trk_SiteEvaluationPowerUp(); }

void trk_SiteMeasurementTestSetPending(bool pending) {
  g.measurementPending = pending;
  g.arbiterRequested = false;
}
