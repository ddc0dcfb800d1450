// Test-only view of the frame buffer module: its buffer and geometry, a
// geometry override for the display the simulator's board lacks (the colour
// display).
#pragma once

#include <cstdint>

struct FrameBufferView {
  uint32_t type;
  uint32_t width;
  uint32_t height;
  uint32_t pages;
  const uint8_t* buffer;  // null when none
  uint32_t size;
  bool on;
};

FrameBufferView ui_FrameBufferTestView();
// The pixel at (x, y) through the buffer's addressing: the palette index on
// the colour display, 1 black or 0 white on the monochrome one.
uint32_t ui_FrameBufferTestPixel(uint32_t x, uint32_t y);
// While set, ui_DisplayGeometryGet answers these values instead of the
// display link's.
void ui_DisplayTestGeometry(uint32_t type, uint32_t width, uint32_t height, uint32_t pages);
// Sets the display type alone (no buffer): what the colour rules read.
void ui_DisplayTestSetType(uint32_t type);
