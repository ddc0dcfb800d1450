// Screen helpers: the centring offset, the result popup table and what a
// request expected, the entry answer 0x1CAC, the flag glyphs and the home
// line rotation on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/fault_log.h"
#include "core/node_id.h"
#include "mmi/engine/engine_helpers.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/dialogs/screen_helpers.h"

namespace {

class ScreenHelpersTest : public ScreensUpTest {};

TEST_F(ScreenHelpersTest, CentreOffsetNeverNegative) {
  struct Case {
    uint16_t a, b, expect;
  } const cases[] = {{100, 40, 30}, {100, 100, 0}, {40, 100, 0}, {0, 1, 0}, {101, 0, 50}, {65535, 1, 32767}};
  for (const Case& c : cases) EXPECT_EQ(ui_CentreOffset(c.a, c.b), c.expect) << c.a << " " << c.b;
}

TEST_F(ScreenHelpersTest, ResultPopupTable) {
  struct Row {
    uint32_t result, text;
  } const rows[] = {{0, 145}, {1, 147}, {2, 146},  {3, 154},  {4, 155},  {5, 166},  {6, 144},
                    {7, 146}, {8, 179}, {10, 429}, {11, 429}, {12, 429}, {13, 427}, {99, 179}};
  for (const Row& r : rows) EXPECT_EQ(ui_ListResultText(r.result), r.text) << r.result;

  // expected -> the results that meet it; 2 takes 0 and 1.
  const std::vector<std::vector<uint32_t>> meets = {{0}, {1}, {0, 1}, {3}, {4}, {5}};
  for (uint32_t expected = 0; expected < meets.size(); expected++) {
    for (uint32_t result = 0; result < 8; result++) {
      const bool want =
          std::find(meets[expected].begin(), meets[expected].end(), result) != meets[expected].end();
      EXPECT_EQ(ui_ListResultExpected(expected, result), want) << expected << " " << result;
    }
  }
  const uint32_t before = tk::LogCount(UI_LOG_RESULT_EXPECTED);
  EXPECT_FALSE(ui_ListResultExpected(6, 6));
  EXPECT_EQ(tk::LogCount(UI_LOG_RESULT_EXPECTED), before + 1);
}

TEST_F(ScreenHelpersTest, ResultPopupSetsAndClearsTheSuccessFlag) {
  Run([] { ui_ListResultPopup(ui_HomeWindow(), 0, 0, 0); });
  EXPECT_TRUE(ui_ListFlag(3));
  Run([] { ui_ListResultPopup(ui_HomeWindow(), 0, 0, 7); });
  EXPECT_FALSE(ui_ListFlag(3));
  EXPECT_FALSE(ui_ListFlag(0)) << "flag 0 is never read";
}

TEST_F(ScreenHelpersTest, EntryAnswerCodes) {
  const uint8_t local = sys_LocalNodeId();
  const uint32_t codes[] = {0, 1, 3, 4, 5};
  for (uint32_t state = 20; state <= 24; state++) {
    static uint32_t s;
    s = state;
    const auto sent = Heard(TASK_PERS, UI_MSG_ENTRY_ANSWER, [] { ui_EntryAnswer(7, s, 7, 300); });
    ASSERT_EQ(sent.size(), 1u) << state;
    EXPECT_EQ(sent[0], (Bytes{local, 0, local, 0, 0, 7, 1, 0x2C, 0, 0, 0, static_cast<uint8_t>(codes[state - 20]),
                              0, 0, 0, 0}))
        << state;
  }
  EXPECT_TRUE(Heard(TASK_PERS, UI_MSG_ENTRY_ANSWER, [] { ui_EntryAnswer(7, 25, 7, 1); }).empty());
  EXPECT_TRUE(Heard(TASK_PERS, UI_MSG_ENTRY_ANSWER, [] { ui_EntryAnswer(7, 20, 8, 1); }).empty())
      << "an answer for another entry";
  EXPECT_EQ(tk::LogCount(UI_LOG_ENTRY_ANSWER_STATE), 1u);
  EXPECT_EQ(tk::LogCount(UI_LOG_ENTRY_ANSWER_ID), 1u);
}

TEST_F(ScreenHelpersTest, FlagGlyphs) {
  struct Case {
    uint32_t flags;
    std::string out;
  } const cases[] = {{0, ""},
                     {1, "\x13\x2F"},
                     {7, "\x13\x2F\x30\x74"},
                     {8, "\x12\x2B"},
                     {12, "\x13\x74\x12\x2B"}};
  for (const Case& c : cases) {
    char out[8];
    ui_FormatFlagGlyphs(c.flags, out, sizeof out);
    EXPECT_EQ(std::string(out), c.out) << c.flags;
  }
  char small[3];
  ui_FormatFlagGlyphs(15, small, sizeof small);
  EXPECT_EQ(std::string(small), "\x13\x2F") << "cut to the buffer";
}

// Entry 1 has a 60 s interval: shown once, then skipped until a minute
// has passed since.
TEST_F(ScreenHelpersTest, RotationSkipsAnIntervalUntilItPassed) {
  static UiRotation set;
  std::memset(&set, 0, sizeof set);
  set.entries[0] = {1, 0, 0, "A"};
  set.entries[1] = {1, 60, 0, "B"};
  set.entries[3] = {1, 0, 0, "D"};
  static std::vector<int32_t> shown;
  shown.clear();
  auto step = [] { Run([] { shown.push_back(ui_HomeLineRotate(&set, false, nullptr)); }); };
  Run([] { shown.push_back(ui_HomeLineRotate(&set, true, "D")); });  // resync after "D"
  step();
  step();
  step();
  tk::RunFor(30 * 1000);
  step();
  step();
  tk::RunFor(31 * 1000);
  step();
  step();
  EXPECT_EQ(shown, (std::vector<int32_t>{3, 0, 1, 3, 0, 3, 0, 1}));

  for (UiRotationEntry& e : set.entries) e.enabled = 0;
  Run([] { shown.assign(1, ui_HomeLineRotate(&set, false, nullptr)); });
  EXPECT_EQ(shown[0], -1) << "none eligible";
}

TEST_F(ScreenHelpersTest, ListCapabilityReportStoresTheFlags) {
  // List 7; flags 1, 0, 1, 1, 0, 1, 1 from byte 14; keep set: no screen.
  Bytes report = {0, 7, 1, 0, 1, 1, 0, 1, 1, 1};
  Run([] { ui_ListFlagsClearAll(); });
  ToEngine(UI_MSG_LIST_CAPABILITY, 24, report);
  tk::RunFor(20);
  const std::vector<bool> want = {false, true, true, false, true, true};  // flags 1..6
  for (uint32_t n = 1; n <= 6; n++) EXPECT_EQ(ui_ListFlag(n), want[n - 1]) << n;
  static uint32_t item;
  Run([] { item = ui_ScreenItemOf(ui_FocusWindow()); });
  EXPECT_NE(item, UI_ITEM_LIST_ACTIONS) << "kept: no list action screen";
  // A short report is logged and changes nothing; another message is no
  // list notice.
  static Bytes shortReport;
  shortReport.assign(20, 0);
  reinterpret_cast<TaskMessage*>(shortReport.data())->size = 20;
  reinterpret_cast<TaskMessage*>(shortReport.data())->id = UI_MSG_LIST_CAPABILITY;
  const uint32_t shortBefore = tk::LogCount(UI_LOG_LIST_NOTICE_SHORT);
  Run([] {
    ui_ListNotifyStore(reinterpret_cast<const TaskMessage*>(shortReport.data()));
    reinterpret_cast<TaskMessage*>(shortReport.data())->id = 0x1CAD;
    ui_ListNotifyStore(reinterpret_cast<const TaskMessage*>(shortReport.data()));
  });
  EXPECT_EQ(tk::LogCount(UI_LOG_LIST_NOTICE_SHORT), shortBefore + 1);
  EXPECT_TRUE(ui_ListFlag(2));
}

TEST_F(ScreenHelpersTest, HomeLineFlagsByScrollKind) {
  struct Row {
    uint32_t mode;
    uint8_t flagsA, flagsB;
    uint32_t want;
  } const rows[] = {
      {0, 0, 0, 1}, {6, 0, 1, 0}, {7, 1, 0, 1}, {1, 0, 0, 1}, {8, 1, 0, 0}, {1, 0, 4, 1},
      {5, 0, 0, 0}, {9, 1, 1, 1}, {16, 0, 0, 1}, {17, 0, 0, 0},
  };
  for (const Row& r : rows) {
    static Row row;
    static uint32_t got;
    row = r;
    Run([] {
      mmi_FlagsAClear(0xFF);
      mmi_FlagsBClear(0xFF);
      if (row.flagsA != 0) mmi_FlagsASet(row.flagsA);
      if (row.flagsB != 0) mmi_FlagsBSet(row.flagsB);
      got = ui_HomeLineFlagsValue(row.mode);
      mmi_FlagsAClear(0xFF);
      mmi_FlagsBClear(0xFF);
    });
    EXPECT_EQ(got, r.want) << "mode " << r.mode;
  }
}

}  // namespace
