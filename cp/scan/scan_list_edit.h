// Scan list editing from the radio: add or remove a zone-channel entry, toggle
// it, or make it the priority-1, priority-2 or talkback channel of a scan
// list (codeplug table 0x110). Each edit is written straight into codeplug
// instance 1 through one writer session.
//
// Member rings (table 0x112): 0x11019 of the list is the head node; each
// node holds its item (0x11201), next (0x11202), previous (0x11203) and
// removable flag (0x11204). A list owns the node pool 0x11025 ..
// 0x11025 + 0x1102C - 1; a node whose next is 0 is free. Node 0 means none
// and is never taken from a pool or written as a neighbour.
//
// Ring walks trust nothing: they stop at node 0 or a node beyond the member
// table, back at the head, or after as many steps as the pool size (logged);
// a damaged ring never holds the CP task or stops the radio.
//
// Runs on the CP task, one edit at a time; the writer blocks the CP task
// until the DATABASE task has applied the writes. The request is copied on
// posting; the caller keeps nothing.
//
// Fatal stops (info1, info2): instance 1 not open (1, field); writer refused
// (status, list); a write failing (status, list); a null callback (operation,
// list).
#pragma once

#include <cstdint>

enum : uint32_t {
  SCAN_EDIT_ADD = 0,
  SCAN_EDIT_REMOVE = 1,
  SCAN_EDIT_TOGGLE = 2,
  SCAN_EDIT_PRIORITY1 = 3,
  SCAN_EDIT_PRIORITY2 = 4,
  SCAN_EDIT_TALKBACK = 5,
};

enum : uint32_t {
  SCAN_EDIT_ADDED = 0,
  SCAN_EDIT_REMOVED = 1,
  SCAN_EDIT_REMOVED_LAST_LEFT = 2,  // the search stopped: one member was left
  SCAN_EDIT_PRIORITY1_SET = 3,
  SCAN_EDIT_PRIORITY2_SET = 4,
  SCAN_EDIT_TALKBACK_SET = 5,
  SCAN_EDIT_FULL = 6,
  SCAN_EDIT_TOO_FEW = 7,
  SCAN_EDIT_NOT_MEMBER = 9,
  SCAN_EDIT_FIXED_PRIORITY1 = 10,
  SCAN_EDIT_IS_TALKBACK = 11,
  SCAN_EDIT_REFUSED = 12,  // not removable, priority-2 channel or mixed-network rules
  SCAN_EDIT_MIXED_REFUSED = 14,
  SCAN_EDIT_NOT_TRUNKED = 16,  // also an unknown operation
};

enum : uint32_t {
  CP_LOG_SCAN_EDIT_HEAD_ZERO = 5970,   // an add to a list with head 0 (list, entry)
  CP_LOG_SCAN_EDIT_NODE_ZERO = 5971,   // a ring reaching node 0 or beyond the table (list, node)
  CP_LOG_SCAN_EDIT_RING_LONG = 5972,   // a ring walk stopped at the pool size (list, pool size)
  CP_LOG_SCAN_EDIT_UNKNOWN_OP = 5973,  // an operation above 5 (operation, list)
};

struct ScanListEditRequest {
  uint16_t list;   // scan list record (table 0x110)
  uint16_t entry;  // zone-channel entry
  uint32_t operation;
  void (*done)(const uint32_t* result);  // called on the CP task
};

// Copies the request into a deferred call to the CP task.
void cp_ScanListEditPost(const ScanListEditRequest* request);
// Runs the edit and calls request->done with the result.
void cp_ScanListEdit(ScanListEditRequest* request);
uint32_t cp_ScanListAdd(uint16_t list, uint16_t entry);     // 0, 6 or 14
uint32_t cp_ScanListRemove(uint16_t list, uint16_t entry);  // 1, 2, 7, 9 or 12
// The global 0x11104 (record 0 of table 0x111), read on first use and kept.
bool cp_ScanMixedListsAllowed();

// For tests: forgets the kept mixed-lists flag and the recorded writes.
void cp_ScanListEditTestReset();
// For tests: the field writes of the last edit in order (at most
// SCAN_EDIT_TRACE_CAPACITY kept; the count goes on).
struct ScanListEditWrite {
  uint32_t id;
  uint16_t record;
  uint32_t value;
};
constexpr uint32_t SCAN_EDIT_TRACE_CAPACITY = 64;
uint32_t cp_ScanListEditWrites(const ScanListEditWrite** writes);
