#include "trunking/hunt_controller.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "core/sw_timer.h"
#include "core/timer_start_count.h"
#include "cp/channel/channel_modes.h"
#include "cp/network/network_record.h"
#include "cp/scan/channel_sweep.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_band.h"
#include "storage/nv_store.h"
#include "trunking/cfg_network.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/operation_state.h"
#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/site_list.h"
#include "trunking/traffic_hold.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_change.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"
#include "trunking/trk_site.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kBandWithDspSetting = 13;

constexpr HuntControllerView kPowerUp = {TRK_CTL_STOPPED, kNone, kNone, {}, 0, 0, 0, 0, 0, 0};
HuntControllerView g = kPowerUp;
SwTimer* g_retry;  // the stop completion's retry, created on first use
SwStartCount g_retry_starts;
void InputNoticeOwn(const char*, uint32_t, const uint32_t*) {}
void StateNoticeOwn(uint32_t, uint32_t) {}
TrkHuntInputNoticeFn g_input_notice = InputNoticeOwn;
TrkHuntStateNoticeFn g_state_notice = StateNoticeOwn;

// Which registration outcome acts in which state: A acts, - ignored, X an
// outcome that crossed another request (logged, ignored).
constexpr const char* kOutcomeCells[] = {
    // state  0123456789 (then 10..17)
    "--------A---------",  // 0 registering
    "--XX---AA-XA--XX--",  // 1 failed or denied
    "--XX---AA-X---XX--",  // 2 refused
    "--XX---AA--A--XX--",  // 3 affiliated
    "-------AA---------",  // 4 affiliation lost
};
static_assert(sizeof kOutcomeCells / sizeof kOutcomeCells[0] == TRK_OUTCOME_AFFILIATION_LOST + 1);
constexpr bool RowsHaveEveryState() {
  for (const char* row : kOutcomeCells)
    if (std::char_traits<char>::length(row) != TRK_CTL_STATES) return false;
  return true;
}
static_assert(RowsHaveEveryState());

void CheckState() {
  if (g.state > TRK_CTL_SPARE) SYS_FATAL(TRK_FATAL_HUNT_STATE, g.state);
}

// Every input starts here: the state checked, the input notice told.
void Input(const char* name, std::initializer_list<uint32_t> args = {}) {
  CheckState();
  g_input_notice(name, static_cast<uint32_t>(args.size()), args.begin());
}

void SetState(uint32_t state) {
  const uint32_t previous = g.state;
  g.state = state;
  if (previous != state) g_state_notice(previous, state);
}

bool In(std::initializer_list<uint32_t> states) {
  for (uint32_t s : states)
    if (g.state == s) return true;
  return false;
}

void Crossed(uint32_t input) { log_Error(TRK_LOG_HUNT_CROSSED, HAL_HERE(), input, g.state); }

// The channel table forgets what the previous pass learnt about priorities.
void PrepareTable() { trk_ResetPriorities(); }

TrkHomeIdentity IdentityOf(const Sgid& s) { return TrkHomeIdentity{s.group, s.systemId, s.wacnId}; }

// The trunked network's configuration, applied as the network context
// applies a selected conventional channel's when the channel runs: the
// network change runs on the network service, which applies none, and the
// first pass reads the home system and the home identity from it.
void ApplyNetworkConfiguration() {
  if (cfg_GetChannelNetworkType(g.channel) != 3) return;
  static NetworkRecord selected;  // applying copies its configuration
  selected = NetworkRecord{};
  selected.channel = g.channel;
  selected.network = g.network;
  trk_CompleteNetworkRecord(&selected);
  trk_ApplyConfiguration(&selected.trunking);
}

void StartHunting() {
  SetState(TRK_CTL_HUNTING);
  g.identity_known = 0;
  trk_RequestNetworkChange(g.channel);
}

// A hunt pass: 0 the first, 1 after a failure, 2 after a roam.
void HuntPass(uint32_t type) {
  SetState(TRK_CTL_PASS);
  trk_LogQos(2);
  trk_SetHuntState(TRK_HUNT_UNKNOWN);
  (void)trk_HoldEnd();
  if (type == 1) {
    trk_OperationHuntEvent(3);
    return;
  }
  if (type == 2) {
    PrepareTable();
    trk_ClearMarks(1);
    if (g.roam_mode != 2) trk_SetOperationUnlocked();
    if (g.roam_mode != 0) {
      trk_OperationHuntEvent(0);
    } else {
      trk_RequestBandScan();
    }
    return;
  }
  ApplyNetworkConfiguration();
  trk_OperationEnable();
  trk_StartSiteTimeout();
  if (g.identity_known == 0) {
    // The configuration's System ID and WACN ID 0 stand for the home
    // system's own (as in the codeplug's talkgroup records): the
    // registration machine sends them in the group affiliation request.
    const TrkHomeIdentity home = trk_ConfigGetHomeIdentity();
    const HomeSystem own = trk_GetHomeSystemRecord();
    g.identity = Sgid{home.talkgroup, home.system_id != 0 ? home.system_id : own.system_id,
                      home.wacn != 0 ? home.wacn : own.wacn};
    g.identity_known = 1;
  }
  PrepareTable();
  trk_ClearMarks(1);
  trk_SetOperationUnlocked();
  trk_SetOperationInitialise();
  if (g.resume != 0) {
    g.resume = 0;
    trk_HoldStartWindow(0);
  }
  trk_PostChannelChanged(1);
}

void AcquireWaited(uint32_t arrived) {
  if (arrived != 0 || g.state != TRK_CTL_ACQUIRING) return;
  trk_MarkCurrentFrequency(2);
  trk_SetHuntState(TRK_HUNT_UNKNOWN);
  trk_HuntControlChannelLost();
}

void Acquire() {
  SetState(TRK_CTL_ACQUIRING);
  trk_SetHuntState(TRK_HUNT_UNKNOWN);
  trk_PostReportSiteTable();
  trk_SiteClear();
  if (trk_GetCchType() != 0) trk_PostSiteLost();
  trk_EventAwaitNext(TRK_ACQUIRE_WAIT_MS, AcquireWaited);
}

void Settle(bool registering) {
  SetState(TRK_CTL_REGISTERING);
  trk_PostReportControlChannel();
  (void)trk_HoldEnd();
  trk_StopSiteTimeout();
  if (registering && g.identity_known != 0) {
    trk_SetUnmuteMode(g.identity.group);
    trk_RegistrationSiteSettled(IdentityOf(g.identity));
  }
}

void StopCompletion();

void RetryExpired() {
  void* args = sys_PostCall(
      TASK_CP,
      [](void* a) {
        uint32_t count;
        std::memcpy(&count, a, sizeof count);
        if (!sys_StartCountCurrent(&g_retry_starts, count)) return;
        StopCompletion();
      },
      sizeof(uint32_t));
  const uint32_t count = sys_StartCountNow(&g_retry_starts);
  std::memcpy(args, &count, sizeof count);
  sys_PostCommit(TASK_CP);
}

// Stopped (kind 0), off (1) or parked (2), and the network change told.
void Settled(uint32_t kind) {
  if (kind == 1) {
    SetState(TRK_CTL_OFF);
  } else if (kind == 2) {
    SetState(TRK_CTL_PARKED);
  } else {
    SetState(TRK_CTL_STOPPED);
    g.resume = 0;
  }
  trk_SetOperationStopped();
  trk_NcPostSwitched();
}

void StopCompletion() {
  CheckState();
  trk_SiteClear();
  (void)trk_HoldEnd();
  trk_PostReportControlChannel();
  // The channel is still held: the sequencer or a sweep must finish first.
  if (trk_ChannelRequestIsBusy() || cp_ChannelSweepActive() != 0) {
    if (g_retry == nullptr) g_retry = sys_TimerCreate(RetryExpired);
    sys_StartCountBump(&g_retry_starts);
    sys_TimerStart(g_retry, TRK_STOP_RETRY_MS);
    return;
  }
  if (g.state == TRK_CTL_STOPPING || (g.state == TRK_CTL_NETWORK_CHANGE && g.stop_pending != 0)) {
    g.stop_pending = 0;
    Settled(g.stop_kind);
  } else if (g.state == TRK_CTL_NETWORK_CHANGE) {
    StartHunting();
  }
}

void StopNow() {
  SetState(TRK_CTL_STOPPING);
  (void)trk_HoldEnd();
  trk_PostSiteLost();
  trk_DeferUntilStopped(StopCompletion);
  trk_OperationDisable();
}

void Deregister() {
  SetState(TRK_CTL_DEREGISTERING);
  trk_PostSiteLost();
  trk_RegistrationDeregister(g.stop_wait_ms);
}

void Suspend() {
  if (In({TRK_CTL_PASS, TRK_CTL_ACQUIRING, TRK_CTL_ACQUIRED, TRK_CTL_REGISTERING, TRK_CTL_IN_SERVICE,
          TRK_CTL_RESUMING})) {
    SetState(TRK_CTL_SUSPENDED);
    trk_LogQos(1);
    trk_HoldStartWindow(1);
    trk_PostSiteLost();
  }
}

}  // namespace

void trk_HuntSelectChannel(uint16_t network, uint16_t channel) {
  Input("trk_HuntSelectChannel", {network, channel});
  if (g.state == TRK_CTL_STOPPED || g.state == TRK_CTL_PARKED) {
    if (g.state == TRK_CTL_STOPPED) {
      trk_RegistrationStart();
      trk_HoldForget();
    }
    g.network = network;
    g.channel = channel;
    StartHunting();
    return;
  }
  if (network != g.network) {
    g.network = network;
    g.channel = channel;
    SetState(TRK_CTL_NETWORK_CHANGE);
    trk_DeferUntilStopped(StopCompletion);
    return;
  }
  if (g.state != TRK_CTL_HUNTING) trk_PostChannelChanged(0);
}

void trk_HuntStop(const TrkHuntStopRequest& request) {
  Input("trk_HuntStop", {request.kind, request.wait_ms});
  if (request.kind > 2) SYS_FATAL(TRK_FATAL_HUNT_STOP_KIND, request.kind);
  g.stop_kind = request.kind;
  g.stop_wait_ms = request.wait_ms + (request.kind == 1 ? TRK_STOP_KIND1_EXTRA_MS : 0);
  const uint32_t s = g.state;
  if (s == TRK_CTL_OFF || s == TRK_CTL_STOPPED) {
    trk_SetOperationStopped();
    trk_NcPostSwitched();
    if (s == TRK_CTL_STOPPED) g.resume = 0;
  } else if (request.kind != 2) {
    if (In({TRK_CTL_HUNTING, TRK_CTL_STOP_HUNTING})) {
      SetState(TRK_CTL_STOP_HUNTING);
    } else if (In({TRK_CTL_REGISTERING, TRK_CTL_IN_SERVICE, TRK_CTL_REFUSED, TRK_CTL_PARKED})) {
      Deregister();
    } else if (s == TRK_CTL_NETWORK_CHANGE) {
      // The network change waits for the search to stop: its completion
      // carries out this stop instead of restarting the search.
      g.stop_pending = 1;
    } else if (!In({TRK_CTL_DEREGISTERING, TRK_CTL_STOPPING})) {
      StopNow();
    }
  } else if (s == TRK_CTL_REGISTERING) {
    Deregister();
  } else if (!In({TRK_CTL_STOP_HUNTING, TRK_CTL_DEREGISTERING, TRK_CTL_STOPPING, TRK_CTL_PARKED})) {
    if (trk_HoldActive()) g.resume = 1;
    StopNow();
  }
  trk_HoldForget();
}

void trk_HuntIdentityChanged(const Sgid& identity) {
  Input("trk_HuntIdentityChanged", {identity.group, identity.systemId, identity.wacnId});
  trk_SetUnmuteMode(identity.group);
  if (identity == Sgid{}) return;
  if (!(identity == g.identity) || g.identity_known == 0) {
    g.identity = identity;
    g.identity_known = 1;
    PrepareTable();
  }
  trk_HoldSearchDone(1);
  g.roam_mode = 2;
  trk_HuntSiteChanged();
}

void trk_HuntSiteChanged() {
  Input("trk_HuntSiteChanged");
  if (g.state != TRK_CTL_IN_SERVICE) trk_RegistrationStart();
  if (g.state == TRK_CTL_REFUSED) {
    PrepareTable();
    Settle(true);
  } else if (In({TRK_CTL_ACQUIRED, TRK_CTL_REGISTERING, TRK_CTL_IN_SERVICE})) {
    Settle(true);
  } else if (In({TRK_CTL_SUSPENDED, TRK_CTL_RESUMING}) && !trk_SiteListIsActive()) {
    if (g.roam_mode != 2) g.roam_mode = 1;
    HuntPass(2);
  }
}

void trk_HuntRoamRequest(uint32_t mode) {
  Input("trk_HuntRoamRequest", {mode});
  if (trk_SiteListIsActive()) {
    PrepareTable();
    return;
  }
  g.roam_mode = mode;
  if (mode == 2) {
    trk_HuntSiteChanged();
    return;
  }
  trk_SetOperationUnlocked();
  if (In({TRK_CTL_PASS, TRK_CTL_ACQUIRING, TRK_CTL_ACQUIRED, TRK_CTL_REGISTERING, TRK_CTL_REFUSED, TRK_CTL_SUSPENDED,
          TRK_CTL_RESUMING, TRK_CTL_TRAFFIC}))
    HuntPass(2);
}

void trk_HuntOutcome(uint32_t outcome) {
  Input("trk_HuntOutcome", {outcome});
  if (outcome > TRK_OUTCOME_AFFILIATION_LOST) {
    log_Error(TRK_LOG_HUNT_OUTCOME, HAL_HERE(), outcome, g.state);
    return;
  }
  if (outcome >= TRK_OUTCOME_FAILED && outcome <= TRK_OUTCOME_AFFILIATED) trk_PostReportRegistration();
  const char cell = kOutcomeCells[outcome][g.state];
  if (cell == 'X') Crossed(TRK_INPUT_OUTCOME_BASE + outcome);
  if (cell != 'A') return;
  switch (outcome) {
    case TRK_OUTCOME_REGISTERING:
      Settle(false);
      break;
    case TRK_OUTCOME_FAILED:
      HuntPass(1);
      break;
    case TRK_OUTCOME_REFUSED:
      SetState(TRK_CTL_REFUSED);
      trk_PostSiteLost();
      break;
    case TRK_OUTCOME_AFFILIATED:
      SetState(TRK_CTL_IN_SERVICE);
      trk_LogQos(1);
      trk_HoldForget();
      trk_SetUnmuteMode(trk_GetAffiliatedGroup());
      if (trk_ShouldRejectSite()) trk_OperationHuntEvent(4);
      break;
    default:
      SetState(TRK_CTL_ACQUIRED);
      break;
  }
}

void trk_HuntDeregistered(uint8_t timedOut) {
  Input("trk_HuntDeregistered", {timedOut});
  if (g.state != TRK_CTL_DEREGISTERING) {
    Crossed(TRK_INPUT_DEREGISTERED);
    return;
  }
  StopNow();
}

void trk_HuntOperationSuspend(uint32_t flag) {
  Input("trk_HuntOperationSuspend", {flag});
  if (flag == 0) {
    trk_PostReportSiteTable();
    Suspend();
    return;
  }
  trk_RestartSupervision();
  if (In({TRK_CTL_PASS, TRK_CTL_IN_SERVICE, TRK_CTL_TRAFFIC})) {
    Acquire();
  } else if (g.state == TRK_CTL_SUSPENDED) {
    SetState(TRK_CTL_RESUMING);
    trk_SiteClear();
  }
}

void trk_HuntTrafficChannel() {
  Input("trk_HuntTrafficChannel");
  trk_RestartSupervision();
  if (!In({TRK_CTL_ACQUIRING, TRK_CTL_ACQUIRED, TRK_CTL_RESUMING})) return;
  SetState(TRK_CTL_TRAFFIC);
  trk_PostSiteLost();
  trk_RegistrationStart();
  trk_PostRegistrationLost(1);
  trk_StopSiteTimeout();
  trk_SetHuntState(TRK_HUNT_ON_TRAFFIC);
}

void trk_HuntControlChannelConfirmed() {
  Input("trk_HuntControlChannelConfirmed");
  trk_StartControlWindow();
  trk_RestartSupervision();
  trk_SetHuntState(TRK_HUNT_ON_CONTROL);
  if (In({TRK_CTL_ACQUIRING, TRK_CTL_ACQUIRED, TRK_CTL_RESUMING})) {
    Settle(true);
  } else if (g.state == TRK_CTL_TRAFFIC) {
    HuntPass(1);
  }
}

void trk_HuntControlChannelLost() {
  Input("trk_HuntControlChannelLost");
  trk_StopControlWindow();
  trk_SiteClear();
  trk_PostReportControlChannel();
  if (In({TRK_CTL_PASS, TRK_CTL_REFUSED, TRK_CTL_SUSPENDED})) {
    trk_OperationHuntEvent(3);
    return;
  }
  if (g.state == TRK_CTL_RESUMING) {
    HuntPass(1);
    Suspend();
    return;
  }
  if (g.state == TRK_CTL_TRAFFIC) {
    trk_RestartSupervision();
    (void)trk_HoldEnd();
  } else if (!In({TRK_CTL_ACQUIRING, TRK_CTL_ACQUIRED, TRK_CTL_REGISTERING, TRK_CTL_IN_SERVICE})) {
    return;
  }
  if (cp_IsChannelModeBusy()) {
    Acquire();
  } else {
    HuntPass(1);
  }
}

void trk_HuntCandidateFound() {
  Input("trk_HuntCandidateFound");
  switch (g.state) {
    case TRK_CTL_OFF:
    case TRK_CTL_STOPPING:
      break;
    case TRK_CTL_HUNTING:
      HuntPass(0);
      break;
    case TRK_CTL_STOP_HUNTING:
      StopNow();
      break;
    default:
      Crossed(TRK_INPUT_CANDIDATE);
      break;
  }
}

bool trk_HuntIsInService() { return g.state == TRK_CTL_IN_SERVICE; }

void trk_HuntCancelAcquisition() {
  Input("trk_HuntCancelAcquisition");
  if (trk_GetCchType() != 0 || g.state != TRK_CTL_ACQUIRING) return;
  trk_MarkCurrentFrequency(2);
  trk_SetHuntState(TRK_HUNT_UNKNOWN);
}

void trk_HuntDspSetting() {
  if (iotxrx_GetBandIndex() != kBandWithDspSetting) {
    dsp_Cmd122(0, 0);
    return;
  }
  uint8_t bytes[2] = {0, 0};
  // An unread variable gives 0.
  if (!nv_Read(TRK_NV_HUNT_DSP, bytes, sizeof bytes)) bytes[0] = bytes[1] = 0;
  dsp_Cmd122(1, static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
}

void trk_HuntDspSettingStore(uint16_t value) {
  if (!nv_BeginUpdate()) return;
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  nv_Write(TRK_NV_HUNT_DSP, bytes, sizeof bytes);
  nv_EndUpdate(nullptr);
}

uint32_t trk_HuntControlState() { return g.state; }

HuntControllerView* trk_HuntTestEdit() { return &g; }

TrkHuntInputNoticeFn trk_HuntInputNoticeOwn() { return InputNoticeOwn; }
TrkHuntInputNoticeFn trk_HuntInputNoticeTestSet(TrkHuntInputNoticeFn fn) {
  return sys_HookSet(g_input_notice, fn, InputNoticeOwn);
}
TrkHuntStateNoticeFn trk_HuntStateNoticeOwn() { return StateNoticeOwn; }
TrkHuntStateNoticeFn trk_HuntStateNoticeTestSet(TrkHuntStateNoticeFn fn) {
  return sys_HookSet(g_state_notice, fn, StateNoticeOwn);
}
void trk_HuntPowerUp() {
  g = kPowerUp;
  g_retry = nullptr;
  g_retry_starts = {};
}
void trk_HuntTestPowerUp() { trk_HuntPowerUp(); }
