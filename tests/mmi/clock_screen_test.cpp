// The clock's date entry screen on the running screens: the fields in the
// date order, a day beyond its month refused with popup 912, and a valid
// date sent to the PERS task as 0x1D04 and confirmed by its 0x1D05
// (popup 479); and the radio's own fix on the position screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "drivers/upcalls.h"
#include "mmi/engine/clock_time.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "location/gps/gps_fix.h"
#include "pers/services/position_feeds.h"
#include "tests/doubles/ui/popups_tap.h"
#include "tests/mmi/screens_up_fixture.h"
#include "mmi/heads/location_requests.h"
#include "ui/dialogs/popups.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/framework/screens_test_hooks.h"
#include "ui/entry/text_editor.h"
#include "ui/framework/screen_items.h"
#include "ui/position/clock_screen.h"
#include "ui/position/position_display.h"

namespace {

class ClockScreenTest : public ScreensUpTest {
 protected:
  void SetUp() override {
    ScreensUpTest::SetUp();
    Run([] { ui_ClockTestReset(); });
    // The current head takes the clock (its 0x1D07 byte).
    Run([] { mmi_HeadStateOf(mmi_CurrentHeadIndex())->headByte0 = 1; });
    popups().clear();
    ui_PopupTapSet([](const PopupMessage& m, const char*) { popups().push_back(m.request.textId); });
    TapBoth();
  }
  void TearDown() override {
    ui_PopupTapSet(nullptr);
    UntapBoth();
    ScreensUpTest::TearDown();
  }
  static std::vector<uint32_t>& popups() {
    static std::vector<uint32_t> p;
    return p;
  }
  // Opens the date entry with the clock set to the date (day-first order).
  void OpenDateEntry(ClockDate date) {
    static ClockDate d;
    d = date;
    Run([] {
      ui_ClockSet(TimeOfDay{10, 20, 0}, ClockDate{d.day, d.month, static_cast<uint16_t>(d.year - 2000), 0});
      ASSERT_NE(ui_ScreenOpen(nullptr, 288, 0), nullptr);
    });
    tk::RunFor(20);
  }
  void Keys(std::vector<uint32_t> codes) {
    for (uint32_t c : codes) (void)Press(c);
    tk::RunFor(20);
  }
};

TEST_F(ClockScreenTest, RefusesDaysBeyondTheMonthAndSendsValidDates) {
  struct Case {
    ClockDate start;
    std::vector<uint32_t> keys;  // after the open: field steps, then 14s
    bool refused;
    std::vector<uint8_t> date;   // day, month, year of the 0x1D04 sent
  } cases[] = {
      // 30 April, day up: 31 April.
      {{30, 4, 2024, 0}, {15, 14, 14, 14}, true, {}},
      // 28 February 2023, day up: 29 February 2023.
      {{28, 2, 2023, 0}, {15, 14, 14, 14}, true, {}},
      // 28 February 2024, day up: 29 February 2024.
      {{28, 2, 2024, 0}, {15, 14, 14, 14}, false, {29, 2, 24}},
      // Year down from 2000 wraps to 2099.
      {{1, 1, 2000, 0}, {14, 14, 16, 14}, false, {1, 1, 99}},
  };
  for (const Case& c : cases) {
    popups().clear();
    HeardList().clear();
    OpenDateEntry(c.start);
    Keys(c.keys);
    const auto sent = HeardOf(TASK_PERS, MSG_ID_CLOCK_SET);
    if (c.refused) {
      EXPECT_EQ(popups(), (std::vector<uint32_t>{912}));
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_FALSE(sent.empty());
      const std::vector<uint8_t>& b = sent[0].body;  // from byte 8
      EXPECT_EQ(sys_GetBe32(b.data() + 4), 1u) << "kind 1: the date";
      EXPECT_EQ((std::vector<uint8_t>{b[12], b[13], b[15]}), c.date);
      // The PERS task's clock took it and answered 0x1D05 with 1.
      EXPECT_EQ(popups(), (std::vector<uint32_t>{479}));
    }
    Run([] {
      ui_HomeReturnSchedule();
      ui_HomeReturnFlush();
    });
    tk::RunFor(20);
  }
}

// The date entry on the monochrome glass: the title and every field show in
// ink on the cleared window, the selected field as its background colour on
// an ink box that holds the whole glyph cell. The fault: the face drew its
// text in the window's own colour, so only the selected field showed.
TEST_F(ClockScreenTest, DateEntryDrawsTheTitleAndEveryFieldInInk) {
  OpenDateEntry(ClockDate{12, 5, 2024, 0});
  static std::vector<std::pair<int32_t, int32_t>> at;  // x, baseline of each text
  at.clear();
  Run([] {
    ASSERT_TRUE(ui_ScreensRedrawTexts([](const QwGc* gc, int32_t x, int32_t y, const char* t) {
      if (gc->window == ui_TopScreen() && t[0] != ' ') at.emplace_back(x, y);
    }));
    ui_WindowInvalidate(ui_TopScreen());
  });
  tk::RunFor(300);
  // Title and the three fields: "Clock", "12", "05", "24".
  ASSERT_EQ(at.size(), 4u);
  const FrameBufferView v = ui_FrameBufferTestView();
  ASSERT_NE(v.buffer, nullptr);
  // The texts' places are on the glass.
  auto inkIn = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    uint32_t n = 0;
    for (int32_t y = y0; y <= y1; y++)
      for (int32_t x = x0; x <= x1; x++) n += ui_FrameBufferTestPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return n;
  };
  for (const auto& [x, y] : at) EXPECT_GT(inkIn(x, y - 6, x + 9, y - 1), 4u) << "no ink at the text at x " << x;
  // The first field is selected: its box is ink from the glyph's top row to
  // its baseline at the field's left column.
  const auto [fx, fy] = at[1];
  EXPECT_EQ(inkIn(fx, fy - 7, fx, fy - 1), 7u) << "the selected field's box does not hold the glyph cell";
}

// The location text entry of list 381: its confirmation sends request kind
// 8 with the text (cut to 8) and the entry then shows the replies.
using LocationEntryTest = ClockScreenTest;

TEST_F(LocationEntryTest, ConfirmSendsKindEightAndShowsTheReplies) {
  Run([] { mmi_LocationMenuSelect(381, 59, 0); });
  tk::RunFor(20);
  static QwWindow* editor;
  Run([] {
    editor = ui_FocusWindow();
    ASSERT_EQ(ui_ScreenItemOf(editor), MMI_LOCATION_ENTRY_ITEM);
    ui_TextEditSetText(editor, "BASE7");
  });
  HeardList().clear();
  (void)Press(14);
  tk::RunFor(20);
  const auto sent = HeardOf(TASK_PERS, MSG_ID_LOCATION_REQUEST);
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint8_t>& b = sent[0].body;
  EXPECT_EQ(sys_GetBe32(b.data() + 4), 8u);
  EXPECT_EQ(b[12], 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[13]), 5), "BASE7");
  // The service's reply 0x1CFF code 6: accepted, text 776.
  popups().clear();
  ToEngine(MSG_ID_LOCATION_REPLY, 20, {0, 0, 0, 6, 0});
  tk::RunFor(20);
  EXPECT_EQ(popups(), (std::vector<uint32_t>{776}));
}

// The time entry shows notice 287 on entry only after a time from a
// synchronised clock (report word 2); closing the notice closes the entry.
TEST_F(ClockScreenTest, SynchronisedClockNoticeOnEntry) {
  for (const uint32_t word : {1u, 2u}) {
    SCOPED_TRACE(word);
    static uint32_t w;
    w = word;
    ToEngine(MSG_ID_CLOCK_UPDATE, 32,
             {9, 30, 0, 0, 4, 3, 0, 24, 0, 0, 0, 1, 0, 0, 0, static_cast<uint8_t>(w), 1});
    tk::RunFor(20);
    Run([] { ASSERT_NE(ui_ScreenOpen(nullptr, 285, 0), nullptr); });
    tk::RunFor(20);
    static uint32_t top;
    Run([] { top = ui_TopScreenItem(); });
    EXPECT_EQ(top, word == 2 ? 287u : 285u);
    if (word == 2) {
      Keys({13});
      Run([] { top = ui_ScreenFindById(285) ? 1 : 0; });
      EXPECT_EQ(top, 0u) << "the notice closed the entry";
    }
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
  }
}

// Option 61 of list 381 opens item 383 for the source of the last key.
TEST_F(LocationEntryTest, KeySourceOptionOpensItsScreen) {
  static UiScreenCtor original;
  static uint32_t source, opened, param;
  original = ui_ScreenItemRow(383)->hook;
  static const ItemHookPair kSeen[] = {{383, [](QwWindow* p, uint32_t item, uint32_t prm, uint32_t owner) {
                                          opened = item;
                                          param = prm;
                                          // Item 383 has no hook of its own: a plain screen stands in.
                                          return original != nullptr ? original(p, item, prm, owner)
                                                                     : ui_ScreenPlainCreate(p, item, prm, owner);
                                        }}};
  Run([] {
    ui_ItemHooksInstall(kSeen, 1);
    ui_KeyEventHandle(KeyEvent{16, 0, 3, 0, 0});  // from position 3
    ui_KeyEventHandle(KeyEvent{16, 1, 3, 0, 0});
  });
  tk::RunFor(20);
  Run([] {
    source = mmi_LastKeySource();
    mmi_LocationMenuSelect(381, 61, 0);
    const ItemHookPair back[] = {{383, original}};
    ui_ItemHooksInstall(back, 1);
  });
  EXPECT_EQ(source, 3u);
  EXPECT_EQ(opened, 383u);
  EXPECT_EQ(param, source);
}

}  // namespace

namespace {

// The radio's own fix through the PERS position feed to the position screen:
// the first page in degrees-minutes-seconds, then the grid page with the
// zone, easting and northing the DATABASE task computed.
class PositionScreenEndToEnd : public ClockScreenTest {};

// Opened without a fix (no reply or answer to come), the position screen
// shows its first page at once: the radio's stored position, none here, in
// the page's format. The fault: the page was drawn only when a position
// arrived, so the screen stayed blank.
TEST_F(PositionScreenEndToEnd, OpensOnItsFirstPageWithoutAFix) {
  Run([] { ui_PositionDisplayTestReset(); });
  Run([] { ASSERT_NE(ui_ScreenOpen(nullptr, 75, 0), nullptr); });
  tk::RunFor(20);
  EXPECT_EQ(ui_ScreenItemOf(ui_FocusWindow()), 75u);
  DialogRecord* d = ui_GetDialogRecord(ui_FocusWindow());
  ASSERT_NE(d, nullptr);
  EXPECT_NE(std::string(d->lines[0]).find(static_cast<char>(UI_DEGREE_SIGN)), std::string::npos)
      << "first line: \"" << d->lines[0] << "\"";
  EXPECT_NE(std::string(d->lines[1]), "");
}

TEST_F(PositionScreenEndToEnd, FixFromTheFeedShowsItsPagesAndGrid) {
  BuildChangedInstance(1, [](FcValue& v) {
    if (v.id == 0x12211) v.number = 1;  // the receiver is in use
  });
  BuildChangedInstance(2, [](FcValue& v) {
    if (v.id == UI_FIELD_GRID_DISPLAY) v.number = 1;
    if (v.id == UI_FIELD_POSITION_PAGES) v.number = v.record == 0 ? 2 : v.record == 1 ? 1 : 0;
  });
  Run([] { ui_PositionDisplayTestReset(); });
  GpsFix fix{};
  fix.status = 1;
  fix.latDegrees = 12;
  fix.latMinutes = 30;
  fix.latHemisphere = 1;
  fix.lonDegrees = 4;
  fix.lonMinutes = 15;
  fix.lonHemisphere = 3;
  gps_SetLatestFix(&fix);
  RunOnTask(TASK_PERS, [] { pers_PositionFeedSet(1); });
  tk::RunFor(2500);
  ASSERT_FALSE(HeardOf(TASK_UIMMI_ENGINE, PERS_MSG_POSITION_FEED).empty());
  EXPECT_EQ(ui_ScreenItemOf(ui_FocusWindow()), 75u);
  DialogRecord* d = ui_GetDialogRecord(ui_FocusWindow());
  ASSERT_NE(d, nullptr);
  std::string first = d->lines[0];
  std::string want = " 12";
  want += static_cast<char>(UI_DEGREE_SIGN);
  want += "30'00.0\"N";
  EXPECT_EQ(first, want);
  EXPECT_FALSE(HeardOf(TASK_UIMMI_ENGINE, UI_MSG_GRID_RESULT).empty());
  (void)Press(16);  // the grid page
  tk::RunFor(20);
  EXPECT_EQ(ui_PositionCurrent().zone, 31);
  EXPECT_EQ(std::string(d->lines[0]).substr(0, 2), "E\x12") << "the easting right-aligned";
  EXPECT_NE(std::string(d->lines[0]).find(std::to_string(ui_PositionCurrent().easting)), std::string::npos);
  RunOnTask(TASK_PERS, [] { pers_PositionFeedSet(0); });
  gps_SetLatestFix(nullptr);
}

}  // namespace
