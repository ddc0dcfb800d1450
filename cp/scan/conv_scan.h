// The conventional scan machine's interface as the scan router, the network
// context and the other call-processing modules use it: its event entry, its
// start, stop and resume, its state, flags and timers. The machine itself is
// not built yet: every function is a stand-in with its final name that
// answers from, and records into, a test-settable record (cp_ConvScanFake).
// The stand-ins answer as a valid machine in state 0, not suspended, with no
// priority measurement outstanding.
//
// CP task only.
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
void cp_ConvScanRetuneRequest();                                     // re-tune when the current tune completes
void cp_ConvScanTuneComplete();                                      // the channel change completed (0x1029)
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
uint8_t cp_ConvScanHangExpiredGet();
void cp_ConvScanHangExpiredClear();
// Priority sample timer.
void cp_ConvScanPriorityPause();
void cp_ConvScanPriorityResume();  // only with priority members

// The stand-ins' record. Each call that changes something appends its name
// and argument to the log.
struct ConvScanFakeCall {
  const char* op;
  uint32_t arg;
};
struct ConvScanFake {
  uint32_t valid = 1;
  uint32_t state = 0;
  uint8_t suspended = 0;
  uint32_t vote_handover = 0;
  uint8_t hold = 0;
  uint8_t call_hold = 0;
  uint32_t activity_member = 0;
  uint32_t home_activity = 0;
  uint32_t deferring = 0;
  uint8_t hang_expired = 0;
  uint16_t list = 0;
  ConvScanFakeCall log[64] = {};
  uint32_t count = 0;
};
ConvScanFake* cp_ConvScanFake();
