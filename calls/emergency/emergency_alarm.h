// The emergency alarm step: once the emergency channel is ready
// (EmergencyMachine state 5) it sends the emergency alarm, on a P25 digital
// channel as trunked unit service 6, otherwise as an alarm data request of
// the message request service. A failed or unacknowledged attempt is
// repeated after the profile's retry interval, up to maxAttempts when the
// profile counts attempts (alarmMode 2); a pending call pauses the retry
// wait and keeps the time left. The step ends by raising EmergencyMachine
// event 8 and EmergencyTeardown event 2.
//
// States: 0 idle, 1 starting, 2 attempt in progress, 3 attempt succeeded
// (a location report may be queued), 4 retry wait, 5 paused, 6 stopping.
// A stopped step finishes through the success path: a data request still
// outstanding at the stop is re-sent through its request slot and the step
// finishes when it reports. Any attempt result that reaches state 6 finishes
// the step, so a cancelled request that reports failure does not leave the
// teardown waiting.
//
// EmergencyRecord flags kept here: 0x0100 (acknowledgement expected) at the
// start; 0x0080 (acknowledged) at the stop: the stop argument while 0x0100
// is set, else always set.
//
// The alarm request block (24 bytes, the data request's parameters, which the
// builder copies; integers big-endian):
//   OFFSET SIZE FIELD
//   0      4    5
//   4      2    the report channel's field 0x10520
//   16     1    the status number of the report channel (preset 100: none)
//   17     1    its digit count (preset 0)
//   18     1    bit 7: NOT EmergencyRecord flag 0x1000
//   others      0
// Example: channel field 0x10520 = 0x0102, no status number, flag 0x1000
// clear:
//   00 00 00 05 01 02 00 00 00 00 00 00 00 00 00 00 64 00 80 00 00 00 00 00
//
// The retry timer's expiry sends PERS 0x1416 (12 bytes: u32 start count at
// 8); an expiry from before a later start, stop or pause is dropped.
//
// PERS task: the trunking service calls its result back on the PERS task;
// the data request's completion and the location report's are posted to it.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "pers/status/request_gate.h"

constexpr uint16_t EMERGENCY_MSG_ALARM_RETRY = MSG_ID_EMERGENCY_ALARM_RETRY;  // layout: messages/pers.h
constexpr uint32_t EMERGENCY_ALARM_RECENT_MS = 1000;
// The request slot a stop re-sends while it still carries the alarm's
// request (its operations call_AlarmRequestSlotOps).
constexpr uint8_t EMERGENCY_ALARM_REQUEST_SLOT = 0;
constexpr uint32_t CALL_ALARM_BLOCK_BYTES = 24;

// The operations a request slot that carries the alarm's request holds.
extern const RequestSlotOps call_AlarmRequestSlotOps;

enum : uint32_t {
  EMERGENCY_ALARM_IDLE = 0,
  EMERGENCY_ALARM_STARTING = 1,
  EMERGENCY_ALARM_ATTEMPT = 2,
  EMERGENCY_ALARM_SUCCEEDED = 3,
  EMERGENCY_ALARM_WAIT = 4,
  EMERGENCY_ALARM_PAUSED = 5,
  EMERGENCY_ALARM_STOPPING = 6,
};

enum : uint32_t {
  EMERGENCY_LOG_ALARM_BUSY = 2220,        // a start outside state 0 (state, 0)
  EMERGENCY_LOG_ALARM_NO_NETWORK = 2221,  // the report channel has no network (channel, 0)
  EMERGENCY_LOG_ALARM_RESULT = 2222,      // an attempt result in a state that expects none (state, result)
  EMERGENCY_LOG_ALARM_RETRY = 2223,       // 0x1416 too short for its count (size, 0)
};

void call_EmergencyAlarmStart();
void call_EmergencyAlarmStop(uint32_t argument);
// Clears every step variable (call_EmergencyStart); a retry timer is deleted.
void call_EmergencyAlarmReset();
// The call request manager: a call pends (state 4 pauses) or has ended
// (state 5 waits again, with the time that was left).
void call_EmergencyAlarmPause();
void call_EmergencyAlarmResume();
// The step has entered its retry wait since its last attempt began.
bool call_EmergencyAlarmInWait();
// A trunked attempt (state 2) began less than 1000 ms ago on a trunked
// network; outside state 2 or after the time it forgets the start time.
bool call_EmergencyAlarmRecent();
// PERS 0x1416, the retry timer's expiry.
void call_OnRequest1416(TaskMessage* m);

// Test views.
struct EmergencyAlarmView {
  uint32_t state;
  uint32_t attempts;
  uint32_t maxAttempts;
  uint32_t retryMs;
  uint32_t alarmMode;
  uint32_t dataWord;
  uint32_t remainingMs;
  bool paused;
  bool requestPosted;
  bool acknowledged;
  bool useTrunking;
  bool locationWanted;
  bool timerExists;
  bool timerRunning;
  uint32_t staleExpiries;
  uint32_t startMs;
};
EmergencyAlarmView call_EmergencyAlarmTestView();
const uint8_t* call_EmergencyAlarmBlock();  // 24 bytes
// Forgets the timer without deleting it (its heap belongs to an earlier boot
// of the test machine); counts stay bumped so a queued expiry is stale.
void call_EmergencyAlarmTestReset();
