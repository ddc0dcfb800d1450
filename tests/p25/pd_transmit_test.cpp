// Packet data transmit on a booted radio: datagrams handed to the link as the
// endpoint registry does, the packets the link hands to the transmit queue
// decoded by the peer, the peer's responses fed back through the receive
// side, and the confirmations at the endpoint.
#include "tests/p25/pd_fixture.h"

using namespace tk;
using pdt::Counting;
using pdt::g_confirmed;
using pdt::kOwn;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Header(const PdPeerFrame& f) { return Bytes(f.header.begin(), f.header.end()); }

class PdTxTest : public PdLinkTest {
 protected:
  // Sends the packet on the link and answers it with a response class.
  void Answer(const PdPeerFrame& sent, uint8_t response_class, const std::vector<size_t>& missing = {}) {
    Finish(0);
    Feed(PdPeerAnswer(PdPeerDecode(sent), response_class, missing));
  }
};

TEST_F(PdTxTest, GoldenPackets) {
  Send(Counting(12), 0, 0);
  std::vector<PdPeerFrame> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Header(sent[0]), (Bytes{0x15, 0xC0, 0x00, 0x00, 0x12, 0x34, 0x82, 0x08, 0x00, 0x02, 0xE4, 0xED}));
  ASSERT_EQ(sent[0].blocks.size(), 2u);
  EXPECT_EQ(Bytes(sent[0].blocks[0].begin(), sent[0].blocks[0].begin() + 12), Counting(12));
  EXPECT_EQ(Bytes(sent[0].blocks[1].begin(), sent[0].blocks[1].begin() + 12),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0x4F, 0xEA, 0x2C}));
  Finish(0);
  ASSERT_EQ(g_confirmed.size(), 1u);
  EXPECT_EQ(g_confirmed[0].status, 0u);
  EXPECT_EQ(g_confirmed[0].bytes, Counting(12));  // read position rewound

  Send(Counting(12), 32, 3, 0, 0, 0, 0x90);
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Header(sent[0]), (Bytes{0x56, 0xE0, 0x90, 0x00, 0x12, 0x34, 0x81, 0x00, 0x88, 0x00, 0xC0, 0xFF}));
  ASSERT_EQ(sent[0].blocks.size(), 1u);
  Bytes block0 = {0x00, 0x31};
  const Bytes payload = Counting(12);
  block0.insert(block0.end(), payload.begin(), payload.end());
  block0.insert(block0.end(), {0x3C, 0x18, 0x3E, 0x49});
  EXPECT_EQ(Bytes(sent[0].blocks[0].begin(), sent[0].blocks[0].end()), block0);
  Answer(sent[0], 0x08);
  ASSERT_EQ(g_confirmed.size(), 2u);
  EXPECT_EQ(g_confirmed[1].status, 0u);
  // The next confirmed packet, to SAP 0, carries N(S) 1 without Syn.
  Send(Counting(3), 0, 3);
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header[8], 0x18);
}

// What the builder writes for each request form, read back by the peer.
TEST_F(PdTxTest, RequestFormsDecodeAtThePeer) {
  struct Case {
    const char* name;
    uint32_t sap, mode, dest;
    uint8_t octet0;
    uint8_t octet1;
    uint32_t llid;
  };
  const Case cases[] = {
      {"unconfirmed", 4, 0, 0, 0x15, 0xC4, kOwn},
      {"unconfirmed, extended", 4, 0, 0x777, 0x35, 0xDF, 0x777},
      {"broadcast", 4, 4, 0, 0x35, 0xC4, 0xFFFFFF},
      {"link class 7", 4, 5, 0, 0x15, 0xC4, kOwn},
      {"confirmed, extended", 4, 3, 0x777, 0x76, 0xDF, 0x777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Send(Counting(40), c.sap, c.mode, c.dest);
    const std::vector<PdPeerFrame> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const PdPeerDecoded d = PdPeerDecode(sent[0]);
    EXPECT_TRUE(d.header_crc_ok && d.blocks_crc_ok && d.packet_crc_ok);
    EXPECT_EQ(d.octet0, c.octet0);
    EXPECT_EQ(d.octet1, c.octet1);
    EXPECT_EQ(d.packet.llid, c.llid);
    EXPECT_EQ(d.packet.sap, c.sap);
    EXPECT_EQ(d.packet.payload, Counting(40));
    EXPECT_EQ(d.packet.extended, c.dest != 0);
    if (c.dest != 0) {
      EXPECT_EQ(d.packet.source_llid, kOwn);
    }
  }
  // Alternate multi-block: the first six payload octets ride in the header.
  for (uint32_t mode : {1u, 2u}) {
    Reset();
    Send(Counting(20), 4, mode);
    const std::vector<PdPeerFrame> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Header(sent[0]).front(), mode == 1 ? 0x37 : 0x17);
    EXPECT_EQ(sent[0].header[3], 1);
    EXPECT_EQ(sent[0].header[7], 4);
    EXPECT_EQ(sent[0].header[9], 6);
    EXPECT_EQ(sent[0].header[6], 0x80 | 2);
    EXPECT_EQ(sent[0].blocks[0][0], 7);
  }
}

// 1300 octets go out confirmed as 512, 512 and 276 with FSNF 0, 1 and 10,
// each answered before the next; then the datagram is confirmed 0.
TEST_F(PdTxTest, FragmentsOfALongDatagram) {
  const Bytes data = Counting(1300);
  Send(data, 0, 3);
  const uint8_t fsnf[3] = {0, 1, 10};
  Bytes got;
  for (int i = 0; i < 3; ++i) {
    const std::vector<PdPeerFrame> sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << i;
    const PdPeerDecoded d = PdPeerDecode(sent[0]);
    EXPECT_EQ(d.packet.fsnf, fsnf[i]);
    got.insert(got.end(), d.packet.payload.begin(), d.packet.payload.end());
    EXPECT_TRUE(g_confirmed.empty());
    Answer(sent[0], 0x08);
  }
  EXPECT_EQ(got, data);
  ASSERT_EQ(g_confirmed.size(), 1u);
  EXPECT_EQ(g_confirmed[0].status, 0u);
  // A zero-length datagram is confirmed at once.
  Send({}, 0, 3);
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(g_confirmed.size(), 2u);
  EXPECT_EQ(g_confirmed[1].status, 0u);
}

// The confirmed packet's response classes: what is sent next and how the
// datagram ends.
TEST_F(PdTxTest, ResponseClasses) {
  struct Case {
    uint8_t response;
    int retransmitted_blocks;  // -1: none
    int confirm;               // -1: still waiting
  };
  const Case cases[] = {
      {0x08, -1, 0}, {0x40, -1, 1}, {0x48, 4, -1}, {0x58, -1, 1},  {0x60, -1, 1},
      {0x68, 4, -1}, {0x70, -1, 1}, {0x80, 2, -1}, {0x30, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "response 0x" << std::hex << int(c.response));
    Reset();
    Send(Counting(50), 0, 3);
    std::vector<PdPeerFrame> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].blocks.size(), 4u);
    Answer(sent[0], c.response, {1, 3});
    sent = Sent();
    if (c.retransmitted_blocks < 0) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      ASSERT_EQ(sent[0].blocks.size(), static_cast<size_t>(c.retransmitted_blocks));
      const bool selective = c.response == 0x80;
      EXPECT_EQ(sent[0].header[6], selective ? 2 : 0x84);  // FMF clear after a SACK
      if (selective) {
        EXPECT_EQ(sent[0].blocks[0][0] >> 1, 1);
        EXPECT_EQ(sent[0].blocks[1][0] >> 1, 3);
      }
      EXPECT_TRUE(PdPeerDecode(sent[0]).header_crc_ok);
      EXPECT_EQ(Tx().t, 4u);
      Finish(0);  // sent: the response timer runs again
    }
    if (c.confirm < 0) {
      EXPECT_TRUE(g_confirmed.empty());
      EXPECT_EQ(Tx().t, 1u);
    } else {
      ASSERT_EQ(g_confirmed.size(), 1u);
      EXPECT_EQ(g_confirmed[0].status, static_cast<uint32_t>(c.confirm));
      EXPECT_EQ(Tx().t, 0u);
    }
    EXPECT_EQ(Rx().slots_used, 0u);
  }
}

// The response timer runs 90..100 % of the response time; each expiry sends
// the packet again until the retry limit, then the datagram fails.
TEST_F(PdTxTest, TimeoutsAndRetries) {
  Send(Counting(20), 0, 3);
  ASSERT_EQ(Sent().size(), 1u);
  Finish(0);
  EXPECT_EQ(Tx().tries, 1u);
  EXPECT_EQ(Tx().timeout_ms, 3300u);
  tk::RunFor(2960);
  EXPECT_TRUE(Sent().empty());
  tk::RunFor(360);
  for (uint32_t retry = 1; retry <= 4; ++retry) {
    ASSERT_EQ(Sent().size(), 1u) << retry;
    Finish(0);
    EXPECT_EQ(Tx().tries, retry + 1);
    tk::RunFor(3320);
  }
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(g_confirmed.size(), 1u);
  EXPECT_EQ(g_confirmed[0].status, 1u);
  EXPECT_EQ(Tx().t, 0u);
}

// With a link client the exhausted packet waits (K = 3) for a resume.
TEST_F(PdTxTest, ExhaustedRetriesWaitForTheClient) {
  Cp([] {
    pd_ArqSetRetries(0);
    pd_OnLinkClientAdd();
    pd_OnLinkQuery();
  });
  EXPECT_EQ(Tx().k, 1u);
  Send(Counting(20), 0, 3);
  EXPECT_EQ(Tx().k, 2u);
  ASSERT_EQ(Sent().size(), 1u);
  Finish(0);
  tk::RunFor(3320);
  EXPECT_EQ(Tx().k, 3u);
  EXPECT_EQ(Tx().t, 1u);
  EXPECT_TRUE(g_confirmed.empty());
  Cp([] { pd_OnLinkResume(); });
  EXPECT_EQ(Tx().k, 1u);
  EXPECT_EQ(Tx().tries, 1u);
  // A reset from the exhausted state ends the packet.
  tk::RunFor(3320);
  EXPECT_EQ(Tx().k, 3u);
  Cp([] { pd_OnLinkReset(); });
  ASSERT_EQ(g_confirmed.size(), 1u);
  EXPECT_EQ(g_confirmed[0].status, 1u);
}

// A preamble of 375 ms: each fragment is preceded by a scan preamble packet
// sent 10 more times after the first.
TEST_F(PdTxTest, ScanPreamble) {
  Send(Counting(8), 4, 0, 0, 0, 375);
  const std::vector<PdPeerFrame> sent = SendAll();
  ASSERT_EQ(sent.size(), 12u);
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(sent[i].header[0], 0x35) << i;
    EXPECT_EQ(sent[i].header[1], 0xC0 | 15) << i;
    EXPECT_TRUE(sent[i].blocks.empty());
  }
  EXPECT_EQ(PdPeerDecode(sent[11]).packet.payload, Counting(8));
  ASSERT_EQ(g_confirmed.size(), 1u);
  EXPECT_EQ(g_confirmed[0].status, 0u);
}

// Flushes and aborts confirm the current and the queued datagrams with 4.
TEST_F(PdTxTest, FlushAndAbort) {
  struct Case {
    const char* name;
    std::function<void()> action;
    bool trunked;
    size_t flushed;
  };
  const Case cases[] = {
      {"flush", [] { pd_OnLinkFlush(); }, false, 2},
      {"abort 0x1875", [] { pd_TxAbort(nullptr); }, false, 2},
      {"abort unless trunked, not trunked", [] { pd_TxAbortUnlessTrunked(nullptr); }, false, 2},
      {"abort unless trunked, trunked", [] { pd_TxAbortUnlessTrunked(nullptr); }, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Send(Counting(20), 0, 3);
    Send(Counting(21), 0, 3);
    ASSERT_EQ(Sent().size(), 1u);
    Finish(0);  // the first waits for its response (M 0)
    Cp([&] {
      if (c.trunked) cp_SharedStateModify()->NetworkType = 3;
      c.action();
    });
    Cp([] { cp_SharedStateModify()->NetworkType = 0; });
    ASSERT_EQ(g_confirmed.size(), c.flushed);
    for (const pdt::Confirmation& k : g_confirmed) EXPECT_EQ(k.status, 4u);
    if (c.flushed != 0) {
      EXPECT_EQ(Tx().records_used, 0u);
      EXPECT_EQ(Tx().t, 0u);
      EXPECT_EQ(Tx().s, 0u);
    }
  }
  // A flush while a packet is on the link cancels it first.
  Reset();
  Send(Counting(20), 0, 0);
  ASSERT_EQ(Sent().size(), 1u);
  Cp([] { pd_OnLinkFlush(); });
  EXPECT_EQ(Tx().m, 5u);  // cancelled; the rest waits for the link's answer
  EXPECT_TRUE(g_confirmed.empty());
  Finish(1);
  EXPECT_EQ(Tx().m, 0u);
  ASSERT_EQ(g_confirmed.size(), 1u);
  EXPECT_EQ(g_confirmed[0].status, 4u);
}

// A datagram still waiting in the send queue is withdrawn (a cancelled
// transfer): taken out unconfirmed and never sent, the others keep their
// order; the one on the link, one withdrawn before and null answer false.
TEST_F(PdTxTest, AQueuedDatagramIsWithdrawnAndNeverSent) {
  static ByteStream* datagrams[3];
  Cp([] {
    for (uint32_t i = 0; i < 3; ++i) {
      const Bytes bytes = Counting(20 + i);
      auto* buf = static_cast<uint8_t*>(sys_Malloc(static_cast<uint32_t>(bytes.size()) + 1));
      std::memcpy(buf, bytes.data(), bytes.size());
      datagrams[i] = sys_StreamNewReader(buf, static_cast<uint32_t>(bytes.size()), 0);
      alignas(TaskMessage) uint8_t m[PD_SEND_BYTES] = {};
      *reinterpret_cast<TaskMessage*>(m) = {PD_SEND_BYTES, PD_MSG_SEND, MSG_KIND_PLAIN};
      pd_SendPut(m, {0, 0, pd_DatagramHandleOpen(datagrams[i]), 0, 0, 0, 0});
      pd_TxSendRequest(reinterpret_cast<TaskMessage*>(m));
    }
  });
  const std::vector<PdPeerFrame> first = Sent();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(PdPeerDecode(first[0]).packet.payload, Counting(20));
  EXPECT_EQ(Tx().queued, 2u);
  bool got[4] = {};
  Cp([&got] {
    got[0] = pd_TxWithdraw(datagrams[1]);
    got[1] = pd_TxWithdraw(datagrams[1]);
    got[2] = pd_TxWithdraw(datagrams[0]);
    got[3] = pd_TxWithdraw(nullptr);
  });
  EXPECT_TRUE(got[0]);
  EXPECT_FALSE(got[1]) << "withdrawn before";
  EXPECT_FALSE(got[2]) << "on the link";
  EXPECT_FALSE(got[3]);
  EXPECT_EQ(Tx().queued, 1u);
  Cp([] { sys_StreamFree(datagrams[1]); });  // the sender's again
  Finish(0);
  const std::vector<PdPeerFrame> rest = SendAll();
  ASSERT_EQ(rest.size(), 1u) << "the third alone follows the first";
  EXPECT_EQ(PdPeerDecode(rest[0]).packet.payload, Counting(22));
  ASSERT_EQ(g_confirmed.size(), 2u) << "the withdrawn one is not confirmed";
  EXPECT_EQ(g_confirmed[0].bytes, Counting(20));
  EXPECT_EQ(g_confirmed[1].bytes, Counting(22));
}

}  // namespace

namespace {

// The link client's registration and requests, sent by the data service
// registry as CP messages, reach the link.
TEST_F(PdTxTest, LinkClientMessagesReachTheLink) {
  Cp([] {
    ASSERT_EQ(pd_LinkClientRegister(
                  7, [](uint32_t) {}, [](uint32_t) {}, [](uint32_t) {}),
              1u);
  });
  tk::RunFor(10);
  EXPECT_EQ(Tx().client, 1u);
  EXPECT_EQ(Tx().k, 0u);
  Cp([] { pd_LinkAcquire(7); });  // the query opens the link
  tk::RunFor(10);
  EXPECT_EQ(Tx().k, 1u);
  Cp([] { pd_LinkCommand(7, 0); });  // ignored
  tk::RunFor(10);
  EXPECT_EQ(Tx().k, 1u);
  Cp([] { pd_LinkFlush(7); });
  tk::RunFor(10);
  EXPECT_NE(Tx().k, 1u);
  Cp([] { pd_LinkClientUnregister(7); });
  tk::RunFor(10);
  EXPECT_EQ(Tx().client, 0u);
}

}  // namespace
