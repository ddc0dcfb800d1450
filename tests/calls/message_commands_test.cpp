// Message commands of 0x282E on the booted radio, each kind checked at its
// target with the selected channel, and the short data reply through its
// states on the virtual clock, with and without session mode.
#include <gtest/gtest.h>

#include <cstring>

#include "calls/call_pers_services.h"
#include "calls/data_path.h"
#include "calls/message_commands.h"
#include "calls/service_requests.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "cp/network/selected_channel.h"
#include "pers/core/pers_startup.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_status_reports.h"
#include "tests/calls/calls_fixture.h"
#include "tests/serial_cmd/scp_taps.h"

#include "pers/status/small_services.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/doubles/calls/short_data_recorder.h"

namespace message_commands_test {

class MessageCommandsTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    OnPers([] {
      call_ServiceRequestsTestReset();
      call_ShortDataReplyTestReset();
      cp_SelectedChannelSet(1);
    });
    OnPers([] { msg_ShortDataTestReset(); });
    scp_TestSessionOpen();
    scp_ReportSwitches()->unsolicited = 1;
    scp_tap::Taps()->lines.clear();
  }
  void TearDown() override {
    OnPers([] {
      call_ServiceRequestsTestReset();
      call_ShortDataReplyTestReset();
    });
    CallsTest::TearDown();
  }
  // A 200-byte 0x282E from client 9:5.
  static void Command(uint32_t kind, const std::string& text) {
    OnPers([=] {
      alignas(8) uint8_t m[200] = {};
      *reinterpret_cast<TaskMessage*>(m) = {200, CALL_MSG_MESSAGE_COMMAND, MSG_KIND_PLAIN};
      m[10] = 9;
      m[11] = 5;
      sys_PutBe32(m + 12, kind);
      std::memcpy(m + 18, text.data(), std::min<size_t>(text.size(), 182));
      call_OnMsg282E(reinterpret_cast<TaskMessage*>(m));
    });
  }
  // The reply went to the data path as one type-2 short data request: no
  // frame was received, so its address is empty, then the value.
  static void ExpectReplyRequest(uint8_t value) {
    const auto& sent = call_ShortDataPathFake()->sent;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].prepared);
    EXPECT_EQ(sent[0].kind, 2u);
    Bytes want(8, 0);
    want.push_back(value);
    EXPECT_EQ(sent[0].data, want);
  }
  static ShortDataReplyView Reply() {
    ShortDataReplyView v{};
    OnPers([&] { v = call_ShortDataReplyView(); }, 0);
    return v;
  }
};

// The text of a running data request the radio's own client (4, 2) sent.
std::vector<std::string> PathTexts(const ServiceRequestRecord* r) {
  if (r == nullptr || r->clientNode != 4 || r->clientPort != 2) return {};
  const auto* p = static_cast<const DataRequestPayload*>(r->payload);
  if (p == nullptr || p->text == nullptr) return {};
  return {std::string(reinterpret_cast<const char*>(p->text), strnlen(reinterpret_cast<const char*>(p->text), p->textLength))};
}

TEST_F(MessageCommandsTest, KindsReachTheirTargetsOnTheSelectedChannel) {
  // Kind 0 sends message data as the requester's (9, 5) data request; kind 1
  // the session objects' text send: text data, which ends at once here (no
  // call session holds the channel), so no request is left running.
  struct Case {
    uint32_t kind;
    std::vector<std::string> hub, path;
    bool data;
  };
  const Case cases[] = {
      {0, {}, {}, true},
      {1, {}, {}, false},
      {6, {"scp_SendEventReport(" + std::to_string(PERS_HEX_REPORT_FAILED) + ",9,5)"}, {}, false},
      // Text data to channel 1 (a network of type 0) is not possible: logged.
      {8, {}, {}, false},
      {3, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    scp_tap::Taps()->reports.clear();
    OnPers([] { call_ServiceRequestsTestReset(); });
    // The slot stays open, so the request still runs when it is looked at.
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
    Bodies().clear();
    Command(c.kind, "HELLO");
    EXPECT_EQ(scp_tap::Taps()->reports, c.hub) << "the hex command's report";
    ServiceRequestRecord* r = nullptr;
    OnPers([&] { r = call_ServiceSlot(SVC_CLASS_DATA); });
    ASSERT_EQ(r != nullptr, c.data);
    if (r != nullptr) {
      EXPECT_EQ(r->clientNode, 9u);
      EXPECT_EQ(r->clientPort, 5u);
      const auto* p = static_cast<const DataRequestPayload*>(r->payload);
      EXPECT_EQ(sys_GetBe32(p->params), 6u) << "message data";
    }
    EXPECT_EQ(PathTexts(r), c.path) << "the data path's own text: text data from node 4, port 2";
    EXPECT_EQ(tk::Logged(CALL_LOG_PATH_TEXT_FAILED), c.kind == 8);
    // The text send that could not go is logged as the d command's failure.
    EXPECT_EQ(tk::Logged(SCP_LOG_MESSAGE_COMMAND), c.kind == 1);
    tk::ClearLogs();
  }
}

// Kind 6 is the hex buffer's command: "0-0A0B" fills the buffer and reports
// 0x37 to the requester.
TEST_F(MessageCommandsTest, HexCommandTextFillsTheBuffer) {
  scp_tap::Taps()->reports.clear();
  Command(6, "0-0A0B");
  EXPECT_EQ(scp_tap::Taps()->reports, Strings{"scp_SendEventReport(55,9,5)"});
  uint32_t count = 0;
  Bytes bytes;
  OnPers([&] {
    count = pers_HexBufferCount();
    bytes.assign(pers_HexBufferData(), pers_HexBufferData() + count);
  });
  EXPECT_EQ(bytes, (Bytes{0x0A, 0x0B}));
}

// A text that fills the message without a terminator ends with the message;
// the data path's own text goes as text data from node 4, port 2.
TEST_F(MessageCommandsTest, TextIsReadWithinTheMessage) {
  // Channel 0 (network 0, type 1) takes text data.
  OnPers([] {
    call_ServiceRequestsTestReset();
    cp_SelectedChannelSet(0);
  });
  call_SessionSlotsTestReset(true);
  Command(8, std::string(200, 'A'));
  ServiceRequestRecord* r = nullptr;
  OnPers([&] { r = call_ServiceSlot(SVC_CLASS_DATA); });
  EXPECT_EQ(PathTexts(r), std::vector<std::string>{std::string(182, 'A')});
}

TEST_F(MessageCommandsTest, ReplyWithoutSessionMode) {
  OnPers([] {
    msg_DataPathTestFlagASet(1);
    call_ShortDataPathReset();  // the data path records the reply request
  });
  OnPers([] {
    call_ShortDataReplySetup();
    call_ShortDataReplyRequested(100);  // no frame yet: nothing
  });
  EXPECT_EQ(Reply().state, uint32_t{REPLY_READY});
  EXPECT_EQ(Count(CALL_EVT_REPLY_PENDING), 0u);
  OnPers([] {
    call_ShortDataReplyFrameReceived(0x21);
    call_ShortDataReplySetValue(0x5A);
    call_ShortDataReplyRequested(100);
  });
  EXPECT_EQ(Reply().state, uint32_t{REPLY_WAITING});
  EXPECT_EQ(Count(CALL_EVT_REPLY_PENDING), 1u);
  tk::RunFor(100);
  OnPers([] { call_OnRequest1412(); });
  EXPECT_EQ(Reply().state, uint32_t{REPLY_SENT});
  // Event report 38 (0x26) with 2 and 1, then the idle marker.
  EXPECT_EQ(scp_tap::Taps()->lines, (std::vector<std::string>{"p26021", "."}));
  ExpectReplyRequest(0x5A);
  EXPECT_EQ(Reply().value, 0);
  OnPers([] { call_ShortDataReplyReady(); });
  EXPECT_EQ(Count(CALL_EVT_REPLY_DONE), 1u);
  EXPECT_EQ(Reply().state, uint32_t{REPLY_READY});
}

TEST_F(MessageCommandsTest, ReplyInSessionModeWaitsForTheSession) {
  OnPers([] {
    msg_DataPathTestFlagASet(1);
    call_ShortDataPathReset();
  });
  OnPers([] {
    call_OnMsg2846();
    call_ShortDataReplySetup();
    call_ShortDataReplyFrameReceived(1);
    call_ShortDataReplySetValue(7);
    call_ShortDataReplyRequested(50);
  }, 60);
  OnPers([] { call_OnRequest1412(); }, 50);
  EXPECT_NE(Reply().session, 5u) << "a session was opened";
  EXPECT_EQ(Reply().state, uint32_t{REPLY_SENT}) << "granted: sent";
  ExpectReplyRequest(7);
  OnPers([] {
    call_ShortDataReplyCloseSession();
    call_OnMsg2845();
  }, 50);
  EXPECT_EQ(Count(CALL_EVT_REPLY_PENDING), 0u);
  EXPECT_EQ(Count(CALL_EVT_REPLY_DONE), 0u);
  EXPECT_EQ(Reply().sessionMode, 0);
}

TEST_F(MessageCommandsTest, FrameHeader) {
  const std::pair<const char*, uint32_t> cases[] = {{"s1A", 0x1A}, {"sff", 0xFF}, {"s", 0}, {"s1", 0},
                                                    {"sZ1", 0},    {"x12", 0},    {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(call_ShortDataReplyParseHeader(c.first), c.second) << c.first;
}

}  // namespace message_commands_test
