#include "trunking/trk_later_standins.h"

#include "core/standin_calls.h"
#include "cp/core/shared_state.h"
#include "platform/hal/hal.h"

namespace {
TrkLaterFake g;
}  // namespace

TrkLaterFake* trk_LaterFake() { return &g; }
void trk_LaterStandinsTestReset() { g = {}; }

uint32_t trk_GetRegistrationState() {
  PLACEHOLDER("trk_GetRegistrationState");
  return g.registration_state;
}

bool trk_DeregistrationPending() {
  PLACEHOLDER("trk_DeregistrationPending");
  return g.deregistration;
}
