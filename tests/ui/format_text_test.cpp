// Formatting with a format that comes from the codeplug: only conversions
// whose letter fits the next argument act, everything else is copied as
// written, and the output stays within its buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ui/framework/format_text.h"

namespace {

struct FormatCase {
  const char* name;
  const char* format;
  std::vector<UiFormatArg> args;
  uint32_t size;
  std::string want;
};

TEST(FormatText, OnlyFittingConversionsAct) {
  const FormatCase cases[] = {
      {"text then surplus and %n copied", "%s%s%n", {"Ch"}, 64, "Ch%s%n"},
      {"%n with an argument still copied", "a%nb", {int32_t{5}}, 64, "a%nb"},
      {"%d of a text copied, the text kept for %s", "%d %s", {"x"}, 64, "%d x"},
      {"%s of a number copied", "[%s] %d", {int32_t{7}}, 64, "[%s] 7"},
      {"percent", "100%% %d%%", {int32_t{5}}, 64, "100% 5%"},
      {"percent at the end", "50%", {}, 64, "50%"},
      {"other letters copied", "%p %c %hd %*d %5q", {int32_t{1}, int32_t{2}}, 64, "%p %c %hd %*d %5q"},
      {"three l copied", "%llld", {int64_t{1}}, 64, "%llld"},
      {"flags and widths",
       "%-4s|%5.2s|%+d|%04x|%#X|%-3u|",
       {"ab", "xyz", int32_t{3}, uint32_t{0xAB}, uint32_t{255}, uint32_t{7}},
       64,
       "ab  |   xy|+3|00ab|0XFF|7  |"},
      {"precision of integers", "%.3d %5.3i", {int32_t{-7}, int32_t{42}}, 64, "-007   042"},
      {"long forms", "%ld %lu %llx", {int32_t{-1}, uint32_t{4000000000u}, uint64_t{0x1234567890ULL}}, 64,
       "-1 4000000000 1234567890"},
      {"negative 32-bit under %x and %u", "%x %u", {int32_t{-1}, int32_t{-2}}, 64, "ffffffff 4294967294"},
      {"large unsigned under %d", "%d", {uint64_t{ULLONG_MAX}}, 64, "18446744073709551615"},
      {"# dropped for %d", "%#d", {int32_t{9}}, 64, "9"},
      {"null text", "<%s>", {static_cast<const char*>(nullptr)}, 64, "<>"},
      {"width 500 bounded by the buffer", "%500d", {int32_t{1}}, 16, std::string(15, ' ')},
      {"width 500 of a text bounded", "%500s|", {"a"}, 8, std::string(7, ' ')},
      {"huge width does not wrap", "%99999999999999999999d|", {int32_t{1}}, 8, std::string(7, ' ')},
      {"long result cut", "%s-%s", {"abcdefgh", "ijklmnop"}, 10, "abcdefgh-"},
      {"cut inside a number", "x%d", {int32_t{123456}}, 5, "x123"},
      {"cut inside copied conversion", "ab%n%n%n", {}, 6, "ab%n%"},
      {"size 1", "%d", {int32_t{5}}, 1, ""},
  };
  for (const FormatCase& c : cases) {
    char out[600];
    memset(out, 'Z', sizeof out);
    const uint32_t n = ui_FormatText(out, c.size, c.format, c.args.data(), static_cast<uint32_t>(c.args.size()));
    EXPECT_EQ(std::string(out), c.want) << c.name;
    EXPECT_EQ(n, c.want.size()) << c.name;
    EXPECT_EQ(out[c.size], 'Z') << c.name << ": wrote past the buffer";
  }
}

TEST(FormatText, SizeZeroAndNullWriteNothing) {
  char out[4] = {'Z', 'Z', 'Z', 'Z'};
  EXPECT_EQ(ui_FormatText(out, 0, "%d", {int32_t{1}}), 0u);
  EXPECT_EQ(out[0], 'Z');
  EXPECT_EQ(ui_FormatText(nullptr, 4, "%d", {int32_t{1}}), 0u);
  EXPECT_EQ(ui_FormatText(out, 4, nullptr, {}), 0u);
  EXPECT_EQ(out[0], '\0');
}

// A received frame's source address: decimal, cut to the characters asked
// for and always terminated.
TEST(FormatText, IdentifierIsTheDecimalAddressCut) {
  const struct {
    uint32_t address, max;
    const char* want;
  } rows[] = {{1110, 15, "1110"}, {4294967295u, 15, "4294967295"}, {123456, 4, "1234"}, {7, 0, ""}};
  for (const auto& r : rows) {
    char out[16];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(ui_FormatIdentifier(0, 0, r.address, 0, r.max, out), std::strlen(r.want)) << r.address;
    EXPECT_STREQ(out, r.want);
  }
  EXPECT_EQ(ui_FormatIdentifier(0, 0, 1, 0, 15, nullptr), 0u);
}

}  // namespace
