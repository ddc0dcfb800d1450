// The data service's trace of sends and deliveries in the structured log TEST.
//
// Record payload (big-endian):
//   OFFSET SIZE FIELD
//   0      4    time in ms (uptime, low 32 bits)
//   4      1    direction: 0 send, 1 delivery
//   5      2    datagram length in octets
// Example: a 12-octet delivery at 1000 ms is 00 00 03 E8 01 00 0C.
#pragma once

#include <cstdint>

void pd_DataTraceLog(uint8_t direction, uint16_t length);
