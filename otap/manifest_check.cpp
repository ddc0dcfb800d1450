#include "otap/manifest_check.h"

#include "platform/hal/hal.h"

uint8_t otap_ManifestUsable(uint32_t) {
  PLACEHOLDER("otap_ManifestUsable");
  return 0;
}
