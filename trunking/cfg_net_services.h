// Typed configuration lookups of a network's message services: the channel's
// network, the two profile flags of the network's profile record (table 0x143
// keyed by network field 0x11526) and whether the network has analog
// signalling. Each stops the radio when codeplug instance 1 is not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

// True, with the channel's network (field 0x10518) in *network, for a valid
// channel; false with 0xFFFF otherwise.
bool cfg_GetChannelNetwork(uint16_t channel, uint16_t* network);
// True, with its record in *record, when the network has a profile record
// (table 0x143 keyed by network field 0x11526; key 0 names none).
bool cfg_FindNetProfile(uint16_t network, uint16_t* record);
// Bit 0x14303 / 0x14306 of the network's profile record; 0 without one.
uint8_t cfg_GetNetProfileFlag3(uint16_t network);
uint8_t cfg_GetNetProfileFlag6(uint16_t network);
// Sub-type 1: field 0x11D12 of its table 0x11D record; sub-type 2: field
// 0x14004 of its table 0x140 record; sub-type 6: network field 0x1154B;
// other sub-types: false.
bool cfg_GetSubtypeServiceFlag(uint16_t network);
// The name the channel service records call it by.
bool cfg_NetHasSignalling(uint16_t network);
