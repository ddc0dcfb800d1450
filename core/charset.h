// Character sets: text conversion between five sets through Unicode code
// points, one character at a time, and the current single-byte code page.
//
//   id  set                unit  decode (bytes -> code point) / encode (code point -> bytes)
//   0   dial digits        1     0..9 give '0'..'9', 0x0B '*', 0x0C '#', 0x0F the terminator
//                                (0), any other byte U+25A1 / the reverse, 0 gives 0x0F,
//                                anything else 0x0E
//   1   7-bit text         1     every byte is its own code point / up to 126 itself, above
//                                that 0x7F
//   2   current code page  1     up to 126 itself, from 127 by the page's byte table, U+25A1
//                                when absent / up to 126 itself, from 127 by the page's
//                                reverse table, 0x7F when absent
//   3   UTF-16 big-endian  2     one unit or a surrogate pair / the same; surrogate code
//                                points and those above 0x10FFFF fail
//   4   UTF-8              1     1..4 bytes / 1..4 bytes; above 0x10FFFF fails
//
// The unit is the code unit size of the set and the size of its terminator.
//
// Code pages: 0 Windows-1252 (any language), 1 the Cyrillic letters of
// Windows-1251 ("ru", "bg"), 2 Windows-1250 ("pl"). The page is chosen once at
// start by the DATABASE task (sys_CodePageSelect) and read from any task; it
// is one pointer-sized word, so a reader sees either page whole.
//
// Decoders and encoders never read or write outside [pos, pos + remaining) or
// [pos, pos + room). The caller keeps every buffer it passes.
#pragma once

#include <cstdint>

enum CharsetId : uint32_t {
  CHARSET_DIAL_DIGITS = 0,
  CHARSET_TEXT7 = 1,
  CHARSET_CODE_PAGE = 2,
  CHARSET_UTF16 = 3,
  CHARSET_UTF8 = 4,
  CHARSET_COUNT = 5,
};

// Code point of a byte that has no character in its set.
constexpr uint32_t CHARSET_REPLACEMENT = 0x25A1;

// ---- Current code page -----------------------------------------------------

// Compares the first two characters of languageCode with "ru", "bg" and "pl"
// and installs the matching code page (index 0 for any other code or null).
void sys_CodePageSelect(const char* languageCode);
uint32_t sys_CodePageIndex();  // 0, 1 or 2
// The display character-set setting: the index of the current code page
// (1 Cyrillic, 2 Windows-1250, 0 any other language).
uint32_t sys_CharsetSetting();
// 4 for "ru", 6 for "bg", 5 for "pl", 0 for any other code.
uint32_t sys_CodePageLanguage();
// The current page's byte for codePoint: itself up to 126, from 127 to
// 0xD7FF by the reverse table, 0x7F for larger code points or when absent.
uint8_t sys_CodePageByte(uint32_t codePoint);

// ---- One character ---------------------------------------------------------
//
// A decoder returns 1 when a character was decoded at src[*pos] (*pos is
// advanced past it), 0 when remaining is too small, the sequence is invalid or
// an argument is null. An encoder returns 1 when the character was written at
// dst[*pos] (*pos advanced), 0 when room is too small or the code point cannot
// be encoded in the set.

int sys_DialDigitDecode(uint32_t* codePoint, uint32_t* pos, const uint8_t* src, uint32_t remaining);
int sys_DialDigitEncode(uint8_t* dst, uint32_t* pos, uint32_t codePoint, uint32_t room);
int sys_Text7Decode(uint32_t* codePoint, uint32_t* pos, const uint8_t* src, uint32_t remaining);
int sys_Text7Encode(uint8_t* dst, uint32_t* pos, uint32_t codePoint, uint32_t room);
int sys_CodePageDecode(uint32_t* codePoint, uint32_t* pos, const uint8_t* src, uint32_t remaining);
int sys_CodePageEncode(uint8_t* dst, uint32_t* pos, uint32_t codePoint, uint32_t room);
int sys_Utf16Decode(uint32_t* codePoint, uint32_t* pos, const uint8_t* src, uint32_t remaining);
int sys_Utf16Encode(uint8_t* dst, uint32_t* pos, uint32_t codePoint, uint32_t room);
int sys_Utf8Decode(uint32_t* codePoint, uint32_t* pos, const uint8_t* src, uint32_t remaining);
int sys_Utf8Encode(uint8_t* dst, uint32_t* pos, uint32_t codePoint, uint32_t room);

// ---- Texts -------------------------------------------------------------------

// Converts srcLen bytes of src from fromSet into dst (dstSize bytes) in toSet.
// Returns 1 when all of src was converted. *outLen is the number of bytes
// written, also on failure, where it covers the characters converted before
// the failing one. Returns 0 without writing for a null dst, outLen or src, a
// srcLen of 0, or an unknown set.
int sys_CharsetConvert(uint8_t* dst, uint32_t* outLen, uint32_t fromSet, uint32_t toSet,
                       const uint8_t* src, uint32_t srcLen, uint32_t dstSize);

// Converts the text src, terminated in fromSet, into dst in toSet and
// terminates it there. Returns 1 when the whole text was converted and
// terminated. Whenever dstSize holds the target's terminator, dst is
// terminated after what was converted; an empty text writes only the
// terminator and returns 0. src must be terminated in its set.
int sys_CharsetConvertString(uint8_t* dst, uint32_t fromSet, uint32_t toSet, const uint8_t* src,
                             uint32_t dstSize);
