// RF control's receive front-end profile selector and the transmitter
// client's channel change. Not built yet: stand-ins with their final names
// that record what they are given (iotxrx_FrontEndFake).
#pragma once

#include <cstdint>
#include <vector>

#include "radio_hw/iotxrx_control.h"

// Selects receive front-end profile 2, 3 or 4.
void iotxrx_SelectFrontEndProfile(uint32_t profile);
// Posts a pending channel change to the transmitter client.
void iotxrx_PostChannelChange(RfClient* client, uint32_t change);

struct IotxrxFrontEndFake {
  std::vector<uint32_t> profiles;
  std::vector<uint32_t> channel_changes;
};
IotxrxFrontEndFake* iotxrx_FrontEndFake();
