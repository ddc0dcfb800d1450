// Measurement choices (not built yet, marked PLACEHOLDER): the open hooks
// of the measurement lists (items 230 and 235); nothing opens meanwhile.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_MeasureChoiceA(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_MeasureChoiceB(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
