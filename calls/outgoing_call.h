// The outgoing call set-up session: carries one outgoing request at a time
// for the data path's two transfers. It opens a session slot for the
// request, shows the call to the user with a 0x1C13 call/message frame,
// follows the slot's reports, repeats the frame after a random delay, bounds
// a connected call with the network's hold time, and reports the outcome as
// one of three transfer events (done, failed, failed with a reason code)
// posted to the PERS task for the data path's coordinator.
//
// States: 0 idle, 1 starting, 2 failed, 3 set-up sent, 4 connected, 5 ended
// by the slot, 6 waiting to repeat, 7 cancelling, 8 stopped.
//
// Slot reports and timer expiries arrive posted, so one can come after the
// state it was meant for has gone (a connected report already queued when a
// cancel moved to 7, a hold expiry queued before a failure ended the call).
// Both timers carry a start counter: an expiry posted before a later start,
// stop or delete is dropped and counted. A slot report in a state that does
// not take it is logged and dropped.
//
// The frame (CallMessageFrame, calls/indications.h) is built only for
// request kinds other than 1 and 12:
//   head: 4 state word 4, 8 sub-class 1, 12 option flags 8, 16 frame kind,
//         24 presentation code 0, 28 presentation flags, 32 slot word 0,
//         36 the indication claim's 0, 38 priority 0
//   block 2 at 176: channel identifier of the controller's channel
//   616 service type
// On a network of sub-type 1 the called party goes to block 1 (name at 0,
// number at 52), the network's code name (0x11D03 of its sub-index, 15
// characters) to block 0's identifier, and block 2 takes copies of block 0's
// name (88) and identifier (140); service type 1. Frame kind 1 (3 for kind
// 5); a number with a 'G' makes it 4 (18 for kind 5) with presentation
// flags 32. Example, kind 5 on sub-type 1 with number "12G": frame kind 18
// (00 00 00 12 at 16), presentation flags 32 (00 20 at 28).
//
// Ownership: the start copies the request record; its text stays the
// caller's and must live until the session ends. The operation table is
// the caller's constant.
//
// PERS task.
#pragma once

#include <cstdint>

#include "calls/session_slots.h"

// The caller's operation table: before the frame, progress, cancel, end.
// Any entry may be null.
struct OutgoingCallOps {
  void (*beforeFrame)();
  void (*progress)();
  void (*cancel)();
  void (*end)();
};

enum : uint32_t {
  OUTGOING_IDLE = 0,
  OUTGOING_STARTING = 1,
  OUTGOING_FAILED = 2,
  OUTGOING_SETUP_SENT = 3,
  OUTGOING_CONNECTED = 4,
  OUTGOING_ENDED = 5,
  OUTGOING_REPEAT_WAIT = 6,
  OUTGOING_CANCELLING = 7,
  OUTGOING_STOPPED = 8,
};

constexpr uint32_t OUTGOING_REPEAT_SPAN_MS = 5000;  // the repeat delay is drawn below this
constexpr uint32_t OUTGOING_REPEAT_MIN_MS = 500;    // and raised to this when smaller

enum : uint32_t {
  OUTGOING_LOG_CLAIM = 530,      // the indication slot could not be claimed (0, 0)
  OUTGOING_LOG_REPORT = 6330,    // a slot report in a state that does not take it (report, state)
  OUTGOING_LOG_EXPIRY = 6331,    // a timer expiry in a state that has none (timer, state)
};

// Presentation class of a request kind: 7, 10 (kind 1), 9 (kind 5) or 16.
uint32_t call_OutgoingPresentationClass(uint32_t kind);
// Reason of a failure result word (the exact word; 13 for any other).
uint32_t call_OutgoingFailureReason(uint32_t result);

// False unless idle; keeps the value (non-zero: no hold timer), the request
// and the table, builds and sends the frame.
bool call_OutgoingCallStart(const SessionSlotParams* request, uint32_t value, const OutgoingCallOps* ops);
// False when idle; set-up sent: cancelling, the caller's cancel and CP
// message 0x1806 for the slot; starting, connected, waiting: stop.
bool call_OutgoingCallCancel();
bool call_OutgoingCallActive();
// The path service's network change completed: a connected call repeats its
// frame at once; in any other state nothing.
void call_OutgoingCallRepeatNow();
// An alert slot backs the set-up off: only while connected (4), the repeat
// report with the flag (0: the repeat timer of 500..4999 ms; else the frame
// is built and sent again now).
void call_MsgServiceBackoff(uint32_t arg);
void call_OutgoingCallInit();

// Test support.
uint32_t call_OutgoingCallState();
uint32_t call_OutgoingCallStaleExpiries();
// Forgets everything, the timers of an earlier boot included.
void call_OutgoingCallTestReset();
// The random source of the repeat delay (n -> 0..n-1); null restores
// sys_Random.
void call_OutgoingCallRandomSource(uint32_t (*fn)(uint32_t n));
// The delivery of each transfer event to the data path, as the call reaches
// it: at start-up the own (call_OutgoingCallEventsOwn:
// msg_DataPathTransferEvent); a test that watches the events puts its own
// here (null: the own again); the one in place before is returned.
using OutgoingCallEventFn = void (*)(uint32_t event, uint32_t code);
OutgoingCallEventFn call_OutgoingCallEventsOwn();
OutgoingCallEventFn call_OutgoingCallEventsTestSet(OutgoingCallEventFn deliver);
