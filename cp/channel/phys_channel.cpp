#include "cp/channel/phys_channel.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/iotxrx_tx.h"

namespace {

constexpr uint16_t kMsgSideUnlocked = 0x0801;
constexpr uint16_t kMsgBothLocked = 0x0802;

enum : uint32_t { kNoticeSynth = 0, kNoticeRx = 1, kNoticeTx = 2 };

PhysChannel g_c;

void DefaultConfigs() {
  g_c.rx = RxConfig{0, 0, CP_RX_PARAM_DEFAULT, 0, 0};
  g_c.tx = TxConfig{0, 0, 0};
  g_c.requested_level = 0;
  g_c.kind = 0;
  g_c.channel_number = 0;
  g_c.tx_param = 0;
  g_c.permit_check = nullptr;
  g_c.end_notify = nullptr;
}

void SendBare(uint16_t id) {
  const TaskMessage m{sizeof(TaskMessage), id, MSG_KIND_PLAIN};
  sys_SendCopy(TASK_CP, &m);
}

void StatusOnCp(uint32_t side, uint32_t value) {
  if (value > 1) return;
  (side == kNoticeRx ? g_c.rx_status : g_c.tx_status) = value;
  const uint8_t combined = g_c.rx_status != 1 && g_c.tx_status != 1 ? 1 : 0;
  cp_NotifyChannelModes(side, value == 1);
  if (combined == g_c.combined) return;
  g_c.combined = combined;
  SendBare(combined != 0 ? kMsgBothLocked : kMsgSideUnlocked);
}

struct StatusArgs {
  uint32_t side;
  uint32_t value;
};

void StatusEntry(void* args) {
  const auto* a = static_cast<const StatusArgs*>(args);
  if (a->side == kNoticeSynth) {
    cp_NotifyChannelModes(kNoticeSynth, (a->value & 1) != 0);
  } else {
    StatusOnCp(a->side, a->value);
  }
}

void PostStatus(uint32_t side, const uint32_t* value) {
  auto* a = static_cast<StatusArgs*>(sys_PostCall(TASK_CP, &StatusEntry, sizeof(StatusArgs)));
  *a = {side, *value};
  sys_PostCommit(TASK_CP);
}

}  // namespace

PhysChannel& cp_PhysChannel() { return g_c; }

void cp_PhysChannelInit() {
  DefaultConfigs();
  if (g_c.rx_client == nullptr) {
    g_c.rx_client = iotxrx_RxClientCreate(g_c.rx);
    if (g_c.rx_client == nullptr) log_Error(CP_LINE_RX_CLIENT, HAL_HERE(), 0, 0);
  }
  if (g_c.tx_client == nullptr) {
    g_c.tx_client = iotxrx_TxClientCreate(g_c.tx);
    if (g_c.tx_client == nullptr) log_Error(CP_LINE_TX_CLIENT, HAL_HERE(), 0, 0);
  }
  if (!sm_CellStarted(&g_c.link)) call_ChannelLinkStart();
  iotxrx_RegisterRxLockDetect(&cp_OnRfRxStatus);
  iotxrx_RegisterTxLockDetect(&cp_OnRfTxStatus);
}

void cp_SetRxFrequency(uint32_t hz) {
  g_c.rx.frequency = hz;
  iotxrx_RxConfigure(g_c.rx_client, nullptr, g_c.rx.frequency, g_c.rx.bandwidth, g_c.rx.filter, g_c.rx.spur_flag,
                     g_c.rx.front_end_flag);
}

uint32_t cp_GetRxFrequency() { return g_c.rx.frequency; }

void cp_SetTxFrequency(uint32_t hz) {
  g_c.tx.frequency = hz;
  iotxrx_TxConfigure(g_c.tx_client, nullptr,
                     TxConfig{g_c.tx.frequency, g_c.tx.bandwidth, call_EffectiveTxLevel(g_c.requested_level)});
}

uint32_t cp_GetTxFrequency() { return g_c.tx.frequency; }

namespace {
constexpr uint32_t kBandwidthTypes = 3;
}  // namespace

void cp_RxFrequencySetPost(uint32_t hz) {
  sys_PostValue(TASK_CP, [](void* a) { cp_SetRxFrequency(sys_ValueOf<uint32_t>(a)); }, hz);
}
void cp_TxFrequencySetPost(uint32_t hz) {
  sys_PostValue(TASK_CP, [](void* a) { cp_SetTxFrequency(sys_ValueOf<uint32_t>(a)); }, hz);
}

void cp_ChannelWidthSetPost(uint8_t receive_only, uint8_t code) {
  if (code >= kBandwidthTypes) return;
  sys_PostValue(
      TASK_CP,
      [](void* a) {
        const auto v = sys_ValueOf<uint32_t>(a);
        g_c.rx.bandwidth = v & 0xFF;
        cp_SetRxFrequency(g_c.rx.frequency);
        if ((v >> 8) != 0) return;
        g_c.tx.bandwidth = v & 0xFF;
        cp_SetTxFrequency(g_c.tx.frequency);
      },
      uint32_t{code} | uint32_t{receive_only != 0 ? 1u : 0u} << 8);
}

uint32_t cp_ChannelStateByte(uint32_t) { return g_c.link.state & 0xFF; }
bool cp_HasTxFrequency() { return g_c.tx.frequency != 0; }

uint32_t cp_SetTxLevel(uint32_t level) {
  if (level > CP_TX_LEVEL_MAX) return 1;
  g_c.requested_level = level;
  g_c.tx.power_row = level;
  call_ApplyTxLevel(level);
  return 0;
}

uint32_t cp_GetTxLevel() { return g_c.requested_level; }

void cp_SetModemConfigIndex(uint32_t index) {
  g_c.rx.bandwidth = index;
  g_c.tx.bandwidth = index;
  iotxrx_SetBandwidth(index);
  iotxrx_SendTxDeviation(iotxrx_BandwidthMode(index));
}

uint32_t cp_GetModemConfigIndex() { return g_c.rx.bandwidth; }

bool cp_SetRxOption1(bool on) {
  const bool done = iotxrx_SetSpurFlag(on);
  if (done) g_c.rx.spur_flag = on ? 1 : 0;
  return done;
}

bool cp_SetRxOption2(bool on) {
  const bool done = iotxrx_SetFrontEndFlag(on);
  if (done) g_c.rx.front_end_flag = on ? 1 : 0;
  return done;
}

void cp_RfControlReset() { iotxrx_SetRfMode(0, nullptr, nullptr, nullptr); }

RfClient* cp_GetRxClientHandle() { return g_c.rx_client; }
RfClient* cp_GetTxClientHandle() { return g_c.tx_client; }
uint32_t cp_GetChannelKind() { return g_c.kind; }
uint16_t cp_GetChannelNumber() { return g_c.channel_number; }
uint32_t cp_GetTxParam() { return g_c.tx_param; }
ChannelTxPermitFn cp_GetTxPermitCheck() { return g_c.permit_check; }
ChannelTxEndFn cp_GetTxEndNotify() { return g_c.end_notify; }

uint32_t cp_RegisterChannelOwner(uint32_t type, const ChannelOwnerOps* ops) {
  if (cp_IsChannelLinkBusy()) return 1;
  if (g_c.link.state == 0 && (type == 1 || type == 2)) return 3;
  if (cp_IsChannelModeBusy()) return 2;
  if (g_c.ops != nullptr || g_c.record != nullptr) log_Error(CP_LINE_OWNER_HELD, HAL_HERE(), type, 0);
  g_c.ops = ops;
  g_c.owner_type = type;
  g_c.record = nullptr;
  call_ChannelLinkDispatch(0);
  return 0;
}

bool cp_IsChannelLinkBusy() { return !sm_CellStarted(&g_c.link) || (g_c.link.state != 0 && g_c.link.state != 4); }
bool cp_IsChannelLinkIdle() { return sm_CellStarted(&g_c.link) && g_c.link.state == 0; }
bool cp_IsChannelLinkRunning() { return sm_CellStarted(&g_c.link) && g_c.link.state == 4; }

namespace {

const void* ModeOps(uint32_t mode) { return mode < CP_MODES ? cp_GetChannelModeOps(mode) : nullptr; }
uint32_t MayStart() { return cp_ChannelModesView().phase == 0 ? 0 : 1; }
uint32_t MayLeave() { return cp_ChannelModesView().phase == 0 && !cp_IsChannelModeBusy() ? 0 : 1; }

}  // namespace

const ChannelOwnerRegistry cp_ChannelOwnerRegistry{
    &ModeOps, &MayStart, &MayLeave, &cp_ReleaseChannelMode, &cp_SelectChannelMode, &cp_RegisterChannelOwner};

void cp_OnRfRxStatus(const uint32_t* value) { PostStatus(kNoticeRx, value); }
void cp_OnRfTxStatus(const uint32_t* value) { PostStatus(kNoticeTx, value); }
void cp_PostRfNotice(const uint32_t* value) { PostStatus(kNoticeSynth, value); }

void cp_PhysChannelTestReset() {
  g_c = PhysChannel{};
  g_c.combined = 1;
  DefaultConfigs();
}

uint8_t cp_TxEventFlagGet() { return cp_PhysChannel().tx_event; }
void cp_TxEventFlagClear() { cp_PhysChannel().tx_event = 0; }
