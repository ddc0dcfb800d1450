// Line events and the line list (not built yet, marked PLACEHOLDER): the
// open hook of the line list (item 408); nothing opens meanwhile.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_LineListOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
