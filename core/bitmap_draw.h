// One-bit-per-pixel drawing: the window system's five low-level operations on
// the monochrome frame buffer and off-screen bitmaps.
//
// Pixel (x, y) is bit 7 - x % 8 of byte y * stride + x / 8: the leftmost pixel
// of a byte is its most significant bit. Drawing with the background colour
// clears bits; any other colour sets them. The callers clip: coordinates are
// not checked against the bitmap. A null context or bitmap draws nothing and
// logs its operation's code (log_Error).
#pragma once

#include <cstdint>

struct QwBitmap {
  uint32_t width;   // pixels
  uint32_t stride;  // bytes per row
  uint8_t* bits;
};

struct QwColour {
  uint8_t red, green, blue;
};
// The window system's background colour (compared by address, as the window
// system keeps its colours as pointers).
extern const QwColour QW_BACKGROUND_COLOUR;

// The part of a drawing context these operations read (a context of their
// own: the window system's QwGc draws through the display's operations).
struct QwBitmapGc {
  QwBitmap* bitmap;
  const QwColour* colour;
};

// Codes logged for a null context.
constexpr uint32_t QW_LOG_NULL_GC_PIXEL = 68;
constexpr uint32_t QW_LOG_NULL_GC_PATTERN = 92;
constexpr uint32_t QW_LOG_NULL_GC_HLINE = 115;
constexpr uint32_t QW_LOG_NULL_GC_VLINE = 138;
constexpr uint32_t QW_LOG_NULL_GC_RECT = 163;
// Codes logged for a null bitmap.
constexpr uint32_t QW_LOG_NULL_BITMAP_PIXEL = 188;
constexpr uint32_t QW_LOG_NULL_BITMAP_PATTERN = 232;
constexpr uint32_t QW_LOG_NULL_BITMAP_HLINE = 307;
constexpr uint32_t QW_LOG_NULL_BITMAP_VLINE = 404;
constexpr uint32_t QW_LOG_NULL_BITMAP_RECT = 466;

// Installed in the window system's drawing table in this order.
void Qw_DrawPixel(const QwBitmapGc* gc, int32_t x, int32_t y);
void Qw_DrawPattern8(const QwBitmapGc* gc, int32_t x, int32_t y, uint8_t pattern);  // MSB at x
void Qw_DrawHLine(const QwBitmapGc* gc, int32_t x0, int32_t y, int32_t x1);       // x0..x1
void Qw_DrawVLine(const QwBitmapGc* gc, int32_t x, int32_t y0, int32_t y1);       // y0..y1
void Qw_FillRect(const QwBitmapGc* gc, int32_t x, int32_t y, int32_t width, int32_t height);

// The bitmap-level operations (set: 1 sets bits, 0 clears them).
void Qw_BitmapPixel(QwBitmap* bm, bool set, int32_t x, int32_t y);
void Qw_BitmapPattern8(QwBitmap* bm, bool set, int32_t x, int32_t y, uint8_t pattern);
void Qw_BitmapHLine(QwBitmap* bm, bool set, int32_t x0, int32_t y, int32_t x1);
void Qw_BitmapVLine(QwBitmap* bm, bool set, int32_t x, int32_t y0, int32_t y1);
void Qw_BitmapFillRect(QwBitmap* bm, bool set, int32_t x, int32_t y, int32_t width, int32_t height);

// The mask tables, for bit position b (0..7) within a byte.
uint8_t Qw_SetMask(uint32_t b);       // 0x80 >> b
uint8_t Qw_ClearMask(uint32_t b);     // ~(0x80 >> b)
uint8_t Qw_RunStartMask(uint32_t b);  // bits b..7: 0xFF >> b
uint8_t Qw_RunEndMask(uint32_t b);    // bits 0..b: 0xFF << (7 - b)
