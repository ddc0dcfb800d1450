// The engine's small modules on a booted machine: the two accessory
// selectors as message tables, the adjustable level's range and steps, the
// battery record's smoothing and notices, the start/end notices and their
// dialog, the output route and its option, and the request end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fault_log.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/accessory_selectors.h"
#include "mmi/engine/adjustable_level.h"
#include "mmi/engine/battery_record.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/feature_switch.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/small_operations.h"
#include "mmi/engine/start_notices.h"
#include "storage/nv_store.h"
#include "tests/mmi/dialog_probe.h"
#include "tests/mmi/engine_link_fixture.h"

namespace {

// A message of `size` bytes with the local address, payload from byte 12.
Bytes MessageBytes(uint16_t id, uint32_t size, const Bytes& payload, uint8_t sender = 0xFF) {
  const uint8_t N = sys_LocalNodeId();
  Bytes b(size, 0);
  auto* m = reinterpret_cast<TaskMessage*>(b.data());
  m->size = static_cast<uint16_t>(size);
  m->id = id;
  b[8] = sender == 0xFF ? N : sender;
  b[10] = N;
  for (size_t i = 0; i < payload.size() && 12 + i < size; i++) b[12 + i] = payload[i];
  return b;
}

const TaskMessage* AsMessage(const Bytes& b) { return reinterpret_cast<const TaskMessage*>(b.data()); }

Bytes SelectorEvent(uint32_t selector, uint32_t event, uint32_t count, uint8_t position, int16_t step) {
  return Cat({Be32(selector), Be32(event), Be32(count), {position, 0}, Be16(static_cast<uint16_t>(step))});
}

class SmallModulesTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_AccessorySelectorsTestReset();
      mmi_BatteryRecordTestReset();
      mmi_StartNoticesTestReset();
    });
  }
  // mmi_SelectorMessage with a 0x1CB9 of this payload, on the engine.
  static void Selector(const Bytes& payload) {
    static Bytes m;
    m = MessageBytes(MSG_ID_SELECTOR_EVENT, MMI_SELECTOR_MESSAGE_SIZE, payload);
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_SelectorMessage(AsMessage(m)); });
  }
  // Selector 0 is the knob present here; selector 1 (absent here) is
  // reported by the linked unit, whose position the engine asks for with
  // 0x1CB8.
  static void LinkSelector1() {
    ToEngine(MSG_ID_SELECTOR_REPORT, MMI_SELECTOR_REPORT_SIZE, Cat({Be32(1), {3, 0}}));
    tk::RunFor(20);
    ASSERT_TRUE(mmi_SelectorKnown(1));
    ASSERT_FALSE(mmi_SelectorPresent(1));
  }
  static void Battery(uint8_t x, uint8_t level, uint8_t y, uint8_t z, uint8_t bars) {
    static Bytes m;
    m = MessageBytes(0x1C6F, 28, Cat({Be32(1), Be32(2), Be16(3), {x, level, y, z, bars}}));
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_OnNotify1C6F(AsMessage(m)); });
  }
};


// Event 6: selector 0 steps its position with wrap into 1..16 when counted,
// keeps the message's position otherwise; selector 1 keeps it. The result
// goes round as event 2 and is stored.
TEST_F(SmallModulesTest, SelectorMovementWrapsIntoSixteenPositions) {
  const uint8_t N = sys_LocalNodeId();
  struct Case {
    uint32_t selector, count;
    uint8_t position;
    int16_t step;
    uint8_t stored;
    int16_t sentStep;
  };
  const std::vector<Case> cases = {
      {0, 1, 15, 3, 2, 3},     {0, 1, 15, -16, 15, -16}, {0, 2, 1, -1, 16, -1}, {0, 1, 16, 1, 1, 1},
      {0, 1, 8, -40, 16, -40}, {0, 0, 7, 5, 7, 0},       {1, 2, 3, 4, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selector << " " << int(c.position) << " " << c.step);
    HeardList().clear();
    Selector(SelectorEvent(c.selector, MMI_SELECTOR_EVENT_MOVE, c.count, c.position, c.step));
    tk::RunFor(20);
    const auto reposted = HeardOf(TASK_UIMMI_ENGINE, MSG_ID_SELECTOR_EVENT);
    ASSERT_EQ(reposted.size(), 1u);
    EXPECT_EQ(reposted[0].body, Cat({{N, 0, N, 0}, SelectorEvent(c.selector, 2, c.count, c.stored, c.sentStep)}));
    EXPECT_EQ(mmi_SelectorStateGet(c.selector).position, c.stored);
    EXPECT_EQ(mmi_SelectorStateGet(c.selector).active, 1);
  }
}

// Event 2 stores and tells PERS; event 7 makes both inactive and resets
// both through the key link (the present one reports, the linked one is
// asked).
TEST_F(SmallModulesTest, SelectorPositionAndReleaseEvents) {
  const uint8_t N = sys_LocalNodeId();
  LinkSelector1();
  HeardList().clear();
  Selector(SelectorEvent(1, 2, 0, 3, 0));
  tk::RunFor(20);
  EXPECT_EQ(mmi_SelectorStateGet(1).position, 3);
  std::vector<Bytes> notices;
  for (const ::Heard& h : HeardOf(TASK_PERS, MSG_ID_SELECTOR_CHANGE)) notices.push_back(h.body);
  EXPECT_EQ(notices, std::vector<Bytes>{Cat({{3, 0, N, 0}, Be32(3)})});

  Selector(SelectorEvent(0, MMI_SELECTOR_EVENT_MOVE, 1, 4, 1));
  tk::RunFor(20);
  ASSERT_EQ(mmi_SelectorStateGet(0).active, 1);
  HeardList().clear();
  Selector(SelectorEvent(0, MMI_SELECTOR_EVENT_RELEASE, 0, 0, 0));
  tk::RunFor(20);
  EXPECT_EQ(mmi_SelectorStateGet(0).active, 0);
  std::vector<uint32_t> reported;
  for (const ::Heard& h : HeardOf(TASK_UIMMI_ENGINE, MSG_ID_SELECTOR_EVENT)) {
    reported.push_back(sys_GetBe32(h.body.data() + 4));
    EXPECT_EQ(sys_GetBe32(h.body.data() + 8), 2u);  // the reset's event
  }
  // Selector 0 reports at once (PERS's copy of the 0x1CB8 may come back later).
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), 0u);
  std::vector<Bytes> asked;
  for (const ::Heard& h : HeardOf(TASK_PERS, MSG_ID_SELECTOR_REQUEST)) asked.push_back(h.body);
  EXPECT_EQ(asked, std::vector<Bytes>{Cat({{N, 0, N, 0}, Be32(1), Be32(0), {0, 0, 0, 0}, Be32(2)})});
}

// What the engine makes of a selector event by selector mode and engine
// mode: hand-over (mode 0, count 0), 0x805A in engine mode 6 (count 1),
// nothing in engine mode 5, the reject in mode 1.
TEST_F(SmallModulesTest, SelectorUseByModes) {
  const uint8_t N = sys_LocalNodeId();
  struct Case {
    const char* name;
    uint32_t mode, engineMode, count;
    std::vector<std::string> calls;  // hand-over, popup, reject (indication 6)
    bool value;                      // 0x805A sent
  };
  const std::vector<Case> cases = {
      {"hand-over", 0, 1, 0, {}, false},
      {"quiet engine mode", 0, 5, 0, {}, false},
      {"value in engine mode 6", 0, 6, 1, {}, true},
      {"counted outside mode 6", 0, 1, 1, {}, false},
      {"mode 1 reject", 1, 1, 0, {"ind 1 6 0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static uint32_t mode;
    mode = c.mode;
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_SelectorModeSet(0, mode); });
    mmi_EngineModeStore(c.engineMode);
    calls_.clear();
    HeardList().clear();
    Selector(SelectorEvent(0, 2, c.count, 9, -2));
    tk::RunFor(20);
    std::vector<std::string> got;
    for (const std::string& call : calls_)
      if (call.rfind("mmi_SelectorHandOver", 0) == 0 || call.rfind("ui_ShowPopupText", 0) == 0 ||
          call == "ind 1 6 0")
        got.push_back(call);
    EXPECT_EQ(got, c.calls);
    std::vector<Bytes> values;
    for (const ::Heard& h : HeardOf(TASK_UIMMI_ENGINE, MSG_ID_SELECTOR_VALUE)) values.push_back(h.body);
    EXPECT_EQ(values, c.value ? std::vector<Bytes>{Cat({{N, 0, N, 0}, Be32(255), Be16(0xFFFE), {0, 0}})}
                              : std::vector<Bytes>{});
  }
}

// The first mode setting, and a change from 1 to 0, reset the selector
// through the key link (event 1).
TEST_F(SmallModulesTest, SelectorModeSettingResets) {
  LinkSelector1();
  std::vector<size_t> resets;
  for (const uint32_t mode : {0u, 0u, 1u, 0u}) {
    static uint32_t m;
    m = mode;
    HeardList().clear();
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_SelectorModeSet(1, m); });
    tk::RunFor(20);
    resets.push_back(HeardOf(TASK_PERS, MSG_ID_SELECTOR_REQUEST).size());
  }
  EXPECT_EQ(resets, (std::vector<size_t>{1, 0, 0, 1}));
  EXPECT_EQ(mmi_SelectorStateGet(1).configured, 1);
}

// Steps of 20 with 255 and the minimum as limits, computed signed.
TEST_F(SmallModulesTest, LevelSteps) {
  const uint8_t N = sys_LocalNodeId();
  struct Case {
    uint8_t level, minimum;
    uint32_t up;
    uint8_t want;
  };
  const std::vector<Case> cases = {
      {240, 0, 1, 255}, {235, 0, 1, 255}, {100, 0, 1, 120}, {25, 10, 0, 10}, {5, 0, 0, 0}, {30, 10, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.level) << (c.up ? " up" : " down"));
    mmi_LevelStateSet({c.level, c.minimum, 255});
    static uint32_t up;
    up = c.up;
    const auto sent = Heard(TASK_PERS, MSG_ID_LEVEL_SEND, [] { mmi_LevelStep(up); });
    EXPECT_EQ(mmi_LevelStateGet().level, c.want);
    uint8_t stored = 0;
    nv_Read(MMI_NV_LEVEL, &stored, 1);
    EXPECT_EQ(stored, c.want);
    EXPECT_EQ(sent, std::vector<Bytes>{Cat({{N, 0, N, 0}, Be32(0), {8, c.want, 0, 0}})});
  }
  // At the limit nothing changes and nothing is sent.
  mmi_LevelStateSet({255, 0, 255});
  EXPECT_TRUE(Heard(TASK_PERS, MSG_ID_LEVEL_SEND, [] { mmi_LevelStep(1); }).empty());
}

// The range top from the step count; more than 20 steps is logged and taken
// as 20 (21 steps would wrap the u8 top to 12).
TEST_F(SmallModulesTest, LevelRangeFromSteps) {
  struct Case {
    uint32_t steps, minimum, stored;
    uint8_t top, level;
    size_t logged;
  };
  const std::vector<Case> cases = {
      {2, 0, 80, 26, 80, 0}, {20, 0, 80, 255, 80, 0}, {21, 0, 80, 255, 80, 1}, {255, 0, 80, 255, 80, 1},
      {1, 100, 80, 13, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    BuildWith(2, {{MMI_FIELD_LEVEL_STEPS, c.steps}, {MMI_FIELD_LEVEL_MIN, c.minimum}});
    tk::ClearLogs();
    // The state as the start leaves it, before the hardware's first report
    // (a moment later) sets the level.
    static LevelState started;
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_LevelInit();
      started = mmi_LevelStateGet();
    });
    EXPECT_EQ(started.maximum, c.top);
    EXPECT_EQ(started.minimum, c.minimum);
    EXPECT_EQ(started.level, c.level);
    EXPECT_EQ(tk::LogCount(MMI_LOG_LEVEL_STEPS), c.logged);
  }
}

// Hardware reports of states 0 and 1 go to PERS as 0x1D12; others do not.
// PERS's copy back sets the level.
TEST_F(SmallModulesTest, LevelHardwareReports) {
  const uint8_t N = sys_LocalNodeId();
  for (const uint8_t state : {0, 1, 2}) {
    static uint8_t s;
    s = state;
    const auto sent = Heard(TASK_PERS, MSG_ID_LEVEL_REPORT, [] { mmi_LevelHardwareReport(77, s); });
    EXPECT_EQ(sent, state > 1 ? std::vector<Bytes>{}
                              : std::vector<Bytes>{Cat({{N, 0, N, 0}, {77, 0, 0, 0}, Be32(state)})});
  }
  static Bytes m;
  m = MessageBytes(MSG_ID_LEVEL_REPORT, MMI_LEVEL_MESSAGE_SIZE, Cat({{99, 0, 0, 0}, Be32(1)}));
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_LevelMessage(AsMessage(m)); });
  EXPECT_EQ(mmi_LevelStateGet().level, 99);
}

// Smoothing: a rise of 5 or less is kept back, a rise of 6 or any fall is
// taken; the level classes at their edges.
TEST_F(SmallModulesTest, BatterySmoothingAndLevels) {
  struct Step {
    uint8_t reading, smoothed;
    uint32_t level;
  };
  const std::vector<Step> steps = {
      {81, 81, 4}, {80, 80, 3}, {85, 80, 3}, {86, 86, 4}, {21, 21, 3}, {20, 20, 2},
      {5, 5, 2},   {4, 4, 1},   {9, 4, 1},   {10, 10, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.reading));
    Battery(1, s.reading, 0, 1, 1);
    EXPECT_EQ(mmi_BatteryRecord()->smoothed, s.smoothed);
    EXPECT_EQ(mmi_StatusLevel(), s.level);
  }
  const BatteryRecord* r = mmi_BatteryRecord();
  EXPECT_EQ(r->kind, 1u);
  EXPECT_EQ(r->batteryClass, 2u);
  EXPECT_EQ(r->value, 3u);
}

// Indication 134 (arg 1), popups 538 (once), 283 and 282, indication 133,
// and the icon refresh of kind 13 after every report.
TEST_F(SmallModulesTest, BatteryNotices) {
  struct Step {
    uint8_t x, y, z, bars;
    uint32_t engineMode;
    std::vector<std::string> calls;
  };
  const std::vector<Step> steps = {
      {1, 0, 1, 1, 1, {}},
      {0, 1, 0, 0, 2, {"ind 1 134 1", "ui_ShowPopupText 538", "ui_ShowPopupText 283", "ind 1 133 0"}},
      {0, 1, 0, 0, 1, {"ind 0 134 1"}},
      {1, 0, 1, 0, 2, {"ui_ShowPopupText 282", "ind 1 133 0"}},
      {1, 1, 1, 0, 2, {}},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    mmi_EngineModeStore(s.engineMode);
    calls_.clear();
    Battery(s.x, 50, s.y, s.z, s.bars);
    tk::RunFor(20);
    std::vector<std::string> want = s.calls;
    want.push_back("ui_StatusIconUpdate 13");
    std::vector<std::string> got;
    for (const std::string& c : calls_)
      if (c.rfind("ind ", 0) == 0 || c.rfind("ui_", 0) == 0) got.push_back(c);
    EXPECT_EQ(got, want);
  }
}

TEST_F(SmallModulesTest, ShortBatteryReportIsLoggedAndDropped) {
  static Bytes m;
  m = MessageBytes(0x1C6F, 26, Cat({Be32(1), Be32(2), Be16(3), {0, 40, 1, 0}}));
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_OnNotify1C6F(AsMessage(m)); });
  EXPECT_EQ(tk::LogCount(MMI_LOG_BATTERY_SHORT), 1u);
  EXPECT_EQ(mmi_BatteryRecord()->level, 0);
}

// The start/end notices: only the first active entry is shown; an end code
// clears its entry and stops the search.
TEST_F(SmallModulesTest, StartEndNoticeCodes) {
  struct Step {
    uint32_t code, flag;
    std::vector<std::pair<uint8_t, uint8_t>> entries;  // (active, shown) of 0..2
    uint32_t shownText, shownIndication, pendingText;
  };
  const std::vector<Step> steps = {
      {7, 1, {{0, 0}, {1, 1}, {0, 0}}, 676, 189, 0},
      {10, 1, {{1, 1}, {1, 0}, {0, 0}}, 839, 191, 0},
      {13, 1, {{1, 1}, {1, 0}, {1, 0}}, 839, 191, 0},
      {11, 0, {{0, 0}, {1, 0}, {1, 0}}, 0, 0, 676},
      {8, 0, {{0, 0}, {0, 0}, {1, 0}}, 0, 0, 840},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    static uint32_t code, flag;
    code = s.code;
    flag = s.flag;
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_NoticeCode(code, flag); });
    for (uint32_t e = 0; e < MMI_START_NOTICES; e++) {
      EXPECT_EQ(mmi_StartNoticeGet(e).active, s.entries[e].first) << e;
      EXPECT_EQ(mmi_StartNoticeGet(e).shown, s.entries[e].second) << e;
    }
    uint32_t indication = 99;
    EXPECT_EQ(mmi_NoticeShownText(&indication), s.shownText);
    EXPECT_EQ(indication, s.shownIndication);
    EXPECT_EQ(mmi_NoticePendingText(), s.pendingText);
  }
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_NoticeReset(); });
  EXPECT_EQ(mmi_StartNoticeGet(2).shown, 0);
}

// A start without the flag raises the entry's indication and opens its
// timed dialog; the dialog handler's answers by event.
TEST_F(SmallModulesTest, StartNoticeDialog) {
  RunOnTask(TASK_UIMMI_ENGINE, [] { ASSERT_TRUE(ui_Start(UI_START_NORMAL)); });
  const auto calls = CallsOf([] { mmi_NoticeCode(13, 0); });
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "ind 1 190 0");
  // The real dialog on top: item 147 for text 840, shown 2100 ms, with the
  // notice handler.
  QwWindow* dialog = ui_FocusWindow();
  EXPECT_EQ(DialogSummary(dialog), "dialog 147 840 0 2100 840 0 handler");
  ASSERT_NE(ui_GetDialogRecord(dialog), nullptr);
  ASSERT_EQ(ui_GetDialogRecord(dialog)->handler, &mmi_NoticeDialogEvent);
  // The dialog's first soft key is label 4.
  UiLabel label4{};
  EXPECT_TRUE(ui_LabelTextEquals(4, &ui_ScreenRecord(dialog)->label1));
  EXPECT_STREQ(ui_ScreenRecord(dialog)->label1.text, ui_LabelTextGet(4, &label4)->text);

  struct Case {
    uint32_t event, result;
    uint8_t out;
  };
  const std::vector<Case> cases = {{0, 1, 1},  {2, 6, 1},  {9, 3, 1},   {10, 3, 0},
                                   {12, 3, 0}, {13, 3, 0}, {5, 0, 0x77}};
  for (const Case& c : cases) {
    uint8_t out = 0x77;
    EXPECT_EQ(mmi_NoticeDialogEvent(nullptr, c.event, &out), c.result) << c.event;
    EXPECT_EQ(out, c.out) << c.event;
  }
  // Event 8 ends the indication of the dialog's entry.
  const auto closed = CallsOf([] {
    mmi_NoticeCode(10, 0);
    uint8_t out = 0;
    (void)mmi_NoticeDialogEvent(ui_FocusWindow(), 8, &out);
  });
  EXPECT_EQ(closed.back(), "ind 0 191 0");
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_Stop(0); });
}

// The option of 0x1CCA persists, lights its light and shows its popup
// unless quiet; the start check asks for the route service.
TEST_F(SmallModulesTest, OutputOption) {
  const uint8_t N = sys_LocalNodeId();
  struct Case {
    uint32_t on, quiet;
    bool popup;
  };
  for (const Case& c : std::vector<Case>{{1, 0, true}, {0, 1, false}, {1, 1, false}}) {
    static uint32_t on, quiet;
    on = c.on;
    quiet = c.quiet;
    const auto calls = CallsOf([] { mmi_SetOption1CCAPair(on, quiet, sys_LocalNodeId()); });
    uint8_t stored = 0xFF;
    nv_Read(MMI_NV_OUTPUT_OPTION, &stored, 1);
    EXPECT_EQ(stored, c.on);
    EXPECT_EQ(mmi_Option1CCA(), c.on);
    // The selected output's popup (item 79: the output's name and state).
    const auto popups = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.rfind("ui_ShowPopupWithArgs 79 0 0 [", 0) == 0;
    });
    EXPECT_EQ(popups, c.popup ? 1 : 0) << ::testing::PrintToString(calls);
  }
  EXPECT_EQ(Heard(TASK_PERS, 0x1C5B, [] { mmi_RouteStartCheck(); }),
            std::vector<Bytes>{Cat({{N, 0, N, 0}, Be32(18), Be32(0), {0, 0, 0, 0}})});
}

// Route choice: head changes, engagement, the 0x1CCB re-selection and a
// local 0x1C70; the 0x1CC1 value bytes.
TEST_F(SmallModulesTest, OutputRoute) {
  const uint8_t N = sys_LocalNodeId();
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_RouteOnHeadChange(sys_LocalNodeId() + 1, 1); });
  EXPECT_EQ(mmi_RouteCurrent(), 1u);
  // Engagement acts only for the local head.
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    mmi_RouteEngagedSet(1);
    mmi_RouteEngage(0, 1);
  });
  EXPECT_EQ(mmi_RouteCurrent(), 1u);
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    mmi_RouteLocalSet(1);
    mmi_RouteEngage(1, 1);
  });
  EXPECT_EQ(mmi_RouteCurrent(), 1u);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_RouteEngage(0, 0); });
  EXPECT_EQ(mmi_RouteCurrent(), 0u);

  struct Reselect {
    uint32_t state, second;
    uint32_t route;
  };
  for (const Reselect& r : std::vector<Reselect>{{3, 1, 0}, {1, 0, 0}, {1, 1, 1}}) {
    static Bytes m;
    m = MessageBytes(0x1CCB, MMI_ROUTE_RESELECT_SIZE, Cat({Be32(r.state), Be32(r.second)}));
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_RouteSelectB(0);
      mmi_RouteReselect(AsMessage(m));
    });
    EXPECT_EQ(mmi_RouteCurrent(), r.route) << r.state << " " << r.second;
  }
  for (const uint8_t sender : {uint8_t(N + 1), N}) {
    static Bytes m;
    m = MessageBytes(0x1C70, 21, {}, sender);
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_RouteSelectB(0);
      mmi_OnNotify1C70Local(AsMessage(m));
    });
    EXPECT_EQ(mmi_RouteCurrent(), sender == N ? 0u : 1u);
  }
  EXPECT_EQ(Heard(TASK_PERS, MSG_ID_ROUTE_VALUE, [] { mmi_RouteValueSend(4, 0x01020304); }),
            std::vector<Bytes>{Cat({{N, 0, N, 0}, Be32(4), Be32(0x01020304)})});
}

// The route settings: the start applies the stored mode; the settings'
// mode is 2 for a second setting of 2, 0 for another non-zero one, else the
// stored mode; both select route A.
TEST_F(SmallModulesTest, RouteModesFromSettings) {
  struct Case {
    uint32_t setting, second, startMode, settingsMode;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0, 0}, {1, 0, 1, 1}, {1, 2, 1, 2}, {1, 5, 1, 0}, {0, 2, 0, 2}}) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.second);
    BuildWith(2, {{MMI_FIELD_ROUTE_MODE, c.setting}, {MMI_FIELD_ROUTE_SECOND, c.second}});
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_RouteSelectB(0);
      mmi_RouteInit();
    });
    EXPECT_EQ(mmi_RouteModeLast(), c.startMode);
    EXPECT_EQ(mmi_RouteCurrent(), 0u);
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_RouteSelectB(0);
      mmi_RouteModeFromSettings();
    });
    EXPECT_EQ(mmi_RouteModeLast(), c.settingsMode);
    EXPECT_EQ(mmi_RouteCurrent(), 0u);
  }
}

// The end of a request: indication 133 while no 0x1D01 value holds, else 11;
// the feature's end check (in head class 1 it marks the feature started).
TEST_F(SmallModulesTest, RequestEnd) {
  mmi_HeadClassSet(1);
  for (const uint32_t clear : {1u, 0u}) {
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_FeatureSwitchInit(); });
    State1D01Set(clear);
    const auto calls = CallsOf([] { mmi_RequestEnd(); });
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0], clear != 0 ? "ind 1 133 0" : "ind 1 11 0");
    EXPECT_TRUE(mmi_FeatureStarted());
  }
}

}  // namespace
