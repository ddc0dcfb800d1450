#include "cp/channel/conv_machine.h"

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/audio/audio_profiles.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/conv_requests.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_scan.h"
#include "cp/channel/tx_timeout.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "cp/scan/channel_sweep.h"
#include "cp/upcalls.h"
#include "drivers/structured_log.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_ops.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/iotxrx_tx.h"
#include "radio_hw/rx_mute_arbiter.h"

namespace {

// ---- Messages and events -------------------------------------------------------

constexpr uint16_t kMsgStep = 0x1000;          // CP: completion of the RF operation
constexpr uint16_t kMsgReady = 0x105C;         // CP: the machine reached READY the first time
constexpr uint16_t kMsgSideUnlocked = 0x0801;  // CP, from the physical channel
constexpr uint16_t kMsgBothLocked = 0x0802;
constexpr uint16_t kMsgTwoStateClear = 0x0804;  // CP
constexpr uint16_t kMsgTwoStateSet = 0x0803;
constexpr uint16_t kEvtSideUnlocked = 0x0C04;  // PERS
constexpr uint16_t kEvtBothLocked = 0x0C05;
constexpr uint16_t kMsgBand = 0x0C0C;     // PERS, body u32 status
constexpr uint16_t kEvtSupply1 = 0x0402;  // PERS
constexpr uint16_t kEvtSupply2 = 0x0403;

// Event codes of the DIAGNOSTICS records beside the four-state status 0..3.
constexpr uint8_t kDiagTwoStateClear = 5;
constexpr uint8_t kDiagTwoStateSet = 4;

constexpr int16_t kLevelMin = -1199;  // valid level samples, tenths of dB
constexpr int16_t kLevelMax = -1;

constexpr uint32_t kRfCodeIdle = IOTXRX_EVT_IDLE;        // 0
constexpr uint32_t kRfCodeStage = IOTXRX_EVT_TX_STAGE;   // 2
constexpr uint32_t kRfCodeReady = IOTXRX_EVT_READY;      // 3
constexpr uint32_t kRfCodeOn = IOTXRX_EVT_TX_ON;         // 5
constexpr uint32_t kRfCodeBusy = IOTXRX_EVT_BUSY;        // 8
constexpr uint32_t kRfCodeInvalid = IOTXRX_EVT_INVALID;  // 9
constexpr uint32_t kRfCodeOther = 10;

// ---- The machine -----------------------------------------------------------------

void NoHook() {}
constexpr ConvStateHooks kNoHooks{&NoHook, &NoHook, &NoHook, &NoHook, &NoHook, &NoHook, &NoHook};

const ConvRfOps kRealRf{&iotxrx_CallBackOnIoHi, &iotxrx_RxStart,     &iotxrx_TxPrepare,      &iotxrx_TxFull,
                        &iotxrx_TxStop,         &iotxrx_RxWhenReady, &iotxrx_FpgaStatus5Is2, &iotxrx_RxClientConfigured,
                        &iotxrx_GetRssi};

struct State {
  SmCellMachine sm;
  uint8_t transmitting;
  uint8_t rekey_pending;
  uint8_t ready_reported;
  uint8_t tx_variant;
  const ConvStateHooks* hooks = &kNoHooks;
  ConvHookProviderFn provider;
  ChannelConfigRecord* record;
  SwTimer* guard;
  uint32_t guard_saved_ms;
  const ConvRfOps* rf = &kRealRf;
  // Signal average.
  SwTimer* sample_timer;
  int16_t average;
  uint32_t average_time_ms;
  uint8_t has_average;
  uint8_t sampling;
  // RF status reports.
  uint32_t band;
  uint32_t band_time_ms;
  uint32_t two_state;
  uint32_t two_state_time_ms;
};
State g_s;

uint32_t NowMs32() { return static_cast<uint32_t>(sys_NowMs()); }

void Dispatch(uint32_t event);

void Hook(void (*const ConvStateHooks::*slot)()) {
  const auto fn = g_s.hooks->*slot;
  if (fn != nullptr) fn();
}

void SendStep() { sys_SendEvent(TASK_CP, kMsgStep, 0); }

void GuardExpiredTimer() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { cp_ConvGuardExpired(); });
}

void StartGuard() {
  if (g_s.guard == nullptr) g_s.guard = sys_TimerCreateFn(&GuardExpiredTimer);
  sys_TimerStart(g_s.guard, CP_CONV_GUARD_MS);
}

bool GuardRunning() { return g_s.guard != nullptr && sys_TimerIsRunning(g_s.guard) != 0; }

void InstallPendingHooks() {
  const ConvHookProviderFn provider = g_s.provider;
  if (provider == nullptr) return;
  g_s.provider = nullptr;
  const ConvStateHooks* table = provider();
  if (table != nullptr) g_s.hooks = table;
}

// The start-up operation's completion, called on IO_HI.
void StartupDone(const uint32_t*) { SendStep(); }

// ---- Entry actions ---------------------------------------------------------------

void EnterReceiving() { Hook(&ConvStateHooks::on_receiving); }

void EnterTransmitting() {
  g_s.transmitting = 1;
  Hook(&ConvStateHooks::on_transmitting);
}

void EnterListening() {
  InstallPendingHooks();
  Hook(&ConvStateHooks::on_listening);
  if (g_s.rekey_pending != 0) {
    g_s.rekey_pending = 0;
    Dispatch(CONV_EV_TX_REQUEST);
  }
}

void EnterRxRestart() {
  iotxrx_AudioHoldAcquire(CP_CONV_HOLD_RF);
  g_s.rf->rx_start(cp_GetRxClientHandle(), &cp_ConvPostRxEvent);
  StartGuard();
}

void EnterReady() {
  InstallPendingHooks();
  if (g_s.ready_reported != 0) return;
  g_s.ready_reported = 1;
  sys_SendEvent(TASK_CP, kMsgReady, 0);
}

void EnterTxStarting() {
  Hook(&ConvStateHooks::on_tx_start);
  iotxrx_AudioHoldAcquire(CP_CONV_HOLD_RF);
  g_s.rf->tx_prepare(cp_GetTxClientHandle(), nullptr);
  g_s.rf->tx_full(cp_GetTxClientHandle(), &cp_ConvPostTxEvent);
  StartGuard();
}

void EnterTxStopping() {
  Hook(&ConvStateHooks::on_tx_stop);
  iotxrx_AudioHoldAcquire(CP_CONV_HOLD_RF);
  if (g_s.rf->rx_configured(cp_GetRxClientHandle())) {
    // The receiver's ready report completes the de-key.
    g_s.rf->rx_when_ready(&cp_ConvPostRxEvent);
    g_s.rf->tx_stop(cp_GetTxClientHandle(), nullptr);
  } else {
    g_s.rf->tx_stop(cp_GetTxClientHandle(), &cp_ConvPostTxEvent);
  }
  StartGuard();
}

void EnterTxEnded() {
  if (cp_IsTxTimeoutRunning()) cp_StopTxTimeoutTimers();
  g_s.transmitting = 0;
  Hook(&ConvStateHooks::on_tx_ended);
  Dispatch(CONV_EV_TX_ENDED);
}

void EnterRxStarting() {
  Hook(&ConvStateHooks::on_rx_start);
  iotxrx_AudioHoldAcquire(CP_CONV_HOLD_RF);
  if (g_s.rf->rx_configured(cp_GetRxClientHandle())) {
    g_s.rf->rx_start(cp_GetRxClientHandle(), &cp_ConvPostRxEvent);
  } else {
    SendStep();
  }
  StartGuard();
}

void EnterStarting() {
  iotxrx_AudioHoldAcquire(CP_CONV_HOLD_RF);
  g_s.rf->startup(&StartupDone);
  StartGuard();
}

void EnterInitial() { Dispatch(CONV_EV_START); }

constexpr SmEntryFn kEntry[CONV_STATES] = {
    &EnterReceiving,  &EnterTransmitting, &EnterListening,  &EnterRxRestart, &EnterReady,   &EnterTxStarting,
    &EnterTxStopping, &EnterTxEnded,      &EnterRxStarting, &EnterStarting,  &EnterInitial,
};

constexpr int32_t I = sm_Ignore(CONV_STATES);   // "-"
constexpr int32_t X = sm_Invalid(CONV_STATES);  // "x": logged with state and event

// clang-format off
constexpr int32_t kCells[CONV_STATES * CONV_EVENTS] = {
    //                 RF_DONE TX_REQ TX_END TX_ENDED RECONF PRESENT ABSENT none START
    /* 0 RECEIVING    */ X,     5,     X,     X,       8,     I,      2,     3,   X,
    /* 1 TRANSMITTING */ X,     X,     6,     X,       6,     X,      I,     X,   X,
    /* 2 LISTENING    */ I,     5,     X,     X,       8,     0,      I,     3,   X,
    /* 3 RX_RESTART   */ 4,     X,     X,     X,       X,     X,      I,     X,   X,
    /* 4 READY        */ X,     5,     X,     X,       8,     I,      I,     4,   X,
    /* 5 TX_STARTING  */ 1,     X,     6,     X,       X,     X,      I,     X,   X,
    /* 6 TX_STOPPING  */ 7,     X,     X,     X,       X,     X,      I,     X,   X,
    /* 7 TX_ENDED     */ X,     X,     X,     2,       X,     X,      I,     X,   X,
    /* 8 RX_STARTING  */ 2,     X,     X,     X,       I,     I,      I,     X,   X,
    /* 9 STARTING     */ 4,     X,     X,     X,       X,     X,      I,     X,   X,
    /* 10 INITIAL     */ X,     X,     X,     X,       X,     X,      I,     X,   9,
};
// clang-format on
static_assert(sizeof kCells / sizeof kCells[0] == CONV_STATES * CONV_EVENTS);

constexpr SmCellDef kDef{CONV_STATES, CONV_EVENTS, kCells, kEntry, CP_LINE_CONV_INVALID, 0};

void Dispatch(uint32_t event) { sm_CellDispatch(&g_s.sm, kDef, event); }

bool Initialised() { return sm_CellStarted(&g_s.sm); }

// ---- Signal average --------------------------------------------------------------

void TakeSample() {
  const int16_t level = g_s.rf->level();
  if (level < kLevelMin || level > kLevelMax) return;
  if (g_s.has_average == 0) {
    g_s.average = level;
    g_s.has_average = 1;
  } else {
    // Integer division rounds toward zero, as the average is defined.
    g_s.average = static_cast<int16_t>((static_cast<int32_t>(g_s.average) + level) / 2);
  }
  g_s.average_time_ms = NowMs32();
}

void SampleExpired() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { TakeSample(); });
}

void SamplingOnCp(void* args) {
  const uint32_t on = *static_cast<const uint32_t*>(args);
  if (g_s.sample_timer == nullptr) return;
  if (on == 1) {
    g_s.sampling = 1;
    g_s.has_average = 0;
    g_s.average = 0;
    g_s.average_time_ms = 0;
    sys_TimerStartPeriodic(g_s.sample_timer, CP_CONV_SAMPLE_MS);
    TakeSample();
  } else if (on == 0) {
    g_s.sampling = 0;
    (void)sys_TimerStop(g_s.sample_timer);
  }
}

// The path arbiter's owner call-back: the path state 0 or 1.
void OnPathState(const uint32_t* on) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_CP, &SamplingOnCp, sizeof(uint32_t)));
  *a = *on;
  sys_PostCommit(TASK_CP);
}
constexpr PathListenerFn kPathOwner = &OnPathState;

// ---- RF status reports -----------------------------------------------------------

// One DIAGNOSTICS record: uptime (u32), the GPS position, the event code.
void WriteDiagnostics(uint8_t code) {
  uint8_t* cursor = nullptr;
  SmlogRecord* r = log_SmlogRecordAlloc(&LOG_SMLOG_DIAGNOSTICS, &cursor);
  if (r == nullptr) return;  // logging off or every buffer busy: counted there
  log_SmlogPutU32(&cursor, NowMs32());
  log_SmlogPutPosition(&cursor);
  log_SmlogPutU8(&cursor, code);
  log_SmlogRecordSubmit(r);
}

void BandOnCp(void* args) {
  const uint32_t band = *static_cast<const uint32_t*>(args);
  sys_SendWord(TASK_PERS, kMsgBand, band);
  if (band != 0) g_s.band_time_ms = NowMs32();
  if (band == g_s.band) return;
  g_s.band = band;
  WriteDiagnostics(static_cast<uint8_t>(band));
}

}  // namespace

/// Start-up ///

void cp_ConvStart() {
  (void)cp_SetChannelModeOps(0, cp_ConvModeOps());
  cp_ConvRequestsReset();
  cp_TxTimeoutInit();
  cp_PhysChannelInit();
  cp_ConvMachineInit();
  if (g_s.sample_timer == nullptr) {
    g_s.sample_timer = sys_TimerCreateFn(&SampleExpired);
    path_RegisterOwner(&kPathOwner);
  }
}

void cp_ConvMachineInit() {
  g_s.guard_saved_ms = 0;
  if (!Initialised()) {
    g_s.ready_reported = 0;
    // The machine starts in INITIAL, whose START leads to STARTING; the
    // engine's own start would enter state 0 (RECEIVING) instead.
    g_s.sm.state = CONV_INITIAL;
    g_s.sm.previous = CONV_INITIAL;
    g_s.sm.last_event = CONV_EVENTS + 1;
    g_s.sm.self = &g_s.sm;
    Dispatch(CONV_EV_START);
  }
  cp_SignalMonitorListenerAdd(&cp_ConvOnSignal, 0);
}

/// Events ///

void cp_ConvMachineEvent(uint32_t event) {
  if (event >= CONV_EVENTS) {
    log_Error(CP_LINE_CONV_INVALID, HAL_HERE(), g_s.sm.state, event);
    return;
  }
  Dispatch(event);
}

void cp_ConvTxRequest() {
  g_s.tx_variant = 0;
  Dispatch(CONV_EV_TX_REQUEST);
  if (Initialised() && g_s.sm.state == CONV_TX_STOPPING) g_s.rekey_pending = 1;
}

void cp_ConvTxRequestAlt() {
  cp_ConvTxRequest();
  g_s.tx_variant = 1;
}

uint8_t cp_ConvTxVariantGet() { return g_s.tx_variant; }

void cp_ConvTxEnd() {
  g_s.rekey_pending = 0;
  Dispatch(CONV_EV_TX_END_REQUEST);
}

uint32_t cp_ConvReconfigure() {
  if (cp_ConvIsBusy() != 0) return 0;
  Dispatch(CONV_EV_RECONFIGURE);
  return 1;
}

void cp_ConvOnSignal(uint32_t kind) {
  if (kind == 1) Dispatch(CONV_EV_SIGNAL_PRESENT);
  if (kind == 2) Dispatch(CONV_EV_SIGNAL_ABSENT);
}

void cp_ConvSetHookProvider(ConvHookProviderFn fn) { g_s.provider = fn; }

/// Queries ///

uint32_t cp_ConvStateCode() {
  if (!Initialised()) return 4;
  switch (g_s.sm.state) {
    case CONV_LISTENING:
      return 0;
    case CONV_RECEIVING:
      return 1;
    case CONV_TRANSMITTING:
      return 2;
    case CONV_TX_STARTING:
      return 3;
    default:
      return 4;
  }
}

bool cp_ConvIsTransmitting() { return g_s.transmitting != 0; }

/// RF completions ///

namespace {

struct Completion {
  uint32_t code;
  uint32_t value;
};

void PostCompletion(DeferredFn fn, const RfEvent* e) {
  auto* c = static_cast<Completion*>(sys_PostCall(TASK_CP, fn, sizeof(Completion)));
  *c = {e->type, e->status};
  sys_PostCommit(TASK_CP);
}

}  // namespace

void cp_ConvPostRxEvent(const RfEvent* event) {
  PostCompletion(
      [](void* a) {
        const auto* c = static_cast<const Completion*>(a);
        cp_ConvOnRxEvent(c->code, c->value);
      },
      event);
}

void cp_ConvPostTxEvent(const RfEvent* event) {
  PostCompletion(
      [](void* a) {
        const auto* c = static_cast<const Completion*>(a);
        cp_ConvOnTxEvent(c->code, c->value);
      },
      event);
}

void cp_ConvOnRxEvent(uint32_t code, uint32_t value) {
  if (code == kRfCodeOther || code == kRfCodeBusy) {
    log_Error(CP_LINE_CONV_RX_UNEXPECTED, HAL_HERE(), code, value);
    return;
  }
  if ((code == kRfCodeIdle || code == kRfCodeReady) && value == 0) {
    iotxrx_AudioHoldRelease(CP_CONV_HOLD_RF);
    SendStep();
    return;
  }
  if (!((code == kRfCodeInvalid && value == 7) || value == 0)) {
    log_Error(CP_LINE_CONV_RX_CODE, HAL_HERE(), code, value);
  }
  SendStep();
}

void cp_ConvOnTxEvent(uint32_t code, uint32_t value) {
  if (code == kRfCodeOther || code == kRfCodeBusy) {
    log_Error(CP_LINE_CONV_TX_UNEXPECTED, HAL_HERE(), code, value);
    return;
  }
  if (((code == kRfCodeIdle || code == kRfCodeOn) && value == 0) || code == kRfCodeReady) {
    iotxrx_AudioHoldRelease(CP_CONV_HOLD_RF);
    SendStep();
    return;
  }
  if (code == kRfCodeStage) {
    cp_ConvTxInterrupted();
    cp_ConvTxEnd();
    return;
  }
  if (!((code == kRfCodeInvalid && value == 10) || value == 0)) {
    log_Error(CP_LINE_CONV_TX_CODE, HAL_HERE(), code, value);
  }
  SendStep();
}

void cp_ConvRfOperationDone() {
  g_s.guard_saved_ms = 0;
  if (GuardRunning()) (void)sys_TimerStop(g_s.guard);
  Dispatch(CONV_EV_RF_DONE);
}

namespace {

void DeferredStep(void*) {
  cp_ConvGuardResume();
  cp_ConvRfOperationDone();
}

}  // namespace

void cp_OnConvStepMessage(TaskMessage*) {
  const bool sweeping = cp_ChannelSweepActive() != 0 && cp_ChannelSweepStopped() == 0;
  const bool scan_holds = cp_ConvScanRoaming() != 0 || cp_VoteScanHoldsChannel() != 0;
  // A scan holding the channel lets the system go quiet before the machine
  // moves on; the guard must not expire meanwhile.
  if (sweeping || !scan_holds || cp_IsChannelModeBusy() || sys_DeferUntilIdle(&DeferredStep, nullptr) == 1) {
    cp_ConvRfOperationDone();
    return;
  }
  cp_ConvGuardPause();
}

void cp_ConvGuardPause() {
  if (!GuardRunning()) return;
  g_s.guard_saved_ms = sys_TimerRemainingMs(g_s.guard);
  (void)sys_TimerStop(g_s.guard);
}

void cp_ConvGuardResume() {
  if (g_s.guard_saved_ms != 0 && g_s.guard != nullptr) sys_TimerStart(g_s.guard, g_s.guard_saved_ms);
}

void cp_ConvGuardExpired() {
  if (g_s.rf->ready() && Initialised() && g_s.sm.state == CONV_TX_STOPPING) {
    cp_ConvOnRxEvent(kRfCodeReady, 0);
    return;
  }
  if (cp_CpStateGet() != CP_STATE_SHUTDOWN) {
    log_Error(CP_LINE_CONV_GUARD, HAL_HERE(), Initialised() ? g_s.sm.state : CONV_STATES, g_s.rf->ready() ? 1 : 0);
  }
}

/// Channel mode 0 operations ///

void cp_ConvSelect(void* arg) {
  auto* record = static_cast<ChannelConfigRecord*>(arg);
  g_s.record = record;
  if (record == nullptr) log_Error(CP_LINE_CONV_NULL_RECORD, HAL_HERE(), 0, 0);
  iotxrx_SetRfSetting(0);
  ioapas_ApplyMode1Routes();
  ioapas_ApplyMode2Routes();
  g_s.provider = &cp_ConvSelectDone;
  if (record == nullptr || record->kind != 3) {
    if (cp_ConvReconfigure() == 0) {
      log_Error(CP_LINE_CONV_RECONFIGURE, HAL_HERE(), record != nullptr ? record->kind : 0, 0);
    }
  }
  if (cp_SharedStateGet()->NetworkType == 1) {
    const bool changed = cp_SharedStateGet()->ChannelKind != 1;
    if (changed) cp_SharedStateModify()->ChannelKind = 1;
    cp_OnChannelModeEvent(0, 2, changed ? 1 : 0);
  }
  iotxrx_AudioHoldRelease(CP_CONV_HOLD_SELECT);
}

const ConvStateHooks* cp_ConvSelectDone() {
  cp_OnChannelModeEvent(0, CP_MODE_SELECTED, 0);
  return g_s.record != nullptr ? g_s.record->conv_hooks : nullptr;
}

void cp_ConvRelease() {
  cp_ConvRequestRelease();
  iotxrx_AudioHoldAcquire(CP_CONV_HOLD_SELECT);
  cp_OnChannelModeEvent(0, CP_MODE_RELEASED, 0);
}

void cp_ConvSuspend() {
  dsp_Cmd89(static_cast<uint16_t>(cp_AudioOptionGet(0)));
  ioapas_SetAudioVariant(0);
  pers_StatusModeRefresh();
}

const ChannelModeOps* cp_ConvModeOps() {
  static const ChannelModeOps kOps{CP_MODE_NONE,   &cp_ConvSelect, &cp_ConvRelease, &cp_ConvSuspend,
                                   nullptr,        nullptr,        nullptr,         &cp_ConvAbort,
                                   &cp_ConvIsBusy, nullptr,        &cp_ConvNotify,  nullptr};
  return &kOps;
}

void cp_SignalMonitorModeSetPost(uint32_t mode) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(
      TASK_CP,
      [](void* args) {
        const bool running = cp_SignalMonitorIsRunning();
        if (running) cp_SignalMonitorStop(1);
        cp_SignalMonitorModeSet(*static_cast<const uint32_t*>(args));
        if (running) cp_SignalMonitorStart();
      },
      sizeof(uint32_t)));
  *a = mode;
  sys_PostCommit(TASK_CP);
}

/// RF status reports ///

void cp_PostTemperatureBand(uint32_t band) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_CP, &BandOnCp, sizeof(uint32_t)));
  *a = band;
  sys_PostCommit(TASK_CP);
}

void cp_RfTwoStateReport(const uint32_t* status) {
  const uint32_t s = *status;
  if (s > 1) return;
  if (s == 1) {
    g_s.two_state_time_ms = NowMs32();
    sys_SendEvent(TASK_CP, kMsgTwoStateSet, 0);
  } else {
    sys_SendEvent(TASK_CP, kMsgTwoStateClear, 0);
  }
  if (s == g_s.two_state) return;
  g_s.two_state = s;
  WriteDiagnostics(s == 1 ? kDiagTwoStateSet : kDiagTwoStateClear);
}

void cp_ReportSupplyCondition(uint32_t condition) {
  if (condition == 1) sys_SendEvent(TASK_PERS, kEvtSupply1, 0);
  if (condition == 2) sys_SendEvent(TASK_PERS, kEvtSupply2, 0);
}

void cp_ConvMachineMessage(TaskMessage* m) {
  if (m->id == kMsgSideUnlocked) sys_SendEvent(TASK_PERS, kEvtSideUnlocked, 0);
  if (m->id == kMsgBothLocked) sys_SendEvent(TASK_PERS, kEvtBothLocked, 0);
}

/// Signal average ///

ConvSignalAverage cp_ConvSignalAverageGet() {
  return {g_s.has_average != 0 ? g_s.average : static_cast<int16_t>(0), g_s.average_time_ms, g_s.sampling};
}

/// Test hooks ///

ConvMachineView cp_ConvMachineView() {
  return {g_s.sm.state,       g_s.sm.previous, Initialised(), g_s.sm.last_event,  g_s.transmitting, g_s.rekey_pending,
          g_s.ready_reported, g_s.hooks,       g_s.record,    g_s.guard_saved_ms, GuardRunning()};
}

// A new boot has a new heap: the timers are created again.
void cp_ConvMachineTestReset() { g_s = State{}; }

void cp_ConvTestSetTransmitting(bool on) { g_s.transmitting = on ? 1 : 0; }

void cp_ConvTestSetState(uint32_t state, const ConvStateHooks* hooks) {
  if (GuardRunning()) (void)sys_TimerStop(g_s.guard);
  g_s.sm.state = state;
  g_s.sm.previous = state;
  g_s.sm.self = &g_s.sm;
  g_s.sm.last_event = CONV_EVENTS + 1;
  g_s.rekey_pending = 0;
  g_s.hooks = hooks != nullptr ? hooks : &kNoHooks;
}

void cp_ConvRfOpsSet(const ConvRfOps* ops) { g_s.rf = ops != nullptr ? ops : &kRealRf; }
