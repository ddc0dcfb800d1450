// Typed configuration lookups of a network's message services: the channel's
// network, the two profile flags of the network's profile record (table 0x143
// keyed by network field 0x11526) and whether the network has analog
// signalling. Each stops the radio when codeplug instance 1 is not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // its calls the CP core makes are declared there

// Network field 0x11551 (the unit set) of the channel's network; 0 for an
// invalid channel or a network beyond its table.
uint16_t cfg_GetNetworkUnitSet(uint16_t channel);
// Sub-type 1: field 0x11D12 of its table 0x11D record; sub-type 2: field
// 0x14004 of its table 0x140 record; sub-type 6: network field 0x1154B;
// other sub-types: false.
bool cfg_GetSubtypeServiceFlag(uint16_t network);

// Profile bit 0x14301 set and field 0x14803 of the record its 0x14302 names
// at most 749.
bool cfg_IsNetProfileLimitLow(uint16_t network);
// 2 without a profile or when 0x14304 is not 0, else 1.
uint32_t cfg_GetNetProfileMode(uint16_t network);
// 0x14305 (8 bits); 0 without a profile.
uint32_t cfg_GetNetProfileValue5(uint16_t network);
// The 0x144 record of (the network's profile key 0x11526, key).
bool cfg_FindProfileKeyRecord(uint16_t key, uint16_t network, uint16_t* out);
// The list field of a kind: 0 gives 0x14403, 1 0x14402, 2 0x14404; another
// kind stops the radio (kind, 0).
uint32_t cfg_ProfileListFieldId(uint32_t kind);
// The element count of that list in the key record of the channel's network;
// 0 when there is none.
uint32_t cfg_CountProfileKeyElements(uint16_t channel, uint16_t key, uint32_t kind);
bool cfg_HasProfileKeyElements(uint16_t channel, uint16_t key);
