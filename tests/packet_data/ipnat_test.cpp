// IP address translation: an inside host (the PPP side) behind a translating
// "bearer" interface. Every packet the translation touches is checked by the
// test kit's own checksum computation.
#include <gtest/gtest.h>

#include <cstring>

#include "lwip/def.h"
#include "lwip/err.h"
#include "lwip/netif.h"
#include "lwip/pbuf.h"
#include "packet_data/ipnat/ipnat.h"
#include "tests/packet_data/net_fixture.h"

namespace nettest {
namespace {


constexpr uint32_t kNatOwn = 0x0A000001;    // 10.0.0.1, the bearer interface
constexpr uint32_t kNatHost = 0xC0A80702;   // 192.168.7.2, the attached host
constexpr uint32_t kNatServer = 0x08080808;
constexpr uint32_t kNatRouter = 0x0A0000FE;

uint32_t NatWord32(const IpBytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
uint16_t NatWord16(const IpBytes& b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

IpBytes NatTcp(uint32_t src, uint16_t sport, uint32_t dst, uint16_t dport, uint8_t flags = tk::kTcpAck) {
  tk::TcpSegment s;
  s.source = src;
  s.dest = dst;
  s.source_port = sport;
  s.dest_port = dport;
  s.seq = 1000;
  s.flags = flags;
  s.window = 512;
  s.data = {1, 2, 3};
  return tk::TcpPacket(s);
}

bool NatIcmpOk(const IpBytes& b) {
  return tk::Ip4HeaderOk(b) && tk::IpChecksum(b.data() + 20, b.size() - 20) == 0;
}

class IpnatTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    net_StackEnsureStarted();
    std::memset(&bearer_, 0, sizeof(bearer_));
    std::memset(&ppp_, 0, sizeof(ppp_));
    ip4_addr_set_u32(ip_2_ip4(&bearer_.ip_addr), lwip_htonl(kNatOwn));
    ip4_addr_set_u32(ip_2_ip4(&ppp_.ip_addr), lwip_htonl(0xC0A80701));
    ASSERT_EQ(ipnat_add(&bearer_, 0), ERR_OK);
  }
  void TearDown() override {
    ipnat_remove(&bearer_);
    tk::MachineTest::TearDown();
  }

  // Runs one translation on a two-buffer chain of the packet (cut after
  // `split` bytes) followed by `spare` guard bytes beyond the IP length.
  static int Run(int (*trans)(pbuf*, netif*), netif* n, IpBytes* packet, uint16_t split = 9, uint16_t spare = 0) {
    const auto len = static_cast<uint16_t>(packet->size() + spare);
    IpBytes bytes = *packet;
    bytes.resize(len, 0xA5);
    const uint16_t first = split < len ? split : len;
    pbuf* a = pbuf_alloc(PBUF_RAW, first, PBUF_RAM);
    if (len > first) pbuf_cat(a, pbuf_alloc(PBUF_RAW, static_cast<uint16_t>(len - first), PBUF_RAM));
    pbuf_take(a, bytes.data(), len);
    const int result = trans(a, n);
    pbuf_copy_partial(a, bytes.data(), len, 0);
    pbuf_free(a);
    for (size_t i = packet->size(); i < len; ++i) EXPECT_EQ(bytes[i], 0xA5) << "written past the packet at " << i;
    bytes.resize(packet->size());
    *packet = bytes;
    return result;
  }
  int Out(IpBytes* p, uint16_t split = 9, uint16_t spare = 0) { return Run(ipnat_output_trans, &bearer_, p, split, spare); }
  int In(IpBytes* p, uint16_t split = 9, uint16_t spare = 0) { return Run(ipnat_input_trans, &bearer_, p, split, spare); }

  netif bearer_;
  netif ppp_;
};

TEST(IpnatChecksum, AdjustmentMatchesAFullRecomputation) {
  struct Case {
    uint16_t old_words[3];
    uint16_t new_words[3];
  };
  const Case cases[] = {
      {{0xC0A8, 0x0702, 1025}, {0x0A00, 0x0001, 0xC000}},
      {{0x0A00, 0x0001, 0xC01F}, {0xC0A8, 0x0702, 80}},
      {{0xFFFF, 0xFFFF, 0xFFFF}, {0x0001, 0x0000, 0x0000}},
      {{0x0000, 0x0000, 0x0001}, {0xFFFE, 0xFFFF, 0x8000}},
      {{0x1234, 0x5678, 0x9ABC}, {0x1234, 0x5678, 0x9ABC}},
  };
  for (const Case& c : cases) {
    uint8_t data[10] = {0x45, 0x00, 0, 0, 0, 0, 0, 0, 0x40, 0x11};
    auto fill = [&](const uint16_t* w) {
      for (int i = 0; i < 3; ++i) {
        data[2 + 2 * i] = static_cast<uint8_t>(w[i] >> 8);
        data[3 + 2 * i] = static_cast<uint8_t>(w[i]);
      }
    };
    fill(c.old_words);
    const uint16_t before = tk::IpChecksum(data, sizeof(data));
    fill(c.new_words);
    const uint16_t after = tk::IpChecksum(data, sizeof(data));
    const uint16_t adjusted = ipnat_ChecksumAdjust(before, c.old_words, c.new_words, 3);
    // 0x0000 and 0xFFFF are the same one's-complement sum.
    EXPECT_TRUE(adjusted == after || (adjusted ^ after) == 0xFFFF)
        << std::hex << c.old_words[0] << " -> " << c.new_words[0] << ": " << adjusted << " vs " << after;
  }
}

TEST_F(IpnatTest, TcpConnectionsGetNatPortsAndRepliesReachTheHost) {
  IpBytes first = NatTcp(kNatHost, 1025, kNatServer, 80, tk::kTcpSyn);
  IpBytes second = NatTcp(kNatHost, 1026, kNatServer, 80, tk::kTcpSyn);
  ASSERT_EQ(Out(&first), 1);
  ASSERT_EQ(Out(&second, 30), 1);
  tk::TcpSegment s;
  ASSERT_TRUE(tk::ParseTcp(first, &s));
  EXPECT_EQ(s.source, kNatOwn);
  EXPECT_EQ(s.source_port, 49152);
  ASSERT_TRUE(tk::ParseTcp(second, &s));
  EXPECT_EQ(s.source_port, 49153);

  IpBytes reply = NatTcp(kNatServer, 80, kNatOwn, 49152);
  ASSERT_EQ(In(&reply), 1);
  ASSERT_TRUE(tk::ParseTcp(reply, &s));
  EXPECT_EQ(s.dest, kNatHost);
  EXPECT_EQ(s.dest_port, 1025);
  IpBytes unknown = NatTcp(kNatServer, 80, kNatOwn, 49160);
  EXPECT_EQ(In(&unknown), 0);
  EXPECT_EQ(unknown, NatTcp(kNatServer, 80, kNatOwn, 49160));
  // Without a record nothing is translated.
  IpBytes other = NatTcp(kNatHost, 1025, kNatServer, 80);
  EXPECT_EQ(Run(ipnat_output_trans, &ppp_, &other), 0);
}

TEST_F(IpnatTest, AFullDynamicTableReplacesItsLastEntry) {
  for (uint32_t i = 0; i < IPNAT_TABLE_SIZE; ++i) {
    IpBytes p = NatTcp(kNatHost, 2000, kNatServer + i, 80);
    ASSERT_EQ(Out(&p), 1);
  }
  IpBytes p = NatTcp(kNatHost, 2000, kNatServer + 100, 80);
  ASSERT_EQ(Out(&p), 1);
  tk::TcpSegment s;
  ASSERT_TRUE(tk::ParseTcp(p, &s));
  EXPECT_EQ(s.source_port, 49183);
  IpBytes old_reply = NatTcp(kNatServer + 31, 80, kNatOwn, 49183);
  EXPECT_EQ(In(&old_reply), 0);
  IpBytes new_reply = NatTcp(kNatServer + 100, 80, kNatOwn, 49183);
  EXPECT_EQ(In(&new_reply), 1);
}

TEST_F(IpnatTest, StaticMappingWorksBothWays) {
  ASSERT_EQ(ipnat_add_static_tcp_entry(&bearer_, 8080, 80, kNatHost), ERR_OK);
  IpBytes syn = NatTcp(kNatServer, 40000, kNatOwn, 8080, tk::kTcpSyn);
  ASSERT_EQ(In(&syn), 1);
  tk::TcpSegment s;
  ASSERT_TRUE(tk::ParseTcp(syn, &s));
  EXPECT_EQ(s.dest, kNatHost);
  EXPECT_EQ(s.dest_port, 80);
  IpBytes answer = NatTcp(kNatHost, 80, kNatServer, 40000, tk::kTcpSyn | tk::kTcpAck);
  ASSERT_EQ(Out(&answer), 1);
  ASSERT_TRUE(tk::ParseTcp(answer, &s));
  EXPECT_EQ(s.source, kNatOwn);
  EXPECT_EQ(s.source_port, 8080);
  EXPECT_EQ(ipnat_RecordOf(&bearer_)->tcp[0].time, IPNAT_TIME_STATIC) << "a static entry never gets time 300";
}

TEST_F(IpnatTest, StaticMappingRules) {
  EXPECT_EQ(ipnat_add_static_tcp_entry(&bearer_, 8080, 80, kNatHost), ERR_OK);
  EXPECT_EQ(ipnat_add_static_tcp_entry(&bearer_, 8080, 81, kNatHost), ERR_USE);
  EXPECT_EQ(ipnat_add_static_udp_entry(&bearer_, 8080, 80, kNatHost), ERR_OK);
  for (uint16_t port = 1; port < IPNAT_TABLE_SIZE; ++port) {
    ASSERT_EQ(ipnat_add_static_tcp_entry(&bearer_, port, port, kNatHost), ERR_OK);
  }
  EXPECT_EQ(ipnat_add_static_tcp_entry(&bearer_, 9000, 9000, kNatHost), ERR_MEM);
  // All static: an outgoing connection of another port is not translated.
  IpBytes p = NatTcp(kNatHost, 5555, kNatServer, 80);
  EXPECT_EQ(Out(&p), 0);
  EXPECT_EQ(ipnat_add_static_tcp_entry(&ppp_, 1, 1, kNatHost), ERR_VAL);
  EXPECT_EQ(ipnat_add(&bearer_, 0), ERR_USE);
  EXPECT_EQ(ipnat_add(nullptr, 0), ERR_VAL);
  ipnat_remove(&ppp_);  // none: nothing
  EXPECT_NE(ipnat_RecordOf(&bearer_), nullptr);
}

TEST_F(IpnatTest, AThirdPingReplacesTheFirst) {
  IpBytes pings[3] = {tk::IcmpEcho(kNatHost, kNatServer, 8, 7, 1, {1, 2}), tk::IcmpEcho(kNatHost, kNatServer + 1, 8, 7, 2, {1, 2}),
                      tk::IcmpEcho(kNatHost, kNatServer + 2, 8, 7, 3, {1, 2})};
  for (IpBytes& p : pings) {
    ASSERT_EQ(Out(&p), 1);
    EXPECT_EQ(NatWord32(p, 12), kNatOwn);
    EXPECT_TRUE(NatIcmpOk(p));
  }
  IpBytes lost = tk::IcmpEcho(kNatServer, kNatOwn, 0, 7, 1, {1, 2});
  EXPECT_EQ(In(&lost), 0);
  IpBytes reply = tk::IcmpEcho(kNatServer + 1, kNatOwn, 0, 7, 2, {1, 2});
  ASSERT_EQ(In(&reply), 1);
  EXPECT_EQ(NatWord32(reply, 16), kNatHost);
  EXPECT_TRUE(NatIcmpOk(reply));
  IpBytes again = tk::IcmpEcho(kNatServer + 1, kNatOwn, 0, 7, 2, {1, 2});
  EXPECT_EQ(In(&again), 0) << "the entry is freed by its reply";
}

// A router's port-unreachable about a translated datagram, quoting `quoted`
// bytes of it.
IpBytes NatUnreachable(const IpBytes& datagram, size_t quoted, uint32_t from, uint32_t to) {
  IpBytes rest = {0, 0, 0, 0};
  rest.insert(rest.end(), datagram.begin(), datagram.begin() + static_cast<long>(quoted));
  return tk::IcmpPacket(from, to, 3, 3, rest);
}

TEST_F(IpnatTest, IcmpErrorsAboutTranslatedDatagramsAreTranslated) {
  IpBytes udp = tk::UdpPacket(kNatHost, 5000, kNatServer, 53, {9, 9, 9, 9});
  ASSERT_EQ(Out(&udp), 1);
  IpBytes error = NatUnreachable(udp, udp.size(), kNatRouter, kNatOwn);
  ASSERT_EQ(In(&error), 1);
  EXPECT_TRUE(NatIcmpOk(error));
  EXPECT_EQ(NatWord32(error, 16), kNatHost);
  const IpBytes quoted(error.begin() + 28, error.end());
  tk::UdpDatagram d;
  ASSERT_TRUE(tk::ParseUdp(quoted, &d));
  EXPECT_EQ(d.source, kNatHost);
  EXPECT_EQ(d.source_port, 5000);

  // The host's own error about a datagram that reached it through the entry
  // leaves quoting what the server sent: the interface address and NAT port.
  IpBytes in = tk::UdpPacket(kNatServer, 53, kNatOwn, 49152, {4, 4});
  ASSERT_EQ(In(&in), 1);
  IpBytes host_error = NatUnreachable(in, in.size(), kNatHost, kNatServer);
  ASSERT_EQ(Out(&host_error), 1);
  EXPECT_TRUE(NatIcmpOk(host_error));
  EXPECT_EQ(NatWord32(host_error, 12), kNatOwn);
  const IpBytes quoted_out(host_error.begin() + 28, host_error.end());
  ASSERT_TRUE(tk::ParseUdp(quoted_out, &d));
  EXPECT_EQ(d.dest, kNatOwn);
  EXPECT_EQ(d.dest_port, 49152);

  // An error about a ping in flight frees it; the quoted source is the host.
  IpBytes ping = tk::IcmpEcho(kNatHost, kNatServer, 8, 3, 4, {});
  ASSERT_EQ(Out(&ping), 1);
  IpBytes ping_error = NatUnreachable(ping, ping.size(), kNatRouter, kNatOwn);
  ASSERT_EQ(In(&ping_error), 1);
  EXPECT_TRUE(NatIcmpOk(ping_error));
  EXPECT_EQ(NatWord32(ping_error, 28 + 12), kNatHost);
  EXPECT_TRUE(tk::Ip4HeaderOk(IpBytes(ping_error.begin() + 28, ping_error.end())));
}

TEST_F(IpnatTest, MalformedPacketsPassWithoutWritingPastThem) {
  IpBytes tcp = NatTcp(kNatHost, 1025, kNatServer, 80);
  ASSERT_EQ(Out(&tcp), 1);  // entry 0: 49152

  IpBytes ihl15 = NatTcp(kNatHost, 1025, kNatServer, 80);
  ihl15[0] = 0x4F;
  ihl15.resize(40);
  IpBytes truncated = NatTcp(kNatServer, 80, kNatOwn, 49152);
  truncated.resize(20 + 12);
  truncated[3] = 32;  // IP total length follows the cut
  IpBytes not_v4 = NatTcp(kNatServer, 80, kNatOwn, 49152);
  not_v4[0] = 0x65;
  IpBytes tiny = {0x45, 0, 0, 3};
  struct Case {
    const char* name;
    IpBytes packet;
  };
  const Case untouched[] = {{"ihl 15, short", ihl15}, {"truncated tcp", truncated}, {"not v4", not_v4}, {"tiny", tiny}};
  for (const Case& c : untouched) {
    IpBytes out = c.packet;
    IpBytes in = c.packet;
    EXPECT_EQ(Out(&out, 9, 16), 0) << c.name;
    EXPECT_EQ(In(&in, 9, 16), 0) << c.name;
    EXPECT_EQ(out, c.packet) << c.name;
    EXPECT_EQ(in, c.packet) << c.name;
  }

  // An error quoting the IP header and 8 bytes of the TCP segment: the ports
  // are translated, the absent TCP checksum is not written.
  IpBytes error = NatUnreachable(tcp, 28, kNatRouter, kNatOwn);
  ASSERT_EQ(In(&error, 40, 24), 1);
  EXPECT_TRUE(NatIcmpOk(error));
  EXPECT_EQ(NatWord16(error, 48), 1025);
  IpBytes short_error = NatUnreachable(tcp, 26, kNatRouter, kNatOwn);
  EXPECT_EQ(In(&short_error, 9, 24), 0);

  // A UDP datagram sent without a checksum keeps 0.
  IpBytes udp = tk::UdpPacket(kNatHost, 6000, kNatServer, 69, {1});
  udp[26] = udp[27] = 0;
  ASSERT_EQ(Out(&udp), 1);
  EXPECT_EQ(NatWord16(udp, 26), 0);
  EXPECT_EQ(NatWord16(udp, 20), 49152);
  EXPECT_TRUE(tk::Ip4HeaderOk(udp));
}

}  // namespace
}  // namespace nettest
