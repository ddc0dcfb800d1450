// Channel sample requests: scanning and the network scan look briefly at
// another channel while the radio keeps its own. Requests are queued and run
// one at a time by a seven-state machine on the CP task: the machine takes
// the receiver as the priority RF client, tunes it, optionally switches the
// receiver configuration and the audio test path around the sample, waits
// for the RF owner result (and the RF event), puts everything back and calls
// the request's completion.
//
//   state       entry
//   0 Idle      (a request still queued is logged)
//   1 Prepare   result block reset; channelKey 0: nothing to do (event 3);
//               without prepareDsp: event 0; else DSP command 84, wait for 57/58
//   2 Acquire   tune the priority client, owner request for channelKey, start it
//   3 Measure   switchRf: audio test off, save/apply the configuration, RF
//               owner on, audio test on; then the completion check
//   4 Release   owner request off, priority client stopped
//   5 Restore   DSP command 85; switchRf: undo Measure's switch; event 0
//   6 Complete  done(context, value, rfEvent, resultCode); next request or Idle
// Events: 0 step done, 1 request waiting, 2 DSP ready, 3 DSP refused or
// nothing to do, 4 RF client step complete, 5 results complete.
//
// A configuration outside what RF control takes (iotxrx_RfConfigInRange) is
// logged and not applied: the sample goes on as one without switchRf, so one
// bad scan member does not stop the radio at every sample.
// No time-out: a sample whose RF answers never come holds the queue.
//
// Ownership: the request is copied at submission; the copy is freed after its
// completion. CP task only (the RF call-backs post to it).
#pragma once

#include <cstdint>
#include "cp/upcalls.h"

// The measurement request (SampleRequest) is declared where the scans use
// it: cp/upcalls.h.

enum PersSampleState : uint32_t {
  SAMPLE_IDLE, SAMPLE_PREPARE, SAMPLE_ACQUIRE, SAMPLE_MEASURE, SAMPLE_RELEASE, SAMPLE_RESTORE, SAMPLE_COMPLETE,
  SAMPLE_STATES,
};
constexpr uint32_t SAMPLE_EVENTS = 6;
constexpr int16_t SAMPLE_NO_RESULT = -2000;

enum PersSampleLog : uint32_t {
  PERS_LOG_SAMPLE_HEAD_NO_TAIL = 229,   // removal: the head was also the tail with a successor (0, 0)
  PERS_LOG_SAMPLE_TAIL_MISMATCH = 236,  // removal: the last head was not the tail (0, 0)
  PERS_LOG_SAMPLE_INVALID = 258,        // an event the state does not take (state, event)
  PERS_LOG_SAMPLE_IDLE_QUEUED = 264,    // Idle entered with a request queued (0, 0)
  PERS_LOG_SAMPLE_ACQUIRE_EMPTY = 301,  // Acquire without a request (0, 0)
  PERS_LOG_SAMPLE_ACQUIRE_SKIP = 326,   // Acquire does nothing more (0, 0)
  PERS_LOG_SAMPLE_RELEASE_EMPTY = 367,  // Release without a request (0, 0)
  PERS_LOG_SAMPLE_NO_CLIENT = 450,      // the RF client could not be created (0, 0)
  PERS_LOG_SAMPLE_START_HEAD = 455,     // a queue head at the machine's start (0, 0)
  PERS_LOG_SAMPLE_START_TAIL = 456,     // a queue tail at the machine's start (0, 0)
  PERS_LOG_SAMPLE_STRAY_TAIL = 510,     // an empty queue with a tail (0, 0)
  PERS_LOG_SAMPLE_NOT_IDLE = 511,       // a first request while not running in Idle (state, 0)
  PERS_LOG_SAMPLE_LATE_RESULT = 611,    // an owner result outside Acquire and Measure (state, key)
  PERS_LOG_SAMPLE_CONFIG_RANGE = 6014,  // a configuration RF control does not take (kind << 16 | index, value)
};

void pers_SampleSubmit(const SampleRequest* r);
// The scans' name of pers_SampleSubmit (pers_MeasureRequest) and the CP
// task's DSP rows 57 and 58: cp/upcalls.h.
bool pers_SampleBusy();
uint32_t pers_SampleStatusWord();
// The machine's fatal exit: (state, or -1 when not running; last event).
[[noreturn]] void pers_EventFsmFatal();

// pers_SampleSubmit as its callers reach it (after the null check): at
// start-up the machine's own (pers_SampleSubmitOwn); a test that plays the
// machine puts its own here, which answers by calling the request's done
// (null: the own again); the one in place before is returned. The machine's
// reset keeps it.
using SampleSubmitFn = void (*)(const SampleRequest* r);
SampleSubmitFn pers_SampleSubmitOwn();
SampleSubmitFn pers_SampleSubmitTestSet(SampleSubmitFn fn);
// Test views: the state (SAMPLE_STATES when not started); forgets the queue,
// the machine and the RF client (a power-up of the test machine).
uint32_t pers_SampleState();
void pers_SampleReset();
