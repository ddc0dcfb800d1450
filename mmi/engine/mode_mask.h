// The engine's mode mask: the bits the head settings 5 and 6 (0x1C0B) set
// and clear. The radio enable notices read whether any bit is set.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

constexpr uint32_t MMI_MODE_MASK_HEAD_SETTING = 2;  // set by a head setting 5 or 6 of value 1

// Sets or clears bits of the mask; the mask after the change.
uint32_t mmi_ModeMaskSet(uint32_t bits);
uint32_t mmi_ModeMaskClear(uint32_t bits);
uint32_t mmi_EngineModeMask();
// The engine's restriction flag: a mode mask bit is set (the radio enable
// notice's "restricted"); the programmable buttons refuse their set-up and
// outside functions and the selectors hold their actions while it is set.
bool mmi_EngineRestricted();
// Cleared at the engine's start.
void mmi_ModeMaskInit();
