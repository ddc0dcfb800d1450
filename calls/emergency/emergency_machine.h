// The emergency procedure: at most one runs at a time. It is started and
// cancelled by emergency intents (0x1C88) and remote commands (0x2822), and
// driven by EmergencyMachine (17 states x 15 events), whose states start the
// channel step, the alarm step, the transmit cycles and the exit sequence.
// EmergencyTeardown (4 x 4) stops the channel, alarm and cycle steps one
// after the other and then reports back with PERS 0x1415 (event 2).
//
// The module owns the one EmergencyRecord that every step reads and writes,
// the request entry, both machines, the queries other services make and the
// status message 0x1C89 to the requester.
//
// Messages (PERS task; fields big-endian, counted from the message start;
// bytes 8..11 of an addressed message are the MessageAddress):
//   0x1413  8 bytes, head only: a start (EmergencyMachine event 0)
//   0x1415  12 bytes, event value 0 at 8: the teardown finished (event 2)
//   0x141B  16 bytes: u32 wait bits at 8, byte 12 set (1) or clear (0)
//   0x1C89  28 bytes, EmergencyStatus, to the requester:
//     OFFSET SIZE FIELD
//     0      2    28
//     2      2    0x1C89
//     4      4    0
//     8      1    requester node       9   1  requester port
//     10     1    own node             11  1  own port
//     12     4    status code
//     16     2    16
//     18     1    value
//     20     4    word
//     24     1    0                    25  1  0
//     26     1    extra
//   Example: code 0, value 0, extra 0, word 4 from requester (1, 0) on node 1
//   port 0:
//     00 1C 1C 89 00 00 00 00 | 01 00 01 00 | 00 00 00 00 | 00 10 00 00 |
//     00 00 00 04 | 00 00 00 00
//   It is sent only while flag 0x0800 (notify) is set.
//
// The machines follow core/state_machine.h: "-" ignored, "x" logged with the
// state (-1 before the start) and the event, "F" a fatal stop with the state
// and the last-event word (16 and 5 between dispatches). Entry handlers raise
// their follow-up events directly, so one dispatch may nest others.
//
// PERS task only; timers and other tasks reach the procedure by posting PERS
// messages or deferred calls.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

struct EmergencyRecord {
  uint32_t requesterNode;  // 0 when idle
  uint32_t requesterPort;  // 0 when idle; remote commands cancel only port 4's
  uint16_t reportChannel;  // 0xFFFF once the exit sequence closed the activity
  uint16_t profileIndex;   // record of table 0x135, the emergency profile
  uint32_t kind;           // 0 or 1 while running, 2 idle
  uint16_t flags;          // EMERGENCY_FLAG_*
  uint16_t revertChannel;  // a held channel to return to; 0xFFFF none
  uint16_t revertAddress;  // the address held with it
  uint32_t exitAction;     // 0..4, profile field 0x13520
  uint32_t endCode;        // 4 normally, 3 after a held selection, 1 second start, 0 cancel
  uint8_t profileFlag;     // profile field 0x13503
  uint32_t waitMask;       // EMERGENCY_WAIT_*; state 1 is left only when 0
};

enum : uint16_t {
  EMERGENCY_FLAG_ACKED = 0x0080,          // alarm acknowledged
  EMERGENCY_FLAG_ACK_EXPECTED = 0x0100,   // alarm acknowledgement expected
  EMERGENCY_FLAG_PROFILE_1351C = 0x0200,  // profile field 0x1351C
  EMERGENCY_FLAG_REVERT_HELD = 0x0400,    // a revert channel is held
  EMERGENCY_FLAG_NOTIFY = 0x0800,         // send EmergencyStatus to the requester
  EMERGENCY_FLAG_PROFILE_CALL = 0x1000,   // profile 0x13517 (kind 1) / 0x13512 (kind 0)
  EMERGENCY_FLAG_REPLACED = 0x2000,       // replaced while running
  EMERGENCY_FLAG_CONTINUE = 0x4000,       // continue after the call phase
  EMERGENCY_FLAG_MODE15 = 0x8000,         // send CP mode 15 on
  EMERGENCY_FLAG_KEPT = 0x0800 | 0x007F,  // what a reset keeps
};

constexpr uint32_t EMERGENCY_WAIT_ACTIVITY = 1;  // the channel activity is pre-empted

// A kind-1 procedure whose channel step failed starts over this long after
// (state 4; an expiry that finds another state is dropped).
constexpr uint32_t EMERGENCY_RESTART_WAIT_MS = 1000;
// A call phase with nothing to send on, in a procedure that continues after
// it (flag 0x4000), ends this long after its start (state 12; a result, a
// cancel or a new start before then drops the expiry): the next cycle round
// may end at once and come back here.
constexpr uint32_t EMERGENCY_CALL_PHASE_WAIT_MS = 1000;

enum : uint32_t {
  EMERGENCY_KIND_0 = 0,
  EMERGENCY_KIND_1 = 1,
  EMERGENCY_KIND_CANCEL = 2,  // as a request; as the record's kind: idle
};

constexpr uint32_t EMERGENCY_STATES = 17;
constexpr uint32_t EMERGENCY_EVENTS = 15;
constexpr uint32_t EMERGENCY_TD_STATES = 4;
constexpr uint32_t EMERGENCY_TD_EVENTS = 4;

// EmergencyMachine events.
enum : uint32_t {
  EMERGENCY_EV_START = 0,           // 0x1413; state 4 with kind 1
  EMERGENCY_EV_WAIT_EMPTY = 1,      // state 1 entry, or the wait mask emptied
  EMERGENCY_EV_TEARDOWN_DONE = 2,   // 0x1415
  EMERGENCY_EV_CHANNEL_READY = 3,   // 0x1414
  EMERGENCY_EV_CHANNEL_FAILED = 4,  // the channel step failed
  EMERGENCY_EV_FINISHED = 5,        // state 4 done; the exit sequence ended
  EMERGENCY_EV_NEXT_CYCLE = 6,      // state 13 and 16 entries
  EMERGENCY_EV_MSG_RESULT_1 = 7,    // the emergency-kind message request reported 1
  EMERGENCY_EV_ALARM_DONE = 8,      // the alarm step finished
  EMERGENCY_EV_MSG_RESULT_0 = 9,    // the emergency-kind message request reported 0
  EMERGENCY_EV_CYCLES_DONE = 10,    // the cycle step finished
  EMERGENCY_EV_CONTINUE = 11,       // state 7 and 11 entries
  EMERGENCY_EV_ABORT = 12,          // a request; states 4, 7, 11 and 13
};

// EmergencyTeardown events.
enum : uint32_t {
  EMERGENCY_TD_EV_START = 0,
  EMERGENCY_TD_EV_CHANNEL_STOPPED = 1,
  EMERGENCY_TD_EV_ALARM_STOPPED = 2,
  EMERGENCY_TD_EV_CYCLE_STOPPED = 3,
};

// The layouts: messages/pers.h, messages/uimmi_engine.h.
constexpr uint16_t EMERGENCY_MSG_START = MSG_ID_EMERGENCY_START;
constexpr uint16_t EMERGENCY_MSG_TEARDOWN_DONE = MSG_ID_EMERGENCY_TEARDOWN_DONE;
constexpr uint16_t EMERGENCY_MSG_WAIT_MASK = MSG_ID_EMERGENCY_WAIT_MASK;
constexpr uint16_t EMERGENCY_MSG_INTENT = 0x1C88;
constexpr uint16_t EMERGENCY_MSG_STATUS = MSG_ID_EMERGENCY_STATUS;
constexpr uint32_t EMERGENCY_STATUS_BYTES = EMERGENCY_STATUS_MSG_BYTES;

// Log line codes (log_Error aux words).
enum : uint32_t {
  EMERGENCY_LOG_INVALID = 2201,     // EmergencyMachine: an invalid event (state or -1, event)
  EMERGENCY_LOG_TD_INVALID = 2202,  // EmergencyTeardown: an invalid event (state or -1, event)
  EMERGENCY_LOG_COMMAND = 2203,     // an unknown remote command (command, network flag)
};

EmergencyRecord* call_EmergencyRecordGet();
// requester 0, revertChannel 0xFFFF, kind 2, endCode 4, exitAction 0; only
// flags 0x0800 and 0x007F kept; the wait mask cleared.
void call_EmergencyRecordReset();

// Enters EmergencyMachine state 0 (its entry runs), resets the record, the
// channel step, the alarm and cycle steps, starts the exit sequence in state
// 0 and EmergencyTeardown in state 0 (which posts one 0x1415, ignored).
void call_EmergencyStart();
// kind 0, 1 or 2 (cancel); class 16 in every request; notify 1 for intents.
// True when the request was taken.
bool call_EmergencyRequest(uint32_t kind, uint32_t node, uint32_t port, uint32_t klass, uint32_t notify);

// PERS rows.
void call_EmergencyOnIntent(TaskMessage* m);                  // 0x1C88
void call_OnMsg2822(uint32_t command, uint8_t node, uint8_t port);
void call_EmergencyWaitMask(TaskMessage* m);                  // 0x141B
void call_OnRequest1413();
void call_OnRequest1415();

// Raise one event of either machine (dropped before its start).
void call_EmergencyRaise(uint32_t event);
void call_EmergencyTeardownRaise(uint32_t event);
// The message request's emergency-kind request completed.
void call_EmergencyOnCallEvent();

// Queries.
bool call_EmergencyIsBusy();       // not started, or not in state 0
bool call_EmergencyInExit();       // state 15
uint32_t call_EmergencyKindGet();
bool call_EmergencyNetworkFlag();  // the tracked network has bit 0x11544
bool call_SessionBlocksScan();     // state 3, or the alarm step's recent request
bool call_EmergencyNotChannelWait();
// The machine's state; -1 before the start.
int32_t call_EmergencyState();
int32_t call_EmergencyTeardownState();

void call_EmergencySendStatus(uint32_t code, uint8_t value, uint8_t extra, uint32_t word);

// Sends a copy of m to the task (the steps' one way out), after the send
// notice: at start-up the module's own, which does nothing
// (call_EmergencySendNoticeOwn); a test that watches what the procedure and
// its channel step send puts its own in (null: the own again); the one in
// place before is returned. Both notices stay across the test reset.
void call_EmergencySend(uint32_t task, const TaskMessage* m);
using EmergencySendNoticeFn = void (*)(uint32_t task, const TaskMessage* m);
EmergencySendNoticeFn call_EmergencySendNoticeOwn();
EmergencySendNoticeFn call_EmergencySendNoticeTestSet(EmergencySendNoticeFn fn);
// The request notice: every request as call_EmergencyRequest receives it
// (own: nothing), set the same way.
using EmergencyRequestNoticeFn = void (*)(uint32_t kind, uint32_t node, uint32_t port, uint32_t notify);
EmergencyRequestNoticeFn call_EmergencyRequestNoticeOwn();
EmergencyRequestNoticeFn call_EmergencyRequestNoticeTestSet(EmergencyRequestNoticeFn fn);
// The machine's dispatches recorded in history (null: none kept).
struct SmHistory;
void call_EmergencySetHistory(SmHistory* history);
// Both machines not started, the record reset, the alarm step and the exit
// sequence fresh.
void call_EmergencyTestReset();
