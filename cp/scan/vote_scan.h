// The vote scan session: runs a scan list whose record is a vote list. While
// the session record exists the scan router sends every scan message here,
// to three table-driven machines fed by the vote event queue
// (cp/scan/scan_router.h): the session machine (machine 0, this module), the
// vote sample machine (machine 1, cp/scan/vote_sample.h) and the voted channel
// machine (machine 2, cp/scan/vote_channel.h). This module owns the session
// record, its start and stop, the preamble classification, the call-backs the
// session registers, the vote window timer and the session's PERS reports.
//
// Session machine: 8 states x 6 events. Queue events 0-4 of machine 0 are
// table events 1-5; table event 0 is raised by the start alone.
//
// Timers: the vote window timer (created at a start with the conventional
// scan's vote handover flag set, deleted at stop) posts CP message 0x101E (an
// 8-byte message).
//
// PERS reports (task 11; layouts in cp/scan/scan_reports.h): 0x0C17 with
// the voted member's entry twice, 0x0C18 with reason 0 (fewer than two
// usable members), 0x0C19, 0x0C1A, 0x0C1B, 0x0C1E, 0x0C1F with the code,
// 0x0C21.
//
// Fatal stops (info1, info2): an entry of states 1-7 without a session record
// (state, 0); the vote window timer started before it was made (0x101E, 0);
// 0x1028 with a word other than 0 (word, 0x1028).
//
// CP task only; the RF owner call-back posts its words to the CP task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/state_machine.h"
#include "cp/scan/scan_reports.h"
#include "cp/scan/vote_channel.h"
#include "cp/scan/vote_sample.h"

// The requests cp_VoteScanRoute takes besides CP message ids.
enum : uint32_t {
  CP_VOTE_ROUTE_CALL_REQUEST = 1,  // cp_ScanCallRequestPost (arg: entry)
  CP_VOTE_ROUTE_CALL_HOLD = 2,     // cp_ScanCallHoldPost (arg: entry)
  CP_VOTE_ROUTE_PATH_STATE = 3,    // cp_ScanPathStatePost (arg: state)
  CP_VOTE_ROUTE_CONFIG_HOOK = 4,   // cp_ScanChannelConfigHook
};

enum : uint16_t {
  CP_MSG_VOTE_WINDOW = 0x101E,
  CP_REP_VOTE_STARTED = CP_SCAN_REP_STARTED,
  CP_REP_VOTE_REFUSED = CP_SCAN_REP_REFUSED,
  CP_REP_VOTE_IDLE = CP_SCAN_REP_IDLE,
  CP_REP_VOTE_SUSPENDED = CP_SCAN_REP_SUSPENDED,
  CP_REP_VOTE_RESUMED = CP_SCAN_REP_RESUMED,
  CP_REP_VOTE_EXCLUDED = CP_SCAN_REP_DELETED,
  CP_REP_VOTE_EXCLUDE_REFUSED = CP_SCAN_REP_DELETE_REFUSED,
  CP_REP_VOTE_CLEARED = CP_SCAN_REP_CLEARED,
};

// Log line codes.
enum : uint32_t {
  CP_LOG_VOTE_SESSION_INVALID = 5940,  // an event the session machine does not take (state or -1, event)
  CP_LOG_VOTE_NO_SESSION = 5941,       // a signal report or read without a session (what, 0)
};

// The session record (one at a time, on the heap).
struct VoteScanSession {
  SmCellMachine* machine;  // attached session machine; null when detached
  uint8_t busy;            // 1 in states 2-6
  uint8_t recording;       // list field 0x11028 non-zero
  uint8_t alt_mode;        // list field 0x11033 equal to 1
  uint32_t preamble;       // 1 none, 2 partial, 3 full digital preamble
  uint32_t signal_value;
  uint32_t decoder_state;
  uint32_t signal_kind;  // LinkMode: 1, 2 decodable (1 preferred), 3 releases a hold
  uint16_t window_ms;
};

using VoteDoneFn = void (*)(uint32_t value);

// Start and stop. cp_VoteScanStartScan (0x1822, and the conventional scan's
// vote handover) and cp_VoteScanStartHeld (0x1823) wrap cp_VoteScanStart.
void cp_VoteScanStart(uint32_t ref);
void cp_VoteScanStartScan(uint32_t ref);
void cp_VoteScanStartHeld(uint32_t ref);
void cp_VoteScanStop();

// A scan request while a session exists: a CP message id (arg: the first
// body word, 0 without one; body and size: the whole body) or one of the
// CP_VOTE_ROUTE_ requests. Each acts and then runs the event queue.
void cp_VoteScanRoute(uint32_t request, uint32_t arg, const uint8_t* body = nullptr, uint32_t size = 0);
// CP message 0x101E.
void cp_VoteScanTimerMessage(TaskMessage* m);

// Completion: the done request stores fn (null: none) and, without a
// session, runs it at once; cp_VoteDoneCallbackRun sends 0x0C19 when the
// conventional scan's vote handover flag is clear, then calls fn once.
void cp_VoteDoneRequest(VoteDoneFn fn);
void cp_VoteDoneCallbackSet(VoteDoneFn fn);
void cp_VoteDoneCallbackRun();
void cp_VoteHandBackFlagSet();

// Machine 0 of the event queue (queue event e is table event e + 1).
void cp_VoteSessionEvent(uint32_t event);

// Predicates.
uint32_t cp_VoteScanActive();
uint32_t cp_VoteScanRunning();
uint32_t cp_VoteScanCanFinish();
uint32_t cp_VoteSessionBusy();
uint32_t cp_VoteScanBusy();
uint32_t cp_VoteChannelHeld();
uint32_t cp_VotePreambleTypeGet();
uint32_t cp_VoteFullPreamble();
uint32_t cp_VotePartialPreamble();
uint32_t cp_VoteNoDigitalPreamble();
uint32_t cp_VoteNotFullPreamble();
uint32_t cp_VoteSampleRecordingGet();
uint32_t cp_VoteAltModeGet();
uint32_t cp_VoteScanHoldsChannel();

// The signal report.
void cp_VoteSignalSet(uint32_t value, uint32_t decoder_state, uint32_t kind);
void cp_VoteSignalSample();
uint32_t cp_VoteSignalValueGet();
uint32_t cp_VoteSignalKindGet();
uint32_t cp_VoteSignalDecodable();
uint32_t cp_VoteSignalPreferred();

// The vote window timer and the three call-backs (false registers, true
// removes; each is registered once however often this is called).
void cp_VoteTimerStart();
void cp_VoteTimerStop();
void cp_VoteListenersSet(bool remove);

// For tests: the session record (null without one); a bare record (made
// when absent, its fields kept) with its machine in `state` (no start, no
// entry run; a state above 7 leaves the machine detached) and its removal;
// the trace of the calls made into the session and the machines, in order.
VoteScanSession* cp_VoteSessionTestGet();
VoteScanSession* cp_VoteSessionTestCreate(uint32_t state);
void cp_VoteSessionTestFree();
uint32_t cp_VoteSessionStateGet();  // 0xFFFFFFFF when not valid
bool cp_VoteWindowTimerRunning();

struct VoteScanTraceCall {
  const char* op;
  uint32_t arg;
};
struct VoteScanTrace {
  VoteScanTraceCall log[64];
  uint32_t count;
};
VoteScanTrace* cp_VoteScanTestTrace();
void cp_VoteScanNote(const char* op, uint32_t arg);
void cp_VoteScanTestReset();
