#include "trunking/trk_emergency_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkEmergencyFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

TrkEmergencyFake* trk_EmergencyFake() { return &g; }
void trk_EmergencyStandinsTestReset() { g = {}; }

void trk_WaitForService(uint32_t mode, uint32_t ms, TrkServiceWaitFn done) {
  PLACEHOLDER("trk_WaitForService");
  Record("trk_WaitForService " + std::to_string(mode) + " " + std::to_string(ms));
  if (g.hold_wait) {
    g.wait = done;
    return;
  }
  if (done != nullptr) done(true);
}

void trk_CancelServiceWait(TrkServiceWaitFn) {
  PLACEHOLDER("trk_CancelServiceWait");
  Record("trk_CancelServiceWait");
}

uint32_t trk_GetRegistrationState() {
  PLACEHOLDER("trk_GetRegistrationState");
  return g.registration_state;
}
