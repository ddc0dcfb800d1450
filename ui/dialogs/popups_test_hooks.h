// Test-only tap on the popup senders: every popup asked for, as built,
// before the engine-mode filter, with the name of the sender that built it.
// Not used by the firmware itself.
#pragma once

#include "ui/dialogs/popups.h"

using UiPopupTap = void (*)(const PopupMessage& message, const char* sender);
void ui_PopupTapSet(UiPopupTap tap);
// The expiries of the dialog timer dropped as stale, and the value byte the
// current start's expiry posts.
uint32_t ui_DialogTimerStaleCount();
uint8_t ui_DialogTimerExpiryByte();
