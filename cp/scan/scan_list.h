// The scan list in memory: the slots a conventional scan steps through, built
// from a scan list record of the codeplug (table 0x110) when a scan starts,
// and the queries the rest of the radio makes of it.
//
// Layout of a built list (SCAN_LIST_CAPACITY slots, static): the priority-1
// slot (when its kind is not 0), the priority-2 slot (likewise), the ordinary
// members in ring order with every nested vote list replaced by its own
// members, then the home slot at position priority count + deep member
// count. The counted total covers every slot before the home slot, plus the
// home slot when include-selected is set; only counted slots are walked.
//
// A member ring is walked from its head until it comes back to the head or
// reaches node 0, and never further than the slots reserved for the members
// (the deep member count): a nested list with head 0 adds nothing, and a ring
// longer than its count cannot write past the members' slots or the array.
//
// Runs on the task of the scan that uses the list (CP task for the
// conventional scan, PERS task for the network scan); takes no lock. Every
// query answers 0, 0xFFFF or an empty member while no list is attached.
//
// Fatal stops (info1, info2): instance 1 not open (1, field); a built total
// of 0 or above the capacity (total, list).
#pragma once

#include <cstdint>

constexpr uint16_t SCAN_LIST_CAPACITY = 205;
constexpr uint16_t SCAN_NONE = 0xFFFF;

enum : uint32_t {
  CP_LOG_SCAN_EXPAND_FULL = 5290,  // a vote list expansion that does not fit (members, counted total)
};

struct ScanMember {
  uint16_t entry;  // zone-channel entry; 0xFFFF: removed or empty
  uint32_t kind;   // 0 priority and home, 1 from a nested vote list, else the node kind
  uint16_t list;   // the list the member came from
};

struct ScanListIndex {
  uint16_t p1_pos;            // 0xFFFF none
  uint16_t p2_pos;            // 0xFFFF none
  uint16_t first_member_pos;  // 0xFFFF none
  uint16_t home_pos;
  uint16_t priority_count;  // 0..2
  uint16_t deep_count;
  uint16_t total;  // counted total
  uint32_t p1_kind;
  uint32_t p2_kind;
  uint8_t include_selected;
};

uint16_t cp_ScanListBuild(uint16_t list, uint16_t selected);
void cp_ScanListClear();
void cp_ScanListSetHome(uint16_t entry);
uint16_t cp_ScanListExpandHome(uint16_t vote_list);
// Empties count slots from position slot on and lowers the counted total by
// count - 1 (raises it by 1 when count is 0).
void cp_ScanListCollapseHome(uint16_t slot, uint16_t count);

uint16_t cp_ScanChannelClass(uint16_t entry);
uint16_t cp_ScanHomeEntryGet();
uint16_t cp_ScanListCountGet();
uint16_t cp_ScanPriorityCountGet();
uint8_t cp_ScanIncludesSelected();
bool cp_ScanVoteExpandEnabled();

// Walks with a caller-held cursor.
ScanMember cp_ScanMemberFirstCopy(uint16_t* cursor);
uint16_t cp_ScanMemberFirst(uint16_t* cursor);
ScanMember cp_ScanMemberNextCopy(uint16_t* cursor);
uint16_t cp_ScanMemberNext(uint16_t* cursor);
ScanMember cp_ScanMemberAt(uint16_t cursor);
uint16_t cp_ScanPriorityFirst(uint16_t* cursor);
uint16_t cp_ScanPriorityNext(uint16_t* cursor);
ScanMember cp_ScanMemberFirstGet();

ScanMember cp_ScanMemberFind(uint16_t entry);
bool cp_ScanListContains(uint16_t entry);
uint16_t cp_ScanMemberRemoveAll(uint16_t entry);
uint16_t cp_ScanDistinctCountGet();

// For tests: the index block and the array (null while detached).
const ScanListIndex& cp_ScanListIndexGet();
const ScanMember* cp_ScanListSlots();
