#include "ui/dialogs/level_dialogs.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

void ui_BrightnessStepUp() { PLACEHOLDER("ui_BrightnessStepUp"); }

void ui_BrightnessStepDown() { PLACEHOLDER("ui_BrightnessStepDown"); }

void ui_BrightnessInit(QwWindow*) { PLACEHOLDER("ui_BrightnessInit"); }

void ui_BrightnessBarDraw(QwWindow*) { PLACEHOLDER("ui_BrightnessBarDraw"); }
