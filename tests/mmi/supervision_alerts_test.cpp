// The supervision's reactions and requests, the PERS task's digital I/O
// requests, the call alert cadence and the timed alert, on the virtual
// clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/dio.h"
#include "mmi/engine/key_link.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/heads/supervision.h"
#include "pers/mode2/mode2.h"
#include "tests/mmi/button_fixture.h"
#include "tests/mmi/feedback_fixture.h"

namespace {

using Calls = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

class SupervisionAlertsTest : public FeedbackTest {
 protected:
  void SetUp() override {
    FeedbackTest::SetUp();
    TapPopupsInto(&calls_);
    Engine([] {
      mmi_SupervisionReset();
      mmi_CallAlertsReset();
    });
  }
  void TearDown() override {
    ui_PopupTapSet(nullptr);
    FeedbackTest::TearDown();
  }
  // A notification to the local head: id, then u32 words from +12.
  Calls Notify(void (*fn)(const TaskMessage*), uint16_t id, std::vector<uint32_t> words, uint32_t size = 0) {
    static Bytes buf;
    buf.assign(size != 0 ? size : 12 + 4 * words.size(), 0);
    auto* m = reinterpret_cast<TaskMessage*>(buf.data());
    m->size = static_cast<uint16_t>(buf.size());
    m->id = id;
    buf[8] = buf[10] = sys_LocalNodeId();
    for (size_t i = 0; i < words.size() && 12 + 4 * i + 4 <= buf.size(); ++i) sys_PutBe32(buf.data() + 12 + 4 * i, words[i]);
    return Record([=] { fn(m); });
  }
  static uint32_t* Supervision() { return CurrentHeadRecord().supervision; }
  static std::vector<Bytes> Sent(uint16_t id) {
    std::vector<Bytes> out;
    for (const Heard& h : HeardOf(TASK_PERS, id)) out.push_back(h.body);
    return out;
  }
};

// 0x1C62 from old to new: indications, popups, the countdown; the refresh
// event follows every change.
TEST_F(SupervisionAlertsTest, StateChangeSequence) {
  struct Case {
    uint32_t old, next, alert;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {0, 2, 1, {"ind 1 130 0", "popup 227 307"}},
      {0, 2, 0, {"ind 1 130 0"}},
      {3, 2, 1, {}},
      {2, 3, 1, {"ind 0 130 0"}},
      {1, 7, 0, {}},
      {7, 1, 0, {}},
      {0, 5, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.old << " -> " << c.next << " alert " << c.alert);
    Supervision()[4] = c.alert;
    Notify(mmi_SupervisionStateNotify, 0x1C62, {c.old});
    Calls want = c.calls;
    want.push_back("ui_EventDeliver 0x8025");  // the refresh event
    EXPECT_EQ(Notify(mmi_SupervisionStateNotify, 0x1C62, {c.next}), want);
    EXPECT_EQ(mmi_SupervisionLastState(), c.next);
    EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, 0x8025).size(), 1u);
    EXPECT_TRUE(Notify(mmi_SupervisionStateNotify, 0x1C62, {c.next}).empty()) << "the same state twice";
    EXPECT_TRUE(HeardOf(TASK_UIMMI_ENGINE, 0x8025).empty());
  }
}

TEST_F(SupervisionAlertsTest, CountdownShowsItsPopupOnce) {
  Supervision()[2] = 1;  // active
  Supervision()[4] = 1;  // alert shown
  Notify(mmi_SupervisionStateNotify, 0x1C62, {4});
  Calls popups;
  for (int i = 0; i < 5; ++i) {
    for (const std::string& c : Notify(mmi_SupervisionProgressNotify, 0x1C5F, {static_cast<uint32_t>(500 + i) << 16}))
      if (c.rfind("popup", 0) == 0) popups.push_back(c);
  }
  EXPECT_EQ(popups, (Calls{"popup 227 573"}));
  EXPECT_EQ(mmi_SupervisionProgress(), 504u);
  EXPECT_TRUE(mmi_SupervisionAlertShown()) << "state 4 with the countdown run out";
}

TEST_F(SupervisionAlertsTest, SwitchRequestsAndTheirBytes) {
  const uint8_t node = sys_LocalNodeId();
  const uint8_t port = sys_LocalPortId();
  // The service absent: nothing sent, menu function 17 refuses.
  Supervision()[0] = 1;
  Clear();
  bool sent = true;
  Do([&] { sent = mmi_SupervisionToggle(); });
  EXPECT_FALSE(sent);
  EXPECT_TRUE(Sent(0x1C5E).empty());
  Supervision()[0] = 2;
  Clear();
  Do([&] { sent = mmi_SupervisionToggle(); });
  EXPECT_TRUE(sent);
  ASSERT_EQ(Sent(0x1C5E).size(), 1u);
  EXPECT_EQ(Sent(0x1C5E)[0], (Bytes{node, port, node, port, 1, 0, 0, 0, 0, 0, 0, 0}));
  Clear();
  Do([] { mmi_SupervisionStateSet(3); });
  EXPECT_EQ(Sent(0x1C5D), (std::vector<Bytes>{{node, port, node, port, 0, 0, 0, 3}}));
}

TEST_F(SupervisionAlertsTest, SwitchResultsAndMissedReactions) {
  Supervision()[0] = 2;
  EXPECT_EQ(Notify(mmi_SupervisionSwitchNotify, 0x1C60, {1, 0}),
            (Calls{"ind 1 133 0", "popup 147 305"}));
  EXPECT_EQ(Supervision()[3], 1u);
  EXPECT_EQ(Notify(mmi_SupervisionSwitchNotify, 0x1C60, {3, 0}), (Calls{"ind 1 6 0"}));
  EXPECT_TRUE(Notify(mmi_SupervisionSwitchNotify, 0x1C60, {3, 1}).empty());
  Notify(mmi_SupervisionSwitchNotify, 0x1C60, {5, 0});
  EXPECT_TRUE(mmi_SupervisionSelectable());
  // A short message is logged and dropped.
  EXPECT_TRUE(Notify(mmi_SupervisionSwitchNotify, 0x1C60, {1}).empty());
  EXPECT_EQ(tk::Logs().size(), 1u);
  // Missed reactions count in state 3 with mode 2 and clear after the fifth.
  Supervision()[1] = 2;
  Notify(mmi_SupervisionStateNotify, 0x1C62, {3});
  for (uint32_t i = 1; i <= 5; ++i) {
    Engine([] { mmi_SupervisionMissed(false); });
    EXPECT_EQ(mmi_SupervisionMissedCount(), i == 5 ? 0u : i);
  }
  Engine([] { mmi_SupervisionMissed(false); });
  EXPECT_EQ(Record([] { mmi_SupervisionMissed(true); }), (Calls{"ind 1 80 0"}));
  EXPECT_EQ(mmi_SupervisionMissedCount(), 0u);
}

TEST_F(SupervisionAlertsTest, OptionNotifications) {
  EXPECT_TRUE(Notify(mmi_OptionNotify, 0x1C9E, {10, 1u << 24}).empty());
  EXPECT_EQ(Notify(mmi_OptionNotify, 0x1C9E, {16, 1u << 24}), (Calls{"ind 1 116 1"}));
  EXPECT_TRUE(Notify(mmi_OptionNotify, 0x1C9E, {44, 1u << 24}).empty());
  EXPECT_TRUE(Notify(mmi_OptionNotify, 0x1C9E, {99, 0}).empty());
  EXPECT_EQ(tk::Logs().size(), 1u);
}

// Digital I/O requests on known and unknown pins; refusals of the driver
// are logged, never fatal.
TEST_F(SupervisionAlertsTest, DioRequests) {
  // This module's log entries (the PERS side logs reports of lines it did
  // not configure itself).
  auto Ours = [] {
    std::vector<HalLogRecord> out;
    for (const HalLogRecord& l : tk::Logs())
      if (l.line == MMI_LOG_DIO_FAILED || l.line == MMI_LOG_SUPERVISION_SHORT) out.push_back(l);
    return out;
  };
  const uint32_t pin = io_DioPinNumberFromLine(4);  // the board's input line 4
  // An unknown pin: nothing, not even a log.
  EXPECT_TRUE(Notify(mmi_DioRequest, 0x1C9A, {7, 1, 0, 1}).empty());
  EXPECT_TRUE(Ours().empty());
  // Input: configured, and the present level reported once.
  Clear();
  Notify(mmi_DioRequest, 0x1C9A, {pin, 1, 0, 0});
  EXPECT_TRUE(Ours().empty());
  ASSERT_EQ(Sent(0x1C9F).size(), 1u);
  const Bytes report = Sent(0x1C9F)[0];
  EXPECT_EQ(sys_GetBe32(report.data() + 4), pin);
  EXPECT_LE(sys_GetBe32(report.data() + 8), 1u);
  EXPECT_EQ(report[1], 0) << "sender port 0";
  EXPECT_EQ(report[3], sys_LocalPortId());
  // The same line again: the driver answers "claimed"; logged, nothing sent.
  Clear();
  Notify(mmi_DioRequest, 0x1C9A, {pin, 1, 0, 0});
  EXPECT_TRUE(Sent(0x1C9F).empty());
  ASSERT_EQ(Ours().size(), 1u);
  EXPECT_EQ(Ours()[0].aux2, IO_DIO_CLAIMED);
  // Released, the line takes an input again.
  Notify(mmi_DioRequest, 0x1C9A, {pin, 1, 0, 2});
  Clear();
  Notify(mmi_DioRequest, 0x1C9A, {pin, 1, 0, 0});
  EXPECT_EQ(Sent(0x1C9F).size(), 1u);
  EXPECT_TRUE(Ours().empty());
  // Two heads registered: operation 0 is skipped.
  Notify(mmi_DioRequest, 0x1C9A, {pin, 1, 0, 2});
  RegisterHead(3, 2);
  ASSERT_EQ(mmi_HeadCount(), 2u);
  Clear();
  Notify(mmi_DioRequest, 0x1C9A, {pin, 1, 0, 0});
  EXPECT_TRUE(Sent(0x1C9F).empty());
  EXPECT_TRUE(Ours().empty());
  // A line without a pin refuses an output and a drive: logged, not fatal.
  const uint32_t none = io_DioPinNumberFromLine(5);
  Clear();
  Notify(mmi_DioRequest, 0x1C9A, {none, 1, 0, 1});
  Engine([=] { mmi_DioSetOutput(none, 1); });
  EXPECT_EQ(Ours().size(), 2u);
  // A short request is logged and dropped.
  Clear();
  EXPECT_TRUE(Notify(mmi_DioRequest, 0x1C9A, {pin, 1, 0}).empty());
  EXPECT_EQ(Ours().size(), 1u);
}

TEST_F(SupervisionAlertsTest, CadenceOnTheVirtualClock) {
  HeadState& h = CurrentHeadRecord();
  h.slotWord = 0;
  h.setupByte = 0;
  Engine([] { mmi_CallAlertPeriodSet(2000); });
  Clear();
  Engine([] { mmi_CallAlertStep(true); });
  EXPECT_EQ(mmi_CallAlertStepValue(), 0u);
  // The times of the steps 1, 2 and 3, polled every 10 ms.
  std::vector<uint32_t> at;
  uint32_t step = 0;
  for (uint32_t t = 10; t <= 14000; t += 10) {
    tk::RunFor(10);
    if (mmi_CallAlertStepValue() != step) {
      step = mmi_CallAlertStepValue();
      at.push_back(t);
    }
  }
  ASSERT_EQ(at.size(), 3u);
  EXPECT_NEAR(at[0], 7000, 30);
  EXPECT_NEAR(at[1] - at[0], 3000, 30);
  EXPECT_NEAR(at[2] - at[1], 2000, 30);
  EXPECT_EQ(calls_, (Calls{"ind 1 140 0", "ind 1 141 0"}));
  // Period 0: step 3 raises nothing, its timer runs one tick.
  Engine([] { mmi_CallAlertPeriodSet(0); });
  Clear();
  tk::RunFor(2000);
  EXPECT_TRUE(calls_.empty() || calls_ == Calls{"ind 1 141 0"});
  Clear();
  tk::RunFor(50);
  EXPECT_TRUE(calls_.empty());
  // No call shown: the refresh stops the cadence and switches 140/141 off.
  const uint8_t slot = mmi_CurrentHeadIndex();
  EXPECT_EQ(Record([=] { mmi_CallAlertRefresh(slot, false); }), (Calls{"ind 0 140 0", "ind 0 141 0"}));
  Clear();
  tk::RunFor(10000);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(SupervisionAlertsTest, WaitingLineRepeat) {
  HeadState& h = CurrentHeadRecord();
  h.slotWord = 2;
  EXPECT_EQ(Record([] { mmi_CallAlertStep(true); }), (Calls{"ind 1 5 0", "ind 1 5 0"}));
  EXPECT_EQ(mmi_CallAlertStepValue(), 1u);
  Clear();
  tk::RunFor(9460);  // the record ran 20 ms on
  EXPECT_TRUE(calls_.empty());
  tk::RunFor(40);
  EXPECT_EQ(calls_, (Calls{"ind 1 5 0", "ind 1 5 0"})) << "repeated after 9500 ms";
  h.slotState[2] = 5;  // an active line
  Clear();
  tk::RunFor(30000);
  EXPECT_TRUE(calls_.empty()) << "with an active line: repeats of 4750 ms, no feedback";
  h.slotState[2] = 0;
  h.slotWord = 0;
  const uint8_t slot = mmi_CurrentHeadIndex();
  Engine([=] { mmi_CallAlertRefresh(slot, false); });
}

TEST_F(SupervisionAlertsTest, TimedAlerts) {
  struct Case {
    uint32_t type;
    uint8_t selector;
    uint32_t flags;
    Calls raised;
    uint32_t kept;
  };
  const std::vector<Case> cases = {
      {3, 1, 0x20, {"ind 1 62 0", "ind 1 192 0"}, 192},
      {18, 0, 0x20, {"ind 1 62 0", "ind 1 63 0"}, 63},
      {4, 0, 0x10, {"ind 1 62 0", "ind 1 73 0"}, 73},
      {6, 0, 0x20, {"ind 1 62 0", "ind 1 67 0"}, 67},
      {5, 0, 0x10, {"ind 1 62 0", "ind 1 70 0"}, 70},
      {10, 0, 0x20, {"ind 1 62 0", "ind 1 65 0"}, 65},
      {11, 0, 0x18, {"ind 1 62 0"}, 203},
      {12, 0, 0x10, {"ind 1 62 0", "ind 1 74 0"}, 74},
      {13, 0, 0x20, {"ind 1 203 0"}, 203},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Engine([] { mmi_TimedAlertReset(); });
    Bytes r(54, 0);
    sys_PutBe32(r.data() + 24, c.flags);
    sys_PutBe32(r.data() + 28, c.type);
    r[53] = c.selector;
    Calls got = Record([&] { mmi_TimedAlertStart(r.data(), 54); });
    // The stop of the earlier alert comes first.
    ASSERT_GE(got.size(), 2u);
    got.erase(got.begin(), got.begin() + 2);
    EXPECT_EQ(got, c.raised);
    EXPECT_EQ(mmi_TimedAlertIndication(), c.kept);
    EXPECT_TRUE(mmi_TimedAlertActive());
  }
  // Time 0 never times out; 3 s times out at 3000 ms with 82 and 0x1C28.
  Engine([] { mmi_TimedAlertReset(); });
  Bytes r(54, 0);
  sys_PutBe32(r.data() + 28, 5);
  Do([&] { mmi_TimedAlertStart(r.data(), 54); });
  Clear();
  tk::RunFor(60000);
  EXPECT_TRUE(Sent(0x1C28).empty());
  sys_PutBe16(r.data() + 50, 3);
  Do([&] { mmi_TimedAlertStart(r.data(), 54); });
  Clear();
  tk::RunFor(2950);
  EXPECT_TRUE(Sent(0x1C28).empty());
  tk::RunFor(60);
  const uint8_t node = sys_LocalNodeId();
  EXPECT_EQ(Sent(0x1C28), (std::vector<Bytes>{{node, 0, node, sys_LocalPortId()}}));
  EXPECT_NE(std::find(calls_.begin(), calls_.end(), "ind 1 82 0"), calls_.end());
  EXPECT_FALSE(mmi_TimedAlertActive());
  // A type from another unit that no pair knows: logged, nothing started.
  sys_PutBe32(r.data() + 28, 7);
  Clear();
  EXPECT_TRUE(Record([&] { mmi_TimedAlertStart(r.data(), 54); }).empty());
  EXPECT_EQ(tk::Logs().size(), 1u);
}

TEST_F(SupervisionAlertsTest, SmallHooks) {
  // 0x1C8A: slotByte2 and the popup pair.
  Bytes b(14, 0);
  auto* m = reinterpret_cast<TaskMessage*>(b.data());
  m->size = 14;
  b[12] = 1;
  b[13] = 1;
  EXPECT_EQ(Record([=] { mmi_SlotByte2Notify(m); }), (Calls{"ind 1 133 0", "popup 147 280"}));
  EXPECT_EQ(CurrentHeadRecord().slotByte2, 1);
  b[12] = 0;
  EXPECT_EQ(Record([=] { mmi_SlotByte2Notify(m); }), (Calls{"ind 1 132 0", "popup 147 281"}));
  // 0x1CCF: engine message 0x804A with the word and the byte.
  Bytes l(17, 0);
  auto* lm = reinterpret_cast<TaskMessage*>(l.data());
  lm->size = 17;
  sys_PutBe32(l.data() + 12, 0x01020304);
  l[16] = 1;
  Engine([] { mmi_SelectorLinkFlag(0); });
  EXPECT_TRUE(Record([=] { mmi_LinkEventNotify(lm); }).empty());
  // The byte set the engine's link flag: selector 0 steps when it can.
  uint8_t selector0[3] = {};
  mmi_SelectorRecordGet(0, selector0);
  EXPECT_EQ(mmi_Selector0Relative(), (selector0[2] & 1) != 0);
  const auto posted = HeardOf(TASK_UIMMI_ENGINE, 0x804A);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(Bytes(posted[0].body.begin(), posted[0].body.begin() + 5), (Bytes{1, 2, 3, 4, 1}));
  // 0x1CF5: the alert flag and the head label, cut to its field.
  Bytes s(40, 'x');
  auto* sm = reinterpret_cast<TaskMessage*>(s.data());
  sm->size = 40;
  s[8] = s[10] = sys_LocalNodeId();
  s[12] = 1;
  Engine([=] { mmi_AlertSettingNotify(sm); });
  EXPECT_EQ(std::string(CurrentHeadRecord().headLabel), std::string(15, 'x'));
  // 0x1CF5 as the PERS task builds it (28 bytes: flag, length, at most 14
  // characters): taken, not dropped as short.
  Bytes n(PERS_TEXT_NOTICE_BYTES, 0);
  auto* nm = reinterpret_cast<TaskMessage*>(n.data());
  nm->size = PERS_TEXT_NOTICE_BYTES;
  nm->id = PERS_MSG_TEXT_NOTICE;
  n[8] = n[10] = sys_LocalNodeId();
  n[PERS_TEXT_NOTICE_AT_FLAG] = 0;
  n[PERS_TEXT_NOTICE_AT_LENGTH] = 14;
  std::memcpy(n.data() + PERS_TEXT_NOTICE_AT_TEXT, "Fourteen chars", 14);
  Clear();
  Engine([=] { mmi_AlertSettingNotify(nm); });
  EXPECT_TRUE(tk::Logs().empty()) << "not short";
  EXPECT_EQ(std::string(CurrentHeadRecord().headLabel), "Fourteen chars");
  // Short hooks are logged and dropped.
  m->size = 13;
  Clear();
  EXPECT_TRUE(Record([=] { mmi_SlotByte2Notify(m); }).empty());
  EXPECT_EQ(tk::Logs().size(), 1u);
}

}  // namespace
