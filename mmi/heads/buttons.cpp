#include "mmi/heads/buttons.h"

#include "platform/hal/hal.h"

void mmi_ButtonsReset() { PLACEHOLDER("mmi_ButtonsReset"); }

void mmi_ButtonsLoad(ButtonRecord*, uint32_t) { PLACEHOLDER("mmi_ButtonsLoad"); }

void mmi_ButtonsUpdate(const TaskMessage*) { PLACEHOLDER("mmi_ButtonsUpdate"); }

bool mmi_ButtonActed() {
  PLACEHOLDER("mmi_ButtonActed");
  return false;
}
