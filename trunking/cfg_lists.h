// Typed configuration lookups of zone lists (codeplug table 0x110) and their
// member rings (table 0x112): the list placed at a zone position, a list's
// type, its member counts and the global vote-expansion flag. Every lookup
// stops the radio when codeplug instance 1 is not open.
//
// Member rings: the list's 0x11019 names the first member (0 = no members),
// each member's 0x11202 the next; a ring ends when the walk comes back to the
// first member or reaches 0. Node rings (table 0x149) are the same through
// 0x14902, with 0x14904 the value and 0x14901 the kind. Rings come from the
// programming protocol: a walk also ends after as many steps as its table
// has records and at an index not below that count, so a ring that loops
// without passing its head again cannot hold the caller; such an overrun is
// logged (CFG_LOG_RING_OVERRUN, once per walk) and the lookup answers none.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

enum : uint32_t {
  CFG_LOG_LIST_EMPTY_RING = 1296,  // a member search in a list without members (list, item)
  CFG_LOG_RING_OVERRUN = 1297,     // a ring that does not come back to its head (head, last index)
};

// One walk over a ring of `table` (the table's count id, e.g. 0x112FF) from
// head through the next field: visit returns false to stop early. At most
// limit records are visited.
struct CfgRingWalk {
  uint16_t visited;
  uint16_t last;  // the last record visited (0 when none)
  bool broken;    // the walk overran (logged)
};
CfgRingWalk cfg_WalkRing(uint32_t table, uint32_t next_field, uint16_t head, uint16_t limit,
                         bool (*visit)(uint16_t record, void* ctx), void* ctx);

// The same walk with its full result.
CfgRingWalk cfg_WalkListRing(uint16_t list, uint16_t limit, void (*visit)(const CfgListMember&, void*), void* ctx);

// Value 0x11201 of the list's first member (0 for an empty list).
uint16_t cfg_GetListFirstMember(uint16_t list);
// A member as a scan sees it: kind 1 stands for the list it names (count =
// that list's members, not trunked, answer its first member); any other is
// one entry (count 1, trunked when P25 trunked, answer the entry).
uint16_t cfg_ResolveListMember(uint16_t member, uint8_t* outTrunked, uint16_t* outCount);

// The item check of a list entry: an empty operation of this radio that sets
// both outputs to 0 and answers 0 (no), so a stored kind-5 selection never
// sets the area engine's hold position.
uint32_t cfg_ListItemCheck(uint16_t item, uint8_t* out, uint16_t* out2);
// Whether the network configuration allows position messages: an empty
// operation of this radio that answers 0. Tests may make it answer 1.
uint32_t cfg_PositionMessagesAllowed();
void cfg_PositionMessagesAllowedTestSet(uint32_t answer);
