// The zone the user interface shows. Not built yet: a stand-in with its final
// name that answers from a test-settable value (0xFFFF unless a test sets
// one).
#pragma once

#include <cstdint>

// The zone key of the zone shown (0xFFFF: none).
uint16_t ui_CurrentZone();

struct UiZoneFake {
  uint16_t zone{0xFFFF};
};
UiZoneFake* ui_ZoneFake();
