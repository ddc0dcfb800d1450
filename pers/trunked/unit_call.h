// The trunked unit-to-unit (individual) call: the outgoing call request, the
// incoming call (answer request, answer responses wait 34, proceed 32 and
// deny 33), the voice channel grant and its updates, the queued and deny
// responses, the move to the traffic channel, the hang time and the end of
// the call. It is activity kind 1 of the trunked activity rows, which start,
// stop and offer it to requesters.
//
// Machine: 24 states x 21 events on the cell-coded table engine
// (core/state_machine.h); a cell is the next state, "-" nothing, "!" a fault
// logged with the state and the event, "F" a fatal stop with both. The
// last-event word reads 22 outside a dispatch. Each state has an entry
// action; some raise event 0 themselves to chain into the next state.
//
// Events: 0 continue, 1 start, 2 stop, 3 answer request for this unit,
// 4 deny, 5 deny with reason 0x55/0x5F, 6 unused, 7 grant naming this unit
// as the source, 8 other grant, 9 grant update, 10 the unit-to-unit voice
// user word (event 68), 11/12 trunking reports, 13 traffic channel ready,
// 14 traffic channel refused or lost, 15 requester check, 16 unused, 17 the
// user answers (row aux), 18 call feature done, 19 service request done,
// 20 timeout, failed request or no hang.
//
// Everything from elsewhere is posted to the PERS task and runs there: the
// trunking events (92-byte copies), the traffic channel client's operations
// (12, 8 and 1 bytes), the report hooks, the request completions, the call
// feature completion, the state timer's expiry (with its start count, so an
// expiry queued before a stop or a restart is dropped) and the row's stop.
//
// Trunking event fields read (offsets into the 92-byte event, big-endian):
//   all: 0 id; 8 target unit; 12 explicit (full address form)
//   answer request (5): 48 emergency; 52 caller Suid (u32 unit, u16 System
//     ID, u32 WACN)
//   grants (4, 6): 36 source unit; 40 channel T (u16, u16); 44 channel R;
//     49 explicit channel; 52 source Suid; 64 target Suid
//   queued (33) and deny (39): 36 service type; 37 reason; 39 extended
//     address flag; 44 source (additional information)
//   voice user word (68): 36 source unit; 48 emergency; 52 Suid
//   event 58: 50 the byte its state query reads
//
// PERS task only.
#pragma once

#include <cstdint>

#include "pers/trunked/activity_rows.h"  // ActivityRequest, ActivityCallbackFn, ServiceSlot
#include "trunking/isp_builders.h"      // Suid
#include "trunking/trk_event.h"

// The unit call's request and data in the row's 36-byte ActivityRequest: a
// Suid at its start (u32 unit at 0, u16 System ID at 4, u32 WACN at 8, host
// order), the rest 0.

enum : uint32_t {
  UNIT_CALL_STATES = 24,
  UNIT_CALL_EVENTS = 21,
  UNIT_CALL_SLOTS = 3,
};

// Answer codes of the answer response.
enum : uint8_t {
  UNIT_ANSWER_PROCEED = 32,
  UNIT_ANSWER_DENY = 33,
  UNIT_ANSWER_WAIT = 34,
};

// Log codes (aux words in brackets).
enum : uint32_t {
  PERS_LOG_UNIT_CALL_INVALID = 6480,     // a "!" cell (state, event)
  PERS_LOG_UNIT_CALL_INDICATION = 6481,  // an indication without owning the slot (kind, code)
  PERS_LOG_UNIT_CALL_CLAIM = 6482,       // the indication slot could not be claimed (state, indication id)
  PERS_LOG_UNIT_CALL_FEATURE = 6483,     // the call feature request answered 3 (value, state)
  PERS_LOG_UNIT_CALL_SLOT = 6484,        // a requester with a slot number above 2 (slot, take)
  PERS_LOG_UNIT_CALL_SUBSCRIBE = 6485,   // the event bus refused a subscription (event id, handle)
};

// Fatal codes (info1, info2 in brackets); the table's "F" cells stop with
// (state, event).
enum : uint32_t {
  PERS_FATAL_UNIT_CALL_DEFERRED = 0x7BB0,  // a fifth deferred step (state, 0)
  PERS_FATAL_UNIT_CALL_RESULT = 0x7BB1,    // a request completion of value above 2 (value, state)
};

// The row's entries.
uint32_t pers_UnitCallInit(ActivityCallbackFn ended, ActivityCallbackFn connected, ActivityCallbackFn incoming, uint32_t kind);
uint32_t pers_UnitCallStart(const ActivityRequest* request);
void pers_UnitCallStop(uint32_t abort);  // posted
void pers_UnitCallEnd();                 // the common dispatch's 0x281E: a stop with 0
void pers_UnitCallOnGrant();
void pers_UnitCallAux();
void pers_UnitCallSlotHandover(const ServiceSlot* slot, uint32_t take);
// Subscribed to trunking event 58 while the activity hook is set.
void pers_UnitCallAttachEvent58();
void pers_UnitCallDetachEvent58();
// 0 no event 58 since attaching, 1 its byte 50 non-zero, 2 zero.
uint32_t pers_UnitCallEvent58State();

// Inner steps by name.
void pers_UnitCallDispatch(uint32_t event);
void pers_UnitCallAttach(uint32_t on);
bool pers_UnitCallDropRule();

// For tests: the machine's state, the context, the steps the postings run,
// and a fresh machine (nothing subscribed, the timer forgotten).
struct UnitCallView {
  uint32_t state;
  uint32_t previous;
  uint32_t lastEvent;
  Suid party;
  uint32_t targetUnit;
  uint32_t pendingService;
  uint32_t endReason;
  uint8_t denyReason;
  uint8_t requested;
  uint8_t onChannel;
  uint32_t channelMode;
  uint8_t channelRequested;
  uint8_t emergency;
  uint8_t reportFlag;
  uint8_t onGrantFlag;
  uint8_t inTrunkedService;
  uint8_t attached;
  uint8_t clientSlot;
  uint32_t channelRule;
  uint32_t deferredCount;
  bool timerRunning;
  uint32_t timerRemainingMs;
  uint32_t staleExpiries;
  const ServiceSlot* slots;  // UNIT_CALL_SLOTS
};
UnitCallView pers_UnitCallTestView();
void pers_UnitCallTestReset();
void pers_UnitCallTestSetState(uint32_t state);  // no entry action
// The posting entries as their sources call them (any task).
void pers_UnitCallEventPost(const TrkEvent* event);
void pers_UnitCallReportPost(uint32_t report);
void pers_UnitCallChannelStatusPost(uint32_t result, uint32_t mode);
void pers_UnitCallChannelEndedPost(uint8_t released);
void pers_UnitCallServiceResultPost(uint32_t handle, uint32_t status);
void pers_UnitCallTimeoutPost();  // an expiry carrying the current start count
