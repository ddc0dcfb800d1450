// Taps on the screen framework for the tests and the simulator's board
// control: every engine message offered to the screens, and every text
// drawn through ui_GcDrawTextCaptured (display coordinates of the pen and
// baseline). Not used by the firmware itself.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "ui/framework/screen_items.h"
#include "ui/window_system/qw_window.h"

struct UiTextTap {
  void (*deliver)(const TaskMessage* m);
  void (*homeReturn)();  // a return to the home screen was asked for
  void (*text)(const QwGc* gc, int32_t x, int32_t y, const char* text);
};
void ui_ScreensTextTapSet(const UiTextTap& tap);
// Draws every mapped screen of the home window's tree once more into the
// frame buffer with its real draw function, in the window system's order,
// with `text` tapping every text drawn through ui_GcDrawTextCaptured (the
// same pixels; nothing is brought to the panel). False while the UI is
// down. UIMMI_ENGINE task.
bool ui_ScreensRedrawTapped(void (*text)(const QwGc* gc, int32_t x, int32_t y, const char* text));
// Makes a window the home window without a UI start.
void ui_ScreensTestSetHome(QwWindow* home);
// Sets the UI-up flag without a UI start (the engine's tests: messages are
// offered to the screens, none of which exist).
void ui_ScreensTestSetUp(bool up);
QwRoot* ui_ScreensRoot();
uint32_t ui_ScreensUpdateCount();
