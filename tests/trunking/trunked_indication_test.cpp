// The trunked indication on a booted radio: the DSP model's command log for
// the tones, the indicator patterns kept by their stand-ins, the activity
// arbiter's service 1 with a handler of the test that answers the grant,
// the session command through the request gate (answers scripted with the
// CP task's messages) and the trunking core's preparation through the
// module's test environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/slots/request_posting.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/dsp_command.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/pers/request_gate_tap.h"
#include "trunking/trunked_indication.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace {

std::vector<std::string>& TiLog() {
  static std::vector<std::string> v;
  return v;
}
ServiceRequest& TiGrant() {
  static ServiceRequest r;
  return r;
}
void (*&TiPrepared())() {
  static void (*done)() = nullptr;
  return done;
}
TrkIndicationTestEnv& TiEnv() {
  static TrkIndicationTestEnv env;
  return env;
}

class TrunkedIndicationTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    TiLog().clear();
    TiGrant() = {};
    TiPrepared() = nullptr;
    TiEnv() = {true, TRK_INDICATION_CHANNEL_MODE, [](bool registered, void (*done)()) {
                 TiLog().push_back(registered ? "prepare registered channel" : "prepare forced mode");
                 TiPrepared() = done;
               }};
    OnPers([this] {
      trk_IndicationTestReset();
      trk_IndicationTestSetEnv(&TiEnv());
      pers_RequestGateInit(&call_RequestGatePolicy);
      pers_RequestGateSendTap([](const TaskMessage* m) {
        if (m->id == CP_MSG_SESSION_COMMAND) TiLog().push_back("session command");
      });
      call_ArbiterTestTap([](const std::string& call, ArbiterClient*) { TiLog().push_back(call); }, false);
      handler_ = call_ArbiterAddHandler(
          [](const ServiceRequest* r, uint32_t, uint32_t on) {
            if (on != 0) TiGrant() = *r;
          },
          0, 1u << TRK_INDICATION_SERVICE);
      call_ArbiterEnableHandler(handler_, 1);
    });
    board_DspClearLogs();
  }
  void TearDown() override {
    OnPers([this] {
      call_ArbiterDisableHandler(handler_);
      call_ArbiterTestTap(nullptr, false);
      pers_RequestGateSendTap(nullptr);
      trk_IndicationTestSetEnv(nullptr);
    });
    CallsTest::TearDown();
  }

  static void Env(bool inService, uint32_t mode) {
    TiEnv().inTrunkedService = inService;
    TiEnv().channelMode = mode;
  }
  void Request(uint32_t kind) { OnPers([kind] { trk_RequestIndication(kind); }); }
  // The test's handler answers the arbiter's service 1 with value.
  void Grant(uint32_t value) {
    ASSERT_NE(TiGrant().callback, nullptr);
    const ServiceRequest r = TiGrant();
    OnPers([r, value] {
      const ServiceResult res = {value, r.slot};
      r.callback(&res);
    });
  }
  void Prepared() {
    ASSERT_NE(TiPrepared(), nullptr);
    auto done = TiPrepared();
    OnCp([done] { done(); });
  }
  // The session's slot ends as the CP task reports it (0x0C09: done A).
  void SessionDoneA() {
    const uint8_t slot = static_cast<uint8_t>(View().sessionSlot);
    OnPers([slot] {
      alignas(8) uint8_t m[12] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x0C09, MSG_KIND_PLAIN};
      m[8] = slot;
      pers_OnEvent0C09(reinterpret_cast<TaskMessage*>(m));
    });
  }
  static TrkIndicationView View() {
    TrkIndicationView v{};
    RunOnTask(TASK_PERS, [&v] { v = trk_IndicationTestView(); });
    return v;
  }
  // The tone codes of the DSP's command 141, in order.
  static std::vector<uint32_t> Tones() {
    std::vector<uint32_t> out;
    for (const DspLoggedCommand& c : board_DspCommands()) {
      if (c.opcode != 141 || c.items.empty()) continue;
      uint32_t v = 0;
      for (uint8_t b : c.items[0].data) v = v << 8 | b;
      out.push_back(v);
    }
    return out;
  }
  // The local indicator patterns the DSP was sent (command 105): "4 on",
  // "5 on" or "off" (0xFFFF), in order.
  static std::vector<std::string> Patterns() {
    std::vector<std::string> out;
    for (const DspLoggedCommand& c : board_DspCommands()) {
      if (c.opcode != 105 || c.items.empty()) continue;
      uint32_t v = 0;
      for (uint8_t b : c.items[0].data) v = v << 8 | b;
      out.push_back(v == 0xFFFF ? "off" : std::to_string(v) + " on");
    }
    return out;
  }

  uint32_t handler_ = 0;
};

TEST(TrunkedIndicationGrant, OnlyTheArbitersNoHandlerAnswerGrants) {
  EXPECT_EQ(trk_IndicationGrantOf(ARBITER_SERVICE_REFUSED), TrkIndicationGrant::Granted);
  for (uint32_t v : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(trk_IndicationGrantOf(v), TrkIndicationGrant::NotGranted) << v;
}

// What plays, by trunked service x channel mode x kind, and what the stop
// sends.
TEST_F(TrunkedIndicationTest, TonesAndPatternsByServiceModeAndKind) {
  struct Case {
    bool inService;
    uint32_t mode;
    uint32_t kind;
    std::vector<uint32_t> tones;
    std::vector<std::string> patterns;
  };
  const Case cases[] = {
      {true, 2, 0, {57, 56}, {}},          {true, 2, 3, {58, 56}, {}},
      {false, 2, 1, {65, 56}, {}},         {false, 2, 3, {66, 56}, {}},
      {true, 1, 2, {}, {"4 on", "off"}},   {false, 0, 0, {}, {"4 on", "off"}},
      {false, 0, 1, {}, {"4 on", "off"}},  {false, 0, 2, {}, {"4 on", "off"}},
      {false, 0, 3, {}, {"5 on", "off"}},  {false, 0, 4, {}, {"5 on", "off"}},
      {false, 0, 5, {}, {"5 on", "off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("service " + std::to_string(c.inService) + " mode " + std::to_string(c.mode) + " kind " +
                 std::to_string(c.kind));
    board_DspClearLogs();
    Env(c.inService, c.mode);
    Request(c.kind);
    if (c.inService) {
      EXPECT_EQ(TiGrant().slot, TRK_INDICATION_SERVICE);
      Grant(ARBITER_SERVICE_REFUSED);
    } else {
      Prepared();
    }
    EXPECT_TRUE(View().sessionActive);
    Request(c.kind == 0 ? 1 : 0);  // ignored while the session is open
    EXPECT_EQ(View().kind, c.kind);
    Request(TRK_INDICATION_NONE);
    SessionDoneA();  // the CP task ends the returned slot
    EXPECT_EQ(Tones(), c.tones);
    EXPECT_EQ(Patterns(), c.patterns);
    EXPECT_FALSE(View().sessionActive);
    EXPECT_EQ(View().kind, TRK_INDICATION_NONE);
  }
  EXPECT_EQ(std::count(TiLog().begin(), TiLog().end(), "session command"), static_cast<std::ptrdiff_t>(std::size(cases)));
  EXPECT_EQ(std::count(TiLog().begin(), TiLog().end(), "call_ArbiterWithdrawService 1"), static_cast<std::ptrdiff_t>(std::size(cases)));
}

// Preparation by kind outside trunked service; kinds above 6 are ignored.
TEST_F(TrunkedIndicationTest, PreparationByKind) {
  Env(false, 0);
  for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 5u, 7u}) {
    Request(kind);
    Request(TRK_INDICATION_NONE);
  }
  const std::vector<std::string> want = {"prepare forced mode", "prepare forced mode", "prepare registered channel",
                                         "prepare forced mode", "prepare forced mode", "prepare registered channel"};
  std::vector<std::string> prepared;
  for (const std::string& s : TiLog())
    if (s.rfind("prepare", 0) == 0) prepared.push_back(s);
  EXPECT_EQ(prepared, want);
}

// Only the arbiter's 2 starts the indication; 4 and 1 leave it requested
// and unstarted, with no session.
TEST_F(TrunkedIndicationTest, GrantAnswers) {
  for (uint32_t value : {4u, 1u}) {
    Request(3);
    Grant(value);
    EXPECT_EQ(View().kind, 3u) << value;
    EXPECT_FALSE(View().sessionActive) << value;
    EXPECT_TRUE(Tones().empty()) << value;
  }
  Grant(2);
  EXPECT_TRUE(View().sessionActive);
  EXPECT_EQ(Tones(), (std::vector<uint32_t>{58}));
}

// trk_StopIndicationThen: nothing requested runs fn at once; an open
// session runs it when the session ends; a requested indication that never
// started (no session) runs it at once too, and a second call first runs
// the one stored.
TEST_F(TrunkedIndicationTest, StopThenRunsItsFunctionOnce) {
  static int runs;
  runs = 0;
  const TrkIndicationDoneFn fn = [] { ++runs; };

  OnPers([fn] { trk_StopIndicationThen(fn); });
  EXPECT_EQ(runs, 1) << "nothing requested";

  Request(0);
  Grant(2);
  ASSERT_TRUE(View().sessionActive);
  OnPers([fn] { trk_StopIndicationThen(fn); });
  EXPECT_EQ(runs, 1) << "waits for the session's end";
  EXPECT_TRUE(View().pendingDone);
  SessionDoneA();
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(View().pendingDone);

  Request(0);
  Grant(4);  // requested, never started
  OnPers([fn] { trk_StopIndicationThen(fn); });
  EXPECT_EQ(runs, 3) << "no session to wait for";

  Request(1);
  Grant(2);
  OnPers([fn] { trk_StopIndicationThen(fn); });
  OnPers([fn] { trk_StopIndicationThen(fn); });
  EXPECT_EQ(runs, 5) << "the stored one first, then the second at once";
}

// A stop before the CP preparation's done (or a late grant): the start
// plays nothing and opens no session, so a later request is taken.
TEST_F(TrunkedIndicationTest, StopBeforeThePreparationLeavesLaterRequestsFree) {
  Env(false, 0);
  Request(4);
  Request(TRK_INDICATION_NONE);
  Prepared();
  EXPECT_FALSE(View().sessionActive);
  EXPECT_EQ(Patterns(), (std::vector<std::string>{"off"})) << "the stop's; nothing switched on";
  Env(true, 2);
  Request(3);
  Request(TRK_INDICATION_NONE);
  Grant(2);
  EXPECT_FALSE(View().sessionActive);
  Request(2);
  EXPECT_EQ(View().kind, 2u);
  Grant(2);
  EXPECT_TRUE(View().sessionActive);
  EXPECT_EQ(Tones(), (std::vector<uint32_t>{56, 57}));
}

// In trunked service the indication is allowed only during a site-event
// episode; outside it always.
TEST_F(TrunkedIndicationTest, AllowedOutsideTrunkedService) {
  Env(false, 0);
  bool allowed = false;
  RunOnTask(TASK_PERS, [&allowed] { allowed = trk_IsIndicationAllowed(); });
  EXPECT_TRUE(allowed);
}

}  // namespace
