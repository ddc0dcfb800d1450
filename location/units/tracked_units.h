// Tracked unit positions: the last location text the radio exchanged with
// each of up to 20 other units, the watch list of up to 10 unit ids the user
// keeps (persistent variable 99), list access for the user interface's unit
// lists, the user interface's requests (add, forget, list, locate, show) and
// the unit position message with the unit's position and its distance and
// bearing from the radio's own fix.
//
// All on the PERS task.
//
// Persistent variable 99 (40 bytes): ten u32 unit ids, big-endian, 0 empty;
// the ids in use come first.
//
// Handled (offsets from the message start, big-endian):
//   0x2C41 text notice: +8 the 40-byte source record {u32 id, u8 name
//          length, name from +5 (at most 31), u32 state at +36}, +50 the
//          text. A notice of the radio's own sending carries {own id, u32
//          mode, u8 1, u8 1} instead and is not taken.
//   0x1CFD request: u32 kind at 12, u32 value at 16, u8 text length at 20,
//          text (at most 8) at 21. Shorter messages are logged and dropped.
//
// Sent to the PERS task (heap messages, address {local node, local port}
// twice):
//   0x1CFF status (36): u32 code at 12, u8 argument at 16
//   0x2C4C watch list changed (16): u8 1 added / 0 removed at 12
//   0x2C4D unit table changed (16): u8 1 at 12
//   0x1430 unit list (576 bytes): u32 1 at 8, u32 2 at 12 (the location
//          relay's command kind and sub), then 10 unit records of 56 bytes
//          (the listed ones first, the rest zero), big-endian, no pointer:
//            0 u8 in use, 4 u32 id, 8 name (32), 40 u32 state,
//            44 u32 0 (the text's place: the texts stay with the table),
//            48 u32 fix time, 52 u32 receive time
//   0x1CFE unit position (160):
//     12  u32 request kind
//     16  u32 unit id
//     20  u8  display text length
//     21  u8  1 when the unit can be added to the watch list
//     22  45  display text: "name\nid" ("%s\n%u"), or the id alone when the
//             unit has no name or its name is its id
//     68  92  position block as 0x1CFB's (location/units/received_positions.h),
//             its age the seconds since the unit's text was received
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"

constexpr uint32_t LOC_UNITS = 20;
constexpr uint32_t LOC_WATCH_MAX = 10;
constexpr uint32_t LOC_UNIT_NAME_MAX = 31;
constexpr uint32_t LOC_UNIT_TEXT_MAX = 127;  // a notice's text is at most this long
constexpr uint16_t LOC_NV_WATCH_LIST = 99;
constexpr uint32_t LOC_WATCH_LIST_BYTES = 40;
constexpr uint32_t LOC_LOCATE_PERIOD_MS = 1000;
constexpr uint32_t LOC_RECENT_TEXT_S = 10;  // request 13's "received lately"
constexpr uint32_t LOC_NO_TARGET = 0x00FFFFFF;
constexpr uint8_t LOC_NO_ENTRY = 255;

constexpr uint16_t LOC_MSG_UNIT_STATUS = 0x1CFF;
constexpr uint16_t LOC_MSG_WATCH_CHANGED = 0x2C4C;
constexpr uint16_t LOC_MSG_UNITS_CHANGED = 0x2C4D;
// 0x2C4C and 0x2C4D: the addressed form, 16 bytes, the byte at 12.
constexpr uint16_t LOC_UNITS_NOTICE_BYTES = 16;
constexpr uint32_t LOC_UNITS_NOTICE_AT_VALUE = 12;
static_assert(LOC_UNITS_NOTICE_AT_VALUE == MSG_ADDRESSED_AT_BODY && LOC_UNITS_NOTICE_AT_VALUE + 4 == LOC_UNITS_NOTICE_BYTES);
constexpr uint16_t LOC_MSG_UNIT_LIST = 0x1430;
constexpr uint32_t LOC_UNIT_LIST_BYTES = 576;
constexpr uint32_t LOC_UNIT_LIST_AT_KIND = 8;
constexpr uint32_t LOC_UNIT_LIST_AT_SUB = 12;
constexpr uint32_t LOC_UNIT_LIST_AT_RECORDS = 16;
constexpr uint32_t LOC_UNIT_RECORD_BYTES = 56;
constexpr uint32_t LOC_UNIT_RECORD_AT_ID = 4;
constexpr uint32_t LOC_UNIT_RECORD_AT_NAME = 8;
constexpr uint32_t LOC_UNIT_RECORD_AT_STATE = 40;
constexpr uint32_t LOC_UNIT_RECORD_AT_TEXT = 44;
constexpr uint32_t LOC_UNIT_RECORD_AT_FIX_TIME = 48;
constexpr uint32_t LOC_UNIT_RECORD_AT_RECEIVE_TIME = 52;
constexpr uint16_t LOC_MSG_UNIT_LOCATION = 0x1CFE;
constexpr uint32_t LOC_UNIT_STATUS_BYTES = 36;
constexpr uint32_t LOC_UNIT_LOCATION_BYTES = 160;
constexpr uint32_t LOC_UNIT_DISPLAY_CHARS = 45;
constexpr uint32_t LOC_UNIT_BLOCK_AT = 68;

// Fields of the codeplug (instance 1).
constexpr uint32_t LOC_FIELD_WATCH_LIMIT = 0x12611;  // 8 bits, at most 10
constexpr uint32_t LOC_FIELD_INDEX_LIMIT = 0x12612;  // 8 bits, at most 10
constexpr uint32_t LOC_FIELD_MINIMUM_AGE = 0x12613;  // 16 bits, seconds
constexpr uint32_t LOC_FIELD_NET_UNIT_VIEW = 0x1C841;  // 16 bits, of the current network

enum LocUnitState : uint32_t {
  LOC_UNIT_COMMAND = 0,   // a "D" command text
  LOC_UNIT_REPORT = 1,    // a position report
  LOC_UNIT_ANSWER = 2,    // an answer text
  LOC_UNIT_ANSWERED = 3,  // a report answering a request
  LOC_UNIT_OTHER = 4,
  LOC_UNIT_CLEARED = 5,   // an entry without a text
};

// Status codes of 0x1CFF.
enum : uint32_t {
  LOC_UNIT_ADDED = 6,
  LOC_UNIT_NOT_ADDED = 7,    // argument: the watch check's code
  LOC_UNIT_REMOVED = 8,
  LOC_UNIT_NOT_REMOVED = 9,  // argument 5
};

// Watch check codes.
enum : uint32_t {
  LOC_WATCH_OK = 0,
  LOC_WATCH_FULL = 1,
  LOC_WATCH_INVALID = 2,
  LOC_WATCH_ALREADY = 3,
  LOC_WATCH_NO_ENTRY = 4,
};

// List kinds of the user interface's unit lists.
enum : uint32_t {
  LOC_LIST_WATCHED = 40,      // the watch list, newest first (refreshed on 0x2C4C)
  LOC_LIST_ALL = 53,          // every unit of the table in table order (on 0x2C4D)
  LOC_LIST_NOT_WATCHED = 54,  // the units of the table not watched (on 0x2C4D)
};

enum : uint32_t {
  LOC_LOG_UNITS_SHORT = 9391,   // a handled message shorter than its fields (id, size)
  LOC_LOG_UNITS_INDEX = 9392,   // an entry index out of range (kind, index)
  LOC_LOG_UNITS_NV = 9393,      // the watch list could not be saved (0, 0)
};

// A unit's entry (also the record of 0x1430).
struct TrackedUnitRecord {
  uint8_t inUse;
  uint32_t id;
  char name[LOC_UNIT_NAME_MAX + 1];
  uint32_t state;  // LocUnitState
  char* text;      // heap, owned by the table; null in 0x1430
  uint32_t fixTime;      // seconds since 1970 (GPS time or the clock), 0 unknown
  uint32_t receiveTime;  // system seconds
};
static_assert(LOC_UNIT_LIST_AT_RECORDS == LOC_UNIT_LIST_AT_SUB + 4 &&
              LOC_UNIT_RECORD_AT_NAME + LOC_UNIT_NAME_MAX + 1 == LOC_UNIT_RECORD_AT_STATE &&
              LOC_UNIT_RECORD_AT_RECEIVE_TIME + 4 == LOC_UNIT_RECORD_BYTES &&
              LOC_UNIT_LIST_AT_RECORDS + LOC_WATCH_MAX * LOC_UNIT_RECORD_BYTES == LOC_UNIT_LIST_BYTES);

// One record of 0x1430 at `at` (LOC_UNIT_RECORD_BYTES); the text is not carried.
void loc_UnitRecordPut(uint8_t* at, const TrackedUnitRecord& u);
TrackedUnitRecord loc_UnitRecordGet(const uint8_t* at);

// PERS start: the table empty, both limits, the minimum age and the watch
// list read; every listed id gets an entry.
void loc_UnitsInit();
void loc_UnitTextNotice(TaskMessage* m);  // 0x2C41
void loc_UnitsRequest(TaskMessage* m);    // 0x1CFD
// Builds and sends 0x1CFE for the unit of entry (LOC_UNITS or above: none)
// with its text and receive time.
void loc_UnitPositionSend(uint32_t kind, uint32_t entry, const char* text, uint32_t receiveTime);
// Shows the unit with id when its text is recent enough (request kind).
void loc_UnitShowIfDue(uint32_t kind, uint32_t id);
// Empties the watch list and the table, saves the list, posts 0x2C4C 0.
void loc_UnitsClearAll();

// The watch list's check of a unit to add: kind 8 an id (value) or a name
// (resolved to an id), kind 10 a table index. -> a watch check code.
uint32_t loc_UnitWatchCheck(uint32_t kind, uint32_t value);
uint32_t loc_UnitWatchCheckNamed(uint32_t kind, uint32_t value, const char* name, uint32_t* id);
bool loc_WatchListContains(uint32_t id);
uint32_t loc_WatchListCount();  // at least 1
// The table entry of a list's index (the list's kind, LOC_LIST_*),
// LOC_NO_ENTRY when there is none: the value the requests naming an entry
// take (kinds 6, 9 and 10).
uint32_t loc_UnitIndexFind(uint32_t listKind, uint32_t index);

// The entry store of the user interface's unit lists: the store itself is
// the watch list (counted by loc_WatchListCount, at least 1), section 1 the
// whole table, section 2 the units not watched. An item is the unit's
// display text (at most max_len - 1 characters), its icon (1 when the unit
// has a location text) and its id; an index past the list (the list changed
// since it was counted) gives an empty item.
uint16_t loc_StoreSection1Count();
uint16_t loc_StoreSection2Count();
void loc_StoreItem(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value);
void loc_StoreSection1Item(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value);
void loc_StoreSection2Item(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value);

// Test support.
const TrackedUnitRecord* loc_UnitEntry(uint32_t entry);
uint32_t loc_UnitLocateTarget();
const char* loc_UnitAnswerText();
const char* loc_UnitRecentText(uint32_t slot, uint32_t* id);
void loc_UnitsTestReset();
