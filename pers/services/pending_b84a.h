// Functions of the small PERS services that the programmable actions call
// and that are built elsewhere: stand-ins with their final names.
#pragma once

#include <cstdint>

// Switches persistent switch B to its other state; 2 refused outside network
// types 1, 2 and 6, else 0.
uint32_t pers_Category12Toggle();
