#include "mmi/engine/key_codes.h"

#include "ui/display/frame_buffer.h"

namespace {

struct KeyCode {
  uint8_t key;
  uint8_t group;
  uint16_t bit;
};

constexpr KeyCode kCodes[] = {
    {13, 0, 0x001}, {14, 0, 0x002}, {15, 0, 0x004}, {16, 0, 0x008}, {23, 0, 0x010}, {24, 0, 0x020},
    {25, 0, 0x040}, {26, 0, 0x080}, {27, 0, 0x100}, {28, 0, 0x200}, {29, 0, 0x400}, {1, 1, 0x200},
    {2, 1, 0x001},  {3, 1, 0x002},  {4, 1, 0x004},  {5, 1, 0x008},  {6, 1, 0x010},  {7, 1, 0x020},
    {8, 1, 0x040},  {9, 1, 0x080},  {10, 1, 0x100}, {11, 1, 0x400}, {12, 1, 0x800}, {17, 2, 0x001},
    {18, 2, 0x002}, {19, 2, 0x004}, {20, 2, 0x008}, {21, 2, 0x010}, {22, 2, 0x020},
};
static_assert(sizeof kCodes / sizeof kCodes[0] == 29);

constexpr uint32_t kProgFirst = 17;
constexpr uint32_t kProgLast = 22;

uint8_t g_latch;

uint32_t Swapped(uint32_t key) {
  switch (key) {
    case 13:
      return 14;
    case 14:
      return 13;
    case 15:
      return 16;
    case 16:
      return 15;
    default:
      return key;
  }
}

}  // namespace

uint32_t mmi_KeyToCode(uint32_t key, uint32_t* group, uint32_t* bit) {
  // Groups 0 and 1 from the table in that order, then the buttons as group 2.
  for (uint32_t g = 0; g < 2; g++) {
    for (const KeyCode& c : kCodes) {
      if (c.group != g || c.key != key) continue;
      *group = g;
      *bit = c.bit;
      return 1;
    }
  }
  if (key >= kProgFirst && key <= kProgLast) {
    *group = 2;
    *bit = 1u << (key - kProgFirst);
    return 1;
  }
  *group = 1;
  *bit = 0;
  return 0;
}

uint32_t mmi_KeyFromCode(uint32_t bit, uint32_t group) {
  if (group >= KEY_GROUPS) return 0;
  for (const KeyCode& c : kCodes) {
    if (c.group == group && c.bit == bit) return c.key;
  }
  return 0;
}

uint32_t mmi_KeySwap(uint32_t key, uint32_t state) {
  const bool inverted = ui_DisplayFlipGet() != 0;  // the stored orientation
  const bool latch = g_latch != 0;
  if (!inverted && !latch) return key;
  if (inverted && latch) return Swapped(key);
  if (state == 0) return key;
  if ((key == 14 && inverted) || (key == 13 && !inverted)) {
    g_latch = inverted ? 1 : 0;
    return latch ? Swapped(key) : key;
  }
  return key;
}

void mmi_KeySwapLatchSet(uint8_t value) { g_latch = value; }
void mmi_KeyCodesTestReset() { g_latch = 0; }
uint8_t mmi_KeySwapLatchTestGet() { return g_latch; }
