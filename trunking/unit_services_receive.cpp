#include "trunking/unit_services_receive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "core/task.h"
#include "cp/netscan/net_scan_queries.h"
#include "drivers/radio_inhibit.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_override_flag.h"
#include "trunking/identity_texts.h"
#include "trunking/registration_records.h"
#include "trunking/report_hooks.h"
#include "trunking/selected_group.h"
#include "trunking/isp_builders.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"
#include "trunking/scan_queries.h"
#include "trunking/unit_services.h"
#include "trunking/unit_services_send.h"
#include "messages/cp.h"

namespace {

UnitServicesState& S() { return trk_UnitServicesState(); }

constexpr uint32_t kPriorityAnswer = 8;
constexpr uint16_t kFunctionCheck = 0x0000;
constexpr uint16_t kFunctionCheckAnswer = 0x0080;
constexpr uint16_t kFunctionInhibit = 0x7F;
constexpr uint16_t kFunctionUninhibit = 0x7E;
constexpr uint16_t kFunctionInhibitAnswer = 0xFF;
constexpr uint16_t kFunctionUninhibitAnswer = 0xFE;
constexpr uint32_t kInhibitFlagBit = 11;
constexpr uint32_t kInhibitGroupGuardMs = 500;
constexpr uint32_t kUninhibitGroupGuardMs = 2000;

constexpr uint32_t kFieldStatusReceive = 0x11548;
constexpr uint32_t kFieldAlertReceive = 0x11556;
constexpr uint32_t kFieldCheckAnswer = 0x11558;
constexpr uint32_t kFieldMessageReceive = 0x11569;
constexpr uint32_t kFieldMessageListKey = 0x1156A;
constexpr uint32_t kFieldQueryAnswer = 0x1C802;
constexpr uint32_t kFieldAlarmReceive = 0x1C804;
constexpr uint32_t kFieldGroupAck = 0x1C807;
constexpr uint32_t kFieldSourceCheck = 0x1C811;
constexpr uint32_t kFieldInhibitListKey = 0x11526;
constexpr uint32_t kFieldAlarmShowOnly = 0x14521;
constexpr uint32_t kFieldAlarmShowOnlyNet = 0x11544;
constexpr uint32_t kMessageTable = 0x1CEFF;
constexpr uint32_t kFieldMessageCode = 0x1CE00;
constexpr uint32_t kFieldMessageKey = 0x1CE01;
constexpr uint32_t kFieldMessageAction = 0x1CE03;
constexpr uint32_t kFieldMessageKind = 0x1CE04;
constexpr uint32_t kSourceTable = 0x1D1FF;
constexpr uint32_t kFieldSourceKey = 0x1D100;
constexpr uint32_t kFieldSourceUnit = 0x1D101;

uint16_t Net() { return trk_GetCurrentNetworkIndex(); }

// The message list key of the network the call services track
// (trk_ApplyNetworkSettings).
uint16_t g_messageListKey;
uint32_t Unit24(const TrkEvent* e, uint32_t at) { return trk_EvU32(e, at) & 0xFFFFFF; }

// The sender's identity: the explicit forms carry it at 44; the single-block
// forms leave it 0, when the source address stands for it on the own system.
Suid Sender(const TrkEvent* e) {
  Suid s = {Unit24(e, 44), trk_EvU16(e, 48), trk_EvU32(e, 52)};
  if (s.unitId == 0) s = {Unit24(e, 36), 0, 0};
  return s;
}

bool Blocked() { return io_IsInhibited() || cfg_GetOverrideFlag() != 0; }

uint32_t Acknowledge(const TrkEvent* e, uint8_t service, IspDoneFn done) {
  const uint32_t source = Unit24(e, 36);
  return trk_IspAcknowledge(Sender(e), source, trk_GetActiveUnitId(), service, {0, kPriorityAnswer, done});
}

bool GroupAckDue() { return trk_UnitAckOption() && trk_IsUnitServiceFieldEnabled(kFieldGroupAck); }

void Decimal(uint8_t* out, uint32_t value, uint8_t* lengthField) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  const uint16_t length = static_cast<uint16_t>(std::min(n, 15));
  std::memcpy(out, text, length);
  sys_PutBe16(lengthField, length);
}

void SendStatusReceived(uint8_t code, uint32_t source, uint32_t target, uint32_t addressing) {
  alignas(8) uint8_t b[56] = {};
  *reinterpret_cast<TaskMessage*>(b) = {sizeof b, TRK_MSG_STATUS_RECEIVED, MSG_KIND_PLAIN};
  b[8] = sys_LocalNodeId();
  b[9] = 2;
  b[10] = sys_LocalNodeId();
  b[11] = 2;
  b[12] = code;
  Decimal(b + 13, source, b + 28);
  Decimal(b + 30, target, b + 46);
  sys_PutBe32(b + 48, addressing);
  sys_PutBe16(b + 52, trk_GetCurrentChannelIndex());
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}


void SendCallAlertReceived() {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(420));
  auto* b = reinterpret_cast<uint8_t*>(m);
  std::memset(b, 0, 420);
  m->size = 420;
  m->id = TRK_MSG_CALL_ALERT_RECEIVED;
  m->kind = 126;
  sys_PutBe32(b + 8, 4);
  sys_PutBe32(b + 12, 6);
  sys_PutBe16(b + 416, Net());
  sys_SendMessage(TASK_PERS, TRK_MSG_CALL_ALERT_RECEIVED, m);
}

// The CP task's hardware flag messages (16 bytes: size, id, 0, bit, operation).
void SendHardwareFlag(uint16_t id, uint32_t operation) {
  alignas(8) uint8_t b[16] = {};
  sys_PutBe32(b + 8, kInhibitFlagBit);
  sys_PutBe32(b + 12, operation);
  auto* m = reinterpret_cast<TaskMessage*>(b);
  m->size = 16;
  m->id = id;
  m->kind = 0;
  sys_SendCopy(TASK_CP, m);
}

/// Message table ///

// The text behind a record's text index comes from the screens' list
// providers, not offered yet: shown empty.
struct MessageEntry {
  uint32_t kind;
  uint32_t action;
  char text[45];
};

MessageEntry LookUpMessage(uint16_t code) {
  MessageEntry m = {1, 0, {}};  // an unknown code is shown with an empty text
  cfg_CheckOpen(kMessageTable);
  const uint16_t count = db_GetRecordCount(nullptr, kMessageTable);
  const uint32_t key = g_messageListKey;
  for (uint16_t r = 0; r < count; ++r) {
    if (cfg_Read(kFieldMessageKey, r, 16) != key || cfg_Read(kFieldMessageCode, r, 16) != code) continue;
    m.kind = cfg_Read(kFieldMessageKind, r, 8);
    m.action = cfg_Read(kFieldMessageAction, r, 8);
    if (m.kind > 3) SYS_FATAL(TRK_FATAL_USV_MESSAGE_KIND, m.kind);
    break;
  }
  return m;
}

/// Inhibit source check ///

bool SourceListed(uint32_t unit) {
  cfg_CheckOpen(kSourceTable);
  const uint16_t count = db_GetRecordCount(nullptr, kSourceTable);
  const uint32_t key = cfg_Read(kFieldInhibitListKey, Net(), 16);
  for (uint16_t r = 0; r < count; ++r)
    if (cfg_Read(kFieldSourceKey, r, 16) == key && (cfg_Read(kFieldSourceUnit, r, 32) & 0xFFFFFF) == unit)
      return true;
  return false;
}

bool SourceAccepted(const Suid& commander) {
  cfg_CheckOpen(kFieldSourceCheck);
  const uint32_t check = cfg_Read(kFieldSourceCheck, Net(), 8);
  if (check == 0) return true;
  if (check != 1) return false;
  const bool ownSystem = (commander.systemId == 0 || commander.systemId == trk_GetOwnSystemId()) &&
                         (commander.wacnId == 0 || commander.wacnId == trk_GetOwnWacnId());
  return ownSystem && SourceListed(commander.unitId);
}

void UninhibitPowerPosted(void* args) {
  uint32_t posted = 0;
  std::memcpy(&posted, args, sizeof posted);
  if (!sys_StartCountCurrent(&S().uninhibitStarts, posted)) return;
  path_PostPowerEventOnce();
}

void UninhibitPowerExpired() {
  const uint32_t now = sys_StartCountNow(&S().uninhibitStarts);
  void* args = sys_PostCall(TASK_PERS, UninhibitPowerPosted, sizeof now);
  std::memcpy(args, &now, sizeof now);
  sys_PostCommit(TASK_PERS);
}

template <void (*H)(const TrkEvent*)>
void Subscribe(uint32_t id, uint16_t handle) {
  trk_EventSubscribeFiltered(trk_UnitDefer<H>, id, handle, [](uint32_t) { return true; });
}

}  // namespace

void trk_ApplyNetworkSettings(uint16_t network) {
  g_messageListKey = cfg_HasRecord(kFieldMessageListKey, network)
                         ? static_cast<uint16_t>(cfg_Read(kFieldMessageListKey, network, 16))
                         : uint16_t{0};
}

uint16_t trk_GetMessageListKey() { return g_messageListKey; }

void trk_SendMessageAction(uint32_t action) {
  alignas(8) uint8_t b[16] = {};
  *reinterpret_cast<TaskMessage*>(b) = {sizeof b, TRK_MSG_MESSAGE_ACTION, MSG_KIND_PLAIN};
  b[8] = sys_LocalNodeId();
  b[9] = sys_LocalPortId();
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
  sys_PutBe32(b + 12, action);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

void trk_ReportUnitServiceEvent(uint32_t eventType, uint16_t code, const Suid* suid, uint8_t groupFlag,
                                const char* text) {
  uint8_t textBlock[PERS_RECORD_BYTES] = {};
  uint8_t callerBlock[PERS_RECORD_BYTES] = {};
  const uint8_t zeroBlock[PERS_RECORD_BYTES] = {};
  if (text != nullptr) {
    const size_t n = strnlen(text, 44);
    textBlock[0] = static_cast<uint8_t>(n);
    std::memcpy(textBlock + 1, text, n);
  }
  const Suid s = suid != nullptr ? *suid : Suid{0, 0, 0};
  uint8_t length = 0;
  char caller[45] = {};
  if (!trk_FormatSuid(&s, trk_GetCurrentChannelIndex(), sizeof caller, caller, &length, nullptr)) length = 0;
  length = std::min<uint8_t>(length, 44);
  callerBlock[0] = length;
  std::memcpy(callerBlock + 1, caller, length);
  sys_PutBe32(callerBlock + 48, s.unitId);
  callerBlock[52] = 6;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(s.unitId & 0xFFFFFF));
  std::memcpy(callerBlock + 53, hex, 6);
  pers_PostSiteRecords1C42(eventType, code, callerBlock, zeroBlock, textBlock, groupFlag, 4, 1);
  if (eventType == 5)
    trk_RecordCaller(0, trk_UnitSuidKey(trk_UnitFullSuid(s)), trk_GetCurrentChannelIndex());
}

void trk_UnitServicesInit() {
  UnitServicesState& g = S();
  g.alertHandle = trk_EventHandleAlloc();
  g.messageHandle = trk_EventHandleAlloc();
  g.statusHandle = trk_EventHandleAlloc();
  g.inhibitHandle = trk_EventHandleAlloc();
  g.checkHandle = trk_EventHandleAlloc();
  g.emergencyHandle = trk_EventHandleAlloc();
  Subscribe<trk_OnStatusUpdate>(24, g.statusHandle);
  Subscribe<trk_OnStatusQueryAnswer>(25, g.statusHandle);
  Subscribe<trk_OnStatusQuery>(26, g.statusHandle);
  Subscribe<trk_OnMessageUpdate>(28, g.messageHandle);
  Subscribe<trk_OnExtendedFunction>(36, g.inhibitHandle);
  Subscribe<trk_OnRadioCheck>(36, g.checkHandle);
  Subscribe<trk_OnAlarmAck>(32, g.emergencyHandle);
  Subscribe<trk_OnAlarmDeny>(39, g.emergencyHandle);
  Subscribe<trk_OnConventionalAlarm>(70, g.emergencyHandle);
  Subscribe<trk_OnCallAlert>(31, g.alertHandle);
}

/// Status ///

void trk_OnStatusUpdate(const TrkEvent* e) {
  UnitServicesState& g = S();
  const uint32_t target = Unit24(e, 8);
  const uint32_t source = Unit24(e, 36);
  if (g.statusPending != USV_STATUS_NONE || Blocked() || !trk_IsUnitServiceFieldEnabled(kFieldStatusReceive) ||
      source == trk_GetActiveUnitId())
    return;
  const uint8_t code = trk_EvU8(e, 42);
  const Suid sender = Sender(e);
  if (target == trk_GetActiveUnitId()) {
    g.statusPending = USV_STATUS_ACK_SENDING;
    g.statusRequest = Acknowledge(e, 24, trk_StatusDone);
    trk_ReportUnitServiceEvent(8, code, &sender, 0, nullptr);
    SendStatusReceived(code, source, target, 1);
  } else if (trk_IsSelectedGroupAddress(target)) {
    if (GroupAckDue()) {
      g.statusPending = USV_STATUS_ACK_SENDING;
      g.statusRequest = Acknowledge(e, 24, trk_StatusDone);
    }
    trk_ReportUnitServiceEvent(8, code, &sender, 1, nullptr);
    SendStatusReceived(code, source, trk_GetSelectedGroupId(), 2);
  }
}

void trk_OnStatusQuery(const TrkEvent* e) {
  UnitServicesState& g = S();
  if (g.statusPending != USV_STATUS_NONE || io_IsInhibited() || !trk_IsUnitServiceFieldEnabled(kFieldQueryAnswer))
    return;
  if (Unit24(e, 8) != trk_GetActiveUnitId()) return;
  g.statusPending = USV_STATUS_REPLY_SENDING;
  g.statusRequest = trk_IspStatusQueryResponse(Unit24(e, 36), static_cast<uint16_t>(trk_GetCurrentStatusCode() << 8),
                                               {0, kPriorityAnswer, trk_StatusDone});
}

// Only the answer to the radio's own pending query counts: an overheard
// answer of another exchange is ignored.
void trk_OnStatusQueryAnswer(const TrkEvent* e) {
  UnitServicesState& g = S();
  if (g.statusPending != USV_STATUS_QUERY_SENT || Unit24(e, 8) != trk_GetOwnUnitId()) return;
  if (!pers_IsTrunkedScope()) {
    const Suid sender = Sender(e);
    trk_ReportUnitServiceEvent(7, trk_EvU8(e, 42), &sender, 0, nullptr);
  }
  trk_StatusEnd(USV_RESULT_QUERY_ANSWERED);
}

/// Message ///

void trk_OnMessageUpdate(const TrkEvent* e) {
  UnitServicesState& g = S();
  const uint32_t target = Unit24(e, 8);
  const uint32_t source = Unit24(e, 36);
  if (Blocked() || !trk_IsUnitServiceFieldEnabled(kFieldMessageReceive) || source == trk_GetActiveUnitId()) return;
  bool ackDue = false;
  uint8_t group = 0;
  if (target == trk_GetActiveUnitId()) {
    ackDue = true;
  } else if (trk_IsSelectedGroupAddress(target)) {
    ackDue = GroupAckDue();
    group = 1;
  } else {
    return;
  }
  const uint16_t code = trk_EvU16(e, 40);
  const MessageEntry m = LookUpMessage(code);
  const Suid sender = Sender(e);
  const bool acts = m.action >= 10 && m.action <= 22;
  switch (m.kind) {
    case 1:
      trk_ReportUnitServiceEvent(2, code, &sender, group, m.text);
      break;
    case 2:
      if (!acts) return;
      trk_SendMessageAction(m.action - 9);
      break;
    case 3:
      trk_ReportUnitServiceEvent(2, code, &sender, group, m.text);
      if (acts) trk_SendMessageAction(m.action - 9);
      break;
    default:
      return;
  }
  if (ackDue) g.messageRequest = Acknowledge(e, 28, trk_MessageDone);
}

/// Call alert ///

void trk_OnCallAlert(const TrkEvent* e) {
  UnitServicesState& g = S();
  if (Blocked()) return;
  const uint32_t target = Unit24(e, 8);
  const uint32_t source = Unit24(e, 36);
  if (target == trk_GetActiveUnitId() && trk_IsUnitServiceFieldEnabled(kFieldAlertReceive)) {
    const Suid sender = Sender(e);
    trk_ReportUnitServiceEvent(5, 255, &sender, 0, nullptr);
    SendCallAlertReceived();
    g.alertRequest = Acknowledge(e, 31, trk_CallAlertDone);
  } else if (source == trk_GetActiveUnitId() && pers_IsTrunkedScope()) {
    // The system relayed the radio's own call alert.
    trk_CancelServiceRequest(&g.alertRequest);
  }
}

/// Extended functions ///

void trk_OnRadioCheck(const TrkEvent* e) {
  UnitServicesState& g = S();
  const uint32_t function = trk_EvU32(e, 36);
  const Suid commander = {Unit24(e, 40), trk_EvU16(e, 52), trk_EvU32(e, 56)};
  if (function == kFunctionCheck) {
    if (Unit24(e, 8) != trk_GetActiveUnitId() || !trk_IsUnitServiceFieldEnabled(kFieldCheckAnswer)) return;
    g.checkState = USV_CHECK_ANSWERING;
    g.checkRequest =
        trk_IspExtendedFunctionAnswer(commander, kFunctionCheckAnswer, {0, kPriorityAnswer, trk_RadioCheckDone});
  } else if (function == kFunctionCheckAnswer) {
    // Only the answer of the checked unit ends the radio's own check.
    if (!pers_IsTrunkedScope() && g.checkState == USV_CHECK_OWN_SENT && commander.unitId == g.checkUnit)
      trk_RadioCheckEnd(USV_RESULT_ACKNOWLEDGED);
  }
}

void trk_OnExtendedFunction(const TrkEvent* e) {
  UnitServicesState& g = S();
  const uint32_t function = trk_EvU32(e, 36);
  if (function == kFunctionInhibitAnswer || function == kFunctionUninhibitAnswer) {
    // Only an answer to the radio's own pending command counts.
    const uint16_t asked = function == kFunctionInhibitAnswer ? kFunctionInhibit : kFunctionUninhibit;
    if (g.extendedOwnFunction == asked) trk_ExtendedEnd(USV_RESULT_ACKNOWLEDGED);
    return;
  }
  if (function != kFunctionInhibit && function != kFunctionUninhibit) return;
  if (Unit24(e, 8) != trk_GetActiveUnitId()) return;
  const bool commandForm = trk_EvU8(e, 46) != 0;
  const bool inhibit = function == kFunctionInhibit;
  if (g.permissions[(commandForm ? 2 : 0) + (inhibit ? 0 : 1)] == 0) return;
  const Suid commander = {Unit24(e, 40), trk_EvU16(e, 52), trk_EvU32(e, 56)};
  if (!SourceAccepted(commander)) return;
  const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
  if (inhibit) {
    const Sgid none{0, trk_GetOwnSystemId(), trk_GetOwnWacnId()};
    trk_SelectGroup(&none, kInhibitGroupGuardMs);
    io_SetInhibitState(IO_INHIBIT_KILLED, 2);
    pers_SendServiceRequest(node, port, 2, 1, 1);
    SendHardwareFlag(MSG_ID_HW_FLAGS_REQUEST, 0);
    SendHardwareFlag(MSG_ID_HW_FLAGS_INHIBIT, 1);
  } else if (io_IsInhibited()) {
    io_SetInhibitState(IO_INHIBIT_NORMAL, 2);
    if (g.uninhibitTimer == nullptr) g.uninhibitTimer = sys_TimerCreateFn(UninhibitPowerExpired);
    sys_StartCountBump(&g.uninhibitStarts);
    sys_TimerStart(g.uninhibitTimer, TRK_UNINHIBIT_POWER_MS);
    pers_SendServiceRequest(node, port, 2, 2, 2);
  } else if (pers_IsTrunkedScope() && !trk_IsAffiliated()) {
    const Sgid selected{trk_GetSelectedGroupId(), 0, 0};
    trk_SelectGroup(&selected, kUninhibitGroupGuardMs);
  }
  if (!commandForm) {
    g.extendedRequest = trk_IspExtendedFunctionAnswer(
        commander, inhibit ? kFunctionInhibitAnswer : kFunctionUninhibitAnswer, {0, kPriorityAnswer, trk_ExtendedDone});
  }
}

void trk_ExtFunctionPost(const TrkEvent* e) { trk_UnitDefer<trk_OnExtendedFunction>(e); }

/// Emergency alarm ///

void trk_OnAlarmAck(const TrkEvent* e) {
  UnitServicesState& g = S();
  if (g.alarmAwaited == 0 || trk_EvU8(e, 36) != g.alarmAwaited) return;
  trk_AlarmEnd(USV_RESULT_ACKNOWLEDGED);
}

void trk_OnAlarmDeny(const TrkEvent* e) {
  UnitServicesState& g = S();
  if (g.alarmAwaited == 0 || trk_EvU8(e, 36) != g.alarmAwaited) return;
  trk_AlarmEnd(USV_RESULT_DENIED);
}

void trk_OnConventionalAlarm(const TrkEvent* e) {
  UnitServicesState& g = S();
  const uint32_t source = Unit24(e, 36);
  const uint16_t group = trk_EvU16(e, 40);
  if (pers_IsTrunkedScope() || Blocked() || group != trk_GetActiveGroupId() || source == trk_GetActiveUnitId() ||
      !trk_IsUnitServiceFieldEnabled(kFieldAlarmReceive))
    return;
  cfg_CheckOpen(kFieldAlarmShowOnly);
  const bool showOnly = db_GetRecordCount(nullptr, kFieldAlarmShowOnly | 0xFF) > 0 &&
                        (cfg_Read(kFieldAlarmShowOnly, 0, 8) != 0 || cfg_Read(kFieldAlarmShowOnlyNet, Net(), 8) != 0);
  if (showOnly) return;
  const Suid sender = {source, 0, 0};
  trk_ReportUnitServiceEvent(6, 255, &sender, 1, nullptr);
  if (GroupAckDue()) {
    g.alarmAwaited = 32;
    g.alarmRequest = Acknowledge(e, 39, trk_AlarmDone);
  }
}
