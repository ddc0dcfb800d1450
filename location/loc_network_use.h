// The location protocol's two channel flags, which the channel service start
// and the trunking channel context put into their flag fields: always 0 (the
// protocol asks nothing of the channel). The location service's use of the
// network itself (transport selection, reporting set-up, voice position, the
// stop) is location/transports/transport_select.h.
#pragma once

#include <cstdint>

uint8_t loc_QueryChannelFlagA();
uint8_t loc_QueryChannelFlagB();
