#include "packet_data/accessory/acc_link_tx.h"

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/power_down.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/audio/audio_profiles.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "drivers/serial_port_manager.h"
#include "location/gps/sentence_relay.h"
#include "packet_data/accessory/acc_config.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_outputs.h"
#include "radio_hw/dsp_link.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/rx_mute_arbiter.h"

namespace {

struct LinkStart {
  uint8_t started;
  uint8_t up;
  LinkStatusFn callback;
};

struct TxControl {
  uint32_t state;
  uint32_t ownerKind;
  PdAccOwnerFn owner;
  uint8_t request;
  SwTimer* retryTimer;
  SwStartCount retryStarts;
  ConvRequest op;
};

ConvRequest InitialOp() {
  ConvRequest r{};
  r.kind = PD_ACC_TX_OP_KIND;
  r.client = CP_CONV_CLIENT_NONE;
  r.type = PD_ACC_TX_OP_TYPE;
  r.activity_kind = PD_ACC_TX_OP_ACTIVITY;
  return r;
}

LinkStart g_link;
TxControl g_tx = {PD_ACC_TX_OFF, 0, nullptr, 0, nullptr, {}, InitialOp()};

const PathListenerFn kPathOwner = pd_AccPathStatePost;

void Owner(uint32_t code) {
  if (g_tx.owner != nullptr) g_tx.owner(code);
}

void PathStateRun(void* args);
void PostPathState(uint32_t on) {
  auto* w = static_cast<uint32_t*>(sys_PostCall(TASK_CP, PathStateRun, sizeof(uint32_t)));
  *w = on;
  sys_PostCommit(TASK_CP);
}
void PostCurrentPathState() { PostPathState(path_IsOff() ? 0 : 1); }

void SendPathState(uint8_t on) { (void)io_LinkSendMessage(ACC_MSG_TX_REQUEST, &on); }

// Everything the transmit control changed while keying, put back.
void Restore() {
  g_tx.op.client = CP_CONV_CLIENT_NONE;
  dsp_AuxFlagSet(0);
  ioapas_Cmd32On();
  iotxrx_FlagBitsSet(PD_ACC_TX_RF_BIT, 0);
  ioapas_SoundReset();
  cp_AudioProfileRelease();
}

void Idle() {
  g_tx.state = PD_ACC_TX_READY;
  Restore();
  Owner(PD_ACC_TX_CB_READY);
}

void Release() {
  g_tx.state = PD_ACC_TX_OFF;
  path_UnregisterOwner(&kPathOwner);
  Restore();
  Owner(PD_ACC_TX_CB_READY);
  g_tx.owner = nullptr;
}

void StopRetry() {
  if (g_tx.retryTimer != nullptr && sys_TimerStop(g_tx.retryTimer) != 0) (void)sys_StartCountBump(&g_tx.retryStarts);
}

void Aborting() {
  g_tx.state = PD_ACC_TX_ABORTING;
  cp_AbortChannelModes();
}

void Start();

void OpEnded() {
  if (g_tx.state != PD_ACC_TX_TRANSMITTING) return;
  g_tx.state = PD_ACC_TX_RETRY_WAIT;
  if (g_tx.retryTimer == nullptr) {
    g_tx.retryTimer = sys_TimerCreateFn([] {
      auto* n = static_cast<uint32_t*>(sys_PostCall(
          TASK_CP,
          [](void* args) {
            if (!sys_StartCountCurrent(&g_tx.retryStarts, *static_cast<const uint32_t*>(args))) return;
            if (g_tx.state == PD_ACC_TX_RETRY_WAIT) Start();
          },
          sizeof(uint32_t)));
      *n = sys_StartCountNow(&g_tx.retryStarts);
      sys_PostCommit(TASK_CP);
    });
    if (g_tx.retryTimer == nullptr) {
      log_Error(PD_ACC_LOG_TX_TIMER, HAL_HERE(), 0, 0);
      return;
    }
  }
  (void)sys_StartCountBump(&g_tx.retryStarts);
  sys_TimerStart(g_tx.retryTimer, PD_ACC_TX_RETRY_MS);
}

void Ended() {
  switch (g_tx.state) {
    case PD_ACC_TX_TRANSMITTING:
    case PD_ACC_TX_RETRY_WAIT:
    case PD_ACC_TX_ABORTING:
      PostCurrentPathState();
      StopRetry();
      Idle();
      return;
    case PD_ACC_TX_ABORT_RELEASE:
      Release();
      return;
    default:
      return;
  }
}

// The conventional client: 0 refused and 3 flushed are retried, 2 ended
// returns to ready; the layer frees the entry after each of them.
void OpRefused(const ConvRequest*, uint32_t, uint32_t, uint32_t) { OpEnded(); }
void OpFlushed(const ConvRequest*, uint32_t, uint32_t, uint32_t) { OpEnded(); }
void OpCancelled(const ConvRequest*, uint32_t, uint32_t, uint32_t) { Ended(); }
const ConvClientOps kOps = {OpRefused, nullptr, OpCancelled, OpFlushed};

void Start() {
  const uint32_t s = g_tx.state;
  if (s != PD_ACC_TX_READY && s != PD_ACC_TX_PATH_ON && s != PD_ACC_TX_RETRY_WAIT) return;
  if (g_tx.request == 0) {
    PostCurrentPathState();
    Idle();
    return;
  }
  g_tx.state = PD_ACC_TX_TRANSMITTING;
  cp_AudioProfileHold();
  ioapas_StartSoundA(PD_ACC_TX_SOUND_A, 0);
  ioapas_Cmd32Off();
  dsp_AuxFlagSet(1);
  g_tx.op.client = static_cast<uint8_t>(cp_ConvClientRegisterDefault(&kOps));
  cp_ConvOperationStart(&g_tx.op, nullptr, 0);
}

// The accessory as owner: a transmit request starts transmitting.
void AccessoryOwner(uint32_t code) {
  if (code == PD_ACC_TX_CB_REQUEST) Start();
}

void PathStateRun(void* args) {
  if (path_IsShuttingDown() != 0) return;
  if (*static_cast<const uint32_t*>(args) != 0) {
    if (g_tx.state == PD_ACC_TX_READY) {
      g_tx.state = PD_ACC_TX_PATH_ON;
      cp_AudioProfileHold();
      ioapas_StartSoundB(PD_ACC_TX_SOUND_B, 2);
      ioapas_Cmd33Off();
      Owner(PD_ACC_TX_CB_PATH_ON);
    }
    if (g_tx.state == PD_ACC_TX_PATH_ON) SendPathState(1);
    return;
  }
  if (g_tx.state == PD_ACC_TX_PATH_ON) Idle();
  SendPathState(0);
}

void RelayStartRun(void*) { gps_RelayStart(); }
void RelayEndRun(void*) { gps_RelayEnd(); }

}  // namespace

/// Link start ///

void pd_AccLinkStart(LinkStatusFn callback) {
  if (g_link.started != 0) return;
  g_link.started = 1;
  g_link.up = 0;
  g_link.callback = callback;
  io_PortPostAssign(PD_ACC_PORT, IO_PORT_OWNER_FRAMED_LINK, &g_io_LinkPortOps);
  const uint32_t r = io_LinkSetHandler(pd_AccLinkStateRx);
  if (r != 0) log_Error(PD_ACC_LOG_LINK_START, HAL_HERE(), r, 0);
}

void pd_AccLinkStateRx(const uint8_t* state) {
  if (g_link.started == 0) return;
  const uint8_t up = state[0] != 0 ? 1 : 0;
  if (up == g_link.up) return;
  g_link.up = up;
  if (g_link.callback != nullptr) g_link.callback(state);
  // The relay is the PERS task's.
  if (up != 0) {
    io_LinkDeviceUp();
    sys_PostCallNoArgs(TASK_PERS, RelayStartRun);
  } else {
    io_LinkDeviceDown();
    sys_PostCallNoArgs(TASK_PERS, RelayEndRun);
  }
}

/// Transmit control ///

PdAccTxControlFn pd_AccTxAttach(PdAccOwnerFn callback) {
  if (callback != nullptr) {
    g_tx.owner = callback;
    pd_AccTxOwn();
  } else {
    pd_AccTxAbort();
  }
  return pd_AccTxControl;
}

void pd_AccTxControl(uint8_t on) {
  if (on == 1) {
    Start();
  } else if (on == 0 && g_tx.state == PD_ACC_TX_TRANSMITTING) {
    Aborting();
  } else if (on == 0 && g_tx.state == PD_ACC_TX_RETRY_WAIT) {
    // No operation runs between two tries, so no cancellation would ever
    // end an abort: back to ready at once, as a released request does.
    Ended();
  }
}

void pd_AccTxAbort() {
  switch (g_tx.state) {
    case PD_ACC_TX_READY:
    case PD_ACC_TX_PATH_ON:
      Release();
      return;
    case PD_ACC_TX_RETRY_WAIT:
      // Between two tries no operation runs whose cancellation would end
      // the abort: release at once.
      StopRetry();
      Release();
      return;
    case PD_ACC_TX_TRANSMITTING:
    case PD_ACC_TX_ABORTING:
      g_tx.state = PD_ACC_TX_ABORT_RELEASE;
      cp_AbortChannelModes();
      return;
    default:
      return;
  }
}

void pd_AccTxOwn() {
  if (g_tx.state != PD_ACC_TX_OFF) return;
  path_RegisterOwner(&kPathOwner);
  PostCurrentPathState();
  Idle();
}

void pd_AccTxEnable(uint8_t enable) {
  if (enable != 0) {
    g_tx.ownerKind = 2;
    g_tx.owner = AccessoryOwner;
    pd_AccTxOwn();
  } else {
    g_tx.ownerKind = 0;
    pd_AccTxAbort();
  }
}

void pd_AccTxRequest(uint8_t request) {
  g_tx.request = request;
  if (request != 0) {
    Owner(PD_ACC_TX_CB_REQUEST);
    return;
  }
  switch (g_tx.state) {
    case PD_ACC_TX_PATH_ON:
      PostCurrentPathState();
      Idle();
      return;
    case PD_ACC_TX_TRANSMITTING:
      Aborting();
      return;
    case PD_ACC_TX_RETRY_WAIT:
      Ended();
      return;
    case PD_ACC_TX_READY:
      Idle();
      return;
    default:
      return;
  }
}

void pd_AccPathStatePost(const uint32_t* on) { PostPathState(*on); }

void pd_AccTxEnableRx(const uint8_t* payload) { pd_AccTxEnable(payload[0]); }
void pd_AccTxRequestRx(const uint8_t* payload) { pd_AccTxRequest(payload[0]); }

/// Diagnostics and tests ///

PdAccTxView pd_AccTxView() {
  return {g_tx.state, g_tx.ownerKind, g_tx.request, g_tx.op.client, g_link.started, g_link.up};
}

void pd_AccLinkTxTestReset() {
  g_link = {};
  g_tx = {PD_ACC_TX_OFF, 0, nullptr, 0, nullptr, {}, InitialOp()};
}
