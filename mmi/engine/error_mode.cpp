#include "mmi/engine/error_mode.h"

#include "mmi/engine/engine_modes.h"
#include "platform/hal/hal.h"

void mmi_ErrorModeEnter(int32_t) { PLACEHOLDER("mmi_ErrorModeEnter"); }

void mmi_ErrorModeMessage(const TaskMessage* m) {
  PLACEHOLDER("mmi_ErrorModeMessage");
  mmi_CommonMessage(m);
}

void mmi_ErrorShow(uint32_t) { PLACEHOLDER("mmi_ErrorShow"); }
