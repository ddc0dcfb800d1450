// A recording transmit session for the unit tests of the queue and the
// sequencer: starts and events land in session_tap::Recorded()'s sessions
// and session_events instead of reaching the session machine. The tap goes
// in through the session's entries hook; null puts the machine's own back.
#pragma once

#include <cstdint>
#include <vector>

#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"

using P25SessionTap = P25SessionEntries;
inline void p25_TxSessionTapSet(const P25SessionTap* tap) { (void)p25_TxSessionEntriesTestSet(tap); }

namespace session_tap {
struct Record {
  std::vector<P25TxRequest> sessions;
  std::vector<uint32_t> session_events;
};
inline Record& Recorded() {
  static Record record;
  return record;
}
// Forgets the record and the serial data port's sequencing callback (CP task).
inline void Reset() {
  Recorded() = {};
  p25_TxSetSequencer(nullptr);
}
inline void Start(const P25TxRequest* request) { Recorded().sessions.push_back(*request); }
inline uint32_t Event(uint32_t event) {
  Recorded().session_events.push_back(event);
  return 1;
}
inline constexpr P25SessionTap kRecording{&Start, &Event};
}  // namespace session_tap
