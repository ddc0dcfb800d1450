// GPS assistance data against the GPS receiver peer on UART channel 2, on a
// radio started as in the field: the AID-INI at the MON-HW reply, the
// download after the first position and its save, the upload of stored data
// at the next power-on in budgeted steps, replies the tables cannot hold,
// GPS time, and console command 409.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/cmd_value.h"
#include "core/task.h"
#include "drivers/gps_ubx.h"
#include "drivers/rtc.h"
#include "location/assist/gps_assist.h"
#include "location/gps/gps_port.h"
#include "platform/testkit/gps_peer.h"
#include "platform/testkit/machine.h"
#include "storage/nv_store.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/console_transport.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/test_console/console_port.h"

namespace {


constexpr uint32_t kAssistReceiver = 1;  // UART channel 2

uint32_t AidLe32(const tk::Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

std::tm UtcTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// ---- GPS time -----------------------------------------------------------------------

TEST(GpsTimeTest, WeekAndTimeOfWeekInUtcWhateverTheHostZone) {
  struct Case {
    const char* name;
    std::tm time;
    uint16_t leap;
    bool ok;
    uint16_t week;
    uint32_t tow;
  };
  const Case cases[] = {
      {"the epoch", UtcTime(1980, 1, 6, 0, 0, 0), 0xFFFF, true, 0, 0},
      {"a second before the epoch", UtcTime(1980, 1, 5, 23, 59, 59), 0xFFFF, false, 0, 0},
      // 315187200 s after the epoch and 6 leap seconds.
      {"1990-01-01", UtcTime(1990, 1, 1, 0, 0, 0), 0xFFFF, true, 521, 315187206 - 521 * 604800},
      // The first step at 46828800 s (1981-07-01).
      {"before the first step", UtcTime(1981, 6, 30, 23, 59, 59), 0xFFFF, true, 77, 46828799 - 77 * 604800},
      {"at the first step", UtcTime(1981, 7, 1, 0, 0, 0), 0xFFFF, true, 77, 46828801 - 77 * 604800},
      {"a given leap count", UtcTime(1990, 1, 1, 0, 0, 0), 18, true, 521, 315187218 - 521 * 604800},
      // 1394107200 s and all 16 steps of the list.
      {"2024-03-10 12:00", UtcTime(2024, 3, 10, 12, 0, 0), 0xFFFF, true, 2305, 43216},
  };
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (const Case& c : cases) {
      uint16_t week = 0xABCD;
      uint32_t tow = 0xABCD;
      ASSERT_EQ(gps_TimeToWeekTow(&c.time, c.leap, &week, &tow), c.ok) << c.name << " " << zone;
      if (!c.ok) continue;
      EXPECT_EQ(week, c.week) << c.name << " " << zone;
      EXPECT_EQ(tow, c.tow) << c.name << " " << zone;
    }
  }
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// ---- The engine with the receiver ---------------------------------------------------

std::vector<std::string> g_console409;

class GpsAssistTest : public tk::MachineTest {
 protected:
  void Boot() {
    FirstStartWithFactoryCodeplug();
    ASSERT_FALSE(HasFatalFailure());
    Restart();
  }
  void Restart() {
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    peer_.ClearFrames();
    ASSERT_EQ(tk::RunUntil([] { return gps_PortTestView().receiving; }, 3'000), KERN_RUN_CONDITION);
    tk::RunFor(20);
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    tk::MachineTest::TearDown();
  }
  // Runs ms of radio time, the peer sending its sentences each second and
  // answering polls every 20 ms.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 20) {
      if (t % 1000 == 0 && !peer_.silent) {
        peer_.Send(tk::GpsPeer::Rmc(peer_.fix) + tk::GpsPeer::Gga(peer_.fix));
      }
      peer_.Pump();
      tk::RunFor(20);
    }
    peer_.Pump();
  }
  // The AID frames the radio sent with data (not polls), as {id, satellite}.
  std::vector<std::pair<uint8_t, uint32_t>> Uploaded() const {
    std::vector<std::pair<uint8_t, uint32_t>> out;
    for (const auto& f : peer_.frames()) {
      if (f.cls != IO_UBX_CLASS_AID || f.payload.size() <= 1) continue;
      out.emplace_back(f.id, f.id == IO_UBX_ID_AID_INI || f.id == IO_UBX_ID_AID_HUI ? 0 : AidLe32(f.payload, 0));
    }
    return out;
  }
  std::vector<std::pair<uint8_t, uint32_t>> Polls() const {
    std::vector<std::pair<uint8_t, uint32_t>> out;
    for (const auto& f : peer_.frames())
      if (f.cls == IO_UBX_CLASS_AID && f.payload.size() <= 1)
        out.emplace_back(f.id, f.payload.empty() ? 0 : f.payload[0]);
    return out;
  }
  static GpsPosition Variable40() {
    uint8_t b[16] = {};
    (void)nv_Read(GPS_ASSIST_NV_POSITION, b, sizeof b);
    return {static_cast<int32_t>(sys_GetBe32(b)), static_cast<int32_t>(sys_GetBe32(b + 4)),
            static_cast<int32_t>(sys_GetBe32(b + 8)), static_cast<int32_t>(sys_GetBe32(b + 12))};
  }
  static GpsAssistData Stored() {
    static GpsAssistData d;
    static bool ok;
    RunOnTask(TASK_PERS, [] { ok = gps_AssistLoad(&d); });
    EXPECT_TRUE(ok);
    return d;
  }
  // Console 409 with the integer parameters given (none: no parameter);
  // the output parts and the reply's status.
  std::vector<std::string> Console(std::vector<int32_t> ints, uint32_t run_ms = 200) {
    g_console409.clear();
    cctm_SetOutputSink([](const char* b, uint32_t n, void*) { g_console409.emplace_back(b, n); }, nullptr);
    static ConsoleCommand command;
    command.id = GPS_CMD_ASSIST;
    cctm_ValueInit(&command.params, ints.empty() ? sidata_FLAVOUR_NONE : sidata_FLAVOUR_INT_32S);
    for (int32_t v : ints) cctm_IntListAppend(&command.params, v);
    RunOnTask(TASK_PERS, [] { cctm_CommandRun(cctm_Cmd409, &command); });
    tk::RunFor(run_ms);
    return g_console409;
  }
  static std::string Joined(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += p;
    return s;
  }
  // Powers on, lets the first position download everything, and waits for the save.
  void DownloadOnce() {
    Run(1'500);
    ASSERT_TRUE(gps_AssistTestView().firstPosition);
    for (int i = 0; i < 40 && (gps_AssistTestView().transfer != GPS_ASSIST_IDLE || Polls().size() < 66); i++) Run(1'000);
    ASSERT_EQ(gps_AssistTestView().transfer, uint32_t{GPS_ASSIST_IDLE});
  }
  tk::GpsPeer peer_{kAssistReceiver};
};

TEST_F(GpsAssistTest, FirstPowerOnSendsThePositionlessInitAndDownloadsAfterTheFirstPosition) {
  Boot();
  peer_.fix.status = 'V';  // no fix yet
  peer_.fix.quality = 0;
  Run(1'500);
  // AID-INI at the MON-HW reply: no position (variable 40 absent), the clock
  // not synchronised: week 0, time 0, both accuracies -1, flags 0x28.
  const auto ini = peer_.FramesOf(IO_UBX_CLASS_AID, IO_UBX_ID_AID_INI);
  ASSERT_EQ(ini.size(), 1u);
  ASSERT_EQ(ini[0].payload.size(), 48u);
  EXPECT_EQ(AidLe32(ini[0].payload, 12), 0xFFFFFFFFu);
  EXPECT_EQ(AidLe32(ini[0].payload, 16) >> 16, 0u) << "week";
  EXPECT_EQ(AidLe32(ini[0].payload, 20), 0u);
  EXPECT_EQ(AidLe32(ini[0].payload, 28), 0xFFFFFFFFu);
  EXPECT_EQ(AidLe32(ini[0].payload, 44), 0x28u);
  EXPECT_EQ(Uploaded().size(), 1u) << "nothing stored to upload";

  // The first position: variable 40 at once, then EPH 1..32, HUI, ALM 1..32,
  // one poll per step, and the save.
  EXPECT_TRUE(Polls().empty());
  EXPECT_EQ(Variable40().accuracy, -1);
  peer_.fix = tk::GpsPeer::Fix{};
  Run(1'000);
  const GpsPosition p = Variable40();
  EXPECT_NEAR(p.latitude, 481173000, 1);
  EXPECT_NEAR(p.longitude, 115166667, 1);
  EXPECT_NE(p.accuracy, -1);
  DownloadOnce();
  std::vector<std::pair<uint8_t, uint32_t>> expected;
  for (uint32_t sv = 1; sv <= 32; sv++) expected.emplace_back(IO_UBX_ID_AID_EPH, sv);
  expected.emplace_back(IO_UBX_ID_AID_HUI, 0);
  for (uint32_t sv = 1; sv <= 32; sv++) expected.emplace_back(IO_UBX_ID_AID_ALM, sv);
  EXPECT_EQ(Polls(), expected);
  const GpsAssistData d = Stored();
  EXPECT_EQ(d.ephemeris[6].satellite, 7u);
  EXPECT_EQ(d.ephemeris[6].how, 0x10007u);
  EXPECT_EQ(d.ephemeris[6].words[23], 7u << 24 | 23);
  EXPECT_EQ(d.almanac[31].week, 2032u);
  EXPECT_EQ(tk::Bytes(d.hui, d.hui + 72), tk::GpsPeer::DefaultHui());
  EXPECT_EQ(gps_AssistTestView().rowWrites, 2u + 64u) << "marker, HUI and every row";

  // The same data again rewrites no row; one changed record is one row.
  RunOnTask(TASK_PERS, [] { gps_AssistSave(gps_AssistTestData()); });
  EXPECT_EQ(gps_AssistTestView().rowWrites, 2u + 64u + 2u);
  static GpsAssistData changed;
  changed = d;
  changed.almanac[3].words[0] ^= 1;
  RunOnTask(TASK_PERS, [] { gps_AssistSave(&changed); });
  EXPECT_EQ(gps_AssistTestView().rowWrites, 2u + 64u + 2u + 3u);
  EXPECT_EQ(Stored().almanac[3].words[0], changed.almanac[3].words[0]);
}

TEST_F(GpsAssistTest, NextPowerOnUploadsStoredDataInBudgetedSteps) {
  Boot();
  DownloadOnce();
  const GpsPosition stored = Variable40();
  // The next power-on with the clock synchronised at 2024-03-10 12:00:00.
  tk::MachineReset();
  Restart();
  peer_.fix.date = "100324";  // the fix engine sets the clock from the RMC too
  peer_.fix.time = "120000";
  io_RtcSetSyncReporting(1);
  io_RtcSetSynchronised(1);
  const std::tm now = UtcTime(2024, 3, 10, 12, 0, 0);
  ASSERT_NE(io_RtcSetTime(&now), -1);
  // (the first position's download waits for the upload)
  Run(12'000);
  const auto ini = peer_.FramesOf(IO_UBX_CLASS_AID, IO_UBX_ID_AID_INI);
  ASSERT_EQ(ini.size(), 1u);
  EXPECT_EQ(static_cast<int32_t>(AidLe32(ini[0].payload, 0)), stored.latitude);
  EXPECT_EQ(AidLe32(ini[0].payload, 12), static_cast<uint32_t>(stored.accuracy));
  EXPECT_EQ(AidLe32(ini[0].payload, 16) >> 16, 2305u);
  EXPECT_GE(AidLe32(ini[0].payload, 20), 43216u * 1000);
  EXPECT_LE(AidLe32(ini[0].payload, 20), 43230u * 1000);
  EXPECT_EQ(AidLe32(ini[0].payload, 28), 750u);
  EXPECT_EQ(AidLe32(ini[0].payload, 44), 0x2Bu);

  std::vector<std::pair<uint8_t, uint32_t>> expected = {{IO_UBX_ID_AID_INI, 0}};
  for (uint32_t sv = 1; sv <= 32; sv++) expected.emplace_back(IO_UBX_ID_AID_EPH, sv);
  expected.emplace_back(IO_UBX_ID_AID_HUI, 0);
  for (uint32_t sv = 1; sv <= 32; sv++) expected.emplace_back(IO_UBX_ID_AID_ALM, sv);
  EXPECT_EQ(Uploaded(), expected);
  const GpsAssistTestView v = gps_AssistTestView();
  EXPECT_FALSE(v.uploading);
  // 58 + 32 x 114 + 82 + 32 x 50 bytes, each step within 475: INI and 3
  // EPH, 7 x 4 EPH, 1 EPH with HUI and 5 ALM, 3 x 9 ALM.
  uint32_t total = 0;
  for (uint32_t i = 0; i < v.steps && i < 16; i++) {
    EXPECT_LE(v.stepBytes[i], GPS_ASSIST_STEP_BUDGET) << i;
    total += v.stepBytes[i];
  }
  EXPECT_EQ(total, 58u + 32 * 114 + 82 + 32 * 50);
  EXPECT_EQ(v.steps, 12u);
  // Once per power-on: a second MON-HW reply sends nothing more.
  peer_.ClearFrames();
  peer_.Send(tk::GpsPeer::Ubx(0x0A, 0x09, tk::Bytes(60, 0)));
  Run(2'000);
  EXPECT_TRUE(Uploaded().empty());
}

TEST_F(GpsAssistTest, RepliesWithoutDataOrWithAStraySatelliteStoreNothing) {
  Boot();
  peer_.no_data = {5};
  peer_.stray_satellite = 33;
  peer_.fix.status = 'V';  // the position only once the upload is done
  peer_.fix.quality = 0;
  Run(1'500);
  peer_.fix = tk::GpsPeer::Fix{};
  DownloadOnce();
  // Every reply named satellite 33: nothing stored, yet each one moved the
  // download on to the save. Satellite 5 has no data (8-byte answers).
  const GpsAssistData d = Stored();
  EXPECT_EQ(d.ephemeris[0].satellite, 1u);
  EXPECT_EQ(d.ephemeris[0].how, 0u);
  EXPECT_EQ(d.almanac[31].week, 0u);
  EXPECT_EQ(tk::LogCount(GPS_LOG_ASSIST_SATELLITE), 62u);
  // Satellite 0 likewise; a satellite without data keeps its empty record.
  peer_.stray_satellite = 0;
  peer_.ClearFrames();
  RunOnTask(TASK_PERS, [] {
    const tk::Bytes zero = tk::GpsPeer::Almanac(0);
    gps_AssistAlmanacReply(40, zero.data());
  });
  EXPECT_EQ(tk::LogCount(GPS_LOG_ASSIST_SATELLITE), 63u);
  peer_.stray_satellite.reset();
  RunOnTask(TASK_PERS, [] {
    const tk::Bytes five = tk::GpsPeer::Ephemeris(5);
    gps_AssistEphemerisReply(8, five.data());
    gps_AssistEphemerisReply(104, five.data());
  });
  EXPECT_EQ(gps_AssistTestData()->ephemeris[4].how, 0x10005u);
}

TEST_F(GpsAssistTest, Console409) {
  Boot();
  console_port::Attach();  // long listings are paced against the port
  // No parameter: the 13 help lines; bad parameters: status 3.
  const std::string help = Joined(Console({}));
  EXPECT_NE(help.find("409 <option>\r"), std::string::npos);
  EXPECT_NE(help.find(" 8  Simulate a cold start (erases POS/EPH/ALM/HUI)\r"), std::string::npos);
  EXPECT_NE(help.find("10  Write fake position #2 to the store\r"), std::string::npos);
  EXPECT_EQ(Console({}).size(), 13u);
  EXPECT_EQ(Joined(Console({11})), "{C02}\r-");
  EXPECT_EQ(Joined(Console({1, 2})), "{C02}\r-");
  EXPECT_EQ(Joined(Console({-1})), "{C02}\r-");

  Console({5});
  EXPECT_NE(Joined(Console({0})).find("No position data stored"), std::string::npos);
  Console({9});
  EXPECT_NE(Joined(Console({0})).find("Lat 455083333, Long -1222541667, Alt 700, accuracy 100"), std::string::npos);
  Console({10});
  EXPECT_NE(Joined(Console({0})).find("Lat 514778000, Long -14000, Alt 3700, accuracy 100"), std::string::npos);
  EXPECT_NE(Joined(Console({4})).find("No date time set"), std::string::npos);
  const std::tm now = UtcTime(2024, 3, 10, 12, 34, 56);
  ASSERT_NE(io_RtcSetTime(&now), -1);
  const std::string rtc = Joined(Console({4}));
  EXPECT_NE(rtc.find(" RTC Date: 10-02-24 (dd-mm-yy), weekday=0"), std::string::npos) << rtc;
  EXPECT_NE(rtc.find(" RTC Time: 12:34:"), std::string::npos) << rtc;
  EXPECT_NE(Joined(Console({1})).find("No data stored"), std::string::npos);

  // Stored data: the ephemeris listing in parts of the long text; asked for
  // again while it prints: status 4.
  DownloadOnce();
  peer_.silent = true;
  g_console409.clear();
  cctm_SetOutputSink([](const char* b, uint32_t n, void*) { g_console409.emplace_back(b, n); }, nullptr);
  static ConsoleCommand command;
  command.id = GPS_CMD_ASSIST;
  cctm_ValueInit(&command.params, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&command.params, 1);
  RunOnTask(TASK_PERS, [] {
    cctm_CommandRun(cctm_Cmd409, &command);
    cctm_CommandRun(cctm_Cmd409, &command);
  });
  tk::RunFor(3'000);
  const std::string eph = Joined(g_console409);
  EXPECT_NE(eph.find("{C03}"), std::string::npos);
  EXPECT_NE(eph.find("00: SV01: HOW=00010001"), std::string::npos);
  EXPECT_NE(eph.find("- sf[20]: 1f000014 - sf[21]: 1f000015 - sf[22]: 1f000016 - sf[23]: 1f000017"),
            std::string::npos);
  EXPECT_NE(eph.find("31: SV32: HOW=00010020"), std::string::npos);
  EXPECT_GT(g_console409.size(), 20u) << "in parts";
  const std::string alm = Joined(Console({2}, 2'000));
  EXPECT_NE(alm.find("04: SV05: week=2005"), std::string::npos);
  EXPECT_NE(alm.find("- w[4]: 05000004 - w[5]: 05000005 - w[6]: 05000006 - w[7]: 05000007"), std::string::npos);
  const std::string hui = Joined(Console({3}, 1'000));
  EXPECT_NE(hui.find("hui[64]: e0 e1 e2 e3 e4 e5 e6 e7"), std::string::npos) << hui;

  // A warm start drops the ephemeris only; a cold start everything.
  Console({7}, 1'000);
  GpsAssistData d = Stored();
  EXPECT_EQ(d.ephemeris[0].how, 0u);
  EXPECT_EQ(d.ephemeris[0].satellite, 1u);
  EXPECT_EQ(d.almanac[0].week, 2001u);
  Console({8}, 1'000);
  d = Stored();
  EXPECT_EQ(d.almanac[0].week, 0u);
  EXPECT_EQ(d.almanac[0].satellite, 0u);
  EXPECT_NE(Joined(Console({0})).find("No position data stored"), std::string::npos);
}

}  // namespace
