#include "location/loc_emergency_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
LocEmergencyFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

LocEmergencyFake* loc_EmergencyFake() { return &g; }
void loc_EmergencyStandinsTestReset() { g = {}; }

bool gps_HasAlternateHandler() {
  PLACEHOLDER("gps_HasAlternateHandler");
  return g.alternate;
}

void gps_RunAlternateHandler() {
  PLACEHOLDER("gps_RunAlternateHandler");
  Record("gps_RunAlternateHandler");
}
