#include "ui/lists/key_repeat.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

void ui_KeyRepeatStart() { PLACEHOLDER("ui_KeyRepeatStart"); }

void ui_KeyRepeatStop() { PLACEHOLDER("ui_KeyRepeatStop"); }

void ui_KeyRepeatFast(uint32_t) { PLACEHOLDER("ui_KeyRepeatFast"); }

void ui_KeyRepeatDelete() { PLACEHOLDER("ui_KeyRepeatDelete"); }

void ui_KeyRepeatRestart500() { PLACEHOLDER("ui_KeyRepeatRestart500"); }

void ui_KeyRepeatSchedule() { PLACEHOLDER("ui_KeyRepeatSchedule"); }
