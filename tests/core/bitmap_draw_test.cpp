// One-bit drawing: masks, runs within and across bytes, the 8-pixel pattern
// straddling two bytes, clearing with the background colour and the null
// context and bitmap codes.
#include <gtest/gtest.h>

#include <vector>

#include "core/bitmap_draw.h"
#include "platform/testkit/testkit.h"

namespace {

constexpr QwColour kBlack = {0, 0, 0};

struct Canvas {
  std::vector<uint8_t> bits;
  QwBitmap bm;
  QwBitmapGc gc;
  Canvas(uint8_t fill, const QwColour* colour) : bits(4 * 3, fill), bm{32, 4, nullptr}, gc{&bm, colour} {
    bm.bits = bits.data();
  }
};

TEST(BitmapDraw, MaskTables) {
  for (uint32_t b = 0; b < 8; b++) {
    EXPECT_EQ(Qw_SetMask(b), 0x80 >> b);
    EXPECT_EQ(Qw_ClearMask(b), static_cast<uint8_t>(~(0x80 >> b)));
    EXPECT_EQ(Qw_RunStartMask(b), 0xFF >> b);
    EXPECT_EQ(Qw_RunEndMask(b), static_cast<uint8_t>(0xFF << (7 - b)));
  }
}

struct DrawCase {
  const char* what;
  void (*draw)(const QwBitmapGc*);
  std::vector<uint8_t> set;  // the 12 bytes after drawing on a clear canvas
};

TEST(BitmapDraw, SetsExactlyThePixelsAndTheBackgroundClearsThem) {
  const DrawCase cases[] = {
      {"pixel (9, 1) is bit 6 of byte 5", [](const QwBitmapGc* g) { Qw_DrawPixel(g, 9, 1); },
       {0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0}},
      {"run 2..5 inside one byte", [](const QwBitmapGc* g) { Qw_DrawHLine(g, 2, 0, 5); },
       {0x3C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"run 6..9 over two bytes", [](const QwBitmapGc* g) { Qw_DrawHLine(g, 6, 0, 9); },
       {0x03, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"long run 3..28", [](const QwBitmapGc* g) { Qw_DrawHLine(g, 3, 2, 28); },
       {0, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0xFF, 0xFF, 0xF8}},
      {"pattern at x = 5", [](const QwBitmapGc* g) { Qw_DrawPattern8(g, 5, 0, 0xFF); },
       {0x07, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"pattern draws only its 1 bits", [](const QwBitmapGc* g) { Qw_DrawPattern8(g, 8, 1, 0xA5); },
       {0, 0, 0, 0, 0, 0xA5, 0, 0, 0, 0, 0, 0}},
      {"column 15 rows 0..2", [](const QwBitmapGc* g) { Qw_DrawVLine(g, 15, 0, 2); },
       {0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0}},
      {"rect 4 wide at x = 6", [](const QwBitmapGc* g) { Qw_FillRect(g, 6, 1, 4, 2); },
       {0, 0, 0, 0, 0x03, 0xC0, 0, 0, 0x03, 0xC0, 0, 0}},
      {"rect 20 wide at x = 1", [](const QwBitmapGc* g) { Qw_FillRect(g, 1, 0, 20, 1); },
       {0x7F, 0xFF, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const DrawCase& c : cases) {
    Canvas on(0x00, &kBlack);
    c.draw(&on.gc);
    EXPECT_EQ(on.bits, c.set) << c.what;
    Canvas off(0xFF, &QW_BACKGROUND_COLOUR);
    c.draw(&off.gc);
    for (size_t i = 0; i < c.set.size(); i++) {
      EXPECT_EQ(off.bits[i], static_cast<uint8_t>(~c.set[i])) << c.what << " byte " << i;
    }
  }
}

// The log sink belongs to a machine.
class BitmapDrawLog : public tk::MachineTest {};

TEST_F(BitmapDrawLog, NullContextAndBitmapLogTheirCodes) {
  QwBitmapGc no_bitmap{nullptr, &kBlack};
  struct NullCase {
    void (*draw)(const QwBitmapGc*);
    uint32_t gc_code, bitmap_code;
  };
  const NullCase cases[] = {
      {[](const QwBitmapGc* g) { Qw_DrawPixel(g, 0, 0); }, 68, 188},
      {[](const QwBitmapGc* g) { Qw_DrawPattern8(g, 0, 0, 0xFF); }, 92, 232},
      {[](const QwBitmapGc* g) { Qw_DrawHLine(g, 0, 0, 5); }, 115, 307},
      {[](const QwBitmapGc* g) { Qw_DrawVLine(g, 0, 0, 5); }, 138, 404},
      {[](const QwBitmapGc* g) { Qw_FillRect(g, 0, 0, 5, 5); }, 163, 466},
  };
  for (const NullCase& c : cases) {
    tk::ClearLogs();
    c.draw(nullptr);
    EXPECT_TRUE(tk::Logged(c.gc_code));
    EXPECT_FALSE(tk::Logged(c.bitmap_code));
    tk::ClearLogs();
    c.draw(&no_bitmap);
    EXPECT_TRUE(tk::Logged(c.bitmap_code));
  }
}

}  // namespace
