// Error display, mode 11 (not built yet, marked PLACEHOLDER), and the error
// screen shown at start when a crash record is pending. Until it is built,
// the mode's message operation hands every message to the shared handler.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

void mmi_ErrorModeEnter(int32_t prevResult);
void mmi_ErrorModeMessage(const TaskMessage* m);
// Once: records the platform variant and word (the record's pc word),
// switches the MMI engine to the error screen and refreshes the display.
void mmi_ErrorShow(uint32_t word);
