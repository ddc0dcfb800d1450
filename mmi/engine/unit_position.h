// Remote unit position display: the last position another unit reported,
// kept per control head (records 0 and 1) for the screens, with the unit
// named by the last location session result.
//
// A display timer (T x 1000 ms) ends the showing; a shorter update window
// (T x 500 ms) lets repeated reports of the same unit refresh the position
// without restarting either timer. T is codeplug field 0x22615 (instance 2,
// seconds; a closed instance 2 is a fatal read). The display timer's expiry
// is posted to the UIMMI_ENGINE task with the record's start count, so an
// expiry that a restart of the timer overtook is dropped. Whenever the shown
// unit changes or the showing ends, event 0x805E goes to the UIMMI_ENGINE
// task.
//
// MSG_ID_UNIT_POSITION 0x1CFB (132 bytes, from the location service, heap
// kind 0x7E; big-endian):
//   OFFSET SIZE  FIELD
//   0      2     size 132
//   2      2     id 0x1CFB
//   4      4     kind 0x7E
//   8      4     address: sender node, port, receiver node (the head), port
//   12     4     operation: 0 new report, 3 refresh, 1 / 2 recall answers
//   16     4     unit id
//   20     1     request flag
//   21     1     alias length (at most 14 are kept)
//   22     15    alias, NUL-terminated
//   40     92    position block: u32 state at 0 (3 = no position), the fix
//                record, u8 distance/bearing valid at 68, u32 distance at 72,
//                u16 bearing at 76, u32 age in s at 80 (0xFFFFFFFF unknown)
// MSG_ID_LOCATION_SESSION_EVENT 0x1CFA (36 bytes): u8 receiver node at 10,
// u32 sub-kind at 12, u32 unit id at 16, u8 alias length at 20, the alias
// from 21.
// MSG_ID_UNIT_POSITION_REQUEST 0x1CFC (20 bytes, heap kind 0x7E, to the
// PERS task): the address (local node, port 0 both ways), u32 operation at
// 12 (0 recall the stored report, 1 answer the running session), u32 value
// at 16. Example, a recall on node 1:
//   00 14 1C FC | 00 00 00 7E | 01 00 01 00 | 00 00 00 00 | 00 00 00 00
//
// Peer input: a 0x1CFB shorter than 132 bytes, or a 0x1CFA shorter than 21
// bytes plus its alias, is logged (line 1230: id, size) and dropped. An
// alias longer than 14 characters does not fit its 15-byte field: it is
// kept as no alias (the id is shown instead); the rest of the message is
// handled.
//
// UIMMI_ENGINE task only, the timer expiry included.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "core/sw_timer.h"
#include "location/units/received_positions.h"

constexpr uint16_t MSG_ID_LOCATION_SESSION_EVENT = 0x1CFA;
constexpr uint16_t MSG_ID_UNIT_POSITION = 0x1CFB;
constexpr uint16_t MSG_ID_UNIT_POSITION_CHANGED = 0x805E;
constexpr uint32_t MMI_UNIT_POSITION_SIZE = LOC_UNIT_POSITION_BYTES;
constexpr uint32_t MMI_UNIT_POSITION_REQUEST_SIZE = REQUEST_WORDS_BYTES;
constexpr uint32_t MMI_SESSION_EVENT_MIN = LOC_VIEW_STATE_AT_NAME + 1;  // up to the alias
constexpr uint32_t MMI_POSITION_BLOCK = 92;
constexpr uint32_t MMI_POSITION_NONE = 3;       // position state: no position
constexpr uint32_t MMI_ALIAS_MAX = 14;
constexpr uint32_t MMI_FIELD_POSITION_TIME = 0x22615;
constexpr uint32_t MMI_POSITION_SCREEN = 271;
constexpr uint32_t MMI_POSITION_INDICATION = 188;
constexpr uint32_t MMI_POSITION_ID_TEXT = 315;
constexpr uint32_t MMI_POSITION_LIGHT = 12;

enum : uint32_t {
  MMI_LOG_POSITION_HEAD = 233,          // 0x1CFB operation 0 for no head (node, 0)
  MMI_LOG_POSITION_HEAD_AGAIN = 277,    // the head gone at the second look-up (node, 0)
  MMI_LOG_POSITION_REFRESH_HEAD = 381,  // 0x1CFB operation 3 for no head (node, 0)
  MMI_LOG_SESSION_HEAD = 140,           // 0x1CFA for no head (node, sub-kind)
  MMI_LOG_POSITION_CLEAR_HEAD = 563,    // a head above 1 (head, 0)
  MMI_LOG_POSITION_ACTIVE_HEAD = 395,
  MMI_LOG_POSITION_VALID_HEAD = 440,
  MMI_LOG_POSITION_ALIAS_HEAD = 462,
  MMI_LOG_POSITION_SESSION_ALIAS_HEAD = 489,
  MMI_LOG_POSITION_SHORT = 1230,        // a 0x1CFB or 0x1CFA too short for its fields (id, size)
};

struct UnitPositionDisplay {
  SwTimer* displayTimer;  // created on first use; deleted when the showing ends
  SwTimer* windowTimer;   // created on first use; its expiry only ends the window
  uint8_t position[MMI_POSITION_BLOCK];
  uint8_t active;
  uint32_t unitId;
  uint8_t aliasLength;
  char alias[MMI_ALIAS_MAX + 1];
  uint32_t reply;  // sent with sub-kind 5's session answer; nothing writes it
  uint32_t sessionUnitId;
  uint8_t sessionAliasLength;
  char sessionAlias[MMI_ALIAS_MAX + 1];
  uint32_t shownUnit;    // the unit the head shows (the last report or refresh)
  uint8_t shownRequest;  // that report's request flag
};

void mmi_UnitPositionMessage(const TaskMessage* m);
void mmi_LocationSessionEvent(const TaskMessage* m);
// The display timer's expiry (run on the engine task): ends the showing
// unless the timer was started again.
void mmi_UnitPositionExpired(uint32_t head);
void mmi_UnitPositionClear(uint32_t head);
bool mmi_UnitPositionActive(uint32_t head);
bool mmi_UnitPositionAny();
bool mmi_UnitPositionValid(uint32_t head);
// The unit a head (0 or 1) shows and the request flag it came with: set by
// each report and refresh of the head's position (0 before any; another
// head answers 0).
uint32_t mmi_HeadShownKey(uint32_t head);
void mmi_HeadShownKeySet(uint32_t head, uint32_t unitId, uint8_t requestFlag);
// The alias (when one is stored and names are shown), else UI text 315 with
// the unit id; terminated within size.
void mmi_UnitPositionAlias(uint32_t head, char* buffer, uint32_t size);
void mmi_UnitPositionSessionAlias(uint32_t head, char* buffer, uint32_t size);
void mmi_UnitPositionRequest(uint32_t operation, uint32_t value);
void mmi_UnitPositionRecall();
void mmi_UnitPositionReply(uint32_t head);

// Tests: a record (0 or 1) and a reset that forgets the timers.
const UnitPositionDisplay* mmi_UnitPositionRecord(uint32_t head);
void mmi_UnitPositionTestReset();
