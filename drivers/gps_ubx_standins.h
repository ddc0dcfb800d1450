// The GPS receiver's constellation set-up (CFG-GNSS), which the location
// subsystem (location/) builds with the receiver's start-up. Until then a
// stand-in with its final name.
#pragma once

#include <cstdint>

#include "drivers/gps_ubx.h"

void io_UbxCfgGnssSend(IoDevice* device, uint32_t gnss);
