// The status bar on a booted machine with the factory codeplug and the
// 128 x 60 monochrome layout: the slot layout and the bar's pixels by start
// kind, the presence marks with the icon test, the 0x8037 refresh by slot,
// the slot-14 throttle, the blink phase, the glyph rules, and the faults
// mended (a second state for a taken slot, a spread over one slot).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/heap.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/display_layout.h"
#include "storage/nv_store.h"
#include "ui/framework/screens_test_hooks.h"
#include "mmi/engine/battery_record.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/startup_modes.h"
#include "tests/mmi/engine_link_fixture.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/framework/screens.h"
#include "ui/status_bar/status_bar.h"
#include "ui/status_bar/status_bar_test_hooks.h"

namespace {

using Marks = std::map<uint32_t, uint32_t>;  // slot -> mark

class StatusBarTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    BuildChangedInstance(2, [](FcValue&) {});
  }
  void TearDown() override {
    if (!stopped_) {
      E([] { ui_Stop(0); });
      tk::RunFor(20);
    }
    EngineLinkTest::TearDown();
  }
  bool stopped_ = false;  // the machine ended in a fatal stop
  static void E(std::function<void()> fn) { RunOnTask(TASK_UIMMI_ENGINE, std::move(fn)); }

  // The screens started again with the status bar of a start kind.
  static void Up(uint32_t kind) {
    static uint32_t k;
    k = kind;
    E([] {
      ui_Stop(0);
      mmi_HeadClassSet(k);
      mmi_DisplayOnNow();
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    });
    tk::RunFor(20);
    ASSERT_NE(ui_StatusBarWindow(), nullptr);
  }
  static Marks MarksNow() {
    Marks m;
    const StatusIconEntry* e = ui_StatusIconEntries();
    for (uint32_t i = 0; e != nullptr && i < STATUS_ICON_MAX; i++)
      if (e[i].slot != 0) m[e[i].slot] = e[i].mark;
    return m;
  }
  static char Glyph(uint32_t slot) {
    const auto* s = static_cast<const char*>(ui_StatusIconState(slot));
    return s != nullptr ? *s : '\0';
  }
  // The battery report 0x1C6F as the PERS task sends it.
  static void BatteryReport(uint8_t bars, uint8_t charger, uint8_t good) {
    ToEngine(0x1C6F, 28, {0, 0, 0, 1, 0, 0, 0, 4, 0x0E, 0x74, charger, 50, 1, good, bars});
    tk::RunFor(20);
  }
  static std::vector<std::string> BarRows() {
    E([] { ui_DisplayRefresh(true); });
    tk::RunFor(300);
    const FrameBufferView v = ui_FrameBufferTestView();
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < static_cast<uint32_t>(ui_StatusBarHeight()) && v.buffer != nullptr; y++) {
      std::string row;
      for (uint32_t x = 0; x < v.width; x++) row += ui_FrameBufferTestPixel(x, y) != 0 ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
  static std::vector<std::string> Golden(const std::string& name) {
    const std::string here = __FILE__;
    std::ifstream in(here.substr(0, here.rfind('/')) + "/" + name);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
  }
};

constexpr StatusIconOps kPlainOps = {[](void* s, QwGc*, uint32_t) { return s; }, [](void* s) { return s; },
                                     ui_StatusIconFree};

// Start kinds 1 and 2 on the 128 x 60 layout: the slots' x positions, the
// slots kept off the row, and the bar's pixels with the battery glyph the
// report gave (bars 3: 0x93).
TEST_F(StatusBarTest, LayoutGoldenByStartKind) {
  struct Case {
    uint32_t kind;
    std::vector<int16_t> xs;  // slots 13, 5, 3, 4, 14, 7, 8, 2, 9, 11, 1, 18, 16, 17
    std::vector<uint32_t> offRow;
    const char* golden;
  };
  const Case cases[] = {
      {1, {0, 9, 18, 27, 36, 45, 54, 63, 72, 104, 104, 45, 0, 9}, {0, 6, 10, 12, 15, 16}, "status_bar_kind1_golden.txt"},
      {2, {0, 9, 18, 27, 36, 45, 54, 63, 72, 104, 104, 45, 72, 9}, {0, 6, 10, 12, 15}, "status_bar_kind2_golden.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Up(c.kind);
    BatteryReport(3, 0, 1);
    // Kind 2 also shows the link glyph "Q" in slot 14.
    CurrentHeadRecord().linkQuality = 4;
    E([] { ui_StatusIconUpdate(14); });
    tk::RunFor(20);
    EXPECT_EQ(Glyph(13), static_cast<char>(0x93));
    std::vector<int16_t> xs;
    for (const uint32_t s : {13u, 5u, 3u, 4u, 14u, 7u, 8u, 2u, 9u, 11u, 1u, 18u, 16u, 17u})
      xs.push_back(ui_StatusSlotPosition(s).x);
    EXPECT_EQ(xs, c.xs);
    const int16_t rowY = ui_StatusSlotPosition(13).y;
    EXPECT_EQ(rowY, 8);
    for (uint32_t s = 0; s < STATUS_SLOT_COUNT; s++) {
      const bool off = std::find(c.offRow.begin(), c.offRow.end(), s) != c.offRow.end();
      EXPECT_EQ(ui_StatusSlotPosition(s).y, off ? STATUS_SLOT_OFF_ROW_Y : rowY) << "slot " << s;
    }
    const std::vector<std::string> rows = BarRows();
    EXPECT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows, Golden(c.golden)) << ::testing::PrintToString(rows);
  }
}

// The icons of each start kind, all present for real.
TEST_F(StatusBarTest, IconsOfEachStartKind) {
  Up(1);
  EXPECT_EQ(MarksNow(), (Marks{{13, 1}, {18, 1}}));
  Up(2);
  EXPECT_EQ(MarksNow(), (Marks{{1, 1}, {2, 1}, {11, 1}, {13, 1}, {14, 1}, {18, 1}}));
  Up(3);
  EXPECT_EQ(MarksNow(), (Marks{{1, 1}, {2, 1}, {13, 1}, {14, 1}, {18, 1}}));
  // The codeplug hides the signal icon; the configured options add theirs.
  BuildChangedInstance(2, [](FcValue& v) {
    if (v.id == STATUS_FIELD_SIGNAL) v.number = 0;
    if (v.id == STATUS_FIELD_SLOT9 || v.id == STATUS_FIELD_SLOT16_OPEN || v.id == STATUS_FIELD_SLOT17_RED)
      v.number = 1;
  });
  Up(2);
  EXPECT_EQ(MarksNow(), (Marks{{2, 1}, {9, 1}, {11, 1}, {13, 1}, {14, 1}, {16, 1}, {17, 1}, {18, 1}}));
}

// The icon test marks every real icon 3 and adds the others with mark 2; a
// real show during the test makes a test icon 3; the end leaves the real
// icons (with the one shown meanwhile) at mark 1 and frees every test state.
TEST_F(StatusBarTest, IconTestRoundTripKeepsTheRealIcons) {
  Up(2);
  const Marks before = MarksNow();
  tk::RunFor(200);
  const HeapCounters heap = *sys_HeapCounters();
  E([] { ui_StatusIconTest(1); });
  Marks during = MarksNow();
  for (const auto& [slot, mark] : before) EXPECT_EQ(during[slot], 3u) << "slot " << slot;
  for (const uint32_t s : {3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u}) EXPECT_EQ(during[s], 2u) << "slot " << s;
  EXPECT_EQ(during.size(), before.size() + 8);
  E([] { ui_StatusSlot3Show(0); });
  EXPECT_EQ(MarksNow()[3], 3u);
  E([] { ui_StatusIconTest(0); });
  Marks after = before;
  after[3] = 1;
  EXPECT_EQ(MarksNow(), after);
  E([] { ui_StatusSlot3Hide(); });
  EXPECT_EQ(MarksNow(), before);
  // The animated icon's state goes in a posted call, its timer with the
  // deleted timers (IO_LO_HP's loop).
  tk::RunFor(200);
  EXPECT_EQ(sys_HeapCounters()->live_blocks, heap.live_blocks);
  EXPECT_EQ(sys_HeapCounters()->live_bytes, heap.live_bytes);
}

// A second show keeps the first state object; a state handed in for a
// taken slot is released, not kept or lost.
TEST_F(StatusBarTest, SecondStateForTakenSlotIsFreed) {
  Up(2);
  const void* first = nullptr;
  E([&first] {
    first = ui_StatusIconState(13);
    ui_StatusBatteryShow();
  });
  EXPECT_EQ(ui_StatusIconState(13), first);
  tk::RunFor(20);
  const HeapCounters heap = *sys_HeapCounters();
  E([] {
    for (int i = 0; i < 3; i++) ui_StatusIconAdd(13, sys_Calloc(1, 2), &kPlainOps, STATUS_MARK_REAL);
  });
  EXPECT_EQ(ui_StatusIconState(13), first);
  EXPECT_EQ(MarksNow()[13], 1u);
  EXPECT_EQ(sys_HeapCounters()->live_blocks, heap.live_blocks);
}

// A sixteenth icon is fatal.
TEST_F(StatusBarTest, SixteenthIconIsFatal) {
  Up(1);
  E([] {
    for (uint32_t s = 0; s < STATUS_SLOT_COUNT && MarksNow().size() < STATUS_ICON_MAX; s++)
      if (MarksNow().count(s) == 0 && s != 0) ui_StatusIconAdd(s, nullptr, &kPlainOps, STATUS_MARK_REAL);
  });
  ASSERT_EQ(MarksNow().size(), STATUS_ICON_MAX);
  stopped_ = true;
  EXPECT_FATAL(E([] { ui_StatusIconAdd(19, nullptr, &kPlainOps, STATUS_MARK_REAL); }), 19u, STATUS_ICON_MAX);
}

// 0x8037 runs the refresh of the named slot only: the battery report asks
// for slot 13; a slot-14 request recomputes slot 14 and leaves slot 13.
TEST_F(StatusBarTest, RefreshBySlot) {
  Up(2);
  EXPECT_EQ(Glyph(13), ' ');
  const std::vector<Bytes> asked = Heard(TASK_UIMMI_ENGINE, MSG_STATUS_ICON_UPDATE, [] {
    static std::vector<uint8_t> report;
    report.assign(28, 0);
    auto* m = reinterpret_cast<TaskMessage*>(report.data());
    m->size = 28;
    m->id = 0x1C6F;
    report[26] = 2;  // bars
    report[25] = 1;  // good
    mmi_OnNotify1C6F(m);
  });
  EXPECT_EQ(std::count(asked.begin(), asked.end(), Bytes{0, 0, 0, 13}), 1);
  EXPECT_EQ(Glyph(13), static_cast<char>(0x92));
  CurrentHeadRecord().linkQuality = 4;
  E([] { ui_StatusIconUpdate(14); });
  tk::RunFor(20);
  EXPECT_EQ(Glyph(14), 'Q');
  EXPECT_EQ(Glyph(13), static_cast<char>(0x92)) << "slot 13 refreshed by a slot-14 request";
}

// Slot-14 requests within 100 ms are folded: the first asks at once, the
// others only through the one expiry (two refreshes for any burst).
TEST_F(StatusBarTest, Slot14ThrottledTo100Ms) {
  Up(2);
  tk::RunFor(200);  // past the window of the head's activation
  const auto asked = [] {
    uint32_t n = 0;
    for (const ::Heard& h : HeardOf(TASK_UIMMI_ENGINE, MSG_STATUS_ICON_UPDATE)) n += h.body == Bytes{0, 0, 0, 14};
    return n;
  };
  HeardList().clear();
  E([] {
    ui_StatusIconUpdateThrottled(14);
    ui_StatusIconUpdateThrottled(14);
  });
  tk::RunFor(50);
  E([] { ui_StatusIconUpdateThrottled(14); });
  tk::RunFor(40);
  EXPECT_EQ(asked(), 1u) << "a request inside the window asked again";
  tk::RunFor(30);
  EXPECT_EQ(asked(), 2u) << "the expiry did not ask for the folded requests";
  tk::RunFor(200);
  EXPECT_EQ(asked(), 2u);
  E([] { ui_StatusIconUpdateThrottled(14); });
  tk::RunFor(10);
  EXPECT_EQ(asked(), 3u) << "a request after the window waits";
}

// The blink phase flips every 1000 ms; a flip asks for a redraw only while
// the bar shows something that blinks (here the slot-14 link glyph of a
// head whose link quality is 2), so an idle bar sends no frame each second.
TEST_F(StatusBarTest, BlinkPhaseOnTheVirtualClock) {
  struct Case {
    uint32_t quality;
    size_t redraws;
  };
  for (const Case c : {Case{4, 0}, Case{2, 4}}) {
    SCOPED_TRACE(c.quality);
    Up(2);
    CurrentHeadRecord().linkQuality = c.quality;
    E([] { ui_StatusIconUpdate(14); });
    tk::RunFor(1100);  // the first flip draws the bar with the glyph
    HeardList().clear();
    const uint8_t start = ui_StatusBlinkPhase();
    std::vector<uint8_t> phases;
    for (int i = 0; i < 4; i++) {
      tk::RunFor(1000);
      phases.push_back(ui_StatusBlinkPhase());
    }
    EXPECT_EQ(phases,
              (std::vector<uint8_t>{static_cast<uint8_t>(start ^ 1), start, static_cast<uint8_t>(start ^ 1), start}));
    EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_STATUS_BAR_REDRAW).size(), c.redraws);
  }
}

// The signal glyph and text by level, quality mode and quality.
TEST(StatusGlyphs, SignalTable) {
  struct Case {
    int16_t level;
    uint16_t quality;
    uint8_t mode;
    char glyph;
    const char* text;
  };
  const Case cases[] = {
      {-84, 0, 0, '8', "-84"},   {-85, 0, 0, '8', "-85"},   {-86, 0, 0, '7', "-86"},  {-100, 0, 0, '5', "-100"},
      {-120, 0, 0, '1', "-120"}, {-121, 0, 0, ' ', "-121"}, {-140, 0, 0, ' ', "-140"}, {-141, 0, 0, ' ', ""},
      {-9999, 0, 0, ' ', ""},    {-90, 0, 1, ' ', "-90"},   {-90, 1, 1, '1', "-90"},  {-90, 12, 1, '1', "-90"},
      {-90, 13, 1, '2', "-90"},  {-90, 100, 1, '8', "-90"}, {-90, 1000, 1, '8', "-90"},
  };
  for (const Case& c : cases) {
    const StatusSignalPicture p = ui_StatusSignalPicture(c.level, c.quality, c.mode);
    EXPECT_EQ(p.glyph, c.glyph) << c.level << " q" << c.quality << " m" << int{c.mode};
    EXPECT_STREQ(p.text, c.text) << c.level;
  }
}

// The battery glyph by level, charging and good; a battery not good flips
// the toggle each refresh and shows 0x98 on every second one.
TEST(StatusGlyphs, BatteryTable) {
  for (uint8_t level = 0; level <= 6; level++) {
    uint8_t toggle = 1;
    EXPECT_EQ(ui_StatusBatteryGlyph(true, level, false, true, &toggle), 0x90 + std::min<uint8_t>(level, 5));
    EXPECT_EQ(ui_StatusBatteryGlyph(true, level, true, true, &toggle), 0x96);
    EXPECT_EQ(toggle, 1) << "a good battery flipped the toggle";
    const uint8_t first = ui_StatusBatteryGlyph(true, level, false, false, &toggle);
    const uint8_t second = ui_StatusBatteryGlyph(true, level, true, false, &toggle);
    EXPECT_EQ(first, 0x90 + std::min<uint8_t>(level, 5)) << int{level};
    EXPECT_EQ(second, 0x98) << int{level};
    EXPECT_EQ(ui_StatusBatteryGlyph(true, level, true, false, &toggle), 0x96);
  }
  uint8_t toggle = 1;
  EXPECT_EQ(ui_StatusBatteryGlyph(false, 3, false, true, &toggle), ' ');
}

// Slot-9 codes: one letter to 25, two from 26 (26 "AA", 51 "AZ"), none
// beyond.
TEST(StatusGlyphs, Slot9Letters) {
  const std::pair<uint8_t, const char*> cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {38, "AM"},
                                                   {51, "AZ"}, {52, ""}, {255, ""}};
  for (const auto& [code, text] : cases) {
    char out[3];
    ui_StatusSlot9Letters(code, out);
    EXPECT_STREQ(out, text) << int{code};
  }
}

// Regression: a spread over fewer than two measured slots divided by zero.
TEST_F(StatusBarTest, SpreadOverOneMeasuredSlotDividesByNothing) {
  Up(2);
  uint32_t widths[STATUS_SLOT_COUNT] = {};
  widths[13] = 9;
  E([&widths] { ui_StatusBarLayoutWith(widths); });
  EXPECT_EQ(ui_StatusSlotPosition(13).x, 0);
  EXPECT_EQ(ui_StatusSlotPosition(1).x, 128);
  widths[13] = 0;
  E([&widths] { ui_StatusBarLayoutWith(widths); });
  EXPECT_EQ(ui_StatusSlotPosition(13).x, 0);
}

// The numeric signal option: the level as text right-aligned in slot 1 and
// the slot-11 glyph moved by the layout's shift less 2; stored in variable 97.
TEST_F(StatusBarTest, NumericSignalOption) {
  Up(2);
  HeadState& h = CurrentHeadRecord();
  h.levelSlots[h.currentSlot].level = -98;
  for (int16_t& l : h.signalRing) l = -98;
  h.operatingState = 3;
  h.setupByte = 1;
  E([] {
    ui_StatusSignalNumericSet(1);
    ui_StatusIconUpdate(1);
  });
  tk::RunFor(20);
  uint8_t stored = 0;
  ASSERT_TRUE(nv_Read(STATUS_NV_SIGNAL_NUMERIC, &stored, 1));
  EXPECT_EQ(stored, 1);
  static std::vector<std::pair<int32_t, std::string>> drawn;
  drawn.clear();
  E([] {
    ui_ScreensRedrawTexts([](const QwGc* gc, int32_t x, int32_t, const char* t) {
      if (gc->window == ui_StatusBarWindow()) drawn.push_back({x, t});
    });
  });
  const StatusSlotPos p1 = ui_StatusSlotPosition(1);
  const int32_t textWidth = static_cast<int32_t>(ui_TextWidth(ui_StatusBarWindow(), STATUS_TEXT_FONT, "-98"));
  const int32_t shift = ui_LayoutSignalShift(ui_StatusBarWindow());
  bool text = false;
  bool moved = false;
  for (const auto& [x, t] : drawn) {
    text = text || (t == "-98" && x == p1.x + static_cast<int32_t>(ui_StatusSlotWidth(1)) - textWidth);
    moved = moved || (t == "J" && x == ui_StatusSlotPosition(11).x + shift - 2);
  }
  EXPECT_TRUE(text) << ::testing::PrintToString(drawn);
  EXPECT_TRUE(moved) << ::testing::PrintToString(drawn);
}

}  // namespace
