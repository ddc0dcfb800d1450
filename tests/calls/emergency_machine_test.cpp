// The emergency procedure machine through the PERS dispatch of a booted
// radio: the request table, intents and remote commands, the walks of
// EmergencyMachine with EmergencyTeardown and the bytes they send, and the
// cells that log or stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "drivers/radio_inhibit.h"
#include "tests/calls/emergency_fixture.h"
#include "tests/core/boot_resets.h"

namespace {

// How a procedure is running before the request of a case.
enum class Before { NotStarted, Idle, Kind0Channel, Kind1Channel, Kind1CallPhase };

class EmergencyMachineTest : public EmergencyTest {
 protected:
  void TearDown() override {
    call_EmergencySetRequestTap(nullptr);
    if (tk::LastFatal() == nullptr) OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
    EmergencyTest::TearDown();
  }
  static std::vector<std::string>& Requests() {
    static std::vector<std::string> v;
    return v;
  }
  static void TapRequests() {
    Requests().clear();
    call_EmergencySetRequestTap([](uint32_t kind, uint32_t node, uint32_t port, uint32_t notify) {
      Requests().push_back(std::to_string(kind) + " " + std::to_string(node) + " " + std::to_string(port) + " " +
                           std::to_string(notify));
    });
  }
  static uint32_t Count(uint16_t id) {
    uint32_t n = 0;
    for (const Sent& s : Out()) n += s.id == id ? 1 : 0;
    return n;
  }
  static void Establish(Before b) {
    switch (b) {
      case Before::NotStarted:
        OnPers([] { ResetCallEmergency(); });
        break;
      case Before::Idle:
        break;
      case Before::Kind0Channel:
        Intent(0, 7, 3);  // waits for the CP in state 3
        break;
      case Before::Kind1Channel:
        Intent(1, 7, 3);
        break;
      case Before::Kind1CallPhase:
        // The call phase waits only while an emergency-kind message request
        // waits to be sent on (with none it ends at once).
        OnPers([] {
          uint8_t slot = CALL_MSG_NO_SLOT;
          (void)call_MsgRequestPost(CALL_MSG_EMERGENCY_TYPE, 0, &slot, 0);
        });
        Intent(1, 7, 3);
        OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
        break;
    }
  }
};

// Each request against each running state: its result, whether it starts
// (0x1413 posted), the stored requester, endCode, flags 0x2000 and 0x0800.
TEST_F(EmergencyMachineTest, RequestsAsOneTable) {
  struct Case {
    const char* name;
    Before before;
    bool inhibited;
    uint32_t kind;
    uint32_t notify;
    bool result;
    bool posted;           // 0x1413
    int32_t stateAfter;    // the machine right after the request (-1 not started)
    uint32_t endCode;      // right after the request
    uint16_t flags;        // 0x2000 | 0x0800 right after the request
    bool stored;           // requester (9, 4)
  };
  const Case cases[] = {
      {"cancel while running", Before::Kind0Channel, false, 2, 1, true, false, 14, 0, 0x0800, true},
      {"cancel while idle", Before::Idle, false, 2, 1, false, false, 0, 4, 0, false},
      {"a second kind 0 aborts", Before::Kind0Channel, false, 0, 1, true, false, 14, 1, 0x0800, true},
      {"kind 0 starts, notified", Before::Idle, false, 0, 1, true, true, 0, 4, 0x0800, true},
      {"kind 0 starts, not notified", Before::Idle, false, 0, 0, true, true, 0, 4, 0, true},
      {"kind 0 while inhibited", Before::Idle, true, 0, 1, false, false, 0, 4, 0, false},
      {"kind 1 replaces a running kind 0", Before::Kind0Channel, false, 1, 1, true, true, 3, 4, 0x2800, true},
      {"kind 1 over kind 1 outside the call phase", Before::Kind1Channel, false, 1, 1, false, false, 3, 4, 0x0800,
       false},
      {"kind 1 before the start", Before::NotStarted, false, 1, 1, false, false, -1, 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Establish(c.before);
    if (c.inhibited) OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_STUNNED, 0); });
    Out().clear();
    bool result = false;
    int32_t state = 0;
    EmergencyRecord rec{};
    OnPers([&] {
      result = call_EmergencyRequest(c.kind, 9, 4, 16, c.notify);
      state = State();
      rec = Rec();
    }, 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(state, c.stateAfter);
    EXPECT_EQ(rec.endCode, c.endCode);
    EXPECT_EQ(rec.flags & 0x2800, c.flags);
    EXPECT_EQ(rec.requesterNode == 9 && rec.requesterPort == 4, c.stored);
    tk::RunFor(5);
    EXPECT_EQ(Count(EMERGENCY_MSG_START), c.posted ? 1u : 0u);
    OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
  }
}

// Intent actions 0-4 and another: the request each makes (kind, node, port,
// notify 1), with the tracked network's 0x11544 set and clear, idle and busy.
TEST_F(EmergencyMachineTest, IntentActions) {
  Plug({{{0x11544, 1}, 1}});  // network 1 answers emergencies itself; network 0 does not
  struct Case {
    uint32_t action;
    bool networkFlag;
    bool busy;
    std::optional<uint32_t> kind;
  };
  const Case cases[] = {
      {0, false, false, 0}, {0, true, true, 0},      {1, false, false, 1}, {1, true, false, 0},
      {2, false, false, 2}, {2, false, true, 2},     {3, false, false, 0}, {3, false, true, std::nullopt},
      {4, false, false, 1}, {4, true, false, 0},     {4, false, true, std::nullopt}, {9, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("action " + std::to_string(c.action) + (c.networkFlag ? " flag" : "") + (c.busy ? " busy" : ""));
    Restart();
    call_NetworkTrackingTestSet(true, c.networkFlag ? 1 : 0);
    if (c.busy) Intent(0, 2, 2);
    TapRequests();
    Intent(c.action, 5, 6, 0);
    call_EmergencySetRequestTap(nullptr);
    EXPECT_EQ(Requests(), c.kind ? std::vector<std::string>{std::to_string(*c.kind) + " 5 6 1"}
                                 : std::vector<std::string>{});
    tk::RunFor(20);
  }
}

// Remote commands while idle start by the network flag (12 with it, 0 and 1
// without; others logged); while running only a cancel (2 or 4) from the
// requester's node on port 4 is taken.
TEST_F(EmergencyMachineTest, RemoteCommands) {
  Plug({{{0x11544, 1}, 1}});
  struct Case {
    const char* name;
    std::optional<std::pair<uint8_t, uint8_t>> running;  // started by remote command 0 from (node, port)
    bool networkFlag;
    uint32_t command;
    uint8_t node;
    std::vector<std::string> requests;
    bool logged;
  };
  const Case cases[] = {
      {"12 with the flag", std::nullopt, true, 12, 9, {"0 9 0 0"}, false},
      {"12 without it", std::nullopt, false, 12, 9, {}, true},
      {"0 without the flag", std::nullopt, false, 0, 9, {"0 9 0 0"}, false},
      {"0 with it", std::nullopt, true, 0, 9, {}, true},
      {"1 without the flag", std::nullopt, false, 1, 9, {"1 9 0 0"}, false},
      {"1 with it", std::nullopt, true, 1, 9, {}, true},
      {"5 without the flag", std::nullopt, false, 5, 9, {}, true},
      {"cancel 2 from the requester on port 4", std::make_pair(9, 4), false, 2, 9, {"2 9 0 0"}, false},
      {"cancel 4 from the requester on port 4", std::make_pair(9, 4), false, 4, 9, {"2 9 0 0"}, false},
      {"cancel 2 from another node", std::make_pair(9, 4), false, 2, 8, {}, false},
      {"cancel 2 of a requester on port 3", std::make_pair(9, 3), false, 2, 9, {}, false},
      {"command 0 while running", std::make_pair(9, 4), false, 0, 9, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    call_NetworkTrackingTestSet(true, c.networkFlag ? 1 : 0);
    if (c.running) {
      const auto [node, port] = *c.running;
      OnPers([n = node, p = port] { call_OnMsg2822(0, n, p); }, 20);
      ASSERT_EQ(State(), 3);
    }
    tk::ClearLogs();
    TapRequests();
    OnPers([&c] { call_OnMsg2822(c.command, c.node, 0); }, 0);
    call_EmergencySetRequestTap(nullptr);
    EXPECT_EQ(Requests(), c.requests);
    EXPECT_EQ(tk::Logged(EMERGENCY_LOG_COMMAND), c.logged);
    tk::RunFor(20);
  }
}

// Kind 0 from an intent: 0 -> 2 -> 3 -> 1 -> 5 -> 16 -> 9 -> 7 -> 14 -> 15
// -> 0 with the placeholder steps, and every byte it sends.
TEST_F(EmergencyMachineTest, KindZeroWalksToTheEnd) {
  Intent(0, 7, 3);
  EXPECT_EQ(State(), 3);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100 + EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{2, 3, 1, 5, 16, 9, 7, 14, 15, 0}));
  // The exit: modes 15 and 11 off, the end (status 2), and a second later
  // its own cancel intent and the CP's emergency off.
  EXPECT_EQ(OutIds(), (std::vector<std::string>{"P1413", "P1415", "P1C87", "P1C89", "P141A", "C1802", "P1414",
                                                 "P1415", "C182E", "C182E", "P1C89", "P1C88", "C1802"}));
  const uint8_t n = N();
  const uint8_t p = P();
  EXPECT_EQ(Last(0x1C87), (Bytes{7, 3, n, p, 0, 0, 0, 0}));
  std::vector<Bytes> statuses;
  std::vector<Bytes> flags;
  for (const Sent& s : Out()) {
    if (s.id == 0x1C89) statuses.push_back(s.body);
    if (s.id == 0x1802) flags.push_back(s.body);
  }
  // Channel check: code 0, value 0x13514 (0), word 4, extra 0x13503 (0);
  // the end: code 2, word 4 (the class-7 alarm ended acknowledged).
  EXPECT_EQ(statuses, (std::vector<Bytes>{{7, 3, n, p, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0},
                                          {7, 3, n, p, 0, 0, 0, 2, 0, 16, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}}));
  EXPECT_EQ(Last(0x141A), (Bytes{0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 3}));
  EXPECT_EQ(flags, (std::vector<Bytes>{{1, 1, 0, 0}, {0, 0, 0, 0}}));
  EXPECT_EQ(Last(0x1C88), (Bytes{n, 0, n, 0, 0, 0, 0, 2}));
  EXPECT_EQ(Last(0x1414), Bytes{});
  EXPECT_EQ(Last(0x1415), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Rec().kind, EMERGENCY_KIND_CANCEL);
  EXPECT_EQ(Rec().requesterNode, 0u);
  EXPECT_EQ(call_EmergencyTeardownState(), 0);
  // The session machine starts and grants the procedure's session (its
  // first activation runs the selection's start step).
  EXPECT_EQ(L(), (Strings{"flag 1", "trk_NoteEmergencyStart", "call_ResetCallFeatures", "call_ReselectChannel 0 0",
                          "call_ArbiterReevaluate", "call_MsgEmergencyAdvance", "flag 0"}));
  EXPECT_FALSE(trk_IsServiceWaitRunning()) << "the trunking wait answered outside trunked scope";
  EXPECT_FALSE(pers_EmergencyInputActive()) << "the emergency input ended";
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_INVALID), 0u);
}

// Kind 1 walks to the call phase (state 12); its start reports 1 and its CP
// flags say kind 1. With nothing to advance (no emergency-kind request waits,
// as with the factory profile) the call phase ends at once as on a result 0
// (event 9): 12 -> 13, and without the continue flag (0x1351A clear) 14 ->
// 15 -> 0. Before, the phase waited for an event nobody raised.
TEST_F(EmergencyMachineTest, KindOneWalksToTheCallPhase) {
  Intent(1, 7, 3);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100 + EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{2, 3, 1, 5, 16, 9, 7, 12, 13, 14, 15, 0}));
  EXPECT_EQ(State(), 0);
  const uint8_t n = N();
  const uint8_t p = P();
  EXPECT_EQ(Last(0x1C87), (Bytes{7, 3, n, p, 0, 0, 0, 1}));
  EXPECT_EQ(Last(0x1802), (Bytes{0, 0, 0, 0}));
  Strings requests;
  for (const std::string& s : L())
    if (s.rfind("call_Msg", 0) == 0) requests.push_back(s);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), "call_MsgEmergencyAdvance");
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_INVALID), 0u);
}

// The call phase's results: with the continue flag (0x4000, profile
// 0x1351A) the phase leads to another cycle (12 -> 13 -> 9). With nothing to
// send on and no cycles in the profile, the round came back to the call
// phase in the same instant without end (12 -> 13 -> 9 -> 7 -> 12, until the
// stack ran out): the phase now ends after its wait, one round per wait, and
// a cancel during the wait ends the procedure with no late round.
TEST_F(EmergencyMachineTest, KindOneCallPhaseContinuesWithTheFlag) {
  Plug({{{0x1351A, 0}, 1}});
  Intent(1, 7, 3);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
  const std::vector<uint32_t> toCallPhase = {2, 3, 1, 5, 16, 9, 7, 12};
  EXPECT_EQ(Walk(), toCallPhase) << "the call phase waits";
  tk::RunFor(EMERGENCY_CALL_PHASE_WAIT_MS);
  const std::vector<uint32_t> walk = Walk();
  const std::vector<uint32_t> head = {2, 3, 1, 5, 16, 9, 7, 12, 13, 9, 7, 12};
  EXPECT_EQ(walk, head) << "one round per wait";
  EXPECT_NE((Rec().flags & EMERGENCY_FLAG_CONTINUE), 0);
  tk::RunFor(EMERGENCY_CALL_PHASE_WAIT_MS);
  EXPECT_EQ(Walk().size(), head.size() + 4);

  Intent(2, 7, 3, 20 + EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(State(), 0);
  const size_t walked = Walk().size();
  tk::RunFor(3 * EMERGENCY_CALL_PHASE_WAIT_MS);
  EXPECT_EQ(Walk().size(), walked) << "no round after the cancel";
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_INVALID), 0u);
}

// A network without 0x11509 fails the channel step at once: status (4, 0, 0,
// 4), emergency mode never started but stopped, and back to state 0.
TEST_F(EmergencyMachineTest, NetworkWithoutEmergencyBitEndsAtOnce) {
  Plug({{{0x11509, 0}, 0}, {{0x11509, 1}, 0}, {{0x11509, 2}, 0}});
  Intent(0, 7, 3);
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{2, 3, 4, 0}));
  EXPECT_EQ(OutIds(), (std::vector<std::string>{"P1413", "P1415", "P1C89"}));
  const uint8_t n = N();
  const uint8_t p = P();
  EXPECT_EQ(Last(0x1C89), (Bytes{7, 3, n, p, 0, 0, 0, 4, 0, 16, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(std::count(L().begin(), L().end(), "flag 1"), 0);
  EXPECT_EQ(std::count(L().begin(), L().end(), "flag 0"), 1);
}

// Kind 1 on a network without 0x11509: the failed channel step starts over,
// but only once the restart wait has passed (a step refused at once would
// otherwise start over without end in the same instant); a cancel in the
// wait ends the procedure and its pending start-over is dropped.
TEST_F(EmergencyMachineTest, KindOneStartsOverAfterTheWait) {
  Plug({{{0x11509, 0}, 0}, {{0x11509, 1}, 0}, {{0x11509, 2}, 0}});
  Intent(1, 7, 3);
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{2, 3, 4}));
  tk::RunFor(EMERGENCY_RESTART_WAIT_MS - 30);
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{2, 3, 4}));
  tk::RunFor(20);
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{2, 3, 4, 2, 3, 4}));
  EXPECT_EQ(Count(0x1415), 2u);

  Intent(2, 7, 3, 20 + EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(State(), 0);
  const size_t walked = Walk().size();
  tk::RunFor(3 * EMERGENCY_RESTART_WAIT_MS);
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(Walk().size(), walked);
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_INVALID), 0u);
}

// A remote start (notify 0) sends no EmergencyStatus at all.
TEST_F(EmergencyMachineTest, RemoteStartSendsNoStatus) {
  OnPers([] { call_OnMsg2822(0, 9, 4); }, 20);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100 + EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(Count(0x1C89), 0u);
  EXPECT_EQ(Count(0x1C87), 0u);
  EXPECT_EQ(Count(0x1802), 2u) << "emergency on, and off at the end";
}

// The queries other services make, before the start, idle, and while the
// channel step waits for the CP (state 3) or for a location report.
TEST_F(EmergencyMachineTest, Queries) {
  struct Seen {
    bool busy, exit, blocksScan, notChannelWait;
    uint32_t kind;
    bool operator==(const Seen&) const = default;
  };
  auto seen = [] {
    Seen s{};
    OnPers([&s] {
      s = {call_EmergencyIsBusy(), call_EmergencyInExit(), call_SessionBlocksScan(), call_EmergencyNotChannelWait(),
           call_EmergencyKindGet()};
    });
    return s;
  };
  EXPECT_EQ(seen(), (Seen{false, false, false, false, 2}));
  Intent(1);
  EXPECT_EQ(seen(), (Seen{true, false, true, true, 1}));
  OnPers([] { call_EmergencyChannelTestSetState(7); });
  EXPECT_EQ(seen(), (Seen{true, false, true, false, 1}));
  OnPers([] {
    call_EmergencyChannelTestSetState(3);
    ResetCallEmergency();
  });
  EXPECT_EQ(seen(), (Seen{true, false, false, true, 2}));
}

// An "x" cell logs the state (or -1 before the start) and the event; an "F"
// cell stops the radio with the state and the event being handled.
TEST_F(EmergencyMachineTest, InvalidCellsLogAndFatalCellsStop) {
  OnPers([] { call_EmergencyRaise(EMERGENCY_EV_CHANNEL_READY); });
  ASSERT_EQ(tk::LogCount(EMERGENCY_LOG_INVALID), 1u);
  EXPECT_EQ(tk::Logs().back().aux1, 0u);
  EXPECT_EQ(tk::Logs().back().aux2, EMERGENCY_EV_CHANNEL_READY);
  EXPECT_EQ(State(), 0);
  OnPers([] {
    call_EmergencyChannelTestSetState(6);                 // the channel step defers its stop
    call_EmergencyTeardownRaise(EMERGENCY_TD_EV_START);  // teardown 0 -> 1
    call_EmergencyTeardownRaise(EMERGENCY_TD_EV_START);  // "x" in state 1
  });
  ASSERT_EQ(tk::LogCount(EMERGENCY_LOG_TD_INVALID), 1u);
  EXPECT_EQ(tk::Logs().back().aux1, 1u);
  EXPECT_EQ(tk::Logs().back().aux2, 0u);
  tk::ClearLogs();
  OnPers([] {
    ResetCallEmergency();
    call_EmergencyRaise(EMERGENCY_EV_START);  // dropped before the start
  });
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_INVALID), 0u);
  EXPECT_EQ(State(), -1);
  OnPers([] { call_EmergencyStart(); });
  EXPECT_FATAL(OnPers([] { call_EmergencyRaise(EMERGENCY_EV_NEXT_CYCLE); }), 0, EMERGENCY_EV_NEXT_CYCLE);
}

}  // namespace
