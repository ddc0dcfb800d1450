#include "core/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Copies characters while accept() holds and fewer than size - 1 were copied;
// 1 when the whole of src was copied.
int CopyFiltered(char* dst, const char* src, size_t size, bool (*accept)(char)) {
  if (dst == nullptr || src == nullptr || size == 0) return 0;
  size_t i = 0;
  for (; src[i] != '\0'; i++) {
    if (!accept(src[i]) || i >= size - 1) return 0;
    dst[i] = src[i];
  }
  dst[i] = '\0';
  return 1;
}

}  // namespace

/// Strings ///

size_t sys_StrlCpy(char* dst, const char* src, size_t size) {
  const size_t len = std::strlen(src);
  if (size > 0) {
    const size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
  }
  return len;
}

size_t sys_StrlCat(char* dst, const char* src, size_t size) {
  const size_t src_len = std::strlen(src);
  const void* end = std::memchr(dst, '\0', size);
  if (end == nullptr) return size + src_len;
  const size_t dst_len = static_cast<size_t>(static_cast<const char*>(end) - dst);
  const size_t room = size - dst_len - 1;
  const size_t n = src_len < room ? src_len : room;
  std::memcpy(dst + dst_len, src, n);
  dst[dst_len + n] = '\0';
  return dst_len + src_len;
}

int sys_StrCopyBounded(char* dst, const char* src, size_t size) {
  if (size == 0) return -1;
  const size_t len = sys_StrlCpy(dst, src, size);
  return len < size ? static_cast<int>(len) : -1;
}

void* sys_MemCopy(void* dst, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < n; i++) d[i] = s[i];
  return dst;
}

void sys_ReplaceNonAscii(char* text, char ch) {
  if (text == nullptr || ch == 0 || static_cast<uint8_t>(ch) > 0x7F) return;
  for (; *text != '\0'; text++) {
    if ((static_cast<uint8_t>(*text) & 0x80) != 0) *text = ch;
  }
}

int sys_CopyDigits(char* dst, const char* src, size_t size) { return CopyFiltered(dst, src, size, IsDigit); }

int sys_CopyDialString(char* dst, const char* src, size_t size) {
  return CopyFiltered(dst, src, size, [](char c) { return IsDigit(c) || IsLetter(c) || c == '*'; });
}

void sys_FormatDigitChars(const uint8_t* values, uint8_t len, char mark, char* dst, uint8_t* outLen) {
  for (uint8_t i = 0; i < len; i++) {
    const uint8_t v = values[i];
    char c = v <= 9 ? static_cast<char>('0' + v) : v <= 16 ? static_cast<char>('A' + v - 10) : '?';
    if (mark != 0 && c == mark) c = 'G';
    dst[i] = c;
  }
  dst[len] = '\0';
  *outLen = len;
}

/// Parsers ///

int sys_ParseSigned(uint32_t len, const char* text, int* value) {
  uint32_t i = 0;
  bool negative = false;
  if (len > 0 && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  uint64_t magnitude = 0;
  for (; i < len; i++) {
    if (!IsDigit(text[i])) return 0;
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (magnitude > limit) return 0;
  }
  *value = negative ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
  return 1;
}

int sys_ParseDecimalN(uint32_t n, const char* text, uint32_t* value) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (!IsDigit(text[i])) return 0;
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  *value = v;
  return 1;
}

int sys_ParseHexN(uint32_t n, const char* text, uint32_t* value) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t d = sys_HexDigitValue(text[i]);
    if (d > 15) return 0;
    v = (v << 4) | d;
  }
  *value = v;
  return 1;
}

int sys_ParseOctalN(uint32_t n, const char* text, uint32_t* value) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (text[i] < '0' || text[i] > '7') return 0;
    v = (v << 3) | static_cast<uint64_t>(text[i] - '0');
    if (v > 0xFFFFFFFFull) return 0;
  }
  *value = static_cast<uint32_t>(v);
  return 1;
}

uint8_t sys_HexDigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return static_cast<uint8_t>(ch - '0');
  if (ch >= 'A' && ch <= 'F') return static_cast<uint8_t>(ch - 'A' + 10);
  if (ch >= 'a' && ch <= 'f') return static_cast<uint8_t>(ch - 'a' + 10);
  return 255;
}

int sys_IsHexDigit(char ch) { return sys_HexDigitValue(ch) <= 15 ? 1 : 0; }

/// Formatters ///

void sys_Format2Digits(uint32_t value, char* out) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

void sys_Format4Digits(uint32_t value, char* out) {
  out[0] = static_cast<char>('0' + value / 1000 % 10);
  out[1] = static_cast<char>('0' + value / 100 % 10);
  out[2] = static_cast<char>('0' + value / 10 % 10);
  out[3] = static_cast<char>('0' + value % 10);
}

uint32_t sys_FormatDecimalN(uint32_t value, uint32_t n, char* out) {
  for (uint32_t i = n; i > 0; i--) {
    out[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return value;
}

uint32_t sys_FormatSignedN(int value, uint32_t n, char* out) {
  if (value >= 0 || n == 0) return sys_FormatDecimalN(static_cast<uint32_t>(value), n, out);
  out[0] = '-';
  return sys_FormatDecimalN(0u - static_cast<uint32_t>(value), n - 1, out + 1);
}

uint32_t sys_DecimalDigitCount(uint32_t value) {
  uint32_t digits = 1;
  while (value >= 10) {
    value /= 10;
    digits++;
  }
  return digits;
}

uint32_t sys_DecimalWidth(int value) {
  if (value >= 0) return sys_DecimalDigitCount(static_cast<uint32_t>(value));
  return 1 + sys_DecimalDigitCount(0u - static_cast<uint32_t>(value));
}

char sys_HexDigitUpper(uint32_t v) { return "0123456789ABCDEF"[v & 0xF]; }
char sys_HexDigitLower(uint32_t v) { return v > 15 ? '0' : "0123456789abcdef"[v]; }

void sys_FormatHexByte(uint8_t value, char* out) {
  out[0] = sys_HexDigitUpper(value >> 4);
  out[1] = sys_HexDigitUpper(value);
}

void sys_FormatHexBytes(const uint8_t* data, size_t len, char* out) {
  for (size_t i = 0; i < len; i++) sys_FormatHexByte(data[i], out + 2 * i);
  out[2 * len] = '\0';
}

uint32_t sys_FormatHexN(uint32_t value, uint32_t n, char* out) {
  uint64_t v = value;
  for (uint32_t i = n; i > 0; i--) {
    out[i - 1] = sys_HexDigitUpper(static_cast<uint32_t>(v));
    v >>= 4;
  }
  return static_cast<uint32_t>(v);
}

uint32_t sys_FormatHexNLen(uint32_t value, uint32_t n, char* out) {
  sys_FormatHexN(value, n, out);
  return n;
}

void sys_FormatLetters(uint32_t value, uint32_t n, char* out, uint32_t size) {
  if (n > size) {
    out[size] = '\0';
    return;
  }
  for (uint32_t i = n; i > 0; i--) {
    out[i - 1] = static_cast<char>('A' + value % 26);
    value /= 26;
  }
  out[n] = '\0';
}

uint16_t sys_PercentRounded(uint32_t part, uint32_t whole) {
  // A whole of 0 has no percentage; 0 rather than a division by zero.
  if (whole == 0) return 0;
  return static_cast<uint16_t>(100 * (static_cast<uint64_t>(part) + whole / 200) / whole);
}

/// Formatted text ///

int sys_TextSinkPrintf(TextSink* sink, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(sink->buffer + sink->used, sink->size - sink->used, format, ap);
  va_end(ap);
  if (n <= 0) SYS_FATAL(static_cast<uint32_t>(n), 0);
  sink->used += static_cast<uint32_t>(n);
  if (sink->used >= sink->size) {
    sink->used = sink->mark;
    sink->buffer[sink->mark] = '\0';
    return 0;
  }
  return 1;
}

void sys_FormatTemplate(const char* tmpl, uint32_t nargs, const char* const* args, size_t size, char* dst) {
  if (tmpl == nullptr) log_Error(TEXT_LOG_NULL_TEMPLATE, HAL_HERE(), 0, 0);
  if (nargs > 0 && args == nullptr) {
    log_Error(TEXT_LOG_NULL_ARGS, HAL_HERE(), nargs, 0);
    nargs = 0;
  }
  if (size == 0) log_Error(TEXT_LOG_ZERO_SIZE, HAL_HERE(), 0, 0);
  if (dst == nullptr) log_Error(TEXT_LOG_NULL_DST, HAL_HERE(), 0, 0);
  if (size == 0 || dst == nullptr) return;
  size_t out = 0;
  if (tmpl != nullptr) {
    for (size_t i = 0; tmpl[i] != '\0' && out < size - 1; i++) {
      if (tmpl[i] == '%' && IsDigit(tmpl[i + 1])) {
        const uint32_t d = static_cast<uint32_t>(tmpl[i + 1] - '0');
        i++;
        if (d < nargs && args[d] != nullptr) {
          for (const char* a = args[d]; *a != '\0' && out < size - 1; a++) dst[out++] = *a;
        }
        continue;
      }
      dst[out++] = tmpl[i];
    }
  }
  dst[out] = '\0';
}
