#include "trunking/trk_roaming_standins.h"

#include <algorithm>

#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"

namespace {

TrkRoamingStandinsFake g;

}  // namespace

TrkRoamingStandinsFake* trk_RoamingStandinsFake() { return &g; }
void trk_RoamingStandinsTestReset() { g = {}; }

uint16_t trk_SystemFrequencyList(const TrkSystemFrequency** records) {
  PLACEHOLDER("trk_SystemFrequencyList");
  *records = g.frequencies.data();
  return static_cast<uint16_t>(std::min<size_t>(g.frequencies.size(), 0xFFFF));
}

