// Window system tests: a machine whose region pool is initialised and found
// whole (128 free nodes) after every test, a recording canvas behind a
// drawing table, pixel sets of rectangles and regions, and the UI frame
// buffer as rows of text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/testkit/testkit.h"
#include "ui/display/frame_buffer.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/window_system/qw_window.h"

using Pixel = std::pair<int32_t, int32_t>;  // (x, y)
using PixelSet = std::set<Pixel>;

inline PixelSet RectPixels(const QwRect& r) {
  PixelSet s;
  for (int32_t y = r.y; y < r.y + r.h; y++) {
    for (int32_t x = r.x; x < r.x + r.w; x++) s.insert({x, y});
  }
  return s;
}

// The pixels of a region; adds a failure when two of its rectangles overlap
// or a rectangle is empty.
inline PixelSet RegionPixels(const QwRegionNode* head) {
  PixelSet s;
  size_t total = 0;
  for (const QwRegionNode* n = head; n != nullptr; n = n->next) {
    EXPECT_TRUE(n->rect.w > 0 && n->rect.h > 0) << "empty rectangle in a region";
    const PixelSet r = RectPixels(n->rect);
    total += r.size();
    s.insert(r.begin(), r.end());
  }
  EXPECT_EQ(s.size(), total) << "rectangles of a region overlap";
  return s;
}

inline int32_t ListCount(const QwRegionNode* head) {
  int32_t n = 0;
  for (; head != nullptr; head = head->next) n++;
  return n;
}

// A canvas that records every pixel the drawing operations write and how
// often; writes outside it are counted apart.
class Canvas {
 public:
  static constexpr int32_t kLeft = -32;
  static constexpr int32_t kTop = -32;
  static constexpr int32_t kWidth = 256;
  static constexpr int32_t kHeight = 192;

  Canvas() : writes_(kWidth * kHeight, 0) {}
  void Put(int32_t x, int32_t y) {
    const int32_t cx = x - kLeft;
    const int32_t cy = y - kTop;
    if (cx < 0 || cy < 0 || cx >= kWidth || cy >= kHeight) {
      outside_++;
      return;
    }
    writes_[cy * kWidth + cx]++;
  }
  PixelSet Pixels() const {
    PixelSet s;
    for (int32_t i = 0; i < kWidth * kHeight; i++) {
      if (writes_[i] != 0) s.insert({i % kWidth + kLeft, i / kWidth + kTop});
    }
    return s;
  }
  int MaxWrites() const {
    int m = 0;
    for (int w : writes_) m = w > m ? w : m;
    return m;
  }
  int Outside() const { return outside_; }
  int At(int32_t x, int32_t y) const { return writes_[static_cast<size_t>((y - kTop) * kWidth + (x - kLeft))]; }
  void Clear() {
    std::fill(writes_.begin(), writes_.end(), 0);
    outside_ = 0;
  }

  // The drawing table writing into CurrentCanvas().
  static QwDrawOps Ops();

 private:
  std::vector<int> writes_;
  int outside_ = 0;
};

// The canvas the drawing table writes into.
inline Canvas*& CurrentCanvas() {
  static Canvas* c = nullptr;
  return c;
}

inline Canvas* Target(const QwGc*) { return CurrentCanvas(); }

inline QwDrawOps Canvas::Ops() {
  return {
      [](const QwGc* gc, int32_t x, int32_t y) { Target(gc)->Put(x, y); },
      [](const QwGc* gc, int32_t x, int32_t y, uint8_t bits) {
        for (int32_t i = 0; i < 8; i++) {
          if ((bits & (0x80 >> i)) != 0) Target(gc)->Put(x + i, y);
        }
      },
      [](const QwGc* gc, int32_t x1, int32_t y, int32_t x2) {
        EXPECT_LE(x1, x2);
        for (int32_t x = x1; x <= x2; x++) Target(gc)->Put(x, y);
      },
      [](const QwGc* gc, int32_t x, int32_t y1, int32_t y2) {
        EXPECT_LE(y1, y2);
        for (int32_t y = y1; y <= y2; y++) Target(gc)->Put(x, y);
      },
      [](const QwGc* gc, int32_t x, int32_t y, int32_t w, int32_t h) {
        for (int32_t r = 0; r < h; r++) {
          for (int32_t c = 0; c < w; c++) Target(gc)->Put(x + c, y + r);
        }
      },
      ui_GlyphLookup,
  };
}

// The pool is whole before and after every test.
class PoolTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    Qw_Init();
    ASSERT_EQ(Qw_RegionFreeCount(), QW_REGION_NODES);
  }
  void TearDown() override {
    EXPECT_EQ(Qw_RegionFreeCount(), QW_REGION_NODES) << "region nodes leaked";
    Qw_TraceSinkSet(nullptr);
    tk::MachineTest::TearDown();
  }
};

// The UI frame buffer as rows: monochrome '#' black, '.' white; colour one
// hex digit (the palette index) per pixel.
inline std::vector<std::string> FrameRows() {
  const FrameBufferView v = ui_FrameBufferTestView();
  std::vector<std::string> rows;
  if (v.buffer == nullptr) return rows;
  for (uint32_t y = 0; y < v.height; y++) {
    std::string row;
    for (uint32_t x = 0; x < v.width; x++) {
      const uint32_t p = ui_FrameBufferTestPixel(x, y);
      row += v.type == UI_DISPLAY_COLOUR ? "0123456789abcdef"[p & 0xF] : (p != 0 ? '#' : '.');
    }
    rows.push_back(row);
  }
  return rows;
}
