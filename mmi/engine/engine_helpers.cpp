#include "mmi/engine/engine_helpers.h"

#include "platform/hal/hal.h"

bool mmi_DualSwitchUpdate(uint32_t, uint8_t) {
  PLACEHOLDER("mmi_DualSwitchUpdate");
  return false;
}

bool mmi_DualSwitchIdle() {
  PLACEHOLDER("mmi_DualSwitchIdle");
  return true;
}

void mmi_FaultInfoStore(uint32_t, uint32_t, uint32_t) { PLACEHOLDER("mmi_FaultInfoStore"); }

uint32_t mmi_KeypadLockState() {
  PLACEHOLDER("mmi_KeypadLockState");
  return 0;
}

bool mmi_KeyIsLockKey(uint32_t) {
  PLACEHOLDER("mmi_KeyIsLockKey");
  return false;
}
