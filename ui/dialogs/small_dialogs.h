// Small dialogs (not built yet, marked PLACEHOLDER): the open hooks of the
// identity popup (item 83) and of the items 40, 42, 226, 243, 244 and 405;
// nothing opens meanwhile.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_OpenItem83(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem40(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem42(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem226(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem243(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem244(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem405(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
