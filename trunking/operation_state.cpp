#include "trunking/operation_state.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/channel/background_sweep.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "p25/diag/link_override.h"
#include "platform/hal/hal.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/hunt_controller.h"
#include "trunking/learning_scan.h"
#include "trunking/site_choice.h"
#include "trunking/site_evaluation.h"
#include "trunking/site_events.h"
#include "trunking/site_list.h"
#include "trunking/table_hunt.h"
#include "trunking/traffic_hold.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"

namespace {

constexpr uint16_t kSiteLockStepNone = 0xFFFF;

constexpr const char* kNames[TRK_OPERATIONS] = {"UNINITIALISED",
                                                "INITIALISE",
                                                "STOPPED",
                                                "IDLE",
                                                "LOCKED",
                                                "UNLOCKED",
                                                "LEARNING",
                                                "EXTENDED",
                                                "SHORT",
                                                "BACKGROUND",
                                                "BANDSCAN",
                                                "SECONDARY_CONTROL_CHANNEL",
                                                "WAIT",
                                                "AVOIDANCE",
                                                "ALWAYS_SITE"};
static_assert(sizeof kNames / sizeof kNames[0] == TRK_OP_ALWAYS_SITE + 1);

struct Record {
  uint32_t operation;
  bool enabled;
  bool stopping;
  TrkDeferredFn deferred[TRK_DEFERRED_SLOTS];
  uint16_t lockedEntry = kSiteLockStepNone;
  SwTimer* waitTimer;
  SwStartCount waitStarts;
};
Record g;

void Set(uint32_t operation) { trk_SetTrunkingOperation(operation); }

// The radio listens on the receive frequency of the current entry.
bool OnCurrentEntry() {
  const uint16_t cur = trk_CurrentChannelEntry();
  return cur != TRK_NO_ENTRY && cp_GetRxFrequency() == trk_EntryRxFrequency(cur);
}

void SendReport(uint32_t code, uint32_t value) {
  struct {
    TaskMessage head;
    uint8_t body[TRK_OPERATION_REPORT_BYTES - sizeof(TaskMessage)];
  } m{};
  static_assert(sizeof m == TRK_OPERATION_REPORT_BYTES);
  m.head = {TRK_OPERATION_REPORT_BYTES, MSG_ID_MEASURE_ANSWER, MSG_KIND_PLAIN};
  // Offsets below count from the message start, as the layout gives them.
  const auto b = [&m](uint32_t offset) { return m.body + (offset - sizeof(TaskMessage)); };
  *b(8) = *b(10) = sys_LocalNodeId();
  *b(9) = *b(11) = sys_LocalPortId();
  sys_PutBe32(b(12), code);
  sys_PutBe32(b(16), value);
  sys_SendCopy(TASK_PERS, &m.head);
}

/// Wait timer (expiry only posts) ///

void WaitPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (sys_StartCountCurrent(&g.waitStarts, starts)) trk_WaitExpired();
}

void WaitTimerExpired() {
  const uint32_t starts = sys_StartCountNow(&g.waitStarts);
  void* args = sys_PostCall(TASK_CP, WaitPosted, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

void StopWait() {
  sys_StartCountBump(&g.waitStarts);
  sys_TimerStopIfActive(g.waitTimer);
}

void EvaluatePosted(void*) { trk_EvaluateSite(); }

// Completion of the fallback frequency's tuning.
void FallbackTuned(uint32_t) { trk_EnterLearning(); }

void RestartEvaluation() {
  trk_StopSiteEvaluation();
  trk_StartSiteEvaluation();
}

/// Entry actions ///

void EnterInitialise() {
  trk_SetScanMeasureAllowed(0);
  trk_SendSiteLostReport();
  if (trk_SiteListIsActive()) {
    trk_SiteListReevaluate();
    trk_SetOperationIdle();
    return;
  }
  const uint16_t cur = trk_CurrentChannelEntry();
  if (cur != TRK_NO_ENTRY && trk_IsFrequencyInBand(trk_EntryRxFrequency(cur)) && trk_GetEntryCchType(cur) != 2 &&
      trk_TuneToEntry(cur, trk_InitialTuneDone)) {
    trk_SetHuntState(TRK_HUNT_UNKNOWN);
    return;
  }
  if (trk_ChannelTableCount() > 1) {
    Set(TRK_OP_EXTENDED);
    return;
  }
  trk_SetHuntState(TRK_HUNT_UNKNOWN);
  uint16_t first = TRK_NO_ENTRY;
  if (!trk_FirstUsableEntry(&first) || !trk_TuneToEntry(first, trk_InitialTuneDone)) trk_InitialTuneDone(0);
}

void EnterExtended() {
  trk_ClearSecondaryControlChannels();
  trk_TableHuntStart(0);
}

void Enter(uint32_t operation, uint32_t previous) {
  switch (operation) {
    case TRK_OP_INITIALISE:
      EnterInitialise();
      return;
    case TRK_OP_STOPPED:
      trk_ClearSearchStates();
      trk_SignalMonitorReset();
      trk_StopSiteEvaluation();
      trk_StopSupervision();
      StopWait();
      return;
    case TRK_OP_IDLE:
      trk_SignalMonitorReset();
      trk_SetScanMeasureAllowed(1);
      if (previous != TRK_OP_ALWAYS_SITE || !OnCurrentEntry()) trk_HuntOperationSuspend(1);
      return;
    case TRK_OP_LOCKED:
      trk_ClearSearchStates();
      trk_SendSiteLostReport();
      return;
    case TRK_OP_LEARNING:
      if (previous == TRK_OP_LEARNING) return;
      trk_ClearSecondaryControlChannels();
      trk_LearningStart(trk_OperationSearchDone);
      return;
    case TRK_OP_EXTENDED:
      EnterExtended();
      return;
    case TRK_OP_SHORT:
      if (trk_SearchingCount() == 0) {
        g.operation = TRK_OP_EXTENDED;
        EnterExtended();
        return;
      }
      trk_RequeueLastAcquired();
      trk_ClearSecondaryControlChannels();
      trk_TableHuntStart(1);
      return;
    case TRK_OP_BACKGROUND:
      trk_SetScanMeasureAllowed(1);
      if (previous != TRK_OP_IDLE && previous != TRK_OP_BACKGROUND) trk_HuntOperationSuspend(1);
      RestartEvaluation();
      return;
    case TRK_OP_BANDSCAN:
      trk_ClearSearchStates();
      trk_SendSiteLostReport();
      trk_StopSupervision();
      trk_SweepRun();
      trk_SuspendAffiliationRefresh();
      return;
    case TRK_OP_SECONDARY_CONTROL_CHANNEL:
      trk_TrySecondaryControlChannels();
      return;
    case TRK_OP_WAIT:
      trk_SetScanMeasureAllowed(1);
      sys_StartCountBump(&g.waitStarts);
      sys_TimerStart(sys_TimerEnsureFn(&g.waitTimer, WaitTimerExpired), TRK_WAIT_MS);
      return;
    case TRK_OP_AVOIDANCE:
      RestartEvaluation();
      return;
    case TRK_OP_ALWAYS_SITE:
      trk_StopSiteEvaluation();
      sys_PostCallNoArgs(TASK_CP, EvaluatePosted);
      return;
    default:
      return;  // UNINITIALISED and values above 14 have no entry actions
  }
}

/// Hunt events by operation ///

void Supervise() { trk_RestartSupervision(); }

void HuntEventByOperation(uint32_t event) {
  const bool failed = event == TRK_HUNT_EVENT_SEARCH_FAILED;
  switch (g.operation) {
    case TRK_OP_INITIALISE:
      Supervise();
      return;
    case TRK_OP_IDLE:
    case TRK_OP_BACKGROUND: {
      const uint32_t onFailure = g.operation == TRK_OP_IDLE ? TRK_OP_EXTENDED : TRK_OP_SHORT;
      if (failed || event == TRK_HUNT_EVENT_HOLD_NOT_PREFERRED) Set(onFailure);
      if (event == TRK_HUNT_EVENT_CHANNEL_LOST) Set(TRK_OP_SECONDARY_CONTROL_CHANNEL);
      if (event == TRK_HUNT_EVENT_SITE_REJECTED) Set(TRK_OP_ALWAYS_SITE);
      Supervise();
      return;
    }
    case TRK_OP_LOCKED:
      if (event != TRK_HUNT_EVENT_SITE_REJECTED) Set(TRK_OP_SECONDARY_CONTROL_CHANNEL);
      return;
    case TRK_OP_LEARNING:
      if (failed) {
        Set(TRK_OP_EXTENDED);
      } else {
        trk_LearningEvent(8);
      }
      return;
    case TRK_OP_EXTENDED:
      if (failed) Set(trk_HoldActive() ? TRK_OP_IDLE : TRK_OP_WAIT);
      return;
    case TRK_OP_SHORT:
      if (trk_HoldActive()) {
        Set(TRK_OP_IDLE);
      } else if (failed) {
        Set(TRK_OP_EXTENDED);
      }
      return;
    case TRK_OP_BANDSCAN:
      if (failed) {
        Set(TRK_OP_EXTENDED);
      } else {
        trk_SweepProbeNow();
      }
      Supervise();
      return;
    case TRK_OP_SECONDARY_CONTROL_CHANNEL:
      trk_TrySecondaryControlChannels();
      Supervise();
      return;
    case TRK_OP_AVOIDANCE:
      if (failed) {
        Set(TRK_OP_IDLE);
      } else {
        trk_TableHuntStart(0);
      }
      Supervise();
      return;
    default:
      return;  // UNLOCKED, WAIT, ALWAYS_SITE and the rest take no hunt event
  }
}

}  // namespace

/// The operation ///

void trk_SetTrunkingOperation(uint32_t operation) {
  const uint32_t previous = g.operation;
  if (previous == TRK_OP_LOCKED) {
    if (operation == TRK_OP_SECONDARY_CONTROL_CHANNEL) {
      // The hunt events never ask for it while the site list is active.
      if (trk_SiteListIsActive()) SYS_FATAL(TRK_FATAL_LOCKED_SECONDARY, 0);
      trk_TrySecondaryControlChannels();
      return;
    }
    if (operation == TRK_OP_UNLOCKED) {
      operation = TRK_OP_IDLE;
    } else if (operation != TRK_OP_INITIALISE) {
      return;
    }
  } else if (operation == TRK_OP_UNLOCKED) {
    return;
  }
  g.operation = operation;
  Enter(operation, previous);
}

uint32_t trk_GetTrunkingOperation() { return g.operation; }

const char* trk_TrunkingOperationName(uint32_t operation) {
  return operation < TRK_OPERATIONS ? kNames[operation] : "UNKNOWN";
}

bool trk_IsOperationLocked() { return g.operation == TRK_OP_LOCKED; }
bool trk_IsOperationBackground() { return g.operation == TRK_OP_BACKGROUND; }
bool trk_IsOperationLearning() { return g.operation == TRK_OP_LEARNING; }
bool trk_IsOperationSecondary() { return g.operation == TRK_OP_SECONDARY_CONTROL_CHANNEL; }

bool trk_IsOperationSearching() {
  switch (g.operation) {
    case TRK_OP_UNINITIALISED:
    case TRK_OP_STOPPED:
    case TRK_OP_IDLE:
    case TRK_OP_LOCKED:
    case TRK_OP_BACKGROUND:
    case TRK_OP_AVOIDANCE:
    case TRK_OP_ALWAYS_SITE:
      return false;
    default:
      return true;
  }
}

void trk_SetOperationInitialise() { Set(TRK_OP_INITIALISE); }
void trk_SetOperationStopped() { Set(TRK_OP_STOPPED); }
void trk_SetOperationUnlocked() { Set(TRK_OP_UNLOCKED); }

void trk_SetOperationIdle() {
  if (g.stopping) {
    trk_RunDeferred();
    return;
  }
  Set(TRK_OP_IDLE);
}

void trk_SetOperationLocked() {
  if (g.operation != TRK_OP_LOCKED) g.lockedEntry = trk_CurrentChannelEntry();
  Set(TRK_OP_LOCKED);
}

void trk_SetOperationAvoidance() {
  if (g.operation == TRK_OP_IDLE) Set(TRK_OP_AVOIDANCE);
}

void trk_WaitExpired() {
  if (g.operation == TRK_OP_WAIT) Set(TRK_OP_LEARNING);
}

/// Life cycle ///

void trk_OperationInit() {
  trk_TableHuntInit(trk_OperationSearchDone);
  trk_SweepStart(trk_BandScanDone, trk_BandScanProgress, TRK_BANDSCAN_LIMIT_MS);
  (void)sys_TimerEnsureFn(&g.waitTimer, WaitTimerExpired);
  trk_ClearEvaluationSchedule();
  trk_SignalMonitorReset();
}

void trk_OperationEnable() { g.enabled = true; }
void trk_OperationDisable() { g.enabled = false; }
bool trk_OperationEnabled() { return g.enabled; }
bool trk_OperationStopping() { return g.stopping; }

/// Inputs ///

void trk_OperationHuntEvent(uint32_t event) {
  if (!g.enabled || g.operation == TRK_OP_STOPPED || g.stopping) return;
  if (event == TRK_HUNT_EVENT_SEARCH_FAILED) trk_HuntOperationSuspend(0);
  if (trk_SiteListIsActive()) {
    trk_HuntOperationSuspend(1);
    return;
  }
  if (event == TRK_HUNT_EVENT_RESUME) {
    if (!trk_HoldStarting() && !trk_SweepIsActive()) trk_HuntControlChannelLost();
    return;
  }
  if (event > TRK_HUNT_EVENT_SITE_REJECTED) return;
  if (trk_HoldActive() && event != TRK_HUNT_EVENT_SEARCH_FAILED && event != TRK_HUNT_EVENT_HOLD_NOT_PREFERRED)
    trk_HoldInterrupt();
  HuntEventByOperation(event);
}

void trk_OperationSearchDone(uint32_t result) {
  if (result == TRK_SEARCH_STOPPED && !g.stopping) return;
  if (g.stopping) {
    trk_ReleaseSiteMeasurement();
    trk_RunDeferred();
    return;
  }
  if (trk_HoldActive()) {
    // The hold takes the channel found, or starts over after a failed search.
    trk_HoldSearchDone(result == TRK_SEARCH_FOUND ? 0 : 1);
    trk_ReleaseSiteMeasurement();
    return;
  }
  trk_ReleaseSiteMeasurement();
  if (!g.enabled || g.operation == TRK_OP_LOCKED) return;
  if (result != TRK_SEARCH_FOUND) {
    if (g.operation == TRK_OP_AVOIDANCE || g.operation == TRK_OP_ALWAYS_SITE) {
      Set(TRK_OP_IDLE);
    } else if (g.operation == TRK_OP_BACKGROUND) {
      trk_HuntControlChannelLost();
    } else {
      trk_OperationHuntEvent(TRK_HUNT_EVENT_SEARCH_FAILED);
    }
    return;
  }
  Set(g.operation == TRK_OP_BACKGROUND && OnCurrentEntry() ? TRK_OP_BACKGROUND : TRK_OP_IDLE);
}

void trk_OperationAcquired() {
  if (!g.enabled) return;
  (void)trk_HoldEnd();  // ends the hold unless it is idle or finished
  bool tail = true;
  switch (g.operation) {
    case TRK_OP_LEARNING:
      trk_LearningEvent(7);
      break;
    case TRK_OP_BANDSCAN:
      trk_SweepStop();  // confirms: a probing scan ends with result 0
      break;
    case TRK_OP_SECONDARY_CONTROL_CHANNEL:
      trk_SetOperationIdle();
      break;
    case TRK_OP_BACKGROUND:
    case TRK_OP_AVOIDANCE:
      if (trk_SiteMeasurementPending()) {
        trk_RequestSiteMeasurement();
      } else {
        trk_StartSiteEvaluation();
      }
      tail = false;
      break;
    default:
      tail = false;
      break;
  }
  if (tail) {
    trk_ClearSecondaryControlChannels();
    trk_SetNextHuntFrequencies(cp_GetRxFrequency(), cp_GetTxFrequency());
  }
  trk_SignalMonitorStart(cp_GetRxFrequency());
}

void trk_DeferUntilStopped(TrkDeferredFn fn) {
  bool present = false;
  for (TrkDeferredFn f : g.deferred) present |= f == fn;
  if (!present) {
    uint32_t slot = 0;
    while (slot < TRK_DEFERRED_SLOTS && g.deferred[slot] != nullptr) ++slot;
    if (slot < TRK_DEFERRED_SLOTS) {
      g.deferred[slot] = fn;
    } else {
      log_Error(TRK_LOG_DEFERRED_FULL, HAL_HERE(), g.operation, 0);
    }
  }
  g.stopping = true;
  // Stop whichever search runs; its completion sees stopping and runs the
  // deferred functions.
  if (trk_SweepIsActive()) {
    trk_SweepStop();
    return;
  }
  if (g.operation == TRK_OP_INITIALISE) return;  // the first tuning's completion runs them
  if (g.operation == TRK_OP_LEARNING) {
    trk_LearningEvent(1);
    return;
  }
  if (trk_TableHuntActive()) {
    trk_TableHuntStop();
    return;
  }
  if (!trk_WaitForCallContext()) return;
  if (trk_ChannelCheckActive()) {
    trk_CancelChannelCheck();
    return;
  }
  if (!trk_TuningInProgress()) trk_RunDeferred();
}

void trk_RunDeferred() {
  Set(TRK_OP_STOPPED);
  g.stopping = false;
  TrkDeferredFn run[TRK_DEFERRED_SLOTS];
  std::memcpy(run, g.deferred, sizeof run);
  std::memset(g.deferred, 0, sizeof g.deferred);
  for (TrkDeferredFn fn : run)
    if (fn != nullptr) fn();
}

void trk_InitialTuneDone(uint32_t ok) {
  if (ok != 0) {
    trk_SetOperationIdle();
    return;
  }
  trk_ClearCurrentChannelEntry();
  const uint32_t fallback = trk_GetDefaultFrequency();
  if (p25_LinkOverrideIsActive() != 0 || cp_GetRxFrequency() == fallback) {
    trk_EnterLearning();
    return;
  }
  // The tuning service refuses while another tuning is pending: the search
  // goes on with learning, as when no fallback tuning is needed.
  if (trk_TuneToControlChannel(fallback, 0, 0, FallbackTuned) != 1) {
    log_Error(TRK_LOG_FALLBACK_TUNE_REFUSED, HAL_HERE(), fallback, 0);
    trk_EnterLearning();
  }
}

void trk_EnterLearning() {
  if (g.stopping) {
    trk_RunDeferred();
    return;
  }
  Set(TRK_OP_LEARNING);
}

void trk_RequestBandScan() {
  if (g.enabled && g.operation != TRK_OP_BANDSCAN) trk_DeferUntilStopped(trk_EnterBandScan);
}

void trk_EnterBandScan() {
  trk_StopSiteTimeout();
  if (g.enabled) Set(TRK_OP_BANDSCAN);
}

void trk_BandScanDone(uint32_t result) {
  if (g.stopping) {
    trk_RunDeferred();
    return;
  }
  if (!g.enabled) return;
  if (result == 0) {
    Set(TRK_OP_IDLE);
  } else if (result == 1 || result == 2) {
    trk_OperationHuntEvent(TRK_HUNT_EVENT_SEARCH_FAILED);
  }
}

void trk_BandScanProgress(uint32_t value) {
  SendReport(TRK_REPORT_BANDSCAN_PROGRESS, value);
  if (value == CP_SWEEP_PROGRESS_END) trk_ResumeAffiliationRefresh();
}

void trk_CancelBandScan() {
  if (trk_SweepIsActive()) trk_SweepCancel(2);
}

/// Site lock ///

void trk_SiteLockToggle() {
  if (!g.enabled) return;
  if (g.operation == TRK_OP_LOCKED) {
    Set(TRK_OP_UNLOCKED);
    return;
  }
  g.lockedEntry = trk_CurrentChannelEntry();
  Set(TRK_OP_LOCKED);
}

void trk_SiteLockStep(uint8_t down) {
  if (!g.enabled || cp_IsChannelModeBusy() || trk_SiteListIsActive()) return;
  trk_SetOperationLocked();
  const auto n = static_cast<int32_t>(trk_ChannelTableCount());
  int32_t start = g.lockedEntry == kSiteLockStepNone ? -1 : g.lockedEntry;
  if (start > n) start = n;
  // Every index once: from the start away in the step's direction, then
  // from the other end back to the start.
  for (int32_t k = 1; k <= n + 1; ++k) {
    int32_t i = down != 0 ? start - k : start + k;
    if (i < 0) i += n + 1;
    if (i > n) i -= n + 1;
    if (i < 0 || i >= n) continue;  // the places before 0 and after the last entry
    if (trk_LockOnEntry(static_cast<uint16_t>(i))) return;
  }
}

bool trk_LockOnEntry(uint16_t index) {
  if (!trk_IsValidChannelEntry(index) || trk_GetEntryCchType(index) == 2 || !trk_TuneToEntry(index, trk_LockTuneDone))
    return false;
  g.lockedEntry = index;
  trk_SetHuntState(TRK_HUNT_UNKNOWN);
  trk_SendSiteLostReport();
  SendReport(TRK_REPORT_SITE_LOCKED, trk_GetEntrySiteId(index));
  return true;
}

void trk_LockTuneDone(uint32_t) {
  if (g.stopping) {
    trk_RunDeferred();
    return;
  }
  trk_HuntOperationSuspend(1);
}

/// Tests ///

TrkOperationView trk_OperationTestView() {
  TrkOperationView v{g.operation, g.enabled, g.stopping, {}, g.lockedEntry, sys_TimerActive(g.waitTimer)};
  std::memcpy(v.deferred, g.deferred, sizeof v.deferred);
  return v;
}

void trk_OperationTestSet(uint32_t operation) { g.operation = operation; }
void trk_OperationTestSetEnabled(bool enabled) { g.enabled = enabled; }
void trk_OperationPowerUp() { g = {}; }
void trk_OperationTestPowerUp() { trk_OperationPowerUp(); }
