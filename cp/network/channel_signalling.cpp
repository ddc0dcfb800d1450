#include "cp/network/channel_signalling.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/phys_channel.h"
#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "cp/scan/conv_scan.h"
#include "cp/channel/conv_requests.h"
#include "cp/network/channel_overrides.h"
#include "cp/network/network_messages.h"
#include "cp/network/radio_state.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/subaudible.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"
#include "messages/cp.h"

namespace {

// Channel fields.
constexpr uint32_t kFieldTxType = 0x10514;
constexpr uint32_t kFieldRxType = 0x10515;
constexpr uint32_t kFieldTxIndex = 0x10516;
constexpr uint32_t kFieldRxIndex = 0x10517;
constexpr uint32_t kFieldTxInverted = 0x10528;
constexpr uint32_t kFieldRxInverted = 0x10529;
// Tone and code tables.
constexpr uint32_t kFieldTone = 0x13200;
constexpr uint32_t kFieldCode = 0x13D00;
// Signalling profile (table 0x124).
constexpr uint32_t kFieldProfileFlag = 0x12400;
constexpr uint32_t kFieldRxGating = 0x12401;
constexpr uint32_t kFieldTestTxInverted = 0x12402;
constexpr uint32_t kFieldTestRxInverted = 0x12403;
constexpr uint32_t kFieldToneParam = 0x12404;
constexpr uint32_t kFieldToneTime = 0x12405;
constexpr uint32_t kFieldCodeTime = 0x12406;
constexpr uint32_t kFieldToneLevel = 0x12407;
constexpr uint32_t kFieldCodeLevel = 0x12408;
constexpr uint32_t kFieldRxParam = 0x12409;
// Radio-wide deviations (instance 0, record 0).
constexpr uint32_t kFieldCodeDeviation = 0x03605;
constexpr uint32_t kFieldToneDeviation = 0x03606;
// Parameter sets (table 0x128) in the order the channel fields take them:
// transmit type, receive type, transmit index, receive index.
constexpr uint32_t kSetFields[4] = {0x12803, 0x12801, 0x12804, 0x12802};
constexpr uint32_t kFieldApplyMode = 0x1153D;
constexpr uint32_t kFieldEntryChannel = 0x10701;

constexpr uint16_t kMsgApply = MSG_ID_PARAMETER_SET;
constexpr uint16_t kMsgQuery = MSG_ID_OVERRIDE_QUERY;
constexpr uint16_t kMsgValues = MSG_ID_OVERRIDE_VALUES_QUERY;
constexpr uint16_t kMsgRxTone = MSG_ID_REMOTE_RX_TONE;
constexpr uint16_t kMsgTxTone = MSG_ID_REMOTE_TX_TONE;
constexpr uint16_t kMsgRxCode = MSG_ID_REMOTE_RX_CODE;

// One element of a field; anything else stops the radio.
uint32_t ReadOne(uint32_t id, uint16_t record) {
  uint32_t v = 0;
  if (db_ReadArray(nullptr, id, record, 1, 3, &v, 0) != 1) SYS_FATAL(id, record);
  return v;
}

int16_t Time(uint32_t v) { return static_cast<int16_t>(v * 50u); }

struct Types {
  uint16_t tx_type, tx_index, rx_type, rx_index;
};

Types TypesOf(uint16_t channel) {
  ChannelOverride ov{};
  if (cp_ChannelOverrideFind(channel, &ov)) return {ov.tx_type, ov.tx_index, ov.rx_type, ov.rx_index};
  return {static_cast<uint16_t>(ReadOne(kFieldTxType, channel)), static_cast<uint16_t>(ReadOne(kFieldTxIndex, channel)),
          static_cast<uint16_t>(ReadOne(kFieldRxType, channel)),
          static_cast<uint16_t>(ReadOne(kFieldRxIndex, channel))};
}

// The transmit side of a tone or a code from the profile.
void TxFromProfile(ChannelSignalling* s, uint16_t profile) {
  if (s->tx_type == 1) {
    s->tx_level = static_cast<uint8_t>(ReadOne(kFieldToneLevel, profile));
    s->tx_tone_param = static_cast<int16_t>(ReadOne(kFieldToneParam, profile));
    s->tx_deviation = static_cast<int16_t>(ReadOne(kFieldToneDeviation, 0));
    s->time_ms = Time(ReadOne(kFieldToneTime, profile));
  } else {
    s->tx_deviation = static_cast<int16_t>(ReadOne(kFieldCodeLevel, profile));
    s->code_deviation = static_cast<int16_t>(ReadOne(kFieldCodeDeviation, 0));
    s->time_ms = Time(ReadOne(kFieldCodeTime, profile));
  }
}

TaskMessage* NewMessage(uint16_t id, uint32_t body) {
  const uint32_t size = sizeof(TaskMessage) + body;
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  std::memset(m, 0, size);
  m->size = static_cast<uint16_t>(size);
  m->id = id;
  m->kind = MSG_KIND_HEAP_BUILT;
  return m;
}

const uint8_t* Body(const TaskMessage* m, uint32_t n) {
  if (m->size < sizeof(TaskMessage) + n) {
    log_Error(CP_LOG_CHANNEL_PARAM_SHORT, HAL_HERE(), m->id, m->size);
    return nullptr;
  }
  return reinterpret_cast<const uint8_t*>(m + 1);
}

void ChangedReport() {
  cp_NetworkRecordCacheClear();
  sys_SendEvent(TASK_PERS, CP_EVT_CHANNEL_PARAMS, 0);
}

void Check(uint32_t status, uint32_t step) {
  if (status != 0) SYS_FATAL(status, step);
}

// One codeplug write of the four channel fields.
void WriteChannel(uint16_t channel, const uint16_t (&values)[4]) {
  constexpr uint32_t kTargets[4] = {kFieldTxType, kFieldRxType, kFieldTxIndex, kFieldRxIndex};
  DbWriter* w = nullptr;
  Check(db_BeginWrite(1, &w, 0), 0);
  for (uint32_t i = 0; i < 4; ++i) {
    db_WriteField(w, kTargets[i], channel, 0, 0, values[i]);
    Check(db_WaitWrite(w), i + 1);
  }
  Check(db_EndWrite(&w, nullptr, nullptr), 5);
  ChangedReport();
}

void ApplyParameterSet(const uint8_t* b) {
  const uint16_t set = sys_GetBe16(b), entry = sys_GetBe16(b + 2);
  // The entry comes from the requester (the PERS relay of 0x1CED): one that
  // names no record would stop the radio in the reads below.
  if (!cfg_HasRecord(kFieldEntryChannel, entry)) {
    log_Error(CP_LOG_CHANNEL_PARAM_RANGE, HAL_HERE(), kMsgApply, entry);
    return;
  }
  uint16_t values[4] = {};  // transmit type, receive type, transmit index, receive index
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t v = 0;
    if (db_ReadArray(nullptr, kSetFields[i], set, 1, 3, &v, 0) != 1) {
      log_Error(CP_LOG_PARAM_SET_READ, HAL_HERE(), set, kSetFields[i]);
    }
    values[i] = static_cast<uint16_t>(v);
  }
  const uint16_t channel = cfg_GetEntryChannel(entry);
  const uint16_t network = cfg_GetEntryNetwork(entry);
  if (network == CFG_NONE) return;
  uint32_t mode = 0;
  if (db_ReadArray(nullptr, kFieldApplyMode, network, 1, 3, &mode, 0) != 1) return;
  if (mode == 0) {
    if (set != 0) WriteChannel(channel, values);
    return;
  }
  if (mode != 1) return;
  bool changed;
  if (set == 0) {
    changed = cp_ChannelOverrideRemove(channel);
  } else {
    const ChannelOverride ov = {channel, values[0], values[2], values[1], values[3]};
    ChannelOverride old{};
    const bool had = cp_ChannelOverrideFind(channel, &old);
    const bool same = had && old.tx_type == ov.tx_type && old.tx_index == ov.tx_index && old.rx_type == ov.rx_type &&
                      old.rx_index == ov.rx_index;
    changed = !same && cp_ChannelOverrideStore(channel, &ov);
  }
  if (changed) ChangedReport();
}

void QueryOverride(const uint8_t* b) {
  // b: the asker's word A, word B, channel and byte C, echoed.
  alignas(TaskMessage) uint8_t buf[CP_OVERRIDE_STATE_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(buf) = {CP_OVERRIDE_STATE_BYTES, CP_MSG_OVERRIDE_STATE, MSG_KIND_PLAIN};
  const uint16_t channel = sys_GetBe16(b + 8);
  cp_OverrideStatePut(buf, {sys_GetBe32(b), sys_GetBe32(b + 4), channel, b[10],
                            static_cast<uint8_t>(cp_ChannelOverrideFind(channel, nullptr) ? 1 : 0)});
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(buf));
}

void QueryValues(const uint8_t* b) {
  const uint16_t channel = sys_GetBe16(b + 8);
  // The channel comes from the requester (the PERS relay of 0x2815).
  if (!cfg_IsValidChannelIndex(channel, nullptr)) {
    log_Error(CP_LOG_CHANNEL_PARAM_RANGE, HAL_HERE(), kMsgValues, channel);
    return;
  }
  const bool present = cp_ChannelOverrideFind(channel, nullptr);
  const Types t = TypesOf(channel);
  TaskMessage* m = NewMessage(CP_MSG_OVERRIDE_VALUES, CP_OVERRIDE_VALUES_BYTES - sizeof(TaskMessage));
  cp_OverrideValuesPut(reinterpret_cast<uint8_t*>(m), {b[3], b[7], static_cast<uint8_t>(present ? 1 : 0), channel,
                                                       t.tx_type, t.tx_index, t.rx_type, t.rx_index});
  sys_SendMessage(TASK_PERS, CP_MSG_OVERRIDE_VALUES, m);  // frees m
}

void RestartMonitor() {
  if (!cp_SignalMonitorIsActive()) return;
  cp_SignalMonitorRestart(cp_GetModemConfigIndex());
  cp_SignalMonitorStart();
}

void ReceiveTest(bool code, uint32_t value) {
  sig_DecoderStop();
  SubaudibleSetup s{};
  sig_GetReceiveSetup(&s);
  sys_PutBe32(s.bytes, SIG_MODE_NONE);
  sig_DecoderSetup(&s);
  if (value == 0) {
    RestartMonitor();
    return;
  }
  std::memset(s.bytes, 0, sizeof s.bytes);
  uint16_t network = CP_NO_PENDING;
  const bool pending = cp_PendingChannelGet(&network) != 0;
  const uint32_t param = pending ? ReadOne(kFieldRxParam, network) : 0;
  if (code) {
    sys_PutBe32(s.bytes, SIG_MODE_CODE);
    sys_PutBe32(s.bytes + 8, value);
    s.bytes[12] = pending && ReadOne(kFieldTestRxInverted, network) == 0 ? 1 : 0;
    s.bytes[13] = static_cast<uint8_t>(param);
  } else {
    sys_PutBe32(s.bytes, SIG_MODE_TONE);
    sys_PutBe32(s.bytes + 8, value & 0xFFFF);
    s.bytes[14] = static_cast<uint8_t>(param);
  }
  sig_DecoderSetup(&s);
  if (cp_SignalMonitorIsActive()) {
    RestartMonitor();
    sig_DecoderStart();
  }
}

void TransmitTest(bool code, uint32_t value) {
  SubaudibleSetup s{};
  sig_GetTransmitSetup(&s);
  sys_PutBe32(s.bytes, SIG_MODE_NONE);
  sig_EncoderSetup(&s);
  if (value == 0) return;
  std::memset(s.bytes, 0, sizeof s.bytes);
  uint16_t network = CP_NO_PENDING;
  const bool pending = cp_PendingChannelGet(&network) != 0;
  if (code) {
    sys_PutBe32(s.bytes, SIG_MODE_CODE);
    sys_PutBe32(s.bytes + 4, value);
    s.bytes[8] = pending && ReadOne(kFieldTestTxInverted, network) == 0 ? 1 : 0;
    sys_PutBe16(s.bytes + 10,
                pending ? static_cast<uint16_t>(ReadOne(kFieldCodeLevel, network) & 0xFF) : CP_TX_LEVEL_CODE);
    sys_PutBe16(s.bytes + 12, static_cast<uint16_t>(ReadOne(kFieldCodeDeviation, 0)));
    sys_PutBe16(s.bytes + 14, pending ? static_cast<uint16_t>(Time(ReadOne(kFieldCodeTime, network))) : 0);
  } else {
    sys_PutBe32(s.bytes, SIG_MODE_TONE);
    sys_PutBe16(s.bytes + 4, static_cast<uint16_t>(value));
    sys_PutBe16(s.bytes + 6, pending ? static_cast<uint16_t>(ReadOne(kFieldToneParam, network)) : 0);
    s.bytes[8] = pending ? static_cast<uint8_t>(ReadOne(kFieldToneLevel, network)) : CP_TX_LEVEL_TONE;
    sys_PutBe16(s.bytes + 10, static_cast<uint16_t>(ReadOne(kFieldToneDeviation, 0)));
    sys_PutBe16(s.bytes + 14, pending ? static_cast<uint16_t>(Time(ReadOne(kFieldToneTime, network))) : 0);
  }
  sig_EncoderSetup(&s);
}

}  // namespace

void cp_ChannelSignallingBuild(uint16_t channel, uint16_t profile, ChannelSignalling* out) {
  *out = ChannelSignalling{};
  const Types t = TypesOf(channel);
  out->tx_type = t.tx_type;
  switch (t.tx_type) {
    case 0:
      break;
    case 1:
      out->tx_value = ReadOne(kFieldTone, t.tx_index) & 0xFFFF;
      break;
    case 2:
      out->tx_value = ReadOne(kFieldCode, t.tx_index);
      out->tx_level = ReadOne(kFieldTxInverted, channel) == 0 ? 1 : 0;
      break;
    default:
      SYS_FATAL(t.tx_type, channel);
  }
  if (t.tx_type != 0) TxFromProfile(out, profile);
  out->rx_type = t.rx_type;
  out->rx_gating = t.rx_type != 0 ? 1 : static_cast<uint8_t>(ReadOne(kFieldRxGating, profile));
  out->profile_flag = ReadOne(kFieldProfileFlag, profile) != 0 ? 1 : 0;
  switch (t.rx_type) {
    case 0:
      break;
    case 1:
      out->rx_tone = static_cast<int16_t>(ReadOne(kFieldTone, t.rx_index));
      out->rx_param = static_cast<uint8_t>(ReadOne(kFieldRxParam, profile));
      break;
    case 2:
      out->rx_code = ReadOne(kFieldCode, t.rx_index);
      out->rx_param = static_cast<uint8_t>(ReadOne(kFieldRxParam, profile));
      out->rx_tone = ReadOne(kFieldRxInverted, channel) == 0 ? 1 : 0;
      break;
    default:
      SYS_FATAL(t.rx_type, channel);
  }
}

void cp_ChannelSignallingTxFromRx(ChannelSignalling* sig, uint16_t profile) {
  sig->tx_type = sig->rx_type;
  switch (sig->rx_type) {
    case 0:
      return;
    case 1:
      sig->tx_value = static_cast<uint16_t>(sig->rx_tone);
      break;
    case 2:
      sig->tx_value = sig->rx_code;
      break;
    default:
      SYS_FATAL(sig->rx_type, profile);
  }
  TxFromProfile(sig, profile);
}

void cp_ChannelParamMessage(TaskMessage* m) {
  switch (m->id) {
    case kMsgApply: {
      const uint8_t* b = Body(m, 4);
      if (b != nullptr) ApplyParameterSet(b);
      return;
    }
    case kMsgQuery: {
      const uint8_t* b = Body(m, OVERRIDE_QUERY_NEEDS - sizeof(TaskMessage));
      if (b != nullptr) QueryOverride(b);
      return;
    }
    case kMsgValues: {
      const uint8_t* b = Body(m, 10);
      if (b != nullptr) QueryValues(b);
      return;
    }
    default:
      return;
  }
}

void cp_SignallingTestMessage(TaskMessage* m) {
  const uint8_t* b = Body(m, 4);
  if (b == nullptr) return;
  const uint32_t v = sys_GetBe32(b);
  switch (m->id) {
    case kMsgRxTone:
      ReceiveTest(false, v & 0xFFFF);
      return;
    case kMsgTxTone:
      TransmitTest(false, v & 0xFFFF);
      return;
    case kMsgRxCode:
      ReceiveTest(true, v);
      return;
    default:
      TransmitTest(true, v);
      return;  // 0x1812
  }
}

namespace {
constexpr uint32_t kResumeKind = 12;
constexpr uint32_t kResumeType = 1;
uint32_t ResumeEvent(uint32_t mode) { return mode == SIG_MODE_TONE ? 11 : 12; }
void ResumeDone(uint32_t) {}
}  // namespace

void cp_SubaudibleEncodeResume() {
  const ConvRequest op = {kResumeKind, CP_CONV_CLIENT_NONE, kResumeType, ResumeEvent(sig_TransmitMode()), 0, 0, 0, 0, 0};
  cp_ConvOperationStart(&op, ResumeDone, 0);
}

void cp_SubaudibleEncodeDone(uint32_t mode, uint32_t value) { cp_ConvOperationEvent(ResumeEvent(mode), value); }
