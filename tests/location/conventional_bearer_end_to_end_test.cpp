// The IP bearer over conventional P25 packet data on a radio started as in
// the field: the P25 channel (zone-channel entry 1, network record 1, a
// conventional network) selected at power-up, the bearer enabled on its
// network record with NAT, the serial data port on logical port 1 with the
// test kit's PPP peer on its line. The start request 0x1CBE 10 arms the
// bearer manager, whose channel period brings the bearer up; the computer's
// ping to 10.9.9.9 behind the channel goes out through the link manager and
// the packet data link to the DSP model, where the packet data peer reads it
// and answers as the unit 0x000123.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "calls/selection_persistence.h"
#include "core/bitfield.h"
#include "location/datalink/conventional_bearer.h"
#include "cp/network/data_service.h"
#include "packet_data/bearer/bearer_manager.h"
#include "packet_data/data_port/data_port.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_routing.h"
#include "platform/board/dsp_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/pd_peer.h"
#include "platform/testkit/ppp_peer.h"
#include "storage/nv_store.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/location/codeplug_rows.h"
#include "tests/calls/power_up_selection.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/trk_channel_context.h"

namespace conventional_bearer_end_to_end_test {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kPathNetwork = 1;          // the P25 channel's network record
constexpr uint32_t kOwnUnit = 0x000777;   // 0x1C801 of that record
constexpr uint32_t kFarUnit = 0x000123;   // the unit behind the channel
constexpr uint32_t kBearer = 0x0A000005;  // 10.0.0.5, the bearer's address
constexpr uint32_t kFar = 0x0A090909;     // 10.9.9.9
constexpr uint32_t kPathController = 0;   // UART channel 1 (logical port 1)
constexpr uint32_t kPathRadio = 0xC0A80701;   // the data port's own address
constexpr uint32_t kComputer = 0xC0A80702;


// An IPv4 packet with its header checksum (and an ICMP checksum for
// protocol 1).
Bytes Ip(uint8_t protocol, uint32_t from, uint32_t to, Bytes payload) {
  if (protocol == 1 && payload.size() >= 4) {
    payload[2] = payload[3] = 0;
    const uint16_t sum = ppp_peer::InternetChecksum(payload.data(), payload.size());
    payload[2] = static_cast<uint8_t>(sum >> 8);
    payload[3] = static_cast<uint8_t>(sum);
  }
  const uint16_t total = static_cast<uint16_t>(20 + payload.size());
  Bytes p = {0x45, 0, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 7, 0, 0, 64, protocol, 0, 0};
  for (uint32_t a : {from, to})
    for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(a >> s));
  const uint16_t sum = ppp_peer::InternetChecksum(p.data(), 20);
  p[10] = static_cast<uint8_t>(sum >> 8);
  p[11] = static_cast<uint8_t>(sum);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

class ConventionalBearerEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    // The bearer on network record 1 with NAT group 1; the data port on
    // logical port 1 with its own address.
    FirstStartWithFactoryCodeplug({{{0x1EC00, 0}, 1},
                                   {{PD_FIELD_ENABLE, 0}, 1},
                                   {{LOC_BEARER_FIELD_ENABLED, kPathNetwork}, 1},
                                   {{LOC_BEARER_FIELD_NAT, kPathNetwork}, 1},
                                   {{LOC_BEARER_FIELD_UNIT_ID, kPathNetwork}, kOwnUnit}},
                                  {{{PD_FIELD_LOCAL, 0}, {192, 168, 7, 1}},
                                   {{LOC_BEARER_FIELD_ADDRESS, kPathNetwork}, {10, 0, 0, 5}}});
    ASSERT_FALSE(HasFatalFailure());
    // The P25 channel is the power-up selection (stored as the selection's
    // message reaches the PERS task).
    PowerUpSelectionTap(1);
    // A P25 receive start on the quiet frequency reports no signal: the
    // busy check before each keying.
    board_DspP25RxQuietReport(true);
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
    pers_MessageTap(nullptr);
    board_SerialSetInstant(true);
    ASSERT_EQ(trk_GetCurrentChannelIndex(), 1);
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    board_DspP25RxQuietReport(false);
    tk::MachineTest::TearDown();
  }
  // The user interface's start request 0x1CBE with sub-code 10.
  static void StartRequest() {
    alignas(8) uint8_t m[16] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1CBE, 0};
    m[15] = 10;
    sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
  }
  // The packets the radio put on the air since the last call, decoded; the
  // peer answers each confirmed one with the response class given (ACK, or
  // NACK "undeliverable").
  static constexpr uint8_t kAck = 0x08, kUndeliverable = 0x60;
  static constexpr uint32_t kTurnaroundMs = 200;
  std::vector<tk::PdPeerDecoded> Air(uint8_t response = kAck) {
    std::vector<tk::PdPeerDecoded> out;
    const std::vector<tk::PdPeerFrame> all = tk::PdPeerTransmitted();
    std::vector<DspP25RxFrame> answers;
    for (size_t i = seen_; i < all.size(); ++i) {
      out.push_back(tk::PdPeerDecode(all[i]));
      if (all[i].confirmed) answers.push_back(tk::PdPeerRxFrame(tk::PdPeerAnswer(out.back(), response)));
    }
    seen_ = all.size();
    if (!answers.empty()) {
      // The answer comes once the radio is back on receive.
      tk::RunFor(kTurnaroundMs);
      board_DspP25RxScript(answers);
    }
    return out;
  }
  // Runs until a packet on sap leaves; it (sap 0xFF: none left within ms).
  tk::PdPeerDecoded NextOnAir(uint8_t sap, uint8_t response = kAck, uint32_t ms = 3'000) {
    for (uint32_t t = 0; t < ms; t += 20) {
      tk::RunFor(20);
      for (const tk::PdPeerDecoded& d : Air(response)) {
        if (d.packet.sap == sap) return d;
      }
    }
    tk::PdPeerDecoded none;
    none.packet.sap = 0xFF;
    return none;
  }
  // A packet of the far unit to the radio on sap.
  static void FromFar(uint8_t sap, const Bytes& payload) {
    tk::PdPeerPacket p;
    p.kind = tk::PdPeerPacket::kUnconfirmed;
    p.sap = sap;
    p.llid = kOwnUnit;
    p.extended = true;
    p.source_llid = kFarUnit;
    p.payload = payload;
    board_DspP25RxScript({tk::PdPeerRxFrame(tk::PdPeerBuild(p))});
  }

  size_t seen_ = 0;
};

TEST_F(ConventionalBearerEndToEndTest, TheComputerPingsAUnitBehindTheChannel) {
  // The start request arms the manager; the channel's network (type 0)
  // starts a kind 1 period and the bearer comes up 100 ms later.
  StartRequest();
  ASSERT_EQ(tk::RunUntil([] { return pd_BearerPeriod().state == PD_BEARER_UP; }, 2'000), KERN_RUN_CONDITION)
      << pd_BearerPeriod().state;
  EXPECT_EQ(pd_BearerPeriod().kind, PD_BEARER_KIND_CONVENTIONAL);
  EXPECT_EQ(loc_ConvBearerView().address, kBearer);

  tk::PppPeer peer(kPathController, {ppp_peer::Probe::kModem});
  peer.Start();
  ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& e) { return e.ipcp_open() || !e.error().empty(); }, 10'000))
      << peer.engine().error();
  ASSERT_EQ(peer.engine().remote(), kPathRadio);
  (void)Air();

  // The ping waits for address resolution: a request on SAP 5 to every
  // unit, hardware type 33, length 3, protocol 4, the own link id, target 0.
  peer.engine().Ping(kFar, 1, {1, 2, 3});
  const tk::PdPeerDecoded arp = NextOnAir(5);
  ASSERT_EQ(arp.packet.sap, 5u);
  EXPECT_EQ(arp.packet.llid, 0xFFFFFFu);
  const Bytes& a = arp.packet.payload;
  ASSERT_GE(a.size(), 22u);
  EXPECT_EQ(Bytes(a.begin(), a.begin() + 8), (Bytes{0x00, 33, 0x00, 0x04, 3, 4, 0x00, 0x01}));
  EXPECT_EQ(Bytes(a.begin() + 8, a.begin() + 15), (Bytes{0x00, 0x07, 0x77, 10, 0, 0, 5}));
  EXPECT_EQ(Bytes(a.begin() + 15, a.begin() + 22), (Bytes{0, 0, 0, 10, 9, 9, 9}));

  // The far unit answers: the queued echo leaves on SAP 4 (confirmed) to its
  // link id with the bearer's address as source (NAT).
  FromFar(5, {0x00, 33, 0x00, 0x04, 3, 4, 0x00, 0x02, 0x00, 0x01, 0x23, 10, 9, 9, 9, 0x00, 0x07, 0x77, 10, 0, 0, 5});
  const tk::PdPeerDecoded echo = NextOnAir(4);
  ASSERT_EQ(echo.packet.sap, 4u);
  EXPECT_EQ(echo.packet.llid, kFarUnit);
  EXPECT_EQ(echo.packet.kind, tk::PdPeerPacket::kConfirmed);
  const Bytes& e = echo.packet.payload;
  ASSERT_GE(e.size(), 28u + 3);
  EXPECT_EQ(sys_GetBe32(e.data() + 12), kBearer);
  EXPECT_EQ(sys_GetBe32(e.data() + 16), kFar);
  EXPECT_EQ(e[20], 8) << "an echo request";

  // Its reply reaches the computer through NAT.
  Bytes reply(e.begin() + 20, e.end());
  reply[0] = 0;
  FromFar(4, Ip(1, kFar, kBearer, reply));
  ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& en) { return !en.echo_replies().empty(); }, 3'000));
  EXPECT_EQ(peer.engine().echo_replies()[0].from, kFar);
  EXPECT_EQ(peer.engine().echo_replies()[0].seq, 1);

  // A send the far unit never acknowledges fails: the computer hears host
  // unreachable.
  (void)Air();
  peer.engine().Ping(kFar, 2, {4});
  // (The link was released when idle: it is asked for again first.)
  const tk::PdPeerDecoded lost = NextOnAir(4, kUndeliverable, 10'000);
  ASSERT_EQ(lost.packet.sap, 4u);
  ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& en) { return !en.icmp_errors().empty(); }, 30'000));
  EXPECT_EQ(peer.engine().icmp_errors()[0].type, 3);
  EXPECT_EQ(peer.engine().icmp_errors()[0].code, 1) << "host unreachable";
  EXPECT_EQ(peer.engine().error(), "");
}

// The record's switches, read again when the radio comes back to the
// channel: without address resolution every datagram goes to link id 0 (the
// header names only the radio); with the bearer off the connect answers 2
// and no interface exists.
TEST_F(ConventionalBearerEndToEndTest, TheRecordsSwitchesOnTheWayBackToTheChannel) {
  StartRequest();
  ASSERT_EQ(tk::RunUntil([] { return pd_BearerPeriod().state == PD_BEARER_UP; }, 2'000), KERN_RUN_CONDITION);
  tk::PppPeer peer(kPathController, {ppp_peer::Probe::kModem});
  peer.Start();
  ASSERT_TRUE(peer.RunUntil([](const ppp_peer::Engine& e) { return e.ipcp_open() || !e.error().empty(); }, 10'000))
      << peer.engine().error();
  struct Case {
    uint32_t enabled, noArp;
  };
  uint16_t seq = 1;
  for (const Case c : {Case{1, 1}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " no resolution " << c.noArp);
    // The radio leaves the channel's network and comes back to it.
    pd_BearerOnChannelLeft(0);
    ASSERT_EQ(tk::RunUntil([] { return pd_BearerPeriod().state == PD_BEARER_ARMED; }, 5'000), KERN_RUN_CONDITION)
        << pd_BearerPeriod().state;
    locrows::Write({{{LOC_BEARER_FIELD_ENABLED, kPathNetwork}, {c.enabled, 1}},
                    {{LOC_BEARER_FIELD_NO_ARP, kPathNetwork}, {c.noArp, 1}}});
    uint16_t network = kPathNetwork;
    pd_BearerOnChannel(&network);
    tk::RunFor(500);
    (void)Air();
    if (c.enabled == 0) {
      EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_WAITING);
      EXPECT_EQ(loc_ConvBearerView().interfaceAdded, 0u);
      EXPECT_EQ(pd_ServiceEntryGet(4, 0), nullptr);
      continue;
    }
    ASSERT_EQ(pd_BearerPeriod().state, PD_BEARER_UP);
    peer.engine().Ping(kFar, seq++, {5});
    const tk::PdPeerDecoded sent = NextOnAir(4);
    ASSERT_EQ(sent.packet.sap, 4u) << "no address resolution first";
    EXPECT_FALSE(sent.packet.extended);
    EXPECT_EQ(sent.packet.llid, kOwnUnit);
    ASSERT_GE(sent.packet.payload.size(), 20u);
    EXPECT_EQ(sys_GetBe32(sent.packet.payload.data() + 16), kFar);
  }
}

}  // namespace conventional_bearer_end_to_end_test
