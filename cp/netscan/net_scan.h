// The network scan: runs a scan list whose members lie on more than one
// network. While the radio listens on the P25 trunked system it samples the
// conventional members one at a time through a receiver measurement; when
// one carries a signal it leaves the trunked system for that member through
// a selection session (cp/netscan/selection_client.h), stays while the
// activity lasts (a visit) and comes back. It also decides, when a call
// ends, whether and where the radio returns, and tells the call services
// which channel and talkgroup the radio is on. Trunking starts and stops it
// and forwards the call events it needs.
//
// States: 0 idle, 1 starting, 2 on the current channel with sampling armed,
// 3 waiting for the arbiter, 4 sampling a member, 5 selection session
// opening, 6 visiting a member, 7 visit ended and returning, 8 visiting
// with a stop requested, 9 stopping. Visit states: 0 started, 1 talkback
// landing, 2 landed, 3 waiting, 4 closing, 5 none (at start-up and after
// every stop, so that the next visit may start).
//
// Timers: the sample timer (made when the select-current step finds none;
// deleted at a session open and at stop; period: global scan field 0x11105,
// read once) and the visit timer (made on first use, deleted when stopped).
// Their expiries, the arbiter, report-event, session client and
// measurement call-backs and the activity listener only post their handler
// to the PERS task.
//
// Requests to the CP task (deferred calls, in the order posted):
//   measurement: the member's channel fields 0x10510, 0x10511, 0x10513, the
//     result call-back, the bytes (1, 0), mode 2 and the member entry;
//     answered at once as (member, not valid, -1300) while a channel sweep
//     runs, a channel mode is busy or trunking keeps the receiver;
//   path: 1 requests path types 15 then 17, 0 requests type 18;
//   monitor settings: the ScanRxConfig given to cp_NetworkSelectionSet,
//     between the activity listener's set or clear and the arm.
//
// Measurement cache: 6 entries {key, time, value}; entries older than
// 400 ms are dropped before every lookup and store; a store without a free
// entry is dropped. A lookup that misses searches the scan members whose
// talkgroup key matches.
//
// Fatal stops (info1, info2): a home member of 0xFFFF taken as the channel
// (state, list); a visit start outside visit state 5 (visit state, state);
// a return mode above 5 (mode, list); a trunked landing on a held entry
// with no trunked list member (held, list); codeplug instance 1 closed
// (1, field).
//
// PERS task only, except the CP-side request handlers.
#pragma once

#include <cstdint>

#include "cp/scan/scan_router.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"

constexpr uint16_t NETSCAN_NONE = 0xFFFF;
constexpr uint32_t NETSCAN_CACHE_ENTRIES = 6;
constexpr uint32_t NETSCAN_CACHE_MAX_AGE_MS = 400;
constexpr uint32_t NETSCAN_VISIT_FIRST_MS = 1000;
constexpr uint32_t NETSCAN_VISIT_EXTRA_MS = 200;
constexpr uint32_t NETSCAN_ARBITER_PRIORITY = 4;
constexpr uint32_t NETSCAN_REFUSE_SHORT = 10;
constexpr int16_t NETSCAN_NO_LEVEL = -1300;
constexpr int16_t NETSCAN_ACTIVITY_LEVEL = -469;  // a not-valid level at or above still counts as activity
constexpr uint16_t NETSCAN_VISIT_END_EVENT = 0x1805;

enum : uint32_t {
  NETSCAN_IDLE = 0,
  NETSCAN_STARTING = 1,
  NETSCAN_CURRENT = 2,
  NETSCAN_ARBITER_WAIT = 3,
  NETSCAN_SAMPLING = 4,
  NETSCAN_OPENING = 5,
  NETSCAN_VISITING = 6,
  NETSCAN_RETURNING = 7,
  NETSCAN_VISIT_STOPPING = 8,
  NETSCAN_STOPPING = 9,
};

enum : uint32_t {
  VISIT_STARTED = 0,
  VISIT_TALKBACK = 1,
  VISIT_LANDED = 2,
  VISIT_WAITING = 3,
  VISIT_CLOSING = 4,
  VISIT_NONE = 5,
};

enum : uint32_t {
  PERS_LOG_NETSCAN_SHORT = 5920,          // a start with at most one member (list, count)
  PERS_LOG_NETSCAN_OTHER_MEMBER = 5921,   // a measurement result for another member (entry, sampled)
  PERS_LOG_NETSCAN_REFUSED_VISIT = 5922,  // report event 1 while waiting without visit selection (visit state, 0)
  PERS_LOG_NETSCAN_VISIT_END = 5923,      // a session end outside visit state 4 (visit state, state)
  PERS_LOG_NETSCAN_STATE = 5924,          // a call cleared in a state above 9 (state, entry)
  PERS_LOG_NETSCAN_NO_CHANNEL = 5925,     // no channel for the landed talkgroup at a call end (talkgroup, 0)
};

// The scan's state (the queries read it on their caller's task).
struct NetScanState {
  uint32_t state;
  uint8_t active;
  uint8_t client_registered;
  uint16_t sampled;
  uint32_t return_mode;     // list field 0x1100A
  uint16_t fixed_return;    // list field 0x11009 (0: none)
  uint8_t talkback_return;  // list field 0x1101C
  uint16_t list;
  uint16_t session_count;
  uint16_t landed;
  uint16_t pending;
  uint8_t non_grant;
  uint8_t landing_requested;
  uint8_t talkback_active;
  uint8_t return_requested;
  uint8_t stop_requested;
  uint8_t call_release;
  uint16_t held;
  uint16_t landed_tg;
  // Visit.
  uint32_t visit_state;
  uint16_t visit_period;
  uint8_t visit_selection;
  uint8_t visit_reported;
};
const NetScanState& pers_NetScanStateGet();

// Entry points (PERS task; trunking posts them).
void pers_NetScanStart(uint16_t list, uint32_t selected, uint32_t return_first);
void pers_NetScanStopRequest();
void pers_NetScanStop();
void pers_NetScanCallEnd();
void pers_NetScanCallStarted();
void pers_NetScanCallCleared(uint16_t entry);
void pers_NetScanLand(uint16_t tg, uint32_t from_grant);
void pers_NetScanLandCurrent(uint32_t from_grant);
void pers_NetScanLandAt(uint16_t entry, uint32_t from_grant);
void pers_NetScanReselect();
void pers_NetScanLevelReport(uint16_t entry, int16_t level);
void pers_NetScanMeasureResult(uint32_t entry, uint8_t valid, int16_t level);
uint16_t pers_NetScanReturnEntryGet();
uint16_t pers_NetScanTalkgroupGet();
void pers_NetScanRelease();
void pers_NetScanCallRelease();
void pers_NetScanTalkgroupReselect();
// For the trunked group call activity: registers the scan's operation set
// with the selection session client unless it is registered, and clears
// the measurement cache.
void pers_NetScanSessionClientRegister();
void pers_NetScanCacheClear();
// The measurement cache; lookups that miss search the scan members.
void pers_NetScanCacheStore(const TrkTalkgroupKey& key, uint16_t value);
uint16_t pers_NetScanCacheLookup(const TrkTalkgroupKey& key);
// The first scan member whose talkgroup key is the key; 0xFFFF none.
uint16_t pers_NetScanMemberSearch(const TrkTalkgroupKey& key);
// The visit flags the queries set.
void pers_NetScanVisitReportedSet(uint8_t on);
void pers_NetScanVisitSelectionSet(uint8_t on);
// Posted from the PERS task to run cp_NetworkSelectionSet on the CP task.
void pers_NetScanMonitorSetPost(const ScanRxConfig& config);

// A start-up hook told what the scan asks of the CP task as it posts it, by
// name and numbers ("path" hold, "measure" entry, "listener set", "monitor"
// and the 8 settings, "arm", "listener clear", "event 1805"), and each
// sample step that runs in state 2 ("sample"). The own does nothing
// (pers_NetScanAskNoticeOwn); a test puts its own in through
// pers_NetScanAskNoticeTestSet (null: the own again), which returns the one
// before.
using NetScanAskNoticeFn = void (*)(const char* what, uint32_t argc, const uint32_t* args);
NetScanAskNoticeFn pers_NetScanAskNoticeOwn();
NetScanAskNoticeFn pers_NetScanAskNoticeTestSet(NetScanAskNoticeFn fn);

// For tests: a fresh scan (timers deleted, visit state 5), a state set as
// it stands, the scan's own steps by name.
void pers_NetScanTestReset();
NetScanState* pers_NetScanTestState();
bool pers_NetScanSampleTimerExists();
bool pers_NetScanVisitTimerExists();
void pers_NetScanTestSelectCurrent();
void pers_NetScanTestSampleStep();
void pers_NetScanTestGrant();
void pers_NetScanTestVisitStart();
void pers_NetScanTestVisitCheck();
void pers_NetScanTestVisitClose();
void pers_NetScanTestVisitEnd();
void pers_NetScanTestListener(uint8_t byte);
void pers_NetScanTestSelectLanding();
void pers_NetScanTestSessionOpenResult(uint32_t opened);
