// Activity supervision: watches the RF and audio path service's events and
// raises an alarm when, after a start event (27), the codeplug's period
// passes without the stop event (30). The alarm and its clearing go to the
// PERS task as message 0x1C65, indicator 52 shows it, and a further 70 s
// grace period plus a 180 s re-arm without the stop event end in event
// 0x1438. A period of 0 (field 0x1EC06) switches the service off. Runs on
// the PERS task; the path listener only posts the event number there.
//
// Message 0x1C65, 20 bytes, heap message of kind 0x7E:
//   OFFSET SIZE FIELD
//   8      1    this unit's node      9  1  port 2
//   10     1    this unit's node      11 1  port 2
//   12     4    state, big-endian: 10 alarm raised, 11 alarm cleared
//   16     2    the report flag (field 0x1EC07 == 1), big-endian
// Example (node 1, state 10, flag 1): 0014 1C65 0000007E 01 02 01 02
// 0000000A 0001 0000.
//
// Both timers' expiries are posted with their start count: an expiry that
// was already queued when the stop event came is dropped, so it cannot
// raise the alarm again for an activity that has ended.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint32_t CALL_FIELD_SUPERVISION_PERIOD = 0x1EC06;  // u16 seconds, 0 off
constexpr uint32_t CALL_FIELD_SUPERVISION_REPORT = 0x1EC07;  // byte, 1: report flag set
constexpr uint16_t CALL_MSG_SUPERVISION = 0x1C65;
constexpr uint16_t CALL_EVT_SUPERVISION_END = 0x1438;
constexpr uint16_t CALL_MSG_SUPERVISION_PING = MSG_ID_SUPERVISION_PING;
constexpr uint16_t CALL_MSG_SUPERVISION_PONG = MSG_ID_SUPERVISION_PONG;
constexpr uint32_t CALL_SUPERVISION_INDICATOR = 52;
constexpr uint32_t CALL_SUPERVISION_GRACE_MS = 70000;
constexpr uint32_t CALL_SUPERVISION_REARM_MS = 180000;
constexpr uint32_t CALL_PATH_EVENT_REARM = 24;
constexpr uint32_t CALL_PATH_EVENT_START = 27;
constexpr uint32_t CALL_PATH_EVENT_STOP = 30;

enum : uint32_t { CALL_LOG_SUPERVISION_LISTENER = 90 };  // the path listener could not be added (0, 0)

// Once from the PERS task start: reads the period and flag and, when the
// period is not 0, listens to the path service's events.
void call_SupervisionStart();
// Arms the wait timer for ms; false when ms is 0 or a timer already runs.
bool call_SupervisionArm(uint32_t ms);
// A path event, on the PERS task.
void call_SupervisionEvent(uint32_t event);
// PERS message 0x281D: answers with 0x2C02.
void call_HandleSupervisionPing();

// Test support.
struct SupervisionView {
  uint32_t periodMs;
  uint8_t reportFlag;
  uint8_t alarmReported;
  uint8_t graceRunning;
  uint32_t stale;  // expiries dropped as stale
};
SupervisionView call_SupervisionView();
void call_SupervisionTestReset();
// Posts the wait timer's expiry as its timer does (with the current count).
void call_SupervisionTestPostWaitExpiry();
