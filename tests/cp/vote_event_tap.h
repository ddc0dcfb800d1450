// Lets a vote scan test act from inside a queue drain: each event the queue
// hands on is shown to the test's function first, then dispatched to its
// machine as in the radio (through the queue's dispatch hook).
#pragma once

#include <cstdint>

#include "cp/scan/scan_router.h"

namespace vote_tap {

using EventFn = void (*)(uint32_t machine, uint32_t event);

inline EventFn g_on_event = nullptr;

inline void Dispatch(VoteEvent e) {
  if (g_on_event != nullptr) g_on_event(e.machine, e.event);
  cp_VoteEventDispatch(e);
}

// fn sees every event before its machine does; null ends the tap.
inline void OnEvent(EventFn fn) {
  g_on_event = fn;
  cp_VoteDispatchSet(fn != nullptr ? Dispatch : nullptr);
}

}  // namespace vote_tap
