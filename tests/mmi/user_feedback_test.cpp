// User feedback helpers and setting toggles: the one-event rows, the light
// pairs, the status categories, the alert display on the virtual clock, and
// the persistent settings read back from the store.
#include <gtest/gtest.h>

#include "tests/mmi/button_fixture.h"

#include "core/node_id.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/message_services.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/low/user_feedback.h"
#include "tests/mmi/feedback_fixture.h"
#include "ui/entry/entry_screens.h"

namespace {

using Calls = std::vector<std::string>;

class UserFeedbackTest : public FeedbackTest {
 protected:
  void SetUp() override {
    FeedbackTest::SetUp();
    Engine([] { mmi_UserFeedbackTestReset(); });
  }
  void TearDown() override {
    Engine([] {
      mmi_AlertClear();
      mmi_Repeat56Stop();
    });
    FeedbackTest::TearDown();
  }
  // A message with the given size and the receiver node at byte 10.
  static std::vector<uint8_t> Msg(uint16_t id, uint16_t size) {
    std::vector<uint8_t> b(size);
    auto* m = reinterpret_cast<TaskMessage*>(b.data());
    m->size = size;
    m->id = id;
    if (size > 10) b[10] = sys_LocalNodeId();
    return b;
  }
  static std::vector<uint8_t> Status(uint32_t code, uint8_t qualifier, uint8_t announce) {
    std::vector<uint8_t> b = Msg(0x1C5C, 22);
    sys_PutBe32(b.data() + 16, code);
    b[20] = qualifier;
    b[21] = announce;
    return b;
  }
  static const TaskMessage* M(const std::vector<uint8_t>& b) { return reinterpret_cast<const TaskMessage*>(b.data()); }
  // Setting notices 0x1CA1 sent to the PERS task: their codes.
  static std::vector<uint32_t> SettingNotices() {
    std::vector<uint32_t> out;
    for (const Heard& h : HeardOf(TASK_PERS, MSG_ID_UI_SETTING_NOTICE)) out.push_back(sys_GetBe32(h.body.data() + 4));
    return out;
  }
};

TEST_F(UserFeedbackTest, OneEventRows) {
  struct Case {
    uint32_t row, arg;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {MMI_FB_103, 7, {"ind 1 103 0"}},
      {MMI_FB_82_62_OFF, 7, {"ind 0 82 0", "ind 0 62 0"}},
      {MMI_FB_7_OFF_8, 7, {"ind 0 7 0", "ind 1 8 0"}},
      {MMI_FB_4, 7, {"ind 1 4 7"}},
      {MMI_FB_4_OFF, 7, {"ind 0 4 7"}},
      {MMI_FB_91, 7, {"ind 1 91 7"}},
      {MMI_FB_14_OFF, 7, {"ind 0 14 0"}},
      {MMI_FB_56_P134, 7, {"ind 1 56 0", "ui_ShowPopupText 134"}},
      {MMI_FB_0_OFF_2_P108, 7, {"ind 0 0 0", "ind 1 2 0", "ui_ShowPopupText 108"}},
      {MMI_FB_172_OFF_P258, 7, {"ind 0 172 0", "ui_ShowPopupText 258"}},
      {MMI_FB_53_P252, 1, {"ind 1 53 0", "ui_ShowPopupText 252"}},
      {MMI_FB_53_P336, 0, {"ind 1 53 0"}},
      {MMI_FB_P889, 7, {"ui_ShowPopupText 889"}},
      {MMI_FB_93_P82, 7, {"ind 1 93 0", "ui_ShowPopupText 82"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    uint32_t result = 0;
    EXPECT_EQ(Record([&] { result = mmi_Feedback(c.row, c.arg); }), c.calls);
    EXPECT_EQ(result, 1u);
  }
  struct Named {
    const char* name;
    void (*run)();
    Calls calls;
  };
  const std::vector<Named> named = {
      {"accept with text", [] { mmi_AcceptWithText(12); }, {"ind 1 5 0", "ui_ShowPopupText 12"}},
      {"reject with text", [] { mmi_RejectWithText(13); }, {"ind 1 6 0", "ui_ShowPopupText 13"}},
      {"not available", [] { mmi_RejectNotAvailable(); }, {"ui_ShowPopupText 425", "ind 1 6 0"}},
      {"10 + 955", [] { mmi_Indicate10Popup955(); }, {"ind 1 10 0", "ui_ShowPopupWithArgs 126 0 955 [||]"}},
      {"10 + 57, arg 2", [] { mmi_Indicate10Popup57(2); }, {"ind 1 10 0"}},
      {"10 + 57", [] { mmi_Indicate10Popup57(1); }, {"ind 1 10 0", "ui_ShowPopupText 57"}},
      {"301/302", [] { mmi_PopupChoice301(0); }, {"ui_ShowPopupText 302"}},
      {"command text", [] { mmi_ShowCommandText("GO"); }, {"ui_ShowPopupWithArgs 147 0 629 [GO||]"}},
      {"text 71", [] { mmi_ShowTextPopup71("HI"); }, {"ui_ShowPopupWithArgs 147 0 71 [HI||]", "ui_StatusIconUpdate 9"}},
      {"text 71, none", [] { mmi_ShowTextPopup71(nullptr); }, {"ui_StatusIconUpdate 9"}},
      {"flag choice", [] { mmi_FlagChoice(0); }, {"ui_ShowPopupText 281", "ind 1 132 0"}},
      {"89", [] { mmi_Indication89(1); }, {"ui_StatusIconUpdate 4", "ind 1 89 0"}},
      {"kind 3", [] { mmi_IndicationByKind(3, 1); }, {}},
      {"kind 4", [] { mmi_IndicationByKind(4, 0); }, {"ind 1 102 0", "ui_ShowPopupText 178"}},
      {"kind 9 flagged", [] { mmi_IndicationByKind(9, 1); }, {"ind 1 102 0", "ui_ShowPopupTextFlagged 147 381"}},
      {"code 3", [] { mmi_IndicationForCode(3); }, {"ind 1 48 0"}},
      {"code 4", [] { mmi_IndicationForCode(4); }, {}},
  };
  for (const Named& c : named) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Record(c.run), c.calls);
  }
  // The text popup is suppressed by an entry screen on top.
  Engine([] { ui_ScreenRecord(ui_TestTapsOpenScreen(181))->kind = UI_ENTRY_KIND; });
  EXPECT_EQ(Record([] { mmi_ShowTextPopup71("HI"); }), Calls{"ui_StatusIconUpdate 9"});
}

// Every pair with origin 1 and 2 and the flag on and off; the function light
// shows through a button slot carrying the pair's function.
TEST_F(UserFeedbackTest, LightPairs) {
  struct Case {
    const char* name;
    void (*run)(uint32_t origin, uint32_t flag);
    Calls origin1Flag, origin2NoFlag;
  };
  static uint8_t node;
  node = sys_LocalNodeId();
  const std::vector<Case> cases = {
      {"1 on", [](uint32_t o, uint32_t f) { mmi_Light1On(o, 3, f, node); },
       {"ui_StatusBarRequestRedraw", "ind 1 37 3", "ui_ShowPopupText 48"}, {"ui_StatusBarRequestRedraw"}},
      {"1 off", [](uint32_t o, uint32_t f) { mmi_Light1Off(o, f, node); },
       {"ui_StatusBarRequestRedraw", "ind 0 37 0", "ui_ShowPopupText 49"}, {"ui_StatusBarRequestRedraw"}},
      {"2 off", [](uint32_t o, uint32_t) { mmi_Light2Off(o, node); },
       {"ui_StatusIconUpdate 2", "ind 0 43 0", "ui_ShowPopupText 61"}, {"ui_StatusIconUpdate 2", "ind 0 43 0"}},
      {"5 on", [](uint32_t o, uint32_t) { mmi_Light5On(o, node); },
       {"ind 1 49 0", "ui_ShowPopupText 101", "ind 1 126 0"}, {"ind 1 49 0", "ind 1 126 0"}},
      {"6 on", [](uint32_t o, uint32_t f) { mmi_Light6On(o, f, node); },
       {"ind 1 51 0", "ui_ShowPopupText 250", "ui_StatusIconUpdate 14"}, {"ui_StatusIconUpdate 14"}},
      {"6 off", [](uint32_t o, uint32_t f) { mmi_Light6Off(o, f, node); },
       {"ind 0 51 0", "ui_ShowPopupText 251", "ui_StatusIconUpdate 14"}, {"ui_StatusIconUpdate 14"}},
      {"7 off asked", [](uint32_t, uint32_t f) { mmi_Light7Off(f, node); },
       {"ui_StatusAnimHide", "ind 0 97 1", "ind 1 99 0"}, {"ui_StatusAnimHide", "ind 0 97 1"}},
      {"15 on", [](uint32_t o, uint32_t) { mmi_Light15On(o, node); },
       {"ui_StatusSlot6Show 0", "ind 1 124 0", "ui_ShowPopupText 51"}, {"ui_StatusSlot6Show 0"}},
      {"15 off", [](uint32_t o, uint32_t) { mmi_Light15Off(o, node); },
       {"ui_StatusSlot6Hide", "ind 0 124 0", "ui_ShowPopupText 52"}, {"ui_StatusSlot6Hide", "ind 0 124 0"}},
      {"19 off", [](uint32_t o, uint32_t) { mmi_Light19Off(o, node); },
       {"ind 0 119 0", "ui_ShowPopupText 149"}, {"ind 0 119 0"}},
      {"23 on", [](uint32_t o, uint32_t) { mmi_Light23On(o, node); },
       {"ind 1 122 0", "ui_ShowPopupText 171"}, {"ind 1 122 0"}},
      {"34 on", [](uint32_t o, uint32_t f) { mmi_Light34On(o, 2, f, node); },
       {"ind 1 37 0", "ui_ShowPopupText 292"}, {}},
      {"36 on", [](uint32_t, uint32_t f) { mmi_Light36On(f == 0, node); }, {"ind 1 49 0"}, {}},
      {"38 on", [](uint32_t o, uint32_t) { mmi_Light38On(o, 4, node); },
       {"ind 1 176 4", "ind 1 133 0", "ui_ShowPopupText 259", "ui_StatusIconUpdateThrottled 14"},
       {"ui_StatusIconUpdateThrottled 14"}},
      {"38 off", [](uint32_t o, uint32_t) { mmi_Light38Off(o, node); },
       {"ind 0 176 0", "ui_StatusIconUpdateThrottled 14"}, {"ui_StatusIconUpdateThrottled 14"}},
      {"position 13 off", [](uint32_t o, uint32_t) { mmi_PositionLight13Off(o); },
       {"ind 0 174 0", "ui_ShowPopupText 256", "ui_StatusIconUpdate 14"}, {"ind 0 174 0", "ui_StatusIconUpdate 14"}},
  };
  SetButtonSlots({{0, {14, 0, 0, 0}}});  // light 5's function
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Record([&] { c.run(1, 1); }), c.origin1Flag);
    EXPECT_EQ(Record([&] { c.run(2, 0); }), c.origin2NoFlag);
  }
  // Light 12 is the current head's.
  EXPECT_EQ(Record([] { mmi_Light12Off(1); }), (Calls{"ind 1 112 0", "ui_ShowPopupText 47"}));
}

TEST_F(UserFeedbackTest, StatusCategories) {
  struct Case {
    const char* name;
    uint32_t category, code;
    uint8_t qualifier, announce;
    bool call;       // a call shown (origin 2 for category 10)
    Calls calls;
  };
  const std::vector<Case> cases = {
      {"8/3 ready, announced", 8, 3, 0, 1, false,
       {"ind 1 176 0", "ind 1 133 0", "ui_ShowPopupText 259", "ui_StatusIconUpdateThrottled 14"}},
      {"8/1 ready", 8, 1, 0, 0, false, {"ui_StatusIconUpdateThrottled 14"}},
      {"8/4 ready, announced", 8, 4, 0, 1, false, {"ind 1 6 0"}},
      {"8/5 ready", 8, 5, 0, 1, false, {}},
      {"10/1 q2", 10, 1, 2, 0, false,
       {"ui_StatusSlot3Hide", "ind 0 83 1", "ui_ShowPopupText 472", "ind 0 86 1", "ind 1 75 0"}},
      {"10/1 q2 in a call", 10, 1, 2, 0, true, {"ui_StatusSlot3Hide", "ind 0 83 1", "ind 0 86 1", "ind 1 75 0"}},
      {"10/1 q3", 10, 1, 3, 0, false, {"ind 1 75 0"}},
      {"10/1 q5", 10, 1, 5, 0, false, {}},
      {"10/0 q1", 10, 0, 1, 0, false, {"ui_StatusSlot3Show 0", "ind 1 83 1"}},
      {"10/0 q0", 10, 0, 0, 0, false, {"ui_StatusSlot3Show 0", "ind 1 83 0", "ui_ShowPopupText 471", "ind 0 86 1"}},
      {"12/0 q1 announced", 12, 0, 1, 1, false, {"ui_StatusBarRequestRedraw", "ind 1 37 0", "ui_ShowPopupText 48"}},
      {"12/0 q0 announced", 12, 0, 0, 1, false, {"ui_StatusBarRequestRedraw", "ind 1 37 1"}},
      {"12/1 q1", 12, 1, 1, 0, false, {"ui_StatusBarRequestRedraw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mmi_CallDisplayStateForTest(c.call ? 1 : 0);
    const std::vector<uint8_t> b = Status(c.code, c.qualifier, c.announce);
    void (*handler)(const TaskMessage*) = c.category == 8    ? mmi_OnStatusCategory8
                                          : c.category == 10 ? mmi_OnStatusCategory10
                                                             : mmi_OnStatusCategory12;
    EXPECT_EQ(Record([&] { handler(M(b)); }), c.calls);
  }
  // Head option 12 blocks the light-1 on form.
  mmi_CallDisplayStateForTest(0);
  CurrentHeadRecord().externalFlag2 = 1;
  const auto on = Status(0, 1, 1);
  EXPECT_EQ(Record([&] { mmi_OnStatusCategory12(M(on)); }), Calls{});
  // A second head registered and not yet served: the heads are not all
  // ready, and category 8 only gives reject feedback when it is announced.
  uint8_t variant = 1, slot = 0;
  while (mmi_HeadIndexForNode(sys_NodeIdFromVariant(variant), &slot)) ++variant;
  Do([=] { mmi_HeadRegister(variant, 2, 1); });
  ASSERT_EQ(mmi_HeadCount(), 2u);
  ASSERT_TRUE(mmi_HeadIndexForNode(sys_NodeIdFromVariant(variant), &slot));
  mmi_HeadRecord(slot)->active = 0;
  EXPECT_EQ(mmi_AllHeadsReady(), 0u);
  const auto announced = Status(3, 0, 1);
  EXPECT_EQ(Record([&] { mmi_OnStatusCategory8(M(announced)); }), Calls{"ind 1 6 0"});
  const auto quiet = Status(3, 0, 0);
  EXPECT_TRUE(Record([&] { mmi_OnStatusCategory8(M(quiet)); }).empty());
  // Codes without a form are logged.
  const auto bad10 = Status(2, 0, 0);
  const auto bad12 = Status(2, 0, 0);
  Do([&] {
    mmi_OnStatusCategory10(M(bad10));
    mmi_OnStatusCategory12(M(bad12));
  });
  EXPECT_EQ(tk::LogCount(MMI_LOG_CATEGORY10_CODE), 1u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_CATEGORY12_CODE), 1u);
}

// Copies of other nodes' messages shorter than the fields read are logged
// and dropped; full-size ones act.
TEST_F(UserFeedbackTest, NotificationsAndShortCopies) {
  auto n48 = Msg(0x1C48, 20);
  sys_PutBe32(n48.data() + 12, 3);
  sys_PutBe32(n48.data() + 16, 6);
  EXPECT_EQ(Record([&] { mmi_OnNotify1C48(M(n48)); }), Calls{"ind 1 78 0"});
  auto n42 = Msg(0x1C42, 296);
  sys_PutBe32(n42.data() + 12, 4);
  n42[284] = 1;
  uint8_t flag = 0;
  EXPECT_EQ(Record([&] { flag = mmi_OnNotify1C42(M(n42)); }), Calls{"ind 1 72 0"});
  EXPECT_EQ(flag, 1);
  auto n79 = Msg(0x1C79, 20);
  sys_PutBe32(n79.data() + 16, 1);
  mmi_StartupModesTestSet(0, true);
  EXPECT_EQ(Record([&] { mmi_OnNotify1C79(M(n79)); }), Calls{"ind 1 111 0"});
  mmi_StartupModesTestSet(2, true);
  EXPECT_EQ(Record([&] { mmi_OnNotify1C79(M(n79)); }), Calls{"ind 1 6 0"});

  const std::vector<std::vector<uint8_t>> shorts = {Msg(0x1C48, 19), Msg(0x1C42, 284), Msg(0x1C79, 19),
                                                    Msg(0x1C70, 20), Msg(0x1C5C, 21)};
  for (const auto& b : shorts) {
    SCOPED_TRACE(testing::Message() << std::hex << M(b)->id);
    EXPECT_EQ(Record([&] {
                switch (M(b)->id) {
                  case 0x1C48: mmi_OnNotify1C48(M(b)); break;
                  case 0x1C42: (void)mmi_OnNotify1C42(M(b)); break;
                  case 0x1C79: mmi_OnNotify1C79(M(b)); break;
                  case 0x1C70: mmi_OnNotify1C70Result(M(b)); break;
                  default:
                    mmi_OnStatusCategory8(M(b));
                    mmi_OnStatusCategory10(M(b));
                    mmi_OnStatusCategory12(M(b));
                }
              }),
              Calls{});
    EXPECT_EQ(tk::LogCount(MMI_LOG_FEEDBACK_SHORT), M(b)->id == 0x1C5C ? 3u : 1u);
  }
}

// The alert repeats every 2000 ms; mmi_AlertClear ends it for good, even
// with an expiry already queued.
TEST_F(UserFeedbackTest, AlertDisplayOnTheClock) {
  const Calls first = Record([] { mmi_AlertShow(); });
  EXPECT_EQ(first, (Calls{"ind 1 58 0", "ui_ShowPopupEx 149 1 0 56 10000 0"}));
  Clear();
  tk::RunFor(2'050);
  EXPECT_EQ(calls_, (Calls{"ind 1 58 0", "ui_ShowPopupEx 149 1 0 56 10000 0"}));
  // With its dialog open the repeat only switches the indication on.
  ui_TestTapsOpenScreen(149);
  Clear();
  tk::RunFor(2'000);
  EXPECT_EQ(calls_, Calls{"ind 1 58 0"});
  EXPECT_EQ(Record([] {
              mmi_AlertExpireNow();  // the timer ran out: its expiry queued
              mmi_AlertClear();
            }),
            (Calls{"ui_StatusIconUpdate 2", "ind 0 60 0", "ind 0 58 0"}));
  Clear();
  tk::RunFor(10'000);
  EXPECT_EQ(calls_, Calls{}) << "a cleared alert stays cleared";
  // While indication 58 is listed nothing repeats.
  mmi_IndicationMapTestRow(58, 1, 64, 0, 0);
  Settings({{64, 0, 0, 1}});
  Do([] {
    mmi_NoticesEnable();
    mmi_IndicationEvent(1, 58, 0);
  });
  tk::RunFor(200);
  EXPECT_EQ(Record([] { mmi_AlertShow(); }), Calls{});
  // Head option 11 keeps the alert; it arms instead.
  CurrentHeadRecord().status11 = 1;
  EXPECT_EQ(Record([] { mmi_AlertClear(); }), Calls{});
  EXPECT_EQ(Record([] { mmi_AlertArm(); }), (Calls{"ui_StatusIconUpdate 2", "ind 1 60 0"}));
  EXPECT_EQ(Record([] { mmi_AlertWithText(); }), (Calls{"ind 1 58 0", "ui_ShowPopupEx 147 1 0 675 3500 0"}));
}

TEST_F(UserFeedbackTest, AlertResultsAndRepeat) {
  auto result = [](uint32_t r, uint8_t flag) {
    auto b = Msg(0x1C70, 28);
    sys_PutBe32(b.data() + 12, 1);
    sys_PutBe32(b.data() + 16, r);
    b[20] = flag;
    return b;
  };
  const auto r5 = result(5, 1), r6 = result(6, 1), r2 = result(2, 1), r0 = result(2, 0);
  EXPECT_EQ(Record([&] { mmi_OnNotify1C70Result(M(r0)); }), Calls{});
  EXPECT_EQ(Record([&] { mmi_OnNotify1C70Result(M(r5)); }),
            (Calls{"ui_HomeReturnSchedule", "ui_ShowPopupText 20", "ind 1 56 0"}));
  EXPECT_EQ(Record([&] { mmi_OnNotify1C70Result(M(r6)); }),
            (Calls{"ui_ShowPopupText 134", "ind 1 56 0"}));
  EXPECT_FALSE(mmi_AlertRepeatPending());
  Do([&] { mmi_OnNotify1C70Result(M(r2)); });
  EXPECT_TRUE(mmi_AlertRepeatPending());
  // The end of the alert: repeat indication only with 0x2260E set.
  EXPECT_EQ(Record([] { mmi_AlertEnd(3); }), Calls{"ind 0 91 3"});
  Codeplug({{MMI_FIELD_ALERT_REPEAT, 1}});
  Do([&] { mmi_OnNotify1C70Result(M(r2)); });
  EXPECT_EQ(Record([] { mmi_AlertEnd(0); }), (Calls{"ind 0 91 0", "ind 1 57 0", "ui_ShowPopupText 25"}));
  // The third group state shown: only shown again.
  Do([] { mmi_GroupShowThird(0); });
  EXPECT_EQ(Record([&] { mmi_OnNotify1C70Result(M(r5)); }),
            (Calls{"ind 0 54 0", "ind 0 55 0", "ind 1 56 0", "ui_ShowPopupText 135"}));
  // Indication 56 repeats every 3000 ms until stopped; a queued expiry after the stop is dropped.
  EXPECT_EQ(Record([] { mmi_Repeat56Start(); }), Calls{"ind 1 56 0"});
  Clear();
  tk::RunFor(6'050);
  EXPECT_EQ(calls_, (Calls{"ind 1 56 0", "ind 1 56 0"}));
  EXPECT_EQ(Record([] {
              mmi_Repeat56ExpireNow();
              mmi_Repeat56Stop();
            }),
            Calls{});
  Clear();
  tk::RunFor(6'000);
  EXPECT_EQ(calls_, Calls{});
  uint8_t a = 9, b = 9;
  mmi_AlertConfigRead(&a, &b);
  EXPECT_EQ(a, 1);  // the factory shows the status bar's signal icon
  EXPECT_EQ(b, 0);
}

TEST_F(UserFeedbackTest, SettingsS1S2S3) {
  Do([] {
    mmi_S1Init();
    mmi_S2Init();
  });
  EXPECT_EQ(mmi_S1Get(), 0u);
  EXPECT_EQ(mmi_S2Get(), 0u);
  EXPECT_EQ(mmi_S3Get(), 1u);
  // S1 0 / 1 / 2.
  struct Case {
    uint32_t value;
    Calls calls;
    std::vector<uint32_t> notices;
    uint32_t logs;
  };
  const Case cases[] = {
      {1, {"ind 1 24 0", "ind 0 25 0"}, {11}, 0},
      {0, {"ind 0 24 0", "ind 1 25 0"}, {10}, 0},
      {2, {"ind 0 24 0", "ind 0 25 0"}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Record([&] { mmi_S1Set(c.value); }), c.calls);
    EXPECT_EQ(SettingNotices(), c.notices);
    EXPECT_EQ(tk::LogCount(MMI_LOG_S1_VALUE), c.logs);
    EXPECT_EQ(Var32(MMI_NV_S1), c.value);
  }
  // S2 = 2 follows S1: S1's change sends S2's notice again.
  Do([] { mmi_S1Set(1); });
  EXPECT_EQ(Record([] { mmi_S2Set(2); }), (Calls{"ind 1 41 0", "ind 0 42 0"}));
  EXPECT_EQ(SettingNotices(), std::vector<uint32_t>{9});
  EXPECT_EQ(Var32(MMI_NV_S2), 2);
  Clear();
  Do([] { mmi_S1Set(0); });
  EXPECT_EQ(SettingNotices(), (std::vector<uint32_t>{10, 8}));
  EXPECT_EQ(mmi_S2Effective(), 0u);
  Do([] { mmi_S2Toggle(); });
  EXPECT_EQ(mmi_S2Get(), 0u);
  // S3: popups only on a change.
  EXPECT_EQ(Record([] { mmi_S3Set(1, 1); }), Calls{"ind 1 39 1"});
  EXPECT_EQ(SettingNotices(), std::vector<uint32_t>{6});
  EXPECT_EQ(Record([] { mmi_S3Toggle(); }), (Calls{"ui_ShowPopupText 326", "ind 0 39 0"}));
  EXPECT_EQ(SettingNotices(), std::vector<uint32_t>{7});
  EXPECT_EQ(Var8(MMI_NV_S3), 0);
  // The stored values are what the next start reads.
  Do([] {
    mmi_UserFeedbackTestReset();
    mmi_S1Init();
    mmi_S2Init();
  });
  EXPECT_EQ(mmi_S1Get(), 0u);
  EXPECT_EQ(mmi_S2Get(), 0u);
  EXPECT_EQ(mmi_S3Get(), 0u);
}

TEST_F(UserFeedbackTest, TogglesFromPresetVariableAndCodeplug) {
  SetButtonSlots({{0, {1, 0, 0, 0}}, {1, {2, 0, 0, 0}}});  // position lights 1 (T1) and 2 (T2)
  // Codeplug: T1 from 0x22608.
  Codeplug({{MMI_FIELD_T1, 1}});
  EXPECT_EQ(Record([] { mmi_T1Init(); }), (Calls{"ind 1 20 1", "ind 1 126 0"}));
  EXPECT_EQ(SettingNotices(), std::vector<uint32_t>{0});
  EXPECT_EQ(mmi_T1Get(), 1u);
  EXPECT_EQ(Var8(MMI_NV_T1), -1) << "init stores nothing";
  // The user's toggle: popup, status icon, stored.
  EXPECT_EQ(Record([] { mmi_T1Toggle(1); }),
            (Calls{"ind 0 20 0", "ind 0 126 0", "ui_ShowPopupText 119"}));
  EXPECT_EQ(Var8(MMI_NV_T1), 0);
  // The variable wins over the codeplug, a preset over both. Presets come
  // from table 0xF8, records 1..4 for slots 2, 0, 1, 3 (0 on, 1 off, 2 none).
  const auto presets = [](std::vector<uint32_t> records) {
    BuildInstance2([&records](FcValue& v) {
      if (v.id == MMI_FIELD_T1 && v.record == 0) v.number = 1;
      if (v.id == 0x2F801 && v.record >= 1 && v.record <= 4) v.number = records[v.record - 1];
    });
    Do([] { mmi_MessageServicesInit(); });  // the presets are read once
  };
  Do([] { mmi_T1Init(); });
  EXPECT_EQ(mmi_T1Get(), 0u);
  presets({2, 2, 0, 2});
  Do([] { mmi_T1Init(); });
  EXPECT_EQ(mmi_T1Get(), 1u);
  presets({2, 2, 1, 2});
  Do([] { mmi_T1Init(); });
  EXPECT_EQ(mmi_T1Get(), 0u);
  // T2 from its codeplug default, then the user's set.
  EXPECT_EQ(Record([] { mmi_T2Init(); }), (Calls{"ind 0 22 1", "ind 0 127 0"}));
  EXPECT_EQ(SettingNotices(), std::vector<uint32_t>{3});
  EXPECT_EQ(Record([] { mmi_T2Set(1, 1); }), (Calls{"ind 1 22 0", "ind 1 127 0", "ui_ShowPopupText 103"}));
  EXPECT_EQ(Var8(MMI_NV_T2), 1);
  presets({2, 1, 2, 2});
  Do([] { mmi_T2Init(); });
  EXPECT_EQ(mmi_T2Get(), 0u);
}

TEST_F(UserFeedbackTest, OptionMuteAndRequestCheck) {
  Do([] { mmi_NoticesEnable(); });
  SetHeadKind(0, 1);
  EXPECT_EQ(Record([] { mmi_SetOption1C0B(1); }), Calls{});
  EXPECT_TRUE(mmi_NoticesEnabled());
  SetHeadKind(0, 0);
  Do([] { mmi_SetOption1C0B(1); });
  EXPECT_FALSE(mmi_NoticesEnabled());
  EXPECT_FALSE(mmi_S1Reporting());
  EXPECT_EQ(SettingNotices(), std::vector<uint32_t>{5});
  Clear();
  Do([] { mmi_SetOption1C0B(0); });
  EXPECT_TRUE(mmi_NoticesEnabled());
  EXPECT_TRUE(mmi_S1Reporting());
  EXPECT_EQ(SettingNotices(), std::vector<uint32_t>{4});
  // No screen raises the request check's one-shot flag: the codeplug bit
  // alone never answers yes.
  Codeplug({{MMI_FIELD_REQUEST_CHECK, 1}});
  bool check = true;
  Do([&] { check = mmi_RequestCheck(); });
  EXPECT_FALSE(check);
}

}  // namespace
