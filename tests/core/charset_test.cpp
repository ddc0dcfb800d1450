// Character sets: conversions between the five sets, the code page tables and
// their selection, terminated texts, and UTF-8/UTF-16 over every code point.

#include "core/charset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Restores the default code page after each test; the page is global state.
class Charset : public ::testing::Test {
 protected:
  void TearDown() override { sys_CodePageSelect(""); }
};

std::string Hex(const Bytes& b) {
  std::string s;
  char t[4];
  for (uint8_t v : b) {
    snprintf(t, sizeof t, "%02X ", v);
    s += t;
  }
  return s;
}

TEST_F(Charset, ConvertTable) {
  struct Case {
    const char* name;
    const char* language;  // selects the code page
    uint32_t from;
    uint32_t to;
    Bytes src;
    uint32_t dstSize;
    int result;
    Bytes out;
  };
  const Case cases[] = {
      {"UTF-8 e-acute to page 0", "en", CHARSET_UTF8, CHARSET_CODE_PAGE, {0xC3, 0xA9}, 8, 1,
       {0xE9}},
      {"U+0416 to page 1", "ru", CHARSET_UTF16, CHARSET_CODE_PAGE, {0x04, 0x16}, 8, 1, {0xC6}},
      {"U+0416 to page 0", "de", CHARSET_UTF16, CHARSET_CODE_PAGE, {0x04, 0x16}, 8, 1, {0x7F}},
      {"U+0141 to page 2", "pl", CHARSET_UTF16, CHARSET_CODE_PAGE, {0x01, 0x41}, 8, 1, {0xA3}},
      {"U+E000 to a page", "ru", CHARSET_UTF16, CHARSET_CODE_PAGE, {0xE0, 0x00}, 8, 1, {0x7F}},
      {"U+1F600 to a page", "en", CHARSET_UTF8, CHARSET_CODE_PAGE, {0xF0, 0x9F, 0x98, 0x80}, 8, 1,
       {0x7F}},
      {"page 0 byte 0x7F", "en", CHARSET_CODE_PAGE, CHARSET_UTF16, {0x7F}, 8, 1, {0x25, 0xA1}},
      {"page 1 byte 0x7F", "bg", CHARSET_CODE_PAGE, CHARSET_UTF16, {0x7F}, 8, 1, {0x25, 0xA1}},
      {"page 2 byte 0x7F", "pl", CHARSET_CODE_PAGE, CHARSET_UTF16, {0x7F}, 8, 1, {0x00, 0x7F}},
      {"page 0 undefined 0x81", "en", CHARSET_CODE_PAGE, CHARSET_UTF16, {0x81}, 8, 1, {0x25, 0xA1}},
      {"page 1 0xB8 to UTF-8", "ru", CHARSET_CODE_PAGE, CHARSET_UTF8, {0xB8}, 8, 1, {0xD1, 0x91}},
      {"page 1 0x80 absent", "ru", CHARSET_CODE_PAGE, CHARSET_UTF16, {0x80}, 8, 1, {0x25, 0xA1}},
      {"U+1F600 to UTF-16", "en", CHARSET_UTF8, CHARSET_UTF16, {0xF0, 0x9F, 0x98, 0x80}, 8, 1,
       {0xD8, 0x3D, 0xDE, 0x00}},
      {"UTF-16 pair to UTF-8", "en", CHARSET_UTF16, CHARSET_UTF8, {0xDB, 0xFF, 0xDF, 0xFF}, 8, 1,
       {0xF4, 0x8F, 0xBF, 0xBF}},
      {"dial 0x0D", "en", CHARSET_DIAL_DIGITS, CHARSET_UTF16, {0x0D}, 8, 1, {0x25, 0xA1}},
      {"dial digits to text", "en", CHARSET_DIAL_DIGITS, CHARSET_TEXT7,
       {0x00, 0x09, 0x0B, 0x0C, 0x0F, 0x0A, 0x0E}, 16, 1, {'0', '9', '*', '#', 0x00, 0x7F, 0x7F}},
      {"text to dial digits", "en", CHARSET_TEXT7, CHARSET_DIAL_DIGITS,
       {'0', '9', '*', '#', 'A', 0}, 16, 1, {0x00, 0x09, 0x0B, 0x0C, 0x0E, 0x0F}},
      {"text 7 keeps bytes, encodes 127 up as 0x7F", "en", CHARSET_TEXT7, CHARSET_TEXT7,
       {0x7E, 0x7F, 0xE9}, 8, 1, {0x7E, 0x7F, 0x7F}},
      {"text 7 byte 0xE9 is U+00E9", "en", CHARSET_TEXT7, CHARSET_UTF16, {0xE9}, 8, 1,
       {0x00, 0xE9}},
      {"UTF-8 ends early at a non-continuation byte", "en", CHARSET_UTF8, CHARSET_UTF16,
       {0xC3, 0x41}, 8, 1, {0x00, 0x03, 0x00, 0x41}},
      // Failures: the output covers the characters before the failing one.
      {"high surrogate with 3 bytes left", "en", CHARSET_UTF16, CHARSET_UTF8,
       {0x00, 0x41, 0xD8, 0x3D, 0xDE}, 8, 0, {'A'}},
      {"high surrogate without low", "en", CHARSET_UTF16, CHARSET_UTF8, {0xD8, 0x3D, 0x00, 0x41},
       8, 0, {}},
      {"UTF-8 continuation as lead", "en", CHARSET_UTF8, CHARSET_UTF16, {0x41, 0x80}, 8, 0,
       {0x00, 0x41}},
      {"UTF-8 lead 0xF8", "en", CHARSET_UTF8, CHARSET_UTF16, {0xF8, 0x80, 0x80, 0x80, 0x80}, 8, 0,
       {}},
      {"UTF-8 lead short of bytes", "en", CHARSET_UTF8, CHARSET_UTF16, {0xE2, 0x82}, 8, 0, {}},
      {"surrogate code point to UTF-16", "en", CHARSET_UTF8, CHARSET_UTF16, {0xED, 0xA0, 0x80}, 8,
       0, {}},
      {"above U+10FFFF to UTF-8", "en", CHARSET_UTF8, CHARSET_UTF8, {0xF7, 0xBF, 0xBF, 0xBF}, 8, 0,
       {}},
      {"above U+10FFFF to UTF-16", "en", CHARSET_UTF8, CHARSET_UTF16, {0xF4, 0x90, 0x80, 0x80}, 8,
       0, {}},
      {"no room for the second character", "en", CHARSET_UTF8, CHARSET_UTF8, {'a', 'b'}, 1, 0,
       {'a'}},
      {"no room for half a pair", "en", CHARSET_UTF8, CHARSET_UTF16, {0xF0, 0x9F, 0x98, 0x80}, 3,
       0, {}},
      {"empty source", "en", CHARSET_UTF8, CHARSET_UTF8, {}, 8, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys_CodePageSelect(c.language);
    Bytes dst(c.dstSize + 4, 0xAA);  // the tail shows any write past dstSize
    const uint8_t none = 0;
    uint32_t outLen = 0xDEAD;
    const int r = sys_CharsetConvert(dst.data(), &outLen, c.from, c.to,
                                     c.src.empty() ? &none : c.src.data(),
                                     static_cast<uint32_t>(c.src.size()), c.dstSize);
    EXPECT_EQ(r, c.result);
    if (!c.src.empty()) {
      EXPECT_EQ(outLen, c.out.size());
    }
    const Bytes got(dst.begin(), dst.begin() + (c.src.empty() ? 0 : outLen));
    EXPECT_EQ(Hex(got), Hex(c.out));
    for (size_t i = c.dstSize; i < dst.size(); ++i) EXPECT_EQ(dst[i], 0xAA) << i;
  }
}

TEST_F(Charset, ConvertRejectsMissingArgumentsAndUnknownSets) {
  uint8_t src[] = {'A'};
  uint8_t dst[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  uint32_t outLen = 7;
  EXPECT_EQ(sys_CharsetConvert(nullptr, &outLen, 1, 1, src, 1, 4), 0);
  EXPECT_EQ(sys_CharsetConvert(dst, nullptr, 1, 1, src, 1, 4), 0);
  EXPECT_EQ(sys_CharsetConvert(dst, &outLen, 1, 1, nullptr, 1, 4), 0);
  EXPECT_EQ(sys_CharsetConvert(dst, &outLen, CHARSET_COUNT, 1, src, 1, 4), 0);
  EXPECT_EQ(sys_CharsetConvert(dst, &outLen, 1, CHARSET_COUNT, src, 1, 4), 0);
  EXPECT_EQ(outLen, 7u);
  EXPECT_EQ(dst[0], 0xAA);

  uint32_t cp = 0;
  uint32_t pos = 0;
  EXPECT_EQ(sys_Utf8Decode(nullptr, &pos, src, 1), 0);
  EXPECT_EQ(sys_Utf8Decode(&cp, nullptr, src, 1), 0);
  EXPECT_EQ(sys_Utf8Decode(&cp, &pos, nullptr, 1), 0);
  EXPECT_EQ(sys_Utf8Decode(&cp, &pos, src, 0), 0);
  EXPECT_EQ(sys_DialDigitEncode(nullptr, &pos, '1', 1), 0);
  EXPECT_EQ(sys_Text7Encode(dst, &pos, 'A', 0), 0);
  EXPECT_EQ(pos, 0u);
}

TEST_F(Charset, SurrogatePairNeedsFourBytes) {
  const uint8_t src[] = {0xD8, 0x3D, 0xDE, 0x00};
  uint32_t cp = 0;
  uint32_t pos = 0;
  EXPECT_EQ(sys_Utf16Decode(&cp, &pos, src, 3), 0);
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(sys_Utf16Decode(&cp, &pos, src, 4), 1);
  EXPECT_EQ(cp, 0x1F600u);
  EXPECT_EQ(pos, 4u);
}

TEST_F(Charset, CodePageSelection) {
  struct Case {
    const char* code;
    uint32_t index;
    uint32_t language;
  };
  const Case cases[] = {
      {"ru", 1, 4}, {"bg", 1, 6}, {"pl", 2, 5},      {"de", 0, 0},      {"rus", 1, 4},
      {"r", 0, 0},  {"", 0, 0},   {nullptr, 0, 0}, {"RU", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code ? c.code : "(null)");
    sys_CodePageSelect("pl");  // a different page before each selection
    sys_CodePageSelect(c.code);
    EXPECT_EQ(sys_CodePageIndex(), c.index);
    EXPECT_EQ(sys_CodePageLanguage(), c.language);
  }
}

// Every byte of every page decodes and, where the page maps it, encodes back
// to itself; the number of mapped upper-half bytes is each page's row count.
TEST_F(Charset, CodePagesRoundTripEveryByte) {
  struct Page {
    const char* language;
    uint32_t mapped;  // bytes 0x80..0xFF with a character
  };
  const Page pages[] = {{"en", 123}, {"ru", 81}, {"pl", 123}};
  for (const Page& p : pages) {
    SCOPED_TRACE(p.language);
    sys_CodePageSelect(p.language);
    uint32_t mapped = 0;
    for (uint32_t b = 0; b < 256; ++b) {
      const uint8_t byte = static_cast<uint8_t>(b);
      uint32_t cp = 0;
      uint32_t pos = 0;
      ASSERT_EQ(sys_CodePageDecode(&cp, &pos, &byte, 1), 1);
      if (b <= 126) {
        EXPECT_EQ(cp, b);
      }
      if (cp == CHARSET_REPLACEMENT && b != 0x7F) continue;
      if (b >= 0x80) ++mapped;
      EXPECT_EQ(sys_CodePageByte(cp), byte) << std::hex << b;
    }
    EXPECT_EQ(mapped, p.mapped);
    EXPECT_EQ(sys_CodePageByte(0xD7FF), 0x7F);
    EXPECT_EQ(sys_CodePageByte(0xD800), 0x7F);
    EXPECT_EQ(sys_CodePageByte(0x10FFFF), 0x7F);
  }
}

TEST_F(Charset, ConvertStringTable) {
  struct Case {
    const char* name;
    uint32_t from;
    uint32_t to;
    Bytes src;  // terminated in its set
    uint32_t dstSize;
    int result;
    Bytes out;  // everything written, terminator included
  };
  const Case cases[] = {
      {"empty text writes only the terminator", CHARSET_UTF8, CHARSET_UTF16, {0}, 8, 0, {0, 0}},
      {"UTF-8 to dial digits", CHARSET_UTF8, CHARSET_DIAL_DIGITS, {'1', '2', '#', 0}, 8, 1,
       {0x01, 0x02, 0x0C, 0x0F}},
      {"dial digits to UTF-8", CHARSET_DIAL_DIGITS, CHARSET_UTF8, {0x01, 0x00, 0x0F, 0x05}, 8, 1,
       {'1', '0', 0}},
      {"UTF-16 pair to UTF-8", CHARSET_UTF16, CHARSET_UTF8, {0xD8, 0x3D, 0xDE, 0x00, 0, 0}, 8, 1,
       {0xF0, 0x9F, 0x98, 0x80, 0}},
      {"UTF-8 to UTF-16, exact fit", CHARSET_UTF8, CHARSET_UTF16, {'A', 0xC3, 0xA9, 0}, 6, 1,
       {0, 'A', 0, 0xE9, 0, 0}},
      {"too long: cut and terminated", CHARSET_UTF8, CHARSET_UTF8, {'A', 'B', 'C', 0}, 3, 0,
       {'A', 'B', 0}},
      {"no room for the terminator unit", CHARSET_UTF8, CHARSET_UTF16, {'A', 0}, 1, 0, {}},
      {"decoding failure converts nothing", CHARSET_UTF8, CHARSET_UTF8, {'A', 0x80, 'B', 0}, 8, 0,
       {0}},
      // Measuring stops the lead byte at the terminator, but converting the
      // measured length leaves it short of its continuation bytes.
      {"lead byte before the terminator", CHARSET_UTF8, CHARSET_UTF8, {'A', 0xE2, 0}, 8, 0,
       {'A', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes dst(c.dstSize + 4, 0xAA);
    EXPECT_EQ(sys_CharsetConvertString(dst.data(), c.from, c.to, c.src.data(), c.dstSize),
              c.result);
    const Bytes got(dst.begin(), dst.begin() + c.out.size());
    EXPECT_EQ(Hex(got), Hex(c.out));
    for (size_t i = c.out.size(); i < dst.size(); ++i) EXPECT_EQ(dst[i], 0xAA) << i;
  }
}

// Every valid code point (all but the surrogates) survives UTF-8 and UTF-16
// encoding, decoding, and conversion between the two.
TEST_F(Charset, Utf8Utf16RoundTripOverAllCodePoints) {
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp == 0xD800) cp = 0xE000;
    uint8_t u8[4];
    uint8_t u16[4];
    uint32_t n8 = 0;
    uint32_t n16 = 0;
    ASSERT_EQ(sys_Utf8Encode(u8, &n8, cp, sizeof u8), 1) << cp;
    ASSERT_EQ(sys_Utf16Encode(u16, &n16, cp, sizeof u16), 1) << cp;
    ASSERT_EQ(n8, cp < 0x80 ? 1u : cp < 0x800 ? 2u : cp < 0x10000 ? 3u : 4u) << cp;
    ASSERT_EQ(n16, cp < 0x10000 ? 2u : 4u) << cp;

    uint32_t back = 0;
    uint32_t pos = 0;
    ASSERT_EQ(sys_Utf8Decode(&back, &pos, u8, n8), 1) << cp;
    ASSERT_EQ(back, cp);
    ASSERT_EQ(pos, n8);
    pos = 0;
    ASSERT_EQ(sys_Utf16Decode(&back, &pos, u16, n16), 1) << cp;
    ASSERT_EQ(back, cp);
    ASSERT_EQ(pos, n16);

    uint8_t conv[4];
    uint32_t convLen = 0;
    ASSERT_EQ(sys_CharsetConvert(conv, &convLen, CHARSET_UTF8, CHARSET_UTF16, u8, n8, 4), 1);
    ASSERT_EQ(convLen, n16);
    ASSERT_EQ(0, memcmp(conv, u16, n16)) << cp;
    ASSERT_EQ(sys_CharsetConvert(conv, &convLen, CHARSET_UTF16, CHARSET_UTF8, u16, n16, 4), 1);
    ASSERT_EQ(convLen, n8);
    ASSERT_EQ(0, memcmp(conv, u8, n8)) << cp;
  }
}

}  // namespace
