#include "packet_data/accessory/acc_config.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/random.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "cp/core/shared_state.h"
#include "drivers/framed_link.h"
#include "packet_data/accessory/acc_frame_relay.h"
#include "packet_data/accessory/acc_attach.h"
#include "packet_data/accessory/acc_connection.h"
#include "packet_data/accessory/acc_registration.h"
#include "packet_data/accessory/acc_services.h"
#include "packet_data/accessory/acc_trunk_client.h"
#include "packet_data/accessory/acc_tsbk_relay.h"
#include "packet_data/accessory/acc_link_tx.h"
#include "packet_data/accessory/acc_traffic.h"
#include "packet_data/accessory/acc_units.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "radio_hw/upcalls.h"
#include "serial_cmd/scp_reports.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/site_events.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"

const uint16_t kAccLinkLengths[ACC_LINK_TYPES] = {
    64, 0,  // 0, 1: the GPS sentence relay's fragment and stop (not received here)
    12, 1, 4, 0, 24, 0, 2, 20, 1, 4, 1, 4, 2, 1, 16, 16, 8, 16, 0, 12, 0, 0, 0, 16,
};

namespace {

constexpr uint32_t kNetworkCount = 0x1C8FF;
constexpr uint32_t kEntryCount = 0x107FF;
constexpr uint8_t kDatabase = 1;
constexpr uint16_t kNetworkType6 = 6;

// The trunking events the attach supervision counts as the network heard.
constexpr uint32_t kHeardEvents[] = {0xD80B, 0x34, 0x3B, 0x3A, 0xD80C, 0xD80D};

AccessoryLinkConfig Initial() {
  AccessoryLinkConfig c{};
  c.unitLimit = 10;
  c.settingA = 1;
  c.settingSeconds = 2;
  c.loadedChannel = ACC_CHANNEL_NONE;
  c.inputs.trafficIdle = 1;
  return c;
}

AccessoryLinkConfig g_cfg = Initial();
uint16_t g_handle;
uint32_t g_rx_counts[ACC_LINK_TYPES];

/// Receive table ///

// A received message's copy on its way to the CP task.
struct RxCopy {
  uint8_t type;
  uint8_t bytes[ACC_LINK_PAYLOAD_MAX];
};

using AccRxFn = void (*)(const uint8_t* payload);

// CP-side handler of each type.
constexpr AccRxFn kRxHandlers[ACC_LINK_TYPES] = {
    nullptr,              // 0 the GPS sentence relay's
    nullptr,              // 1 the GPS sentence relay's
    pd_AccUnitAddRx,      // 2 unit entry
    pd_AccTxEnableRx,     // 3 transmit enable
    pd_AccStatusCodeRx,   // 4 status code
    pd_AccUnitClearRx,    // 5 unit table cleared
    pd_AccRecordRx,       // 6 accessory record
    pd_AccRestartRx,      // 7 connection restart
    pd_AccFrameCodeRx,    // 8 P25 frame code
    pd_AccConnStatusRx,   // 9 connection status
    pd_AccReadinessRx,    // 10 connection readiness
    pd_AccTrafficSignalRx,  // 11 traffic signal value
    pd_AccRelayEnableRx,  // 12 frame relay on/off
    pd_AccAttachValueRx,  // 13 attach supervision value
    pd_AccUnitRemoveRx,   // 14 unit entry removed
    pd_AccTxRequestRx,    // 15 transmit request
    pd_AccOspRx,          // 16 TSBK relay, outbound
    pd_AccIspRx,          // 17 TSBK relay, inbound
    pd_AccAckRx,          // 18 acknowledge
    pd_AccConfigRx,       // 19 link configuration
    pd_AccReadyRx,        // 20 connection ready
    pd_AccUnitUpdateRx,   // 21 unit entry update
    pd_AccActivityRx,     // 22 link activity
    pd_AccTrunkStopRx,    // 23 trunking client stop
    pd_AccTrunkStartRx,   // 24 trunking client start
    pd_AccTrunkGrantRx,   // 25 trunking client report
};

void RxRun(void* args) {
  const auto* c = static_cast<const RxCopy*>(args);
  if (c->type >= ACC_LINK_TYPES) return;
  g_rx_counts[c->type]++;
  if (kRxHandlers[c->type] != nullptr) kRxHandlers[c->type](c->bytes);
}

// The link's receive context: copy and post, nothing else.
template <uint8_t T>
void pd_AccRxPost(const uint8_t* payload, uint16_t length) {
  static_assert(T >= 2 && T < ACC_LINK_TYPES);
  if (length != kAccLinkLengths[T]) return;
  auto* c = static_cast<RxCopy*>(sys_PostCall(TASK_CP, RxRun, sizeof(RxCopy)));
  std::memset(c, 0, sizeof *c);
  c->type = T;
  if (length > 0) std::memcpy(c->bytes, payload, length);
  sys_PostCommit(TASK_CP);
}

// The receive table's entries of types 2..25.
template <uint8_t... T>
constexpr std::array<LinkTypeHandler, sizeof...(T)> RxTable(std::integer_sequence<uint8_t, T...>) {
  return {pd_AccRxPost<static_cast<uint8_t>(T + 2)>...};
}
constexpr std::array<LinkTypeHandler, ACC_LINK_TYPES - 2> kRxPosts =
    RxTable(std::make_integer_sequence<uint8_t, ACC_LINK_TYPES - 2>{});

void InstallAll() {
  for (uint8_t t = 2; t < ACC_LINK_TYPES; ++t) io_LinkSetTypeHandler(t, kRxPosts[t - 2]);
}

/// Codeplug ///

// One element of one record into *out; false when the field did not give
// exactly one element (out keeps its value).
bool ReadOne(uint32_t field, uint16_t record, uint32_t* out) {
  uint32_t v = 0;
  if (db_ReadArray(nullptr, field, record, 1, DB_ARRAY_U32, &v, 0) != 1) return false;
  *out = v;
  return true;
}

bool HasType6Network() {
  const uint16_t n = db_GetRecordCount(nullptr, kNetworkCount);
  for (uint16_t i = 0; i < n; ++i)
    if (cfg_GetNetworkType(i) == kNetworkType6) return true;
  return false;
}

uint16_t FirstType6Channel() {
  const uint16_t n = db_GetRecordCount(nullptr, kEntryCount);
  for (uint16_t i = 0; i < n; ++i)
    if (cfg_GetChannelNetworkType(i) == kNetworkType6) return i;
  return 0;
}

bool OperatingTrunked() { return cp_SharedStateGet()->NetworkType == 3; }

}  // namespace

TaskMessage* pd_AccPersMessageNew(uint16_t size, uint16_t id) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  std::memset(m, 0, size);
  *m = {size, id, MSG_KIND_HEAP_BUILT};
  auto* b = reinterpret_cast<uint8_t*>(m);
  b[8] = sys_LocalNodeId();
  b[9] = sys_LocalPortId();
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
  return m;
}

namespace {

uint32_t DataChannelMode(const DataModeInputs& in) {
  if (in.linkUp == 0) return in.type6Mode != 0 && in.type6Operation != 0 ? 1 : 0;
  if (in.type6Operation == 0) return in.trafficTxActive != 0 ? 2 : 0;
  if (in.type6Mode != 0 && in.trafficIdle != 0) return 1;
  if (in.trafficTxActive != 0) return 2;
  if (in.type6Mode != 0 && in.remoteSelect != 0) return 3;
  return 0;
}

void JitterNoTimer(uint32_t operation) { log_Error(PD_ACC_LOG_JITTER_NO_TIMER, HAL_HERE(), operation, 0); }

}  // namespace

/// Start-up ///

void pd_AccConfigInit() {
  InstallAll();
  const DataModeInputs inputs = g_cfg.inputs;  // the connection start has reset them already
  g_cfg = Initial();
  g_cfg.inputs = inputs;
  g_cfg.mode = ACC_MODE_STANDARD;
  g_handle = 0;  // the trunking event bus of this start knows no handle of ours
  if (!db_IsInstanceOpen(kDatabase) || !HasType6Network()) return;
  const uint16_t channel = FirstType6Channel();
  g_cfg.mode = ACC_MODE_TYPE6;
  // A type-6 network without a channel, or with a setting missing, keeps
  // mode 3 with what could be read (initial values for the rest): stopping
  // the radio here would make it restart into the same codeplug for ever.
  uint8_t result = PD_ACC_LOAD_MISSING;
  if (cfg_GetChannelNetworkType(channel) == kNetworkType6) result = pd_AccLoadNetworkSettings(channel);
  if (result != PD_ACC_LOAD_OK) log_Error(PD_ACC_LOG_TYPE6_INCOMPLETE, HAL_HERE(), channel, result);
  // The next reload of any type-6 channel reads its settings again.
  g_cfg.loadedChannel = ACC_CHANNEL_NONE;
}

uint8_t pd_AccLoadNetworkSettings(uint16_t channel) {
  uint16_t network = 0;
  if (!db_IsInstanceOpen(kDatabase) || !cfg_GetChannelNetwork(channel, &network)) return PD_ACC_LOAD_NO_DATABASE;
  bool complete = true;
  uint32_t v = 0;
  // In the codeplug's order; a missing field keeps the record's value.
  auto read = [&](uint32_t field) {
    const bool ok = ReadOne(field, network, &v);
    complete = complete && ok;
    return ok;
  };
  if (read(PD_ACC_FIELD_NAC)) g_cfg.nac = v & 0xFFF;
  if (read(PD_ACC_FIELD_FOLLOW_NAC)) g_cfg.followChannelNac = v != 0 ? 1 : 0;
  (void)read(PD_ACC_FIELD_REQUIRED);
  if (read(PD_ACC_FIELD_AVAILABILITY)) g_cfg.availabilityOverride = v != 0 ? 1 : 0;
  if (read(PD_ACC_FIELD_UNIT_LIMIT)) g_cfg.unitLimit = static_cast<uint16_t>(v);
  if (read(PD_ACC_FIELD_CONNECT_KIND4)) g_cfg.connectKind4 = v != 0 ? 2 : 1;
  if (read(PD_ACC_FIELD_REMOTE_NAC)) g_cfg.remoteNacOption = v != 0 ? 1 : 0;
  if (read(PD_ACC_FIELD_FRAME_RELAY)) g_cfg.frameRelay = v != 0 ? 2 : 1;
  if (read(PD_ACC_FIELD_SETTING32)) g_cfg.setting32 = v;
  if (read(PD_ACC_FIELD_SETTING_A)) g_cfg.settingA = static_cast<uint16_t>(v);
  if (read(PD_ACC_FIELD_SECONDS)) g_cfg.settingSeconds = static_cast<uint16_t>(v);
  g_cfg.loadedChannel = channel;
  pd_AccAvailabilitySend();
  pd_AccConfigSend();
  return complete ? PD_ACC_LOAD_OK : PD_ACC_LOAD_MISSING;
}

void pd_AccReloadForChannel(uint16_t channel) {
  if (channel == g_cfg.loadedChannel || cfg_GetChannelNetworkType(channel) != kNetworkType6) return;
  (void)pd_AccLoadNetworkSettings(channel);  // a missing field keeps what was read
}

/// Predicates and getters ///

bool pd_AccIsStandardMode() { return g_cfg.mode == ACC_MODE_STANDARD; }
bool pd_AccIsType6Mode() { return g_cfg.mode == ACC_MODE_TYPE6; }
uint32_t pd_AccModeGet() { return g_cfg.mode; }
void pd_AccModeSet(uint32_t mode) { g_cfg.mode = mode; }
uint8_t pd_AccRemoteSelectGet() { return g_cfg.remoteSelect; }
bool pd_AccRemoteNacActive() {
  return g_cfg.remoteNacOption != 0 && g_cfg.mode == ACC_MODE_TYPE6 && g_cfg.remoteSelect != 0;
}
bool pd_AccFrameRelayOptionOn() { return g_cfg.frameRelay == 2; }
bool pd_AccConnectKind4Allowed() { return g_cfg.connectKind4 == 2; }
uint32_t pd_AccStatusCodeGet() { return g_cfg.statusCode; }
uint16_t pd_AccUnitLimitGet() { return g_cfg.unitLimit; }
uint32_t pd_AccNetSetting32Get() { return g_cfg.setting32; }
uint16_t pd_AccNetSettingAGet() { return g_cfg.settingA; }
uint16_t pd_AccNetSettingSecondsGet() { return g_cfg.settingSeconds; }
void pd_AccPeerValueSet(uint32_t value) { g_cfg.peerValue = value; }
const AccessoryRecord* pd_AccRecordGet() { return &g_cfg.record; }
void pd_AccRecordClear() { g_cfg.record = {}; }
void pd_AccRecordStore(const uint8_t* bytes) {
  std::memcpy(g_cfg.record.bytes, bytes, ACC_RECORD_BYTES);
  pd_AccNacOverrideUpdate();
}

/// Status, reports and the data-channel mode ///

void pd_AccStatusCodeSet(uint32_t code, uint8_t flag) {
  pd_AccServiceReportSend();
  if (code == g_cfg.statusCode) return;
  g_cfg.statusCode = code;
  pers_SendStatusEvent(PD_ACC_STATUS_CATEGORY, code, 0, flag);
  if (g_cfg.mode == ACC_MODE_TYPE6 && (code == 0 || code == 2)) {
    uint8_t payload[4];
    sys_PutBe32(payload, code);
    (void)io_LinkSendMessage(ACC_MSG_STATUS_CODE, payload);
  }
}

void pd_AccStatusCodeRx(const uint8_t* payload) { pd_AccStatusCodeSet(sys_GetBe32(payload), 1); }

void pd_AccAvailabilitySend() {
  TaskMessage* m = pd_AccPersMessageNew(PD_ACC_AVAILABILITY_SIZE, PD_MSG_ACC_AVAILABILITY);
  auto* b = reinterpret_cast<uint8_t*>(m);
  if (g_cfg.mode == ACC_MODE_TYPE6) b[12] = g_cfg.availabilityOverride != 0 ? 1 : g_cfg.remoteSelect;
  b[13] = 1;
  b[14] = 0;
  sys_SendMessage(TASK_PERS, PD_MSG_ACC_AVAILABILITY, m);
}

void pd_AccServiceReportSend() {
  TrkServiceReport r{};
  r.mode = pd_AccConnIsActive() ? 1 : 0;
  r.flag = pd_AccRemoteNacActive() ? 1 : 0;
  r.modeWord = trk_GetDataChannelMode();
  r.value = g_cfg.peerValue;
  trk_PostServiceReport(&r);
}

void pd_AccDataInputsReset() {
  DataModeInputs& in = g_cfg.inputs;
  in.trafficTxActive = 0;
  in.linkUp = 0;
  in.type6Operation = cp_SharedStateGet()->NetworkType == 6 ? 1 : 0;
  in.trafficIdle = 1;
  in.remoteSelect = g_cfg.remoteSelect;
  // The mode is worked out again at the next input.
  trk_SetDataChannelMode(0);
  pd_AccServiceReportSend();
}

void pd_AccDataModeInput(PdAccInput input, uint8_t value) {
  DataModeInputs& in = g_cfg.inputs;
  const uint8_t v = value != 0 ? 1 : 0;
  switch (input) {
    case PD_ACC_IN_TRAFFIC_TX: in.trafficTxActive = v; break;
    case PD_ACC_IN_LINK_UP: in.linkUp = v; break;
    case PD_ACC_IN_TYPE6_OPERATION: in.type6Operation = v; break;
    case PD_ACC_IN_TYPE6_MODE: in.type6Mode = v; break;
    case PD_ACC_IN_TRAFFIC_IDLE: in.trafficIdle = v; break;
    case PD_ACC_IN_REMOTE_SELECT: in.remoteSelect = v; break;
  }
  trk_SetDataChannelMode(DataChannelMode(in));
  pd_AccServiceReportSend();
}

/// Configuration exchange and the NAC ///

void pd_AccConfigEncode(const AccessoryLinkConfig* config, uint8_t* out) {
  std::memset(out, 0, ACC_CONFIG_BYTES);
  sys_PutBe32(out, config->mode);
  out[4] = config->remoteSelect;
  sys_PutBe32(out + 8, config->connectKind4);
  sys_PutBe32(out + 12, config->frameRelay);
}

void pd_AccConfigSend() {
  if (g_cfg.mode != ACC_MODE_TYPE6) {
    // Mode 2 tells the accessory only when the trunked state changes.
    const uint8_t trunked = OperatingTrunked() ? 1 : 0;
    if (trunked == g_cfg.remoteSelect) return;
    g_cfg.remoteSelect = trunked;
    g_cfg.inputs.remoteSelect = trunked;
  }
  uint8_t payload[ACC_CONFIG_BYTES];
  pd_AccConfigEncode(&g_cfg, payload);
  (void)io_LinkSendMessage(ACC_MSG_CONFIG, payload);
}

void pd_AccConfigRx(const uint8_t* payload) {
  const uint32_t kind = sys_GetBe32(payload);
  if (kind == 2 && g_cfg.mode == ACC_MODE_TYPE6) {
    g_cfg.remoteSelect = payload[4];
    pd_AccDataModeInput(PD_ACC_IN_REMOTE_SELECT, payload[4]);
    pd_AccAvailabilitySend();
    pd_AccNacOverrideUpdate();
  } else if (kind == 3 && g_cfg.mode == ACC_MODE_STANDARD) {
    g_cfg.connectKind4 = sys_GetBe32(payload + 8);
    g_cfg.frameRelay = sys_GetBe32(payload + 12);
  }
}

uint16_t pd_AccNacGet() {
  if (g_cfg.followChannelNac == 0) return static_cast<uint16_t>(g_cfg.nac);
  const RadioSharedState* s = cp_SharedStateGet();
  return s->NacOverride != ACC_NAC_NONE ? s->NacOverride : s->RxNac;
}

void pd_AccNacOverrideUpdate() {
  const bool use = cfg_GetChannelNetworkType(trk_GetConfigChannelIndex()) == kNetworkType6 &&
                   g_cfg.remoteSelect != 0 && g_cfg.record.bytes[0] != 0 && g_cfg.mode == ACC_MODE_TYPE6;
  cp_SharedStateModify()->NacOverride = use ? sys_GetBe16(g_cfg.record.bytes + 14) : ACC_NAC_NONE;
}

/// Serial command protocol ///

void pd_AccLinkStateReport() { scp_SendEventReport(PD_ACC_EVENT_LINK, g_cfg.inputs.linkUp != 0 ? 1 : 0, -1); }

uint8_t pd_AccRestartCommand(uint32_t, uint8_t length, const char* text) {
  uint32_t value = 0;
  if (sys_ParseDecimalN(length, text, &value) == 0) return 3;
  if (value == 1) {
    const uint16_t kind = 2;
    pd_AccConnRequestPost(&kind);
  } else {
    pd_AccRestartCommandPost();
  }
  return 0;
}

/// Network attach of mode 3 ///

void pd_AccNetworkAttach(uint32_t kind) {
  if (g_cfg.mode != ACC_MODE_TYPE6) {
    log_Error(PD_ACC_LOG_ATTACH_MODE, HAL_HERE(), g_cfg.mode, kind);
    return;
  }
  pd_AccReloadForChannel(trk_GetConfigChannelIndex());
  if (g_handle == 0) {
    g_handle = trk_EventHandleAlloc();
    if (g_handle == 0) log_Error(PD_ACC_LOG_EVENT_HANDLE, HAL_HERE(), 0, 0);
    (void)trk_EventHandleDisable(g_handle);
    (void)trk_EventHandleSetAlwaysDeliver(g_handle, true);
    bool any = false;
    for (uint32_t id : kHeardEvents) any = trk_EventSubscribe(pd_AccAttachHeardEvent, id, g_handle) || any;
    if (!any) log_Error(PD_ACC_LOG_SUBSCRIBE, HAL_HERE(), g_handle, 0);
  }
  (void)trk_EventHandleEnable(g_handle);
  pd_AccOperatingKindApply(kind);
  pd_AccAttachStart(kind);
  pd_AccAvailabilitySend();
  pd_AccSearchStart();
}

void pd_AccNetworkDetach() {
  if (g_cfg.mode != ACC_MODE_TYPE6) {
    log_Error(PD_ACC_LOG_DETACH_MODE, HAL_HERE(), g_cfg.mode, 0);
    return;
  }
  pd_AccAttachStopAlias();
  (void)trk_EventHandleDisable(g_handle);
  trk_SetModeReport(0);
  pd_AccSearchStop();
}

void pd_AccOperatingKindApply(uint32_t kind) {
  uint32_t data_kind = 0;
  if (kind == 0 || kind == 3)
    data_kind = 2;
  else if (kind == 1)
    data_kind = 1;
  else
    SYS_FATAL(PD_ACC_FATAL_KIND, kind);
  pd_AccTrafficKindStore(kind);
  pd_AccNacOverrideUpdate();
  trk_SetModeReport(data_kind);
  sys_PostCallNoArgs(TASK_PERS, pd_AccType6CallStart);
}

void pd_AccOperatingKindChanged(uint32_t kind) {
  pd_AccOperatingKindApply(kind);
  pd_AccLinkStateSet(kind);
  pd_AccTrafficKindApply(kind);
}

/// Jitter timer ///

void pd_JitterTimerStart(JitterTimer* t, uint32_t base) {
  if (t->timer == nullptr) return JitterNoTimer(1);
  const uint32_t period = base + PD_JITTER_STEP_MS * sys_Random(PD_JITTER_STEPS);
  (void)sys_StartCountBump(&t->starts);
  sys_TimerStart(t->timer, period);
  t->base = period;
  t->remaining = period;
  t->state = 1;
}

void pd_JitterTimerPause(JitterTimer* t) {
  if (t->timer == nullptr) return JitterNoTimer(2);
  if (t->state != 1) return;
  t->remaining = sys_TimerRemainingMs(t->timer);
  (void)sys_TimerStop(t->timer);
  (void)sys_StartCountBump(&t->starts);
  t->state = 2;
}

void pd_JitterTimerStop(JitterTimer* t) {
  if (t->timer == nullptr) return JitterNoTimer(3);
  (void)sys_TimerStop(t->timer);
  (void)sys_StartCountBump(&t->starts);
  t->remaining = 0;
  t->state = 0;
}

void pd_JitterTimerResume(JitterTimer* t) {
  if (t->timer == nullptr) return JitterNoTimer(4);
  if (t->state == 1) (void)sys_TimerStop(t->timer);
  (void)sys_StartCountBump(&t->starts);
  sys_TimerStart(t->timer, t->base);
  t->remaining = t->base;
  t->state = 1;
}

uint32_t pd_JitterTimerStartCount(const JitterTimer* t) { return sys_StartCountNow(&t->starts); }
bool pd_JitterTimerExpiryCurrent(JitterTimer* t, uint32_t posted) { return sys_StartCountCurrent(&t->starts, posted); }

/// Diagnostics and tests ///

uint32_t pd_AccLinkRxCount(uint8_t type) { return type < ACC_LINK_TYPES ? g_rx_counts[type] : 0; }
LinkTypeHandler pd_AccLinkRxHandler(uint8_t type) {
  return type >= 2 && type < ACC_LINK_TYPES ? kRxPosts[type - 2] : nullptr;
}
const AccessoryLinkConfig* pd_AccConfigView() { return &g_cfg; }
uint16_t pd_AccEventHandle() { return g_handle; }
void pd_AccConfigTestReset() {
  g_cfg = Initial();
  g_handle = 0;
  std::memset(g_rx_counts, 0, sizeof g_rx_counts);
}

void pd_AccTestPowerUp() {
  pd_AccConfigTestReset();
}
