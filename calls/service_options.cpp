#include "calls/service_options.h"

#include <cstring>

#include "calls/call_requests.h"
#include "calls/outgoing_call.h"
#include "calls/data_support.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint32_t kFieldSlotAllowed[3] = {0x1151D, 0x1151E, 0x1151F};
constexpr uint32_t kFieldHoldCondition = 0x11520;
constexpr uint32_t kFieldModeAllowed0 = 0x11525;
constexpr uint32_t kFieldModeAllowed1 = 0x1151C;
constexpr uint32_t kFieldHoldSeconds = 0x1152B;
constexpr uint32_t kFieldDataSlotRule = 0x1151A;
constexpr uint32_t kFieldAnswerAllowed = 0x1151B;
constexpr uint32_t kFieldDataRecord = 0x11538;
constexpr uint32_t kFieldDataSetting = 0x14B00;
constexpr uint32_t kFieldChannelStatus = 0x1051E;

constexpr uint32_t kSlotClass = 7;
constexpr uint32_t kAnswerKind = 10;
constexpr uint8_t kAnswerByte16 = 0x44;
constexpr uint16_t kNetworkKindDirect = 4;  // a network of this type needs no channel status

struct Options {
  uint8_t slotAllowed[4];  // [3]: the extra condition for the mode-0 rule
  uint8_t modeAllowed0;
  uint8_t modeAllowed1;
  uint32_t holdMs;
  uint8_t subtype5;
  uint8_t dataSlotAllowed;
  uint8_t answerAllowed;
  uint16_t dataSetting;
};

struct State {
  Options o;
  uint8_t holdBusy;
  uint8_t pathFlag;
  uint8_t noticeSent[2];  // 0x143D, 0x143E
  uint8_t settingLogged;
  SwTimer* holdTimer;
  SwStartCount holdStarts;
  // The data slot.
  uint8_t dataRunning;
  const SessionSlotParams* dataRequest;
  DataSlotStartedFn startedFn;
  DataSlotResultFn resultFn;
  // The slot each start opened last (CALL_NO_MATCH_SLOT none).
  uint8_t matchCall;
  uint8_t matchAnswer;
  uint8_t matchData;
};

State s;

// The option flags are bits of the network record.
uint8_t Flag(uint32_t id, uint16_t network) { return static_cast<uint8_t>(cfg_Read(id, network, 1)); }

// The data setting: a network without a usable record of 0x14B reads 0.
uint16_t DataSetting(uint16_t network) {
  uint16_t record = CFG_NONE;
  if (cfg_HasRecord(kFieldDataRecord, network)) {
    record = static_cast<uint16_t>(cfg_Read(kFieldDataRecord, network, 16));
    if (cfg_HasRecord(kFieldDataSetting, record)) return static_cast<uint16_t>(cfg_Read(kFieldDataSetting, record, 16));
  }
  if (s.settingLogged == 0) {
    s.settingLogged = 1;
    log_Error(OPTIONS_LOG_DATA_SETTING, HAL_HERE(), network, record);
  }
  return 0;
}

void SendNotice(uint16_t id, uint8_t* sent) {
  if (*sent != 0) return;
  *sent = 1;
  const TaskMessage m{8, id, 0};
  sys_SendCopy(TASK_PERS, &m);
}

uint8_t SecureFlag(uint16_t channel) { return (call_IsSecureChannel(channel) & 1) != 0 ? SLOT_FLAG_SECURE : 0; }

// ---- Hold timer --------------------------------------------------------------------

void HoldExpired(void* args) {
  if (!sys_StartCountCurrent(&s.holdStarts, sys_ValueOf<uint32_t>(args))) return;
  call_SessionSlotHoldOver();
}

void HoldFired() {
  sys_PostValue(TASK_PERS, HoldExpired, sys_StartCountNow(&s.holdStarts));
}

// ---- Data slot call-backs ----------------------------------------------------------

void DataStarted(uint32_t value) {
  s.dataRunning = 1;
  if (s.startedFn != nullptr) s.startedFn(s.dataRequest, value);
}

void DataFailure(uint32_t result) {
  s.dataRunning = 0;
  if (s.resultFn != nullptr) s.resultFn(s.dataRequest, result, 1, call_DataSlotResultCode(result));
}

// The slot is over: a later data slot may start.
void DataEnded(uint32_t value) {
  s.dataRunning = 0;
  if (s.resultFn != nullptr) s.resultFn(s.dataRequest, value, 0, 0);
}

constexpr SessionSlotOps kDataSlotOps = {DataStarted, nullptr, DataFailure, DataEnded, nullptr};

uint32_t Match(uint8_t* current, uint8_t slot) {
  if (slot != *current) return 0;
  *current = CALL_NO_MATCH_SLOT;
  call_SessionSlotClose(slot, 3);
  return 1;
}

}  // namespace

void call_LoadNetworkServiceOptions(uint16_t network) {
  Options o{};
  for (uint32_t t = 0; t < 3; ++t) o.slotAllowed[t] = Flag(kFieldSlotAllowed[t], network);
  o.slotAllowed[3] = Flag(kFieldHoldCondition, network);
  o.modeAllowed0 = Flag(kFieldModeAllowed0, network);
  o.modeAllowed1 = Flag(kFieldModeAllowed1, network);
  o.holdMs = cfg_Read(kFieldHoldSeconds, network, 16) * 1000;
  const uint32_t subtype = cfg_GetNetworkSubtype(network);
  o.subtype5 = subtype == 5 ? 1 : 0;
  o.dataSlotAllowed = Flag(kFieldDataSlotRule, network);
  o.answerAllowed = Flag(kFieldAnswerAllowed, network);
  o.dataSetting = DataSetting(network);
  if (subtype == 6) {
    o.modeAllowed0 = 0;
    o.modeAllowed1 = 0;
  }
  s.o = o;
}

bool call_ModeBlocks(uint32_t mode) {
  if (s.holdBusy != 0) return true;
  if (mode == 1) return s.o.modeAllowed1 == 0;
  if (mode != 0 || s.o.modeAllowed0 == 0) return true;
  return s.o.slotAllowed[3] != 0 && call_SessionSlotCondition() && s.pathFlag != 0;
}

bool call_StartCallSlot(uint32_t type, uint32_t mode, uint8_t* slot, uint16_t channel) {
  if (type > 3) return false;
  if (type < 3 && (s.o.slotAllowed[type] == 0 || call_ModeBlocks(mode))) return false;
  if (s.o.subtype5 != 0) {
    if (type == 1) {
      SendNotice(CALL_MSG_NOTICE_TYPE1, &s.noticeSent[1]);
    } else {
      SendNotice(CALL_MSG_NOTICE_CALL, &s.noticeSent[0]);
    }
    return true;
  }
  if (call_OutgoingCallActive()) return false;
  uint16_t network = CFG_NONE;
  if (!cfg_GetChannelNetwork(channel, &network)) return false;
  if (cfg_Read(kFieldChannelStatus, channel, 1) == 0 && cfg_GetNetworkType(network) != kNetworkKindDirect) return false;
  SessionSlotParams p{};
  uint8_t count = 0;
  (void)msg_StatusForRequest(channel, 0, 0, type, &p.statusNumber, &count);
  p.companion = count;
  p.flags = static_cast<uint8_t>(SecureFlag(channel) | (mode == 1 ? SLOT_FLAG_MODE1 : 0));
  *slot = call_SessionSlotOpen(0, nullptr, 0, &p, kSlotClass, type == 3 ? 1 : 0);
  s.matchCall = *slot;
  return true;
}

bool call_StartAnswerSlot(uint32_t type, uint8_t* slot) {
  if (s.o.answerAllowed == 0 || type > 2 || s.o.slotAllowed[type] == 0 || call_OutgoingCallActive()) return false;
  SessionSlotParams p{};
  p.kind = kAnswerKind;
  p.statusNumber = kAnswerByte16;
  p.flags = SecureFlag(call_ControllerChannel());
  *slot = call_SessionSlotOpen(0, nullptr, 0, &p, kSlotClass, call_IsSessionNotIdle() ? 0 : 1);
  s.matchAnswer = *slot;
  return true;
}

bool call_StartDataSlot(uint32_t type, const SessionSlotParams* request, DataSlotStartedFn startedFn,
                        DataSlotResultFn resultFn, uint8_t* slot) {
  if (s.dataRunning != 0) return false;
  if (type < 3 && s.o.slotAllowed[type] == 0) return false;
  if (s.o.dataSlotAllowed != 0 && call_ModeBlocks(0)) return false;
  s.dataRequest = request;
  s.startedFn = startedFn;
  s.resultFn = resultFn;
  *slot = call_SessionSlotOpen(0, &kDataSlotOps, 0, request, kSlotClass, 0);
  s.matchData = *slot;
  return true;
}

uint32_t call_DataSlotResultCode(uint32_t result) {
  switch (result) {
    case 1:
    case 2:
    case 4:
    case 16:
    case 32:
    case 128:
    case 512:
    case 4096:
      return 6;
    case 64:
    case 256:
      return 2;
    default:
      return 10;
  }
}

void call_HoldStart() {
  if (s.o.holdMs == 0) return;
  if (s.holdTimer == nullptr) s.holdTimer = sys_TimerCreate(HoldFired);
  sys_StartCountBump(&s.holdStarts);
  sys_TimerStart(s.holdTimer, s.o.holdMs);
  s.holdBusy = 1;
}

void call_HoldStop() {
  sys_StartCountBump(&s.holdStarts);
  if (s.holdTimer != nullptr) sys_TimerStopIfActive(s.holdTimer);
  s.holdBusy = 0;
}

void call_ServiceOptionsSetPathFlag() { s.pathFlag = 1; }
uint16_t call_ServiceOptionsDataSetting() { return s.o.dataSetting; }

void call_ServiceOptionsInit() {
  SwTimer* timer = s.holdTimer;
  const SwStartCount starts = s.holdStarts;
  s = {};
  s.holdStarts = starts;
  sys_StartCountBump(&s.holdStarts);
  s.holdTimer = timer != nullptr ? timer : sys_TimerCreate(HoldFired);
  sys_TimerStopIfActive(s.holdTimer);
  s.matchCall = CALL_NO_MATCH_SLOT;
  s.matchAnswer = CALL_NO_MATCH_SLOT;
  s.matchData = CALL_NO_MATCH_SLOT;
  msg_DataPathClearSlotFields();
}

uint32_t call_MatchCallSlot(uint8_t slot) { return Match(&s.matchCall, slot); }
uint32_t call_MatchAnswerSlot(uint8_t slot) { return Match(&s.matchAnswer, slot); }
uint32_t call_MatchDataSlot(uint8_t slot) { return Match(&s.matchData, slot); }

bool call_HoldBusy() { return s.holdBusy != 0; }
bool call_DataSlotRunning() { return s.dataRunning != 0; }
uint32_t call_ServiceOptionsStaleExpiries() { return s.holdStarts.stale; }
void call_ServiceOptionsTestReset() { s = {}; }
