// Framed serial link against a peer on UART port 1 that frames and checks
// on its own: sequence numbers, acknowledgements and repeats, damaged and
// short frames, polls and liveness, resends and link loss, the queue bound,
// the message layer's hello and results, and the DSP tunnel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/identity.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/framed_link.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/serial_peers.h"
#include "tests/drivers/driver_fixture.h"

namespace {

using tk::Bytes;
using tk::LinkPeer;

constexpr uint8_t kPort = 1;
constexpr uint32_t kController = 0;  // UART channel 1

struct Delivery {
  uint32_t tag;
  Bytes data;
  bool null_data;
};
std::vector<Delivery> g_rx;
std::vector<uint8_t> g_status;  // link-up flags reported
std::vector<Bytes> g_type1;     // message type 1 (length 0) deliveries
std::function<void()> g_job;

void Record(uint32_t tag, uint16_t length, const uint8_t* data) {
  g_rx.push_back({tag, Bytes(data, data + length), data == nullptr});
}
void RecordStatus(const uint8_t* up) { g_status.push_back(*up); }

// Independent CRCs of the identity block.
uint32_t Crc32Reflected(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int b = 0; b < 8; b++) c = c & 1 ? (c >> 1) ^ 0xEDB88320 : c >> 1;
  }
  return ~c;
}
uint32_t Crc32Posix(const uint8_t* p, size_t n) {
  uint32_t c = 0;
  for (size_t i = 0; i < n; i++) {
    c ^= static_cast<uint32_t>(p[i]) << 24;
    for (int b = 0; b < 8; b++) c = c & 0x80000000 ? (c << 1) ^ 0x04C11DB7 : c << 1;
  }
  return ~c;
}
Bytes Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
Bytes Identity(uint32_t identity, uint32_t message_set, uint8_t compare) {
  Bytes b = Be32(identity);
  const Bytes m = Be32(message_set);
  b.insert(b.end(), m.begin(), m.end());
  b.insert(b.end(), {compare, 0, 0, 0});
  return b;
}
uint32_t OwnIdentityCrc() {
  const char* name = sys_InstanceName();
  return Crc32Reflected(reinterpret_cast<const uint8_t*>(name), strlen(name));
}
// Lengths of the 25 message types as the peer's side of the agreement has them.
uint32_t OwnMessageSetCrc() {
  const uint16_t lengths[25] = {0, 12, 1, 4, 0, 24, 0, 2, 20, 1, 4, 1, 4, 2, 1, 16, 16, 8, 16, 0, 12, 0, 0, 0, 16};
  Bytes b = {0, 0};
  for (uint16_t l : lengths) b.insert(b.end(), {static_cast<uint8_t>(l >> 8), static_cast<uint8_t>(l)});
  return Crc32Posix(b.data(), b.size());
}

class FramedLinkTest : public DriverTest {
 protected:
  void SetUp() override {
    g_rx.clear();
    g_status.clear();
    g_type1.clear();
    DriverTest::SetUp();
    io_PortPostAssign(kPort, IO_PORT_OWNER_FRAMED_LINK, &g_io_LinkPortOps);
    tk::RunFor(20);
    ASSERT_EQ(io_LinkStats().rx_state, IO_LINK_RX_HUNT);
  }
  void TearDown() override {
    g_job = nullptr;
    DriverTest::TearDown();
  }
  // Runs ms of radio time, the peer reading and answering every millisecond.
  void Run(uint64_t ms) {
    for (uint64_t i = 0; i < ms; i++) {
      tk::RunFor(1);
      peer_.Pump();
    }
  }
  static void OnCp(std::function<void()> job) {
    g_job = std::move(job);
    sys_PostCallNoArgs(TASK_CP, [](void*) { g_job(); });
    tk::RunFor(5);
  }
  // Channel 0 registered for the test, something heard, one period passed.
  void BringUp() {
    ASSERT_EQ(io_LinkRegisterChannel(Record, 0, 2, 2), IO_LINK_OK);
    io_LinkSetStatusCallback(RecordStatus);
    peer_.SendControl(1, IO_LINK_KIND_POLL);  // a poll answer: a sign of life
    Run(1'100);
    ASSERT_EQ(io_LinkStats().link_up, 1);
    peer_.frames().clear();
  }
  std::vector<LinkPeer::Frame> FramesOfKind(uint8_t kind) {
    std::vector<LinkPeer::Frame> out;
    for (const auto& f : peer_.frames()) {
      if (f.kind() == kind) out.push_back(f);
    }
    return out;
  }
  LinkPeer peer_{kController};
};

TEST_F(FramedLinkTest, SendRefusalsBeforeLinkUp) {
  const uint8_t b[1] = {1};
  EXPECT_EQ(io_LinkSend(2, 0, 1, b), IO_LINK_BAD_CHANNEL);
  EXPECT_EQ(io_LinkSend(0, 0, 1, b), IO_LINK_CHANNEL_UNUSED);
  ASSERT_EQ(io_LinkRegisterChannel(Record, 0, 2, 2), IO_LINK_OK);
  EXPECT_EQ(io_LinkRegisterChannel(Record, 0, 2, 2), IO_LINK_CHANNEL_TAKEN);
  EXPECT_EQ(io_LinkRegisterChannel(nullptr, 1, 1, 1), IO_LINK_NO_HANDLER);
  EXPECT_EQ(io_LinkRegisterChannel(Record, 2, 1, 1), IO_LINK_BAD_CHANNEL);
  uint8_t big[101] = {};
  EXPECT_EQ(io_LinkSend(0, 0, 101, big), IO_LINK_TOO_LONG);
  EXPECT_EQ(io_LinkSend(0, 0, 0, b), IO_LINK_DATA_WITHOUT_LENGTH);
  EXPECT_EQ(io_LinkSend(0, 0, 1, nullptr), IO_LINK_LENGTH_WITHOUT_DATA);
  EXPECT_EQ(io_LinkSend(0, 0, 1, b), IO_LINK_DOWN) << "acknowledgements need link-up";
  // A data frame before link-up is delivered but not acknowledged.
  peer_.SendData(0, 9, {1, 2});
  Run(20);
  EXPECT_TRUE(FramesOfKind(IO_LINK_KIND_ACK).empty());
  ASSERT_EQ(g_rx.size(), 1u);
}

TEST_F(FramedLinkTest, FirstDataFrameIsSequence2AndRepeatsAreAckedNotDelivered) {
  BringUp();
  const uint8_t data[3] = {0xA, 0xB, 0xC};
  ASSERT_EQ(io_LinkSend(0, 0x1234, 3, data), IO_LINK_OK);
  Run(10);
  auto sent = FramesOfKind(IO_LINK_KIND_DATA0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].seq(), 2);
  const LinkPeer::Data d = LinkPeer::Split(sent[0].payload, 2, 2);
  EXPECT_TRUE(d.check_ok);
  EXPECT_EQ(d.tag, 0x1234u);
  EXPECT_EQ(d.user, Bytes({0xA, 0xB, 0xC}));
  EXPECT_EQ(io_LinkStats().queued, 0u) << "acknowledged by the peer";

  // The last received sequence starts at 0: a first frame with 0 is a repeat.
  peer_.frames().clear();
  peer_.SendData(0, 1, {1}, 0);
  peer_.SendData(0, 2, {2}, 5);
  peer_.SendData(0, 2, {2}, 5);
  peer_.SendData(1, 3, {}, 6);  // channel 1 without a handler: acknowledged only
  Run(10);
  const auto acks = FramesOfKind(IO_LINK_KIND_ACK);
  ASSERT_EQ(acks.size(), 4u);
  EXPECT_EQ(acks[0].control, 0x03);
  EXPECT_EQ(acks[1].control, 0x53);
  EXPECT_EQ(acks[2].control, 0x53);
  EXPECT_EQ(acks[3].control, 0x63);
  ASSERT_EQ(g_rx.size(), 1u);
  EXPECT_EQ(g_rx[0].tag, 2u);
  EXPECT_EQ(g_rx[0].data, Bytes({2}));
}

TEST_F(FramedLinkTest, DamagedFramesGetNakAndTheHuntRestarts) {
  ASSERT_EQ(io_LinkRegisterChannel(Record, 0, 2, 2), IO_LINK_OK);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // A poll hidden in the damaged frame's payload is found by the new hunt.
  Bytes bad_header = {0xDE, 0xED, 0x00, 10, static_cast<uint8_t>(LinkPeer::HeaderCheck(0x00, 10) ^ 1)};
  const Bytes poll = LinkPeer::Encode(0x05, {});
  bad_header.insert(bad_header.end(), poll.begin(), poll.end());
  bad_header.insert(bad_header.end(), 5, 0x55);
  const Case cases[] = {
      {"wrong header check", bad_header},
      {"payload check", LinkPeer::Encode(0x10, LinkPeer::DataPayload(7, {1, 2}, 2, 2, true))},
      // Shorter than its tag and check fields: no user length, never wrapped.
      {"payload under tag and check", LinkPeer::Encode(0x20, {1, 2, 3})},
      {"declared over 106 bytes", Bytes({0xDE, 0xED, 0x30, 107, LinkPeer::HeaderCheck(0x30, 107)})},
  };
  for (const Case& c : cases) {
    peer_.frames().clear();
    peer_.SendRaw(c.bytes);
    Run(10);
    ASSERT_FALSE(peer_.frames().empty()) << c.what;
    EXPECT_EQ(peer_.frames()[0].control, 0x04) << c.what;
    EXPECT_TRUE(peer_.frames()[0].payload.empty()) << c.what;
  }
  ASSERT_EQ(peer_.frames().size(), 1u);
  peer_.frames().clear();
  peer_.SendRaw(bad_header);
  Run(10);
  ASSERT_EQ(peer_.frames().size(), 2u);
  EXPECT_EQ(peer_.frames()[1].control, 0x15) << "the poll inside the payload is answered";
  EXPECT_TRUE(g_rx.empty());
  EXPECT_EQ(peer_.garbage(), 0u);
}

TEST_F(FramedLinkTest, PollsKeepTheLinkUpAndSilenceTakesItDown) {
  BringUp();
  // Only poll answers arrive: a poll goes out every period, the link stays up.
  Run(5'000);
  EXPECT_GE(FramesOfKind(IO_LINK_KIND_POLL).size(), 4u);
  for (const auto& f : FramesOfKind(IO_LINK_KIND_POLL)) EXPECT_EQ(f.control, 0x05);
  EXPECT_EQ(io_LinkStats().link_up, 1);
  // Silence with a message queued: within three seconds the status call-back
  // reports the link down and the queue is emptied.
  peer_.answer_polls = false;
  peer_.ack_data = false;
  const uint8_t b[2] = {1, 2};
  ASSERT_EQ(io_LinkSend(0, 1, 2, b), IO_LINK_OK);
  g_status.clear();
  Run(3'000);
  ASSERT_FALSE(g_status.empty());
  EXPECT_EQ(g_status.back(), 0);
  EXPECT_EQ(io_LinkStats().link_up, 0);
  EXPECT_EQ(io_LinkStats().queued, 0u);
  EXPECT_EQ(io_LinkSend(0, 1, 2, b), IO_LINK_DOWN);
}

TEST_F(FramedLinkTest, FifteenResendsThirtyMsApartThenLinkLost) {
  BringUp();
  peer_.ack_data = false;
  const uint8_t b[1] = {7};
  ASSERT_EQ(io_LinkSend(0, 1, 1, b), IO_LINK_OK);
  ASSERT_EQ(io_LinkSend(0, 2, 1, b), IO_LINK_OK);
  Run(25);
  EXPECT_EQ(FramesOfKind(IO_LINK_KIND_DATA0).size(), 1u) << "no resend before 30 ms";
  Run(15);
  EXPECT_EQ(FramesOfKind(IO_LINK_KIND_DATA0).size(), 2u);
  g_status.clear();
  Run(16 * 40);
  const auto data = FramesOfKind(IO_LINK_KIND_DATA0);
  ASSERT_EQ(data.size(), 16u) << "the frame and 15 resends";
  for (const auto& f : data) EXPECT_EQ(f.seq(), 2);
  ASSERT_FALSE(g_status.empty());
  EXPECT_EQ(g_status[0], 0);
  EXPECT_EQ(io_LinkStats().queued, 0u) << "the second entry dropped with the link";
}

// A peer that comes to the line after the link was lost numbers its frames
// afresh: its first data frame is delivered even when it carries the number
// of the last frame heard before the loss, and the radio's next frame
// carries 2 again, as after opening.
TEST_F(FramedLinkTest, APeerAfterALossIsHeardAfresh) {
  BringUp();
  peer_.SendData(0, 1, {1}, 3);
  const uint8_t b[1] = {9};
  ASSERT_EQ(io_LinkSend(0, 7, 1, b), IO_LINK_OK);
  ASSERT_EQ(io_LinkSend(0, 7, 1, b), IO_LINK_OK);
  Run(20);
  ASSERT_EQ(g_rx.size(), 1u);
  ASSERT_EQ(io_LinkStats().queued, 0u);
  // The peer goes away.
  peer_.answer_polls = false;
  Run(3'000);
  ASSERT_EQ(io_LinkStats().link_up, 0);
  // Another peer, whose first frame has the number the last one heard had.
  LinkPeer fresh(kController);
  fresh.SendControl(1, IO_LINK_KIND_POLL);
  for (int i = 0; i < 1'100; i++) {
    tk::RunFor(1);
    fresh.Pump();
  }
  ASSERT_EQ(io_LinkStats().link_up, 1);
  fresh.SendData(0, 2, {2}, 3);
  ASSERT_EQ(io_LinkSend(0, 8, 1, b), IO_LINK_OK);
  for (int i = 0; i < 20; i++) {
    tk::RunFor(1);
    fresh.Pump();
  }
  ASSERT_EQ(g_rx.size(), 2u) << "the new peer's first frame delivered";
  EXPECT_EQ(g_rx[1].tag, 2u);
  std::vector<uint8_t> seqs;
  for (const auto& f : fresh.frames())
    if (f.kind() == IO_LINK_KIND_DATA0) seqs.push_back(f.seq());
  EXPECT_EQ(seqs, std::vector<uint8_t>({2}));
}

TEST_F(FramedLinkTest, NegativeAcknowledgementResendsAtOnce) {
  BringUp();
  peer_.ack_data = false;
  const uint8_t b[1] = {7};
  ASSERT_EQ(io_LinkSend(0, 1, 1, b), IO_LINK_OK);
  Run(5);
  peer_.SendControl(0, IO_LINK_KIND_NAK);
  Run(5);
  const auto data = FramesOfKind(IO_LINK_KIND_DATA0);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[1].seq(), data[0].seq());
}

// A frame whose blocking write the port's close cuts short is dropped and
// logged; the link stops with the close instead of using the freed queue.
TEST_F(FramedLinkTest, ShortBlockingWriteAtCloseDropsTheFrame) {
  BringUp();
  peer_.ack_data = false;
  board_SerialSetInstant(false);
  io_PortPostSetRate(kPort, IO_PORT_OWNER_FRAMED_LINK, 0, nullptr);  // 1200 baud: resends pile up
  tk::RunFor(5);
  uint8_t big[IO_LINK_DATA_MAX] = {};
  ASSERT_EQ(io_LinkSend(0, 1, IO_LINK_DATA_MAX, big), IO_LINK_OK);
  tk::RunFor(600);  // 12 frames of 109 bytes at 40 ms: the writer waits for room
  EXPECT_EQ(io_DevGetTxSpace(io_PortGetDevice(kPort)), 0) << "the writer is waiting";
  EXPECT_EQ(tk::LogCount(IO_LINK_LOG_SHORT_WRITE), 0u);
  io_PortPostEvent(kPort);
  tk::RunFor(50);
  EXPECT_EQ(tk::LogCount(IO_LINK_LOG_SHORT_WRITE), 1u);
  EXPECT_EQ(io_LinkStats().rx_state, IO_LINK_RX_STOPPED);
  static bool ran;
  ran = false;
  sys_PostCallNoArgs(TASK_CP, [](void*) { ran = true; });
  tk::RunFor(20);
  EXPECT_TRUE(ran) << "the CP task goes on";
  EXPECT_EQ(io_LinkStats().queued, 0u);
}

TEST_F(FramedLinkTest, QueueBoundDropsLogsAndCounts) {
  BringUp();
  peer_.ack_data = false;
  const uint8_t b[1] = {7};
  for (int i = 0; i < 40; i++) ASSERT_EQ(io_LinkSend(0, static_cast<uint32_t>(i), 1, b), IO_LINK_OK);
  Run(5);
  EXPECT_EQ(io_LinkStats().queued, IO_LINK_QUEUE_MAX);
  EXPECT_EQ(io_LinkStats().queue_drops, 8u);
  EXPECT_EQ(tk::LogCount(IO_LINK_LOG_QUEUE_FULL), 8u);
  // The queue drains in order once the peer acknowledges.
  peer_.ack_data = true;
  Run(200);
  EXPECT_EQ(io_LinkStats().queued, 0u);
  const auto data = FramesOfKind(IO_LINK_KIND_DATA0);
  EXPECT_EQ(LinkPeer::Split(data.back().payload, 2, 2).tag, 31u);
}

TEST_F(FramedLinkTest, CloseStopsTheLinkAndReopenStartsFresh) {
  BringUp();
  io_PortPostEvent(kPort);
  tk::RunFor(20);
  EXPECT_EQ(io_LinkStats().rx_state, IO_LINK_RX_STOPPED);
  const uint8_t b[1] = {7};
  EXPECT_EQ(io_LinkSend(0, 1, 1, b), IO_LINK_NOT_RUNNING);
  io_PortPostAssign(kPort, IO_PORT_OWNER_FRAMED_LINK, &g_io_LinkPortOps);
  tk::RunFor(20);
  EXPECT_EQ(io_LinkStats().rx_state, IO_LINK_RX_HUNT);
  EXPECT_EQ(io_LinkStats().tx_seq, 1);
  peer_.SendControl(0, IO_LINK_KIND_POLL);
  Run(10);
  ASSERT_FALSE(peer_.frames().empty());
  EXPECT_EQ(peer_.frames().back().control, 0x15);
}

// ---- Message layer -------------------------------------------------------------------

TEST_F(FramedLinkTest, MessageLayerResultsAndHelloAnswers) {
  EXPECT_EQ(io_LinkSendMessage(26, nullptr), IO_LINK_MSG_BAD_TYPE);
  EXPECT_EQ(io_LinkSendMessage(1, nullptr), IO_LINK_MSG_NOT_STARTED_RESULT);
  peer_.SendControl(1, IO_LINK_KIND_POLL);
  Run(1'100);
  ASSERT_EQ(io_LinkStats().link_up, 1);
  OnCp([] { EXPECT_EQ(io_LinkSetHandler(RecordStatus), IO_LINK_OK); });
  EXPECT_EQ(io_LinkSetHandler(RecordStatus), IO_LINK_MSG_STARTED);
  Run(10);
  EXPECT_EQ(io_LinkSendMessage(1, nullptr), IO_LINK_MSG_HELLO_PENDING);
  EXPECT_EQ(io_LinkStats().identity_crc, OwnIdentityCrc());
  EXPECT_EQ(io_LinkStats().message_set_crc, OwnMessageSetCrc());
  auto hellos = [&] {
    size_t n = 0;
    for (const auto& f : FramesOfKind(IO_LINK_KIND_DATA0)) n += LinkPeer::Split(f.payload, 2, 2).tag == 1;
    return n;
  };
  EXPECT_EQ(hellos(), 1u);

  // An answer without its words is logged and ignored; the hello repeats.
  peer_.SendData(0, 2, {1, 2, 3, 4});
  Run(1'050);
  EXPECT_EQ(tk::LogCount(IO_LINK_LOG_SHORT_ANSWER), 1u);
  EXPECT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_HELLO_SENT);
  EXPECT_GE(hellos(), 2u);

  // Another message set (no identity compare): state 4, sends give 205; the
  // peer's hello then brings the answer and a new hello.
  peer_.SendData(0, 2, Identity(0, OwnMessageSetCrc() ^ 1, 0));
  Run(10);
  EXPECT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_OTHER_SET);
  EXPECT_EQ(io_LinkSendMessage(1, nullptr), IO_LINK_MSG_OTHER_SET_RESULT);
  peer_.frames().clear();
  peer_.SendData(0, 1, {});
  Run(20);
  EXPECT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_HELLO_SENT);
  const auto sent = FramesOfKind(IO_LINK_KIND_DATA0);
  ASSERT_GE(sent.size(), 2u);
  const LinkPeer::Data answer = LinkPeer::Split(sent[0].payload, 2, 2);
  EXPECT_EQ(answer.tag, 2u);
  EXPECT_EQ(answer.user, Identity(OwnIdentityCrc(), OwnMessageSetCrc(), 1));

  // Same identity with compare on: up, answered; a message of a type goes out
  // with the type's length.
  peer_.frames().clear();
  peer_.SendData(0, 2, Identity(OwnIdentityCrc(), 0, 1));
  Run(20);
  EXPECT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_UP);
  const uint8_t payload[24] = {9};
  EXPECT_EQ(io_LinkSendMessage(6, payload), IO_LINK_OK);
  Run(20);
  const LinkPeer::Data m = LinkPeer::Split(FramesOfKind(IO_LINK_KIND_DATA0).back().payload, 2, 2);
  EXPECT_EQ(m.tag, 10u);
  EXPECT_EQ(m.user.size(), 24u);

  // The peer's reset: state 3, sends give 202.
  peer_.SendData(0, 3, {});
  Run(10);
  EXPECT_EQ(io_LinkSendMessage(6, payload), IO_LINK_MSG_PEER_RESET);
}

TEST_F(FramedLinkTest, OnlyInstalledTypeHandlersAreCalled) {
  peer_.SendControl(1, IO_LINK_KIND_POLL);
  Run(1'100);
  OnCp([] { ASSERT_EQ(io_LinkSetHandler(RecordStatus), IO_LINK_OK); });
  peer_.SendData(0, 2, Identity(OwnIdentityCrc(), 0, 1));
  Run(20);
  ASSERT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_UP);
  io_LinkSetTypeHandler(3, [](const uint8_t* p, uint16_t n) { g_type1.push_back(Bytes(p, p + n)); });
  peer_.SendData(0, 4, {});         // type 0: no entry
  peer_.SendData(0, 4 + 2, Bytes(12, 1));  // type 2: no handler
  peer_.SendData(0, 4 + 3, {7, 8});  // type 3 with the wrong length
  peer_.SendData(0, 4 + 3, {7});
  peer_.SendData(0, 4 + 26, {});    // beyond the table
  Run(20);
  ASSERT_EQ(g_type1.size(), 1u);
  EXPECT_EQ(g_type1[0], Bytes({7}));
  io_LinkSetTypeHandler(3, nullptr);
}

// ---- DSP tunnel ----------------------------------------------------------------------

TEST_F(FramedLinkTest, TunnelCarriesBlocksBetweenPeerAndDsp) {
  BringUp();
  board_DspClearLogs();
  OnCp([] { io_LinkTunnelOn(); });
  auto tunnel_commands = [] {
    std::vector<DspLoggedCommand> out;
    for (const auto& c : board_DspCommands()) {
      if (c.opcode == 157) out.push_back(c);
    }
    return out;
  };
  ASSERT_EQ(tunnel_commands().size(), 1u);
  EXPECT_EQ(tunnel_commands()[0].items[0].data, Bytes({0, 1}));
  EXPECT_EQ(tunnel_commands()[0].items[1].data, Bytes({0, 0}));
  // Five data bytes become two words; the odd byte is dropped.
  peer_.SendData(1, 0x42, {1, 2, 3, 4, 5});
  Run(10);
  auto c = tunnel_commands();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].items[0].data, Bytes({0, 0x42}));
  EXPECT_EQ(c[1].items[1].data, Bytes({0, 2}));
  EXPECT_EQ(c[1].items[2].data, Bytes({1, 2, 3, 4}));
  // DSP message 78 with count 0 goes out with length 1.
  const uint8_t block[4] = {0, 0x33, 0, 0};
  board_DspInjectUnsolicited(78, block, sizeof block);
  Run(10);
  const LinkPeer::Data d = LinkPeer::Split(FramesOfKind(IO_LINK_KIND_DATA1).back().payload, 1, 1);
  EXPECT_TRUE(d.check_ok);
  EXPECT_EQ(d.tag, 0x33u);
  EXPECT_EQ(d.user.size(), 1u);
  // Status 2 stops the once-a-second command.
  const uint8_t status[2] = {0, 2};
  board_DspInjectUnsolicited(79, status, sizeof status);
  Run(2'100);
  EXPECT_EQ(tunnel_commands().size(), 2u);
  OnCp([] { io_LinkTunnelOff(); });
  c = tunnel_commands();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[2].items[0].data, Bytes({0, 0}));
  board_DspInjectUnsolicited(78, block, sizeof block);
  Run(10);
  EXPECT_EQ(tk::LogCount(IO_LINK_LOG_TUNNEL_OFF), 1u);
}

}  // namespace
