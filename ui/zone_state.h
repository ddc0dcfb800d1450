// The zone the user interface shows and a list's zone. Not built yet:
// stand-ins with their final names that answer from test-settable values
// (0xFFFF unless a test sets one).
#pragma once

#include <cstdint>

// The zone key of the zone shown (0xFFFF: none).
uint16_t ui_CurrentZone();
// The zone key of a list as its list provider knows it (0xFFFF: none); the
// list member request finds a number's entry in it.
uint16_t ui_ListProviderZone(uint16_t list);

struct UiZoneFake {
  uint16_t zone{0xFFFF};
  uint16_t list_zone{0xFFFF};  // ui_ListProviderZone, for every list
};
UiZoneFake* ui_ZoneFake();
