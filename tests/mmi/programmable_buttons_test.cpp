// Programmable buttons: the tables, loading from a fixture codeplug, the
// press path, the menu-function dispatcher, the 0x1C77 update and the
// reports 0x1C6E and 0x1C76; then the output display 0x1C9B.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "mmi/engine/app_services.h"
#include "mmi/engine/list_mode.h"
#include "mmi/engine/list_mode_test_hooks.h"
#include "mmi/engine/mode_mask.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/user_settings.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "pers/services/io_functions.h"
#include "mmi/low/user_feedback.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/settings_command.h"
#include "tests/mmi/button_fixture.h"
#include "tests/mmi/feedback_fixture.h"
#include "tests/mmi/mode2_radio_fixture.h"
#include "tests/mmi/operating_radio_fixture.h"

namespace {

using Calls = std::vector<std::string>;

struct ButtonRow {
  uint32_t id;
  uint16_t record;
  uint32_t number;
  const char* text = nullptr;
};

class ButtonsTest : public FeedbackTest {
 protected:
  void SetUp() override {
    FeedbackTest::SetUp();
    TapPopupsInto(&calls_);
    Engine([] { mmi_ButtonsReset(); });
  }
  void TearDown() override {
    ui_PopupTapSet(nullptr);
    FeedbackTest::TearDown();
  }

  // Instance 2 with the factory's values but these binding tables: entries
  // (0x20E) and function records (0x218) only as given, assignment fields
  // (0x20F) replaced where given; then the current head's buttons reloaded
  // for kind code `kindCode`.
  static void Build(const std::vector<ButtonRow>& rows, uint16_t entries, uint16_t functions, uint32_t kindCode = 2) {
    static std::vector<FcTable> tables;
    static std::vector<FcValue> values;
    static FcInstance built;
    built = fc_FactoryInstance(2);
    tables.assign(built.tables, built.tables + built.tableCount);
    for (FcTable& t : tables) {
      if (t.table == 14) t.records = entries;
      if (t.table == 24) t.records = functions;
    }
    values.clear();
    for (uint32_t i = 0; i < built.valueCount; ++i) {
      const FcValue& v = built.values[i];
      if ((v.id >> 8) == 0x20E || (v.id >> 8) == 0x218) continue;
      bool replaced = false;
      for (const ButtonRow& r : rows) replaced = replaced || (r.id == v.id && r.record == v.record);
      if (!replaced) values.push_back(v);
    }
    for (const ButtonRow& r : rows) values.push_back({r.id, r.record, r.number, r.text, nullptr, 0});
    built.tables = tables.data();
    built.values = values.data();
    built.valueCount = static_cast<uint32_t>(values.size());
    ASSERT_EQ(BuildCodeplugInstance(2, built), 0u);
    Engine([=] { mmi_ButtonsLoad(mmi_HeadRecord(mmi_CurrentHeadIndex())->buttons, kindCode); });
  }
  static void Entry(std::vector<ButtonRow>& rows, uint16_t r, uint32_t value, uint32_t mode, uint32_t profile = 1) {
    rows.push_back({0x20E00, r, value});
    rows.push_back({0x20E01, r, mode});
    rows.push_back({0x20E02, r, profile});
  }
  static void Function(std::vector<ButtonRow>& rows, uint16_t r, uint32_t number, uint32_t a, uint32_t b, const char* text,
                       uint32_t key, uint32_t profile = 1) {
    rows.push_back({0x21800, r, number});
    rows.push_back({0x21801, r, a});
    rows.push_back({0x21802, r, b});
    rows.push_back({0x21803, r, 0, text});
    rows.push_back({0x21804, r, profile});
    rows.push_back({0x21805, r, key});
  }
  // Assignment record r: button, profile and the entries of press kinds 0..3.
  static void Assign(std::vector<ButtonRow>& rows, uint16_t r, uint32_t button, uint32_t profile,
                     std::array<uint32_t, 4> press) {
    rows.push_back({0x20F04, r, button});
    rows.push_back({0x20F05, r, profile});
    for (uint32_t k = 0; k < 4; ++k) rows.push_back({0x20F00 + k, r, press[k]});
  }
  // The fixture of the press tests: button 1 (key 18) press0 -> entry 3
  // (value 9, mode 1), short press -> entry 4 (mode 2, key value 7: menu
  // function 16 "Lock", paramA 5, paramB 2); button 2's short press -> entry
  // 5 (mode 2, key 8: function 9 with an empty text); button 3 with profile
  // 2 only: its press0 -> entry 6 (value 11, mode 1, profile 2).
  static void PressFixture(uint32_t kindCode = 2) {
    std::vector<ButtonRow> rows;
    Entry(rows, 0, 0, 0);
    Entry(rows, 1, 0, 0);
    Entry(rows, 2, 1, 2);
    Entry(rows, 3, 9, 1);
    Entry(rows, 4, 7, 2);
    Entry(rows, 5, 8, 2);
    Entry(rows, 6, 11, 1, 2);
    Function(rows, 0, 16, 0, 0, "Keypad lock", 1);
    Function(rows, 1, 16, 5, 2, "Lock", 7);
    Function(rows, 2, 9, 0, 0, "", 8);
    // Button 0 reports press and release and binds its short press only:
    // the factory's long-press entry would name this fixture's entry 3.
    Assign(rows, 0, 0, 1, {1, 1, 2, 0});
    Assign(rows, 1, 1, 1, {3, 0, 4, 0});
    Assign(rows, 2, 2, 1, {0, 0, 5, 0});
    Assign(rows, 3, 3, 2, {6, 0, 0, 0});
    Build(rows, 7, 3, kindCode);
  }
  static const ButtonRecord& Button(uint32_t i) { return mmi_HeadRecord(mmi_CurrentHeadIndex())->buttons[i]; }
  Calls Press(uint32_t code, uint32_t action) {
    return Record([=] { mmi_ButtonPress(KeyEvent{code, action, 0, 0, 0}); });
  }
  static TaskMessage* Message(std::vector<uint8_t>& buf, uint16_t id, uint32_t size) {
    buf.assign(size, 0);
    auto* m = reinterpret_cast<TaskMessage*>(buf.data());
    m->size = static_cast<uint16_t>(size);
    m->id = id;
    buf[8] = buf[10] = sys_LocalNodeId();
    return m;
  }
  // The action requests 0x1C78 heard since the last call, from byte 8 on.
  static std::vector<std::vector<uint8_t>> Runs() {
    std::vector<std::vector<uint8_t>> out;
    for (const Heard& h : HeardOf(TASK_PERS, 0x1C78)) out.push_back(h.body);
    HeardList().clear();
    return out;
  }
  // The body of a 0x1C78 from the local node: value, flag, button.
  static std::vector<uint8_t> Run(uint8_t value, uint8_t flag, uint8_t button) {
    const uint8_t n = sys_LocalNodeId();
    return {n, 0, n, 0, 0, value, 0, 0, 0, 0, 0, flag, button, 0, 0, 0};
  }
  // A 0x1C77 with one entry: press entries of mode 1 with this value take
  // the function number.
  static void Bind(uint16_t value, uint8_t number) {
    std::vector<uint8_t> buf;
    TaskMessage* m = Message(buf, 0x1C77, 22);
    sys_PutBe16(buf.data() + 12, 1);
    sys_PutBe16(buf.data() + 14, value);
    buf[17] = number;
    Engine([=] { mmi_ButtonsUpdate(m); });
  }
};

TEST_F(ButtonsTest, Tables) {
  const std::vector<std::pair<uint32_t, uint32_t>> functionCode = {{0, 0}, {1, 10}, {18, 0}, {31, 50}, {36, 24},
                                                                   {37, 25}, {47, 69}, {52, 97}, {53, 0}};
  for (const auto& [n, c] : functionCode) EXPECT_EQ(mmi_FunctionCode(n), c) << n;
  const std::vector<std::pair<uint32_t, uint32_t>> buttonCode = {{1, 1},   {9, 0},   {16, 48}, {28, 70},
                                                                 {48, 68}, {49, 0}, {0, 0}};
  for (const auto& [n, c] : buttonCode) EXPECT_EQ(mmi_ButtonFunctionCode(n), c) << n;
  const std::vector<std::pair<uint32_t, uint32_t>> menuKey = {{0, 0},  {8, 8},  {9, 0},  {38, 10}, {48, 16},
                                                              {55, 24}, {68, 48}, {69, 0}};
  for (const auto& [p, c] : menuKey) EXPECT_EQ(mmi_MenuKeyFunction(p), c) << p;
  const std::vector<std::pair<uint32_t, int32_t>> keys = {{0, -1},  {1, 6},   {10, 15}, {11, -1},
                                                          {16, -1}, {17, 0}, {22, 5},  {23, -1}};
  for (const auto& [code, button] : keys) {
    uint32_t b = 99;
    EXPECT_EQ(mmi_ButtonKeyIndex(code, &b), button >= 0) << code;
    if (button >= 0) {
      EXPECT_EQ(b, static_cast<uint32_t>(button)) << code;
    }
  }
}

TEST_F(ButtonsTest, LoadFromCodeplug) {
  PressFixture();
  const ButtonRecord& b1 = Button(1);
  EXPECT_EQ(b1.buttonIndex, 1);
  EXPECT_EQ(b1.press0.value, 9);
  EXPECT_EQ(b1.press0.mode, 1u);
  EXPECT_EQ(b1.press0.function, 0u);
  EXPECT_EQ(b1.press2.value, 7);
  EXPECT_EQ(b1.press2.mode, 2u);
  EXPECT_EQ(b1.press2.function, 48u);  // codeplug function 16
  EXPECT_EQ(b1.press2.paramA, 5);
  EXPECT_EQ(b1.press2.paramB, 2);
  EXPECT_EQ(b1.press1.mode, 0u);
  EXPECT_STREQ(b1.name, "Lock") << "a function text shorter than the default name ends where it ends";
  EXPECT_STREQ(Button(2).name, "") << "an empty function text gives an empty name";
  char text[90];
  EXPECT_STREQ(ui_TextGet(MMI_BUTTON_DEFAULT_NAME_TEXT, text, sizeof text), Button(5).name);
  EXPECT_EQ(Button(3).press0.mode, 0u) << "profile 2 is not loaded for kind code 2";
  EXPECT_EQ(mmi_ButtonRecord(1), 1);
  EXPECT_EQ(mmi_ButtonRecord(3), 0xFFFF);
  // Kind code 1 loads profile 2.
  PressFixture(1);
  EXPECT_EQ(Button(3).press0.value, 11);
  EXPECT_EQ(Button(1).press0.mode, 0u);
  EXPECT_EQ(mmi_ButtonRecord(3), 3);
}

TEST_F(ButtonsTest, PressPaths) {
  PressFixture();
  EXPECT_TRUE(Press(11, 0).empty()) << "key 11 is no button";
  EXPECT_TRUE(Press(23, 0).empty());
  (void)Runs();
  // Mode 1: the PERS task runs the action the value names (flag 0), for
  // button 1. Its answer 0x1C79 may follow at once (the PERS task's
  // feedback), so the second press comes before any answer can: a consumed
  // press blocks until 0x1C79.
  Engine([] {
    mmi_ButtonPress(KeyEvent{18, 0, 0, 0, 0});
    mmi_ButtonPress(KeyEvent{18, 0, 0, 0, 0});
  });
  EXPECT_EQ(Runs(), (std::vector<std::vector<uint8_t>>{Run(9, 0, 1)}));
  EXPECT_TRUE(mmi_ButtonActed());
  Engine([] { mmi_PressConsumedClear(); });
  (void)Press(18, 0);
  EXPECT_EQ(Runs().size(), 1u);
  Engine([] { mmi_PressConsumedClear(); });
  // The direct run of a button asks the label (flag 1) of its first entry in
  // the order of press kinds 2, 3, 0, 1: the short press's value 7.
  Engine([] { mmi_ButtonRunValue(1); });
  EXPECT_EQ(Runs(), (std::vector<std::vector<uint8_t>>{Run(7, 1, 1)}));
  // Mode 2: the menu function of (profile 1, key value 7): 16 = accept and
  // toggle the keypad lock.
  const Calls lock = Press(18, 2);
  ASSERT_FALSE(lock.empty());
  EXPECT_EQ(lock.front(), "ind 1 5 0");
  // Function 9 refuses with popup 209.
  EXPECT_EQ(Press(19, 2), (Calls{"ind 1 6 0", "popup 147 209"}));
  // Nothing assigned: nothing.
  EXPECT_TRUE(Press(19, 0).empty());
}

TEST_F(ButtonsTest, RestrictedRefusalsAndRepeatTimer) {
  PressFixture();
  // Bind press0 of button 1 (value 9) to function number 31 (code 50).
  std::vector<uint8_t> buf;
  TaskMessage* m = Message(buf, 0x1C77, 22);
  sys_PutBe16(buf.data() + 12, 1);
  sys_PutBe16(buf.data() + 14, 9);
  buf[17] = 31;
  Engine([=] { mmi_ButtonsUpdate(m); });
  ASSERT_EQ(Button(1).press0.function, 50u);
  (void)Runs();
  (void)Press(18, 0);
  EXPECT_TRUE(Runs().empty()) << "the first press only opens the window";
  tk::RunFor(4999 - 20);
  (void)Press(18, 0);
  EXPECT_EQ(Runs(), (std::vector<std::vector<uint8_t>>{Run(9, 0, 1)})) << "second press within 5000 ms";
  Engine([] { mmi_PressConsumedClear(); });
  tk::RunFor(5001);
  (void)Press(18, 0);
  EXPECT_TRUE(Runs().empty()) << "after 5000 ms the first press again";
  (void)Press(18, 0);
  EXPECT_EQ(Runs().size(), 1u) << "and its second press runs it";
  Engine([] { mmi_PressConsumedClear(); });
}

// While the engine is restricted (a mode mask bit set), a direct press of a
// listed function is refused with negative feedback and popup 209, runs
// nothing and still counts as acted on; with the head present only the
// head-control and lock functions are listed. A function outside the lists
// runs.
TEST_F(ButtonsTest, RestrictedStateRefusesListedFunctions) {
  PressFixture();
  struct Case {
    uint8_t number;  // the function number bound (its code in the comment)
    bool running;    // refused with the head absent, the radio running
    bool present;    // refused with the head present
  };
  const std::vector<Case> cases = {
      {30, true, false},  // 9
      {2, true, false},   // 11
      {3, true, false},   // 12
      {4, true, true},    // 13
      {6, true, true},    // 15
      {7, true, true},    // 16
      {8, true, true},    // 17
      {13, true, false},  // 22
      {16, true, false},  // 27
      {19, true, false},  // 29
      {22, true, false},  // 32
      {1, false, false},  // 10: outside the lists
      {5, false, false},  // 14
  };
  bool idle = true;
  Engine([&idle] {
    mmi_ModeMaskSet(MMI_MODE_MASK_HEAD_SETTING);
    idle = mmi_PowerStateIdle();
  });
  ASSERT_FALSE(idle) << "the refusals of a running radio";
  for (const uint8_t present : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.number) + (present != 0 ? " present" : " absent"));
      Bind(9, c.number);
      Engine([present] {
        mmi_HeadStateCurrent()->presence = present;
        mmi_ButtonsReset();
      });
      (void)Runs();
      const Calls calls = Press(18, 0);
      const bool refused = present != 0 ? c.present : c.running;
      if (refused) {
        EXPECT_EQ(calls, (Calls{"ind 1 6 0", "popup 147 209"}));
        EXPECT_TRUE(Runs().empty());
      } else {
        EXPECT_EQ(Runs(), (std::vector<std::vector<uint8_t>>{Run(9, 0, 1)}));
      }
      EXPECT_TRUE(mmi_ButtonActed());
      Engine([] { mmi_PressConsumedClear(); });
    }
  }
  // Without the restriction the same functions run.
  Engine([] {
    mmi_ModeMaskClear(~0u);
    mmi_HeadStateCurrent()->presence = 0;
  });
  Bind(9, 7);
  (void)Runs();
  (void)Press(18, 0);
  EXPECT_EQ(Runs().size(), 1u);
  Engine([] { mmi_PressConsumedClear(); });
}

TEST_F(ButtonsTest, MenuFunctions) {
  struct Case {
    uint32_t code;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {9, {"ind 1 6 0", "popup 147 209"}},
      {26, {"ind 1 6 0"}},
      {25, {}},
      // The list mode is not enabled: 29, 30 and 52 refuse with popup 209.
      {29, {"ind 1 6 0", "popup 147 209"}},
      {30, {"ind 1 6 0", "popup 147 209"}},
      {52, {"ind 1 6 0", "popup 147 209"}},
      {17, {"ind 1 6 0"}},  // the supervision service is absent: not sent
      {99, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Record([&] { mmi_MenuFunction(c.code, 0); }), c.calls);
  }
  // The setting toggles flip the user settings both ways.
  struct Toggle {
    uint32_t code;
    uint32_t (*get)();
  };
  const std::vector<Toggle> toggles = {
      {1, [] { return mmi_SettingKind1Get() ? 1u : 0u; }}, {2, mmi_SettingKind2Get},    {3, mmi_SettingKind3Get},
      {5, mmi_SettingKind6Enabled},                         {6, mmi_SettingKind6Get},    {28, mmi_SettingKind13Get},
      {31, mmi_SettingKind14Get},                           {32, mmi_SettingKind15Get},
  };
  for (const Toggle& t : toggles) {
    SCOPED_TRACE(t.code);
    static uint32_t before, after, back;
    static uint32_t (*get)();
    get = t.get;
    const uint32_t code = t.code;
    Engine([=] {
      before = get();
      mmi_MenuFunction(code, 0);
      after = get();
      mmi_MenuFunction(code, 0);
      back = get();
    });
    EXPECT_NE(before, after);
    EXPECT_EQ(before, back);
  }
  Clear();
  Do([] { mmi_MenuFunction(53, 0); });
  EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, 0x805B).size(), 1u);
  // Menu key position 48 is function 16; position 9 is none.
  EXPECT_TRUE(Record([] { mmi_MenuKeyPosition(9); }).empty());
  EXPECT_EQ(Record([] { mmi_MenuKeyPosition(48); }).front(), "ind 1 5 0");
}

// The list functions once the list mode is enabled: 52 starts it in mode 9,
// 30 in mode 2 with the engine's value, 29 starts it again with the values
// it holds, none refuses; a restart before any start refuses, and turned off
// again all three refuse with popup 209.
TEST_F(ButtonsTest, ListModeFunctions) {
  static MmiListMode state;
  const auto read = [] { Engine([] { state = mmi_ListModeState(); }); };
  Engine([] { mmi_ListModeTestSet(true, 0x4321); });
  EXPECT_EQ(Record([] { mmi_MenuFunction(29, 0); }), (Calls{"ind 1 6 0", "popup 147 209"}));
  read();
  EXPECT_FALSE(state.running);
  struct Case {
    uint32_t code;
    uint32_t mode;
    uint32_t value;
  };
  const std::vector<Case> cases = {{52, MMI_LIST_MODE_SEARCH, 0}, {30, MMI_LIST_MODE_VALUE, 0x4321},
                                   {29, MMI_LIST_MODE_VALUE, 0x4321}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Engine([] { mmi_ListModeInit(); });
    Engine([] { mmi_ListModeTestSet(true, 0x4321); });
    if (c.code == 29) Engine([] { (void)mmi_ListModeStart(MMI_LIST_MODE_VALUE, 0x4321); });
    EXPECT_TRUE(Record([&] { mmi_MenuFunction(c.code, 0); }).empty());
    read();
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.mode, c.mode);
    EXPECT_EQ(state.value, c.value);
  }
  Engine([] { mmi_ListModeInit(); });
  for (const uint32_t code : {29u, 30u, 52u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Record([&] { mmi_MenuFunction(code, 0); }), (Calls{"ind 1 6 0", "popup 147 209"}));
  }
  read();
  EXPECT_FALSE(state.running);
}

// Button function 16 is present while a press entry of the current head's
// buttons carries it: not with the press fixture, then after a 0x1C77 binds
// press0 of button 1 (value 9) to function number 7 (code 16).
TEST_F(ButtonsTest, Function16Presence) {
  PressFixture();
  static bool present;
  Engine([] { present = mmi_Function16Present(); });
  EXPECT_FALSE(present);
  Bind(9, 7);
  ASSERT_EQ(Button(1).press0.function, 16u);
  Engine([] { present = mmi_Function16Present(); });
  EXPECT_TRUE(present);
}

TEST_F(ButtonsTest, Choice384Selections) {
  EXPECT_EQ(Record([] { mmi_Choice384Selected(73); }).front(), "ind 1 5 0");
  EXPECT_EQ(Record([] { mmi_Choice384Selected(74); }).front(), "ind 1 5 0");
  Clear();
  EXPECT_TRUE(Record([] { mmi_Choice384Selected(75); }).empty());
  EXPECT_EQ(tk::Logs().size(), 1u);
}

TEST_F(ButtonsTest, UpdateFromThePersSide) {
  PressFixture();
  std::vector<uint8_t> buf;
  // One entry matching press0 of button 1 (value 9, mode 1), one matching
  // nothing (value 77): number 36 -> code 24 is only the output binding on
  // press3, so press0 just takes it.
  TaskMessage* m = Message(buf, 0x1C77, 30);
  sys_PutBe16(buf.data() + 12, 2);
  sys_PutBe16(buf.data() + 14, 9);
  buf[17] = 14;  // code 23: posts 0x804B with the button
  sys_PutBe16(buf.data() + 18, 0x1234);
  buf[20] = 3;
  sys_PutBe16(buf.data() + 22, 77);
  buf[25] = 1;
  Clear();
  Do([=] { mmi_ButtonsUpdate(m); });
  EXPECT_EQ(Button(1).press0.function, 23u);
  EXPECT_EQ(Button(1).press0.paramA, 0x1234);
  EXPECT_EQ(Button(1).press0.paramB, 3);
  EXPECT_EQ(Button(1).press2.function, 48u) << "mode 2 entries keep their function";
  const auto posted = HeardOf(TASK_UIMMI_ENGINE, 0x804B);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(sys_GetBe32(posted[0].body.data()), 1u);
  EXPECT_TRUE(mmi_HeadButtonsUpdated(mmi_CurrentHeadIndex()));
  for (const auto& l : tk::Logs()) ADD_FAILURE() << l.line << " " << l.aux1 << " " << l.aux2;
  // A count of 255 in a 30-byte message: two entries read, the excess logged.
  sys_PutBe16(buf.data() + 12, 255);
  buf[17] = 2;
  Clear();
  Do([=] { mmi_ButtonsUpdate(m); });
  EXPECT_EQ(Button(1).press0.function, 11u);
  EXPECT_EQ(tk::Logs().size(), 1u);
}

// The report carries the user feedback settings the PERS side applies as its
// alert settings: a factory radio keeps its tones on (byte 12) and its calls
// uninhibited (byte 30), and each setting lands on its own field.
TEST_F(ButtonsTest, HeadReportCarriesTheAlertSettings) {
  Engine([] { mmi_UserFeedbackTestReset(); });
  const uint8_t node = sys_LocalNodeId();
  const auto report = [&] {
    Clear();
    Do([=] { mmi_PostHeadReport(node); });
    const auto sent = HeardOf(TASK_PERS, 0x1C6E);
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? std::vector<uint8_t>{} : sent[0].body;
  };
  const std::vector<uint8_t> factory = {node, 0, node, sys_LocalPortId(), 1, 0, 0, 0, 0, 0, 0,    0,
                                        0,    0, 0,    0,                 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(report(), factory) << "tones on, no inhibit, the local head active";
  Engine([] {
    mmi_T1Set(0, 2, 1);
    mmi_T2Set(2, 1);
    mmi_S3Set(1, 0);
    mmi_S2Set(2);
    mmi_S1Set(1);
    mmi_IndicationsMute();
  });
  const std::vector<uint8_t> set = {node, 0, node, sys_LocalPortId(), 0, 0, 0, 0, 0, 0, 0,    1,
                                    1,    0, 0,    0,                 0, 0, 0, 2, 1, 1, 0, 1};
  EXPECT_EQ(report(), set) << "muted, S3 on, T2, S2 = 2, T1, S1 = 1";
}

TEST_F(ButtonsTest, ButtonValuesOncePerNodeAndAtMost64) {
  std::vector<ButtonRow> rows;
  for (uint16_t r = 0; r < 70; ++r) Entry(rows, r, 100 + r, r < 65 ? 1 : 2, r == 3 ? 2 : 1);
  Entry(rows, 70, 5, 1);
  Build(rows, 71, 0);
  Clear();
  Do([] {
    mmi_PostButtonValues(1);
    mmi_PostButtonValues(1);
    mmi_PostButtonValues(2);
    mmi_PostButtonValues(2);
    mmi_PostButtonValues(3);
    mmi_PostButtonValues(3);
  });
  const auto sent = HeardOf(TASK_PERS, 0x1C76);
  ASSERT_EQ(sent.size(), 4u) << "nodes 1 and 2 once, node 3 every time";
  const std::vector<uint8_t>& b = sent[0].body;
  ASSERT_EQ(b.size(), 264u);
  EXPECT_EQ(b[0], 1);  // sender node
  EXPECT_EQ(b[1], 4);  // sender port
  EXPECT_EQ(b[4], 64) << "65 eligible entries (profile 1, mode 1): 64 sent";
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 16), (std::vector<uint8_t>{1, 0, 0, 100, 1, 0, 0, 101}));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.begin() + 20), (std::vector<uint8_t>{1, 0, 0, 102}))
      << "entry 3 has profile 2";
  EXPECT_EQ(sent[2].body[0], 3);
  EXPECT_EQ(sent[3].body[0], 3);
}

TEST_F(ButtonsTest, OutputDisplay) {
  PressFixture();
  std::vector<uint8_t> buf;
  TaskMessage* m = Message(buf, 0x1C9B, 62);
  auto run = [&](uint32_t kind, uint8_t b16, uint8_t on, uint8_t b20) {
    sys_PutBe32(buf.data() + 12, kind);
    buf[16] = b16;
    buf[17] = on;
    buf[20] = b20;
    return Record([=] { mmi_OutputDisplay(m); });
  };
  EXPECT_TRUE(run(17, 1, 1, 0).empty()) << "kind 17 is no output";
  // Button 1 carries function 23 in press0 with mode 1 (the update binds it).
  TaskMessage* u = nullptr;
  std::vector<uint8_t> ub;
  u = Message(ub, 0x1C77, 22);
  sys_PutBe16(ub.data() + 12, 1);
  sys_PutBe16(ub.data() + 14, 9);
  ub[17] = 14;
  Do([=] { mmi_ButtonsUpdate(u); });
  EXPECT_EQ(run(14, 1, 1, 1), (Calls{"ind 1 127 0", "ind 1 117 0", "popup 147 0"}));
  EXPECT_EQ(run(14, 1, 0, 0), (Calls{"ind 0 127 0"}));
  EXPECT_TRUE(run(13, 1, 1, 0).empty()) << "button 0 carries no function 23";
  // The PERS task's report is 40 bytes (the name's length at +36, no text):
  // taken, not dropped as short.
  m->size = static_cast<uint16_t>(PERS_IO_FUNCTION_REPORT_BYTES);
  Clear();
  EXPECT_EQ(run(14, 1, 1, 1), (Calls{"ind 1 127 0", "ind 1 117 0", "popup 147 0"}));
  EXPECT_TRUE(tk::Logs().empty());
  // A message that ends inside the name is logged and dropped.
  m->size = 35;
  Clear();
  EXPECT_TRUE(Record([=] { mmi_OutputDisplay(m); }).empty());
  EXPECT_EQ(tk::Logs().size(), 1u);
}

// End to end: a 0x1C77 from the PERS side, through the engine's handler,
// rebinds button 3's press0 (value 9, mode 1) to function 11 (number 2); its
// function light follows and a press (key 20) runs the binding.
TEST_F(ButtonsTest, RebindFromThePersSideEndToEnd) {
  std::vector<ButtonRow> rows;
  Entry(rows, 0, 0, 0);
  Entry(rows, 1, 9, 1);
  Assign(rows, 3, 3, 1, {1, 0, 0, 0});
  Build(rows, 2, 0);
  uint32_t mask = 0;
  EXPECT_FALSE(mmi_ButtonFindFunction(3, 11, &mask));
  std::vector<uint8_t> body(14, 0);
  body[0] = body[2] = sys_LocalNodeId();
  sys_PutBe16(body.data() + 4, 1);
  sys_PutBe16(body.data() + 6, 9);
  body[9] = 2;
  SendBytes(TASK_UIMMI_ENGINE, 0x1C77, body);
  tk::RunFor(20);
  EXPECT_TRUE(mmi_ButtonFindFunction(3, 11, &mask));
  EXPECT_EQ(mask, MMI_PRESS0_BIT);
  EXPECT_EQ(mmi_ButtonFunctionOf(mmi_CurrentHeadIndex(), 3, 0), 11u);
  EXPECT_EQ(Record([] { mmi_IndicatorOn(2, sys_LocalNodeId()); }), (Calls{"ind 1 129 0"}));
  (void)Runs();
  (void)Press(20, 0);
  EXPECT_EQ(Runs(), (std::vector<std::vector<uint8_t>>{Run(9, 0, 3)}));
}

// End to end: a label request 0x1C78 (flag 1) for button 3 with action id 2
// goes to the PERS task's programmable actions; their 0x1C7A names the
// button in its byte +96 and the action's label becomes button 3's name.
using ButtonLabelEndToEndTest = Mode2RadioTest;

TEST_F(ButtonLabelEndToEndTest, LabelAnswerNamesItsButton) {
  const uint8_t slot = static_cast<uint8_t>(mmi_CurrentHeadIndex());
  ASSERT_NE(mmi_HeadRecord(slot), nullptr);
  for (const uint32_t button : {3u, 15u}) {
    HeardList().clear();
    RunOnTask(TASK_UIMMI_ENGINE, [=] { mmi_ButtonValueAction(2, button, 1); });
    tk::RunFor(100);
    const auto labels = HeardOf(TASK_UIMMI_ENGINE, 0x1C7A);
    ASSERT_EQ(labels.size(), 1u) << button;
    EXPECT_EQ(labels[0].body[96 - 8], button);
    EXPECT_STREQ(mmi_HeadRecord(slot)->buttons[button].name, "Power limit") << button;
  }
  EXPECT_STRNE(mmi_HeadRecord(slot)->buttons[4].name, "Power limit");
}

// The engine's restriction flag on a radio in normal operation has a source
// outside the engine: the serial command protocol's service request (its
// setting 4). Value 1 sends 0x1C0B (5, 1, 1), which restricts; value 2
// sends (6, 2, 2), which lifts it; value 0's (6, 1, 1) restricts again.
using RestrictionEndToEndTest = OperatingRadioTest;

TEST_F(RestrictionEndToEndTest, TheSerialProtocolsServiceRequestSetsAndClearsIt) {
  EXPECT_FALSE(mmi_EngineRestricted()) << "a factory radio is not restricted";
  struct Step {
    const char* value;
    bool restricted;
  };
  for (const Step& s : {Step{"1", true}, Step{"2", false}, Step{"0", true}, Step{"2", false}}) {
    SCOPED_TRACE(s.value);
    uint32_t result = 99;
    RunOnTask(TASK_PERS, [&] { result = scp_SetServiceRequest(nullptr, 1, s.value); });
    EXPECT_EQ(result, static_cast<uint32_t>(SCP_RESULT_OK));
    tk::RunFor(200);
    EXPECT_EQ(mmi_EngineRestricted(), s.restricted);
  }
}

}  // namespace
