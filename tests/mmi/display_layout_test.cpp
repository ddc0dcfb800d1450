// Display layouts: the record choice, font ids and aliases, the colour slots
// of both sets, the text colour rules, glyph lookup and text metrics, on the
// stand-in fonts (known metrics: font n is 4 + n wide, advances 5 + n).
#include <gtest/gtest.h>

#include <vector>

#include "mmi/engine/engine_standins.h"
#include "mmi/low/display_layout.h"
#include "platform/testkit/testkit.h"

namespace {

class DisplayLayoutTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    mmi_EngineStandinsTestReset();
    tft_ = ui_DisplaySetup(240, 180, 1.0f);
    lcd_ = ui_DisplaySetup(128, 60, 1.0f);
    tftRoot_ = {nullptr, tft_, -1, -1, 180};
    lcdRoot_ = {nullptr, lcd_, -1, -1, 60};
    tk::ClearLogs();
  }
  void TearDown() override {
    mmi_EngineStandinsTestReset();
    tk::MachineTest::TearDown();
  }
  static void Answer(const char* name, uint32_t v) { mmi_EngineFake()->answers[name] = v; }

  const LayoutBody* tft_;
  const LayoutBody* lcd_;
  UiWindow tftRoot_;
  UiWindow lcdRoot_;
};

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
  // Metrics of the stand-in fonts: font n has 6 + 2n above, 1 + n / 4 below.
  EXPECT_EQ(ui_FontHeight(&tftRoot_, 4), 14u);
  EXPECT_EQ(ui_FontDescent(&tftRoot_, 4), 2u);
  EXPECT_EQ(ui_FontLineHeight(&tftRoot_, 4), 16);
  EXPECT_EQ(ui_LayoutFont(nullptr, 1), nullptr);
  EXPECT_EQ(tk::LogCount(UI_LOG_NO_BODY), 1u);
  // A graphics context keeps the font it is set to.
  UiGc gc = {&lcdRoot_, nullptr, 0};
  ui_GcSetFont(&gc, 16);
  EXPECT_EQ(gc.font, &kUiLcdFonts[1]);
}

TEST_F(DisplayLayoutTest, LayoutFieldsAndBorders) {
  UiWindow child = {&tftRoot_, nullptr, -1, -1, 40};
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
  // Border: own width, else twice borderHalf; the border setting, else 1.
  EXPECT_EQ(ui_WindowBorder(&child), 2);
  EXPECT_EQ(ui_WindowHasBorder(&child), 1);
  child.border = 5;
  child.hasBorder = 0;
  EXPECT_EQ(ui_WindowBorder(&child), 5);
  EXPECT_EQ(ui_WindowHasBorder(&child), 0);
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
    Answer("ui_DisplayType", type);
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
      {true, 3, 0, 0x123456, 0x123456, false}, {true, 4, 1, 0x00FF00, 0x00FF00, false},
      {true, 3, 0, UI_COLOUR_NONE, 0x000000, true}, {true, 4, 1, UI_COLOUR_NONE, 0xFFFFFF, true},
      {true, 2, 0, 0x123456, 0x000000, false}, {true, 2, 1, 0, 0xFFFFFF, false},
      {true, 5, 1, 0, 0xFF0000, false},        {true, 5, 0, 0, 0x000000, false},
      {true, 1, 0, 0, 0xFFFFFF, false},        {true, 6, 1, 0, 0x000000, false},
      {false, 1, 0, 0, 0xFFFFFF, false},       {false, 1, 1, 0, 0x000000, false},
      {false, 3, 0, 0x123456, 0x000000, false}, {false, 3, 1, 0, 0xFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colour << " " << c.type << " " << c.inverted << " " << c.given);
    Answer("ui_DisplayIsColour", c.colour);
    Answer("ui_DisplayType", c.type);
    tk::ClearLogs();
    UiGc gc = {&tftRoot_, nullptr, 7};
    ui_GcSetTextColour(&gc, c.inverted, c.given);
    EXPECT_EQ(gc.textColour, c.want);
    EXPECT_EQ(tk::LogCount(UI_LOG_TEXT_COLOUR), c.logged ? 1u : 0u);
  }
}

TEST_F(DisplayLayoutTest, GlyphLookup) {
  const UiFont* two = ui_LayoutFont(tft_, 2);   // carries U+25A1
  const UiFont* one = ui_LayoutFont(tft_, 1);   // does not
  const UiFont* raw = ui_LayoutFont(tft_, 10);  // raw codes, carries U+25A1
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, 'A')->code, 'A');
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, '~')->code, '~');
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, ' ')->code, ' ');
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, 0x7F)->code, 0x25A1);
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, one, 0x7F)->code, ' ') << "no U+25A1: the first glyph";
  // A UTF-8 sequence decodes to its code point (U+00E9, absent: U+25A1);
  // U+25A1 itself, as UTF-8 E2 96 A1, is found.
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, 0xC3A9)->code, 0x25A1);
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, two, 0xE296A1)->code, 0x25A1);
  // The raw-code font takes each byte of a multi-byte text as its own code.
  const UiGc gc = {&tftRoot_, nullptr, 0};
  EXPECT_EQ(Qw_FontTextWidth(&gc, raw, "\xC3\xA9"), 2u * 15u);
  EXPECT_EQ(Qw_FontTextWidth(&gc, two, "\xC3\xA9"), 7u);
  // A table of more than 32767 glyphs is logged and searched within 32767.
  std::vector<UiGlyph> big(32768);
  for (uint32_t i = 0; i < big.size(); i++) big[i] = {static_cast<uint16_t>(i + 1), 0, 1, 1, 0};
  const UiFont huge = {1, 1, static_cast<uint32_t>(big.size()), big.data(), ui_FontGlyphLookup};
  EXPECT_EQ(ui_FontGlyphLookup(&tftRoot_, &huge, 100)->code, 100);
  EXPECT_EQ(tk::LogCount(UI_LOG_GLYPH_COUNT), 1u);
}

TEST_F(DisplayLayoutTest, TextMetrics) {
  // Font 2 of the TFT record: width 6, advance 7; 'j' bearing -1; 'f' bearing 1, width 8.
  EXPECT_EQ(ui_TextWidth(&tftRoot_, 2, "abc"), 21u);
  EXPECT_EQ(ui_TextExtent(&tftRoot_, 2, ""), 0);
  EXPECT_EQ(ui_TextExtent(&tftRoot_, 2, "ab"), 14 + 0 + 6 - 7);
  EXPECT_EQ(ui_TextExtent(&tftRoot_, 2, "aj"), 14 - 1 + 6 - 7);
  EXPECT_EQ(ui_TextExtent(&tftRoot_, 2, "af"), 14 + 1 + 8 - 7);
  UiGc gc = {&tftRoot_, nullptr, 0};
  EXPECT_EQ(ui_CharWidth(&gc, 3, 'x'), 7u);
  // Largest font for "abcd": extent with font n is 4 (5 + n) - 1.
  EXPECT_EQ(ui_LargestFontForText(&tftRoot_, 4 * 10 - 1, 8, 1, "abcd"), 5u);
  EXPECT_EQ(ui_LargestFontForText(&tftRoot_, 4 * 10 - 2, 8, 1, "abcd"), 4u);
  EXPECT_EQ(ui_LargestFontForText(&tftRoot_, 10, 8, 1, "abcd"), 1u);
  // Lines: room = height - border (2) - gap (4, two lines only); line height
  // of font n is 7 + 2n + n / 4.
  UiWindow w = {&tftRoot_, nullptr, -1, -1, 0};
  w.height = static_cast<int16_t>(2 + 4 + 2 * ui_FontLineHeight(&tftRoot_, 4));
  EXPECT_EQ(ui_LargestFontForLines(&w, 0), 4u);
  w.height = 20;
  EXPECT_EQ(ui_LargestFontForLines(&w, 0), 1u);
  EXPECT_EQ(ui_LargestFontForLines(&w, 7), 5u);
  EXPECT_EQ(ui_LargestFontForLine(&w, 0), 5u);
  w.height = static_cast<int16_t>(2 + ui_FontLineHeight(&tftRoot_, 3));
  EXPECT_EQ(ui_LargestFontForLine(&w, 0), 3u);
}

}  // namespace
