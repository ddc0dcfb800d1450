#include "location/loc_network_use.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
LocNetworkUseFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

LocNetworkUseFake* loc_NetworkUseFake() { return &g; }
void loc_NetworkUseTestReset() { g = {}; }

void loc_NetworkUseSetup1(uint16_t network) {
  PLACEHOLDER("loc_NetworkUseSetup1");
  Record("loc_NetworkUseSetup1 " + std::to_string(network));
}

void loc_NetworkUseSetup2(uint16_t network) {
  PLACEHOLDER("loc_NetworkUseSetup2");
  Record("loc_NetworkUseSetup2 " + std::to_string(network));
}

void loc_NetworkUseSetup3(uint16_t network) {
  PLACEHOLDER("loc_NetworkUseSetup3");
  Record("loc_NetworkUseSetup3 " + std::to_string(network));
}

void loc_NetworkUseStop() {
  PLACEHOLDER("loc_NetworkUseStop");
  Record("loc_NetworkUseStop");
}

uint8_t loc_QueryChannelFlagA() { return 0; }
uint8_t loc_QueryChannelFlagB() { return 0; }
