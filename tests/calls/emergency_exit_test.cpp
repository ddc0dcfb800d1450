// The emergency exit sequence on its own (the procedure's machine not
// started, so its event 5 goes nowhere) in a booted radio: the walk with the
// bytes it sends, the early request-slot event, the exit action table, the
// close and the status word, the end timer, and a cancel before the timer.
#include <gtest/gtest.h>

#include "calls/activity_stack.h"
#include "calls/slots/alert_service.h"
#include "core/heap.h"
#include "tests/calls/emergency_fixture.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/calls/call_features_hold.h"
#include "tests/doubles/calls/call_features_tap.h"

namespace {

void ExitBlockStarted(void*, uint32_t) {}
void ExitBlockFinished(uint32_t, uint32_t, void*, uint32_t) {}
uint32_t ExitBlockMayClose(uint32_t reason, void*) { return reason == EMERGENCY_CLOSE_REASON_EXIT ? 1 : 0; }
uint32_t ExitBlockYield(uint32_t, uint32_t, void*) { return 1; }
void ExitBlockRejected(uint32_t, uint32_t, void*) {}
constexpr CallActivityOps kExitBlockOps = {ExitBlockStarted, ExitBlockFinished, ExitBlockMayClose, ExitBlockYield,
                                           ExitBlockRejected, nullptr,          nullptr,           nullptr};

class EmergencyExitTest : public EmergencyTest {
 protected:
  void SetUp() override {
    EmergencyTest::SetUp();
    OnPers([] {
      ResetCallEmergency();
      call_EmergencyExitStart();
    });
    Out().clear();
    L().clear();
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnPers([] { call_EmergencyExitStart(); });  // the end timer ended
    EmergencyTest::TearDown();
  }
  // The record as the procedure leaves it for the exit: notify, requester
  // (7, 3), channel 0.
  static void ExitRecord(uint32_t exitAction, uint32_t endCode, bool acked) {
    OnPers([=] {
      EmergencyRecord& r = *call_EmergencyRecordGet();
      r.flags = static_cast<uint16_t>(EMERGENCY_FLAG_NOTIFY | (acked ? EMERGENCY_FLAG_ACKED : 0));
      r.requesterNode = 7;
      r.requesterPort = 3;
      r.reportChannel = 0;
      r.exitAction = exitAction;
      r.endCode = endCode;
    }, 0);
  }
  static void Event(uint32_t event, uint64_t ms = 5) {
    OnPers([event] { call_EmergencyExitEvent(event); }, ms);
  }
  static int32_t ExitState() { return call_EmergencyExitTestView().state; }
  static Bytes Status(uint32_t word) {
    return {7, 3, N(), P(), 0, 0, 0, 2, 0, 16, 0, 0, 0, 0, 0, static_cast<uint8_t>(word), 0, 0, 0, 0};
  }
};

// The walk: 0x182E (15, 0) then (11, 0) and mode 11 cleared; the call event
// goes on; no slot active, so straight through the action (0) and the close
// to the end report; a second later the cancel intent, the CP's emergency
// off and the input's end; the intent's event 5 ends with indication
// {1, 5, 0} back in state 0.
TEST_F(EmergencyExitTest, WalkWithTheEndTimer) {
  ExitRecord(0, 4, true);
  // A waiting emergency-kind message request: the call request finishes later.
  static uint8_t slot;
  static const RequestGateOps kHolds = {[]() -> uint32_t { return PERS_GATE_HOLD; }, nullptr, nullptr, nullptr};
  static const RequestSlotOps kOtherOwner = {};
  OnPers([] {
    pers_RequestGateInit(&kHolds);
    // Slot 0 taken and freed again after: the request's slot is not the
    // idle cycle step's id 0.
    const uint8_t first = pers_AllocRequestSlot(1, &kOtherOwner);
    ASSERT_TRUE(call_MsgRequestPost(CALL_MSG_EMERGENCY_TYPE, 0, &slot, 0));
    pers_ReleaseRequestSlot(first);
  });
  L().clear();
  OnPers([] { alert_SessionCondition(0); });
  Event(0);
  EXPECT_EQ(ExitState(), 1);
  EXPECT_EQ(OutIds(), (std::vector<std::string>{"C182E", "C182E"}));
  EXPECT_EQ(Out()[0].body, (Bytes{0, 0, 0, 15, 0, 0, 0, 0}));
  EXPECT_EQ(Out()[1].body, (Bytes{0, 0, 0, 11, 0, 0, 0, 0}));
  EXPECT_EQ(L(), (Strings{"call_MsgEmergencyAdvance"}));
  L().clear();
  Event(EMERGENCY_EXIT_EV_CALL_DONE);
  EXPECT_EQ(ExitState(), 2) << "the advanced request's slot is still active";
  // Its done frees the slot: the last one, so the sequence goes on.
  OnPers([] {
    alignas(8) uint8_t m[16] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x0C09, 0};
    m[8] = slot;
    pers_OnEvent0C09(reinterpret_cast<TaskMessage*>(m));
  });
  EXPECT_EQ(ExitState(), 5);
  EXPECT_FALSE(alert_FlagD());
  EXPECT_EQ(Last(0x1C89), Status(4));
  EXPECT_EQ(Rec().endCode, 4u);
  EXPECT_EQ(L(), (Strings{"flag 0"})) << "the last slot released; emergency mode stopped";
  L().clear();
  tk::RunFor(EMERGENCY_EXIT_END_MS - 20);
  EXPECT_EQ(ExitState(), 5);
  Bodies().clear();
  tk::RunFor(40);
  EXPECT_EQ(OutIds(), (std::vector<std::string>{"C182E", "C182E", "P1C89", "P1C88", "C1802"}));
  EXPECT_EQ(Last(0x1C88), (Bytes{N(), 0, N(), 0, 0, 0, 0, 2}));
  EXPECT_EQ(Last(0x1802), (Bytes{0, 0, 0, 0}));
  EXPECT_TRUE(L().empty());
  EXPECT_FALSE(pers_EmergencyInputActive()) << "the emergency input ended";
  EXPECT_EQ(ExitState(), 0);
  ASSERT_EQ(CallsTest::Sent(CALL_MSG_INDICATION).size(), 1u);
  const Bytes ind = CallsTest::Sent(CALL_MSG_INDICATION).back();
  EXPECT_EQ(Bytes(ind.begin() + 4, ind.begin() + 16), (Bytes{0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0}));
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_EXIT_INVALID), 0u);
}

// Event 2 (the last request slot released) arriving early, in state 0 or
// while the sequence waits in 3 or 5, is ignored without a log.
TEST_F(EmergencyExitTest, EarlySlotEventIgnored) {
  Event(EMERGENCY_EXIT_EV_SLOTS_FREE);
  EXPECT_EQ(ExitState(), 0);
  ExitRecord(3, 4, true);
  call_FeaturesTestHoldCompletions(true);
  Event(0);
  ASSERT_EQ(ExitState(), 3);
  Event(EMERGENCY_EXIT_EV_SLOTS_FREE);
  EXPECT_EQ(ExitState(), 3);
  OnPers([] { call_FeaturesTestComplete(0); });
  ASSERT_EQ(ExitState(), 5);
  Event(EMERGENCY_EXIT_EV_SLOTS_FREE);
  EXPECT_EQ(ExitState(), 5);
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_EXIT_INVALID), 0u);
  Event(EMERGENCY_EXIT_EV_CLOSED);
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_EXIT_INVALID), 1u) << "an x cell logs";
}

// A request slot still active holds state 2 until its release.
TEST_F(EmergencyExitTest, ActiveSlotHoldsStateTwo) {
  static const RequestSlotOps kExitSlotOps = {};
  ExitRecord(0, 4, true);
  OnPers([] {
    pers_RequestGateInit(nullptr);
    (void)pers_AllocRequestSlot(1, &kExitSlotOps);
  });
  Event(0);
  EXPECT_EQ(ExitState(), 2);
  OnPers([] { pers_ReleaseRequestSlot(0); });
  EXPECT_EQ(ExitState(), 5);
}

// The exit action table with flags A and B: the trunked request's flags, or
// event 3 at once when both are 0.
TEST_F(EmergencyExitTest, ExitActions) {
  struct Case {
    uint32_t action;
    bool a;
    bool b;
    const char* request;  // null: none, event 3 at once
  };
  const Case cases[] = {
      {0, true, true, nullptr},   {1, false, false, "1 0"}, {2, false, true, nullptr}, {2, true, false, "0 1"},
      {3, false, false, "0 1"},   {4, false, false, nullptr}, {4, true, false, "0 1"}, {4, false, true, "1 0"},
      {4, true, true, "1 1"},     {7, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("action " + std::to_string(c.action) + (c.a ? " A" : "") + (c.b ? " B" : ""));
    OnPers([] { call_EmergencyExitStart(); });
    ExitRecord(c.action, 4, true);
    static Strings calls;
    calls.clear();
    call_FeaturesTestReset();
    call_FeaturesTestHoldCompletions(true);
    call_FeaturesTestTap([](const char* call, uint32_t a, uint32_t b, uint32_t, uint32_t) {
      calls.push_back(std::string(call) + " " + std::to_string(a) + " " + std::to_string(b));
    });
    OnPers([&c] {
      if (c.a) call_EmergencyExitFlagA();
      if (c.b) call_EmergencyExitFlagB();
      call_EmergencyExitEvent(0);
    });
    if (c.request == nullptr) {
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(ExitState(), 5);
    } else {
      EXPECT_EQ(calls, (Strings{std::string("call_FeatureTrunkedRequest ") + c.request}));
      EXPECT_EQ(ExitState(), 3);
      // The CP task took it: the trunked request with the active group, or
      // its other variant when only the first flag is set.
      const CallFeaturesView v = call_FeaturesTestView();
      EXPECT_EQ(v.kept, c.request[2] == '1' ? uint32_t{CALL_FEATURE_KEPT_TRUNKED} : uint32_t{CALL_FEATURE_KEPT_OTHER});
      EXPECT_EQ(v.trunkedFirst, c.request[0] == '1' ? 1 : 0);
      OnPers([] { call_FeaturesTestComplete(0); });
      EXPECT_EQ(ExitState(), 5);
    }
    call_FeaturesTestReset();
  }
}

// The close (reason 19) and the end report's word: endCode, except 4
// without 0x0080, which reports 2; endCode is 4 afterwards. reportChannel
// becomes 0xFFFF only when the activity closed.
TEST_F(EmergencyExitTest, CloseAndStatusWord) {
  struct Case {
    uint32_t endCode;
    bool acked;
    bool activity;
    uint32_t word;
  };
  const Case cases[] = {{4, true, true, 4}, {4, false, false, 2}, {0, false, false, 0},
                        {1, false, true, 1}, {3, false, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("endCode " + std::to_string(c.endCode) + (c.acked ? " acked" : ""));
    OnPers([] {
      call_EmergencyExitStart();
      call_ActivityStackTestReset();
    });
    if (c.activity) OnPers([] { (void)call_PushActivity(0xFFFF, 8, 0, 0, sys_Calloc(1, 16), &kExitBlockOps); });
    ExitRecord(0, c.endCode, c.acked);
    Out().clear();
    Event(0);
    EXPECT_EQ(ExitState(), 5);
    EXPECT_EQ(Last(0x1C89), Status(c.word));
    EXPECT_EQ(Rec().endCode, 4u);
    EXPECT_EQ(Rec().reportChannel, c.activity ? 0xFFFF : 0);
  }
}

// Regression: a cancel intent while the sequence waited in state 5 ended it
// at once, and state 0 deleted the end timer before its expiry had sent the
// CP's emergency off and told the emergency input: both stayed set. They
// are sent at state 6 now, once; an expiry posted just before the cancel is
// dropped, so neither they nor a second cancel intent follow.
TEST_F(EmergencyExitTest, CancelInStateFiveStillTurnsEmergencyOff) {
  for (bool expiryQueued : {false, true}) {
    SCOPED_TRACE(expiryQueued ? "an expiry already queued" : "the timer still running");
    pers_EmergencyInputTestSet(1, 0);
    OnPers([] { call_EmergencyExitStart(); });
    ExitRecord(0, 4, true);
    Event(0, 300);
    ASSERT_EQ(ExitState(), 5);
    const uint32_t stale = call_EmergencyExitTestView().staleExpiries;
    Out().clear();
    L().clear();
    if (expiryQueued) {
      OnPers([] {
        call_EmergencyExitTestExpireNow();  // queued behind this call
        call_OnMsg1C88();
      });
    } else {
      Intent(2, 7, 3);
    }
    EXPECT_EQ(ExitState(), 0);
    EXPECT_EQ(OutIds(), (std::vector<std::string>{"C1802"}));
    EXPECT_EQ(Last(0x1802), (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(L().empty());
    EXPECT_FALSE(pers_EmergencyInputActive()) << "the emergency input ended";
    tk::RunFor(2 * EMERGENCY_EXIT_END_MS);
    EXPECT_EQ(OutIds(), (std::vector<std::string>{"C1802"}));
    EXPECT_EQ(call_EmergencyExitTestView().staleExpiries, stale + (expiryQueued ? 1 : 0));
  }
}

}  // namespace
