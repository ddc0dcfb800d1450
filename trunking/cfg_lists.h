// Typed configuration lookups of zone lists (codeplug table 0x110) and their
// member rings (table 0x112): the list placed at a zone position, a list's
// type, its member counts and the global vote-expansion flag. Every lookup
// stops the radio when codeplug instance 1 is not open.
//
// Member rings: the list's 0x11019 names the first member (0 = no members),
// each member's 0x11202 the next; a ring ends when the walk comes back to the
// first member or reaches 0. A walk also ends after as many steps as the
// member table has records, so a ring that loops without passing its first
// member again cannot hold the caller.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

constexpr uint32_t CFG_LIST_VOTE = 1;      // 0x11002: a vote list
constexpr uint32_t CFG_MEMBER_NESTED = 1;  // 0x11205: the member names a list

// The list with zone key 0x11021 = zone and number 0x11020 = number (sorted
// search); 0xFFFF when none.
uint16_t cfg_FindZoneListEntry(uint16_t zone, uint16_t number);
// False, with *out = 1, when list is not below the list count; else true and
// *out = 0x11002.
bool cfg_GetListField11002(uint16_t list, uint32_t* out);
uint16_t cfg_CountListMembers(uint16_t list);
// The zone key (1-based) of a zone-list record: 0x11021.
uint16_t cfg_GetZoneListZoneId(uint16_t list);
// Sum over the members: a member of kind 1 counts the members of the list it
// names, any other counts 1.
uint16_t cfg_CountListMembersDeep(uint16_t list);
// 0x11103 of record 0 is not 0.
bool cfg_GetGlobalFlag11103();

// One member of a ring walk.
struct CfgListMember {
  uint16_t node;  // the member record
  uint16_t item;  // 0x11201
  uint16_t kind;  // 0x11205
};
// Calls visit for each member of list's ring in order, at most limit members;
// returns the number visited.
uint16_t cfg_WalkListMembers(uint16_t list, uint16_t limit, void (*visit)(const CfgListMember&, void*), void* ctx);

// 0x11031 of the list is not 0: the list accepts P25 trunked entries.
bool cfg_GetZoneListFlag31(uint16_t list);
// True when entry is the item of a member of list's ring (nested lists are
// not searched), with that member's node in *node (0 otherwise).
bool cfg_FindListMember(uint16_t list, uint16_t entry, uint16_t* node);
