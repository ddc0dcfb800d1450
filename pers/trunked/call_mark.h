// The trunked call mark and its hang timer, PERS side.
//
// While a trunked individual or interconnect call is up, the radio marks it
// in the shared radio state (the CP task keeps the mark, trk_PostCallMark)
// and reports it with status event category 27: code 0 when set, 1 when
// cleared. After the call the mark is held for the network's hang time
// (trk_GetCallMarkHangMs, 0 none) before it is cleared. The set steps report
// only while the call-report byte of the PERS snapshot of the shared radio
// state is set; the clear always reports.
//
// markSet is 1 from a connected call until the reset (the unit call's and
// the interconnect's idle entry) or the detach. A reset with no hang time
// and the mark set clears at once, so a call on a network without hang time
// leaves no mark behind.
//
// PERS task only. The hang expiry is posted with its start count: one taken
// after the timer was restarted or stopped is dropped.
#pragma once

#include <cstdint>

constexpr uint32_t CALL_MARK_CATEGORY = 27;
constexpr uint32_t CALL_MARK_SUBTYPE = 3;  // the tracked network's raw subtype that carries the mark

// The row's connected step: on a tracked network of raw subtype 3, the call
// tone set-up while the radio is in trunked scope but unregistered, the mark
// set for an outgoing call; then markSet := 1.
void pers_CallMarkConnected(uint32_t outgoing);
void pers_CallMarkHold(uint32_t set);
void pers_CallMarkHangStart();
void pers_CallMarkClear();
void pers_CallMarkReset();
void pers_CallMarkDetach();

// Tests.
struct CallMarkView {
  uint8_t mark_set;
  bool timer_exists;
  bool timer_running;
  uint32_t stale_expiries;
};
CallMarkView pers_CallMarkTestView();
void pers_CallMarkTestReset();
