// Stand-ins of the window system's objects the display layouts read (marked
// PLACEHOLDER; the window system replaces them): fonts, windows, graphics
// contexts and the two font measures Qw_FontTextWidth / Qw_FontGlyph.
//
// Font object: two leading metrics (height above the baseline, depth below
// it), a glyph count, the glyph table (12-byte records sorted by a u16
// character code) and the glyph lookup operation installed in the font.
//
// The stand-in fonts: kUiTftFonts[12] (the colour layout's slots 1..12) and
// kUiLcdFonts[7] (the monochrome layout's distinct fonts). Font n of a set
// (1-based) has ascent 6 + 2n and descent 1 + n / 4; its glyphs are the
// codes 0x20..0x7E, width 4 + n, advance width + 1, left bearing 0, except
// 'j' (left bearing -1) and 'f' (left bearing 1, width advance + 1). The
// odd-numbered fonts lack U+25A1; the even-numbered ones carry it.
//
// Any task (constant data).
#pragma once

#include <cstdint>

struct UiWindow;
struct UiFont;

struct UiGlyph {
  uint16_t code;       // character code (sorted ascending)
  int16_t leftBearing;
  uint16_t width;
  uint16_t advance;
  uint32_t bits;       // offset of the glyph's bitmap in the font's data
};
static_assert(sizeof(UiGlyph) == 12);

using UiGlyphLookup = const UiGlyph* (*)(const UiWindow* window, const UiFont* font, uint32_t character);

struct UiFont {
  uint32_t ascent;   // height above the baseline
  uint32_t descent;  // depth below it
  uint32_t glyphCount;
  const UiGlyph* glyphs;
  UiGlyphLookup lookup;
};

struct LayoutBody;

// A window reaches its layout through its root window, which holds the
// layout body chosen at display set-up.
struct UiWindow {
  const UiWindow* root;    // null for the root itself
  const LayoutBody* body;  // the root's
  int16_t border;          // own border width, -1 none
  int8_t hasBorder;        // own border setting, -1 none
  int16_t height;
};

struct UiGc {
  const UiWindow* window;
  const UiFont* font;
  uint32_t textColour;  // 0xRRGGBB
};

constexpr uint32_t UI_TFT_FONTS = 12;
constexpr uint32_t UI_LCD_FONTS = 7;
extern const UiFont kUiTftFonts[UI_TFT_FONTS];
extern const UiFont kUiLcdFonts[UI_LCD_FONTS];

uint32_t Qw_FontTextWidth(const UiGc* gc, const UiFont* font, const char* text);
const UiGlyph* Qw_FontGlyph(const UiGc* gc, const UiFont* font, uint32_t character);
// The next character of a NUL-terminated text from *at (advanced): one byte
// for the raw-code fonts (ids 10..12), else a UTF-8 sequence (its lead byte
// gives the length) packed big-endian, as the glyph lookup takes it.
uint32_t Qw_TextCharacter(const UiGc* gc, const UiFont* font, const char* text, uint32_t* at);
// The layout body of a window (through its root).
const LayoutBody* Qw_WindowBody(const UiWindow* window);
