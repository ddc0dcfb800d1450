#include "packet_data/accessory/acc_traffic.h"

#include "calls/arbiter/activity_arbiter.h"
#include "calls/call_requests.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/audio/signal_monitor.h"
#include "cp/core/shared_state.h"
#include "cp/scan/scan_router.h"
#include "drivers/framed_link.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/accessory/acc_frame_relay.h"
#include "packet_data/accessory/acc_attach.h"
#include "packet_data/accessory/acc_services.h"
#include "packet_data/accessory/acc_link_tx.h"
#include "platform/hal/hal.h"
#include "radio_hw/upcalls.h"
#include "serial_cmd/scp_reports.h"

namespace {

using TxControlFn = void (*)(uint8_t on);

struct Traffic {
  uint32_t state;
  uint32_t kind;
  uint32_t priority;
  uint32_t callHandle;
  TxControlFn txControl;
  SwTimer* timer;
  SwStartCount starts;
  uint8_t transmitting;
  uint8_t accessoryWants;
  uint32_t lastSignal;
  ArbiterClient client;
  bool clientReady;
  bool attaching;  // the transmitter's own reset while it is attached is no traffic
};

Traffic Initial() {
  Traffic t{};
  t.kind = 1;
  t.callHandle = PD_ACC_CALL_NONE;
  t.client.slot = ARBITER_NO_SLOT;
  return t;
}
Traffic g_t = Initial();
uint32_t g_opening;  // the PERS task's handle cell of the call being opened

bool Mode3() { return pd_AccIsType6Mode(); }
bool Mode2() { return pd_AccIsStandardMode(); }
bool NoArbiter() { return g_t.kind == 3 && Mode2(); }

void Begin();
void Hold();
void Ended();
void Transmit();

/// Arbiter and call ///

void GrantedRun(void*) {
  if (g_t.state == ACC_TRAFFIC_ACCESS_WAIT) Transmit();
}
void LostRun(void*) {
  if (g_t.state == ACC_TRAFFIC_RECEIVING) {
    // Another activity wants the radio: give way while only forwarding.
    call_ArbiterRelease(&g_t.client);
  } else if (g_t.state == ACC_TRAFFIC_TRANSMITTING) {
    g_t.state = ACC_TRAFFIC_PREEMPTED;  // no timer runs in 7
    if (g_t.txControl != nullptr)
      g_t.txControl(0);
    else
      Begin();
  }
}

// The arbiter's call-backs: each posts its step to the CP task.
void pd_AccTrafficGranted(uint32_t) { sys_PostCallNoArgs(TASK_CP, GrantedRun); }
void pd_AccTrafficLost(uint32_t) { sys_PostCallNoArgs(TASK_CP, LostRun); }

void Client() {
  if (g_t.clientReady) return;
  g_t.clientReady = true;
  call_ArbiterClientInit(&g_t.client, pd_AccTrafficGranted, pd_AccTrafficLost, [](uint32_t) {}, 0);
}

void Request(uint32_t priority) {
  Client();
  call_ArbiterRequest(&g_t.client, priority);
}
void Release() {
  if (g_t.clientReady) call_ArbiterRelease(&g_t.client);
}

void CallResultRun(void* args) { pd_AccTrafficCallResult(*static_cast<const uint32_t*>(args)); }
void PostCallResult(uint32_t v) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_CP, CallResultRun, sizeof(uint32_t)));
  *a = v;
  sys_PostCommit(TASK_CP);
}

const SessionOps kCallOps = {
    [](uint32_t h, uint32_t, uint32_t) { PostCallResult(h); },
    [](uint32_t, uint32_t, uint32_t, uint32_t) { PostCallResult(PD_ACC_CALL_NONE); },
    nullptr,
    nullptr,
    nullptr,
};

void CallOpenRun(void*) {
  const uint32_t r = call_OpenSession(PD_ACC_CALL_PRIORITY, PD_ACC_CALL_NODE, PD_ACC_CALL_PORT, 1, &g_opening,
                                      &kCallOps, CALL_NO_CHANNEL, 0, 0);
  if (r == PD_ACC_CALL_REFUSED) PostCallResult(PD_ACC_CALL_NONE);
}

void CallCloseRun(void* args) {
  (void)call_CloseSession(*static_cast<const uint32_t*>(args), PD_ACC_CALL_NODE, PD_ACC_CALL_PORT, nullptr);
}

void CallClose() {
  if (g_t.callHandle == PD_ACC_CALL_NONE) return;
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_PERS, CallCloseRun, sizeof(uint32_t)));
  *a = g_t.callHandle;
  sys_PostCommit(TASK_PERS);
  g_t.callHandle = PD_ACC_CALL_NONE;
}

/// States ///

void TimerRun(void* args) {
  if (!sys_StartCountCurrent(&g_t.starts, *static_cast<const uint32_t*>(args))) return;
  if (g_t.state == ACC_TRAFFIC_HOLD || g_t.state == ACC_TRAFFIC_TX_END) Begin();
}

void TimerFired() {
  auto* n = static_cast<uint32_t*>(sys_PostCall(TASK_CP, TimerRun, sizeof(uint32_t)));
  *n = sys_StartCountNow(&g_t.starts);
  sys_PostCommit(TASK_CP);
}

void StateSet(uint32_t s) {
  g_t.state = s;
  if (g_t.timer != nullptr) {
    (void)sys_StartCountBump(&g_t.starts);
    if (s == ACC_TRAFFIC_HOLD)
      sys_TimerStart(g_t.timer, PD_ACC_TRAFFIC_HOLD_MS);
    else if (s == ACC_TRAFFIC_TX_END)
      sys_TimerStart(g_t.timer, PD_ACC_TRAFFIC_END_MS);
    else
      (void)sys_TimerStop(g_t.timer);
  }
  const uint8_t tx = s == ACC_TRAFFIC_TRANSMITTING ||
                             (s == ACC_TRAFFIC_RECEIVING && !(NoArbiter() && pd_AccRelayLastFlag() == 0))
                         ? 1
                         : 0;
  if (tx == g_t.transmitting) return;
  g_t.transmitting = tx;
  pd_AccDataModeInput(PD_ACC_IN_TRAFFIC_TX, tx);
  scp_SendEventReport(PD_ACC_EVENT_LINK, tx != 0 ? 2 : 3, -1);
}

uint16_t StandardNac() {
  const RadioSharedState* s = cp_SharedStateGet();
  return s->NacOverride != ACC_NAC_NONE ? s->NacOverride : s->RxNac;
}

// A digital network: the transmitter of kind 2 is the frame relay.
bool Digital() { return cp_SharedStateGet()->DigitalActive != 0; }

void Begin() {
  StateSet(ACC_TRAFFIC_ARMED);
  CallClose();
  Release();
  g_t.priority = 0;
  const uint16_t nac = Mode3() ? pd_AccNacGet() : StandardNac();
  g_t.attaching = true;
  switch (g_t.kind) {
    case 0:
      g_t.txControl = pd_AccFrameRelayStart(pd_AccTrafficEvent, nac);
      break;
    case 1:
      g_t.txControl = pd_AccTxAttach(pd_AccTrafficEvent);
      break;
    case 2:
      g_t.txControl = Digital() ? pd_AccFrameRelayStart(pd_AccTrafficEvent, nac) : pd_AccTxAttach(pd_AccTrafficEvent);
      break;
    case 3:
      g_t.txControl = pd_AccFrameRelayStart(pd_AccTrafficEvent, Mode3() ? nac : cp_SharedStateGet()->TxNac);
      break;
    default:
      g_t.attaching = false;
      log_Error(PD_ACC_LOG_TRAFFIC_KIND, HAL_HERE(), g_t.kind, 0);
      pd_AccTrafficStop();
      return;
  }
  g_t.attaching = false;
  pd_AccDataModeInput(PD_ACC_IN_TRAFFIC_IDLE, 0);
}

void StartReceiving() {
  StateSet(ACC_TRAFFIC_RECEIVING);
  pd_AccReportEvent0Post();
  if (!NoArbiter()) Request(PD_ACC_PRIORITY_RX);
  pd_AccModeTrackPostAlias();
}

void CallWait() {
  StateSet(ACC_TRAFFIC_CALL_WAIT);
  if (Mode2() && cp_ScanModeGet() != 0)
    sys_PostCallNoArgs(TASK_PERS, CallOpenRun);
  else
    Hold();
}

void RequestAccess() {
  StateSet(ACC_TRAFFIC_ACCESS_WAIT);
  if (NoArbiter())
    GrantedRun(nullptr);
  else
    Request(g_t.priority);
}

void Hold() {
  StateSet(ACC_TRAFFIC_HOLD);
  if (g_t.priority != 0) {
    RequestAccess();
  } else if (g_t.accessoryWants == 0) {
    CallClose();
    Begin();
  }
}

void Transmit() {
  StateSet(ACC_TRAFFIC_TRANSMITTING);
  pd_AccReportEvent0Post();
  if (g_t.priority == 0) {
    CallClose();
    Ended();
    return;
  }
  if (!NoArbiter()) Request(g_t.priority);
  if (g_t.txControl != nullptr) g_t.txControl(1);
}

void PriorityChanged() {
  switch (g_t.state) {
    case ACC_TRAFFIC_ARMED:
      CallWait();
      return;
    case ACC_TRAFFIC_RECEIVING:
      StateSet(ACC_TRAFFIC_RELEASED);
      Release();
      if (Mode3())
        StartReceiving();
      else
        CallWait();
      return;
    case ACC_TRAFFIC_HOLD:
    case ACC_TRAFFIC_TX_END:
      RequestAccess();
      return;
    case ACC_TRAFFIC_TRANSMITTING:
      Transmit();
      return;
    default:
      return;
  }
}

void Ended() {
  switch (g_t.state) {
    case ACC_TRAFFIC_ARMED:
      if (Mode2()) g_t.kind = cp_SharedStateGet()->NetworkType;
      Begin();
      return;
    case ACC_TRAFFIC_RECEIVING:
    case ACC_TRAFFIC_PREEMPTED:
      Begin();
      return;
    case ACC_TRAFFIC_TRANSMITTING:
      StateSet(ACC_TRAFFIC_TX_END);
      g_t.priority = 0;
      Release();
      if (Mode3() || g_t.callHandle == PD_ACC_CALL_NONE) Begin();
      return;
    case ACC_TRAFFIC_ENDING:
      StateSet(ACC_TRAFFIC_OFF);
      CallClose();
      Release();
      g_t.priority = 0;
      return;
    default:
      return;
  }
}

void SetPriority(uint32_t p) {
  if (g_t.priority == p) return;  // the same class again: no new step
  g_t.priority = p;
  PriorityChanged();
}

void StopTransmitters() {
  (void)pd_AccFrameRelayStart(nullptr, 0);
  (void)pd_AccTxAttach(nullptr);
}

}  // namespace

void pd_AccTrafficInit() {
  if (g_t.timer == nullptr) g_t.timer = sys_TimerCreateFn(TimerFired);
  StateSet(ACC_TRAFFIC_OFF);
  StopTransmitters();
  if (Mode3()) cp_SignalMonitorListenerAdd(pd_AccTrafficSignalListener, 2);
}

void pd_AccTrafficKindSet(uint32_t kind) {
  g_t.kind = kind;
  if (g_t.state == ACC_TRAFFIC_OFF || g_t.state == ACC_TRAFFIC_ARMED || g_t.state == ACC_TRAFFIC_ENDING) Begin();
}

void pd_AccTrafficKindStore(uint32_t kind) { g_t.kind = kind; }

void pd_AccTrafficKindApply(uint32_t kind) {
  switch (kind) {
    case 0:
    case 3:
      (void)pd_AccTxAttach(nullptr);
      return;
    case 1:
      (void)pd_AccFrameRelayStart(nullptr, 0);
      return;
    case 2:
      if (Digital())
        (void)pd_AccTxAttach(nullptr);
      else
        (void)pd_AccFrameRelayStart(nullptr, 0);
      return;
    default:
      StopTransmitters();
      return;
  }
}

void pd_AccTrafficStop() {
  if (g_t.state == ACC_TRAFFIC_OFF || g_t.state == ACC_TRAFFIC_ENDING) return;
  StateSet(ACC_TRAFFIC_ENDING);
  pd_AccDataModeInput(PD_ACC_IN_TRAFFIC_IDLE, 1);
  StopTransmitters();
}

void pd_AccTrafficEvent(uint32_t event) {
  if (g_t.attaching) return;
  if (event == 0) {
    SetPriority(PD_ACC_PRIORITY_VOICE);
  } else if (event <= 3) {
    SetPriority(PD_ACC_PRIORITY_CONTROL);
  } else if (event == 8) {
    g_t.priority = 0;
    Ended();
  } else if (event <= 7) {
    if (g_t.state == ACC_TRAFFIC_ARMED || g_t.state == ACC_TRAFFIC_TX_END) StartReceiving();
  }
}

void pd_AccTrafficSignalListener(uint32_t value) {
  if (!Mode3()) {
    log_Error(PD_ACC_LOG_TRAFFIC_MONITOR, HAL_HERE(), pd_AccModeGet(), value);
    return;
  }
  if (value == g_t.lastSignal || pd_AccStatusCodeGet() != 0 || (value != 1 && value != 2)) return;
  uint8_t payload[4];
  sys_PutBe32(payload, value);
  (void)io_LinkSendMessage(ACC_MSG_SIGNAL, payload);
  g_t.lastSignal = value;
}

void pd_AccTrafficSignalRx(const uint8_t* payload) {
  const uint32_t v = sys_GetBe32(payload);
  if (Mode3()) {
    log_Error(PD_ACC_LOG_TRAFFIC_SIGNAL, HAL_HERE(), pd_AccModeGet(), g_t.state);
    return;
  }
  g_t.accessoryWants = v == 1 ? 1 : 0;
  if (g_t.state == ACC_TRAFFIC_OFF) {
    log_Error(PD_ACC_LOG_TRAFFIC_SIGNAL, HAL_HERE(), pd_AccModeGet(), g_t.state);
    return;
  }
  if (cp_ScanModeGet() == 0) return;
  if (g_t.state == ACC_TRAFFIC_ARMED && v == 1) {
    CallWait();
  } else if (g_t.state == ACC_TRAFFIC_HOLD && v == 2) {
    CallClose();
    Begin();
  } else if (g_t.state == ACC_TRAFFIC_TX_END && v == 1) {
    Hold();
  }
}

void pd_AccTrafficCallResult(uint32_t value) {
  if (g_t.state != ACC_TRAFFIC_CALL_WAIT) return;
  g_t.callHandle = value;
  if (value != PD_ACC_CALL_NONE || cp_ScanSuspendedGet() != 0)
    Hold();
  else
    Begin();
}

void pd_AccPersNoopA(TaskMessage*) {}
void pd_AccPersNoopB(TaskMessage*) {}
void pd_AccPersNoopC(TaskMessage*) {}

AccTrafficView pd_AccTrafficView() {
  return {g_t.state, g_t.kind, g_t.priority, g_t.callHandle, g_t.transmitting, g_t.accessoryWants, g_t.lastSignal};
}

void pd_AccTrafficTestReset() {
  g_t = Initial();
  g_opening = 0;
}
