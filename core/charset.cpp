// Character sets: per-set decoders and encoders, the code page tables and the
// text conversions built on them.

#include "core/charset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {

// ---- Code page tables ------------------------------------------------------------
//
// Each page lists the bytes from 0x7F up that it maps, sorted by byte. The
// reverse table (sorted by code point) is derived from it at compile time, so
// the two can never disagree. Every code point of the three pages fits in 16
// bits.

struct ByteRow {
  uint8_t byte;
  uint16_t cp;
};
struct CpRow {
  uint16_t cp;
  uint8_t byte;
};

// Windows-1252: its 123 defined bytes 0x80..0xFF, and 0x7F shown as U+25A1.
constexpr ByteRow kPage0[] = {
    {0x7F, 0x25A1}, {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
    {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039},
    {0x8C, 0x0152}, {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D},
    {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161},
    {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xA1, 0x00A1},
    {0xA2, 0x00A2}, {0xA3, 0x00A3}, {0xA4, 0x00A4}, {0xA5, 0x00A5}, {0xA6, 0x00A6}, {0xA7, 0x00A7},
    {0xA8, 0x00A8}, {0xA9, 0x00A9}, {0xAA, 0x00AA}, {0xAB, 0x00AB}, {0xAC, 0x00AC}, {0xAD, 0x00AD},
    {0xAE, 0x00AE}, {0xAF, 0x00AF}, {0xB0, 0x00B0}, {0xB1, 0x00B1}, {0xB2, 0x00B2}, {0xB3, 0x00B3},
    {0xB4, 0x00B4}, {0xB5, 0x00B5}, {0xB6, 0x00B6}, {0xB7, 0x00B7}, {0xB8, 0x00B8}, {0xB9, 0x00B9},
    {0xBA, 0x00BA}, {0xBB, 0x00BB}, {0xBC, 0x00BC}, {0xBD, 0x00BD}, {0xBE, 0x00BE}, {0xBF, 0x00BF},
    {0xC0, 0x00C0}, {0xC1, 0x00C1}, {0xC2, 0x00C2}, {0xC3, 0x00C3}, {0xC4, 0x00C4}, {0xC5, 0x00C5},
    {0xC6, 0x00C6}, {0xC7, 0x00C7}, {0xC8, 0x00C8}, {0xC9, 0x00C9}, {0xCA, 0x00CA}, {0xCB, 0x00CB},
    {0xCC, 0x00CC}, {0xCD, 0x00CD}, {0xCE, 0x00CE}, {0xCF, 0x00CF}, {0xD0, 0x00D0}, {0xD1, 0x00D1},
    {0xD2, 0x00D2}, {0xD3, 0x00D3}, {0xD4, 0x00D4}, {0xD5, 0x00D5}, {0xD6, 0x00D6}, {0xD7, 0x00D7},
    {0xD8, 0x00D8}, {0xD9, 0x00D9}, {0xDA, 0x00DA}, {0xDB, 0x00DB}, {0xDC, 0x00DC}, {0xDD, 0x00DD},
    {0xDE, 0x00DE}, {0xDF, 0x00DF}, {0xE0, 0x00E0}, {0xE1, 0x00E1}, {0xE2, 0x00E2}, {0xE3, 0x00E3},
    {0xE4, 0x00E4}, {0xE5, 0x00E5}, {0xE6, 0x00E6}, {0xE7, 0x00E7}, {0xE8, 0x00E8}, {0xE9, 0x00E9},
    {0xEA, 0x00EA}, {0xEB, 0x00EB}, {0xEC, 0x00EC}, {0xED, 0x00ED}, {0xEE, 0x00EE}, {0xEF, 0x00EF},
    {0xF0, 0x00F0}, {0xF1, 0x00F1}, {0xF2, 0x00F2}, {0xF3, 0x00F3}, {0xF4, 0x00F4}, {0xF5, 0x00F5},
    {0xF6, 0x00F6}, {0xF7, 0x00F7}, {0xF8, 0x00F8}, {0xF9, 0x00F9}, {0xFA, 0x00FA}, {0xFB, 0x00FB},
    {0xFC, 0x00FC}, {0xFD, 0x00FD}, {0xFE, 0x00FE}, {0xFF, 0x00FF},
};

// The Cyrillic letters of Windows-1251 with the punctuation the radio shows
// beside them, and 0x7F shown as U+25A1.
constexpr ByteRow kPage1[] = {
    {0x7F, 0x25A1}, {0x88, 0x20AC}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D},
    {0x99, 0x2122}, {0xA4, 0x00A4}, {0xA6, 0x00A6}, {0xA7, 0x00A7}, {0xA8, 0x0401}, {0xA9, 0x00A9},
    {0xAC, 0x00AC}, {0xAE, 0x00AE}, {0xB0, 0x00B0}, {0xB5, 0x00B5}, {0xB7, 0x00B7}, {0xB8, 0x0451},
    {0xC0, 0x0410}, {0xC1, 0x0411}, {0xC2, 0x0412}, {0xC3, 0x0413}, {0xC4, 0x0414}, {0xC5, 0x0415},
    {0xC6, 0x0416}, {0xC7, 0x0417}, {0xC8, 0x0418}, {0xC9, 0x0419}, {0xCA, 0x041A}, {0xCB, 0x041B},
    {0xCC, 0x041C}, {0xCD, 0x041D}, {0xCE, 0x041E}, {0xCF, 0x041F}, {0xD0, 0x0420}, {0xD1, 0x0421},
    {0xD2, 0x0422}, {0xD3, 0x0423}, {0xD4, 0x0424}, {0xD5, 0x0425}, {0xD6, 0x0426}, {0xD7, 0x0427},
    {0xD8, 0x0428}, {0xD9, 0x0429}, {0xDA, 0x042A}, {0xDB, 0x042B}, {0xDC, 0x042C}, {0xDD, 0x042D},
    {0xDE, 0x042E}, {0xDF, 0x042F}, {0xE0, 0x0430}, {0xE1, 0x0431}, {0xE2, 0x0432}, {0xE3, 0x0433},
    {0xE4, 0x0434}, {0xE5, 0x0435}, {0xE6, 0x0436}, {0xE7, 0x0437}, {0xE8, 0x0438}, {0xE9, 0x0439},
    {0xEA, 0x043A}, {0xEB, 0x043B}, {0xEC, 0x043C}, {0xED, 0x043D}, {0xEE, 0x043E}, {0xEF, 0x043F},
    {0xF0, 0x0440}, {0xF1, 0x0441}, {0xF2, 0x0442}, {0xF3, 0x0443}, {0xF4, 0x0444}, {0xF5, 0x0445},
    {0xF6, 0x0446}, {0xF7, 0x0447}, {0xF8, 0x0448}, {0xF9, 0x0449}, {0xFA, 0x044A}, {0xFB, 0x044B},
    {0xFC, 0x044C}, {0xFD, 0x044D}, {0xFE, 0x044E}, {0xFF, 0x044F},
};

// Windows-1250: its 123 defined bytes 0x80..0xFF, and 0x7F as itself.
constexpr ByteRow kPage2[] = {
    {0x7F, 0x007F}, {0x80, 0x20AC}, {0x82, 0x201A}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
    {0x87, 0x2021}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x015A}, {0x8D, 0x0164},
    {0x8E, 0x017D}, {0x8F, 0x0179}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D},
    {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
    {0x9C, 0x015B}, {0x9D, 0x0165}, {0x9E, 0x017E}, {0x9F, 0x017A}, {0xA0, 0x00A0}, {0xA1, 0x02C7},
    {0xA2, 0x02D8}, {0xA3, 0x0141}, {0xA4, 0x00A4}, {0xA5, 0x0104}, {0xA6, 0x00A6}, {0xA7, 0x00A7},
    {0xA8, 0x00A8}, {0xA9, 0x00A9}, {0xAA, 0x015E}, {0xAB, 0x00AB}, {0xAC, 0x00AC}, {0xAD, 0x00AD},
    {0xAE, 0x00AE}, {0xAF, 0x017B}, {0xB0, 0x00B0}, {0xB1, 0x00B1}, {0xB2, 0x02DB}, {0xB3, 0x0142},
    {0xB4, 0x00B4}, {0xB5, 0x00B5}, {0xB6, 0x00B6}, {0xB7, 0x00B7}, {0xB8, 0x00B8}, {0xB9, 0x0105},
    {0xBA, 0x015F}, {0xBB, 0x00BB}, {0xBC, 0x013D}, {0xBD, 0x02DD}, {0xBE, 0x013E}, {0xBF, 0x017C},
    {0xC0, 0x0154}, {0xC1, 0x00C1}, {0xC2, 0x00C2}, {0xC3, 0x0102}, {0xC4, 0x00C4}, {0xC5, 0x0139},
    {0xC6, 0x0106}, {0xC7, 0x00C7}, {0xC8, 0x010C}, {0xC9, 0x00C9}, {0xCA, 0x0118}, {0xCB, 0x00CB},
    {0xCC, 0x011A}, {0xCD, 0x00CD}, {0xCE, 0x00CE}, {0xCF, 0x010E}, {0xD0, 0x0110}, {0xD1, 0x0143},
    {0xD2, 0x0147}, {0xD3, 0x00D3}, {0xD4, 0x00D4}, {0xD5, 0x0150}, {0xD6, 0x00D6}, {0xD7, 0x00D7},
    {0xD8, 0x0158}, {0xD9, 0x016E}, {0xDA, 0x00DA}, {0xDB, 0x0170}, {0xDC, 0x00DC}, {0xDD, 0x00DD},
    {0xDE, 0x0162}, {0xDF, 0x00DF}, {0xE0, 0x0155}, {0xE1, 0x00E1}, {0xE2, 0x00E2}, {0xE3, 0x0103},
    {0xE4, 0x00E4}, {0xE5, 0x013A}, {0xE6, 0x0107}, {0xE7, 0x00E7}, {0xE8, 0x010D}, {0xE9, 0x00E9},
    {0xEA, 0x0119}, {0xEB, 0x00EB}, {0xEC, 0x011B}, {0xED, 0x00ED}, {0xEE, 0x00EE}, {0xEF, 0x010F},
    {0xF0, 0x0111}, {0xF1, 0x0144}, {0xF2, 0x0148}, {0xF3, 0x00F3}, {0xF4, 0x00F4}, {0xF5, 0x0151},
    {0xF6, 0x00F6}, {0xF7, 0x00F7}, {0xF8, 0x0159}, {0xF9, 0x016F}, {0xFA, 0x00FA}, {0xFB, 0x0171},
    {0xFC, 0x00FC}, {0xFD, 0x00FD}, {0xFE, 0x0163}, {0xFF, 0x02D9},
};

static_assert(std::size(kPage0) == 124 && std::size(kPage1) == 82 && std::size(kPage2) == 124);

template <size_t N>
constexpr bool SortedUnique(const ByteRow (&rows)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (rows[i - 1].byte >= rows[i].byte) return false;
  }
  return rows[0].byte == 0x7F;
}
static_assert(SortedUnique(kPage0) && SortedUnique(kPage1) && SortedUnique(kPage2));

template <size_t N>
constexpr std::array<CpRow, N> Reverse(const ByteRow (&rows)[N]) {
  std::array<CpRow, N> r{};
  for (size_t i = 0; i < N; ++i) r[i] = CpRow{rows[i].cp, rows[i].byte};
  std::sort(r.begin(), r.end(), [](const CpRow& a, const CpRow& b) { return a.cp < b.cp; });
  return r;
}

template <size_t N>
constexpr bool CodePointsUnique(const std::array<CpRow, N>& rows) {
  for (size_t i = 1; i < N; ++i) {
    if (rows[i - 1].cp >= rows[i].cp) return false;
  }
  return true;
}

constexpr auto kRev0 = Reverse(kPage0);
constexpr auto kRev1 = Reverse(kPage1);
constexpr auto kRev2 = Reverse(kPage2);
static_assert(CodePointsUnique(kRev0) && CodePointsUnique(kRev1) && CodePointsUnique(kRev2));

struct CodePage {
  const ByteRow* bytes;  // sorted by byte
  uint32_t byteCount;
  const CpRow* cps;  // sorted by code point
  uint32_t cpCount;
};

constexpr CodePage kPages[] = {
    {kPage0, std::size(kPage0), kRev0.data(), kRev0.size()},
    {kPage1, std::size(kPage1), kRev1.data(), kRev1.size()},
    {kPage2, std::size(kPage2), kRev2.data(), kRev2.size()},
};

// Language codes with their own page; any other code selects page 0 and
// language number 0.
struct LanguageRow {
  char code[2];
  uint32_t page;
  uint32_t language;
};
constexpr LanguageRow kLanguages[] = {
    {{'r', 'u'}, 1, 4},
    {{'b', 'g'}, 1, 6},
    {{'p', 'l'}, 2, 5},
};

// The selection, written once by the DATABASE task at start and read from any
// task: a reader sees the page pointer either old or new, never half of a
// table pair.
const CodePage* g_page = &kPages[0];
uint32_t g_language = 0;

constexpr uint32_t kTextMax = 126;  // highest code point every single-byte set keeps as itself
constexpr uint8_t kUnmappable = 0x7F;
constexpr uint32_t kCodePageCpMax = 0xD7FF;
constexpr uint8_t kDialTerminator = 0x0F;
constexpr uint8_t kDialUnknown = 0x0E;
constexpr uint8_t kDialStar = 0x0B;
constexpr uint8_t kDialHash = 0x0C;

uint32_t PageDecode(const CodePage& page, uint8_t b) {
  const ByteRow* end = page.bytes + page.byteCount;
  const ByteRow* it =
      std::lower_bound(page.bytes, end, b, [](const ByteRow& r, uint8_t v) { return r.byte < v; });
  return (it != end && it->byte == b) ? it->cp : CHARSET_REPLACEMENT;
}

// ---- Character set table ------------------------------------------------------------

using DecodeFn = int (*)(uint32_t*, uint32_t*, const uint8_t*, uint32_t);
using EncodeFn = int (*)(uint8_t*, uint32_t*, uint32_t, uint32_t);

struct CharsetRow {
  DecodeFn decode;
  EncodeFn encode;
  uint32_t unit;  // code unit size, also the terminator's size
};

constexpr CharsetRow kCharsets[] = {
    {sys_DialDigitDecode, sys_DialDigitEncode, 1},  // CHARSET_DIAL_DIGITS
    {sys_Text7Decode, sys_Text7Encode, 1},          // CHARSET_TEXT7
    {sys_CodePageDecode, sys_CodePageEncode, 1},    // CHARSET_CODE_PAGE
    {sys_Utf16Decode, sys_Utf16Encode, 2},          // CHARSET_UTF16
    {sys_Utf8Decode, sys_Utf8Encode, 1},            // CHARSET_UTF8
};
static_assert(std::size(kCharsets) == CHARSET_COUNT);

// Writes n bytes at dst[*pos] when room allows.
int Put(uint8_t* dst, uint32_t* pos, uint32_t room, const uint8_t* bytes, uint32_t n) {
  if (dst == nullptr || pos == nullptr || room < n) return 0;
  std::memcpy(dst + *pos, bytes, n);
  *pos += n;
  return 1;
}

bool DecodeArgsOk(const uint32_t* codePoint, const uint32_t* pos, const uint8_t* src,
                  uint32_t remaining, uint32_t need) {
  return codePoint != nullptr && pos != nullptr && src != nullptr && remaining >= need;
}

}  // namespace

// ---- Current code page ----------------------------------------------------------

void sys_CodePageSelect(const char* languageCode) {
  uint32_t page = 0;
  uint32_t language = 0;
  if (languageCode != nullptr) {
    for (const LanguageRow& row : kLanguages) {
      // The second character is read only after the first matched (and so
      // was not the terminator).
      if (languageCode[0] == row.code[0] && languageCode[1] == row.code[1]) {
        page = row.page;
        language = row.language;
        break;
      }
    }
  }
  g_page = &kPages[page];
  g_language = language;
}

uint32_t sys_CodePageIndex() { return static_cast<uint32_t>(g_page - kPages); }

uint32_t sys_CharsetSetting() { return sys_CodePageIndex(); }

uint32_t sys_CodePageLanguage() { return g_language; }

uint8_t sys_CodePageByte(uint32_t codePoint) {
  if (codePoint <= kTextMax) return static_cast<uint8_t>(codePoint);
  if (codePoint > kCodePageCpMax) return kUnmappable;
  const CodePage& page = *g_page;
  const CpRow* end = page.cps + page.cpCount;
  const CpRow* it = std::lower_bound(page.cps, end, codePoint,
                                     [](const CpRow& r, uint32_t v) { return r.cp < v; });
  return (it != end && it->cp == codePoint) ? it->byte : kUnmappable;
}

// ---- Dial digits ------------------------------------------------------------------

int sys_DialDigitDecode(uint32_t* codePoint, uint32_t* pos, const uint8_t* src,
                        uint32_t remaining) {
  if (!DecodeArgsOk(codePoint, pos, src, remaining, 1)) return 0;
  const uint8_t b = src[*pos];
  if (b <= 9) {
    *codePoint = '0' + b;
  } else if (b == kDialStar) {
    *codePoint = '*';
  } else if (b == kDialHash) {
    *codePoint = '#';
  } else if (b == kDialTerminator) {
    *codePoint = 0;
  } else {
    *codePoint = CHARSET_REPLACEMENT;
  }
  *pos += 1;
  return 1;
}

int sys_DialDigitEncode(uint8_t* dst, uint32_t* pos, uint32_t codePoint, uint32_t room) {
  uint8_t b = kDialUnknown;
  if (codePoint >= '0' && codePoint <= '9') {
    b = static_cast<uint8_t>(codePoint - '0');
  } else if (codePoint == '*') {
    b = kDialStar;
  } else if (codePoint == '#') {
    b = kDialHash;
  } else if (codePoint == 0) {
    b = kDialTerminator;
  }
  return Put(dst, pos, room, &b, 1);
}

// ---- 7-bit text ---------------------------------------------------------------------

int sys_Text7Decode(uint32_t* codePoint, uint32_t* pos, const uint8_t* src, uint32_t remaining) {
  if (!DecodeArgsOk(codePoint, pos, src, remaining, 1)) return 0;
  *codePoint = src[*pos];
  *pos += 1;
  return 1;
}

int sys_Text7Encode(uint8_t* dst, uint32_t* pos, uint32_t codePoint, uint32_t room) {
  const uint8_t b = codePoint <= kTextMax ? static_cast<uint8_t>(codePoint) : kUnmappable;
  return Put(dst, pos, room, &b, 1);
}

// ---- Current code page ----------------------------------------------------------------

int sys_CodePageDecode(uint32_t* codePoint, uint32_t* pos, const uint8_t* src, uint32_t remaining) {
  if (!DecodeArgsOk(codePoint, pos, src, remaining, 1)) return 0;
  const uint8_t b = src[*pos];
  *codePoint = b <= kTextMax ? b : PageDecode(*g_page, b);
  *pos += 1;
  return 1;
}

int sys_CodePageEncode(uint8_t* dst, uint32_t* pos, uint32_t codePoint, uint32_t room) {
  const uint8_t b = sys_CodePageByte(codePoint);
  return Put(dst, pos, room, &b, 1);
}

// ---- UTF-16, big-endian ------------------------------------------------------------------

int sys_Utf16Decode(uint32_t* codePoint, uint32_t* pos, const uint8_t* src, uint32_t remaining) {
  if (!DecodeArgsOk(codePoint, pos, src, remaining, 2)) return 0;
  const uint8_t* p = src + *pos;
  const uint32_t unit = static_cast<uint32_t>(p[0]) << 8 | p[1];
  if (unit < 0xD800 || unit > 0xDBFF) {
    *codePoint = unit;
    *pos += 2;
    return 1;
  }
  if (remaining < 4) return 0;
  const uint32_t low = static_cast<uint32_t>(p[2]) << 8 | p[3];
  if (low < 0xDC00 || low > 0xDFFF) return 0;
  *codePoint = 0x10000 + ((unit & 0x3FF) << 10) + (low & 0x3FF);
  *pos += 4;
  return 1;
}

int sys_Utf16Encode(uint8_t* dst, uint32_t* pos, uint32_t codePoint, uint32_t room) {
  if (codePoint < 0xD800 || (codePoint >= 0xE000 && codePoint <= 0xFFFF)) {
    const uint8_t b[2] = {static_cast<uint8_t>(codePoint >> 8), static_cast<uint8_t>(codePoint)};
    return Put(dst, pos, room, b, 2);
  }
  if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
    const uint32_t v = codePoint - 0x10000;
    const uint32_t high = 0xD800 | (v >> 10);
    const uint32_t low = 0xDC00 | (v & 0x3FF);
    const uint8_t b[4] = {static_cast<uint8_t>(high >> 8), static_cast<uint8_t>(high),
                          static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(low)};
    return Put(dst, pos, room, b, 4);
  }
  return 0;
}

// ---- UTF-8 ----------------------------------------------------------------------------

// A lead byte announces 1, 2 or 3 continuation bytes and needs that many to
// remain, but the character ends early at the first byte that is not a
// continuation byte; callers measuring a terminated text rely on that to stop
// at the terminator.
int sys_Utf8Decode(uint32_t* codePoint, uint32_t* pos, const uint8_t* src, uint32_t remaining) {
  if (!DecodeArgsOk(codePoint, pos, src, remaining, 1)) return 0;
  const uint8_t* p = src + *pos;
  const uint8_t lead = p[0];
  if (lead < 0x80) {
    *codePoint = lead;
    *pos += 1;
    return 1;
  }
  uint32_t cp;
  uint32_t follow;
  if (lead >= 0xC0 && lead <= 0xDF) {
    cp = lead & 0x1F;
    follow = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    cp = lead & 0x0F;
    follow = 2;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    cp = lead & 0x07;
    follow = 3;
  } else {
    return 0;
  }
  if (remaining < follow + 1) return 0;
  uint32_t n = 1;
  while (n <= follow && (p[n] & 0xC0) == 0x80) {
    cp = (cp << 6) | (p[n] & 0x3F);
    ++n;
  }
  *codePoint = cp;
  *pos += n;
  return 1;
}

int sys_Utf8Encode(uint8_t* dst, uint32_t* pos, uint32_t codePoint, uint32_t room) {
  uint8_t b[4];
  uint32_t n;
  if (codePoint < 0x80) {
    b[0] = static_cast<uint8_t>(codePoint);
    n = 1;
  } else if (codePoint < 0x800) {
    b[0] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
    b[1] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    n = 2;
  } else if (codePoint < 0x10000) {
    b[0] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
    b[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
    b[2] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    n = 3;
  } else if (codePoint < 0x110000) {
    b[0] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
    b[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
    b[2] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
    b[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    n = 4;
  } else {
    return 0;
  }
  return Put(dst, pos, room, b, n);
}

// ---- Texts ----------------------------------------------------------------------------

int sys_CharsetConvert(uint8_t* dst, uint32_t* outLen, uint32_t fromSet, uint32_t toSet,
                       const uint8_t* src, uint32_t srcLen, uint32_t dstSize) {
  if (dst == nullptr || outLen == nullptr || src == nullptr || srcLen == 0 ||
      fromSet >= CHARSET_COUNT || toSet >= CHARSET_COUNT) {
    return 0;
  }
  const CharsetRow& from = kCharsets[fromSet];
  const CharsetRow& to = kCharsets[toSet];
  uint32_t in = 0;
  uint32_t out = 0;
  int ok = 1;
  *outLen = 0;
  // Every successful step advances in by at least one byte, so the loop ends
  // within srcLen passes.
  while (ok && in < srcLen) {
    uint32_t cp = 0;
    ok = from.decode(&cp, &in, src, srcLen - in);
    if (ok) ok = to.encode(dst, &out, cp, dstSize > out ? dstSize - out : 0);
    *outLen = out;
  }
  return ok;
}

int sys_CharsetConvertString(uint8_t* dst, uint32_t fromSet, uint32_t toSet, const uint8_t* src,
                             uint32_t dstSize) {
  if (dst == nullptr || src == nullptr || fromSet >= CHARSET_COUNT || toSet >= CHARSET_COUNT) {
    return 0;
  }
  const CharsetRow& from = kCharsets[fromSet];
  const CharsetRow& to = kCharsets[toSet];

  // Measure up to the terminator. Each step claims 4 remaining bytes, the most
  // one character takes; the decoders stop inside a terminated text (see
  // sys_Utf8Decode). A decoding failure gives length 0.
  constexpr uint32_t kStepClaim = 4;
  uint32_t len = 0;
  for (;;) {
    uint32_t cp = 0;
    uint32_t p = len;
    if (!from.decode(&cp, &p, src, kStepClaim)) {
      len = 0;
      break;
    }
    if (cp == 0) break;
    len = p;
  }

  if (dstSize < to.unit) return 0;
  uint32_t outLen = 0;
  const int converted =
      len != 0 ? sys_CharsetConvert(dst, &outLen, fromSet, toSet, src, len, dstSize - to.unit) : 0;
  uint32_t pos = outLen;
  const int terminated = to.encode(dst, &pos, 0, dstSize - outLen);
  return converted && terminated;
}
