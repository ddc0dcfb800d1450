// The built-in EXI datatype representations, bit-packed: each an encode and a
// decode that return a status. Decoders check every length against the bits
// left and the data model's limits before copying anything, and refuse values
// outside their type; no decoder trusts a count from the stream.
//
//   Unsigned Integer  7-bit groups, least significant group first, bit 7 of a
//                     group set when another follows; up to 64 bits (at most
//                     10 groups; an 11th group, or a 10th above 1, is EXI_TOO_LONG).
//                     300 = 0b10_0101100 -> AC 02.
//   Integer           sign bit (1 negative), then the magnitude as Unsigned
//                     Integer; a negative value carries magnitude - 1
//                     (-1 -> 1 00000000).
//   n-bit Unsigned    value - min in exi_BitsFor(max - min + 1) bits, for
//                     ranges of at most 4096 values (levConf 0..100: 7 bits;
//                     protocolVersion 1..1: 0 bits).
//   Boolean           one bit. Enumeration: the index in exi_BitsFor(count) bits.
//   Binary            length as Unsigned Integer, then the bytes (at most 512).
//   Decimal           sign bit, integral part as Unsigned Integer, fraction as
//                     Unsigned Integer of its digits reversed (12.05 -> 0 12 50).
//   Float             mantissa as Integer, exponent as Integer; exponent
//                     -(2^14) marks INF and NaN, which are refused on decode.
//   Date-Time         year - 2000 as Integer, month * 32 + day in 9 bits,
//                     (hour * 64 + minute) * 64 + second in 17 bits, presence
//                     bit + fractional seconds (reversed digits, Unsigned
//                     Integer), presence bit + time zone in 11 bits
//                     (tz hours * 64 + tz minutes + 896).
//   String chars      each code point as Unsigned Integer; texts are UTF-8 on
//                     this side, code points above U+10FFFF and surrogates refused.
#pragma once

#include <cstdint>

#include "location/protocol/exi/exi_bits.h"

constexpr uint32_t EXI_MAX_BINARY_BYTES = 512;  // the data model's binary limit
constexpr uint32_t EXI_MAX_STRING_CHARS = 255;  // the data model's string limit
constexpr uint64_t EXI_MAX_NBIT_RANGE = 4096;   // larger ranges use Integer
constexpr int32_t EXI_FLOAT_SPECIAL_EXPONENT = -(1 << 14);
constexpr int64_t EXI_FLOAT_MAX_EXPONENT = (1 << 14) - 1;
constexpr uint32_t EXI_DECIMAL_MAX_DIGITS = 19;  // fraction digits that fit the reversed u64

[[nodiscard]] ExiResult exi_WriteUInt(ExiBitWriter* w, uint64_t value);
[[nodiscard]] ExiResult exi_ReadUInt(ExiBitReader* r, uint64_t* value);

[[nodiscard]] ExiResult exi_WriteInt(ExiBitWriter* w, int64_t value);
[[nodiscard]] ExiResult exi_ReadInt(ExiBitReader* r, int64_t* value);

// Bounded range min..max (max - min + 1 <= 4096, else EXI_BAD_VALUE); a value
// outside it is EXI_BAD_VALUE on either side.
[[nodiscard]] ExiResult exi_WriteNBit(ExiBitWriter* w, int64_t value, int64_t min, int64_t max);
[[nodiscard]] ExiResult exi_ReadNBit(ExiBitReader* r, int64_t min, int64_t max, int64_t* value);

[[nodiscard]] ExiResult exi_WriteBool(ExiBitWriter* w, bool value);
[[nodiscard]] ExiResult exi_ReadBool(ExiBitReader* r, bool* value);

// Enumeration index of count values (index >= count is EXI_BAD_VALUE).
[[nodiscard]] ExiResult exi_WriteEnum(ExiBitWriter* w, uint32_t index, uint32_t count);
[[nodiscard]] ExiResult exi_ReadEnum(ExiBitReader* r, uint32_t count, uint32_t* index);

// out must hold EXI_MAX_BINARY_BYTES.
[[nodiscard]] ExiResult exi_WriteBinary(ExiBitWriter* w, const uint8_t* bytes, uint32_t length);
[[nodiscard]] ExiResult exi_ReadBinary(ExiBitReader* r, uint8_t* out, uint32_t* length);

struct ExiDecimal {
  bool negative;
  uint64_t integral;
  uint64_t fraction_reversed;  // the fraction's digits in reverse order, as a number
};
[[nodiscard]] ExiResult exi_WriteDecimal(ExiBitWriter* w, const ExiDecimal& d);
[[nodiscard]] ExiResult exi_ReadDecimal(ExiBitReader* r, ExiDecimal* d);
// The reversed fraction of fraction digits as written after the point ("05"
// -> 50): digits only, at most EXI_DECIMAL_MAX_DIGITS (else EXI_TOO_LONG).
[[nodiscard]] ExiResult exi_FractionReverse(const char* digits, uint32_t count, uint64_t* reversed);
// The fraction a reversed number stands for: its leading zero count and the
// value of the remaining digits (50 -> 1 zero, 5; 0 -> 0 zeros, 0).
void exi_FractionDigits(uint64_t reversed, uint32_t* leading_zeros, uint64_t* value);

struct ExiFloat {
  int64_t mantissa;
  int64_t exponent;  // base 10
};
[[nodiscard]] ExiResult exi_WriteFloat(ExiBitWriter* w, const ExiFloat& f);
[[nodiscard]] ExiResult exi_ReadFloat(ExiBitReader* r, ExiFloat* f);

struct ExiDateTime {
  int32_t year;
  uint8_t month, day, hour, minute, second;
  bool has_fraction;
  uint64_t fraction_reversed;  // fractional seconds' digits reversed (.050 -> 50)
  bool has_timezone;
  int8_t tz_hours;    // -14..14, with tz_minutes of the same sign
  int8_t tz_minutes;  // -59..59
};
[[nodiscard]] ExiResult exi_WriteDateTime(ExiBitWriter* w, const ExiDateTime& t);
[[nodiscard]] ExiResult exi_ReadDateTime(ExiBitReader* r, ExiDateTime* t);

// The code points of a UTF-8 text, each as Unsigned Integer (no length).
// Invalid UTF-8 is EXI_BAD_VALUE.
[[nodiscard]] ExiResult exi_WriteChars(ExiBitWriter* w, const char* utf8, uint32_t bytes);
// Reads count code points into out as UTF-8 (out_cap bytes; a NUL follows
// when room is left) and gives the byte count. count is checked against the
// bits left (8 per character at least) and against out_cap before any read.
[[nodiscard]] ExiResult exi_ReadChars(ExiBitReader* r, uint64_t count, char* out, uint32_t out_cap, uint32_t* bytes);
// Code points in a UTF-8 text; EXI_BAD_VALUE for invalid UTF-8.
[[nodiscard]] ExiResult exi_Utf8Count(const char* utf8, uint32_t bytes, uint32_t* chars);
