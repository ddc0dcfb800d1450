#include "calls/emergency/emergency_alarm.h"

#include <cstring>

#include "calls/call_pending.h"
#include "calls/data_requests.h"
#include "calls/data_support.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/emergency_exit.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/slots/alert_service.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "location/gps/gps_engine.h"  // gps_IsReceiverInUse
#include "location/gps/gps_fix.h"
#include "pers/services/short_data.h"
#include "pers/status/request_gate.h"
#include "pers/trunked/emergency_mode.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"
#include "trunking/site_events.h"
#include "trunking/unit_services_send.h"

namespace {

// Emergency profile fields (table 0x135).
constexpr uint32_t kProfileAlarmMode = 0x13504;    // 8 bits: 0 none, 2 counted, other repeat
constexpr uint32_t kProfileMaxAttempts = 0x13505;  // 8 bits
constexpr uint32_t kProfileRetryMs = 0x13506;      // 16 bits
constexpr uint32_t kChannelDataField = 0x10520;    // 16 bits
constexpr uint32_t kNetAckSubtype4 = 0x11541;      // acknowledgement expected on sub-type 4
constexpr uint32_t kNetAckSubtype1 = 0x11513;      // acknowledgement expected on sub-type 1
constexpr uint32_t kLocationWithAlarm = 0x12D03;   // of the network's location option record
constexpr uint16_t kNetworkTrunked = 3;
constexpr uint32_t kAlarmModeNone = 0;
constexpr uint32_t kAlarmModeCounted = 2;
constexpr uint32_t kTrunkingResultRefused = 2;
constexpr uint32_t kShortDataLocation = 3;
constexpr uint8_t kStatusRequestValue = 100;
constexpr uint32_t kStatusRequestType = 5;

struct Step {
  uint32_t state;
  uint32_t attempts;
  uint32_t maxAttempts;
  uint32_t retryMs;
  uint32_t alarmMode;
  uint8_t requestPosted;
  uint8_t paused;
  uint32_t remainingMs;
  uint8_t waiting;
  uint8_t acknowledged;
  uint8_t locationWanted;
  uint8_t useTrunking;
  uint32_t startMs;
  uint32_t dataWord;
  SwTimer* timer;       // created at a start, deleted at the stop
  SwStartCount starts;  // kept across resets: a queued expiry stays stale
  uint8_t block[CALL_ALARM_BLOCK_BYTES];
};
Step s;

EmergencyRecord& R() { return *call_EmergencyRecordGet(); }

uint32_t Field(uint32_t id, uint16_t record, uint32_t bits) { return call_EmergencyField(id, record, bits); }

bool Trunked() { return trk_GetCurrentNetworkType() == kNetworkTrunked; }

void Attempt();
void Stop(uint32_t argument);

// ---- Retry timer ----------------------------------------------------------------

void RetryFired(uint32_t*) {
  alignas(8) uint8_t m[MSG_WORD_BYTES] = {};
  sys_WordPut(m, EMERGENCY_MSG_ALARM_RETRY, sys_StartCountNow(&s.starts));
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void StartTimer(uint32_t ms) {
  if (s.timer == nullptr) s.timer = sys_TimerCreateArg(RetryFired, 0);
  sys_StartCountBump(&s.starts);
  sys_TimerStart(s.timer, ms);
}

void DeleteTimer() {
  sys_StartCountBump(&s.starts);
  if (s.timer != nullptr) sys_TimerDelete(&s.timer);
}

// ---- Steps -------------------------------------------------------------------------

void Finish() {
  s.state = EMERGENCY_ALARM_IDLE;
  s.waiting = 0;
  alert_SetFlagG2(false);
  call_EmergencyRaise(EMERGENCY_EV_ALARM_DONE);
  call_EmergencyTeardownRaise(EMERGENCY_TD_EV_ALARM_STOPPED);
}

void Pause() {
  s.state = EMERGENCY_ALARM_PAUSED;
  if (s.timer == nullptr || !sys_TimerActive(s.timer)) return;
  s.paused = 1;
  s.remainingMs = sys_TimerRemainingMs(s.timer);
  sys_TimerStop(s.timer);
  sys_StartCountBump(&s.starts);
}

void RetryWait() {
  s.state = EMERGENCY_ALARM_WAIT;
  s.requestPosted = 0;
  alert_SetFlagG2(false);
  if (s.acknowledged != 0) {
    Stop(1);
    return;
  }
  if (Trunked() && s.alarmMode == kAlarmModeCounted && s.attempts >= s.maxAttempts) {
    Stop(0);
    return;
  }
  s.waiting = 1;
  if (call_IsCallPending() || pers_RequestSlotsActive()) {
    Pause();
    return;
  }
  const uint32_t ms = s.paused != 0 ? s.remainingMs : s.retryMs;
  s.paused = 0;
  StartTimer(ms);
}

void LocationReported(void*) {
  if (s.state == EMERGENCY_ALARM_SUCCEEDED) RetryWait();
}

void LocationDone(uint32_t) { sys_PostCallNoArgs(TASK_PERS, LocationReported); }

void Success() {
  if (s.state == EMERGENCY_ALARM_STOPPING) {
    Finish();
    return;
  }
  if (s.state != EMERGENCY_ALARM_ATTEMPT) {
    log_Error(EMERGENCY_LOG_ALARM_RESULT, HAL_HERE(), s.state, 0);
    return;
  }
  s.state = EMERGENCY_ALARM_SUCCEEDED;
  if (s.alarmMode == kAlarmModeCounted) ++s.attempts;
  s.requestPosted = 0;
  if (!Trunked() && s.locationWanted != 0 && gps_IsReceiverInUse() && pers_IsLocationReportingOn()) {
    pers_QueueShortData(LocationDone, kShortDataLocation, 0, 0, nullptr);
    return;
  }
  RetryWait();
}

void Failed(uint32_t result) {
  // A stopping step waits only for this answer: whatever it is, the step
  // ends, or the teardown and every later emergency would wait for ever.
  if (s.state == EMERGENCY_ALARM_STOPPING) {
    Finish();
    return;
  }
  if (s.state != EMERGENCY_ALARM_ATTEMPT) {
    log_Error(EMERGENCY_LOG_ALARM_RESULT, HAL_HERE(), s.state, result);
    return;
  }
  ++s.attempts;
  RetryWait();
}

void TrunkingResult(uint8_t value) {
  if (value == kTrunkingResultRefused) {
    if (s.state != EMERGENCY_ALARM_STOPPING && trk_IsOutOfTrunkedService()) {
      Stop(0);
      return;
    }
    Failed(value);
    return;
  }
  s.acknowledged = value == 0 ? 1 : 0;
  Success();
  call_EmergencyExitFlagB();
}

void TrunkingAttempt() {
  s.state = EMERGENCY_ALARM_ATTEMPT;
  if (s.alarmMode == kAlarmModeCounted && s.attempts >= s.maxAttempts) {
    Stop(0);
    return;
  }
  const bool awaitGroup = Trunked() || s.alarmMode != kAlarmModeCounted || s.maxAttempts != 1;
  s.requestPosted = 0;
  s.acknowledged = 0;
  s.waiting = 0;
  // The step queues its own location report on the success path, so the
  // trunking service is not asked for one too.
  pers_EmergencyRequestService6(awaitGroup, false, TrunkingResult);
}

// The data request's end (result 0 sent, else failed with the detail),
// posted to the PERS task as the step's attempt result.
struct DataOutcome {
  uint32_t result;
  uint32_t detail;
};

void DataResult(void* args) {
  DataOutcome r{};
  std::memcpy(&r, args, sizeof r);
  if (r.result == 0) {
    Success();
    return;
  }
  s.requestPosted = 0;
  Failed(r.result);
}

void DataEnded(void*, const DataEndRecord* record) {
  const DataOutcome r = {record->result, record->detail};
  void* args = sys_PostCall(TASK_PERS, DataResult, sizeof r);
  std::memcpy(args, &r, sizeof r);
  sys_PostCommit(TASK_PERS);
}

void DataAttempt() {
  s.state = EMERGENCY_ALARM_ATTEMPT;
  uint16_t channel = CFG_NONE;
  (void)call_GetReportChannel(&channel);
  R().reportChannel = channel;
  if (s.alarmMode == kAlarmModeCounted && s.attempts >= s.maxAttempts) {
    Stop(0);
    return;
  }
  s.requestPosted = 1;
  alert_SetFlagG2(true);
  // The caller's value is the data word; a channel without a network ends
  // at once with (1, 2).
  const DataRequestCaller caller = {static_cast<uint8_t>(R().requesterNode), static_cast<uint8_t>(R().requesterPort),
                                    s.dataWord, 0, 0, DataEnded, nullptr};
  (void)call_SendParamsData(&caller, R().reportChannel, s.block);
}

void Attempt() {
  if (s.useTrunking != 0) {
    TrunkingAttempt();
  } else {
    DataAttempt();
  }
}

void Stop(uint32_t argument) {
  if (s.state == EMERGENCY_ALARM_IDLE) {
    Finish();
    return;
  }
  if (s.state == EMERGENCY_ALARM_STOPPING) return;
  s.state = EMERGENCY_ALARM_STOPPING;
  trk_CancelServiceType6();
  const bool acked = (R().flags & EMERGENCY_FLAG_ACK_EXPECTED) == 0 || argument != 0;
  R().flags = static_cast<uint16_t>(acked ? R().flags | EMERGENCY_FLAG_ACKED : R().flags & ~EMERGENCY_FLAG_ACKED);
  DeleteTimer();
  // The outstanding request is closed by re-sending its slot, but only while
  // the slot still carries it: a slot released or taken by another service
  // would be supervised for 3500 ms (a stop of the radio) or end the other
  // service's session. Without it nothing is left to report: finish now.
  if (s.requestPosted != 0 && pers_RequestSlotIsActive(EMERGENCY_ALARM_REQUEST_SLOT, &call_AlarmRequestSlotOps)) {
    pers_SendRequestSlot(EMERGENCY_ALARM_REQUEST_SLOT);
    return;
  }
  Success();
}

void FillBlock(uint16_t channel) {
  std::memset(s.block, 0, sizeof s.block);
  sys_PutBe32(s.block, 5);
  sys_PutBe16(s.block + 4, static_cast<uint16_t>(Field(kChannelDataField, channel, 16)));
  s.block[16] = 100;
  s.block[17] = 0;
  if ((R().flags & EMERGENCY_FLAG_PROFILE_CALL) == 0) s.block[18] = 0x80;
}

bool AckExpected(uint16_t network) {
  if (s.useTrunking != 0) return true;
  switch (cfg_GetNetworkSubtype(network)) {
    case 4:
      return Field(kNetAckSubtype4, network, 1) != 0;
    case 6:
      return true;
    case 1:
      return Field(kNetAckSubtype1, network, 1) != 0;
    default:
      return false;
  }
}

}  // namespace

const RequestSlotOps call_AlarmRequestSlotOps = {nullptr, nullptr, nullptr, nullptr, nullptr};

void call_EmergencyAlarmStart() {
  if (s.state != EMERGENCY_ALARM_IDLE) {
    log_Error(EMERGENCY_LOG_ALARM_BUSY, HAL_HERE(), s.state, 0);
    return;
  }
  s.state = EMERGENCY_ALARM_STARTING;
  s.attempts = 0;
  s.requestPosted = 0;
  s.paused = 0;
  s.waiting = 0;
  s.acknowledged = 0;
  cfg_CheckOpen(kProfileAlarmMode);
  s.alarmMode = Field(kProfileAlarmMode, R().profileIndex, 8);
  const uint16_t channel = R().reportChannel;
  const uint32_t subtype = cfg_GetChannelSubtype(channel);
  const bool class7 = subtype == 3 || subtype == 5 || subtype < 1 || subtype > 6;
  s.useTrunking = trk_IsP25DigitalActive() ? 1 : 0;
  s.startMs = Trunked() ? static_cast<uint32_t>(sys_NowMs()) : 0;
  if (s.alarmMode == kAlarmModeNone || (class7 && s.useTrunking == 0)) {
    Stop(1);
    return;
  }
  uint16_t network = CFG_NONE;
  if (!cfg_GetChannelNetwork(channel, &network)) {
    log_Error(EMERGENCY_LOG_ALARM_NO_NETWORK, HAL_HERE(), channel, 0);
    Stop(0);
    return;
  }
  s.maxAttempts = Field(kProfileMaxAttempts, R().profileIndex, 8);
  s.retryMs = Field(kProfileRetryMs, R().profileIndex, 16);
  s.locationWanted = 0;
  if (subtype != 6) {
    const uint16_t option = cfg_GetNetworkOption11555(network);
    if (option != CFG_NONE) s.locationWanted = static_cast<uint8_t>(Field(kLocationWithAlarm, option, 1));
  }
  if (s.timer == nullptr) s.timer = sys_TimerCreateArg(RetryFired, 0);
  FillBlock(channel);
  s.dataWord = subtype == 4 || subtype == 6
                   ? 0
                   : msg_StatusForRequest(channel, sys_GetBe16(s.block + 4), kStatusRequestValue, kStatusRequestType,
                                          &s.block[16], &s.block[17]);
  const bool expected = AckExpected(network);
  R().flags = static_cast<uint16_t>(expected ? R().flags | EMERGENCY_FLAG_ACK_EXPECTED
                                             : R().flags & ~EMERGENCY_FLAG_ACK_EXPECTED);
  if (s.state == EMERGENCY_ALARM_STARTING) Attempt();
}

void call_EmergencyAlarmStop(uint32_t argument) { Stop(argument); }

void call_EmergencyAlarmReset() {
  if (s.timer != nullptr) DeleteTimer();
  const SwStartCount starts = s.starts;
  s = {};
  s.starts = starts;
}

void call_EmergencyAlarmPause() {
  if (s.state == EMERGENCY_ALARM_WAIT) Pause();
}

void call_EmergencyAlarmResume() {
  if (s.state == EMERGENCY_ALARM_PAUSED) RetryWait();
}

bool call_EmergencyAlarmInWait() { return s.waiting != 0; }

bool call_EmergencyAlarmRecent() {
  if (s.useTrunking == 0 || s.startMs == 0) return false;
  const uint32_t elapsed = static_cast<uint32_t>(sys_NowMs()) - s.startMs;
  if (s.state == EMERGENCY_ALARM_ATTEMPT && elapsed < EMERGENCY_ALARM_RECENT_MS) return true;
  s.startMs = 0;
  return false;
}

void call_OnRequest1416(TaskMessage* m) {
  if (m == nullptr || m->size < MSG_WORD_BYTES) {
    log_Error(EMERGENCY_LOG_ALARM_RETRY, HAL_HERE(), m == nullptr ? 0 : m->size, 0);
    return;
  }
  const uint32_t count = sys_WordValue(m);
  if (!sys_StartCountCurrent(&s.starts, count)) return;
  if (s.state == EMERGENCY_ALARM_WAIT) Attempt();
}

EmergencyAlarmView call_EmergencyAlarmTestView() {
  return {s.state,
          s.attempts,
          s.maxAttempts,
          s.retryMs,
          s.alarmMode,
          s.dataWord,
          s.remainingMs,
          s.paused != 0,
          s.requestPosted != 0,
          s.acknowledged != 0,
          s.useTrunking != 0,
          s.locationWanted != 0,
          s.timer != nullptr,
          s.timer != nullptr && sys_TimerActive(s.timer),
          s.starts.stale,
          s.startMs};
}

const uint8_t* call_EmergencyAlarmBlock() { return s.block; }

void call_EmergencyAlarmTestReset() {
  const SwStartCount starts = s.starts;
  s = {};
  s.starts = starts;
  sys_StartCountBump(&s.starts);
}
