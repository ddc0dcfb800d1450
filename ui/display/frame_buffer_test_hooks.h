// Test-only view of the frame buffer module: its buffer and geometry, a
// geometry override for the display the simulator's board lacks (the colour
// display), and a reset between tests.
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
// While set, ui_DisplayGeometryGet answers these values instead of the
// display link's.
void ui_DisplayTestGeometry(uint32_t type, uint32_t width, uint32_t height, uint32_t pages);
// Frees the buffer and the timer and forgets every setting.
void ui_DisplayTestReset();
