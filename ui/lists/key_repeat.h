// Key repeat timing of the screens (not built yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

void ui_KeyRepeatStart();
void ui_KeyRepeatStop();
void ui_KeyRepeatFast(uint32_t a);
void ui_KeyRepeatDelete();
