// Clipped drawing: every primitive drawn on seeded random multi-rectangle
// clip regions equals the same primitive drawn unclipped and masked by the
// region, with no pixel written twice; and the fixed cases of each
// primitive.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/ui/ui_fixture.h"
#include "ui/fonts/fonts.h"

namespace {

class DrawTest : public PoolTest {
 protected:
  void TearDown() override {
    CurrentCanvas() = nullptr;
    PoolTest::TearDown();
  }
  // A GC drawing into canvas c (made the current one) with the given clip
  // list and origin.
  static QwGc Gc(Canvas* c, QwRegionNode* clip, int32_t ox, int32_t oy, const QwDrawOps* ops) {
    CurrentCanvas() = c;
    QwGc gc{};
    gc.ops = ops;
    gc.originX = ox;
    gc.originY = oy;
    gc.clipHead = clip;
    for (const QwRegionNode* n = clip; n != nullptr; n = n->next) {
      gc.clipCount++;
      Qw_RectUnion(&gc.clipBounds, &n->rect);
    }
    gc.colour = &QW_BACKGROUND_COLOUR;
    return gc;
  }
};

// A font of random glyphs 'a' and 'b' whose ink stays in the text box (the
// box the text layer tests), so an unclipped draw of a glyph is safe.
struct RandomFont {
  std::array<uint8_t, 2 * 3 * 12> bits{};
  std::array<QwGlyph, 2> glyphs{};
  QwFont font{};
  explicit RandomFont(std::mt19937& rng) {
    int8_t tallest = 1;
    for (int g = 0; g < 2; g++) {
      const auto w = static_cast<int8_t>(1 + rng() % 20);
      const auto h = static_cast<int8_t>(1 + rng() % 12);
      const int stride = (w + 7) / 8;
      glyphs[g] = {static_cast<uint16_t>('a' + g), 0, 0, w, h, static_cast<int8_t>(w + 1),
                   static_cast<uint32_t>(g * 3 * 12)};
      for (int r = 0; r < h; r++) {
        for (int j = 0; j < stride; j++) {
          const int used = w - 8 * j >= 8 ? 8 : w - 8 * j;  // padding bits stay zero
          bits[g * 36 + r * stride + j] = static_cast<uint8_t>(rng() & QW_RIGHT_MASKS[used]);
        }
      }
      tallest = h > tallest ? h : tallest;
    }
    font = {tallest, 0, bits.data(), 2, glyphs.data()};
  }
};

TEST_F(DrawTest, RandomShapesOnRandomRegionsMatchTheMaskedUnclippedDraw) {
  std::mt19937 rng(1104);
  auto in = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  const QwDrawOps ops = Canvas::Ops();
  QwRegionNode whole = {{Canvas::kLeft, Canvas::kTop, Canvas::kWidth, Canvas::kHeight}, nullptr};
  Canvas clipped;
  Canvas plain;
  for (int round = 0; round < 700; round++) {
    SCOPED_TRACE(round);
    QwRegion region = {Qw_RegionNodeAlloc(), 1};
    region.head->rect = {0, 0, 128, 64};
    for (int cuts = in(1, 6); cuts > 0; cuts--) {
      const QwRect cut = {static_cast<int16_t>(in(-10, 120)), static_cast<int16_t>(in(-10, 60)),
                          static_cast<int16_t>(in(1, 50)), static_cast<int16_t>(in(1, 30))};
      ASSERT_TRUE(IQw_RectExcludeFromRegionList(&cut, &region));
    }
    std::vector<uint8_t> mask(Canvas::kWidth * Canvas::kHeight, 0);
    for (const QwRegionNode* n = region.head; n != nullptr; n = n->next) {
      for (int32_t y = n->rect.y; y < n->rect.y + n->rect.h; y++) {
        for (int32_t x = n->rect.x; x < n->rect.x + n->rect.w; x++) {
          ASSERT_EQ(mask[static_cast<size_t>((y - Canvas::kTop) * Canvas::kWidth + (x - Canvas::kLeft))]++, 0);
        }
      }
    }
    const int32_t ox = in(-5, 20);
    const int32_t oy = in(-5, 10);
    RandomFont random(rng);
    // Shape 5 draws random bitmaps (a font of two random glyphs), shape 6
    // text in the display's fonts.
    const int shape = round % 7;
    const QwFont* fonts[] = {&kUiLcdFonts[0], &kUiLcdFonts[2], &kUiLcdFonts[4], &kUiLcdFonts[5]};
    const QwFont* font = shape == 5 ? &random.font : fonts[in(0, 3)];
    std::string text = shape == 5 ? "abbaab" : "";
    for (int n = shape == 5 ? 0 : in(0, 8); n > 0; n--) text += static_cast<char>(in(0x20, 0x7E));
    const int a = in(-20, 140), b = in(-20, 70), c = in(-20, 140), d = in(-20, 70);
    const int rx = in(0, 20), ry = in(0, 12);
    auto draw = [&](const QwGc& gc) {
      switch (shape) {
        case 0: Qw_GcFillRect(&gc, a, b, c / 2, d / 2); break;
        case 1: Qw_GcDrawRect(&gc, a, b, c / 2, d / 2); break;
        case 2: Qw_GcDrawLine(&gc, a, b, c, d); break;
        case 3: Qw_GcDrawLine(&gc, a, b, round % 12 == 3 ? a : c, round % 12 == 3 ? d : b); break;  // straight
        case 4: Qw_GcFillEllipse(&gc, a, b, rx, ry); break;
        default: Qw_GcDrawText(&gc, a, b, text.c_str()); break;
      }
    };
    clipped.Clear();
    plain.Clear();
    QwGc gc = Gc(&clipped, region.head, ox, oy, &ops);
    gc.font = font;
    draw(gc);
    QwGc ref = Gc(&plain, &whole, ox, oy, &ops);
    ref.font = font;
    draw(ref);
    CurrentCanvas() = nullptr;
    for (int32_t y = Canvas::kTop; y < Canvas::kTop + Canvas::kHeight; y++) {
      for (int32_t x = Canvas::kLeft; x < Canvas::kLeft + Canvas::kWidth; x++) {
        const bool inside = mask[static_cast<size_t>((y - Canvas::kTop) * Canvas::kWidth + (x - Canvas::kLeft))] != 0;
        const int want = plain.At(x, y) != 0 && inside ? 1 : 0;
        ASSERT_EQ(clipped.At(x, y), want) << "shape " << shape << " at " << x << "," << y
                                          << (clipped.At(x, y) > 1 ? ": written twice" : "");
      }
    }
    ASSERT_EQ(clipped.Outside(), 0);
    Qw_RegionFree(region.head);
  }
}

TEST_F(DrawTest, FixedCases) {
  const QwDrawOps ops = Canvas::Ops();
  QwRegionNode right = {{64, 0, 64, 64}, nullptr};
  QwRegionNode left = {{0, 0, 64, 64}, &right};
  Canvas canvas;
  const QwGc gc = Gc(&canvas, &left, 0, 0, &ops);
  // Both ends of a line left of the bounds: nothing.
  Qw_GcDrawLine(&gc, -10, 5, -3, 40);
  EXPECT_TRUE(canvas.Pixels().empty());
  // A circle of radius 0 is its centre.
  Qw_GcFillCircle(&gc, 70, 9, 0);
  EXPECT_EQ(canvas.Pixels(), (PixelSet{{70, 9}}));
  // An ellipse reaches cx +- rx on its middle row and cy +- ry in its column.
  canvas.Clear();
  Qw_GcFillEllipse(&gc, 60, 30, 9, 5);
  const PixelSet e = canvas.Pixels();
  EXPECT_TRUE(e.count({51, 30}) && e.count({69, 30}) && e.count({60, 25}) && e.count({60, 35}));
  EXPECT_FALSE(e.count({50, 30}) || e.count({60, 24}) || e.count({60, 36}));
  EXPECT_EQ(canvas.MaxWrites(), 1);
  // An outline with one edge outside the region draws the three others.
  QwRegionNode part = {{0, 0, 20, 20}, nullptr};
  canvas.Clear();
  const QwGc cut = Gc(&canvas, &part, 0, 0, &ops);
  Qw_GcDrawRect(&cut, 5, 5, 20, 10);  // right column 24 outside
  PixelSet want;
  for (int x = 5; x < 20; x++) {
    want.insert({x, 5});
    want.insert({x, 14});
  }
  for (int y = 5; y < 15; y++) want.insert({5, y});
  EXPECT_EQ(canvas.Pixels(), want);
  // Text: no font is a fault; the empty text is 0 wide.
  Qw_GcDrawText(&gc, 0, 10, "x");
  EXPECT_EQ(tk::LogCount(QW_LOG_NO_FONT), 1u);
  EXPECT_EQ(Qw_FontTextWidth(nullptr, &kUiLcdFonts[0], ""), 0);
  EXPECT_EQ(Qw_FontTextWidth(nullptr, &kUiLcdFonts[0], "abc"), 18);
  EXPECT_EQ(Qw_FontTextWidth(nullptr, &kUiLcdFonts[2], "abc"), 21);  // bold: advance 7
  // The mask tables.
  const uint8_t leftMasks[8] = {0x00, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  const uint8_t rightMasks[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
  for (int i = 0; i < 8; i++) EXPECT_EQ(QW_LEFT_MASKS[i], leftMasks[i]) << i;
  for (int i = 0; i < 9; i++) EXPECT_EQ(QW_RIGHT_MASKS[i], rightMasks[i]) << i;
}

// Every 8-bit code has a glyph in every font, padding bits are zero, and the
// text glyphs stay in the text box (so the text layer may draw them
// unclipped once the box is inside a clip rectangle).
TEST_F(DrawTest, FontsCoverEveryCodeInsideTheirBox) {
  std::vector<const QwFont*> fonts;
  for (const QwFont& f : kUiTftFonts) fonts.push_back(&f);
  for (const QwFont& f : kUiLcdFonts) fonts.push_back(&f);
  for (const QwFont* f : fonts) {
    for (uint32_t code = 0; code < 256; code++) {
      const QwGlyph* g = Qw_FontGlyph(nullptr, f, code);
      ASSERT_NE(g, nullptr);
      EXPECT_GE(g->xOffset, 0);
      EXPECT_LE(g->xOffset + g->width, g->advance);
      EXPECT_LE(g->yOffset + g->height, f->ascent);
      EXPECT_GE(g->yOffset, -f->descent);
      const int stride = (g->width + 7) / 8;
      const int spare = stride * 8 - g->width;
      for (int r = 0; r < g->height && spare != 0; r++) {
        EXPECT_EQ(f->bits[g->bits + static_cast<uint32_t>(r * stride + stride - 1)] & ((1 << spare) - 1), 0);
      }
    }
  }
  EXPECT_EQ(Qw_FontGlyph(nullptr, &kUiLcdFonts[0], 0x01)->code, UI_FONT_BOX);
}

// The text fonts hold a glyph of their own for every character the screens'
// formats write, the position pages' degree sign (176) included; a missing
// one drew the box.
TEST_F(DrawTest, TextFontsHoldTheDegreeSign) {
  const QwFont* fonts[] = {&kUiLcdFonts[0], &kUiLcdFonts[2], &kUiTftFonts[0], &kUiTftFonts[4]};
  for (const QwFont* f : fonts) {
    for (const uint8_t code : {uint8_t{0x22}, uint8_t{0x27}, uint8_t{0xB0}}) {
      const QwGlyph* g = Qw_FontGlyph(nullptr, f, code);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->code, code) << "code 0x" << std::hex << int{code} << " draws the box";
    }
  }
}

// Every glyph code the status bar and the dialogs draw from an icon font is
// a picture of its own, not the fallback that draws the text character
// (the character's 5 x 7 rows one row down, two columns in), on both
// displays.
TEST_F(DrawTest, IconFontsDrawAPictureForEveryCodeTheScreensUse) {
  // Status icon font: signal strength, the slots' glyphs and test pictures,
  // the call activity frames, battery, bars and the soft-key arrows.
  const std::string status = std::string("12345678bcekmlnqvABCDEFGHIJKLMNPQRSTUVWXY()!") + "\x6F\x70" +
                             "\x90\x91\x92\x93\x94\x95\x96\x98\x99\x9A\x9B\x9C";
  // Dialog icon font: the icon kinds' glyphs (kinds 0..11, the wait pages).
  const std::string dialog = "abcdefghmnopq";
  struct Case {
    const QwFont* icons;
    const std::string* codes;
  };
  const Case cases[] = {{&kUiLcdFonts[5], &status}, {&kUiLcdFonts[6], &dialog}, {&kUiTftFonts[9], &status},
                        {&kUiTftFonts[10], &dialog}, {&kUiTftFonts[11], &dialog}};
  for (const Case& c : cases) {
    const int scale = c.icons->ascent / 8;
    for (const char ch : *c.codes) {
      const auto code = static_cast<uint8_t>(ch);
      const QwGlyph* g = Qw_FontGlyph(nullptr, c.icons, code);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->code, code) << "code 0x" << std::hex << int{code} << " has no glyph";
      if (code < 0x20 || code > 0x7E) continue;
      // The fallback's rows from the 1x text glyph, scaled like the icon.
      const QwGlyph* t = Qw_FontGlyph(nullptr, &kUiLcdFonts[0], code);
      ASSERT_NE(t, nullptr);
      bool differs = false;
      const int stride = (g->width + 7) / 8;
      for (int y = 0; y < g->height; y++) {
        for (int x = 0; x < g->width; x++) {
          const bool ink = (c.icons->bits[g->bits + static_cast<uint32_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1;
          const int ty = y / scale - 1;
          const int tx = x / scale - 1;
          const bool letter = ty >= 0 && ty < 7 && tx >= 0 && tx < 5 &&
                              ((kUiLcdFonts[0].bits[t->bits + static_cast<uint32_t>(ty)] >> (7 - tx)) & 1) != 0;
          if (ink != letter) differs = true;
        }
      }
      EXPECT_TRUE(differs) << "code '" << ch << "' is drawn as its letter";
    }
  }
}

}  // namespace
