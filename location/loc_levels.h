// The level lines the level lists (kinds 12 and 13) and the composite list
// (kind 6) use: which levels are offered, how a level reads, and the level
// of a composite entry of type 3 or 4. A level is offered when the network
// code filter lists it under the list's option bytes; a level reads as its
// number, and an entry's level is 0.
//
// Any task; keeps no state.
#pragma once

#include <cstdint>

#include "location/services/network_codes.h"

// True when the level is offered under the list's six option flags.
bool loc_LevelAccept(const NetworkCodeEntry& info, const uint8_t options[NETCODE_FILTER_BYTES]);
// The display text of a level: "%u" of its code (at most size - 1
// characters and a zero); its length.
uint8_t loc_LevelText(const NetworkCodeEntry& info, char* text, uint8_t size);
// The level of a composite entry of type 3 or 4.
void loc_EntryLevel3(uint16_t value, uint8_t* level);
void loc_EntryLevel4(uint16_t value, uint8_t* level);
