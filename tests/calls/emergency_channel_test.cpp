// The emergency channel step in a booted radio: the report channel rules,
// the trunking service's busy flag and wait with their timers, the location
// step, the type-31 activity's answers and the wait mask, the ready action,
// and the stop asked while the step waits for another service.
#include <gtest/gtest.h>

#include "calls/activity_stack.h"
#include "core/heap.h"
#include "location/report/loc_report.h"
#include "location/units/received_positions.h"
#include "pers/trunked/alarm_cycle.h"
#include "radio_hw/event_listeners.h"
#include "tests/calls/emergency_fixture.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_pers_services.h"
#include "trunking/trk_traffic_clients.h"
#include "trunking/unit_monitor.h"

namespace {

std::vector<uint32_t> g_path_events;
void PathListener(uint32_t code) { g_path_events.push_back(code); }

// A blocking activity of priority 9 (type 8) that keeps the type-31
// activity queued.
void BlockStarted(void*, uint32_t) {}
void BlockFinished(uint32_t, uint32_t, void*, uint32_t) {}
uint32_t BlockMayClose(uint32_t, void*) { return 1; }
uint32_t BlockYield(uint32_t, uint32_t, void*) { return 1; }  // wait
void BlockRejected(uint32_t, uint32_t, void*) {}
constexpr CallActivityOps kBlockOps = {BlockStarted, BlockFinished, BlockMayClose, BlockYield,
                                       BlockRejected, nullptr,      nullptr,       nullptr};
uint32_t AnyQueued(uint32_t, const CallActivity*) { return 1; }

class EmergencyChannelTest : public EmergencyTest {
 protected:
  void SetUp() override {
    EmergencyTest::SetUp();
    g_path_events.clear();
    OnPers([] { (void)path_AddEventListener(PathListener); });
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnPers([] { path_RemoveEventListener(PathListener); });
    EmergencyTest::TearDown();
  }
  static void Block() {
    OnPers([] { (void)call_PushActivity(0xFFFF, 8, 0, 0, sys_Calloc(1, 16), &kBlockOps); });
  }
  static uint32_t StepState() { return call_EmergencyChannelState(); }
};

// The report channel: the selected address's channel 0 (network 0); profile
// mode 1 reports on the profile's channel 1 only with 0x11509 set; a held
// revert channel on a network with 0x11509 wins while the channel is free.
TEST_F(EmergencyChannelTest, ReportChannelRules) {
  struct Case {
    const char* name;
    SeqToneFixture::Rows rows;
    uint16_t revert;
    bool busy;
    bool result;
    uint16_t channel;
  };
  const Case cases[] = {
      {"the selected address", {}, 0xFFFF, false, true, 0},
      {"its network without 0x11509", {{{0x11509, 0}, 0}}, 0xFFFF, false, false, 0},
      {"profile mode 1", {{{0x13501, 0}, 1}, {{0x13502, 0}, 1}}, 0xFFFF, false, true, 1},
      {"profile mode 1, 0x11509 clear: none although 0x13502 names one",
       {{{0x13501, 0}, 1}, {{0x13502, 0}, 1}, {{0x11509, 1}, 0}},
       0xFFFF,
       false,
       false,
       1},
      {"a held revert channel", {}, 1, false, true, 1},
      {"a held revert channel while busy", {}, 1, true, true, 0},
      {"a revert channel whose network lacks 0x11509", {{{0x11509, 1}, 0}}, 1, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.rows);
    SelectionBusy(c.busy);
    // No configured channel: the rules start from the selected address.
    OnPers([] { cp_SelectedChannelSet(CP_SELECTED_NONE); });
    bool result = false;
    uint16_t channel = 0xFFFF;
    OnPers([&] {
      call_EmergencyRecordGet()->revertChannel = c.revert;
      result = call_GetReportChannel(&channel);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(channel, c.channel);
  }
}

// A running radio unit monitor defers the select to its call-back,
// supervised for 2500 ms: the call-back (at the monitor's finish) selects and
// stops the timer; without it the expiry logs and selects.
TEST_F(EmergencyChannelTest, BusyTrunkingServiceDefersTheSelect) {
  for (bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "the call-back runs" : "the 2500 ms expiry");
    Restart();
    // Restoring: a deferred call-back waits for the monitor's finish.
    OnPers([] { trk_RadioUnitMonitorTestSet({RUM_RESTORING, 0, 1, 0, 0}); });
    Out().clear();
    tk::ClearLogs();
    Intent(0);
    EXPECT_EQ(StepState(), 1u);
    EXPECT_EQ(OutIds(), (std::vector<std::string>{"P1413", "P1415"}));
    // The main timer's event in Restoring finishes the monitor.
    if (answered) OnPers([] { trk_RadioUnitMonitorTestMainTimer(); });
    tk::RunFor(answered ? 2600 : 2480);
    EXPECT_EQ(StepState(), answered ? 3u : 1u);
    tk::RunFor(answered ? 0 : 40);
    EXPECT_EQ(StepState(), 3u);
    EXPECT_EQ(tk::Logged(EMERGENCY_LOG_CH_SERVICE), !answered);
    EXPECT_EQ(Out().back().id, 0x1C89);
    OnPers([] { trk_RadioUnitMonitorTestReset(); });
  }
}

// On a network of type 6 the emergency needs a tracked network, and with
// the network's own answer (0x11544) the network's P25 digital operation
// (switchable mode 2); a reported service mode stops it everywhere.
TEST_F(EmergencyChannelTest, NetworkTypeSixAndServiceMode) {
  Plug({{{0x11544, 1}, 1}});
  struct Case {
    const char* name;
    uint32_t type;
    int tracked;  // -1 none
    uint32_t switchableMode;
    bool serviceMode;
    bool goesOn;
  };
  const Case cases[] = {
      {"type 1", 1, -1, 0, false, true},
      {"type 1 with a service mode", 1, -1, 2, true, false},
      {"type 6 without a tracked network", 6, -1, 2, false, false},
      {"type 6, tracked network without 0x11544", 6, 0, 0, false, true},
      {"type 6, 0x11544, P25 digital", 6, 1, 2, false, true},
      {"type 6, 0x11544, conventional", 6, 1, 1, false, false},
      {"type 6, 0x11544, analog", 6, 1, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    call_NetworkTrackingTestSet(c.tracked >= 0, static_cast<uint16_t>(c.tracked < 0 ? 0 : c.tracked));
    trk_SiteEventsTestEdit()->serviceReport.modeWord = c.serviceMode;
    // The mode applied before the type changes: no type-6 side effects.
    OnPers([&c] {
      trk_ApplySwitchableMode(c.switchableMode);
      trk_ChannelContextTestEdit()->networkType = c.type;
    });
    Intent(0);
    EXPECT_EQ(StepState(), c.goesOn ? 3u : 12u);
    EXPECT_EQ(State(), c.goesOn ? 3 : 0);
    trk_SiteEventsTestEdit()->serviceReport.modeWord = 0;
  }
  OnPers([] { trk_ChannelContextTestReset(); });
}

// The 600 ms trunking wait runs under a 630 ms step timer: outside trunked
// scope it answers at once; in scope without service it answers 0 at 600 ms,
// in time for the step timer, and the step goes on.
TEST_F(EmergencyChannelTest, TrunkingWaitUnderItsTimer) {
  // The selection's trunked load opens the activity links, whose activities
  // register traffic channel clients.
  OnCp([] { trk_ClientInit(); });
  Intent(0);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
  EXPECT_FALSE(trk_IsServiceWaitRunning());
  tk::RunFor(700 + EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(tk::LastFatal(), nullptr);

  OnPers([] { trk_ChannelContextTestEdit()->networkType = 3; });  // trunked scope, no service
  Intent(0);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 580);
  EXPECT_EQ(StepState(), 5u);
  EXPECT_TRUE(trk_IsServiceWaitRunning());
  tk::RunFor(40);
  EXPECT_FALSE(trk_IsServiceWaitRunning());
  EXPECT_NE(StepState(), 5u);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  OnPers([] { trk_ChannelContextTestReset(); });
}

std::vector<uint32_t> g_engineSent;
void EngineSend(const LocReportTriggers* t, const GpsFix*) { g_engineSent.push_back(t->triggers); }
const LocReportSink kEngineSink = {EngineSend, nullptr, nullptr};

// With 0x1150A on the tracked network the step announces path event 6 and
// waits up to 1100 ms for the location report engine's emergency report,
// then registers a trunking client whose result opens the activity.
TEST_F(EmergencyChannelTest, LocationStep) {
  Plug({{{0x1150A, 0}, 1}});
  call_NetworkTrackingTestSet(true, 0);
  // A configured engine with a sink and a bearer: the report goes out and
  // its result never comes.
  g_engineSent.clear();
  OnPers([] {
    LocReportConfig cfg{};
    cfg.emergencyEnabled = 1;
    (void)loc_ReportConfigure(&cfg);
    (void)loc_ReportSinkSet(&kEngineSink);
    loc_SystemEventHandle(2);
  });
  OnCp([] { trk_ClientInit(); });  // the traffic client table, as the CP task's start makes it
  Intent(0);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
  EXPECT_EQ(StepState(), 7u);
  EXPECT_TRUE(call_EmergencyChannelInLocation());
  EXPECT_EQ(g_path_events, (std::vector<uint32_t>{6}));
  EXPECT_EQ(g_engineSent, (std::vector<uint32_t>{LOC_REPORT_EMERGENCY}));
  tk::RunFor(950);
  EXPECT_EQ(StepState(), 7u);
  tk::RunFor(100);  // the 1100 ms expiry: on as if the report was sent
  EXPECT_EQ(State(), 15);
  EXPECT_EQ(Last(0x1802), (Bytes{1, 1, 0, 0}));
  tk::RunFor(EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(State(), 0);
  OnPers([] {
    loc_ReportSinkClear();
    (void)loc_ReportConfigure(nullptr);
  });
}

// The activity's answers: may close 1 only for 19 (8 and 9 clear the wait
// bit, answer 0); other requests 2 for 7, 8, 9, 30, 31 (8 and 9 set the
// wait bit), else 3.
TEST_F(EmergencyChannelTest, ActivityAnswers) {
  struct Case {
    uint32_t reason;
    uint32_t mayClose;
    uint32_t yield;
    bool waitBit;  // 0x141B posted
  };
  const Case cases[] = {{0, 0, 3, false}, {7, 0, 2, false},  {8, 0, 2, true},   {9, 0, 2, true},
                        {15, 0, 3, false}, {19, 1, 3, false}, {30, 0, 2, false}, {31, 0, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Out().clear();
    uint32_t mayClose = 9;
    uint32_t yield = 9;
    OnPers([&] {
      mayClose = call_EmergencyActivityOps()->mayClose(c.reason, nullptr);
      yield = call_EmergencyActivityOps()->yield(1, c.reason, nullptr);
    }, 0);
    EXPECT_EQ(mayClose, c.mayClose);
    EXPECT_EQ(yield, c.yield);
    EXPECT_EQ(OutIds(), (c.waitBit ? std::vector<std::string>{"P141B", "P141B"} : std::vector<std::string>{}));
    if (c.waitBit) {
      EXPECT_EQ(Out()[0].body, (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
      EXPECT_EQ(Out()[1].body, (Bytes{0, 0, 0, 1, 1, 0, 0, 0}));
    }
    tk::RunFor(5);
  }
}

// The machine waits in state 1 while the wait mask holds a bit: set by the
// activity's other-request answer before the channel is ready, another
// bit's clearing leaves it, and only the last bit's clearing goes on.
TEST_F(EmergencyChannelTest, WaitMaskHoldsStateOne) {
  Intent(0);
  OnPers([] { (void)call_EmergencyActivityOps()->yield(1, 8, nullptr); });
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
  EXPECT_EQ(State(), 1);
  EXPECT_EQ(Rec().waitMask, EMERGENCY_WAIT_ACTIVITY);
  auto clear = [](uint32_t bits) {
    alignas(8) uint8_t m[16] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, EMERGENCY_MSG_WAIT_MASK, 0};
    sys_PutBe32(m + 8, bits);
    sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
    tk::RunFor(20);
  };
  clear(2);
  EXPECT_EQ(State(), 1);
  clear(EMERGENCY_WAIT_ACTIVITY);
  tk::RunFor(EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{2, 3, 1, 5, 16, 9, 7, 14, 15, 0}));
}

// The ready action: CP 0x1802 {1, kind 0}, 0x182E (15, 1) only with the
// profile's mode-15 option, call mode 11 only for a class-0 channel whose
// mode list has an entry, the profile's flags and exit action loaded.
TEST_F(EmergencyChannelTest, ReadyActionTable) {
  struct Case {
    const char* name;
    uint32_t action;  // intent action: 0 kind 0, 1 kind 1
    SeqToneFixture::Rows rows;
    uint32_t modeValue;
    Bytes flags;
    bool mode15;
    bool mode11;
    uint16_t recordFlags;  // 0x1000 | 0x4000 | 0x8000 | 0x0200 as loaded
  };
  const Case cases[] = {
      {"kind 0, nothing set", 0, {}, 100, {1, 1, 0, 0}, false, false, 0},
      {"kind 1, nothing set", 1, {}, 100, {1, 0, 0, 0}, false, false, 0},
      {"kind 0 with its mode-15 option", 0, {{{0x13513, 0}, 1}}, 100, {1, 1, 0, 0}, true, false, 0x8000},
      {"kind 1 ignores kind 0's options", 1, {{{0x13513, 0}, 1}, {{0x13512, 0}, 1}}, 100, {1, 0, 0, 0}, false,
       false, 0},
      {"kind 1 with its options", 1, {{{0x13518, 0}, 1}, {{0x13517, 0}, 1}, {{0x1351C, 0}, 1}}, 100, {1, 0, 0, 0},
       true, false, 0x9200},
      {"class 0 with a mode-11 entry", 0, {{{0x11527, 0}, 1}, {{0x12002, 0}, 11}, {{0x12001, 0}, 4}}, 4, {1, 1, 0, 0},
       false, true, 0},
      {"class 0 without one", 0, {{{0x11527, 0}, 1}}, 100, {1, 1, 0, 0}, false, false, 0},
      {"a mode-11 entry on class 2", 0, {{{0x11527, 0}, 2}, {{0x12002, 0}, 11}, {{0x12001, 0}, 4}}, 4, {1, 1, 0, 0},
       false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.rows);
    Restart();
    OnPers([] { msg_DataSupportTestReset(); });
    Intent(c.action);
    Out().clear();
    static uint16_t s_flags;  // the record's flags as 0x1414 leaves
    s_flags = 0;
    call_EmergencySetSendTap([](uint32_t task, const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      Out().push_back({task, m->id, Bytes(b + 8, b + m->size)});
      if (m->id == EMERGENCY_MSG_READY) s_flags = call_EmergencyRecordGet()->flags;
    });
    OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
    EXPECT_EQ(Last(0x1802), c.flags);
    const bool mode15 = std::any_of(Out().begin(), Out().end(), [](const Sent& s) {
      return s.id == 0x182E && s.body == Bytes{0, 0, 0, 15, 0, 0, 0, 1};
    });
    EXPECT_EQ(mode15, c.mode15);
    uint32_t remembered = 0;
    OnPers([&] { remembered = msg_StatusRememberedType(); });
    EXPECT_EQ(remembered == 11, c.mode11);
    EXPECT_EQ(s_flags & 0xD200, c.recordFlags);
  }
}

// The selection hold's start takes the step on: on a busy channel the step
// holds the selection (state 6); once the hold has started (its talkgroup
// change from (7, 3) found no session to join, answered "not usable" (0, 0,
// 1, 10) and closed the hold), the step pushes its own activity, which
// starts and runs the ready action (0x1802) to the step's end (state 0).
TEST_F(EmergencyChannelTest, TheSelectionHoldsStartTakesTheStepOn) {
  Restart();
  Bodies().clear();
  Out().clear();
  SelectionBusy(true);
  Sel().currentChannel = 0;
  Sel().selectedAddress = 5;
  Intent(0);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
  EXPECT_EQ(Rec().flags & EMERGENCY_FLAG_REVERT_HELD, EMERGENCY_FLAG_REVERT_HELD);
  EXPECT_EQ(Rec().revertAddress, 5);
  ASSERT_FALSE(CallsTest::Sent(0x1CAA).empty());
  EXPECT_EQ(CallsTest::Sent(0x1CAA).back()[0], 7);
  EXPECT_EQ(CallsTest::Sent(0x1CAA).back()[19], 10);
  EXPECT_FALSE(Last(0x1802).empty()) << "the ready action ran";
  EXPECT_EQ(StepState(), 0u);
  static uint32_t top;
  OnPers([] { top = call_GetTopActivityType(); });
  EXPECT_EQ(top, EMERGENCY_ACTIVITY_TYPE);
}

// A stop asked while the step waits for the held selection (state 6) waits
// for the step: here the hold waits behind a busier activity. Once that
// activity ends the hold starts, the step goes on and the stop it kept ends
// it: the teardown hears it stopped and the procedure, after its exit,
// returns to state 0, handing the held selection back.
TEST_F(EmergencyChannelTest, TeardownWaitsForTheHeldSelection) {
  Restart();
  Bodies().clear();
  SelectionBusy(true);
  Sel().currentChannel = 0;
  Sel().selectedAddress = 5;
  Block();
  Intent(0);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
  ASSERT_EQ(StepState(), 6u);
  EXPECT_EQ(Rec().flags & EMERGENCY_FLAG_REVERT_HELD, EMERGENCY_FLAG_REVERT_HELD);
  EXPECT_EQ(Rec().revertChannel, 0);
  EXPECT_EQ(Rec().revertAddress, 5);
  EXPECT_TRUE(CallsTest::Sent(0x1CAA).empty()) << "the hold waits";
  Intent(2);  // cancel: the teardown asks the step to stop
  EXPECT_EQ(State(), 14);
  EXPECT_EQ(call_EmergencyTeardownState(), 1);
  tk::RunFor(EMERGENCY_ACTIVITY_MS + 100);
  EXPECT_EQ(StepState(), 6u) << "the stop waits for the step";
  EXPECT_EQ(call_EmergencyTeardownState(), 1);
  OnPers([] { (void)call_RequestActivityClose(15); }, 20);  // the busier activity ends
  EXPECT_FALSE(CallsTest::Sent(0x1CAA).empty()) << "the hold started";
  SelectionBusy(false);
  Bodies().clear();
  tk::RunFor(EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(StepState(), 0u);
  EXPECT_EQ(call_EmergencyTeardownState(), 0);
  // The selection goes back to 5 through a change activity (type 45).
  static std::vector<std::vector<uint32_t>> queued;
  queued.clear();
  OnPers([] {
    (void)call_CancelQueuedActivities(0, [](uint32_t, const CallActivity* a) -> uint32_t {
      queued.push_back({a->type, a->ownerA, a->ownerB});
      return 0;
    });
  });
  // The exit's close (reason 19) may have let the change run already;
  // when it waits, it is the change. Its owner is the last requester: the
  // exit's own cancel intent (this node, port 0).
  if (!queued.empty()) {
    EXPECT_EQ(queued[0], (std::vector<uint32_t>{CALL_TYPE_CHANNEL_CHANGE, N(), 0}));
  }
  EXPECT_EQ(Rec().flags & EMERGENCY_FLAG_REVERT_HELD, 0);
}

// After the channel check report, a refused activity fails the step with
// endCode 3: 3 -> 4 -> 14 -> 15 -> 0.
TEST_F(EmergencyChannelTest, RefusedActivityAfterTheCheckAborts) {
  Block();
  Intent(0);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
  ASSERT_EQ(StepState(), 9u);
  OnPers([] { (void)call_CancelQueuedActivities(0, AnyQueued); }, 50 + EMERGENCY_EXIT_END_MS);
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{2, 3, 4, 14, 15, 0}));
  // The channel check (code 0), the failed step (code 4), then the end
  // reports endCode 3.
  std::vector<Bytes> statuses;
  for (const Sent& s : Out())
    if (s.id == 0x1C89) statuses.push_back(s.body);
  EXPECT_EQ(statuses, (std::vector<Bytes>{{7, 3, N(), P(), 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0},
                                          {7, 3, N(), P(), 0, 0, 0, 4, 0, 16, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0},
                                          {7, 3, N(), P(), 0, 0, 0, 2, 0, 16, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}}));
}

// A network that answers the emergency itself (0x11544 on the tracked
// network) restarts the whole service when the activity starts, with the
// sentence service's follow-up, and sends no channel check and no CP flags.
// The follow-up opens the sentence service's view: the trunked alarm cycle
// registered there switches on and begins its session.
TEST_F(EmergencyChannelTest, NetworkAnswerRestartsTheService) {
  Plug({{{0x11544, 0}, 1}});
  call_NetworkTrackingTestSet(true, 0);
  OnPers([] { pers_AlarmCycleInit(); });
  ASSERT_EQ(pers_AlarmCycleTestView().state, ALARM_CYCLE_IDLE);
  ASSERT_FALSE(loc_ReceivedViewFlag());
  Intent(0);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(StepState(), 0u);
  EXPECT_EQ(OutIds(), (std::vector<std::string>{"P1413", "P1415", "P1C87", "P141A", "P1415"}));
  EXPECT_TRUE(loc_ReceivedViewFlag());
  EXPECT_EQ(pers_AlarmCycleTestView().state, ALARM_CYCLE_REQUESTING);
  OnPers([] { pers_AlarmCycleOff(); });
}

}  // namespace

namespace {

// Regression: an expiry posted just before the procedure restarted reached
// the new step. Here the 6000 ms expiry of a pushed activity is posted while
// the PERS task is held, the step restarts and is in its trunking wait
// (state 5, where an expiry stops the radio) when the old expiry is taken:
// it is dropped and counted.
TEST_F(EmergencyChannelTest, StaleExpiryAfterARestartIsDropped) {
  Block();
  Intent(0);
  OnPers([] { call_EmergencyChannelSlotReady(); }, 100);
  ASSERT_EQ(StepState(), 9u);
  const uint32_t stale = call_EmergencyChannelStaleExpiries();
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    sys_TaskDelayMs(EMERGENCY_ACTIVITY_MS + 100);  // the expiry is posted meanwhile
    call_EmergencyChannelReset();
    call_EmergencyChannelTestSetState(5);
  });
  tk::RunFor(EMERGENCY_ACTIVITY_MS + 200);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(call_EmergencyChannelStaleExpiries(), stale + 1);
  EXPECT_EQ(StepState(), 5u);
  OnPers([] { call_EmergencyChannelTestSetState(0); });
}

}  // namespace
