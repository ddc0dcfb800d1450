#include "cp/network/network_record.h"

#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/task.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/tone_sequence_params.h"
#include "cp/channel/tx_timeout.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/channel_signalling.h"
#include "cp/network/inband_modem.h"
#include "cp/network/network_context.h"
#include "cp/network/tx_permission.h"
#include "cp/scan/conv_scan.h"
#include "cp/upcalls.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/seq_tone_config.h"
#include "radio_hw/tone_test.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
// Channel (table 0x105).
constexpr uint32_t kFieldOption1Invert = 0x10501;
constexpr uint32_t kFieldFlagA = 0x10502;
constexpr uint32_t kFieldRxOption2 = 0x10504;
constexpr uint32_t kFieldRouteEntry0 = 0x10507;
constexpr uint32_t kFieldRoute22 = 0x10508;
constexpr uint32_t kFieldTxFrequency = 0x1050F;
constexpr uint32_t kFieldRxFrequency = 0x10510;
constexpr uint32_t kFieldModemIndex = 0x10511;
constexpr uint32_t kFieldTxParam = 0x10512;
constexpr uint32_t kFieldNetwork = 0x10518;
constexpr uint32_t kFieldTxLevel = 0x10519;
constexpr uint32_t kFieldRouteFlag = 0x1051D;
constexpr uint32_t kFieldAudioPair = 0x1052B;
// Network (table 0x115) and the tables it names.
constexpr uint32_t kFieldPathFlag = 0x11500;
constexpr uint32_t kFieldNetFlag07 = 0x11507;
constexpr uint32_t kFieldNetFlag08 = 0x11508;
constexpr uint32_t kFieldSubIndex = 0x11523;
constexpr uint32_t kFieldProfileKey = 0x11526;
constexpr uint32_t kFieldNet28 = 0x11528;
constexpr uint32_t kFieldNet36 = 0x11536;
constexpr uint32_t kFieldModemFlag41 = 0x11541;
constexpr uint32_t kFieldModemFlag45 = 0x11545;
constexpr uint32_t kFieldSub2Flag = 0x14001;
constexpr uint32_t kFieldSub2Link = 0x14002;
constexpr uint32_t kFieldProfileTable = 0x143FF;
constexpr uint32_t kFieldProfileKeyRow = 0x14300;
constexpr uint32_t kFieldProfileFlag = 0x14301;
constexpr uint32_t kFieldProfileLink = 0x14302;
constexpr uint32_t kFieldInbandMode = 0x1092E;
constexpr uint32_t kFieldRadio3604 = 0x03604;
constexpr uint32_t kProfileFields[7] = {0x14800, 0x14801, 0x14802, 0x14803, 0x14805, 0x14806, 0x14804};
constexpr uint32_t kSub2Fields[7] = {0x13F00, 0x13F01, 0x13F02, 0x13F03, 0x13F05, 0x13F06, 0x13F04};

struct Cache {
  NetworkRecord records[CP_RECORD_CACHE_SIZE];
  uint16_t count;
};
Cache g_cache;
ScanHandover g_handover;

void RequireOpen(uint32_t id) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
}

uint32_t Read(uint32_t id, uint16_t record) { return db_ReadField(nullptr, id, record, 0, 32, 0, 0); }

// A channel field that must hold exactly one element.
uint32_t ReadOne(uint32_t id, uint16_t record) {
  RequireOpen(id);
  const uint8_t n = db_GetElementCount(nullptr, id, record);
  if (n != 1) SYS_FATAL(id, n);
  return Read(id, record);
}

// The network fields 0x11541 and 0x11545 of a sub-type 4 network: exactly one
// element and non-zero.
bool ModemFlag(uint32_t id, uint16_t network) {
  return db_GetElementCount(nullptr, id, network) == 1 && Read(id, network) != 0;
}

// Items 1 and 3 and the sub-type part from the codeplug (cache misses).
void Fill(NetworkRecord* r, uint16_t channel) {
  std::memset(r, 0, sizeof *r);
  r->channel = channel;
  ChannelConfigRecord& b = r->conv.base;
  b.has_tx = 1;
  b.tx_frequency = ReadOne(kFieldTxFrequency, channel);
  b.rx_frequency = ReadOne(kFieldRxFrequency, channel);
  r->network = static_cast<uint16_t>(ReadOne(kFieldNetwork, channel));
  b.tx_level = ReadOne(kFieldTxLevel, channel);
  const bool invert = ReadOne(kFieldOption1Invert, channel) != 0;
  r->conv.flag_a = ReadOne(kFieldFlagA, channel) != 0 ? 1 : 0;
  b.modem_index = ReadOne(kFieldModemIndex, channel);
  b.rx_option2 = ReadOne(kFieldRxOption2, channel) != 0 ? 1 : 0;
  r->conv.route_entry0 = ReadOne(kFieldRouteEntry0, channel) != 0 ? 1 : 0;
  r->conv.route22 = ReadOne(kFieldRoute22, channel) != 0 ? 1 : 0;
  r->conv.route_flag = ReadOne(kFieldRouteFlag, channel) != 0 ? 1 : 0;
  r->conv.audio_pair = ReadOne(kFieldAudioPair, channel) != 0 ? 1 : 0;
  b.rx_option1 = (iotxrx_IsFrequencyOnRaster(b.rx_frequency) != invert) ? 1 : 0;

  b.kind = 0;
  b.channel_number = 0;
  const uint16_t network = r->network;
  const uint32_t subtype = cfg_GetNetworkSubtype(network);
  if (subtype > 7) SYS_FATAL(subtype, network);
  r->params.subtype = subtype;
  const bool load_subtype = subtype == 5 && cfg_GetNetworkSubtypeRaw(network) == 3;
  switch (subtype) {
    case 1:
      sig_SeqConfigRead(channel, network, &r->params.seq);
      break;
    case 2:
      cp_Subtype2ParamsLoad(network, &r->params.subtype2);
      break;
    case 3:
      cp_SeqToneParamsLoad(network, &r->params.tone);
      cp_SeqToneOptionsLoad(channel, &r->params.tone);
      break;
    case 5:
      if (!load_subtype) break;
      cp_SeqToneParamsLoad(network, &r->params.tone);
      cp_SeqToneOptionsLoad(channel, &r->params.tone);
      cp_SeqToneDecodeTableLoad(network, &r->params.tone);
      break;
    default:
      break;
  }

  trk_CompleteNetworkRecord(r);
  cp_ChannelSignallingBuild(channel, network, &r->conv.signalling);
  cp_NetProfileLoad(network, &r->profile);
  sig_ToneTestConfigRead(channel, network, &r->sibt);
  b.timeout_enabled = cp_NetTxTimeoutEnabledGet(network);
  b.timeout_s = cp_NetTxTimeoutGet(network);
  b.interval_s = static_cast<uint8_t>(cp_NetTxIntervalGet(network));
  b.lockout_s = cp_NetTxLockoutGet(network);
  r->subtype_flag = cp_NetSubtypeFlagGet(network);

  b.tx_param = ReadOne(kFieldTxParam, channel);
  b.permit_check = cp_NetTxPermissionCheck;
  b.end_notify = cp_NetTxPermissionCancel;
  if (!load_subtype) r->conv.path_flag = Read(kFieldPathFlag, network) != 0 ? 1 : 0;
}

// The record operations: the adapter's seven hooks in slot order.
void ActivityReset() { cp_ActivityFlagsClear(); }
void ActivityArm() {
  if (cp_ActivityMonitorArmed()) return;
  cp_ActivityFlagsClear();
  cp_ActivityMonitorArm();
}
void Idle() {}
void ActivityStop() { cp_ActivityAudioStop(); }
void TransmitBegin() {
  cp_UpdateTxIntervalTimer(CP_INTERVAL_TRANSMITTING);
  cp_TxTimeoutKeyUp();
}
void TransmitEnd() {
  cp_UpdateTxIntervalTimer(CP_INTERVAL_NOT_TRANSMITTING);
  cp_RadioStateActivity(0);
  cp_TxTimeoutDeKey();
}
void LinkLost() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { cp_AudioPathMode2Leave(); });
  cp_ActivityFlagsClear();
}
constexpr NetworkRecordOps kOps = {ActivityReset, ActivityArm, Idle,    ActivityStop,
                                   TransmitBegin, TransmitEnd, LinkLost};

}  // namespace

const NetworkRecordOps* cp_NetworkRecordOps() { return &kOps; }

NetworkRecord* cp_NetworkRecordBuild() {
  auto* r = static_cast<NetworkRecord*>(sys_Malloc(sizeof(NetworkRecord)));
  uint8_t talkaround = 0;
  const uint16_t channel = cp_NetworkPendingGet(&talkaround);
  if (!cp_NetworkRecordCacheFind(channel, r)) {
    Fill(r, channel);
    cp_NetworkRecordCacheAdd(r);
  }
  ChannelConfigRecord& b = r->conv.base;
  const uint16_t network = r->network;
  const uint32_t subtype = r->params.subtype;
  // Run-time settings: taken fresh for cached records too.
  if (talkaround != 0) b.tx_frequency = b.rx_frequency;
  bool flag41 = false;
  bool flag45 = false;
  if (subtype == 4 && db_IsInstanceOpen(kInstance)) {
    flag41 = ModemFlag(kFieldModemFlag41, network);
    flag45 = ModemFlag(kFieldModemFlag45, network);
  }
  cp_ModemSubtype4Set(flag41, flag45, subtype);

  const bool scanning = cp_ScanModeGet() != 0;
  cp_ActivitySettingsTake(&r->rx_config);
  cp_ScanTuneHintsGet(&r->hints);
  r->inband.enabled = 1;
  RequireOpen(kFieldInbandMode);
  const uint32_t mode = Read(kFieldInbandMode, 0);
  if (mode == 2) {
    r->inband.mode = 1;
  } else if (mode < 2) {
    r->inband.mode = 0;
  }
  if (scanning) cp_ConvScanLandedNote();

  if ((r->sibt.enable & 0xFF) != 0) {
    uint8_t start = 0;
    if (scanning) cp_ScanPriorityReturnTake(&start);
    r->sibt.decode_enable = start;
    r->conv.signalling.tx_type = 0;
    r->conv.signalling.rx_type = 0;
  }

  // The scan hand-over block while scanning, else none.
  SignalMonitorConfig& m = r->conv.monitor;
  ScanHandover h{};
  if (scanning) cp_ScanHandoverTake(&h);
  m.option1 = h.active;
  m.option2 = h.option2;
  m.temp_override_request = h.value_present;
  m.fixed_override_request = h.fixed_request;
  m.temp_override_value = h.value;
  m.fixed_override_value = h.fixed_value;
  m.mode2_request = h.mode2_request;
  m.alt_request = h.alt_request;
  m.alt_rf_value = h.alt_value;
  cp_SignalMonitorConfigLoad(channel, network, &m, scanning ? 1 : 0);
  const bool digital = r->trunking.p25_digital != 0 || r->trunking.second_digital != 0;
  m.rf_setting = 1;
  m.burst = digital ? 0 : 1;

  cp_NetworkLastBuiltSet(channel, network, b.tx_frequency);
  cp_PendingChannelSet(1, network);

  r->conv.audio_setting = r->subtype_flag;
  r->conv.audio_route_select = r->conv.signalling.rx_gating;
  r->conv.variant = 0;
  r->conv.hook_client = &kOps;
  b.self = &b;
  r->self = r;
  r->ops = &kOps;
  return r;
}

bool cp_NetworkRecordCacheFind(uint16_t channel, NetworkRecord* dst) {
  for (uint16_t i = 0; i < g_cache.count; i++) {
    if (g_cache.records[i].channel != channel) continue;
    std::memcpy(dst, &g_cache.records[i], sizeof *dst);
    return true;
  }
  return false;
}

void cp_NetworkRecordCacheAdd(const NetworkRecord* record) {
  if (g_cache.count >= CP_RECORD_CACHE_SIZE) return;
  std::memcpy(&g_cache.records[g_cache.count++], record, sizeof *record);
}

void cp_NetworkRecordCacheClear() { g_cache.count = 0; }
uint16_t cp_NetworkRecordCacheCount() { return g_cache.count; }

void cp_NetProfileLoad(uint16_t network, NetProfile* out) {
  out->present = 0;
  RequireOpen(kFieldProfileKey);
  const uint32_t key = Read(kFieldProfileKey, network);
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, kFieldProfileTable);
  const bool found = db_FindRecordsByValue(nullptr, kFieldProfileKeyRow, key, &first, &last);
  if (!found) return;
  const uint16_t profile = first;
  const auto link = static_cast<uint16_t>(Read(kFieldProfileLink, profile));
  uint32_t v[7];
  for (uint32_t i = 0; i < 7; i++) v[i] = Read(kProfileFields[i], link);
  out->present = 1;
  out->f14800 = static_cast<uint16_t>(v[0]);
  out->f14801 = static_cast<uint16_t>(v[1]);
  out->f14802 = static_cast<uint16_t>(v[2]);
  out->f14803 = static_cast<uint16_t>(v[3]);
  out->f14805 = static_cast<uint16_t>(v[4]);
  out->f14806 = static_cast<uint16_t>(v[5]);
  out->f14804 = static_cast<uint8_t>(v[6]);
  out->radio_3604 = static_cast<uint16_t>(db_ReadField(nullptr, kFieldRadio3604, 0, 0, 16, 0, 0));
  out->flag_14301 = static_cast<uint8_t>(Read(kFieldProfileFlag, profile));
}

void cp_Subtype2ParamsLoad(uint16_t network, Subtype2Params* out) {
  RequireOpen(kFieldSubIndex);
  const auto sub = static_cast<uint16_t>(Read(kFieldSubIndex, network));
  const auto link = static_cast<uint16_t>(Read(kFieldSub2Link, sub));
  for (uint32_t i = 0; i < 7; i++) out->values[i] = static_cast<uint16_t>(Read(kSub2Fields[i], link));
  out->radio_value = static_cast<uint16_t>(db_ReadField(nullptr, kFieldRadio3604, 0, 0, 16, 0, 0));
  out->flag_f07 = static_cast<uint8_t>(Read(kFieldNetFlag07, network) != 0);
  out->flag_f08 = static_cast<uint8_t>(Read(kFieldNetFlag08, network) != 0);
  out->value_f28 = static_cast<uint8_t>(Read(kFieldNet28, network));
  out->value_f36 = static_cast<uint16_t>(Read(kFieldNet36, network));
  out->flag_14001 = static_cast<uint8_t>(Read(kFieldSub2Flag, sub) != 0);
}

void cp_ActivitySettingsTake(ScanRxConfig* out) {
  if (cp_ScanModeGet() != 0) {
    cp_ScanRxConfigTake(out);
    return;
  }
  *out = ScanRxConfig{};
}

void cp_ScanHandoverClear() { g_handover = {}; }
void cp_ScanHandoverReset() {
  g_handover = {};
  g_handover.active = 1;
}
void cp_ScanHandoverTake(ScanHandover* out) {
  *out = g_handover;
  cp_ScanHandoverReset();
}
void cp_ScanHandoverSet(const ScanHandover* block) { g_handover = *block; }
void cp_ScanHandoverActiveSet(uint8_t active) { g_handover.active = active; }
void cp_ScanHandoverValueSet(uint32_t value) {
  g_handover.value_present = 1;
  g_handover.value = value;
}
void cp_ScanHandoverValueClear() { g_handover.value_present = 0; }
ScanHandover cp_ScanHandoverView() { return g_handover; }

void cp_NetworkRecordTestReset() {
  g_cache.count = 0;
  g_handover = {};
}
