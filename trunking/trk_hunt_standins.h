// What the trunking core asks of the control channel hunt controller, which
// is not built yet: the hunt's channel selection. Stand-ins with their final
// names (marked PLACEHOLDER) that record their calls in trk_HuntStandinsFake.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A trunked channel selected: the hunt starts on the network's control
// channels.
void trk_HuntSelectChannel(uint16_t network, uint16_t channel);

struct TrkHuntStandinsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
TrkHuntStandinsFake* trk_HuntStandinsFake();
void trk_HuntStandinsTestReset();
