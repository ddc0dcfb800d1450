// The call services' signalling request queue (the tone digit sequencer) as
// the CP services' tests see it: a request that waits for its first tone,
// and whether it was stopped since.
#pragma once

#include <cstdint>

#include "calls/digit_sequencer.h"
#include "calls/signalling_requests.h"
#include "core/task.h"

namespace sigq {

// On the CP task: a request whose first tone is a minute away.
inline void StartWaiting() {
  static const uint16_t kParams[5] = {60000, 10, 10, 10, 20};
  call_SignallingRequestStart(TASK_CP, kParams, nullptr);
}

// A stop deletes the request's timers; a waiting request keeps its start timer.
inline bool Stopped() { return !call_DigitSequencerView().timers[0]; }

}  // namespace sigq
