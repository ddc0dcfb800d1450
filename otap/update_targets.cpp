#include "otap/update_targets.h"

#include "platform/hal/hal.h"

bool otap_SlotEraseRequested(uint32_t) {
  PLACEHOLDER("otap_SlotEraseRequested");
  return false;
}
bool otap_SlotTransition(uint32_t, uint32_t) {
  PLACEHOLDER("otap_SlotTransition");
  return true;
}
