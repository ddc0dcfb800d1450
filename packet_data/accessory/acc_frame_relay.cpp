#include "packet_data/accessory/acc_frame_relay.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "drivers/framed_link.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/accessory/acc_units.h"
#include "platform/hal/hal.h"
#include "radio_hw/upcalls.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_hunt_state.h"

namespace {

struct Relay {
  uint32_t state;
  uint8_t lastFlag;
  bool queueMade;  // the queue exists from the first arm on
  uint16_t queue[ACC_RELAY_QUEUE_MAX];
  uint32_t count;
  AccRelayClientFn client;
  uint32_t accessoryEnable;
  uint16_t relayNac;
};

Relay Initial() {
  Relay r{};
  r.relayNac = ACC_NAC_NONE;
  return r;
}
Relay g_relay = Initial();

bool IsVoice(uint16_t c) { return c == ACC_DUID_HDU || c == ACC_DUID_LDU1 || c == ACC_DUID_LDU2; }
bool IsPduLike(uint16_t c) { return c == ACC_DUID_PDU || c == ACC_FRAME_EVENT_A || c == ACC_FRAME_EVENT_B; }

void Event(uint32_t e) {
  if (g_relay.client != nullptr) g_relay.client(e);
}

void SendCode(uint16_t code) {
  uint8_t payload[2];
  sys_PutBe16(payload, code);
  (void)io_LinkSendMessage(ACC_MSG_FRAME_CODE, payload);
}

uint16_t PopFront() {
  const uint16_t c = g_relay.queue[0];
  for (uint32_t i = 1; i < g_relay.count; ++i) g_relay.queue[i - 1] = g_relay.queue[i];
  g_relay.count--;
  return c;
}

uint8_t Sequencer(uint32_t flag, uint16_t code, uint16_t nac) {
  return pd_AccRelayFrameCb(static_cast<uint8_t>(flag), code, nac) ? 1 : 0;
}

void ChannelListener(const TrkChannelReport*, uint32_t) { pd_AccRelayChannelChanged(); }

void Arm() {
  g_relay.state = ACC_RELAY_ARMED;
  g_relay.lastFlag = 0;
  g_relay.queueMade = true;
  g_relay.count = 0;
  p25_TxSetSequencer(Sequencer);
  trk_AddChannelListener(ChannelListener, 1);
  Event(ACC_RELAY_EV_RESET);
}

void LinkEvent0() {
  const uint8_t zero = 0;
  p25_LinkEventPost(&zero);
}

void StopRequest() {
  switch (g_relay.state) {
    case ACC_RELAY_TX_STARTING:
    case ACC_RELAY_TX_ENDING:
    case ACC_RELAY_TRANSMITTING:
      g_relay.state = ACC_RELAY_TX_STOPPING;
      LinkEvent0();
      return;
    case ACC_RELAY_ARMED:
    case ACC_RELAY_FORWARDING:
    case ACC_RELAY_TX_PENDING:
      pd_AccRelayStop();
      return;
    default:
      return;
  }
}

bool NacMatch(uint16_t nac) {
  const RadioSharedState* s = cp_SharedStateGet();
  const bool standard = pd_AccIsStandardMode();
  if (standard) g_relay.relayNac = s->NacOverride != ACC_NAC_NONE ? s->NacOverride : s->RxNac;
  if (pd_AccIsType6Mode() && pd_AccRemoteSelectGet() != 0) return nac == sys_GetBe16(pd_AccRecordGet()->bytes + 14);
  if (standard && s->NetworkType == 3) return trk_GetHuntState() == 4;
  return g_relay.relayNac == ACC_NAC_ANY_A || g_relay.relayNac == ACC_NAC_ANY_B || nac == g_relay.relayNac;
}

/// Transmission ///

void TxDone(void*);
void TxAborted(void*);

void TxStart() {
  g_relay.state = ACC_RELAY_TX_STARTING;
  p25_TxSetSequencer(nullptr);
  trk_RemoveChannelListener(ChannelListener);
  // The link control owns the record from here and frees it.
  auto* item = static_cast<P25ExternalItem*>(sys_Malloc(sizeof(P25ExternalItem)));
  item->next = pd_AccRelayTxNextCode;
  item->done = pd_AccRelayTxDonePost;
  item->failed = pd_AccRelayTxAbortedPost;
  uint32_t unused = 0;
  item->first_duid = pd_AccRelayTxNextCode(nullptr, nullptr, &unused);
  p25_QueueExternal(item);
  if (g_relay.state == ACC_RELAY_TX_STARTING) g_relay.state = ACC_RELAY_TRANSMITTING;
}

void TxDone(void*) {
  switch (g_relay.state) {
    case ACC_RELAY_TX_ENDING:
      Arm();
      return;
    case ACC_RELAY_TRANSMITTING:
      // Ends and TDUs left over from the transmission are not worth another.
      while (g_relay.count > 0 && (g_relay.queue[0] == ACC_FRAME_END || g_relay.queue[0] == ACC_DUID_TDU))
        (void)PopFront();
      if (g_relay.count > 0)
        TxStart();
      else
        Arm();
      return;
    case ACC_RELAY_TX_STOPPING:
      pd_AccRelayStop();
      return;
    default:
      return;
  }
}

void TxAborted(void*) {
  switch (g_relay.state) {
    case ACC_RELAY_TX_STARTING:
    case ACC_RELAY_TX_ENDING:
    case ACC_RELAY_TRANSMITTING:
      Arm();
      return;
    case ACC_RELAY_TX_STOPPING:
      pd_AccRelayStop();
      return;
    default:
      return;
  }
}

// The accessory as the relay's client: its codes transmit.
void AccessoryClient(uint32_t event) {
  if (event > ACC_RELAY_EV_TX_TDULC) return;
  if (g_relay.state == ACC_RELAY_ARMED)
    pd_AccRelayTxControl(1);
  else if (g_relay.state == ACC_RELAY_FORWARDING)
    pd_AccRelayTxControl(g_relay.accessoryEnable == 2 ? 1 : 0);
}

}  // namespace

AccRelayTxControlFn pd_AccFrameRelayStart(AccRelayClientFn client, uint16_t nac) {
  if (client != nullptr) {
    g_relay.client = client;
    g_relay.relayNac = nac;
    if (g_relay.state == ACC_RELAY_OFF) Arm();
  } else {
    StopRequest();
  }
  return pd_AccRelayTxControl;
}

uint8_t pd_AccRelayLastFlag() { return g_relay.lastFlag; }

uint16_t pd_AccRelayTxNextCode(void*, uint8_t*, uint32_t* count) {
  *count = 0;
  while (g_relay.count > 0) {
    const uint16_t c = PopFront();
    if (c != ACC_FRAME_END) return c;
  }
  return ACC_FRAME_END;
}
void pd_AccRelayTxDonePost(void*) { sys_PostCallNoArgs(TASK_CP, TxDone); }
void pd_AccRelayTxAbortedPost(void*) { sys_PostCallNoArgs(TASK_CP, TxAborted); }

void pd_AccRelayStop() {
  g_relay.state = ACC_RELAY_OFF;
  p25_TxSetSequencer(nullptr);
  trk_RemoveChannelListener(ChannelListener);
  // The client is forgotten before it hears the stop, so a client that
  // starts the relay again from its call-back keeps its new start.
  const AccRelayClientFn client = g_relay.client;
  g_relay.client = nullptr;
  if (client != nullptr) client(ACC_RELAY_EV_RESET);
  g_relay.queueMade = true;
  g_relay.count = 0;
}

bool pd_AccRelayFrameCb(uint8_t flag, uint16_t code, uint16_t nac) {
  g_relay.lastFlag = flag;
  const bool remote = pd_AccRemoteSelectGet() != 0;
  if (flag == 0 && !(remote && pd_AccIsStandardMode())) return false;
  if (remote && pd_AccUnitCount() > 0) return false;
  enum { kNeither, kAccepted, kRefused } verdict = kNeither;
  if (IsVoice(code)) {
    verdict = NacMatch(nac) ? kAccepted : kRefused;
  } else if (code == ACC_DUID_TSDU || IsPduLike(code)) {
    verdict = NacMatch(nac) && !remote && pd_AccFrameRelayOptionOn() ? kAccepted : kRefused;
  } else if (code == ACC_DUID_TDULC) {
    verdict = kRefused;
  }
  if (verdict == kRefused) {
    if (g_relay.state == ACC_RELAY_FORWARDING) SendCode(ACC_FRAME_END);
    if (g_relay.state == ACC_RELAY_FORWARDING || g_relay.state == ACC_RELAY_TX_PENDING) Arm();
    return false;
  }
  if (verdict == kAccepted) {
    if (g_relay.state == ACC_RELAY_ARMED || g_relay.state == ACC_RELAY_FORWARDING) {
      g_relay.state = ACC_RELAY_FORWARDING;
      g_relay.count = 0;
    }
    if (g_relay.state == ACC_RELAY_FORWARDING)
      Event(IsVoice(code) ? ACC_RELAY_EV_RX_VOICE : code == ACC_DUID_TSDU ? ACC_RELAY_EV_RX_TSBK : ACC_RELAY_EV_RX_PDU);
  }
  if (g_relay.state != ACC_RELAY_FORWARDING) return false;
  SendCode(code);
  return true;
}

void pd_AccRelayTxControl(uint8_t on) {
  const uint32_t s = g_relay.state;
  if (on == 0) {
    if (s == ACC_RELAY_TX_STARTING || s == ACC_RELAY_TRANSMITTING) {
      g_relay.state = ACC_RELAY_TX_ENDING;
      LinkEvent0();
    } else if (s == ACC_RELAY_TX_PENDING) {
      Arm();
    }
    return;
  }
  if (on == 1 && (s == ACC_RELAY_ARMED || s == ACC_RELAY_FORWARDING)) {
    if (g_relay.count > 0)
      TxStart();
    else
      g_relay.state = ACC_RELAY_TX_PENDING;
  }
}

void pd_AccRelayChannelChanged() {
  if (cp_SharedStateGet()->LinkMode == P25_SIG_P25 || g_relay.lastFlag == 0) return;
  if (g_relay.state == ACC_RELAY_FORWARDING) SendCode(ACC_FRAME_END);
  if (g_relay.state == ACC_RELAY_FORWARDING || g_relay.state == ACC_RELAY_TX_PENDING) Arm();
}

void pd_AccFrameCodeRx(const uint8_t* payload) {
  const uint16_t code = sys_GetBe16(payload);
  if (code != ACC_FRAME_END && g_relay.queueMade) {
    if (g_relay.count < ACC_RELAY_QUEUE_MAX)
      g_relay.queue[g_relay.count++] = code;
    else
      log_Error(PD_ACC_LOG_RELAY_QUEUE_FULL, HAL_HERE(), code, g_relay.count);
  }
  const uint32_t s = g_relay.state;
  const bool sending = g_relay.queueMade && (s == ACC_RELAY_TX_STARTING || s == ACC_RELAY_TRANSMITTING);
  if (!sending) {
    const bool frame = IsVoice(code) || code == ACC_DUID_TSDU || code == ACC_DUID_PDU || code == ACC_DUID_TDULC;
    if (frame && s == ACC_RELAY_TX_PENDING) {
      TxStart();
    } else if ((code == ACC_DUID_TDU || code == ACC_FRAME_END) &&
               (s == ACC_RELAY_ARMED || s == ACC_RELAY_FORWARDING || s == ACC_RELAY_TX_PENDING)) {
      Arm();
    }
  }
  if (IsVoice(code))
    Event(ACC_RELAY_EV_TX_VOICE);
  else if (code == ACC_DUID_TSDU)
    Event(ACC_RELAY_EV_TX_TSBK);
  else if (code == ACC_DUID_PDU)
    Event(ACC_RELAY_EV_TX_PDU);
  else if (code == ACC_DUID_TDULC)
    Event(ACC_RELAY_EV_TX_TDULC);
}

void pd_AccRelayEnableRx(const uint8_t* payload) {
  if (payload[0] != 0) {
    g_relay.accessoryEnable = 2;
    g_relay.client = AccessoryClient;
    if (g_relay.state == ACC_RELAY_OFF) Arm();
  } else {
    g_relay.accessoryEnable = 0;
    StopRequest();
  }
}

AccRelayView pd_AccRelayView() {
  return {g_relay.state, g_relay.relayNac, g_relay.accessoryEnable, g_relay.count, g_relay.lastFlag};
}

void pd_AccRelayTestReset() { g_relay = Initial(); }
