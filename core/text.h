// Strings and number text: bounded copies, fixed-width parsers and formatters
// (decimal, hexadecimal, octal, letters), character filters for dial strings,
// a bounded formatted-text sink and a template formatter with numbered
// placeholders.
//
// Nothing here allocates. Fixed-width formatters write exactly the stated
// characters and no terminator unless stated. Every destination belongs to
// the caller; no function keeps a pointer after it returns.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Strings ------------------------------------------------------------------

size_t sys_StrlCpy(char* dst, const char* src, size_t size);
size_t sys_StrlCat(char* dst, const char* src, size_t size);
int sys_StrCopyBounded(char* dst, const char* src, size_t size);
void* sys_MemCopy(void* dst, const void* src, size_t n);
void sys_ReplaceNonAscii(char* text, char ch);
int sys_CopyDigits(char* dst, const char* src, size_t size);
int sys_CopyDialString(char* dst, const char* src, size_t size);
void sys_FormatDigitChars(const uint8_t* values, uint8_t len, char mark, char* dst, uint8_t* outLen);

// ---- Parsers (fixed length, no terminator needed) ---------------------------------

int sys_ParseSigned(uint32_t len, const char* text, int* value);
int sys_ParseDecimalN(uint32_t n, const char* text, uint32_t* value);
int sys_ParseHexN(uint32_t n, const char* text, uint32_t* value);
int sys_ParseOctalN(uint32_t n, const char* text, uint32_t* value);
uint8_t sys_HexDigitValue(char ch);
int sys_IsHexDigit(char ch);

// ---- Formatters ------------------------------------------------------------------

void sys_Format2Digits(uint32_t value, char* out);
void sys_Format4Digits(uint32_t value, char* out);
uint32_t sys_FormatDecimalN(uint32_t value, uint32_t n, char* out);
uint32_t sys_FormatSignedN(int value, uint32_t n, char* out);
uint32_t sys_DecimalDigitCount(uint32_t value);
uint32_t sys_DecimalWidth(int value);
char sys_HexDigitUpper(uint32_t v);
char sys_HexDigitLower(uint32_t v);
void sys_FormatHexByte(uint8_t value, char* out);
void sys_FormatHexBytes(const uint8_t* data, size_t len, char* out);  // 2 x len characters and a terminator
uint32_t sys_FormatHexN(uint32_t value, uint32_t n, char* out);       // n <= 8
uint32_t sys_FormatHexNLen(uint32_t value, uint32_t n, char* out);
void sys_FormatLetters(uint32_t value, uint32_t n, char* out, uint32_t size);
uint16_t sys_PercentRounded(uint32_t part, uint32_t whole);  // whole 0 gives 0

// ---- Formatted text ----------------------------------------------------------------

// A caller-owned buffer filled piece by piece. mark is the length to cut back
// to when a piece does not fit (a printer sets it where a record begins).
struct TextSink {
  char* buffer;
  uint32_t size;  // bytes, terminator included
  uint32_t mark;
  uint32_t used;  // characters, terminator excluded
};

// 1 when the piece fitted; otherwise the text is cut back to the mark and 0 is
// returned. A formatter result of 0 or less is fatal (result, 0).
int sys_TextSinkPrintf(TextSink* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));

void sys_FormatTemplate(const char* tmpl, uint32_t nargs, const char* const* args, size_t size, char* dst);

// Log codes.
enum : uint32_t {
  TEXT_LOG_NULL_TEMPLATE = 98,
  TEXT_LOG_NULL_ARGS = 99,
  TEXT_LOG_ZERO_SIZE = 104,
  TEXT_LOG_NULL_DST = 105,
};
