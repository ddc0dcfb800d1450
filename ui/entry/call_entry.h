// Number and code entry screens (not built yet, marked PLACEHOLDER): a
// plain screen, and no key held by an entry screen.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_CallEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// True when the focus entry screen holds the key (its entry state, or a
// key it asked for).
bool ui_EntryKeyHeld(const QwWindow* focus, uint32_t code);
// True when a reply text exists.
bool ui_UserTextPresent();
// The open hooks of the entry items (nothing opens until the entry screens
// are built).
QwWindow* ui_NumberEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_TemplateEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem132(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem133(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem135(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
