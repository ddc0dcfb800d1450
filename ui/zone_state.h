// The zone the user interface shows. Not built yet: a stand-in with its final
// name.
#pragma once

#include <cstdint>

// The zone key of the zone shown (0xFFFF: none).
uint16_t ui_CurrentZone();
