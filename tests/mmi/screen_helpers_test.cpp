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
#include "mmi/engine/user_settings.h"
#include "tests/mmi/screens_up_fixture.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/texts/ui_texts.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/entry/text_editor.h"
#include "ui/home/home_content.h"
#include "ui/menus/choice_builders.h"
#include "ui/menus/menu_screens.h"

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

// A choice-list notice (20 bytes) as the PERS task sends it to this node.
Bytes Notice(uint16_t id, uint32_t kind, uint8_t value, uint32_t size = UI_CHOICE_NOTICE_SIZE) {
  Bytes b(size, 0);
  auto* m = reinterpret_cast<TaskMessage*>(b.data());
  m->size = static_cast<uint16_t>(size);
  m->id = id;
  b[10] = sys_LocalNodeId();
  b[12] = static_cast<uint8_t>(kind >> 24);
  b[13] = static_cast<uint8_t>(kind >> 16);
  b[14] = static_cast<uint8_t>(kind >> 8);
  b[15] = static_cast<uint8_t>(kind);
  if (size >= 20) b[19] = value;
  return b;
}

// The notices set the choice list on top (options 1 and 2) and the head's
// link quality; values and kinds they do not know are logged.
TEST_F(ScreenHelpersTest, ChoiceNoticesSetTheListOnTopAndTheHead) {
  Run([] {
    static ChoiceListTemplate t;
    ui_ChoiceTemplateInit(&t, UI_ITEM_HEAD_TEXT_OPTIONS, 228, [](QwWindow*, uint32_t) -> uint32_t { return 2; });
    ui_ChoiceTemplateAddOption(&t, 1);
    ui_ChoiceTemplateAddOption(&t, 2);
    ASSERT_NE(ui_ChoiceTemplateOpen(&t, 0), nullptr);
  });
  struct Step {
    uint16_t id;
    uint32_t kind;
    uint8_t value;
    uint32_t selected;  // the row selected after it
  } const steps[] = {
      {0x1C5A, 0, 0, 1}, {0x1C5A, 4, 1, 0}, {0x1C5A, 19, 0, 1}, {0x1C5A, 9, 5, 1},  // 5: logged
      {0x1C5A, 2, 0, 1}, {0x1CD2, 2, 0, 0}, {0x1CD2, 2, 7, 1},
  };
  for (const Step& st : steps) {
    static Bytes b;
    static uint32_t selected;
    b = Notice(st.id, st.kind, st.value);
    Run([] {
      const auto* m = reinterpret_cast<const TaskMessage*>(b.data());
      if (m->id == 0x1C5A) {
        ui_ChoiceNotifyApply(m);
      } else {
        ui_ChoiceNotifyApply2(m);
      }
      selected = ui_ListScreenStateOf(ui_TopScreen())->cursor.selected;
    });
    EXPECT_EQ(selected, st.selected) << st.id << " kind " << st.kind << " value " << int(st.value);
  }
  EXPECT_EQ(tk::LogCount(UI_LOG_CHOICE_NOTICE_VALUE), 1u);

  // Kind 8: the link quality of the receiver's head by the value.
  struct Quality {
    uint8_t value;
    uint32_t quality;
  } const qualities[] = {{0, 4}, {1, 1}, {2, 3}, {3, 2}, {4, 0}, {9, 0}};
  for (const Quality& q : qualities) {
    static Bytes b;
    static uint32_t got;
    b = Notice(0x1C5A, 8, q.value);
    Run([] {
      ui_ChoiceNotifyApply(reinterpret_cast<const TaskMessage*>(b.data()));
      got = mmi_HeadLinkQuality(mmi_CurrentHeadIndex());
    });
    EXPECT_EQ(got, q.quality) << int(q.value);
  }
  static Bytes bad;
  bad = Notice(0x1C5A, 30, 0);
  static Bytes shortNotice;
  shortNotice = Notice(0x1C5A, 0, 0, 19);
  Run([] {
    ui_ChoiceNotifyApply(reinterpret_cast<const TaskMessage*>(bad.data()));
    ui_ChoiceNotifyApply(reinterpret_cast<const TaskMessage*>(shortNotice.data()));
  });
  EXPECT_EQ(tk::LogCount(UI_LOG_CHOICE_NOTICE_KIND), 1u);
  EXPECT_EQ(tk::LogCount(UI_LOG_CHOICE_NOTICE_SHORT), 1u);

  // 0x1CD2 kind 3: a value sets the notices' master flag, 0 clears slot 4.
  static Bytes on;
  static Bytes off;
  static bool master[2];
  on = Notice(0x1CD2, 3, 1);
  off = Notice(0x1CD2, 3, 0);
  Run([] {
    ui_ChoiceNotifyApply2(reinterpret_cast<const TaskMessage*>(on.data()));
    master[0] = ui_NoticeMasterFlag();
    ui_ChoiceNotifyApply2(reinterpret_cast<const TaskMessage*>(off.data()));
    master[1] = ui_NoticeMasterFlag();
  });
  EXPECT_TRUE(master[0]);
  EXPECT_FALSE(master[1]);
}

// The head text entry: the dialog shows the head's text; the editor opens
// in its place (the dialog closes as it applies); the option list offers send
// (modified), close, clear (the head allows it) and empty (text present);
// send is the golden 0x1D4A; the reply's done byte closes the editor.
TEST_F(ScreenHelpersTest, HeadTextEntrySendsTheText) {
  Run([] {
    HeadState* s = mmi_HeadStateOf(mmi_CurrentHeadIndex());
    ASSERT_NE(s, nullptr);
    std::strcpy(s->headName, "Depot");
    s->nameByte1 = 1;
    s->persLimit = 20;
    ASSERT_NE(ui_OpenDialogTop(ui_TopScreen(), UI_ITEM_HEAD_TEXT, 0, 0), nullptr);
  });
  static const DialogRecord* d;
  Run([] { d = ui_GetDialogRecord(ui_TopScreen()); });
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->lines[0], "Depot");
  EXPECT_EQ(d->iconKind, 14u);

  static QwWindow* editor;
  static char text[40];
  Run([] {
    ui_ScreenClose(ui_TopScreen());  // the dialog closes, then applies
    ui_Item84Apply(7);
    editor = ui_TopScreen();
    ui_TextEditText(editor, text, sizeof text);
  });
  ASSERT_NE(ui_TextEditRecord(editor), nullptr);
  EXPECT_EQ(ui_ScreenItemOf(editor), UI_ITEM_HEAD_TEXT_EDIT);
  EXPECT_STREQ(text, "Depot");

  static std::vector<uint32_t> options;
  Run([] {
    ui_Item84Options(editor, "Depot", true);
    const ListScreenState* s = ui_ListScreenStateOf(ui_TopScreen());
    options.clear();
    for (uint32_t i = 0; s != nullptr && i < s->cursor.count; i++) options.push_back(s->rows[i].value);
  });
  EXPECT_EQ(options, (std::vector<uint32_t>{65, 66, 63, 40}));

  const uint8_t local = sys_LocalNodeId();
  const auto sent = Heard(TASK_PERS, UI_MSG_HEAD_TEXT,
                          [] { EXPECT_EQ(ui_Item84OptionSelect(ui_TopScreen(), UI_HEAD_TEXT_SEND), 3u); });
  ASSERT_EQ(sent.size(), 1u);
  Bytes want(UI_HEAD_TEXT_SIZE - 8, 0);
  const Bytes head = {local, 0, local, 0, 0, 5, 'D', 'e', 'p', 'o', 't'};
  std::copy(head.begin(), head.end(), want.begin());
  EXPECT_EQ(sent[0], want);
  const auto cleared = Heard(TASK_PERS, UI_MSG_HEAD_TEXT,
                             [] { (void)ui_Item84OptionSelect(ui_TopScreen(), UI_HEAD_TEXT_CLEAR); });
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0][4], 1);
  EXPECT_EQ(cleared[0][5], 0);
  Run([] {
    (void)ui_Item84OptionSelect(ui_TopScreen(), UI_HEAD_TEXT_CLEAR_EDIT);
    ui_TextEditText(editor, text, sizeof text);
  });
  EXPECT_STREQ(text, "");

  static Bytes reply;
  reply = Bytes(16, 0);
  reinterpret_cast<TaskMessage*>(reply.data())->size = 16;
  reinterpret_cast<TaskMessage*>(reply.data())->id = UI_MSG_HEAD_TEXT_REPLY;
  reply[13] = 1;  // done
  static bool editorLeft;
  Run([] {
    ui_ScreenClose(ui_TopScreen());  // the option list
    ui_Item84Reply(editor, reinterpret_cast<const TaskMessage*>(reply.data()));
    editorLeft = ui_ScreenItemOf(ui_TopScreen()) != UI_ITEM_HEAD_TEXT_EDIT;
  });
  EXPECT_TRUE(editorLeft);
}

// The identity popup: item 83 timed 10 s with icon kind 14, the head's
// number and the state text below it.
TEST_F(ScreenHelpersTest, IdentityPopup) {
  static const DialogRecord* d;
  Run([] {
    ASSERT_NE(ui_Item83Show(), nullptr);
    d = ui_GetDialogRecord(ui_TopScreen());
  });
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->screen.item, UI_ITEM_IDENTITY);
  EXPECT_EQ(d->iconKind, 14u);
  EXPECT_EQ(d->closeMode, 1u);
  EXPECT_EQ(d->displayTimeMs, 10000u);
  EXPECT_STREQ(d->lines[0], "0");
  char state[40];
  EXPECT_EQ(std::string(d->lines[1]), std::string(ui_TextGet(981, state, sizeof state)).substr(0, 35));
}

// Items with a hook but no screen of their own open a dialog that says so,
// titled by their menu record; back closes it.
TEST_F(ScreenHelpersTest, ItemsWithoutAScreenSayNotAvailable) {
  for (const uint32_t item : {40u, 42u, 226u, 244u, 405u}) {
    static uint32_t cur;
    static uint32_t topItem;
    static std::string text, title, expectTitle;
    cur = item;
    Run([] {
      QwWindow* home = ui_TopScreen();
      ASSERT_NE(ui_ScreenOpen(home, cur, 0), nullptr);
      const DialogRecord* d = ui_GetDialogRecord(ui_TopScreen());
      ASSERT_NE(d, nullptr);
      topItem = d->screen.item;
      text = d->lines[0];
      title = d->title;
      char want[UI_DIALOG_TITLE_BYTES] = {};
      ui_ItemTitle(cur, want, sizeof want);
      expectTitle = want;
      (void)ui_ScreenClose(ui_TopScreen());
    });
    EXPECT_EQ(topItem, item);
    char na[40];
    EXPECT_EQ(text, ui_TextGet(209, na, sizeof na)) << item;
    EXPECT_EQ(title, expectTitle) << item;
  }
}

// An expected result closes the screen; first the screens above it are
// asked: a grandparent of item 62 has its list flags cleared (and its list
// selected again), else a parent of item 418 gets the head's kind-11 setting
// sent with 1. Item 1 is never closed.
TEST_F(ScreenHelpersTest, ExpectedResultAsksTheScreensAbove) {
  struct Case {
    uint32_t parentItem, grandItem;
    bool kind11Sent;
  } const cases[] = {{418, 30, true}, {30, 62, false}, {30, 30, false}};
  for (const Case& c : cases) {
    static Case cur;
    static bool closed;
    static bool flag3;
    cur = c;
    Run([] {
      mmi_HeadStateOf(mmi_CurrentHeadIndex())->call.callKind = 9;
      mmi_SettingKind11Set(0, 0, 0);
    });
    Run([] {
      QwWindow* grand = ui_OpenDialogTop(ui_TopScreen(), 126, 0, 0);
      ui_ScreenRecord(grand)->item = cur.grandItem;
      QwWindow* parent = ui_OpenDialogTop(grand, 126, 0, 0);
      ui_ScreenRecord(parent)->item = cur.parentItem;
      QwWindow* screen = ui_OpenDialogTop(parent, 126, 0, 0);
      ui_ListResultPopup(screen, 0, 0, 0);  // result 0 sets flag 3
      flag3 = ui_ListFlag(3);
      closed = ui_TopScreen() != screen;
      (void)ui_ScreenClose(grand);
    });
    EXPECT_TRUE(closed) << c.parentItem;
    uint32_t node = 0, value = 0;
    mmi_SettingKind11Last(&node, &value);
    const bool sent = node == sys_LocalNodeId() && value == 9;
    EXPECT_EQ(sent, c.kind11Sent) << c.parentItem;
    EXPECT_EQ(flag3, c.grandItem != 62) << "the grandparent 62's list flags are cleared";
  }
}

}  // namespace
