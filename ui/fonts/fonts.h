// The display's fonts: constant bitmap fonts of our own (window system font
// objects, qw_draw.h), drawn for this radio's two displays.
//
// Text fonts: a 5 x 7 ASCII base (codes 0x20..0x7E; advance 6, ascent 7,
// descent 1: g, j, p, q and y sit one row lower), its 2x and 3x scalings
// (every metric times the scale) and a bold form of the base (strokes one
// pixel wider: 6 x 7, advance 7). Icon fonts take raw character codes and
// draw 8 x 8 pictures (advance 9, ascent 8, descent 0) and their 2x
// scaling. Two sets:
// - the status icon font (layout font id 10): battery 0x90..0x98, signal
//   bars 0x99..0x9C, the keypad lock's padlock 0x9D, head states
//   0xA1..0xAB, signal strength "1".."8", the call activity frames
//   "A".."I", the slot glyphs ( ) ! J..N P..Y b c e k l m n q v, the
//   spinner frames x y z {, and the left and right arrows at 0x6F and 0x70;
// - the dialog icon font (layout font ids 11 and 12): the dialog icon
//   kinds' glyphs, information "a", done "b", error "c", warning "d", the
//   four wait pages "e".."h" and the line kinds "m".."q".
// The pictures are listed in fonts.cpp. A code of an icon font without a
// picture of its own draws the character of the text base.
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

// Colour display: 1x, 2x, 2x, 2x, 3x, 3x, 3x, 3x, 2x text; status icons 2x;
// dialog icons 2x twice.
extern const QwFont kUiTftFonts[UI_TFT_FONTS];
// Monochrome display (128 x 64): 1x, 1x, bold, 1x, bold text; status icons
// 1x; dialog icons 1x. The layout gives the bold font to ids 4 and 5 (menu
// titles and rows, the home screen's channel lines) and 7..9 (the list
// cursor row), the 1x ones to the rest: with 8-row lines a menu shows its
// title and four rows between the status bar and the soft-key bar, where a
// 2x font left room for one.
extern const QwFont kUiLcdFonts[UI_LCD_FONTS];
