// Setting choice lists, the choice-list and dialog builders and the line
// screens on a booted machine with the screens up: the builder's option
// limit and installation, each setting kind's initial row and setter (with
// the PERS requests' bytes), previews, line events, the line list and the
// line requests' bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/engine/user_settings.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/line_requests.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/dialogs/popups.h"
#include "ui/display/frame_buffer.h"
#include "ui/framework/screen_items.h"
#include "ui/home/home_content.h"
#include "ui/menus/choice_builders.h"
#include "ui/menus/setting_choices.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/display/frame_buffer.h"
#include "ui/position/clock_screen.h"

namespace {

using ChoiceStrings = std::vector<std::string>;

// A choice list on the top screen: its kind, rows of the given values, the
// initial value and the select call-back.
QwWindow* gChoiceList;
ListScreenState* ChoiceListMake(uint32_t kind, std::vector<uint32_t> values, uint32_t initial = 0,
                                UiListSelectFn select = nullptr) {
  ScreenDesc d{};
  ui_ScreenDescInit(&d, 0, 0);
  d.item = 404;
  d.kind = UI_KIND_CHOICE_LIST;
  d.tmpl.menu.settingKind = kind;
  d.tmpl.menu.value = initial;
  d.tmpl.menu.select = select;
  gChoiceList = ui_ScreenWindowCreate(ui_TopScreen(), &d, sizeof(ListScreenState));
  ui_ScreenSetDrawFn(gChoiceList, ui_ChoiceListDraw, ui_ChoiceListHandler);
  gChoiceList->focusable = 1;
  ui_ScreenMapRaise(gChoiceList);
  auto* s = reinterpret_cast<ListScreenState*>(ui_ScreenRecord(gChoiceList));
  s->choice.settingKind = kind;
  s->choice.initialValue = initial;
  s->choice.select = select;
  s->visibleRows = 3;
  s->cursor.count = static_cast<uint8_t>(values.size());
  for (size_t i = 0; i < values.size(); i++) s->rows[i].value = values[i];
  s->cursor.bottom = static_cast<uint8_t>(values.empty() ? 0 : std::min<size_t>(values.size(), 3) - 1);
  return s;
}
// The level setter acts once the backlight runs (normal operation starts it).
void BacklightUp() {
  if (mmi_BacklightStateGet()->active == 0) mmi_BacklightStart();
}
ListScreenState* ChoiceState() { return ui_ListScreenStateOf(gChoiceList); }
uint32_t ChoiceSelectedValue() { return ChoiceState()->rows[ChoiceState()->cursor.selected].value; }

class ChoiceListsTest : public ScreensUpTest {
 protected:
  void SetUp() override {
    ScreensUpTest::SetUp();
    BuildChangedInstance(1, [](FcValue&) {});  // the PERS task's services read it
  }
  void TearDown() override {
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    ScreensUpTest::TearDown();
  }
  static bool Logged(uint32_t line) {
    return std::any_of(tk::Logs().begin(), tk::Logs().end(), [line](const auto& l) { return l.line == line; });
  }
  // The calls of interest: setters, feedback and the PERS requests as
  // "0x1C59 code" / "0x1C5B code mode argument".
  ChoiceStrings Acts(std::function<void()> fn) {
    HeardList().clear();
    ChoiceStrings out;
    for (const std::string& c : CallsOf(std::move(fn))) {
      if (c.rfind("mmi_Setting", 0) == 0 || c.rfind("mmi_LockInput", 0) == 0 ||
          c == Accept() || c == Reject())
        out.push_back(c);
    }
    for (const ::Heard& h : HeardList()) {
      const uint8_t* b = h.body.data();
      if (h.task != TASK_PERS) continue;
      if (h.id == UI_MSG_SETTING_QUERY) out.push_back("0x1C59 " + std::to_string(sys_GetBe32(b + 4)));
      if (h.id == UI_MSG_SETTING_APPLY)
        out.push_back("0x1C5B " + std::to_string(sys_GetBe32(b + 4)) + " " + std::to_string(sys_GetBe32(b + 8)) + " " +
                      std::to_string(b[12]));
    }
    return out;
  }
  static std::string Accept() { return "ind 1 " + std::to_string(MMI_IND_ACCEPT) + " 0"; }
  static std::string Reject() { return "ind 1 " + std::to_string(MMI_IND_REJECT) + " 0"; }
};

}  // namespace

// Eight options fit, a ninth is logged and dropped; the first option is the
// initial value; the three text forms; Register installs the row as a
// choice list; OpenWithData opens it on top with the user data.
TEST_F(ChoiceListsTest, BuilderOptionsAndInstallation) {
  static ChoiceListTemplate t;
  Run([] {
    ui_ChoiceTemplateInit(&t, 402, 241, ui_EntryListSelect);
    for (uint32_t v = 11; v <= 18; v++) ui_ChoiceTemplateAddOptionId(&t, v, 900 + v);
  });
  EXPECT_EQ(t.tmpl.count, 8u);
  EXPECT_EQ(t.tmpl.value, 11u) << "the first option is the initial value";
  EXPECT_EQ(t.tmpl.leftLabel, 1u);
  EXPECT_EQ(t.tmpl.rightLabel, 22u);
  EXPECT_FALSE(Logged(UI_LOG_CHOICE_FULL));
  Run([] { ui_ChoiceTemplateAddOption(&t, 19); });
  EXPECT_EQ(t.tmpl.count, 8u);
  EXPECT_TRUE(Logged(UI_LOG_CHOICE_FULL));
  EXPECT_EQ(t.tmpl.entries[7].value, 18u);

  static const char kText[] = "Line";
  Run([] {
    ui_ChoiceTemplateInit(&t, 384, 29, nullptr);
    ui_ChoiceTemplateAddOption(&t, 73);
    ui_ChoiceTemplateAddOptionText(&t, 74, kText);
    ui_ChoiceTemplateSetValue(&t, 74);
    ui_ChoiceTemplateSetLeftLabel(&t, 4);
    ui_ChoiceTemplateRegister(&t, 0);
  });
  const ScreenItem* row = ui_ScreenItemRow(384);
  EXPECT_EQ(row->kind, UI_KIND_CHOICE_LIST);
  EXPECT_EQ(row->tmpl.menu.titleId, 29u);
  EXPECT_EQ(row->tmpl.menu.value, 74u);
  EXPECT_EQ(row->tmpl.menu.leftLabel, 4u);
  EXPECT_EQ(row->tmpl.menu.entries[0].textId, 0u);
  EXPECT_EQ(row->tmpl.menu.entries[1].text, kText);
  EXPECT_EQ(ui_TopScreenItem(), UI_ITEM_HOME) << "registering opens nothing";

  static void* data;
  Run([] {
    data = sys_Malloc(16);
    (void)ui_ChoiceTemplateOpenWithData(&t, 0, data);
  });
  tk::RunFor(10);
  EXPECT_EQ(ui_TopScreenItem(), 384u);
  EXPECT_EQ(ui_ScreenUserData(ui_FocusWindow()), data);
}

// Each kind's initial row from the setting it is bound to (with the fault
// row for a value outside the encoding), what selecting a row does to the
// setting, and the feedback and requests it gives.
TEST_F(ChoiceListsTest, KindTable) {
  using Step = void (*)();
  using Read = uint32_t (*)();
  struct Row {
    uint32_t kind;
    Step prepare;  // the setting before the list opens
    std::vector<uint32_t> rows;
    uint32_t selectedWant;  // the value of the selected row after opening
    bool fault;
    uint32_t apply;  // the row selected
    ChoiceStrings acts;
    bool staysOpen;  // the list is still open after the select key (and a return home)
    Read setting;    // the setting after the select key (null: none)
    uint32_t settingWant;
  };
  const uint32_t kList = 404;
  const Step none = [] {};
  const std::vector<Row> rows = {
      {1, [] { mmi_SettingKind1Set(0, 1, 0, 0, 0, 0); }, {1, 2}, 1, false, 2, {}, false,
       [] { return static_cast<uint32_t>(mmi_SettingKind1Get()); }, 1},
      {2, [] { mmi_SettingKind2Set(1, 1); }, {1, 2}, 2, false, 1, {}, false, mmi_SettingKind2Get, 0},
      {3, [] { mmi_SettingKind3Set(1); }, {4, 6}, 6, false, 4, {}, false, mmi_SettingKind3Get, 0},
      {3, [] { mmi_SettingKind3Set(0); }, {4, 6}, 4, false, 6, {}, false, mmi_SettingKind3Get, 1},
      {4, [] { mmi_BacklightModeSet(MMI_BACKLIGHT_ON); }, {1, 84, 85}, 85, false, 84, {Accept()}, false,
       [] { return mmi_BacklightStateGet()->mode; }, MMI_BACKLIGHT_TIMED},
      // Kind 5 is the backlight level; the list's focus out ends no preview.
      {5, [] { BacklightUp(); (void)mmi_SettingKind5Set(2, 1); }, {4, 5, 6}, 5, false, 6, {Accept()}, false, mmi_SettingKind5Get, 3},
      {6, [] { mmi_SettingKind6Enable(0, 0); }, {1, 4, 6}, 1, false, 6, {}, false,
       [] { return mmi_SettingKind6Enabled() * 10 + mmi_SettingKind6Get(); }, 11},
      {6, [] { mmi_SettingKind6Enable(1, 0); mmi_SettingKind6Set(1); }, {1, 4, 6}, 6, false, 1, {}, false,
       mmi_SettingKind6Enabled, 0},
      {13, [] { mmi_SettingKind13Set(1); }, {1, 2}, 2, false, 1, {}, false, mmi_SettingKind13Get, 0},
      {14, [] { mmi_SettingKind14Set(0); }, {1, 2}, 1, false, 2, {}, false, mmi_SettingKind14Get, 1},
      {15, [] { mmi_SettingKind15Store(0); }, {1, 2}, 1, false, 2, {Accept()}, false,
       mmi_SettingKind15Get, 1},
      {33, none, {1, 2}, 1, false, 1, {}, false, nullptr, 0},
      {33, none, {1, 2}, 1, false, 2, {}, false, nullptr, 0},
      {40, [] { mmi_HeadStateCurrent()->status2 = 7; }, {1, 2}, 1, true, 2, {"0x1C5B 2 3 0"}, false, nullptr, 0},
      {44, [] { mmi_SettingKind44Note(1); }, {18, 19}, 19, false, 18, {"0x1C5B 18 3 1"}, false,
       mmi_SettingKind44Get, 0},
      {44, [] { mmi_SettingKind44Note(0); }, {18, 19}, 18, false, 19, {"0x1C5B 18 1 1"}, false,
       mmi_SettingKind44Get, 1},
      {49, [] { mmi_SettingKind49Set(1); }, {25, 26}, 25, false, 26, {Accept()}, false, mmi_SettingKind49Get, 0},
      {50, [] { mmi_SettingKind50Prepare(kList); mmi_SettingKind50Set(3); }, {1, 2, 3}, 3, false, 2, {Accept()}, false,
       [] { mmi_SettingKind50Prepare(kList); return mmi_SettingKind50Get(); }, 2},
      {51, [] { mmi_SettingKind51Set(3); }, {1, 2, 3}, 3, false, 2, {Accept()}, false, mmi_SettingKind51Get, 2},
      {54, [] { mmi_SettingKind54Off(); }, {18, 19}, 19, false, 18, {Accept()}, false, mmi_SettingKind54Get, 1},
      {8, none, {1, 2}, 1, false, 2, {"0x1C5B 10 3 0"}, true, nullptr, 0},
      {17, none, {1, 2}, 1, false, 2, {}, false, nullptr, 0},
      // No module keeps kinds 29 and 32: row 0, nothing asked or sent.
      {29, none, {1, 2}, 1, false, 2, {}, false, nullptr, 0},
      {32, none, {1, 2}, 1, false, 2, {}, false, nullptr, 0},
      {24, none, {1, 2}, 1, false, 2, {}, false, nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("kind " + std::to_string(r.kind) + " row " + std::to_string(r.apply));
    tk::ClearLogs();
    static const Row* row;
    row = &r;
    Run([] {
      row->prepare();
      (void)ChoiceListMake(row->kind, row->rows);
      ui_ChoiceSelectCurrent(ChoiceState());
    });
    EXPECT_EQ(ChoiceSelectedValue(), r.selectedWant);
    EXPECT_EQ(Logged(UI_LOG_SETTING_VALUE), r.fault);
    Run([] {
      ChoiceState()->cursor.selected = 0;
      ui_ChoiceSelectValue(ChoiceState(), row->apply);
    });
    ASSERT_EQ(ChoiceSelectedValue(), r.apply);
    // A stale home mode: kind 15 (the home screen's setting) rebuilds the
    // home screen at once.
    static constexpr uint32_t kStaleMode = 99;
    Run([] { ui_HomeModeSet(kStaleMode); });
    EXPECT_EQ(Acts([] { ui_ChoiceApply(gChoiceList); }), r.acts);
    if (r.kind == 15) Run([] { EXPECT_NE(ui_HomeMode(), kStaleMode); });
    Run([] { ui_HomeReturnFlush(); });
    tk::RunFor(10);
    EXPECT_EQ(ui_ScreenFindById(kList), r.staysOpen);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    if (r.setting != nullptr) {
      static uint32_t got;
      Run([] { got = row->setting(); });
      EXPECT_EQ(got, r.settingWant);
    }
  }
  Run([] { mmi_HeadStateCurrent()->status2 = 0; });
}

// Golden requests: 0x1C59 for each kind that asks PERS, 0x1C5B for each
// kind that sets through PERS (mode 1 for row 1, else 3), and the fault
// paths (no query sent; code 28 with argument 0).
// The rows a bound list offers by display: the display mode list (kind 56)
// offers modes 3, 4 and 5 on the colour display only; other kinds offer
// every row on either display.
TEST_F(ChoiceListsTest, DisplayModeRowsOfferedByDisplay) {
  struct Case {
    uint32_t type;
    uint32_t kind;
    std::vector<uint32_t> offered;
  } cases[] = {
      {1, 56, {79, 80}},
      {UI_DISPLAY_COLOUR, 56, {79, 80, 81, 82, 83}},
      {1, 3, {79, 80, 81, 82, 83}},
  };
  const uint32_t own = ui_FrameBufferTestView().type;
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    ui_DisplayTestSetType(c.type);
    for (const uint32_t v : {79u, 80u, 81u, 82u, 83u}) {
      if (ui_ChoiceRowOffered(c.kind, v)) got.push_back(v);
    }
    ui_DisplayTestSetType(own);
    EXPECT_EQ(got, c.offered) << "display type " << c.type << " kind " << c.kind;
  }
}

TEST_F(ChoiceListsTest, FeatureRequests) {
  const std::vector<std::pair<uint32_t, int>> queries = {{7, 11},  {8, 10},  {10, 1},  {12, 9},  {16, 0},
                                                         {17, 16}, {20, 5},  {22, 12}, {26, 13}, {27, 14},
                                                         {34, 4},  {40, -1}, {44, -1}, {46, -1}, {3, -1}};
  for (const auto& [kind, code] : queries) {
    static uint32_t k;
    k = kind;
    tk::ClearLogs();
    const ChoiceStrings got = Acts([] { ui_SettingQueryPost(k); });
    EXPECT_EQ(got, code < 0 ? ChoiceStrings{} : ChoiceStrings{"0x1C59 " + std::to_string(code)}) << kind;
    EXPECT_EQ(Logged(UI_LOG_SETTING_QUERY), code < 0) << kind;
  }
  struct Set {
    uint32_t kind, value;
    std::string want;
  };
  const std::vector<Set> sets = {
      {7, 1, "0x1C5B 11 1 0"},  {8, 2, "0x1C5B 10 3 0"},  {10, 1, "0x1C5B 1 1 0"},  {12, 2, "0x1C5B 9 3 0"},
      {16, 1, "0x1C5B 0 1 0"},  {22, 2, "0x1C5B 12 3 0"}, {26, 1, "0x1C5B 13 1 0"}, {34, 2, "0x1C5B 4 3 0"},
      {40, 1, "0x1C5B 2 1 0"},  {44, 2, "0x1C5B 18 3 1"}, {46, 1, "0x1C5B 8 1 2"},  {17, 1, "0x1C5B 28 1 0"},
      {99, 2, "0x1C5B 28 3 0"},
  };
  for (const Set& s : sets) {
    static const Set* cur;
    cur = &s;
    tk::ClearLogs();
    EXPECT_EQ(Acts([] { ui_SettingApplyPost(cur->kind, cur->value); }), ChoiceStrings{s.want}) << s.kind;
    EXPECT_EQ(Logged(UI_LOG_SETTING_APPLY), s.want.rfind("0x1C5B 28", 0) == 0) << s.kind;
  }
  // Whole bodies of one of each (after the 8-byte head): the local node both ways.
  const auto q = Heard(TASK_PERS, UI_MSG_SETTING_QUERY, [] { ui_SettingQueryPost(7); });
  ASSERT_EQ(q.size(), 1u);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(q[0], (Bytes{n, 0, n, 0, 0, 0, 0, 11}));
  const auto a = Heard(TASK_PERS, UI_MSG_SETTING_APPLY, [] { ui_SettingApplyPost(46, 2); });
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0], (Bytes{n, 0, n, 0, 0, 0, 0, 8, 0, 0, 0, 3, 2, 0, 0, 0}));
}

// Kind 7 asks PERS and stays on row 0; only a feature-state answer with the
// flag moves it to row 2; other answers and short ones change nothing.
TEST_F(ChoiceListsTest, AnswerSelectsTheFeatureState) {
  const ChoiceStrings asked = Acts([] {
    (void)ChoiceListMake(7, {1, 2});
    ui_ChoiceSelectCurrent(ChoiceState());
  });
  EXPECT_EQ(asked, ChoiceStrings{"0x1C59 11"});
  EXPECT_EQ(ChoiceState()->cursor.selected, 0u);
  static std::vector<uint8_t> m;
  const auto answer = [](uint32_t kind, uint8_t flag, uint16_t size) {
    m.assign(size, 0);
    auto* h = reinterpret_cast<TaskMessage*>(m.data());
    h->size = size;
    h->id = UI_MSG_SETTING_ANSWER;
    if (size >= 17) {
      sys_PutBe32(m.data() + 12, kind);
      m[16] = flag;
    }
  };
  static bool changed;
  const auto deliver = [] { changed = ui_ChoiceSettingAnswer(ChoiceState(), reinterpret_cast<TaskMessage*>(m.data())); };
  answer(3, 0, 17);
  Run(deliver);
  EXPECT_EQ(ChoiceSelectedValue(), 1u) << "flag clear: row 1";
  answer(6, 1, 17);
  Run(deliver);
  EXPECT_FALSE(changed);
  EXPECT_EQ(ChoiceSelectedValue(), 1u);
  answer(3, 1, 12);
  Run(deliver);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(Logged(UI_LOG_SETTING_ANSWER));
  answer(3, 1, 17);
  Run(deliver);
  EXPECT_TRUE(changed);
  EXPECT_EQ(ChoiceSelectedValue(), 2u);
  // A value no row holds: logged after a full turn, selection kept.
  tk::ClearLogs();
  Run([] { ui_ChoiceSelectValue(ChoiceState(), 9); });
  EXPECT_TRUE(Logged(UI_LOG_CHOICE_MISSING));
  EXPECT_EQ(ChoiceSelectedValue(), 2u);
  EXPECT_TRUE(ui_SettingKindWraps(7));
  EXPECT_FALSE(ui_SettingKindWraps(43));
  EXPECT_FALSE(ui_SettingKindWraps(54));
}

// A list with both a select call-back and a kind applies through the
// call-back only; its result closes (0), returns home (1) or stays.
TEST_F(ChoiceListsTest, SelectCallbackTakesPrecedence) {
  static uint32_t result;
  static uint32_t seen;
  for (uint32_t r : {0u, 1u, 2u}) {
    result = r;
    seen = 0;
    const ChoiceStrings acts = Acts([] {
      (void)ChoiceListMake(13, {1, 2}, 2, [](QwWindow*, uint32_t v) -> uint32_t {
        seen = v;
        return result;
      });
      ui_ChoiceSelectCurrent(ChoiceState());
      ui_ChoiceApply(gChoiceList);
    });
    EXPECT_EQ(seen, 2u);
    EXPECT_TRUE(acts.empty()) << "no setter: " << ::testing::PrintToString(acts);
    Run([] { ui_HomeReturnFlush(); });
    tk::RunFor(10);
    EXPECT_EQ(ui_ScreenFindById(404), r == 2) << r;
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
  }
}

// Previews of kinds 5 and 56 follow the highlighted row and are undone when
// the list loses the focus.
TEST_F(ChoiceListsTest, PreviewAndUndo) {
  // Kind 5: the backlight shows the highlighted level; leaving puts back the
  // stored one; a level applied after a preview stays.
  static uint32_t before, during, after;
  Run([] {
    BacklightUp();
    (void)mmi_SettingKind5Set(1, 1);
    (void)ChoiceListMake(5, {4, 5, 6});
    ChoiceState()->cursor.selected = 1;
    ui_ChoicePreview(ChoiceState());
    ChoiceState()->cursor.selected = 2;
    ui_ChoicePreview(ChoiceState());
    during = mmi_BacklightLevel();
    ui_ChoicePreviewUndo(ChoiceState());
    after = mmi_BacklightLevel();
  });
  EXPECT_EQ(during, 3u);
  EXPECT_EQ(after, 1u) << "the level from before the first preview";
  Run([] {
    ui_ChoicePreview(ChoiceState());
    ui_ChoiceApply(gChoiceList);
  });
  tk::RunFor(10);
  Run([] { after = mmi_BacklightLevel(); });
  EXPECT_EQ(after, 3u) << "the applied level survives the list's focus out";
  Run([] {
    ui_HomeReturnSchedule();
    ui_HomeReturnFlush();
    before = ui_DisplayModeGet();
    (void)ChoiceListMake(56, {79, 80, 81, 83, 82});
    ChoiceState()->cursor.selected = 3;
    ui_ChoicePreview(ChoiceState());
    during = ui_DisplayModeGet();
    ui_ChoicePreviewUndo(ChoiceState());
    after = ui_DisplayModeGet();
  });
  EXPECT_EQ(during, 4u) << "row 83 is mode 4";
  EXPECT_EQ(after, before);
}

// Line events: (type, state, sub-state, line named) -> the dialog opened,
// the indications and the faults.
TEST_F(ChoiceListsTest, LineEvents) {
  Run([] {
    HeadState* s = mmi_HeadStateCurrent();
    std::strcpy(s->lineSlots[1].copy, "Dispatch");
    s->lineSlots[1].value = 2;
    s->lineSlots[2].copy[0] = '\0';
  });
  struct Row {
    LineEvent e;
    bool named;
    uint32_t topWant;  // the item on top afterwards
    uint32_t icon;     // its icon kind (dialogs only)
    std::string textWant;
    std::vector<std::string> inds;  // feedback among the calls
    uint32_t log;
  };
  const std::string acc = "ind 1 " + std::to_string(MMI_IND_ACCEPT) + " 0";
  const std::string rej = "ind 1 " + std::to_string(MMI_IND_REJECT) + " 0";
  const std::vector<Row> rows = {
      {{5, 0, 0, 1, 0, 1, 0}, true, 401, 8, "", {"ind 1 133 0"}, false},
      {{5, 0, 0, 2, 0, 2, 0}, false, UI_ITEM_HOME, 0, "", {}, false},
      {{5, 0, 0, 3, 0, 1, 0}, true, 400, 8, "", {acc}, false},
      {{5, 6, 0, 3, 0, 1, 0}, true, UI_ITEM_HOME, 0, "", {}, false},
      {{5, 0, 0, 4, 3, 1, 0}, true, UI_ITEM_HOME, 0, "", {}, false},
      {{5, 0, 0, 4, 8, 1, 0}, true, UI_ITEM_HOME, 0, "", {rej}, false},
      {{5, 0, 0, 4, 5, 1, 0}, true, 400, 5, "", {rej}, false},
      {{5, 0, 0, 4, 1, 1, 0}, true, UI_ITEM_HOME, 0, "", {}, MMI_LOG_LINE_SUBSTATE},
      {{5, 0, 0, 5, 0, 1, 0}, true, 399, 8, "", {acc}, false},
      {{5, 7, 0, 5, 0, 1, 0}, true, UI_ITEM_HOME, 0, "", {}, false},
      {{5, 0, 0, 9, 0, 1, 0}, true, UI_ITEM_HOME, 0, "", {}, MMI_LOG_LINE_EVENT_TYPE},
      {{5, 0, 0, 5, 0, 6, 0}, true, 399, 1, "", {acc}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("type " + std::to_string(r.e.type) + " sub " + std::to_string(r.e.subState) + " line " +
                 std::to_string(r.e.line));
    tk::ClearLogs();
    static const Row* row;
    row = &r;
    const auto calls = CallsOf([] { ui_LineEventHandle(&row->e); });
    tk::RunFor(10);
    EXPECT_EQ(ui_TopScreenItem(), r.topWant);
    if (r.topWant != UI_ITEM_HOME) {
      const DialogRecord* d = ui_GetDialogRecord(ui_FocusWindow());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->iconKind, r.icon);
      EXPECT_EQ(d->screen.owner, r.e.line);
      EXPECT_EQ(d->screen.value, r.e.owner);
    }
    for (const std::string& i : r.inds)
      EXPECT_NE(std::find(calls.begin(), calls.end(), i), calls.end()) << i << " in " << ::testing::PrintToString(calls);
    if (r.log != 0) {
      EXPECT_TRUE(Logged(r.log));
    }
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
  }
}

// The line list: line 6's option, the named lines as options 1..4, the
// initial value; without any line the popup 905 shows and nothing opens.
TEST_F(ChoiceListsTest, LineList) {
  const auto empty = CallsOf([] {
    HeadState* s = mmi_HeadStateCurrent();
    for (auto& l : s->lineSlots) l.text[0] = l.copy[0] = '\0';
    s->lineType6 = 0;
    (void)ui_LineListOpen(nullptr, 408, 0, 0);
  });
  EXPECT_FALSE(ui_ScreenFindById(UI_ITEM_LINE_LIST));
  EXPECT_NE(std::find(empty.begin(), empty.end(), "ui_ShowPopupTextFlagged 147 905"), empty.end());
  EXPECT_NE(std::find(empty.begin(), empty.end(), Reject()), empty.end());
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  Run([] {
    HeadState* s = mmi_HeadStateCurrent();
    std::strcpy(s->lineSlots[0].text, "North");
    std::strcpy(s->lineSlots[3].text, "South");
    s->lineSlots[0].flag = s->lineSlots[3].flag = 1;  // shown: the listener copies them
    s->lineType6 = 1;
    s->lineValue = 4;
    (void)ui_LineListOpen(nullptr, 408, 0, 0);
  });
  tk::RunFor(10);
  EXPECT_EQ(ui_TopScreenItem(), UI_ITEM_LINE_LIST);
  const MenuTemplate& t = ui_ScreenItemRow(UI_ITEM_LINE_LIST)->tmpl.menu;
  ASSERT_EQ(t.count, 3u);
  EXPECT_EQ(t.entries[0].value, 7u);
  EXPECT_EQ(t.entries[0].textId, 929u);
  EXPECT_EQ(t.entries[1].value, 1u);
  EXPECT_EQ(std::string(t.entries[1].text).rfind("North", 0), 0u);
  EXPECT_EQ(t.entries[2].value, 4u);
  EXPECT_EQ(t.value, 7u) << "line value 4 makes option 7 the initial value";
  EXPECT_EQ(t.titleId, 241u);
  EXPECT_EQ(t.drawHook, ui_EntryListDrawHook);
  // Selecting a line sends feature 25 with the line's slot and stays open.
  const auto sent = Heard(TASK_PERS, UI_MSG_SETTING_APPLY, [] { EXPECT_EQ(ui_EntryListSelect(nullptr, 4), 2u); });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sys_GetBe32(sent[0].data() + 4), 25u);
  EXPECT_EQ(sys_GetBe32(sent[0].data() + 8), 0u);
  EXPECT_EQ(sent[0][12], 3u);
}

// Golden bytes of the line requests: 0x1C3C with slot 11 replaced by the
// head's selected slot and a 200-character text cut to 137; 0x1C49 with a
// 12-character text cut to 8; 0x1C4D.
TEST_F(ChoiceListsTest, LineRequestBytes) {
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  static uint8_t block[MMI_SLOT_BLOCK];
  // The slot table: pairs (3, 30), (5, 50); slot 1 of the table selected.
  Run([] {
    std::vector<uint8_t> m(32, 0);
    auto* h = reinterpret_cast<TaskMessage*>(m.data());
    h->size = 32;
    m[8] = sys_LocalNodeId();
    sys_PutBe32(m.data() + 12, 2);
    sys_PutBe32(m.data() + 16, 3);
    sys_PutBe32(m.data() + 20, 30);
    sys_PutBe32(m.data() + 24, 5);
    sys_PutBe32(m.data() + 28, 50);
    mmi_HeadSlotsLoad(h);
    block[0] = 0xAB;
    mmi_HeadSlotSelect(1, block);
  });
  const HeadSlots* hs = mmi_HeadSlotsOf(mmi_CurrentHeadIndex());
  ASSERT_NE(hs, nullptr);
  EXPECT_EQ(hs->slot[1], 5u);
  EXPECT_EQ(hs->slot[2], MMI_SLOT_NONE);
  EXPECT_EQ(hs->current, 50u);
  EXPECT_EQ(hs->block[0], 0xAB);
  static const std::string kLong(200, 'x');
  const auto a = Heard(TASK_PERS, MMI_MSG_LINE_REQUEST, [] {
    mmi_PostPersRequest1C3C(0x1234, 2, kLong.c_str(), 3, 4, 0x0506, 0x0708, 0x090A, 11, MMI_SLOT_NONE);
  });
  ASSERT_EQ(a.size(), 1u);
  Bytes want(MMI_1C3C_SIZE - 8, 0);
  const Bytes head{n, p, n, p, 0x12, 0x34, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 5, 6, 7, 8, 9, 10, 11};
  std::copy(head.begin(), head.end(), want.begin());
  std::fill(want.begin() + 23, want.begin() + 23 + 137, 'x');
  EXPECT_EQ(a[0], want);
  const auto b = Heard(TASK_PERS, MMI_MSG_LINE_CALL_REQUEST,
                       [] { mmi_PostPersRequest1C49Text(0xFFFF, "ABCDEFGHIJKL", 1, 2, 3, 4, 0x0506); });
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0], (Bytes{n, p, n, p, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0xFF, 0xFF, 5, 6, 8, 'A',
                         'B', 'C', 'D', 'E', 'F', 'G', 'H', 0, 0, 0}));
  const auto c = Heard(TASK_PERS, 0x1C4D, [] { mmi_PostPersRequest1C4D(0x0102, 3, 4); });
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0], (Bytes{n, 0, n, 0, 1, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 3}));
}

// The line list's draw hook rebuilds its rows from the named lines (behind
// line 6's row when it leads) and resets the window when the count changed;
// with no rows it shows popup 905. The entry dialog handler answers the
// entry dialogs on top as levels to close.
TEST_F(ChoiceListsTest, LineListRedrawAndEntryHandler) {
  Run([] {
    HeadState* s = mmi_HeadStateCurrent();
    for (auto& l : s->lineSlots) l.copy[0] = '\0';
    std::strcpy(s->lineSlots[2].copy, "East");
    ListScreenState* l = ChoiceListMake(0, {7, 1, 2, 3});
    l->cursor.selected = 3;
    l->cursor.top = 1;
    ui_EntryListDrawHook(gChoiceList);
  });
  ListScreenState* l = ChoiceState();
  ASSERT_EQ(l->cursor.count, 2u);
  EXPECT_EQ(l->rows[0].value, 7u);
  EXPECT_EQ(l->rows[1].value, 3u);
  EXPECT_STREQ(l->rows[1].text, "East");
  EXPECT_EQ(l->cursor.selected, 0u);
  EXPECT_EQ(l->cursor.top, 0u);
  EXPECT_EQ(l->cursor.bottom, 1u);
  const auto none = CallsOf([] {
    mmi_HeadStateCurrent()->lineSlots[2].copy[0] = '\0';
    ChoiceState()->rows[0].value = 1;
    ui_EntryListDrawHook(gChoiceList);
  });
  EXPECT_EQ(ChoiceState()->cursor.count, 0u);
  EXPECT_NE(std::find(none.begin(), none.end(), "ui_ShowPopupTextFlagged 147 905"), none.end());
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  // Two entry dialogs on top: the timer event answers 2 levels and 3.
  static uint32_t result;
  static uint8_t levels;
  Run([] {
    (void)ui_EntryDialogOpen(UI_ITEM_ENTRY_DIALOG_A, 3, UI_ICON_NONE, 904, 1, 6, ui_DialogHandlerNone);
    QwWindow* b = ui_EntryDialogOpen(UI_ITEM_ENTRY_DIALOG_B, 3, UI_ICON_NONE, 902, 1, 6, ui_DialogHandlerNone);
    result = ui_EntryDialogHandler(b, UI_DLG_EVENT_TIMER, &levels);
  });
  EXPECT_EQ(result, 3u);
  EXPECT_EQ(levels, 2u);
  Run([] { result = ui_EntryDialogHandler(ui_FocusWindow(), UI_DLG_EVENT_RIGHT, &levels); });
  EXPECT_EQ(result, 0u) << "other events are not handled";
  Run([] { ui_EntryDialogsClose(); });
  tk::RunFor(10);
  EXPECT_FALSE(ui_ScreenFindById(UI_ITEM_ENTRY_DIALOG_A));
}
