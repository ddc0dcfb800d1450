// Radio enable state (the set table against head states and variable 102,
// a store that refuses the update, the start, the "Invalid chan" popup on a
// head kind change), the notice hold as a table of its four inputs, and the
// mode request 0x1C67.
#include <gtest/gtest.h>

#include "core/reboot.h"
#include "tests/core/boot_resets.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/mode_mask.h"
#include "mmi/heads/head_state.h"
#include "pers/core/pers_routing.h"
#include "storage/nv_store.h"
#include "tests/mmi/call_fixture.h"

namespace {

class RadioEnableTest : public CallFixture {
 protected:
  // Variable 102 as the store holds it (a big-endian word).
  static uint32_t Stored() {
    uint8_t bytes[4];
    (void)nv_Read(MMI_NV_RADIO_ENABLE, bytes, sizeof bytes);
    return sys_GetBe32(bytes);
  }
  static void Store(uint32_t v) {
    static uint8_t bytes[4];
    sys_PutBe32(bytes, v);
    Engine([] {
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(MMI_NV_RADIO_ENABLE, bytes, sizeof bytes);
      nv_EndUpdate(nullptr);
    });
  }
  // The 0x1CF4 requests heard as their enabled byte.
  static std::vector<uint8_t> Reports() {
    tk::RunFor(20);
    std::vector<uint8_t> out;
    for (const Heard& h : HeardOf(TASK_PERS, MSG_ID_RADIO_ENABLE)) {
      EXPECT_EQ(h.body.size(), 12u);
      EXPECT_EQ(sys_GetBe32(h.body.data() + 4), 0u);
      out.push_back(h.body[8]);
    }
    return out;
  }
  static void Set(uint32_t v) {
    static uint32_t value;
    value = v;
    Engine([] { mmi_RadioEnableSet(value); });
  }
};

}  // namespace

TEST_F(RadioEnableTest, SetTable) {
  struct Row {
    uint32_t value;
    uint32_t head;     // the head's state before
    uint32_t stored;   // variable 102 before
    uint32_t applied;  // the head's state after
    std::vector<uint8_t> reports;
    uint32_t storedAfter;
  };
  const Row rows[] = {
      {0, 1, 1, 0, {0}, 0}, {1, 0, 0, 1, {1}, 1}, {1, 2, 2, 1, {1}, 1}, {2, 0, 0, 0, {}, 0},
      {2, 1, 1, 1, {}, 1},  {2, 2, 1, 1, {1}, 1}, {2, 2, 0, 0, {0}, 0}, {2, 2, 2, 0, {0}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.value << " on head state " << r.head << " with variable " << r.stored);
    Reset();
    CurrentHeadRecord().settingMode = r.head;
    Store(r.stored);
    Clear();
    Set(r.value);
    EXPECT_EQ(mmi_HeadEnableState(), r.applied);
    EXPECT_EQ(Reports(), r.reports);
    EXPECT_EQ(Stored(), r.storedAfter);
  }
}

// Applying clears the "Invalid chan" mark; in engine mode 6 the notice for
// the state follows.
TEST_F(RadioEnableTest, SetInMode6ShowsTheState) {
  mmi_EngineModeStore(6);
  SetHeadKind(0, 0);
  Set(1);
  EXPECT_EQ(calls_, (Calls{"ui_ShowPopupWithArgs 147 1 544 [Invalid chan||]"}));
  EXPECT_EQ(mmi_HeadEnableState(), 1u);
  EXPECT_TRUE(mmi_InvalidChannelShown());
  mmi_EngineModeStore(0);
  Set(0);
  EXPECT_FALSE(mmi_InvalidChannelShown());
}

// A store that takes no update session: applied and reported, not kept.
TEST_F(RadioEnableTest, StoreRefusingTheUpdate) {
  Store(0);
  Clear();
  nv_TestRefuseSessions(true);
  Set(1);
  nv_TestRefuseSessions(false);
  EXPECT_EQ(mmi_HeadEnableState(), 1u);
  EXPECT_EQ(Reports(), (std::vector<uint8_t>{1}));
  EXPECT_EQ(Stored(), 0u);
}

TEST_F(RadioEnableTest, Init) {
  BuildUiTexts({{284, "text 284"}, {285, "text 285"}});
  // A store never written holds 2: the start restores nothing.
  EXPECT_EQ(Stored(), 2u);
  Engine([] { mmi_RadioEnableInit(); });
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(Reports().empty());

  struct Row {
    const char* name;
    uint32_t stored;
    bool menuHasItem;
    Calls calls;
    uint32_t state;  // the head's state after (2 before)
  };
  const std::vector<Row> rows = {
      {"variable 0", 0, false, {}, 0},
      {"variable 2", 2, false, {}, 2},
      {"variable 2, item 264 in the menu", 2, true, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Reset();
    SetHeadKind(0, 2);
    // Item 264 in the menu item 428 opens: the factory tree's "Keypad
    // tone" node (4) given the function of item 264 (43).
    if (r.menuHasItem)
      BuildChangedInstance(2, [](FcValue& v) {
        if (v.id == 0x20500 && v.record == 4) v.number = 43;
      });
    Store(r.stored);
    CurrentHeadRecord().settingMode = 2;
    Clear();
    Engine([] { mmi_RadioEnableInit(); });
    EXPECT_EQ(calls_, r.calls);
    EXPECT_EQ(mmi_HeadEnableState(), r.state);
  }
}

// The notice texts: on head kind 2 the popup of item 147 for text 543 when
// enabled (else 542), without a lock text; event 0x8002 after the popup.
TEST_F(RadioEnableTest, Notice) {
  BuildUiTexts({{284, "text 284"}, {285, "text 285"}});
  SetHeadKind(0, 2);
  CurrentHeadRecord().settingMode = 1;
  Engine([] { mmi_RadioEnableNotice(0); });
  Engine([] { (void)mmi_ModeMaskSet(MMI_MODE_MASK_HEAD_SETTING); });
  Engine([] { mmi_LockBitsSet(4); });  // the keypad lock on: restricted
  CurrentHeadRecord().settingMode = 0;
  Engine([] { mmi_RadioEnableNotice(0); });
  SetHeadKind(0, 0);
  Engine([] { mmi_RadioEnableNotice(0); });
  // Each notice's event 0x8002 is delivered to the screens.
  const std::string event = "ui_EventDeliver 0x8002";
  EXPECT_EQ(calls_, (Calls{"ui_ShowPopupWithArgs 147 1 543 [||]", event, "ui_ShowPopupWithArgs 147 1 542 [||]", event}));
  tk::RunFor(20);
  EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_RADIO_ENABLE_NOTICE).size(), 2u);
  // The invalid channel popup with the text of the keypad lock state.
  Clear();
  Engine([] { mmi_InvalidChannelPopup(true); });
  Engine([] { (void)mmi_ModeMaskClear(MMI_MODE_MASK_HEAD_SETTING); });
  Engine([] { mmi_LockBitsClear(4); });
  Engine([] { mmi_InvalidChannelPopup(true); });
  EXPECT_EQ(calls_, (Calls{"ui_ShowPopupWithArgs 147 1 544 [text 284||]",
                           "ui_ShowPopupWithArgs 147 1 544 [text 285||]"}));
}

// The channel status check on head kind changes: 2 -> 0 with state 1 shows
// "Invalid chan" once; a linked head only follows the kind.
TEST_F(RadioEnableTest, CheckOnHeadKindChange) {
  CurrentHeadRecord().settingMode = 1;
  const auto check = [this](uint32_t kind) {
    SetHeadKind(0, kind);
    Note(Msg(0x1C84, 32));
  };
  check(2);
  EXPECT_EQ(calls_, (Calls{"ui_StatusBarRequestRedraw", "ui_ShowPopupWithArgs 147 1 543 [||]", "ui_EventDeliver 0x8002"}));
  Clear();
  check(0);
  check(0);
  check(0);
  int popups = 0;
  for (const std::string& c : calls_) popups += c == "ui_ShowPopupWithArgs 147 1 544 [Invalid chan||]" ? 1 : 0;
  EXPECT_EQ(popups, 1);
  EXPECT_TRUE(mmi_InvalidChannelShown());
  // Linked: nothing shown, the kind still followed.
  Clear();
  CurrentHeadRecord().radioMode = 2;  // linked while 1..3
  check(2);
  CurrentHeadRecord().radioMode = 4;
  check(0);
  popups = 0;
  for (const std::string& c : calls_) popups += c.rfind("ui_ShowPopupWithArgs", 0) == 0 ? 1 : 0;
  EXPECT_EQ(popups, 1);  // 2 -> 0 seen again after the linked 2
}

namespace {

// What the notice repeat machine shows of the hold: suspended, resumed (its
// 2 s wait after the resume) or never held (idle).
Calls NoticeMachineHold() {
  switch (mmi_NoticeMachineView().state) {
    case MMI_NOTICE_SUSPENDED:
      return {"suspended"};
    case MMI_NOTICE_RESUME_WAIT:
      return {"suspended", "resumed"};
    default:
      return {};
  }
}

}  // namespace

// The notice hold: each input through its notification, on a head of kind 0
// and another kind, with and without an announced call: the suspend and
// resume calls.
TEST_F(RadioEnableTest, NoticeHoldTable) {
  struct Row {
    const char* name;
    std::vector<Msg> notes;
    uint32_t kind;
    bool announced;
    Calls calls;
  };
  Msg b1(0x1C83, 40);
  b1.Byte(8, 1).Byte(27, 3);
  Msg b0(0x1C83, 40);
  b0.Byte(8, 1).Byte(27, 1);
  Msg bIgnored(0x1C83, 40);
  bIgnored.Byte(27, 3);
  const Msg c1 = Msg(0x1C72, 20).Word(1, 1);
  const Msg c0 = Msg(0x1C72, 20).Word(1, 0);
  const Msg a3 = Msg(0x1CCB, 16).Word(0, 3);
  const Msg a0 = Msg(0x1CCB, 16).Word(0, 0);
  const Msg d0 = Msg(0x1C89, 16).Word(0, 0);
  const Msg d2 = Msg(0x1C89, 16).Word(0, 2);
  const Msg d5 = Msg(0x1C89, 16).Word(0, 5);
  const Calls suspend = {"suspended"};
  const Calls both = {"suspended", "resumed"};
  const std::vector<Row> rows = {
      {"B on kind 0", {b1, b0}, 0, false, both},
      {"B on kind 1", {b1, b0}, 1, false, {}},
      {"B with byte 8 clear", {bIgnored}, 0, false, {}},
      {"C on kind 0", {c1, c0}, 0, false, both},
      {"C on kind 1", {c1}, 1, false, {}},
      {"C under A = 3", {a3, c1}, 0, false, {}},
      {"A back from 3 with C", {a3, c1, a0}, 0, false, suspend},
      {"B over A = 3", {a3, b1}, 0, false, suspend},
      {"D on kind 0", {d0, d2}, 0, false, both},
      {"D on kind 1", {d0, d2}, 1, false, both},
      {"two 0x1C89 with word 0 = 0 suspend once", {d0, d0}, 1, false, suspend},
      {"0x1C89 word 0 = 5 changes nothing", {d0, d5}, 1, false, suspend},
      // The call suspended the machine; the inputs change nothing.
      {"announced call holds over D", {d0, d2}, 1, true, suspend},
      {"announced call holds over B", {b1, b0}, 0, true, suspend},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Reset();
    SetHeadKind(0, r.kind);
    if (r.announced) Note(Frame(1, 1, 1).Type(3));  // the hold starts with the call
    Clear();
    for (const Msg& m : r.notes) Note(m);
    EXPECT_EQ(NoticeMachineHold(), r.calls);
    EXPECT_TRUE(tk::Logs().empty());
  }
  // An announced call suspends when shown and resumes when it ends.
  Reset();
  SetHeadKind(0, 1);
  Note(Frame(1, 1, 1).Type(3));
  Note(Indication(1, 4));
  EXPECT_EQ(NoticeMachineHold(), (Calls{"suspended", "resumed"}));
}

TEST_F(RadioEnableTest, NoticeHoldShortMessagesAreDropped) {
  SetHeadKind(0, 0);
  for (const Msg& m : {Msg(0x1C83, 39).Byte(8, 1), Msg(0x1C72, 19), Msg(0x1CCB, 15), Msg(0x1C89, 15)}) {
    static const Msg* note;
    note = &m;
    Engine([] {
      switch (note->m()->id) {
        case 0x1C83:
          mmi_NoticeHold1C83(note->m());
          break;
        case 0x1C72:
          mmi_NoticeHold1C72(note->m());
          break;
        case 0x1CCB:
          mmi_NoticeHold1CCB(note->m());
          break;
        default:
          mmi_NoticeHold1C89(note->m());
          break;
      }
    });
  }
  EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 4u);
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(mmi_NoticeHeld());
}

// 0x1C67 through the engine's handler: words 0..5 from mode 0.
TEST_F(RadioEnableTest, ModeRequest1C67) {
  struct Row {
    uint32_t word;
    uint32_t mode;  // the engine mode after it
    bool fromPers;  // the power-down's from-PERS flag
    bool modeM;
    bool logged;
  };
  const std::vector<Row> rows = {
      {0, 1, true, false, false},  {1, 10, false, false, false}, {2, 10, false, false, false},
      {3, 1, true, false, false},  {4, 10, false, true, false},  {5, 0, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    Reset();
    ResetRebootPath();
    mmi_EngineModeStore(0);
    mmi_ModeRequestFlagSet(0);
    sys_SendCopy(TASK_UIMMI_ENGINE, Msg(0x1C67, 16).Word(0, r.word).m());
    tk::RunFor(20);
    EXPECT_EQ(mmi_EngineMode(), r.mode);
    EXPECT_EQ(mmi_ModeRequestFlag(), r.fromPers);
    EXPECT_EQ(sys_RebootModeMRequested() != 0, r.modeM);
    EXPECT_EQ(tk::LogCount(MMI_LOG_POWER_DOWN_ORDER), r.logged ? 1u : 0u);
  }
  Reset();
  mmi_EngineModeStore(0);
  sys_SendCopy(TASK_UIMMI_ENGINE, Msg(0x1C67, 15).m());
  tk::RunFor(20);
  EXPECT_EQ(mmi_EngineMode(), 0u);
  EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 1u);
}
