// The display's fonts: constant bitmap fonts of our own (window system font
// objects, qw_draw.h), drawn for this radio's two displays.
//
// Text fonts: a 5 x 7 ASCII base (codes 0x20..0x7E; advance 6, ascent 7,
// descent 1: g, j, p, q and y sit one row lower) and its 2x and 3x
// scalings (every metric times the scale). Icon fonts (layout font id 10,
// raw character codes): 8 x 8 pictures (advance 9, ascent 8, descent 0) and
// their 2x scaling, at the codes the screens draw: battery 0x90..0x98,
// signal bars 0x99..0x9C, the keypad lock's padlock 0x9D, head states 0xA1..0xAB, the letters A..N, P..Y and
// a..q and the characters ( ) ! as letter pictures, the spinner frames
// x y z {, and the left and right arrows at 0x6F and 0x70.
// Every font also holds U+25A1 (a box), which the glyph lookup gives for any
// code a font lacks, so every 8-bit code has a glyph. Padding bits are zero.
//
// Each font of a layout is its own object (the layouts tell fonts apart by
// address), even where two share their glyph data.
//
// Any task (constant data).
#pragma once

#include <cstdint>

#include "ui/window_system/qw_draw.h"

constexpr uint32_t UI_TFT_FONTS = 12;  // the colour layout's slots 1..12
constexpr uint32_t UI_LCD_FONTS = 7;   // the monochrome layout's distinct fonts
constexpr uint16_t UI_FONT_BOX = 0x25A1;
constexpr uint16_t UI_FONT_PADLOCK = 0x9D;  // icon fonts: the keypad lock

// Colour display: 1x, 2x, 2x, 2x, 3x, 3x, 3x, 3x, 2x text; icons 2x; 2x, 2x text.
extern const QwFont kUiTftFonts[UI_TFT_FONTS];
// Monochrome display: 1x, 1x, 2x, 2x, 3x text; icons 1x; 1x text.
extern const QwFont kUiLcdFonts[UI_LCD_FONTS];
