// Level and brightness dialogs (not built yet, marked PLACEHOLDER): the
// brightness steps of keys 28 and 29.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

void ui_BrightnessStepUp();
void ui_BrightnessStepDown();
// The brightness dialog's initialisation (item 78) and its bar, drawn into
// the dialog's text view.
void ui_BrightnessInit(QwWindow* dialog);
void ui_BrightnessBarDraw(QwWindow* textView);
