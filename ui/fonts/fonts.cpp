#include "ui/fonts/fonts.h"

#include <array>
#include <cstddef>

namespace {

// The 5 x 7 base: each row's five pixels in bits 4..0 (bit 4 leftmost).
struct Base {
  uint8_t code;
  bool descends;  // sits one row below the baseline
  uint8_t rows[7];
};

constexpr Base kBase[] = {
    {0x20, false, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  // ' '
    {0x21, false, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},  // '!'
    {0x22, false, {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}},  // '"'
    {0x23, false, {0x0A, 0x1F, 0x0A, 0x0A, 0x0A, 0x1F, 0x0A}},  // '#'
    {0x24, false, {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}},  // '$'
    {0x25, false, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},  // '%'
    {0x26, false, {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},  // '&'
    {0x27, false, {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},  // "'"
    {0x28, false, {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},  // '('
    {0x29, false, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},  // ')'
    {0x2A, false, {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}},  // '*'
    {0x2B, false, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},  // '+'
    {0x2C, false, {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},  // ','
    {0x2D, false, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},  // '-'
    {0x2E, false, {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},  // '.'
    {0x2F, false, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},  // '/'
    {0x30, false, {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},  // '0'
    {0x31, false, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},  // '1'
    {0x32, false, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},  // '2'
    {0x33, false, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},  // '3'
    {0x34, false, {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},  // '4'
    {0x35, false, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},  // '5'
    {0x36, false, {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},  // '6'
    {0x37, false, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},  // '7'
    {0x38, false, {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},  // '8'
    {0x39, false, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},  // '9'
    {0x3A, false, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},  // ':'
    {0x3B, false, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},  // ';'
    {0x3C, false, {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},  // '<'
    {0x3D, false, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},  // '='
    {0x3E, false, {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},  // '>'
    {0x3F, false, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},  // '?'
    {0x40, false, {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}},  // '@'
    {0x41, false, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},  // 'A'
    {0x42, false, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},  // 'B'
    {0x43, false, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},  // 'C'
    {0x44, false, {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},  // 'D'
    {0x45, false, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},  // 'E'
    {0x46, false, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},  // 'F'
    {0x47, false, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},  // 'G'
    {0x48, false, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},  // 'H'
    {0x49, false, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},  // 'I'
    {0x4A, false, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},  // 'J'
    {0x4B, false, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},  // 'K'
    {0x4C, false, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},  // 'L'
    {0x4D, false, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},  // 'M'
    {0x4E, false, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},  // 'N'
    {0x4F, false, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},  // 'O'
    {0x50, false, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},  // 'P'
    {0x51, false, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},  // 'Q'
    {0x52, false, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},  // 'R'
    {0x53, false, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},  // 'S'
    {0x54, false, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},  // 'T'
    {0x55, false, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},  // 'U'
    {0x56, false, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},  // 'V'
    {0x57, false, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},  // 'W'
    {0x58, false, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},  // 'X'
    {0x59, false, {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},  // 'Y'
    {0x5A, false, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},  // 'Z'
    {0x5B, false, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},  // '['
    {0x5C, false, {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}},  // backslash
    {0x5D, false, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},  // ']'
    {0x5E, false, {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}},  // '^'
    {0x5F, false, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},  // '_'
    {0x60, false, {0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},  // '`'
    {0x61, false, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},  // 'a'
    {0x62, false, {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}},  // 'b'
    {0x63, false, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},  // 'c'
    {0x64, false, {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},  // 'd'
    {0x65, false, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},  // 'e'
    {0x66, false, {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},  // 'f'
    {0x67, true, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}},  // 'g'
    {0x68, false, {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},  // 'h'
    {0x69, false, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},  // 'i'
    {0x6A, true, {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}},  // 'j'
    {0x6B, false, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}},  // 'k'
    {0x6C, false, {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},  // 'l'
    {0x6D, false, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},  // 'm'
    {0x6E, false, {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},  // 'n'
    {0x6F, false, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},  // 'o'
    {0x70, true, {0x00, 0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10}},  // 'p'
    {0x71, true, {0x00, 0x0D, 0x13, 0x11, 0x0F, 0x01, 0x01}},  // 'q'
    {0x72, false, {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},  // 'r'
    {0x73, false, {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E}},  // 's'
    {0x74, false, {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},  // 't'
    {0x75, false, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}},  // 'u'
    {0x76, false, {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},  // 'v'
    {0x77, false, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}},  // 'w'
    {0x78, false, {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},  // 'x'
    {0x79, true, {0x00, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x0E}},  // 'y'
    {0x7A, false, {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}},  // 'z'
    {0x7B, false, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02}},  // '{'
    {0x7C, false, {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},  // '|'
    {0x7D, false, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08}},  // '}'
    {0x7E, false, {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00}},  // '~'
    // Past ASCII, the one character the screens' formats write: the degree
    // sign (176) of the position pages' latitudes, longitudes and courses.
    {0xB0, false, {0x0C, 0x12, 0x12, 0x0C, 0x00, 0x00, 0x00}},  // degree
};
constexpr size_t kBaseCount = sizeof kBase / sizeof kBase[0];
static_assert(kBaseCount == 0x7F - 0x20 + 1);
constexpr uint8_t kBoxRows[7] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

constexpr const uint8_t* BaseRows(uint8_t code) {
  for (const Base& b : kBase) {
    if (b.code == code) return b.rows;
  }
  return kBoxRows;
}

// ---- Text fonts ----

// A text font: the base scaled by S; a bold one (B) has every stroke one
// pixel wider to the right, so its glyphs are one column wider and advance
// one more.
template <int S, bool B = false>
struct Text {
  static constexpr int kCols = B ? 6 : 5;  // source columns per glyph
  static constexpr int kWidth = kCols * S;
  static constexpr int kHeight = 7 * S;
  static constexpr int kStride = (kWidth + 7) / 8;
  static constexpr int kGlyphBytes = kStride * kHeight;
  static constexpr int kAdvance = (kCols + 1) * S;
  static constexpr size_t kGlyphs = kBaseCount + 1;  // and the box
};

// One source picture of `rows` rows, `cols` pixels wide (bit cols-1 the
// leftmost), scaled by S into dst with the given stride.
template <int S>
constexpr void Scale(const uint8_t* src, int rows, int cols, uint8_t* dst, int stride) {
  for (int r = 0; r < rows * S; r++) {
    for (int px = 0; px < cols * S; px++) {
      if (((src[r / S] >> (cols - 1 - px / S)) & 1) != 0) dst[r * stride + px / 8] |= static_cast<uint8_t>(0x80 >> (px % 8));
    }
  }
}

template <int S, bool B>
constexpr std::array<uint8_t, Text<S, B>::kGlyphs * Text<S, B>::kGlyphBytes> TextBits() {
  std::array<uint8_t, Text<S, B>::kGlyphs * Text<S, B>::kGlyphBytes> bits{};
  for (size_t g = 0; g < Text<S, B>::kGlyphs; g++) {
    const uint8_t* src = g < kBaseCount ? kBase[g].rows : kBoxRows;
    uint8_t rows[7] = {};
    for (int r = 0; r < 7; r++) rows[r] = B ? static_cast<uint8_t>((src[r] << 1) | src[r]) : src[r];
    Scale<S>(rows, 7, Text<S, B>::kCols, bits.data() + g * Text<S, B>::kGlyphBytes, Text<S, B>::kStride);
  }
  return bits;
}

template <int S, bool B>
constexpr std::array<QwGlyph, Text<S, B>::kGlyphs> TextGlyphs() {
  std::array<QwGlyph, Text<S, B>::kGlyphs> t{};
  for (size_t g = 0; g < Text<S, B>::kGlyphs; g++) {
    const bool base = g < kBaseCount;
    t[g].code = base ? kBase[g].code : UI_FONT_BOX;
    t[g].xOffset = 0;
    t[g].yOffset = static_cast<int8_t>(base && kBase[g].descends ? -S : 0);
    t[g].width = Text<S, B>::kWidth;
    t[g].height = Text<S, B>::kHeight;
    t[g].advance = Text<S, B>::kAdvance;
    t[g].bits = static_cast<uint32_t>(g * Text<S, B>::kGlyphBytes);
  }
  return t;
}

template <int S, bool B = false>
constexpr auto kTextBits = TextBits<S, B>();
template <int S, bool B = false>
constexpr auto kTextGlyphs = TextGlyphs<S, B>();

template <int S, bool B = false>
constexpr QwFont TextFont() {
  return {7 * S, S, kTextBits<S, B>.data(), static_cast<uint32_t>(Text<S, B>::kGlyphs), kTextGlyphs<S, B>.data()};
}

// ---- Icon fonts ----

struct Icon {
  uint16_t code;
  uint8_t rows[8];  // bit 7 leftmost
};

constexpr uint8_t kLeftArrow[8] = {0x10, 0x30, 0x7E, 0xFE, 0x7E, 0x30, 0x10, 0x00};

constexpr uint8_t Mirror(uint8_t b) {
  uint8_t m = 0;
  for (int i = 0; i < 8; i++) {
    if ((b >> i) & 1) m |= static_cast<uint8_t>(0x80 >> i);
  }
  return m;
}

// Battery 0x90 + level: an outline with a nub; levels 0..4 fill that many
// of its four columns, 0x95 and 0x97 full, 0x96 (charging) a checker, 0x98
// (not good) the outline alone, dashed.
constexpr Icon Battery(uint16_t code) {
  Icon ic{code, {}};
  const int level = code - 0x90;
  ic.rows[1] = ic.rows[6] = code == 0x98 ? 0xA8 : 0xFC;
  for (int r = 2; r <= 5; r++) {
    uint8_t fill = 0;
    if (level <= 4) {
      fill = static_cast<uint8_t>((0x78 << (4 - level)) & 0x78);
    } else if (code == 0x96) {
      fill = r % 2 == 0 ? 0x50 : 0x28;
    } else if (code != 0x98) {
      fill = 0x78;
    }
    ic.rows[r] = static_cast<uint8_t>(0x84 | fill | (r == 3 || r == 4 ? 0x02 : 0));
  }
  return ic;
}

// Signal bars 0x99..0x9C: 1..4 bars rising to the right.
constexpr Icon Bars(uint16_t code) {
  Icon ic{code, {}};
  const int n = code - 0x98;
  for (int k = 0; k < n; k++) {
    for (int r = 7 - (2 * k + 1); r <= 7; r++) ic.rows[r] |= static_cast<uint8_t>(0xC0 >> (2 * k));
  }
  return ic;
}

// Keypad lock 0x9D: a padlock, its shackle over a body with a keyhole.
constexpr Icon Padlock(uint16_t code) { return {code, {0x38, 0x44, 0x44, 0xFE, 0xEE, 0xEE, 0xFE, 0x00}}; }

// Head states 0xA1..0xAB: a square holding (code - 0xA1) filled cells.
constexpr Icon Square(uint16_t code) {
  Icon ic{code, {}};
  ic.rows[0] = ic.rows[7] = 0xFF;
  for (int r = 1; r <= 6; r++) ic.rows[r] = 0x81;
  const int cells = code - 0xA1;
  for (int c = 0; c < cells; c++) ic.rows[2 + c / 4] |= static_cast<uint8_t>(0x20 >> (c % 4));
  return ic;
}

// Spinner frames x y z {: one quarter each, turning clockwise.
constexpr Icon Spinner(uint16_t code) {
  Icon ic{code, {}};
  const int frame = code - 'x';
  for (int r = 0; r < 8; r++) {
    const bool top = r < 4;
    if (frame == 0 && top) ic.rows[r] = 0xF0;
    if (frame == 1 && top) ic.rows[r] = 0x0F;
    if (frame == 2 && !top) ic.rows[r] = 0x0F;
    if (frame == 3 && !top) ic.rows[r] = 0xF0;
  }
  return ic;
}

// A character of the base as a picture: one row down, one column in. Only
// codes that no screen draws from an icon font fall back to this.
constexpr Icon Letter(uint16_t code) {
  Icon ic{code, {}};
  const uint8_t* src = code == UI_FONT_BOX ? kBoxRows : BaseRows(static_cast<uint8_t>(code));
  for (int r = 0; r < 7; r++) ic.rows[r + 1] = static_cast<uint8_t>(src[r] << 2);
  return ic;
}

// Drawn pictures, eight rows of eight pixels ('#' ink), bottom row on the
// baseline. The status icon font draws the status bar's glyphs: signal
// strength "1".."8", the call activity frames "A".."H" (an antenna whose
// waves turn; "E".."H" with a heavier mast for a flagged call), the slot
// glyphs and their test pictures. The dialog icon font draws the dialog
// icon kinds' glyphs.
struct Picture {
  uint16_t code;
  const char* rows[8];
};

constexpr Picture kStatusPictures[] = {
    {'!', {"...##...", "...##...", "...##...", "...##...", "...##...", "........", "...##...", "........"}},  // attention mark (slot 15)
    {'(', {"..####..", ".#....#.", ".#......", "########", "###..###", "###..###", "########", "........"}},  // padlock open: clear (slot 16)
    {')', {"..####..", ".#....#.", ".#....#.", "########", "###..###", "###..###", "########", "........"}},  // padlock closed: secure (slot 16)
    {'1', {"........", "........", "........", "........", "........", "........", "........", "#.#.#.#."}},  // signal, 1 of 8 bars
    {'2', {"........", "........", "........", "........", "........", "........", ".#......", "###.#.#."}},  // signal, 2 bars
    {'3', {"........", "........", "........", "........", "........", "..#.....", ".##.....", "###.#.#."}},  // signal, 3 bars
    {'4', {"........", "........", "........", "........", "...#....", "..##....", ".###....", "#####.#."}},  // signal, 4 bars
    {'5', {"........", "........", "........", "....#...", "...##...", "..###...", ".####...", "#####.#."}},  // signal, 5 bars
    {'6', {"........", "........", ".....#..", "....##..", "...###..", "..####..", ".#####..", "#######."}},  // signal, 6 bars
    {'7', {"........", "......#.", ".....##.", "....###.", "...####.", "..#####.", ".######.", "#######."}},  // signal, 7 bars
    {'8', {".......#", "......##", ".....###", "....####", "...#####", "..######", ".#######", "########"}},  // signal, 8 bars
    {'A', {"#.#.#...", ".###....", "..#.....", "..#.....", "..#.....", "..#.....", "..#.....", ".###...."}},  // call activity, no wave
    {'B', {"#.#.#...", ".####...", "..#..#..", "..#..#..", "..#.#...", "..#.....", "..#.....", ".###...."}},  // call activity, near wave
    {'C', {"#.#.#.#.", ".####..#", "..#..#.#", "..#..#.#", "..#.#..#", "..#...#.", "..#.....", ".###...."}},  // call activity, both waves
    {'D', {"#.#.#.#.", ".###...#", "..#....#", "..#....#", "..#....#", "..#...#.", "..#.....", ".###...."}},  // call activity, far wave
    {'E', {"#.#.#...", ".###....", "..##....", "..##....", "..##....", "..##....", "..##....", "#####..."}},  // call activity (flagged), no wave
    {'F', {"#.#.#...", ".####...", "..##.#..", "..##.#..", "..###...", "..##....", "..##....", "#####..."}},  // call activity (flagged), near wave
    {'G', {"#.#.#.#.", ".####..#", "..##.#.#", "..##.#.#", "..###..#", "..##..#.", "..##....", "#####..."}},  // call activity (flagged), both waves
    {'H', {"#.#.#.#.", ".###...#", "..##...#", "..##...#", "..##...#", "..##..#.", "..##....", "#####..."}},  // call activity (flagged), far wave
    {'I', {"#.#.#...", ".###....", "..#.....", "..#.....", "..#.....", "..#..###", "..#..#.#", ".###.###"}},  // call held (slot 4 frame 5)
    {'J', {"..##....", "..##....", ".####...", "#.##.#..", "..##....", ".#..#...", ".#..#...", "........"}},  // individual (slot 11)
    {'K', {"..##.##.", "..##.##.", ".#######", "#.##.##.", "..##.##.", ".#..#..#", ".#..#..#", "........"}},  // group (slot 11)
    {'L', {"##.##.##", "##.##.##", "........", "##.##.##", "##.##.##", "........", "##.##.##", "##.##.##"}},  // all units (slot 11)
    {'M', {"######..", "#....#..", "#.##.#..", "#....#..", "######..", "#.#.##..", "#.#.##..", "######.."}},  // telephone keypad (slot 11)
    {'N', {"...#....", "..###...", ".#.#.#..", "...#....", "...#....", "...#....", "#######.", "........"}},  // data arrow (slot 11)
    {'P', {"...##...", "...##...", "..#..#..", "..####..", ".#....#.", ".######.", "#......#", "#......#"}},  // site link up (slot 14)
    {'Q', {"########", "#......#", ".#.##.#.", "..#..#..", "..#..#..", ".#.##.#.", "#.####.#", "########"}},  // link pending: hourglass (slot 14)
    {'R', {"#..##..#", ".#.##.#.", "..#..#..", "..####..", ".#.##.#.", ".######.", "#......#", "#......#"}},  // no site link (slot 14)
    {'S', {"#..##..#", "...##...", "..#..#..", "..####..", ".#....#.", ".######.", "#......#", "#......#"}},  // site link, test picture
    {'T', {"#..##..#", "#..##..#", ".##..##.", "..####..", ".#....#.", ".######.", "#......#", "#......#"}},  // site link up, trunked (slot 14)
    {'U', {"...#....", "..###...", ".#.#.#..", "...#....", "..####..", ".#....#.", ".######.", "#......#"}},  // site link up-arrow, test picture
    {'V', {"...#....", "...#....", ".#.#.#..", "..###...", "..####..", ".#....#.", ".######.", "#......#"}},  // site link down-arrow, test picture
    {'W', {"........", "........", "........", "...##...", "..#..#..", "..####..", ".#....#.", ".#....#."}},  // weak link (slot 14)
    {'X', {"#..##..#", ".#.##.#.", "..#..#..", "..####..", ".#.##.#.", ".######.", "#.#..#.#", "##....##"}},  // site link lost, test picture
    {'Y', {"..####..", ".##..##.", ".#....#.", ".##..##.", "..####..", "...##...", "...##...", "........"}},  // location pin (slot 18)
    {'b', {"...##...", "..####..", ".######.", ".######.", ".######.", "########", "........", "...##..."}},  // alert bell (slot 2)
    {'c', {"#..##..#", "..####..", ".######.", ".######.", ".######.", "########", "#......#", "...##..."}},  // alert bell ringing (slot 2)
    {'e', {".##.....", "###.....", "##......", ".#......", ".##.....", "..##.##.", "...####.", "....##.."}},  // call handset (slot 3)
    {'k', {"........", ".###....", "#...####", "#...#.##", ".###..#.", "........", "........", "........"}},  // key: keypad lock (slot 8, dialog key mark)
    {'l', {"..####..", ".#....#.", "#......#", "#......#", ".#....#.", "..####..", "..####..", "...##..."}},  // lamp: light on (slot 6)
    {'m', {"...#....", "..##..#.", "####...#", "####.#.#", "####...#", "..##..#.", "...#....", "........"}},  // speaker: monitor (slot 5)
    {'n', {".####.#.", "#....##.", "#...###.", "#.......", ".......#", ".###...#", ".##....#", ".#.####."}},  // scan arrows (slot 7)
    {'q', {"..####..", ".#....#.", "#..##..#", "#.####.#", "#.####.#", "#..##..#", ".#....#.", "..####.."}},  // priority scan (slot 7)
    {'v', {"#.#.#.#.", ".####..#", "..##.#.#", "..##.#.#", "..###..#", "..##..#.", "..##....", "#####..."}},  // call on (slot 4)
};

constexpr Picture kDialogPictures[] = {
    {'a', {"..####..", ".#....#.", "#..##..#", "#......#", "#..##..#", "#..##..#", ".#.##.#.", "..####.."}},  // information (kinds 0, 1)
    {'b', {"..####..", ".#....#.", "#.....##", "#....#.#", "##..#..#", "#.##...#", ".#....#.", "..####.."}},  // check: done (kinds 2, 3)
    {'c', {"..####..", ".#....#.", "#.#..#.#", "#..##..#", "#..##..#", "#.#..#.#", ".#....#.", "..####.."}},  // cross: error (kind 4)
    {'d', {"...##...", "..#..#..", "..#..#..", ".#.##.#.", ".#.##.#.", "#......#", "#..##..#", "########"}},  // warning triangle (kind 5)
    {'e', {"########", "#.####.#", ".#.##.#.", "..#..#..", "..#..#..", ".#....#.", "#......#", "########"}},  // wait, page 0 (kind 6)
    {'f', {"########", "#......#", ".#.##.#.", "..#..#..", "..####..", ".#....#.", "#..##..#", "########"}},  // wait, page 1
    {'g', {"########", "#......#", ".#....#.", "..####..", "..#..#..", ".#.##.#.", "#.####.#", "########"}},  // wait, page 2
    {'h', {"########", "#......#", ".#....#.", "..#..#..", "..#..#..", ".######.", "#.####.#", "########"}},  // wait, page 3
    {'m', {".##.....", "###.....", "##......", ".#......", ".##.....", "..##.##.", "...####.", "....##.."}},  // line handset (kind 7)
    {'n', {".##....#", "###..##.", "##..##..", ".#......", ".##.....", "..##.##.", "...####.", "....##.."}},  // line, incoming (kind 8)
    {'o', {"##....##", "#.#..#.#", "#.#..#.#", ".#....#.", ".##..##.", "..#..#..", "...##...", "........"}},  // line, two parties (kind 10)
    {'p', {".##...##", "###..#.#", "##..#...", ".#......", ".##.....", "..##.##.", "...####.", "....##.."}},  // line, outgoing (kind 9)
    {'q', {".##.#..#", "###..##.", "##...##.", ".#..#..#", ".##.....", "..##.##.", "...####.", "....##.."}},  // line closed (kind 11)
};

constexpr bool FindPicture(const Picture* table, size_t n, uint16_t code, Icon* out) {
  for (size_t i = 0; i < n; i++) {
    if (table[i].code != code) continue;
    *out = Icon{code, {}};
    for (int r = 0; r < 8; r++) {
      for (int c = 0; c < 8; c++) {
        if (table[i].rows[r][c] == '#') out->rows[r] |= static_cast<uint8_t>(0x80 >> c);
      }
    }
    return true;
  }
  return false;
}

enum class IconSet { Status, Dialog };

constexpr Icon StatusIcon(uint16_t code) {
  if (code == 0x6F) return {code, {kLeftArrow[0], kLeftArrow[1], kLeftArrow[2], kLeftArrow[3], kLeftArrow[4],
                                   kLeftArrow[5], kLeftArrow[6], kLeftArrow[7]}};
  if (code == 0x70) {
    Icon ic{code, {}};
    for (int r = 0; r < 8; r++) ic.rows[r] = Mirror(kLeftArrow[r]);
    return ic;
  }
  if (code >= 0x90 && code <= 0x98) return Battery(code);
  if (code >= 0x99 && code <= 0x9C) return Bars(code);
  if (code == UI_FONT_PADLOCK) return Padlock(code);
  if (code >= 0xA1 && code <= 0xAB) return Square(code);
  if (code >= 'x' && code <= '{') return Spinner(code);
  Icon ic{};
  if (FindPicture(kStatusPictures, sizeof kStatusPictures / sizeof kStatusPictures[0], code, &ic)) return ic;
  return Letter(code);
}

constexpr Icon DialogIcon(uint16_t code) {
  Icon ic{};
  if (FindPicture(kDialogPictures, sizeof kDialogPictures / sizeof kDialogPictures[0], code, &ic)) return ic;
  return Letter(code);
}

template <IconSet K>
constexpr Icon IconOf(uint16_t code) {
  return K == IconSet::Status ? StatusIcon(code) : DialogIcon(code);
}

// The icon codes of each font, ascending.
constexpr size_t kStatusCount = 83;
constexpr std::array<uint16_t, kStatusCount> StatusCodes() {
  std::array<uint16_t, kStatusCount> c{};
  size_t n = 0;
  auto range = [&](uint16_t a, uint16_t b) {
    for (uint16_t v = a; v <= b; v++) c[n++] = v;
  };
  range('!', '!');
  range('(', ')');
  range('1', '8');
  range('A', 'N');
  range('P', 'Y');
  range('a', 'q');
  range('v', 'v');
  range('x', '{');
  range(0x90, UI_FONT_PADLOCK);
  range(0xA1, 0xAB);
  range(UI_FONT_BOX, UI_FONT_BOX);
  return c;
}
constexpr size_t kDialogCount = 14;
constexpr std::array<uint16_t, kDialogCount> DialogCodes() {
  std::array<uint16_t, kDialogCount> c{};
  size_t n = 0;
  for (uint16_t v = 'a'; v <= 'h'; v++) c[n++] = v;
  for (uint16_t v = 'm'; v <= 'q'; v++) c[n++] = v;
  c[n++] = UI_FONT_BOX;
  return c;
}
template <IconSet K>
constexpr size_t kIconCount = K == IconSet::Status ? kStatusCount : kDialogCount;
template <IconSet K>
constexpr auto kIconCodes = [] {
  if constexpr (K == IconSet::Status) {
    return StatusCodes();
  } else {
    return DialogCodes();
  }
}();
static_assert(kIconCodes<IconSet::Status>[kStatusCount - 1] == UI_FONT_BOX);
static_assert(kIconCodes<IconSet::Dialog>[kDialogCount - 1] == UI_FONT_BOX);

template <int S>
struct IconSize {
  static constexpr int kSide = 8 * S;
  static constexpr int kStride = (kSide + 7) / 8;
  static constexpr int kGlyphBytes = kStride * kSide;
};

template <IconSet K, int S>
constexpr std::array<uint8_t, kIconCount<K> * IconSize<S>::kGlyphBytes> IconBits() {
  std::array<uint8_t, kIconCount<K> * IconSize<S>::kGlyphBytes> bits{};
  for (size_t g = 0; g < kIconCount<K>; g++) {
    const Icon ic = IconOf<K>(kIconCodes<K>[g]);
    Scale<S>(ic.rows, 8, 8, bits.data() + g * IconSize<S>::kGlyphBytes, IconSize<S>::kStride);
  }
  return bits;
}

template <IconSet K, int S>
constexpr std::array<QwGlyph, kIconCount<K>> IconGlyphs() {
  std::array<QwGlyph, kIconCount<K>> t{};
  for (size_t g = 0; g < kIconCount<K>; g++) {
    t[g].code = kIconCodes<K>[g];
    t[g].width = t[g].height = IconSize<S>::kSide;
    t[g].advance = 9 * S;
    t[g].bits = static_cast<uint32_t>(g * IconSize<S>::kGlyphBytes);
  }
  return t;
}

template <IconSet K, int S>
constexpr auto kIconBits = IconBits<K, S>();
template <IconSet K, int S>
constexpr auto kIconGlyphs = IconGlyphs<K, S>();

template <IconSet K, int S>
constexpr QwFont IconFont() {
  return {8 * S, 0, kIconBits<K, S>.data(), static_cast<uint32_t>(kIconCount<K>), kIconGlyphs<K, S>.data()};
}

// The glyph tables are searched by halving: they must be sorted.
template <size_t N>
constexpr bool Sorted(const std::array<QwGlyph, N>& t) {
  for (size_t i = 1; i < N; i++) {
    if (t[i - 1].code >= t[i].code) return false;
  }
  return true;
}
static_assert(Sorted(kTextGlyphs<1>) && Sorted(kIconGlyphs<IconSet::Status, 1>) &&
              Sorted(kIconGlyphs<IconSet::Dialog, 1>));

}  // namespace

const QwFont kUiTftFonts[UI_TFT_FONTS] = {TextFont<1>(), TextFont<2>(), TextFont<2>(), TextFont<2>(),
                                          TextFont<3>(), TextFont<3>(), TextFont<3>(), TextFont<3>(),
                                          TextFont<2>(), IconFont<IconSet::Status, 2>(),
                                          IconFont<IconSet::Dialog, 2>(), IconFont<IconSet::Dialog, 2>()};
const QwFont kUiLcdFonts[UI_LCD_FONTS] = {TextFont<1>(),       TextFont<1>(), TextFont<1, true>(),
                                          TextFont<1>(),       TextFont<1, true>(), IconFont<IconSet::Status, 1>(),
                                          IconFont<IconSet::Dialog, 1>()};
