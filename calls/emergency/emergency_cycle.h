// The emergency cycle step: the transmit and receive cycles that follow the
// alarm (EmergencyMachine state 9). Each cycle arms emergency mode, claims
// the audio hardware mode, posts a session command (0x1804, value 9) through
// a request slot and holds it for the active time, runs the optional
// requests of the message services (announce, message, commands), may send
// a location report, releases everything and waits for the pause. After the
// counted cycles a second phase may follow, limited by a total time. The
// slot job machine can take the step's request slot (yield) and give the
// radio back (resume). When the step ends it raises EmergencyMachine event
// 10 and EmergencyTeardown event 3.
//
// The emergency profile (table 0x135 at the record's profile) gives:
//   0x07 cycleMode (0 none, 2 counted, other: repeat), 0x08 maxCycles,
//   0x09 the pause and 0x0A the active time (s), 0x0B the message request,
//   0x0C the type-3/4 commands, 0x1B the announce command, 0x1D secondPhase
//   (on unless 1), 0x1E/0x1F the total time of the second phase (minutes).
// Global field 0x12207 is the audio hardware mode claimed (6 becomes 5
// without a Bluetooth headset); network option 0x11555 (with 0x11553) names
// the location options record whose bit 0x12D03 asks for a location report.
//
// States: 0 idle, 1 started (waiting for the call event), 2 armed (waiting
// for emergency mode, then for the command's answer), 3-6 announce steps, 7
// active, 8 location report, 9 final command, 10 cycle ended, 11/12 pause,
// 13 second phase starting, 14 second phase, 15 second phase yielded, 16
// released for a yield, 17 resumed and releasing, 18 stopping.
//
// Timers: the active (PERS 0x1418) and pause (PERS 0x1417) timers are
// message timers re-created at each start; the total timer is created on
// first use and posts its expiry with its start count, so an expiry posted
// before a stop or a restart is dropped.
//
// Message 0x1D1C (16 bytes, PERS, to the requester, when a cycle's command
// got its result in state 2): +8 requester node, +9 requester port, +10 own
// node, +11 own port, +12 u32 0 (big-endian).
//   Example, requester (7, 3) on node 1 port 0:
//     00 10 1D 1C 00 00 00 00 | 07 03 01 00 | 00 00 00 00
//
// The request slot is re-sent (CP 0x1806) only while it is still this
// step's (pers_RequestSlotIsActive with the step's own ops): a slot already
// answered, or taken by another service, is not ended twice; the step goes
// on as if the slot had reported done.
//
// PERS task only; the call-backs of other services run on it.
#pragma once

#include <cstdint>

#include "messages/pers.h"
#include "messages/uimmi_engine.h"

struct RequestSlotOps;

// The layouts: messages/pers.h, messages/uimmi_engine.h.
constexpr uint16_t EMERGENCY_MSG_PAUSE_EXPIRED = MSG_ID_EMERGENCY_PAUSE_EXPIRED;
constexpr uint16_t EMERGENCY_MSG_ACTIVE_EXPIRED = MSG_ID_EMERGENCY_ACTIVE_EXPIRED;
constexpr uint16_t EMERGENCY_MSG_CYCLE_RESULT = MSG_ID_EMERGENCY_CYCLE_RESULT;
constexpr uint32_t EMERGENCY_CYCLE_SESSION_VALUE = 9;  // the session command's request word
constexpr uint8_t EMERGENCY_CYCLE_NO_SLOT = 6;         // requestSlot when none is held
constexpr uint32_t EMERGENCY_PATH_EVENT_SECOND_PHASE = 8;

enum : uint32_t {
  EMERGENCY_LOG_CY_STATE = 2230,     // an operation in a state that does not expect it (state, cycleMode)
  EMERGENCY_LOG_CY_SUMMARY = 2231,   // no session summary at the start: no location or message (state, 0)
  EMERGENCY_LOG_CY_LATE = 2232,      // a report or command done after a cancel (state, 0 report / 1 command)
  EMERGENCY_LOG_CY_PROCEED = 2233,   // emergency mode's proceed outside state 2 (state, cycleMode)
};

// Fatal stops (info1, info2).
constexpr uint32_t EMERGENCY_FATAL_CY_REPORT = 0x2230;   // the location report's end in a state other than 8 (state)
constexpr uint32_t EMERGENCY_FATAL_CY_COMMAND = 0x2231;  // a command done in a state that waits for none (state)

void call_EmergencyCycleStart();
void call_EmergencyCycleStop();
// All variables 0, requestSlot 6, no hook kept (the timers are left as
// they are: the start re-creates them).
void call_EmergencyCycleReset();
// The emergency-kind message request completed while EmergencyMachine is in
// state 9.
void call_EmergencyCycleCallEvent();

// Emergency mode's answers: the radio may proceed (acts in state 2 only), or
// may not (a request result 0 for the step's request slot).
void call_SessionProceed();
void call_SessionAbort();

// The slot job machine: keep != 0 means it keeps the step's request slot.
void call_EmergencyCycleYield(uint32_t keep);
void call_EmergencyCycleResume();
// The slot the step holds: 6 with *out 0 when it holds none; else the slot,
// with *out 1 unless the step is in state 2.
uint8_t call_EmergencyCycleHeldSlot(uint8_t* out);

// The message services: a message request ended (true when it was the
// step's), a posted command ended.
bool call_EmergencyCycleMessageDone(uint8_t id);
void call_EmergencyCycleCommandDone();
// Run on every proceed, just before the session command is posted (null: none).
using EmergencyCycleHook = void (*)();
void call_EmergencyCycleSetHook(EmergencyCycleHook fn);

// PERS rows: the pause and active timers' messages.
void call_OnRequest1417();
void call_OnRequest1418();

// Test support.
struct EmergencyCycleView {
  uint32_t state;
  uint32_t cycles;
  uint32_t cycleMode;
  uint32_t maxCycles;
  uint32_t audioMode;
  uint32_t totalMs;
  uint8_t requestSlot;
  uint8_t requestId;
  uint8_t holding;
  uint8_t late;
  uint8_t yielded;
  uint8_t wantLocation;
  uint8_t wantMessage;
  uint32_t hwMode;          // the hardware mode code of the last proceed
  bool activeRunning;
  bool pauseRunning;
  bool totalRunning;
  uint32_t staleTotals;     // total expiries dropped as stale
};
EmergencyCycleView call_EmergencyCycleTestView();
// The step's request slot call-backs, as the request gate calls them.
const RequestSlotOps* call_EmergencyCycleSlotOps();
// The entry notice: each entry from emergency mode ("call_SessionProceed",
// "call_SessionAbort") as it arrives. At start-up the module's own, which
// does nothing; a test that watches the entries puts its own in (null: the
// own again; it stays across the test reset); the one before is returned.
using EmergencyCycleEntryNoticeFn = void (*)(const char* entry);
EmergencyCycleEntryNoticeFn call_EmergencyCycleEntryNoticeOwn();
EmergencyCycleEntryNoticeFn call_EmergencyCycleEntryNoticeTestSet(EmergencyCycleEntryNoticeFn fn);
// Posts the total timer's expiry now, with its current start count.
void call_EmergencyCycleTotalExpireNow();
// Reset, the timers forgotten (run before the timer service is reset).
void call_EmergencyCycleTestReset();
