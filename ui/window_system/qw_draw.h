// Window system: clipped drawing.
//
// The primitives a window's draw handler calls with its graphics context
// (QwGc, qw_window.h): rectangles, outlines, lines, filled ellipses, 1-bit
// bitmaps and text. Coordinates are the window's (the GC origin is added);
// every primitive clips against the rectangles of the GC's clip region and
// calls the display's drawing operations (QwDrawOps) with root coordinates
// that lie inside one clip rectangle. The clip rectangles are disjoint, so no
// pixel is drawn twice.
//
// Bitmaps (glyphs, icons): 1 bit per pixel, rows from the top, each row
// padded to (width + 7) / 8 bytes, the most significant bit the leftmost
// pixel; a 1 bit is drawn in the GC colour, a 0 bit leaves the pixel.
//
// Fonts are constant data (ui/fonts/); a glyph is found through the glyph
// operation of the drawing table of the window's root (Qw_FontGlyph).
//
// UIMMI_ENGINE task; no allocation.
#pragma once

#include <cstdint>

#include "ui/window_system/qw_region.h"

struct QwGc;
struct QwWindow;
struct QwFont;

// Glyph record: the character code in the two leading bytes, then the
// metrics, then the offset of its bitmap in the font's bitmap data.
struct QwGlyph {
  uint16_t code;    // sorted ascending in a font's table
  int8_t xOffset;   // pen position to the bitmap's left column
  int8_t yOffset;   // baseline up to the bitmap's bottom row
  int8_t width;     // bitmap width, pixels
  int8_t height;    // bitmap height, rows
  int8_t advance;   // added to the pen position
  uint32_t bits;    // offset of the bitmap in QwFont::bits
};
static_assert(sizeof(QwGlyph) == 12);

struct QwFont {
  int32_t ascent;         // rows above the baseline
  int32_t descent;        // rows below it
  const uint8_t* bits;    // the glyph bitmaps
  uint32_t glyphCount;
  const QwGlyph* glyphs;  // sorted by code
};

// The display's drawing operations; root coordinates, already clipped; the
// colour is the GC's.
struct QwDrawOps {
  void (*pixel)(const QwGc* gc, int32_t x, int32_t y);
  // Pixels x .. x+7 of row y, the most significant bit at x; 0 bits untouched.
  void (*byte)(const QwGc* gc, int32_t x, int32_t y, uint8_t bits);
  void (*hline)(const QwGc* gc, int32_t x1, int32_t y, int32_t x2);  // x1 <= x2
  void (*vline)(const QwGc* gc, int32_t x, int32_t y1, int32_t y2);  // y1 <= y2
  void (*fill)(const QwGc* gc, int32_t x, int32_t y, int32_t w, int32_t h);
  const QwGlyph* (*glyph)(const QwWindow* window, const QwFont* font, uint32_t character);
};

// Masks of the clipped bitmap: left by the lead (0: no partial byte), right
// by the number of leading bits kept.
constexpr uint8_t QW_LEFT_MASKS[8] = {0x00, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
constexpr uint8_t QW_RIGHT_MASKS[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

enum : uint32_t {
  QW_LOG_NO_FONT = 11110,  // text without a font, or a null GC, font or text (0, 0)
};

void Qw_GcFillRect(const QwGc* gc, int32_t x, int32_t y, int32_t w, int32_t h);
void Qw_GcDrawRect(const QwGc* gc, int32_t x, int32_t y, int32_t w, int32_t h);
void Qw_GcDrawLine(const QwGc* gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Qw_GcFillEllipse(const QwGc* gc, int32_t cx, int32_t cy, int32_t rx, int32_t ry);
void Qw_GcFillCircle(const QwGc* gc, int32_t cx, int32_t cy, int32_t r);
// A zero-terminated text with its first pen position at x, baseline at y.
void Qw_GcDrawText(const QwGc* gc, int32_t x, int32_t y, const char* text);

int32_t Qw_FontTextWidth(const QwWindow* window, const QwFont* font, const char* text);
const QwGlyph* Qw_FontGlyph(const QwWindow* window, const QwFont* font, uint32_t character);
// The next character of a zero-terminated text from *at (advanced): one byte
// in the raw-code fonts (layout font ids 10..12), else one UTF-8 sequence
// (its lead byte gives the length) packed big-endian, as the glyph lookup
// takes it.
uint32_t Qw_TextCharacter(const QwWindow* window, const QwFont* font, const char* text, uint32_t* at);

// One clip rectangle, root coordinates.
bool Qw_PixelClipped(const QwGc* gc, int32_t x, int32_t y, const QwRect* rect);
bool Qw_HLineClipped(const QwGc* gc, int32_t x1, int32_t y, int32_t x2, const QwRect* rect);
void Qw_BitmapDraw(const QwGc* gc, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bits);
void Qw_BitmapDrawClipped(const QwGc* gc, int32_t x, int32_t y, int32_t w, const uint8_t* bits, const QwRect* rect);
void Qw_EllipseFill(const QwGc* gc, int32_t cx, int32_t cy, int32_t rx, int32_t ry);
void Qw_EllipseFillClipped(const QwGc* gc, int32_t cx, int32_t cy, int32_t rx, int32_t ry, const QwRect* rect);
