#include "mmi/engine/engine_helpers.h"

#include "mmi/engine/engine_standins.h"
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

// Until the keypad lock is built: unlocked, and no key is its key, unless
// a test sets the engine's answer.
uint32_t mmi_KeypadLockState() {
  PLACEHOLDER("mmi_KeypadLockState");
  return mmi_EngineFakeAnswer("mmi_KeypadLockState", 0);
}

bool mmi_KeyIsLockKey(uint32_t code) {
  PLACEHOLDER("mmi_KeyIsLockKey");
  return mmi_EngineFakeAnswer("mmi_KeyIsLockKey", 0) == code;
}

// Until the keypad lock is built nothing is blocked, unless a test sets the
// engine's answer (the code of the one blocked key).
bool mmi_KeyLockBlocked(uint32_t code, uint32_t) {
  PLACEHOLDER("mmi_KeyLockBlocked");
  return mmi_KeypadLockState() != 0 && mmi_EngineFakeAnswer("mmi_KeyLockBlocked", 0) == code;
}

void mmi_KeypadLockRestore() { PLACEHOLDER("mmi_KeypadLockRestore"); }
