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
// The repeat tick (engine event 0x8004): the repeat timer restarted with
// 500 ms while a repeating key is down, else the next repeat scheduled.
void ui_KeyRepeatRestart500();
void ui_KeyRepeatSchedule();
