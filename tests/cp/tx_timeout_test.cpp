// The transmit time-out timers on a booted radio: the reports to the PERS
// task and their times after the key-up, suppression, and the interval
// reminder driven by CP message 0x1803 and the key-up / de-key events.
#include "cp/channel/tx_timeout.h"

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/time_base.h"
#include "serial_cmd/scp_alt_session.h"
#include "tests/cp/channel_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

struct Report {
  uint16_t id;
  uint32_t state;  // 0x0C03 only
  uint64_t at_ms;
};
std::vector<Report> g_reports;
uint64_t g_t0;

void Sink(uint16_t id, const uint8_t* body, uint32_t size) {
  if (id < CP_EVT_TX_PREALERT || id > CP_MSG_TX_LOCKOUT) return;
  const uint32_t state = id == CP_MSG_TX_LOCKOUT && size >= 4 ? sys_GetBe32(body) : 0;
  g_reports.push_back({id, state, sys_NowMs() - g_t0});
}

std::string Describe(const std::vector<Report>& rs) {
  std::string s;
  for (const Report& r : rs) {
    s += std::to_string(r.id) + "/" + std::to_string(r.state) + "@" + std::to_string(r.at_ms) + " ";
  }
  return s;
}

class TxTimeoutTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    g_reports.clear();
    pers_MessageTap(&Sink);
  }

  void Configure(uint16_t timeout_s, uint16_t lockout_s, uint8_t interval_s = 0) {
    OnCp([=] {
      ChannelConfigRecord r{};
      r.timeout_enabled = 1;
      r.timeout_s = timeout_s;
      r.lockout_s = lockout_s;
      r.interval_s = interval_s;
      cp_SetTxTimeoutConfig(&r);
    });
  }

  // The key-up as the network record's transmit start runs it.
  void KeyUp() {
    OnCp([] {
      g_t0 = sys_NowMs();
      cp_UpdateTxIntervalTimer(CP_INTERVAL_TRANSMITTING);
      cp_TxTimeoutKeyUp();
    });
  }

  void DeKey() {
    OnCp([] {
      g_t0 = sys_NowMs();
      cp_UpdateTxIntervalTimer(CP_INTERVAL_NOT_TRANSMITTING);
      cp_TxTimeoutDeKey();
    });
  }

  void Reminder(uint8_t flag) {
    struct {
      TaskMessage head;
      uint8_t body[4];
    } m{};
    m.head = {sizeof m, 0x1803, MSG_KIND_PLAIN};
    m.body[0] = flag;
    g_t0 = sys_NowMs();
    sys_SendCopy(TASK_CP, &m.head);
    tk::RunFor(5);
  }
};

// Each expected report at its time or at most one tick (10 ms) and the post
// later.
void ExpectReports(const std::vector<Report>& want) {
  ASSERT_EQ(g_reports.size(), want.size()) << Describe(g_reports);
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(g_reports[i].id, want[i].id) << i;
    EXPECT_EQ(g_reports[i].state, want[i].state) << i;
    EXPECT_GE(g_reports[i].at_ms, want[i].at_ms) << i;
    EXPECT_LE(g_reports[i].at_ms, want[i].at_ms + 20) << i;
  }
}

TEST_F(TxTimeoutTest, ReportsAfterKeyUpByTimeOutAndLockOut) {
  struct Case {
    uint16_t timeout_s, lockout_s;
    std::vector<Report> want;
  };
  const Case cases[] = {
      {30, 0, {{CP_EVT_TX_PREALERT, 0, 20'000}, {CP_EVT_TX_TIMEOUT, 0, 30'000}}},
      {30,
       15,
       {{CP_EVT_TX_PREALERT, 0, 20'000},
        {CP_EVT_TX_TIMEOUT, 0, 30'000},
        {CP_MSG_TX_LOCKOUT, 0, 30'000},
        {CP_MSG_TX_LOCKOUT, 1, 45'000}}},
      {11, 0, {{CP_EVT_TX_PREALERT, 0, 1'000}, {CP_EVT_TX_TIMEOUT, 0, 11'000}}},
      {10, 0, {{CP_EVT_TX_TIMEOUT, 0, 10'000}}},  // no pre-alert at 10 s or less
      {0, 15, {}},                                // no time-out: nothing starts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time-out " << c.timeout_s << " lock-out " << c.lockout_s);
    Configure(c.timeout_s, c.lockout_s);
    g_reports.clear();
    KeyUp();
    EXPECT_EQ(cp_IsTxTimeoutRunning(), c.timeout_s != 0);
    tk::RunFor(60'000);
    ExpectReports(c.want);
    DeKey();
  }
}

TEST_F(TxTimeoutTest, DeKeyStopsTheTimeOutAndASecondKeyUpDoesNotRestartIt) {
  Configure(30, 15);
  KeyUp();
  const uint64_t first = g_t0;
  tk::RunFor(15'000);
  // Already running: the second key-up keeps the first deadline.
  OnCp([] { cp_TxTimeoutKeyUp(); });
  tk::RunFor(16'000);
  ExpectReports({{CP_EVT_TX_PREALERT, 0, 20'000}, {CP_EVT_TX_TIMEOUT, 0, 30'000}, {CP_MSG_TX_LOCKOUT, 0, 30'000}});
  g_reports.clear();
  // A new key-up during the lock-out starts a new time-out; de-key stops it
  // but not the lock-out.
  KeyUp();
  tk::RunFor(5'000);
  DeKey();
  EXPECT_FALSE(cp_IsTxTimeoutRunning());
  EXPECT_TRUE(cp_TxTimeoutView().lockout_running);
  tk::RunFor(40'000);
  g_reports.at(0).at_ms += g_t0 - first;  // measured from the first key-up
  ExpectReports({{CP_MSG_TX_LOCKOUT, 1, 45'000}});
}

TEST_F(TxTimeoutTest, SuppressionSilencesTheExpiryButNotARunningLockOut) {
  Configure(30, 15);
  KeyUp();
  tk::RunFor(25'000);
  cp_PostSuppressTxTimeout();
  tk::RunFor(35'000);
  // The pre-alert came before the suppression; then neither the time-out nor
  // a lock-out.
  ExpectReports({{CP_EVT_TX_PREALERT, 0, 20'000}});
  EXPECT_FALSE(cp_TxTimeoutView().lockout_running);
  EXPECT_FALSE(cp_IsTxTimeoutActive());
  // Suppressed, the key-up starts nothing.
  DeKey();
  KeyUp();
  EXPECT_FALSE(cp_IsTxTimeoutRunning());
  DeKey();

  cp_PostAllowTxTimeout();
  tk::RunFor(5);
  g_reports.clear();
  KeyUp();
  tk::RunFor(35'000);
  cp_PostSuppressTxTimeout();
  tk::RunFor(15'000);
  ExpectReports({{CP_EVT_TX_PREALERT, 0, 20'000},
                 {CP_EVT_TX_TIMEOUT, 0, 30'000},
                 {CP_MSG_TX_LOCKOUT, 0, 30'000},
                 {CP_MSG_TX_LOCKOUT, 1, 45'000}});
}

TEST_F(TxTimeoutTest, DisabledTimeOutStartsNothing) {
  OnCp([] {
    ChannelConfigRecord r{};
    r.timeout_enabled = 0;
    r.timeout_s = 30;
    cp_SetTxTimeoutConfig(&r);
  });
  KeyUp();
  EXPECT_FALSE(cp_IsTxTimeoutRunning());
  Configure(30, 0);
  OnCp([] { cp_ClearTxTimeoutConfig(); });
  KeyUp();
  EXPECT_FALSE(cp_IsTxTimeoutRunning());
  tk::RunFor(40'000);
  EXPECT_TRUE(g_reports.empty()) << Describe(g_reports);
}

// While the serial command protocol's remote control session drives the
// radio, a key-up starts no time-out; after it ends the next one does.
TEST_F(TxTimeoutTest, RemoteControlSessionExemptsTheKeyUp) {
  Configure(30, 0);
  OnCp([] { scp_AltSessionTestSet(true); });
  KeyUp();
  EXPECT_FALSE(cp_IsTxTimeoutRunning());
  tk::RunFor(40'000);
  EXPECT_TRUE(g_reports.empty()) << Describe(g_reports);
  DeKey();
  OnCp([] { scp_AltSessionTestSet(false); });
  KeyUp();
  EXPECT_TRUE(cp_IsTxTimeoutRunning());
}

TEST_F(TxTimeoutTest, ReminderWaitsForTheEndOfTransmissionAndStopsAtKeyUpOrOff) {
  Configure(0, 0, 9);
  KeyUp();
  Reminder(1);  // event 0 while transmitting: nothing yet
  EXPECT_EQ(cp_TxTimeoutView().reminder_on, 1);
  tk::RunFor(30'000);
  EXPECT_TRUE(g_reports.empty()) << Describe(g_reports);
  DeKey();
  tk::RunFor(28'000);
  ExpectReports({{CP_EVT_TX_INTERVAL, 0, 9'000}, {CP_EVT_TX_INTERVAL, 0, 18'000}, {CP_EVT_TX_INTERVAL, 0, 27'000}});
  // The next key-up stops it; the de-key after it starts it again.
  g_reports.clear();
  KeyUp();
  tk::RunFor(20'000);
  EXPECT_TRUE(g_reports.empty()) << Describe(g_reports);
  DeKey();
  tk::RunFor(10'000);
  ExpectReports({{CP_EVT_TX_INTERVAL, 0, 9'000}});
  // Reminder off (0x1803 with 0, event 1) stops it; the de-key does not
  // start it again.
  g_reports.clear();
  Reminder(0);
  EXPECT_EQ(cp_TxTimeoutView().reminder_on, 0);
  EXPECT_FALSE(cp_TxTimeoutView().interval_running);
  KeyUp();
  DeKey();
  tk::RunFor(30'000);
  EXPECT_TRUE(g_reports.empty()) << Describe(g_reports);
  // Reminder on while not transmitting starts at once.
  Reminder(1);
  tk::RunFor(10'000);
  ExpectReports({{CP_EVT_TX_INTERVAL, 0, 9'000}});
}

}  // namespace
