#include "mmi/ui_tasks.h"

#include "platform/hal/hal.h"

void mmi_UilowTaskStart() { PLACEHOLDER("mmi_UilowTaskStart"); }
void mmi_UilowMessage(TaskMessage*) { PLACEHOLDER("mmi_UilowMessage"); }
void mmi_EngineTaskStart() { PLACEHOLDER("mmi_EngineTaskStart"); }
void mmi_ModeMessage(TaskMessage*) { PLACEHOLDER("mmi_ModeMessage"); }
