// The emergency cycle step in a booted radio: a kind-0 emergency from an
// intent runs the channel step and the alarm stand-in, and EmergencyMachine
// state 9 starts the cycles on profile 0 of the factory codeplug with the
// cycle fields of each test. The request gate holds every session command
// (nothing reaches the CP task), so the test plays the CP task's answers;
// what the gate sends (the 0x1806 re-sends) is tapped. The conventional
// channel is not P25 digital, so emergency mode lets each arm proceed at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Bluetooth/bt_manager_test.h"
#include "calls/short_data.h"
#include "location/gps/gps_fix.h"
#include "pers/services/data_jobs.h"
#include "pers/status/request_gate.h"
#include "radio_hw/event_listeners.h"
#include "tests/doubles/pers/request_gate_tap.h"
#include "trunking/trk_traffic_clients.h"
#include "tests/calls/emergency_fixture.h"
#include "tests/doubles/calls/short_data_recorder.h"

namespace emergency_cycle_test {

std::vector<std::vector<uint8_t>> g_resent;  // bodies of the 0x1806 the gate sent
std::vector<uint32_t> g_path;                // path events heard

uint32_t HoldAll() { return PERS_GATE_HOLD; }
void NoIdle() {}
bool NotBusy() { return false; }
constexpr RequestGateOps kHoldingGate = {HoldAll, NoIdle, NoIdle, NotBusy};
constexpr uint32_t kHookRan = 1000;  // in g_path: the cycle hook ran
// Only the cycle step's path event; the procedure's own (7, 9) are not kept.
void HeardPath(uint32_t event) {
  if (event == EMERGENCY_PATH_EVENT_SECOND_PHASE) g_path.push_back(event);
}
void CycleHook() { g_path.push_back(kHookRan); }
constexpr RequestSlotOps kOtherService = {nullptr, nullptr, nullptr, nullptr, nullptr};

class EmergencyCycleTest : public EmergencyTest {
 protected:
  void SetUp() override {
    EmergencyTest::SetUp();
    g_resent.clear();
    g_path.clear();
    pers_DataJobsTestReset();
    call_ShortDataPathReset();
    OnPers([] {
      pers_RequestGateInit(&kHoldingGate);
      pers_RequestGateSendTap([](const TaskMessage* m) {
        if (m->id != CP_MSG_REQUEST_SLOT_RESEND) return;
        const auto* b = reinterpret_cast<const uint8_t*>(m);
        g_resent.emplace_back(b + 8, b + m->size);
      });
      (void)path_AddEventListener(HeardPath);
    });
  }
  void TearDown() override {
    gps_SetLatestFix(nullptr);
    if (tk::LastFatal() == nullptr) {
      OnPers([] {
        path_RemoveEventListener(HeardPath);
        pers_RequestGateSendTap(nullptr);
        pers_RequestGateInit(&call_RequestGatePolicy);
        call_EmergencyCycleSetHook(nullptr);
      });
    }
    EmergencyTest::TearDown();
  }

  // Profile 0's cycle fields (seconds for pause and active) on top of the
  // factory codeplug.
  void Profile(uint32_t cycleMode, uint32_t maxCycles, Rows more = {}) {
    Rows rows = {{{0x13507, 0}, cycleMode}, {{0x13508, 0}, maxCycles}, {{0x13509, 0}, 1},
                 {{0x1350A, 0}, 2},         {{0x12207, 0}, 6}};
    for (const auto& [k, v] : more) rows[k] = v;
    Plug(rows);
  }
  // A kind-0 emergency from (7, 3) up to EmergencyMachine state 9.
  static void RunToCycles() {
    Intent(0, 7, 3);
    OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
    ASSERT_EQ(Rec().profileIndex, 0);
  }
  static EmergencyCycleView V() { return call_EmergencyCycleTestView(); }
  // A fresh procedure for the next case of a table.
  static void Fresh() {
    Restart();
    OnPers([] { pers_RequestGateInit(&kHoldingGate); });
    g_resent.clear();
    g_path.clear();
    Out().clear();
    L().clear();
    tk::ClearLogs();
  }
  // A user cancel; a slot the stop ends answers done.
  static void Cancel() {
    Intent(2);
    if (V().state == 18) Cp(0x0C09);
    ASSERT_EQ(V().state, 0u);
  }
  // The CP task's answer for the step's slot: 0x0C0B accepted, 0x141E
  // result (value), 0x0C09 done A, 0x0C08 done B (value).
  static void Cp(uint16_t id, uint32_t value = 0) {
    OnPers([id, value] {
      alignas(8) uint8_t m[16] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, id, 0};
      m[8] = V().requestSlot;
      std::memcpy(m + 12, &value, sizeof value);  // host order, as the CP task writes it
      auto* t = reinterpret_cast<TaskMessage*>(m);
      if (id == 0x0C0B) pers_OnEvent0C0B(t);
      if (id == 0x141E) pers_OnRequest141E(t);
      if (id == 0x0C09) pers_OnEvent0C09(t);
      if (id == 0x0C08) pers_OnEvent0C08(t);
    });
  }
  // The CP task's done (0x0C09) for another request slot than the step's.
  static void CpFor(uint8_t slot, uint16_t id) {
    OnPers([slot, id] {
      alignas(8) uint8_t m[16] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, id, 0};
      m[8] = slot;
      auto* t = reinterpret_cast<TaskMessage*>(m);
      if (id == 0x0C09) pers_OnEvent0C09(t);
    });
  }
  // The message services' pending command answered: its request slot is
  // released, so the command is done.
  static void CommandAnswered() { CpFor(call_MessageRequestsTestView().commandSlot, 0x0C09); }
  // 0x1C89 status codes the procedure sent, in order.
  static std::vector<uint32_t> Statuses() {
    std::vector<uint32_t> out;
    for (const Sent& s : Out())
      if (s.id == EMERGENCY_MSG_STATUS) out.push_back(sys_GetBe32(s.body.data() + 4));
    return out;
  }
  static size_t Count(uint16_t id) {
    size_t n = 0;
    for (const Sent& s : Out()) n += s.id == id ? 1 : 0;
    return n;
  }
  static Strings Only(const std::string& prefix) {
    Strings out;
    for (const std::string& s : L())
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }
};

// cycleMode 0 and field 0x1351D = 1: no cycle and no second phase; the step
// ends at once and EmergencyMachine goes on (event 10: 9 -> 7 ...), sending
// no cycle status.
TEST_F(EmergencyCycleTest, NoCyclesStopsAtOnce) {
  Profile(0, 0);
  RunToCycles();
  tk::RunFor(EMERGENCY_EXIT_END_MS);  // the exit's end timer
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{2, 3, 1, 5, 16, 9, 7, 14, 15, 0}));
  EXPECT_EQ(V().state, 0u);
  EXPECT_EQ(Statuses(), (std::vector<uint32_t>{0, 2})) << "the channel check, then the exit's end";
  EXPECT_EQ(g_path, (std::vector<uint32_t>{}));
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_INVALID), 0u);
}

// Two counted cycles with every optional request off: arm, proceed (audio
// mode 6 with a headset: hardware mode 5, the hook run), accepted, the
// active time, the final command, the release (0x1806 with word 9, c 0, d
// 1), the pause, the second cycle, then the second phase (path event 8),
// which stops: secondPhase is clear. EmergencyMachine then leaves state 9.
TEST_F(EmergencyCycleTest, TwoCountedCyclesThenTheSecondPhaseStops) {
  Profile(2, 2);
  bt_ManagerTestSetHeadset(true);
  OnPers([] { call_EmergencyCycleSetHook(CycleHook); });
  RunToCycles();
  ASSERT_EQ(State(), 9);
  EXPECT_NE(Rec().flags & EMERGENCY_FLAG_ACKED, 0) << "set when the cycles start";
  for (uint32_t cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    EXPECT_EQ(V().state, 2u);
    EXPECT_EQ(V().holding, 1);
    EXPECT_EQ(V().hwMode, 5u);
    EXPECT_TRUE(V().activeRunning);
    Cp(0x0C0B);
    EXPECT_EQ(V().state, 7u);
    EXPECT_TRUE(call_EmergencyExitTestView().flagA) << "accepted: the exit's flag A";
    tk::RunFor(2050);
    EXPECT_EQ(V().state, 10u) << "the final command, then the release waits for the slot's done";
    ASSERT_EQ(g_resent.size(), cycle + 1);
    EXPECT_EQ(g_resent.back(), (std::vector<uint8_t>{0, 0, 0, 9, V().requestSlot, 0x50, 0, 0}));
    EXPECT_EQ(V().cycles, cycle + 1);
    Cp(0x0C09);
    EXPECT_EQ(V().state, 12u);
    EXPECT_TRUE(V().pauseRunning);
    tk::RunFor(1050);
  }
  EXPECT_EQ(V().state, 0u);
  EXPECT_EQ(g_path, (std::vector<uint32_t>{kHookRan, kHookRan, EMERGENCY_PATH_EVENT_SECOND_PHASE}));
  // Status 13/14 is not sent (no acknowledgement expected); one code 3 a
  // cycle, then the exit's end.
  EXPECT_EQ(Statuses(), (std::vector<uint32_t>{0, 3, 3, 2}));
  EXPECT_NE(State(), 9);
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_CY_STATE), 0u);
}

// Audio mode 6 without a headset claims mode 5 (hardware mode 1 with the
// accessory signal clear); mode 2 maps to 1 as well, mode 1 to 2.
TEST_F(EmergencyCycleTest, HardwareModeOfTheAudioMode) {
  struct Case {
    uint32_t audio;
    bool headset;
    uint32_t mode;
    uint32_t hw;
  };
  for (const Case& c : {Case{6, true, 6, 5}, Case{6, false, 5, 1}, Case{1, false, 1, 2}}) {
    SCOPED_TRACE(std::to_string(c.audio) + (c.headset ? " headset" : ""));
    Fresh();
    Profile(2, 2, {{{0x12207, 0}, c.audio}});
    bt_ManagerTestSetHeadset(c.headset);
    RunToCycles();
    EXPECT_EQ(V().audioMode, c.mode);
    EXPECT_EQ(V().hwMode, c.hw);
    Cp(0x0C0B);
    Cancel();
  }
}

// The announce steps after the acceptance, each optional request on and
// off and answered or refused by the message services: the state where the
// step waits, and the calls it made. The announce asks for a command only
// when one of its type is pending (asked earlier while another command held
// its slot, that one answered since): with command 1 pending the acceptance
// posts the type-1 command and waits in 3; with command 2 pending step 4
// posts it and waits in 5; with none pending the announce is skipped.
TEST_F(EmergencyCycleTest, AnnounceSteps) {
  struct Case {
    const char* name;
    Rows want;
    bool full;         // no request slot free: every request refused
    uint32_t pending;  // type of a command already pending (0 none)
    std::vector<uint32_t> waits;  // the states it waits in before 7
    Strings calls;
  };
  const Case cases[] = {
      {"none", {}, false, 1, {}, {}},
      {"announce with command 1 pending", {{{0x1351B, 0}, 1}}, false, 1, {3}, {"call_PostCommand 1 1"}},
      {"announce without one", {{{0x1351B, 0}, 1}}, false, 0, {}, {}},
      {"announce on a pending kind 2", {{{0x1351B, 0}, 1}}, false, 2, {5}, {"call_PostCommand 1 1"}},
      {"commands", {{{0x1350C, 0}, 1}}, false, 0, {6}, {"call_PostCommand 1 3"}},
      {"commands refused: no request slot free", {{{0x1350C, 0}, 1}}, true, 0, {}, {"call_PostCommand 1 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    OnPers([] { call_MessageRequestsTestReset(); });
    MessageRequestsIntoLog();
    Profile(2, 2, c.want);
    RunToCycles();
    const uint32_t pending = c.pending;
    if (pending != 0) {
      // A command holds its slot; the one asked meanwhile becomes pending;
      // the first is answered (the pending one stays).
      OnPers([pending] {
        uint8_t slot = 0;
        ASSERT_TRUE(call_PostCommand(0, 4, &slot));
        ASSERT_FALSE(call_PostCommand(0, pending, &slot));
      });
      CommandAnswered();
      ASSERT_TRUE(call_IsCommandPending(pending));
    }
    if (c.full) {
      OnPers([] {
        while (pers_RequestSlotCountFree() > 0) (void)pers_AllocRequestSlot(99, nullptr);
      });
    }
    L().clear();
    Cp(0x0C0B);
    for (uint32_t wait : c.waits) {
      EXPECT_EQ(V().state, wait);
      CommandAnswered();
    }
    EXPECT_EQ(V().state, 7u);
    EXPECT_EQ(Only("call_PostCommand"), c.calls);
    Cancel();
  }
}

// The message request on the report channel (a conventional channel): the
// kind-3 request is posted through a request slot and the step waits in 4
// until that slot is released; another id is not the step's.
TEST_F(EmergencyCycleTest, MessageRequestWaitsForItsSlot) {
  Profile(2, 2, {{{0x1350B, 0}, 1}});
  RunToCycles();
  ASSERT_EQ(V().wantMessage, 1) << "the session summary names network 0, sub-type 0";
  Cp(0x0C0B);
  EXPECT_EQ(V().state, 4u);
  EXPECT_EQ(Only("call_MsgRequestPost"), (Strings{"call_MsgRequestPost 3 0 " + std::to_string(Rec().reportChannel)}));
  const uint8_t slot = call_MessageRequestsTestView().waiting[CALL_MSG_EMERGENCY_TYPE];
  ASSERT_LT(slot, PERS_REQUEST_SLOTS);
  EXPECT_NE(slot, V().requestSlot);
  const uint8_t other = static_cast<uint8_t>((slot + 1) % PERS_REQUEST_SLOTS);
  bool mine = true;
  OnPers([&mine, other] { mine = call_EmergencyCycleMessageDone(other); });
  EXPECT_FALSE(mine);
  EXPECT_EQ(V().state, 4u);
  // The CP task's done releases the slot: the step goes on.
  CpFor(slot, 0x0C09);
  EXPECT_EQ(V().state, 7u);
  EXPECT_EQ(call_MessageRequestsTestView().waiting[CALL_MSG_EMERGENCY_TYPE], CALL_MSG_NO_SLOT);
}

// A result in state 2 (the command not accepted) ends the cycle's active
// part: 0x1D1C to the requester, the pause; values with 0x8000 or 0x0004
// count the cycle.
TEST_F(EmergencyCycleTest, ResultInStateTwo) {
  for (uint32_t value : {0x0004u, 0x8000u, 0x0100u, 0u}) {
    SCOPED_TRACE(value);
    Fresh();
    Profile(2, 3);
    RunToCycles();
    Out().clear();
    Cp(0x141E, value);
    EXPECT_EQ(V().state, 12u);
    EXPECT_EQ(V().cycles, (value & 0x8004) != 0 ? 1u : 0u);
    EXPECT_EQ(V().holding, 0);
    ASSERT_EQ(Count(EMERGENCY_MSG_CYCLE_RESULT), 1u);
    EXPECT_EQ(Last(EMERGENCY_MSG_CYCLE_RESULT), (Bytes{7, 3, N(), P(), 0, 0, 0, 0}));
    Cancel();
  }
}

// The active time running out during the announce steps is kept (late) and
// acted on when state 7 is reached.
TEST_F(EmergencyCycleTest, ActiveTimeOutDuringAnnounceIsLate) {
  Profile(2, 2, {{{0x1350C, 0}, 1}});
  RunToCycles();
  Cp(0x0C0B);
  EXPECT_EQ(V().state, 6u);
  tk::RunFor(2000);
  EXPECT_EQ(V().late, 1);
  EXPECT_EQ(V().state, 6u);
  CommandAnswered();  // the type-3 command
  EXPECT_EQ(V().state, 9u) << "7, then the late expiry: the final command (type 4)";
  EXPECT_EQ(V().late, 0);
  EXPECT_EQ(Only("call_PostCommand"), (Strings{"call_PostCommand 1 3", "call_PostCommand 1 4"}));
  CommandAnswered();  // the type-4 command
  EXPECT_EQ(V().state, 10u) << "the release waits for the slot's done";
  Cp(0x0C09);
  EXPECT_EQ(V().state, 12u);
}

// With a total time the second phase runs until it expires; a yield in 14
// parks the step in 15, where the expiry is ignored; the resume finds the
// timer run out and stops. A total expiry posted before the stop is dropped.
TEST_F(EmergencyCycleTest, SecondPhaseTotalTimeAndYield) {
  // No cycles; second phase with 1 minute.
  Plug({{{0x1351D, 0}, 0}, {{0x1351E, 0}, 1}, {{0x1351F, 0}, 1}});
  RunToCycles();
  EXPECT_EQ(V().state, 14u);
  EXPECT_EQ(V().totalMs, 60000u);
  EXPECT_TRUE(V().totalRunning);
  EXPECT_EQ(Statuses(), (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(g_path, (std::vector<uint32_t>{EMERGENCY_PATH_EVENT_SECOND_PHASE}));
  OnPers([] { call_EmergencyCycleYield(0); });
  EXPECT_EQ(V().state, 15u);
  tk::RunFor(60000);
  EXPECT_EQ(V().state, 15u) << "the expiry is ignored while yielded";
  EXPECT_EQ(State(), 9);
  OnPers([] { call_EmergencyCycleResume(); });
  EXPECT_EQ(V().state, 0u) << "the total time ran out meanwhile";
  EXPECT_NE(State(), 9);
  EXPECT_TRUE(call_EmergencyExitTestView().flagA) << "the resume sets the exit's flag A";
  // A second run, cancelled with an expiry already posted.
  Fresh();
  RunToCycles();
  EXPECT_EQ(V().state, 14u);
  tk::ClearLogs();
  OnPers([] {
    call_EmergencyCycleTotalExpireNow();  // queued behind this call
    call_EmergencyCycleStop();
  }, 50);
  EXPECT_EQ(V().state, 0u);
  EXPECT_EQ(V().staleTotals, 1u);
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_INVALID), 0u) << "event 10 raised once";
}

// A yield with keep 1 in state 6 (the job machine keeps the slot): the step
// releases without re-sending the slot; the resume goes 16 -> 17 -> the
// pause, and the next cycle follows.
TEST_F(EmergencyCycleTest, YieldKeepingTheSlotAndResume) {
  Profile(2, 2, {{{0x1350C, 0}, 1}});
  RunToCycles();
  Cp(0x0C0B);
  ASSERT_EQ(V().state, 6u) << "waiting for the commands";
  uint8_t out = 9;
  uint8_t slot = 0;
  OnPers([&] { slot = call_EmergencyCycleHeldSlot(&out); });
  EXPECT_EQ(slot, V().requestSlot);
  EXPECT_EQ(out, 1);
  OnPers([] { call_EmergencyCycleYield(1); });
  EXPECT_EQ(V().state, 16u);
  EXPECT_EQ(V().requestSlot, EMERGENCY_CYCLE_NO_SLOT);
  EXPECT_EQ(V().holding, 0);
  EXPECT_FALSE(V().activeRunning);
  EXPECT_TRUE(g_resent.empty()) << "the job machine owns the slot now";
  OnPers([&] { slot = call_EmergencyCycleHeldSlot(&out); });
  EXPECT_EQ(slot, EMERGENCY_CYCLE_NO_SLOT);
  EXPECT_EQ(out, 0);
  OnPers([] { call_EmergencyCycleResume(); });
  EXPECT_EQ(V().state, 12u) << "17, then the request done path: the pause";
  EXPECT_EQ(V().yielded, 0);
  // The 1 s pause ends within a tick of its time, whatever the tick's phase.
  tk::RunFor(980);
  EXPECT_EQ(V().state, 12u) << "still pausing";
  ASSERT_EQ(tk::RunUntil([] { return V().state == 2u; }, 40), KERN_RUN_CONDITION) << "the next cycle";
}

// A yield with keep 0 in state 7: the step ends its own slot (0x1806) and
// waits in 16; the done changes nothing there.
TEST_F(EmergencyCycleTest, YieldReleasingItsOwnSlot) {
  Profile(2, 2);
  RunToCycles();
  Cp(0x0C0B);
  OnPers([] { call_EmergencyCycleYield(0); });
  EXPECT_EQ(V().state, 16u);
  EXPECT_EQ(g_resent.size(), 1u);
  Cp(0x0C09);
  EXPECT_EQ(V().state, 16u);
  OnPers([] { call_EmergencyCycleResume(); });
  EXPECT_EQ(V().state, 12u);
}

// Regression: the session command's done B came in state 7 (the gate freed
// the slot) and the final command then holds the step; a cancel must not
// re-send the slot: 0x1806 for a free slot arms a supervision that stops the
// radio, and for a slot another service took since it ends that service's
// session. The stop goes on as the slot's done would have.
TEST_F(EmergencyCycleTest, StopDoesNotResendASlotNoLongerTheSteps) {
  for (bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "taken by another service" : "free");
    Fresh();
    Profile(2, 2, {{{0x1350C, 0}, 1}});
    RunToCycles();
    Cp(0x0C0B);
    CommandAnswered();  // the type-3 command
    ASSERT_EQ(V().state, 7u);
    const uint8_t slot = V().requestSlot;
    Cp(0x0C08, 0x0100);
    EXPECT_EQ(V().holding, 0);
    uint8_t other = PERS_REQUEST_SLOT_END;
    if (taken) OnPers([&other] { other = pers_AllocRequestSlot(77, &kOtherService); });
    if (taken) {
      ASSERT_EQ(other, slot);
    }
    tk::RunFor(2000);
    ASSERT_EQ(V().state, 9u);
    EXPECT_EQ(V().holding, 1) << "the type-4 command";
    Intent(2);
    EXPECT_EQ(V().state, 0u);
    EXPECT_TRUE(g_resent.empty());
    CommandAnswered();  // the type-4 command's slot, late: logged by the idle step
    if (taken) {
      bool still = false;
      OnPers([&still, other] { still = pers_RequestSlotIsActive(other, &kOtherService); });
      EXPECT_TRUE(still);
      OnPers([other] { pers_ReleaseRequestSlot(other); });
    }
    tk::RunFor(4000);
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

// Regression: emergency mode's proceed after the cycle moved on (here:
// stopped) is logged and does nothing: no command posted, no timer started.
TEST_F(EmergencyCycleTest, ProceedOutsideStateTwoIsIgnored) {
  Profile(2, 2);
  RunToCycles();
  Cp(0x141E, 0);  // state 12
  OnPers([] { call_SessionProceed(); });
  EXPECT_EQ(V().state, 12u);
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_CY_PROCEED), 1u);
  Intent(2);
  EXPECT_EQ(V().state, 0u);
  OnPers([] { call_SessionProceed(); });
  EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_CY_PROCEED), 2u);
  EXPECT_EQ(pers_RequestSlotCountActive(), 0u);
  tk::RunFor(4000);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// Regression: a user cancel during the location report (state 8) or the
// final command (state 9) ends the step; the report's end or the command's
// done that follows is logged, not a fatal stop. Outside 0 and 16-18 such a
// late continuation still stops the radio.
TEST_F(EmergencyCycleTest, LateContinuationsAfterACancel) {
  for (bool report : {true, false}) {
    SCOPED_TRACE(report ? "location report" : "final command");
    Fresh();
    // Network 0's location option (0x11553 with 0x11554) names record 0 of
    // table 0x12D, whose bit 3 asks for the report; reporting is on.
    // Without the report no receiver is in use (location reporting 0x14516 off).
    Profile(2, 2, {{{0x1350C, 0}, report ? 0u : 1u}, {{0x11554, 0}, 1}, {{0x11553, 0}, 1}, {{0x11555, 0}, 0},
                   {{0x12D03, 0}, 1}, {{0x1450F, 0}, 1}, {{0x14516, 0}, report ? 1u : 0u}});
    // The network's trunked load opens the activity links, whose activities
    // register traffic channel clients: the table as the CP task's start
    // makes it.
    OnCp([] { trk_ClientInit(); });
    call_ShortDataPathReset();
    // The receiver is in use while a fix is held; the transmit path keeps
    // the report without an answer.
    GpsFix fix{};
    fix.status = 1;
    gps_SetLatestFix(report ? &fix : nullptr);
    RunToCycles();
    EXPECT_EQ(V().wantLocation, 1);
    Cp(0x0C0B);
    if (!report) CommandAnswered();  // the type-3 command
    tk::RunFor(2000);
    ASSERT_EQ(V().state, report ? 8u : 9u);
    const auto& sent = call_ShortDataPathFake()->sent;
    ASSERT_EQ(sent.size(), report ? 1u : 0u);
    if (report) {
      EXPECT_EQ(sent[0].kind, 3u) << "a location report";
    }
    tk::ClearLogs();
    Cancel();
    OnPers([report] {
      if (report) {
        call_ShortDataPathComplete(DATA_JOB_CODE_NOT_SENT);
      } else {
        call_EmergencyCycleCommandDone();
      }
    });
    EXPECT_EQ(tk::LogCount(EMERGENCY_LOG_CY_LATE), 1u);
    EXPECT_EQ(V().state, 0u);
  }
  Fresh();
  RunToCycles();
  Cp(0x141E, 0);  // the pause: state 12 waits for no command
  EXPECT_FATAL(OnPers([] { call_EmergencyCycleCommandDone(); }), EMERGENCY_FATAL_CY_COMMAND, 12);
}

}  // namespace emergency_cycle_test
