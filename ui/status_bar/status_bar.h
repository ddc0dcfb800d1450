// Status bar (not built yet, marked PLACEHOLDER): an empty screen window
// of its item, and the hooks the screen framework calls.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_StatusBarCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
void ui_StatusBarRedrawHook();
void ui_StatusBlinkStop();
bool ui_StatusBarEnabled();
void ui_StatusBarPrepare();
// The status bar window, null when none.
QwWindow* ui_StatusBarWindow();
