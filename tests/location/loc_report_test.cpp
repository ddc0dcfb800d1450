// The location report engine on a booted radio and its virtual clock: the
// configuration and the profile table, the speed table, the trigger and
// result scenarios through a recording send-only sink, power-down, and the
// LOCATION log.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/structured_log.h"
#include "location/gps/gps_fix.h"
#include "location/gps/gps_port.h"
#include "location/gps/location_client.h"
#include "location/report/loc_report.h"
#include "location/report/loc_report_log.h"
#include "p25/packet_data/data_bridge.h"
#include "pers/core/pers_hub.h"
#include "pers/status/status_listeners.h"
#include "platform/testkit/machine.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_fixture.h"
#include "storage/codeplug_db.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

namespace loc_report_test {

struct SentReport {
  uint32_t triggers, reason;
  uint16_t latMinuteFraction;  // which fix went
  bool operator==(const SentReport&) const = default;
};
std::vector<SentReport> g_sent;
std::vector<uint32_t> g_reportSent;  // the 0x2C4E bodies
uint32_t g_reportSentSize;
void SendReport(const LocReportTriggers* t, const GpsFix* f) { g_sent.push_back({t->triggers, t->reason, f->latMinuteFraction}); }
const LocReportSink kSink = {SendReport, nullptr, nullptr};
const LocReportSink kOtherSink = {SendReport, nullptr, nullptr};

GpsFix ReportFix(uint16_t fraction = 0, uint32_t status = GPS_FIX_VALID) {
  GpsFix f{};
  f.status = status, f.hasRmc = 1, f.hasGga = 1;
  f.latDegrees = 10, f.latMinuteFraction = fraction, f.latHemisphere = GPS_HEMISPHERE_NORTH;
  f.lonDegrees = 20, f.lonHemisphere = GPS_HEMISPHERE_EAST;
  return f;
}

class LocReportTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    // The receiver's constellation setting reads the codeplug.
    ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    g_sent.clear();
    g_reportSent.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id != MSG_LOC_REPORT_SENT) return;
      g_reportSentSize = n;
      g_reportSent.push_back(sys_GetBe32(b));
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    gps_SetLatestFix(nullptr);
    BootedTest::TearDown();
  }
  static void OnPers(std::function<void()> fn, uint64_t ms = 5) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(ms);
  }
  static void FeedFix(const GpsFix& f) { gps_SetLatestFix(&f); }
  // Configured with cfg, the recording sink installed and bearer A up.
  static void Ready(const LocReportConfig& cfg) {
    static LocReportConfig c;
    c = cfg;
    OnPers([] {
      ASSERT_TRUE(loc_ReportConfigure(&c));
      ASSERT_TRUE(loc_ReportSinkSet(&kSink));
      loc_SystemEventHandle(2);
    });
  }
  static void SystemEvent(uint32_t code) {
    static uint32_t c;
    c = code;
    OnPers([] { loc_SystemEventHandle(c); });
  }
  // From the CP task: posted to the PERS task.
  static void SinkResult(uint32_t code) {
    static uint32_t c;
    c = code;
    RunOnTask(TASK_CP, [] { loc_ReportResult(c); });
    tk::RunFor(5);
  }
  static void Request(uint32_t bits) {
    static uint32_t b;
    b = bits;
    RunOnTask(TASK_CP, [] { loc_RequestReport(b); });
    tk::RunFor(5);
  }
  static std::vector<uint32_t> Triggers() {
    std::vector<uint32_t> t;
    for (const SentReport& s : g_sent) t.push_back(s.triggers);
    g_sent.clear();
    return t;
  }
  static LocReportView V() { return loc_ReportTestView(); }
};

using Bits = std::vector<uint32_t>;

// ---- Configuration ---------------------------------------------------------------------

// The movement subscription's triggers follow the thresholds; the speed
// subscription exists only while the table gives a distance at speed 0; a
// periodic interval of 1..4 s becomes 5 with a logged fault.
TEST_F(LocReportTest, ConfigurationSetsSubscriptionsAndPeriodic) {
  struct Case {
    const char* name;
    uint32_t stationary;
    uint16_t altitude, heading;
    uint32_t distance;  // of a one-pair speed table
    uint32_t periodic, second;
    uint32_t mask;
    bool speed;
    uint32_t periodicAfter, secondAfter;
    bool raised, timer;
  };
  constexpr uint32_t A = LOC_TRIGGER_AVAILABILITY, R = LOC_TRIGGER_REFERENCE;
  const Case cases[] = {
      {"nothing", 0, 0, 0, 0, 0, 0, A, false, 0, 0, false, false},
      {"stationary", 30, 0, 0, 0, 0, 0, A | LOC_TRIGGER_STATIONARY, false, 0, 0, false, false},
      {"altitude", 0, 10, 0, 0, 0, 0, A | LOC_TRIGGER_ALTITUDE | R, false, 0, 0, false, false},
      {"heading", 0, 0, 45, 0, 0, 0, A | LOC_TRIGGER_COURSE | R, false, 0, 0, false, false},
      {"speed table", 0, 0, 0, 100, 0, 0, A, true, 0, 0, false, false},
      {"periodic 3", 0, 0, 0, 0, 3, 0, A, false, 5, 0, true, true},
      {"second 4", 0, 0, 0, 0, 60, 4, A, false, 60, 5, true, true},
      {"periodic 5", 0, 0, 0, 0, 5, 0, A, false, 5, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::ClearLogs();
    static LocReportConfig cfg;
    cfg = {};
    cfg.stationarySeconds = c.stationary, cfg.altitudeThreshold = c.altitude, cfg.headingThreshold = c.heading;
    cfg.speedPoints[0] = {0, c.distance};
    cfg.periodicSeconds = c.periodic, cfg.secondPeriodicSeconds = c.second;
    OnPers([] { ASSERT_TRUE(loc_ReportConfigure(&cfg)); });
    const LocReportView v = V();
    EXPECT_EQ(v.active, 1u);
    LocationClient m{};
    ASSERT_TRUE(loc_ClientTestGet(v.movementHandle, &m));
    // The periodic timer's start re-arms the movement subscription with the reference.
    EXPECT_EQ(m.triggerMask, c.timer ? c.mask | R : c.mask);
    EXPECT_EQ(v.movementMask, c.mask);
    EXPECT_EQ(m.stillTimeMs, c.stationary * 1000);
    EXPECT_EQ(v.speedHandle != 0, c.speed);
    if (c.speed) {
      LocationClient s{};
      ASSERT_TRUE(loc_ClientTestGet(v.speedHandle, &s));
      EXPECT_EQ(s.triggerMask, 0x320u);
      EXPECT_EQ(s.speedThreshold, 1u);
      EXPECT_EQ(s.intervalMs, LOC_SPEED_INTERVAL_MS);
    }
    EXPECT_EQ(v.config.periodicSeconds, c.periodicAfter);
    EXPECT_EQ(v.config.secondPeriodicSeconds, c.secondAfter);
    EXPECT_EQ(tk::Logged(LOC_LOG_PERIODIC_RAISED), c.raised);
    EXPECT_EQ(v.periodicRunning, c.timer);
  }
  // Stopping keeps the engine started, removes both subscriptions and the timers.
  const uint16_t movement = V().movementHandle;
  OnPers([] { ASSERT_TRUE(loc_ReportConfigure(nullptr)); });
  EXPECT_EQ(V().started, 1u);
  EXPECT_EQ(V().active, 0u);
  LocationClient gone{};
  EXPECT_FALSE(loc_ClientTestGet(movement, &gone));
  EXPECT_FALSE(V().periodicRunning);
}

// receiverMode + 1 is the receiver's constellation when it is 1 or 2; other
// values (0 and 3 would stop the radio) are logged and leave the receiver as
// it is. The port keeps the first constellation it is given.
TEST_F(LocReportTest, ReceiverModeGivesConstellationOneOrTwo) {
  struct Case {
    uint32_t mode;
    uint32_t constellation;  // 0: unchanged
  };
  const Case cases[] = {{0xFFFFFFFF, 0}, {2, 0}, {1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    tk::ClearLogs();
    const uint32_t before = gps_PortTestView().constellation;
    static LocReportConfig cfg;
    cfg = {};
    cfg.receiverMode = c.mode;
    OnPers([] { ASSERT_TRUE(loc_ReportConfigure(&cfg)); });
    EXPECT_EQ(gps_PortTestView().constellation, c.constellation != 0 ? c.constellation : before);
    EXPECT_EQ(tk::Logged(LOC_LOG_RECEIVER_MODE), c.constellation == 0);
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

// The speed table: one pair everywhere, the ends held, interpolation
// rounded, descending speeds dropped with a fault.
TEST_F(LocReportTest, SpeedTable) {
  struct Case {
    const char* name;
    std::vector<LocSpeedPoint> points;
    uint32_t count;
    std::vector<std::pair<uint32_t, uint32_t>> lookups;  // speed -> distance
  };
  const Case cases[] = {
      {"one pair", {{10, 300}}, 1, {{0, 300}, {10, 300}, {200, 300}}},
      {"two pairs", {{10, 100}, {20, 205}}, 2, {{0, 100}, {15, 153}, {16, 163}, {20, 205}, {99, 205}, {0xFFFFFFFF, 205}}},
      {"ends at distance 0", {{0, 50}, {10, 0}, {20, 500}}, 1, {{15, 50}}},
      {"ends at a later speed 0", {{5, 50}, {10, 100}, {0, 500}}, 2, {{0, 50}, {30, 100}}},
      {"descending", {{20, 100}, {10, 200}}, 0, {{0, 0}, {15, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::ClearLogs();
    LocSpeedPoint pairs[LOC_SPEED_POINTS] = {};
    for (size_t i = 0; i < c.points.size(); i++) pairs[i] = c.points[i];
    LocSpeedTable t;
    loc_SpeedTableBuild(&t, pairs);
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(tk::Logged(LOC_LOG_SPEED_TABLE), c.count == 0);
    for (const auto& [speed, distance] : c.lookups) EXPECT_EQ(loc_SpeedTableDistance(&t, speed), distance) << speed;
  }
}

// ---- Profile table -------------------------------------------------------------------------

// Instance 1 with two profiles (keys 0 and 1) and three speed points (key 1
// twice, key 2 once), the rows replaced.
uint32_t BuildProfiles(const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& rows) {
  static std::vector<FcTable> tables;
  FcInstance inst = FactoryInstanceWith(1, rows);
  tables.assign(inst.tables, inst.tables + inst.tableCount);
  for (FcTable& t : tables) {
    if (t.table == 0x2D) t.records = 2;
    if (t.table == 0x4A) t.records = 3;
  }
  inst.tables = tables.data();
  return BuildCodeplugInstance(1, inst);
}

TEST_F(LocReportTest, ProfileLoadByKey) {
  const std::map<std::pair<uint32_t, uint16_t>, uint32_t> rows = {
      {{0x12D00, 1}, 1},   {{0x12D03, 1}, 1},     {{0x12D04, 1}, 60},  {{0x12D05, 1}, 1},  {{0x12D06, 1}, 10},
      {{0x12D07, 1}, 1},   {{0x12D08, 1}, 1},     {{0x12D09, 1}, 1},   {{0x12D0A, 1}, 1},  {{0x12D0B, 1}, 0x10030},
      {{0x12D0C, 1}, 25},  {{0x12D0D, 1}, 90},    {{0x12D0E, 1}, 0xE}, {{0x12D0F, 1}, 0xF}, {{0x12D10, 1}, 0x10},
      {{0x12D11, 1}, 1},   {{0x12D12, 1}, 1},     {{0x12D13, 1}, 30},  {{0x14A00, 0}, 1},  {{0x14A01, 0}, 10},
      {{0x14A02, 0}, 100}, {{0x14A00, 1}, 1},     {{0x14A01, 1}, 100}, {{0x14A02, 1}, 1000}, {{0x14A00, 2}, 2},
      {{0x14A01, 2}, 50},  {{0x14A02, 2}, 500},
  };
  ASSERT_EQ(BuildProfiles(rows), 0u);
  LocReportConfig out{};
  ASSERT_TRUE(loc_ReportProfileLoad(&out, 1, true, true));
  EXPECT_EQ(out.emergencyEnabled, 1u);
  EXPECT_EQ(out.minIntervalSeconds, 60u);
  EXPECT_EQ(out.anyWithoutFix, 1u);
  EXPECT_EQ(out.periodicSeconds, 10u);
  EXPECT_EQ(out.secondPeriodicSeconds, 30u);
  EXPECT_EQ(out.periodicJitter, 1u);
  EXPECT_EQ(out.firstEnabled, 1u);
  EXPECT_EQ(out.event0Enabled, 1u);
  EXPECT_EQ(out.powerDownEnabled, 1u);
  EXPECT_EQ(out.fixLostEnabled, 1u);
  EXPECT_EQ(out.stationarySeconds, 0x10030u);
  EXPECT_EQ(out.altitudeThreshold, 25u);
  EXPECT_EQ(out.headingThreshold, 90u);
  EXPECT_EQ(out.option12D0E, 0xEu);
  EXPECT_EQ(out.option12D0F, 0xFu);
  EXPECT_EQ(out.option12D10, 0x10u);
  EXPECT_EQ(out.receiverMode, 1u);
  // km/h and metres (0x1260A clear): x 0.5399570 (bits 0x3F0A3A9F), x 1.0.
  EXPECT_EQ(out.speedPoints[0].speed, static_cast<uint32_t>(10 * std::bit_cast<float>(0x3F0A3A9Fu)));
  EXPECT_EQ(out.speedPoints[0].speed, 5u);
  EXPECT_EQ(out.speedPoints[1].speed, 53u);
  EXPECT_EQ(out.speedPoints[1].distance, 1000u);
  EXPECT_EQ(out.speedPoints[2].distance, 0u) << "key 2's point is not key 1's";

  // Without readOptional the optional group is untouched; without readMain
  // only the optional group, and only with immediateWithoutFix.
  LocReportConfig main{};
  ASSERT_TRUE(loc_ReportProfileLoad(&main, 1, true, false));
  EXPECT_EQ(main.firstEnabled, 0u);
  LocReportConfig opt{};
  EXPECT_FALSE(loc_ReportProfileLoad(&opt, 1, false, true));
  EXPECT_EQ(opt.firstEnabled, 0u);
  EXPECT_EQ(opt.option12D10, 0x10u) << "read in every case";
  opt.immediateWithoutFix = 1;
  EXPECT_TRUE(loc_ReportProfileLoad(&opt, 1, false, true));
  EXPECT_EQ(opt.firstEnabled, 1u);
  EXPECT_EQ(opt.periodicSeconds, 0u);

  // Key 0 and a missing key: false, out untouched.
  LocReportConfig keep{};
  keep.periodicSeconds = 77;
  EXPECT_FALSE(loc_ReportProfileLoad(&keep, 0, true, true));
  EXPECT_FALSE(loc_ReportProfileLoad(&keep, 9, true, true));
  EXPECT_EQ(keep.periodicSeconds, 77u);

  // Miles per hour and yards: x 0.8689760 (0x3F5E7536), x 0.9144 (0x3F6A161E).
  auto imperial = rows;
  imperial[{0x1260A, 0}] = 1;
  ASSERT_EQ(BuildProfiles(imperial), 0u);
  LocReportConfig mph{};
  ASSERT_TRUE(loc_ReportProfileLoad(&mph, 1, true, false));
  EXPECT_EQ(mph.speedPoints[0].speed, static_cast<uint32_t>(10 * std::bit_cast<float>(0x3F5E7536u)));
  EXPECT_EQ(mph.speedPoints[1].speed, 86u);
  EXPECT_EQ(mph.speedPoints[1].distance, static_cast<uint32_t>(1000 * std::bit_cast<float>(0x3F6A161Eu)));
  EXPECT_EQ(mph.speedPoints[1].distance, 914u);
}

// ---- Trigger scenarios ----------------------------------------------------------------------

// Each report goes to the sink with the reason and, as 0x2C4E to the PERS
// task, its bits; the in-flight report blocks the next until its result.
TEST_F(LocReportTest, ReportSentMessageAndInFlight) {
  FeedFix(ReportFix(11));
  LocReportConfig cfg{};
  Ready(cfg);
  EXPECT_EQ(V().reason, LOC_REASON_NONE) << "8 at start";
  Request(LOC_REPORT_REQUEST);
  EXPECT_EQ(g_sent, (std::vector<SentReport>{{LOC_REPORT_REQUEST, LOC_REASON_NONE, 11}}));
  EXPECT_EQ(V().inFlight, LOC_REPORT_REQUEST);
  EXPECT_EQ(g_reportSent, Bits{LOC_REPORT_REQUEST});
  EXPECT_EQ(g_reportSentSize, 4u) << "12 bytes with the head";
  Request(LOC_REPORT_REQUEST_B);
  EXPECT_EQ(g_sent.size(), 1u) << "one report in flight";
  SinkResult(LOC_RESULT_DELIVERED);
  EXPECT_EQ(g_sent.back().triggers, LOC_REPORT_REQUEST_B);
  EXPECT_EQ(V().delivered, 1u);
  // A second sink is refused while one is installed; the same one again is fine.
  OnPers([] {
    EXPECT_FALSE(loc_ReportSinkSet(&kOtherSink));
    EXPECT_TRUE(loc_ReportSinkSet(&kSink));
  });
}

// The minimum time between reports holds back all but the immediate bits:
// a distance report 20 s after the last waits 40 s; an emergency goes at once.
TEST_F(LocReportTest, MinimumIntervalDelaysAllButImmediate) {
  FeedFix(ReportFix());
  LocReportConfig cfg{};
  cfg.minIntervalSeconds = 60;
  cfg.emergencyEnabled = 1;
  cfg.speedPoints[0] = {0, 100};
  Ready(cfg);
  Request(LOC_REPORT_REQUEST);
  SinkResult(LOC_RESULT_DELIVERED);
  ASSERT_EQ(Triggers(), Bits{LOC_REPORT_REQUEST});
  tk::RunFor(20'000);
  LocationReportFix r{};
  r.reasons = LOC_TRIGGER_DISTANCE;
  r.fix = ReportFix();
  static LocationReportFix report;
  report = r;
  RunOnTask(TASK_CP, [] { loc_MovementFixListener(&report); });
  tk::RunFor(5);
  EXPECT_TRUE(Triggers().empty());
  EXPECT_TRUE(V().retryRunning);
  EXPECT_NEAR(V().retryRemainingMs, 40'000, 50);
  SystemEvent(6);
  EXPECT_EQ(Triggers(), Bits{LOC_REPORT_DISTANCE | LOC_REPORT_EMERGENCY}) << "the emergency takes the distance along";
  SinkResult(LOC_RESULT_DELIVERED);
  tk::RunFor(40'000);
  EXPECT_TRUE(Triggers().empty());
}

// Without a usable fix and with anyWithoutFix clear a periodic report waits
// on the periodic timer and goes at the first evaluation with a usable fix.
TEST_F(LocReportTest, PeriodicWaitsForUsableFix) {
  FeedFix(ReportFix(0, GPS_FIX_INVALID));
  LocReportConfig cfg{};
  cfg.periodicSeconds = 10;
  Ready(cfg);
  tk::RunFor(10'010);
  EXPECT_TRUE(Triggers().empty());
  EXPECT_EQ(V().pending, LOC_REPORT_PERIODIC);
  EXPECT_TRUE(V().periodicRunning);
  FeedFix(ReportFix(22));
  tk::RunFor(10'100);
  EXPECT_EQ(g_sent, (std::vector<SentReport>{{LOC_REPORT_PERIODIC, LOC_REASON_NONE, 22}}));
  // Both intervals 0 turn the trigger off and drop a pending 0x10.
  SinkResult(LOC_RESULT_DELIVERED);
  SystemEvent(3);  // no bearer: the next periodic bit stays pending
  tk::RunFor(10'100);
  EXPECT_EQ(V().pending, LOC_REPORT_PERIODIC);
  static LocReportConfig off;
  off = {};
  OnPers([] { ASSERT_TRUE(loc_ReportConfigure(&off)); });
  SystemEvent(2);
  EXPECT_EQ(V().pending, 0u);
}

// Results: a failed first report is retried once after 2000 ms, a second
// failure drops it; busy re-pends at 2000 ms; slow busy alternates a 15000 ms
// retry and no timer.
TEST_F(LocReportTest, ResultsRetryFailedBusyAndSlow) {
  FeedFix(ReportFix());
  LocReportConfig cfg{};
  cfg.firstEnabled = 1;
  Ready(cfg);
  SystemEvent(0);
  ASSERT_EQ(Triggers(), Bits{LOC_REPORT_FIRST});
  SinkResult(LOC_RESULT_FAILED);
  EXPECT_EQ(V().pending, LOC_REPORT_FIRST);
  tk::RunFor(1990);
  EXPECT_TRUE(Triggers().empty());
  tk::RunFor(20);
  EXPECT_EQ(Triggers(), Bits{LOC_REPORT_FIRST});
  SinkResult(LOC_RESULT_FAILED);
  tk::RunFor(5000);
  EXPECT_TRUE(Triggers().empty()) << "dropped after the second failure";
  EXPECT_EQ(V().pending, 0u);

  Request(LOC_REPORT_REQUEST);
  ASSERT_EQ(Triggers(), Bits{LOC_REPORT_REQUEST});
  SinkResult(LOC_RESULT_BUSY);
  EXPECT_EQ(V().pending, LOC_REPORT_REQUEST);
  tk::RunFor(2010);
  ASSERT_EQ(Triggers(), Bits{LOC_REPORT_REQUEST});
  SinkResult(LOC_RESULT_DELIVERED);  // clears the retry toggle the failures left

  Request(LOC_REPORT_REQUEST);
  ASSERT_EQ(Triggers(), Bits{LOC_REPORT_REQUEST});
  SinkResult(LOC_RESULT_BUSY_SLOW);
  EXPECT_TRUE(V().retryRunning);
  EXPECT_NEAR(V().retryRemainingMs, 15'000, 20);
  tk::RunFor(15'010);
  ASSERT_EQ(Triggers(), Bits{LOC_REPORT_REQUEST});
  SinkResult(LOC_RESULT_BUSY_SLOW);
  EXPECT_FALSE(V().retryRunning) << "every other slow busy starts no timer";
  EXPECT_EQ(V().pending, LOC_REPORT_REQUEST);
  SinkResult(LOC_RESULT_NONE);
  EXPECT_EQ(V().pending, LOC_REPORT_REQUEST);
}

// A hold blocks; its release sends 0x1 with the position of the moment the
// hold began; that report failing is retried as 0x1 after 2000 ms.
TEST_F(LocReportTest, HoldReleaseSendsSnapshotAndRetries) {
  FeedFix(ReportFix(70));
  LocReportConfig cfg{};
  cfg.emergencyEnabled = 1;
  Ready(cfg);
  SystemEvent(7);
  FeedFix(ReportFix(80));
  Request(LOC_REPORT_REQUEST);
  EXPECT_TRUE(g_sent.empty()) << "the hold blocks";
  EXPECT_FALSE(loc_ReportIsAllowed());
  SystemEvent(8);
  EXPECT_EQ(g_sent, (std::vector<SentReport>{{LOC_REPORT_EMERGENCY | LOC_REPORT_REQUEST, LOC_REASON_NONE, 70}}));
  g_sent.clear();
  SinkResult(LOC_RESULT_FAILED);
  tk::RunFor(2010);
  EXPECT_EQ(g_sent, (std::vector<SentReport>{{LOC_REPORT_EMERGENCY, LOC_REASON_NONE, 70}}));
}

// The emergency's done call waits for the emergency report's result; with
// no report possible it comes at once.
TEST_F(LocReportTest, EmergencyDoneWaitsForTheReport) {
  static int done;
  done = 0;
  FeedFix(ReportFix());
  LocReportConfig cfg{};
  cfg.emergencyEnabled = 1;
  Ready(cfg);
  OnPers([] { loc_EmergencyDoneCallbackSet([] { done++; }); });
  EXPECT_EQ(done, 0);
  SystemEvent(6);
  EXPECT_EQ(Triggers(), Bits{LOC_REPORT_EMERGENCY});
  EXPECT_EQ(done, 0);
  SinkResult(LOC_RESULT_DELIVERED);
  EXPECT_EQ(done, 1);
  OnPers([] {
    loc_ReportSinkClear();
    loc_EmergencyDoneCallbackSet([] { done++; });
  });
  EXPECT_EQ(done, 2) << "no sink: at once";
}

// Bearers 2/4 allow, 3/5 forbid; reason codes 12..22; 10/11 switch to the
// second periodic interval and back.
TEST_F(LocReportTest, SystemEvents) {
  FeedFix(ReportFix());
  LocReportConfig cfg{};
  cfg.periodicSeconds = 60;
  cfg.secondPeriodicSeconds = 10;
  static LocReportConfig c;
  c = cfg;
  OnPers([] {
    ASSERT_TRUE(loc_ReportConfigure(&c));
    ASSERT_TRUE(loc_ReportSinkSet(&kSink));
  });
  struct Bearer {
    uint32_t code;
    bool allowed;
  };
  const Bearer bearers[] = {{2, true}, {4, true}, {3, true}, {5, false}, {4, true}, {5, false}};
  for (const Bearer& b : bearers) {
    SystemEvent(b.code);
    EXPECT_EQ(loc_ReportIsAllowed(), b.allowed) << b.code;
  }
  struct Reason {
    uint32_t code, reason;
  };
  const Reason reasons[] = {{12, 0},  {13, 1}, {12, 1}, {14, 2}, {15, 3}, {16, 7}, {17, 4}, {18, 5},
                            {19, 5}, {20, 6}, {21, 6}, {22, 7}, {23, 7}, {1, 7}};
  for (const Reason& r : reasons) {
    SystemEvent(r.code);
    EXPECT_EQ(V().reason, r.reason) << r.code;
  }
  SystemEvent(2);
  g_sent.clear();
  SystemEvent(10);  // an immediate periodic report, then every 10 s
  EXPECT_EQ(Triggers(), Bits{LOC_REPORT_PERIODIC});
  EXPECT_EQ(V().secondInterval, 1u);
  SinkResult(LOC_RESULT_DELIVERED);
  tk::RunFor(10'010);
  EXPECT_EQ(Triggers(), Bits{LOC_REPORT_PERIODIC});
  SinkResult(LOC_RESULT_DELIVERED);
  SystemEvent(11);
  tk::RunFor(50'000);
  EXPECT_TRUE(Triggers().empty()) << "back to 60 s";
  tk::RunFor(10'100);
  EXPECT_EQ(Triggers(), Bits{LOC_REPORT_PERIODIC});
}

// Power-down with powerDownEnabled sends one 0x800 report and completes the
// hook when its result arrives (the sink stays installed); without it, or
// when the report cannot go (no bearer), the hook completes at once.
TEST_F(LocReportTest, PowerDownReportsThenCompletes) {
  static int completed;
  struct Case {
    bool enabled, bearer;
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::to_string(c.enabled) + " " + std::to_string(c.bearer));
    const bool reports = c.enabled && c.bearer;
    completed = 0;
    FeedFix(ReportFix());
    LocReportConfig cfg{};
    cfg.powerDownEnabled = c.enabled ? 1 : 0;
    Ready(cfg);
    if (!c.bearer) SystemEvent(3);
    RunOnTask(TASK_CP, [] { loc_OnPowerDown([] { completed++; }); });
    tk::RunFor(5);
    if (reports) {
      EXPECT_EQ(Triggers(), Bits{LOC_REPORT_POWER_DOWN});
      EXPECT_EQ(completed, 0);
      SinkResult(LOC_RESULT_DELIVERED);
    } else {
      EXPECT_TRUE(Triggers().empty());
    }
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(V().started, 0u);
    EXPECT_EQ(V().sink, nullptr);
    OnPers([] { loc_ReportInit(); });
  }
  // A stopped engine completes the hook at once.
  OnPers([] { loc_ReportShutdown(); });
  completed = 0;
  RunOnTask(TASK_CP, [] { loc_OnPowerDown([] { completed++; }); });
  tk::RunFor(5);
  EXPECT_EQ(completed, 1);
}

// Each start of reporting has the CP task configure the packet data bridge
// from the codeplug's rows (delivery, SAP, destination), so a confirmed
// delivery programmed there is the one a text uses.
PdBridgeView BridgeAfterAStart() {
  RunOnTask(TASK_CP, [] {
    pd_BridgeTestReset();
    pd_BridgeSetSap(7);
    pd_BridgeSetDestination(0x654321);
  });
  RunOnTask(TASK_PERS, [] {
    loc_ReportShutdown();
    loc_ReportInit();
  });
  tk::RunFor(5);
  PdBridgeView v{};
  RunOnTask(TASK_CP, [&v] { v = pd_BridgeView(); });
  return v;
}

TEST_F(LocReportTest, StartConfiguresTheDataBridgeFromTheCodeplug) {
  ASSERT_EQ(BuildCodeplugInstance(
                1, FactoryInstanceWith(1, {{{0x10928, 0}, 1}, {{0x10929, 0}, 20}, {{0x1092A, 0}, 0x123456}})),
            0u);
  const PdBridgeView v = BridgeAfterAStart();
  EXPECT_EQ((std::vector<uint32_t>{v.sap, v.mode, v.dest_llid}),
            (std::vector<uint32_t>{20, PD_BRIDGE_MODE_CONFIRMED, 0x123456}));
}

// Without an open codeplug the bridge keeps what it holds and nothing stops.
using LocReportUnprogrammedTest = BootedTest;
TEST_F(LocReportUnprogrammedTest, StartLeavesTheDataBridgeWithoutACodeplug) {
  ASSERT_FALSE(db_IsInstanceOpen(1));
  const PdBridgeView v = BridgeAfterAStart();
  EXPECT_EQ((std::vector<uint32_t>{v.sap, v.mode, v.dest_llid}),
            (std::vector<uint32_t>{7, PD_BRIDGE_MODE_UNCONFIRMED, 0x654321}));
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// A periodic expiry posted before its timer was restarted is dropped and
// counted, not acted on.
TEST_F(LocReportTest, StalePeriodicExpiryIsDropped) {
  FeedFix(ReportFix());
  LocReportConfig cfg{};
  cfg.periodicSeconds = 60;
  cfg.secondPeriodicSeconds = 30;
  Ready(cfg);
  OnPers([] {
    loc_SystemEventHandle(10);   // posts an immediate expiry
    loc_PeriodicTimerRestart();  // and the timer restarts before it arrives
  });
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(V().staleExpiries, 1u);
  EXPECT_TRUE(tk::Logged(LOC_LOG_STALE_EXPIRY));
  tk::RunFor(30'100);
  EXPECT_EQ(Triggers(), Bits{LOC_REPORT_PERIODIC}) << "the restarted timer still runs";
}

// A sink with sendEvents: status events of an enabled kind open a batch
// (fix, time, opening value), others join the newest; a batch goes when
// reports are allowed and the hold-off since the last batch has passed.
std::vector<LocEventBatch> g_batches;
void SendEvents(const LocEventBatch* b) { g_batches.push_back(*b); }
const LocReportSink kEventSink = {SendReport, SendEvents, nullptr};

TEST_F(LocReportTest, EventBatches) {
  g_batches.clear();
  FeedFix(ReportFix(33));
  static LocReportConfig cfg;
  cfg = {};
  cfg.eventKindMask = 0x1;  // kind 1 opens a batch
  cfg.eventBatchIntervalMs = 5000;
  cfg.eventValueSet[0] = 0xA1, cfg.eventValueClear[0] = 0xA0;
  cfg.eventValueSet[2] = 0xC1, cfg.eventValueClear[2] = 0xC0;
  OnPers([] {
    ASSERT_TRUE(loc_ReportConfigure(&cfg));
    ASSERT_TRUE(loc_ReportSinkSet(&kEventSink));
  });
  // Not allowed yet (no bearer): kind 1 opens, kind 3 joins three times.
  OnPers([] {
    pers_StatusListenersNotify(1, 1, 0x1234);
    pers_StatusListenersNotify(3, 0, 0);
    pers_StatusListenersNotify(3, 1, 0);
    pers_StatusListenersNotify(3, 0, 0);
  });
  EXPECT_TRUE(g_batches.empty());
  ASSERT_EQ(V().batchesInUse, 1u);
  const LocEventBatch open = V().batches[0];
  EXPECT_EQ(open.value, 0x1234u);
  EXPECT_EQ(open.fix.latMinuteFraction, 33u);
  // Of the kind-3 entries the first and the newest stay.
  ASSERT_EQ(open.count, 3u);
  EXPECT_EQ(open.entries[0].kind, 0u);
  EXPECT_EQ(open.entries[0].value, 0xA1u);
  EXPECT_EQ(open.entries[1].kind, 2u);
  EXPECT_EQ(open.entries[1].value, 0xC0u);
  EXPECT_EQ(open.entries[2].value, 0xC0u);
  SystemEvent(2);  // allowed: the batch goes
  ASSERT_EQ(g_batches.size(), 1u);
  EXPECT_EQ(g_batches[0].count, 3u);
  EXPECT_EQ(V().batchesInUse, 0u);
  // The next one waits out the 5000 ms hold-off on the batch timer.
  OnPers([] { pers_StatusListenersNotify(1, 0, 7); });
  EXPECT_EQ(g_batches.size(), 1u);
  tk::RunFor(5100);
  ASSERT_EQ(g_batches.size(), 2u);
  EXPECT_EQ(g_batches[1].entries[0].value, 0xA0u);
  OnPers([] { loc_ReportSinkClear(); });
}

// ---- LOCATION log ----------------------------------------------------------------------------

// Availability, silence and resume each write one 21-byte record; an event
// with only the reference reason writes none.
TEST_F(LocReportTest, LocationLogRecords) {
  log_SmlogSetLogEnabled(LOG_SMLOG_LOCATION.id, 1);
  log_SmlogStop();
  log_SmlogStart();
  ASSERT_EQ(tk::RunUntil([] { return log_SmlogStateOf(&LOG_SMLOG_LOCATION)->active != 0; }, 10'000),
            KERN_RUN_CONDITION);
  ASSERT_NE(loc_LogTestHandle(), 0u) << "the PERS start registered the log's subscription";
  LocationClient client{};
  ASSERT_TRUE(loc_ClientTestGet(loc_LogTestHandle(), &client));
  EXPECT_EQ(client.triggerMask, 0x1Au);
  const uint32_t base = log_SmlogStateOf(&LOG_SMLOG_LOCATION)->offset;
  const uint32_t size = LOG_SMLOG_LOCATION.record_size;
  ASSERT_EQ(size, 21u);
  struct Case {
    uint32_t reasons;
    uint32_t status;
    uint8_t periodMark;
    uint8_t valid, markXor;
  };
  const Case cases[] = {{LOC_TRIGGER_REFERENCE, GPS_FIX_VALID, 0, 0, 0},
                        {LOC_TRIGGER_AVAILABILITY, GPS_FIX_VALID, 0, 1, 1},
                        {LOC_TRIGGER_SILENT, GPS_FIX_VALID, 1, 0, 0},
                        {LOC_TRIGGER_RESUMED | LOC_TRIGGER_REFERENCE, GPS_FIX_INVALID, 0, 0, 1}};
  const auto ms = static_cast<uint32_t>(sys_NowMs());
  for (const Case& c : cases) {
    static LocationReportFix r;
    r = {};
    r.reasons = c.reasons;
    r.fix = ReportFix(0, c.status);
    r.fix.periodMark = c.periodMark;
    RunOnTask(TASK_CP, [] { loc_LogFixListener(&r); });
  }
  tk::RunUntilQuiescent();
  FsFile* f = nullptr;
  ASSERT_EQ(fs_Open(&f, LOG_SMLOG_LOCATION.path), 0u);
  std::vector<uint8_t> file(fs_GetSize(f));
  ASSERT_EQ(fs_Read(f, 0, static_cast<uint32_t>(file.size()), file.data()), 0u);
  fs_Close(&f);
  ASSERT_GE(file.size(), base + 3 * size);
  for (uint32_t i = 0; i < 3; i++) {
    const Case& c = cases[i + 1];
    const uint8_t* p = &file[base + i * size];
    EXPECT_EQ(p[0] & 0x10, 0x10) << "an ordinary record " << i;
    const uint32_t at = sys_GetBe32(p + LOG_SMLOG_HEADER);
    EXPECT_LE(at - ms, 50u) << i;
    EXPECT_EQ(p[19], c.valid) << i;
    EXPECT_EQ(p[20], c.markXor) << i;
  }
  if (file.size() > base + 3 * size) {
    EXPECT_EQ(file[base + 3 * size], 0xFF) << "no fourth record";
  }
}

}  // namespace loc_report_test
