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

}  // namespace
