// Packet data receive on a booted radio: packets built by the peer are fed
// block by block as the receive path does; the link's answers, the responses
// handed to the link and the deliveries at the endpoints are checked.
#include <string>

#include "tests/doubles/p25/link_log_tap.h"
#include "tests/p25/pd_fixture.h"
#include "tests/serial_cmd/scp_taps.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"

using namespace tk;
using pdt::Counting;
using pdt::g_delivered;
using pdt::kOwn;

namespace {

PdPeerPacket Unconfirmed(std::vector<uint8_t> payload, uint8_t sap = 0, uint32_t llid = kOwn, uint8_t mfid = 0) {
  PdPeerPacket p;
  p.kind = PdPeerPacket::kUnconfirmed;
  p.sap = sap;
  p.mfid = mfid;
  p.llid = llid;
  p.payload = std::move(payload);
  return p;
}
PdPeerPacket Confirmed(std::vector<uint8_t> payload, uint8_t ns = 0, uint8_t fsnf = 8, bool syn = false,
                       uint8_t sap = 0) {
  PdPeerPacket p = Unconfirmed(std::move(payload), sap);
  p.kind = PdPeerPacket::kConfirmed;
  p.ns = ns;
  p.fsnf = fsnf;
  p.syn = syn;
  return p;
}

TEST_F(PdLinkTest, AddressingAndHeaderChecks) {
  struct Case {
    const char* name;
    uint32_t llid;
    uint8_t mfid;
    uint8_t sap;
    bool bad_crc;
    bool delivered;
  };
  // (LLID + 4096) mod 65536 = the talkgroup 5: 0xFFF005.
  const Case cases[] = {
      {"own unit", kOwn, 0, 0, false, true},
      {"all units", 0xFFFFFF, 0, 0, false, true},
      {"MFID 0xD8", kOwn, 0xD8, 49, false, true},
      {"key management MFID with SAP 32", 0xFFFFFF, 0x90, 32, false, true},
      {"key management MFID with SAP 6", 0xFFFFFF, 0x90, 6, false, false},
      {"other unit", 0x004321, 0, 0, false, false},
      {"group, SAP 50 and MFID 0xD8 delivered", 0xFFF005, 0xD8, 50, false, true},
      {"group, another SAP freed", 0xFFF005, 0xD8, 49, false, false},
      {"group of another talkgroup", 0xFFF006, 0xD8, 50, false, false},
      {"bad header CRC", kOwn, 0, 0, true, false},
      {"scan preamble SAP 15", kOwn, 0, 15, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    PdPeerFrame f = PdPeerBuild(Unconfirmed(Counting(12), c.sap, c.llid, c.mfid));
    if (c.bad_crc) f.header[11] ^= 1;
    const std::vector<PdRxAnswer> a = Feed(f);
    const bool kept = c.delivered || std::string(c.name).find("group,") == 0;
    // Two blocks follow the header: more, the last, then the end.
    EXPECT_EQ(a[0].status, kept ? 0u : 2u);
    if (kept) {
      EXPECT_EQ(a[1].status, 1u);
      EXPECT_EQ(a[2].status, 2u);
    }
    ASSERT_EQ(g_delivered.size(), c.delivered ? 1u : 0u);
    if (c.delivered) {
      EXPECT_EQ(g_delivered[0].bytes, Counting(12));
      EXPECT_EQ(g_delivered[0].llid, c.llid);
    }
    EXPECT_EQ(Rx().slots_used, 0u);
  }
}

}  // namespace

namespace {

// The link's answers to a header and its blocks: more, the last, the end;
// confirmed packets are flagged so the link decodes them at that rate.
TEST_F(PdLinkTest, BlockIntakeAnswers) {
  struct Case {
    PdPeerPacket packet;
    std::vector<uint32_t> status;
    uint32_t confirmed;
  };
  const Case cases[] = {
      {Confirmed({}), {2}, 1},
      {Confirmed(Counting(12)), {1, 2}, 1},
      {Confirmed(Counting(40)), {0, 0, 1, 2}, 1},
      {Unconfirmed(Counting(1)), {1, 2}, 0},
  };
  for (const Case& c : cases) {
    Reset();
    const std::vector<PdRxAnswer> a = Feed(PdPeerBuild(c.packet));
    ASSERT_EQ(a.size(), c.status.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].status, c.status[i]) << i;
      EXPECT_EQ(a[i].confirmed, c.confirmed) << i;
    }
  }
  // A new header abandons an unfinished packet; the slot is freed.
  Reset();
  const PdPeerFrame f = PdPeerBuild(Confirmed(Counting(40)));
  Cp([&] {
    const auto h = PdPeerUnits(f.header.data(), 12);
    const auto b = PdPeerUnits(f.blocks[0].data(), 18);
    (void)pd_RxBlock(h.data(), 1);
    (void)pd_RxBlock(b.data(), 0);
    EXPECT_EQ(pd_RxView().slots_used, 1u);
    (void)pd_RxBlock(h.data(), 1);
    EXPECT_EQ(pd_RxView().slots_used, 1u);
  });
}

// A sixth header while five packets wait for their completion messages finds
// no slot and is discarded.
TEST_F(PdLinkTest, SixthHeaderWithFiveSlotsHeld) {
  const PdPeerFrame f = PdPeerBuild(Unconfirmed({}, 0));
  Cp([&] {
    const auto h = PdPeerUnits(f.header.data(), 12);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pd_RxBlock(h.data(), 1).status, 2u);
    EXPECT_EQ(pd_RxView().slots_used, 5u);
    const PdRxAnswer sixth = pd_RxBlock(h.data(), 1);
    EXPECT_EQ(sixth.status, 2u);
    EXPECT_EQ(pd_RxView().slots_used, 5u);
  });
  EXPECT_EQ(Rx().slots_used, 0u);  // the five completions ran
}

// Confirmed packets: the response handed to the link and what is delivered.
TEST_F(PdLinkTest, ConfirmedResponses) {
  struct Case {
    const char* name;
    PdPeerPacket packet;
    std::vector<size_t> bad_blocks;
    bool bad_crc32;
    uint8_t response;
    std::vector<uint8_t> flags;
    size_t delivered;
  };
  const Case cases[] = {
      {"whole message", Confirmed(Counting(30), 3), {}, false, 0x08 | 3, {}, 1},
      {"bad blocks 2 and 9", Confirmed(Counting(150), 5), {2, 9}, false, 0x80 | 5, {0xFB, 0xFD}, 0},
      {"bad packet CRC", Confirmed(Counting(20), 4), {}, true, 0x48 | 4, {}, 0},
      {"FSN 3 when 0 is expected", Confirmed(Counting(20), 2, 3), {}, false, 0x58 | 3, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    PdPeerFrame f = PdPeerBuild(c.packet);
    if (c.bad_crc32) {
      f.blocks.back()[17] ^= 0x40;
      uint8_t s[17] = {static_cast<uint8_t>(f.blocks.back()[0] >> 1)};
      std::memcpy(s + 1, f.blocks.back().data() + 2, 16);
      const uint16_t crc = PdPeerCrc9(s, 17);
      f.blocks.back()[0] = static_cast<uint8_t>((f.blocks.back()[0] & 0xFE) | (crc >> 8));
      f.blocks.back()[1] = static_cast<uint8_t>(crc);
    }
    Feed(f, c.bad_blocks);
    const std::vector<PdPeerFrame> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const PdPeerDecoded r = PdPeerDecode(sent[0]);
    EXPECT_TRUE(r.header_crc_ok && r.packet_crc_ok);
    EXPECT_EQ(r.octet0, 0x03);
    EXPECT_EQ(r.octet1, c.response);
    EXPECT_EQ(r.packet.llid, kOwn);
    if (!c.flags.empty()) {
      ASSERT_GE(r.data.size(), c.flags.size());
      EXPECT_EQ(std::vector<uint8_t>(r.data.begin(), r.data.begin() + 2), c.flags);
    }
    EXPECT_EQ(Tx().blocked, 1u);  // the sender waits while the response goes out
    Finish(0);
    EXPECT_EQ(g_delivered.size(), c.delivered);
    // After a NACK or SACK the packet waits for the peer's retry, the sender
    // still blocked.
    const bool ack = (c.response & 0xF8) == 0x08;
    EXPECT_EQ(Rx().r, ack ? 0u : 2u);
    EXPECT_EQ(Tx().blocked, ack ? 0u : 1u);
  }
}

// A SACK, then the retry with FMF clear carrying the two blocks completes it.
TEST_F(PdLinkTest, SelectiveRetryMerges) {
  const PdPeerPacket p = Confirmed(Counting(150), 5);
  const PdPeerFrame f = PdPeerBuild(p);
  Feed(f, {2, 9});
  ASSERT_EQ(Sent().size(), 1u);
  Finish(0);
  EXPECT_EQ(Rx().r, 2u);
  EXPECT_EQ(Tx().blocked, 1u);
  PdPeerFrame retry = f;
  retry.blocks = {f.blocks[2], f.blocks[9]};
  retry.header[6] = 2;  // FMF clear, two blocks
  const uint16_t crc = PdPeerCrc16(retry.header.data(), 10);
  retry.header[10] = static_cast<uint8_t>(crc >> 8);
  retry.header[11] = static_cast<uint8_t>(crc);
  Feed(retry);
  const std::vector<PdPeerFrame> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(PdPeerDecode(sent[0]).octet1, 0x08 | 5);
  Finish(0);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].bytes, Counting(150));
  EXPECT_EQ(Tx().blocked, 0u);
}

// The same packet again (same N(S) and CRC, no Syn) is acknowledged and not
// delivered a second time; Syn starts the sequence afresh.
TEST_F(PdLinkTest, DuplicateAcknowledgedDeliveredOnce) {
  const PdPeerFrame f = PdPeerBuild(Confirmed(Counting(20), 2));
  for (int i = 0; i < 2; ++i) {
    Feed(f);
    const std::vector<PdPeerFrame> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(PdPeerDecode(sent[0]).octet1, 0x08 | 2);
    Finish(0);
  }
  EXPECT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(Rx().last_ns, 2u);
  Feed(PdPeerBuild(Confirmed(Counting(20), 2, 8, true)));
  Finish(0);
  EXPECT_EQ(g_delivered.size(), 2u);
}

// With the refuse switch every response is NACK undeliverable and nothing is
// delivered.
TEST_F(PdLinkTest, RefuseSwitch) {
  Cp([] { pd_RxRefuseSet(1); });
  Feed(PdPeerBuild(Confirmed(Counting(20), 6)));
  const std::vector<PdPeerFrame> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(PdPeerDecode(sent[0]).octet1, 0x60 | 6);
  Finish(0);
  EXPECT_TRUE(g_delivered.empty());
  EXPECT_EQ(Rx().slots_used, 0u);
  EXPECT_EQ(Tx().blocked, 0u);
}

// Fragments 0, 1, 2 and the last are put together in order; a middle
// fragment without its start is dropped.
TEST_F(PdLinkTest, FragmentsReassembled) {
  const uint8_t fsnf[4] = {0, 1, 2, 11};
  for (uint8_t i = 0; i < 4; ++i) {
    Feed(PdPeerBuild(Confirmed(Counting(100, static_cast<uint8_t>(i * 100)), i, fsnf[i], i == 0, 6)));
    ASSERT_EQ(Sent().size(), 1u);
    Finish(0);
    EXPECT_EQ(g_delivered.size(), i == 3 ? 1u : 0u);
  }
  ASSERT_EQ(g_delivered.size(), 1u);
  std::vector<uint8_t> want;
  for (uint8_t i = 0; i < 4; ++i) {
    const std::vector<uint8_t> part = Counting(100, static_cast<uint8_t>(i * 100));
    want.insert(want.end(), part.begin(), part.end());
  }
  EXPECT_EQ(g_delivered[0].bytes, want);
  EXPECT_EQ(Rx().in_progress, 0u);
  // Unconfirmed packets reassemble as whole messages only.
  Feed(PdPeerBuild(Unconfirmed(Counting(5))));
  EXPECT_EQ(g_delivered.size(), 2u);
}

// Endless middle fragments from the air stop at the datagram limit: the
// partial datagram is dropped and a new message is accepted afterwards.
TEST_F(PdLinkTest, ReassemblyCappedAtItsLimit) {
  Feed(PdPeerBuild(Confirmed(Counting(500), 0, 0, true, 6)));
  Finish(0);
  uint8_t fsn = 1;
  for (uint8_t ns = 1; Rx().in_progress != 0 && ns < 40; ++ns) {
    Feed(PdPeerBuild(Confirmed(Counting(500), static_cast<uint8_t>(ns & 7), fsn, false, 6)));
    Finish(0);
    fsn = static_cast<uint8_t>(fsn == 7 ? 1 : fsn + 1);
    ASSERT_LE(Rx().partial_octets, PD_REASM_MAX_OCTETS);
  }
  EXPECT_EQ(Rx().in_progress, 0u);
  EXPECT_EQ(Rx().partial_octets, 0u);
  EXPECT_EQ(Rx().a, 0u);
  EXPECT_TRUE(g_delivered.empty());
  Feed(PdPeerBuild(Unconfirmed(Counting(5))));
  EXPECT_EQ(g_delivered.size(), 1u);
}

// A packet whose blocks cannot hold its auxiliary headers is dropped without
// reading past them.
TEST_F(PdLinkTest, ShortPacketWithAuxiliaryHeadersDropped) {
  for (uint8_t sap : {31, 1}) {
    Reset();
    PdPeerPacket p = Unconfirmed({});
    PdPeerFrame f = PdPeerBuild(Unconfirmed(Counting(3)));
    f.header[1] = static_cast<uint8_t>(0xC0 | sap);
    const uint16_t crc = PdPeerCrc16(f.header.data(), 10);
    f.header[10] = static_cast<uint8_t>(crc >> 8);
    f.header[11] = static_cast<uint8_t>(crc);
    Feed(f);
    EXPECT_TRUE(g_delivered.empty());
    EXPECT_EQ(Rx().slots_used, 0u);
  }
}

// With link logging on, a packet for another unit is accepted for the log
// only: never delivered or answered; in the LLC mode it is dumped.
TEST_F(PdLinkTest, LoggedPacketsOfOtherUnitsAreNotDelivered) {
  Cp([] { p25_LinkLogTestSetMode(9); });
  Feed(PdPeerBuild(Unconfirmed(Counting(12), 0, 0x004321)));
  PdPeerPacket inbound = Confirmed(Counting(12), 1);
  inbound.inbound = true;
  Feed(PdPeerBuild(inbound));
  EXPECT_TRUE(g_delivered.empty());
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Rx().slots_used, 0u);
  OnCp([] {
    EXPECT_EQ(p25_LinkLogTapCount("LLC SapId(0) fifoSize(12)"), 2u);
    EXPECT_EQ(p25_LinkLogTapCount("Type(1) Llid(00017185) hrdSap(0) blocks(2)"), 1u);
    p25_LinkLogTestSetMode(0);
  });
}

}  // namespace

namespace {

// With the CRC dump switch on and a session running, the header, block
// count, block and packet CRC lines go to the port; confirmed packets then
// get no response.
TEST_F(PdLinkTest, CrcDumpLines) {
  Cp([] {
    scp_tap::Taps()->written.clear();
    scp_TestSessionOpen();
    pd_CrcDumpSet(1);
  });
  Feed(PdPeerBuild(Confirmed(Counting(20), 1)), {1});
  std::string text;
  OnCp([&] {
    text.assign(scp_tap::Taps()->written.begin(), scp_tap::Taps()->written.end());
    scp_TestSessionClose();
    scp_tap::Taps()->written.clear();
  });
  // Only the packet CRC decides in this mode (it does not cover the CRC-9).
  EXPECT_EQ(text, "HdrCRC[1]\rblockCount 2\rblock0CRC[1]\rblock1CRC[0]\rpacketCRC[1]\r");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(g_delivered.size(), 1u);
}

// A payload above 599 octets is logged and still delivered.
TEST_F(PdLinkTest, LongPayloadLoggedAndDelivered) {
  Feed(PdPeerBuild(Confirmed(Counting(600), 1)));
  Finish(0);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].bytes, Counting(600));
  EXPECT_EQ(tk::LogCount(PD_LOG_RX_LONG_PAYLOAD), 1u);
}

// A response that cannot be built for lack of a transmit record still ends
// its packet's procedure: the sender is not left blocked.
TEST_F(PdLinkTest, LostResponseUnblocksTheSender) {
  Cp([] {
    const uint16_t unit[1] = {1};
    for (uint32_t i = 0; i < PD_TX_RECORDS; ++i) {
      PdTxRequest r{};
      r.kind = PD_KIND_UNCONFIRMED;
      r.length = 1;
      r.payload = unit;
      r.fsnf = 8;
      ASSERT_TRUE(pd_TxBuildPacket(&r));
    }
  });
  Feed(PdPeerBuild(Confirmed(Counting(20), 3)));
  EXPECT_EQ(Rx().r, 0u);
  EXPECT_EQ(Tx().blocked, 0u);
  EXPECT_EQ(g_delivered.size(), 1u);
}

// A response while no confirmed packet waits frees its slot and changes
// nothing.
TEST_F(PdLinkTest, StrayResponseFreesItsSlot) {
  PdPeerPacket r;
  r.kind = PdPeerPacket::kResponse;
  r.llid = kOwn;
  r.response = 0x08;
  for (int i = 0; i < 6; ++i) Feed(PdPeerBuild(r));
  EXPECT_EQ(Rx().slots_used, 0u);
  EXPECT_EQ(Tx().t, 0u);
}

}  // namespace

namespace {

// A delivered datagram that its endpoint releases (0x1066) goes back to the
// heap: a stream of deliveries holds no memory once released.
TEST_F(PdLinkTest, ReleasedDatagramsAreFreed) {
  auto deliver = [this](int n) {
    for (int i = 0; i < n; ++i) Feed(PdPeerBuild(Unconfirmed(Counting(30))));
    tk::RunFor(500);  // deleted timers and pooled messages are released by later passes
    uint32_t live = 0;
    Cp([&] { live = sys_HeapLiveBlocks(); });
    return live;
  };
  const uint32_t live = deliver(5);  // and whatever the first deliveries set up
  EXPECT_EQ(deliver(10), live);
  EXPECT_EQ(g_delivered.size(), 15u);
}

}  // namespace
