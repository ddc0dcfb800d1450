// Network tracking and the exclusive level machine.
//
// Network tracking follows the network record (codeplug table 0x115) of the
// selected zone-channel entry: the call request manager invalidates it when a
// selection starts and applies it when the selection has been applied; the
// other services read it through call_GetTrackedNetwork.
//
// The exclusive level machine combines service 10 (on/off), service 9
// (on/off) and the network's variant bit 0x1150B into six states, and each
// state into a level 0-3:
//   state  service 10  service 9  variant  level
//   0      on          on         clear    0
//   1      on          on         set      2 when 0x1150C is set, else 1
//   2      off         on         clear    2 when 0x1150F is set, else 1
//   3      on          off        clear    3
//   4      off         on         set      2 when 0x1150C or 0x1150F is set, else 1
//   5      on          off        set      3
// Events: 0 toggle service 10, 1 service 10 off, 2 service 10 on, 3 toggle
// service 9, 4 service 9 off, 5 service 9 on, 6 variant set, 7 variant clear.
// A level change goes to the CP task as the exclusive-mode request (the
// squelch override) and to the PERS task as 0x2C3B; a state change (or a
// forced one) reports categories 9 and 10 as status events and sends the
// event 0x1400 when the level is 0.
//
// While service 10 is off an interval timer (network 0x11532 seconds; 0 =
// none) switches it back on. It pauses while the path owner reports busy, a
// call is pending or a request slot is active; network 0x11510 says whether
// it resumes with the time left (0) or the full interval (1). Its expiry is
// posted to the PERS task with the timer's start count, so an expiry queued
// before a stop, restart or delete is dropped.
//
// Messages sent (offsets from the message start, big-endian):
//   0x2C3B  16  PERS copy: byte 8 = 4, byte 9 = 2, u32 12 the level
//   0x141D  12  PERS copy: u32 8 the value the tracking's caller gave
//   0x1400  event message to the PERS task, value 0 (level became 0)
// Example: level 2 gives 00 10 2C 3B | kind | 04 02 00 00 | 00 00 00 02.
//
// PERS task only (the path owner's call-back and the timer's expiry post
// themselves there).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint16_t CALL_MSG_EXCLUSIVE_LEVEL = MSG_ID_EXCLUSIVE_LEVEL;  // layout: messages/pers.h
constexpr uint16_t CALL_MSG_LEVEL_ZERO = 0x1400;
constexpr uint16_t CALL_MSG_NETWORK_CHANGED = MSG_ID_NETWORK_CHANGED;
constexpr uint32_t CALL_EXCLUSIVE_STATES = 6;
constexpr uint32_t CALL_EXCLUSIVE_EVENTS = 8;
constexpr uint32_t CALL_INDICATOR_EXCLUSIVE = 43;  // indicator event of the first-selection set-up

enum : uint32_t {
  CALL_LOG_NETWORK_CHANGED_SHORT = 8206,  // 0x141D without its value word (size, 0): dropped
};

// ---- Network tracking -------------------------------------------------------
void call_NetworkTrackingReset();
void call_NetworkTrackingInvalidate();
// The selection of zone-channel entry `entry` has been applied; value goes
// into the 0x141D a later change of network sends.
void call_NetworkTrackingApply(uint16_t entry, uint32_t value);
// True when a network is tracked; *network gets it, or 0 when none.
bool call_GetTrackedNetwork(uint16_t* network);
// 0x141D: the network changed (u32 8 == 1: the forced re-initialisation).
void call_OnRequest141D(TaskMessage* m);

// ---- Exclusive level machine --------------------------------------------------
// Raises an event; flag forces the status reports, notify selects qualifier
// 2 in the category-10 reports. An event above 7 stops the radio.
void call_ReportJobRequest(uint32_t event, uint32_t flag, uint32_t notify);
void call_ExclusiveEvent0();
void call_ExclusiveEvent1(uint32_t flag);
// Event 2, then both holds are cleared.
void call_ExclusiveEvent2(uint32_t flag, uint32_t notify);
void call_ExclusiveEvent3();
void call_ExclusiveEvent4();
void call_ExclusiveEvent5(uint32_t flag);
void call_ExclusiveEvent7();
// Event 6 when the level network's variant bit is set, else event 7.
void call_ExclusiveVariantEvent();
// The session hold table holds service 10 off / releases it.
void call_ExclusiveHoldSessions();
void call_ExclusiveReleaseSessions();
// 0x1401: service 10 held off by request.
void call_OnRequest1401();
// Clears the request hold; unless the sessions hold, event 5 then event 2.
void call_ExclusiveReleaseAll(uint32_t notify);
// 0 in states 2 and 4; otherwise holds by request, raises event 1 and answers 1.
uint32_t call_ExclusiveHoldUnlessOff();

uint32_t call_ExclusiveLevelGet();
uint32_t call_ReportJobActive();        // level != 0
uint32_t call_ExclusiveService9Off();   // states 3 and 5
bool call_ExclusivePathBusy();          // the path owner reported busy
uint32_t call_ExclusiveHoldRequest();   // the 0x1401 hold stands

void call_ExclusiveIntervalPause();
void call_ExclusiveIntervalResume();    // unless the path is busy
void call_ExclusiveService9OnRestart();  // event 5, then the interval restarted when the path is free

// PERS start: clears the machine and registers the path owner.
void call_ExclusiveStart();
// 0x282F: sends 0x2C3B with the current level.
void call_OnMsg282F();

// For tests.
struct ExclusiveLevelView {
  uint32_t state;
  uint32_t level;
  uint32_t lastEvent;
  uint8_t initialised;
  uint8_t holdSessions;
  uint8_t holdRequest;
  uint32_t pathState;
  uint16_t intervalMode;
  uint32_t intervalSec;
  uint32_t remainingMs;
  bool timerExists;
  bool timerRunning;
  uint32_t startCount;     // bumped by every start, stop and delete of the interval timer
  uint32_t staleExpiries;
};
ExclusiveLevelView call_ExclusiveLevelView();
// Puts the machine in a state with its level and the level network's interval
// settings, without reports or messages; the interval timer is deleted, then
// restarted when interval is set.
void call_ExclusiveTestSetState(uint32_t state, bool interval);
// The path owner's report as it arrives on the PERS task (1 busy, else free).
void call_ExclusivePathStateTest(uint32_t value);
// Clears the machine and the tracking (the timer is dropped, not deleted: the
// test machine may have restarted).
void call_ExclusiveTestReset();
void call_NetworkTrackingTestSet(bool valid, uint16_t network);
