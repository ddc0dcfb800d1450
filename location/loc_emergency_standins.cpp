#include "location/loc_emergency_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
LocEmergencyFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

LocEmergencyFake* loc_EmergencyFake() { return &g; }
void loc_EmergencyStandinsTestReset() { g = {}; }

void loc_CallWhenReportSent(LocReportSentFn fn) {
  PLACEHOLDER("loc_CallWhenReportSent");
  Record("loc_CallWhenReportSent");
  if (g.hold) {
    g.kept = fn;
    return;
  }
  if (fn != nullptr) fn();
}

void gps_PostEmergencyFollowUp() {
  PLACEHOLDER("gps_PostEmergencyFollowUp");
  Record("gps_PostEmergencyFollowUp");
}
