// Transmit time-out settings of the channel being configured (loaded by the
// channel link machine). Not built yet: stand-ins with their final names
// that record their calls.
#pragma once

#include <cstdint>

#include "cp/channel/phys_channel.h"

void cp_SetTxTimeoutConfig(const ChannelConfigRecord* record);
void cp_ClearTxTimeoutConfig();

struct CpTxTimeoutFake {
  uint32_t sets;
  uint32_t clears;
  ChannelConfigRecord last;
};
CpTxTimeoutFake* cp_TxTimeoutFake();
