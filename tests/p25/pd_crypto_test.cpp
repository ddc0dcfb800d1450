// Encrypted packet data on the DSP model's cipher engine: a datagram sent
// with a key reference gets its MI from the DSP and is encrypted through the
// key-stream machine; the peer decrypts it with the P25 key stream of the
// test kit's cryptography (AES-256 in OFB mode from the MI).
// Encrypted packets from the peer are decrypted before delivery, and a
// missing key is reported to the PERS task.
#include "platform/board/dsp_cipher_model.h"
#include "platform/testkit/p25_crypto.h"
#include "keymgmt/kmm_keys_test.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/p25/pd_fixture.h"

using namespace tk;
using pdt::Counting;
using pdt::g_confirmed;
using pdt::g_delivered;
using pdt::kOwn;

namespace {

constexpr uint32_t kRef = 1;  // the first table record
constexpr uint8_t kAlg = 0x84;
constexpr uint16_t kKeyId = 0x42;

std::vector<uint8_t> Key() { return Counting(32, 0xA0); }

std::vector<uint8_t> Xor(std::vector<uint8_t> data, const std::array<uint8_t, 9>& mi9) {
  uint8_t mi[8];
  std::memcpy(mi, mi9.data(), 8);
  std::vector<uint8_t> out;
  EXPECT_TRUE(tk::p25::Cipher(kAlg, Key(), mi, data, &out));
  return out;
}

struct PersSeen {
  uint16_t id;
  std::vector<uint8_t> body;
};
std::vector<PersSeen> g_pers;

class PdCryptoTest : public PdLinkTest {
 protected:
  void SetUp() override {
    PdLinkTest::SetUp();
    g_pers.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) { g_pers.push_back({id, {body, body + n}}); });
    Cp([] { EXPECT_EQ(kmm_KeysTestStore(1, kAlg, 1, kKeyId, Key()), kRef); });
  }
  // Lets the DSP model answer the MI and cipher requests.
  void Settle() { tk::RunFor(300); }
};

// An endpoint sends 1300 octets confirmed and encrypted: three packets whose
// payloads the peer decrypts with the key stream; each is ACKed and
// the datagram is confirmed 0 with its plain text.
TEST_F(PdCryptoTest, EncryptedConfirmedDatagramRoundTrip) {
  const std::vector<uint8_t> plain = Counting(1300, 9);
  Send(plain, 6, 3, 0, kRef);
  Settle();
  std::vector<uint8_t> cipher;
  std::array<uint8_t, 9> mi{};
  for (int i = 0; i < 3; ++i) {
    Settle();
    const std::vector<PdPeerFrame> sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << i;
    const PdPeerDecoded d = PdPeerDecode(sent[0]);
    EXPECT_TRUE(d.header_crc_ok && d.blocks_crc_ok && d.packet_crc_ok);
    EXPECT_EQ(d.octet1, 0xC1);  // SAP 1: the encryption sync header follows
    ASSERT_TRUE(d.packet.encrypted);
    EXPECT_EQ(d.packet.sap, 6);
    EXPECT_EQ(d.packet.algorithm, kAlg);
    EXPECT_EQ(d.packet.key_id, kKeyId);
    EXPECT_EQ(d.packet.mi[8], 0);
    if (i == 0) mi = d.packet.mi;
    EXPECT_EQ(d.packet.mi, mi);
    cipher.insert(cipher.end(), d.packet.payload.begin(), d.packet.payload.end());
    Finish(0);
    Feed(PdPeerAnswer(d, 0x08));
  }
  EXPECT_NE(cipher, plain);
  EXPECT_EQ(Xor(cipher, mi), plain);
  ASSERT_EQ(g_confirmed.size(), 1u);
  EXPECT_EQ(g_confirmed[0].status, 0u);
  EXPECT_EQ(g_confirmed[0].bytes, plain);
}

// Encrypted packets from the peer (SAP 1, and 31 then 1) are decrypted
// through the key-stream machine and delivered with their key reference.
TEST_F(PdCryptoTest, EncryptedPacketsDecryptedBeforeDelivery) {
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "plain address");
    Reset();
    Cp([] { EXPECT_EQ(kmm_KeysTestStore(1, kAlg, 1, kKeyId, Key()), kRef); });
    PdPeerPacket p;
    p.kind = PdPeerPacket::kUnconfirmed;
    p.llid = kOwn;
    p.sap = 4;
    p.encrypted = true;
    p.extended = extended;
    p.source_llid = 0x5678;
    p.mi = {1, 2, 3, 4, 5, 6, 7, 8, 0};
    p.algorithm = kAlg;
    p.key_id = kKeyId;
    const std::vector<uint8_t> plain = Counting(30, 0x40);
    p.payload = Xor(plain, p.mi);
    Feed(PdPeerBuild(p));
    Settle();
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].bytes, plain);
    EXPECT_EQ(g_delivered[0].key_ref, kRef);
    EXPECT_EQ(g_delivered[0].source, extended ? 0x5678u : 0u);
    EXPECT_EQ(Rx().a, 0u);
  }
}

// No key for the packet: 0x0C56 to the PERS task, 28 bytes with the fields at
// their places, nothing delivered; in the LLC logging mode no report.
TEST_F(PdCryptoTest, MissingKeyReported) {
  PdPeerPacket p;
  p.kind = PdPeerPacket::kUnconfirmed;
  p.llid = kOwn;
  p.sap = 4;
  p.encrypted = true;
  p.extended = true;
  p.source_llid = 0x5678;
  p.algorithm = kAlg;
  p.key_id = 0x99;
  p.payload = Counting(10);
  Feed(PdPeerBuild(p));
  Settle();
  EXPECT_TRUE(g_delivered.empty());
  std::vector<PersSeen> reports;
  for (const PersSeen& s : g_pers)
    if (s.id == PD_MSG_NO_KEY) reports.push_back(s);
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_EQ(reports[0].body.size(), PD_NO_KEY_BYTES - 8);
  // Big-endian, as the SAP 29 service reads it (the words were once the
  // host's order on both sides).
  const std::vector<uint8_t>& body = reports[0].body;
  EXPECT_EQ(body, (std::vector<uint8_t>{0, 0, 0, 4, 0, 0, 0, 1, 0, 0x99, kAlg, 0, 0, 0, 0x56, 0x78, 1, 0, 0, 0}));
  std::vector<uint8_t> whole(8, 0);
  whole.insert(whole.end(), body.begin(), body.end());
  const Sap29Notice n = loc_Sap29NoticeGet(whole.data());
  EXPECT_EQ((std::vector<uint32_t>{n.sap, n.kind, n.key, n.algorithm, n.source, n.individual, n.group}),
            (std::vector<uint32_t>{4, 1, 0x99, kAlg, 0x5678, 1, 0}));
  EXPECT_EQ(Rx().a, 0u);
  g_pers.clear();
  Cp([] { p25_LinkLogTestSetMode(9); });
  Feed(PdPeerBuild(p));
  Settle();
  for (const PersSeen& s : g_pers) EXPECT_NE(s.id, PD_MSG_NO_KEY);
  Cp([] { p25_LinkLogTestSetMode(0); });
}

}  // namespace

namespace {

// A flush while the MI request is out confirms the datagram; the next keyed
// datagram waits for that answer instead of asking again (a second request
// would meet the occupied slot) and goes out encrypted with it.
TEST_F(PdCryptoTest, FlushWhileWaitingForTheMi) {
  Cp([] {
    SendOnCp(Counting(20), 4, 0, 0, kRef);
    EXPECT_EQ(pd_TxView().s, 3u);
    EXPECT_EQ(pd_TxView().mi_outstanding, 1u);
    pd_OnLinkFlush();
    SendOnCp(Counting(30), 4, 0, 0, kRef);
    EXPECT_EQ(pd_TxView().s, 3u);
  });
  Settle();
  ASSERT_GE(g_confirmed.size(), 1u);
  EXPECT_EQ(g_confirmed[0].status, 4u);
  const std::vector<PdPeerFrame> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  const PdPeerDecoded d = PdPeerDecode(sent[0]);
  ASSERT_TRUE(d.packet.encrypted);
  EXPECT_EQ(Xor(d.packet.payload, d.packet.mi), Counting(30));
  Finish(0);
  ASSERT_EQ(g_confirmed.size(), 2u);
  EXPECT_EQ(g_confirmed[1].status, 0u);
  int mi_requests = 0;
  for (const DspLoggedCommand& c : board_DspCommands()) mi_requests += c.opcode == 144 ? 1 : 0;
  EXPECT_EQ(mi_requests, 1);
}

// The DSP failing the MI request ends the datagram with status 1.
TEST_F(PdCryptoTest, MiFailureConfirmsOne) {
  board_DspCipherStatus(102, 5);
  Send(Counting(20), 4, 0, 0, kRef);
  Settle();
  board_DspCipherStatus(102, 0);
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(g_confirmed.size(), 1u);
  EXPECT_EQ(g_confirmed[0].status, 1u);
  EXPECT_EQ(Tx().s, 0u);
}

}  // namespace
