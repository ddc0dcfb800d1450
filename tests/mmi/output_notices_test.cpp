// Output popups and message notices on a booted machine with its screens
// up: the popups' names and states, the notice store and its kinds, the
// repeat setting, the reminder's timing on the virtual clock, a notice for
// the other head, and codeplug texts used as formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "pers/pers_post.h"
#include "tests/mmi/engine_link_fixture.h"
#include "trunking/unit_services.h"
#include "ui/dialogs/output_notices.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/entry/entry_screens.h"
#include "ui/framework/screens.h"

namespace {

class OutputNoticesTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    BuildChangedInstance(2, [](FcValue&) {});
    Engine([] {
      ui_Stop(0);
      mmi_DisplayOnNow();
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
      ui_NoticesBootReset();
      mmi_SettingKind30Store(1);  // aliases shown, as a head's state report sets
    });
    tk::RunFor(20);
  }
  void TearDown() override {
    Engine([] {
      ui_AlertAcknowledge();
      ui_Stop(0);
    });
    tk::RunFor(20);
    EngineLinkTest::TearDown();
  }
  static void Engine(std::function<void()> fn) { RunOnTask(TASK_UIMMI_ENGINE, std::move(fn)); }

  // A 296-byte 0x1C42 for the head of `node`: kind, number, text, sender
  // name and id.
  static std::vector<uint8_t> Notice(uint8_t node, uint32_t kind, uint16_t number, const std::string& text,
                                     const std::string& name, uint32_t sender) {
    std::vector<uint8_t> b(UI_NOTICE_BYTES, 0);
    auto* m = reinterpret_cast<TaskMessage*>(b.data());
    m->size = UI_NOTICE_BYTES;
    m->id = UI_MSG_UNIT_EVENT;
    b[8] = node;
    b[10] = node;
    sys_PutBe32(b.data() + 12, kind);
    sys_PutBe16(b.data() + 16, number);
    b[20] = static_cast<uint8_t>(text.size());
    std::memcpy(b.data() + 21, text.data(), text.size());
    b[108] = static_cast<uint8_t>(name.size());
    std::memcpy(b.data() + 109, name.data(), name.size());
    sys_PutBe32(b.data() + 156, sender);
    return b;
  }
  std::vector<std::string> Show(const std::vector<uint8_t>& bytes) {
    static std::vector<uint8_t> held;
    held = bytes;
    return CallsOf([] { ui_MessageNoticeShow(nullptr, reinterpret_cast<const TaskMessage*>(held.data())); });
  }
  static uint32_t StoredKind() {
    static uint32_t kind;
    Engine([] { kind = ui_NoticeStoredKind(); });
    return kind;
  }
  static bool Logged(uint32_t line) {
    for (const auto& l : tk::Logs())
      if (l.line == line) return true;
    return false;
  }
  static size_t Count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
};

// The output popups: a changed output with and without header and in
// compact form, a selected one by name, by default name and as the current
// output.
TEST_F(OutputNoticesTest, OutputPopupsNameAndState) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"index 2 without a name", [] { ui_OutputStatePopup(2, 1, 1, 0, ""); },
       "ui_ShowPopupWithArgs 147 0 0 [Output|Fn3 Output|On]"},
      {"no header, off", [] { ui_OutputStatePopup(5, 0, 0, 1, nullptr); },
       "ui_ShowPopupWithArgs 147 0 0 [|Fn6 Output|Off]"},
      {"compact with header", [] { ui_OutputStatePopup(0, 1, 1, 1, "Siren"); },
       "ui_ShowPopupWithArgs 80 0 0 [Siren|On|]"},
      {"a name longer than 25 is cut", [] { ui_OutputStatePopup(1, 0, 1, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"); },
       "ui_ShowPopupWithArgs 147 0 0 [|ABCDEFGHIJKLMNOPQRSTUVWXY|On]"},
      {"selected by name", [] { ui_OutputSelectPopup(3, 1, "Lights"); },
       "ui_ShowPopupWithArgs 79 0 0 [Lights|Selected on|]"},
      {"selected without a name", [] { ui_OutputSelectPopup(4, 0, ""); },
       "ui_ShowPopupWithArgs 79 0 0 [Fn5 Output|Selected off|]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto calls = CallsOf(c.run);
    EXPECT_EQ(Count(calls, c.want), 1u) << ::testing::PrintToString(calls);
  }
  // The current output (the one a button binds; none at start, 16) is
  // named by text 453 whatever its name.
  static uint32_t current;
  Engine([] { current = mmi_OutputButton(); });
  EXPECT_EQ(current, 16u) << "no output bound at start";
  const auto calls = CallsOf([] { ui_OutputSelectPopup(current, 1, "Lights"); });
  EXPECT_EQ(Count(calls, "ui_ShowPopupWithArgs 79 0 0 [Current output|Selected on|]"), 1u)
      << ::testing::PrintToString(calls);
}

// Notices by kind, as the unit services number them: a message (2) and a
// status (8) stored as 21 and 20 (the text 327 / 317 with the number when
// the event has no text), a status query's answer (7) named as a status
// and not stored, a reminder's copy (20, 21) named as what it stores, and
// what the head keeps.
TEST_F(OutputNoticesTest, NoticeKindsStoreAndDialog) {
  const uint8_t node = sys_LocalNodeId();
  struct Case {
    uint32_t kind;
    std::string text;
    uint32_t stored;
    std::string headText;
  };
  const std::vector<Case> cases = {
      {8, "", 20, "Status 12"},  {2, "HELLO", 21, "HELLO"}, {2, "", 21, "Message 12"},
      {7, "", 0, "Status 12"},   {5, "", 0, "Unit 12"},     {2, "0123456789ABCDEFGH", 21, "0123456789ABCD"},
      {20, "", 0, "Status 12"},  {21, "", 0, "Message 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Engine([] { ui_AlertAcknowledge(); });
    (void)Show(Notice(node, c.kind, 12, c.text, "", 0x123));
    EXPECT_EQ(StoredKind(), c.stored);
    EXPECT_EQ(std::string(CurrentHeadRecord().scratchText2), c.headText);
    EXPECT_EQ(std::string(CurrentHeadRecord().scratchText), "Unit 291");  // 0x123 by text 315
    EXPECT_EQ(CurrentHeadRecord().scratchWord, 0x123u);
  }
  // The sender's name is its display name while aliases are shown.
  (void)Show(Notice(node, 8, 1, "HI", "Dispatch", 0x123));
  EXPECT_EQ(std::string(CurrentHeadRecord().scratchText), "Dispatch");
  Engine([] { mmi_SettingKind30Store(0); });
  (void)Show(Notice(node, 8, 1, "HI", "Dispatch", 0x123));
  EXPECT_EQ(std::string(CurrentHeadRecord().scratchText), "Unit 291");
}

// The unit service events as the trunked unit services send them (their
// report, caught on its way to the PERS task, the show flag set at +292)
// reach the home screen: each opens the notice dialog (199, 205 for a call
// alert) with its kind, the head keeping the notice text by what the event
// is: a status (8) is named "Status 7" and stored as 20, a message (2)
// shows its text, or "Message 3" without one, and is stored as 21; a status
// query's answer (7) is a status too. The sender names the caller from the
// trunked side of the codeplug, so that instance is built first.
TEST_F(OutputNoticesTest, UnitServiceEventsAsSentOpenTheirNotice) {
  BuildChangedInstance(1, [](FcValue&) {});
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    uint32_t kind;
    uint16_t code;
    const char* text;
    uint32_t item;
    std::string headText;
    uint32_t stored;
  };
  const std::vector<Case> cases = {
      {8, 7, nullptr, 199, "Status 7", 20},
      {2, 3, "MEET AT 5", 199, "MEET AT 5", 21},
      {2, 3, nullptr, 199, "Message 3", 21},
      {7, 9, nullptr, 199, "Status 9", 0},
      {5, 255, nullptr, 205, "", 0},
  };
  static std::vector<uint8_t> sent;
  static constexpr PersPosts kCatch = {[](const TaskMessage* m) {
                                         if (m->id == UI_MSG_UNIT_EVENT)
                                           sent.assign(reinterpret_cast<const uint8_t*>(m),
                                                       reinterpret_cast<const uint8_t*>(m) + m->size);
                                       },
                                       [](TaskMessage* m) { sys_Free(m); }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Engine([] {
      ui_AlertAcknowledge();
      ui_HomeReturnSchedule();
    });
    tk::RunFor(20);
    static const Case* now;
    now = &c;
    sent.clear();
    RunOnTask(TASK_PERS, [] {
      const PersPosts* before = pers_PostsTestSet(&kCatch);
      const Suid from{0x456, 0, 0};
      trk_ReportUnitServiceEvent(now->kind, now->code, &from, 0, now->text);
      (void)pers_PostsTestSet(before);
    });
    ASSERT_EQ(sent.size(), UI_NOTICE_BYTES);
    EXPECT_EQ(sys_GetBe32(sent.data() + 12), c.kind);
    EXPECT_EQ(sys_GetBe16(sent.data() + 16), c.code);
    EXPECT_EQ(sent[292], 1u) << "shown";
    SendBytes(TASK_UIMMI_ENGINE, UI_MSG_UNIT_EVENT, std::vector<uint8_t>(sent.begin() + 8, sent.end()));
    tk::RunFor(100);
    QwWindow* top = ui_FocusWindow();
    EXPECT_EQ(ui_ScreenItemOf(top), c.item);
    const DialogRecord* d = ui_GetDialogRecord(top);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->screen.value, c.kind);
    if (c.kind != 5) {
      EXPECT_EQ(std::string(CurrentHeadRecord().scratchText2), c.headText);
    }
    EXPECT_EQ(CurrentHeadRecord().scratchWord, 0x456u);
    EXPECT_EQ(StoredKind(), c.stored);
  }
  Engine([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
}

// The notice dialog the engine is asked for: item 199 with the kind, 205
// for a call alert (the engine event 0x8020 the screens then receive).
TEST_F(OutputNoticesTest, NoticeAsksEngineForDialog) {
  for (const auto& [kind, item] : std::vector<std::pair<uint32_t, uint32_t>>{{8, 199}, {5, 205}}) {
    static std::vector<uint8_t> held;
    held = Notice(sys_LocalNodeId(), kind, 1, "X", "", 7);
    const uint32_t before = static_cast<uint32_t>(HeardOf(TASK_UIMMI_ENGINE, UI_EVENT_ENGINE3).size());
    Engine([] { ui_MessageNoticeShow(nullptr, reinterpret_cast<const TaskMessage*>(held.data())); });
    tk::RunFor(5);
    const auto heard = HeardOf(TASK_UIMMI_ENGINE, UI_EVENT_ENGINE3);
    ASSERT_EQ(heard.size(), before + 1u) << kind;
    EXPECT_EQ(sys_GetBe32(heard.back().body.data()), item);
    EXPECT_EQ(sys_GetBe32(heard.back().body.data() + 4), kind);
  }
}

// A notice for another head: dropped while a screen other than the home
// screen is open on this head; from the home screen (and with two heads, so
// a switch is allowed) the engine switches to the head the notice is for,
// which then shows and stores it.
TEST_F(OutputNoticesTest, NoticeForOtherHeadDroppedWithoutCondition) {
  const uint8_t other = static_cast<uint8_t>(sys_LocalNodeId() + 1);
  RegisterHead(other, 2);
  tk::RunFor(20);
  Engine([] { (void)ui_NumberEntryOpen(nullptr, 181, 0, 0); });
  tk::RunFor(20);
  auto calls = Show(Notice(other, 8, 1, "HI", "", 9));
  EXPECT_EQ(StoredKind(), 0u);
  static uint8_t active;
  Engine([] { (void)mmi_HeadActiveNode(&active); });
  EXPECT_NE(active, other);
  Engine([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  Engine([] { ui_HomeReturnFlush(); });
  tk::RunFor(20);
  calls = Show(Notice(other, 8, 1, "HI", "", 9));
  Engine([] { (void)mmi_HeadActiveNode(&active); });
  EXPECT_EQ(active, other) << "switched to the notice's head";
  EXPECT_EQ(StoredKind(), 20u) << "shown and stored on its head";
}

// Bounds: a message shorter than its last field is logged and dropped; a
// length byte larger than its field reads only the field.
TEST_F(OutputNoticesTest, ShortOrOverlongNoticeIsBounded) {
  auto bytes = Notice(sys_LocalNodeId(), 8, 1, "HI", "", 9);
  auto* m = reinterpret_cast<TaskMessage*>(bytes.data());
  m->size = 159;
  (void)Show(bytes);
  EXPECT_EQ(StoredKind(), 0u);
  EXPECT_TRUE(Logged(UI_LOG_NOTICE_SHORT));
  bytes = Notice(sys_LocalNodeId(), 8, 1, "", std::string(47, 'N'), 9);
  bytes[108] = 255;  // beyond the name's field: the sender id follows it
  (void)Show(bytes);
  EXPECT_EQ(std::string(CurrentHeadRecord().scratchText), std::string(45, 'N'));
}

// The repeat setting 0x22632: above 60 none, else value / 10; the repeat
// timer raises indication 80 every 10 s until one repeat is left.
TEST_F(OutputNoticesTest, RepeatSettingTable) {
  struct Case {
    uint32_t setting;
    bool off;
    size_t indications;  // repeats - 1
  };
  for (const Case& c : std::vector<Case>{{0, true, 0}, {30, false, 2}, {60, false, 5}, {61, true, 0}, {70, true, 0}}) {
    SCOPED_TRACE(c.setting);
    BuildChangedInstance(2, [&](FcValue& v) {
      if (v.id == UI_FIELD_NOTICE_REPEAT) v.number = c.setting;
    });
    Engine([] { ui_NoticesBootReset(); });
    (void)Show(Notice(sys_LocalNodeId(), 2, 1, "", "", 9));
    static bool off;
    Engine([] {
      off = ui_NoticeRepeatOff();
      ui_NoticeRepeatTimerStart();
    });
    EXPECT_EQ(off, c.off);
    calls_.clear();
    tk::RunFor(UI_NOTICE_REPEAT_MS * 7 + 100);
    EXPECT_EQ(Count(calls_, "ind 1 80 0"), c.indications);
    Engine([] { ui_AlertAcknowledge(); });
  }
}

// Closing the notice dialog (199) ends the alert's repeats; closing it or
// the call alert dialog (205) clears the head's pending call texts, and the
// call alert's repeats run on.
TEST_F(OutputNoticesTest, ClosingAlertDialogEndsAlert) {
  struct Case {
    uint32_t item;
    bool repeatsEnd;
  };
  for (const Case& c : std::vector<Case>{{199, true}, {205, false}}) {
    SCOPED_TRACE(c.item);
    BuildChangedInstance(2, [](FcValue& v) {
      if (v.id == UI_FIELD_NOTICE_REPEAT) v.number = 60;
    });
    Engine([] { ui_NoticesBootReset(); });
    (void)Show(Notice(sys_LocalNodeId(), 2, 1, "", "", 9));
    static uint32_t item;
    static QwWindow* dialog;
    item = c.item;
    Engine([] {
      ui_NoticeRepeatTimerStart();
      dialog = ui_ScreenOpen(ui_TopScreen(), item, 2);
    });
    tk::RunFor(20);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(CurrentHeadRecord().scratchText[0], '\0');
    Engine([] { (void)ui_ScreenClose(dialog); });
    tk::RunFor(20);
    EXPECT_EQ(CurrentHeadRecord().scratchText[0], '\0');
    EXPECT_EQ(CurrentHeadRecord().scratchText2[0], '\0');
    calls_.clear();
    tk::RunFor(UI_NOTICE_REPEAT_MS * 7 + 100);
    EXPECT_EQ(Count(calls_, "ind 1 80 0") == 0, c.repeatsEnd);
    Engine([] { ui_AlertAcknowledge(); });
  }
}

// The reminder: 2100 ms after its first start the stored notice is
// delivered again; a later start steps 250 ms; none without a notice.
TEST_F(OutputNoticesTest, ReminderTiming) {
  Engine([] { ui_NoticeTimerStart(1); });
  calls_.clear();
  tk::RunFor(3000);
  EXPECT_EQ(Count(calls_, "ui_EventDeliver 0x1C42"), 0u) << "nothing stored";
  (void)Show(Notice(sys_LocalNodeId(), 8, 1, "HI", "", 9));
  Engine([] { ui_NoticeTimerStart(1); });
  calls_.clear();
  tk::RunFor(UI_NOTICE_FIRST_MS - 20);
  EXPECT_EQ(Count(calls_, "ui_EventDeliver 0x1C42"), 0u);
  tk::RunFor(40);
  EXPECT_EQ(Count(calls_, "ui_EventDeliver 0x1C42"), 1u);
  Engine([] { ui_NoticeTimerStart(0); });
  calls_.clear();
  tk::RunFor(UI_NOTICE_STEP_MS - 20);
  EXPECT_EQ(Count(calls_, "ui_EventDeliver 0x1C42"), 0u);
  tk::RunFor(40);
  EXPECT_EQ(Count(calls_, "ui_EventDeliver 0x1C42"), 1u);
  // An acknowledged notice is forgotten: a start does nothing.
  Engine([] {
    ui_AlertAcknowledge();
    ui_NoticeTimerStart(1);
  });
  calls_.clear();
  tk::RunFor(3000);
  EXPECT_EQ(Count(calls_, "ui_EventDeliver 0x1C42"), 0u);
}

// A codeplug text 315 of "%s%s%n%x" formats the number only where a
// number conversion stands: the rest is shown as written, nothing written.
TEST_F(OutputNoticesTest, CodeplugFormatWithPercentNWritesNothing) {
  BuildUiTexts({{315, "%s%s%n%x"}});
  static char out[46];
  Engine([] { ui_AliasText("", 0x7B, out, sizeof out); });
  EXPECT_STREQ(out, "%s%s%n7b");
  Engine([] { ui_NameOrNumber(nullptr, 5, 315, out, 4); });
  EXPECT_STREQ(out, "%s%");
  Engine([] { ui_AliasText("", 0, out, sizeof out); });
  EXPECT_STREQ(out, "");
}

}  // namespace
