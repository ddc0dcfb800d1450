#include "cp/network/network_context.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_adapter.h"
#include "cp/core/cp_messages.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/channel_overrides.h"
#include "cp/network/channel_signalling.h"
#include "cp/network/inband_modem.h"
#include "cp/network/radio_state.h"
#include "cp/network/selected_channel.h"
#include "cp/network/service_block.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_scan.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/iotxrx_ops.h"
#include "radio_hw/sibt.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/tone_test.h"
#include "messages/cp.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kTrunkedType = 3;
constexpr uint32_t kRfOption = 3;
constexpr uint8_t kServiceSibt = 10;
constexpr uint8_t kServiceDataA = 4;
constexpr uint8_t kServiceDataB = 5;

struct Selection {
  uint16_t pending = kNone;
  uint8_t talkaround;
  const NetSelectParams* params;
  const NetSelectParams* previous;
  uint16_t last_channel;  // 0 before the first build, as the report of the operating state reads it
  uint16_t last_network;
  uint32_t last_tx_frequency;
};
Selection g;
uint32_t RegisterOwn(uint32_t type, const ChannelOwnerOps* ops) {
  return type == 0 ? cp_ConvChannelOpsRegister(ops) : cp_ConvChannelOpsRegisterTakeover(ops);
}
NetworkRegisterFn g_register = RegisterOwn;

uint32_t Register(uint32_t type) { return g_register(type, cp_NetworkOwnerOps()); }

bool ScanHoldsChannel() { return cp_ConvScanRoaming() != 0 || cp_VoteScanHoldsChannel() != 0; }

NetworkRecord* RecordOf(ChannelConfigRecord* base) {
  // The channel record is the first member of the network record.
  return reinterpret_cast<NetworkRecord*>(base);
}

void SendWord(uint32_t task, uint16_t id, uint32_t word) { cp_SendWords(task, id, &word, 1); }

void Refused(uint32_t result) {
  if (!ScanHoldsChannel()) {
    SendWord(TASK_PERS, CP_MSG_CHANNEL_REFUSED, result == 2 ? 1 : 0);
    return;
  }
  // A scan re-tunes on 0x1028 {0}; a busy refusal lets its landing check see
  // the channel mismatch (0x1029 {1}) instead of a re-tune with a word that
  // stops the radio.
  if (result == 2) {
    sys_SendEvent(TASK_CP, CP_MSG_SCAN_TUNED, 1);
  } else {
    SendWord(TASK_CP, CP_MSG_SCAN_RETUNE, 0);
  }
}

constexpr ChannelOwnerOps kOwnerOps = {nullptr,
                                       []() { return &cp_NetworkRecordBuild()->conv.base; },
                                       cp_NetworkOwnerPrepare,
                                       cp_NetworkOwnerRunning,
                                       cp_NetworkOwnerHandover,
                                       cp_NetworkRecordRelease};

}  // namespace

const ChannelOwnerOps* cp_NetworkOwnerOps() { return &kOwnerOps; }

uint32_t cp_NetworkChannelSelect(uint16_t channel, uint8_t talkaround, const NetSelectParams* params) {
  const uint16_t previous_channel = g.pending;
  const uint8_t previous_talkaround = g.talkaround;
  g.previous = g.params;
  g.pending = channel;
  g.talkaround = talkaround;
  g.params = params;
  uint32_t result;
  if (channel == kNone) {
    uint16_t network = kNone;
    if (cp_PendingChannelGet(&network) != 0 && cfg_GetNetworkType(network) == kTrunkedType) return 0;
    result = Register(1);
  } else {
    result = Register(0);
  }
  switch (result) {
    case 0:
      if (!ScanHoldsChannel()) {
        const TaskMessage m = {sizeof(TaskMessage), CP_MSG_CHANNEL_REGISTERED, MSG_KIND_PLAIN};
        sys_SendCopy(TASK_PERS, &m);
      }
      return 0;
    case 3:
      // A takeover refused while the link is idle (a deselect with no channel
      // running): nothing to take over; handled as a plain refusal.
      log_Error(CP_LOG_NET_TAKEOVER_IDLE, HAL_HERE(), result, channel);
      result = 1;
      [[fallthrough]];
    case 1:
    case 2:
      g.pending = previous_channel;
      g.talkaround = previous_talkaround;
      g.params = g.previous;
      Refused(result);
      return result;
    default:
      SYS_FATAL(result, channel);
  }
}

void cp_NetworkSelectRequest(uint16_t channel, uint8_t talkaround) {
  if (channel == kNone) {
    (void)cp_NetworkChannelSelect(kNone, talkaround, nullptr);
    return;
  }
  trk_ChannelSelectRequest(channel, talkaround);
  trk_ChannelActivityReset(channel);
}

namespace {
CpSelectionResetView g_selection_reset;
}  // namespace

void cp_ChannelSelectionReset(uint16_t channel, uint8_t talkaround) {
  cp_SelectedChannelSet(channel);
  if (talkaround == 0) trk_TalkaroundClear();
  ++g_selection_reset.resets;
  g_selection_reset.channel = channel;
  g_selection_reset.talkaround = talkaround;
}

CpSelectionResetView cp_ChannelSelectionResetView() { return g_selection_reset; }

void cp_OnChannelSelectMessage(TaskMessage* m) {
  const uint32_t n = m->size > sizeof(TaskMessage) ? m->size - sizeof(TaskMessage) : 0;
  if (m->size < CHANNEL_SELECT_BYTES) {
    log_Error(CP_LOG_NET_SHORT, HAL_HERE(), n, 0);
    return;
  }
  const ChannelSelectMessage c = msg_ChannelSelectGet(m);
  // A new channel selection ends a transmit level override of 0x180D.
  call_ClearTxOverride();
  if (c.portZero != 0) cp_TxEventFlagClear();
  cp_NetworkSelectRequest(c.entry, c.held);
}

void cp_OnChannelDeselectMessage(TaskMessage*) { (void)cp_NetworkChannelSelect(kNone, 0, nullptr); }

void cp_NetworkOwnerPrepare(ChannelConfigRecord* base) {
  NetworkRecord* r = base != nullptr ? RecordOf(base)->self : nullptr;
  if (r == nullptr) SYS_FATAL(0, 0);
  cp_NetworkSelectionSet(&r->rx_config);
  trk_TalkaroundClear();
  trk_ApplyConfiguration(&r->trunking);
  const bool sibt = (r->sibt.enable & 0xFF) != 0;
  switch (r->trunking.network_type) {
    case 0:
    case 3:
      cp_RadioStateSet(5);
      cp_NetProfileApply(&r->profile);
      if (cfg_GetNetworkSubtypeRaw(r->network) == 3) cp_SubtypeParamsApply(&r->params);
      break;
    case 1:
    case 2:
    case 6: {
      cp_RadioStateSet(r->params.subtype);
      cp_SubtypeParamsApply(&r->params);
      const uint8_t enabled = sibt ? 1 : 0;
      sig_ToneTestChannelSet(sibt ? r->channel : kNone, &enabled);
      if (sibt) {
        sig_SibtSetConfig(&r->sibt);
        ioapas_RequestService(kServiceSibt);
      } else {
        sig_ToneTestRoutesOff();  // the in-band tone routes released
      }
      cp_RadioStateAudioRequest();
      (void)cp_RadioStateChannelApply();
      cp_NetProfileApply(&r->profile);
      if (r->inband.enabled > 1) SYS_FATAL(r->inband.enabled, r->channel);
      if (r->inband.enabled == 1) {
        ioapas_RequestService(kServiceDataA);
        ioapas_RequestService(kServiceDataB);
        cp_SibtModemModeSet(r->inband.mode);
      }
      break;
    }
    default:
      log_Error(CP_LOG_NET_TYPE, HAL_HERE(), r->trunking.network_type, r->channel);
      break;
  }
  if (r->params.subtype != 0) iotxrx_ChannelOptionSet(kRfOption);
  if (sibt) iotxrx_ChannelOptionSet(kRfOption);
  cp_RadioStateLeave();
  cp_RadioStateEnter(g.last_channel);
  cp_StatusBufferFree();
  cp_StatusBufferReset();
  cp_StatusFrameReset();
}

void cp_NetworkOwnerRunning(ChannelConfigRecord*) {
  if (ScanHoldsChannel()) {
    sys_SendEvent(TASK_CP, CP_MSG_SCAN_TUNED, 0);
  } else {
    sys_SendEvent(TASK_PERS, CP_EVT_CHANNEL_RUNNING, 0);
  }
  if (g.params != nullptr && g.params->on_running != nullptr) g.params->on_running();
}

uint32_t cp_NetworkOwnerHandover(ChannelConfigRecord*, ChannelOwnerDoneFn done) {
  cp_ActivityMonitorDisarm();
  cp_PendingChannelSet(0, CP_NO_PENDING);
  cp_ActivityDecoderStop();
  if (g.previous != nullptr && g.previous->on_handover != nullptr) return g.previous->on_handover(done);
  return 1;
}

void cp_NetworkRecordRelease(ChannelConfigRecord* base) {
  if (base == nullptr || RecordOf(base)->self == nullptr) log_Error(CP_LOG_NET_RELEASE_SELF, HAL_HERE(), 0, 0);
  if (g.pending == kNone) sys_SendEvent(TASK_PERS, CP_EVT_CHANNEL_RUNNING, 0);
  sys_Free(base);
}

void cp_TalkaroundRequest(uint32_t mode, TalkaroundResultFn result) {
  struct Args {
    uint32_t mode;
    TalkaroundResultFn result;
  };
  auto* a = static_cast<Args*>(sys_PostCall(
      TASK_CP,
      [](void* p) {
        const Args* args = static_cast<Args*>(p);
        cp_OnTalkaroundRequest(args->mode, args->result);
      },
      sizeof(Args)));
  *a = {mode, result};
  sys_PostCommit(TASK_CP);
}

void cp_OnTalkaroundRequest(uint32_t mode, TalkaroundResultFn result) {
  auto* block = static_cast<TalkaroundResult*>(sys_Malloc(sizeof(TalkaroundResult)));
  std::memset(block, 0, sizeof *block);
  if (cp_IsChannelModeBusy()) {
    block->status = 1;
  } else {
    const bool on = mode == 0;
    if (on) {
      cp_SetTxFrequency(cp_GetRxFrequency());
      trk_TalkaroundSet();
    } else {
      cp_SetTxFrequency(g.last_tx_frequency);
      trk_TalkaroundClear();
    }
    block->record.channel = g.last_channel;
    block->record.network = g.last_network;
    ChannelSignalling& sig = block->record.conv.signalling;
    cp_ChannelSignallingBuild(g.last_channel, g.last_network, &sig);
    if (on) cp_ChannelSignallingTxFromRx(&sig, g.last_network);
    SubaudibleSetup setup;
    cp_ConvTxSetupBuild(sig, &setup);
    sig_EncoderSetup(&setup);
  }
  if (result != nullptr) result(block);
  sys_Free(block);
}

uint16_t cp_NetworkPendingGet(uint8_t* talkaround) {
  if (talkaround != nullptr) *talkaround = g.talkaround;
  return g.pending;
}

void cp_NetworkLastBuiltSet(uint16_t channel, uint16_t network, uint32_t tx_frequency) {
  g.last_channel = channel;
  g.last_network = network;
  g.last_tx_frequency = tx_frequency;
}

uint16_t cp_LastChannelGet() { return g.last_channel; }
uint16_t cp_LastNetworkGet() { return g.last_network; }
uint32_t cp_LastTxFrequencyGet() { return g.last_tx_frequency; }
uint32_t cp_LastNetworkSubtypeGet() { return cfg_GetNetworkSubtype(g.last_network); }

void cp_NetworkContextInit() {
  cp_ChannelOverrideLoad();
  cp_ActivityMonitorInit();
  cp_ScanRouterInit();
}

NetworkRegisterFn cp_NetworkRegisterOwn() { return RegisterOwn; }

NetworkRegisterFn cp_NetworkRegisterTestSet(NetworkRegisterFn reg) { return sys_HookSet(g_register, reg, RegisterOwn); }
void cp_NetworkContextTestReset() {
  g = {};
  g_selection_reset = {};
  g_register = RegisterOwn;
}

namespace {
CpReceiveAcceptFn g_receive_accept = nullptr;
uint32_t g_listener_notices = 0;
}  // namespace

void cp_ChannelListenersNotify() {
  g_listener_notices++;
}
uint32_t cp_ChannelListenersNotifyCount() { return g_listener_notices; }

bool cp_FrequencyAllowed(uint32_t hz) {
  constexpr uint32_t kExcluded[] = {152007500, 152480000, 157450000, 157740000, 158460000,
                                    462750000, 462775000, 462800000, 462825000, 462850000,
                                    462875000, 462900000, 462925000, 465000000};
  const bool in_band = (hz >= 150000000 && hz < 174000000) || (hz >= 421000000 && hz < 470000000);
  if (!in_band) return false;
  for (uint32_t excluded : kExcluded)
    if (hz == excluded) return false;
  return true;
}

namespace {
uint32_t g_load_notices;
uint32_t g_load_last;
}  // namespace

void cp_ChannelLoadNotify(uint32_t multi_slot) {
  g_load_notices++;
  g_load_last = multi_slot;
}
uint32_t cp_ChannelLoadNotifyCount() { return g_load_notices; }
uint32_t cp_ChannelLoadNotifyLast() { return g_load_last; }

void cp_SetReceiveAcceptTest(CpReceiveAcceptFn test) {
  g_receive_accept = test;
}
CpReceiveAcceptFn cp_ReceiveAcceptTestGet() { return g_receive_accept; }
