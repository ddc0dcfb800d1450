// The emergency exit sequence: EmergencyMachine starts it in its state 15.
// EmergencyExitSequence (7 states x 7 events) goes through its states one
// step each: the CP hardware modes off, the emergency call request ended,
// the request slots free, the profile's exit action, the call activity
// closed, the end reported to the requester, and a wait for the cancel
// intent that its own end timer sends after 1000 ms; then an indication and
// EmergencyMachine event 5.
//
// States and their entries:
//   0 idle: flags A and B cleared, the end timer deleted
//   1 CP 0x182E (15, 0) then (11, 0); mode 11 cleared as the call request
//     manager's mode; event 1 now unless the emergency-kind message request
//     has something to advance (its call event raises it later)
//   2 event 2 now unless a request slot is active (the last release raises
//     it); flag D and conditions 2 and 4 of the alert service cleared
//   3 the exit action (below); event 3 when it completes
//   4 the current call activity closed with reason 19 (reportChannel :=
//     0xFFFF when it closed); event 4
//   5 EmergencyStatus code 2 (word endCode; endCode 4 without flag 0x0080
//     gives 2); endCode := 4; emergency mode stopped; end timer 1000 ms
//   6 the end timer's steps 2 and 3 when they have not run (a cancel came
//     first); indication {1, 5, 0}; event 6; EmergencyMachine event 5
//
// Exit action (the record's exitAction -> the call features' trunked
// request flags; both 0: event 3 at once):
//   0 (0, 0)  1 (1, 0)  2 (0, A)  3 (0, 1)  4 (B, A)  other (0, 0)
//
// End timer expiry (posted to the PERS task with its start count, so one
// from before a cancel or a new start is dropped): 1 EmergencyIntent action
// 2 to the PERS task (its dispatch raises event 5 here), 2 CP 0x1802 {0}
// (emergency off), 3 the emergency input told the emergency ended.
//
// Messages sent (fields big-endian):
//   0x182E  16, CP: u32 mode at 8, u32 on (0) at 12
//   0x1C88  16, PERS: 8 own node, 9 port 0, 10 own node, 11 port 0, u32
//           action 2 at 12
//   0x1802  12, CP: byte 8 = 0
//
// "-" cells ignore, "x" cells log (state, event); no cell is fatal. An event
// or a state outside 0-6 stops the radio. Last-event word 8 between
// dispatches.
//
// PERS task.
#pragma once

#include <cstdint>

constexpr uint32_t EMERGENCY_EXIT_STATES = 7;
constexpr uint32_t EMERGENCY_EXIT_EVENTS = 7;
constexpr uint32_t EMERGENCY_EXIT_END_MS = 1000;
constexpr uint32_t EMERGENCY_CLOSE_REASON_EXIT = 19;

enum : uint32_t {
  EMERGENCY_EXIT_EV_START = 0,         // EmergencyMachine state 15
  EMERGENCY_EXIT_EV_CALL_DONE = 1,     // state 1 entry; the call event in state 15
  EMERGENCY_EXIT_EV_SLOTS_FREE = 2,    // state 2 entry; the last request slot released
  EMERGENCY_EXIT_EV_ACTION_DONE = 3,   // state 3 entry; the exit action completed
  EMERGENCY_EXIT_EV_CLOSED = 4,        // state 4 entry
  EMERGENCY_EXIT_EV_CANCEL = 5,        // every EmergencyIntent with action 2
  EMERGENCY_EXIT_EV_DONE = 6,          // state 6 entry
};

enum : uint32_t {
  EMERGENCY_LOG_EXIT_INVALID = 2230,  // an invalid event (state or -1, event)
};

// Enters state 0 and runs its entry (call_EmergencyStart).
void call_EmergencyExitStart();
// The exit event entry: one event of the sequence (dropped before its start).
void call_EmergencyExitEvent(uint32_t event);
// An EmergencyIntent with action 2: event 5.
void call_OnMsg1C88();
// Flag A: the cycle step's session command was accepted, or it resumed.
void call_EmergencyExitFlagA();
// Flag B: the alarm step had a trunking result other than 2.
void call_EmergencyExitFlagB();

// Test views.
struct EmergencyExitView {
  int32_t state;  // -1 before the start
  bool flagA;
  bool flagB;
  bool endTimerRunning;
  bool endPending;  // the end timer's steps have not run yet
  uint32_t staleExpiries;
};
EmergencyExitView call_EmergencyExitTestView();
// Runs the end timer's expiry now, as the timer posts it.
void call_EmergencyExitTestExpireNow();
// Not started; forgets the timer without deleting it (its heap belongs to
// an earlier boot of the test machine); counts stay bumped.
void call_EmergencyExitTestReset();
