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

// True, with the channel in *out, when it is below the channel count; else
// false, with CFG_NONE in *out (when out is given).
bool cfg_IsValidChannelIndex(uint16_t channel, uint16_t* out);
uint16_t cfg_GetNetworkType(uint16_t network);         // 0x1C800
uint16_t cfg_GetChannelNetworkType(uint16_t channel);  // 0xFFFF for an invalid channel
uint32_t cfg_GetNetworkSubtype(uint16_t network);      // 5 unless the type is 1 or 2, then 0x11527
uint32_t cfg_GetNetworkSubtypeRaw(uint16_t network);   // 0x11527
uint16_t cfg_GetEntryChannel(uint16_t entry);          // 0x10701
uint16_t cfg_GetEntryNetwork(uint16_t entry);          // 0x10518 of the entry's channel; 0xFFFF when invalid
// The network's profile (table 0x143 searched on 0x14300 for the network's
// key 0x11526; key 0 means none): true with the record in *out; else false,
// *out 0.
bool cfg_FindNetProfile(uint16_t network, uint16_t* out);
uint8_t cfg_GetNetProfileFlag3(uint16_t network);  // 0x14303 of the profile; 0 without one
uint8_t cfg_GetNetProfileFlag6(uint16_t network);  // 0x14306 of the profile; 0 without one
// Analog signalling on the network: sub-type 1 field 0x11D12 and sub-type 2
// field 0x14004 of the record 0x11523 names, sub-type 6 field 0x1154B.
bool cfg_NetHasSignalling(uint16_t network);
// True, with the channel's network (0x10518) in *network, for a valid
// channel; false with CFG_NONE otherwise.
bool cfg_GetChannelNetwork(uint16_t channel, uint16_t* network);
