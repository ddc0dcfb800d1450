// Text wrapping on the colour layout's fonts (font 1: every character 5
// pixels wide, font 2: 10), measured on a top screen, and the screen text
// capture counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmi/low/display_layout.h"
#include "platform/testkit/testkit.h"
#include "ui/framework/text_helpers.h"
#include "ui/framework/screens_test_hooks.h"
#include "tests/ui/ui_taps.h"

namespace {

class TextHelpersTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    ui_TestTapsReset();
    root_ = QwRoot{};
    root_.body = ui_DisplaySetup(240, 180, 1.0f);
    root_.window.root = &root_;
    root_.window.rect.w = 240;
    root_.window.rect.h = 180;
    ui_ScreensTestSetHome(&root_.window);
  }
  void TearDown() override {
    ui_TestTapsReset();
    tk::MachineTest::TearDown();
  }
  QwRoot root_;
};

struct WrapCase {
  const char* name;
  std::string text;
  uint32_t widthChars;  // in font 1 characters
  uint32_t lineCount;
  std::vector<std::string> lines;
  uint8_t complete;
  std::string rest;
};

TEST_F(TextHelpersTest, WrapTable) {
  const uint32_t w = ui_CharWidth(1, 'a');
  ASSERT_GT(w, 0u);
  for (const char c : std::string("abcdefghijxyz -/\\")) ASSERT_EQ(ui_CharWidth(1, static_cast<uint8_t>(c)), w) << c;
  const std::string x40(40, 'x');
  const WrapCase cases[] = {
      {"fits on one line", "abc def", 20, 3, {"abc def"}, 1, ""},
      {"hyphen pair broken after the hyphen", "alpha-beta", 8, 3, {"alpha-", "beta"}, 1, ""},
      {"slash and backslash break after", "ab/cd\\ef", 4, 3, {"ab/", "cd\\", "ef"}, 1, ""},
      {"space ends the line, spaces after skipped", "ab   cd", 2, 3, {"ab", "cd"}, 1, ""},
      {"cut before a space", "aa bbb", 4, 3, {"aa", "bbb"}, 1, ""},
      {"backslash n is a line feed", "one\\ntwo", 20, 3, {"one", "two"}, 1, ""},
      {"line feed and CR LF", "a\nb\r\nc", 20, 3, {"a", "b", "c"}, 1, ""},
      {"empty lines get a space", "\n\nz", 20, 3, {" ", " ", "z"}, 1, ""},
      {"line feeds are spaces once pass 1 gave up", "abcdefgh\nij", 5, 3, {"abcde", "fgh", "ij"}, 1, ""},
      {"long word cut only in pass 3", "aa bbbbbbbbbb", 4, 4, {"aa", "bbbb", "bbbb", "bb"}, 1, ""},
      {"long word that does not fit", "abcdefghij", 4, 2, {"abcd", "efgh"}, 0, "ij"},
      {"lines run out", "ab cd ef", 2, 2, {"ab", "cd"}, 0, "ef"},
      {"at most 35 characters a line", x40, 1000, 2, {std::string(35, 'x'), std::string(5, 'x')}, 1, ""},
      {"no lines", "ab", 10, 0, {}, 0, "ab"},
      {"empty text", "", 10, 2, {}, 1, ""},
  };
  for (const WrapCase& c : cases) {
    UiWrapLine lines[4];
    for (auto& l : lines) memset(l, 'Z', sizeof l);
    uint8_t complete = 9;
    const UiWrapResult r = ui_TextWrap(c.text.c_str(), 1, 1, nullptr, &complete, c.widthChars * w, c.lineCount, lines);
    std::vector<std::string> got;
    for (uint32_t i = 0; i < r.lines; i++) got.emplace_back(lines[i]);
    EXPECT_EQ(got, c.lines) << c.name;
    EXPECT_EQ(complete, c.complete) << c.name;
    EXPECT_EQ(std::string(r.rest), c.rest) << c.name;
    for (uint32_t i = r.lines; i < c.lineCount; i++) EXPECT_STREQ(lines[i], "") << c.name << ": unused line " << i;
  }
}

TEST_F(TextHelpersTest, WrapFontOfTheLastPass) {
  const uint32_t small = ui_CharWidth(1, 'a');
  ASSERT_EQ(ui_CharWidth(2, 'a'), 2 * small);
  UiWrapLine lines[2];
  uint32_t font = 0;
  uint8_t complete = 0;
  // Font 2 holds 3 characters a line, font 1 six: pass 1 gives up, pass 2 fits.
  UiWrapResult r = ui_TextWrap("abcdef", 2, 1, &font, &complete, 6 * small, 1, lines);
  EXPECT_EQ(font, 1u);
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(r.lines, 1u);
  EXPECT_STREQ(lines[0], "abcdef");
  r = ui_TextWrap("abc", 2, 1, &font, &complete, 6 * small, 1, lines);
  EXPECT_EQ(font, 2u) << "pass 1 placed it";
  // Without a font pointer every pass takes font B.
  r = ui_TextWrap("abcdef", 2, 1, nullptr, nullptr, 6 * small, 1, lines);
  EXPECT_STREQ(lines[0], "abcdef");
  // A null text: no lines, complete, font B.
  font = 0;
  r = ui_TextWrap(nullptr, 2, 1, &font, &complete, 100, 2, lines);
  EXPECT_EQ(r.lines, 0u);
  EXPECT_EQ(r.rest, nullptr);
  EXPECT_EQ(font, 1u);
  EXPECT_EQ(complete, 1);
}

TEST_F(TextHelpersTest, CharWidthWithoutTopScreenAndRowMetrics) {
  QwGc gc{};
  gc.window = &root_.window;
  int16_t frame = -1, row = -1;
  ui_ListRowMetrics(&gc, &frame, &row);
  EXPECT_EQ(frame, root_.body->listValue1);
  EXPECT_EQ(row, root_.body->listValue2);
  ui_ListRowMetrics(nullptr, &frame, &row);
  EXPECT_EQ(frame, 0);
  ui_ScreensTestSetHome(nullptr);
  EXPECT_EQ(ui_CharWidth(1, 'a'), 0u);
}

TEST_F(TextHelpersTest, CaptureFullAfterTwentyTexts) {
  ui_TextCaptureStart();
  EXPECT_TRUE(ui_TextCaptureActive());
  for (int i = 0; i < 19; i++) ui_TextCaptureCount();
  EXPECT_FALSE(ui_TextCaptureFull()) << "19 texts";
  ui_TextCaptureCount();
  EXPECT_TRUE(ui_TextCaptureFull()) << "the 20th text";
  ui_TextCaptureStop();
  EXPECT_FALSE(ui_TextCaptureActive());
  EXPECT_TRUE(ui_TextCaptureFull()) << "kept until the next start";
  ui_TextCaptureStart();
  EXPECT_FALSE(ui_TextCaptureFull());
}

}  // namespace
