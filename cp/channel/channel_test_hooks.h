// Test hook: the physical channel, the channel modes, the link machine and
// the transmit level state as a fresh start finds them.
#pragma once

#include "calls/channel_link.h"
#include "calls/tx_level_limit.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "cp/channel/phys_channel.h"

inline void cp_ChannelTestResetAll() {
  cp_PhysChannelTestReset();
  cp_ChannelModesTestReset();
  call_ChannelLinkTestReset();
  call_TxLevelTestReset();
  cp_ConvRequestsTestReset();
}
