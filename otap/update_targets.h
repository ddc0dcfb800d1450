// Update targets and image slot states of over-the-air programming. Not
// built yet: stand-ins with their final names.
#pragma once

#include <cstdint>

// The second copy of flash (0 or 1) is in the erase-requested state.
bool otap_SlotEraseRequested(uint32_t flash);
// Slot transition n of flash; false when its precondition does not hold.
bool otap_SlotTransition(uint32_t flash, uint32_t n);
