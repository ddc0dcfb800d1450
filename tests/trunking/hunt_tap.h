// Test helper: what the hunt controller is told, recorded as a stand-in
// records its calls ("trk_HuntOutcome 3") into a stand-in record's `calls`
// and, when that record's `log` is set, into the shared log too. The hunt
// controller still acts on each input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/doubles/trunking/hunt_taps.h"
#include "trunking/hunt_controller.h"

namespace hunt_tap {
inline std::vector<std::string>* g_calls;
inline std::vector<std::string>** g_log;
inline std::vector<TrkHuntStopRequest> g_stops;

inline void Tap(const char* input, uint32_t argc, const uint32_t* args) {
  std::string text = input;
  for (uint32_t i = 0; i < argc; i++) text += " " + std::to_string(args[i]);
  if (text.rfind("trk_HuntStop ", 0) == 0 && argc == 2) g_stops.push_back({args[0], args[1]});
  if (g_calls != nullptr) g_calls->push_back(text);
  if (g_log != nullptr && *g_log != nullptr) (*g_log)->push_back(text);
}
}  // namespace hunt_tap

// The stop requests (trk_HuntStop) since the tap was set, in order.
inline std::vector<TrkHuntStopRequest>& HuntTapStops() { return hunt_tap::g_stops; }

// A record of the hunt controller's inputs for tests without a stand-in
// record of their own: `calls`, and the shared log when `log` is set.
struct HuntTapRecord {
  std::vector<std::string> calls;
  std::vector<std::string>* log = nullptr;
};
inline HuntTapRecord& HuntTapCalls() {
  static HuntTapRecord record;
  return record;
}

template <class Record>
inline void HuntTapInto(Record& record) {
  hunt_tap::g_stops.clear();
  hunt_tap::g_calls = &record.calls;
  hunt_tap::g_log = &record.log;
  trk_HuntTestSetInputTap(hunt_tap::Tap);
}
