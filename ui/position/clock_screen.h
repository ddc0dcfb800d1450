// Clock screens (not built yet, marked PLACEHOLDER): a plain screen of the
// item.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_ClockScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
