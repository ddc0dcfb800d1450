#include "calls/data_requests.h"

#include <cstddef>
#include <cstring>

#include "calls/data_support.h"
#include "calls/indications.h"
#include "calls/data_path.h"
#include "calls/service_options.h"
#include "calls/service_requests.h"
#include "calls/session_slots.h"
#include "core/bitfield.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "messages/pers.h"

namespace {

// ---- Members -------------------------------------------------------------------------

enum class ClassRule : uint8_t {
  Fixed,        // the row's class
  Destination,  // call_DataClassOf with the member's data kind as type
  CallerType,   // call_DataClassOf with the caller's type
  Status,       // call_DataClassOfStatus
};

enum class Condition : uint8_t {
  None,
  StatusCode,   // the status value names a ring node of the channel
  PathAccepts,  // the data path takes the destination
  NotKind6,     // refused without a call on a channel of kind 6
  Address,      // the session slot layer's address check
  RingMember,   // the value is a member of the channel network's ring
};

struct Member {
  uint32_t dataKind;  // 0: the caller's parameters
  uint32_t code;
  ClassRule rule;
  uint32_t dataClass;  // ClassRule::Fixed
  bool copiesText;
  bool fillsStatus;  // the status number service fills bytes 16 and 17
  Condition condition;
  uint8_t subValue;  // 0x2C06 byte 20: 0 the caller's
};

enum : uint32_t {
  kText = 1,
  kStatus,
  kTemplate,
  kQuery,
  kParams,
  kBuffer,
  kMessage,
  kStatusEx,
  kAck,
};

constexpr Member kMembers[] = {
    {},
    {7, 25, ClassRule::Destination, 0, true, true, Condition::None, 0},
    {4, 22, ClassRule::Destination, 0, false, true, Condition::StatusCode, 0},
    {10, 24, ClassRule::Fixed, 0, false, false, Condition::PathAccepts, 0},
    {9, 23, ClassRule::Fixed, 5, false, true, Condition::NotKind6, 16},
    {0, 30, ClassRule::Fixed, 3, false, false, Condition::None, 16},
    {8, 28, ClassRule::Fixed, 4, false, false, Condition::None, 0},
    {6, 26, ClassRule::Fixed, 4, true, true, Condition::Address, 16},
    {4, 29, ClassRule::CallerType, 0, false, true, Condition::None, 0},
    {3, 21, ClassRule::Status, 0, false, true, Condition::RingMember, 0},
};
static_assert(sizeof kMembers / sizeof kMembers[0] == kAck + 1, "nine members after the unused row 0");

constexpr uint8_t kFlagSecure = 0x20;
constexpr uint8_t kFlagCallerType7 = 0x80;
constexpr uint8_t kTemplateFlags = 2;
constexpr uint16_t kChannelKind6 = 6;
constexpr uint32_t kFieldCodeIdentity = 0x11D14;
constexpr uint32_t kFieldCodeDataFlag = 0x11D0D;
constexpr uint32_t kFieldDialPlanData = 0x1310B;
constexpr uint8_t kSerialNode = 4;
constexpr uint8_t kSerialPort = 2;
constexpr uint8_t kSlotHandover = 100;

// Parameter offsets.
enum : uint32_t {
  kAtKind = 0,
  kAtRecord = 4,
  kAtStatus = 16,
  kAtCompanion = 17,
  kAtFlags = 18,
};

struct Context {
  DataRequestCaller caller;
  uint32_t member;
  uint16_t channel;
  uint8_t statusResult;
  uint8_t statusNumber;
  uint8_t* buffer;  // buffer data
  uint8_t slot;     // the tenth entry's slot byte
  SessionSlotParams slotRequest;  // the tenth entry's request; the slot's call-backs hand it back
};

Context* NewContext(const DataRequestCaller* caller, uint32_t member, uint16_t channel) {
  auto* c = static_cast<Context*>(sys_Malloc(sizeof(Context)));
  *c = {*caller, member, channel, 0, DATA_REQ_NO_STATUS, nullptr, DATA_REQ_SLOT_NONE, {}};
  c->slotRequest.statusNumber = DATA_REQ_NO_STATUS;
  return c;
}

// The context whose slot request the data slot hands back.
Context* ContextOfSlotRequest(const SessionSlotParams* request) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(request) - offsetof(Context, slotRequest);
  return reinterpret_cast<Context*>(const_cast<uint8_t*>(bytes));
}

void Finish(Context* c, uint32_t result, uint32_t detail) {
  const DataEndRecord record = {c->caller.value, c->caller.subValue, c->caller.sequence, result, detail, 1,
                                c->buffer};
  const DataRequestCaller caller = c->caller;
  sys_Free(c);
  if (caller.fn != nullptr) caller.fn(caller.arg, &record);
}

void SendHandover(const Context* c, uint8_t result) {
  alignas(8) uint8_t m[HANDOVER_BYTES];
  const uint8_t fixed = c->member < sizeof kMembers / sizeof kMembers[0] ? kMembers[c->member].subValue : 0;
  msg_HandoverPut(m, {{c->caller.node, c->caller.port, kSerialNode, kSerialPort}, result, c->caller.value,
                      fixed != 0 ? fixed : c->caller.subValue, c->caller.sequence});
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void Handed(void* context, uint32_t detail) { SendHandover(static_cast<Context*>(context), static_cast<uint8_t>(detail)); }

// The context whose request is being submitted: an end during the submit
// is the arbiter's refusal (the request dropped, never started).
Context* g_submitting = nullptr;

void Ended(void* context, uint32_t result, uint32_t detail, DataRequestPayload*) {
  auto* c = static_cast<Context*>(context);
  if (c == g_submitting) {
    // The requester hears the failure as it hears a transfer that failed
    // (kind 7, code 5), not only through its end call-back: the serial
    // command protocol's completion of a message command only logs it, so
    // a text dropped behind another one was answered as taken and then
    // never reported.
    const IndicationRecord rec = {7, 5, 0};
    call_PostIndicationFrom(&rec, c->caller.node, c->caller.port, 0, 0);
  }
  Finish(c, result, detail);
}

// A bounded heap copy of a text taken from a message: up to the terminator,
// never past `room`; the copy is terminated.
uint8_t* CopyText(const char* text, uint32_t room, uint32_t* length) {
  uint32_t n = 0;
  while (text != nullptr && n < room && text[n] != '\0') ++n;
  auto* copy = static_cast<uint8_t*>(sys_Malloc(n + 1));
  if (n != 0) std::memcpy(copy, text, n);
  copy[n] = 0;
  *length = n;
  return copy;
}

bool ValidSubIndex(uint16_t sub) { return sub != CFG_NONE && cfg_HasRecord(kFieldCodeDataFlag, sub); }

uint16_t TextRecordValue(uint16_t channel) {
  if (cfg_GetChannelSubtype(channel) != 1) return 0;
  const uint16_t sub = cfg_GetChannelNetworkSubIndex(channel);
  return ValidSubIndex(sub) ? static_cast<uint16_t>(cfg_Read(kFieldCodeIdentity, sub, 16)) : 0;
}

// The inputs a member takes besides the channel.
struct Input {
  uint32_t status;      // status or acknowledgement value
  uint32_t type;        // extended status data: the caller's type
  uint16_t value;       // extended status data: the record value
  const char* text;
  uint32_t room;
  const uint8_t* params;  // params data
  uint8_t* buffer;        // buffer data
  uint32_t length;
};

uint32_t Build(uint32_t member, const DataRequestCaller* caller, uint16_t channel, const Input& in) {
  const Member& row = kMembers[member];
  if (row.condition == Condition::NotKind6 && cfg_GetChannelNetworkType(channel) == kChannelKind6) return 0;
  Context* c = NewContext(caller, member, channel);
  c->buffer = in.buffer;
  uint16_t network = 0;
  if (!cfg_GetChannelNetwork(channel, &network)) {
    Finish(c, 1, 2);
    return 1;
  }
  uint8_t params[SVC_DATA_PARAMS_BYTES] = {};
  if (row.dataKind == 0) {
    std::memcpy(params, in.params, SVC_DATA_PARAMS_BYTES);
  } else {
    sys_PutBe32(params + kAtKind, row.dataKind);
    params[kAtStatus] = DATA_REQ_NO_STATUS;
    if ((call_IsSecureChannel(channel) & 1) != 0) params[kAtFlags] |= kFlagSecure;
  }
  if (member == kTemplate) params[kAtFlags] |= kTemplateFlags;
  if (member == kStatusEx && in.type == 7) params[kAtFlags] |= kFlagCallerType7;

  bool possible = true;
  uint16_t record = 0;
  switch (member) {
    case kText:
      sys_PutBe16(params + kAtRecord, TextRecordValue(channel));
      break;
    case kStatus:
    case kQuery:
      possible = cfg_GetChannelNodeMember(channel, static_cast<uint16_t>(in.status), &record) || member == kQuery;
      sys_PutBe16(params + kAtRecord, record);
      break;
    case kStatusEx:
      sys_PutBe16(params + kAtRecord, in.value);
      break;
    default:
      break;
  }
  if (possible && row.fillsStatus) {
    uint8_t number = DATA_REQ_NO_STATUS;
    uint8_t count = 0;
    c->statusResult = msg_StatusForRequest(channel, record, in.status, row.dataKind, &number, &count);
    c->statusNumber = number;
    params[kAtStatus] = number;
    params[kAtCompanion] = count;
  }
  uint32_t dataClass = row.dataClass;
  switch (row.rule) {
    case ClassRule::Destination:
      dataClass = call_DataClassOf(channel, row.dataKind, c->statusNumber);
      break;
    case ClassRule::CallerType:
      dataClass = call_DataClassOf(channel, in.type, c->statusNumber);
      break;
    case ClassRule::Status:
      dataClass = call_DataClassOfStatus(channel, in.status);
      break;
    case ClassRule::Fixed:
      break;
  }
  // A computed class of 0 means the destination takes no data request.
  if (row.rule != ClassRule::Fixed && dataClass == 0) possible = false;
  uint16_t ring = 0;
  switch (row.condition) {
    case Condition::PathAccepts:
      possible = possible && msg_DataPathAccepts(channel);
      break;
    case Condition::Address:
      possible = possible && call_SessionSlotAddressCheck(channel);
      break;
    case Condition::RingMember:
      possible = possible && cfg_GetChannelRingMember(channel, static_cast<uint16_t>(in.status), &ring);
      break;
    default:
      break;
  }
  if (!possible) {
    Finish(c, 1, 5);
    return 1;
  }
  uint8_t* text = nullptr;
  uint32_t length = 0;
  if (row.copiesText) {
    text = CopyText(in.text, in.room, &length);
  } else if (member == kBuffer) {
    text = in.buffer;
    length = in.length;
  }
  g_submitting = c;
  call_SubmitDataRequest(caller->node, caller->port, channel, params, text, length, row.code, dataClass, Handed,
                         Ended, caller->value, c);
  g_submitting = nullptr;
  return 1;
}

// ---- The data slot route -------------------------------------------------------------

void SlotStarted(const SessionSlotParams* request, uint32_t) {
  SendHandover(ContextOfSlotRequest(request), kSlotHandover);
}

// (1, code) after a failure report, (0, 0) after the slot ended.
void SlotResult(const SessionSlotParams* request, uint32_t, uint32_t result, uint32_t code) {
  Context* c = ContextOfSlotRequest(request);
  if (c->slot != DATA_REQ_SLOT_NONE) {
    const IndicationRecord rec = {1, 5, 0};
    call_PostIndication(&rec, 0, 0);
  }
  Finish(c, result, code);
}

}  // namespace

uint32_t call_DataClassOf(uint16_t channel, uint32_t type, uint32_t value) {
  switch (cfg_GetChannelNetworkType(channel)) {
    case 1: {
      const uint16_t sub = cfg_GetChannelNetworkSubIndex(channel);
      if (!ValidSubIndex(sub)) return 0;
      if (msg_StatusAllowsData(channel, value)) return 8;
      if (type == 2 || (type != 1 && cfg_Read(kFieldCodeDataFlag, sub, 1) != 0)) return 4;
      return 9;
    }
    case 2:
    case 4:
    case 6:
      return 4;
    default:
      return 0;
  }
}

uint32_t call_DataClassOfStatus(uint16_t channel, uint32_t value) {
  switch (cfg_GetChannelNetworkType(channel)) {
    case 1: {
      // The dial plan record of the value's ring node carries the data flag.
      uint16_t record = 0;
      const bool flag = cfg_GetChannelRingMember(channel, static_cast<uint16_t>(value), &record) &&
                        cfg_HasRecord(kFieldDialPlanData, record) && cfg_Read(kFieldDialPlanData, record, 1) != 0;
      return flag ? 4 : 9;
    }
    case 2:
    case 4:
      return 4;
    default:
      return 0;
  }
}

uint32_t call_SendTextData(const DataRequestCaller* caller, uint16_t channel, const char* text, uint32_t room) {
  Input in = {};
  in.text = text;
  in.room = room;
  return Build(kText, caller, channel, in);
}

uint32_t call_SendStatusData(const DataRequestCaller* caller, uint16_t channel, uint32_t status) {
  Input in = {};
  in.status = status;
  return Build(kStatus, caller, channel, in);
}

uint32_t call_SendTemplateData(const DataRequestCaller* caller, uint16_t channel) {
  return Build(kTemplate, caller, channel, Input{});
}

uint32_t call_SendQueryData(const DataRequestCaller* caller, uint16_t channel, uint32_t status) {
  Input in = {};
  in.status = status;
  return Build(kQuery, caller, channel, in);
}

uint32_t call_SendParamsData(const DataRequestCaller* caller, uint16_t channel,
                             const uint8_t params[SVC_DATA_PARAMS_BYTES]) {
  Input in = {};
  in.params = params;
  return Build(kParams, caller, channel, in);
}

uint32_t call_SendBufferData(const DataRequestCaller* caller, uint16_t channel, uint8_t* buffer, uint32_t length) {
  Input in = {};
  in.buffer = buffer;
  in.length = length;
  return Build(kBuffer, caller, channel, in);
}

uint32_t call_SendMessageData(const DataRequestCaller* caller, uint16_t channel, const char* text, uint32_t room) {
  Input in = {};
  in.text = text;
  in.room = room;
  return Build(kMessage, caller, channel, in);
}

uint32_t call_SendStatusDataEx(const DataRequestCaller* caller, uint16_t channel, uint32_t type, uint16_t value,
                               uint32_t status) {
  Input in = {};
  in.type = type;
  in.value = value;
  in.status = status;
  return Build(kStatusEx, caller, channel, in);
}

uint32_t call_SendAckData(const DataRequestCaller* caller, uint16_t channel, uint32_t value) {
  Input in = {};
  in.status = value;
  return Build(kAck, caller, channel, in);
}

uint32_t call_SendStatusDataPlain(DataRequestEndFn fn, void* arg, uint8_t node, uint8_t port, uint16_t channel,
                                  uint32_t status) {
  const DataRequestCaller caller = {node, port, 0, DATA_REQ_NO_STATUS, 0, fn, arg};
  return call_SendStatusData(&caller, channel, status);
}

uint32_t call_SendAckDataPlain(DataRequestEndFn fn, void* arg, uint8_t node, uint8_t port, uint16_t channel,
                               uint32_t value) {
  const DataRequestCaller caller = {node, port, 0, DATA_REQ_NO_STATUS, 0, fn, arg};
  return call_SendAckData(&caller, channel, value);
}

uint32_t call_SendDataThroughSlot(const DataRequestCaller* caller, uint16_t channel, uint32_t type) {
  Context* c = NewContext(caller, 0, channel);
  uint16_t network = 0;
  if (!cfg_GetChannelNetwork(channel, &network)) {
    Finish(c, 1, 2);
    return 1;
  }
  uint8_t slot = DATA_REQ_SLOT_NONE;
  if (!call_StartDataSlot(type, &c->slotRequest, SlotStarted, SlotResult, &slot)) {
    Finish(c, 1, 8);
    return 1;
  }
  c->slot = slot;
  return 1;
}
