// The home screen's content on a booted machine with the factory codeplug:
// the display mode by priority, the line sets and their cut, the number
// text, the line timers and the line indication on the virtual clock, the
// alias alert, the compass texts, the notice slots, and the home screen end
// to end with the status bar and a channel text from the PERS task.
#include <gtest/gtest.h>

#include "mmi/heads/call_alerts.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/heads/head_state.h"
#include "pers/pers_post.h"
#include "tests/mmi/engine_link_fixture.h"
#include "tests/mmi/home_frame.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"
#include "ui/status_bar/status_bar.h"

namespace {

using Strings = std::vector<std::string>;

class HomeTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    BuildChangedInstance(2, [](FcValue&) {});
    Up();
  }
  void TearDown() override {
    E([] { ui_Stop(0); });
    tk::RunFor(20);
    EngineLinkTest::TearDown();
  }
  static void E(std::function<void()> fn) { RunOnTask(TASK_UIMMI_ENGINE, std::move(fn)); }
  static void Up() {
    E([] {
      ui_Stop(0);
      mmi_DisplayOnNow();
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    });
    tk::RunFor(20);
    ASSERT_NE(ui_HomeScreen(), nullptr);
  }
  static HomeView View() { return ui_HomeViewOf(ui_HomeScreen()); }
  static void Update() {
    E([] { ui_HomeUpdate(ui_HomeScreen()); });
  }
  static std::string Text(uint32_t id) {
    char t[64];
    return ui_TextGet(id, t, sizeof t);
  }
  static std::vector<std::string> Set(uint32_t index) {
    std::vector<std::string> lines;
    for (const HomeLine& l : ui_HomeLineSetOf(index)->lines)
      if (l.text[0] != '\0') lines.emplace_back(l.text);
    return lines;
  }
  // The current head's channel text as 0x1C7F leaves it.
  static void ChannelText(const char* text, uint32_t value = 0) {
    HeadState& h = CurrentHeadRecord();
    std::strncpy(h.channelText, text, sizeof h.channelText - 1);
    h.channelValue = value;
  }
};

// One row per condition with every lower condition also true (the call
// display state and the call view state are one value each: a row of
// either holds the lowest of its kind below it instead). Modes 4 and 5 bind
// the select key to the menu with its label 19 ("Menu").
TEST_F(HomeTest, ModeByPriority) {
  struct Row {
    uint32_t row, mode, left, right;
    std::string line1, line2;
  };
  E([] {
    ui_HomeCallTextDirect(1, 3, "CALL", "");
    ui_HomeCallPartyTexts("PARTY A", "PARTY B");
  });
  const std::vector<Row> rows = {
      {15, 9, 4, 0, "", Text(269)},
      {14, 13, 4, 0, Text(318), "GROUP"},
      {13, 4, 0, 19, "", ""},
      {12, 0, 0, 0, "", "CALL"},
      {11, 10, 2, 0, Text(45), "NAME"},
      {10, 1, 4, 0, "UNIT", "GROUP"},
      {9, 3, 2, 0, "", Text(115)},
      {8, 0, 0, 0, Text(322), ""},
      {7, 5, 6, 19, Text(174), ""},
      {6, 7, 4, 0, "PARTY A", "PARTY B"},
      {5, 7, 4, 13, "PARTY A", "PARTY B"},
      {4, 6, 0, 12, "UNIT", "GROUP"},
      {3, 6, 0, 12, "UNIT", "GROUP"},
      {2, 10, 2, 0, Text(45), "NAME"},
      {1, 12, 0, 0, Text(447), ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    static uint32_t row;
    row = r.row;
    E([] {
      // The call phase is one value: the channel-busy phase (3, code 36)
      // holds from row 8 down to row 5, phase 5 (right label 12 in mode 6)
      // below them.
      if (row <= 8) mmi_CallLastIndicationForTest(row <= 4 ? MmiCallIndication{5, 0, 0} : MmiCallIndication{3, 36, 0});
      mmi_TimedAlertActiveSet(row <= 7 ? 1 : 0);
      CurrentHeadRecord().channelFlag2 = row <= 1 ? 1 : 0;
      ui_HomeNoticeFlagSet(row <= 15);
      if (row <= 14) {
        mmi_SettingKind30Store(1);  // aliases shown
        static const std::vector<uint8_t> own = HomeFrameMessage({.state = 5, .link = 1, .unit = "GROUP"});
        ui_HomeEmergencyData(HomeFrameOf(own));
      } else {
        ui_HomeEmergencyEnd(0);
      }
      CurrentHeadRecord().radioMode = 0;
      // The call display state of the highest of its rows at or below this one.
      uint32_t cds = 0;
      for (const auto& [at, state] : {std::pair{13u, 4u}, {9u, 2u}, {6u, 3u}, {5u, 5u}, {3u, 1u}})
        if (row <= at) cds = state;
      mmi_CallDisplayStateSet(cds);
      uint32_t view = 0;
      for (const auto& [at, state] : {std::pair{12u, 1u}, {11u, 3u}, {4u, 2u}, {2u, 4u}})
        if (row <= at) view = state;
      std::strcpy(CurrentHeadRecord().siteText, "NAME");
      ui_HomeCallViewSite(45);  // title text 45, the site's name
      ui_HomeCallViewSet(view);
      ui_HomeAliasViewSet(row <= 10);
      ui_HomeCallViewAlias(false, "GROUP", 0, "UNIT", 0);
      ui_HomeUpdate(ui_HomeScreen());
    });
    const HomeView v = View();
    EXPECT_EQ(ui_HomeMode(), r.mode);
    EXPECT_EQ(v.leftLabel, r.left);
    EXPECT_EQ(v.rightLabel, r.right);
    const Strings s1 = Set(0);
    const Strings s2 = Set(1);
    EXPECT_EQ(s1.empty() ? "" : s1[0], r.line1) << ::testing::PrintToString(s1);
    EXPECT_EQ(s2.empty() ? "" : s2[0], r.line2) << ::testing::PrintToString(s2);
  }
}

// A cut line ends with ".." only once the start-up is done; the number
// text shows the name source's value with option 0x25308.
TEST_F(HomeTest, LineCutAndNumberText) {
  const std::string longText(40, 'x');
  static HomeLineSet set;
  static std::string text;
  text = longText + "\nshort";
  for (const uint32_t kind : {2u, 1u}) {
    SCOPED_TRACE(kind);
    static uint32_t k;
    k = kind;
    E([] {
      mmi_HeadClassSet(k);
      ui_HomeLineSetClear(&set);
      EXPECT_EQ(ui_HomeLinesFromText(text.c_str(), &set, false), 0u);
    });
    const std::string want = kind == 1 ? std::string(34, 'x') + ".." : std::string(36, 'x');
    EXPECT_EQ(set.lines[0].text, want);
    EXPECT_STREQ(set.lines[1].text, "short");
    EXPECT_STREQ(set.lines[2].text, "");
  }
  ChannelText("CH 1", 42);
  E([] { ui_HomeCallFlagSet(1); });
  EXPECT_STREQ(View().line1, "CH 1");
  EXPECT_STREQ(View().number, "");
  BuildChangedInstance(2, [](FcValue& v) {
    if (v.id == HOME_FIELD_NUMBER) v.number = 1;
  });
  Update();
  EXPECT_STREQ(View().number, "42");
  ChannelText("CH 1", 0);
  Update();
  EXPECT_STREQ(View().number, "") << "a value of 0 is not shown";
}

// The line timer's rotation wraps over the set's shown lines, and follows
// the set when its lines change: it goes back to the first of the new ones.
TEST_F(HomeTest, LineRotationWrapsAndFollowsTheSet) {
  ChannelText("A\nB\nC\nD");
  E([] { ui_HomeCallFlagSet(1); });
  tk::RunFor(50);
  const auto walk = [](int expiries) {
    Strings seen;
    for (int i = 0; i < expiries; i++) {
      seen.emplace_back(View().line1);
      tk::RunFor(HOME_LINE_TIMER_MS);
    }
    return seen;
  };
  EXPECT_EQ(walk(6), (Strings{"A", "B", "C", "D", "A", "B"}));
  ChannelText("X\nY");
  Update();
  tk::RunFor(50);  // between the restarted timer's expiries
  EXPECT_EQ(walk(3), (Strings{"X", "Y", "X"}));
  // One line left: the timer stops and the line stays.
  ChannelText("Z");
  Update();
  tk::RunFor(50);
  EXPECT_EQ(walk(2), (Strings{"Z", "Z"}));
}

// A three-line set turns every 3000 ms; line 2 holds the channel text for
// 1500 ms (status 2 -> 3 -> 0).
TEST_F(HomeTest, LineTimerAndLine2Hold) {
  ChannelText("A\nB\nC");
  E([] { ui_HomeCallFlagSet(1); });
  EXPECT_TRUE(View().multi1);
  tk::RunFor(50);  // between the timer's expiries
  Strings seen;
  for (int i = 0; i < 4; i++) {
    seen.emplace_back(View().line1);
    tk::RunFor(HOME_LINE_TIMER_MS);
  }
  EXPECT_EQ(seen, (Strings{"A", "B", "C", "A"}));
  E([] {
    ui_HomeLine2StatusSet(2);
    ui_HomeUpdate(ui_HomeScreen());
  });
  EXPECT_EQ(ui_HomeLine2Status(), 3u);
  tk::RunFor(HOME_LINE2_HOLD_MS - 100);
  EXPECT_EQ(ui_HomeLine2Status(), 3u);
  tk::RunFor(200);
  EXPECT_EQ(ui_HomeLine2Status(), 0u);
  // A temporary channel text (0x1CBB) shows on line 2 through the hold and
  // is forgotten after it.
  static const auto line2 = [] {
    const Strings s2 = Set(1);
    return s2.empty() ? std::string() : s2[0];
  };
  E([] {
    ui_HomeLine2TextSet("TEMP");
    ui_HomeLine2StatusSet(2);
    ui_HomeUpdate(ui_HomeScreen());
  });
  EXPECT_EQ(line2(), "TEMP");
  tk::RunFor(HOME_LINE2_HOLD_MS + 100);
  E([] {
    ui_HomeLine2StatusSet(2);
    ui_HomeUpdate(ui_HomeScreen());
  });
  EXPECT_NE(line2(), "TEMP");
}

// The line's indication goes on 1000 ms after the line shows on the
// focused home screen, not before, and off when a popup covers it.
TEST_F(HomeTest, LineIndicationFollowsTheFocus) {
  // The scan line (text 299) carries indication 102.
  E([] { mmi_ScanDisplay(1, 0); });
  tk::RunFor(HOME_ACTIVITY_MS);
  calls_.clear();
  Update();
  EXPECT_EQ(ui_HomeIndicationId(), 102u);
  tk::RunFor(900);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "ind 1 102 0"), 0);
  tk::RunFor(200);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "ind 1 102 0"), 1);
  EXPECT_TRUE(ui_HomeIndicationActive());
  mmi_EngineModeStore(MMI_MODE_OPERATION);  // every popup passes
  RunOnTask(TASK_PERS, [] { (void)ui_ShowPopupText(425); });
  tk::RunFor(20);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "ind 0 102 0"), 1);
  EXPECT_FALSE(ui_HomeIndicationActive());
  E([] { mmi_ScanDisplay(0, 0); });
}

// An alert alias blinks nine times (text 45 and a space) and the saved
// texts come back with indication 69 off and the 20 s hold.
TEST_F(HomeTest, AliasAlertBlinksNineTimes) {
  calls_.clear();
  E([] { ui_HomeAliasShow(0, true, "NAME", "ALIAS"); });
  EXPECT_EQ(std::string(ui_HomeAliasA()), Text(45));
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "ind 1 69 0"), 1);
  uint32_t spaces = 0;
  std::string last = ui_HomeAliasA();
  for (int ms = 0; ms < 25000 && ui_HomeAliasBlinking(); ms += 100) {
    tk::RunFor(100);
    if (last != ui_HomeAliasA() && std::string(ui_HomeAliasA()) == " ") spaces++;
    last = ui_HomeAliasA();
  }
  tk::RunFor(1300);
  EXPECT_FALSE(ui_HomeAliasBlinking());
  EXPECT_EQ(spaces, 5u);  // nine changes: five blanks, four texts
  EXPECT_STREQ(ui_HomeAliasA(), "NAME");
  EXPECT_STREQ(ui_HomeAliasB(), "ALIAS");
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "ind 0 69 0"), 1);
  EXPECT_TRUE(ui_HomeHoldRunning());
}

// Compass texts by bearing; 361 logs a fault and gives 969.
TEST_F(HomeTest, CompassTexts) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 969},   {22, 969},  {23, 974},  {67, 974},  {68, 971},
                                                 {112, 971}, {113, 976}, {158, 970}, {203, 975}, {248, 972},
                                                 {292, 972}, {293, 973}, {336, 973}, {337, 969}, {360, 969}};
  for (const auto& [bearing, text] : cases) EXPECT_EQ(ui_HomeCompassText(bearing), text) << bearing;
  tk::ClearLogs();
  EXPECT_EQ(ui_HomeCompassText(361), 969u);
  bool logged = false;
  for (const auto& l : tk::Logs()) logged = logged || (l.line == UI_LOG_HOME_BEARING && l.aux1 == 361);
  EXPECT_TRUE(logged);
}

// Notice slots: a pending slot's text leads set 2; the master flag clears
// with the last slot.
TEST_F(HomeTest, NoticeSlots) {
  E([] {
    ui_HomeTextMessage(17, 0);
    ui_HomeTextsPendingSet();
    ui_HomeUpdate(ui_HomeScreen());
  });
  EXPECT_TRUE(ui_NoticeMasterFlag());
  EXPECT_EQ(Set(1).at(0), Text(100));
  E([] { ui_NoticeSlotClear(0); });
  EXPECT_TRUE(ui_NoticeMasterFlag());
  E([] {
    ui_HomeTextMessage(17, 1);
    ui_HomeUpdate(ui_HomeScreen());
  });
  EXPECT_FALSE(ui_NoticeMasterFlag());
  EXPECT_TRUE(Set(1).empty());
}

// After mode 4 the home screen is the base under the status bar with the
// battery glyph of the report; without 0x8032 the sets stay empty; after
// it, a 0x1C7F from the PERS task puts its channel text on line 1.
TEST_F(HomeTest, EndToEndChannelLine) {
  EXPECT_EQ(ui_BaseScreen(), ui_HomeScreen());
  EXPECT_EQ(ui_HomeStatusFlags(), 0u);
  ToEngine(0x1C6F, 28, {0, 0, 0, 1, 0, 0, 0, 4, 0x0E, 0x74, 0, 50, 1, 1, 4});
  tk::RunFor(20);
  EXPECT_EQ(*static_cast<const char*>(ui_StatusIconState(13)), static_cast<char>(0x94));
  static uint8_t source[52];
  std::memset(source, 0, sizeof source);
  std::strcpy(reinterpret_cast<char*>(source + 1), "Fire 1");
  RunOnTask(TASK_PERS, [] { pers_PostText1C7F(sys_LocalNodeId(), 0, source, 0, 0, 0, 0, 0, 0, 0); });
  tk::RunFor(20);
  EXPECT_TRUE(Set(0).empty());
  EXPECT_TRUE(Set(1).empty());
  SendBytes(TASK_UIMMI_ENGINE, HOME_EVENT_CALL_FLAG, {0, 0, 0, 0});
  tk::RunFor(20);
  EXPECT_EQ(ui_HomeStatusFlags(), 2u);
  RunOnTask(TASK_PERS, [] { pers_PostText1C7F(sys_LocalNodeId(), 0, source, 0, 0, 0, 0, 0, 0, 0); });
  tk::RunFor(20);
  EXPECT_STREQ(View().line1, "Fire 1");
}

// A head's alert setting (0x1CF5) starts the line timer's 3000 ms again:
// the next line shows 3000 ms after the notice, not at the old expiry.
TEST_F(HomeTest, AlertSettingRestartsLineTimer) {
  ChannelText("A\nB\nC");
  E([] { ui_HomeCallFlagSet(1); });
  tk::RunFor(50);
  ASSERT_STREQ(View().line1, "A");
  tk::RunFor(2000);
  static std::vector<uint8_t> note;
  note.assign(40, 'x');
  note[8] = note[10] = sys_LocalNodeId();
  note[12] = 1;
  auto* m = reinterpret_cast<TaskMessage*>(note.data());
  m->size = 40;
  m->id = 0x1CF5;
  E([m] { mmi_AlertSettingNotify(m); });
  tk::RunFor(2000);
  EXPECT_STREQ(View().line1, "A") << "the old expiry has passed";
  tk::RunFor(1100);
  EXPECT_STREQ(View().line1, "B");
}

// A request result (0x1C17) of kind 1 turns the scan display on: set 1
// gets the scan line (text 299) on every update until a result of kind 0
// turns it off; a kind above 2 changes nothing.
TEST_F(HomeTest, ScanLineFollowsRequestResults) {
  static std::vector<uint8_t> note;
  const auto result = [](uint32_t kind) {
    note.assign(24, 0);
    note[8] = note[10] = sys_LocalNodeId();
    auto* m = reinterpret_cast<TaskMessage*>(note.data());
    m->size = 24;
    m->id = 0x1C17;
    sys_PutBe32(&note[16], kind);
    sys_PutBe32(&note[20], 7);
    E([m] { ui_HomeScanState(m); });
  };
  const auto scanning = [] {
    const Strings s1 = Set(0);
    return std::find(s1.begin(), s1.end(), Text(299)) != s1.end();
  };
  result(1);
  EXPECT_TRUE(scanning());
  Update();
  EXPECT_TRUE(scanning()) << "every update keeps it";
  result(3);
  EXPECT_TRUE(scanning());
  result(0);
  EXPECT_FALSE(scanning());
  result(2);
  EXPECT_FALSE(scanning()) << "the third display is no scan line";
}

}  // namespace
