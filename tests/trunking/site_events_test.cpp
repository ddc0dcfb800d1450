// Site events on the virtual clock, on the factory codeplug's trunked
// network: hunt reports through the hunt listener, the trunked status 0x2C01
// and the registration status 0x1C82 as the PERS task receives them (golden
// bytes), the site-event timer's expiry, the service hold with the report
// timer, the status word, the service-state mapping, the status hold time,
// the re-send from the kept copy and the affiliation refresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/session_machine.h"
#include "calls/session_slots_test_hooks.h"
#include "cp/netscan/net_scan.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/registration_records.h"
#include "trunking/selected_group.h"
#include "trunking/site_events.h"
#include "trunking/trk_hunt_state.h"
#include "tests/doubles/calls/session_cp_tap.h"

namespace site_events_test {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kTrunkedEntry = 2;  // entry, channel and network 2 (type 3)

class SiteEventsTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    Build({});
    OnPers([] {
      trk_SiteEventsTestPowerUp();
      trk_SiteEventsInit();
    });
    Load(kTrunkedEntry);
    tk::RunFor(5);
    Bodies().clear();
  }
  void TearDown() override {
    pers_NetScanTestState()->active = 0;
    call_SessionSlotsTestReset(true);
    ContextTest::TearDown();
  }

  // A hunt report as the hunt state hands it to its listeners (CP task).
  static void Hunt(uint32_t inService, uint32_t state) {
    RunOnTask(TASK_CP, [inService, state] {
      TrkHuntListenerFn slots[TRK_HUNT_LISTENERS] = {};
      const uint32_t n = trk_HuntTestListeners(slots);
      const HuntNotice notice = {inService, state, 0, 0};
      for (uint32_t i = 0; i < n; ++i) slots[i](&notice);
    });
    tk::RunFor(5);
  }
  // Registered at site/RFSS (site 0: not registered) and affiliated to group.
  static void Registration(uint16_t site, uint16_t rfss, uint16_t group) {
    RegistrationRecordsView* r = trk_RegistrationRecordsTestEdit();
    r->registered = site != 0 ? 1 : 0;
    r->registration.regField0 = site;
    r->registration.regField1 = rfss;
    r->affiliation.group = group;
  }
  static SiteEventsView& V() { return *trk_SiteEventsTestEdit(); }
  static void OnPersPosted(void (*fn)()) {
    RunOnTask(TASK_PERS, fn);
    tk::RunFor(5);
  }
  // The ids of the messages the PERS task received, in order, of these.
  static std::vector<uint16_t> Order(const std::vector<uint16_t>& ids) {
    std::vector<uint16_t> out;
    for (const auto& [id, body] : Bodies())
      for (uint16_t want : ids)
        if (id == want) out.push_back(id);
    return out;
  }
  // 0x1C86 from byte 12: {state 0, flag 1, value}.
  static Bytes TrunkingState(uint32_t value) {
    return {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(value)};
  }
  static Bytes StateOf(const Bytes& body) { return Bytes(body.begin() + 4, body.end()); }
};

TEST_F(SiteEventsTest, ValidHuntReportsSendTheStatusOncePerState) {
  Registration(1, 2, 1);
  trk_SelectedGroupTestSetSgid({1, 0, 0});
  RunOnTask(TASK_CP, [] { trk_PostChannelInfo(1, 200); });
  Hunt(1, 2);
  Hunt(1, 2);
  const auto status = Sent(TRK_MSG_TRUNKED_STATUS);
  ASSERT_EQ(status.size(), 1u) << "the same valid state twice";
  EXPECT_EQ(status[0], (Bytes{0x00, 0x02, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0xC8,
                              0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}));
  ASSERT_EQ(Sent(PERS_MSG_TRUNKING_STATE).size(), 1u) << "the episode starts once";
  EXPECT_EQ(StateOf(Sent(PERS_MSG_TRUNKING_STATE)[0]), TrunkingState(3));
  EXPECT_TRUE(trk_IsSiteEventActive());
  Hunt(1, 4);
  EXPECT_EQ(Sent(TRK_MSG_TRUNKED_STATUS).size(), 2u) << "a new state";
}

TEST_F(SiteEventsTest, AnInvalidReportEndsTheEpisodeWhenTheSiteEventTimerExpires) {
  Registration(1, 2, 1);
  Hunt(1, 2);
  Bodies().clear();
  Hunt(0, 0);
  EXPECT_FALSE(trk_IsSiteEventActive());
  EXPECT_NEAR(trk_SiteEventsTestTimerMs(0), 10'000, 10) << "0x12625 s";
  tk::RunFor(9'980);
  EXPECT_TRUE(Sent(TRK_MSG_TRUNKED_STATUS).empty());
  EXPECT_TRUE(Sent(PERS_MSG_TRUNKING_STATE).empty());
  EXPECT_EQ(trk_GetSiteHuntState(), 2u);
  tk::RunFor(40);
  ASSERT_EQ(Order({TRK_MSG_TRUNKED_STATUS, PERS_MSG_TRUNKING_STATE}),
            (std::vector<uint16_t>{TRK_MSG_TRUNKED_STATUS, PERS_MSG_TRUNKING_STATE}));
  EXPECT_EQ(Be32(Sent(TRK_MSG_TRUNKED_STATUS)[0], 12), 2u) << "still the last valid hunt state while registered";
  EXPECT_EQ(StateOf(Sent(PERS_MSG_TRUNKING_STATE)[0]), TrunkingState(4));
  EXPECT_EQ(trk_GetSiteHuntState(), 0u);
  // A valid report in time stops the timer.
  Hunt(1, 2);
  Hunt(0, 0);
  Hunt(1, 2);
  EXPECT_EQ(trk_SiteEventsTestTimerMs(0), 0u);
}

TEST_F(SiteEventsTest, ServiceHoldWithTheReportTimer) {
  Registration(0, 0, 0);
  // 0 -> 1: out of service, the report follows in 1000 ms.
  RunOnTask(TASK_CP, [] { trk_SetServiceHold(0); });
  tk::RunFor(5);
  EXPECT_TRUE(trk_IsOutOfTrunkedService());
  ASSERT_EQ(Sent(TRK_MSG_TRUNKED_STATUS).size(), 1u);
  EXPECT_EQ(Be32(Sent(TRK_MSG_TRUNKED_STATUS)[0], 16), TRK_STATUS_OUT_OF_SERVICE);
  EXPECT_NEAR(trk_SiteEventsTestTimerMs(1), 1'000, 10);
  EXPECT_TRUE(Sent(0x1C82).empty());
  tk::RunFor(1'020);
  ASSERT_EQ(Sent(0x1C82).size(), 1u) << "the report timer's expiry";
  // 1 -> 2: the report at once, with the hold.
  RunOnTask(TASK_CP, [] { trk_SetServiceHold(1); });
  tk::RunFor(5);
  ASSERT_EQ(Sent(0x1C82).size(), 2u);
  EXPECT_EQ(Be32(Sent(0x1C82)[1], 112), TRK_SERVICE_OUT_FLAGGED);
  EXPECT_EQ(Sent(TRK_MSG_TRUNKED_STATUS).size(), 2u);
  // The same state again changes nothing.
  RunOnTask(TASK_CP, [] { trk_SetServiceHold(7); });
  tk::RunFor(5);
  EXPECT_EQ(Sent(TRK_MSG_TRUNKED_STATUS).size(), 2u);
  // 2 -> 0: in service; not registered, the report waits the site-event period.
  RunOnTask(TASK_CP, [] { trk_ClearServiceHold(); });
  tk::RunFor(5);
  EXPECT_FALSE(trk_IsOutOfTrunkedService());
  EXPECT_EQ(Sent(TRK_MSG_TRUNKED_STATUS).size(), 3u);
  EXPECT_NEAR(trk_SiteEventsTestTimerMs(1), 10'000, 10);
  // The system flag's period.
  const TrkSystemFlag flag = {1, 7};
  RunOnTask(TASK_CP, [&flag] { trk_PostSystemFlag(&flag); });
  OnPersPosted([] { trk_RestartReportTimer(); });
  EXPECT_NEAR(trk_SiteEventsTestTimerMs(1), 17'000, 10);
}

TEST_F(SiteEventsTest, StatusWordOverNetworkRangeRegistrationAndHold) {
  struct Case {
    bool trunked, outOfRange, registered;
    uint32_t hold;
    uint32_t status;
  };
  const Case cases[] = {
      {false, true, true, 1, TRK_STATUS_NOT_TRUNKED}, {true, true, true, 1, TRK_STATUS_OUT_OF_RANGE},
      {true, false, true, 1, TRK_STATUS_REGISTERED},  {true, false, false, 1, TRK_STATUS_OUT_OF_SERVICE},
      {true, false, false, 2, TRK_STATUS_OUT_OF_SERVICE}, {true, false, false, 0, TRK_STATUS_NONE},
      {true, true, false, 0, TRK_STATUS_OUT_OF_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.trunked) + std::to_string(c.outOfRange) + std::to_string(c.registered) +
                 std::to_string(c.hold));
    Registration(c.registered ? 1 : 0, 1, 0);
    V().outOfRangeFlag = c.outOfRange ? 1 : 0;
    V().serviceHold = c.hold;
    trk_ChannelContextTestEdit()->networkType = c.trunked ? 3 : 1;
    Bodies().clear();
    OnPersPosted([] { trk_SendTrunkedStatus(); });
    ASSERT_EQ(Sent(TRK_MSG_TRUNKED_STATUS).size(), 1u);
    EXPECT_EQ(Be32(Sent(TRK_MSG_TRUNKED_STATUS)[0], 16), c.status);
  }
}

TEST_F(SiteEventsTest, SiteServiceStateMapsTheHuntState) {
  const uint32_t want[] = {0, 2, 1, 2, 2, 0};
  for (uint32_t state = 0; state < 6; ++state) {
    V().siteHuntState = state;
    EXPECT_EQ(trk_GetSiteServiceState(), want[state]) << state;
    EXPECT_EQ(trk_IsSiteEventState2(), state == 2);
  }
}

TEST_F(SiteEventsTest, StatusHoldTimeSaturatesAt16Bits) {
  // 66 s would wrap to 464 ms in the report's 16-bit field.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {65, 65'000}, {66, 65'535}, {70, 65'535}};
  for (const auto& [seconds, ms] : cases) {
    Build({{{0x1262D, 0}, seconds}});
    EXPECT_EQ(On([] { return trk_GetStatusHoldMs(); }), ms) << seconds;
  }
}

TEST_F(SiteEventsTest, RegistrationStatusByStatusAndScan) {
  struct Case {
    uint16_t site, group;
    bool scan;
    bool sent;
    uint32_t status;
  };
  const Case cases[] = {
      {0, 0, false, true, 1}, {0, 0, true, false, 1}, {1, 0, false, true, 2},
      {1, 0, true, false, 2}, {1, 5, false, true, 3}, {1, 5, true, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.scan ? " scanning" : ""));
    Registration(c.site, 2, c.group);
    V().lastSiteId = c.site;
    pers_NetScanTestState()->active = c.scan ? 1 : 0;
    Bodies().clear();
    OnPersPosted([] { trk_SendRegistrationStatus(); });
    const auto reports = Sent(0x1C82);
    ASSERT_EQ(reports.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(V().keptGroup, c.status == 3 ? c.group : 0) << "kept either way";
    if (!c.sent) continue;
    const Bytes& b = reports[0];  // from byte 8
    EXPECT_EQ(Be32(b, 4), 0u);
    EXPECT_EQ(Be32(b, 8), 1u);
    EXPECT_EQ(b[12] << 8 | b[13], c.status == 3 ? c.group : 0);
    EXPECT_EQ(Be32(b, 16), c.status);
    EXPECT_EQ(b[118], 1) << "a == 0";
    EXPECT_EQ(b[119], 0) << "empty text";
  }
}

// The whole 0x1C82 of a registered radio without an affiliated group, out
// of range and out of service with a reason, registration kind 1 and a
// 3 s status hold (bytes from 8; the address first).
TEST_F(SiteEventsTest, RegistrationStatusGoldenBytes) {
  Build({{{0x1262D, 0}, 3}});
  Registration(1, 2, 0);
  trk_RegistrationRecordsTestEdit()->registration.regKind = 1;
  V().lastSiteId = 1;
  V().serviceHold = TRK_SERVICE_OUT_FLAGGED;
  V().outOfRangeFlag = 1;
  OnPersPosted([] { trk_SendRegistrationStatus(); });
  const auto reports = Sent(0x1C82);
  ASSERT_EQ(reports.size(), 1u);
  Bytes want(176, 0);
  want[0] = want[2] = reports[0][0];  // local node
  want[1] = want[3] = reports[0][1];  // local port
  want[11] = 1;    // b
  want[19] = 2;    // status 2
  want[115] = 2;   // service hold
  want[116] = 1;   // out of range
  want[117] = 1;   // registration kind non-zero
  want[118] = 1;   // a == 0
  want[172] = 0x0B;  // 3000 ms
  want[173] = 0xB8;
  EXPECT_EQ(reports[0], want);
}

TEST_F(SiteEventsTest, ResendFromTheKeptCopyAndANewSiteSendsTheStatusFirst) {
  Registration(1, 2, 5);
  V().lastSiteId = 9;
  OnPersPosted([] { trk_SendRegistrationStatus(); });
  EXPECT_EQ(Order({TRK_MSG_TRUNKED_STATUS, 0x1C82}), (std::vector<uint16_t>{TRK_MSG_TRUNKED_STATUS, 0x1C82}))
      << "a changed Site ID";
  Bodies().clear();
  OnPersPosted([] { trk_SendRegistrationStatus(); });
  EXPECT_EQ(Order({TRK_MSG_TRUNKED_STATUS, 0x1C82}), (std::vector<uint16_t>{0x1C82})) << "the same site";
  // The registration gone, the kept copy still says affiliated.
  Registration(0, 0, 0);
  Bodies().clear();
  OnPersPosted([] { trk_ResendRegistrationStatus(); });
  EXPECT_EQ(Order({0x1C82, PERS_MSG_TRUNKING_STATE}), (std::vector<uint16_t>{0x1C82, PERS_MSG_TRUNKING_STATE}));
  EXPECT_EQ(Be32(Sent(0x1C82)[0], 16), 3u);
  EXPECT_EQ(Sent(0x1C82)[0][12] << 8 | Sent(0x1C82)[0][13], 5);
  EXPECT_EQ(StateOf(Sent(PERS_MSG_TRUNKING_STATE)[0]), TrunkingState(3));
}

TEST_F(SiteEventsTest, AffiliationRefreshStopConditions) {
  const Rows refreshing = {{{0x1E607, 2}, 1}, {{0x10525, 2}, 0}, {{0x1CA08, 0}, 1}, {{0x1CA09, 0}, 1}};
  struct Case {
    const char* name;
    Rows extra;
    bool episode;
    bool started;
  };
  const std::vector<Case> cases = {
      {"all set", {}, false, true},
      {"episode active", {}, true, false},
      {"global bit 0x1D204", {{{0x1D204, 0}, 1}}, false, false},
      {"talkgroup bit 0x1CA08 clear", {{{0x1CA08, 0}, 0}}, false, false},
      {"period 0", {{{0x1E607, 2}, 0}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows = refreshing;
    for (const auto& [k, v] : c.extra) rows[k] = v;
    Build(rows);
    V().siteEventActive = c.episode ? 1 : 0;
    OnPersPosted([] { trk_RefreshAffiliationTimer(); });
    EXPECT_EQ(trk_SiteEventsTestTimerMs(2) != 0, c.started);
    OnPersPosted([] { trk_RefreshAffiliationTimer(); });
    EXPECT_EQ(trk_SiteEventsTestTimerMs(2), 0u) << "a call while it runs stops it";
  }
  // The expiry: no call request while the session machine is not idle.
  Build(refreshing);
  V().siteEventActive = 0;
  // The call request shows as the session machine's CP messages.
  static uint32_t cpMessages;
  cpMessages = 0;
  call_SessionCpTap([](const uint8_t*, uint32_t) {
    ++cpMessages;
    return false;
  });
  // The timer counts whole 10 ms ticks from its start, so its expiry can land
  // up to two ticks after the period: each wait runs that much longer.
  constexpr uint32_t kPeriodAndTicks = 60'000 + 20;
  OnPersPosted([] { trk_RefreshAffiliationTimer(); });
  // A session slot in use: the call session layer is busy.
  call_SessionSlotsTestReset(true);
  call_SessionSlotsTestHoldReports(true);
  OnPersPosted([] {
    const SessionSlotParams p{};
    (void)call_SessionSlotOpen(0, nullptr, 0, &p, 7, 0);
  });
  tk::RunFor(kPeriodAndTicks);
  EXPECT_EQ(cpMessages, 0u) << "no call request";
  OnPersPosted([] { trk_RefreshAffiliationTimer(); });
  call_SessionSlotsTestReset(true);
  tk::RunFor(kPeriodAndTicks);
  EXPECT_NE(cpMessages, 0u) << "the call request for 0x1CA09's channel";
  call_SessionCpTap(nullptr);
}

// The service wait: outside trunked scope, or already on a control channel,
// the call-back gets 1 at once; otherwise one wait runs until a hunt report puts the site on a control channel
// (1) or its timer ends (0, posted); a cancel with the stored call-back ends
// it without a call, one with another call-back does nothing.
std::vector<int> g_waited;
void Waited(bool arrived) { g_waited.push_back(arrived ? 1 : 0); }
void OtherWait(bool) {}

TEST_F(SiteEventsTest, ServiceWait) {
  struct Case {
    const char* name;
    bool scope;
    void (*then)();
    std::vector<int> soon;   // heard 10 ms after the start
    std::vector<int> later;  // heard after 600 ms
    uint32_t hunt = TRK_HUNT_UNKNOWN;  // the site's hunt state at the start
  };
  const Case cases[] = {
      {"outside trunked scope: 1 at once", false, nullptr, {1}, {1}},
      {"on a control channel: 1", true, [] { Hunt(1, TRK_HUNT_ON_CONTROL); }, {1}, {1}},
      {"already on a control channel: 1 at once", true, nullptr, {1}, {1}, TRK_HUNT_ON_CONTROL},
      {"another hunt state, then silence: 0 at 600 ms", true, [] { Hunt(1, TRK_HUNT_GOTO_CONTROL); }, {}, {0}},
      {"cancelled: no call", true, [] { OnPersPosted([] { trk_CancelServiceWait(Waited); }); }, {}, {}},
      {"another call-back cancelled: the wait runs on", true,
       [] { OnPersPosted([] { trk_CancelServiceWait(OtherWait); }); }, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_waited.clear();
    V().siteHuntState = c.hunt;
    trk_ChannelContextTestEdit()->networkType = c.scope ? 3 : 1;
    OnPersPosted([] { trk_WaitForService(0, 600, Waited); });
    if (c.then != nullptr) c.then();
    EXPECT_EQ(g_waited, c.soon);
    tk::RunFor(600);
    EXPECT_EQ(g_waited, c.later);
    EXPECT_FALSE(trk_IsServiceWaitRunning());
  }
  // A stopped wait (the emergency step's stop cancels it) lets a new one
  // start; a second wait while one runs, or one of 0 ms, is a fatal stop.
  trk_ChannelContextTestEdit()->networkType = 3;
  V().siteHuntState = TRK_HUNT_UNKNOWN;
  OnPersPosted([] { trk_WaitForService(0, 600, Waited); });
  OnPersPosted([] { trk_CancelServiceWait(Waited); });
  OnPersPosted([] { trk_WaitForService(0, 600, Waited); });
  EXPECT_TRUE(trk_IsServiceWaitRunning());
  EXPECT_FATAL(OnPersPosted([] { trk_WaitForService(0, 600, OtherWait); }), TRK_FATAL_SERVICE_WAIT, 600);
}

TEST_F(SiteEventsTest, ServiceWaitOfNoTimeIsFatal) {
  trk_ChannelContextTestEdit()->networkType = 3;
  EXPECT_FATAL(OnPersPosted([] { trk_WaitForService(0, 0, Waited); }), TRK_FATAL_SERVICE_WAIT, 0);
}

}  // namespace site_events_test
