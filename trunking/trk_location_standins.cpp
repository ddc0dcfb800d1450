#include "trunking/trk_location_standins.h"

#include "platform/hal/hal.h"

namespace {
TrkLocationFake g;
}  // namespace

TrkLocationFake* trk_LocationFake() { return &g; }
void trk_LocationFakeReset() { g = {}; }

uint16_t cfg_GetNetworkLocationProfile(uint16_t) {
  PLACEHOLDER("cfg_GetNetworkLocationProfile");
  ++g.profileReads;
  return g.profile;
}
