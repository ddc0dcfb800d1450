// Call result and status dialogs (not built yet, marked PLACEHOLDER): the
// open hooks of the status summary (item 207), the pending request (309)
// and the two-choice request dialog (306..308); nothing opens meanwhile.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_OpenStatus207(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenPending309(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenRequestDialog(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
