// A tap on the popup senders: every popup asked for, as built, before the
// engine-mode filter, with the name of the sender that built it. It goes in
// through the popups' notice hook; null takes it off.
#pragma once

#include "ui/dialogs/popups_test_hooks.h"

using UiPopupTap = UiPopupNoticeFn;
inline void ui_PopupTapSet(UiPopupTap tap) { (void)ui_PopupNoticeTestSet(tap); }
