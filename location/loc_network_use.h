// The location service's use of the network, as the channel context load
// and the network-change machine call it: three set-up steps for a network,
// the availability query and the stop; and the two location flags the call
// services' channel service start reads. Not built yet: stand-ins with their
// final names (marked PLACEHOLDER) that record their calls in
// loc_NetworkUseFake; the service is never available.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void loc_NetworkUseSetup1(uint16_t network);
void loc_NetworkUseSetup2(uint16_t network);
void loc_NetworkUseSetup3(uint16_t network);
bool loc_NetworkUseAvailable();
void loc_NetworkUseStop();
// The two location flags the channel service start reads (both 0 here).
void loc_ChannelServiceFlags(uint8_t* a, uint8_t* b);

struct LocNetworkUseFake {
  std::vector<std::string> calls;  // "name args" in call order (the query is not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool available;
};
LocNetworkUseFake* loc_NetworkUseFake();
void loc_NetworkUseTestReset();
