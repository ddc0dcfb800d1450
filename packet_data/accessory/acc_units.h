// Accessory unit table: the subscriber units the accessory serves through
// the radio, each with its talkgroup and registration state.
//
// Mode 3 (type-6 network): the radio owns the table. The TSBK relay reports
// each registration, affiliation and service step (pd_AccUnitUpdate), the
// table decides whether the step is relayed, runs a presence check per unit
// (a group affiliation query 285 s after its last activity, again 3 s after
// each completed check; more than four failures remove the unit at the next
// expiry) and tells the accessory each change: message 2 new entry, 21
// entry update, 14 entry removed (its old index), 5 table cleared.
// Mode 2: the accessory owns the table and the radio mirrors it from the
// same messages, telling the trunking layer which extra unit addresses it
// answers for, and keeps per unit the handle of the trunking request sent on
// its behalf (a second handle cancels the first through the listeners).
//
// Messages 2 and 21, 12 bytes, big-endian:
//   OFFSET SIZE FIELD
//   0      4    unit address (24 bits used)
//   4      2    talkgroup        6  2  zero
//   8      4    state (mode 3: AccUnitState; mode 2: the accessory's value)
// Example: unit 0x123456 affiliated to group 0x0102:
//   00 12 34 56 01 02 00 00 00 00 00 03
// Message 14: u16 entry index. Message 5: no payload.
//
// Bounds. The array starts at 2 entries and grows by 2, to at most
// ACC_UNITS_MAX; in mode 2 the accessory's entries stop at
// ACC_UNITS_MIRROR_MAX (further message-2 entries are logged and ignored),
// so an accessory cannot exhaust the heap. Out-of-range indices from the
// accessory are logged and ignored.
//
// CP task only; timer expiries and request completions post to it first.
#pragma once

#include <cstdint>

#include "core/sw_timer.h"

constexpr uint32_t ACC_UNIT_ADDRESS_NONE = 0xFFFFFFFF;
constexpr uint16_t ACC_UNITS_MAX = 65534;
constexpr uint16_t ACC_UNITS_MIRROR_MAX = 256;
constexpr uint32_t ACC_UNIT_PRESENCE_MS = 285000;
constexpr uint32_t ACC_UNIT_RECHECK_MS = 3000;
constexpr uint16_t ACC_UNIT_FAILURES_MAX = 4;  // more than this removes the unit
constexpr uint16_t ACC_UNIT_QUERY_OPCODE = 0x2A;  // group affiliation query
constexpr uint32_t ACC_UNIT_WIRE_BYTES = 12;

// Mode 3 states.
enum AccUnitState : uint32_t {
  ACC_UNIT_REG_REQUESTED = 0,
  ACC_UNIT_REGISTERED = 1,
  ACC_UNIT_AFF_REQUESTED = 2,
  ACC_UNIT_AFFILIATED = 3,
  ACC_UNIT_LOC_REQUESTED = 4,
};

// Step kinds of pd_AccUnitUpdate.
enum : uint32_t {
  ACC_UNIT_EV_REG_REQUEST = 0,
  ACC_UNIT_EV_REG_ACCEPT = 1,
  ACC_UNIT_EV_REG_DENY = 2,
  ACC_UNIT_EV_LOC_REQUEST = 3,
  ACC_UNIT_EV_AFF_REQUEST = 4,
  ACC_UNIT_EV_AFF_ACCEPT = 5,
  ACC_UNIT_EV_AFF_REFUSE = 6,
  ACC_UNIT_EV_DEREG = 7,
  ACC_UNIT_EV_GROUP_CALL = 8,
  ACC_UNIT_EV_QUERY_ANSWER = 9,
  ACC_UNIT_EV_OTHER = 10,
};

struct AccUnitEntry {
  uint32_t address;        // ACC_UNIT_ADDRESS_NONE in the empty entry
  uint16_t group;
  uint32_t state;
  SwTimer* presenceTimer;  // mode 3
  uint32_t requestHandle;  // mode 2: the trunking request sent for the unit (0 none)
  uint16_t failures;       // mode 3: failed presence checks since the last activity
  uint32_t checkHandle;    // mode 3: the presence check in flight (0 none)
};

struct AccUnitEvent {
  uint32_t kind;
  uint32_t address;
  uint16_t value;  // talkgroup
  uint16_t zero;
};

struct AccUnitListener {
  void (*removed)(const uint32_t* value);  // a stored request handle to cancel
  void (*changed)(uint32_t address);
};

// Log line codes (aux words in brackets).
enum : uint32_t {
  PD_ACC_LOG_UNIT_MODE3_MIRROR = 12420,  // a mode-2 message in mode 3, still applied (type, 0)
  PD_ACC_LOG_UNIT_UPDATE_ABSENT = 12421, // message 21 for an unknown unit (address, 0)
  PD_ACC_LOG_UNIT_INDEX = 12422,         // message 14 with an index at or beyond the count (index, count)
  PD_ACC_LOG_UNIT_MIRROR_FULL = 12423,   // message 2 beyond the mirror bound (address, count)
  PD_ACC_LOG_UNIT_NOT_READY = 12424,     // a message before the table exists (type, 0)
  PD_ACC_LOG_UNIT_FULL = 12425,          // an append refused at ACC_UNITS_MAX (address, 0)
};
constexpr uint32_t PD_ACC_FATAL_UNIT_INIT = 0x12B1;   // table used before pd_AccUnitTableInit
constexpr uint32_t PD_ACC_FATAL_UNIT_INDEX = 0x12B2;  // an index at or beyond the count (index, count)

void pd_AccUnitTableInit();
void pd_AccUnitListenerAdd(const AccUnitListener* listener);
bool pd_AccUnitUpdate(const AccUnitEvent* event);

bool pd_AccUnitExists(uint32_t address);
int16_t pd_AccUnitFind(uint32_t address);
AccUnitEntry pd_AccUnitGet(uint16_t index);  // the empty entry when out of range
uint16_t pd_AccUnitCount();
bool pd_AccUnitTableNotEmpty();
bool pd_AccUnitGroupActive(uint16_t group);

bool pd_AccUnitRequestSet(uint32_t address, uint32_t handle);
uint32_t pd_AccUnitRequestTake(uint32_t address);
void pd_AccUnitStateSet(uint16_t index, uint32_t state);
void pd_AccUnitRemove(int16_t index);
void pd_AccUnitTableClear();
void pd_AccUnitPresenceRestart(uint32_t address);

// The CP-side handlers of messages 2, 21, 14 and 5 (the link's receive
// context only posts a copy of the payload).
void pd_AccUnitAddRx(const uint8_t* payload);
void pd_AccUnitUpdateRx(const uint8_t* payload);
void pd_AccUnitRemoveRx(const uint8_t* payload);
void pd_AccUnitClearRx(const uint8_t* payload);

// The 12 bytes of messages 2 and 21.
void pd_AccUnitEncode(const AccUnitEntry* entry, uint8_t* out);

// Tests: forgets the table as before the first start (its blocks and
// timers were an earlier boot's heap).
void pd_AccUnitTestReset();
