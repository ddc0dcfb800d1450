// Level, brightness and query dialogs on a booted machine with its screens
// up: the brightness steps and their minimum, the remote level dialog
// against a scripted level report, and the status query dialogs' report
// filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "mmi/engine/adjustable_level.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/operation_modes.h"
#include "storage/nv_store.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/dialogs/level_dialogs.h"
#include "ui/dialogs/popups.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/framework/bars.h"

namespace {

constexpr uint32_t kKeyUp = 15;
constexpr uint32_t kKeyDown = 16;
constexpr uint32_t kKeyLeft = 13;

class LevelDialogsTest : public ScreensUpTest {
 protected:
  static DialogRecord* TopDialog() {
    const ScreenRecord* r = ui_ScreenRecord(ui_FocusWindow());
    return r != nullptr && r->kind == 7 ? reinterpret_cast<DialogRecord*>(ui_ScreenRecord(ui_FocusWindow()))
                                        : nullptr;
  }
  // A 0x1CD2 level report as the PERS task hands it on (32 bytes).
  static void LevelReport(uint8_t result, uint8_t valid, uint16_t current, uint16_t minimum, uint16_t maximum,
                          uint16_t step) {
    Bytes b(20, 0);
    b[0] = result;
    b[1] = valid;
    sys_PutBe16(&b[2], current);
    sys_PutBe16(&b[4], minimum);
    sys_PutBe16(&b[6], maximum);
    sys_PutBe16(&b[8], step);
    ToEngine(UI_MSG_LEVEL_REPORT, 32, b);
    tk::RunFor(20);
  }
  // A 0x1C7D status report addressed to `node` (byte 10, the receiver: the
  // head it concerns) with a status and a text.
  static void StatusReport(uint8_t node, uint32_t status, const std::string& text) {
    Bytes b(76, 0);
    sys_PutBe32(&b[0], status);
    b[5] = static_cast<uint8_t>(text.size());
    std::memcpy(&b[6], text.data(), text.size());
    const uint8_t local = sys_LocalNodeId();
    Bytes body = {local, 0, node, 0};
    body.insert(body.end(), b.begin(), b.end());
    SendBytes(TASK_UIMMI_ENGINE, MSG_ID_PLATFORM_INFO, body);
    tk::RunFor(20);
  }
};

TEST_F(LevelDialogsTest, BrightnessStepsStopAtTheEnds) {
  struct Case {
    uint8_t level, minimum;
    uint32_t up;
    uint8_t expect;
  };
  const Case cases[] = {
      {250, 0, 1, 255}, {255, 0, 1, 255}, {60, 50, 0, 50}, {50, 50, 0, 50}, {100, 0, 0, 80}, {100, 0, 1, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + (c.up ? " up" : " down"));
    static Case cur;
    cur = c;
    Run([] {
      mmi_LevelStateSet({cur.level, cur.minimum, 255});
      EXPECT_EQ(mmi_BrightnessStep(cur.up), cur.expect);
    });
    uint8_t stored = 0;
    ASSERT_TRUE(nv_Read(MMI_NV_LEVEL, &stored, 1));
    if (c.expect != c.level) {
      EXPECT_EQ(stored, c.expect) << "a change is kept in variable 106";
    }
  }
}

TEST_F(LevelDialogsTest, BrightnessMinimumIsReadInSixteenBits) {
  for (auto [field, expect] : {std::pair<uint32_t, uint8_t>{300, 254}, {254, 254}, {40, 40}, {0, 0}}) {
    SCOPED_TRACE(field);
    BuildWith(2, {{MMI_FIELD_LEVEL_MIN, field}});
    Run([] { (void)ui_ScreenOpen(nullptr, 78, 0); });
    tk::RunFor(50);
    EXPECT_EQ(ui_BrightnessMinimum(), expect);
    Run([] { mmi_LevelInit(); });
    EXPECT_EQ(mmi_LevelStateGet().minimum, expect) << "the adjustable level reads the same minimum";
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(50);
  }
}

// The brightness dialog opened on a screen below the top bars covers that
// screen exactly (it was shifted down by the screen's own offset, leaving
// the screen's top rows on the glass), and the soft-key bar it hides (it has
// no soft keys) leaves nothing of itself on the glass.
TEST_F(LevelDialogsTest, BrightnessDialogCoversTheScreenBelow) {
  static QwRect below, dialog, strip;
  Run([] {
    below = ui_FocusWindow()->rect;
    strip = ui_OverlayWindow()->rect;
  });
  ASSERT_GT(below.y, 0) << "the home screen lies below the top bars";
  // The home screen's soft-key bar is drawn: the strip holds ink before.
  uint32_t inkBefore = 0;
  for (int32_t y = strip.y; y < strip.y + strip.h; y++)
    for (int32_t x = strip.x; x < strip.x + strip.w; x++)
      inkBefore += ui_FrameBufferTestPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  ASSERT_GT(inkBefore, 0u);

  Run([] { (void)ui_ScreenOpen(nullptr, 78, 0); });
  tk::RunFor(50);
  static uint32_t kind, stripMapped;
  Run([] {
    const ScreenRecord* r = ui_ScreenRecord(ui_FocusWindow());
    kind = r != nullptr ? r->kind : 0;
    dialog = ui_FocusWindow()->rect;
    stripMapped = ui_OverlayWindow()->mapped;
  });
  ASSERT_EQ(kind, 7u) << "the brightness dialog has the focus";
  EXPECT_EQ(dialog.x, below.x);
  EXPECT_EQ(dialog.y, below.y) << "the dialog starts where the screen below starts";
  EXPECT_EQ(dialog.w, below.w);
  EXPECT_EQ(dialog.h, below.h);
  EXPECT_EQ(stripMapped, 0u) << "a dialog without soft keys hides the soft-key bar";
  for (int32_t y = strip.y; y < strip.y + strip.h; y++) {
    std::string row;
    for (int32_t x = strip.x; x < strip.x + strip.w; x++)
      row += ui_FrameBufferTestPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) != 0 ? '#' : '.';
    EXPECT_EQ(row, std::string(static_cast<size_t>(strip.w), '.')) << "row " << y << " of the hidden soft-key bar";
  }
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(50);
}

TEST_F(LevelDialogsTest, RemoteLevelDialogAgainstAScriptedPeer) {
  const uint8_t local = sys_LocalNodeId();
  auto sent = Heard(TASK_PERS, UI_MSG_LEVEL_REQUEST, [] { (void)ui_LevelDialogOpen(nullptr, 81, 0, 0); });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Bytes{local, 0, local, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "the query: kind 0, level 0";

  LevelReport(0, 1, 50, 10, 100, 30);
  UiRemoteLevel l = ui_RemoteLevel();
  ASSERT_EQ(l.valid, 1u);
  EXPECT_EQ(l.atOpening, 50u);

  // Steps never pass the ends: 50 -> 80 -> 100 (not 110) -> rejected.
  (void)Press(kKeyUp);
  EXPECT_EQ(ui_RemoteLevel().current, 80u);
  (void)Press(kKeyUp);
  EXPECT_EQ(ui_RemoteLevel().current, 100u);
  EXPECT_NE(Press(kKeyUp), std::vector<std::string>{}) << "a step past the maximum is rejected";
  EXPECT_EQ(ui_RemoteLevel().current, 100u);
  for (int i = 0; i < 4; i++) (void)Press(kKeyDown);
  EXPECT_EQ(ui_RemoteLevel().current, 10u) << "down stops at the minimum";

  // The left soft key restores the level read at opening.
  sent = Heard(TASK_PERS, UI_MSG_LEVEL_REQUEST, [] {
    ui_KeyEventHandle(KeyEvent{kKeyLeft, 0, 0, 0, 0});
    ui_KeyEventHandle(KeyEvent{kKeyLeft, 1, 0, 0, 0});
  });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Bytes{local, 0, local, 0, 0, 0, 0, 1, 0, 50, 0, 0})) << "set, the opening level";
}

TEST_F(LevelDialogsTest, InvalidLevelReportClosesWithPopup) {
  Run([] { (void)ui_LevelDialogOpen(nullptr, 81, 0, 0); });
  tk::RunFor(20);
  LevelReport(0, 0, 0, 0, 0, 0);
  tk::RunFor(50);
  const DialogRecord* d = TopDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->textId, 179u) << "popup 179 replaces the level dialog";
}

TEST_F(LevelDialogsTest, StatusQueryTable) {
  struct Row {
    uint32_t item, unit, status, title;
  };
  const Row rows[] = {{50, 0, 3, 72}, {51, 0, 0, 73}, {52, 0, 1, 84}, {53, 0, 2, 85},
                      {55, 1, 3, 37}, {56, 1, 0, 38}, {57, 1, 1, 82}, {58, 1, 2, 83}};
  for (const Row& r : rows) {
    UiStatusQuery q{};
    ASSERT_TRUE(ui_StatusQueryOf(r.item, &q)) << r.item;
    EXPECT_EQ(q.unit, r.unit) << r.item;
    EXPECT_EQ(q.status, r.status) << r.item;
    EXPECT_EQ(q.title, r.title) << r.item;
  }
  UiStatusQuery q{};
  EXPECT_FALSE(ui_StatusQueryOf(54, &q));
  EXPECT_FALSE(ui_StatusQueryOf(59, &q));
}

TEST_F(LevelDialogsTest, StatusQueryTakesOnlyItsOwnReport) {
  Run([] { (void)ui_StatusQueryOpen(nullptr, 50, 0, 0); });
  tk::RunFor(20);
  ASSERT_NE(TopDialog(), nullptr);
  const std::string before = TopDialog()->lines[0];
  StatusReport(sys_LocalNodeId(), 2, "OTHER STATUS");
  StatusReport(static_cast<uint8_t>(sys_LocalNodeId() + 1), 3, "OTHER HEAD");
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(std::string(TopDialog()->lines[0]), before);
  StatusReport(sys_LocalNodeId(), 3, "KR5100 UNIT");
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(std::string(TopDialog()->lines[0]), "KR5100 UNIT");
}

TEST_F(LevelDialogsTest, Item73KeepsTheNameTail) {
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // 36; the field holds 32
  Run([] { ui_Item73Open(nullptr); });
  tk::RunFor(20);
  StatusReport(sys_LocalNodeId(), 3, name.substr(0, 32));
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(std::string(TopDialog()->lines[1]), name.substr(0, 32));
  StatusReport(sys_LocalNodeId(), 0, "SECOND");
  EXPECT_EQ(std::string(TopDialog()->lines[2]), "SECOND");
}

TEST_F(LevelDialogsTest, ButtonViewerScrollsItsTextAndShowsTheReply) {
  Run([] { ASSERT_NE(ui_ScreenOpen(nullptr, 44, 0), nullptr); });
  tk::RunFor(20);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(ui_ScreenItemOf(ui_FocusWindow()), 44u);
  // A reply of the button's direct action: eight lines, one of them longer
  // than a line (it goes on in the next).
  const std::string longLine(40, 'x');
  const std::string text = "L1\nL2\nL3\nL4\n" + longLine + "\nL6";
  Bytes reply(92, 0);
  std::memcpy(&reply[2], text.data(), text.size());
  ToEngine(UI_MSG_BUTTON_TEXT, 104, reply);
  tk::RunFor(20);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(ui_EntryViewerLineCount(), 7u);
  EXPECT_EQ(std::string(ui_EntryViewerLine(4)), longLine.substr(0, UI_DIALOG_LINE_BYTES - 1));
  EXPECT_EQ(std::string(ui_EntryViewerLine(5)), "xxxxx");
  EXPECT_EQ(std::string(TopDialog()->lines[0]), "L1");
  // Up at the top is refused; down moves one line until the end.
  (void)Press(kKeyUp);
  tk::RunFor(20);
  EXPECT_EQ(std::string(TopDialog()->lines[0]), "L1");
  static bool more;
  Run([] { more = ui_EntryViewerCanScroll(ui_FocusWindow(), 1); });
  ASSERT_TRUE(more) << "seven lines never fit at once";
  (void)Press(kKeyDown);
  tk::RunFor(20);
  EXPECT_EQ(std::string(TopDialog()->lines[0]), "L2");
  for (int i = 0; i < 8; i++) (void)Press(kKeyDown);
  tk::RunFor(20);
  Run([] { more = ui_EntryViewerCanScroll(ui_FocusWindow(), 1); });
  EXPECT_FALSE(more);
  const std::string last = TopDialog()->lines[0];
  (void)Press(kKeyUp);
  tk::RunFor(20);
  EXPECT_NE(std::string(TopDialog()->lines[0]), last) << "back up one line";
  // The left soft key closes it.
  (void)Press(kKeyLeft);
  tk::RunFor(50);
  EXPECT_NE(ui_ScreenItemOf(ui_FocusWindow()), 44u);
}

TEST_F(LevelDialogsTest, ButtonViewerItems) {
  for (uint32_t item = 43; item <= 48; item++) EXPECT_EQ(ui_EntryViewerButton(item), item - 43);
  const uint32_t before = tk::LogCount(UI_LOG_ENTRY_VIEWER_ITEM);
  EXPECT_EQ(ui_EntryViewerButton(49), 0u);
  EXPECT_EQ(tk::LogCount(UI_LOG_ENTRY_VIEWER_ITEM), before + 1);
}

// The reminder timer (started with normal operation; the fixture stores the
// mode, so the test starts it) brings the reminder popup (item 379) up while
// the notice record is active, and not before.
TEST_F(LevelDialogsTest, ReminderTimerShowsThePopupWhileANoticeIsActive) {
  static uint32_t count;
  const auto reminders = [] {
    Run([] {
      count = 0;
      for (QwWindow* w = ui_FocusWindow(); w != nullptr; w = w->parent)
        if (ui_ScreenItemOf(w) == 379) count++;
    });
    return count;
  };
  ASSERT_EQ(mmi_EngineMode(), MMI_MODE_OPERATION);
  Run([] { ui_ReminderStart(); });
  tk::RunFor(2 * UI_REMINDER_MS);
  EXPECT_EQ(reminders(), 0u) << "no notice, no reminder";
  Bytes notice(MMI_RECORD_1D13_SIZE - 12, 0);
  notice[0] = 1;  // byte 12: the notice is active
  ToEngine(MSG_ID_RECORD_1D13, MMI_RECORD_1D13_SIZE, notice);
  tk::RunFor(UI_REMINDER_MS + 20);
  EXPECT_EQ(reminders(), 1u);
}

TEST_F(LevelDialogsTest, ReminderRightKeyOpensTheQuestion) {
  Run([] { ASSERT_NE(ui_OpenDialogTop(ui_FocusWindow(), 379, 7, 0), nullptr); });
  tk::RunFor(20);
  ASSERT_NE(TopDialog(), nullptr);
  ASSERT_EQ(TopDialog()->screen.item, 379u);
  tk::RunFor(20);
  ASSERT_NE(TopDialog(), nullptr) << "still open " << ui_ScreenItemOf(ui_FocusWindow());
  const auto calls = Press(14);
  tk::RunFor(20);
  ASSERT_NE(TopDialog(), nullptr) << ui_ScreenItemOf(ui_FocusWindow()) << ::testing::PrintToString(calls);
  EXPECT_EQ(TopDialog()->screen.item, 377u);
  EXPECT_EQ(TopDialog()->screen.value, 7u) << "the reminder's parameter";
  static uint32_t count;
  Run([] {
    count = 0;
    for (QwWindow* w = ui_FocusWindow(); w != nullptr; w = w->parent)
      if (ui_ScreenItemOf(w) == 379) count++;
  });
  EXPECT_EQ(count, 0u) << "the reminder closed";
}

}  // namespace
