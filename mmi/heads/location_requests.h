// Location info and location requests (not built yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include "core/msg.h"

// Keeps the location text of notification 0x1CFE.
void mmi_LocationTextStore(const TaskMessage* m);
