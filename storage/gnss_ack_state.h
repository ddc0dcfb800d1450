// The GNSS acknowledgement state of the GPS receiver: persistent variable
// 39 (one byte), 1 when the receiver acknowledged its constellation
// configuration, 0 when it refused it (0 until first written).
//
// The set writes inside an update session of its own; when the store is not
// loaded yet (no session opens) nothing is written.
#pragma once

#include <cstdint>

constexpr uint16_t IO_GNSS_ACK_NV_INDEX = 39;

uint8_t io_GnssAckStateGet();
void io_GnssAckStateSet(uint8_t state);
