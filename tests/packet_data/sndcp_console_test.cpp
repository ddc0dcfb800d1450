// The SNDCP console on a booted radio: S1 and S2 commands handed in as the
// serial command protocol hands them (on PERS, with its session), against
// the SNDCP engine whose FNE peer the test plays (grants, confirms and
// received PDUs, as in the engine's scenarios). What the console writes is
// read from the protocol's recorders: the bytes given to the port, and an
// idle marker per "." line.
#include <gtest/gtest.h>

#include <string>

#include "cp/core/cp_task.h"
#include "packet_data/console/sndcp_console.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/packet_data/sndcp_fixture.h"
#include "tests/serial_cmd/scp_taps.h"

namespace sndcp_console_test {

using namespace sndcp_fixture;
using namespace std::string_literals;

class SndcpConsoleTest : public SndcpTest {
 protected:
  void SetUp() override {
    SndcpTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    RunOnTask(TASK_PERS, [] {
      pd_ServiceReset();
      scp_TestSessionOpen();
    });
    Out();
  }
  void TearDown() override {
    RunOnTask(TASK_PERS, [] { scp_TestSessionClose(); });
    SndcpTest::TearDown();
  }
  static uint32_t S1(uint32_t type, const std::string& data = "") { return Command(1, type, data); }
  static uint32_t S2(uint32_t type, const std::string& data) { return Command(2, type, data); }
  static uint32_t Command(int which, uint32_t type, const std::string& data) {
    uint32_t result = 99;
    RunOnTask(TASK_PERS, [&] {
      const auto n = static_cast<uint16_t>(data.size());
      result = which == 1 ? pd_TestRequest(scp_GetSession(), type, n, data.data())
                          : pd_TestOptions(scp_GetSession(), type, n, data.data());
    });
    tk::RunFor(10);
    return result;
  }
  // The bytes written since the last call, then one "|" per idle marker.
  static std::string Out() {
    scp_tap::Record* t = scp_tap::Taps();
    std::string out(t->written.begin(), t->written.end());
    size_t idles = 0;
    for (const std::string& l : t->lines) idles += l == "." ? 1 : 0;
    t->written.clear();
    t->lines.clear();
    return out + std::string(idles, '|');
  }
  // The console connected, the engine open, a context for 10.1.2.3 with
  // MTU 1500, user data unblocked.
  void Establish() {
    ASSERT_EQ(S1(0), 0u);
    Open();
    ASSERT_EQ(S1(2, "0101192.168.001.002"), 0u);
    Grant();
    ASSERT_EQ(g_sends.size(), 1u);
    Confirm(0);
    ReceivePdu(SNDCP_SAP_CONTROL, Accept(g_sends[0].bytes[1] >> 4));
    RunOnTask(TASK_PERS, [] { sndcp_Unblock(SNDCP_BLOCK_USER_DATA); });
  }
};

TEST_F(SndcpConsoleTest, S1TranscriptFromConnectToDisconnect) {
  ASSERT_EQ(S1(0), 0u);
  EXPECT_EQ(Out(), "S1:Connect:SUCCESS\r\0|"s);
  Open();
  Subscribe(SNDCP_TRACE_USER_CONNECTION);
  g_lines.clear();
  ASSERT_EQ(S1(2, "0101192.168.001.002"), 0u);
  ASSERT_FALSE(g_lines.empty());
  EXPECT_EQ(g_lines[0],
            "EstReq clId:00 clHdl:00 AddrType:IPV4_DYNAMIC IpAddr:192.168.001.002 InterfaceType:UNKNOWN");
  Grant();
  ASSERT_EQ(g_sends.size(), 1u);
  // SNDCP version 2, NSAPI 1, dynamic address.
  const Bytes& req = g_sends[0].bytes;
  ASSERT_GE(req.size(), 2u);
  EXPECT_EQ(req[0], 0x02);
  EXPECT_EQ(req[1], 0x11);
  Confirm(0);
  EXPECT_EQ(Out(), "");
  ReceivePdu(SNDCP_SAP_CONTROL, Accept(req[1] >> 4));
  EXPECT_EQ(Out(), "S1:ConActReq:SUCCESS 1500 010.001.002.003\r|");
  RunOnTask(TASK_PERS, [] { sndcp_Unblock(SNDCP_BLOCK_USER_DATA); });

  // Odd data: the last digit is ignored.
  g_sends.clear();
  ASSERT_EQ(S1(4, "DEad0"), 0u);
  Grant();
  ASSERT_EQ(g_sends.size(), 1u);
  EXPECT_EQ(Bytes(g_sends[0].bytes.end() - 2, g_sends[0].bytes.end()), (Bytes{0xDE, 0xAD}));
  Confirm(0);
  EXPECT_EQ(Out(), "S1:TxDataReq:SUCCESS\r\0|"s);
  // A send the link fails: result 1.
  ASSERT_EQ(S1(4, "01"), 0u);
  Grant();
  Confirm(1, 2);
  EXPECT_EQ(Out(), "S1:TxDataReq:FAILED 1\r|");

  g_releases.clear();
  ReceivePdu(SNDCP_SAP_USER_DATA, {0x51, 0x00, 0x0B, 0xE7});
  EXPECT_EQ(Out(), "S1:RxData 0BE7\r|");
  EXPECT_EQ(g_releases.size(), 1u);  // the stream given back to the engine

  ASSERT_EQ(S1(3), 0u);
  tk::RunFor(20);
  EXPECT_EQ(Out(), "S1:ConDeactReq:SUCCESS\r\0|"s);
  ASSERT_EQ(S1(1), 0u);
  EXPECT_EQ(Out(), "S1:Disconnect:SUCCESS\r\0|"s);
  EXPECT_FALSE(sndcp_ConsoleTestView().registered);
}

TEST_F(SndcpConsoleTest, EventLinesEndWithThePortsLineEnd) {
  RunOnTask(TASK_PERS, [] { scp_GetSession()->crlf = 1; });
  ASSERT_EQ(S1(0), 0u);
  Out();
  // The engine still closed: the establish fails with reason 0.
  ASSERT_EQ(S1(2, "0001010.000.000.999"), 0u);
  EXPECT_EQ(Out(), "S1:ConActReq:FAILED 0\r\n|");
  // An empty user-data stream still gives its line.
  RunOnTask(TASK_PERS, [] {
    const SndcpRxDataInd ind{Datagram({})};
    sndcp_RxDataIndSend(sndcp_ConsoleTestView().clId, ind);
  });
  tk::RunFor(10);
  EXPECT_EQ(Out(), "S1:RxData \r\n|");
}

TEST_F(SndcpConsoleTest, BadCommandsAreAnsweredThreeAndRequestNothing) {
  ASSERT_EQ(S1(0), 0u);
  Open();
  Subscribe(SNDCP_TRACE_USER_CONNECTION);
  Out();
  g_lines.clear();
  const struct {
    int which;
    uint32_t type;
    const char* data;
  } rows[] = {
      {1, 2, "0201192.168.001.002"},  // a version selector the engine does not know
      {1, 2, "01"},
      {1, 2, "010119216800"},         // 12 characters
      {1, 2, "0101192.168.1.2"},      // groups need three digits
      {1, 2, "0101192,168.001.002"},
      {1, 2, "0x01192.168.001.002"},
      {1, 4, "0g"},
      {1, 5, ""},
      {2, 0, "3"},
      {2, 1, ""},
      {2, 2, "2"},
      {2, 3, "5"},
      {2, 4, "x"},
      {2, 5, "3"},
      {2, 6, "0"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Command(r.which, r.type, r.data), 3u) << r.which << " " << r.type << " " << r.data;
  }
  tk::RunFor(100);
  EXPECT_TRUE(g_sends.empty());
  EXPECT_TRUE(g_lines.empty());
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(sndcp_ConsoleTestView().refused, static_cast<uint32_t>(std::size(rows)));
}

TEST_F(SndcpConsoleTest, S2SubscriptionsPrintTheTraceLines) {
  ASSERT_EQ(S2(1, "1"), 0u);
  RunOnTask(TASK_PERS, [] { sndcp_StateSet(SNDCP_STATE_READY); });
  tk::RunFor(10);
  RunOnTask(TASK_PERS, [] { sndcp_StateSet(SNDCP_STATE_STANDBY); });
  tk::RunFor(10);
  EXPECT_EQ(Out(), "S2:State:READY\rS2:State:STANDBY\r||");
  ASSERT_EQ(S2(1, "0"), 0u);
  RunOnTask(TASK_PERS, [] { sndcp_StateSet(SNDCP_STATE_READY); });
  tk::RunFor(10);
  EXPECT_EQ(Out(), "");

  // Control PDUs: the line and its optional texts on one line; transmit
  // data with the payload: two lines.
  ASSERT_EQ(S2(4, "1"), 0u);
  ASSERT_EQ(S2(3, "2"), 0u);
  Establish();
  std::string out = Out();
  EXPECT_NE(out.find("S2:LLCTxDataReq PDU:ActivationReq Version:02 NSAPI:01 NAT:IPV4_DYNAMIC IpAddr:192.168.001.002"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\rS2:LLCRxDataInd PDU:ActivationAccept NSAPI:01"), std::string::npos) << out;
  ASSERT_EQ(S1(4, "c0de"), 0u);
  // The request's line and its payload's line, each with its idle marker.
  out = Out();
  EXPECT_EQ(out.rfind("S2:TxDataReq clId:00 dataHdl:", 0), 0u) << out;
  EXPECT_NE(out.find("\rS2:TxPayload C0DE\r||"), std::string::npos) << out;
}

// The console's registration gone and its id taken by another user: the
// console's later commands reach nobody's context.
TEST_F(SndcpConsoleTest, AfterDisconnectTheOldUserIdIsNotUsed) {
  ASSERT_EQ(S1(0), 0u);
  ASSERT_EQ(S1(1), 0u);
  RunOnTask(TASK_PERS, [] {
    uint8_t id = 9;
    ASSERT_TRUE(sndcp_ConReq(kUsers[0], &id));
    EXPECT_EQ(id, sndcp_ConsoleTestView().clId);
  });
  Open();
  Out();
  EXPECT_EQ(S1(2, "0101010.001.002.003"), 0u);
  EXPECT_EQ(S1(4, "aa"), 0u);
  EXPECT_EQ(S1(3), 0u);
  tk::RunFor(100);
  RunOnTask(TASK_PERS, [] { EXPECT_TRUE(AccessCalls().empty()); });
  EXPECT_TRUE(g_sends.empty());
  EXPECT_TRUE(g_calls.empty());
}

// Outside the data mode the CP task runs in its running state, where the
// packet link's client messages have no route: the console's connect (its
// registration sends one) is answered, and the message logged and dropped.
TEST_F(SndcpConsoleTest, ConnectInTheRunningStateIsNoStop) {
  cp_CpStateSet(CP_STATE_RUNNING);
  ASSERT_EQ(S1(0), 0u);
  tk::RunFor(20);
  EXPECT_EQ(Out(), "S1:Connect:SUCCESS\r\0|"s);
  EXPECT_TRUE(tk::Logged(CP_LOG_LINK_CLIENT_DROP));
  ASSERT_EQ(S1(1), 0u);
  tk::RunFor(20);
  EXPECT_EQ(Out(), "S1:Disconnect:SUCCESS\r\0|"s);
}

// The data mode never started, so the bearer has no layers: a ConActReq's
// channel request is refused (logged), and the console answers FAILED.
TEST_F(SndcpConsoleTest, ConActReqBeforeTheBearerResetIsRefused) {
  RunOnTask(TASK_PERS, [] { pd_DataBearerTestPowerUp(); });
  ASSERT_EQ(S1(0), 0u);
  Open();
  Out();
  ASSERT_EQ(S1(2, "0101192.168.001.002"), 0u);
  tk::RunFor(100);
  EXPECT_EQ(Out().rfind("S1:ConActReq:FAILED ", 0), 0u);
  EXPECT_TRUE(tk::Logged(PD_LOG_NO_TABLE));
  EXPECT_TRUE(g_sends.empty());
  RunOnTask(TASK_PERS, [] { EXPECT_TRUE(AccessCalls().empty()); });
}

}  // namespace sndcp_console_test
