// The call display state: frame walks over injected notifications (state,
// slot indices, steps, call actions), the indication tables of both
// classes, stage 3, the call end, party texts, party updates, the backlight
// hold of a call and short notifications from other nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mmi/engine/call_display.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/low/event_records.h"
#include "mmi/heads/head_state.h"
#include "pers/core/pers_routing.h"
#include "mmi/engine/output_route.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/call_fixture.h"

namespace {

using Actions = std::vector<std::pair<uint32_t, uint8_t>>;

class CallDisplayTest : public CallFixture {};

struct Walk {
  const char* name;
  void (*setup)();
  std::vector<Msg> notes;
  uint32_t state;
  uint8_t current;
  uint8_t other;
  Calls calls;  // the stand-in calls of the last notification
  Actions actions;
  uint8_t currentId;  // call id of the current record
  uint8_t otherId;    // call id of the other record
  uint32_t savedType;
};

void HeadKind1() { SetHeadKind(0, 1); }
void Stage3Head() { CurrentHeadRecord().radioMode = 1; }
// A second head (kind code 2) beside the local one, made current.
void OtherHeadCurrent() {
  RegisterHead(sys_LocalNodeId() == 7 ? 8 : 7, 2);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_HeadActivate(1); });
}

}  // namespace

TEST_F(CallDisplayTest, FrameWalks) {
  const std::vector<Walk> walks = {
      {"idle class 0 on head kind 1",
       HeadKind1,
       {Frame(0, 1, 7)},
       2,
       0,
       1,
       {"ui_EventDeliver 0x1C13", "ui_EventDeliver 0x8025"},
       {},
       7,
       0,
       0},
      {"idle class 1",
       nullptr,
       {Frame(1, 1, 7)},
       1,
       0,
       1,
       {"ui_EventDeliver 0x1C13"},
       {},
       7,
       0,
       0},
      {"idle class 1 opened as state 4",
       nullptr,
       {Frame(1, 1, 7).Flags(1u << 8)},
       4,
       0,
       1,
       {"ui_EventDeliver 0x1C13", "ui_HomeCallViewShow"},
       {},
       7,
       0,
       0},
      {"waiting behind the first stage-3 call since start",
       Stage3Head,
       {Frame(1, 3, 1), Frame(1, 4, 2)},
       1,
       0,
       1,
       {},
       {},
       1,
       2,
       0},
      {"waiting behind a stage-3 call after a promotion",
       Stage3Head,
       {Frame(1, 3, 1), Frame(1, 4, 2), Indication(1, 35), Frame(1, 3, 3), Frame(1, 4, 4)},
       1,
       0,
       1,
       {},
       {},
       3,
       4,
       0},
      {"with the other slot free and no stage 3 it becomes current",
       nullptr,
       {Frame(1, 1, 1).Type(5), Frame(1, 4, 2)},
       1,
       1,
       0,
       {"ui_EventDeliver 0x1C13"},
       {},
       2,
       1,
       5},
      {"activity 3 over a current 4 swaps, the saved type kept",
       nullptr,
       {Frame(1, 4, 1).Type(6), Frame(1, 3, 2).Type(9)},
       1,
       1,
       0,
       {"ui_EventDeliver 0x1C13"},
       {},
       2,
       1,
       6},
      {"other head, idle, class 0: ignored", OtherHeadCurrent, {Frame(0, 1, 7)}, 0, 0, 1, {}, {}, 0, 0, 0},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    Reset();
    if (w.setup != nullptr) w.setup();
    for (size_t i = 0; i < w.notes.size(); i++) {
      if (i + 1 == w.notes.size()) Clear();
      Note(w.notes[i]);
    }
    EXPECT_EQ(mmi_CallDisplayState(), w.state);
    EXPECT_EQ(mmi_CallCurrentSlot(), w.current);
    EXPECT_EQ(mmi_CallOtherSlot(), w.other);
    EXPECT_EQ(calls_, w.calls);
    EXPECT_EQ(SentActions(), w.actions);
    EXPECT_EQ(CallIdOf(w.current), w.currentId);
    EXPECT_EQ(CallIdOf(w.other), w.otherId);
    EXPECT_EQ(mmi_CallSavedType(), w.savedType);
    EXPECT_TRUE(tk::Logs().empty());
  }
}

TEST_F(CallDisplayTest, IdleClass0StartsTheRefreshTimer) {
  Note(Frame(0, 1, 7));
  tk::RunFor(1'100);
  EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_REFRESH).size(), 1u);
}

// A frame for the other head while a call shows answers action 0 for call
// id 0 and changes nothing.
TEST_F(CallDisplayTest, OtherHeadWhileBusyAnswersAction0) {
  Note(Frame(1, 1, 7));
  Clear();
  OtherHeadCurrent();
  Note(Frame(1, 1, 8));
  EXPECT_EQ(SentActions(), (Actions{{0, 0}}));
  EXPECT_EQ(mmi_CallDisplayState(), 1u);
  EXPECT_EQ(CallIdOf(0), 7);
  EXPECT_EQ(CallIdOf(1), 0);
}

// Indications on a shown call of class 0 (from state 1) and class 1 (from
// state 4): the state after, the fault record, the steps.
TEST_F(CallDisplayTest, IndicationTables) {
  struct Row {
    uint32_t cls;
    uint32_t kind;
    uint32_t code;
    uint32_t state;
    bool fault;
  };
  const Row rows[] = {
      {0, 0, 0, 0, false},  {0, 1, 1, 0, false},  {0, 1, 29, 0, false}, {0, 1, 2, 1, false},
      {0, 1, 5, 0, false},  {0, 1, 15, 1, false}, {0, 1, 9, 1, true},   {0, 1, 13, 1, true},
      {0, 1, 17, 1, true},  {0, 1, 24, 1, true},  {0, 1, 33, 1, true},  {0, 1, 0, 1, true},
      {0, 1, 36, 1, true},  {0, 1, 35, 0, false}, {0, 2, 0, 4, false},  {0, 3, 0, 2, false},
      {0, 4, 0, 4, false},  {0, 5, 0, 1, false},  {0, 6, 0, 1, false},  {0, 7, 30, 0, false},
      {0, 7, 31, 1, false}, {1, 1, 4, 0, false},  {1, 1, 25, 0, false}, {1, 1, 6, 4, false},
      {1, 1, 7, 4, false},  {1, 3, 0, 4, false},  {1, 4, 0, 4, false},  {1, 6, 32, 5, false},
      {1, 6, 33, 0, false}, {1, 6, 1, 3, false},  {1, 7, 19, 0, false}, {1, 7, 20, 0, false},
      {1, 7, 21, 4, false}, {1, 2, 0, 4, false},  {1, 1, 35, 0, false}, {1, 5, 0, 4, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "class " << r.cls << " kind " << r.kind << " code " << r.code);
    Reset();
    if (r.cls == 0) {
      Note(Frame(1, 1, 7));
      // A class-0 call still shown in state 1.
      Engine([] { std::memset(const_cast<uint8_t*>(mmi_CallRecordCurrent()) + 32, 0, 4); });
    } else {
      Note(Frame(1, 1, 7).Flags(1u << 8));
    }
    Clear();
    Note(Indication(r.kind, r.code));
    EXPECT_EQ(mmi_CallDisplayState(), r.state);
    EXPECT_EQ(tk::LogCount(MMI_LOG_CALL_INDICATION), r.fault ? 1u : 0u);
    const MmiCallIndication last = mmi_CallLastIndication();
    EXPECT_EQ(last.kind, r.kind);
    EXPECT_EQ(last.code, r.code);
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.back(), "ui_EventDeliver 0x1C0F");
  }
}

// Class 1, kinds 3 and 5 on head kind 1: the pending flag cleared, state 1.
TEST_F(CallDisplayTest, Class1Kind3OnHeadKind1) {
  for (const uint32_t kind : {3u, 5u}) {
    Reset();
    HeadKind1();
    Note(Frame(1, 1, 7).Flags(1u << 8));
    Note(Indication(kind, 0));
    EXPECT_EQ(mmi_CallDisplayState(), 1u) << kind;
  }
}

// A frame counts as shown only while it is the current record of a call on
// the display: not when idle, not when put behind the call shown.
TEST_F(CallDisplayTest, FrameShownOnlyForTheCurrentRecord) {
  Stage3Head();
  const Frame first = Frame(1, 3, 1);
  const Frame waiting = Frame(1, 4, 2);
  EXPECT_FALSE(mmi_FrameShown(first.m())) << "idle";
  Note(first);
  EXPECT_TRUE(mmi_FrameShown(first.m()));
  Note(waiting);
  EXPECT_FALSE(mmi_FrameShown(waiting.m())) << "waits in the other slot";
  EXPECT_TRUE(mmi_FrameShown(first.m()));
}

TEST_F(CallDisplayTest, Code34ClearsTheOtherSlotUnsaved35Promotes) {
  Stage3Head();
  Note(Frame(1, 3, 1));
  Note(Frame(1, 4, 2));
  Note(Indication(3, 0));  // stage 3: ignored, not saved
  Note(Indication(7, 7));
  Note(Indication(1, 34));
  EXPECT_EQ(mmi_CallLastIndication().kind, 7u);
  EXPECT_EQ(mmi_CallLastIndication().code, 7u);
  EXPECT_EQ(mmi_CallRecordOf(1)[604], 0xFF);  // free
  EXPECT_EQ(mmi_CallDisplayState(), 1u);

  Reset();
  Note(Frame(1, 1, 1));
  Note(Frame(1, 1, 2).Field32(616, 4));  // no stage 3: current
  Note(Frame(1, 1, 3));                  // other busy, activity 1: current
  Clear();
  Note(Indication(1, 35));
  EXPECT_EQ(calls_, (Calls{"ui_HomeCallViewShow",
                           "ui_EventDeliver 0x1C0F"}));
  EXPECT_EQ(mmi_CallDisplayState(), 4u);
  EXPECT_EQ(mmi_CallCurrentSlot(), 1);
  EXPECT_EQ(mmi_CallOtherSlot(), 0);
  EXPECT_EQ(CallIdOf(1), 2);
}

// Stage 3 with kind 1 code 5: a waiting activity becomes current (state 4),
// or the display goes idle.
TEST_F(CallDisplayTest, Stage3EndPromotesOrIdles) {
  for (const bool waiting : {true, false}) {
    SCOPED_TRACE(waiting);
    Reset();
    Stage3Head();
    Note(Frame(1, 3, 1));
    if (waiting) Note(Frame(1, 4, 2));
    Note(Indication(1, 5));
    EXPECT_EQ(mmi_CallDisplayState(), waiting ? 4u : 0u);
    EXPECT_EQ(mmi_CallCurrentSlot(), waiting ? 1 : 0);
    EXPECT_EQ(mmi_CallOtherSlot(), waiting ? 0 : 1);
    EXPECT_EQ(mmi_CallHandle(), waiting ? 1 : MMI_CALL_HANDLE_FREE);
  }
}

TEST_F(CallDisplayTest, CallEnded) {
  // For the current head and the call shown: both slots and the buffers cleared.
  CurrentHeadRecord().radioMode = 1;
  Note(Frame(1, 1, 5));
  Note(Frame(1, 4, 6));
  Note(Indication(7, 7));
  Note(Msg(0x1C20, 400).Byte(96, 3).Put32(12 + 380, 4));
  EXPECT_NE(mmi_LastCallUpdate(), nullptr);
  Clear();
  Note(Msg(0x1C14, 16).Word(0, 6));
  EXPECT_EQ(mmi_CallDisplayState(), 0u);
  EXPECT_EQ(mmi_CallRecordOf(0)[604], 0xFF);
  EXPECT_EQ(mmi_CallRecordOf(1)[604], 0xFF);
  EXPECT_EQ(mmi_CallLastIndication().kind, 0u);
  EXPECT_EQ(mmi_LastCallUpdate(), nullptr);
  EXPECT_EQ(calls_, (Calls{"ui_HomeCallViewClear", "ui_EventDeliver 0x1C14"}));

  // Another call id: the state goes idle, the records stay.
  Reset();
  Note(Frame(1, 1, 5));
  Note(Msg(0x1C14, 16).Word(0, 9));
  EXPECT_EQ(mmi_CallDisplayState(), 0u);
  EXPECT_EQ(CallIdOf(0), 5);

  // Another head: only the preview ends.
  Reset();
  Note(Frame(1, 1, 5));
  OtherHeadCurrent();
  Clear();
  Note(Msg(0x1C14, 16).Word(0, 5));
  EXPECT_EQ(mmi_CallDisplayState(), 1u);
  EXPECT_EQ(CallIdOf(0), 5);
  EXPECT_EQ(calls_, (Calls{"ui_EventDeliver 0x1C14"}));
}

TEST_F(CallDisplayTest, SameStateRunsNothing) {
  HeadKind1();
  Engine([] { mmi_CallDisplayStateSet(2); });
  Clear();
  Engine([] { mmi_CallDisplayStateSet(2); });
  EXPECT_TRUE(calls_.empty());
  tk::RunFor(20);
  EXPECT_TRUE(HeardOf(TASK_PERS, 0x1C71).empty());
}

// The entry steps of every state on head kind 1 and another kind; the call
// view, head re-application, hold and route steps in order.
TEST_F(CallDisplayTest, StateEntrySteps) {
  struct Row {
    uint32_t kind;
    uint32_t from;
    uint32_t to;
    Calls calls;
    int holds;  // the change of the backlight's light holds
    uint32_t routeModes = 0;  // the stored route mode applied
  };
  const std::vector<Row> rows = {
      // The idle kind-1 head re-applies its own state (node 8).
      {1, 1, 0,
       {"ui_HomeCallViewClear", "ui_StatusIconUpdate 1", "ui_StatusSlot5Show 0", "ui_HomeNoticeFlagSet 0",
        "ui_HomeTextsSet 0 0 0 0 0 0 0 0", "ui_StatusIconUpdate 1"},
       -1, 1},
      {0, 1, 0, {"ui_HomeCallViewClear"}, 0},
      {1, 0, 1, {}, 1},
      {1, 0, 2, {}, 1},
      {1, 0, 3, {"ui_HomeCallViewClear"}, 0},
      {1, 0, 4, {}, 1},
      {0, 0, 4, {"ui_HomeCallViewShow"}, 0},
      {1, 0, 5, {"ui_HomeCallViewClear"}, 0},
      {1, 0, 6, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " " << r.from << " -> " << r.to);
    Reset();
    SetHeadKind(0, r.kind);
    static uint32_t from;
    static uint32_t to;
    from = r.from;
    to = r.to;
    Engine([] { mmi_CallDisplayStateSet(from); });
    Clear();
    const int before = static_cast<int>(Holds());
    const uint32_t modes = mmi_RouteModeApplies();
    Engine([] { mmi_CallDisplayStateSet(to); });
    EXPECT_EQ(calls_, r.calls);
    EXPECT_EQ(static_cast<int>(Holds()) - before, r.holds);
    EXPECT_EQ(mmi_RouteModeApplies() - modes, r.routeModes);
  }
  // State 4 in an idle power state also takes the route mode from the
  // settings, which select route A.
  Reset();
  HeadKind1();
  mmi_PowerStateFromReport(0);
  Engine([] { mmi_RouteSelectB(0); });
  const uint32_t modes = mmi_RouteModeApplies();
  Engine([] { mmi_CallDisplayStateSet(4); });
  EXPECT_EQ(mmi_RouteModeApplies() - modes, 1u);
  EXPECT_EQ(mmi_RouteCurrent(), 0u);
}

// Request mask bit 8: state 5 with the preview call option sets it; any
// state but 5 clears it (0x1C71 with active 1, then 0).
TEST_F(CallDisplayTest, RequestMaskBit8) {
  // The live call option: bit 0 of the head's 0x1C18 word at payload 108.
  static const Msg personality = Msg(0x1C18, 184).Put32(12 + 108, 1);
  Engine([] { EXPECT_FALSE(mmi_PreviewCapture(personality.m())); });
  Engine([] { mmi_CallDisplayStateSet(5); });
  Engine([] { mmi_CallDisplayStateSet(3); });
  tk::RunFor(20);
  const std::vector<Heard> masks = HeardOf(TASK_PERS, 0x1C71);
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_EQ(masks[0].body[8], 1);
  EXPECT_EQ(masks[1].body[8], 0);
  mmi_PreviewTestReset();
}

// The call's backlight hold is released only when it was added: a call with
// flags bit 1 adds none and must not end another part's hold.
TEST_F(CallDisplayTest, BacklightHoldReleasedOnlyWhenAdded) {
  for (const bool noHold : {false, true}) {
    SCOPED_TRACE(noHold);
    Reset();
    HeadKind1();
    Engine([] { (void)mmi_BacklightHoldAdd(); });  // another part's hold
    Note(Frame(1, 1, 7).Flags(noHold ? 2u : 0u));
    EXPECT_EQ(mmi_CallHoldTaken(), !noHold);
    EXPECT_EQ(Holds(), noHold ? 1u : 2u);
    Note(Indication(1, 4));  // class 1 end: state 0
    EXPECT_EQ(mmi_CallDisplayState(), 0u);
    EXPECT_EQ(Holds(), 1u);
    EXPECT_FALSE(mmi_CallHoldTaken());
  }
}

TEST_F(CallDisplayTest, CallActions) {
  struct Row {
    const char* name;
    uint32_t state;  // set before
    void (*act)();
    Actions actions;
    uint32_t stateAfter;
    uint8_t current;
  };
  const std::vector<Row> rows = {
      {"action 0", 1, [] { mmi_CallAction0(); }, {{0, 5}}, 1, 0},
      {"close and next", 1, [] { mmi_CallCloseAndNext(); }, {{1, 5}}, 1, 1},
      {"close if active: idle", 0, [] { EXPECT_FALSE(mmi_CallCloseIfActive()); }, {}, 0, 0},
      {"close if active", 2, [] { EXPECT_TRUE(mmi_CallCloseIfActive()); }, {{1, 5}}, 2, 1},
      {"action 4", 1, [] { mmi_CallAction45(0); }, {{4, 5}}, 1, 0},
      {"action 5", 1, [] { mmi_CallAction45(7); }, {{5, 5}}, 1, 0},
      {"action 3 any", 1, [] { mmi_CallAction3Any(); }, {{3, 0}}, 1, 0},
      {"action 0 any", 1, [] { mmi_CallAction0Any(); }, {{0, 0}}, 1, 0},
      {"close from state 4", 4, [] { mmi_CallCloseFromState4(); }, {{1, 5}}, 0, 1},
      {"close from state 4 in 3", 3, [] { mmi_CallCloseFromState4(); }, {}, 3, 0},
      {"close from state 3", 3, [] { mmi_CallCloseFromState3(); }, {{1, 5}}, 0, 1},
      {"close and control, no stage 3", 1, [] { mmi_CallCloseAndControl(); }, {}, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Reset();
    // Call 5 shown in slot 0, call 6 waiting in slot 1.
    Note(Frame(1, 3, 5));
    Stage3Head();
    Note(Frame(1, 4, 6));
    CurrentHeadRecord().radioMode = 0;
    static uint32_t state;
    state = r.state;
    Engine([] { mmi_CallDisplayStateSet(state); });
    HeardList().clear();
    static void (*act)();
    act = r.act;
    Engine([] { act(); });
    EXPECT_EQ(SentActions(), r.actions);
    EXPECT_EQ(mmi_CallDisplayState(), r.stateAfter);
    EXPECT_EQ(mmi_CallCurrentSlot(), r.current);
    EXPECT_EQ(mmi_CallOtherSlot(), 1 - r.current);
  }
  // In stage 3 the close comes first, then the service control (27, 1, 0).
  Reset();
  Stage3Head();
  Note(Frame(1, 3, 5));
  HeardList().clear();
  Engine([] { mmi_CallCloseAndControl(); });
  EXPECT_EQ(SentActions(), (Actions{{1, 5}}));
  const std::vector<Heard> control = HeardOf(TASK_PERS, 0x1C5B);
  ASSERT_EQ(control.size(), 1u);
  EXPECT_EQ(sys_GetBe32(control[0].body.data() + 4), 27u);
  EXPECT_EQ(sys_GetBe32(control[0].body.data() + 8), 1u);
}

TEST_F(CallDisplayTest, PartyText) {
  struct Row {
    const char* name;
    Frame frame;
    const char* text;
    uint8_t aliasLength;
  };
  Frame named(1, 1, 1);
  named.Field8(244, 4).Field8(245, 'A').Field8(246, 'n').Field8(247, 'n').Field8(248, 'a').Field32(292, 55);
  Frame alias(1, 1, 1);
  alias.Field8(296, 2).Field8(297, '4').Field8(298, '2').Field32(292, 55);
  Frame none(1, 1, 1);
  Frame id(1, 1, 1);
  id.Field32(292, 1234);
  Frame negative(1, 1, 1);
  negative.Field32(292, 0x80000000u);
  const std::vector<Row> rows = {
      {"name", named, "Anna", 0},
      {"alias", alias, "42", 2},
      {"id 0", none, "", 0},
      {"id 1234", id, "1234", 4},
      {"the widest id", negative, "-2147483648", 11},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Reset();
    Note(r.frame);
    static std::string text;
    Engine([] { text = mmi_CallPartyText(); });
    EXPECT_EQ(text, r.text);
    EXPECT_EQ(mmi_CallRecordCurrent()[296], r.aliasLength);
  }
  // A name from a peer without its end stops inside its room.
  Reset();
  Frame longName(1, 1, 1);
  longName.Field8(244, 1);
  for (uint32_t i = 245; i < 292; i++) longName.Field8(i, 'x');
  Note(longName);
  EXPECT_EQ(std::strlen(mmi_CallPartyName()), 44u);
}

// 0x1C20 updates only the records whose activity word is its message type,
// and only when one of its party fields is set.
TEST_F(CallDisplayTest, PartyUpdateMatchesTheActivity) {
  Note(Frame(1, 1, 1));
  Note(Frame(1, 4, 2));  // no stage 3, the other slot free: current
  ASSERT_EQ(mmi_CallRecordOf(0)[616 + 3], 1);
  ASSERT_EQ(mmi_CallRecordOf(1)[616 + 3], 4);
  Msg update(0x1C20, 400);
  update.Put32(12 + 380, 4);
  Note(update);  // no party field set: nothing
  EXPECT_EQ(mmi_CallRecordOf(1)[244], 0);
  update.Byte(96, 3).Byte(97, 'B').Byte(98, 'o').Byte(99, 'b').Put32(12 + 144, 77);
  Note(update);
  EXPECT_EQ(mmi_CallRecordOf(1)[244], 3);
  EXPECT_EQ(sys_GetBe32(mmi_CallRecordOf(1) + 292), 77u);
  EXPECT_EQ(mmi_CallRecordOf(0)[244], 0);
  EXPECT_EQ(sys_GetBe32(mmi_CallRecordOf(0) + 292), 0u);
}

// Notifications from other nodes shorter than their fields are logged and
// dropped.
TEST_F(CallDisplayTest, ShortNotificationsAreDropped) {
  Msg frame(0x1C13, 631);
  frame.Put32(12 + 32, 1);
  Note(frame);
  EXPECT_EQ(mmi_CallDisplayState(), 0u);
  EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 1u);
  Note(Frame(1, 1, 1));
  Clear();
  Msg update(0x1C20, 396);
  update.Byte(96, 3).Put32(12 + 380, 1);
  Engine([] {
    static Msg s(0x1C20, 395);
    s.Byte(96, 3);
    mmi_CallRecordUpdate(s.m());
  });
  EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 1u);
  EXPECT_EQ(mmi_CallRecordCurrent()[244], 0);
  Note(update);
  EXPECT_EQ(mmi_CallRecordCurrent()[244], 3);
  Clear();
  for (const Msg& m : {Msg(0x1C0F, 27), Msg(0x1C14, 15)}) {
    static const Msg* note;
    note = &m;
    Engine([] {
      if (note->m()->id == 0x1C0F) mmi_OnCallIndication(note->m());
      if (note->m()->id == 0x1C14) mmi_OnCallEnded(note->m());
    });
  }
  EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 2u);
  EXPECT_EQ(mmi_CallDisplayState(), 1u);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(CallDisplayTest, Accessors) {
  Note(Frame(1, 3, 9).Flags(1u | (1u << 7)).Type(4).Display(0x0029).Field32(20, 6).Field32(24, 7).Field32(108, 99));
  EXPECT_TRUE(mmi_CallActive());
  EXPECT_TRUE(mmi_CallStateIs1());
  EXPECT_TRUE(mmi_CallStateIs1or2());
  EXPECT_TRUE(mmi_CallClassIs1());
  EXPECT_TRUE(mmi_CallSubState56());
  EXPECT_TRUE(mmi_CallState1Not5());
  EXPECT_TRUE(mmi_CallAnnounced());
  EXPECT_EQ(mmi_CallType(), 4u);
  EXPECT_EQ(mmi_CallViewKind(), 7u);
  EXPECT_EQ(mmi_CallFieldB(), 99u);
  EXPECT_TRUE(mmi_CallExclusive());
  EXPECT_TRUE(mmi_CallViewFlag());
  EXPECT_TRUE(mmi_CallDisplayBit5Active());
  EXPECT_FALSE(mmi_CallDisplayBit0Clear());
  EXPECT_TRUE(mmi_CallDisplayMode4());
  EXPECT_FALSE(mmi_CallDisplayMode7());
  EXPECT_FALSE(mmi_CallIsStage3());
  CurrentHeadRecord().radioMode = 2;
  EXPECT_TRUE(mmi_CallIsStage3());
  static std::vector<std::string> raised;
  raised.clear();
  mmi_EventRecordTap([](const MmiEventRecord& r) {
    if (r.kind == 1) raised.push_back(std::to_string(r.on) + " " + std::to_string(r.value) + " " + std::to_string(r.arg));
  });
  Engine([] { mmi_CallIndicateExclusive(); });
  ASSERT_FALSE(raised.empty());
  EXPECT_EQ(raised.back(), "1 165 1");
  // Type 2 is not announced; idle never is.
  Reset();
  Note(Frame(1, 1, 9).Type(2));
  EXPECT_FALSE(mmi_CallAnnounced());
  Engine([] { mmi_CallIndicateExclusive(); });
  EXPECT_EQ(raised.back(), "1 165 1");  // not exclusive, option off
  mmi_EventRecordTap(nullptr);
  Note(Indication(3, 36));
  EXPECT_TRUE(mmi_LastIndicationIs3_36());
}
