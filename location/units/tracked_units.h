// Tracked unit positions: the table of units whose location texts the radio
// exchanged and the watch list the user keeps.
#pragma once

#include <cstdint>

// The watch list's check of a unit to add: kind 8 an id (value), kind 10 a
// table index. -> 0 addable, 1 list full, 2 not a valid unit, 3 already
// watched, 4 no such entry.
uint32_t loc_UnitWatchCheck(uint32_t kind, uint32_t value);
