// Typed configuration lookups of networks, channels and zone-channel entries:
// each answers one question from one or a few codeplug fields of instance 1
// (element 0, unsigned). Every lookup stops the radio when instance 1 is not
// open. A channel index is checked against the channel count (table 0x105)
// first; an invalid channel gives the lookup's none answer (0xFFFF).
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

constexpr uint16_t CFG_NONE = 0xFFFF;

// One field of instance 1 (element 0, unsigned) masked to bits (1..32): the
// stored width of a field can exceed what a lookup reads. Stops the radio
// when instance 1 is not open (1, id).
uint32_t cfg_Read(uint32_t id, uint16_t record, uint32_t bits);

// True, with the channel in *out, when it is below the channel count; else
// false, with CFG_NONE in *out (when out is given).
bool cfg_IsValidChannelIndex(uint16_t channel, uint16_t* out);
uint16_t cfg_GetNetworkType(uint16_t network);         // 0x1C800
uint16_t cfg_GetChannelNetworkType(uint16_t channel);  // 0xFFFF for an invalid channel
uint32_t cfg_GetNetworkSubtype(uint16_t network);      // 5 unless the type is 1 or 2, then 0x11527
uint32_t cfg_GetNetworkSubtypeRaw(uint16_t network);   // 0x11527
uint16_t cfg_GetEntryChannel(uint16_t entry);          // 0x10701
uint16_t cfg_GetEntryZoneId(uint16_t entry);           // 0x10700, the zone key (1-based)
uint16_t cfg_GetEntryNetwork(uint16_t entry);          // 0x10518 of the entry's channel; 0xFFFF when invalid
