// Message commands of 0x282E on the booted radio, each kind checked at its
// target with the selected channel, and the short data reply through its
// states on the virtual clock, with and without session mode.
#include <gtest/gtest.h>

#include "calls/call_pers_services.h"
#include "calls/data_path.h"
#include "calls/data_path_text.h"
#include "calls/message_commands.h"
#include "calls/service_requests.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "cp/network/selected_channel.h"
#include "pers/core/pers_startup.h"
#include "pers/services/pers_hub_standins.h"
#include "serial_cmd/scp_status_reports.h"
#include "tests/calls/calls_fixture.h"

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
    scp_StatusReportsFake()->calls.clear();
    call_DataPathTextFake()->clear();
    pers_HubFake()->calls.clear();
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
      {6, {"pers_HandleCommandText 0 9 5 HELLO"}, {}, false},
      {8, {}, {"HELLO"}, false},
      {3, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    pers_HubFake()->calls.clear();
    call_DataPathTextFake()->clear();
    OnPers([] { call_ServiceRequestsTestReset(); });
    // The slot stays open, so the request still runs when it is looked at.
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
    Bodies().clear();
    Command(c.kind, "HELLO");
    EXPECT_EQ(pers_HubFake()->calls, c.hub);
    EXPECT_EQ(*call_DataPathTextFake(), c.path);
    ServiceRequestRecord* r = nullptr;
    OnPers([&] { r = call_ServiceSlot(SVC_CLASS_DATA); });
    ASSERT_EQ(r != nullptr, c.data);
    if (r != nullptr) {
      EXPECT_EQ(r->clientNode, 9u);
      EXPECT_EQ(r->clientPort, 5u);
      const auto* p = static_cast<const DataRequestPayload*>(r->payload);
      EXPECT_EQ(sys_GetBe32(p->params), 6u) << "message data";
    }
  }
}

// A text that fills the message without a terminator ends with the message.
TEST_F(MessageCommandsTest, TextIsReadWithinTheMessage) {
  Command(8, std::string(200, 'A'));
  ASSERT_EQ(call_DataPathTextFake()->size(), 1u);
  EXPECT_EQ(call_DataPathTextFake()->at(0), std::string(182, 'A'));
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
  EXPECT_EQ(scp_StatusReportsFake()->calls, std::vector<std::string>{"scp_ShortDataReplyReport 2 1"});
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
