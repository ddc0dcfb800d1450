// The monitor request with the CP task's monitor switch, the selection
// debounce, the location report set-up with its short report, and the four
// message relays, on a booted radio with conventional entry 0 selected.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_pending.h"
#include "calls/emergency/location_setup.h"
#include "tests/doubles/calls/emergency_taps.h"
#include "calls/emergency/monitor_request.h"
#include "calls/emergency/selection_debounce.h"
#include "calls/call_requests.h"
#include "calls/message_service.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "cp/network/signalling_session.h"
#include "location/gps/gps_fix.h"
#include "location/report/loc_report.h"
#include "pers/services/data_jobs.h"
#include "pers/status/status_event.h"
#include "radio_hw/event_listeners.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "tests/calls/calls_fixture.h"
#include "tests/location/gps_receiver_fixture.h"
#include "trunking/trk_channel_context.h"
#include "tests/doubles/calls/short_data_recorder.h"

namespace monitor_request_test {

class MonitorRequestTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    OnPers([] {
      cp_SelectedChannelSet(0);
      call_MonitorTestReset();
      call_SelectionDebounceTestReset();
      call_LocationSetupTestReset();
      call_RelayTestReset();
    });
    OnCp([] { path_MonitorOff(); });
    HeadOnChannel(true);
    Clear();
  }
  void TearDown() override {
    call_RelaySetTap(nullptr);
    gps_SetLatestFix(nullptr);
    CallsTest::TearDown();
  }
  static void Clear() {
    Bodies().clear();
    L().clear();
    tk::ClearLogs();
  }
  static MonitorRequestView V() { return call_MonitorView(); }
  // The manager's check: its head session (the selection's call session)
  // active on the selected channel, as a selection leaves it; or not on a
  // channel.
  static void HeadOnChannel(bool on) {
    OnPers([on] {
      uint32_t h = call_GetHeadSession();
      if (!call_HasHeadSession()) (void)call_StartCallSession(1, 4, 2, 0, &h, nullptr, 0, 0, 0, 0);
      h = call_GetHeadSession();
      call_SetSessionChannel(h, on ? 0 : CALL_NO_CHANNEL);
      call_SetSessionState(h, CALL_SESS_ACTIVE);
    });
  }
  // The category-2 status events sent, as "code,qualifier,announce".
  static Strings Reports() {
    Strings out;
    for (const auto& [id, b] : Bodies())
      if (id == PERS_MSG_STATUS_EVENT && sys_GetBe32(b.data() + 4) == CALL_MONITOR_CATEGORY)
        out.push_back(std::to_string(sys_GetBe32(b.data() + 8)) + "," + std::to_string(b[12]) + "," +
                      std::to_string(b[13]));
    return out;
  }
  static uint32_t PathMonitor() {
    uint32_t v = 0;
    OnCp([&v] { v = path_MonitorModeGet(); });
    return v;
  }
  static void Pending(bool on) {
    OnPers([on] {
      if (on) {
        call_OnEvent0C07(CallPending());
      } else {
        call_CallPendingReset();
      }
    });
  }
  static void Trunked(bool on) { trk_ChannelContextTestEdit()->networkType = on ? 3 : 0; }
};

// call_MonitorOn by its conditions: the report, whether a request stands
// afterwards, and whether the CP task switched monitor on (state 2 after
// its answer, the arbiter's monitor request on).
TEST_F(MonitorRequestTest, MonitorOnTable) {
  struct Case {
    const char* name;
    uint32_t kind;
    bool armedBefore, blocked, held, trunked, fieldOff, pending, active;
    Strings reports;
    uint8_t armed;
    bool switched;
  };
  const Case cases[] = {
      {"kind 0", 0, false, false, false, false, false, false, false, {"0,1,1"}, 1, true},
      {"kind 1", 1, false, false, false, false, false, false, false, {"0,1,1"}, 1, true},
      {"already armed: nothing", 0, true, false, false, false, false, false, false, {}, 1, false},
      {"blocked, kind 0", 0, false, true, false, false, false, false, false, {"6,1,1"}, 0, false},
      {"blocked, kind 1 stays armed", 1, false, true, false, false, false, false, false, {"6,1,1"}, 1, false},
      {"selection held", 0, false, false, true, false, false, false, false, {"6,1,1"}, 0, false},
      {"trunked scope", 0, false, false, false, true, false, false, false, {"6,1,1"}, 0, false},
      {"0x10527 clear", 0, false, false, false, false, true, false, false, {"6,1,1"}, 0, false},
      {"call pending, kind 0", 0, false, false, false, false, false, true, false, {"6,1,1"}, 0, false},
      {"call pending, kind 1 disarmed", 1, false, false, false, false, false, true, false, {"6,1,1"}, 0, false},
      {"already monitoring: no switch", 0, false, false, false, false, false, false, true, {"0,1,1"}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fieldOff) Plug({}, {{{0x10527, 0}, {0}}});
    OnPers([] { call_MonitorTestReset(); });
    if (c.armedBefore) OnPers([] { call_MonitorOn(1, 0); }, 20);
    if (c.blocked) OnPers([] { call_MonitorChannelChanged(1); });
    OnCp([] { path_MonitorOff(); });
    Sel().trunkedActive = c.held ? 1 : 0;
    Trunked(c.trunked);
    Pending(c.pending);
    if (c.active) OnPers([] { call_MonitorTestSet(0, CALL_MONITOR_ON); });  // the selected channel monitored
    Clear();
    const uint32_t stateBefore = V().state;
    OnPers([&c] { call_MonitorOn(c.kind, 0); }, 20);
    EXPECT_EQ(Reports(), c.reports);
    EXPECT_EQ(V().armed, c.armed);
    EXPECT_EQ(V().state, c.switched ? CALL_MONITOR_ON : stateBefore);
    EXPECT_EQ(PathMonitor(), c.switched ? PATH_MONITOR_MODE_ON : PATH_MONITOR_MODE_OFF);
    Sel().trunkedActive = 0;
    Trunked(false);
    Pending(false);
    if (c.fieldOff) Plug({});
  }
  // The manager's own check: no head session on a channel refuses.
  HeadOnChannel(false);
  OnPers([] { call_MonitorTestReset(); });
  Clear();
  OnPers([] { call_MonitorOn(0, 0); }, 20);
  EXPECT_EQ(Reports(), Strings{"6,1,1"});
  EXPECT_EQ(V().armed, 0);
  HeadOnChannel(true);
}

// Off: the switch through the CP task (state 3, then 0 on its answer); a
// pending call refuses with code 7 and keeps the request; a channel of
// 0xFFFF is logged and goes on; another channel ends only a kind-1 request.
TEST_F(MonitorRequestTest, MonitorOff) {
  OnPers([] { call_MonitorOn(0, 0); }, 20);
  ASSERT_EQ(V().state, CALL_MONITOR_ON);
  Pending(true);
  Clear();
  OnPers([] { call_MonitorOff(0); }, 20);
  EXPECT_EQ(Reports(), (Strings{"7,1,1"}));
  EXPECT_EQ(V().armed, 1u);
  Pending(false);
  Clear();
  OnPers([] { call_MonitorOff(5); }, 20);
  EXPECT_EQ(Reports(), Strings{}) << "kind 0 on another channel";
  OnPers([] {
    call_MonitorOff(0);
    EXPECT_EQ(call_MonitorView().state, CALL_MONITOR_SWITCHING_OFF);
  }, 20);
  EXPECT_EQ(Reports(), (Strings{"1,1,1"}));
  EXPECT_EQ(V().state, CALL_MONITOR_OFF);
  EXPECT_EQ(V().armed, 0u);
  EXPECT_EQ(V().channel, CALL_MONITOR_NO_CHANNEL);
  EXPECT_EQ(PathMonitor(), PATH_MONITOR_MODE_OFF);

  OnPers([] { call_MonitorOn(1, 0); }, 20);
  Clear();
  OnPers([] { call_MonitorOff(0xFFFF); }, 20);
  EXPECT_EQ(tk::Logged(CALL_LOG_MONITOR_NO_CHANNEL), 1u);
  EXPECT_EQ(Reports(), (Strings{"1,1,1"}));
  EXPECT_EQ(V().state, CALL_MONITOR_OFF);
}

// Switches are sent only from states 0 and 2; an answer in state 0 or 2 is
// logged; a resend repeats the switch under way.
TEST_F(MonitorRequestTest, SwitchAndAnswers) {
  OnPers([] {
    call_MonitorSwitchOn();
    call_MonitorSwitchOff();  // switching on: logged, not sent
    call_MonitorResend();     // the on again
  }, 20);
  EXPECT_EQ(tk::Logged(CALL_LOG_MONITOR_SWITCH_BUSY), 1u);
  EXPECT_EQ(tk::Logged(CALL_LOG_MONITOR_ANSWER), 1u) << "the second answer found state 2";
  EXPECT_EQ(V().state, CALL_MONITOR_ON);
  EXPECT_EQ(PathMonitor(), PATH_MONITOR_MODE_ON);
  EXPECT_FALSE(call_MonitorIsOn(CALL_MONITOR_NO_CHANNEL));
}

// A channel change: reason 1 blocks, any other unblocks; an armed kind-0
// request ends, a kind-1 request switches on again only for a reason other
// than 1 and 2 outside trunked scope.
TEST_F(MonitorRequestTest, ChannelChanged) {
  struct Case {
    const char* name;
    int kind;  // -1 not armed
    uint32_t reason;
    bool trunked;
    std::string report;
    uint8_t armed;
    bool switched;
  };
  const Case cases[] = {
      {"not armed", -1, 5, false, "1,0,1", 0, false},
      {"kind 0, reason 1", 0, 1, false, "1,0,1", 0, false},
      {"kind 0, reason 2", 0, 2, false, "1,0,1", 0, false},
      {"kind 0, reason 5", 0, 5, false, "1,0,1", 0, false},
      {"kind 1, reason 1", 1, 1, false, "1,0,1", 1, false},
      {"kind 1, reason 2", 1, 2, false, "1,0,1", 1, false},
      {"kind 1, reason 5", 1, 5, false, "0,0,1", 1, true},
      {"kind 1, reason 5, trunked", 1, 5, true, "1,0,1", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { call_MonitorTestReset(); });
    if (c.kind >= 0) OnPers([&c] { call_MonitorOn(static_cast<uint32_t>(c.kind), 0); }, 20);
    OnCp([] { path_MonitorOff(); });
    Trunked(c.trunked);
    Clear();
    OnPers([&c] { call_MonitorChannelChanged(c.reason); }, 20);
    Trunked(false);
    EXPECT_EQ(Reports(), (Strings{c.report}));
    EXPECT_EQ(V().blocked, c.reason == 1 ? 1u : 0u);
    EXPECT_EQ(V().armed, c.armed);
    EXPECT_EQ(V().state, c.switched ? CALL_MONITOR_ON : CALL_MONITOR_OFF);
    EXPECT_EQ(PathMonitor(), c.switched ? PATH_MONITOR_MODE_ON : PATH_MONITOR_MODE_OFF);
    bool allowed = true;
    OnPers([&allowed] { allowed = call_MonitorAllowed(); });
    EXPECT_EQ(allowed, c.reason != 1);
  }
}

// Refresh: allowed, it switches by the request and reports a kind-1 request;
// not allowed, it only clears the state.
TEST_F(MonitorRequestTest, Refresh) {
  OnPers([] { call_MonitorOn(1, 0); }, 20);
  Clear();
  OnPers([] { call_MonitorRefresh(); }, 20);
  EXPECT_EQ(tk::Logged(CALL_LOG_MONITOR_SWITCH_BUSY), 0u);
  EXPECT_EQ(Reports(), (Strings{"0,0,1"}));
  EXPECT_EQ(V().state, CALL_MONITOR_ON);
  Sel().trunkedActive = 1;
  OnPers([] { call_MonitorRefresh(); }, 20);
  Sel().trunkedActive = 0;
  EXPECT_EQ(V().state, CALL_MONITOR_OFF);
  OnPers([] { call_MonitorReset(); });
  Clear();
  OnPers([] { call_MonitorRefresh(); }, 20);
  EXPECT_EQ(Reports(), (Strings{"1,0,1"}));
  EXPECT_EQ(PathMonitor(), PATH_MONITOR_MODE_OFF);
}

// A change becomes stable after 2000 ms; the stable value again cancels a
// pending change.
TEST_F(MonitorRequestTest, SelectionDebounce) {
  OnPers([] { call_SelectionDebounce(1, 5); });
  tk::RunFor(CALL_SELECTION_DEBOUNCE_MS - 50);
  EXPECT_EQ(call_SelectionDebounceView().stableValue, 0u);
  tk::RunFor(100);
  EXPECT_EQ(call_SelectionDebounceView().stableFlag, 1u);
  EXPECT_EQ(call_SelectionDebounceView().stableValue, 5u);
  EXPECT_FALSE(call_SelectionDebounceView().timerExists);
  OnPers([] { call_SelectionDebounce(1, 7); });
  tk::RunFor(1000);
  OnPers([] { call_SelectionDebounce(2, 5); });  // the stable state again
  EXPECT_FALSE(call_SelectionDebounceView().timerExists);
  tk::RunFor(3000);
  EXPECT_EQ(call_SelectionDebounceView().stableValue, 5u);
}

// Regression: the expiry checked only that a timer existed, so one posted
// while the PERS task was busy took effect after the timer had been deleted
// and created again. It is dropped now, and the new change waits its 2000 ms.
TEST_F(MonitorRequestTest, StaleDebounceExpiryIsDropped) {
  OnPers([] { call_SelectionDebounce(1, 7); });
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    sys_TaskDelayMs(CALL_SELECTION_DEBOUNCE_MS + 100);  // the expiry is posted meanwhile
    call_SelectionDebounce(0, 0);                        // the stable state: deleted
    call_SelectionDebounce(1, 9);                        // created and started again
  });
  tk::RunFor(CALL_SELECTION_DEBOUNCE_MS + 300);
  EXPECT_EQ(call_SelectionDebounceView().stableValue, 0u);
  EXPECT_EQ(call_SelectionDebounceView().staleExpiries, 1u);
  tk::RunFor(CALL_SELECTION_DEBOUNCE_MS);
  EXPECT_EQ(call_SelectionDebounceView().stableValue, 9u);
}

std::vector<uint32_t> g_pathEvents;
void PathEvent(uint32_t code) { g_pathEvents.push_back(code); }

// The report engine without configuration or sink, and the set-up forgotten.
void EngineIdle() {
  call_LocationSetupTestReset();
  loc_ReportSinkClear();
  (void)loc_ReportConfigure(nullptr);
}

// The location set-up by network option, enable, the option's profile and
// location reporting: the engine configured with the profile (its emergency
// report off) and the short-report sink installed, and path event 2.
TEST_F(MonitorRequestTest, LocationSetup) {
  OnPers([] { (void)path_AddEventListener(PathEvent); });
  struct Case {
    const char* name;
    uint32_t enable;
    uint32_t key, reporting;  // the profile's key, 0x1450F
    uint8_t configured, active;
    bool shortSink;
  };
  const Case cases[] = {
      {"built and applied", 1, 7, 1, 1, 1, true},
      {"no profile with the key", 1, 3, 1, 0, 0, false},
      {"reporting off", 1, 7, 0, 0, 0, false},
      {"disabled", 0, 7, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug({{{0x11554, 0}, 1}, {{0x11553, 0}, 7}, {{0x12D00, 0}, c.key}, {{0x12D03, 0}, 1}, {{0x1450F, 0}, c.reporting}});
    OnPers([] { EngineIdle(); });
    Clear();
    g_pathEvents.clear();
    OnPers([&c] { call_LocationOptionChanged(0, c.enable); });
    const LocReportView v = loc_ReportTestView();
    EXPECT_EQ(call_LocationSetupView().configured, c.configured);
    EXPECT_EQ(call_LocationSetupView().lastOption, 7u);
    EXPECT_EQ(call_LocationSetupView().emergencyEnabled, 0u) << "the emergency procedure asks for its own report";
    EXPECT_EQ(v.active, c.active);
    EXPECT_EQ(v.sink != nullptr, c.shortSink);
    EXPECT_FALSE(tk::Logged(CALL_LOG_LOCATION_APPLY));
    EXPECT_EQ(g_pathEvents, (std::vector<uint32_t>{CALL_PATH_EVENT_LOCATION}));
    OnPers([&c] { call_LocationOptionChanged(0, c.enable); });
    EXPECT_EQ(g_pathEvents.size(), 1u) << "the same option again";
    OnPers([] { EngineIdle(); });
  }
  OnPers([] { path_RemoveEventListener(PathEvent); });
}

// The engine's reports through the short-report sink: queued only while
// nothing holds the radio, otherwise reported busy (3), so the engine keeps
// the bits and retries; a queued report's completion is delivered (0) or
// failed (2), and nothing reaches the engine while not configured.
TEST_F(MonitorRequestTest, ShortReport) {
  GpsFix fix{};
  fix.status = GPS_FIX_VALID, fix.hasRmc = 1, fix.latHemisphere = GPS_HEMISPHERE_NORTH;
  fix.lonHemisphere = GPS_HEMISPHERE_EAST;
  gps_SetLatestFix(&fix);
  Plug({{{0x11554, 0}, 1}, {{0x11553, 0}, 7}, {{0x12D00, 0}, 7}, {{0x1450F, 0}, 1}});
  // Configured: path event 2 of the set-up is the engine's bearer.
  const auto configure = [] {
    OnPers([] {
      EngineIdle();
      call_LocationOptionChanged(0, 1);
    });
  };
  struct Case {
    const char* name;
    bool pending, msgReady, ownCall, held;
  };
  const Case skipped[] = {
      {"call pending", true, false, false, false},
      {"message service busy", false, true, false, false},
      {"own call", false, false, true, false},
      {"a session holds the channel", false, false, false, true},
  };
  HeadOnChannel(false);  // the own call below is the head on its channel
  for (const Case& c : skipped) {
    SCOPED_TRACE(c.name);
    configure();
    Pending(c.pending);
    if (c.msgReady) OnPers([] { call_MessageServiceTestSet(2, nullptr); });  // a message presented
    OwnCall(c.ownCall);
    if (c.held) OnPers([] { cp_SessionSlotSet(0, 221, 0); });
    call_ShortDataPathReset();
    Clear();
    OnPers([] { loc_RequestReport(LOC_REPORT_REQUEST); }, 50);
    const LocReportView v = loc_ReportTestView();
    EXPECT_EQ(v.inFlight, 0u);
    EXPECT_EQ(v.pending, LOC_REPORT_REQUEST) << "busy keeps the bits";
    EXPECT_TRUE(v.retryRunning);
    EXPECT_TRUE(call_ShortDataPathFake()->sent.empty());
    Pending(false);
    OnPers([] { call_MessageServiceTestReset(); });
    OwnCall(false);
    if (c.held) OnPers([] { cp_SessionSlotSet(0, 0, 0xFFFF); });
    tk::RunFor(LOC_RETRY_MS + 2000);
    EXPECT_EQ(call_ShortDataPathFake()->sent.size(), 1u) << "the retry queues the report";
    OnPers([] {
      call_ShortDataPathComplete(DATA_JOB_CODE_SENDING);
      call_ShortDataPathComplete(DATA_JOB_CODE_SENT);
    });
  }
  struct Done {
    bool configured;
    uint32_t code;
    bool delivered;  // the engine marks a delivery
  };
  const Done done[] = {
      {true, DATA_JOB_CODE_SENT, true},
      {true, DATA_JOB_CODE_NOT_SENT, false},
      {false, DATA_JOB_CODE_SENT, false},
  };
  for (const Done& d : done) {
    SCOPED_TRACE(std::to_string(d.configured) + " " + std::to_string(d.code));
    configure();
    const bool deliveredBefore = loc_ReportTestView().delivered != 0;
    call_ShortDataPathReset();
    Clear();
    if (d.configured) {
      OnPers([] { loc_RequestReport(LOC_REPORT_REQUEST); });
    } else {
      OnPers([] {
        EngineIdle();
        call_LocationShortReport();
      });
    }
    tk::RunFor(2000);
    const auto& sent = call_ShortDataPathFake()->sent;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CALL_SHORT_REPORT_KIND);
    EXPECT_EQ(loc_ReportTestView().inFlight, d.configured ? LOC_REPORT_REQUEST : 0u);
    OnPers([&d] {
      if (d.code == DATA_JOB_CODE_SENT) call_ShortDataPathComplete(DATA_JOB_CODE_SENDING);
      call_ShortDataPathComplete(d.code);
    }, 100);
    const LocReportView v = loc_ReportTestView();
    EXPECT_EQ(v.inFlight, 0u);
    EXPECT_EQ(v.delivered != 0, d.delivered || deliveredBefore);
    EXPECT_EQ(v.pending, 0u) << "a failed request is not retried";
  }
  OnPers([] { EngineIdle(); });
}

// End to end: a network with location option 1 whose profile reports every
// 10 s; the GPS receiver peer feeds a moving track. The option's set-up on
// the PERS task configures the engine, installs the short-report sink and
// raises path event 2; each periodic report then reaches the PERS task as
// 0x2C4E with 0x10 and queues one short data packet (kind 2), whose
// completion reaches the engine as delivered.
TEST_F(MonitorRequestTest, PeriodicReportsThroughShortData) {
  Plug({{{0x11554, 0}, 1}, {{0x11553, 0}, 1}, {{0x12D00, 0}, 1}, {{0x12D06, 0}, 10}, {{0x1450F, 0}, 1}});
  tk::GpsPeer peer(kGpsReceiverController);
  GpsReceiverFeed(peer, 2);
  ASSERT_FALSE(HasFatalFailure());
  HeadOnChannel(false);  // no own call on the channel: the reports are not held back
  call_ShortDataPathReset();
  Clear();
  OnPers([] {
    EngineIdle();
    call_LocationOptionChanged(0, 1);
  });
  ASSERT_EQ(call_LocationSetupView().configured, 1u);
  ASSERT_EQ(loc_ReportTestView().bearerA, 1u);
  uint32_t minute = 7038;
  for (uint32_t report = 1; report <= 3; report++) {
    SCOPED_TRACE(report);
    for (int s = 0; s < 10; s++) {
      minute += 20;  // about 37 m a second to the north
      peer.fix.latitude = "480" + std::to_string(minute / 1000) + "." + std::to_string(minute % 1000);
      peer.RunSeconds(1);
    }
    tk::RunFor(500);
    uint32_t sentMessages = 0;
    for (const auto& [id, body] : Bodies()) {
      if (id != MSG_LOC_REPORT_SENT) continue;
      sentMessages++;
      EXPECT_EQ(body, (std::vector<uint8_t>{0, 0, 0, 0x10}));
    }
    EXPECT_EQ(sentMessages, report);
    const auto& sent = call_ShortDataPathFake()->sent;
    ASSERT_EQ(sent.size(), report);
    EXPECT_EQ(sent.back().kind, CALL_SHORT_REPORT_KIND);
    EXPECT_EQ(loc_ReportTestView().inFlight, LOC_REPORT_PERIODIC);
    OnPers([] {
      call_ShortDataPathComplete(DATA_JOB_CODE_SENDING);
      call_ShortDataPathComplete(DATA_JOB_CODE_SENT);
    });
    EXPECT_EQ(loc_ReportTestView().inFlight, 0u);
    EXPECT_EQ(loc_ReportTestView().delivered, 1u);
  }
  OnPers([] { EngineIdle(); });
}

struct Tapped {
  uint32_t task;
  uint16_t id;
  uint32_t kind;
  std::vector<uint8_t> body;  // from byte 8
  bool operator==(const Tapped&) const = default;
};
std::vector<Tapped> g_tapped;

// The relays' bytes; 0x0C30's 0x2800 carries the last 0x1CED value; a
// message shorter than its last field is logged and dropped.
TEST_F(MonitorRequestTest, Relays) {
  call_RelaySetTap([](uint32_t task, const TaskMessage* m) {
    const auto* b = reinterpret_cast<const uint8_t*>(m);
    g_tapped.push_back({task, m->id, m->kind, Bytes(b + 8, b + m->size)});
  });
  auto in = [](uint16_t id, uint16_t size) {
    Bytes b(size, 0);  // exactly the message: a read past its size shows
    *reinterpret_cast<TaskMessage*>(b.data()) = {size, id, MSG_KIND_PLAIN};
    for (uint16_t i = 8; i < size; ++i) b[i] = static_cast<uint8_t>(i - 7);  // 1, 2, 3, ...
    return b;
  };
  const uint8_t n = N(), p = P();
  struct Case {
    const char* name;
    Bytes msg;
    std::vector<Tapped> sent;
  };
  const Case cases[] = {
      {"0x1CED", in(0x1CED, 20), {{TASK_CP, 0x184A, 0, {9, 10, 11, 12}}}},
      {"0x0C30",
       in(0x0C30, 8),
       {{TASK_PERS, 0x2800, 0, {3, 0, 0, 0, 0, 0, 11, 12, 0, 0, 0xFF, 0xFF}},
        {TASK_PERS, 0x1CEC, 0, {n, p, n, p, 0, 0, 0, 0, 0, 0, 0, 0}}}},
      {"0x0C32",
       in(0x0C32, 22),
       {{TASK_PERS, 0x2C35, MSG_KIND_HEAP_BUILT, {1, 2, 3, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0}}}},
      {"0x2815", in(0x2815, 12), {{TASK_CP, 0x184C, MSG_KIND_HEAP_BUILT, {0, 0, 0, 1, 0, 0, 0, 2, 3, 4, 0, 0, 0, 0, 0, 0}}}},
      {"0x1CED short", in(0x1CED, 19), {}},
      {"0x0C32 short", in(0x0C32, 21), {}},
      {"0x2815 short", in(0x2815, 11), {}},
  };
  uint32_t shorts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_tapped.clear();
    tk::ClearLogs();
    Bytes msg = c.msg;
    OnPers([&msg] {
      auto* m = reinterpret_cast<TaskMessage*>(msg.data());
      switch (m->id) {
        case 0x1CED:
          call_OnMsg1CED(m);
          break;
        case 0x0C30:
          call_OnEvent0C30();
          break;
        case 0x0C32:
          call_OnEvent0C32(m);
          break;
        default:
          call_OnMsg2815(m);
      }
    }, 20);
    ASSERT_EQ(g_tapped.size(), c.sent.size());
    for (size_t i = 0; i < c.sent.size(); ++i) {
      EXPECT_EQ(g_tapped[i].task, c.sent[i].task) << i;
      EXPECT_EQ(g_tapped[i].id, c.sent[i].id) << i;
      EXPECT_EQ(g_tapped[i].kind, c.sent[i].kind) << i;
      EXPECT_EQ(g_tapped[i].body, c.sent[i].body) << i;
    }
    const bool isShort = c.sent.empty();
    shorts += isShort ? 1 : 0;
    EXPECT_EQ(tk::Logged(CALL_LOG_RELAY_SHORT), isShort ? 1u : 0u);
  }
  EXPECT_EQ(shorts, 3u);
  EXPECT_EQ(call_RelayLastValue(), 0x0B0Cu) << "a short 0x1CED keeps the last value";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace monitor_request_test
