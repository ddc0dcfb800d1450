// Level and brightness dialogs (not built yet, marked PLACEHOLDER): the
// brightness steps of keys 28 and 29.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

// Starts the 1500 ms reminder timer (normal operation's start).
void ui_ReminderStart();
void ui_BrightnessStepUp();
void ui_BrightnessStepDown();
// The open hooks of the button dialogs (items 43..48) and the status
// queries (nothing opens until they are built).
QwWindow* ui_EntryViewerOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_StatusQueryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// Registers the button dialogs' hook for items 43..48 in the item table.
void ui_EntryViewerRegister();
// The brightness dialog's initialisation (item 78) and its bar, drawn into
// the dialog's text view.
void ui_BrightnessInit(QwWindow* dialog);
void ui_BrightnessBarDraw(QwWindow* textView);
