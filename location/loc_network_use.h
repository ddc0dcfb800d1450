// The location service's use of the network, as the channel context load
// and the network-change machine call it: three set-up steps for a network
// and the stop. Not built yet: stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in loc_NetworkUseFake.
//
// The location protocol's two channel flags, which the channel service start
// and the trunking channel context put into their flag fields: always 0 (the
// protocol asks nothing of the channel).
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void loc_NetworkUseSetup1(uint16_t network);
void loc_NetworkUseSetup2(uint16_t network);
void loc_NetworkUseSetup3(uint16_t network);
void loc_NetworkUseStop();
uint8_t loc_QueryChannelFlagA();
uint8_t loc_QueryChannelFlagB();

struct LocNetworkUseFake {
  std::vector<std::string> calls;  // "name args" in call order (the query is not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
LocNetworkUseFake* loc_NetworkUseFake();
void loc_NetworkUseTestReset();
