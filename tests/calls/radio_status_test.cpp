// Radio status values on the booted radio: the value queries as a table
// (the PERS tap's 0x1CE6 replies, the CP task's routes, the frequency
// report), the quality percentage, the status word over its inputs, the
// periodic report on the virtual clock, the report items and the status
// check.
#include <gtest/gtest.h>

#include "calls/call_pers_services.h"
#include "calls/radio_status.h"
#include "core/bitfield.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/cp_task_test_hooks.h"
#include "drivers/structured_log.h"
#include "pers/core/pers_startup.h"
#include "radio_hw/dsp_quality_measure.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_status_reports.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/serial_cmd/scp_taps.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"

namespace radio_status_test {

std::vector<uint16_t> g_cp_ids;

// The raw lines the serial command protocol wrote to its port, each ending
// with CR.
std::vector<std::string> PortLines() {
  std::vector<std::string> out;
  std::string line;
  for (uint8_t b : scp_tap::Taps()->written) {
    line.push_back(static_cast<char>(b));
    if (b == '\r') {
      out.push_back(line);
      line.clear();
    }
  }
  return out;
}
void PortLinesClear() { scp_tap::Taps()->written.clear(); }
void Items(TaskMessage* m) { call_RadioStatusItems(m); }

class RadioStatusTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_cp_ids.clear();
    cp_RouteTap([](uint16_t id, const char*) { g_cp_ids.push_back(id); });
    scp_TestSessionOpen();
    PortLinesClear();
    dsp_QualityMeasureTestReset();
    OnPers([] {
      call_RadioStatusTestReset();
      pers_ModeTestSet(PERS_MODE_RADIO);
    });
  }
  void TearDown() override {
    cp_RouteTap(nullptr);
    OnPers([] { call_RadioStatusTestReset(); });
    OnCp([] { cp_ChannelModesTestReset(); });
    CallsTest::TearDown();
  }
  // A PERS message {8 node 3, 9 port 2, 12 u32 a, 16 u32 b}, through the
  // PERS dispatch's handler names.
  static void Send(void (*handler)(TaskMessage*), uint32_t a, uint32_t b, bool period = false) {
    OnPers([=] {
      alignas(8) uint8_t m[20] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0, MSG_KIND_PLAIN};
      m[8] = 3;
      m[9] = 2;
      m[10] = 7;
      m[11] = 1;
      sys_PutBe32(m + 12, a);
      if (period) {
        sys_PutBe16(m + 16, static_cast<uint16_t>(b));
      } else {
        sys_PutBe32(m + 16, b);
      }
      handler(reinterpret_cast<TaskMessage*>(m));
    });
  }
  static void ChannelMode(uint32_t mode) {
    OnCp([=] {
      cp_ChannelModesTestReset();
      if (mode != CP_MODE_NONE) cp_OnChannelModeEvent(mode, CP_MODE_SELECTED, 0);
    });
  }
};

TEST_F(RadioStatusTest, ValueQueries) {
  const uint32_t word = [] {
    uint32_t w = 0;
    RunOnTask(TASK_PERS, [&] { w = call_GetStatusWord(); });
    tk::RunFor(5);
    return w;
  }();
  struct Case {
    uint32_t kind;
    bool reply;
    std::vector<uint32_t> values;  // value1..3 of the reply
    uint16_t cp;                   // the CP task's message, 0 none
    const char* report;            // the line written to the serial protocol's port, or null
  };
  const Case cases[] = {
      {6, true, {CALL_NO_QUALITY, 0, word}, 0, nullptr},
      {10, true, {cp_GetRxFrequency(), cp_GetTxFrequency(), word}, 0, nullptr},
      {11, true, {CALL_NO_QUALITY_LIMIT, 0, word}, 0, nullptr},
      {12, false, {}, CALL_EVT_STATUS_QUERY12, nullptr},
      {23, false, {}, 0, "TxRx:"},
      {28, false, {}, CALL_MSG_STATUS_QUERY28, nullptr},
      {99, true, {0, 0, 0}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Bodies().clear();
    g_cp_ids.clear();
    PortLinesClear();
    Send(call_ServiceTableMessage1CE5, c.kind, 0);
    const std::vector<uint8_t> r = SeqToneFixture::Body(MSG_ID_MEASURE_ANSWER);
    ASSERT_EQ(!r.empty(), c.reply);
    if (c.reply) {
      ASSERT_EQ(r.size(), 20u);
      EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 4), (std::vector<uint8_t>{3, 2, sys_LocalNodeId(), 0}));
      EXPECT_EQ(sys_GetBe32(&r[4]), c.kind);
      EXPECT_EQ((std::vector<uint32_t>{sys_GetBe32(&r[8]), sys_GetBe32(&r[12]), sys_GetBe32(&r[16])}), c.values);
    }
    for (uint16_t id : {CALL_EVT_STATUS_QUERY12, CALL_MSG_STATUS_QUERY28})
      EXPECT_EQ(std::count(g_cp_ids.begin(), g_cp_ids.end(), id), id == c.cp ? 1 : 0) << id;
    const auto calls = PortLines();
    EXPECT_EQ(calls.size(), c.report != nullptr ? 1u : 0u);
    if (c.report != nullptr && !calls.empty()) {
      // The receive frequency first, the transmit one second.
      char line[40];
      const uint32_t rx = cp_GetRxFrequency();
      const uint32_t tx = cp_GetTxFrequency();
      snprintf(line, sizeof line, "TxRx:%3u.%6u:%3u.%6u\r", tx / 1000000, tx % 1000000, rx / 1000000, rx % 1000000);
      EXPECT_EQ(calls[0], line);
    }
  }
}

TEST_F(RadioStatusTest, QualityPercentInChannelMode3) {
  ChannelMode(3);
  const std::pair<uint16_t, uint8_t> cases[] = {{0, 0}, {49, 0}, {50, 1}, {10000, 100}, {10001, 255}};
  for (const auto& c : cases) {
    const uint16_t value = c.first;
    const uint8_t percent = c.second;
    uint8_t got = 0;
    OnPers([&] {
      call_RadioStatusTestSetQuality(value);
      got = call_GetQualityPercent();
    });
    EXPECT_EQ(got, percent) << value;
  }
}

// Channel mode x network type x switchable mode x site state -> nibbles.
TEST_F(RadioStatusTest, StatusWordNibbles) {
  struct Case {
    uint32_t mode;
    uint32_t network;
    uint32_t switchable;
    uint32_t hunt;  // the site hunt state: 2 -> 1; 1, 3, 4 -> 2; else 0
    uint32_t word;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0x011}, {1, 1, 0, 2, 0x102}, {2, 2, 0, 1, 0x233}, {3, 3, 0, 4, 0x224},
      {CP_MODE_NONE, 4, 0, 0, 0x050}, {0, 5, 0, 0, 0x051}, {0, 6, 1, 0, 0x001}, {0, 6, 2, 0, 0x011},
      {0, 6, 0, 0, 0x051}, {0, 7, 0, 0, 0x051},
  };
  for (const Case& c : cases) {
    ChannelMode(c.mode);
    uint32_t word = 0;
    OnPers([&] {
      trk_ChannelContextTestEdit()->networkType = c.network;
      trk_ApplySwitchableMode(c.switchable);
      trk_SiteEventsTestEdit()->siteHuntState = c.hunt;
      word = call_GetStatusWord();
    });
    EXPECT_EQ(word, c.word) << c.mode << " " << c.network << " " << c.switchable << " " << c.hunt;
  }
  OnPers([] {
    trk_ChannelContextTestReset();
    trk_SiteEventsTestEdit()->siteHuntState = 0;
  });
}

// Period 500 replaces a running 1000 ms timer; with only the quality flag
// set, the signal value is reported as 0 unless it is the no-signal marker
// (0xFFFF stays), and the other values keep their markers.
TEST_F(RadioStatusTest, PeriodicReport) {
  Send(call_ServiceTableMessage1CE7A, 26, 0);  // quality on
  Send(call_ServiceTableMessage1CE5, 24, 1000, true);
  tk::RunFor(2010);
  EXPECT_EQ(PortLines().size(), 2u);
  Send(call_ServiceTableMessage1CE5, 24, 500, true);
  PortLinesClear();
  tk::RunFor(2010);
  const auto calls = PortLines();
  EXPECT_EQ(calls.size(), 4u);
  ASSERT_FALSE(calls.empty());
  // Signal 0x8000 (nothing set) -> 0xFFFF; quality and limit are the markers
  // of PERS mode 1.
  // The diagnostic line shows 0xFFFF as it is and the absent values as dashes.
  EXPECT_EQ(calls[0], "D:65535:----:--\r");
  OnPers([] { call_ServiceTableSetName(-700, "ABCDEFGHIJKL", 12); });
  PortLinesClear();
  tk::RunFor(510);
  ASSERT_FALSE(PortLines().empty());
  // Signal 0 (not -700, which would show as 699): 0xFFFF - 0.
  EXPECT_EQ(PortLines()[0], "D:65535:----:--\r");
  EXPECT_STREQ(call_RadioStatusView().signalText, "ABCDEFGHIJ") << "at most 10 characters";
  // Period 0 stops it and clears the flags.
  Send(call_ServiceTableMessage1CE5, 24, 0, true);
  PortLinesClear();
  tk::RunFor(1010);
  EXPECT_TRUE(PortLines().empty());
  EXPECT_EQ(call_RadioStatusView().reportQuality, 0);
}

// Fault mended: a period of a few ms from the serial port used to post a
// report on every expiry, whether or not the PERS task had taken the last
// one, until its ring was full (fatal). Expiries that find a report still
// queued post nothing.
TEST_F(RadioStatusTest, ExpiriesPostOneReportUntilItIsTaken) {
  OnPers([] {
    for (int i = 0; i < 3; ++i) call_RadioStatusTestExpire();  // the PERS task is busy here
  });
  EXPECT_EQ(PortLines().size(), 1u);
  EXPECT_EQ(call_RadioStatusView().skipped, 2u);
  OnPers([] { call_RadioStatusTestExpire(); });
  EXPECT_EQ(PortLines().size(), 2u);
}

TEST_F(RadioStatusTest, ReportItemsAndUnknownWord) {
  tk::ClearLogs();
  Send(Items, 25, 0);
  Send(Items, 27, 0);
  EXPECT_EQ(call_RadioStatusView().reportSignal, 1);
  EXPECT_EQ(call_RadioStatusView().reportLimit, 1);
  Send(Items, 25, 1);
  EXPECT_EQ(call_RadioStatusView().reportSignal, 0);
  Send(Items, 27, 2);
  EXPECT_EQ(call_RadioStatusView().reportLimit, 1);
  EXPECT_EQ(tk::LogCount(CALL_LOG_STATUS_ITEM_WORD), 1u);
  // The measurement switch only in PERS mode 2.
  Send(Items, 6, 0);
  EXPECT_EQ(dsp_QualityMeasureGet().switches, 0u);
  OnPers([] { pers_ModeTestSet(PERS_MODE_RADIO_LOCATION); });
  Send(Items, 6, 0);
  EXPECT_EQ(dsp_QualityMeasureGet().switches, 1u);
  EXPECT_EQ(dsp_QualityMeasureGet().on, 1);
}

TEST_F(RadioStatusTest, StatusCheckKinds) {
  struct Case {
    uint32_t kind;
    uint32_t first, second;
  };
  bool active = false;
  OnPers([&] { active = log_SmlogIsActive(); });
  const Case cases[] = {{1, active ? 1u : 0u, 0}, {2, 0, 0}, {4, 0, 0}};
  for (const Case& c : cases) {
    Bodies().clear();
    Send(call_ServiceTableMessage1D41, c.kind, 0);
    const std::vector<uint8_t> r = SeqToneFixture::Body(CALL_MSG_STATUS_REPLY);
    ASSERT_EQ(r.size(), 16u) << c.kind;
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 4),
              (std::vector<uint8_t>{7, 1, sys_LocalNodeId(), sys_LocalPortId()}));
    EXPECT_EQ(sys_GetBe32(&r[4]), c.kind);
    EXPECT_EQ(sys_GetBe32(&r[8]), c.first) << c.kind;
    EXPECT_EQ(sys_GetBe32(&r[12]), c.second) << c.kind;
  }
  // Kind 3 resumes: 1 when it succeeded, else 2.
  Bodies().clear();
  Send(call_ServiceTableMessage1D41, 3, 0);
  const uint32_t second = sys_GetBe32(&SeqToneFixture::Body(CALL_MSG_STATUS_REPLY)[12]);
  EXPECT_TRUE(second == 1 || second == 2);
}

}  // namespace radio_status_test
