#include "mmi/engine/error_mode.h"

#include "mmi/engine/engine_modes.h"
#include "platform/hal/hal.h"

void mmi_ErrorModeEnter(int32_t) { PLACEHOLDER("mmi_ErrorModeEnter"); }

void mmi_ErrorModeMessage(const TaskMessage* m) {
  PLACEHOLDER("mmi_ErrorModeMessage");
  mmi_CommonMessage(m);
}

void mmi_ErrorShow(uint32_t) { PLACEHOLDER("mmi_ErrorShow"); }

uint32_t mmi_ErrorText(uint32_t code) {
  PLACEHOLDER("mmi_ErrorText");
  return code == 0x0306000E ? 277 : 253;
}

uint32_t mmi_ErrorNumber() {
  PLACEHOLDER("mmi_ErrorNumber");
  return 0;
}
