// The exclusive level machine and network tracking on a booted radio whose
// tracked network 0 has level bit 0x1150C set (levels 0, 2, 1, 3, 2, 3 by
// state) and a 5 s interval: every event from every state with flag and
// notify, the interval on the virtual clock with its pause, resume and
// stale expiry, the holds, and the two re-initialisations.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls/call_pending.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/emergency/monitor_request.h"
#include "calls/slots/alert_service.h"
#include "core/bitfield.h"
#include "core/task.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/selected_channel.h"
#include "mmi/ui_tasks.h"
#include "pers/core/pers_startup.h"
#include "pers/services/pers_posting.h"
#include "pers/status/request_gate.h"
#include "pers/status/status_event.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "trunking/cfg_network.h"
#include "trunking/unit_services_receive.h"

namespace exclusive_level_test {

constexpr uint32_t kIntervalMs = 5000;
constexpr uint32_t kOverrideUnsent = 9;  // a squelch override no level has

class ExclusiveLevelTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    pers_ModeTestSet(PERS_MODE_RADIO_LOCATION);  // the request dispatch takes 0x141D
    Net({});
  }
  // The factory codeplug with network 0's level bit 0x1150C, a 5 s interval
  // and the given rows on top; network 0 tracked, the machine cleared.
  // The message list key (0x1156A) is set on networks 1 and 2, clear on 0.
  void Net(const Rows& extra) {
    Rows rows = {{{0x1150C, 0}, 1}, {{0x11532, 0}, kIntervalMs / 1000}};
    for (uint16_t n = 0; n < 3; n++) rows[{0x1156A, n}] = n != 0 ? 1 : 0;
    for (const auto& [k, v] : extra) rows[k] = v;
    Plug(rows);
    OnPers([] {
      call_ExclusiveTestReset();
      call_NetworkTrackingTestSet(true, 0);
      call_ExclusiveTestSetState(0, false);  // the interval settings, as the first selection loads them
    });
    Clear();
  }
  static void Clear() {
    Bodies().clear();
    L().clear();
    tk::ClearLogs();
  }
  static ExclusiveLevelView V() { return call_ExclusiveLevelView(); }
  // What the machine sent the PERS task, in order: "1400", "2C3B <level>",
  // "43" (indicator event 43 value 1), "141D <value>" and status events as
  // "category,code,qualifier,announce".
  static Strings Sent() {
    Strings out;
    for (const auto& [id, b] : Bodies()) {
      if (id == CALL_MSG_LEVEL_ZERO) out.push_back("1400");
      if (id == CALL_MSG_EXCLUSIVE_LEVEL) {
        EXPECT_EQ(b.size(), 8u);
        EXPECT_EQ(b[0], 4);
        EXPECT_EQ(b[1], 2);
        out.push_back("2C3B " + std::to_string(sys_GetBe32(b.data() + 4)));
      }
      if (id == CALL_MSG_NETWORK_CHANGED) out.push_back("141D " + std::to_string(sys_GetBe32(b.data())));
      if (id == PERS_MSG_INDICATOR_EVENT && sys_GetBe32(b.data() + 8) == CALL_INDICATOR_EXCLUSIVE)
        out.push_back(std::to_string(CALL_INDICATOR_EXCLUSIVE) + " " + std::to_string(b[12]));
      if (id == PERS_MSG_STATUS_EVENT && (sys_GetBe32(b.data() + 4) == 9 || sys_GetBe32(b.data() + 4) == 10))
        out.push_back(std::to_string(sys_GetBe32(b.data() + 4)) + "," + std::to_string(sys_GetBe32(b.data() + 8)) +
                      "," + std::to_string(b[12]) + "," + std::to_string(b[13]));
    }
    return out;
  }
  static uint32_t Override() {
    uint32_t v = 0;
    OnCp([&v] { v = cp_SquelchOverrideGet(); });
    return v;
  }
  static void Event(uint32_t event, uint32_t flag = 0, uint32_t notify = 0) {
    OnPers([=] { call_ReportJobRequest(event, flag, notify); }, 20);
  }
};

// From each state, each event with flag 0/1 and notify 0/1: the next state
// and its level, the interval action (R restarted, D deleted, - untouched),
// and what is sent: on a change of state or with the flag, 0x1400 at level 0
// and the new state's reports; otherwise only event 2 with notify reports
// (10, 1, 3, 1); a new level goes to the CP task and in 0x2C3B.
TEST_F(ExclusiveLevelTest, EventTable) {
  // clang-format off
  const char* const kMove[CALL_EXCLUSIVE_STATES][CALL_EXCLUSIVE_EVENTS] = {
      {"2R", "2R", "0-", "3-", "3-", "0-", "1-", "0-"},
      {"4R", "4R", "1-", "5-", "5-", "1-", "1-", "0-"},
      {"0D", "2R", "0D", "3D", "3D", "2-", "4-", "2-"},
      {"2R", "2R", "3-", "0D", "3D", "0D", "5-", "3-"},
      {"1D", "4R", "1D", "5D", "5D", "4-", "4-", "2-"},
      {"4R", "4R", "1D", "1D", "5D", "1D", "5-", "3-"},
  };
  // clang-format on
  const uint32_t kLevel[CALL_EXCLUSIVE_STATES] = {0, 2, 1, 3, 2, 3};
  // The reports of the new state after the event, q standing for the
  // notify qualifier.
  auto reports = [](uint32_t state, uint32_t event, const std::string& q) -> Strings {
    const std::string on10 = "10,1," + q + ",1", off10 = "10,0," + q + ",1";
    switch (state) {
      case 0:
      case 1:
        if (event == 0 || event == 2) return {on10};
        if (event == 3 || event == 5) return {"9,1,0,1"};
        return {};
      case 2:
      case 4:
        return event <= 1 ? Strings{off10} : Strings{};
      case 3:
        return event == 7 ? Strings{} : Strings{on10, "9,0,0,1"};
      default:
        return event == 6 ? Strings{} : Strings{"9,0,0,1"};
    }
  };
  for (uint32_t state = 0; state < CALL_EXCLUSIVE_STATES; ++state) {
    for (uint32_t event = 0; event < CALL_EXCLUSIVE_EVENTS; ++event) {
      for (uint32_t flag : {0u, 1u}) {
        for (uint32_t notify : {0u, 1u}) {
          SCOPED_TRACE("state " + std::to_string(state) + " event " + std::to_string(event) + " flag " +
                       std::to_string(flag) + " notify " + std::to_string(notify));
          OnPers([state] { call_ExclusiveTestSetState(state, true); });
          OnCp([] { cp_SquelchOverridePost(kOverrideUnsent); });
          Clear();
          const uint32_t starts = V().startCount;
          Event(event, flag, notify);

          const uint32_t next = static_cast<uint32_t>(kMove[state][event][0] - '0');
          const char action = kMove[state][event][1];
          EXPECT_EQ(V().state, next);
          EXPECT_EQ(V().level, kLevel[next]);
          EXPECT_EQ(V().timerExists, action != 'D');
          EXPECT_EQ(V().timerRunning, action != 'D');
          EXPECT_EQ(V().startCount != starts, action != '-');

          Strings want;
          if (next != state || flag != 0) {
            if (kLevel[next] == 0) want.push_back("1400");
            for (const std::string& r : reports(next, event, notify != 0 ? "2" : "0")) want.push_back(r);
          } else if (event == 2 && notify != 0) {
            want.push_back("10,1,3,1");
          }
          const bool levelChanged = kLevel[next] != kLevel[state];
          if (levelChanged) want.push_back("2C3B " + std::to_string(kLevel[next]));
          EXPECT_EQ(Sent(), want);
          EXPECT_EQ(Override(), levelChanged ? kLevel[next] : kOverrideUnsent);
        }
      }
    }
  }
  OnCp([] { cp_SquelchOverridePost(0); });
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The level bits come from the tracked network; without one from the
// selected entry's network unless the selection is held; a network without a
// record reads no bits.
TEST_F(ExclusiveLevelTest, LevelBitsOfTheLevelNetwork) {
  Net({{{0x1150C, 0}, 0}, {{0x1150F, 1}, 1}, {{0x1150C, 2}, 1}, {{0x1150F, 2}, 1}});
  struct Case {
    int tracked;  // -1 none
    bool held;
    uint32_t levels[3];  // states 1, 2, 4
  };
  const Case cases[] = {
      {0, false, {1, 1, 1}},  {1, false, {1, 2, 2}}, {2, false, {2, 2, 2}},
      {7, false, {1, 1, 1}},  // no such network
      {-1, false, {1, 1, 1}},  // entry 0 selected: network 0
      {-1, true, {1, 1, 1}},   // held: network 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tracked " + std::to_string(c.tracked) + (c.held ? " held" : ""));
    Sel().lastSelectedEntry = 0;
    Sel().trunkedActive = c.held ? 1 : 0;
    call_NetworkTrackingTestSet(c.tracked >= 0, static_cast<uint16_t>(c.tracked < 0 ? 0 : c.tracked));
    const uint32_t states[3] = {1, 2, 4};
    for (uint32_t i = 0; i < 3; ++i) {
      OnPers([&] { call_ExclusiveTestSetState(states[i], false); });
      EXPECT_EQ(V().level, c.levels[i]) << "state " << states[i];
    }
  }
  // Entry 2 selected, not held: network 2's bits.
  call_NetworkTrackingTestSet(false, 0);
  Sel().trunkedActive = 0;
  Sel().lastSelectedEntry = 2;
  OnPers([] { call_ExclusiveTestSetState(1, false); });
  EXPECT_EQ(V().level, 2u);
  Sel().trunkedActive = 1;
  OnPers([] { call_ExclusiveTestSetState(1, false); });
  EXPECT_EQ(V().level, 1u) << "held: network 0";
  Sel().trunkedActive = 0;
  Sel().lastSelectedEntry = 0;
}

// Service 10 off in state 0: the interval brings it back after 5 s on the
// virtual clock with (10, 1, 0, 1), level 0 and 0x1400.
TEST_F(ExclusiveLevelTest, IntervalExpiryTurnsServiceTenBackOn) {
  OnPers([] { call_ExclusiveEvent1(1); });
  EXPECT_EQ(V().state, 2u);
  EXPECT_EQ(Sent(), (Strings{"10,0,0,1", "2C3B 1"}));
  Clear();
  tk::RunFor(kIntervalMs - 100);
  EXPECT_EQ(V().state, 2u);
  tk::RunFor(200);
  EXPECT_EQ(V().state, 0u);
  EXPECT_FALSE(V().timerExists);
  EXPECT_EQ(Sent(), (Strings{"1400", "10,1,0,1", "2C3B 0"}));
  EXPECT_EQ(Override(), 0u);
}

// A session hold and a 0x1401 hold both keep service 10 off: releasing one
// raises no event 2; the sessions' release after the request's brings it on.
TEST_F(ExclusiveLevelTest, BothHoldsKeepServiceTenOff) {
  OnPers([] {
    call_ExclusiveHoldSessions();
    call_OnRequest1401();
  });
  EXPECT_EQ(V().state, 2u);
  EXPECT_EQ(call_ExclusiveHoldRequest(), 1u);
  EXPECT_EQ(Sent(), (Strings{"10,0,0,1", "2C3B 1"}));  // flag 0: the second off only restarts the interval
  Clear();
  OnPers([] { call_ExclusiveReleaseSessions(); });
  EXPECT_EQ(V().state, 2u);
  OnPers([] { call_ExclusiveHoldSessions(); });
  OnPers([] { call_ExclusiveReleaseAll(0); });
  EXPECT_EQ(V().state, 2u) << "the sessions still hold";
  EXPECT_EQ(call_ExclusiveHoldRequest(), 0u);
  EXPECT_EQ(Sent(), Strings{});
  OnPers([] { call_ExclusiveReleaseSessions(); });
  EXPECT_EQ(V().state, 0u);
  EXPECT_EQ(Sent(), (Strings{"1400", "10,1,0,1", "2C3B 0"}));
}

// HoldUnlessOff answers 0 while service 10 is off, else holds it off.
TEST_F(ExclusiveLevelTest, HoldUnlessOff) {
  for (uint32_t state = 0; state < CALL_EXCLUSIVE_STATES; ++state) {
    OnPers([state] { call_ExclusiveTestSetState(state, false); });
    uint32_t answer = 9;
    OnPers([&answer] { answer = call_ExclusiveHoldUnlessOff(); });
    const bool off = state == 2 || state == 4;
    EXPECT_EQ(answer, off ? 0u : 1u) << state;
    EXPECT_EQ(call_ExclusiveHoldRequest(), off ? 0u : 1u) << state;
    EXPECT_TRUE(V().state == 2 || V().state == 4) << state;
    OnPers([] {
      call_ExclusiveTestReset();
      call_NetworkTrackingTestSet(true, 0);
    });
  }
}

// A pause by the path owner keeps the time left; a free path resumes it with
// the time left (mode 0) or the whole interval (mode 1). A resume waits
// while a call is pending.
TEST_F(ExclusiveLevelTest, PauseAndResume) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Net({{{0x11510, 0}, mode}});
    OnPers([] { call_ExclusiveEvent1(0); });
    tk::RunFor(2000);
    OnPers([] { call_ExclusivePathStateTest(1); });
    EXPECT_TRUE(call_ExclusivePathBusy());
    EXPECT_FALSE(V().timerRunning);
    EXPECT_NEAR(V().remainingMs, 3000, 30);
    tk::RunFor(10000);
    EXPECT_EQ(V().state, 2u);
    OnPers([] { call_ExclusiveIntervalResume(); });
    EXPECT_FALSE(V().timerRunning) << "the path is still busy";
    OnPers([] { call_OnEvent0C07(CallPending()); });
    ASSERT_TRUE(call_IsCallPending());
    OnPers([] { call_ExclusivePathStateTest(2); });
    EXPECT_FALSE(V().timerRunning) << "a call is pending";
    OnPers([] { call_CallPendingReset(); });
    OnPers([] { call_ExclusivePathStateTest(2); });
    EXPECT_TRUE(V().timerRunning);
    const uint32_t left = mode == 0 ? 3000 : kIntervalMs;
    tk::RunFor(left - 100);
    EXPECT_EQ(V().state, 2u);
    tk::RunFor(200);
    EXPECT_EQ(V().state, 0u);
  }
}

// The last request slot's release resumes a paused interval through the call
// request manager, unless a call is pending.
TEST_F(ExclusiveLevelTest, LastRequestSlotReleaseResumesTheInterval) {
  static const RequestSlotOps kNoOwner = {};
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "call pending" : "no call");
    Net({{{0x11510, 0}, 0}});
    OnPers([] { call_ExclusiveEvent1(0); });
    tk::RunFor(2000);
    OnPers([] { call_ExclusiveIntervalPause(); });
    ASSERT_FALSE(V().timerRunning);
    if (pending) OnPers([] { call_OnEvent0C07(CallPending()); });
    OnPers([] {
      pers_RequestGateInit(&call_RequestGatePolicy);
      pers_ReleaseRequestSlot(pers_AllocRequestSlot(77, &kNoOwner));
    });
    EXPECT_EQ(V().timerRunning, !pending);
    OnPers([] { call_CallPendingReset(); });
  }
}

// The path owner registered at the start hears the receive path: unmuted is
// busy (the interval pauses), muted is free.
TEST_F(ExclusiveLevelTest, PathOwnerThroughTheArbiter) {
  OnPers([] {
    call_ExclusiveStart();
    call_ExclusiveTestSetState(0, false);
    call_ExclusiveEvent1(0);
  }, 20);
  OnCp([] { path_SwitchOn(PATH_REEVALUATE); }, 20);
  EXPECT_EQ(V().pathState, 1u);
  EXPECT_FALSE(V().timerRunning);
  OnCp([] { path_SwitchOff(PATH_REEVALUATE); }, 20);
  EXPECT_EQ(V().pathState, 2u);
  EXPECT_TRUE(V().timerRunning);
}

// Regression: an interval expiry posted while the PERS task was busy reached
// the machine after the timer had been deleted and raised event 2 again. It
// is dropped and counted now.
TEST_F(ExclusiveLevelTest, StaleIntervalExpiryAfterADeleteIsDropped) {
  OnPers([] { call_ExclusiveEvent1(0); });
  Clear();
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    sys_TaskDelayMs(kIntervalMs + 100);  // the expiry is posted meanwhile
    call_ExclusiveEvent0();               // state 0, the timer deleted
    call_ReportJobRequest(6, 0, 0);       // state 1
    call_ExclusiveEvent1(0);              // state 4, a new interval: event 2 would end it
  });
  tk::RunFor(kIntervalMs + 300);
  EXPECT_EQ(V().state, 4u);
  EXPECT_TRUE(V().timerRunning);
  EXPECT_EQ(V().staleExpiries, 1u);
  EXPECT_EQ(Sent(), (Strings{"1400", "10,1,0,1", "2C3B 0", "2C3B 2", "10,0,0,1"}));
}

// The first selection sets the machine up for its network by the global bit
// 0x11400, the variant bit and the alert service's byte 0, then applies the
// network settings of the alert, message and trunking services.
TEST_F(ExclusiveLevelTest, FirstSelection) {
  struct Case {
    const char* name;
    uint32_t global, variant;
    uint8_t kind4On;
    uint32_t state;
    Strings sent;
  };
  const Case cases[] = {
      {"global, variant, byte 0 clear: 4", 1, 1, 0, 4, {"10,0,1,1", "2C3B 2", "43 1"}},
      {"variant, byte 0 clear: 1", 0, 1, 0, 1, {"2C3B 2", "43 1"}},
      {"variant, byte 0 = 2: 1", 0, 1, 2, 1, {"2C3B 2", "43 1"}},
      {"global, variant, byte 0 = 1: 2", 1, 1, 1, 2, {"10,0,1,1", "2C3B 1", "43 1"}},
      {"global: 2", 1, 0, 0, 2, {"10,0,1,1", "2C3B 1", "43 1"}},
      {"neither: unchanged", 0, 0, 0, 0, {"2C3B 0", "1400", "43 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Network 1 enables inhibit value 2 for slot 1 only.
    Net({{{0x11400, 0}, c.global}, {{0x1150B, 1}, c.variant}, {{0x1150C, 1}, 1}, {{0x11532, 1}, 5},
         {{0x11502, 1}, 1}});
    const uint8_t kind4On = c.kind4On;
    OnPers([kind4On] {
      alert_TestReset();
      alert_TestSetKind4On(kind4On);
    });
    OnPers([] {
      trk_ApplyNetworkSettings(0);
      call_NetworkTrackingReset();
      call_NetworkTrackingApply(1, 0);  // entry 1: network 1
    });
    EXPECT_EQ(V().state, c.state);
    EXPECT_EQ(V().initialised, 1u);
    EXPECT_EQ(V().timerRunning, c.state == 2 || c.state == 4);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(Override(), V().level);
    EXPECT_EQ(L(), Strings{});
    EXPECT_EQ(trk_GetMessageListKey(), 1) << "trunking's message list key of network 1";
    // The alert slots' inhibit enable value 2 (bit 2) from network 1's 0x11501 + slot.
    EXPECT_EQ(alert_TestView().slots[0].enableBits & 4, 0);
    EXPECT_EQ(alert_TestView().slots[1].enableBits & 4, 4);
    EXPECT_EQ(alert_TestView().slots[2].enableBits & 4, 0);
    uint16_t network = 9;
    EXPECT_TRUE(call_GetTrackedNetwork(&network));
    EXPECT_EQ(network, 1u);
  }
}

// A later selection of the same network sends nothing; of another network
// 0x141D with the caller's value, whose handling re-runs only the change's
// steps (the machine is initialised) and the network settings. An
// invalidated tracking answers no network.
TEST_F(ExclusiveLevelTest, LaterSelections) {
  OnPers([] {
    call_NetworkTrackingReset();
    call_NetworkTrackingApply(0, 0);
  });
  Clear();
  OnPers([] { call_NetworkTrackingApply(0, 7); });
  EXPECT_EQ(Sent(), Strings{});
  EXPECT_EQ(L(), Strings{});
  EXPECT_EQ(trk_GetMessageListKey(), 0) << "network 0's";
  OnPers([] { call_NetworkTrackingApply(2, 7); }, 20);
  EXPECT_EQ(Sent(), (Strings{"141D 7"}));
  EXPECT_EQ(L(), Strings{});
  EXPECT_EQ(trk_GetMessageListKey(), 1) << "trunking's message list key of network 2";
  EXPECT_EQ(V().lastEvent, 7u) << "no variant on network 2";
  OnPers([] { call_NetworkTrackingInvalidate(); });
  uint16_t network = 9;
  EXPECT_FALSE(call_GetTrackedNetwork(&network));
  EXPECT_EQ(network, 0u);
}

// 0x141D: with 0x11401 and flag 0 service 10 and 9 come back on first; flag
// 1 skips that. Service 10 off keeps its interval (0 deletes it). The
// variant bit with byte 0 clear raises event 6, else event 7. A message
// without its value word is logged and dropped.
TEST_F(ExclusiveLevelTest, NetworkChangedReinitialisation) {
  struct Case {
    const char* name;
    uint32_t forceOn, variant, value, interval;
    uint32_t state;  // from state 2
    Strings sent;
  };
  const Case cases[] = {
      {"0x11401, flag 0", 1, 0, 0, 5, 0, {"1400", "10,1,0,1", "2C3B 0"}},
      {"0x11401, flag 1", 1, 0, 1, 5, 2, {}},
      {"no 0x11401, variant", 0, 1, 0, 5, 4, {"2C3B 2"}},
      {"no interval", 0, 0, 0, 0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Net({{{0x11401, 0}, c.forceOn}, {{0x1150B, 0}, c.variant}, {{0x11532, 0}, c.interval}});
    OnPers([] {
      call_NetworkTrackingReset();
      call_NetworkTrackingApply(0, 0);
      call_ExclusiveTestSetState(2, false);
    });
    Clear();
    alignas(8) uint8_t m[12] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, CALL_MSG_NETWORK_CHANGED, 0};
    sys_PutBe32(m + 8, c.value);
    OnPers([&m] { call_OnRequest141D(reinterpret_cast<TaskMessage*>(m)); });
    EXPECT_EQ(V().state, c.state);
    EXPECT_EQ(V().timerRunning, (c.state == 2 && c.interval != 0) || c.state == 4);
    EXPECT_EQ(Sent(), c.sent);
  }
  Clear();
  alignas(8) uint8_t shortMsg[8] = {};
  *reinterpret_cast<TaskMessage*>(shortMsg) = {sizeof shortMsg, CALL_MSG_NETWORK_CHANGED, 0};
  OnPers([&shortMsg] { call_OnRequest141D(reinterpret_cast<TaskMessage*>(shortMsg)); });
  EXPECT_EQ(tk::Logged(CALL_LOG_NETWORK_CHANGED_SHORT), 1u);
  EXPECT_EQ(L(), Strings{});
}

// 0x282F sends 0x2C3B with the current level; the queries follow the state.
TEST_F(ExclusiveLevelTest, LevelMessageAndQueries) {
  for (uint32_t state = 0; state < CALL_EXCLUSIVE_STATES; ++state) {
    OnPers([state] { call_ExclusiveTestSetState(state, false); });
    Clear();
    OnPers([] { call_OnMsg282F(); });
    EXPECT_EQ(Sent(), (Strings{"2C3B " + std::to_string(V().level)}));
    EXPECT_EQ(call_ExclusiveLevelGet(), V().level);
    EXPECT_EQ(call_ReportJobActive(), state == 0 ? 0u : 1u);
    EXPECT_EQ(call_ExclusiveService9Off(), state == 3 || state == 5 ? 1u : 0u);
  }
}

// End to end in PERS mode 2 with conventional entry 0 selected: the first
// selection publishes level 0; category 10 off at the PERS task gives the
// CP task level 1 and the user interface the status event; 5 s later the
// interval turns service 10 back on. Category 2 off arms the monitor, which
// the CP task's path arbiter switches on.
TEST_F(ExclusiveLevelTest, EndToEndServiceTenAndMonitor) {
  static std::vector<uint16_t> engine;
  engine.clear();
  mmi_EngineMessageTap([](uint16_t id, const uint8_t*, uint32_t) { engine.push_back(id); });
  OnPers([] {
    cp_SelectedChannelSet(0);
    call_MonitorTestReset();
    call_NetworkTrackingReset();
    call_NetworkTrackingApply(0, 0);
  }, 20);
  EXPECT_EQ(Sent(), (Strings{"2C3B 0", "1400", "43 1"}));
  EXPECT_EQ(Override(), 0u);
  Clear();
  auto control = [](uint32_t category, uint32_t action) {
    alignas(8) uint8_t m[24] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, PERS_MSG_SERVICE_CONTROL, 0};
    m[8] = N();
    m[10] = N();
    m[11] = P();
    sys_PutBe32(m + 12, category);
    sys_PutBe32(m + 16, action);
    OnPers([&m] { sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m)); }, 50);
  };
  control(10, 0);
  EXPECT_EQ(Override(), 1u);
  EXPECT_EQ(Sent(), (Strings{"10,0,0,1", "2C3B 1"}));
  EXPECT_NE(std::find(engine.begin(), engine.end(), PERS_MSG_STATUS_EVENT), engine.end());
  Clear();
  tk::RunFor(kIntervalMs);
  EXPECT_EQ(V().state, 0u);
  EXPECT_EQ(Override(), 0u);
  EXPECT_EQ(Sent(), (Strings{"1400", "10,1,0,1", "2C3B 0"}));
  OnCp([] { path_MonitorOff(); });
  OwnCall(true);  // the selection's call session active on channel 0: the monitor's check
  control(2, 0);
  EXPECT_EQ(call_MonitorView().state, CALL_MONITOR_ON);
  uint32_t mode = 0;
  OnCp([&mode] { mode = path_MonitorModeGet(); });
  EXPECT_EQ(mode, PATH_MONITOR_MODE_ON);
  OwnCall(false);
  mmi_EngineMessageTap(nullptr);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace exclusive_level_test
