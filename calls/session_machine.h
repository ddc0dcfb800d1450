// The session state machine: moves each session of the call request
// manager's table through channel request, acknowledgement, grant,
// suspension under a higher session, release and end, and sets the radio's
// channel up through the CP task (messages below) and the channel context
// (selection reports, network changes). Written as handlers that test the
// state against masks: a handler meeting a state it does not expect logs its
// own line constant with the state and changes nothing.
//
// States (CallSession.state):
//   1 waiting    2 requesting  3 acknowledged (a timed session waits for
//   registration)  4 stopping (ends at the request's outcome)  5 abandoned
//   (a higher session came while requesting)  6 active  7 suspending
//   8 suspended  9 releasing  10 ended  11 failed (kept; may restart)
//
// Network changes: one runs at a time. A change asked for while one of this
// machine's changes runs waits in a single pending slot and is submitted at
// the running one's completion (a second submission would stop the radio).
//
// Completions of network changes and the supervision timer's expiry are
// posted to the PERS task before they touch the table. PERS task only.
//
// CP messages, defined in messages/cp.h: 0x1800 the channel request, 0x1822 /
// 0x1823 the trunked entry selection, 0x182D selection unusable (head
// only), 0x184B at a call's start (requester node and port, address, 0
// granted or 1 resumed); the events 0x1801, 0x1824, 0x182B, 0x182C carry the
// value 0.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/cp.h"

enum : uint32_t {
  CALL_SESS_WAITING = 1,
  CALL_SESS_REQUESTING = 2,
  CALL_SESS_ACKED = 3,
  CALL_SESS_STOPPING = 4,
  CALL_SESS_ABANDONED = 5,
  CALL_SESS_ACTIVE = 6,
  CALL_SESS_SUSPENDING = 7,
  CALL_SESS_SUSPENDED = 8,
  CALL_SESS_RELEASING = 9,
  CALL_SESS_ENDED = 10,
  CALL_SESS_FAILED = 11,
};

// Lines logged with (state, handle) by a handler meeting an unexpected state.
enum : uint32_t {
  CALL_LOG_SESS_START = 1579,       // start the head
  CALL_LOG_SESS_GRANT = 1633,       // grant dispatch
  CALL_LOG_SESS_ACK = 1707,         // acknowledgement at 0x0C10
  CALL_LOG_SESS_RELEASED = 1935,    // released
  CALL_LOG_SESS_SUSPENDED = 2057,   // suspension done
  CALL_LOG_SESS_END = 2118,         // 0x0C12/0x0C18 for a session not requesting
  CALL_LOG_SESS_NO_RELEASE = 1481,  // 0x0C19 without a trunked selection session
  CALL_LOG_SESS_NO_SUSPEND = 1440,  // 0x0C1A without a trunked selection session
  CALL_LOG_SESS_EMPTY_RESELECT = 1441,  // a reselection with an empty table (channel, 0)
};

// The CP message ids and sizes.
enum : uint16_t {
  CALL_CP_CHANNEL_REQUEST = MSG_ID_CHANNEL_SELECT,
  CALL_CP_NO_CHANNEL = MSG_ID_CHANNEL_DESELECT,
  CALL_CP_ENTRY_FLAGGED = MSG_ID_ENTRY_SELECT,
  CALL_CP_ENTRY_UNFLAGGED = MSG_ID_ENTRY_SELECT_HELD,
  CALL_CP_RELEASE_DONE = MSG_ID_SCAN_STOP,
  CALL_CP_SUSPEND_UNUSABLE = MSG_ID_SCAN_SUSPEND,
  CALL_CP_REREQUEST_UNUSABLE = MSG_ID_SCAN_RESUME,
  CALL_CP_SELECTION_UNUSABLE = MSG_ID_SCAN_CALL_HOLD_RELEASED,
  CALL_CP_CALL_START = MSG_ID_OVERRIDE_QUERY,
};
constexpr uint32_t CALL_SUPERVISION_MS = 5000;

// Encoders (out holds the whole message; the head is filled too).
void call_EncodeChannelRequest(uint8_t out[12], uint16_t entry, uint32_t reqPort, uint8_t heldFlag);
void call_EncodeEntrySelection(uint8_t out[12], uint16_t id, uint16_t listChannel, uint16_t member);
void call_EncodeCallStart(uint8_t out[20], uint32_t node, uint32_t port, uint16_t address, uint8_t resumed);

// Entry points of the manager and the selection.
void call_StartHeadSession();
void call_SessionRequestChannel(uint32_t h);
void call_OnChannelChangeDone();
void call_OnChannelSelected(uint16_t list, uint16_t channel, uint16_t address);
void call_OnChannelGranted();
void call_SessionActivate(uint32_t h);
void call_PreemptBelow(uint32_t h);
void call_SessionSuspend(uint32_t h);
void call_OnSuspendDone(uint32_t h);
void call_SessionEnd(uint32_t h, uint32_t reason);
void call_OnRegistrationOutcome(uint32_t outcome, uint32_t value);
void call_SessionStop(uint32_t h);
void call_SessionRelease(uint32_t h);
void call_OnSessionReleased(uint32_t h);
void call_SessionEnded(uint32_t h);
void call_SelectTrunkedEntry(uint16_t channel, uint16_t member);
void call_RetryBaseSession();
// The held address was granted: a requested mode-2 session waiting for a
// reselection in state 2 is dispatched; otherwise nothing.
void call_OnAddressGranted(uint16_t address);
// The function every activation calls (null: none).
void call_SetActivationHook(void (*hook)());

using CallReselectDoneFn = void (*)(uint32_t result);
// Reselection: answers 0 done (same channel), 1 done (another channel),
// 2 the result comes later through the callback, 3 refused.
uint32_t call_ReselectChannel(uint16_t channel, CallReselectDoneFn done, uint8_t acceptUnusable);
uint32_t call_ReselectDone(uint32_t result, uint16_t channel);
// The public form (0xFFFF, accept unusable); the callback gets the result.
using CallReselectResultFn = void (*)(uint32_t refused);
uint32_t call_RequestReselect(CallReselectResultFn result);
constexpr uint32_t CALL_RESELECT_DONE = 0;   // call_RequestReselect: re-applied at once
constexpr uint32_t CALL_RESELECT_LATER = 2;  // call_RequestReselect: the result comes later
constexpr uint32_t CALL_RESELECT_REFUSED = 3;
// The selection became unusable; the argument is the caller's word, unused.
void call_NotifySelectionUnusable(uint32_t code);

// The call sessions' call-start step (granted: resumed 0; resumed: 1) and
// the position-triggered requests' entry (granted's step sending 0x184B
// with flag 1).
void call_SessionCallStart(uint32_t h, uint32_t node, uint32_t port, uint8_t resumed);
void call_PositionCallStart(uint32_t h, uint32_t node, uint32_t port);

// PERS messages from the CP task.
void call_OnEvent0C10();
void call_OnEvent0C12(TaskMessage* m);
void call_OnEvent0C18(uint16_t unused, uint32_t reason);
void call_OnEvent0C19(uint16_t unused);
void call_OnEvent0C1A();
void call_OnEvent0C1B(uint16_t unused);

// The machine's own state back to power-up (the call manager's start).
void call_SessionMachineReset();

// Test support: the machine's own state back to power-up (the pending
// reselection, network change, supervision, hook, flags), its own entries
// and its own posts to the CP task.
void call_SessionMachineTestReset();
// The machine's two ways to the CP task, as it reaches them: at start-up the
// task's own post (call_SessionCpPostsOwn: a copy of the caller's message, an
// event with value 0); a test of the machine's users that plays the CP task
// puts its own table here (null, or the machine's reset: the own again); the
// table in place before is returned.
struct CallCpPosts {
  void (*copy)(const TaskMessage* m);  // the message stays the caller's
  void (*event)(uint16_t id);
};
const CallCpPosts* call_SessionCpPostsOwn();
const CallCpPosts* call_SessionCpPostsTestSet(const CallCpPosts* posts);
// The six entries the machine's users call, as they reach them: at start-up
// the machine's own (call_SessionEntriesOwn); a test of the users that plays
// the machine itself puts its own table here (null, or the machine's reset:
// the machine's own again); the table in place before is returned.
struct CallSessionEntries {
  void (*startHead)();                  // call_StartHeadSession
  void (*preemptBelow)(uint32_t h);     // call_PreemptBelow
  void (*stop)(uint32_t h);             // call_SessionStop
  uint32_t (*reselectChannel)(uint16_t channel, CallReselectDoneFn done, uint8_t acceptUnusable);
  uint32_t (*requestReselect)(CallReselectResultFn result);
  void (*notifyUnusable)(uint32_t code);  // call_NotifySelectionUnusable
};
const CallSessionEntries* call_SessionEntriesOwn();
const CallSessionEntries* call_SessionEntriesTestSet(const CallSessionEntries* entries);
