#include "p25/link/link_control.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/audio/audio_profiles.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/conv_requests.h"
#include "cp/channel/conv_tx_change.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "drivers/upcalls.h"
#include "location/services/p25_channel_helpers.h"
#include "p25/diag/link_log.h"
#include "p25/diag/measurement_log.h"
#include "p25/link/channel_access.h"
#include "p25/link/link_settings.h"
#include "p25/link/rx_path.h"
#include "p25/link/signal_decoders.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "p25/p25_cp_handlers.h"
#include "p25/packet_data/pd_transmit.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/upcalls.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"

namespace {

constexpr uint32_t kModeIndex = 1;  // channel mode index and upcall context
constexpr uint32_t kMonitorOrder = 1;

using Handler = uint32_t (*)(uint32_t event);

struct Link {
  Handler state;
  uint8_t hold;
  uint32_t saved_rx_mode;
  uint8_t restore_pending;
  uint8_t forced;
  uint8_t tx_active;
  SwTimer* transition;
  SwTimer* timer_a;
  SwTimer* timer_b;
  SwStartCount a_run;  // timer A's starts and stops, against its posted expiries
  SwStartCount b_run;  // timer B's
  P25TxRequest current;
  P25TxRequest incoming;  // the request of the event 0 being sent
};
Link g_l;

const RadioSharedState* S() { return cp_SharedStateGet(); }
RadioSharedState* W() { return cp_SharedStateModify(); }

void Report(uint32_t kind, uint32_t datum) { cp_OnChannelModeEvent(kModeIndex, kind, datum); }

// Conventional busy: the conventional channel machine transmits or starts to.
bool ConvBusy() {
  const uint32_t code = cp_ConvStateCode();
  return code == 2 || code == 3;
}

uint32_t OperatingMode() { return S()->NetworkType; }

// The link became ready (selected, or a transmission ended): on a trunked
// network trunking re-checks its control channel from the CP task.
void ReadyCheckPost() {
  if (OperatingMode() != 3) return;
  sys_PostCallNoArgs(TASK_CP, [](void*) { trk_RestartSupervision(); });
}
uint32_t SubMode() { return S()->TrunkWord4; }
// Operating mode 2, or 6 with mixed sub-mode 1: analog with a carrier hold.
bool AnalogHoldMode() { return OperatingMode() == 2 || (OperatingMode() == 6 && SubMode() == 1); }
bool SignalGone() { return S()->LinkMode == P25_SIG_NONE || S()->LinkMode == P25_SIG_ENDED; }

/// Link-state machine ///

uint32_t LinkIdle(uint32_t event);
uint32_t LinkActive(uint32_t event);
uint32_t LinkReleasing(uint32_t event);
uint32_t LinkTx(uint32_t event);
uint32_t LinkTxMore(uint32_t event);

void ReleaseDone() { Report(CP_MODE_RELEASED, 0); }

void StartSession() {
  g_l.current = g_l.incoming;
  p25_TxSessionStart(&g_l.current);
}

void EndSession() { g_l.current = P25TxRequest{}; }

// A transmit request taken: LinkTx with a new session.
uint32_t TxRequestTaken() {
  g_l.state = &LinkTx;
  StartSession();
  return 1;
}

// Released: LinkIdle, the link stopped, release done.
uint32_t StopAndReleaseDone() {
  g_l.state = &LinkIdle;
  p25_LinkStop();
  ReleaseDone();
  return 1;
}

uint32_t LinkIdle(uint32_t event) {
  switch (event) {
    case P25_LEV_TX_ENDED:
      log_Error(P25_LOG_EVENT_NOT_TAKEN, HAL_HERE(), event, P25_LINK_IDLE);
      return 1;
    case P25_LEV_SELECT:
      g_l.state = &LinkActive;
      p25_LinkStartReceive();
      ReadyCheckPost();
      return 1;
    case P25_LEV_RELEASE:
      ReleaseDone();
      return 1;
    default:
      return 0;
  }
}

uint32_t LinkActive(uint32_t event) {
  switch (event) {
    case P25_LEV_TX_REQUEST:
      return TxRequestTaken();
    case P25_LEV_TX_ENDED:
      log_Error(P25_LOG_EVENT_NOT_TAKEN, HAL_HERE(), event, P25_LINK_ACTIVE);
      return 1;
    case P25_LEV_SELECT:
      return 1;
    case P25_LEV_RELEASE:
      return StopAndReleaseDone();
    default:
      return 0;
  }
}

uint32_t LinkReleasing(uint32_t event) {
  switch (event) {
    case P25_LEV_TX_DONE_MORE:
      return 1;
    case P25_LEV_TX_ENDED:
      EndSession();
      return StopAndReleaseDone();
    case P25_LEV_RELEASE:
      return 1;
    default:
      return 0;
  }
}

// The transmission ended: back to LinkActive, trunking re-checks the channel.
uint32_t TxEnded() {
  g_l.state = &LinkActive;
  EndSession();
  ReadyCheckPost();
  return 1;
}

uint32_t ReleaseWhileTransmitting() {
  g_l.state = &LinkReleasing;
  p25_TxSessionEvent(P25_SESSION_ABORT);
  return 1;
}

uint32_t LinkTx(uint32_t event) {
  switch (event) {
    case P25_LEV_TX_DONE_MORE:
      g_l.state = &LinkTxMore;
      return 1;
    case P25_LEV_TX_ENDED:
      return TxEnded();
    case P25_LEV_RELEASE:
      return ReleaseWhileTransmitting();
    default:
      return 0;
  }
}

uint32_t LinkTxMore(uint32_t event) {
  switch (event) {
    case P25_LEV_TX_REQUEST:
      return TxRequestTaken();
    case P25_LEV_TX_ENDED:
      return TxEnded();
    case P25_LEV_RELEASE:
      return ReleaseWhileTransmitting();
    default:
      return 0;
  }
}

uint32_t StateId(Handler h) {
  if (h == &LinkActive) return P25_LINK_ACTIVE;
  if (h == &LinkReleasing) return P25_LINK_RELEASING;
  if (h == &LinkTx) return P25_LINK_TX;
  if (h == &LinkTxMore) return P25_LINK_TX_MORE;
  return P25_LINK_IDLE;
}

uint32_t Send(uint32_t event) {
  if (g_l.state == nullptr) g_l.state = &LinkIdle;
  return g_l.state(event);
}

/// Channel mode operations ///

void SelectOnCp(void*) { p25_OpSelect(); }
void ReleaseOnCp(void*) { p25_OpRelease(); }

// The 60-byte argument block is not read, so it is not copied either: the
// block the channel link passes may be shorter.
void OpSelect(void*) { sys_PostCallNoArgs(TASK_CP, &SelectOnCp); }
void OpRelease() { sys_PostCallNoArgs(TASK_CP, &ReleaseOnCp); }
void OpSuspend() {
  dsp_Cmd89(static_cast<uint16_t>(cp_AudioOptionGet(1)));
  ioapas_SetAudioVariant(1);
}
void OpResume() { dsp_Cmd123(0); }
void OpEvent(const ChannelEventRecord* record) { p25_QueueChannelEvent(record); }
void OpStop(const void* record) { cp_ConvStopRequest(record); }
uint8_t OpBusy() { return p25_TxQueueBusy() != 0 ? 1 : 0; }
void OpScanNotice(uint32_t code) { p25_OnScanNotice(code); }
void OpPeriodic(const uint8_t* item) { p25_PeriodicItemPost(item); }

const ChannelModeOps kOps = {
    .linked = 0,
    .select = &OpSelect,
    .release = &OpRelease,
    .suspend = &OpSuspend,
    .resume = &OpResume,
    .event = &OpEvent,
    .stop = &OpStop,
    .abort = nullptr,
    .busy = &OpBusy,
    .scan_notice = &OpScanNotice,
    .notify = nullptr,
    .periodic = &OpPeriodic,
};

/// Timers ///

// Each expiry posts the start count it fired under; an expiry still queued
// when its timer was stopped or restarted is dropped, so it never acts on
// the next transmission (a restart by message 26 sets transmit-active).
void TimerAOnCp(void* args) {
  if (sys_StartCountCurrent(&g_l.a_run, sys_ValueOf<uint32_t>(args))) cp_ConvTxChannelChangeApply();
}
void TimerAExpired() { sys_PostValue(TASK_CP, &TimerAOnCp, sys_StartCountNow(&g_l.a_run)); }

void TimerBOnCp(void* args) {
  if (!sys_StartCountCurrent(&g_l.b_run, sys_ValueOf<uint32_t>(args))) return;
  if (g_l.tx_active != 0) SYS_FATAL(P25_TX_TIMER_B_MS, 1);
  p25_TxHandshakeCancel();
}
void TimerBExpired() { sys_PostValue(TASK_CP, &TimerBOnCp, sys_StartCountNow(&g_l.b_run)); }

void StartTimerA() {
  sys_StartCountBump(&g_l.a_run);
  sys_TimerStart(sys_TimerEnsureFn(&g_l.timer_a, &TimerAExpired), P25_TX_TIMER_A_MS);
}
void StartTimerB() {
  sys_StartCountBump(&g_l.b_run);
  sys_TimerStart(sys_TimerEnsureFn(&g_l.timer_b, &TimerBExpired), P25_TX_TIMER_B_MS);
}
void StopTimerA() {
  sys_StartCountBump(&g_l.a_run);
  sys_TimerStopIfActive(g_l.timer_a);
}
void StopTimerB() {
  sys_StartCountBump(&g_l.b_run);
  sys_TimerStopIfActive(g_l.timer_b);
}

// The transmitter request step: a = 1 after DSP message 27.
void TxRequestStep(uint32_t a) {
  const bool busy = ConvBusy();
  if (a == 1 && g_l.tx_active != 0 && busy) {
    StopTimerA();
    cp_ConvTxChannelChangeApply();
  } else if (!busy) {
    g_l.tx_active = 0;
    cp_ConvTxRequest();
  }
}

void AccessOrFatal(uint32_t event) {
  if (p25_AccessEvent(event) == 0) SYS_FATAL(event, OperatingMode());
}

void SendPers(uint16_t id) { sys_SendEvent(TASK_PERS, id, 0); }

/// DSP messages 43, 46, 47 ///

bool LinkIsIdle() { return g_l.state == nullptr || g_l.state == &LinkIdle; }
void Msg43(void*) {
  if (!LinkIsIdle()) p25_OnSignalType(P25_SIG_P25);
}
void Msg46(void*) {
  if (LinkIsIdle()) return;
  p25_OnSignalType(P25_SIG_ENDED);
  p25_HeldLcEventReset();
}
void Msg47(void*) {
  if (!LinkIsIdle()) p25_OnSignalType(P25_SIG_ANALOG);
}

// Selection's receive mode and link receive code (kKeep: unchanged).
constexpr uint32_t kKeep = 0xFFFFFFFF;
void SelectReceive(uint32_t rx_mode, uint32_t code) {
  if (rx_mode != kKeep) p25_SetRxMode(rx_mode);
  if (code != kKeep) W()->HuntState = code;
}


}  // namespace

/// Start ///

void p25_RegisterChannelMode() { (void)cp_SetChannelModeOps(kModeIndex, &kOps); }

/// Services of the channel helpers ///

void p25_ModeTimerWork() {
  if (cp_SignalMonitorValueGet() == 1 && SignalGone() && !cp_IsChannelModeBusy()) {
    p25_SetRxMode(P25_RX_ANALOG);
    if (g_l.hold != 0) Report(P25_UP_RX_MODE, 1);
    return;
  }
  Report(P25_UP_RX_MODE, 0);
}

void p25_LinkEvent6Offer() { AccessOrFatal(P25_ACC_TX_ASKED); }

// The receive path sends this one without checking it was taken (an
// untaken one is logged by the access machine).
void p25_LinkEvent4Offer() { (void)p25_AccessEvent(P25_ACC_RX_ENDED); }

void p25_LinkDspEntriesInstall() {
  dsp_MessageEntrySet(43, &Msg43);
  dsp_MessageEntrySet(46, &Msg46);
  dsp_MessageEntrySet(47, &Msg47);
  p25_MeasLogInstall();
}

void p25_SharedIdsReset() {
  RadioSharedState* s = W();
  s->RxMfid = 0xFFFF;
  s->RxAlgorithmId = 0xFFFF;
  s->CallNac = 0xFFFF;
  s->CallType = 0;
  s->RxKeyId = 0;
}

void p25_LinkStateReset() {
  // The receive side's DSP message entries and the packet data link's
  // sequence state go with the link's call and receive state.
  p25_LinkDspEntriesInstall();
  p25_LinkSettingsReset();
  pd_LinkInit();
}

void p25_LinkInit() { p25_LayerReset(); }

/// Link-state machine ///

uint32_t p25_LinkEvent(uint32_t event) {
  const uint32_t taken = Send(event);
  if (taken == 0) log_Error(P25_LOG_EVENT_NOT_TAKEN, HAL_HERE(), event, p25_LinkStateGet());
  return taken;
}

uint32_t p25_LinkTxRequest(const P25TxRequest* request) {
  g_l.incoming = *request;
  if (Send(P25_LEV_TX_REQUEST) != 0) return 1;
  log_Error(P25_LOG_TX_REJECTED, HAL_HERE(), p25_LinkStateGet(), request->item != nullptr ? 1 : 0);
  p25_TxQueueCompletePost(1);
  if (request->item == nullptr) {
    log_Error(P25_LOG_TX_NO_ITEM, HAL_HERE(), request->frame_code, request->type_code);
  } else if (request->release != nullptr) {
    request->release(request->item);
  }
  return 0;
}

void p25_LinkTxRequestPost(const P25TxRequest* request) {
  auto* a = static_cast<P25TxRequest*>(sys_PostCall(
      TASK_CP, [](void* args) { (void)p25_LinkTxRequest(static_cast<const P25TxRequest*>(args)); },
      sizeof(P25TxRequest)));
  *a = *request;
  sys_PostCommit(TASK_CP);
}

uint32_t p25_LinkStateGet() { return StateId(g_l.state); }
P25TxRequest p25_LinkCurrentTxRequest() { return g_l.current; }

/// Selection and release ///

void p25_OpSelect() {
  (void)p25_LinkEvent(P25_LEV_SELECT);
  cp_SignalMonitorListenerAdd(&p25_OnSignalMonitor, kMonitorOrder);
  p25_ApplyModemConfig();
  p25_TxLinkControlFlagClear();
  switch (OperatingMode()) {
    case 0:
      SelectReceive(P25_RX_DIGITAL, 5);
      break;
    case 1:
      SelectReceive(kKeep, 0);
      break;
    case 2:
      SelectReceive(P25_RX_NONE, 0);
      break;
    case 3:
      SelectReceive(P25_RX_DIGITAL, kKeep);
      break;
    case 6: {
      const uint32_t digital = SubMode() == 2 ? 1 : 0;
      RadioSharedState* s = W();
      s->DigitalCapable = 0;
      s->DigitalActive = 0;
      switch (SubMode()) {
        case 0:
          SelectReceive(P25_RX_NONE, 0);
          break;
        case 1:
          SelectReceive(P25_RX_ANALOG, 0);
          break;
        case 2:
          SelectReceive(P25_RX_DIGITAL, 5);
          break;
        default:
          SYS_FATAL(SubMode(), 6);
      }
      s = W();
      s->DigitalCapable = digital;
      s->DigitalActive = digital;
      break;
    }
    default:
      SYS_FATAL(OperatingMode(), P25_LEV_SELECT);
  }
  p25_HeldLcEventReset();
  Report(CP_MODE_SELECTED, 0);
}

void p25_OpRelease() {
  (void)p25_LinkEvent(P25_LEV_RELEASE);
  cp_SignalMonitorListenerRemove(&p25_OnSignalMonitor);
}

void p25_OnScanNotice(uint32_t code) {
  switch (code) {
    case 0:
      if (g_l.hold == 0) {
        g_l.hold = 1;
        g_l.saved_rx_mode = S()->ChannelKind;
      }
      break;
    case 1:
      if (g_l.hold != 0) {
        g_l.hold = 0;
        g_l.restore_pending = 1;
        p25_SetRxMode(g_l.saved_rx_mode);
      }
      break;
    case 2:
      g_l.hold = 0;
      break;
    case 3:
      g_l.hold = 0;
      p25_SetRxMode(P25_RX_NONE);
      break;
    default:
      SYS_FATAL(code, 0);
  }
}

/// Modem configuration and front end ///

void p25_ApplyModemConfig() {
  const uint32_t mode = OperatingMode();
  const bool digital = mode == 0 || mode == 3 || (mode == 6 && SubMode() == 2);
  const bool analog = mode == 2 || (mode == 6 && (SubMode() == 0 || SubMode() == 1));
  if (digital) {
    p25_ModemSetup();
    p25_SendModemVariant();
  } else if (analog) {
    p25_ApplyModemConfigIndex();
  } else if (mode == 1) {
    log_Error(P25_LOG_MODE1_MODEM, HAL_HERE(), mode, 0);
    p25_ApplyModemConfigIndex();
  } else if (mode == 6) {
    SYS_FATAL(SubMode(), 6);
  } else {
    SYS_FATAL(mode, P25_LEV_SELECT);
  }
}

/// Receive mode and signal ///

void p25_SetRxMode(uint32_t mode) {
  const bool busy = ConvBusy();
  const uint32_t before = S()->ChannelKind;
  switch (mode) {
    case P25_RX_ANALOG: {
      W()->ChannelKind = P25_RX_ANALOG;
      uint32_t variant = 0;
      if (g_l.forced == 0 && !busy && (OperatingMode() == 2 || OperatingMode() == 6 || trk_ConfigGetChannelFlag() != 0)) {
        variant = 2;
      }
      ioapas_SetAudioVariant(variant);
      p25_ApplyModemConfigIndex();
      dsp_Cmd123(0);
      p25_ModeTimerStop();
      break;
    }
    case P25_RX_DIGITAL:
      W()->ChannelKind = P25_RX_DIGITAL;
      ioapas_SetAudioVariant(1);
      p25_ModemSetup();
      p25_SendModemVariant();
      p25_ModeTimerStop();
      break;
    case P25_RX_NONE:
      if (g_l.forced == 0 && !busy) {
        W()->ChannelKind = P25_RX_NONE;
        ioapas_SetAudioVariant(2);
      }
      break;
    default:
      break;
  }
  if (g_l.hold == 0) Report(P25_UP_RX_MODE, S()->ChannelKind != before ? 1 : 0);
}

void p25_OnSignalType(uint32_t t) {
  const bool busy = g_l.forced != 0 || ConvBusy();
  W()->LinkMode = t;
  const uint32_t mode = OperatingMode();
  if (t == P25_SIG_ANALOG) {
    if (S()->ChannelKind != P25_RX_ANALOG) p25_ModemSetup();
  } else if (t == P25_SIG_P25) {
    if (!busy) p25_ModemSetup();
    const bool to_digital = mode == 2 || (mode == 6 && SubMode() == 2 && trk_GetDataChannelMode() != 1);
    if (S()->ChannelKind != P25_RX_DIGITAL && to_digital) p25_SetRxMode(P25_RX_DIGITAL);
  } else if (t == P25_SIG_NONE || t == P25_SIG_ENDED) {
    if (AnalogHoldMode() && S()->ChannelKind != P25_RX_ANALOG && cp_SignalMonitorValueGet() == 1) p25_ModeTimerStart();
    if (S()->ChannelKind == P25_RX_DIGITAL) {
      if (mode == 2 || (mode == 6 && SubMode() == 0)) {
        p25_ApplyModemConfigIndex();
      } else {
        p25_ModemSetup();
      }
    }
    if (AnalogHoldMode() && S()->ChannelKind != P25_RX_ANALOG && g_l.restore_pending == 0) {
      p25_SetRxMode(P25_RX_NONE);
    }
  }
  g_l.restore_pending = 0;
  if (g_l.hold == 0) Report(P25_UP_SIGNAL, t);
}

void p25_OnSignalMonitor(uint32_t value) {
  if (!AnalogHoldMode()) return;
  switch (value) {
    case 1:
      if (SignalGone()) p25_ModeTimerStart();
      break;
    case 0:
    case 2:
      p25_ModeTimerStop();
      if (SignalGone()) p25_SetRxMode(P25_RX_NONE);
      break;
    default:
      SYS_FATAL(value, 0);
  }
}

/// Reception ///

void p25_LinkStartReceive() {
  g_l.forced = 0;
  const uint32_t mode = OperatingMode();
  const bool runs = mode == 0 || mode == 2 || mode == 3 || mode == 6 || (mode == 1 && trk_ConfigGetChannelFlag() != 0);
  if (!runs) return;
  if (mode == 2 || mode == 6) {
    p25_SetRxMode(P25_RX_NONE);
    p25_ApplyModemConfigIndex();
  }
  // Busy is read before the transmit timers stop: stopping them ends the
  // conventional transmission, after which the machine no longer reads busy
  // although the DSP's receiver is still in transition.
  const bool busy = ConvBusy();
  p25_StopTxTimers();
  if (busy) {
    p25_OnSignalType(P25_SIG_NONE);
    SwTimer* t = sys_TimerEnsureFn(&g_l.transition, &p25_RxTransitionTimerExpired);
    if (!sys_TimerActive(t)) sys_TimerStart(t, P25_RX_TRANSITION_MS);
  } else {
    (void)p25_AccessEvent(P25_ACC_RX_STARTED);
  }
  p25_RxStart();
}

void p25_LinkStop() {
  p25_LogRxHandshake(P25_LOG_RX_STOP, 0, 0);
  p25_OnSignalType(P25_SIG_NONE);
  Report(P25_UP_LINK_STOPPED, 0);
  p25_RxCancel();
}

/// Conventional request layer ///

void p25_LinkResume() {
  cp_AudioPairSet(trk_ConfigGetFlagC());
  const uint32_t mode = OperatingMode();
  switch (mode) {
    case 0:
      p25_LinkStartFinish();
      break;
    case 1:
      if (trk_ConfigGetChannelFlag() != 0) p25_SetRxMode(P25_RX_ANALOG);
      TxRequestStep(0);
      SendPers(P25_EVT_TX_STARTED);
      break;
    case 2:
    case 6: {
      g_l.forced = 1;
      const uint32_t digital = S()->DigitalActive;
      if (digital == 0) {
        if (S()->ChannelKind == P25_RX_DIGITAL || S()->LinkMode == P25_SIG_ANALOG) {
          p25_RxCancel();
          p25_OnSignalType(P25_SIG_NONE);
        }
        p25_SetRxMode(P25_RX_ANALOG);
        TxRequestStep(0);
        SendPers(P25_EVT_TX_STARTED);
      } else if (digital == 1) {
        p25_SetRxMode(P25_RX_DIGITAL);
        p25_LinkStartFinish();
      } else {
        log_Error(P25_LOG_RESUME_DIGITAL, HAL_HERE(), digital, mode);
      }
      break;
    }
    case 3: {
      if (ConvBusy()) break;
      const uint32_t type = trk_GetCchType();
      if (type == 2) {
        Report(P25_UP_LINK_STARTED, 1);
        if (S()->LinkParameter == 3) {
          p25_DspParam106Set0();
        } else {
          p25_DspParam106SetA();
        }
        p25_LinkStartFinish();
      } else if (type < 2) {
        p25_DspParam106SetC();
        const uint32_t hunt = trk_GetHuntState();
        if (hunt == 1 || hunt == 2) {
          AccessOrFatal(P25_ACC_TX_ASKED);
          Report(P25_UP_LINK_STARTED, 1);
        } else {
          p25_LinkStartFinish();
        }
      } else {
        log_Error(P25_LOG_RESUME_CCH, HAL_HERE(), type, 0);
      }
      break;
    }
    default:
      SYS_FATAL(mode, P25_ACC_TX_ASKED);
  }
}

void p25_LinkRestartPost() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { p25_LinkRestart(); });
}

void p25_LinkRestart() {
  const uint32_t mode = OperatingMode();
  switch (mode) {
    case 0:
    case 3:
      AccessOrFatal(P25_ACC_TOLD_INSTEAD);
      break;
    case 1:
      p25_StopTxTimers();
      SendPers(P25_EVT_TX_ENDED);
      break;
    case 2:
    case 6: {
      g_l.forced = 0;
      const uint32_t rx = S()->ChannelKind;
      if (rx == P25_RX_ANALOG) {
        p25_StopTxTimers();
        p25_RxStart();
        SendPers(P25_EVT_TX_ENDED);
      } else if (rx == P25_RX_DIGITAL) {
        AccessOrFatal(P25_ACC_TOLD_INSTEAD);
      } else {
        SYS_FATAL(rx, mode);
      }
      break;
    }
    default:
      SYS_FATAL(mode, P25_ACC_TOLD_INSTEAD);
  }
}

/// DSP messages ///

void p25_OnRxTransitionDone(const uint8_t*) {
  if (!sys_TimerActive(g_l.transition)) return;
  sys_TimerStopIfActive(g_l.transition);
  if (p25_TxAnalogRequestGet()) {
    p25_TxAnalogRequestClear();
    p25_SetRxMode(P25_RX_ANALOG);
  }
  dsp_AudioReset();
  (void)p25_AccessEvent(P25_ACC_RX_STARTED);
}

void p25_OnDspMsg26(const uint8_t*) {
  StartTimerA();
  StartTimerB();
  g_l.tx_active = 1;
  Report(P25_UP_LINK_STARTED, 1);
  cp_ConvTxRequestAlt();
}

void p25_OnDspMsg27(const uint8_t*) {
  (void)p25_AccessEvent(P25_ACC_DSP_TX);
  TxRequestStep(1);
  Report(P25_UP_LINK_STARTED, 1);
  p25_OnSignalType(P25_SIG_NONE);
}

/// Transmit timers ///

void p25_StopTxTimers() {
  StopTimerA();
  StopTimerB();
  g_l.tx_active = 0;
  if (ConvBusy()) cp_ConvTxEnd();
}

void p25_TxSupervisionRearm() { StartTimerB(); }

/// Tests ///

P25LinkView p25_LinkView() {
  return P25LinkView{
      .state = p25_LinkStateGet(),
      .hold = g_l.hold,
      .saved_rx_mode = g_l.saved_rx_mode,
      .restore_pending = g_l.restore_pending,
      .forced = g_l.forced,
      .front_end_applied = p25_ModemSetupFlag(),
      .tx_active = g_l.tx_active,
      .transition_running = sys_TimerActive(g_l.transition),
      .carrier_hold_running = p25_ModeTimerRunning(),
      .timer_a_running = sys_TimerActive(g_l.timer_a),
      .timer_b_running = sys_TimerActive(g_l.timer_b),
      .stale_tx_expiries = g_l.a_run.stale + g_l.b_run.stale,
  };
}

void p25_LinkPowerUp() {
  // The previous run's timers and grants went with its heap: forgotten,
  // never touched.
  g_l = Link{};
  g_l.state = &LinkIdle;
  p25_ChannelHelpersPowerUp();
  p25_RxPowerUp();
  p25_AccessPowerUp();
  p25_TxSessionPowerUp();
  p25_TxSequencerPowerUp();
  p25_TxQueuePowerUp();
}

void p25_LinkTestReset() {
  sys_TimerStopIfActive(g_l.transition);
  StopTimerA();
  StopTimerB();
  SwTimer* timers[3] = {g_l.transition, g_l.timer_a, g_l.timer_b};
  // The counts go on, so an expiry queued before the reset stays stale.
  const uint32_t runs[2] = {g_l.a_run.count, g_l.b_run.count};
  g_l = Link{};
  g_l.transition = timers[0];
  g_l.timer_a = timers[1];
  g_l.timer_b = timers[2];
  g_l.a_run.count = runs[0];
  g_l.b_run.count = runs[1];
  g_l.state = &LinkIdle;
}

void p25_LinkTestSetForced(uint8_t on) { g_l.forced = on; }

void p25_LinkTestForgetTimers() {
  g_l.transition = nullptr;
  p25_ChannelHelpersTestForgetTimer();
  g_l.timer_a = nullptr;
  g_l.timer_b = nullptr;
}
