#include "mmi/heads/buttons.h"

#include <string>

#include "core/standin_calls.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_standins.h"
#include "platform/hal/hal.h"

void mmi_ButtonsReset() { PLACEHOLDER("mmi_ButtonsReset"); }

void mmi_ButtonsLoad(ButtonRecord*, uint32_t) { PLACEHOLDER("mmi_ButtonsLoad"); }

void mmi_ButtonsUpdate(const TaskMessage*) { PLACEHOLDER("mmi_ButtonsUpdate"); }

bool mmi_ButtonActed() {
  PLACEHOLDER("mmi_ButtonActed");
  return false;
}

// Until the programmable buttons are built: no key has a slot unless a test
// names one ("mmi_ButtonKeyIndex <code>" answers the slot), presses are
// recorded, and no slot has a function.
bool mmi_ButtonKeyIndex(uint32_t code, uint32_t* slot) {
  PLACEHOLDER("mmi_ButtonKeyIndex");
  const uint32_t answer = mmi_EngineFakeAnswer(("mmi_ButtonKeyIndex " + std::to_string(code)).c_str(), UINT32_MAX);
  if (answer == UINT32_MAX) return false;
  *slot = answer;
  return true;
}

void mmi_ButtonPress(const KeyEvent& key) {
  PLACEHOLDER("mmi_ButtonPress");
  sys_StandinRecord(*mmi_EngineFake(),
                    "mmi_ButtonPress " + std::to_string(key.code) + " " + std::to_string(key.action));
}

bool mmi_ButtonFindFunction(uint32_t, uint32_t, uint32_t*) {
  PLACEHOLDER("mmi_ButtonFindFunction");
  return false;
}
