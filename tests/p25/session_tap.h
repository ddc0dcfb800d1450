// A recording transmit session for the unit tests of the queue and the
// sequencer: starts and events land in p25_LaterFake()'s sessions and
// session_events instead of reaching the session machine.
#pragma once

#include "p25/link/tx_session.h"
#include "p25/p25_later_standins.h"

namespace session_tap {
inline void Start(const P25TxRequest* request) { p25_LaterFake()->sessions.push_back(*request); }
inline uint32_t Event(uint32_t event) {
  p25_LaterFake()->session_events.push_back(event);
  return 1;
}
inline constexpr P25SessionTap kRecording{&Start, &Event};
}  // namespace session_tap
