// Strings and number text: the documented examples and edge cases as tables.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "core/text.h"
#include "platform/testkit/testkit.h"

namespace {

// One call and the text it leaves (and its result), compared as strings.
struct Case {
  const char* what;
  std::function<std::string()> run;
  const char* want;
};

std::string Out(const char* buf, size_t n) { return std::string(buf, n); }

TEST(Text, ExamplesAndEdgeCases) {
  const Case cases[] = {
      {"template reorders placeholders",
       [] {
         const char* args[] = {"3", "7"};
         char d[16];
         sys_FormatTemplate("%1 of %0", 2, args, sizeof d, d);
         return std::string(d);
       },
       "7 of 3"},
      {"placeholder beyond nargs is dropped",
       [] {
         const char* args[] = {"a", "b"};
         char d[16];
         sys_FormatTemplate("x%5y", 2, args, sizeof d, d);
         return std::string(d);
       },
       "xy"},
      {"template cut at size - 1",
       [] {
         char d[4];
         sys_FormatTemplate("abcdefghij", 0, nullptr, sizeof d, d);
         return std::string(d);
       },
       "abc"},
      {"only one placeholder digit and a lone percent",
       [] {
         const char* args[] = {"a", "b"};
         char d[16];
         sys_FormatTemplate("%10%x%", 2, args, sizeof d, d);
         return std::string(d);
       },
       "b0%x%"},
      {"ParseSigned smallest integer",
       [] {
         int v = 0;
         const int r = sys_ParseSigned(11, "-2147483648", &v);
         return std::to_string(r) + " " + std::to_string(v);
       },
       "1 -2147483648"},
      {"ParseSigned overflow",
       [] {
         int v = 5;
         return std::to_string(sys_ParseSigned(10, "2147483648", &v));
       },
       "0"},
      {"ParseSigned lone sign",
       [] {
         int v = 5;
         const int r = sys_ParseSigned(1, "+", &v);
         return std::to_string(r) + " " + std::to_string(v);
       },
       "1 0"},
      {"ParseSigned non-digit", [] { int v = 0; return std::to_string(sys_ParseSigned(3, "1x2", &v)); }, "0"},
      {"ParseHexN mixed case",
       [] {
         uint32_t v = 0;
         const int r = sys_ParseHexN(4, "1aF0", &v);
         return std::to_string(r) + " " + std::to_string(v);
       },
       "1 6896"},
      {"ParseHexN bad digit", [] { uint32_t v = 0; return std::to_string(sys_ParseHexN(2, "G1", &v)); }, "0"},
      {"ParseOctalN passing 32 bits", [] { uint32_t v = 0; return std::to_string(sys_ParseOctalN(12, "400000000000", &v)); }, "0"},
      {"ParseOctalN largest",
       [] {
         uint32_t v = 0;
         const int r = sys_ParseOctalN(11, "37777777777", &v);
         return std::to_string(r) + " " + std::to_string(v);
       },
       "1 4294967295"},
      {"ParseDecimalN",
       [] {
         uint32_t v = 0;
         const int r = sys_ParseDecimalN(3, "042", &v);
         return std::to_string(r) + " " + std::to_string(v);
       },
       "1 42"},
      {"FormatSignedN negative",
       [] {
         char o[5];
         sys_FormatSignedN(-42, 5, o);
         return Out(o, 5);
       },
       "-0042"},
      {"FormatDecimalN keeps the low digits",
       [] {
         char o[4];
         const uint32_t r = sys_FormatDecimalN(123456, 4, o);
         return Out(o, 4) + " " + std::to_string(r);
       },
       "3456 12"},
      {"DecimalWidth", [] { return std::to_string(sys_DecimalWidth(0)) + " " + std::to_string(sys_DecimalWidth(-10)) + " " + std::to_string(sys_DecimalWidth(INT_MIN)); }, "1 3 11"},
      {"DecimalDigitCount", [] { return std::to_string(sys_DecimalDigitCount(0)) + " " + std::to_string(sys_DecimalDigitCount(4294967295u)); }, "1 10"},
      {"StrlCpy with size 1",
       [] {
         char d[4] = {'x', 'x', 'x', 'x'};
         const size_t r = sys_StrlCpy(d, "hello", 1);
         return std::to_string(r) + " " + std::to_string(d[0]) + std::string(1, d[1]);
       },
       "5 0x"},
      {"StrlCat without a terminator in size",
       [] {
         char d[4] = {'a', 'b', 'c', 'd'};
         return std::to_string(sys_StrlCat(d, "xy", 4)) + Out(d, 4);
       },
       "6abcd"},
      {"StrlCat cut",
       [] {
         char d[6] = "ab";
         const size_t r = sys_StrlCat(d, "cdefg", sizeof d);
         return std::to_string(r) + d;
       },
       "7abcde"},
      {"StrCopyBounded too long",
       [] {
         char d[4];
         const int r = sys_StrCopyBounded(d, "abcd", sizeof d);
         return std::to_string(r) + d;
       },
       "-1abc"},
      {"StrCopyBounded fits", [] { char d[5]; const int r = sys_StrCopyBounded(d, "abcd", sizeof d); return std::to_string(r) + d; }, "4abcd"},
      {"StrCopyBounded size 0", [] { char d[1] = {'z'}; return std::to_string(sys_StrCopyBounded(d, "a", 0)) + d[0]; }, "-1z"},
      {"FormatLetters",
       [] {
         char o[8];
         sys_FormatLetters(27, 3, o, 8);
         return std::string(o);
       },
       "ABB"},
      {"FormatLetters too long gives only a terminator",
       [] {
         char o[4] = {'x', 'x', 'x', 'x'};
         sys_FormatLetters(1, 5, o, 2);
         return std::to_string(o[2]) + o[0];
       },
       "0x"},
      {"PercentRounded", [] { return std::to_string(sys_PercentRounded(199, 400)) + " " + std::to_string(sys_PercentRounded(2, 3)); }, "50 66"},
      {"PercentRounded of a zero whole", [] { return std::to_string(sys_PercentRounded(5, 0)); }, "0"},
      {"hex digits",
       [] {
         return std::string{sys_HexDigitUpper(0x1B), sys_HexDigitLower(11), sys_HexDigitLower(16),
                            static_cast<char>('0' + sys_IsHexDigit('g'))} +
                std::to_string(sys_HexDigitValue('f')) + " " + std::to_string(sys_HexDigitValue('x'));
       },
       "Bb0015 255"},
      {"FormatHexN and the bits left",
       [] {
         char o[8];
         const uint32_t r = sys_FormatHexN(0xDEADBEEF, 3, o);
         char p[8];
         sys_FormatHexN(0xDEADBEEF, 8, p);
         return Out(o, 3) + " " + std::to_string(r) + " " + Out(p, 8);
       },
       "EEF 912091 DEADBEEF"},
      {"FormatHexBytes",
       [] {
         const uint8_t d[3] = {0x00, 0xA5, 0xFF};
         char o[7];
         sys_FormatHexBytes(d, 3, o);
         return std::string(o);
       },
       "00A5FF"},
      {"Format2Digits and Format4Digits",
       [] {
         char o[6];
         sys_Format2Digits(7, o);
         sys_Format4Digits(2024, o + 2);
         return Out(o, 6);
       },
       "072024"},
      {"CopyDigits",
       [] {
         char d[4];
         const int ok = sys_CopyDigits(d, "123", sizeof d);
         const int full = sys_CopyDigits(d, "1234", sizeof d);
         const int bad = sys_CopyDigits(d, "1a", sizeof d);
         return std::to_string(ok) + std::to_string(full) + std::to_string(bad) +
                std::to_string(sys_CopyDigits(nullptr, "1", 4)) + std::to_string(sys_CopyDigits(d, "1", 0));
       },
       "10000"},
      {"CopyDialString",
       [] {
         char d[8];
         const int ok = sys_CopyDialString(d, "A1*z", sizeof d);
         const std::string copied = d;
         return std::to_string(ok) + copied + std::to_string(sys_CopyDialString(d, "1#", sizeof d));
       },
       "1A1*z0"},
      {"ReplaceNonAscii",
       [] {
         char t[] = "a\xC3\xA9z";
         sys_ReplaceNonAscii(t, '?');
         char u[] = "\xFF";
         sys_ReplaceNonAscii(u, static_cast<char>(0x80));  // replacement above 0x7F: nothing
         return std::string(t) + std::to_string(static_cast<uint8_t>(u[0]));
       },
       "a??z255"},
      {"FormatDigitChars",
       [] {
         const uint8_t v[5] = {0, 9, 10, 16, 17};
         char d[6];
         uint8_t n = 0;
         sys_FormatDigitChars(v, 5, 'A', d, &n);
         return std::string(d) + std::to_string(n);
       },
       "09GG?5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.want) << c.what;
}

class TextSinkTest : public tk::MachineTest {};

TEST_F(TextSinkTest, PieceThatDoesNotFitIsCutBackToTheMark) {
  char buf[8];
  TextSink s{buf, sizeof buf, 0, 0};
  EXPECT_EQ(sys_TextSinkPrintf(&s, "%s", "abc"), 1);
  s.mark = s.used;
  EXPECT_EQ(sys_TextSinkPrintf(&s, "%d", 1234), 1);  // 7 characters and the terminator: fits
  EXPECT_EQ(sys_TextSinkPrintf(&s, "x"), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(s.used, 3u);
  EXPECT_FATAL(sys_TextSinkPrintf(&s, "%s", ""), 0u, 0u);
}

TEST_F(TextSinkTest, TemplateMisuseIsReportedAndWritesInsideOnly) {
  char d[4] = {'x', 'x', 'x', 'x'};
  sys_FormatTemplate(nullptr, 0, nullptr, sizeof d, d);
  EXPECT_EQ(d[0], '\0');
  sys_FormatTemplate("%0", 1, nullptr, sizeof d, d);
  EXPECT_EQ(d[0], '\0');
  sys_FormatTemplate("ab", 0, nullptr, 0, d);
  sys_FormatTemplate("ab", 0, nullptr, 4, nullptr);
  EXPECT_TRUE(tk::Logged(TEXT_LOG_NULL_TEMPLATE));
  EXPECT_TRUE(tk::Logged(TEXT_LOG_NULL_ARGS));
  EXPECT_TRUE(tk::Logged(TEXT_LOG_ZERO_SIZE));
  EXPECT_TRUE(tk::Logged(TEXT_LOG_NULL_DST));
}

}  // namespace
