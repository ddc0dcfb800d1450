// Level and brightness dialogs (not built yet, marked PLACEHOLDER): the
// brightness steps of keys 28 and 29.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

void ui_BrightnessStepUp();
void ui_BrightnessStepDown();
