#include "trunking/trk_core_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

// ---- Called by channel admission ---------------------------------------------

namespace {
TrkAdmissionStandinsFake g_admission;
}  // namespace

TrkAdmissionStandinsFake* trk_AdmissionStandinsFake() { return &g_admission; }
void trk_AdmissionStandinsTestReset() { g_admission = {}; }

void trk_UnitSignalStrengthSet(uint32_t value) {
  PLACEHOLDER("trk_UnitSignalStrengthSet");
  sys_StandinRecord(g_admission, "trk_UnitSignalStrengthSet " + std::to_string(value));
}

void trk_CoreInterconnectValue(uint32_t value) {
  PLACEHOLDER("trk_CoreInterconnectValue");
  sys_StandinRecord(g_admission, "trk_CoreInterconnectValue " + std::to_string(value));
}
