// The EXI datatype representations, each row's bytes worked out by hand from
// the representation's rules (the derivation beside the bytes, bits grouped
// by field), checked in both directions: the encoder writes exactly these
// bytes and the decoder reads them back using every bit but the padding.
#include "location/protocol/exi/exi_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/location/exi_test_bits.h"

namespace {

// Runs write into a fresh 600-byte writer and gives the bytes and bit count.
std::vector<uint8_t> Written(const std::function<ExiResult(ExiBitWriter*)>& write, uint32_t* bits = nullptr) {
  static uint8_t buf[600];
  ExiBitWriter w;
  exi_WriterInit(&w, buf, sizeof(buf));
  EXPECT_EQ(write(&w), EXI_OK);
  if (bits != nullptr) *bits = w.bit;
  return {buf, buf + exi_WriterBytes(&w)};
}

TEST(ExiTypes, UnsignedIntegerTakesSevenBitGroupsLowGroupFirst) {
  const struct {
    uint64_t value;
    const char* bytes;
    // derivation: the 7-bit groups, low first; bit 7 set when another follows
  } rows[] = {
      {0, "00"},                                        // one group 0
      {127, "7F"},                                      // one group 127
      {128, "80 01"},                                   // 0 (+more), 1
      {16383, "FF 7F"},                                 // 0x3FFF: 127 (+more), 127
      {16384, "80 80 01"},                              // 0x4000: 0, 0, 1
      {0xFFFFFFFFull, "FF FF FF FF 0F"},                // four groups of 127, then the top 4 bits
      {~uint64_t{0}, "FF FF FF FF FF FF FF FF FF 01"},  // nine groups of 127, then bit 63
  };
  for (const auto& row : rows) {
    const std::vector<uint8_t> out = Written([&](ExiBitWriter* w) { return exi_WriteUInt(w, row.value); });
    EXPECT_EQ(exi_test::Hex(out), row.bytes) << row.value;
    ExiBitReader r;
    exi_ReaderInit(&r, out.data(), static_cast<uint32_t>(out.size()));
    uint64_t v = 1;
    ASSERT_EQ(exi_ReadUInt(&r, &v), EXI_OK);
    EXPECT_EQ(v, row.value);
    EXPECT_EQ(exi_ReaderBitsLeft(&r), 0u);
  }
}

TEST(ExiTypes, UnsignedIntegerOverSixtyFourBitsIsRefused) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    ExiResult result;
  } rows[] = {
      // ten groups that all say "more": an eleventh group would follow
      {"11 groups", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, EXI_TOO_LONG},
      // the tenth group may carry bit 63 only
      {"bit 64", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, EXI_TOO_LONG},
      // the stream ends inside the number
      {"cut", {0x80, 0x80}, EXI_READ_PAST_END},
  };
  for (const auto& row : rows) {
    ExiBitReader r;
    exi_ReaderInit(&r, row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
    uint64_t v = 0;
    EXPECT_EQ(exi_ReadUInt(&r, &v), row.result) << row.what;
  }
}

TEST(ExiTypes, IntegerIsSignThenMagnitudeWithNegativesLessOne) {
  const struct {
    int64_t value;
    const char* bits;  // sign | Unsigned Integer
  } rows[] = {
      {0, "0 00000000"},
      {-1, "1 00000000"},   // magnitude 1 - 1
      {-64, "1 00111111"},  // 63
      {64, "0 01000000"},
      {INT32_MIN, "1 11111111 11111111 11111111 11111111 00000111"},  // 0x7FFFFFFF: 4 x 127, 7
      // 2^63 - 1: nine groups of 127, the last without "more"
      {INT64_MIN, "1 11111111 11111111 11111111 11111111 11111111 11111111 11111111 11111111 01111111"},
  };
  for (const auto& row : rows) {
    uint32_t bits = 0, want_bits = 0;
    const std::vector<uint8_t> out = Written([&](ExiBitWriter* w) { return exi_WriteInt(w, row.value); }, &bits);
    EXPECT_EQ(exi_test::Hex(out), exi_test::Hex(exi_test::Bits(row.bits, &want_bits))) << row.value;
    EXPECT_EQ(bits, want_bits);
    ExiBitReader r;
    exi_ReaderInit(&r, out.data(), static_cast<uint32_t>(out.size()));
    int64_t v = 1;
    ASSERT_EQ(exi_ReadInt(&r, &v), EXI_OK);
    EXPECT_EQ(v, row.value);
  }
  // A magnitude past the 64-bit signed range is refused, not wrapped.
  const std::vector<uint8_t> big =
      exi_test::Bits("0 11111111 11111111 11111111 11111111 11111111 11111111 11111111 11111111 11111111 00000001");
  ExiBitReader r;
  exi_ReaderInit(&r, big.data(), static_cast<uint32_t>(big.size()));
  int64_t v = 0;
  EXPECT_EQ(exi_ReadInt(&r, &v), EXI_TOO_LONG);
}

TEST(ExiTypes, BoundedRangesTakeNBitsAndEnumerationsTheirIndex) {
  const struct {
    const char* what;
    int64_t value, min, max;
    const char* bits;
  } nbit[] = {
      {"levConf 0", 0, 0, 100, "0000000"},  // 101 values: 7 bits
      {"levConf 100", 100, 0, 100, "1100100"},
      {"intAngle 0", 0, 0, 180, "00000000"},  // 181 values: 8 bits
      {"intAngle 180", 180, 0, 180, "10110100"},
      {"protocolVersion 1", 1, 1, 1, ""},               // one value: nothing written
      {"latitude-like -90", -90, -90, 90, "00000000"},  // value - min
  };
  for (const auto& row : nbit) {
    uint32_t bits = 0, want_bits = 0;
    const std::vector<uint8_t> out =
        Written([&](ExiBitWriter* w) { return exi_WriteNBit(w, row.value, row.min, row.max); }, &bits);
    EXPECT_EQ(exi_test::Hex(out), exi_test::Hex(exi_test::Bits(row.bits, &want_bits))) << row.what;
    EXPECT_EQ(bits, want_bits) << row.what;
    ExiBitReader r;
    exi_ReaderInit(&r, out.data(), static_cast<uint32_t>(out.size()));
    int64_t v = -1;
    ASSERT_EQ(exi_ReadNBit(&r, row.min, row.max, &v), EXI_OK) << row.what;
    EXPECT_EQ(v, row.value);
  }
  uint8_t buf[4];
  ExiBitWriter w;
  exi_WriterInit(&w, buf, sizeof(buf));
  EXPECT_EQ(exi_WriteNBit(&w, 101, 0, 100), EXI_BAD_VALUE);
  EXPECT_EQ(exi_WriteNBit(&w, 0, 0, 4096), EXI_BAD_VALUE);      // 4097 values: not an n-bit range
  const std::vector<uint8_t> over = exi_test::Bits("1100101");  // 101 in levConf's 7 bits
  ExiBitReader r;
  exi_ReaderInit(&r, over.data(), 1);
  int64_t v = 0;
  EXPECT_EQ(exi_ReadNBit(&r, 0, 100, &v), EXI_BAD_VALUE);

  const struct {
    const char* what;
    uint32_t index, count;
    const char* bits;
  } enums[] = {
      {"suaddr-type APCO", 0, 7, "000"},     {"suaddr-type LTD", 6, 7, "110"}, {"request-prio-type NORMAL", 0, 2, "0"},
      {"request-prio-type HIGH", 1, 2, "1"}, {"yesOrNo YES", 0, 2, "0"},       {"yesOrNo NO", 1, 2, "1"},
  };
  for (const auto& row : enums) {
    uint32_t bits = 0, want_bits = 0;
    const std::vector<uint8_t> out =
        Written([&](ExiBitWriter* w) { return exi_WriteEnum(w, row.index, row.count); }, &bits);
    EXPECT_EQ(exi_test::Hex(out), exi_test::Hex(exi_test::Bits(row.bits, &want_bits))) << row.what;
    EXPECT_EQ(bits, want_bits);
    ExiBitReader er;
    exi_ReaderInit(&er, out.data(), static_cast<uint32_t>(out.size()));
    uint32_t index = 99;
    ASSERT_EQ(exi_ReadEnum(&er, row.count, &index), EXI_OK);
    EXPECT_EQ(index, row.index);
  }
  const std::vector<uint8_t> eighth = exi_test::Bits("111");  // index 7 of suaddr-type's 7 values
  ExiBitReader er;
  exi_ReaderInit(&er, eighth.data(), 1);
  uint32_t index = 0;
  EXPECT_EQ(exi_ReadEnum(&er, 7, &index), EXI_BAD_VALUE);
  bool b = false;
  const std::vector<uint8_t> one = exi_test::Bits("1");
  exi_ReaderInit(&er, one.data(), 1);
  ASSERT_EQ(exi_ReadBool(&er, &b), EXI_OK);
  EXPECT_TRUE(b);
}

TEST(ExiTypes, BinaryIsItsLengthThenItsBytesUpTo512) {
  std::vector<uint8_t> full(512);
  for (size_t k = 0; k < full.size(); k++) full[k] = static_cast<uint8_t>(k * 7);
  const struct {
    std::vector<uint8_t> value;
    std::string head;  // the length's Unsigned Integer and the first bytes
  } rows[] = {
      {{}, "00"}, {{0xAB}, "01 AB"}, {full, "80 04 00 07"},  // 512 = 0x200: groups 0 (+more), 4; then 00 07 ...
  };
  for (const auto& row : rows) {
    const std::vector<uint8_t> out = Written(
        [&](ExiBitWriter* w) { return exi_WriteBinary(w, row.value.data(), static_cast<uint32_t>(row.value.size())); });
    EXPECT_EQ(exi_test::Hex(out).substr(0, row.head.size()), row.head);
    ExiBitReader r;
    exi_ReaderInit(&r, out.data(), static_cast<uint32_t>(out.size()));
    uint8_t back[EXI_MAX_BINARY_BYTES];
    uint32_t n = 9999;
    ASSERT_EQ(exi_ReadBinary(&r, back, &n), EXI_OK);
    EXPECT_EQ(std::vector<uint8_t>(back, back + n), row.value);
    EXPECT_EQ(exi_ReaderBitsLeft(&r), 0u);
  }
  std::vector<uint8_t> too_long(513);
  uint8_t buf[600];
  ExiBitWriter w;
  exi_WriterInit(&w, buf, sizeof(buf));
  EXPECT_EQ(exi_WriteBinary(&w, too_long.data(), 513), EXI_TOO_LONG);
  EXPECT_EQ(w.bit, 0u);
  // A claimed length over the limit, or over the bytes left, is refused before
  // any byte is copied.
  uint8_t back[EXI_MAX_BINARY_BYTES];
  uint32_t n = 0;
  const std::vector<uint8_t> claims513 = {0x81, 0x04, 0x00};
  ExiBitReader r;
  exi_ReaderInit(&r, claims513.data(), 3);
  EXPECT_EQ(exi_ReadBinary(&r, back, &n), EXI_TOO_LONG);
  const std::vector<uint8_t> claims5 = {0x05, 0x11, 0x22};
  exi_ReaderInit(&r, claims5.data(), 3);
  EXPECT_EQ(exi_ReadBinary(&r, back, &n), EXI_READ_PAST_END);
  EXPECT_EQ(r.error_bit, 8u);
  EXPECT_EQ(n, 0u);
}

TEST(ExiTypes, DecimalIsSignIntegralAndTheFractionsDigitsReversed) {
  const struct {
    const char* text;
    bool negative;
    uint64_t integral;
    const char* fraction;  // the digits after the point
    const char* bits;      // sign | integral | reversed fraction
  } rows[] = {
      {"-0.5", true, 0, "5", "1 00000000 00000101"},
      {"0.0", false, 0, "0", "0 00000000 00000000"},
      {"12.05", false, 12, "05", "0 00001100 00110010"},  // "05" reversed is 50
      {"90.00000000", false, 90, "00000000", "0 01011010 00000000"},
      // 179 = 51 (+more), 1; 99999999: groups 127, 65, 87 (+more each), 47
      {"-179.99999999", true, 179, "99999999", "1 10110011 00000001 11111111 11000001 11010111 00101111"},
  };
  for (const auto& row : rows) {
    ExiDecimal d{row.negative, row.integral, 0};
    ASSERT_EQ(exi_FractionReverse(row.fraction, static_cast<uint32_t>(std::string(row.fraction).size()),
                                  &d.fraction_reversed),
              EXI_OK);
    uint32_t bits = 0, want_bits = 0;
    const std::vector<uint8_t> out = Written([&](ExiBitWriter* w) { return exi_WriteDecimal(w, d); }, &bits);
    EXPECT_EQ(exi_test::Hex(out), exi_test::Hex(exi_test::Bits(row.bits, &want_bits))) << row.text;
    EXPECT_EQ(bits, want_bits);
    ExiBitReader r;
    exi_ReaderInit(&r, out.data(), static_cast<uint32_t>(out.size()));
    ExiDecimal back{};
    ASSERT_EQ(exi_ReadDecimal(&r, &back), EXI_OK);
    EXPECT_EQ(back.negative, row.negative);
    EXPECT_EQ(back.integral, row.integral);
    EXPECT_EQ(back.fraction_reversed, d.fraction_reversed);
  }
  // The text side: the leading zeros of the fraction come back from the
  // reversed number (12.05: one zero, then 5); trailing zeros are not carried.
  const struct {
    uint64_t reversed;
    uint32_t zeros;
    uint64_t value;
  } fractions[] = {{50, 1, 5}, {5, 0, 5}, {0, 0, 0}, {99999999, 0, 99999999}, {1200, 2, 21}};
  for (const auto& f : fractions) {
    uint32_t zeros = 9;
    uint64_t value = 9;
    exi_FractionDigits(f.reversed, &zeros, &value);
    EXPECT_EQ(zeros, f.zeros) << f.reversed;
    EXPECT_EQ(value, f.value) << f.reversed;
  }
  uint64_t rev = 0;
  EXPECT_EQ(exi_FractionReverse("12345678901234567890", 20, &rev), EXI_TOO_LONG);
  EXPECT_EQ(exi_FractionReverse("1x", 2, &rev), EXI_BAD_VALUE);
}

TEST(ExiTypes, FloatIsMantissaAndExponentAndRefusesInfinityAndNaN) {
  const struct {
    int64_t mantissa, exponent;
    const char* bits;  // Integer mantissa | Integer exponent
  } rows[] = {
      {0, 0, "0 00000000 0 00000000"},
      {123, -2, "0 01111011 1 00000001"},  // 1.23; -2 carries magnitude 1
      {-1, 5, "1 00000000 0 00000101"},
      {1, 16383, "0 00000001 0 11111111 01111111"},  // the largest exponent
  };
  for (const auto& row : rows) {
    uint32_t bits = 0, want_bits = 0;
    const std::vector<uint8_t> out = Written(
        [&](ExiBitWriter* w) {
          return exi_WriteFloat(w, {row.mantissa, row.exponent});
        },
        &bits);
    EXPECT_EQ(exi_test::Hex(out), exi_test::Hex(exi_test::Bits(row.bits, &want_bits)))
        << row.mantissa << "E" << row.exponent;
    EXPECT_EQ(bits, want_bits);
    ExiBitReader r;
    exi_ReaderInit(&r, out.data(), static_cast<uint32_t>(out.size()));
    ExiFloat f{};
    ASSERT_EQ(exi_ReadFloat(&r, &f), EXI_OK);
    EXPECT_EQ(f.mantissa, row.mantissa);
    EXPECT_EQ(f.exponent, row.exponent);
  }
  // Exponent -(2^14) marks INF (mantissa 1), -INF (-1) and NaN (others):
  // -16384 carries magnitude 16383 = 127 (+more), 127.
  for (const char* bits :
       {"0 00000001 1 11111111 01111111", "1 00000000 1 11111111 01111111", "0 00000000 1 11111111 01111111"}) {
    const std::vector<uint8_t> in = exi_test::Bits(bits);
    ExiBitReader r;
    exi_ReaderInit(&r, in.data(), static_cast<uint32_t>(in.size()));
    ExiFloat f{};
    EXPECT_EQ(exi_ReadFloat(&r, &f), EXI_BAD_VALUE) << bits;
  }
  uint8_t buf[8];
  ExiBitWriter w;
  exi_WriterInit(&w, buf, sizeof(buf));
  EXPECT_EQ(exi_WriteFloat(&w, {1, EXI_FLOAT_SPECIAL_EXPONENT}), EXI_BAD_VALUE);
}

TEST(ExiTypes, DateTimeFields) {
  const struct {
    const char* text;
    ExiDateTime t;
    const char* bits;  // year | month*32+day (9) | (h*64+m)*64+s (17) | fraction? | zone?
  } rows[] = {
      {"2000-01-01T00:00:00",
       {2000, 1, 1, 0, 0, 0, false, 0, false, 0, 0},
       "0 00000000 | 000100001 | 00000000000000000 | 0 | 0"},  // 1*32+1 = 33
      {"1999-12-31T23:59:59",
       {1999, 12, 31, 23, 59, 59, false, 0, false, 0, 0},
       // year -1: magnitude 0; 12*32+31 = 415; (23*64+59)*64+59 = 98043
       "1 00000000 | 110011111 | 10111111011111011 | 0 | 0"},
      {"2000-01-01T00:00:00.050",
       {2000, 1, 1, 0, 0, 0, true, 50, false, 0, 0},
       "0 00000000 | 000100001 | 00000000000000000 | 1 00110010 | 0"},  // "050" reversed is 50
      {"2000-01-01T00:00:00-05:30",
       {2000, 1, 1, 0, 0, 0, false, 0, true, -5, -30},
       "0 00000000 | 000100001 | 00000000000000000 | 0 | 1 01000100010"},  // -5*64-30+896 = 546
      {"2000-01-01T00:00:00+14:00",
       {2000, 1, 1, 0, 0, 0, false, 0, true, 14, 0},
       "0 00000000 | 000100001 | 00000000000000000 | 0 | 1 11100000000"},  // 14*64+896 = 1792
  };
  for (const auto& row : rows) {
    uint32_t bits = 0, want_bits = 0;
    const std::vector<uint8_t> out = Written([&](ExiBitWriter* w) { return exi_WriteDateTime(w, row.t); }, &bits);
    EXPECT_EQ(exi_test::Hex(out), exi_test::Hex(exi_test::Bits(row.bits, &want_bits))) << row.text;
    EXPECT_EQ(bits, want_bits) << row.text;
    ExiBitReader r;
    exi_ReaderInit(&r, out.data(), static_cast<uint32_t>(out.size()));
    ExiDateTime t{};
    ASSERT_EQ(exi_ReadDateTime(&r, &t), EXI_OK) << row.text;
    EXPECT_EQ(t.year, row.t.year);
    EXPECT_EQ(t.month, row.t.month);
    EXPECT_EQ(t.day, row.t.day);
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, row.t.hour * 3600 + row.t.minute * 60 + row.t.second);
    EXPECT_EQ(t.has_fraction, row.t.has_fraction);
    EXPECT_EQ(t.fraction_reversed, row.t.fraction_reversed);
    EXPECT_EQ(t.has_timezone, row.t.has_timezone);
    EXPECT_EQ(t.tz_hours, row.t.tz_hours) << row.text;
    EXPECT_EQ(t.tz_minutes, row.t.tz_minutes) << row.text;
  }
  // Month 13, or a zone beyond 14 hours, is not a date-time.
  for (const char* bits : {"0 00000000 | 110100001 | 00000000000000000 | 0 | 0",
                           "0 00000000 | 000100001 | 00000000000000000 | 0 | 1 11100000001"}) {
    const std::vector<uint8_t> in = exi_test::Bits(bits);
    ExiBitReader r;
    exi_ReaderInit(&r, in.data(), static_cast<uint32_t>(in.size()));
    ExiDateTime t{};
    EXPECT_EQ(exi_ReadDateTime(&r, &t), EXI_BAD_VALUE) << bits;
  }
}

TEST(ExiTypes, CharactersAreCodePointsAndRefuseWhatUtf8CannotHold) {
  // "aé€😀": 61 | E9 = 105 (+more), 1 | 20AC = 44 (+more), 65 | 1F600 = 0 (+more), 108 (+more), 7
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::vector<uint8_t> out =
      Written([&](ExiBitWriter* w) { return exi_WriteChars(w, text.data(), static_cast<uint32_t>(text.size())); });
  EXPECT_EQ(exi_test::Hex(out), "61 E9 01 AC 41 80 EC 07");
  ExiBitReader r;
  exi_ReaderInit(&r, out.data(), static_cast<uint32_t>(out.size()));
  char back[32];
  uint32_t bytes = 0;
  ASSERT_EQ(exi_ReadChars(&r, 4, back, sizeof(back), &bytes), EXI_OK);
  EXPECT_EQ(std::string(back, bytes), text);

  const struct {
    const char* what;
    std::vector<uint8_t> in;
    uint64_t count;
    ExiResult result;
  } refused[] = {
      {"above U+10FFFF", {0x80, 0x80, 0x44}, 1, EXI_BAD_VALUE},  // 0x110000: 0, 0, 68
      {"a surrogate", {0x80, 0xB0, 0x03}, 1, EXI_BAD_VALUE},     // 0xD800: 0, 48, 3
      {"more characters than bits", {0x61, 0x62}, 3, EXI_READ_PAST_END},
      {"more than the buffer", {0x61, 0x62, 0x63}, 40, EXI_TOO_LONG},
  };
  for (const auto& row : refused) {
    exi_ReaderInit(&r, row.in.data(), static_cast<uint32_t>(row.in.size()));
    EXPECT_EQ(exi_ReadChars(&r, row.count, back, sizeof(back), &bytes), row.result) << row.what;
  }
  uint8_t buf[8];
  ExiBitWriter w;
  exi_WriterInit(&w, buf, sizeof(buf));
  EXPECT_EQ(exi_WriteChars(&w, "\xC3", 1), EXI_BAD_VALUE);          // cut sequence
  EXPECT_EQ(exi_WriteChars(&w, "\xED\xA0\x80", 3), EXI_BAD_VALUE);  // an encoded surrogate
}

}  // namespace
