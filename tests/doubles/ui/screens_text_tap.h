// A tap on the screens' notices, for the UI tests and their taps: every
// engine message offered to the screens, a return to the home screen asked
// for, and every text drawn through ui_GcDrawTextCaptured (display
// coordinates of the pen and baseline). A null member hears nothing. It goes
// in through the screens' notices hook; an empty tap puts the own back.
#pragma once

#include <cstdint>

#include "ui/framework/screens_test_hooks.h"

struct UiTextTap {
  void (*deliver)(const TaskMessage* m);
  void (*homeReturn)();  // a return to the home screen was asked for
  void (*text)(const QwGc* gc, int32_t x, int32_t y, const char* text);
};
void ui_ScreensTextTapSet(const UiTextTap& tap);
