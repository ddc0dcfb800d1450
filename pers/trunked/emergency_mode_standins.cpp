#include "pers/trunked/emergency_mode_standins.h"

#include "core/standin_calls.h"
#include "pers/pers_observer_standins.h"
#include "platform/hal/hal.h"

namespace {
PersEmergencyModeFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

PersEmergencyModeFake* pers_EmergencyModeFake() { return &g; }
void pers_EmergencyModeStandinsTestReset() { g = {}; }

void pers_EmergencyModeStart() {
  PLACEHOLDER("pers_EmergencyModeStart");
  Record("pers_EmergencyModeStart");
  g.state = 1;
}

void pers_EmergencyModeStop() {
  PLACEHOLDER("pers_EmergencyModeStop");
  Record("pers_EmergencyModeStop");
  g.state = 0;
}

uint8_t pers_GetEmergencyFlag() {
  PLACEHOLDER("pers_GetEmergencyFlag");
  return pers_GetObserverFlag();
}
