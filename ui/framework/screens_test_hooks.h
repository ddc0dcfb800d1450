// Test support for the screen framework, and the simulator's board text
// listing: the screens' notices, the redraw with texts, the home window and
// UI-up flag set without a UI start. Not used by the firmware itself.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "ui/framework/screen_items.h"
#include "ui/window_system/qw_window.h"

// The screens' notices: every engine message offered to the screens, a
// return to the home screen asked for, and every text drawn through
// ui_GcDrawTextCaptured (display coordinates of the pen and baseline). At
// start-up the screens' own, which do nothing (ui_ScreenNoticesOwn); a test,
// or the redraw below, puts its own table here (null: the own again); the
// table in place before is returned. A boot reset of the screens keeps it.
struct UiScreenNotices {
  void (*deliver)(const TaskMessage* m);
  void (*homeReturn)();
  void (*text)(const QwGc* gc, int32_t x, int32_t y, const char* text);
};
const UiScreenNotices* ui_ScreenNoticesOwn();
const UiScreenNotices* ui_ScreenNoticesTestSet(const UiScreenNotices* notices);
// Draws every mapped screen of the home window's tree once more into the
// frame buffer with its real draw function, in the window system's order,
// with `text` told every text drawn through ui_GcDrawTextCaptured (the same
// pixels; nothing is brought to the panel); the notices in place stay for
// the rest. False while the UI is down. UIMMI_ENGINE task.
bool ui_ScreensRedrawTexts(void (*text)(const QwGc* gc, int32_t x, int32_t y, const char* text));
// Makes a window the home window without a UI start.
void ui_ScreensTestSetHome(QwWindow* home);
// Sets the UI-up flag without a UI start (the engine's tests: messages are
// offered to the screens, none of which exist).
void ui_ScreensTestSetUp(bool up);
QwRoot* ui_ScreensRoot();
uint32_t ui_ScreensUpdateCount();
