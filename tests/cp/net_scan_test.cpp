// The network scan on the virtual clock: start and refusal, the sampling
// machine through a grant, the measurement on the CP task, the selection
// session and the visit, the return and the stop, each as an ordered log of
// what the stand-ins were asked; the measurement results, the cache, the
// hold and dwell times, the return channel, the call end, the landing and
// the call events as tables; and the faults mended on the way.
#include <gtest/gtest.h>

#include <string>

#include "calls/session_slots_test_hooks.h"
#include "cp/netscan/net_scan_select.h"
#include "tests/cp/netscan_fixture.h"
#include "trunking/operation_state.h"

namespace {

using Strings = std::vector<std::string>;

// What a stop asks of the stand-ins; it also clears trunking's scan group
// (ScanGroup()), resets trunking's pending mode (PendingModeReset()), frees
// the scan member registry with the scan list and has trunking select its
// talkgroup again (announced at once).
const Strings kStopSteps = {"call_ArbiterRelease", "path 0"};

// The activity monitor's settings as the CP task holds them.
std::vector<uint32_t> Settings() {
  const ScanRxConfig c = cp_ActivityMonitorView().settings;
  return {c.enabled,         c.clear_check,         c.rule,         c.decoder_check, c.carrier_hit,
          c.no_carrier_miss, c.keep_trunking_quiet, c.miss_delay_ms};
}

TEST_F(NetScanTest, StartWithOneMemberRefusesWithTenAndStops) {
  Rows rows = {{{0x1100C, 0}, 0}};
  Ring(&rows, 0, 1, {{kConv2, 0}});
  Plan(rows);
  ScanGroupSet(9);
  trk_SelectedGroupTestSetSgid({33, 0, 0});
  const TrkSelectGroupView before = trk_SelectedGroupTestView();
  OnPers([] { pers_NetScanStart(0, kHome, 0); });
  EXPECT_EQ(L(), kStopSteps);
  EXPECT_EQ(Note().list, 0);
  EXPECT_EQ(Note().refusal, NETSCAN_REFUSE_SHORT) << "the call services learn the refusal";
  EXPECT_EQ(Note().active, 0);
  EXPECT_EQ(trk_SelectedGroupTestView().count, before.count + 1) << "the talkgroup selected again";
  EXPECT_EQ(trk_SelectedGroupTestView().lastDelayMs, 0u);
  EXPECT_EQ(trk_GetSelectedGroupId(), 33);
  EXPECT_TRUE(PendingModeReset());
  EXPECT_EQ(ScanGroup(), 0);
  EXPECT_TRUE(tk::Logged(PERS_LOG_NETSCAN_SHORT));
  EXPECT_EQ(S().state, NETSCAN_IDLE);
  EXPECT_EQ(S().active, 0);
  EXPECT_EQ(pers_SelectionClientView().primary, nullptr) << "the stop unregisters the session client";
  EXPECT_FALSE(pers_NetScanSampleTimerExists());
  EXPECT_EQ(trk_ScanMemberCount(), 0) << "the stop frees the member registry";
  EXPECT_EQ(cp_ScanListSlots(), nullptr) << "and the scan list";
}

// Start on the trunked side, a sample, the grant, the measurement, the
// session, the visit with its report events, the visit check, the session's
// end and the return to sampling.
TEST_F(NetScanTest, ScanScenarioThroughAVisitAndBack) {
  Plan();
  OnPers([] { pers_NetScanStart(0, kHome, 0); });
  EXPECT_EQ(Take(), (Strings{"call_OnChannelReported 0", "call_ArbiterRelease"}));
  EXPECT_EQ(Note().active, 1) << "the call services learn the start";
  EXPECT_EQ(Note().list, 0);
  EXPECT_EQ(Note().selected, kHome);
  EXPECT_EQ(S().state, NETSCAN_CURRENT);
  EXPECT_EQ(pers_SelectionClientView().owner != nullptr, true);

  // The sample step after the 0x11105 period (1000 ms): state 3, the arbiter.
  tk::RunFor(995);
  EXPECT_EQ(Take(), Strings{});
  tk::RunFor(20);
  EXPECT_EQ(Take(), (Strings{"sample", "call_ArbiterRequest 4"}));
  EXPECT_EQ(S().state, NETSCAN_ARBITER_WAIT);

  // The grant: the first conventional member is measured on the CP task.
  sample_script::Answer high;
  high.signal_flag = 1;
  high.level = static_cast<int16_t>(Threshold(kConv2) + 1);
  sample_script::Set(kConv2, high);
  ASSERT_NE(Arbiter(), nullptr);
  OnPers([] { Arbiter()->granted(Arbiter()->tag); }, 20);
  ASSERT_EQ(sample_script::Count(), 1u);
  const SampleRequest r = sample_script::At(0);
  EXPECT_EQ(r.channelKey, 400'050'000u);
  EXPECT_EQ(r.index, 12u);
  EXPECT_EQ(r.value, 0u);
  EXPECT_EQ(r.switchRf, 1);
  EXPECT_EQ(r.prepareDsp, 0);
  EXPECT_EQ(r.configKind, 2u);
  EXPECT_EQ(r.context, kConv2);
  // A signal: the session opens (state 5, the sample timer deleted).
  EXPECT_EQ(Take(), (Strings{"measure 2", "call_ArbiterRelease", "call_PreemptBelow 0"}));
  EXPECT_EQ(S().state, NETSCAN_OPENING);
  EXPECT_EQ(S().session_count, 1);
  EXPECT_FALSE(pers_NetScanSampleTimerExists());

  // Granted: state 6 and the visit.
  Grant();
  EXPECT_EQ(Take(), (Strings{"path 0", "listener set", "monitor 1 1 2 1 0 0 1 0", "arm"}));
  EXPECT_EQ(S().state, NETSCAN_VISITING);
  EXPECT_EQ(S().session_count, 0);
  EXPECT_EQ(S().visit_state, VISIT_WAITING);
  EXPECT_EQ(S().visit_period, 1000);
  EXPECT_EQ(Settings(), (std::vector<uint32_t>{1, 1, 2, 1, 0, 0, 1, 0}));

  // Report event 0: landed, the dwell period (2000 + 200 during a visit).
  OnPers([] { trk_PostReport(0); });
  EXPECT_EQ(Take(), (Strings{"call_OnChannelReported 0", "call_OnChannelReported 2"}));
  EXPECT_EQ(Landing(), "2 0 1 1");
  EXPECT_EQ(Sel().currentChannel, kConv2) << "the landed entry is the call services' channel";
  EXPECT_EQ(S().visit_state, VISIT_LANDED);
  EXPECT_EQ(S().visit_period, 2200);
  EXPECT_FALSE(pers_NetScanVisitTimerExists());
  // Report event 1: the wait again with that period.
  OnPers([] { trk_PostReport(1); });
  EXPECT_EQ(S().visit_state, VISIT_WAITING);
  tk::RunFor(2180);
  EXPECT_EQ(Take(), Strings{});
  // The visit check closes the visit.
  tk::RunFor(30);
  EXPECT_EQ(Take(), (Strings{"event 1805", "call_SessionStop 1"}));
  EXPECT_EQ(S().visit_state, VISIT_CLOSING);
  // The session closed: the end of the visit, state 7, select-current.
  Gone();
  EXPECT_EQ(Take(), (Strings{"call_StartHeadSession", "monitor 0 0 0 0 0 0 0 0", "listener clear", "arm",
                             "call_ArbiterRelease"}));
  EXPECT_TRUE(PendingModeReset());
  EXPECT_EQ(S().visit_state, VISIT_NONE);
  EXPECT_EQ(S().state, NETSCAN_CURRENT);
  EXPECT_EQ(Settings(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0}));
  // Sampling goes on with a new sample timer.
  tk::RunFor(1010);
  EXPECT_EQ(Take(), (Strings{"sample", "call_ArbiterRequest 4"}));
}

// The scan does not answer a pre-emption while it samples: the sample's own
// end releases the arbiter, well within its 6000 ms guard, once.
TEST_F(NetScanTest, PreemptedSampleReleasesWhenTheSampleEnds) {
  Plan();
  OnPers([] { pers_NetScanStart(0, kHome, 0); });
  tk::RunFor(1015);
  ASSERT_EQ(S().state, NETSCAN_ARBITER_WAIT);
  L().clear();
  sample_script::Answer high;
  high.signal_flag = 1;
  high.level = static_cast<int16_t>(Threshold(kConv2) + 1);
  sample_script::Set(kConv2, high);
  ASSERT_NE(Arbiter(), nullptr);
  OnPers(
      [] {
        Arbiter()->granted(Arbiter()->tag);
        Arbiter()->preempt(Arbiter()->tag);
      },
      20);
  EXPECT_EQ(Take(), (Strings{"measure 2", "call_ArbiterRelease", "call_PreemptBelow 0"}));
}

TEST_F(NetScanTest, OffTheTrunkedSideHoldsThePathAndSamplesWhenIdle) {
  Plan();
  ListUsable(false);
  Sel().selectedAddress = kConv2;
  OnPers([] { pers_NetScanStart(0, kConv2, 0); });
  EXPECT_EQ(Take(),
            (Strings{"call_OnChannelReported 0", "path 1", "call_ArbiterRelease", "sample", "call_ArbiterRequest 4"}));
  EXPECT_EQ(S().state, NETSCAN_ARBITER_WAIT);
  EXPECT_EQ(Note().selected, kConv2);
}

// Off the trunked side the idle run of the sample step comes at once on a
// quiet system; a sample step that may not sample used to run the
// select-current step again, which queued the sample step again, without end.
TEST_F(NetScanTest, SampleStepThatMayNotSampleWaitsAPeriodOffTheTrunkedSide) {
  Plan();
  ListUsable(false);
  Sel().selectedAddress = kConv2;
  OnPers([] { S().landing_requested = 1; });
  OnPers([] { pers_NetScanStart(0, kConv2, 0); });
  EXPECT_EQ(Count("sample"), 1u);
  EXPECT_EQ(S().state, NETSCAN_CURRENT);
  L().clear();
  tk::RunFor(20);  // past the tick the timer fires on
  // A timer started with a period fires one tick (10 ms) after it at the
  // latest, and each sample starts the next: a period plus that tick apart.
  for (int period = 1; period <= 3; ++period) {
    tk::RunFor(1000 + 10);
    EXPECT_EQ(Count("sample"), static_cast<size_t>(period));
  }
  EXPECT_EQ(Count("call_ArbiterRequest 4"), 0u);
}

// The grant walks the members: trunked members skipped, the home member
// once per pass, a new pass after the end, 0xFFFF after the counted total.
TEST_F(NetScanTest, GrantMemberWalk) {
  Plan();
  Start();
  auto grant = [] {
    L().clear();
    OnPers(
        [] {
          S().state = NETSCAN_ARBITER_WAIT;
          pers_NetScanTestGrant();
        },
        20);
    for (const std::string& s : L())
      if (s.rfind("measure ", 0) == 0) return s;
    return std::string("none");
  };
  // Members 1 (trunked), 2, 3, then the trunked home: 2, 3, 2 (a new pass).
  EXPECT_EQ(grant(), "measure 2");
  EXPECT_EQ(grant(), "measure 3");
  EXPECT_EQ(grant(), "measure 2");
  // A conventional home is taken once per pass.
  Sel().selectedAddress = kConv3;
  ListUsable(true);
  OnPers([] {
    pers_NetScanStop();
    pers_NetScanTestReset();
  });
  Start(kConv3);
  EXPECT_EQ(grant(), "measure 2");
  EXPECT_EQ(grant(), "measure 3");
  EXPECT_EQ(grant(), "measure 2") << "3 again as the home member is skipped";
  // The end of the list is no member: with one conventional member among
  // three slots the walk finds it again on every grant.
  Rows one;
  Ring(&one, 0, 1, {{kTrunkedMember, 0}, {kConv2, 0}});
  Plan(one);
  OnPers([] {
    pers_NetScanStop();
    pers_NetScanTestReset();
  });
  Sel().selectedAddress = kHome;
  Start();
  EXPECT_EQ(grant(), "measure 2");
  EXPECT_EQ(grant(), "measure 2");
  // Only trunked members: 0xFFFF finishes the sample (state 2, no request).
  Rows rows;
  Ring(&rows, 0, 1, {{kTrunkedMember, 0}});
  Plan(rows);
  OnPers([] {
    pers_NetScanStop();
    pers_NetScanTestReset();
  });
  Sel().selectedAddress = kHome;
  Start();
  EXPECT_EQ(grant(), "none");
  EXPECT_EQ(S().state, NETSCAN_CURRENT);
  EXPECT_EQ(S().sampled, kNone);
}

// The measurement is answered at once as (member, not valid, -1300) while a
// sweep runs or trunking keeps the receiver: no visit then.
TEST_F(NetScanTest, MeasurementAnsweredAtOnceWhileTheReceiverIsBusy) {
  Plan();
  sample_script::Answer high;
  high.signal_flag = 1;
  high.level = 0;
  sample_script::Set(kConv2, high);
  Start();
  struct Case {
    const char* name;
    bool sweep;
    bool blocked;
    uint32_t state;
    uint32_t requests;
  };
  const Case cases[] = {{"free", false, false, NETSCAN_OPENING, 1},
                        {"sweep", true, false, NETSCAN_CURRENT, 0},
                        {"trunking", false, true, NETSCAN_CURRENT, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sample_script::Clear();
    sample_script::Set(kConv2, high);
    OnCp([=] { trk_OperationTestSet(c.blocked ? TRK_OP_BANDSCAN : TRK_OP_IDLE); });
    OnCp([=] { cp_ChannelSweepTestStateSet(c.sweep ? CP_SWEEP_RUNNING : CP_SWEEP_IDLE); });
    OnPers(
        [] {
          S().state = NETSCAN_ARBITER_WAIT;
          S().sampled = kNone;
          pers_NetScanTestReset();
          pers_NetScanTestState()->active = 1;
          pers_NetScanSessionClientRegister();
          pers_NetScanTestState()->state = NETSCAN_ARBITER_WAIT;
          pers_NetScanTestGrant();
        },
        20);
    EXPECT_EQ(S().state, c.state);
    EXPECT_EQ(sample_script::Count(), c.requests);
    OnPers([] { pers_SelectionClientTestStateSet(SELECTION_IDLE, SELECTION_NO_SESSION); });
  }
  OnCp([] { cp_ChannelSweepTestStateSet(CP_SWEEP_IDLE); });
}

TEST_F(NetScanTest, MeasurementResults) {
  Plan();
  Start();
  const int16_t t = Threshold(kConv2);
  struct Case {
    const char* name;
    uint32_t entry;
    uint8_t valid;
    int16_t level;
    uint32_t state;
    bool logged;
  };
  const Case cases[] = {
      {"valid, above the threshold: visit", kConv2, 1, static_cast<int16_t>(t + 1), NETSCAN_OPENING, false},
      {"valid, not above: finish", kConv2, 1, t, NETSCAN_CURRENT, false},
      {"not valid at -469: visit", kConv2, 0, -469, NETSCAN_OPENING, false},
      {"not valid at -470: finish", kConv2, 0, -470, NETSCAN_CURRENT, false},
      {"another member: logged and used", kConv3, 0, -469, NETSCAN_OPENING, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::ClearLogs();
    L().clear();
    OnPers([&] {
      ResetSessions();
      pers_SelectionClientTestStateSet(SELECTION_IDLE, SELECTION_NO_SESSION);
      S().state = NETSCAN_SAMPLING;
      S().sampled = kConv2;
      S().pending = kNone;
      pers_NetScanMeasureResult(c.entry, c.valid, c.level);
    });
    EXPECT_EQ(S().state, c.state);
    EXPECT_EQ(tk::Logged(PERS_LOG_NETSCAN_OTHER_MEMBER), c.logged);
    EXPECT_EQ(Count("call_PreemptBelow 0"), c.state == NETSCAN_OPENING ? 1u : 0u);
  }
}

TEST_F(NetScanTest, MeasurementCache) {
  // Member 3's key {30, 1, 2}: its channel's talkgroup record 1 (talkgroup
  // 30) on network 1 (System ID 1, WACN 2); the other members' talkgroup 40.
  Plan({{{0x10525, kConv3}, 1},
        {{0x1CA02, 1}, 30},
        {{0x1CA02, 0}, 40},
        {{0x1E600, 1}, 1},
        {{0x1E601, 1}, 2}});
  Start();
  const TrkTalkgroupKey a = {10, 0, 0};
  const TrkTalkgroupKey b = {11, 0, 0};
  pers_NetScanCacheStore(a, 4);
  pers_NetScanCacheStore(b, 5);
  tk::RunFor(400);
  EXPECT_EQ(pers_NetScanCacheLookup(a), 4u) << "400 ms old: found";
  tk::RunFor(1);
  EXPECT_EQ(pers_NetScanCacheLookup(b), kNone) << "401 ms old: gone";
  EXPECT_EQ(pers_NetScanCacheLookup(a), 4u) << "refreshed by its lookup";
  // Six entries; a seventh key is dropped.
  pers_NetScanCacheClear();
  for (uint16_t k = 1; k <= 7; ++k) pers_NetScanCacheStore({k, 0, 0}, k);
  for (uint16_t k = 1; k <= 6; ++k) EXPECT_EQ(pers_NetScanCacheLookup({k, 0, 0}), k);
  EXPECT_EQ(pers_NetScanCacheLookup({7, 0, 0}), kNone);
  // A miss falls back to the members' keys; a clear empties the cache.
  EXPECT_EQ(pers_NetScanCacheLookup({30, 1, 2}), kConv3);
  pers_NetScanCacheClear();
  EXPECT_EQ(pers_NetScanCacheLookup({1, 0, 0}), kNone);
}

}  // namespace

namespace {

// The channel selection's requests of the scan, idle and running: the
// re-select (the selection's three forms) asks a running scan to return; a
// member selection lands a running scan there; an entry selection starts an
// idle scan of the list when the scan layer has a home entry (here it has
// none) and leaves a running one alone; the change-complete
// notice stops a running scan and leaves an idle one alone (a stop request in
// state 0 would run the whole stop).
TEST_F(NetScanTest, SelectionRequestsByScanState) {
  Plan();
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "running" : "idle");
    auto fresh = [running] {
      OnPers([] { pers_NetScanTestReset(); });
      if (running) Start();
      L().clear();
      ForgetLanding();
      call_ScanNoteTestEdit()->list = kNone;
    };
    fresh();
    OnPers([] { pers_NetScanReselect(); });
    EXPECT_EQ(S().return_requested, running ? 1 : 0) << "re-select";

    fresh();
    OnPers([] { pers_NetScanSelectMember(kConv2); });
    EXPECT_EQ(S().landed, running ? kConv2 : NETSCAN_NONE) << "member selection";
    EXPECT_EQ(Landing(), running ? std::to_string(kConv2) + " 0 0 1" : "none");

    fresh();
    const uint32_t before = S().state;
    OnPers([] { pers_NetScanSelectEntry(0, kHome, 0); });
    // Idle, this fixture's scan layer holds no home entry: nothing starts
    // (the scan would stop the radio at its first step without one).
    EXPECT_EQ(S().state, before) << "entry selection";
    EXPECT_EQ(S().active, running ? 1 : 0);

    fresh();
    OnPers([] { pers_NetScanChangeComplete(); });
    EXPECT_EQ(S().active, 0) << "change complete: no scan runs afterwards";
    EXPECT_EQ(Note().list, running ? 0 : kNone) << "only a running scan is stopped";
  }
}

TEST_F(NetScanTest, ReportEventsInEachVisitState) {
  Plan();
  Start();
  struct Case {
    uint32_t event;
    uint32_t before;
    uint32_t after;
    Strings log;
    bool logged;
  };
  const Strings land1 = {"call_OnChannelReported 0", "call_OnChannelReported 0"};
  const Strings land0 = {"call_OnChannelReported 0", "call_OnChannelReported 0"};
  std::vector<Case> cases;
  for (uint32_t vs = 0; vs <= 5; ++vs) {
    const bool lands0 = vs == 1 || vs == 3;
    cases.push_back({0, vs, lands0 ? VISIT_LANDED : vs, lands0 ? land1 : Strings{}, false});
    cases.push_back({1, vs, vs == 2 ? VISIT_WAITING : vs, {}, vs == 3});
    const bool lands2 = vs == 2 || vs == 3;
    cases.push_back({2, vs, lands2 ? VISIT_TALKBACK : vs, lands2 ? land0 : Strings{}, false});
    cases.push_back({3, vs, vs == 1 ? VISIT_WAITING : vs, vs == 1 ? land0 : Strings{}, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "event " << c.event << " in visit state " << c.before);
    tk::ClearLogs();
    OnPers([&] {
      S().state = NETSCAN_VISITING;
      S().visit_state = c.before;
      S().visit_selection = 0;
      S().talkback_active = c.event == 3 ? 1 : 0;
    });
    // The retry of the trunked selection (an armed selection in service on
    // the usable scan list) is the scan's own re-select: the visit reported,
    // it lands at its return entry.
    Sel().trunkedActive = c.event == 3 ? 1 : 0;
    Sel().reselectArmed = c.event == 3 ? 1 : 0;
    L().clear();
    OnPers([&] { trk_PostReport(c.event); });
    Sel().trunkedActive = 0;
    Sel().reselectArmed = 0;
    EXPECT_EQ(S().visit_state, c.after);
    EXPECT_EQ(L(), c.log);
    EXPECT_EQ(tk::Logged(PERS_LOG_NETSCAN_REFUSED_VISIT), c.logged);
    if (c.event >= 2) {
      EXPECT_EQ(S().talkback_active, c.event == 2 ? 1 : 0);
    }
    // The waits start the visit timer with the period set by the landing.
    if (c.after == VISIT_WAITING && c.before != VISIT_WAITING) {
      EXPECT_TRUE(pers_NetScanVisitTimerExists());
    }
    OnPers([] { pers_NetScanTestState()->visit_state = VISIT_NONE; });
  }
  // With visit selection, event 1 while waiting is not logged.
  tk::ClearLogs();
  OnPers([] {
    S().visit_state = VISIT_WAITING;
    S().visit_selection = 1;
    trk_PostReport(1);
  });
  EXPECT_FALSE(tk::Logged(PERS_LOG_NETSCAN_REFUSED_VISIT));
}

TEST_F(NetScanTest, VisitStartOutsideVisitStateFiveStops) {
  Plan();
  Start();
  EXPECT_FATAL(OnPers([] {
                 S().state = NETSCAN_VISITING;
                 S().visit_state = VISIT_WAITING;
                 pers_NetScanTestVisitStart();
               }),
               VISIT_WAITING, NETSCAN_VISITING);
}

// The visit state was 0 at start-up, and a stop during a visit left it in
// 0..3, while a visit may start only from 5: the next first visit stopped
// the radio.
TEST_F(NetScanTest, VisitAfterAStopDuringAVisitStarts) {
  Plan();
  EXPECT_EQ(S().visit_state, VISIT_NONE);
  Start();
  Visit();
  OnPers([] { pers_NetScanStop(); });
  EXPECT_EQ(S().visit_state, VISIT_NONE);
  EXPECT_FALSE(pers_NetScanVisitTimerExists());
  OnPers([] { pers_SelectionClientTestStateSet(SELECTION_IDLE, SELECTION_NO_SESSION); });
  Start();
  Visit();
  EXPECT_EQ(S().visit_period, NETSCAN_VISIT_FIRST_MS);
}

// The sample timer is deleted at a session open; the select-current step
// makes a new one on either side, so sampling goes on after a visit (the
// trunked side started a deleted timer, the other side never sampled).
TEST_F(NetScanTest, SamplingGoesOnAfterASessionOffTheTrunkedSide) {
  Plan();
  ListUsable(false);
  Sel().selectedAddress = kConv2;
  OnPers([] { pers_NetScanStart(0, kConv2, 0); });
  OnPers([] {
    S().state = NETSCAN_SAMPLING;
    S().sampled = kConv3;
    pers_NetScanMeasureResult(kConv3, 0, NETSCAN_ACTIVITY_LEVEL);
  });
  EXPECT_EQ(S().state, NETSCAN_OPENING);
  EXPECT_FALSE(pers_NetScanSampleTimerExists());
  L().clear();
  // Refused: back to select-current, which samples again at once.
  OnPers([] { call_GetSessionOps(kScanSession)->ended(kScanSession, 2, 4, 2); });
  EXPECT_EQ(Take(), (Strings{"call_ArbiterRelease", "sample", "call_ArbiterRequest 4"}));
  EXPECT_TRUE(pers_NetScanSampleTimerExists());
}

// A session the call services end during a visit reaches the scan in visit
// state 3 (their end, the close request, the client's end): logged, nothing
// stops, and the next visit check closes the visit.
TEST_F(NetScanTest, SessionEndedByTheCallServicesDuringAVisit) {
  Plan();
  Start();
  Visit();
  OnPers([] { call_GetSessionOps(kScanSession)->superseded(kScanSession, 4, 2, 4, 8); });
  EXPECT_TRUE(tk::Logged(PERS_LOG_NETSCAN_VISIT_END));
  EXPECT_EQ(S().visit_state, VISIT_WAITING);
  EXPECT_EQ(S().state, NETSCAN_VISITING);
  EXPECT_EQ(Take(), Strings{});
  tk::RunFor(1020);
  EXPECT_EQ(Take(), (Strings{"event 1805", "monitor 0 0 0 0 0 0 0 0", "listener clear", "arm", "call_ArbiterRelease"}));
  EXPECT_TRUE(PendingModeReset());
  EXPECT_EQ(S().visit_state, VISIT_NONE);
  EXPECT_EQ(S().state, NETSCAN_CURRENT);
}

TEST_F(NetScanTest, VisitCheckHoldsWhileSessionsAreBusyOrACallMustReturn) {
  Plan();
  Start();
  Visit();
  // A session slot in use: the call services' sessions are busy.
  call_SessionSlotsTestReset(true);
  call_SessionSlotsTestHoldReports(true);
  OnPers([] {
    const SessionSlotParams p{};
    (void)call_SessionSlotOpen(0, nullptr, 0, &p, 7, 0);
  });
  tk::RunFor(1020);
  EXPECT_EQ(S().visit_state, VISIT_WAITING) << "restarted with the hold time (4000 + 200)";
  call_SessionSlotsTestReset(true);
  Sel().held = true;
  OnPers([] { S().return_requested = 1; });
  tk::RunFor(4210);
  EXPECT_EQ(S().visit_state, VISIT_WAITING);
  Sel().held = false;
  tk::RunFor(4210);
  EXPECT_EQ(S().visit_state, VISIT_CLOSING);
}

TEST_F(NetScanTest, StopRequestByState) {
  Plan();
  Start();
  // State 5: the flag only; the next select-current step stops.
  OnPers([] {
    S().state = NETSCAN_OPENING;
    pers_NetScanStopRequest();
  });
  EXPECT_EQ(S().state, NETSCAN_OPENING);
  EXPECT_EQ(S().stop_requested, 1);
  EXPECT_EQ(Take(), Strings{});
  ScanGroupSet(9);
  L().clear();
  (void)PendingModeReset();
  OnPers([] { pers_NetScanTestSelectCurrent(); });
  Strings want = {"call_ArbiterRelease"};
  want.insert(want.end(), kStopSteps.begin(), kStopSteps.end());
  EXPECT_EQ(Take(), want);
  EXPECT_TRUE(PendingModeReset());
  EXPECT_EQ(ScanGroup(), 0);
  EXPECT_EQ(S().state, NETSCAN_IDLE);
  EXPECT_EQ(S().stop_requested, 0);

  // State 6: state 8 and the visit closes; its end stops the scan, with the
  // active call released on the way.
  OnPers([] { pers_SelectionClientTestStateSet(SELECTION_IDLE, SELECTION_NO_SESSION); });
  Start();
  Visit();
  OnPers([] { pers_NetScanStopRequest(); });
  EXPECT_EQ(S().state, NETSCAN_VISIT_STOPPING);
  EXPECT_EQ(Take(), (Strings{"event 1805", "call_SessionStop 1"}));
  Sel().held = true;
  ScanGroupSet(9);
  L().clear();
  const uint32_t releases = Note().releases;
  Gone();
  want = {"call_StartHeadSession",
          "monitor 0 0 0 0 0 0 0 0",
          "listener clear",
          "arm",
          "call_OnChannelReported 0",
          "call_ArbiterRelease",
          "call_ArbiterRelease",
          "call_OnChannelReported 0",
          "path 0"};
  EXPECT_EQ(Take(), want);
  EXPECT_EQ(Note().releases - releases, 2u) << "the visit's end and the stop each release the call";
  EXPECT_EQ(Note().active, 0) << "the call services learn the end";
  EXPECT_TRUE(PendingModeReset());
  EXPECT_EQ(ScanGroup(), 0);
  EXPECT_EQ(S().state, NETSCAN_IDLE);
  EXPECT_EQ(S().visit_state, VISIT_NONE);
  EXPECT_FALSE(pers_NetScanSampleTimerExists());
  EXPECT_FALSE(pers_NetScanVisitTimerExists());
  EXPECT_EQ(pers_SelectionClientView().primary, nullptr);
  EXPECT_EQ(S().client_registered, 0);
}

}  // namespace

namespace {

// The activity listener's byte, posted from the CP task: 0 closes the visit,
// another value lands at the session's entry and marks the visit reported.
TEST_F(NetScanTest, ActivityListenerByte) {
  Plan();
  Start();
  Visit();
  OnPers([] {
    S().visit_reported = 0;
    pers_NetScanTestListener(1);
  });
  EXPECT_EQ(Take(), (Strings{"call_OnChannelReported 0", "call_OnChannelReported 2"}));
  EXPECT_EQ(Landing(), "2 0 1 1");
  EXPECT_EQ(S().visit_reported, 1);
  EXPECT_EQ(S().landed, kConv2);
  OnPers([] { pers_NetScanTestListener(0); });
  EXPECT_EQ(Take(), (Strings{"event 1805", "call_SessionStop 1"}));
  EXPECT_EQ(S().visit_state, VISIT_CLOSING);
}

}  // namespace

namespace {

TEST_F(NetScanTest, StartWithReturnFirstReselects) {
  Plan();
  OnPers([] { pers_NetScanStart(0, kHome, 1); });
  EXPECT_EQ(S().return_requested, 1);
  // The posted re-selection lands on the trunked return channel (0x11018 = 0).
  EXPECT_EQ(Landing(), "0 3 0 1");
  EXPECT_EQ(S().state, NETSCAN_CURRENT);
}

// A pending conventional entry with no session yet: the select-current step
// opens its session, and no sample timer is made for a state that does not
// sample.
TEST_F(NetScanTest, SelectCurrentOpensThePendingEntrysSession) {
  Plan({{{0x11018, 0}, 4}});  // the conventional return channel
  Start();
  OnPers([] {
    S().pending = 4;
    S().session_count = 0;
    pers_NetScanTestSelectCurrent();
  });
  EXPECT_EQ(Take(), (Strings{"call_ArbiterRelease", "call_ArbiterRelease", "call_PreemptBelow 0"}));
  EXPECT_EQ(S().state, NETSCAN_OPENING);
  EXPECT_FALSE(pers_NetScanSampleTimerExists());
}

}  // namespace
