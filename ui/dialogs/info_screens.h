// Icon test and radio information screens (not built yet, marked
// PLACEHOLDER): the measurement flag the key handling reads.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

uint32_t ui_InfoFlagGet();
