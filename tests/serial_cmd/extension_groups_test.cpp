// The extension command w through the port: its gate and digit checks, the
// messages of the remote switches and of keys and levels, the key
// translation table, NMEA input, the statistics groups, the Bluetooth
// tunnel, and the P25 diagnostic report families with their frames.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Bluetooth/bt_console.h"
#include "core/node_id.h"
#include "core/time_base.h"
#include "location/gps/gps_engine.h"
#include "p25/diag/link_log.h"
#include "p25/link/link_callbacks.h"
#include "packet_data/console/sndcp_console.h"
#include "radio_hw/iotxrx_signal.h"
#include "serial_cmd/extension_groups.h"
#include "serial_cmd/p25_diagnostics.h"
#include "tests/serial_cmd/scp_fixture.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_event_bus.h"

namespace {

std::string Err(uint32_t code) {
  char p[4];
  snprintf(p, sizeof p, "0%02u", code);
  return "." + Frame('e', p) + ".";
}

// The error code an answer carries (0 when it carries none).
uint32_t CodeOf(const std::string& out) {
  const size_t at = out.find(".e030");
  return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(out.substr(at + 5, 2)));
}

class ScpExtensionTest : public ScpTest {
 protected:
  void SetUp() override {
    ScpTest::SetUp();
    ASSERT_EQ(Send(Line('f', "061")), ".") << "w reports on";
  }
  void TearDown() override {
    scp_ExtensionTestReset();
    scp_DiagTestReset();
    ScpTest::TearDown();
  }
  static std::string W(const std::string& payload) { return Send(Line('w', payload)); }
};

}  // namespace

TEST_F(ScpExtensionTest, GateAndDigits) {
  EXPECT_EQ(Send(Line('f', "060")), ".");
  EXPECT_EQ(W("1005002"), Err(1)) << "w reports off";
  EXPECT_EQ(Send(Line('f', "061")), ".");
  for (const char* p : {"0x05", "1a05", "1205", "0700", "0900", "99000"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(W(p), Err(3));
  }
  EXPECT_EQ(W("0009"), Err(1)) << "unknown remote switch";
}

// G 0: the switch messages and events (which the report translator turns
// into reports), and the call indication refusal.
TEST_F(ScpExtensionTest, RemoteSwitches) {
  EXPECT_EQ(CodeOf(W("00000")), 0u);
  ASSERT_EQ(Heard(0x1CE7).size(), 1u);
  EXPECT_EQ(Heard(0x1CE7)[0], (Bytes{4, 1, 4, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Heard(0x2C56).size(), 1u);
  EXPECT_EQ(CodeOf(W("00011")), 0u);
  EXPECT_EQ(Heard(0x1CE7)[1], (Bytes{4, 1, 4, 1, 0, 0, 0, 3, 0, 0, 0, 0}));
  EXPECT_EQ(Heard(0x2C57).size(), 1u);
  EXPECT_EQ(CodeOf(W("0002")), 0u);
  EXPECT_EQ(Heard(0x1CE5)[0], (Bytes{4, 1, 4, 1, 0, 0, 0, 23, 0, 0, 0, 0}));
  EXPECT_EQ(CodeOf(W("0003010000A")), 0u);
  const auto sw = Heard(0x1CE7);
  ASSERT_EQ(sw.size(), 5u);
  EXPECT_EQ(sw[2][11], 1) << "switch 25: first flag not 1";
  EXPECT_EQ(sw[3][11], 0) << "switch 26: second flag 1";
  EXPECT_EQ(Heard(0x1CE5)[1], (Bytes{4, 1, 4, 1, 0, 0, 0, 24, 0, 100, 0, 0})) << "0x000A x 10";
  EXPECT_EQ(CodeOf(W("00041")), 0u);
  EXPECT_EQ(scp_ReportSwitches()->mrx, 1);
  EXPECT_EQ(CodeOf(W("00042")), 3u);
  // A call indication of kind 2 refuses switching on.
  Translate(0x1C0F, {0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0});
  EXPECT_EQ(CodeOf(W("00001")), 5u);
}

// While the MRx switch is on, trunking's per-message quality report 0x2C0A
// (an event: its byte at +8, 1 received, 0 not) is written as "MRx:<byte>";
// the port read a word at +8 and wrote "MRx:16777216" for a received message.
TEST_F(ScpExtensionTest, MrxLineCarriesTheQualityReportsByte) {
  EXPECT_EQ(CodeOf(W("00041")), 0u);
  for (const uint8_t received : {1, 0}) {
    SCOPED_TRACE(received);
    Take();
    Translate(0x2C0A, {received, 0, 0, 0});  // as trk_quality sends it
    EXPECT_EQ(Take(), "MRx:" + std::to_string(received) + "\r");
  }
}

// G 0 S 7 switches the trunking service's three status reports (posted to
// the CP task); G 5 S 0 sets both trunking request waits to 2000 ms, S 1 is
// accepted without action, other S answer 3.
TEST_F(ScpExtensionTest, TrunkingReportSwitchesAndTimers) {
  EXPECT_EQ(CodeOf(W("0007101")), 0u);
  RunOnTask(TASK_CP, [] {});
  TrkChannelRequestView v = trk_ChannelRequestView();
  EXPECT_EQ(std::vector<int>({v.report_site_table, v.report_control_channel, v.report_registration}),
            std::vector<int>({1, 0, 1}));
  EXPECT_EQ(CodeOf(W("0007010")), 0u);
  RunOnTask(TASK_CP, [] {});
  v = trk_ChannelRequestView();
  EXPECT_EQ(std::vector<int>({v.report_site_table, v.report_control_channel, v.report_registration}),
            std::vector<int>({0, 1, 0}));
  EXPECT_EQ(CodeOf(W("0007012")), 3u);
  EXPECT_EQ(CodeOf(W("000701")), 3u);

  const IspTiming before = trk_IspTestTiming();
  EXPECT_EQ(W("0501"), Err(6)) << "no fast-retry mode: refused";
  EXPECT_EQ(trk_IspTestTiming(), before);
  EXPECT_EQ(W("0500"), ".");
  EXPECT_EQ(trk_IspTestTiming(), (IspTiming{before.retries, TRK_ISP_GUARD_MS, TRK_ISP_GUARD_MS}));
  EXPECT_EQ(W("0502"), Err(3));
  RunOnTask(TASK_CP, [] { trk_StatusReportSwitchPost(0, 0, 0); });
}

// G 6: the key report mask and its message, the key and level messages.
TEST_F(ScpExtensionTest, KeysAndLevels) {
  const uint8_t node = sys_LocalNodeId();
  const uint8_t port = sys_LocalPortId();
  EXPECT_EQ(W("06011F"), Err(3)) << "odd";
  EXPECT_EQ(W("060120"), Err(3)) << "0x20 above 30";
  EXPECT_EQ(W("06011E"), ".");
  EXPECT_EQ(scp_ReportSwitches()->key_mask, 30);
  EXPECT_TRUE(Heard(0x1CDB).empty()) << "30 sends no message";
  EXPECT_EQ(W("060104"), ".");
  ASSERT_EQ(Heard(0x1CDB).size(), 1u);
  EXPECT_EQ(Heard(0x1CDB)[0], (Bytes{node, 1, node, 1, 0, 0, 0, 2}));
  // The cancel ends the remote display's session: its status comes back.
  EXPECT_EQ(W("0601"), "." + Frame('d', "F0"));
  EXPECT_EQ(Heard(0x1CDB)[1], (Bytes{node, 1, node, 1, 0, 0, 0, 1}));
  EXPECT_EQ(W("060245"), ".") << "69 is key 66";
  EXPECT_EQ(Heard(0x1D4C)[0], (Bytes{node, port, node, port, 0, 0, 0, 4, 0, 0, 0, 66}));
  EXPECT_EQ(W("060226"), Err(3)) << "38 has no key";
  EXPECT_TRUE(tk::Logged(SCP_LOG_EXT_KEY_REFUSED));
  EXPECT_EQ(W("060603"), ".");
  EXPECT_EQ(Heard(0x1CB9)[0], (Bytes{3, 1, node, port, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0xFF, 0xFD}));
  EXPECT_EQ(W("060304"), Err(3)) << "S 3 takes 1-3";
  // Position 16 of the channel knob names no channel on the factory radio:
  // the refusal's popup comes back in the display reports (accept, status,
  // its line, end).
  EXPECT_EQ(W("060410"), "." + Frame('d', "0") + Frame('d', "500000000000") + Frame('d', "400000,") + Frame('d', "F0"));
  EXPECT_EQ(Heard(0x1CB9)[1], (Bytes{3, 1, node, port, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 16, 0, 0, 0}));
}

TEST(ScpKeyTable, TranslatesTheRangesAndRefusesTheGaps) {
  std::vector<uint32_t> refused;
  for (uint32_t v = 0; v <= 103; ++v) {
    if (scp_KeyIdOf(v) == 0) refused.push_back(v);
  }
  EXPECT_EQ(refused, (std::vector<uint32_t>{0, 38, 44, 46, 47, 48, 49, 50, 103}));
  const std::pair<uint32_t, uint8_t> pairs[] = {{1, 1},   {37, 37}, {39, 38}, {43, 42}, {45, 43}, {51, 44},
                                                {68, 61}, {69, 66}, {70, 67}, {71, 68}, {72, 62}, {75, 65},
                                                {76, 69}, {102, 95}};
  for (const auto& [v, key] : pairs) EXPECT_EQ(scp_KeyIdOf(v), key) << v;
}

// G 2 and G 3 go to the packet data service's test interface, which
// answers for them: a state trace subscription is taken, a sub-command
// without its data and an unknown one are refused there.
TEST_F(ScpExtensionTest, PacketDataTestGroups) {
  RunOnTask(TASK_PERS, [] { sndcp_ConsoleTestReset(); });
  EXPECT_EQ(W("03011"), ".") << "G 3 S 1: the state trace on";
  EXPECT_EQ(W("0301"), Err(3)) << "no data";
  EXPECT_EQ(W("0299"), Err(3)) << "G 2: an unknown request";
  const SndcpConsoleView v = sndcp_ConsoleTestView();
  EXPECT_EQ(v.accepted, 1u);
  EXPECT_EQ(v.refused, 2u);
  EXPECT_EQ(W("03010"), ".") << "the trace off again";
  RunOnTask(TASK_PERS, [] { sndcp_ConsoleTestReset(); });
}

TEST_F(ScpExtensionTest, NmeaInput) {
  TearDown();
  Start({{{0x12211, 0}, 0}, {{0x14516, 0}, 0}});
  ASSERT_EQ(Send(Line('f', "061")), ".");
  EXPECT_EQ(W("0800$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39"), ".") << "GPS off: injected input";
  EXPECT_TRUE(gps_EngineTestView().running) << "the fix engine runs for the injected sentences";
  EXPECT_TRUE(gps_IsReceiverInUse()) << "the GPS is in use by the injection";
  EXPECT_STREQ(gps_EngineTestView().lastGsa, "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39");
  EXPECT_EQ(W("0800$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48"), Err(3));
  EXPECT_EQ(W("0801"), ".");
  EXPECT_STREQ(gps_EngineTestView().lastGsa, "") << "clear forgets the injected sentences";
  EXPECT_EQ(W("0802"), Err(3));
  // The factory radio uses its GPS receiver: the first sentence is refused.
  scp_ExtensionTestReset();
  TearDown();
  SetUp();
  EXPECT_EQ(W("0800$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39"), Err(6));
}

namespace {
StatsEventRecord g_records[2] = {{{0, 2, 3, 4, 5, 0xFFFFFFFF}}, {{0, 20, 30, 40, 50, 60}}};
uint32_t TwoEvents() { return 2; }
const StatsEventRecord* RecordOf(uint32_t n) { return n < 2 ? &g_records[n] : nullptr; }
StatsEventRecord* Records() { return g_records; }
uint32_t g_cleared;
void Clear(StatsEventRecord*) { g_cleared++; }
constexpr const char* kNames[] = {"A_VERY_LONG_EVENT_NAME_THAT_DOES_NOT_FIT_THE_FIELD_AT_ALL", "LOCK"};
const char* const* Names() { return kNames; }
constexpr ScpStatsGroupOps kTwo = {nullptr, Clear, TwoEvents, nullptr, nullptr, nullptr,
                                   nullptr, RecordOf, Records, Names};
}  // namespace

TEST_F(ScpExtensionTest, Statistics) {
  EXPECT_EQ(W("1005002"), "." + Frame('w', "1000002000"));
  EXPECT_EQ(W("1005003"), Err(3));
  EXPECT_EQ(W("1005001"), "." + Frame('w', "1000001008")) << "the receiver's eight timing points";
  scp_StatsGroupTestOverride(&kTwo);
  EXPECT_EQ(W("1000001"), ".");
  EXPECT_EQ(g_cleared, 1u);
  EXPECT_EQ(W("1006001001"), "." + Frame('w', "1001001001003C00320028001E"));
  EXPECT_EQ(W("1006001002"), Err(3)) << "no event 2";
  EXPECT_EQ(W("1007001"), "." + Frame('w', "1001001000FFFF000500040003") + Frame('w', "1001001001003C00320028001E"));
  EXPECT_EQ(W("1080002"), ".GRP   2: PTT\r");
  const std::string listing = W("1080001").substr(1);
  EXPECT_EQ(listing.substr(0, 18), "GRP   1: RECEIVER\r");
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t cr; (cr = listing.find('\r', at)) != std::string::npos; at = cr + 1) lines.push_back(listing.substr(at, cr - at));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].size(), SCP_EXT_STATS_LINE) << "cut to 74 characters";
  EXPECT_EQ(lines[2], ">                LOCK,    60,    50,    40,    30,    20");
  EXPECT_EQ(W("1081001"), ".");
  EXPECT_EQ(W("1082001"), Err(3));
}

// Group 1 is the receiver's timing lap timer: S 0 restarts it, a cycle's
// marks become the point's record, S 3 stops further samples.
TEST_F(ScpExtensionTest, ReceiverGroupIsTheTimingLapTimer) {
  EXPECT_EQ(W("1000001"), ".");
  const auto cycle = [] {
    RunOnTask(TASK_CP, [] { iotxrx_TimingMark(IOTXRX_T_RX_ON); });
    tk::RunFor(30);
    RunOnTask(TASK_CP, [] { iotxrx_TimingMark(IOTXRX_T_SQUELCH); });
  };
  cycle();
  const std::string once = "." + Frame('w', "1001001002" "0001" "001E" "001E" "001E");
  EXPECT_EQ(W("1006001002"), once);
  const std::string listing = W("1080001");
  EXPECT_NE(listing.find(">             SQUELCH,     1,    30,    30,    30,    30\r"), std::string::npos) << listing;
  EXPECT_EQ(W("1003001"), ".");
  cycle();
  EXPECT_EQ(W("1006001002"), once) << "disabled: no new sample";
  EXPECT_EQ(W("1006001008"), Err(3)) << "eight points";
}

TEST_F(ScpExtensionTest, BluetoothTunnel) {
  EXPECT_EQ(W("1100"), "." + Frame('w', "110000"));
  EXPECT_EQ(W("1118a,b;"), Err(3));
  EXPECT_EQ(W("1101x," + std::string(21, 'n') + ";"), Err(3)) << "a field over 20 characters";
  // Before activation the console answers at once: (index, 3, 0).
  EXPECT_EQ(W("1106x,name,1234;"), "." + Frame('w', "110603000300"));
  BtConsoleOutput out{};
  out.status = 0x1F5;
  out.final = 1;
  snprintf(out.text, sizeof out.text, "0CAB");
  OnPers([&out] { scp_ExtBluetoothReply(&out); });
  EXPECT_EQ(Take(), "") << "a text of 5 characters or fewer sends nothing";
  snprintf(out.text, sizeof out.text, "0Cabcd");
  OnPers([&out] { scp_ExtBluetoothReply(&out); });
  EXPECT_EQ(Take(), Frame('w', "1112F501abcd"));
  snprintf(out.text, sizeof out.text, "12abcd");
  OnPers([&out] { scp_ExtBluetoothReply(&out); });
  EXPECT_EQ(Take(), "") << "code 0x12 is above 17";
  EXPECT_TRUE(tk::Logged(SCP_LOG_EXT_BT_CODE));
}

// ---- P25 diagnostics ------------------------------------------------------------------

TEST_F(ScpExtensionTest, DiagnosticSubscriptions) {
  EXPECT_EQ(W("0402130"), Err(1)) << "family 3 has no reports";
  EXPECT_EQ(W("04021C0"), Err(3)) << "family 12";
  EXPECT_EQ(W("0402113"), Err(3)) << "which 3";
  EXPECT_EQ(W("0402171"), ".");
  const uint16_t h = scp_DiagHandle(7);
  ASSERT_NE(h, 0);
  EXPECT_EQ(W("0402171"), ".");
  EXPECT_EQ(scp_DiagHandle(7), h) << "the handle is kept";
  uint32_t ids[32];
  const uint32_t n = trk_EventBusTestIdsOf(h, ids, 32);
  EXPECT_EQ(std::set<uint32_t>(ids, ids + n),
            (std::set<uint32_t>{44, 40, 0, 43, 39, 33, 32, 45, 4, 2, 6, 0xD80B, 0xD80C, 0xD80D}));
  EXPECT_EQ(n, 14u) << "each once";
  EXPECT_EQ(W("0402172"), ".");
  EXPECT_EQ(p25_LinkCallbackSetD([](const uint8_t*) {}), 0u) << "slot D holds the family's call-back";
  EXPECT_EQ(W("0402070"), ".");
  EXPECT_EQ(scp_DiagHandle(7), 0);
  EXPECT_EQ(trk_EventBusTestIdsOf(h, ids, 32), 0u);
  EXPECT_EQ(p25_LinkCallbackSetD([](const uint8_t*) {}), 1u) << "slot D cleared";
  p25_LinkCallbackClearD();
  EXPECT_EQ(W("04000"), ".");
  EXPECT_EQ(W("04011"), ".");
  EXPECT_EQ(W("04012"), Err(3));
}

// S 1 switches the P25 link's packet data link trace (logging mode 9); off
// leaves another logging mode alone.
TEST_F(ScpExtensionTest, PacketDataTraceSwitch) {
  auto mode = [] {
    static uint32_t m;
    RunOnTask(TASK_CP, [] { m = p25_LinkLogMode(); });
    return m;
  };
  EXPECT_EQ(W("04011"), ".");
  EXPECT_EQ(mode(), 9u);
  EXPECT_EQ(W("04010"), ".");
  EXPECT_EQ(mode(), 0u);
  RunOnTask(TASK_CP, [] { p25_LinkLogSetMode(5); });
  EXPECT_EQ(W("04010"), ".");
  EXPECT_EQ(mode(), 5u) << "the TSBK log a technician chose stays";
  RunOnTask(TASK_CP, [] { p25_LinkLogSetMode(0); });
}

TEST_F(ScpExtensionTest, DiagnosticFrames) {
  EXPECT_EQ(W("0402112"), ".");
  // A link record's half-words: the first 11, one above 0xFF.
  uint8_t record[P25_LINK_RECORD_BYTES] = {};
  for (uint32_t i = 0; i < 19; ++i) record[2 * i + 1] = static_cast<uint8_t>(i + 1);
  record[0] = 0x01;  // the first value is 0x101
  RunOnTask(TASK_CP, [&record] { p25_LinkCallbacksDeliver(record); });
  tk::RunFor(20);
  EXPECT_EQ(Take(), Frame('w', "000611" "101" "02030405060708090a0b"));
  // A trunking event of family 0: the 15 bytes after the 13-byte head.
  TrkEvent e{};
  e.bytes[3] = 73;
  e.bytes[9] = e.bytes[10] = e.bytes[11] = 0xFF;  // all units
  for (uint32_t i = 0; i < 18; ++i) e.bytes[13 + i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(W("0402101"), ".");
  RunOnTask(TASK_CP, [&e] { trk_EventDispatch(&e); });
  tk::RunFor(20);
  EXPECT_EQ(Take(), Frame('w', "000600a0a1a2a3a4a5a6a7a8a9aaabacadae"));
}

// The link's frame notes reach the families' link slots: type, time, the
// two words, the length and the data bytes one per value.
TEST_F(ScpExtensionTest, LinkReportsReachTheLinkFamilies) {
  EXPECT_EQ(W("0402172"), ".");
  tk::RunFor(100);
  P25LinkReport r{};
  r.flag = 0;
  r.word1 = 0x293;
  r.word2 = 3;
  r.length = 2;
  r.data[0] = 0xAB;
  r.data[1] = 0xCD;
  uint32_t now = 0;
  RunOnTask(TASK_CP, [&r, &now] {
    now = static_cast<uint32_t>(sys_NowMs());
    p25_LinkReportToSerial(1, &r);
  });
  tk::RunFor(20);
  // Family 7 reports the first 12 values.
  char want[64];
  snprintf(want, sizeof want, "000671" "01" "%02x" "%02x" "293" "03" "02" "ab" "cd" "00" "00" "00" "00",
           static_cast<unsigned>(now >> 16), static_cast<unsigned>(now & 0xFFFF));
  EXPECT_EQ(Take(), Frame('w', want));
}

// A subscription the bus refuses is logged and the family's next events are
// still subscribed. The refusal is a duplicate: the handle's entry is
// marked free with its event 40 still subscribed, so the next allocation
// hands the same handle back.
TEST_F(ScpExtensionTest, RefusedSubscriptionIsLoggedAndTheRestSubscribed) {
  ASSERT_EQ(W("0402171"), ".");
  const uint16_t h = scp_DiagHandle(7);
  ASSERT_NE(h, 0);
  RunOnTask(TASK_CP, [h] {
    for (uint32_t id : {44u, 0u, 43u, 39u, 33u, 32u, 45u, 4u, 2u, 6u, 0xD80Bu, 0xD80Cu, 0xD80Du})
      (void)trk_EventUnsubscribe(id, h);
    (void)trk_EventHandleSet(h, true, 0, false, false);
  });
  scp_DiagTestReset();
  tk::ClearLogs();
  ASSERT_EQ(W("0402171"), ".");
  ASSERT_EQ(scp_DiagHandle(7), h) << "the same handle again";
  ASSERT_EQ(tk::LogCount(SCP_LOG_DIAG_SUBSCRIBE), 1u);
  for (const HalLogRecord& r : tk::Logs()) {
    if (r.line == SCP_LOG_DIAG_SUBSCRIBE) {
      EXPECT_EQ(r.aux1, 40u);
    }
  }
  uint32_t ids[32];
  const uint32_t n = trk_EventBusTestIdsOf(h, ids, 32);
  EXPECT_EQ(std::set<uint32_t>(ids, ids + n),
            (std::set<uint32_t>{44, 40, 0, 43, 39, 33, 32, 45, 4, 2, 6, 0xD80B, 0xD80C, 0xD80D}));
  EXPECT_EQ(n, 14u) << "event 40 once: the old subscription";
}

// Without a session the subscribed families' events and link records reach
// nothing and write nothing.
TEST_F(ScpExtensionTest, NoSessionNoDiagnosticFrames) {
  ASSERT_EQ(W("0402102"), ".");
  scp_TestSessionClose();
  ASSERT_EQ(scp_GetSession(), nullptr);
  Take();
  uint8_t record[P25_LINK_RECORD_BYTES] = {};
  record[1] = 1;
  RunOnTask(TASK_CP, [&record] { p25_LinkCallbacksDeliver(record); });
  TrkEvent e{};
  e.bytes[3] = 73;
  e.bytes[9] = e.bytes[10] = e.bytes[11] = 0xFF;
  RunOnTask(TASK_CP, [&e] { trk_EventDispatch(&e); });
  tk::RunFor(20);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(tk::LastFatal(), nullptr);
}
