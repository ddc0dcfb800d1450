#include "trunking/trk_hunt_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkHuntStandinsFake g;
}  // namespace

TrkHuntStandinsFake* trk_HuntStandinsFake() { return &g; }
void trk_HuntStandinsTestReset() { g = {}; }

void trk_HuntSelectChannel(uint16_t network, uint16_t channel) {
  PLACEHOLDER("trk_HuntSelectChannel");
  sys_StandinRecord(g, "trk_HuntSelectChannel " + std::to_string(network) + " " + std::to_string(channel));
}
