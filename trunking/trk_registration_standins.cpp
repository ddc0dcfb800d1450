#include "trunking/trk_registration_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkRegistrationStandinsFake g;
}  // namespace

TrkRegistrationStandinsFake* trk_RegistrationStandinsFake() { return &g; }
void trk_RegistrationStandinsTestReset() { g = {}; }

