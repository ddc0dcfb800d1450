// UILOW and UIMMI_ENGINE tasks: keys and display, and the MMI engine.
#pragma once

#include "core/msg.h"

void mmi_UilowTaskStart();
void mmi_UilowMessage(TaskMessage* m);
void mmi_EngineTaskStart();
void mmi_ModeMessage(TaskMessage* m);
