// Remote unit command service on a booted radio: the requests it serves and
// whom it answers (frames as the data service is given them), the host
// address in persistent variable 34, the periodic location client, received
// datagrams (dropped when short, always released), responses as text lines
// to the host, host lines as frames, and the command port's receiver (kind
// 18) fed through the serial block model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/arbiter/remote_commands.h"
#include "calls/arbiter/remote_port.h"
#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/power_down.h"
#include "cp/core/cp_task.h"
#include "cp/network/data_service.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "location/gps/location_client.h"
#include "platform/board/serial_block.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "storage/nv_store.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/cp/data_service_tap.h"
#include "tests/location/gps_receiver_fixture.h"
#include "tests/serial_cmd/scp_taps.h"

namespace remote_commands_test {

using Bytes = std::vector<uint8_t>;

// A frame the service handed to the data service: its unit and bytes.
struct Frame {
  uint32_t to;
  Bytes bytes;
  bool operator==(const Frame&) const = default;
};
std::vector<Frame> g_frames;
uint32_t g_releases;

void Tap(uint32_t, uint16_t id, const void* body, uint32_t) {
  if (id == PD_MSG_RELEASE) ++g_releases;
  if (id != PD_MSG_SEND) return;
  PdSendEntry e;
  std::memcpy(&e, body, sizeof e);
  if (e.sap != REMOTE_SAP || e.mfid != REMOTE_MFID) return;
  Bytes b(sys_StreamAvailable(e.datagram));
  (void)sys_StreamPeek(e.datagram, b.data(), static_cast<uint32_t>(b.size()), 0);
  g_frames.push_back({e.dest_llid, b});
}

constexpr uint32_t kDefaultHost = 0x29A;  // variable 34's default
constexpr uint32_t kUnit = 17;

class RemoteCommandsTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    loc_ClientTableTestReset();
    scp_TestSessionOpen();
    scp_tap::Taps()->lines.clear();
    // The CP task serves packet data in its alternate state.
    OnCp([this] {
      cp_state_ = cp_CpStateGet();
      (void)cp_CpStateSet(CP_STATE_ALTERNATE);
    });
    OnPers([] {
      call_RemoteTestReset();
      call_RemotePortTestSet(false, 0);
      call_RemoteServiceRegister();
    });
    g_frames.clear();
    g_releases = 0;
    pd_ServiceTap(Tap);
    tk::ClearLogs();
  }
  void TearDown() override {
    pd_ServiceTap(nullptr);
    gps_SetLatestFix(nullptr);
    loc_ClientTableTestReset();
    OnCp([this] { (void)cp_CpStateSet(cp_state_); });
    CallsTest::TearDown();
  }
  uint32_t cp_state_ = 0;
  static std::vector<Frame> Take() {
    auto f = g_frames;
    g_frames.clear();
    return f;
  }
  static void Dispatch(uint32_t from, uint8_t cls, uint8_t type, Bytes data) {
    OnPers([&] { call_RemoteDispatch(from, cls, type, static_cast<uint32_t>(data.size()), data.data()); });
  }
  // A datagram of these bytes from the unit, as the data path delivers it.
  static void Deliver(uint32_t from, const Bytes& bytes) {
    OnPers([&] {
      call_RemoteOnDatagram(sys_StreamNewReader(bytes.data(), static_cast<uint32_t>(bytes.size()), 2), from);
    });
  }
  // The payloads of the b frames the serial command protocol sent.
  static std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const std::string& line : scp_tap::Taps()->lines) {
      if (!line.empty() && line[0] == 'b') out.push_back(line.substr(1));
    }
    return out;
  }
};

TEST_F(RemoteCommandsTest, ServedRequestsAnswerTheHostOrTheRequester) {
  struct Case {
    const char* name;
    uint8_t cls, type;
    Bytes data;
    bool gps_port;
    std::vector<Frame> sent;
  };
  const Case cases[] = {
      {"presence to the host", 0, 0, {}, false, {{kDefaultHost, {0x80, 0, 4, 0, 0, 0, 1}}}},
      {"presence with data", 0, 0, {1, 2}, false, {{kDefaultHost, {0x80, 0, 4, 0, 0, 0, 1}}}},
      {"host address asked", 0, 1, {}, false, {{kUnit, {0x80, 1, 4, 0, 0, 0x02, 0x9A}}}},
      {"host address with 3 bytes", 0, 1, {0, 0, 1}, false, {{kUnit, {0x80, 1, 4, 0, 0, 0x02, 0x9A}}}},
      {"class 0 type 2", 0, 2, {}, false, {{kDefaultHost, {0x80, 2, 0}}}},
      {"class 0 type 3", 0, 3, {}, false, {}},
      {"class 0 type 4", 0, 4, {}, false, {}},
      {"class 1", 1, 0, {}, false, {{kDefaultHost, {0x81, 0, 1, 0}}}},
      {"class 1 with data", 1, 9, {5}, false, {{kDefaultHost, {0x81, 0, 1, 0}}}},
      {"class 2 type 0 without a GPS port", 2, 0, {}, false, {{kDefaultHost, {0x82, 0, 1, 0}}}},
      {"class 2 type 1 without a GPS port", 2, 1, {}, false, {{kDefaultHost, {0x82, 0, 1, 0}}}},
      {"class 2 type 2 without a GPS port", 2, 2, {0, 10}, false, {{kDefaultHost, {0x82, 0, 1, 0}}}},
      {"class 2 type 0", 2, 0, {}, true, {{kDefaultHost, {0x82, 0, 1, 1}}}},
      {"class 2 type 3", 2, 3, {}, true, {}},
      {"class 3", 3, 0, {}, true, {}},
  };
  // No receiver in use (location reporting 0x14516 off) until a case has a
  // GPS port: from then on the run-time request flag holds the receiver.
  Plug({{{0x14516, 0}, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpsFix fix{};
    gps_SetLatestFix(c.gps_port ? &fix : nullptr);
    if (c.gps_port) OnPers([] { gps_RequestFlagSet(); });
    Dispatch(kUnit, c.cls, c.type, c.data);
    EXPECT_EQ(Take(), c.sent);
    LocationClient client;
    EXPECT_FALSE(loc_ClientTestGet(1, &client));
  }
  OnPers([] { EXPECT_EQ(call_RemoteHostAddress(), kDefaultHost); });
}

TEST_F(RemoteCommandsTest, AnyUnitSetsTheHostAddressWhichIsKeptAndLogged) {
  Dispatch(kUnit, 0, 1, {0, 0, 0x30, 0x39});
  EXPECT_EQ(Take(), (std::vector<Frame>{{kUnit, {0x80, 1, 4, 0, 0, 0x30, 0x39}}}));
  EXPECT_TRUE(tk::Logged(REMOTE_LOG_HOST_SET));
  uint8_t stored[4] = {};
  ASSERT_TRUE(nv_Read(REMOTE_NV_HOST, stored, sizeof stored));
  EXPECT_EQ(Bytes(stored, stored + 4), (Bytes{0, 0, 0x30, 0x39}));
  // The new host gets the unsolicited answers; after a restart of the cache
  // the stored value is read back.
  Dispatch(99, 0, 0, {});
  EXPECT_EQ(Take(), (std::vector<Frame>{{0x3039, {0x80, 0, 4, 0, 0, 0, 1}}}));
  OnPers([] {
    call_RemoteTestReset();
    EXPECT_EQ(call_RemoteHostAddress(), 0x3039u);
  });
}

TEST_F(RemoteCommandsTest, LocationReportsNowAndPeriodicallyFromOneClient) {
  GpsFix fix{};
  fix.status = 1, fix.hour = 12, fix.latHemisphere = 1, fix.lonHemisphere = 3, fix.courseDegrees = 90;
  gps_SetLatestFix(&fix);
  Dispatch(kUnit, 2, 1, {});
  Bytes record(REMOTE_LOCATION_BYTES);
  remote_LocationRecord(fix, record.data());
  Bytes frame = {0x82, 1, REMOTE_LOCATION_BYTES};
  frame.insert(frame.end(), record.begin(), record.end());
  EXPECT_EQ(Take(), (std::vector<Frame>{{kDefaultHost, frame}}));
  EXPECT_EQ(frame[3 + 13], 'N');
  EXPECT_EQ(frame[3 + 20], 'E');

  // Periodic: one client, then only its interval; a wrong length changes
  // nothing. Each fix it delivers goes to the host.
  Dispatch(kUnit, 2, 2, {0, 10});
  Dispatch(kUnit, 2, 2, {0, 5});
  Dispatch(kUnit, 2, 2, {5});
  LocationClient client;
  ASSERT_TRUE(loc_ClientTestGet(1, &client));
  EXPECT_EQ(client.triggerMask, uint32_t{LOC_TRIGGER_FIX | LOC_TRIGGER_AVAILABILITY | LOC_TRIGGER_SILENT |
                                         LOC_TRIGGER_RESUMED});
  EXPECT_EQ(client.options, uint32_t{LOC_OPTION_NEEDS_RMC});
  EXPECT_EQ(client.intervalMs, 5000u);
  EXPECT_EQ(client.timedMask, uint32_t{LOC_TRIGGER_FIX});
  // The subscription's report goes to the host: the fix as evaluated.
  fix.hour = 13;
  fix.hasRmc = 1;
  gps_SetLatestFix(&fix);
  OnPers([] { loc_ClientsEvaluate(); });
  tk::RunFor(5);
  GpsFix sent{};
  (void)gps_GetLatestFix(&sent);
  remote_LocationRecord(sent, frame.data() + 3);
  EXPECT_EQ(Take(), (std::vector<Frame>{{kDefaultHost, frame}}));
}

TEST_F(RemoteCommandsTest, LocationReportCarriesTheReceiversFix) {
  tk::GpsPeer peer(kGpsReceiverController);  // 48 deg 07.038' N, 11 deg 31.000' E
  GpsReceiverFeed(peer, 2);
  ASSERT_FALSE(HasFatalFailure());
  GpsFix fix{};
  ASSERT_NE(gps_GetLatestFix(&fix), 0u);
  EXPECT_EQ(fix.latDegrees, 48);
  EXPECT_EQ(fix.lonMinutes, 31);
  Dispatch(kUnit, 2, 1, {});
  Bytes frame = {0x82, 1, REMOTE_LOCATION_BYTES};
  frame.resize(3 + REMOTE_LOCATION_BYTES);
  remote_LocationRecord(fix, frame.data() + 3);
  EXPECT_EQ(Take(), (std::vector<Frame>{{kDefaultHost, frame}}));
}

TEST_F(RemoteCommandsTest, DatagramsShorterThanTheirLengthAreDroppedAndAllReleased) {
  const struct {
    const char* name;
    Bytes bytes;
    bool answered;
  } cases[] = {
      {"empty", {}, false},
      {"two bytes", {0, 0}, false},
      {"length byte beyond the data", {0, 1, 4, 0, 0, 0}, false},
      {"presence", {0, 0, 0}, true},
      {"trailing bytes", {0, 0, 0, 9, 9}, true},
  };
  uint32_t delivered = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Deliver(kUnit, c.bytes);
    ++delivered;
    EXPECT_EQ(Take().size(), c.answered ? 1u : 0u);
    EXPECT_EQ(g_releases, delivered);
  }
}

TEST_F(RemoteCommandsTest, ResponsesBecomeLinesForTheHost) {
  Deliver(kUnit, {0x81, 6, 7, 31, 12, 0x08, 0x33, 23, 59, 59});
  Dispatch(42, 0x80, 2, {});
  Dispatch(42, 0x80, 3, {});                   // nothing is output
  Dispatch(42, 0x81, 4, Bytes(29, 1));         // the length does not fit the type
  Dispatch(42, 0x81, 5, Bytes(20, 1));         // above 18 bytes: logged, not sent
  Dispatch(42, 0x81, 2, Bytes(239, 'x'));      // "42,1,2,239a," and 239: over 250
  Dispatch(42, 0x81, 2, Bytes(238, 'x'));      // exactly 250
  ASSERT_EQ(Texts().size(), 3u);
  EXPECT_EQ(Texts()[0], "17,1,6,19a,31,12,2099,23,59,59");
  EXPECT_EQ(Texts()[1], "42,0,2,0a,");
  EXPECT_EQ(Texts()[2], "42,1,2,238a," + std::string(238, 'x'));
  EXPECT_EQ(Texts()[2].size(), REMOTE_TEXT_MAX);
  EXPECT_EQ(tk::LogCount(REMOTE_LOG_TYPE5_LONG), 1u);
  EXPECT_EQ(tk::LogCount(REMOTE_LOG_TEXT_LONG), 1u);
  EXPECT_TRUE(Take().empty());  // responses are never answered
}

TEST_F(RemoteCommandsTest, HostLinesThroughTheFrameHookBecomeFrames) {
  OnPers([] { call_RemoteTextStart(); });
  ASSERT_EQ(scp_FrameHookForTest(), call_RemoteOnHostLine);
  auto line = [](const std::string& text, int length_byte = -1) {
    uint8_t block[REMOTE_BLOCK] = {};
    std::memcpy(block, text.data(), text.size() < 250 ? text.size() : 250);
    block[250] = static_cast<uint8_t>(length_byte < 0 ? text.size() : length_byte);
    // The hook is called on the serial command protocol's task.
    OnCp([&block] { scp_FrameHookForTest()(block); });
  };
  line("17,1,7,19a,31,12,2099,23,59,59>");
  line("17,1,7,19a,31,12,2100,23,59,59>");  // refused: nothing, no answer
  line("9;2,2,2a,60");                       // an odd separator is logged
  EXPECT_EQ(Take(), (std::vector<Frame>{{17, {0x01, 7, 7, 31, 12, 0x08, 0x33, 23, 59, 59}}, {9, {2, 2, 2, 0, 60}}}));
  EXPECT_EQ(tk::LogCount(REMOTE_LOG_SEPARATOR), 1u);
  // A length byte above 250 is taken as 250 and logged.
  std::string padded = "5,1,2,0a," + std::string(241, ' ');
  line(padded, 255);
  EXPECT_EQ(tk::LogCount(REMOTE_LOG_BLOCK_LENGTH), 1u);
  EXPECT_EQ(Take(), (std::vector<Frame>{{5, {1, 2, 0}}}));
  EXPECT_TRUE(Texts().empty());
}

// A host line while the CP task serves no packet data (its running state)
// would have stopped the radio there: logged, nothing sent.
TEST_F(RemoteCommandsTest, HostLineWithoutAPacketDataPathIsLoggedNotSent) {
  uint32_t before = 0;
  OnCp([&before] {
    before = cp_CpStateGet();
    (void)cp_CpStateSet(CP_STATE_RUNNING);
  });
  OnPers([] { call_RemoteTextParse("5,0,0,0a,", 9); });
  OnCp([before] { (void)cp_CpStateSet(before); });
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(tk::Logged(REMOTE_LOG_NO_DATA_PATH));
  OnPers([] { call_RemoteTextParse("5,0,0,0a,", 9); });
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(RemoteCommandsTest, NoFrameHookWhileTheCommandPortIsWanted) {
  OnPers([] {
    call_RemotePortTestSet(true, 1);
    call_RemoteTextStart();
  });
  EXPECT_EQ(scp_FrameHookForTest(), nullptr);
}

// The command port on UART port 2 (serial block controller 1).
class RemotePortTest : public RemoteCommandsTest {
 protected:
  static constexpr uint8_t kPort = 2;
  static constexpr uint32_t kController = 1;
  void SetUp() override {
    RemoteCommandsTest::SetUp();
    io_PortPostAssign(kPort, 18, &call_RemotePortOps);
    tk::RunFor(20);
    ASSERT_EQ(io_PortGetOwner(kPort), 18u);
    Drain();
  }
  void TearDown() override {
    io_PortPostEvent(kPort);
    tk::RunFor(20);
    RemoteCommandsTest::TearDown();
  }
  static void Feed(const std::string& s, uint64_t ms = 50) {
    board_SerialFeed(kController, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    tk::RunFor(ms);
  }
  static std::string Drain() {
    uint8_t out[600];
    const size_t n = board_SerialTake(kController, out, sizeof out);
    return std::string(reinterpret_cast<char*>(out), n);
  }
};

TEST_F(RemotePortTest, FramesBetweenTheMarksAreParsed) {
  Feed("noise<17,0,0,0a,>");
  Feed("<9,1,7,19a,31,12,2099,23,59,59>");
  // A ">" before the count is data.
  Feed("<5,2,2,2a,60>");
  Feed("<5,1,2,3a,a>b>");
  EXPECT_EQ(Take(), (std::vector<Frame>{{17, {0, 0, 0}},
                                         {9, {1, 7, 7, 31, 12, 0x08, 0x33, 23, 59, 59}},
                                         {5, {2, 2, 2, 0, 60}},
                                         {5, {1, 2, 0}}}));
}

TEST_F(RemotePortTest, OverlongFramesAndHeaderCommasAreDropped) {
  // 260 address digits: the buffer fills, the "," then drops the frame, and
  // the rest of that frame is ignored until the next "<".
  Feed("<" + std::string(260, '1') + ",0,0,0a,>");
  // A full buffer in the data: the frame can never complete, and what
  // follows is dropped until the character timer ends it.
  Feed("<5,1,2,250a," + std::string(250, 'x') + "><5,0,0,0a,>", 3100);
  // A length that does not parse drops the frame.
  Feed("<5,1,2,x9a,>");
  EXPECT_TRUE(Take().empty());
  Feed("<5,0,0,0a,>");
  EXPECT_EQ(Take(), (std::vector<Frame>{{5, {0, 0, 0}}}));
}

TEST_F(RemotePortTest, TheCharacterTimerDropsAPartialFrame) {
  Feed("<5,0,0,", 2900);
  Feed("0a,>");
  EXPECT_EQ(Take(), (std::vector<Frame>{{5, {0, 0, 0}}}));
  Feed("<5,0,0,", 3200);
  Feed("0a,>");
  EXPECT_TRUE(Take().empty());
  Feed("<5,0,0,0a,>");
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(RemotePortTest, TextGoesToThePortWhileItIsWanted) {
  OnPers([] { call_RemotePortTestSet(true, 1); });
  Dispatch(42, 0x80, 2, {});
  tk::RunFor(200);  // the port's transmit hold-off
  EXPECT_EQ(Drain(), "<42,0,2,0a,>\r");
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RemotePortTest, PowerEventFromIdleOnly) {
  path_PowerDownTestReset();
  Feed("<5,^");
  EXPECT_EQ(path_PowerEventSent(), 0u);
  Feed("0,0,0a,>^", 5);
  EXPECT_EQ(path_PowerEventSent(), 1u);
  EXPECT_EQ(Take().size(), 0u);
}

}  // namespace remote_commands_test
