// PERS services the power-down and the shutdown loop use: the PERS mode
// word's power-down value, item 58 cleared, the indicator event message
// 0x1C9C, and the optional accessory inputs A, B and C.
//
// The functions are declared where core calls them: core/upcalls.h.
#pragma once

#include <cstdint>

#include "core/upcalls.h"

constexpr uint16_t PERS_MSG_INDICATOR_EVENT = 0x1C9C;
constexpr uint32_t PERS_INDICATOR_EVENT_SIZE = 32;
constexpr uint32_t PERS_MODE_POWER_DOWN = 6;
constexpr uint16_t PERS_NV_ITEM_58 = 58;

uint32_t pers_ModeWord();
void pers_PowerServicesTestReset();
