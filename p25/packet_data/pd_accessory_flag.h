// The P25 packet data layer's accessory activity flag: set while the
// attached accessory reports link activity (message 22), cleared when it
// stops. CP task.
#pragma once

#include <cstdint>

void p25_PacketDataAccessoryFlagSet(uint8_t flag);
uint8_t p25_PacketDataAccessoryFlagGet();
// Times the flag went from set to clear (a gap the tests look for).
uint32_t p25_PacketDataAccessoryFlagClears();
void p25_PacketDataAccessoryFlagTestReset();
