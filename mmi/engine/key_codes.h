// Key codes: the group and bit under which each key id (1..29) travels
// between units, and the swap of the direction keys while the display is
// shown inverted.
//
//   group 0: 13 0x001, 14 0x002, 15 0x004, 16 0x008, 23 0x010, 24 0x020,
//            25 0x040, 26 0x080, 27 0x100, 28 0x200, 29 0x400
//   group 1: 1 0x200, 2..10 0x001..0x100, 11 0x400, 12 0x800
//   group 2: 17..22 1 << (key - 17)
// mmi_KeyFromCode matches one exact bit of the given group, so a value with
// several bits, or a group above 2, names no key (0).
//
// Swap (I the display inverted, L the latch): I and L clear: unchanged; both
// set: swapped; they differ: presses unchanged, a release of 14 with I set or
// of 13 with I clear copies I into L and is swapped when L was set before.
// Swapping exchanges 13 with 14 and 15 with 16.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

constexpr uint32_t KEY_GROUPS = 3;

// 1 with group and bit filled; 0 (group 1, bit 0) for a key without a code.
uint32_t mmi_KeyToCode(uint32_t key, uint32_t* group, uint32_t* bit);
uint32_t mmi_KeyFromCode(uint32_t bit, uint32_t group);
// state: 0 pressed, 1 released.
uint32_t mmi_KeySwap(uint32_t key, uint32_t state);
void mmi_KeySwapLatchSet(uint8_t value);
void mmi_KeyCodesTestReset();
uint8_t mmi_KeySwapLatchTestGet();
