// What the location request relay asks of trunking's network table that is
// not built yet: the network's location profile. A stand-in with its final
// name (PLACEHOLDER) answering what the tests set in TrkLocationFake.
#pragma once

#include <cstdint>

// The network's location profile record, 0xFFFF when its location option is
// off.
uint16_t cfg_GetNetworkLocationProfile(uint16_t network);

struct TrkLocationFake {
  uint16_t profile = 0xFFFF;
  uint32_t profileReads = 0;  // cfg_GetNetworkLocationProfile calls
};
TrkLocationFake* trk_LocationFake();
void trk_LocationFakeReset();
