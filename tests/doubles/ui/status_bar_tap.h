// A tap that sees each request the engine's callers make of the status bar
// ("name" and its argument, -1 when it has none). It goes in through the
// bar's notice hook; null takes it off.
#pragma once

#include "ui/status_bar/status_bar_test_hooks.h"

using StatusTapFn = StatusNoticeFn;
inline void ui_StatusTapSet(StatusTapFn fn) { (void)ui_StatusNoticeTestSet(fn); }
