// Test-only view of the popups. The notice hook sees every popup asked
// for, as built, before the engine-mode filter, with the name of the sender
// that built it: at start-up the module's own, which does nothing; a test
// that watches the popups puts its own in (null: the own again); the one
// before is returned.
#pragma once

#include "ui/dialogs/popups.h"

using UiPopupNoticeFn = void (*)(const PopupMessage& message, const char* sender);
UiPopupNoticeFn ui_PopupNoticeOwn();
UiPopupNoticeFn ui_PopupNoticeTestSet(UiPopupNoticeFn fn);
// The expiries of the dialog timer dropped as stale, and the value byte the
// current start's expiry posts.
uint32_t ui_DialogTimerStaleCount();
uint8_t ui_DialogTimerExpiryByte();
