#include "location/loc_emergency_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
LocEmergencyFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

LocEmergencyFake* loc_EmergencyFake() { return &g; }
void loc_EmergencyStandinsTestReset() { g = {}; }

void gps_PostEmergencyFollowUp() {
  PLACEHOLDER("gps_PostEmergencyFollowUp");
  Record("gps_PostEmergencyFollowUp");
}

void loc_RegisterSessionCallbacks(LocSwitchFn on_switch, LocQueryFn query, LocResultFn result) {
  PLACEHOLDER("loc_RegisterSessionCallbacks");
  g.on_switch = on_switch;
  g.query = query;
  g.result = result;
}

void loc_SessionEvent(uint32_t mode, const PositionResult* result) {
  PLACEHOLDER("loc_SessionEvent");
  Record("loc_SessionEvent " + std::to_string(mode));
  if (result != nullptr) g.last_result = *result;
}




bool gps_HasAlternateHandler() {
  PLACEHOLDER("gps_HasAlternateHandler");
  return g.alternate;
}

void gps_RunAlternateHandler() {
  PLACEHOLDER("gps_RunAlternateHandler");
  Record("gps_RunAlternateHandler");
}
