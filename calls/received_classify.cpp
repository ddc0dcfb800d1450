#include "calls/received_classify.h"

#include <cstring>

#include "calls/call_requests.h"
#include "calls/data_path.h"
#include "calls/received_framing.h"
#include "calls/data_support.h"
#include "calls/service_requests.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/power_down.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "drivers/radio_inhibit.h"
#include "pers/pers_post.h"
#include "storage/codeplug_db.h"
#include "pers/trunked/activity_rows.h"
#include "platform/hal/hal.h"
#include "radio_hw/received_report.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_subtypes.h"
#include "messages/cp.h"

namespace {

// Network fields (of the channel's network) and channel fields read here.
constexpr uint32_t kFieldCodeRecord = 0x11523;         // the network's code entry (table 0x192 record)
constexpr uint32_t kFieldConfiguredDelivery1 = 0x11511;
constexpr uint32_t kFieldConfiguredDelivery2 = 0x11512;
constexpr uint32_t kFieldAcceptMode1 = 0x1050C;  // delivery 1, answer mode 1, flavour 0
constexpr uint32_t kFieldAcceptMode2 = 0x1050D;  // delivery 1, answer mode 2
constexpr uint32_t kFieldAcceptDelivery2 = 0x1050E;  // delivery 2, flavour 0
constexpr uint32_t kFieldConfiguredNumber = 0x19203;
constexpr uint32_t kFieldInhibitEnabled = 0x19204;
constexpr uint32_t kFieldReviveEnabled = 0x19205;

constexpr uint8_t kNoStatusNumber = 100;
constexpr uint32_t kNoStatusValue = 14;
constexpr uint32_t kCodeEntryStatus = 13;  // the code entry of a plain status

// The inhibit block: the two CP messages (16 bytes: u32 bit at 8, u32
// operation at 12) that stop the call-object machines (bit 2) on an inhibit.
constexpr uint16_t kCpInhibitBit = MSG_ID_HW_FLAGS_REQUEST;
constexpr uint16_t kCpInhibitOp = MSG_ID_HW_FLAGS_INHIBIT;
constexpr uint32_t kInhibitBitCallObjects = 2;

struct State {
  ReceivedRecord record;
  // Revive: a repeat of the owner record is pending; the number it carries.
  uint8_t repeatPending;
  uint8_t blockFlags;  // 1 while the inhibit block's messages are out
  uint32_t reviveNumber;
  SwTimer* timer;
  SwStartCount starts;
  // The last owner record posted to the CP task and the count (test view).
  ReceivedOwnerRecord lastOwner;
  uint32_t ownerRecords;
};
State g = {};

uint8_t Clamp(uint8_t length) { return length > RECEIVED_TEXT_ROOM ? RECEIVED_TEXT_ROOM : length; }

uint16_t NetworkOf(uint16_t channel) {
  uint16_t network = CFG_NONE;
  return cfg_GetChannelNetwork(channel, &network) ? network : CFG_NONE;
}

uint32_t NetField(uint32_t id, uint16_t channel, uint32_t bits) {
  const uint16_t network = NetworkOf(channel);
  return network != CFG_NONE && cfg_HasRecord(id, network) ? cfg_Read(id, network, bits) : 0;
}

// The code entry (table 0x192 record) the channel's network names.
uint16_t CodeRecordOf(uint16_t channel) { return static_cast<uint16_t>(NetField(kFieldCodeRecord, channel, 16)); }

uint32_t CodeField(uint32_t id, uint16_t channel, uint32_t bits) {
  const uint16_t record = CodeRecordOf(channel);
  return cfg_HasRecord(id, record) ? cfg_Read(id, record, bits) : 0;
}

// The first number text as a decimal value; false when it is empty or holds
// anything but digits (or exceeds 32 bits).
bool DecimalOf(const char* text, uint8_t length, uint32_t* out) {
  if (length == 0) return false;
  uint64_t v = 0;
  for (uint8_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
    if (v > 0xFFFFFFFFu) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

uint32_t DeliveryOf(uint32_t type) { return type == 1 ? 1 : (type == 2 || type == 3) ? 2 : 0; }

// The status table lookup of step 1 (flavour 0): the source's code entry.
CfgNetworkCode CodeEntryOf(const ReceivedRecord& r) {
  CfgNetworkCode e = {};
  (void)cfg_FindNetworkCodeEntry(cfg_GetChannelNetworkSubIndex(r.channel), static_cast<uint16_t>(r.source), &e);
  return e;
}

void SendCpBlock(uint16_t id, uint32_t op) {
  alignas(8) uint8_t m[HW_FLAGS_BYTES];
  msg_HwFlagsPut(m, id, kInhibitBitCallObjects, op);
  sys_SendCopy(TASK_CP, reinterpret_cast<const TaskMessage*>(m));
}

// Runs on the CP task: the channel owner's record of an inhibit (kind 0,
// the radio takes the channel from every user) or a revive (kind 1, gives it
// back).
void OwnerRecordOnCp(void* args) {
  g.lastOwner = sys_ValueOf<ReceivedOwnerRecord>(args);
  ++g.ownerRecords;
}

void PostOwnerRecord(uint16_t kind, uint32_t number) {
  sys_PostValue(TASK_CP, OwnerRecordOnCp, ReceivedOwnerRecord{kind, 0, number});
}

void ReviveExpired(void* args) {
  if (!sys_StartCountCurrent(&g.starts, sys_ValueOf<uint32_t>(args))) return;
  if (g.repeatPending != 0) {
    g.repeatPending = 0;
    PostOwnerRecord(1, g.reviveNumber);
    sys_StartCountBump(&g.starts);
    sys_TimerStart(g.timer, RECEIVED_REVIVE_REPEAT_MS);
    return;
  }
  path_PostPowerEventOnce();
}

void ReviveFired(uint32_t*) { sys_PostValue(TASK_PERS, ReviveExpired, sys_StartCountNow(&g.starts)); }

void ReviveTimerStart() {
  if (g.timer == nullptr) g.timer = sys_TimerCreateArg(ReviveFired, 0);
  sys_StartCountBump(&g.starts);
  sys_TimerStart(g.timer, RECEIVED_REVIVE_REPEAT_MS);
}

void ReportNotSubmitted(const ReceivedRecord& r, const uint8_t* payload) {
  const uint32_t type = r.type == 1 ? 1 : r.type == 2 ? 2 : r.type == 4 ? 3 : 5;
  TaskMessage* msg = pers_CallPartyReportAlloc(type, sys_GetBe32(payload + 24));
  auto* b = reinterpret_cast<uint8_t*>(msg);
  b[28] = r.addressType;
  b[29] = r.presentation;
  b[31] = r.firstLength;
  std::memcpy(b + 32, r.first, r.firstLength);
  sys_PutBe32(b + 48, r.source);
  b[52] = r.secondLength;
  std::memcpy(b + 53, r.second, r.secondLength);
  sys_PutBe32(b + 68, sys_GetBe32(payload + 32));
  b[72] = payload[28];
  sys_SendMessage(TASK_PERS, RECEIVED_MSG_NOT_SUBMITTED, msg);
}

// The acceptance field of kinds 1 and 6 (0 when the combination names none:
// nothing to refuse).
uint32_t AcceptanceField(uint32_t delivery, uint32_t answerMode, uint32_t flavour) {
  if (delivery == 1 && answerMode == 1 && flavour == 0) return kFieldAcceptMode1;
  if (delivery == 1 && answerMode == 2) return kFieldAcceptMode2;
  if (delivery == 2 && flavour == 0) return kFieldAcceptDelivery2;
  return 0;
}

bool Accepted(const ReceivedRecord& r, const uint8_t* payload) {
  if (r.flavour == 0) {
    const CfgNetworkCode e = CodeEntryOf(r);
    if (e.value != kCodeEntryStatus && e.flagA == 0) return false;
  }
  const uint32_t kind = sys_GetBe32(payload + 12);
  if (kind != 1 && kind != 6) return true;
  const uint32_t field = AcceptanceField(sys_GetBe32(payload + 20), sys_GetBe32(payload + 24), r.flavour);
  if (field == 0) return true;
  uint16_t channel = CFG_NONE;
  return cfg_IsValidChannelIndex(r.channel, &channel) && cfg_Read(field, channel, 1) != 0;
}

// Step 3: the data path waits for the far end's confirmation.
bool HandedAsConfirmation(const ReceivedRecord& r, uint8_t statusNumber, uint32_t statusValue) {
  if (!msg_DataTransferTimerRunning() || r.flavour == 3 || (r.delivery != 3 && r.result != 0)) return false;
  uint8_t c[DATA_CONFIRMATION_BYTES] = {};
  c[0] = statusValue == 12 && statusNumber != kNoStatusNumber ? 1 : 0;
  c[1] = statusNumber;
  c[2] = r.presentation;
  c[3] = r.addressType;
  sys_PutBe32(c + 4, r.source);
  c[8] = r.firstLength;
  msg_DataTransferConfirmed(c);
  return true;
}

// The configured-number rule of message type 1 (status number 100 or value 13).
ReceivedClass ConfiguredNumberRule(const ReceivedRecord& r, uint32_t answerMode) {
  const uint32_t delivery = DeliveryOf(r.type);
  const uint32_t field = delivery == 1 ? kFieldConfiguredDelivery1 : delivery == 2 ? kFieldConfiguredDelivery2 : 0;
  const bool set = field != 0 && NetField(field, r.channel, 1) != 0;
  return {set || r.flavour == 4 ? 1u : 6u, 0, answerMode};
}

ReceivedClass ClassifyAnswered(const ReceivedRecord& r, uint8_t statusNumber, uint32_t value) {
  const uint32_t mode = r.result;
  if (r.delivery == 1) return {call_HasHeadSession() ? 3u : 2u, 1, mode};
  const bool alarm = value >= 15 && value <= 27;
  switch (r.type) {
    case 2:
      if (alarm) return {4, 0, mode};
      return {1, value == 11 ? 5u : 1u, mode};
    case 3:
      return {alarm ? 4u : 1u, 2, mode};
    case 1:
      if (statusNumber == kNoStatusNumber || value == 13) return ConfiguredNumberRule(r, mode);
      if (value == 0) return {1, 3, mode};
      if (value == 1) return {5, 0, mode};
      // Kill, stun and normal (8..10) are told apart by the arbiter's class
      // table through the sub-kind: the status value rides there.
      if ((value >= 2 && value <= 10) || alarm) return {4, value, mode};
      if (value == 11) return {1, 4, mode};
      if (value == 12) return {1, 0, mode};
      return {0, 0, mode};
    default:
      return {0, 0, mode};
  }
}

}  // namespace

bool call_ParseReceivedRecord(const uint8_t* message, uint32_t size, ReceivedRecord* out) {
  if (size < RECEIVED_RECORD_AT + RECEIVED_RECORD_BYTES) {
    log_Error(RECEIVED_LOG_SHORT, HAL_HERE(), size, 0);
    return false;
  }
  // The report's fields in the record's order; each number's length is the
  // count its sender gives for that number's text (the short digits' count
  // is the third length).
  const RxReport in = sig_RxReportGet(message);
  ReceivedRecord r = {};
  r.source = in.source;
  r.channel = in.channel;
  r.flavour = in.flavour;
  r.type = in.type;
  r.delivery = in.delivery;
  r.addressType = in.shortDigits[0];
  r.presentation = in.shortDigits[1];
  std::memcpy(r.first, in.first, RECEIVED_TEXT_ROOM);
  std::memcpy(r.second, in.second, RECEIVED_TEXT_ROOM);
  // The lengths come from the air and size copies out of the 13-byte texts.
  r.firstLength = Clamp(in.firstLength);
  r.secondLength = Clamp(in.secondLength);
  r.thirdLength = Clamp(in.shortCount);
  r.value = in.value;
  r.extra = in.extra;
  r.result = in.result;
  *out = r;
  return true;
}

ReceivedClass call_ClassifyReceived(const ReceivedRecord& r, uint8_t statusNumber, uint32_t statusValue) {
  switch (r.result) {
    case 1:
    case 2:
      return ClassifyAnswered(r, statusNumber, statusValue);
    case 0:
      if ((r.type == 2 || r.type == 3) && r.delivery == 2) return {0, 5, 0};
      if (r.type == 4 || r.type == 5) return {2, 2, 0};
      return {0, 0, 0};
    case 3:
      return {call_HasHeadSession() ? 3u : 2u, 0, 0};
    case 4:
      return {6, 6, 0};
    case 6:
      return {6, 2, 0};
    case 7:
      return {6, 3, 0};
    case 5:
    case 8:
      return {6, 4, 0};
    default:
      return {0, 0, 0};
  }
}

void call_BuildReceivedPayload(const ReceivedRecord& r, const ReceivedClass& c, uint8_t statusNumber,
                               uint32_t statusValue, uint8_t payload[84]) {
  std::memset(payload, 0, SVC_MESSAGE_PAYLOAD_BYTES);
  sys_PutBe32(payload, r.source);
  sys_PutBe16(payload + 4, r.channel);
  payload[6] = static_cast<uint8_t>(cfg_GetChannelNetworkType(r.channel));
  sys_PutBe32(payload + 8, r.flavour);
  sys_PutBe32(payload + 12, c.kind);
  sys_PutBe32(payload + 16, c.subKind);
  sys_PutBe32(payload + 20, DeliveryOf(r.type));
  sys_PutBe32(payload + 24, c.answerMode);
  payload[28] = statusNumber;
  sys_PutBe32(payload + 32, statusValue);
  payload[36] = r.addressType;
  payload[37] = r.presentation;
  payload[38] = r.firstLength;
  payload[39] = r.secondLength;
  std::memcpy(payload + 40, r.first, RECEIVED_TEXT_ROOM);
  uint32_t number = 0;
  if (r.flavour == 4) {
    number = r.value;
  } else if (!DecimalOf(r.first, r.firstLength, &number)) {
    number = 0;
  }
  sys_PutBe32(payload + 56, number);
  sys_PutBe16(payload + 60, cfg_ChannelIndexToId(r.channel));
  payload[62] = r.thirdLength;
  std::memcpy(payload + 63, r.second, RECEIVED_TEXT_ROOM);
  sys_PutBe32(payload + 76, r.extra);
}

bool call_SubmitReceivedMessage(const ReceivedRecord& r, const uint8_t payload[84]) {
  const bool started = Accepted(r, payload) &&
                       call_SubmitServiceRequest(sys_LocalNodeId(), sys_LocalPortId(), r.channel, payload,
                                                 SVC_TYPE_MESSAGE);
  if (!started) ReportNotSubmitted(r, payload);
  return started;
}

void call_MatchReceivedNumber(const ReceivedRecord& r, uint32_t subKind) {
  uint32_t number = 0;
  if (!DecimalOf(r.first, r.firstLength, &number) || number != CodeField(kFieldConfiguredNumber, r.channel, 16))
    return;
  if (subKind == 3) {
    if (CodeField(kFieldInhibitEnabled, r.channel, 1) == 0 || io_IsInhibited()) return;
    (void)io_SetInhibitState(IO_INHIBIT_KILLED, 1);
    PostOwnerRecord(0, number);
    pers_SendServiceRequest(4, 2, 2, 1, 1);
    SendCpBlock(kCpInhibitBit, 0);
    SendCpBlock(kCpInhibitOp, 1);
    g.blockFlags = 1;
  } else if (subKind == 4) {
    if (CodeField(kFieldReviveEnabled, r.channel, 1) == 0 || !io_IsInhibited()) return;
    (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 1);
    pers_SendServiceRequest(4, 2, 2, 2, 2);
    g.blockFlags = 0;
    g.repeatPending = 1;
    g.reviveNumber = number;
    ReviveTimerStart();
  }
}

void call_OnEvent0C37(TaskMessage* m) {
  ReceivedRecord r = {};
  if (!call_ParseReceivedRecord(reinterpret_cast<const uint8_t*>(m), m->size, &r)) return;
  if (!db_IsInstanceOpen(1)) {
    log_Error(RECEIVED_LOG_NO_CODEPLUG, HAL_HERE(), r.flavour, r.result);
    return;
  }
  g.record = r;
  uint8_t statusNumber = kNoStatusNumber;
  uint32_t statusValue = kNoStatusValue;
  if (r.flavour == 0) {
    CfgNetworkCode e = {};
    if (cfg_FindNetworkCodeEntry(cfg_GetChannelNetworkSubIndex(r.channel), static_cast<uint16_t>(r.source), &e)) {
      statusNumber = static_cast<uint8_t>(r.source);
      statusValue = e.value;
    }
  }
  // No session object takes received records (none is linked to them), so
  // the record goes on to the data path's confirmation step.
  if (HandedAsConfirmation(r, statusNumber, statusValue)) return;
  const ReceivedClass c = call_ClassifyReceived(r, statusNumber, statusValue);
  uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
  call_BuildReceivedPayload(r, c, statusNumber, statusValue, payload);
  if (r.flavour != 3) (void)call_SubmitReceivedMessage(r, payload);
  if (r.delivery == 3) return;
  if (r.result == 0 || r.result == 6 || (r.result == 5 && r.flavour == 3)) {
    call_ReportReceivedNumber(payload);
  } else if ((r.result == 7 || r.result == 8) && r.flavour == 3) {
    call_MatchReceivedNumber(r, c.subKind);
  }
}

void call_ReceivedClassifyInit() {
  g.repeatPending = 0;
  g.blockFlags = 0;
  sys_StartCountBump(&g.starts);
  if (g.timer != nullptr) sys_TimerStopIfActive(g.timer);
}

const ReceivedRecord& call_ReceivedLastRecord() { return g.record; }
uint32_t call_ReceivedOwnerRecords(ReceivedOwnerRecord* last) {
  if (last != nullptr) *last = g.lastOwner;
  return g.ownerRecords;
}
uint32_t call_ReceivedStaleExpiries() { return g.starts.stale; }
void call_ReceivedClassifyTestReset() { g = {}; }
