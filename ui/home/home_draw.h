// Home screen drawing and events (not built yet, marked PLACEHOLDER): the
// least a user needs until the home screen's own drawing lands: the status
// bar above, line 1 and line 2 of the chosen line sets left-aligned in
// fonts 2 and 3, the two soft-key labels through the overlay; and the
// handler's share of focus, destruction and the engine messages the home
// content answers.
//
// UIMMI_ENGINE task.
#pragma once

#include "ui/window_system/qw_window.h"

void ui_HomeDraw(QwGc* gc);
int ui_HomeScreenHandler(QwEvent* event);
