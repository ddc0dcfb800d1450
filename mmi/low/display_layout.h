// Display layouts, colours, fonts and text metrics.
//
// Two constant layouts: record 0 for the 240 x 180 colour TFT at scale 1.0,
// record 1 (60 usable rows, any width) for the monochrome LCD and every
// other geometry. A window reaches its layout body through its root window.
//
// Font ids: 1..12 name the body's font slots (1 is the default); 13..19 are
// aliases resolved through the body until a real id results (the body keeps
// them in the order 13, 14, 15, 16, 19, 17, 18); 20 names dialogFontB; any
// other id gives the default font. Position-display ids 7 and 8 are ids 2
// and 3 of the other screens.
//
// Colours are 0xRRGGBB. The two sets of 36 slots (type 3 uses the first,
// every other display type the second) name entries of the 15-colour table.
//
// Glyph lookup: fonts 10..12 take the character code as it is; the others
// decode it as UTF-8 first (a code that does not decode stays). The sorted
// table is searched by halving; a missing glyph gives the U+25A1 glyph, and
// when that is missing too the first glyph.
//
// UIMMI_ENGINE task (set-up, colours); the metrics from any task drawing.
#pragma once

#include <cstdint>

#include "ui/fonts/fonts.h"
#include "ui/window_system/qw_window.h"

enum : uint32_t {
  UI_LOG_TEXT_COLOUR = 87,      // a colour display type 3 or 4 and no colour (type, 0)
  UI_LOG_NO_BODY = 637,         // a font lookup without a layout body (font id, 0)
  UI_LOG_COLOUR_ID = 1254,      // a colour id of 36 or more (id, 0)
  UI_LOG_GLYPH_COUNT = 1330,    // a font of more than 32767 glyphs (count, 0)
  UI_LOG_FONT_STYLE = 1331,     // a style id of 36 or more, the default style given (id, 0)
};

constexpr uint32_t UI_COLOUR_SLOTS = 36;
constexpr uint32_t UI_COLOURS = 15;
constexpr uint32_t UI_COLOUR_NONE = 0xFFFFFFFF;
constexpr uint32_t UI_FONT_NONE = 99;
constexpr uint32_t UI_FONT_SLOTS = 12;
constexpr uint32_t UI_FONT_ALIASES = 7;
constexpr uint32_t UI_MAX_GLYPHS = 32767;

struct PositionFormat {
  uint32_t font1;
  uint32_t font2;
  uint8_t flag;
};

struct PositionBlock {
  PositionFormat formats[8];
  uint32_t labels[4];
  uint32_t values[3];
  uint16_t value4;
  uint16_t value5;
};

struct LayoutBody {
  const QwFont* fonts[UI_FONT_SLOTS];  // font ids 1..12
  uint32_t aliases[UI_FONT_ALIASES];   // ids 13, 14, 15, 16, 19, 17, 18
  uint32_t dialogFontA;
  uint32_t dialogFontB;  // also the alias of font id 20
  int16_t listValue1;
  int16_t listValue2;
  uint32_t screenFlag1;
  int16_t barValue1;
  int16_t barValue2;
  int16_t barValue3;
  int16_t borderHalf;  // the default window border is twice this
  int16_t tableValue1;
  int16_t rowValue1;
  int16_t rowValue2;
  int16_t twoLineGap;
  int16_t itemValue1;
  uint32_t itemValue2;
  uint8_t tableValue2;
  int16_t barValue4;
  int16_t marginX;
  int16_t labelIndent;
  int16_t entryValue1;
  int16_t entryValue2;
  int16_t entryValue3;
  uint8_t entryFlag;
  PositionBlock position;
  uint32_t gridValue1;
  uint32_t gridValue2;
  uint8_t dialogRows;
};

struct DisplayLayout {
  uint16_t width;  // 0: any
  uint16_t height;
  float scale;
  const char* name;
  LayoutBody body;
};

extern const DisplayLayout kDisplayLayouts[2];

const LayoutBody* ui_DisplaySetup(uint32_t width, uint32_t height, float scale);

// A text style: the font of a style id (0..35) in the layout of the display
// the frame buffer drives, and the colour slot of the same id. Id 36 and
// above log UI_LOG_FONT_STYLE and give the style of id 0 (the default font).
constexpr uint32_t UI_FONT_STYLES = 36;
struct UiFontStyle {
  uint32_t id;
  const QwFont* font;
  uint32_t colour;  // 0xRRGGBB
};
UiFontStyle ui_FontGet(uint32_t id);
uint32_t ui_ColourGet(uint32_t id);
uint32_t ui_ColourTable(uint32_t index);
void ui_GcSetTextColour(QwGc* gc, uint32_t inverted, uint32_t colour);

const QwFont* ui_LayoutFont(const LayoutBody* body, uint32_t fontId);
const QwFont* ui_GcFont(const QwGc* gc, uint32_t fontId);
void ui_GcSetFont(QwGc* gc, uint32_t fontId);
uint32_t ui_LayoutFontId(const QwFont* font, const LayoutBody* body);
uint32_t ui_LayoutFontAlias(const QwWindow* window, uint32_t id);
uint32_t ui_PositionFontToBase(uint32_t id);
uint32_t ui_BaseFontToPosition(uint32_t id);
uint32_t ui_FontHeight(const QwWindow* window, uint32_t fontId);
uint32_t ui_FontDescent(const QwWindow* window, uint32_t fontId);
int16_t ui_FontLineHeight(const QwWindow* window, uint32_t fontId);

// One accessor per layout field.
uint32_t ui_LayoutDialogFontA(const QwWindow* w);
uint32_t ui_LayoutDialogFontB(const QwWindow* w);
int16_t ui_LayoutListValue1(const QwWindow* w);
int16_t ui_LayoutListValue2(const QwWindow* w);
uint32_t ui_LayoutScreenFlag1(const QwWindow* w);
int16_t ui_LayoutBarValue1(const QwWindow* w);
int16_t ui_LayoutBarValue2(const QwWindow* w);
int16_t ui_LayoutBarValue3(const QwWindow* w);
int16_t ui_LayoutBorderHalf(const QwWindow* w);
int16_t ui_LayoutTableValue1(const QwWindow* w);
int16_t ui_LayoutRowValue1(const QwWindow* w);
int16_t ui_LayoutRowValue2(const QwWindow* w);
int16_t ui_LayoutTwoLineGap(const QwWindow* w);
int16_t ui_LayoutItemValue1(const QwWindow* w);
uint32_t ui_LayoutItemValue2(const QwWindow* w);
uint8_t ui_LayoutTableValue2(const QwWindow* w);
int16_t ui_LayoutBarValue4(const QwWindow* w);
// The status bar's margins by role (the layout body's bar values):
// top = barValue1, bottom = barValue2, side = barValue3, and the slot-11
// glyph's shift beside the numeric signal = barValue4.
int16_t ui_LayoutStatusTop(const QwWindow* w);
int16_t ui_LayoutStatusBottom(const QwWindow* w);
int16_t ui_LayoutStatusSide(const QwWindow* w);
int16_t ui_LayoutSignalShift(const QwWindow* w);
int16_t ui_LayoutMarginX(const QwWindow* w);
int16_t ui_LayoutLabelIndent(const QwWindow* w);
int16_t ui_LayoutEntryValue1(const QwWindow* w);
int16_t ui_LayoutEntryValue2(const QwWindow* w);
int16_t ui_LayoutEntryValue3(const QwWindow* w);
uint8_t ui_LayoutEntryFlag(const QwWindow* w);
const PositionBlock* ui_LayoutPositionFormats(const QwWindow* w);
uint32_t ui_LayoutGridValue1(const QwWindow* w);
uint32_t ui_LayoutGridValue2(const QwWindow* w);
uint8_t ui_LayoutDialogRows(const QwWindow* w);

int16_t ui_WindowBorder(const QwWindow* window);
int16_t ui_WindowHasBorder(const QwWindow* window);

const QwGlyph* ui_FontGlyphLookup(const QwWindow* window, const QwFont* font, uint32_t character);
uint32_t ui_TextWidth(const QwWindow* window, uint32_t fontId, const char* text);
// The width including the last glyph's overhang (its inked right edge).
uint32_t ui_TextInkWidth(const QwWindow* window, uint32_t fontId, const char* text);
uint32_t ui_CharWidth(const QwGc* gc, uint32_t fontId, uint32_t character);
int32_t ui_TextExtent(const QwWindow* window, uint32_t fontId, const char* text);
uint32_t ui_LargestFontForText(const QwWindow* window, int32_t width, uint32_t maxFont, uint32_t minFont,
                               const char* text);
uint32_t ui_LargestFontForLines(const QwWindow* window, int16_t lineHeight);
uint32_t ui_LargestFontForLine(const QwWindow* window, int16_t lineHeight);
