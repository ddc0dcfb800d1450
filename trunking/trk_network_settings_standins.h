// What the network tracking of the call services asks of the trunking
// service when a network is first taken: its network-dependent settings. Not
// built yet: a stand-in with its final name (marked PLACEHOLDER) that records
// its calls in trk_NetworkSettingsFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Loads the network's field 0x1156A into the trunking state.
void trk_ApplyNetworkSettings(uint16_t network);

struct TrkNetworkSettingsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
TrkNetworkSettingsFake* trk_NetworkSettingsFake();
void trk_NetworkSettingsStandinsTestReset();
