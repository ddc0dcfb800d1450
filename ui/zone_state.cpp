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
