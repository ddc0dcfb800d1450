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
// The text of a known error code (0x03060009, 0x0306000E) and the stored
// error number the error screen shows (power-down and service modes).
uint32_t mmi_ErrorText(uint32_t code);
uint32_t mmi_ErrorNumber();
