// A tap that sees every request status asked for, before it is shown. It
// goes in through the call result dialogs' notice hook; null takes it off.
#pragma once

#include "ui/dialogs/call_result_dialogs.h"

using UiRequestStatusTap = UiRequestStatusNoticeFn;
inline void ui_RequestStatusTapSet(UiRequestStatusTap tap) { (void)ui_RequestStatusNoticeTestSet(tap); }
