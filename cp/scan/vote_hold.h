// The vote hold: while a vote scan session runs, the radio stays on the voted
// member as long as there is traffic plus a hang time after it, may be held
// there by the user, and dwells no longer than the list's dwell limit. This
// record and its two timers decide when the voted channel machine is told to
// go on: they post its events 24 (hold requested), 25 (hang over, continue)
// and 28 (dwell over, move on) into the vote event queue (machine 2).
//
// The record is made (or reused) by cp_VoteHoldCreate at every session start
// and freed by cp_VoteHoldFree. Every operation does nothing without it, and
// its flags then read as 0: a hold request after a refused start (which has
// freed the record) changes nothing.
//
// Timers: the hang timer posts CP message 0x1017, the dwell timer 0x101b
// (8-byte messages); the CP task hands them to cp_VoteHangExpired and
// cp_VoteDwellExpired while a vote session exists.
//
// CP task only; the timers' expiries only post messages.
#pragma once

#include <cstdint>

enum : uint16_t {
  CP_MSG_VOTE_HANG = 0x1017,
  CP_MSG_VOTE_DWELL = 0x101b,
};

constexpr uint32_t VOTE_HANG_MIN_MS = 500;
// The voted channel machine's events posted here.
enum : uint32_t {
  VOTE_EV_HOLD = 24,
  VOTE_EV_CONTINUE = 25,
  VOTE_EV_MOVE_ON = 28,
};

void cp_VoteHoldCreate();
void cp_VoteHoldFree();

void cp_VoteHangStop();
void cp_VoteHoldRequest();
uint32_t cp_VoteHoldPendingGet();
void cp_VoteCallLanding();
void cp_VoteCallLandingClear();
void cp_VoteDwellStart();
void cp_VoteDwellOver();
void cp_VoteUserHoldOn();   // CP message 0x1820 with a vote session
void cp_VoteUserHoldOff();  // CP message 0x1821 with a vote session
uint32_t cp_VoteCallBusyGet();
bool cp_VoteHoldIdleCheck();
bool cp_VoteHangAllowed();
bool cp_VoteHangStart();
void cp_VoteHangResume();
void cp_VoteHangExpired();              // CP message 0x1017 with a vote session
void cp_VotePathState(uint32_t state);  // the path arbiter's state with a vote session
void cp_VoteHoldEnd();
void cp_VoteChannelIdle();
void cp_VoteCallRelease(bool hold_release);
bool cp_VoteDwellCheck();
void cp_VoteDwellCheckOrHang();
void cp_VoteDwellExpired();  // CP message 0x101b

// For tests: the record (all zero without one), the timers, a fresh start
// (the timers went with the test's kernel).
struct VoteHoldView {
  uint8_t exists;
  uint8_t resume_rule, move_on_rule;
  uint16_t dwell_limit_s, hang_ms, call_hang_ms;
  uint8_t hold_pending, call_busy, call_landing, user_hold, dwell_armed, hang_expired, deferred_hold;
  uint8_t hang_running, dwell_running;
};
VoteHoldView cp_VoteHoldView();
void cp_VoteHoldTestReset();
