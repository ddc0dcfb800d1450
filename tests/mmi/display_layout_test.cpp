// Display layouts: the record choice, font ids and aliases, the colour slots
// of both sets, the text colour rules, glyph lookup and text metrics, on the
// display's fonts (text 1x: 5 wide, advance 6, ascent 7, descent 1; 2x and
// 3x scale every metric; the colour layout's fonts 1, 2..4 and 5..8 are 1x,
// 2x and 3x).
#include <gtest/gtest.h>

#include <vector>

#include "mmi/low/display_layout.h"
#include "platform/testkit/testkit.h"
#include "ui/display/frame_buffer.h"
#include "ui/display/frame_buffer_test_hooks.h"

namespace {

class DisplayLayoutTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    ui_DisplayBootReset();
    tft_ = ui_DisplaySetup(240, 180, 1.0f);
    lcd_ = ui_DisplaySetup(128, 60, 1.0f);
    Root(&tft_root_, tft_, 180);
    Root(&lcd_root_, lcd_, 60);
    tk::ClearLogs();
  }
  void TearDown() override {
    ui_DisplayBootReset();
    tk::MachineTest::TearDown();
  }
  // A root record holding the layout body, its root window as tall as given.
  static void Root(QwRoot* root, const LayoutBody* body, int16_t height) {
    *root = QwRoot{};
    root->body = body;
    root->window.root = root;
    root->window.rect.h = height;
  }

  const LayoutBody* tft_;
  const LayoutBody* lcd_;
  QwRoot tft_root_;
  QwRoot lcd_root_;
  QwWindow& tftRoot_ = tft_root_.window;
  QwWindow& lcdRoot_ = lcd_root_.window;
};

uint32_t Rgb(const QwColour* c) { return static_cast<uint32_t>(c->red) << 16 | c->green << 8 | c->blue; }

TEST_F(DisplayLayoutTest, RecordChoice) {
  EXPECT_EQ(tft_, &kDisplayLayouts[0].body);
  EXPECT_EQ(lcd_, &kDisplayLayouts[1].body);
  EXPECT_EQ(ui_DisplaySetup(240, 180, 2.0f), &kDisplayLayouts[1].body);
  EXPECT_EQ(ui_DisplaySetup(240, 179, 1.0f), &kDisplayLayouts[1].body);
  EXPECT_STREQ(kDisplayLayouts[0].name, "HX8347");
  EXPECT_STREQ(kDisplayLayouts[1].name, "UC1701x");
}

TEST_F(DisplayLayoutTest, FontIds) {
  // Expected font slot (1..12) of each id 0..21 on each record.
  const uint32_t tft[22] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 10, 2, 3, 4, 2, 9, 2, 1};
  const uint32_t lcd[22] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 10, 2, 2, 2, 1, 7, 2, 1};
  for (uint32_t id = 0; id < 22; id++) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ui_LayoutFont(tft_, id), tft_->fonts[tft[id] - 1]);
    EXPECT_EQ(ui_LayoutFont(lcd_, id), lcd_->fonts[lcd[id] - 1]);
  }
  EXPECT_EQ(ui_LayoutFont(tft_, 16), &kUiTftFonts[2]);
  EXPECT_EQ(ui_LayoutFont(lcd_, 16), &kUiLcdFonts[1]);
  // Ids back from fonts: the first slot holding it; a foreign font is 99.
  EXPECT_EQ(ui_LayoutFontId(&kUiLcdFonts[4], lcd_), 7u);
  EXPECT_EQ(ui_LayoutFontId(&kUiLcdFonts[4], tft_), UI_FONT_NONE);
  // One alias step; 20 is dialogFontB; others 99.
  const std::pair<uint32_t, uint32_t> aliases[] = {{5, 5}, {17, 4}, {19, 9}, {20, 2}, {0, 99}, {21, 99}};
  for (const auto& [id, want] : aliases) EXPECT_EQ(ui_LayoutFontAlias(&tftRoot_, id), want) << id;
  EXPECT_EQ(ui_LayoutFontAlias(&lcdRoot_, 19), 7u);
  EXPECT_EQ(ui_PositionFontToBase(8), 3u);
  EXPECT_EQ(ui_BaseFontToPosition(2), 7u);
  // Metrics: font 4 of the colour layout is the 2x text font.
  EXPECT_EQ(ui_FontHeight(&tftRoot_, 4), 14u);
  EXPECT_EQ(ui_FontDescent(&tftRoot_, 4), 2u);
  EXPECT_EQ(ui_FontLineHeight(&tftRoot_, 4), 16);
  EXPECT_EQ(ui_LayoutFont(nullptr, 1), nullptr);
  EXPECT_EQ(tk::LogCount(UI_LOG_NO_BODY), 1u);
  // A graphics context keeps the font it is set to.
  QwGc gc{};
  gc.window = &lcdRoot_;
  ui_GcSetFont(&gc, 16);
  EXPECT_EQ(gc.font, &kUiLcdFonts[1]);
}

TEST_F(DisplayLayoutTest, LayoutFieldsAndBorders) {
  QwWindow child{};
  child.root = &tft_root_;
  child.rect.h = 40;
  EXPECT_EQ(ui_LayoutLabelIndent(&child), 6);
  EXPECT_EQ(ui_LayoutDialogRows(&child), 3);
  EXPECT_EQ(ui_LayoutTwoLineGap(&child), 4);
  EXPECT_EQ(ui_LayoutEntryValue1(&lcdRoot_), 6);
  EXPECT_EQ(ui_LayoutItemValue2(&lcdRoot_), 3u);
  EXPECT_EQ(ui_LayoutDialogFontA(&lcdRoot_), 2u);
  const PositionBlock* p = ui_LayoutPositionFormats(&lcdRoot_);
  EXPECT_EQ(p->formats[4].font1, 3u);
  EXPECT_EQ(p->formats[5].flag, 1);
  EXPECT_EQ(p->labels[1], 421u);
  EXPECT_EQ(p->values[0], 6u);
  EXPECT_EQ(ui_LayoutPositionFormats(&child)->labels[3], 225u);
  // Border: every window has one, twice the layout's borderHalf.
  EXPECT_EQ(ui_WindowBorder(&child), 2);
  EXPECT_EQ(ui_WindowHasBorder(&child), 1);
  EXPECT_EQ(ui_WindowBorder(&lcdRoot_), 2 * ui_LayoutBorderHalf(&lcdRoot_));
}

TEST_F(DisplayLayoutTest, ColourSlots) {
  const uint32_t first[36] = {
      0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x0000FF, 0xFFFFFF, 0x808080,
      0xFFFFFF, 0x808080, 0xFFFFFF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000,
      0xFFFFFF, 0x000000, 0xFFFFFF, 0xFF0000, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x0000FF,
      0xFFFFFF, 0xFFA500, 0x0000FF, 0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00, 0xFFA500, 0x0000FF};
  const uint32_t second[36] = {
      0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0x0000FF, 0xFFFFFF, 0xD3D3D3,
      0x000000, 0x808080, 0xFFFFFF, 0x00FF00, 0xFF0000, 0x808080, 0xFFFFFF, 0x000000, 0xFFFFFF,
      0x000000, 0xFFFFFF, 0x000000, 0xFF0000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0x0000FF,
      0xFFFFFF, 0xFF4500, 0x0000FF, 0x000000, 0xFF0000, 0x0000FF, 0x00FF00, 0xFFA500, 0x0000FF};
  for (uint32_t type : {3u, 1u, 4u}) {
    ui_DisplayModeSetTemporary(type);
    for (uint32_t id = 0; id < 36; id++) EXPECT_EQ(ui_ColourGet(id), type == 3 ? first[id] : second[id]) << type << " " << id;
  }
  EXPECT_EQ(tk::LogCount(UI_LOG_COLOUR_ID), 0u);
  EXPECT_EQ(ui_ColourGet(40), 0x000000u);
  EXPECT_EQ(tk::LogCount(UI_LOG_COLOUR_ID), 1u);
  const uint32_t table[15] = {0xFF4500, 0xFFA500, 0xA9A9A9, 0xD3D3D3, 0x808080, 0x8B0000, 0xFF0000, 0x006400,
                              0x90EE90, 0x00FF00, 0x00008B, 0xADD8E6, 0x0000FF, 0x000000, 0xFFFFFF};
  for (uint32_t i = 0; i < 15; i++) EXPECT_EQ(ui_ColourTable(i), table[i]);
}

TEST_F(DisplayLayoutTest, TextColourRules) {
  struct Case {
    bool colour;
    uint32_t type, inverted, given, want;
    bool logged;
  };
  const Case cases[] = {
      {true, 3, 0, 0x0000FF, 0x0000FF, false}, {true, 4, 1, 0x00FF00, 0x00FF00, false},
      {true, 3, 0, 0x123456, 0xFFFFFF, false},  // outside the palette: the background (white)
      {true, 3, 0, UI_COLOUR_NONE, 0x000000, true}, {true, 4, 1, UI_COLOUR_NONE, 0xFFFFFF, true},
      {true, 2, 0, 0x123456, 0x000000, false}, {true, 2, 1, 0, 0xFFFFFF, false},
      {true, 5, 1, 0, 0xFF0000, false},        {true, 5, 0, 0, 0x000000, false},
      {true, 1, 0, 0, 0xFFFFFF, false},        {true, 6, 1, 0, 0x000000, false},
      {false, 1, 0, 0, 0xFFFFFF, false},       {false, 1, 1, 0, 0x000000, false},
      {false, 3, 0, 0x123456, 0x000000, false}, {false, 3, 1, 0, 0xFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colour << " " << c.type << " " << c.inverted << " " << c.given);
    ui_DisplayTestSetType(c.colour ? UI_DISPLAY_COLOUR : 1);
    ui_DisplayModeSetTemporary(c.type);
    tk::ClearLogs();
    QwGc gc{};
    gc.window = &tftRoot_;
    ui_GcSetTextColour(&gc, c.inverted, c.given);
    EXPECT_EQ(Rgb(gc.colour), c.want);
    EXPECT_EQ(tk::LogCount(UI_LOG_TEXT_COLOUR), c.logged ? 1u : 0u);
  }
}

TEST_F(DisplayLayoutTest, GlyphLookup) {
  const QwFont* two = ui_LayoutFont(tft_, 2);   // 2x text
  const QwFont* raw = ui_LayoutFont(tft_, 10);  // raw codes (icons)
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, 'A')->code, 'A');
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, '~')->code, '~');
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, ' ')->code, ' ');
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, 0x7F)->code, 0x25A1);
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, raw, 0x90)->code, 0x90);
  // A font without U+25A1 gives its first glyph for a code it lacks.
  static const uint8_t kBits[1] = {};
  static const QwGlyph kTwo[2] = {{' ', 0, 0, 1, 1, 2, 0}, {'A', 0, 0, 1, 1, 2, 0}};
  const QwFont noBox = {1, 0, kBits, 2, kTwo};
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, &noBox, 0x7F)->code, ' ') << "no U+25A1: the first glyph";
  // A UTF-8 sequence decodes to its code point (U+00E9, absent: U+25A1);
  // U+25A1 itself, as UTF-8 E2 96 A1, is found.
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, 0xC3A9)->code, 0x25A1);
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, 0xE296A1)->code, 0x25A1);
  // The raw-code font takes each byte of a multi-byte text as its own code
  // (two boxes of the 2x icon font, 18 each); the text font one character.
  EXPECT_EQ(Qw_FontTextWidth(&tftRoot_, raw, "\xC3\xA9"), 2 * 18);
  EXPECT_EQ(Qw_FontTextWidth(&tftRoot_, two, "\xC3\xA9"), 12);
  // A table of more than 32767 glyphs is logged and searched within 32767.
  std::vector<QwGlyph> big(32768);
  for (uint32_t i = 0; i < big.size(); i++) big[i] = {static_cast<uint16_t>(i + 1), 0, 0, 1, 1, 1, 0};
  const QwFont huge = {1, 1, kBits, static_cast<uint32_t>(big.size()), big.data()};
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, &huge, 100)->code, 100);
  EXPECT_EQ(tk::LogCount(UI_LOG_GLYPH_COUNT), 1u);
}

TEST_F(DisplayLayoutTest, TextMetrics) {
  // Font 2 of the colour layout: width 10, advance 12.
  EXPECT_EQ(ui_TextWidth(&tftRoot_, 2, "abc"), 36u);
  EXPECT_EQ(ui_TextExtent(&tftRoot_, 2, ""), 0);
  EXPECT_EQ(ui_TextExtent(&tftRoot_, 2, "ab"), 24 + 0 + 10 - 12);
  QwGc gc{};
  gc.window = &tftRoot_;
  EXPECT_EQ(ui_CharWidth(&gc, 3, 'x'), 10u);
  EXPECT_EQ(ui_CharWidth(&gc, 1, 'x'), 5u);
  // Largest font for "abcd": extent 23 (1x, font 1), 46 (2x, fonts 2..4),
  // 69 (3x, fonts 5..8).
  EXPECT_EQ(ui_LargestFontForText(&tftRoot_, 69, 8, 1, "abcd"), 8u);
  EXPECT_EQ(ui_LargestFontForText(&tftRoot_, 68, 8, 1, "abcd"), 4u);
  EXPECT_EQ(ui_LargestFontForText(&tftRoot_, 10, 8, 1, "abcd"), 1u);
  // Lines: room = height - border (2) - gap (4, two lines only); line
  // heights 16 (fonts 2..4) and 24 (font 5).
  QwWindow w{};
  w.root = &tft_root_;
  w.rect.h = static_cast<int16_t>(2 + 4 + 2 * ui_FontLineHeight(&tftRoot_, 4));
  EXPECT_EQ(ui_LargestFontForLines(&w, 0), 4u);
  w.rect.h = 20;
  EXPECT_EQ(ui_LargestFontForLines(&w, 0), 1u);
  EXPECT_EQ(ui_LargestFontForLines(&w, 7), 5u);
  EXPECT_EQ(ui_LargestFontForLine(&w, 0), 4u);
  w.rect.h = static_cast<int16_t>(2 + ui_FontLineHeight(&tftRoot_, 5));
  EXPECT_EQ(ui_LargestFontForLine(&w, 0), 5u);
}

}  // namespace
