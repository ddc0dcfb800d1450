// The remote unit position display on the virtual clock (display time 30 s,
// so a 15 s update window): refreshes, new units, reports without a
// position, the recall answers, the display's end, aliases, the session
// events per head, and short messages from the location service.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/node_id.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/unit_position.h"
#include "ui/dialogs/screen_helpers.h"
#include "tests/ui/ui_taps.h"
#include "tests/mmi/indication_fixture.h"

namespace {

constexpr uint8_t kOtherHeadNode = 9;  // registered as head 1 (variant 3)

// A 0x1CFB (or 0x1CFA) as the location service sends it to a head.
struct PositionMsg {
  std::vector<uint8_t> bytes;
  PositionMsg(uint16_t id, uint32_t size, uint32_t op, uint32_t unit, uint8_t node = 0) : bytes(size, 0) {
    sys_PutBe16(bytes.data(), static_cast<uint16_t>(size));
    sys_PutBe16(bytes.data() + 2, id);
    bytes[8] = sys_LocalNodeId();
    bytes[10] = node == 0 ? sys_LocalNodeId() : node;
    sys_PutBe32(bytes.data() + 12, op);
    sys_PutBe32(bytes.data() + 16, unit);
  }
  // 0x1CFB: position state and a marker byte in the block.
  static PositionMsg Report(uint32_t op, uint32_t unit, uint32_t state, uint8_t mark, uint8_t node = 0) {
    PositionMsg m(MSG_ID_UNIT_POSITION, MMI_UNIT_POSITION_SIZE, op, unit, node);
    sys_PutBe32(m.bytes.data() + 40, state);
    m.bytes[40 + 72] = mark;
    m.bytes[20] = 1;  // request flag
    return m;
  }
  static PositionMsg Session(uint32_t kind, uint32_t unit, uint8_t node = 0) {
    return PositionMsg(MSG_ID_LOCATION_SESSION_EVENT, 36, kind, unit, node);
  }
  PositionMsg& Alias(const std::string& text, uint32_t at) {
    bytes[at - 1] = static_cast<uint8_t>(text.size());
    std::memcpy(bytes.data() + at, text.data(), std::min<size_t>(text.size(), bytes.size() - at));
    return *this;
  }
  const TaskMessage* m() const {
    auto* t = reinterpret_cast<TaskMessage*>(const_cast<uint8_t*>(bytes.data()));
    t->size = static_cast<uint16_t>(bytes.size());
    t->id = sys_GetBe16(bytes.data() + 2);
    return t;
  }
};

class UnitPositionTest : public IndicationTest {
 protected:
  void SetUp() override {
    IndicationTest::SetUp();
    TapIndicationsIntoCalls();
    BuildInstance2([](FcValue&) {});  // the factory's display time, 30 s
    mmi_UnitPositionTestReset();
    RegisterHead(kOtherHeadNode, 2);
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_HeadActivate(0); });  // the local head stays current
    Clear();
  }
  static void Report(const PositionMsg& msg) {
    static const PositionMsg* p;
    p = &msg;
    Do([] { mmi_UnitPositionMessage(p->m()); });
  }
  static void Session(const PositionMsg& msg) {
    static const PositionMsg* p;
    p = &msg;
    Do([] { mmi_LocationSessionEvent(p->m()); });
  }
  static size_t Changes() { return HeardOf(TASK_UIMMI_ENGINE, MSG_ID_UNIT_POSITION_CHANGED).size(); }
  static const UnitPositionDisplay& Rec(uint32_t head) { return *mmi_UnitPositionRecord(head); }
  static uint8_t Mark(uint32_t head) { return Rec(head).position[72]; }
  static uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }
};

// Steps at times on the clock: a report, then what the head's record and the
// 0x805E count show.
TEST_F(UnitPositionTest, ReportScenarios) {
  struct Step {
    uint64_t at_ms;
    uint32_t op, unit, state;
    uint8_t mark;
    size_t changes;    // 0x805E events so far
    uint8_t active;
    uint32_t shown;    // the record's unit
    uint8_t kept;      // the record's position marker
  };
  struct Scenario {
    const char* name;
    std::vector<Step> steps;
    uint64_t ends_ms;  // the display's end (one more 0x805E, inactive)
  };
  const std::vector<Scenario> scenarios = {
      {"same unit inside the window refreshes only",
       {{0, 0, 7, 0, 1, 1, 1, 7, 1}, {10'000, 0, 7, 0, 2, 1, 1, 7, 2}},
       30'000},
      {"a new unit restarts both timers",
       {{0, 0, 7, 0, 1, 1, 1, 7, 1}, {10'000, 0, 8, 0, 2, 2, 1, 8, 2}, {20'000, 0, 8, 0, 3, 2, 1, 8, 3}},
       40'000},
      {"no position for the shown unit keeps the block",
       {{0, 0, 7, 0, 1, 1, 1, 7, 1}, {5'000, 0, 7, 3, 2, 1, 1, 7, 1}, {20'000, 0, 7, 3, 3, 1, 1, 7, 1}},
       50'000},
      {"recall answers change nothing",
       {{0, 1, 7, 0, 1, 0, 0, 0, 0}, {1'000, 2, 8, 0, 2, 0, 0, 0, 0}},
       0},
      {"refresh operation copies the block", {{0, 3, 9, 0, 5, 0, 0, 0, 5}}, 0},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    mmi_UnitPositionTestReset();
    Clear();
    const uint64_t t0 = NowMs();
    for (const Step& st : s.steps) {
      tk::RunTo((t0 + st.at_ms) * KERN_COUNTS_PER_MS);
      Report(PositionMsg::Report(st.op, st.unit, st.state, st.mark));
      EXPECT_EQ(Changes(), st.changes) << st.at_ms;
      EXPECT_EQ(Rec(0).active, st.active) << st.at_ms;
      EXPECT_EQ(Rec(0).unitId, st.shown) << st.at_ms;
      EXPECT_EQ(Mark(0), st.kept) << st.at_ms;
    }
    const size_t before = Changes();
    if (s.ends_ms == 0) {
      tk::RunFor(60'000);
      EXPECT_EQ(Changes(), before);
      continue;
    }
    tk::RunTo((t0 + s.ends_ms - 20) * KERN_COUNTS_PER_MS);
    EXPECT_TRUE(mmi_UnitPositionActive(0));
    tk::RunTo((t0 + s.ends_ms + 50) * KERN_COUNTS_PER_MS);
    EXPECT_FALSE(mmi_UnitPositionActive(0));
    EXPECT_FALSE(mmi_UnitPositionAny());
    EXPECT_EQ(Changes(), before + 1);
  }
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(UnitPositionTest, NewReportShowsTheUnit) {
  // A screen of item 271 has the focus.
  ui_TestTapsOpenScreen(MMI_POSITION_SCREEN);
  Report(PositionMsg::Report(0, 7, 0, 1));
  // Not yet shown by the head: a redraw; then the indication and the head's key.
  const std::vector<std::string> want = {"ui_HomeReturnSchedule", "ind 1 188 0"};
  for (const std::string& w : want) EXPECT_NE(std::find(calls_.begin(), calls_.end(), w), calls_.end()) << w;
  EXPECT_EQ(mmi_HeadShownKey(0), 7u);
  EXPECT_EQ(Rec(0).shownRequest, 1u);
  // The head shows unit 7 on screen 271: no redraw for the next report.
  tk::RunFor(20'000);
  Clear();
  Report(PositionMsg::Report(0, 7, 0, 1));
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "ui_HomeReturnSchedule"), 0);
  // Another head's report of a unit head 0 shows inside its window only
  // refreshes that head's block.
  Clear();
  Report(PositionMsg::Report(0, 7, 0, 4, kOtherHeadNode));
  EXPECT_EQ(Mark(1), 4u);
  EXPECT_EQ(Rec(1).active, 0u);
  EXPECT_EQ(Changes(), 0u);
}

TEST_F(UnitPositionTest, AliasesUpTo14Characters) {
  mmi_SettingKind30Store(1);  // stored names shown
  BuildUiTexts({{MMI_POSITION_ID_TEXT, "Unit %u"}});
  const struct {
    std::string alias;
    uint8_t kept;
    std::string shown;
  } rows[] = {
      {"ABCDEFGHIJKLMN", 14, "ABCDEFGHIJKLMN"},
      {"ABCDEFGHIJKLMNO", 0, "Unit 1234567"},
      {std::string(200, 'X'), 0, "Unit 1234567"},
      {"", 0, "Unit 1234567"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.alias.size());
    mmi_UnitPositionTestReset();
    PositionMsg msg = PositionMsg::Report(0, 1234567, 0, 1);
    msg.bytes[21] = static_cast<uint8_t>(r.alias.size());
    std::memcpy(msg.bytes.data() + 22, r.alias.data(), std::min<size_t>(r.alias.size(), 15));
    Report(msg);
    EXPECT_EQ(Rec(0).aliasLength, r.kept);
    EXPECT_EQ(Rec(0).alias[r.kept], '\0');
    EXPECT_EQ(Rec(0).active, 1u);  // the rest of the message is handled
    char text[32];
    mmi_UnitPositionAlias(0, text, sizeof text);
    EXPECT_EQ(std::string(text), r.shown);
    // The session result's alias follows the same rule.
    Session(PositionMsg::Session(3, 99).Alias(r.alias.substr(0, 15), 21));
    mmi_UnitPositionSessionAlias(0, text, sizeof text);
    EXPECT_EQ(std::string(text), r.kept != 0 ? r.shown : "Unit 99");
  }
  // Names not shown: the id even with an alias; a format's other % signs
  // stay as they are.
  mmi_SettingKind30Store(0);
  BuildUiTexts({{MMI_POSITION_ID_TEXT, "%s%n #%lu"}});
  char text[8];
  mmi_UnitPositionSessionAlias(0, text, sizeof text);
  EXPECT_EQ(std::string(text), "%s%n #9");
}

TEST_F(UnitPositionTest, SessionEventsOnTheCurrentAndAnotherHead) {
  struct Row {
    uint32_t kind;
    std::vector<std::string> current;  // on the current head, in order
  };
  const std::vector<Row> rows = {
      {0, {"ind 1 185 0"}},
      {1, {"ui_ShowPopupText 442", "ind 1 133 0"}},
      {2, {"ui_ShowPopupText 444", "ind 1 187 0"}},
      {3, {"ind 1 186 0"}},
      {4, {"ui_ShowPopupText 440"}},
      {6, {}},
  };
  for (const Row& r : rows) {
    for (const bool current : {true, false}) {
      SCOPED_TRACE(std::to_string(r.kind) + (current ? " current" : " other"));
      Clear();
      RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_PowerStateFromReport(1); });  // a reduced power state
      Session(PositionMsg::Session(r.kind, 5, current ? 0 : kOtherHeadNode));
      std::vector<std::string> seen;
      for (const std::string& c : calls_)
        if (c == "ind 1 185 0" || c == "ind 1 133 0" || c == "ind 1 187 0" || c == "ind 1 186 0" ||
            c.rfind("ui_ShowPopupText", 0) == 0)
          seen.push_back(c);
      EXPECT_EQ(seen, current ? r.current : std::vector<std::string>{});
      // Sub-kinds 1..3 restart the engine on every head: the power state is
      // running again with its power flag cleared.
      const bool restarted = r.kind >= 1 && r.kind <= 3;
      EXPECT_EQ(mmi_PowerState(), restarted ? 2u : 1u);
      EXPECT_EQ(mmi_PowerRecord().powerFlag, restarted ? 0u : 1u);
      EXPECT_TRUE(tk::Logs().empty());
    }
  }
  // Sub-kind 3 keeps the result's unit on the head it came for.
  EXPECT_EQ(Rec(1).sessionUnitId, 5u);
  // Sub-kind 4 ends the showing.
  Report(PositionMsg::Report(0, 7, 0, 1));
  Session(PositionMsg::Session(4, 0));
  EXPECT_FALSE(mmi_UnitPositionActive(0));
  // Sub-kind 5 answers the session only while the record is active.
  Clear();
  Session(PositionMsg::Session(5, 0));
  EXPECT_TRUE(HeardOf(TASK_PERS, MSG_ID_UNIT_POSITION_REQUEST).empty());
  Report(PositionMsg::Report(0, 8, 0, 1));
  Clear();
  Session(PositionMsg::Session(5, 0));
  const std::vector<Heard> sent = HeardOf(TASK_PERS, MSG_ID_UNIT_POSITION_REQUEST);
  ASSERT_EQ(sent.size(), 1u);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(sent[0].body, (std::vector<uint8_t>{n, 0, n, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST_F(UnitPositionTest, ShortMessagesAndUnknownHeadsAreDropped) {
  PositionMsg shortReport = PositionMsg::Report(0, 7, 0, 1);
  shortReport.bytes.resize(131);
  Report(shortReport);
  PositionMsg shortSession = PositionMsg::Session(3, 7).Alias("ABCD", 21);
  shortSession.bytes.resize(24);  // 21 + 4 needed
  Session(shortSession);
  EXPECT_EQ(tk::LogCount(MMI_LOG_POSITION_SHORT), 2u);
  EXPECT_EQ(Rec(0).active, 0u);
  EXPECT_EQ(Rec(0).sessionUnitId, 0u);
  Report(PositionMsg::Report(0, 7, 0, 1, 0x55));
  Report(PositionMsg::Report(3, 7, 0, 1, 0x55));
  Session(PositionMsg::Session(0, 7, 0x55));
  EXPECT_EQ(tk::LogCount(MMI_LOG_POSITION_HEAD), 1u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_POSITION_REFRESH_HEAD), 1u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_SESSION_HEAD), 1u);
  // Head indices above 1 from callers.
  char text[8];
  mmi_UnitPositionClear(2);
  EXPECT_FALSE(mmi_UnitPositionActive(2));
  EXPECT_FALSE(mmi_UnitPositionValid(2));
  mmi_UnitPositionAlias(2, text, sizeof text);
  mmi_UnitPositionSessionAlias(2, text, sizeof text);
  for (const uint32_t line : {MMI_LOG_POSITION_CLEAR_HEAD, MMI_LOG_POSITION_ACTIVE_HEAD, MMI_LOG_POSITION_VALID_HEAD,
                              MMI_LOG_POSITION_ALIAS_HEAD, MMI_LOG_POSITION_SESSION_ALIAS_HEAD})
    EXPECT_EQ(tk::LogCount(line), 1u) << line;
}

TEST_F(UnitPositionTest, ClearAndRecall) {
  Report(PositionMsg::Report(0, 7, 0, 1));
  EXPECT_TRUE(mmi_UnitPositionValid(0));
  Clear();
  Do([] { mmi_UnitPositionClear(0); });
  EXPECT_FALSE(mmi_UnitPositionAny());
  EXPECT_EQ(Changes(), 1u);
  Do([] { mmi_UnitPositionClear(0); });  // no timer left: no event
  EXPECT_EQ(Changes(), 1u);
  tk::RunFor(40'000);  // the deleted timer's expiry never comes
  EXPECT_EQ(Changes(), 1u);
  Do([] { mmi_UnitPositionRecall(); });
  const std::vector<Heard> sent = HeardOf(TASK_PERS, MSG_ID_UNIT_POSITION_REQUEST);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sys_GetBe32(sent[0].body.data() + 4), 0u);
  EXPECT_EQ(sys_GetBe32(sent[0].body.data() + 8), 0u);
}

}  // namespace
