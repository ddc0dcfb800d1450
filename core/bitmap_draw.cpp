#include "core/bitmap_draw.h"

#include "core/fault_log.h"
#include "platform/hal/hal.h"

const QwColour QW_BACKGROUND_COLOUR = {0xFF, 0xFF, 0xFF};

namespace {

constexpr uint8_t kSetMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr uint8_t kClearMask[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
constexpr uint8_t kRunStart[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
constexpr uint8_t kRunEnd[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

bool SetOf(const QwBitmapGc* gc) { return gc->colour != &QW_BACKGROUND_COLOUR; }

uint8_t* Row(const QwBitmap* bm, int32_t y) {
  return bm->bits + static_cast<intptr_t>(y) * static_cast<intptr_t>(bm->stride);
}

void Apply(uint8_t* byte, uint8_t mask, bool set) {
  *byte = static_cast<uint8_t>(set ? (*byte | mask) : (*byte & ~mask));
}

// Up to 16 bits of mask (the high byte at x / 8, the low byte after it).
void Apply16(uint8_t* row, int32_t x, uint16_t mask16, bool set) {
  uint8_t* p = row + x / 8;
  const auto hi = static_cast<uint8_t>(mask16 >> 8);
  const auto lo = static_cast<uint8_t>(mask16);
  if (hi != 0) Apply(p, hi, set);
  if (lo != 0) Apply(p + 1, lo, set);
}

void RowRun(uint8_t* row, int32_t x0, int32_t n, bool set) {
  if (n <= 0) return;
  if (n <= 8) {
    // At most two bytes: the n-bit mask shifted right by the start bit.
    const auto mask = static_cast<uint16_t>((0xFF00u << (8 - n)) & 0xFF00u);
    Apply16(row, x0, static_cast<uint16_t>(mask >> (x0 % 8)), set);
    return;
  }
  const int32_t x1 = x0 + n - 1;
  const int32_t first = x0 / 8, last = x1 / 8;
  if (first == last) {
    Apply(row + first, static_cast<uint8_t>(kRunStart[x0 % 8] & kRunEnd[x1 % 8]), set);
    return;
  }
  Apply(row + first, kRunStart[x0 % 8], set);
  for (int32_t i = first + 1; i < last; i++) row[i] = set ? 0xFF : 0x00;
  Apply(row + last, kRunEnd[x1 % 8], set);
}

}  // namespace

uint8_t Qw_SetMask(uint32_t b) { return kSetMask[b & 7]; }
uint8_t Qw_ClearMask(uint32_t b) { return kClearMask[b & 7]; }
uint8_t Qw_RunStartMask(uint32_t b) { return kRunStart[b & 7]; }
uint8_t Qw_RunEndMask(uint32_t b) { return kRunEnd[b & 7]; }

void Qw_BitmapPixel(QwBitmap* bm, bool set, int32_t x, int32_t y) {
  if (bm == nullptr) {
    log_Error(QW_LOG_NULL_BITMAP_PIXEL, HAL_HERE(), 0, 0);
    return;
  }
  Apply(Row(bm, y) + x / 8, kSetMask[x % 8], set);
}

void Qw_BitmapPattern8(QwBitmap* bm, bool set, int32_t x, int32_t y, uint8_t pattern) {
  if (bm == nullptr) {
    log_Error(QW_LOG_NULL_BITMAP_PATTERN, HAL_HERE(), 0, 0);
    return;
  }
  Apply16(Row(bm, y), x, static_cast<uint16_t>((pattern << 8) >> (x % 8)), set);
}

void Qw_BitmapHLine(QwBitmap* bm, bool set, int32_t x0, int32_t y, int32_t x1) {
  if (bm == nullptr) {
    log_Error(QW_LOG_NULL_BITMAP_HLINE, HAL_HERE(), 0, 0);
    return;
  }
  RowRun(Row(bm, y), x0, x1 - x0 + 1, set);
}

void Qw_BitmapVLine(QwBitmap* bm, bool set, int32_t x, int32_t y0, int32_t y1) {
  if (bm == nullptr) {
    log_Error(QW_LOG_NULL_BITMAP_VLINE, HAL_HERE(), 0, 0);
    return;
  }
  for (int32_t y = y0; y <= y1; y++) Apply(Row(bm, y) + x / 8, kSetMask[x % 8], set);
}

void Qw_BitmapFillRect(QwBitmap* bm, bool set, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (bm == nullptr) {
    log_Error(QW_LOG_NULL_BITMAP_RECT, HAL_HERE(), 0, 0);
    return;
  }
  for (int32_t r = 0; r < height; r++) RowRun(Row(bm, y + r), x, width, set);
}

void Qw_DrawPixel(const QwBitmapGc* gc, int32_t x, int32_t y) {
  if (gc == nullptr) {
    log_Error(QW_LOG_NULL_GC_PIXEL, HAL_HERE(), 0, 0);
    return;
  }
  Qw_BitmapPixel(gc->bitmap, SetOf(gc), x, y);
}

void Qw_DrawPattern8(const QwBitmapGc* gc, int32_t x, int32_t y, uint8_t pattern) {
  if (gc == nullptr) {
    log_Error(QW_LOG_NULL_GC_PATTERN, HAL_HERE(), 0, 0);
    return;
  }
  Qw_BitmapPattern8(gc->bitmap, SetOf(gc), x, y, pattern);
}

void Qw_DrawHLine(const QwBitmapGc* gc, int32_t x0, int32_t y, int32_t x1) {
  if (gc == nullptr) {
    log_Error(QW_LOG_NULL_GC_HLINE, HAL_HERE(), 0, 0);
    return;
  }
  Qw_BitmapHLine(gc->bitmap, SetOf(gc), x0, y, x1);
}

void Qw_DrawVLine(const QwBitmapGc* gc, int32_t x, int32_t y0, int32_t y1) {
  if (gc == nullptr) {
    log_Error(QW_LOG_NULL_GC_VLINE, HAL_HERE(), 0, 0);
    return;
  }
  Qw_BitmapVLine(gc->bitmap, SetOf(gc), x, y0, y1);
}

void Qw_FillRect(const QwBitmapGc* gc, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (gc == nullptr) {
    log_Error(QW_LOG_NULL_GC_RECT, HAL_HERE(), 0, 0);
    return;
  }
  Qw_BitmapFillRect(gc->bitmap, SetOf(gc), x, y, width, height);
}
