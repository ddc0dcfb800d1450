#include "ui/zone_state.h"

#include "platform/hal/hal.h"

uint16_t ui_CurrentZone() {
  PLACEHOLDER("ui_CurrentZone");
  return 0xFFFF;
}
