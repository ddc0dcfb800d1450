// Data link client and link session service on a booted radio, the CP side
// replaced by a tap on the client's CP messages and by 0x0C48 events fed to
// the client: golden bytes of every message between the tasks (pointers
// widened), the ten entries, sends bounded to 80 bytes, closes, the
// channel request and the call session walk (granted, released, ended,
// refused), the event codes and the relay of received frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/datalink/data_link.h"
#include "calls/datalink/link_client.h"
#include "calls/datalink/link_messages.h"
#include "calls/datalink/link_session.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/calls/link_client_cp_tap.h"
#include "tests/doubles/test_console/relay_tap.h"

// The blocks the console relayed (0x0C49 -> 0x2C07), seen through its tap.
static std::vector<std::vector<uint8_t>>& LinkRelayedFrames() {
  static std::vector<std::vector<uint8_t>> frames;
  return frames;
}
static void LinkRelayRecord(const uint8_t* bytes, uint32_t length) { LinkRelayedFrames().emplace_back(bytes, bytes + length); }

namespace link_client_test {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> g_cp;  // the client's CP messages, whole

void CpTap(const TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g_cp.emplace_back(b, b + m->size);
}

// A message's id from its head (host order).
uint16_t Id(const Bytes& m) {
  TaskMessage head;
  std::memcpy(&head, m.data(), sizeof head);
  return head.id;
}

constexpr uint32_t kLinkA = 0x00010003;
constexpr uint32_t kLinkB = 0x00020004;

class LinkClientTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    OnPers([] {
      linkc_TestReset();
      linksvc_TestReset();
      linkc_SetHooks(&linksvc_SessionHooks);
    });
    linkc_CpTapSet(CpTap);
    g_cp.clear();
    LinkRelayedFrames().clear();
    cctm_RelayTapSet(LinkRelayRecord);
    tk::ClearLogs();
  }
  void TearDown() override {
    linkc_CpTapSet(nullptr);
    cctm_RelayTapSet(nullptr);
    OnPers([] {
      linkc_TestReset();
      linksvc_TestReset();
    });
    CallsTest::TearDown();
  }
  static std::vector<Bytes> TakeCp() {
    auto v = g_cp;
    g_cp.clear();
    return v;
  }
  // The PERS request 0x2833 or 0x2835 for a record.
  static void RecordRequest(uint16_t id, uint16_t record) {
    alignas(8) uint8_t b[LINK_REQ_RECORD_BYTES];
    const uint8_t address[4] = {4, 2, N(), P()};
    linkmsg_PutRecordRequest(b, id, address, record);
    OnPers([&b, id] {
      TaskMessage* m = reinterpret_cast<TaskMessage*>(b);
      if (id == LINK_REQ_OPEN) linksvc_Open(m);
      if (id == LINK_REQ_CLOSE) linksvc_Close(m);
    });
  }
  static void SendRequest(uint16_t record, const uint8_t* bytes, uint16_t length) {
    alignas(8) uint8_t b[LINK_REQ_SEND_BYTES];
    const uint8_t address[4] = {4, 2, N(), P()};
    linkmsg_PutSendRequest(b, address, {bytes, length, record});
    OnPers([&b] { linksvc_Send(reinterpret_cast<TaskMessage*>(b)); });
  }
  // A 0x0C48 from the CP side.
  static void Event(uint32_t code, uint32_t link, uint32_t value) {
    alignas(8) uint8_t b[LINK_EVENT_BYTES];
    linkmsg_PutEvent(b, {code, link, value});
    OnPers([&b] { linkc_OnEvent(reinterpret_cast<TaskMessage*>(b)); });
  }
  // The 0x2C08 reports the PERS task heard: {record, code}.
  static std::vector<std::pair<uint16_t, uint8_t>> Reports() {
    std::vector<std::pair<uint16_t, uint8_t>> out;
    for (const Bytes& b : Sent(LINK_MSG_REPORT)) out.emplace_back(static_cast<uint16_t>(b[0] << 8 | b[1]), b[2]);
    Bodies().clear();
    return out;
  }
  // Record r opened and created as link.
  static void Created(uint16_t record, uint32_t link, uint32_t handle) {
    RecordRequest(LINK_REQ_OPEN, record);
    Event(LINK_EV_CREATED, link, handle);
  }
  static uint32_t Session() {
    uint32_t h = 0;
    OnPers([&h] { h = linksvc_SessionHandle(); });
    return h;
  }
  static uint32_t CurrentLink() {
    uint32_t l = 0;
    OnPers([&l] { l = linkc_CurrentLink(); });
    return l;
  }
};

using Pairs = std::vector<std::pair<uint16_t, uint8_t>>;

// No host pointer in any of them: the receive call-back travels as its
// receiver handle, sent and received bytes inside the messages.
TEST_F(LinkClientTest, GoldenMessagesWithoutHostPointers) {
  RecordRequest(LINK_REQ_OPEN, 0x0102);
  auto cp = TakeCp();
  ASSERT_EQ(cp.size(), 1u);
  const Bytes& create = cp[0];
  ASSERT_EQ(create.size(), 20u);
  EXPECT_EQ(Id(create), LINK_MSG_CREATE);
  EXPECT_EQ(Bytes(create.begin() + 8, create.begin() + 12), (Bytes{0x01, 0x02, 0, 0}));
  const uint32_t receiver = sys_GetBe32(create.data() + 12);
  EXPECT_NE(receiver, 0u);
  EXPECT_EQ(link_ReceiverOf(receiver), linksvc_RelayData);
  EXPECT_EQ(link_ReceiverHandle(linksvc_RelayData), receiver) << "one handle per function";
  EXPECT_EQ(Bytes(create.begin() + 16, create.end()), (Bytes{0, 0, 0, 0}));  // client 0

  Event(LINK_EV_CREATED, kLinkA, 0);
  EXPECT_EQ(Reports(), (Pairs{{0x0102, LINK_RP_CREATED}}));
  const uint8_t data[3] = {0xA1, 0xA2, 0xA3};
  SendRequest(0x0102, data, 3);
  OnPers([] {
    linkc_Request(LINKC_REQ_CLAIM);
    linkc_Control(')', 1);
    linkc_Control('+', 0);
  });
  RecordRequest(LINK_REQ_CLOSE, 0x0102);
  cp = TakeCp();
  ASSERT_EQ(cp.size(), 5u);
  Bytes want_data(96, 0);
  want_data[8] = 0x00, want_data[9] = 0x01, want_data[10] = 0x00, want_data[11] = 0x03;
  want_data[13] = 3;
  want_data[14] = 0xA1, want_data[15] = 0xA2, want_data[16] = 0xA3;
  auto body = [](const Bytes& m) { return Bytes(m.begin() + 8, m.end()); };
  EXPECT_EQ(Id(cp[0]), LINK_MSG_DATA);
  EXPECT_EQ(body(cp[0]), Bytes(want_data.begin() + 8, want_data.end()));
  EXPECT_EQ(Id(cp[1]), LINK_MSG_CLAIM);
  EXPECT_EQ(body(cp[1]), (Bytes{0x00, 0x01, 0x00, 0x03}));
  EXPECT_EQ(Id(cp[2]), LINK_MSG_CONTROL);
  EXPECT_EQ(body(cp[2]), (Bytes{0, 0, 0, 0x29, 1, 0, 0, 0, 0x00, 0x01, 0x00, 0x03}));
  EXPECT_EQ(body(cp[3]), (Bytes{0, 0, 0, 0x2B, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x03}));
  EXPECT_EQ(Id(cp[4]), LINK_MSG_CLOSE);
  EXPECT_EQ(body(cp[4]), (Bytes{0x00, 0x01, 0x00, 0x03}));
  EXPECT_EQ(Sent(LINK_MSG_REPORT), (std::vector<Bytes>{{0x01, 0x02, LINK_RP_SENT, 0}}));

  // The relay: the CP task's receive call-back gives 0x0C49 (length at 8,
  // the bytes after it), and the console command gets a copy it frees.
  const uint8_t frame[4] = {1, 2, 3, 4};
  OnCp([&frame] { linksvc_RelayData(4, frame); });
  ASSERT_EQ(LinkRelayedFrames().size(), 1u);
  EXPECT_EQ(LinkRelayedFrames().at(0), (Bytes{1, 2, 3, 4}));
  ASSERT_EQ(Sent(LINK_MSG_RELAY).size(), 1u);
  EXPECT_EQ(Sent(LINK_MSG_RELAY)[0], (Bytes{0, 0, 0, 4, 1, 2, 3, 4}));
}

// 0x2834's bytes travel in the message (the sender's block may go before
// the PERS task reads it); 0x0C49 whose length field claims more than the
// message holds is dropped, not read past its end; a create whose receiver
// handle names no receiver is refused to the client, never called.
TEST_F(LinkClientTest, SendBytesTravelInTheMessageAndBadLengthsAndHandlesAreRefused) {
  const uint8_t address[4] = {4, 2, 0, 0};
  alignas(8) uint8_t b[LINK_REQ_SEND_BYTES];
  uint8_t block[90];
  for (uint8_t i = 0; i < sizeof block; i++) block[i] = static_cast<uint8_t>(0x40 + i);
  linkmsg_PutSendRequest(b, address, {block, 90, 0x0102});
  std::memset(block, 0, sizeof block);  // the sender's block is gone
  EXPECT_EQ(reinterpret_cast<TaskMessage*>(b)->size, 96);
  EXPECT_EQ(sys_GetBe16(b + 12), 90);
  EXPECT_EQ(sys_GetBe16(b + 14), 0x0102);
  EXPECT_EQ(b[16], 0x40);
  EXPECT_EQ(b[95], 0x40 + 79) << "at most 80 bytes travel";
  LinkSendRequestFields f{};
  ASSERT_TRUE(linkmsg_GetSendRequest(reinterpret_cast<TaskMessage*>(b), &f));
  EXPECT_EQ(f.bytes, b + 16);

  alignas(8) uint8_t r[16];
  const uint8_t two[2] = {7, 8};
  linkmsg_PutRelay(r, {two, 2});
  LinkRelayFields rf{};
  ASSERT_TRUE(linkmsg_GetRelay(reinterpret_cast<TaskMessage*>(r), &rf));
  EXPECT_EQ(rf.length, 2u);
  sys_PutBe32(r + 8, 3);
  EXPECT_FALSE(linkmsg_GetRelay(reinterpret_cast<TaskMessage*>(r), &rf)) << "3 bytes claimed, 2 held";

  EXPECT_EQ(link_ReceiverOf(0), nullptr);
  EXPECT_EQ(link_ReceiverOf(LINK_RECEIVERS + 1), nullptr);
  EXPECT_EQ(link_ReceiverOf(0xFFFFFFFF), nullptr);
}

TEST_F(LinkClientTest, TheEleventhOpenIsRefused) {
  for (uint16_t r = 0; r < 11; ++r) RecordRequest(LINK_REQ_OPEN, r);
  EXPECT_EQ(TakeCp().size(), 10u);
  EXPECT_EQ(Reports(), (Pairs{{10, LINK_RP_NO_ENTRY}}));
  // A failed create frees its entry for the next open.
  Event(LINK_EV_INVALID, 0, 3);
  EXPECT_EQ(Reports(), (Pairs{{3, LINK_RP_INVALID}}));
  RecordRequest(LINK_REQ_OPEN, 11);
  const auto cp = TakeCp();
  ASSERT_EQ(cp.size(), 1u);
  EXPECT_EQ(Bytes(cp[0].begin() + 16, cp[0].end()), (Bytes{0, 0, 0, 3})) << "the client handle after the receiver";
  EXPECT_TRUE(Reports().empty());
}

TEST_F(LinkClientTest, SendsAreBoundedAndRefusedWithoutTheCurrentRecordOrALink) {
  Bytes hundred(100);
  for (size_t i = 0; i < hundred.size(); ++i) hundred[i] = static_cast<uint8_t>(i);
  SendRequest(7, hundred.data(), 100);  // no current record
  Created(7, kLinkA, 0);
  SendRequest(7, hundred.data(), 100);
  SendRequest(8, hundred.data(), 10);   // another record
  // A request that does not carry its bytes (its head says 16: the address,
  // length and record only) is logged and dropped, never read past its end.
  alignas(8) uint8_t shortSend[LINK_REQ_SEND_BYTES];
  const uint8_t address[4] = {4, 2, N(), P()};
  linkmsg_PutSendRequest(shortSend, address, {hundred.data(), 10, 7});
  reinterpret_cast<TaskMessage*>(shortSend)->size = 16;
  OnPers([&shortSend] { linksvc_Send(reinterpret_cast<TaskMessage*>(shortSend)); });
  EXPECT_EQ(tk::LogCount(LINKSVC_LOG_SHORT), 1u);
  const auto cp = TakeCp();
  ASSERT_EQ(cp.size(), 2u);  // the create and one data message
  EXPECT_EQ(sys_GetBe16(cp[1].data() + 12), 80);
  EXPECT_EQ(Bytes(cp[1].begin() + 14, cp[1].begin() + 94), Bytes(hundred.begin(), hundred.begin() + 80));
  EXPECT_EQ(Bytes(cp[1].begin() + 94, cp[1].end()), Bytes(2, 0));
  EXPECT_EQ(Reports(), (Pairs{{7, LINK_RP_SEND_REFUSED},
                              {7, LINK_RP_CREATED},
                              {7, LINK_RP_SENT},
                              {8, LINK_RP_SEND_REFUSED}}));
  // A link created with no link (an unknown type) refuses sends.
  Event(LINK_EV_CLOSED, kLinkA, 0);
  Created(9, 0, 0);
  SendRequest(9, hundred.data(), 4);
  EXPECT_EQ(Reports(), (Pairs{{7, LINK_RP_CLOSED}, {9, LINK_RP_CREATED}, {9, LINK_RP_SEND_REFUSED}}));
}

TEST_F(LinkClientTest, CloseOfAnotherRecordIsRefusedAndCloseFreesTheEntry) {
  Created(7, kLinkA, 0);
  (void)TakeCp();
  (void)Reports();
  RecordRequest(LINK_REQ_CLOSE, 8);
  EXPECT_TRUE(TakeCp().empty());
  EXPECT_EQ(Reports(), (Pairs{{8, LINK_RP_NOT_CURRENT}}));
  RecordRequest(LINK_REQ_CLOSE, 7);
  EXPECT_EQ(TakeCp().size(), 1u);
  Event(LINK_EV_CLOSED, kLinkA, 0);
  EXPECT_EQ(Reports(), (Pairs{{7, LINK_RP_CLOSED}}));
  OnPers([] {
    EXPECT_EQ(linksvc_CurrentRecord(), LINKSVC_NO_RECORD);
    EXPECT_EQ(linkc_CurrentClient(), LINKC_NONE);
    EXPECT_EQ(linkc_HandleByRecord(7), LINKC_NONE);
  });
  // The stale link is unknown now: logged, nothing reported.
  Event(LINK_EV_CLOSED, kLinkA, 0);
  Event(LINK_EV_LENGTH, kLinkA, 0);
  EXPECT_EQ(tk::LogCount(LINKC_LOG_UNKNOWN_LINK), 2u);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(LinkClientTest, SessionWalkFromChannelRequestToClose) {
  Created(7, kLinkA, 0);
  (void)TakeCp();
  EXPECT_EQ(Reports(), (Pairs{{7, LINK_RP_CREATED}}));
  // The link asks for the channel: the session opens and is granted, and
  // only then is the channel claimed.
  Event(LINK_EV_WANTS_CHANNEL, kLinkA, 0);
  tk::RunFor(50);
  EXPECT_NE(Session(), LINKSVC_NO_SESSION);
  EXPECT_EQ(CurrentLink(), kLinkA);
  EXPECT_EQ(Reports(), (Pairs{{7, LINK_RP_GRANTED}}));
  auto cp = TakeCp();
  ASSERT_EQ(cp.size(), 1u);
  EXPECT_EQ(Id(cp[0]), LINK_MSG_CLAIM);
  // A second request while the link is current is ignored.
  Created(8, kLinkB, 1);
  (void)Reports();
  Event(LINK_EV_WANTS_CHANNEL, kLinkB, 0);
  EXPECT_EQ(CurrentLink(), kLinkA);
  EXPECT_TRUE(TakeCp().size() == 1u);  // only the second create
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(tk::LogCount(LINKC_LOG_BUSY), 1u);
  // Released: the session closes (report 12), the channel is free.
  Event(LINK_EV_RELEASED, kLinkB, 0);  // not the current link: nothing
  EXPECT_TRUE(Reports().empty());
  Event(LINK_EV_RELEASED, kLinkA, 0);
  tk::RunFor(50);
  EXPECT_EQ(Session(), LINKSVC_NO_SESSION);
  EXPECT_EQ(CurrentLink(), LINKC_NO_LINK);
  EXPECT_EQ(Reports(), (Pairs{{8, LINK_RP_SESSION_CLOSED}}));
  EXPECT_FALSE(tk::Logged(LINKSVC_LOG_CLOSE_FAILED));
}

TEST_F(LinkClientTest, EndedAndRefusedSessionsReport13AndFreeTheChannel) {
  Created(7, kLinkA, 0);
  (void)Reports();
  Event(LINK_EV_WANTS_CHANNEL, kLinkA, 0);
  tk::RunFor(50);
  EXPECT_EQ(Reports(), (Pairs{{7, LINK_RP_GRANTED}}));
  EXPECT_EQ(TakeCp().size(), 2u);  // the create and the claim
  // The session machine ends the session (its operation slot 1).
  OnPers([] { linksvc_SessionLost(linksvc_SessionHandle(), 0, LINKSVC_SESSION_NODE, LINKSVC_SESSION_PORT); });
  EXPECT_EQ(Reports(), (Pairs{{7, LINK_RP_SESSION_ENDED}}));
  EXPECT_EQ(CurrentLink(), LINKC_NO_LINK);
  EXPECT_EQ(Session(), LINKSVC_NO_SESSION);
  // A higher session that waits for nothing takes the radio.
  uint32_t high = CALL_NO_SESSION;
  OnPers([&high] { (void)call_OpenSession(20, 4, 2, 0, &high, nullptr, CALL_NO_CHANNEL, 0, 0); });
  tk::RunFor(100);
  // While it holds the radio, the link's next request is refused.
  Event(LINK_EV_WANTS_CHANNEL, kLinkA, 0);
  EXPECT_EQ(Reports(), (Pairs{{7, LINK_RP_SESSION_ENDED}}));
  EXPECT_EQ(CurrentLink(), LINKC_NO_LINK);
  EXPECT_EQ(Session(), LINKSVC_NO_SESSION);
  EXPECT_TRUE(TakeCp().empty());
  EXPECT_FALSE(tk::Logged(LINKSVC_LOG_SESSION_HELD));
}

TEST_F(LinkClientTest, EventCodesAndBadEvents) {
  Created(7, kLinkA, 0);
  (void)Reports();
  Event(LINK_EV_LENGTH, kLinkA, 0);
  Event(LINK_EV_END, kLinkA, 0);
  EXPECT_EQ(Reports(), (Pairs{{7, LINK_RP_LENGTH}, {7, LINK_RP_END}}));
  // Handles no entry holds, an unknown code (the current client is
  // cleared, so claims and controls are refused), a short message.
  Event(LINK_EV_CREATED, kLinkB, 4);
  Event(LINK_EV_INVALID, 0, 12);
  EXPECT_EQ(tk::LogCount(LINKC_LOG_BAD_HANDLE), 2u);
  Event(4, kLinkA, 0);
  EXPECT_TRUE(tk::Logged(LINKC_LOG_BAD_CODE));
  (void)TakeCp();
  OnPers([] {
    linkc_Request(LINKC_REQ_CLAIM);
    linkc_Control(')', 1);
    linkc_Control('*', 1);  // not a link command: nothing
    linkc_Request(3);
  });
  EXPECT_TRUE(TakeCp().empty());
  EXPECT_EQ(tk::LogCount(LINKC_LOG_NO_CLIENT), 2u);
  EXPECT_TRUE(tk::Logged(LINKC_LOG_BAD_REQUEST));
  alignas(8) uint8_t shorter[12] = {};
  *reinterpret_cast<TaskMessage*>(shorter) = {12, LINK_MSG_EVENT, MSG_KIND_PLAIN};
  OnPers([&shorter] { linkc_OnEvent(reinterpret_cast<TaskMessage*>(shorter)); });
  EXPECT_TRUE(tk::Logged(LINKC_LOG_SHORT));
  EXPECT_TRUE(Reports().empty());
}

}  // namespace link_client_test
