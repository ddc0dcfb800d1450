// Stand-in of the tracked unit positions, which the received position store
// asks whether a unit can be watched; the tracked units issue replaces it.
#include "location/units/tracked_units.h"

#include "platform/hal/hal.h"

uint32_t loc_UnitWatchCheck(uint32_t kind, uint32_t value) {
  PLACEHOLDER("loc_UnitWatchCheck");
  return kind == 8 && value >= 1 && value <= 0xFFFFFE ? 0 : 2;
}
