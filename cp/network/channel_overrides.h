// Run-time overrides of a channel's subaudible signalling fields: up to 10
// channels, each with four values that replace the channel fields 0x10514
// (transmit type), 0x10516 (transmit index), 0x10515 (receive type) and
// 0x10517 (receive index). Kept in RAM and written back whole to persistent
// variable 32 inside an update session (nothing is written when no session
// can be opened).
//
// Persistent variable 32, 100 bytes, 10 entries of 10 bytes, big-endian:
//   OFFSET SIZE FIELD (entry e at 10 x e)
//   0      2    channel index (0xFFFF: a free entry)
//   2      2    transmit type     4  2  transmit index
//   6      2    receive type      8  2  receive index
// Example: channel 3 with tone 5 both ways: 00 03 00 01 00 05 00 01 00 05.
//
// CP task only.
#pragma once

#include <cstdint>

constexpr uint16_t CP_OVERRIDE_VARIABLE = 32;
constexpr uint32_t CP_OVERRIDE_ENTRIES = 10;
constexpr uint32_t CP_OVERRIDE_BYTES = 100;
constexpr uint16_t CP_OVERRIDE_FREE = 0xFFFF;

struct ChannelOverride {
  uint16_t channel;
  uint16_t tx_type;   // replaces 0x10514
  uint16_t tx_index;  // 0x10516
  uint16_t rx_type;   // 0x10515
  uint16_t rx_index;  // 0x10517
};

void cp_ChannelOverrideLoad();
void cp_ChannelOverrideErase();
// True when the channel has an override; copies it when out is given.
bool cp_ChannelOverrideFind(uint16_t channel, ChannelOverride* out);
// The channel's entry, else the first free one, takes the values; false when
// none is free.
bool cp_ChannelOverrideStore(uint16_t channel, const ChannelOverride* values);
// False when the channel has no entry.
bool cp_ChannelOverrideRemove(uint16_t channel);

void cp_ChannelOverrideTestReset();
