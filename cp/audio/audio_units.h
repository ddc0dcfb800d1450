// The five audio output units. Units 0..3 follow the arbiter's request bits
// (audio_arbiter.h); unit 4 takes timed bursts. Each unit runs the same table
// machine (off, starting, on, holding, stopping), reports every switch-on and
// switch-off to the CP task in a unit report (0x1061), may wait for the
// acknowledgement of every registered node before it counts as on (unit 0),
// and holds a timed request for its duration before switching off.
//
// Unit report 0x1061, 20 bytes, sent to the CP task itself (sys_SendCopy);
// the body after the 8-byte head is big-endian:
//   OFFSET SIZE FIELD
//   0      2    size 20            2  2  id 0x1061       4  4  kind 0
//   8      1    sender node 4      9  1  sender port 2
//   10     1    receiver node (local node)   11 1  receiver port (local port)
//   12     4    unit index
//   16     1    1 switched on, 0 switched off
//   17     1    on: the unit's acknowledgement-required flag; off: 0
//   18     2    zero
// Example, unit 0 on, local node 1 port 0: 00 14 10 61 00000000 04 02 01 00
// 00000000 01 01 0000 (head fields shown big-endian; in memory the head is the
// TaskMessage record).
//
// Node registration 0x1CC9 and unit acknowledgement 0x1CC8, posted to the
// CP task itself (one definition below for the poster and cp_task's routing;
// big-endian, no pointer, the same whatever sizeof(void*) is):
//   0x1CC9, 12 bytes: 8 sender node, 9 0, 10 the registered node, 11 0
//   0x1CC8, 16 bytes: 8 u8 status key, 9 0, 10 u8 acknowledging node, 11 0,
//           12 u32 unit
// e.g. node 1 acknowledging unit 0 with key 4, from byte 8 (the head is
// the host's TaskMessage record):
//   04 00 01 00 00 00 00 00
//
// CP task only; timer expiries post their event to the CP task, and
// cp_AudioUnitTimedRequestPost is the one entry for other tasks.
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"

constexpr uint32_t CP_AUDIO_UNITS = 5;
constexpr uint32_t CP_AUDIO_NODES = 4;
constexpr uint32_t CP_AUDIO_ACK_TIMEOUT_MS = 600;

enum : uint16_t {
  CP_MSG_AUDIO_UNIT_REPORT = 0x1061,
  CP_MSG_AUDIO_UNIT_ACK = 0x1CC8,
  CP_MSG_AUDIO_NODE_REGISTER = 0x1CC9,
};

constexpr uint16_t CP_AUDIO_NODE_REGISTER_BYTES = 12;
constexpr uint32_t CP_AUDIO_NODE_AT_NODE = 10;
constexpr uint16_t CP_AUDIO_UNIT_ACK_BYTES = 16;
constexpr uint32_t CP_AUDIO_ACK_AT_KEY = 8;
constexpr uint32_t CP_AUDIO_ACK_AT_NODE = 10;
constexpr uint32_t CP_AUDIO_ACK_AT_UNIT = 12;
static_assert(CP_AUDIO_NODE_REGISTER_BYTES == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              CP_AUDIO_NODE_AT_NODE == sizeof(TaskMessage) + 2);
static_assert(CP_AUDIO_ACK_AT_KEY == sizeof(TaskMessage) && CP_AUDIO_ACK_AT_NODE == 10 && CP_AUDIO_ACK_AT_UNIT == 12 &&
              CP_AUDIO_UNIT_ACK_BYTES == CP_AUDIO_ACK_AT_UNIT + 4);

struct AudioUnitAck {
  uint8_t key;
  uint8_t node;
  uint32_t unit;
};
// m: CP_AUDIO_NODE_REGISTER_BYTES; writes from byte 8 (the head is the
// sender's).
inline void cp_AudioNodeRegisterPut(uint8_t* m, uint8_t node) {
  m[8] = node, m[9] = 0, m[CP_AUDIO_NODE_AT_NODE] = node, m[11] = 0;
}
// m: a message of CP_AUDIO_NODE_REGISTER_BYTES or more (the caller checks).
inline uint8_t cp_AudioNodeRegisterGet(const uint8_t* m) { return m[CP_AUDIO_NODE_AT_NODE]; }
// m: CP_AUDIO_UNIT_ACK_BYTES; writes from byte 8 (the head is the sender's).
inline void cp_AudioUnitAckPut(uint8_t* m, const AudioUnitAck& a) {
  m[CP_AUDIO_ACK_AT_KEY] = a.key, m[9] = 0, m[CP_AUDIO_ACK_AT_NODE] = a.node, m[11] = 0;
  sys_PutBe32(m + CP_AUDIO_ACK_AT_UNIT, a.unit);
}
// m: a message of CP_AUDIO_UNIT_ACK_BYTES or more (the caller checks).
inline AudioUnitAck cp_AudioUnitAckGet(const uint8_t* m) {
  return {m[CP_AUDIO_ACK_AT_KEY], m[CP_AUDIO_ACK_AT_NODE], sys_GetBe32(m + CP_AUDIO_ACK_AT_UNIT)};
}

enum CpAudioUnitsLog : uint32_t {
  CP_LOG_AUDIO_NODE_TABLE_FULL = 5455,  // (node, count)
  CP_LOG_AUDIO_UNITS_DISABLED = 5456,   // a node or acknowledgement message before the start (id, node)
  CP_LOG_AUDIO_UNIT_INVALID = 5457,     // (state, event)
  CP_LOG_AUDIO_ACK_SHORT = 5458,        // an acknowledgement shorter than 16 bytes (size, 0)
};

// Unit machine states and events.
enum : uint32_t { CP_UNIT_OFF = 0, CP_UNIT_STARTING = 1, CP_UNIT_ON = 2, CP_UNIT_HOLDING = 3, CP_UNIT_STOPPING = 4 };
enum : uint32_t {
  CP_UNIT_EV_SWITCHED_OFF = 0,
  CP_UNIT_EV_ON = 1,
  CP_UNIT_EV_ACKED = 2,
  CP_UNIT_EV_ACK_TIMEOUT = 3,
  CP_UNIT_EV_OFF = 4,
  CP_UNIT_EV_HOLD_OVER = 5,
};
// Request kinds.
enum : uint32_t { CP_UNIT_REQ_OFF = 0, CP_UNIT_REQ_ON = 1, CP_UNIT_REQ_TIMED = 2 };

void cp_AudioUnitsInit();
void cp_AudioUnitOn(uint32_t unit);
void cp_AudioUnitOff(uint32_t unit);
void cp_AudioUnitTimedRequest(uint32_t unit, uint32_t ms);
void cp_AudioUnitBurst(uint32_t unit);  // a 0 ms timed request
void cp_AudioUnitTimedRequestPost(uint32_t unit, uint32_t ms);
bool cp_AudioUnitIsOn(uint32_t unit);
bool cp_AudioUnitRequested();  // any unit switched on by cp_AudioUnitOn
void cp_AudioNodeAnnounce();
void cp_AudioUnitAckSend(uint8_t key, uint32_t unit);
void cp_AudioNodeRegister(uint8_t node);   // message 0x1CC9
void cp_AudioUnitAck(TaskMessage* m);      // message 0x1CC8

// ---- Test view -----------------------------------------------------------------
struct CpAudioUnitView {
  uint32_t state;  // 0xFFFFFFFF: no machine
  uint32_t previous;
  uint32_t request_kind;
  uint8_t ack_required;
  uint8_t ack_count;
  uint32_t duration_ms;
  bool timer;
};
CpAudioUnitView cp_AudioUnitView(uint32_t unit);
uint16_t cp_AudioUnitRequestBits();
uint32_t cp_AudioUnitsLastEvent();  // 7 when idle
uint32_t cp_AudioNodeCount();
void cp_AudioUnitsTestReset();
// The send of each unit report, as the machines reach it: at start-up the
// own (cp_AudioUnitReportSendOwn: a copy into the CP task's ring; the report
// stays the caller's); a test that watches the reports puts its own here
// (null: the own again); the one in place before is returned.
using CpAudioUnitReportFn = void (*)(const TaskMessage* report);
CpAudioUnitReportFn cp_AudioUnitReportSendOwn();
CpAudioUnitReportFn cp_AudioUnitReportSendTestSet(CpAudioUnitReportFn send);
// Raises an event on a unit's machine as its handlers would.
void cp_AudioUnitTestDispatch(uint32_t unit, uint32_t event);
