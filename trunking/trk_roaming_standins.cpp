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

void Record(const std::string& call) { sys_StandinRecord(g, call); }

}  // namespace

TrkRoamingStandinsFake* trk_RoamingStandinsFake() { return &g; }
void trk_RoamingStandinsTestReset() { g = {}; }

uint16_t trk_SystemFrequencyList(const TrkSystemFrequency** records) {
  PLACEHOLDER("trk_SystemFrequencyList");
  *records = g.frequencies.data();
  return static_cast<uint16_t>(std::min<size_t>(g.frequencies.size(), 0xFFFF));
}

void trk_SuspendAffiliationRefresh() {
  PLACEHOLDER("trk_SuspendAffiliationRefresh");
  Record("trk_SuspendAffiliationRefresh");
}

void trk_ResumeAffiliationRefresh() {
  PLACEHOLDER("trk_ResumeAffiliationRefresh");
  Record("trk_ResumeAffiliationRefresh");
}

void trk_SetServiceHold(uint8_t value) {
  PLACEHOLDER("trk_SetServiceHold");
  Record("trk_SetServiceHold " + std::to_string(value));
}

void trk_ClearServiceHold() {
  PLACEHOLDER("trk_ClearServiceHold");
  Record("trk_ClearServiceHold");
}
