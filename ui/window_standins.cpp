#include "ui/window_standins.h"

#include <array>

#include "mmi/low/display_layout.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint16_t kFirst = 0x20;
constexpr uint16_t kLast = 0x7E;
constexpr uint32_t kPrintable = kLast - kFirst + 1;
constexpr uint16_t kBox = 0x25A1;

template <uint32_t N>
constexpr std::array<UiGlyph, kPrintable + 1> Glyphs() {
  std::array<UiGlyph, kPrintable + 1> t{};
  for (uint32_t i = 0; i < kPrintable; i++) {
    const auto code = static_cast<uint16_t>(kFirst + i);
    const auto width = static_cast<uint16_t>(4 + N);
    const auto advance = static_cast<uint16_t>(width + 1);
    t[i] = {code, 0, width, advance, i * 16};
    if (code == 'j') t[i].leftBearing = -1;
    if (code == 'f') {
      t[i].leftBearing = 1;
      t[i].width = static_cast<uint16_t>(advance + 1);
    }
  }
  t[kPrintable] = {kBox, 0, static_cast<uint16_t>(4 + N), static_cast<uint16_t>(5 + N), kPrintable * 16};
  return t;
}

template <uint32_t N>
constexpr auto kGlyphs = Glyphs<N>();

const UiGlyph* Lookup(const UiWindow* window, const UiFont* font, uint32_t character) {
  return ui_FontGlyphLookup(window, font, character);
}

template <uint32_t N>
constexpr UiFont Font() {
  // Even fonts carry U+25A1 as their last glyph; odd ones stop before it.
  return {6 + 2 * N, 1 + N / 4, N % 2 == 0 ? kPrintable + 1 : kPrintable, kGlyphs<N>.data(), Lookup};
}

}  // namespace

uint32_t Qw_TextCharacter(const UiGc* gc, const UiFont* font, const char* text, uint32_t* at) {
  PLACEHOLDER("Qw_TextCharacter");
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const uint32_t id = ui_LayoutFontId(font, Qw_WindowBody(gc->window));
  uint32_t n = 1;
  if (id < 10 || id > 12) {
    const uint8_t lead = p[*at];
    n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  }
  uint32_t c = 0;
  for (uint32_t i = 0; i < n && p[*at] != 0; i++) c = c << 8 | p[(*at)++];
  return c;
}

const UiFont kUiTftFonts[UI_TFT_FONTS] = {Font<1>(), Font<2>(), Font<3>(), Font<4>(),  Font<5>(),  Font<6>(),
                                          Font<7>(), Font<8>(), Font<9>(), Font<10>(), Font<11>(), Font<12>()};
const UiFont kUiLcdFonts[UI_LCD_FONTS] = {Font<1>(), Font<2>(), Font<3>(), Font<4>(), Font<5>(), Font<6>(), Font<7>()};

const LayoutBody* Qw_WindowBody(const UiWindow* window) {
  PLACEHOLDER("Qw_WindowBody");
  if (window == nullptr) return nullptr;
  return window->root != nullptr ? window->root->body : window->body;
}

const UiGlyph* Qw_FontGlyph(const UiGc* gc, const UiFont* font, uint32_t character) {
  PLACEHOLDER("Qw_FontGlyph");
  return font->lookup(gc->window, font, character);
}

uint32_t Qw_FontTextWidth(const UiGc* gc, const UiFont* font, const char* text) {
  PLACEHOLDER("Qw_FontTextWidth");
  uint32_t width = 0;
  uint32_t at = 0;
  while (text[at] != 0) {
    const UiGlyph* g = Qw_FontGlyph(gc, font, Qw_TextCharacter(gc, font, text, &at));
    if (g != nullptr) width += g->advance;
  }
  return width;
}
