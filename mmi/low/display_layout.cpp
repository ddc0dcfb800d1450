#include "mmi/low/display_layout.h"

#include <array>

#include "core/charset.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "ui/display/frame_buffer.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kAliasFirst = 13;
constexpr uint32_t kAliasLast = 19;
constexpr uint32_t kDialogFontId = 20;
constexpr uint32_t kBox = 0x25A1;
constexpr uint32_t kColourType = 3;  // the display type of the first colour set

// The 15 colours, in table order.
constexpr std::array<uint32_t, UI_COLOURS> kColours = {
    0xFF4500, 0xFFA500, 0xA9A9A9, 0xD3D3D3, 0x808080, 0x8B0000, 0xFF0000, 0x006400,
    0x90EE90, 0x00FF00, 0x00008B, 0xADD8E6, 0x0000FF, 0x000000, 0xFFFFFF,
};
// Table indices by name.
enum : uint8_t { OR = 0, OA = 1, GY = 4, LG = 3, RD = 6, GN = 9, BL = 12, BK = 13, WH = 14 };

// The slots of both sets (first: display type 3; second: the others).
constexpr std::array<uint8_t, UI_COLOUR_SLOTS> kSlots1 = {
    BK, WH, BK, WH, BK, WH, BL, WH, GY, WH, GY, WH, GN, RD, WH, BK, WH, BK,
    WH, BK, WH, RD, BK, WH, BK, WH, BL, WH, OA, BL, WH, RD, BL, GN, OA, BL,
};
constexpr std::array<uint8_t, UI_COLOUR_SLOTS> kSlots2 = {
    WH, BK, WH, BK, WH, BK, BL, WH, LG, BK, GY, WH, GN, RD, GY, WH, BK, WH,
    BK, WH, BK, RD, WH, BK, WH, BK, BL, WH, OR, BL, BK, RD, BL, GN, OA, BL,
};
static_assert(kSlots1.size() == UI_COLOUR_SLOTS && kSlots2.size() == UI_COLOUR_SLOTS);
static_assert(kColours[BK] == kBlack && kColours[WH] == kWhite && kColours[RD] == kRed);

uint32_t g_sets[2][UI_COLOUR_SLOTS];

const QwFont* T(uint32_t n) { return &kUiTftFonts[n - 1]; }
const QwFont* L(uint32_t n) { return &kUiLcdFonts[n - 1]; }

const LayoutBody* Body(const QwWindow* w) { return Qw_WindowBody(w); }

// One step of the alias table: ids 13..19 in the body's order 13, 14, 15,
// 16, 19, 17, 18.
uint32_t AliasOf(const LayoutBody* b, uint32_t id) {
  constexpr uint8_t kIndex[] = {0, 1, 2, 3, 5, 6, 4};  // id 13 + i -> alias slot
  return b->aliases[kIndex[id - kAliasFirst]];
}

}  // namespace

const DisplayLayout kDisplayLayouts[2] = {
    {240, 180, 1.0f, "HX8347",
     {{T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(8), T(9), T(10), T(11), T(12)},
      {1, 10, 2, 3, 9, 4, 2},
      3, 2, 1, 4, 1, 2, 2, 2, 1, 2, 2, 2, 4, 4, 1, 10, 0, 2, 6, 10, 2, 2, 1,
      {{{2, 3, 1}, {2, 8, 1}, {2, 8, 1}, {2, 8, 1}, {3, 8, 1}, {2, 8, 1}, {2, 8, 1}, {2, 3, 1}},
       {222, 223, 224, 225},
       {1, 1, 2},
       4,
       0},
      3, 8, 3}},
    {0, 60, 1.0f, "UC1701x",
     {{L(1), L(2), L(2), L(3), L(3), L(4), L(5), L(5), L(5), L(6), L(7), L(7)},
      {1, 10, 2, 2, 7, 2, 1},
      2, 2, 1, 0, 0, 0, 2, 0, 1, 0, 1, 1, 2, 0, 3, 10, 0, 0, 4, 6, 1, 0, 0,
      {{{2, 2, 1}, {1, 8, 0}, {1, 7, 0}, {1, 7, 0}, {3, 8, 0}, {1, 7, 1}, {1, 7, 1}, {1, 3, 1}},
       {222, 421, 418, 420},
       {6, 6, 2},
       4,
       0},
      3, 8, 3}},
};

namespace {
const LayoutBody* LayoutBodyFor(uint32_t width, uint32_t height, float scale) {
  const DisplayLayout& tft = kDisplayLayouts[0];
  const bool isTft = width == tft.width && height == tft.height && scale == tft.scale;
  return &kDisplayLayouts[isTft ? 0 : 1].body;
}
}  // namespace

const LayoutBody* ui_DisplaySetup(uint32_t width, uint32_t height, float scale) {
  for (uint32_t i = 0; i < UI_COLOUR_SLOTS; i++) {
    g_sets[0][i] = kColours[kSlots1[i]];
    g_sets[1][i] = kColours[kSlots2[i]];
  }
  return LayoutBodyFor(width, height, scale);
}

UiFontStyle ui_FontGet(uint32_t id) {
  if (id >= UI_FONT_STYLES) {
    log_Error(UI_LOG_FONT_STYLE, HAL_HERE(), id, 0);
    id = 0;
  }
  const LayoutBody* body = LayoutBodyFor(ui_DisplayWidth(), ui_DisplayHeight(), ui_DisplayPixelAspect());
  return {id, ui_LayoutFont(body, id), ui_ColourGet(id)};
}

uint32_t ui_ColourGet(uint32_t id) {
  if (id >= UI_COLOUR_SLOTS) {
    log_Error(UI_LOG_COLOUR_ID, HAL_HERE(), id, 0);
    return kBlack;
  }
  return g_sets[ui_DisplayType() == kColourType ? 0 : 1][id];
}

uint32_t ui_ColourTable(uint32_t index) { return index < UI_COLOURS ? kColours[index] : kBlack; }

namespace {

uint32_t TextColour(uint32_t inverted, uint32_t colour) {
  const uint32_t type = ui_DisplayType();
  const bool inv = inverted != 0;
  if (!ui_DisplayIsColour()) {
    const bool white = (type == 1) != inv;
    return white ? kWhite : kBlack;
  }
  uint32_t as = type;
  if (type == 3 || type == 4) {
    if (colour != UI_COLOUR_NONE) return colour;
    log_Error(UI_LOG_TEXT_COLOUR, HAL_HERE(), type, 0);
    as = 2;
  }
  if (as == 2) return inv ? kWhite : kBlack;
  if (as == 5) return inv ? kRed : kBlack;
  return inv ? kBlack : kWhite;
}

}  // namespace

// The GC keeps its colour as a palette record: a colour outside the palette
// draws as index 0 (white) on either display.
void ui_GcSetTextColour(QwGc* gc, uint32_t inverted, uint32_t colour) {
  gc->colour = ui_PaletteColour(TextColour(inverted, colour));
}

const QwFont* ui_LayoutFont(const LayoutBody* body, uint32_t fontId) {
  if (body == nullptr) {
    log_Error(UI_LOG_NO_BODY, HAL_HERE(), fontId, 0);
    return nullptr;
  }
  if (fontId == kDialogFontId) fontId = body->dialogFontB;
  // Aliases resolve to a real id within the seven of the table; a longer
  // chain (a loop) ends at the default font.
  for (uint32_t step = 0; step <= UI_FONT_ALIASES && fontId >= kAliasFirst && fontId <= kAliasLast; step++)
    fontId = AliasOf(body, fontId);
  if (fontId < 1 || fontId > UI_FONT_SLOTS) fontId = 1;
  return body->fonts[fontId - 1];
}

const QwFont* ui_GcFont(const QwGc* gc, uint32_t fontId) { return ui_LayoutFont(Body(gc->window), fontId); }

void ui_GcSetFont(QwGc* gc, uint32_t fontId) { gc->font = ui_GcFont(gc, fontId); }

uint32_t ui_LayoutFontId(const QwFont* font, const LayoutBody* body) {
  if (body == nullptr) return UI_FONT_NONE;
  for (uint32_t i = 0; i < UI_FONT_SLOTS; i++)
    if (body->fonts[i] == font) return i + 1;
  return UI_FONT_NONE;
}

uint32_t ui_LayoutFontAlias(const QwWindow* window, uint32_t id) {
  const LayoutBody* b = Body(window);
  if (id >= 1 && id <= UI_FONT_SLOTS) return id;
  if (b == nullptr) return UI_FONT_NONE;
  if (id >= kAliasFirst && id <= kAliasLast) return AliasOf(b, id);
  if (id == kDialogFontId) return b->dialogFontB;
  return UI_FONT_NONE;
}

uint32_t ui_PositionFontToBase(uint32_t id) { return id == 7 ? 2 : id == 8 ? 3 : id; }
uint32_t ui_BaseFontToPosition(uint32_t id) { return id == 2 ? 7 : id == 3 ? 8 : id; }

uint32_t ui_FontHeight(const QwWindow* window, uint32_t fontId) {
  const QwFont* f = ui_LayoutFont(Body(window), fontId);
  return f != nullptr ? static_cast<uint32_t>(f->ascent) : 0;
}

uint32_t ui_FontDescent(const QwWindow* window, uint32_t fontId) {
  const QwFont* f = ui_LayoutFont(Body(window), fontId);
  return f != nullptr ? static_cast<uint32_t>(f->descent) : 0;
}

int16_t ui_FontLineHeight(const QwWindow* window, uint32_t fontId) {
  return static_cast<int16_t>(ui_FontHeight(window, fontId) + ui_FontDescent(window, fontId));
}

uint32_t ui_LayoutDialogFontA(const QwWindow* w) { return Body(w)->dialogFontA; }
uint32_t ui_LayoutDialogFontB(const QwWindow* w) { return Body(w)->dialogFontB; }
int16_t ui_LayoutListValue1(const QwWindow* w) { return Body(w)->listValue1; }
int16_t ui_LayoutListValue2(const QwWindow* w) { return Body(w)->listValue2; }
uint32_t ui_LayoutScreenFlag1(const QwWindow* w) { return Body(w)->screenFlag1; }
int16_t ui_LayoutBarValue1(const QwWindow* w) { return Body(w)->barValue1; }
int16_t ui_LayoutBarValue2(const QwWindow* w) { return Body(w)->barValue2; }
int16_t ui_LayoutBarValue3(const QwWindow* w) { return Body(w)->barValue3; }
int16_t ui_LayoutBorderHalf(const QwWindow* w) { return Body(w)->borderHalf; }
int16_t ui_LayoutTableValue1(const QwWindow* w) { return Body(w)->tableValue1; }
int16_t ui_LayoutRowValue1(const QwWindow* w) { return Body(w)->rowValue1; }
int16_t ui_LayoutRowValue2(const QwWindow* w) { return Body(w)->rowValue2; }
int16_t ui_LayoutTwoLineGap(const QwWindow* w) { return Body(w)->twoLineGap; }
int16_t ui_LayoutItemValue1(const QwWindow* w) { return Body(w)->itemValue1; }
uint32_t ui_LayoutItemValue2(const QwWindow* w) { return Body(w)->itemValue2; }
uint8_t ui_LayoutTableValue2(const QwWindow* w) { return Body(w)->tableValue2; }
int16_t ui_LayoutBarValue4(const QwWindow* w) { return Body(w)->barValue4; }
int16_t ui_LayoutStatusTop(const QwWindow* w) { return Body(w)->barValue1; }
int16_t ui_LayoutStatusBottom(const QwWindow* w) { return Body(w)->barValue2; }
int16_t ui_LayoutStatusSide(const QwWindow* w) { return Body(w)->barValue3; }
int16_t ui_LayoutSignalShift(const QwWindow* w) { return Body(w)->barValue4; }
int16_t ui_LayoutMarginX(const QwWindow* w) { return Body(w)->marginX; }
int16_t ui_LayoutLabelIndent(const QwWindow* w) { return Body(w)->labelIndent; }
int16_t ui_LayoutEntryValue1(const QwWindow* w) { return Body(w)->entryValue1; }
int16_t ui_LayoutEntryValue2(const QwWindow* w) { return Body(w)->entryValue2; }
int16_t ui_LayoutEntryValue3(const QwWindow* w) { return Body(w)->entryValue3; }
uint8_t ui_LayoutEntryFlag(const QwWindow* w) { return Body(w)->entryFlag; }
const PositionBlock* ui_LayoutPositionFormats(const QwWindow* w) { return &Body(w)->position; }
uint32_t ui_LayoutGridValue1(const QwWindow* w) { return Body(w)->gridValue1; }
uint32_t ui_LayoutGridValue2(const QwWindow* w) { return Body(w)->gridValue2; }
uint8_t ui_LayoutDialogRows(const QwWindow* w) { return Body(w)->dialogRows; }

// Windows keep no border setting of their own: every window has the
// layout's border, twice its borderHalf.
int16_t ui_WindowBorder(const QwWindow* window) { return static_cast<int16_t>(2 * Body(window)->borderHalf); }

int16_t ui_WindowHasBorder(const QwWindow*) { return 1; }

namespace {

// Halving search of the sorted table; null when the code is absent.
const QwGlyph* Find(const QwFont* font, uint32_t count, uint32_t code) {
  uint32_t lo = 0;
  uint32_t hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t at = font->glyphs[mid].code;
    if (at == code) return &font->glyphs[mid];
    if (at < code) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

// A packed UTF-8 sequence (big-endian in the word) to its code point; the
// code as it is when it does not decode.
uint32_t Decode(uint32_t character) {
  uint8_t bytes[4];
  uint32_t n = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto b = static_cast<uint8_t>(character >> shift);
    if (b != 0 || n != 0) bytes[n++] = b;
  }
  if (n == 0) return character;
  uint32_t code = 0;
  uint32_t pos = 0;
  if (sys_Utf8Decode(&code, &pos, bytes, n) == 0 || pos != n) return character;
  return code;
}

}  // namespace

const QwGlyph* ui_FontGlyphLookup(const QwWindow* window, const QwFont* font, uint32_t character) {
  if (font == nullptr || font->glyphCount == 0) return nullptr;
  uint32_t count = font->glyphCount;
  if (count > UI_MAX_GLYPHS) {
    log_Error(UI_LOG_GLYPH_COUNT, HAL_HERE(), count, 0);
    count = UI_MAX_GLYPHS;
  }
  const uint32_t id = ui_LayoutFontId(font, Body(window));
  const uint32_t code = id >= 10 && id <= 12 ? character : Decode(character);
  if (const QwGlyph* g = Find(font, count, code)) return g;
  if (const QwGlyph* g = Find(font, count, kBox)) return g;
  return &font->glyphs[0];
}

uint32_t ui_TextWidth(const QwWindow* window, uint32_t fontId, const char* text) {
  const QwFont* f = ui_LayoutFont(Body(window), fontId);
  return f != nullptr ? static_cast<uint32_t>(Qw_FontTextWidth(window, f, text)) : 0;
}

uint32_t ui_CharWidth(const QwGc* gc, uint32_t fontId, uint32_t character) {
  const QwFont* f = ui_GcFont(gc, fontId);
  const QwGlyph* g = f != nullptr ? Qw_FontGlyph(gc->window, f, character) : nullptr;
  return g != nullptr ? static_cast<uint32_t>(g->width) : 0;
}

int32_t ui_TextExtent(const QwWindow* window, uint32_t fontId, const char* text) {
  const QwFont* f = ui_LayoutFont(Body(window), fontId);
  if (f == nullptr || text[0] == 0) return 0;
  int32_t sum = 0;
  const QwGlyph* last = nullptr;
  uint32_t at = 0;
  while (text[at] != 0) {
    last = Qw_FontGlyph(window, f, Qw_TextCharacter(window, f, text, &at));
    if (last != nullptr) sum += last->advance;
  }
  if (last == nullptr) return sum;
  return sum + last->xOffset + last->width - last->advance;
}

uint32_t ui_TextInkWidth(const QwWindow* window, uint32_t fontId, const char* text) {
  const int32_t w = ui_TextExtent(window, fontId, text);
  return w > 0 ? static_cast<uint32_t>(w) : 0;
}

uint32_t ui_LargestFontForText(const QwWindow* window, int32_t width, uint32_t maxFont, uint32_t minFont,
                               const char* text) {
  for (uint32_t f = maxFont; f > minFont; f--)
    if (ui_TextExtent(window, f, text) <= width) return f;
  return minFont;
}

namespace {

uint32_t LargestFont(const QwWindow* window, int16_t lineHeight, uint32_t lines, int32_t gap) {
  const int32_t room = window->rect.h - ui_WindowBorder(window) - gap;
  for (uint32_t n = 5; n >= 2; n--) {
    const int32_t h = lineHeight != 0 ? lineHeight : ui_FontLineHeight(window, n);
    if (room >= static_cast<int32_t>(lines) * h) return n;
  }
  return 1;
}

}  // namespace

uint32_t ui_LargestFontForLines(const QwWindow* window, int16_t lineHeight) {
  return LargestFont(window, lineHeight, 2, Body(window)->twoLineGap);
}

uint32_t ui_LargestFontForLine(const QwWindow* window, int16_t lineHeight) {
  return LargestFont(window, lineHeight, 1, 0);
}
