// The call-activity location trigger: when a call activity ends, wait the
// configured time, re-check every 2000 ms until the location module's
// channel value matches the one recorded with the activity, then send the
// location request 0x1435 to the PERS task; hold reports back while the
// activity arbiter shows a priority above 8. The report conditions and the
// request body belong to the area engine (location/areas/area_actions.h).
//
// Trigger state: 0 idle, 1 report sent, 2 activity seen after the report,
// 3 waiting after the activity.
//
// Request 0x1435 (32 bytes, heap message of kind 126, to the PERS task):
//   8 local node, 9 port 7, 10 local node, 11 local port; the body from the
//   location module, then 16 u16 the channel (0xFFFE when forced) and
//   28 u16 3000.
// Channel of the request (not forced), by the location module's current
// channel record: kind 3 the channel id of its index; kind 4 the selected
// channel while the current call session is a trunked one on that index,
// else the channel id of the home entry of the record's list when it has
// one, else the selected channel; any other kind the selected channel.
//
// The timer's expiry posts to the PERS task with the start count it was
// started with; an expiry of a timer stopped or restarted since is dropped.
//
// PERS task.
#pragma once

#include <cstdint>

#include "location/areas/area_actions.h"  // the area engine's gate side

constexpr uint16_t PERS_MSG_TRIGGER_REQUEST = 0x1435;
constexpr uint32_t PERS_TRIGGER_REQUEST_BYTES = 32;
constexpr uint8_t PERS_TRIGGER_REQUEST_PORT = 7;
constexpr uint16_t PERS_TRIGGER_FORCED_CHANNEL = 0xFFFE;
constexpr uint16_t PERS_TRIGGER_REQUEST_WORD28 = 3000;
constexpr uint32_t PERS_TRIGGER_RECHECK_MS = 2000;
constexpr uint32_t PERS_TRIGGER_HOLD_LEVEL = 8;  // a winner priority above this holds reports back

enum : uint32_t {
  PERS_LOG_TRIGGER_KIND = 287,  // a matching trigger entry of a kind other than 14, 15 (kind, value)
};

enum : uint32_t {
  PERS_TRIGGER_IDLE = 0,
  PERS_TRIGGER_SENT = 1,
  PERS_TRIGGER_ACTIVE_AFTER = 2,
  PERS_TRIGGER_WAITING = 3,
};

void pers_LocTriggerArm();
void pers_LocTriggerDisarm();
void pers_LocTriggerTimes(uint32_t wait_s, uint32_t interval_s);
void pers_LocTriggerTick();
// kind 1 activity, 2 end of activity, 3 ended with a wait, 4 ended at once.
void pers_LocTriggerActivity(uint32_t kind, uint32_t on);
// record_a and record_b: 12 bytes each, copied for every check.
void pers_LocTriggerSourceKinds(const LocTriggerEntry* entries, uint32_t n, const uint8_t* record_a,
                                const uint8_t* record_b);
void pers_LocTriggerEvaluate(const LocTriggerEntry* entry);
uint32_t pers_LocTriggerHold();
// What the area pre-filter reads of the gate: the trigger state, the copy
// of flag A (armed) and the channel kind of the last request.
uint32_t pers_LocTriggerState();
uint8_t pers_LocTriggerArmed();
uint32_t pers_LocTriggerChannelKind();
// An empty step of the restart fan-out 0x1D40.
void pers_EventStub(uint32_t value);

// For tests.
struct PersTriggerView {
  uint32_t state;
  uint8_t armed, forced, hold;
  bool timer_exists, timer_running;
  uint32_t wait_ms, interval_ms, channel_kind;
};
PersTriggerView pers_LocTriggerView();
void pers_LocTriggerTestReset();
