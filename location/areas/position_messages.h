// Position messages: area rules of action kind 16 name message codes for the
// areas the radio is in. After every transition the kind-16 rules are
// collected and compared with the set last sent; a change is queued as
// kind-16 actions, and the executor (area_actions.h) hands them here as one
// message to another PERS service. The receiver is also told the fix state
// and the switch that action kinds 19 and 20 set.
//
// Codes by rule parameter: 0 -> 1, 1 -> 2, 2 -> 4, 3 -> 3, 4 -> 6; any other
// parameter adds no entry. A code already in the message is not repeated;
// at most 10 entries.
//
// 0x143A (100 bytes, copy to the PERS task; address own node port 7, own
// node port 7; big-endian):
//   OFFSET SIZE FIELD
//   0      8    head: size 100, id 0x143A, kind 0
//   8      4    address
//   12     80   10 x {u32 code, u32 area (0xFFFF a global rule)}
//   92     2    entry count
//   96     4    completion id (LOC_POSITION_DONE_ID): the receiver hands it
//                to loc_PositionMessageComplete when it has handled the
//                message; an id, never a code address
// Example: codes 1 and 2 for area 3, node 8:
//   00 64 14 3A 00 00 00 00 08 07 08 07 | 00 00 00 01 00 00 00 03 |
//   00 00 00 02 00 00 00 03 | zeros .. | @92 00 02 | @96 00 00 00 01
// 0x143C (16 bytes, copy; address 4, 2, 0, 0): 12 u8 fix state, 13 u8 switch.
// Event 0x143B (value 0): the global kind-16 rules changed.
//
// Position messages go out only while the network configuration allows them
// (cfg_PositionMessagesAllowed). PERS task.
#pragma once

#include <cstdint>

#include "location/areas/area_tables.h"

constexpr uint16_t LOC_MSG_POSITION = 0x143A;
constexpr uint16_t LOC_MSG_POSITION_RULES = 0x143B;
constexpr uint16_t LOC_MSG_POSITION_STATE = 0x143C;
constexpr uint16_t LOC_POSITION_MESSAGE_BYTES = 100;
constexpr uint16_t LOC_POSITION_STATE_BYTES = 16;
constexpr uint32_t LOC_POSITION_ENTRIES = 10;
constexpr uint16_t LOC_POSITION_SENT_MAX = 20;
constexpr uint32_t LOC_POSITION_DONE_ID = 1;

// The message code of a rule parameter (0: none).
uint32_t loc_PositionCode(uint32_t parameter);
// 0 unchanged, 1 changed with first parameter 0, 2 changed otherwise.
uint8_t loc_PositionRulesCollect(const uint16_t* areas, uint16_t count, LocRule* out, uint16_t max, uint16_t* n);
void loc_PositionRulesQueue(const LocRule* list, uint16_t count, const GpsCoordParts* lon, const GpsCoordParts* lat);
void loc_PositionMessageSend(const LocRule* list, uint16_t count);
uint8_t loc_PositionMessageInFlight();
// The receiver's completion of 0x143A by its id; an unknown id is logged.
void loc_PositionMessageComplete(uint32_t id);
void loc_PositionGlobalRulesSet(const LocRule* rules, uint16_t count);
void loc_PositionGlobalRulesReset();
void loc_PositionStateEnable(uint8_t enabled);
void loc_PositionFixState(uint8_t fix);
void loc_PositionSwitch(uint8_t on);
void loc_PositionStateClear();

enum : uint32_t {
  LOC_LOG_POSITION_DONE_ID = 2755,  // a completion id not in the table (id, 0)
};

void loc_PositionTestReset();
