// Display frame buffers on the booted radio's engine task: the addressing of
// both buffer kinds in both flips, the colours, whole pages, the on and off
// rules, the display modes and their persistent variable, the display timer,
// and a window tree drawn through the LCD driver onto the glass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/display.h"
#include "mmi/engine/display_link.h"
#include "mmi/ui_tasks.h"
#include "platform/board/lcd_model.h"
#include "platform/testkit/display_glass.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/ui/ui_fixture.h"

namespace {

const QwColour* Black() { return ui_Palette(1); }

class FrameBufferTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    Qw_Init();
  }
  void TearDown() override {
    mmi_EngineMessageTap(nullptr);
    BootedTest::TearDown();
  }
  // Display off (whatever the boot did), then on with this geometry and flip.
  static void Fresh(uint32_t type, uint32_t width, uint32_t height, uint32_t pages, uint32_t flip) {
    RunOnTask(TASK_UIMMI_ENGINE, [=] {
      ui_DisplayOff();
      ui_DisplayTestGeometry(type, width, height, pages);
      ui_DisplayFlipSet(flip);
      ui_DisplayOn();
    });
  }
  static QwGc Gc(const QwDrawOps* ops, const QwColour* colour) {
    QwGc gc{};
    gc.ops = ops;
    gc.colour = colour;
    return gc;
  }
};

TEST_F(FrameBufferTest, PixelAddressing) {
  struct Case {
    const char* name;
    uint32_t type, width, height, pages, flip;
    int32_t x, y;
    int64_t byte;  // negative: from the end (-1 the last byte)
    uint8_t value;
  };
  const Case cases[] = {
      {"colour (0, 0), flip 1: high nibble of the first byte", 2, 240, 180, 23, 1, 0, 0, 0, 0x10},
      {"colour (1, 0), flip 1: low nibble", 2, 240, 180, 23, 1, 1, 0, 0, 0x01},
      {"colour (0, 0), flip 0: low nibble of the last byte", 2, 240, 180, 23, 0, 0, 0, -1, 0x01},
      {"colour (0, 1), flip 1: next row", 2, 240, 180, 23, 1, 0, 1, 120, 0x10},
      {"mono (5, 9), flip 0: bit 1 of byte 128 + 5", 1, 128, 60, 8, 0, 5, 9, 133, 0x02},
      {"mono (0, 0), flip 1: row offset 4, last byte bit 3", 1, 128, 60, 8, 1, 0, 0, -1, 0x08},
      {"mono (5, 9), flip 1: page 1 from the end, bit 2", 1, 128, 60, 8, 1, 5, 9, -134, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.type, c.width, c.height, c.pages, c.flip);
    RunOnTask(TASK_UIMMI_ENGINE, [&] {
      QwDrawOps ops{};
      ui_DrawOpsFill(&ops);
      const QwGc gc = Gc(&ops, Black());
      ops.pixel(&gc, c.x, c.y);
    });
    const FrameBufferView v = ui_FrameBufferTestView();
    ASSERT_NE(v.buffer, nullptr);
    const uint32_t at = c.byte >= 0 ? static_cast<uint32_t>(c.byte) : v.size - static_cast<uint32_t>(-c.byte);
    for (uint32_t i = 0; i < v.size; i++) ASSERT_EQ(v.buffer[i], i == at ? c.value : 0) << "byte " << i;
    EXPECT_EQ(ui_FrameBufferTestPixel(static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y)), 1u);
  }
}

TEST_F(FrameBufferTest, ColoursPagesAndTheFrameEdge) {
  // Colour display: a colour outside the palette is index 0.
  Fresh(2, 240, 180, 23, 1);
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    QwDrawOps ops{};
    ui_DrawOpsFill(&ops);
    QwGc gc = Gc(&ops, ui_Palette(14));
    ops.fill(&gc, 0, 0, 3, 1);
    static const QwColour kOther = {1, 2, 3};
    gc.colour = &kOther;
    ops.pixel(&gc, 1, 0);
  });
  EXPECT_EQ(FrameRows()[0].substr(0, 4), "e0e0");
  // Monochrome, both flips: a fill over a whole page writes its bytes; the
  // background colour clears.
  for (uint32_t flip : {0u, 1u}) {
    SCOPED_TRACE(flip);
    Fresh(1, 128, 60, 8, flip);
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      QwDrawOps ops{};
      ui_DrawOpsFill(&ops);
      QwGc gc = Gc(&ops, Black());
      ops.fill(&gc, 0, 4, 128, 16);
      gc.colour = &QW_BACKGROUND_COLOUR;
      ops.vline(&gc, 3, 0, 59);
    });
    const std::vector<std::string> rows = FrameRows();
    for (uint32_t y = 0; y < 60; y++) {
      const std::string want = y >= 4 && y < 20 ? "###.#" : ".....";
      ASSERT_EQ(rows[y].substr(0, 5), want) << y;
    }
    // Rows 60..63 of the buffer lie outside the frame and stay white.
    const FrameBufferView v = ui_FrameBufferTestView();
    uint32_t black = 0;
    for (uint32_t i = 0; i < v.size; i++) black += static_cast<uint32_t>(__builtin_popcount(v.buffer[i]));
    EXPECT_EQ(black, 16u * 127u);
  }
}

// A glyph whose ink passes its advance and its descent, at the right edge
// and the last row: the text layer draws it unclipped (its box lies in the
// clip rectangle), so the frame's operations must drop what lies outside.
TEST_F(FrameBufferTest, InkOutsideTheFrameIsNotWritten) {
  static const uint8_t kBits[2 * 8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static const QwGlyph kGlyph[1] = {{'A', 0, -6, 16, 8, 3, 0}};  // box 3 x 3, ink 16 x 8
  static const QwFont kWide = {2, 1, kBits, 1, kGlyph};
  for (uint32_t type : {1u, 2u}) {
    SCOPED_TRACE(type);
    const uint32_t width = type == 2 ? 240 : 128;
    const uint32_t height = type == 2 ? 180 : 60;
    Fresh(type, width, height, (height + 7) / 8, 1);
    RunOnTask(TASK_UIMMI_ENGINE, [=] {
      static QwDisplayDriver driver;
      static QwRoot root;
      driver = {};
      ui_DrawOpsFill(&driver.ops);
      driver.updateArea = [](QwRoot*, const QwRect*) {};
      Qw_RootInit(static_cast<int16_t>(width), static_cast<int16_t>(height), &driver, &root);
      QwGc gc = Gc(&driver.ops, Black());
      gc.window = &root.window;
      gc.clipHead = root.window.clip.head;
      gc.clipCount = root.window.clip.count;
      gc.clipBounds = root.window.clipBounds;
      gc.font = &kWide;
      Qw_GcDrawText(&gc, static_cast<int32_t>(width) - 3, static_cast<int32_t>(height) - 3, "A");
      Qw_RootDestroy(&root);
    });
    // Inside: columns width-3 .. width-1 of rows height-5 .. height-1, and
    // nothing else anywhere in the buffer.
    for (uint32_t y = 0; y < height; y++) {
      for (uint32_t x = 0; x < width; x++) {
        const bool ink = x >= width - 3 && y >= height - 5;
        ASSERT_EQ(ui_FrameBufferTestPixel(x, y), ink ? 1u : 0u) << x << "," << y;
      }
    }
    const FrameBufferView v = ui_FrameBufferTestView();
    uint32_t set = 0;
    for (uint32_t i = 0; i < v.size; i++) {
      set += type == 2 ? ((v.buffer[i] >> 4) != 0) + ((v.buffer[i] & 0x0F) != 0)
                       : static_cast<uint32_t>(__builtin_popcount(v.buffer[i]));
    }
    EXPECT_EQ(set, 15u);
    // The heap checks the buffer's guard when it frees it.
    RunOnTask(TASK_UIMMI_ENGINE, [] { ui_DisplayOff(); });
    EXPECT_EQ(ui_FrameBufferTestView().buffer, nullptr);
  }
}

TEST_F(FrameBufferTest, OnOffAndModes) {
  Fresh(1, 128, 60, 8, 0);
  const uint8_t* first = ui_FrameBufferTestView().buffer;
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_DisplayOn(); });
  EXPECT_EQ(ui_FrameBufferTestView().buffer, first) << "on twice: one buffer";
  // No display: the default geometry, the type kept at none.
  Fresh(0, 0, 0, 0, 0);
  FrameBufferView v = ui_FrameBufferTestView();
  EXPECT_EQ(v.type, 0u);
  EXPECT_EQ(v.width, 96u);
  EXPECT_EQ(v.height, 60u);
  EXPECT_EQ(v.size, 8u * 96u);
  EXPECT_FALSE(ui_DisplayPresent());
  // Modes: 0 is the display's default; 3..5 on monochrome are logged and taken.
  struct Case {
    uint32_t type, mode, want;
    bool logged;
  };
  const Case cases[] = {{2, 0, 4, false}, {1, 0, 1, false}, {1, 3, 3, true}, {2, 5, 5, false}, {1, 2, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.mode);
    Fresh(c.type, c.type == 2 ? 240 : 128, c.type == 2 ? 180 : 60, 8, 0);
    tk::ClearLogs();
    RunOnTask(TASK_UIMMI_ENGINE, [&] { ui_DisplayModeSet(c.mode); });
    EXPECT_EQ(ui_DisplayModeGet(), c.want);
    EXPECT_EQ(tk::LogCount(UI_LOG_MODE_COLOUR), c.logged ? 1u : 0u);
  }
  // Temporary and restored; the forced mode 3 on the colour display only.
  Fresh(2, 240, 180, 23, 0);
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    ui_DisplayModeSet(5);
    ui_DisplayModeSetTemporary(2);
  });
  EXPECT_EQ(ui_DisplayModeGet(), 2u);
  EXPECT_FALSE(ui_DisplayModeIs34());
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_DisplayForceMode3(true); });
  EXPECT_EQ(ui_DisplayModeGet(), 3u);
  EXPECT_EQ(ui_DisplayType(), 3u);
  EXPECT_TRUE(ui_DisplayModeIs34());
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    ui_DisplayForceMode3(false);
    ui_DisplayModeRestore();
  });
  EXPECT_EQ(ui_DisplayModeGet(), 5u);
  Fresh(1, 128, 60, 8, 0);
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    ui_DisplayModeSet(1);
    ui_DisplayForceMode3(true);
  });
  EXPECT_EQ(ui_DisplayModeGet(), 1u) << "no forced mode on monochrome";
}

TEST_F(FrameBufferTest, SettingsVariableAndTimer) {
  Fresh(2, 240, 180, 23, 0);
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    ui_DisplayModeSet(4);
    ui_DisplayFlipToggle();
  });
  ASSERT_EQ(tk::RunFor(100), KERN_RUN_DEADLINE);
  uint8_t b[8] = {};
  ASSERT_TRUE(nv_Read(UI_DISPLAY_NV, b, sizeof b));
  const std::vector<uint8_t> golden = {0, 0, 0, 1, 0, 0, 0, 4};
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), golden);
  // A load brings both back.
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    ui_DisplayFlipSet(0);
    ui_DisplayModeSetTemporary(2);
    uint8_t stored[8] = {0, 0, 0, 1, 0, 0, 0, 4};
    if (nv_BeginUpdate()) {
      nv_Write(UI_DISPLAY_NV, stored, sizeof stored);
      nv_EndUpdate(nullptr);
    }
    ui_DisplaySettingsLoad();
  });
  EXPECT_EQ(ui_DisplayFlipGet(), 1u);
  EXPECT_EQ(ui_DisplayModeGet(), 4u);
  // The display timer posts 0x8013 to the engine 200 ms on.
  static std::vector<uint64_t> at;
  at.clear();
  mmi_EngineMessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == UI_DISPLAY_UPDATE_EVENT) at.push_back(kern_Now() / KERN_COUNTS_PER_MS);
  });
  uint64_t start = 0;
  RunOnTask(TASK_UIMMI_ENGINE, [&] {
    start = kern_Now() / KERN_COUNTS_PER_MS;
    ui_DisplayTimerRestart();
  });
  ASSERT_EQ(tk::RunFor(400), KERN_RUN_DEADLINE);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_GE(at[0] - start, 200u);
  EXPECT_LE(at[0] - start, 220u);
}

TEST_F(FrameBufferTest, SecondBufferIsFatal) {
  Fresh(1, 128, 60, 8, 0);
  EXPECT_FATAL(ui_FrameBufferCreateMono(8, 128, 4), 1, 1024);
}

TEST_F(FrameBufferTest, EmptyBufferIsFatal) {
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_DisplayOff(); });
  EXPECT_FATAL(ui_FrameBufferCreateMono(0, 128, 4), 2, 0);
}

// The glass, through the LCD driver: a filled window and an outlined window
// in front of it, then the same with the flip set.
TEST_F(FrameBufferTest, WindowsReachTheGlass) {
  ASSERT_TRUE(mmi_DisplayPresent()) << "the test board has its LCD";
  auto picture = [](uint32_t flip) {
    std::vector<std::string> p(64, std::string(128, '.'));
    auto set = [&](int x, int y) {
      if (flip == 0) {
        p[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
      } else {
        p[static_cast<size_t>(59 - y)][static_cast<size_t>(127 - x)] = '#';
      }
    };
    for (int y = 5; y < 25; y++) {
      for (int x = 10; x < 50; x++) {
        if (!(x >= 30 && y >= 15)) set(x, y);  // the back window, less the front one
      }
    }
    for (int x = 30; x < 70; x++) {
      set(x, 15);
      set(x, 34);
    }
    for (int y = 15; y < 35; y++) {
      set(30, y);
      set(69, y);
    }
    for (std::string& row : p) row = "|" + row + "|";
    return p;
  };
  for (uint32_t flip : {0u, 1u}) {
    SCOPED_TRACE(flip);
    board_ModelLogsKeep(true);
    board_LcdClearCommandLog();
    RunOnTask(TASK_UIMMI_ENGINE, [flip] {
      ui_DisplayOff();
      ui_DisplayFlipSet(flip);
      ui_DisplayOn();
      static QwDisplayDriver driver;
      static QwRoot root;
      static QwWindow back, front;
      driver = {};
      ui_DrawOpsFill(&driver.ops);
      driver.updateArea = [](QwRoot*, const QwRect*) { ui_DisplayDriverSend(); };
      Qw_RootInit(static_cast<int16_t>(ui_DisplayWidth()), static_cast<int16_t>(ui_DisplayHeight()), &driver, &root);
      back = {};
      front = {};
      Qw_WindowCreate(&root.window, 10, 5, 40, 20, &back);
      Qw_WindowCreate(&root.window, 30, 15, 40, 20, &front);
      back.drawHandler = [](QwGc* gc) {
        gc->colour = ui_Palette(1);
        Qw_GcFillRect(gc, 0, 0, 40, 20);
      };
      front.drawHandler = [](QwGc* gc) {
        Qw_GcFillRect(gc, 0, 0, 40, 20);  // the background colour
        gc->colour = ui_Palette(1);
        Qw_GcDrawRect(gc, 0, 0, 40, 20);
      };
      Qw_WindowMap(&back);
      Qw_WindowMap(&front);
      Qw_RootDestroy(&root);
      Qw_RegionFree(root.window.clip.head);
    });
    EXPECT_TRUE(board_LcdOn());
    bool onSent = false;
    for (uint8_t b : board_LcdCommandLog()) onSent = onSent || b == 0xAF;
    EXPECT_TRUE(onSent) << "the panel was switched on (0xAF)";
    board_ModelLogsKeep(false);
    const std::vector<std::string> rows = tk::DisplayRows();
    const std::vector<std::string> want = picture(flip);
    for (size_t y = 0; y < 64; y++) EXPECT_EQ(rows[y], want[y]) << "row " << y;
  }
}

}  // namespace
