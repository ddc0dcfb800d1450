// The measurement log on a booted radio: DSP message 73 reaches the log
// through the DSP link, and each record becomes one console entry (text,
// hexadecimal or raw on the console port) with the clock and fix columns.
#include "p25/diag/measurement_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/time_base.h"
#include "drivers/rtc.h"
#include "drivers/rtc_test_hooks.h"
#include "location/gps/gps_fix.h"
#include "p25/link/link_control.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/cctm_cp_handlers.h"
#include "test_console/console_transport.h"
#include "tests/test_console/console_port.h"
#include "tests/radio_hw/signalling_fixture.h"

namespace {

// r0 65535, r1 0, r2..r7 -32768, -1, 0, 1, 32767, 12.
constexpr uint16_t kWords[8] = {65535, 0, 0x8000, 0xFFFF, 0, 1, 32767, 12};
constexpr const char* kReadings = "-32768,   -1,    0,    1,32767,   12,    0,65535";

std::string g_output;
void Collect(const char* bytes, uint32_t length, void*) { g_output.append(bytes, length); }

std::vector<uint8_t> g_port_bytes;
uint16_t PortWrite(IoDevice*, const void* src, uint16_t n) {
  const auto* b = static_cast<const uint8_t*>(src);
  g_port_bytes.insert(g_port_bytes.end(), b, b + n);
  return n;
}
const IoDeviceOps kPortOps = [] {
  IoDeviceOps ops{};
  ops.write = PortWrite;
  return ops;
}();
IoDevice g_port = {IO_DEV_MAGIC_OPEN, 0, &kPortOps};

class MeasLogTest : public SignallingTest {
 protected:
  void SetUp() override {
    SignallingTest::SetUp();
    io_RtcTestReset();
    gps_SetLatestFix(nullptr);
    cctm_ConsolePortTestSet(nullptr);
    OnCp([] {
      p25_MeasLogTestReset();
      p25_LinkDspEntriesInstall();
    });
    g_output.clear();
    g_port_bytes.clear();
    console_port::Attach();  // streamed replies are paced against the port
    cctm_SetOutputSink(Collect, nullptr);
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    cctm_ConsolePortTestSet(nullptr);
    gps_SetLatestFix(nullptr);
    io_RtcTestReset();
    SignallingTest::TearDown();
  }
  static void Configure(uint32_t form, uint32_t columns) {
    RunOnTask(TASK_CP, [=] {
      ASSERT_EQ(p25_MeasLogSetOutput(form), 1u);
      ASSERT_EQ(p25_MeasLogSetColumns(columns), 1u);
    });
  }
  // One record through the DSP link, as the DSP sends it.
  static void Inject(const uint16_t (&words)[8] = kWords) {
    uint8_t payload[16];
    for (uint32_t i = 0; i < 8; ++i) {
      payload[2 * i] = static_cast<uint8_t>(words[i] >> 8);
      payload[2 * i + 1] = static_cast<uint8_t>(words[i]);
    }
    board_DspInjectUnsolicited(P25_MEAS_MESSAGE, payload, sizeof payload);
    tk::RunFor(20);
  }
  // 13 Dec 2026 07:05:09, synchronised or not.
  static void SetClock(bool synchronised) {
    struct tm t {};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 9;
    ASSERT_NE(io_RtcSetTime(&t), -1);
    io_RtcSetSyncReporting(1);
    io_RtcSetSynchronised(synchronised ? 1 : 0);
  }
  // 51 deg 30.1234' N, 0 deg 7.9999' W, taken age_s seconds ago.
  static void SetFix(uint64_t age_s) {
    GpsFix f{};
    f.status = 1;
    f.receivedMs = sys_NowMs() - age_s * 1000;
    f.latDegrees = 51;
    f.latMinutes = 30;
    f.latMinuteFraction = 1234;
    f.latHemisphere = 1;
    f.lonDegrees = 0;
    f.lonMinutes = 7;
    f.lonMinuteFraction = 9999;
    f.lonHemisphere = 4;
    gps_SetLatestFix(&f);
  }
  // Unsolicited text goes out without a prompt, ending its line with CR.
  static std::string Line(const std::string& text) { return text + "\r"; }
};

struct TextCase {
  const char* name;
  uint32_t columns;
  bool clock;
  const char* tail;  // after the readings
};

TEST_F(MeasLogTest, TextLines) {
  // The age must be reachable: run the uptime past 300 s first.
  tk::RunFor(301'000);
  const TextCase cases[] = {
      {"readings only", 0, true, ""},
      {"date and time", 1, true, ",   13-12-26, 07:05:09"},
      {"no valid clock prints the zeroed time", 1, false, ",   00-01--100, 00:00:00"},
      {"all columns", 2, true,
       ",   13-12-26, 07:05:09,     300,    51\xF8"
       "30'07.40\"N,     0\xF8"
       "07'59.99\"W"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    io_RtcTestReset();
    if (c.clock) SetClock(true);
    SetFix(300);
    Configure(P25_MEAS_FORM_TEXT, c.columns);
    g_output.clear();
    Inject();
    EXPECT_EQ(g_output, Line(std::string(kReadings) + c.tail));
  }
}

struct BinaryCase {
  const char* name;
  uint32_t columns;
  bool synchronised;
  std::vector<uint8_t> tail;  // after the 18 bytes of readings
};

TEST_F(MeasLogTest, BinaryRecordsOnThePortAndAsHex) {
  tk::RunFor(301'000);
  const std::vector<uint8_t> head = {0xAA, 0xAA, 0x80, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                                     0x01, 0x7F, 0xFF, 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFF};
  const BinaryCase cases[] = {
      {"18 bytes", 0, true, {}},
      {"24 bytes, synchronised clock", 1, true, {0x41, 0xAC, 0x69, 0xC5, 0x24, 0x00}},
      {"24 bytes, clock not synchronised", 1, false, {0x81, 0xAC, 0x69, 0xC5, 0x24, 0x00}},
      // The age of 300 s goes out as 255; south and west set their bits.
      {"32 bytes", 2, true, {0x41, 0xAC, 0x69, 0xC5, 0x24, 0x00, 0x33, 0x78, 0x5C, 0x80, 0x01, 0xEE, 0xDF, 0xFF}},
  };
  cctm_ConsolePortTestSet(&g_port);
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    io_RtcTestReset();
    SetClock(c.synchronised);
    SetFix(300);
    std::vector<uint8_t> expected = head;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());

    Configure(P25_MEAS_FORM_BINARY, c.columns);
    g_output.clear();
    g_port_bytes.clear();
    Inject();
    EXPECT_EQ(g_port_bytes, expected);
    EXPECT_EQ(g_output, "");

    Configure(P25_MEAS_FORM_HEX, c.columns);
    g_port_bytes.clear();
    Inject();
    std::string hex;
    for (uint8_t b : expected) {
      char two[3];
      std::snprintf(two, sizeof two, "%02X", b);
      hex += two;
    }
    EXPECT_EQ(g_output, Line(hex));
    EXPECT_TRUE(g_port_bytes.empty());
  }
}

TEST_F(MeasLogTest, NoValidClockCarriesTheUptime) {
  cctm_ConsolePortTestSet(&g_port);
  Configure(P25_MEAS_FORM_BINARY, 1);
  const uint64_t before = sys_NowMs();
  Inject();
  const uint64_t after = sys_NowMs();
  ASSERT_EQ(g_port_bytes.size(), 24u);
  EXPECT_EQ(g_port_bytes[18], 0xFF);  // source 3, then 63
  uint64_t uptime = 0;
  for (uint32_t i = 19; i < 24; ++i) uptime = uptime << 8 | g_port_bytes[i];
  EXPECT_GE(uptime, before);
  EXPECT_LE(uptime, after);
}

TEST_F(MeasLogTest, FixAgeKeptWhenTheFixIsNewerThanNowOrTooOld) {
  tk::RunFor(301'000);
  Configure(P25_MEAS_FORM_BINARY, 2);
  cctm_ConsolePortTestSet(&g_port);
  SetFix(3);
  Inject();
  ASSERT_EQ(g_port_bytes.size(), 32u);
  EXPECT_EQ(g_port_bytes[31], 3);
  // A stamp in the future keeps the last age.
  GpsFix f{};
  f.receivedMs = sys_NowMs() + 10'000;
  gps_SetLatestFix(&f);
  g_port_bytes.clear();
  Inject();
  ASSERT_EQ(g_port_bytes.size(), 32u);
  EXPECT_EQ(g_port_bytes[31], 3);
}

TEST_F(MeasLogTest, FormZeroWithoutConsolePortSendsNothing) {
  Configure(P25_MEAS_FORM_BINARY, 2);
  Inject();
  EXPECT_TRUE(g_port_bytes.empty());
  EXPECT_EQ(g_output, "");
}

TEST_F(MeasLogTest, SettersAcceptOnlyTheirRange) {
  RunOnTask(TASK_CP, [] {
    EXPECT_EQ(p25_MeasLogSetOutput(3), 0u);
    EXPECT_EQ(p25_MeasLogSetColumns(3), 0u);
    EXPECT_EQ(p25_MeasLogSetOutput(1), 1u);
    EXPECT_EQ(p25_MeasLogSetColumns(0), 1u);
  });
  g_output.clear();
  Inject();
  EXPECT_EQ(g_output, Line("AAAA8000FFFF000000017FFF000C0000FFFF"));
}

TEST_F(MeasLogTest, PostFromAnotherContextReachesTheConsole) {
  uint8_t record[16] = {};
  record[1] = 7;  // reading 0
  p25_MeasLogPost(record);
  tk::RunFor(20);
  EXPECT_EQ(g_output, Line("    0,    0,    0,    0,    0,    0,    0,    7"));
}

TEST_F(MeasLogTest, DspStreamBetweenStartAndStop) {
  const uint16_t words[8] = {2, 1, 0, 0, 0, 0, 0, 5};
  board_DspMeasurementStream(100, words);
  RunOnTask(TASK_CP, [] { p25_MeasLogStart(); });
  tk::RunFor(350);
  RunOnTask(TASK_CP, [] { p25_MeasLogStop(); });
  const std::string line = Line("    0,    0,    0,    0,    0,    5,    1,    2");
  EXPECT_EQ(g_output, line + line + line);
  const auto sent = Sent(167);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].items.at(0).data, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(sent[1].items.at(0).data, (std::vector<uint8_t>{0, 0}));
  g_output.clear();
  tk::RunFor(500);
  EXPECT_EQ(g_output, "");
}

}  // namespace
