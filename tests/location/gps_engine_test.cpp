// The GPS fix engine on a radio started as in the field: NMEA line collection
// from a device (heads, lengths, checksums, a second "$", talker rewrites,
// captures), and the GPS event timeline on the virtual clock with the clock
// set from the fix.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/dev_object.h"
#include "drivers/rtc.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "location/assist/gps_assist.h"
#include "location/gps/location_client.h"
#include "pers/core/pers_routing.h"
#include "platform/testkit/machine.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/core/boot_resets.h"

namespace {

// A device whose receive side holds the test's bytes.
std::string g_rx;
uint16_t DeviceRead(IoDevice*, void* dst, uint16_t max) {
  const uint16_t n = static_cast<uint16_t>(std::min<size_t>(max, g_rx.size()));
  std::memcpy(dst, g_rx.data(), n);
  g_rx.erase(0, n);
  return n;
}
const IoDeviceOps kOps = {nullptr, nullptr, nullptr, nullptr, nullptr, DeviceRead,    nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

std::string WithChecksum(const std::string& body) {
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  char tail[4];
  snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail;
}
std::string RmcLine(const std::string& talker, const std::string& time, char status) {
  return WithChecksum(talker + "RMC," + time + "," + status + ",4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
}
std::string GgaLine(const std::string& talker, const std::string& time, char quality = '1') {
  return WithChecksum(talker + "GGA," + time + ",4807.038,N,01131.000,E," + quality + ",08,0.9,545.4,M,46.9,M,,");
}

struct Event {
  uint64_t ms;
  uint32_t event;
  uint16_t arg;
};
std::vector<Event> g_events;
std::vector<std::vector<uint8_t>> g_eventBytes;
std::vector<std::string> g_captured;

class GpsEngineTest : public tk::MachineTest {
 protected:
  void Boot(std::map<std::pair<uint32_t, uint16_t>, uint32_t> rows = {}) {
    rows.emplace(std::make_pair(GPS_FIELD_REPORTING, uint16_t{0}), 1u);
    rows.emplace(std::make_pair(GPS_FIELD_SOURCE, uint16_t{0}), 2u);
    BootAsInTheField(rows);
    ASSERT_FALSE(HasFatalFailure());
    // The receiver port started the engine on the field codeplug: stopped
    // first, so that none of its timers runs on.
    RunOnTask(TASK_PERS, [] {
      gps_EngineStop();
      ResetGpsEngine();
      loc_ClientTableTestReset();
      gps_AssistStop();  // the port started the assistance engine too
    });
    g_events.clear();
    g_eventBytes.clear();
    g_captured.clear();
    g_rx.clear();
    io_DevInit(&dev_, 2, &kOps);
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      // The body after the 8-byte head: the address, the event, the argument.
      if (id != GPS_MSG_EVENT || n < 10 || b[1] != GPS_EVENT_PORT || b[3] != GPS_EVENT_PORT) return;
      g_events.push_back({sys_NowMs(), sys_GetBe32(b + 4), sys_GetBe16(b + 8)});
      g_eventBytes.emplace_back(b, b + n);
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    RunOnTask(TASK_PERS, [] { ResetGpsEngine(); });
    tk::MachineTest::TearDown();
  }
  // One line through the NMEA handler: "$" starts it, the rest is read.
  void Line(const std::string& text) {
    g_rx = text.substr(1) + "\r\n";
    RunOnTask(TASK_PERS, [this] {
      gps_NmeaLineStart();
      (void)gps_NmeaLineConsume(&dev_, static_cast<uint16_t>(g_rx.size()));
    });
    g_rx.clear();
  }
  void StartEngine() {
    RunOnTask(TASK_PERS, [] {
      gps_ClockSyncLoad();
      gps_EngineStartFromCodeplug();
    });
  }
  std::vector<uint32_t> Events() {
    std::vector<uint32_t> e;
    for (const Event& v : g_events) e.push_back(v.event);
    return e;
  }
  IoDevice dev_{};
};

TEST_F(GpsEngineTest, LineCollection) {
  Boot();
  StartEngine();
  struct Case {
    const char* name;
    std::string line;
    bool taken;
  };
  const std::string longBody = "GPGSA," + std::string(127 - 10, 'A');  // 127 characters with "$" and "*XX"
  const std::string longer = "GPGSA," + std::string(128 - 10, 'A');
  const Case cases[] = {
      {"GPRMC", RmcLine("GP", "120000", 'A'), true},
      {"GPGGA", GgaLine("GP", "120000"), true},
      {"GPGSA", WithChecksum("GPGSA,A,3,04,05"), true},
      {"GLRMC", RmcLine("GL", "120001", 'A'), true},
      {"GLGGA", GgaLine("GL", "120001"), true},
      {"GLGSA", WithChecksum("GLGSA,A,3,04,06"), true},
      {"GNRMC", RmcLine("GN", "120002", 'A'), true},
      {"GNGGA", GgaLine("GN", "120002"), true},
      {"GNGSA not a head", WithChecksum("GNGSA,A,3,04,07"), false},
      {"GPGSV not a head", WithChecksum("GPGSV,1,1,0"), false},
      {"127 characters", WithChecksum(longBody), true},
      {"128 characters", WithChecksum(longer), false},
      {"9 characters to the last digit", WithChecksum("GPGSA,"), false},
      {"10 characters to the last digit", WithChecksum("GPGSA,,"), true},
      {"no star", "$GPGSA,A,3,04,05,,,,*", false},
      {"garbage before a second $", "$xx" + WithChecksum("GPGSA,B,2"), true},
  };
  for (const Case& c : cases) {
    const GpsEngineTestView before = gps_EngineTestView();
    Line(c.line);
    const GpsEngineTestView after = gps_EngineTestView();
    const std::string stored = std::string(after.lastRmc) + "|" + after.lastGga + "|" + after.lastGsa;
    const std::string was = std::string(before.lastRmc) + "|" + before.lastGga + "|" + before.lastGsa;
    const std::string want = c.line.substr(c.line.find('$', 1) == std::string::npos ? 0 : c.line.find('$', 1));
    EXPECT_EQ(stored.find(want) != std::string::npos, c.taken) << c.name;
    if (!c.taken) { EXPECT_EQ(stored, was) << c.name; }
  }
  // A wrong checksum counts and changes nothing; the right one is taken.
  std::string bad = RmcLine("GP", "130000", 'A');
  bad[bad.size() - 1] = bad[bad.size() - 1] == '0' ? '1' : '0';
  const GpsEngineTestView before = gps_EngineTestView();
  Line(bad);
  EXPECT_EQ(gps_EngineTestView().checksumErrors, before.checksumErrors + 1);
  EXPECT_STREQ(gps_EngineTestView().lastRmc, before.lastRmc);
  Line(RmcLine("GP", "130000", 'A'));
  EXPECT_EQ(std::string(gps_EngineTestView().lastRmc), RmcLine("GP", "130000", 'A'));
  GpsFix fix;
  RunOnTask(TASK_PERS, [&fix] { (void)gps_GetLatestFix(&fix); });
  EXPECT_EQ(fix.checksumErrors, before.checksumErrors + 1);
}

TEST_F(GpsEngineTest, TalkerRewritesOfStoredAndCapturedSentences) {
  Boot();
  StartEngine();
  RunOnTask(TASK_PERS, [] { gps_TalkerSet(2); });
  const std::string gn = RmcLine("GN", "120000", 'A');
  Line(gn);
  GpsFix fix;
  RunOnTask(TASK_PERS, [&fix] { (void)gps_GetLatestFix(&fix); });
  std::string want = gn;
  want[2] = 'L';
  char digits[3];
  snprintf(digits, sizeof digits, "%02X", std::stoi(gn.substr(gn.size() - 2), nullptr, 16) ^ 0x02);
  want.replace(want.size() - 2, 2, digits);
  EXPECT_STREQ(fix.rmcText, want.c_str());
  EXPECT_EQ(std::string(gps_EngineTestView().lastRmc), gn);  // the record keeps what came

  // A GPGGA capture receives a GNGGA as GPGGA; one request at a time.
  GpsCaptureRequest req{{'G', 'P', 'G', 'G', 'A'}, 7, [](const uint8_t* r) {
                          const uint16_t n = sys_GetBe16(r);
                          g_captured.push_back(std::string(reinterpret_cast<const char*>(r + 2), n - 1) + "/" +
                                               std::to_string(r[130]));
                        }};
  RunOnTask(TASK_PERS, [&req] {
    gps_CaptureRequest(&req);
    GpsCaptureRequest other = req;
    other.replyByte = 9;
    gps_CaptureRequest(&other);  // ignored while one is pending
  });
  Line(RmcLine("GN", "120001", 'A'));
  EXPECT_TRUE(g_captured.empty());
  const std::string gga = GgaLine("GN", "120001");
  Line(gga);
  std::string asGp = gga;
  asGp[2] = 'P';
  snprintf(digits, sizeof digits, "%02X", std::stoi(gga.substr(gga.size() - 2), nullptr, 16) ^ 'N' ^ 'P');
  asGp.replace(asGp.size() - 2, 2, digits);
  EXPECT_EQ(g_captured, (std::vector<std::string>{asGp + "/7"}));
  Line(gga);
  EXPECT_EQ(g_captured.size(), 1u);  // served once
  // A GL request never takes a GP sentence.
  req.sentenceId[1] = 'L';
  RunOnTask(TASK_PERS, [&req] { gps_CaptureRequest(&req); });
  Line(GgaLine("GP", "120002"));
  EXPECT_EQ(g_captured.size(), 1u);
  RunOnTask(TASK_PERS, [] { gps_CaptureCancel(); });
}

TEST_F(GpsEngineTest, EventTimeline) {
  Boot({{{GPS_FIELD_LOSS_S, 0}, 60}});
  StartEngine();
  const uint64_t t0 = sys_NowMs();
  tk::RunFor(100);
  Line(GgaLine("GP", "120000"));
  Line(RmcLine("GP", "120000", 'A'));
  tk::RunFor(20);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_RESUMED, GPS_EVENT_FIX}));
  // Golden bytes of the event: node, port 2 twice, event 14, argument 0.
  ASSERT_EQ(g_eventBytes.size(), 2u);
  const uint8_t node = g_eventBytes[1][0];
  EXPECT_EQ(g_eventBytes[1], (std::vector<uint8_t>{node, 2, node, 2, 0, 0, 0, 14, 0, 0, 0, 0}));
  g_events.clear();
  // The receiver stops: no fix at the 2000 ms watchdog (once), silent at 5 s.
  tk::RunFor(6'000);
  ASSERT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_NO_FIX, GPS_EVENT_SILENT}));
  EXPECT_NEAR(static_cast<double>(g_events[0].ms - t0), 2100.0, 60.0);
  EXPECT_NEAR(static_cast<double>(g_events[1].ms - t0), 5100.0, 60.0);
  g_events.clear();
  // It comes back without a fix: resumed (no fix was already told), silent
  // again 5 s later; more than the configured 60 s after the last valid RMC
  // the fix is lost.
  Line(RmcLine("GP", "120010", 'V'));
  tk::RunFor(20);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_RESUMED}));
  g_events.clear();
  tk::RunFor(5'100);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_SILENT}));
  g_events.clear();
  tk::RunUntil([&] { return sys_NowMs() >= t0 + 100 + 59'900; }, 70'000);
  Line(RmcLine("GP", "120100", 'V'));
  tk::RunFor(20);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_RESUMED}));
  g_events.clear();
  tk::RunFor(200);
  Line(RmcLine("GP", "120101", 'V'));
  tk::RunFor(20);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_FIX_LOST}));
  g_events.clear();
  Line(RmcLine("GP", "120102", 'A'));
  tk::RunFor(20);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_FIX}));
}

TEST_F(GpsEngineTest, NoLossBeforeThreeMinutesOfSystemTimeWithoutAValidFix) {
  Boot({{{GPS_FIELD_LOSS_S, 0}, 60}});
  StartEngine();
  EXPECT_EQ(gps_EngineTestView().lossTimeoutMs, 180'000u);
  Line(RmcLine("GP", "120000", 'V'));
  tk::RunFor(20);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_RESUMED, GPS_EVENT_NO_FIX}));
  g_events.clear();
  while (sys_NowMs() < 179'000) {
    tk::RunFor(1'000);
    Line(RmcLine("GP", "120000", 'V'));
  }
  tk::RunFor(20);
  EXPECT_TRUE(Events().empty());
  tk::RunUntil([] { return sys_NowMs() > 180'000; }, 3'000);
  Line(RmcLine("GP", "120000", 'V'));
  tk::RunFor(20);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_FIX_LOST}));
}

TEST_F(GpsEngineTest, WatchdogRestartsWithEachSentenceAndReportsOffWithReportingOff) {
  // Reporting off: no silence timer and no loss time-out.
  Boot({{{GPS_FIELD_REPORTING, 0}, 0}, {{GPS_FIELD_FIX_ARG, 0}, 1}});
  StartEngine();
  EXPECT_EQ(gps_EngineTestView().silencePeriodMs, 0u);
  EXPECT_EQ(gps_EngineTestView().lossTimeoutMs, 0u);
  Line(RmcLine("GP", "120000", 'A'));
  tk::RunFor(20);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_RESUMED, GPS_EVENT_FIX}));
  EXPECT_EQ(g_events[1].arg, 1);
  g_events.clear();
  tk::RunFor(1'500);
  Line(GgaLine("GP", "120001"));
  tk::RunFor(1'900);
  EXPECT_TRUE(Events().empty());
  tk::RunFor(200);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_OFF}));
  tk::RunFor(10'000);
  EXPECT_EQ(Events().size(), 1u);  // no repeat while silent; no silence timer
  EXPECT_EQ(gps_EngineTestView().fixState, uint32_t{GPS_FIX_STATE_NO_FIX});
}

TEST_F(GpsEngineTest, ClockIsSetFromTheFixAboutOnceAMinute) {
  Boot();
  RunOnTask(TASK_PERS, [] { io_RtcSetSyncReporting(1); });
  StartEngine();
  ASSERT_TRUE(gps_EngineTestView().clockSync);
  Line(RmcLine("GP", "123519", 'A'));
  tk::RunFor(20);
  struct tm t {};
  RunOnTask(TASK_PERS, [&t] { (void)io_RtcGetTime(&t); });
  EXPECT_EQ((std::vector<int>{t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min}),
            (std::vector<int>{194, 2, 23, 12, 35}));
  EXPECT_EQ(io_RtcGetSyncState(), 2u);
  // Not again while more than 9999 ms of the 60 s timer remain.
  tk::RunFor(40'000);
  Line(RmcLine("GP", "101010", 'A'));
  RunOnTask(TASK_PERS, [&t] { (void)io_RtcGetTime(&t); });
  EXPECT_NE(t.tm_hour, 10);
  tk::RunFor(15'000);
  Line(RmcLine("GP", "101010", 'A'));
  RunOnTask(TASK_PERS, [&t] { (void)io_RtcGetTime(&t); });
  EXPECT_EQ(t.tm_hour, 10);
  // Without fixes the 60 s timer runs out: not synchronised.
  tk::RunFor(61'000);
  EXPECT_EQ(io_RtcGetSyncState(), 1u);
  struct tm u {};
  bool got = true;
  RunOnTask(TASK_PERS, [&] { got = gps_UtcTimeGet(&u); });
  EXPECT_FALSE(got);
}

}  // namespace
