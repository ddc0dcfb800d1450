#include "cp/network/service_records.h"
#include "cp/upcalls.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/seq_tone_encoder.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kOptionLimit = 749;  // 0x14803 at most this gives the option

// Codeplug fields (instance 1).
constexpr uint32_t kFieldSubRecord = 0x11523;  // network: its 0x11D / 0x140 record
constexpr uint32_t kFieldSystemKey = 0x11D00;
constexpr uint32_t kFieldSystemFlag = 0x11D13;
constexpr uint32_t kFieldSystemIdentity = 0x11D14;
constexpr uint32_t kFieldSetTable = 0x11FFF;
constexpr uint32_t kFieldSetKey = 0x11F00;
constexpr uint32_t kFieldSetSecond = 0x11F01;
constexpr uint32_t kFieldSetFirst = 0x11F02;
constexpr uint32_t kFieldSub2Variant = 0x14005;
constexpr uint32_t kFieldSub2Parameter = 0x14006;
constexpr uint32_t kFieldProfileFlag = 0x14301;
constexpr uint32_t kFieldProfileLink = 0x14302;
constexpr uint32_t kFieldProfileVariant = 0x14304;
constexpr uint32_t kFieldProfileParameter = 0x14305;
constexpr uint32_t kFieldProfileTiming = 0x14803;

// Send message offsets.
constexpr uint32_t kAtAddress = CP_SERVICE_SEND_AT_ADDRESS;
constexpr uint32_t kAtId = CP_SERVICE_SEND_AT_ID;
constexpr uint32_t kAtLength = CP_SERVICE_SEND_AT_LENGTH;
constexpr uint32_t kAtText = CP_SERVICE_SEND_AT_TEXT;
constexpr uint32_t kAtKind = CP_SERVICE_SEND_AT_KIND;
constexpr uint32_t kAtValueA = CP_SERVICE_SEND_AT_VALUE_A;
constexpr uint32_t kAtValueB = CP_SERVICE_SEND_AT_VALUE_B;

// Request handler bodies (after the head and the MessageAddress).
constexpr uint32_t kAtChannel = 12;
constexpr uint32_t kAtWord1 = 16;
constexpr uint32_t kAtWord2 = 20;

uint32_t Read(uint32_t id, uint16_t record, uint32_t width) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return db_ReadField(nullptr, id, record, 0, width, 0, 0);
}

uint16_t SubRecord(uint16_t network) { return static_cast<uint16_t>(Read(kFieldSubRecord, network, 16)); }

// 1 when the profile's flag 0x14301 is set and its 0x148 record's 0x14803 is
// at most 749.
uint8_t ProfileOption(uint16_t network) {
  uint16_t profile = 0;
  if (!cfg_FindNetProfile(network, &profile) || Read(kFieldProfileFlag, profile, 1) == 0) return 0;
  const auto link = static_cast<uint16_t>(Read(kFieldProfileLink, profile, 16));
  return Read(kFieldProfileTiming, link, 16) <= kOptionLimit ? 1 : 0;
}

uint32_t Subtype2Variant(uint16_t network) { return Read(kFieldSub2Variant, SubRecord(network), 16) == 1 ? 2 : 1; }

// Sub-type 1: the codes of the table 0x11F record keyed by the system's key,
// the signalling flag and the own identity string.
void FillSubtype1(uint16_t network, ChannelServiceRecord* r) {
  const uint16_t system = SubRecord(network);
  r->scheme = 2;
  r->service_class = 3;
  r->send = cp_ServiceSendSignalling1;
  r->signalling_flag = static_cast<uint8_t>(Read(kFieldSystemFlag, system, 1));
  const uint32_t key = Read(kFieldSystemKey, system, 16);
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, kFieldSetTable);
  if (last != 0 && db_FindRecordsByValue(nullptr, kFieldSetKey, key, &first, &last)) {
    r->first_code = static_cast<uint8_t>(Read(kFieldSetFirst, first, 8));
    r->second_code = static_cast<uint8_t>(Read(kFieldSetSecond, first, 8));
  }
  r->scheme_copy = 1;
  const auto value = static_cast<uint16_t>(Read(kFieldSystemIdentity, system, 16));
  r->identity_length = static_cast<uint8_t>(sig_SeqRenderText(network, value, r->identity, CP_SERVICE_IDENTITY_MAX + 1));
}

void FillSubtype2(uint16_t network, ChannelServiceRecord* r) {
  r->scheme = 1;
  r->service_class = 1;
  r->send = cp_ServiceSendSignalling2;
  if (r->variant == 1) r->parameter = static_cast<uint8_t>(Read(kFieldSub2Parameter, SubRecord(network), 8));
  if (r->variant == 2) r->option = ProfileOption(network);
}

void FillSignalling(uint16_t network, ChannelServiceRecord* r) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, kFieldSubRecord);
  const uint32_t subtype = cfg_GetNetworkSubtype(network);
  std::memset(r, 0, sizeof *r);
  r->kind = CP_SERVICE_KIND_SIGNALLING;
  r->variant = subtype == 2 ? Subtype2Variant(network) : 1;
  r->first_code = 'A';
  r->second_code = 'E';
  if (subtype == 1) FillSubtype1(network, r);
  if (subtype == 2) FillSubtype2(network, r);
}

void FillProfile(uint16_t network, ChannelServiceRecord* r) {
  std::memset(r, 0, sizeof *r);
  r->kind = CP_SERVICE_KIND_PROFILE;
  r->scheme = 0;
  r->service_class = 1;
  r->send = cp_ServiceSendProfile;
  uint16_t profile = 0;
  const bool present = cfg_FindNetProfile(network, &profile);
  r->variant = !present || Read(kFieldProfileVariant, profile, 16) != 0 ? 2 : 1;
  r->parameter = present ? static_cast<uint8_t>(Read(kFieldProfileParameter, profile, 8)) : 0;
  r->option = ProfileOption(network);
}

// Builds 0x283E. At most max characters of the text go into the 65-byte
// area; the length byte keeps the whole length (a caller's text is not
// trusted to fit).
uint32_t Send(uint16_t request_id, const char* text, uint8_t value_a, uint8_t value_b, uint32_t kind, size_t max,
              bool receiver) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(CP_SERVICE_SEND_BYTES));
  std::memset(m, 0, CP_SERVICE_SEND_BYTES);
  m->size = CP_SERVICE_SEND_BYTES;
  m->id = CP_MSG_SERVICE_SEND;
  m->kind = MSG_KIND_HEAP_BUILT;
  auto* b = reinterpret_cast<uint8_t*>(m);
  const uint8_t node = sys_LocalNodeId();
  b[kAtAddress] = node;
  if (receiver) b[kAtAddress + 2] = node;
  sys_PutBe16(b + kAtId, request_id);
  const char* t = text != nullptr ? text : "";
  const size_t length = std::strlen(t);
  b[kAtLength] = static_cast<uint8_t>(length);
  std::memcpy(b + kAtText, t, length < max ? length : max);  // the area stays zero-terminated
  sys_PutBe32(b + kAtKind, kind);
  b[kAtValueA] = value_a;
  b[kAtValueB] = value_b;
  sys_SendMessage(TASK_PERS, CP_MSG_SERVICE_SEND, m);  // takes m
  return TASK_PERS;
}

bool ShortMessage(const TaskMessage* m, uint32_t need) {
  if (m->size >= need) return false;
  log_Error(CP_LOG_SERVICE_SHORT, HAL_HERE(), m->id, m->size);
  return true;
}

}  // namespace

/// Building ///

uint8_t cp_ServiceRecordsBuild(uint16_t network, ChannelServiceRecord* records) {
  uint8_t count = trk_ServiceRecordsFill(records, CP_SERVICE_RECORDS, network);
  if (count == 0 && cfg_NetHasSignalling(network)) {
    FillSignalling(network, &records[0]);
    count = 1;
  }
  const bool profile = cfg_GetNetProfileFlag3(network) != 0 || cfg_GetNetProfileFlag6(network) != 0;
  if (profile && count < CP_SERVICE_RECORDS) FillProfile(network, &records[count++]);
  return count;
}

uint8_t cp_ServiceRecordsOfChannel(uint16_t channel, ChannelServiceRecord* records) {
  std::memset(records, 0, sizeof(ChannelServiceRecord) * CP_SERVICE_RECORDS);
  uint16_t network = CP_NETWORK_NONE;
  if (!cfg_GetChannelNetwork(channel, &network) || network == CP_NETWORK_NONE) return 0;
  return cp_ServiceRecordsBuild(network, records);
}

void cp_ServiceRequestStart(uint16_t network, uint32_t request, uint32_t flag) {
  ChannelServiceRecord records[CP_SERVICE_RECORDS] = {};
  const bool none = network == CP_NETWORK_NONE;
  const uint8_t count = none ? 0 : cp_ServiceRecordsBuild(network, records);
  pers_ServiceRecordsSet(records, count);
  const uint8_t flag3 = none ? 0 : cfg_GetNetProfileFlag3(network);
  const uint8_t flag6 = none ? 0 : cfg_GetNetProfileFlag6(network);
  PersChannelDetails details = {};
  details.a = flag3;
  details.b = flag6;
  details.c = static_cast<uint8_t>(flag);
  pers_PostChannelDetails(details, 0);
  pers_ServiceRequestPost(records, count, request, 0, flag);
}

void cp_ServiceRequestStartForChannel(uint16_t channel, uint32_t request) {
  uint16_t network = CP_NETWORK_NONE;
  (void)cfg_GetChannelNetwork(channel, &network);
  cp_ServiceRequestStart(network, request, 1);
}

void cp_OnServiceRecordsQuery(const TaskMessage* m) {
  if (ShortMessage(m, kAtWord2 + 4)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  ChannelServiceRecord records[CP_SERVICE_RECORDS];
  const uint8_t count = cp_ServiceRecordsOfChannel(sys_GetBe16(b + kAtChannel), records);
  pers_ServiceRequestPost(records, count, sys_GetBe32(b + kAtWord1), 0, sys_GetBe32(b + kAtWord2));
}

void cp_OnServiceRecordsUpdate(const TaskMessage* m) {
  if (ShortMessage(m, kAtChannel + 2)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  ChannelServiceRecord records[CP_SERVICE_RECORDS];
  const uint8_t count = cp_ServiceRecordsOfChannel(sys_GetBe16(b + kAtChannel), records);
  pers_ServiceRecordsUpdate(m, records, count);
}

/// Send operations ///

uint32_t cp_ServiceSendSignalling2(uint16_t request_id, const char* text, uint8_t value_b, uint32_t, uint32_t, uint32_t,
                                   uint32_t, uint8_t value_a) {
  return Send(request_id, text, value_a, value_b, CP_SERVICE_KIND_SIGNALLING, CP_SERVICE_TEXT_SIGNALLING_MAX, true);
}

uint32_t cp_ServiceSendSignalling1(uint16_t request_id, const char* text, uint8_t value_b, uint32_t, uint32_t, uint32_t,
                                   uint32_t, uint8_t value_a) {
  return Send(request_id, text, value_a, value_b, CP_SERVICE_KIND_SIGNALLING, CP_SERVICE_TEXT_SIGNALLING_MAX, false);
}

uint32_t cp_ServiceSendProfile(uint16_t request_id, const char* text, uint8_t value_b, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint8_t value_a) {
  return Send(request_id, text, value_a, value_b, CP_SERVICE_KIND_PROFILE, CP_SERVICE_TEXT_PROFILE_MAX, false);
}

/// Helpers ///

uint8_t cp_TextClassify(uint32_t code, uint8_t* repeat) {
  if (code > 15) return 4;
  uint8_t kind = code == 14 || code == 15 ? 1 : 0;
  if (*repeat != 0) {
    *repeat = 0;
    kind += 2;
  }
  return kind;
}

bool cp_FieldCountGet(const CpFieldRef* ref, uint16_t* count) {
  if (ref->element == 0) {
    *count = 0;
    return false;
  }
  *count = db_GetElementCount(nullptr, ref->field, ref->record);
  return true;
}
