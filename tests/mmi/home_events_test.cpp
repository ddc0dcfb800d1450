// The home screen's events and drawing on a booted machine with the factory
// codeplug: the key table by display mode, the engine message rows, the
// busy view, the key guard on the virtual clock, the channel area's drawing
// in the frame buffer and the level bar's geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/adjustable_level.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/notification_dispatch.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/low/display_layout.h"
#include "mmi/low/user_feedback.h"
#include "tests/mmi/engine_link_fixture.h"
#include "tests/mmi/home_frame.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"
#include "ui/home/home_draw.h"
#include "ui/home/home_events.h"
#include "ui/home/home_screen.h"
#include "ui/home/measure_choices.h"
#include "ui/dialogs/info_screens.h"
#include "ui/entry/entry_screens.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/menus/menu_screens.h"
#include "ui/home/level_bar.h"
#include "ui/lists/list_screens.h"
#include "ui/status_bar/status_bar.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kAccept = "ind 1 " + std::to_string(MMI_IND_ACCEPT) + " 0";
const std::string kReject = "ind 1 " + std::to_string(MMI_IND_REJECT) + " 0";

// The action word of a call action 0x1C15 the PERS task heard.
uint32_t CallAction(const ::Heard& h) { return sys_GetBe32(h.body.data() + 4); }

class HomeEventsTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    BuildChangedInstance(2, [](FcValue&) {});
    E([] {
      ui_Stop(0);
      mmi_DisplayOnNow();
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    });
    tk::RunFor(20);
    ASSERT_NE(ui_HomeScreen(), nullptr);
  }
  void TearDown() override {
    E([] { ui_Stop(0); });
    tk::RunFor(20);
    EngineLinkTest::TearDown();
  }
  static void E(std::function<void()> fn) { RunOnTask(TASK_UIMMI_ENGINE, std::move(fn)); }
  static HomeScreenState* Rec() { return ui_HomeRecord(ui_HomeScreen()); }
  static int Send(int32_t type, uintptr_t arg) {
    QwEvent e{type, ui_HomeScreen(), arg, 0};
    return ui_HomeScreenHandler(&e);
  }
  // A key press as the framework hands it on (code, class 3, action 0).
  Strings Key(uint32_t code) {
    return CallsOf([code] { Send(QW_EVENT_KEY_DOWN, ui_EventValueMake(code, 0, UI_KEY_CLASS)); });
  }
  // An engine message of `size` bytes: u32 words at the given offsets.
  Strings Message(uint16_t id, uint16_t size, std::vector<std::pair<uint32_t, uint32_t>> words = {},
                  std::vector<std::pair<uint32_t, uint8_t>> bytes = {}) {
    static std::vector<uint8_t> buffer;
    buffer.assign(size < 8 ? 8 : size, 0);  // 8-aligned by the vector's allocator
    auto* head = reinterpret_cast<TaskMessage*>(buffer.data());
    head->size = size;
    head->id = id;
    for (const auto& [at, v] : words) sys_PutBe32(buffer.data() + at, v);
    for (const auto& [at, v] : bytes) buffer[at] = v;
    return CallsOf([] { Send(QW_EVENT_ENGINE, reinterpret_cast<uintptr_t>(buffer.data())); });
  }
  static bool Has(const Strings& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // The calls without the indication and popup taps' unrelated noise: only
  // those starting with one of the prefixes.
  static Strings Only(const Strings& calls, std::initializer_list<const char*> prefixes) {
    Strings out;
    for (const std::string& c : calls)
      for (const char* p : prefixes)
        if (c.rfind(p, 0) == 0) {
          out.push_back(c);
          break;
        }
    return out;
  }
  // An entry screen opened over the home screen (the number-entry item).
  static void OpenEntry() {
    (void)ui_ScreenOpen(ui_HomeScreen(), 135, 0);
    ASSERT_TRUE(ui_EntryScreenActive());
  }
};

// Keys by display mode: what each key does where the mode decides.
TEST_F(HomeEventsTest, KeyTableByMode) {
  struct Row {
    const char* name;
    uint32_t mode;
    uint32_t key;
    std::function<void()> setup;
    Strings want;  // the stand-in calls and feedback, in order
  };
  const auto none = [] {};
  const std::vector<Row> rows = {
      {"11 in mode 16 rejects", HOME_MODE_PENDING_TEXT, 11, none, {kReject}},
      {"11 in mode 5 rejects", HOME_MODE_TIMED_ALERT, 11, none, {kReject}},
      {"digit in mode 13 does nothing", HOME_MODE_EMERGENCY, 5, none, {}},
      {"digit without entry item", HOME_MODE_NORMAL, 5, [] { Rec()->numberItem = 0; }, {}},
      {"select in mode 16 rejects", HOME_MODE_PENDING_TEXT, 14, none, {kReject}},
      {"select in mode 7 acknowledges",
       HOME_MODE_CALL_PARTY,
       14,
       [] {
         // The shown call (display mode 7: bits 1-3 of its display word)
         // acknowledges its party (the frame's unit id).
         static std::vector<uint8_t> frame = HomeFrameMessage({.kind = 1, .display = 7 << 1, .unitId = 77});
         frame[10] = static_cast<uint8_t>(sys_LocalNodeId());
         frame[12 + 36] = 1;                   // call id
         sys_PutBe16(&frame[12 + 604], 1);     // handle
         sys_PutBe32(&frame[12 + 616], 3);     // activity
         mmi_OnCallFrame(HomeFrameOf(frame));
       },
       {"0x1C49 77 0 17"}},
      {"select in mode 6 with call display 1", HOME_MODE_ALIAS_CALL, 14, [] { mmi_CallDisplayStateSet(1); },
       {kAccept, "0x1C15 0"}},
      {"back in mode 3 closes the shown call", HOME_MODE_RECEPTION, 13,
       [] {
         Rec()->backItem = UI_ITEM_HOME;
         mmi_CallDisplayStateSet(2);
       },
       {kAccept, "0x1C15 1"}},
      {"back in mode 7 closes the shown call", HOME_MODE_CALL_PARTY, 13,
       [] {
         Rec()->backItem = UI_ITEM_HOME;
         mmi_CallDisplayStateSet(5);
       },
       {kAccept, "0x1C15 1"}},
      {"back in mode 0 rejects", HOME_MODE_NORMAL, 13, [] { Rec()->backItem = UI_ITEM_HOME; }, {kReject}},
      {"back with an entry open closes it", HOME_MODE_NORMAL, 13, [] { OpenEntry(); }, {kAccept}},
      {"previous without scroll flags rejects", HOME_MODE_NORMAL, 15, [] { Rec()->scrollKind = 0; }, {kReject}},
      {"previous of scroll kind 5 is quiet", HOME_MODE_NORMAL, 15, [] { Rec()->scrollKind = 5; }, {}},
      {"next steps list 1", HOME_MODE_NORMAL, 16,
       [] {
         ui_HomeCallViewSet(2);  // the talkgroup view sets the scroll flags
         Rec()->scrollKind = 6;
       },
       {"ui_HomeListStep 1 1"}},
      {"next of kind 7 steps back", HOME_MODE_NORMAL, 16,
       [] {
         ui_HomeCallViewSet(2);
         Rec()->scrollKind = 7;
       },
       {"ui_HomeListStep 1 -1"}},
      {"previous of setting kind 43 steps list 44", HOME_MODE_NORMAL, 15,
       [] {
         ui_HomeCallViewSet(2);
         Rec()->scrollKind = 0;
         CurrentHeadRecord().settingMode = 1;
       },
       {"ui_HomeListStep 44 -1"}},
      {"programmable keys are the engine's", HOME_MODE_NORMAL, 19, none, {}},
      {"code 25 is ignored", HOME_MODE_NORMAL, 25, none, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    static const Row* row;
    row = &r;
    E([] {
      ui_HomeCallViewSet(0);
      mmi_CallDisplayStateSet(0);
      CurrentHeadRecord().settingMode = 0;
      Rec()->backItem = UI_ITEM_HOME;
      row->setup();
      ui_HomeModeSet(row->mode);
      ui_HomeListReset();
    });
    HeardList().clear();
    Strings calls = Key(r.key);
    // The list steps wait for their batch: the count taken so far.
    E([&calls] {
      uint32_t list = 0;
      const int32_t steps = ui_HomeListStepsPending(&list);
      if (steps != 0) calls.push_back("ui_HomeListStep " + std::to_string(list) + " " + std::to_string(steps));
      ui_HomeListReset();
    });
    tk::RunFor(5);
    // The PERS requests 0x1C49 as (a +28, target +24, service type +16) and
    // the call actions 0x1C15.
    for (const ::Heard& h : HeardOf(TASK_PERS, 0x1C49)) {
      const uint8_t* b = h.body.data();
      calls.push_back("0x1C49 " + std::to_string(sys_GetBe16(b + 20)) + " " + std::to_string(sys_GetBe32(b + 16)) +
                      " " + std::to_string(sys_GetBe32(b + 8)));
    }
    for (const ::Heard& h : HeardOf(TASK_PERS, 0x1C15)) calls.push_back("0x1C15 " + std::to_string(CallAction(h)));
    EXPECT_EQ(Only(calls, {"ind 1 5 ", "ind 1 6 ", "mmi_", "ui_HomeListStep", "0x1C49", "0x1C15"}), r.want)
        << ::testing::PrintToString(calls);
    EXPECT_EQ(ui_TopScreenItem(), UI_ITEM_HOME) << "nothing opened";
  }
}

// A digit key opens the number-entry item with the key event (bit 31 set);
// while the key guard runs a key for a running entry is refused, after
// 500 ms it reaches the entry.
// Key 13 as the keypad-lock key (0x25304 = 18) with the keypad unlocked:
// the back key in mode 0 on the home item is quiet.
TEST_F(HomeEventsTest, BackAsTheUnlockedLockKeyIsQuiet) {
  BuildChangedInstance(2, [](FcValue& v) {
    if (v.id == 0x25304) v.number = 18;
  });
  E([] {
    Rec()->backItem = UI_ITEM_HOME;
    ui_HomeModeSet(HOME_MODE_NORMAL);
  });
  const Strings calls = Key(13);
  EXPECT_EQ(Only(calls, {"ind 1 5 ", "ind 1 6 ", "mmi_", "ui_HomeListStep"}), Strings{})
      << ::testing::PrintToString(calls);
}

TEST_F(HomeEventsTest, DigitKeyAndKeyGuard) {
  // A key the entry on top left to the home screen is refused while the
  // guard runs, and passes quietly after it.
  E([] {
    OpenEntry();
    ui_HomeRepeatTimerStart();
  });
  EXPECT_FALSE(ui_HomeRepeatFlag());
  EXPECT_EQ(Only(Key(11), {"ind 1 6 "}), Strings{kReject});
  tk::RunFor(HOME_KEY_GUARD_MS - 30);
  EXPECT_FALSE(ui_HomeRepeatFlag());
  tk::RunFor(40);
  EXPECT_TRUE(ui_HomeRepeatFlag());
  EXPECT_EQ(Only(Key(11), {"ind 1 6 "}), Strings{});
  E([] { EXPECT_TRUE(ui_EntryScreenActive()) << "the entry stays open"; });
  // A restart before the expiry: the stale expiry is dropped.
  E([] { ui_HomeRepeatTimerStart(); });
  tk::RunFor(300);
  E([] { ui_HomeRepeatTimerStart(); });
  tk::RunFor(300);
  EXPECT_FALSE(ui_HomeRepeatFlag()) << "600 ms after the first start, 300 after the second";
  tk::RunFor(250);
  EXPECT_TRUE(ui_HomeRepeatFlag());
}

// Engine message rows: the indications, popups and calls each row makes.
TEST_F(HomeEventsTest, EngineMessageRows) {
  struct Row {
    const char* name;
    uint16_t id;
    uint16_t size;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
    Strings want;
  };
  const std::vector<Row> rows = {
      {"1CBC kind 0", 0x1CBC, 16, {{12, 0}}, {}, {"ind 1 136 0", "ui_ShowPopupText 384"}},
      {"1CBC kind 1", 0x1CBC, 16, {{12, 1}}, {}, {"ind 1 137 0", "ui_ShowPopupText 376"}},
      {"1CBC kind 2", 0x1CBC, 16, {{12, 2}}, {}, {"ind 1 137 0", "ui_ShowPopupText 423"}},
      {"1CBC kind 3", 0x1CBC, 16, {{12, 3}}, {}, {}},
      {"1C0F lost", 0x1C0F, 32, {{12, 1}, {16, 2}}, {}, {"ind 1 139 0", "ui_ShowPopupText 10"}},
      {"1C0F reason 4 quiet", 0x1C0F, 32, {{12, 7}, {16, 25}, {20, 4}}, {}, {"ui_HomeCallViewClear"}},
      {"1C0F reason 3", 0x1C0F, 32, {{12, 7}, {16, 25}, {20, 3}}, {},
       {"ind 1 57 0", "ui_ShowPopupText 476", "ui_HomeCallViewClear"}},
      {"1C0F notice dialog", 0x1C0F, 32, {{12, 7}, {16, 37}}, {}, {"ui_ShowPopupTextFlagged 147 534"}},
      {"1C0F kind 4 is the call display's", 0x1C0F, 32, {{12, 4}}, {}, {}},
      {"1C5C category 8 code 1", 0x1C5C, 24, {{12, 8}, {16, 1}}, {}, {"ui_ShowPopupText 260"}},
      {"1C29 feature 0", 0x1C29, 36, {}, {{15, 0}}, {}},
      // The picker's list (kind 12) with the codeplug closed is empty: it
      // closes with its empty text, the radio running.
      {"1C29 unit picker", 0x1C29, 36, {{16, 9}}, {{12, 0}, {13, 4}, {15, 102}, {21, 1}},
       {kAccept, kAccept, "ui_ShowPopupText 953"}},
      {"1C29 quiet feature", 0x1C29, 36, {}, {{15, 7}, {20, 1}}, {}},
      {"1D13 both flags", 0x1D13, 16, {}, {{12, 1}, {13, 1}}, {"ui_HomeReturnSchedule", "ui_ShowPopupText 379"}},
      {"1D13 one flag", 0x1D13, 16, {}, {{12, 1}}, {}},
      {"8031", 0x8031, 12, {}, {}, {"ui_HomeReturnSchedule"}},
      {"1C2A consumed", 0x1C2A, 12, {}, {}, {}},
      {"1CFF location answer", 0x1CFF, 20, {{12, 8}}, {}, {kAccept, "ui_ShowPopupTextCb 147 779"}},
      {"1CFF other answer", 0x1CFF, 20, {{12, 3}}, {}, {}},
      {"1CAD result", 0x1CAD, 24, {{16, 2}, {20, 3}}, {{12, 0x01}, {13, 0x02}},
       {"ui_ShowPopupText 154"}},
      {"1CFE kind 4 without a position", 0x1CFE, 16, {{12, 4}}, {}, {}},
      {"short 1CBC dropped", 0x1CBC, 12, {}, {}, {}},
      {"short 1C0F dropped", 0x1C0F, 20, {{12, 1}, {16, 2}}, {}, {}},
      // 0x1C21 as the unit call sends it: the party record at +16 (its alias
      // empty), the unit at the record's +48.
      {"1C21 the party's number", MSG_ID_PARTY_NOTICE, PARTY_NOTICE_BYTES, {{PARTY_NOTICE_AT_UNIT, 291}}, {{12, 1}},
       {"ui_HomeSetCallText 0 ID 291"}},
      {"1C21 a talkgroup call", MSG_ID_PARTY_NOTICE, PARTY_NOTICE_BYTES, {{PARTY_NOTICE_AT_UNIT, 291}},
       {{12, 1}, {13, 1}}, {"ui_HomeSetCallText 0 Group call"}},
  };
  E([] { mmi_EngineModeStore(MMI_MODE_OPERATION); });
  const uint32_t shortBefore = tk::LogCount(UI_LOG_HOME_SHORT);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Strings calls = Message(r.id, r.size, r.words, r.bytes);
    EXPECT_EQ(Only(calls, {"ind 1 1", "ind 1 5 ", "ind 1 57", "ui_Show", "mmi_", "ui_HomeCallView", "ui_HomeReturn",
                           "ui_OpenUnit", "ui_List", "ui_HomeCaller", "ui_HomeSetCallText"}),
              r.want)
        << ::testing::PrintToString(calls);
  }
  EXPECT_EQ(tk::LogCount(UI_LOG_HOME_SHORT), shortBefore + 2);
}

// 0x1CBB as trunking's group key state lays it (name state 0 at +12, the
// name's length at +16, the name from +17): the name shows on line 2. Read
// with the length at +17 and the text from +18, "KEY1" showed as "EY1".
TEST_F(HomeEventsTest, GroupKeyNameAsTrunkingSendsIt) {
  E([] { mmi_EngineModeStore(MMI_MODE_OPERATION); });
  (void)Message(0x1CBB, 48, {{12, 0}, {32, 0}, {36, 0}, {40, 3}},
                {{16, 4}, {17, 'K'}, {18, 'E'}, {19, 'Y'}, {20, '1'}, {44, 0xFF}, {45, 0xFF}});
  std::vector<std::string> line2;
  for (const HomeLine& l : ui_HomeLineSetOf(1)->lines)
    if (l.text[0] != '\0') line2.emplace_back(l.text);
  EXPECT_EQ(line2, (std::vector<std::string>{"KEY1"}));
}

// An alert raised by 0x1C0F ends when the next indication message brings
// none.
TEST_F(HomeEventsTest, PendingAlertEndsWithoutANewOne) {
  EXPECT_EQ(Only(Message(0x1C0F, 32, {{12, 1}, {16, 15}}), {"ind 1 62", "ui_ShowPopupText"}),
            (Strings{"ind 1 62 0", "ui_ShowPopupText 35"}));
  EXPECT_EQ(Only(Message(0x1C0F, 32, {{12, 1}, {16, 16}}), {"mmi_Alert", "ind 1 138"}),
            (Strings{"ind 1 138 0"}));
  EXPECT_EQ(Only(Message(0x1C0F, 32, {{12, 1}, {16, 16}}), {"mmi_Alert"}), Strings{});
}

// The access code mode's start (engine event 0x801A) opens the secret
// entry on the home screen.
TEST_F(HomeEventsTest, AccessCodeStartOpensTheSecretEntry) {
  (void)Message(0x801A, 12);
  EXPECT_EQ(ui_TopScreenItem(), 137u);
}

// The close broadcast keeps the channel area and closes every screen on the
// home screen; with the busy view on, focus in hides both top bars.
TEST_F(HomeEventsTest, ReturnHomeAndBusyView) {
  E([] { (void)ui_ScreenOpen(ui_HomeScreen(), 75, 0); });
  tk::RunFor(20);
  ASSERT_NE(ui_TopScreenItem(), UI_ITEM_HOME);
  E([] { Send(QW_EVENT_MESSAGE, 1); });
  EXPECT_EQ(ui_TopScreenItem(), UI_ITEM_HOME);
  ASSERT_NE(Rec()->area, nullptr);
  EXPECT_EQ(ui_HomeScreen()->firstChild, Rec()->area) << "only the channel area is left";
  EXPECT_EQ(Rec()->area->nextSibling, nullptr);
  ASSERT_NE(ui_StatusBarWindow(), nullptr);
  E([] { Send(QW_EVENT_FOCUS_IN, 0); });
  EXPECT_NE(ui_StatusBarWindow()->mapped, 0u);
  E([] {
    ui_HomeBusyView(ui_HomeScreen(), true);
    Send(QW_EVENT_FOCUS_IN, 0);
  });
  EXPECT_EQ(ui_StatusBarWindow()->mapped, 0u) << "the busy view hides the status bar";
  tk::RunFor(300);
  char busy[40];
  ui_TextGet(HOME_BUSY_TEXT, busy, sizeof busy);
  const ChannelAreaState* s = ui_ChannelAreaStateOf(Rec()->area);
  EXPECT_EQ(s->lineMode, 1u);
  EXPECT_STREQ(s->texts[0], busy);
}

// ---- Channel area drawing ----

class ChannelAreaTest : public HomeEventsTest {
 protected:
  // The channel area's rows of the frame buffer after a redraw.
  static Strings AreaRows() {
    tk::RunFor(300);
    const QwRect r = Rec()->area->rect;
    const FrameBufferView v = ui_FrameBufferTestView();
    Strings frame;
    for (uint32_t y = 0; y < v.height && v.buffer != nullptr; y++) {
      std::string row;
      for (uint32_t x = 0; x < v.width; x++) row += ui_FrameBufferTestPixel(x, y) != 0 ? '#' : '.';
      frame.push_back(row);
    }
    Strings rows;
    for (int32_t y = r.y; y < r.y + r.h && y < static_cast<int32_t>(frame.size()); y++)
      rows.push_back(frame[static_cast<size_t>(y)].substr(static_cast<size_t>(r.x), static_cast<size_t>(r.w)));
    return rows;
  }
  static void Fill(const char* line1, const char* line2, bool meter) {
    static std::string a, b;
    static bool m;
    a = line1;
    b = line2;
    m = meter;
    E([] {
      const char* texts[2] = {a.c_str(), b.c_str()};
      ui_ChannelAreaSet(Rec()->area, b.empty() ? 1 : 2, nullptr, texts, 2, "", false, m, 2);
      // Keep the home screen's own draw from filling the area again.
      ui_ScreenSetDrawHandler(ui_HomeScreen(), [](QwGc* gc) { ui_GcClearWindow(gc); });
    });
  }
  static char Ink(const Strings& rows) { return rows.empty() || rows[0].empty() ? '#' : (rows[0][0] == '#' ? '.' : '#'); }
};

// Two lines: both show; the marker's tail is right-aligned on a box in the
// text colour that reaches the right edge, with the tail's letters cleared
// inside it.
TEST_F(ChannelAreaTest, TwoLinesAndMarkerBox) {
  Fill("CHANNEL", "ZONE\x12" "T1", false);
  const Strings rows = AreaRows();
  ASSERT_FALSE(rows.empty());
  const char ink = Ink(rows);
  const size_t w = rows[0].size();
  const int32_t border = ui_WindowBorder(Rec()->area);
  const size_t right = w - static_cast<size_t>(border) - 1;
  std::vector<size_t> inked, boxed;
  for (size_t y = 0; y < rows.size(); y++) {
    if (rows[y].find(ink) != std::string::npos) inked.push_back(y);
    if (rows[y][right] == ink) boxed.push_back(y);
  }
  ASSERT_FALSE(inked.empty());
  ASSERT_FALSE(boxed.empty()) << ::testing::PrintToString(rows);
  EXPECT_LT(inked.front(), boxed.front()) << "line 1 above the box";
  // Inside the box some pixels are cleared (the tail's letters).
  size_t cleared = 0;
  for (size_t y : boxed) {
    const size_t start = rows[y].rfind(ink == '#' ? '.' : '#', right);
    (void)start;
    for (size_t x = right - 6; x < right; x++) cleared += rows[y][x] != ink ? 1 : 0;
  }
  EXPECT_GT(cleared, 0u) << ::testing::PrintToString(rows);
  // Without the marker nothing reaches the right edge.
  Fill("CHANNEL", "ZONE", false);
  for (const std::string& row : AreaRows()) EXPECT_NE(row[right], ink) << ::testing::PrintToString(AreaRows());
}

// The meter column fills from the bottom: level * inner height / 1000.
TEST_F(ChannelAreaTest, MeterFillsByLevel) {
  for (const uint32_t level : {0u, 128u, 255u}) {
    SCOPED_TRACE(level);
    E([level] {
      LevelState s = mmi_LevelStateGet();
      s.level = static_cast<uint8_t>(level);
      mmi_LevelStateSet(s);
    });
    Fill("A", "", true);
    const Strings rows = AreaRows();
    ASSERT_FALSE(rows.empty());
    const char ink = Ink(rows);
    const int32_t frame = std::max<int32_t>(ui_WindowBorder(Rec()->area), 1);
    const int32_t width = ui_LevelMeterWidth(Rec()->area);
    const auto x = static_cast<size_t>(static_cast<int32_t>(rows[0].size()) - width + frame);
    const auto h = static_cast<int32_t>(rows.size());
    const int32_t inner = h - 2 * frame;
    int32_t filled = 0;
    for (int32_t y = frame; y < h - frame; y++) filled += rows[static_cast<size_t>(y)][x] == ink ? 1 : 0;
    EXPECT_EQ(filled, ui_LevelMeterFill(level * 1000 / 255, inner)) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[static_cast<size_t>(h - 1)][x - static_cast<size_t>(frame)], ink) << "the frame";
  }
  EXPECT_EQ(ui_LevelMeterFill(1500, 40), 40) << "a level above 1000 fills the meter";
}

// ---- Level bar ----

TEST(LevelBarGeometryTest, FillByTypeValueAndSize) {
  struct Row {
    uint32_t type, value, minimum, maximum;
    int32_t w, h;
    bool drawFill;
    int32_t fill, knobX, knobW;
  };
  const std::vector<Row> rows = {
      // w 128: margin 8, inner 108; h 64: bar 10.
      {1, 0, 0, 10, 128, 64, true, 0, 0, 0},        // the minimum: empty
      {1, 5, 0, 10, 128, 64, true, 54, 0, 0},       // the middle
      {1, 10, 0, 10, 128, 64, true, 108, 0, 0},     // the maximum: full
      {1, 12, 0, 10, 128, 64, true, 108, 0, 0},     // above: clamped full
      {1, 2, 5, 10, 128, 64, true, 0, 0, 0},        // below: clamped empty
      {1, 5, 5, 5, 128, 64, false, 0, 0, 0},        // minimum = maximum: no fill
      {2, 10, 0, 10, 128, 64, true, 108, 108, 10},  // slider at the maximum ends at 118
      {2, 0, 0, 10, 128, 64, true, 0, 10, 10},      // slider at the minimum starts at 10
      {2, 5, 0, 10, 128, 64, true, 54, 59, 10},
      {1, 3, 0, 4, 96, 32, true, 60, 0, 0},         // w 96: margin 6, inner 80
      {3, 5, 0, 10, 128, 64, false, 0, 0, 0},       // an unknown type: no fill
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "type " << r.type << " value " << r.value << " range " << r.minimum
                                      << ".." << r.maximum << " w " << r.w);
    const LevelBarGeometry g = ui_LevelBarGeometry(r.w, r.h, r.value, r.maximum, r.minimum, r.type);
    EXPECT_EQ(g.drawFill, r.drawFill);
    EXPECT_EQ(g.fill, r.fill);
    EXPECT_EQ(g.knobX, r.knobX);
    EXPECT_EQ(g.knobWidth, r.knobW);
    if (r.type == 2 && r.value >= r.maximum) {
      EXPECT_EQ(g.knobX + g.knobWidth, g.margin + 2 + g.innerWidth);
    }
  }
  EXPECT_EQ(ui_LevelBarGeometry(128, 64, 0, 0, 0, 1).barHeight, 10);
  EXPECT_EQ(ui_LevelBarHorizontalFill(128, 500), 46);  // (128 - 32 - 4) / 2
  EXPECT_EQ(ui_LevelBarHorizontalFill(128, 4000), 92);
}

// Bad ranges and values are logged and drawing goes on.
TEST_F(HomeEventsTest, LevelBarLogsBadRangeAndDraws) {
  const uint32_t range = tk::LogCount(UI_LOG_LEVEL_RANGE);
  const uint32_t value = tk::LogCount(UI_LOG_LEVEL_VALUE);
  E([] {
    QwWindow* bar = nullptr;
    ui_LevelBarCreate(ui_HomeScreen(), 0, 0, 128, 40, &bar);
    ASSERT_NE(bar, nullptr);
    ui_LevelBarSet(ui_LevelBarStateOf(bar), "A TITLE LONGER THAN TWENTY", 0, 0, 5, 5, 1, 5);
    EXPECT_STREQ(ui_LevelBarStateOf(bar)->title, "A TITLE LONGER THAN ");
    ui_WindowInvalidate(bar);
  });
  tk::RunFor(300);
  EXPECT_GT(tk::LogCount(UI_LOG_LEVEL_RANGE), range) << "minimum 5, maximum 5";
  EXPECT_EQ(tk::LogCount(UI_LOG_LEVEL_VALUE), value);
}

}  // namespace

// ---- Measurement choices and the home call handlers ----

namespace {

// The measurement requests 0x1CE7 sent meanwhile as (kind, stop).
std::vector<std::pair<uint32_t, uint32_t>> MeasureRequests() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const ::Heard& h : HeardOf(TASK_PERS, 0x1CE7))
    out.emplace_back(sys_GetBe32(h.body.data() + 4), sys_GetBe32(h.body.data() + 8));
  return out;
}

std::vector<uint32_t> TopOptions() {
  std::vector<uint32_t> out;
  const ListScreenState* s = ui_ListScreenStateOf(ui_TopScreen());
  if (s == nullptr) return out;
  for (uint32_t i = 0; i < s->choice.optionCount; i++) out.push_back(s->choice.options[i].value);
  return out;
}

uint32_t SelectOnTop(uint32_t option) {
  QwWindow* top = ui_TopScreen();
  const ListScreenState* s = ui_ListScreenStateOf(top);
  return s != nullptr && s->choice.select != nullptr ? s->choice.select(top, option) : 0;
}

}  // namespace

// The first list by the head's radio mode: mode 2 opens the start/stop list
// at once; other modes offer 71, and 72 only with the head's feature.
TEST_F(HomeEventsTest, MeasureListByRadioMode) {
  struct Row {
    uint32_t open, radioMode, features, item;
    std::vector<uint32_t> options;
  };
  const std::vector<Row> rows = {
      {230, 2, 0, 236, {2, 1}},
      {230, 1, 0, 237, {71}},
      {230, 1, 0x2000, 237, {71, 72}},
      // Family C through item 243 (the head feature that item asks).
      {243, 2, 0x200, 240, {}},
      {243, 1, 0x200, 241, {71, 72}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.open * 1000 + r.item);
    static const Row* row;
    row = &r;
    E([] {
      CurrentHeadRecord().radioMode = row->radioMode;
      CurrentHeadRecord().featureMask = row->features;
      ASSERT_NE(ui_ScreenOpen(ui_HomeScreen(), row->open, 0), nullptr);
    });
    EXPECT_EQ(ui_TopScreenItem(), r.item);
    EXPECT_EQ(TopOptions(), r.options);
    E([] { ui_HomeReturnFlushNow(); });
  }
}

// Start and stop through the lists: the kind by the list's item; the back
// key stops the family once (exit and destruction together) and closes.
TEST_F(HomeEventsTest, MeasureStartStopAndBack) {
  E([] {
    CurrentHeadRecord().radioMode = 2;
    (void)ui_ScreenOpen(ui_HomeScreen(), 235, 0);
  });
  EXPECT_EQ(ui_TopScreenItem(), 231u);
  HeardList().clear();
  Strings calls = CallsOf([] { EXPECT_EQ(SelectOnTop(2), 2u); });
  EXPECT_TRUE(Has(calls, "ind 1 133 0"));
  E([] { EXPECT_EQ(ui_InfoFlagGet(), 1u); });
  EXPECT_EQ(MeasureRequests(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}}));
  HeardList().clear();
  (void)CallsOf([] { ui_KeyEventHandle(KeyEvent{13, 0, 0, 0, 0}); });
  EXPECT_EQ(MeasureRequests(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}})) << "one stop";
  EXPECT_EQ(ui_TopScreenItem(), UI_ITEM_HOME);
  E([] { EXPECT_EQ(ui_InfoFlagGet(), 0u); });

  // Another mode: 72 leads to list 239, whose start is kind 2 (family A).
  E([] {
    CurrentHeadRecord().radioMode = 1;
    CurrentHeadRecord().featureMask = 0x2000;
    (void)ui_ScreenOpen(ui_HomeScreen(), 230, 0);
  });
  HeardList().clear();
  calls = CallsOf([] { EXPECT_EQ(SelectOnTop(72), 2u); });
  EXPECT_TRUE(Has(calls, kAccept));
  EXPECT_EQ(ui_TopScreenItem(), 239u);
  (void)CallsOf([] { (void)SelectOnTop(2); });
  EXPECT_EQ(MeasureRequests(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}}));
  // An option the first list does not offer: logged, reject.
  const uint32_t before = tk::LogCount(UI_LOG_MEASURE_OPTION);
  calls = CallsOf([] { EXPECT_EQ(ui_MeasureSubA(ui_TopScreen(), 5), 2u); });
  EXPECT_TRUE(Has(calls, kReject));
  EXPECT_EQ(tk::LogCount(UI_LOG_MEASURE_OPTION), before + 1);
  E([] { ui_HomeReturnFlushNow(); });
}

// Call frames that reach the home screen: the talkgroup view (kinds 4, 12,
// 13 of class 1), the site view (kinds 1, 10, 11) with the item-211
// substitution and its undo, and a short frame dropped.
TEST_F(HomeEventsTest, CallFramesOnTheHomeScreen) {
  E([] { mmi_EngineModeStore(MMI_MODE_OPERATION); });
  static std::vector<uint8_t> frame;
  frame = HomeFrameMessage({.kind = 12, .group = "GRP", .unit = "UNIT"});
  E([] { Send(QW_EVENT_ENGINE, reinterpret_cast<uintptr_t>(frame.data())); });
  E([] {
    EXPECT_EQ(ui_HomeCallView(), 2u);
    EXPECT_STREQ(ui_HomeAliasA(), "UNIT");
    EXPECT_STREQ(ui_HomeAliasB(), "GRP");
  });
  // Site view of a kind-2 record without the site flag: item 211 in place
  // of the home item until restored.
  frame = HomeFrameMessage({.kind = 10, .display = 2 << 1});
  std::strcpy(CurrentHeadRecord().siteText, "SITE");
  CurrentHeadRecord().featureMask |= 0x100;  // the head allows the substitution
  Strings calls = CallsOf([] { Send(QW_EVENT_ENGINE, reinterpret_cast<uintptr_t>(frame.data())); });
  EXPECT_TRUE(Has(calls, "ind 1 72 0"));
  E([] {
    EXPECT_EQ(ui_HomeCallView(), 4u);
    EXPECT_STREQ(ui_HomeCallViewName(), "SITE");
    EXPECT_EQ(ui_ScreenItemOf(ui_HomeScreen()), HOME_ITEM_CALL_ENTRY);
    EXPECT_EQ(ui_HomeCallSavedItem(), UI_ITEM_HOME);
  });
  calls = CallsOf([] { ui_HomeCallRestore(); });
  EXPECT_TRUE(Has(calls, "ind 0 65 0"));
  E([] {
    EXPECT_EQ(ui_ScreenItemOf(ui_HomeScreen()), UI_ITEM_HOME);
    EXPECT_EQ(ui_HomeCallSavedItem(), 0u);
  });
  // A frame cut short of its fields: logged, nothing changes.
  const uint32_t before = tk::LogCount(UI_LOG_HOME_SHORT);
  E([] { ui_HomeCallViewSet(0); });
  (void)Message(0x1C13, 100, {{28, 4}, {44, 1}});
  EXPECT_EQ(tk::LogCount(UI_LOG_HOME_SHORT), before + 1);
  E([] { EXPECT_EQ(ui_HomeCallView(), 0u); });
}

// Party notices: an ampersand and an apostrophe set their titles with the
// other party's text and post the party notice (an indication of kind 6
// with value 32, which keeps the head's call texts); any other kind (from a
// call report) is logged and shows nothing.
TEST_F(HomeEventsTest, PartyNoticeKinds) {
  struct Row {
    uint32_t kind, title;
  };
  static char t[64];
  static const Row* row;
  for (const Row& r : {Row{'&', 742}, Row{'\'', 322}}) {
    row = &r;
    E([] { mmi_CallLastIndicationForTest({}); });
    (void)CallsOf([] { ui_HomeCallPartyNotice(row->kind); });
    E([] {
      EXPECT_STREQ(ui_HomeCallViewTitle(), ui_TextGet(row->title, t, sizeof t));
      const MmiCallIndication last = mmi_CallLastIndication();
      EXPECT_EQ(last.kind, 6u);
      EXPECT_EQ(last.value, 32u);
    });
  }
  const uint32_t before = tk::LogCount(UI_LOG_HOME_PARTY_KIND);
  E([] {
    ui_HomeCallViewTextSet(45);
    ui_HomeCallPartyNotice('x');
  });
  EXPECT_EQ(tk::LogCount(UI_LOG_HOME_PARTY_KIND), before + 1);
  E([] { EXPECT_STREQ(ui_HomeCallViewTitle(), ui_TextGet(45, t, sizeof t)); });
}

// The own emergency on display: the select key sends one cancel request
// for the emergency's party (the frame's unit) and ends the view; a second
// press finds the key disabled until the view is rebuilt.
TEST_F(HomeEventsTest, OwnEmergencyCancelsOnce) {
  E([] {
    mmi_EngineModeStore(MMI_MODE_OPERATION);
    mmi_SettingKind30Store(1);
  });
  static std::vector<uint8_t> frame;
  frame = HomeFrameMessage({.kind = 1, .state = 5, .link = 1, .unit = "OWN", .unitId = 321});
  frame[10] = static_cast<uint8_t>(sys_LocalNodeId());
  frame[12 + 36] = 1;
  sys_PutBe16(&frame[12 + 604], 1);
  sys_PutBe32(&frame[12 + 616], 3);
  E([] {
    mmi_OnCallFrame(HomeFrameOf(frame));
    Send(QW_EVENT_ENGINE, reinterpret_cast<uintptr_t>(frame.data()));
    EXPECT_EQ(ui_HomeMode(), HOME_MODE_EMERGENCY);
    EXPECT_TRUE(ui_HomeEmergencyCancelAllowed());
  });
  HeardList().clear();
  (void)Key(14);
  (void)Key(14);
  tk::RunFor(5);
  const auto heard = HeardOf(TASK_PERS, 0x1C49);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(sys_GetBe16(heard[0].body.data() + 20), 321u);
  // Service type 16 at +16 (which also ends the alert outputs), no target.
  EXPECT_EQ(sys_GetBe32(heard[0].body.data() + 8), 16u);
  EXPECT_EQ(sys_GetBe32(heard[0].body.data() + 16), 0u);
  E([] { EXPECT_NE(ui_HomeMode(), HOME_MODE_EMERGENCY); });
}

// A key feature record with a feature the home screen does not run itself
// is answered to the PERS task with 0x1C27 (value 2) carrying its number,
// id, value, flags and last byte.
TEST_F(HomeEventsTest, KeyFeatureRecordIsAnswered) {
  HeardList().clear();
  (void)Message(0x1C29, 36, {{16, 9}, {28, 3}}, {{12, 0x01}, {13, 0x02}, {15, 7}, {20, 1}, {22, 0}, {23, 5}, {24, 4}});
  tk::RunFor(5);
  const auto heard = HeardOf(TASK_PERS, 0x1C27);
  ASSERT_EQ(heard.size(), 1u);
  const uint8_t* b = heard[0].body.data();
  EXPECT_EQ(sys_GetBe32(b + 4), 3u) << "flags";
  EXPECT_EQ(sys_GetBe32(b + 8), 9u) << "id";
  EXPECT_EQ(sys_GetBe16(b + 12), 5u) << "value";
  EXPECT_EQ(sys_GetBe16(b + 14), 0x0102u) << "number";
  EXPECT_EQ(sys_GetBe32(b + 16), 2u) << "the answer PERS takes";
  EXPECT_EQ(b[20], 4u);
}

// Another unit's emergency frame shows mode 13 with the party's name; the
// end of its call ends the view. A unit position gives the caller line.
TEST_F(HomeEventsTest, EmergencyFrameAndCallerLine) {
  E([] {
    mmi_EngineModeStore(MMI_MODE_OPERATION);
    mmi_SettingKind30Store(1);
  });
  static std::vector<uint8_t> frame;
  frame = HomeFrameMessage({.kind = 1, .state = 6, .link = 1, .options = 1, .unit = "OTHER"});
  // The call display takes the frame first (call id 1, handle 1, activity
  // 3): it is the record shown.
  frame[10] = static_cast<uint8_t>(sys_LocalNodeId());
  frame[12 + 36] = 1;
  sys_PutBe16(&frame[12 + 604], 1);
  sys_PutBe32(&frame[12 + 616], 3);
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    mmi_OnCallFrame(HomeFrameOf(frame));
    EXPECT_TRUE(mmi_FrameShown(HomeFrameOf(frame)));
  });
  E([] { Send(QW_EVENT_ENGINE, reinterpret_cast<uintptr_t>(frame.data())); });
  static char t[64];
  E([] {
    EXPECT_EQ(ui_HomeMode(), HOME_MODE_EMERGENCY);
    EXPECT_STREQ(ui_HomeLineSetOf(0)->lines[0].text, ui_TextGet(882, t, sizeof t));
    EXPECT_STREQ(ui_HomeLineSetOf(1)->lines[0].text, "OTHER");
    ui_HomeEmergencyCheckEnd();
    EXPECT_NE(ui_HomeMode(), HOME_MODE_EMERGENCY);
  });
  // 0x1CFE kind 3 with 1250 m at bearing 90 on a head with the compass.
  CurrentHeadRecord().featureMask = 0x200000;
  (void)Message(0x1CFE, 160, {{12, 3}, {HOME_POSITION_DISTANCE, 1250}},
                {{HOME_POSITION_PRESENT, 1}, {HOME_POSITION_BEARING + 1, 90}});
  E([] {
    const std::string line = ui_HomeCallerLine();
    EXPECT_NE(line.find("1.25"), std::string::npos) << line;
    EXPECT_NE(line.find(ui_TextGet(971, t, sizeof t)), std::string::npos) << line;
    EXPECT_FALSE(ui_HomeCallerPositionIs2());
  });
}
