#include "pers/core/emergency_input_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PersEmergencyInputFake g;
}  // namespace

PersEmergencyInputFake* pers_EmergencyInputFake() { return &g; }
void pers_EmergencyInputStandinsTestReset() { g = {}; }

void pers_EmergencyInputEnded() {
  PLACEHOLDER("pers_EmergencyInputEnded");
  sys_StandinRecord(g, "pers_EmergencyInputEnded");
}
