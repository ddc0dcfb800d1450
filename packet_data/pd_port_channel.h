// The packet-data side of a data-port channel. Until packet data is built
// these only record their calls.
#pragma once

#include <cstdint>

#include "core/upcalls.h"

struct PdPortChannelFake {
  uint32_t opens;
  uint32_t closes;
  uint32_t ops[3];
  uint32_t open_result;  // pd_PortChannelOpen's result
};
PdPortChannelFake* pd_PortChannelFake();
