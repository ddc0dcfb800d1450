// The conventional scan machine: steps the receiver through the members of
// the scan list built at start (cp/scan/scan_list.h), lands on a member with
// activity, stays for the activity plus a hang time, samples the priority
// members while it stays, and returns to a talkback member when held,
// suspended or called to. One table-driven machine of 20 states and 29 events
// (events above 28 are dropped, and every event before cp_ConvScanInit);
// the scan router feeds it (cp/scan/scan_router.h).
//
// Timers: hang, priority sample and sample window, created once by
// cp_ConvScanInit. Their expiries run in timer context and only set a flag
// and post 0x1017, 0x1018 or 0x1019 (8-byte messages) to the CP task.
//
// PERS reports (task 11): 0x0C17 to 0x0C21, and CP message 0x1076 (the
// priority measurement's result); their layouts are cp/scan/scan_reports.h's.
// CP message 0x1029 (a channel change answered, 12 bytes; 8 without a body):
// u8 refused @8, 1 when the network context refused it as busy.
//
// Fatal stops (info1, info2): a table cell 23/24 (state, event); a candidate
// tune to an empty member (state, list); a re-tune with no channel tuned
// (state, 0x1028); codeplug instance 1 closed (1, field or list).
//
// CP task only, except the flag reads of the timer expiries.
#pragma once

#include <cstdint>

#include "cp/scan/scan_list.h"

void cp_ConvScanInit();
void cp_ConvScanEvent(uint32_t event);
void cp_ConvScanStart(bool scan, uint16_t list, uint16_t selected);
void cp_ConvScanStopRequest(void (*stop_callback)());
void cp_ConvScanResume();
uint16_t cp_ConvScanListGet();
void cp_ConvScanLandedNote();
uint16_t cp_ConvScanLandedEntryGet();
// List field 0x11005 of the scan list, at least 100 (ms).
uint16_t cp_ConvScanHangTimeGet();
// States 4 and 5 with a candidate: true when it needs no signalling check.
bool cp_ConvScanCandidateNoCheck();

// Machine record and flags.
uint32_t cp_ConvScanValid();
uint32_t cp_ConvScanStateGet();
uint32_t cp_ConvScanActive();  // not valid or not idle
uint8_t cp_ConvScanSuspendedGet();
void cp_ConvScanSuspendedClear();
uint32_t cp_ConvScanVoteHandoverGet();
uint8_t cp_ConvScanHoldGet();
void cp_ConvScanHoldSet(uint8_t on);
uint8_t cp_ConvScanCallHoldGet();
void cp_ConvScanCallHoldSet(uint8_t on);
void cp_ConvScanCallHold2Set(uint8_t on);
void cp_ConvScanCallLandingSet(uint8_t on);
void cp_ConvScanStopCallbackClear();
void cp_ConvScanRetuneRequest();  // re-tune when the current tune completes
// The channel change completed (0x1029 {u8 refused}); refused 1: the network
// context refused it while the channel mode was busy, the channel is unchanged.
void cp_ConvScanTuneComplete(uint8_t refused);
void cp_ConvScanPriorityResult(const uint8_t* body, uint32_t size);  // 0x1076
// True when the machine holds an activity member, or a home-activity member.
uint32_t cp_ConvScanHasActivityMember();
uint32_t cp_ConvScanHasHomeActivity();
void cp_ConvScanRequestedSet(const ScanMember& member);
void cp_ConvScanNewSelectionSet(uint16_t entry);
void cp_ConvScanNewVoteListSet(uint16_t list);
// While a priority measurement is outstanding an event is kept as the
// deferred event instead of being raised.
uint32_t cp_ConvScanDeferring();
void cp_ConvScanDeferredSet(uint32_t event);
// A sample result that arrives while tuning (state 3): 1 activity, 2 none.
void cp_ConvScanLatchSet(uint32_t result);
// The channel activity monitor found the channel clear.
void cp_ConvScanChannelClear();

// Hang timer.
void cp_ConvScanHangStartOrResume();
void cp_ConvScanHangStop();
void cp_ConvScanHangHoldSet(uint8_t on);
void cp_ConvScanHangRestart();
uint8_t cp_ConvScanHangHoldGet();
uint8_t cp_ConvScanHangExpiredGet();
void cp_ConvScanHangExpiredClear();
// Priority sample timer.
void cp_ConvScanPriorityPause();
void cp_ConvScanPriorityResume();  // only with priority members

// Log line codes.
enum : uint32_t {
  CP_LOG_CONV_SCAN_INVALID = 5740,        // an event the state does not take (state, event)
  CP_LOG_CONV_SCAN_NOT_IDLE = 5741,       // a start while not idle (list, state)
  CP_LOG_CONV_SCAN_FIELDS = 5742,         // a list field unreadable at start (list, 0)
  CP_LOG_CONV_SCAN_SHORT = 5743,          // fewer than two members (list, counted total)
  CP_LOG_CONV_SCAN_HOME_NONE = 5744,      // a home member with no entry (state, list)
  CP_LOG_CONV_SCAN_TALKBACK_KIND = 5745,  // an unknown talkback kind (kind, list)
  CP_LOG_CONV_SCAN_NO_MEMBER = 5746,      // no member to step to (list, cursor)
  CP_LOG_CONV_SCAN_NO_SELECTION = 5747,   // selection changed without a selection (list, 0)
  CP_LOG_CONV_SCAN_NOT_REMOVED = 5748,    // nuisance delete removed nothing (entry, list)
  CP_LOG_CONV_SCAN_DEFER_DROPPED = 5749,  // an event behind a deferred stop (event, state)
  CP_LOG_CONV_SCAN_RESULT_SHORT = 5750,   // a measurement result too short (size, 0)
};

// For tests: the scan's members and flags, a fresh machine (record cleared,
// valid, in state 0 but not started: events are dropped until
// cp_ConvScanInit; the timers went with the test's kernel), and a state set without its entry action.
struct ConvScanView {
  ScanMember candidate, home, activity, home_activity, requested, landed, landed2;
  uint32_t activity_valid;
  uint32_t activity_side;
  uint8_t hold, suspended, call_hold, call_hold2, call_landing, sampling, defer, network_flag, vote_handover;
  uint32_t deferred;  // 0xFFFFFFFF none
  uint32_t previous;
  uint32_t last_event;
  uint32_t hang_state, priority_state, priority_kind, window_state;
  uint8_t hang_expired, priority_expired;
  uint16_t cursor;
  uint8_t retune;
  uint8_t change_pending;
};
ConvScanView cp_ConvScanTestView();
void cp_ConvScanTestReset();
// Makes the machine valid and puts it in state without running an entry.
void cp_ConvScanTestStateSet(uint32_t state);
void cp_ConvScanTestActivitySet(const ScanMember& activity, const ScanMember& home_activity);
void cp_ConvScanTestSuspendedSet(uint8_t on);
void cp_ConvScanTestCandidateSet(const ScanMember& candidate);
void cp_ConvScanTestHomeSet(const ScanMember& home);
void cp_ConvScanTestLandedSet(const ScanMember& landed, const ScanMember& landed2);
void cp_ConvScanTestDeferSet(uint8_t on);
void cp_ConvScanTestValidSet(uint8_t on);
// Transitions without their entry actions (the table alone).
void cp_ConvScanTestEntriesOff(bool off);
void cp_ConvScanTestPriorityStart(uint32_t kind);
void cp_ConvScanTestCursorSet(uint16_t cursor);
void cp_ConvScanTestVoteHandoverSet(uint8_t on);
void cp_ConvScanTestHangExpiredSet(uint8_t on);
// The trace of the public calls (and every event) since the reset: name and
// argument, the first 64.
struct ConvScanTraceCall {
  const char* op;
  uint32_t arg;
};
struct ConvScanTrace {
  ConvScanTraceCall log[64];
  uint32_t count;
};
ConvScanTrace* cp_ConvScanTestTrace();
