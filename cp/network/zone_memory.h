// Zone channel memory: for each zone the entry last selected in it, so that
// returning to a zone returns to that entry.
//
// The table lives in persistent variable 100 (202 bytes, big-endian):
//
//   offset size field
//   0      2    zone count the table was made for
//   2+2i   2    entry of zone i (i = 0..99): 0xFFFF empty; else bits 0-14 an
//               index, bit 15 set for a zone-list record, clear for a
//               zone-channel entry
//
// e.g. 00 03 | 80 05 | FF FF ... : three zones, zone 1 remembers list 5.
//
// It is used only once activated, with more than one zone in the codeplug
// (table 0x108), option 0x12628 set and storing allowed; a change of the zone
// count empties it. A value stored before activation is kept as the pending
// value and applied at activation. Runs on the caller's task (PERS, call
// services, user interface); the codeplug must be open, else the radio stops.
#pragma once

#include <cstdint>

constexpr uint16_t CP_ZONE_MEMORY_VARIABLE = 100;
constexpr uint16_t CP_ZONE_MEMORY_ENTRIES = 100;
constexpr uint16_t CP_ZONE_MEMORY_BYTES = 2 + 2 * CP_ZONE_MEMORY_ENTRIES;
constexpr uint16_t CP_ZONE_MEMORY_EMPTY = 0xFFFF;
constexpr uint16_t CP_ZONE_MEMORY_LIST = 0x8000;  // entry bit: a zone-list record

enum : uint32_t {
  CP_LOG_ZONE_INDEX = 268,       // a table index above 99 (index, value): nothing stored
  CP_LOG_ZONE_GET_INDEX = 5564,  // a lookup of zone index 100 or above (index): none
};

// Runs once: allowed := b and not a; reads the zone count and the option,
// makes the table ready (emptied when its count differs) and applies the
// pending value.
void cp_ZoneMemoryActivate(uint8_t a, uint8_t b);
// 1 with *index (bits 0-14) and *is_list (bit 15) when the memory is in use
// and zone's entry is set; else 0.
uint32_t cp_ZoneMemoryGet(uint16_t zone, uint16_t* index, uint8_t* is_list);
// The entry remembered for zone key index + 1 (cp_ZoneMemoryGet of index):
// nonzero with *channel and *flag (0 a zone-channel entry, 1 a zone-list
// record); index 100 or above is logged and answers 0.
uint32_t cp_ZoneRememberedChannel(uint16_t index, uint16_t* channel, uint8_t* flag);
// Remembers a zone-channel entry for its zone (key 0x10700).
void cp_ZoneMemoryStoreEntry(uint16_t entry);
// Remembers a zone-list record for its zone (key 0x11021) when the list is a
// vote list (0x11002 = 1) or of kind 0 (0x11006).
void cp_ZoneMemoryStoreList(uint16_t record);

// The table's store step: nothing unless active and in use; an index above
// 99 is logged; an unchanged value writes nothing; else store and save.
void pos_TableSet(uint16_t index, uint16_t value);
// Writes the table as variable 100 in one update session (nothing when the
// store refuses a session).
void pos_TableSave();

// Tests: forgets everything, as at power-up.
// Inactive, nothing pending: the CP task's start and tests.
void cp_ZoneMemoryReset();
void cp_ZoneMemoryTestReset();
