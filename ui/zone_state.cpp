#include "ui/zone_state.h"

#include "platform/hal/hal.h"

namespace {
UiZoneFake g;
}  // namespace

UiZoneFake* ui_ZoneFake() { return &g; }

uint16_t ui_CurrentZone() {
  PLACEHOLDER("ui_CurrentZone");
  return g.zone;
}

uint16_t ui_ListProviderZone(uint16_t) {
  PLACEHOLDER("ui_ListProviderZone");
  return g.list_zone;
}
