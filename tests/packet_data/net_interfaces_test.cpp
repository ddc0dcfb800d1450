// The interface layer on the real stack: the bearer queue with its limit,
// lifetime and rejections, the ICMP error datagrams byte for byte, ARP over
// a 3-byte link, and answering pings.
#include <gtest/gtest.h>

#include "lwip/pbuf.h"
#include "packet_data/net/net_arp.h"
#include "packet_data/net/net_icmp_error.h"
#include "tests/packet_data/net_fixture.h"

namespace nettest {
namespace {

constexpr uint32_t kHost = 0xC0A80002;  // 192.168.0.2, a host behind the radio

// What the interface's input function was handed (the ICMP errors).
std::vector<IpBytes>& Input() {
  static std::vector<IpBytes> v;
  return v;
}
err_t CaptureInput(pbuf* p, netif*) {
  IpBytes b(p->tot_len);
  pbuf_copy_partial(p, b.data(), p->tot_len, 0);
  Input().push_back(b);
  pbuf_free(p);
  return ERR_OK;
}

IpBytes Packet(uint8_t n, uint32_t dest = 0xC0250417) {
  return tk::UdpPacket(kHost, 1000, dest, 2000, IpBytes(10, n));
}

// The ICMP error the radio (10.0.0.1) answers packet with.
IpBytes IcmpError(const IpBytes& packet, uint8_t type, uint8_t code) {
  IpBytes m = {type, code, 0, 0, 0, 0, 0, 0};
  IpBytes quote(28, 0);
  std::copy(packet.begin(), packet.begin() + static_cast<long>(std::min<size_t>(28, packet.size())), quote.begin());
  m.insert(m.end(), quote.begin(), quote.end());
  const uint16_t sum = tk::IpChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  const uint32_t dest = packet.size() >= 16 ? static_cast<uint32_t>(packet[12]) << 24 | packet[13] << 16 | packet[14] << 8 | packet[15] : 0;
  return tk::Ip4Packet(tk::kIpIcmp, kRadio, dest, m, 255, 0);
}

class NetQueueTest : public NetStackTest {
 protected:
  void SetUp() override {
    NetStackTest::SetUp();
    Input().clear();
    OnCp([this] {
      index_ = net_InterfaceAdd(BearerSend, CaptureInput, net_InterfaceOutput, nullptr);
      TestIndex() = index_;
      net_InterfaceSetAddress(index_, kRadio);
      net_InterfaceSetNetmask(index_, 0xFFFFFF00);
      net_InterfaceSetGateway(index_, 0);
      net_InterfaceSetMtu(index_, 1500);
      net_InterfaceUp(index_);
    });
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) RemoveInterface(index_);
    NetStackTest::TearDown();
  }
  // The stack's output function with a packet (the stack keeps its pbuf).
  void Output(const IpBytes& b) {
    OnCp([&] {
      NetPbuf* p = Pbuf(b);
      net_InterfaceOutput(&net_InterfaceRecord(index_)->nif, p, nullptr);
      net_PbufFree(p);
    });
  }
  uint16_t index_ = 0;
};

TEST_F(NetQueueTest, FullQueueAnswersSourceQuenchAndWaitingPacketsGoInOrder) {
  OnCp([this] { net_InterfaceQueueEnable(index_, 2, 30); });
  for (uint8_t n = 1; n <= 4; ++n) Output(Packet(n));
  ASSERT_EQ(Sent().size(), 1u) << "one with the bearer, two waiting";
  EXPECT_EQ(Sent()[0], Packet(1));
  ASSERT_EQ(Input().size(), 1u);
  EXPECT_EQ(Input()[0], IcmpError(Packet(4), 4, 0)) << "source quench for the fourth";
  SendNext();
  SendNext();
  ASSERT_EQ(Sent().size(), 3u);
  EXPECT_EQ(Sent()[1], Packet(2));
  EXPECT_EQ(Sent()[2], Packet(3));
}

TEST_F(NetQueueTest, PacketWaitingItsLifetimeOutIsTimeExceeded) {
  OnCp([this] { net_InterfaceQueueEnable(index_, 5, 2); });
  Output(Packet(1));
  Output(Packet(2));
  Output(Packet(3));
  tk::RunFor(1100);
  SendNext();  // the second goes out within its lifetime
  tk::RunFor(1000);
  ASSERT_EQ(Input().size(), 1u);
  EXPECT_EQ(Input()[0], IcmpError(Packet(3), 11, 0));
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(NetQueueTest, DownRejectsEveryWaitingPacketAndRemoveEndsTheTimer) {
  OnCp([this] { net_InterfaceQueueEnable(index_, 5, 30); });
  for (uint8_t n = 1; n <= 4; ++n) Output(Packet(n));
  OnCp([this] { net_InterfaceDown(index_); });
  ASSERT_EQ(Input().size(), 3u);
  for (uint8_t n = 2; n <= 4; ++n) EXPECT_EQ(Input()[n - 2], IcmpError(Packet(n), 3, 0)) << "network unreachable";
  EXPECT_EQ(net_InterfaceIsUp(index_), 0u);
  EXPECT_TRUE(net_AgeingTimerExists());
  RemoveInterface(index_);
  EXPECT_FALSE(net_AgeingTimerExists());
  OnCp([this] { index_ = net_InterfaceAddIp(BearerSend); });  // for the tear-down's removal
}

TEST_F(NetQueueTest, RejectionsWithoutAnIcmpError) {
  const struct {
    const char* name;
    IpBytes packet;
    uint32_t reason;
  } cases[] = {
      {"limited broadcast", Packet(1, 0xFFFFFFFF), 1},
      {"the interface's broadcast", Packet(1, 0x0A0000FF), 1},
      {"multicast", Packet(1, 0xE0000001), 1},
      {"unknown reason", Packet(1), 4},
  };
  for (const auto& c : cases) {
    OnCp([&] { net_InterfaceReject(index_, Pbuf(c.packet), c.reason); });
    EXPECT_TRUE(Input().empty()) << c.name;
  }
  OnCp([&] { net_InterfaceReject(index_, Pbuf(Packet(1)), 1); });
  ASSERT_EQ(Input().size(), 1u);
  EXPECT_EQ(Input()[0], IcmpError(Packet(1), 3, 1)) << "host unreachable";
}

TEST_F(NetQueueTest, LongerThanTheMtuIsDroppedWhileSmallerOnesFlow) {
  OnCp([this] { net_InterfaceSetMtu(index_, 30); });
  Output(Packet(1));  // 38 bytes
  Output(tk::UdpPacket(kHost, 1, 0xC0250417, 2, {1}));
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].size(), 29u);
  EXPECT_TRUE(Input().empty()) << "dropped without notice";
}

TEST_F(NetQueueTest, LifetimeZeroIsLoggedAndRejectedNotWrapped) {
  OnCp([this] { net_InterfaceQueueEnable(index_, 5, 0); });
  Output(Packet(1));
  Output(Packet(2));
  tk::RunFor(1100);
  EXPECT_TRUE(tk::Logged(NET_IF_LOG_LIFETIME_ZERO));
  ASSERT_EQ(Input().size(), 1u);
  EXPECT_EQ(Input()[0], IcmpError(Packet(2), 11, 0));
}

TEST_F(NetQueueTest, ConfigurationErrors) {
  uint16_t second = 0;
  OnCp([&] { second = net_InterfaceAddIp(BearerSend); });
  OnCp([&] { net_InterfaceSetLink(second, 33, 7, nullptr, nullptr, 4, nullptr, nullptr); });
  EXPECT_TRUE(tk::Logged(NET_IF_LOG_HWADDR_LENGTH));
  EXPECT_EQ(net_InterfaceRecord(second)->nif.hwaddr_len, 0) << "refused whole";
  OnCp([&] { net_InterfaceNatEnable(second); });
  EXPECT_FALSE(tk::Logged(NET_IF_LOG_NAT_REFUSED));
  OnCp([&] { net_InterfaceNatEnable(second); });
  EXPECT_TRUE(tk::Logged(NET_IF_LOG_NAT_REFUSED)) << "a second record for the interface";
  OnCp([&] {
    net_InterfaceSetAddress(second, 0x0B000001);
    net_InterfaceSetNetmask(second, 0);
    net_InterfaceSetMtu(second, 500);
  });
  EXPECT_FATAL(RunOnTask(TASK_CP, [&] { net_InterfaceUp(second); }), NET_IF_FATAL_UNCONFIGURED,
               NET_CONFIG_ADDRESS | NET_CONFIG_NETMASK | NET_CONFIG_MTU);
}

class NetIcmpErrorTest : public tk::MachineTest {};

TEST_F(NetIcmpErrorTest, ShortPacketIsQuotedAsFarAsItGoes) {
  net_StackEnsureStarted();
  const IpBytes shortp = {0x45, 0, 0, 10, 1, 2, 3, 4, 5, 6};
  NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(shortp.size()));
  net_PbufCopyIn(p, shortp.data(), static_cast<uint16_t>(shortp.size()));
  const uint32_t source = kRadio;
  NetPbuf* icmp = net_IcmpErrorBuild(p, &source, 3, 1);
  ASSERT_NE(icmp, nullptr);
  EXPECT_EQ(Bytes(icmp), IcmpError(shortp, 3, 1));
  EXPECT_EQ(Bytes(icmp).size(), NET_ICMP_ERROR_LENGTH);
  net_PbufFree(icmp);
  net_PbufFree(p);
}

// ---- ARP over a 3-byte link ----

std::vector<std::pair<IpBytes, IpBytes>>& ArpSent() {
  static std::vector<std::pair<IpBytes, IpBytes>> v;
  return v;
}
std::vector<std::pair<IpBytes, IpBytes>>& LinkSent() {
  static std::vector<std::pair<IpBytes, IpBytes>> v;
  return v;
}
void SendArp(const NetLinkPacket* lp) { ArpSent().emplace_back(Bytes(lp->pbuf), IpBytes(lp->link, lp->link + 3)); }
void SendResolved(const NetLinkPacket* lp) {
  LinkSent().emplace_back(Bytes(lp->pbuf), IpBytes(lp->link, lp->link + 3));
}

class NetArpTest : public NetStackTest {
 protected:
  void SetUp() override {
    NetStackTest::SetUp();
    ArpSent().clear();
    LinkSent().clear();
    index_ = AddInterface();
    static const uint8_t own[3] = {1, 2, 3};
    static const uint8_t target[3] = {0, 0, 0};
    OnCp([this] {
      net_InterfaceSetLink(index_, 33, 3, own, target, 4, SendResolved, SendArp);
      net_InterfaceQueueEnable(index_, 8, 30);
    });
    socket_ = Create(NET_SOCKET_UDP);
    Bind(socket_, 7000);
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) {
      Close(socket_);
      RemoveInterface(index_);
    }
    NetStackTest::TearDown();
  }
  void SendTo(uint32_t address, const IpBytes& data) {
    const NetSendToRequest r{socket_, Pbuf(data), address, 9};
    net_SocketSendToPost(&r);
    tk::RunFor(10);
  }
  uint16_t index_ = 0;
  uint8_t socket_ = NET_SOCKET_NONE;
};

TEST_F(NetArpTest, UnknownNextHopIsAskedForAndTheReplyReleasesThePacket) {
  SendTo(0x0A000009, {0xAB});
  ASSERT_EQ(ArpSent().size(), 1u);
  EXPECT_EQ(ArpSent()[0].first, (IpBytes{0x00, 0x21, 0x00, 0x04, 0x03, 0x04, 0x00, 0x01, 0x01, 0x02, 0x03,
                                         0x0a, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x09}));
  EXPECT_EQ(ArpSent()[0].second, (IpBytes{0, 0, 0})) << "to the request target";
  EXPECT_TRUE(LinkSent().empty());
  const IpBytes reply = {0x00, 0x21, 0x00, 0x04, 0x03, 0x04, 0x00, 0x02, 0x0a, 0x0b, 0x0c,
                         0x0a, 0x00, 0x00, 0x09, 0x01, 0x02, 0x03, 0x0a, 0x00, 0x00, 0x01};
  OnCp([&] { net_InterfaceArpInput(index_, Pbuf(reply)); });
  ASSERT_EQ(LinkSent().size(), 1u);
  EXPECT_EQ(LinkSent()[0].second, (IpBytes{0x0a, 0x0b, 0x0c}));
  tk::UdpDatagram d;
  ASSERT_TRUE(tk::ParseUdp(LinkSent()[0].first, &d));
  EXPECT_EQ(d.dest, 0x0A000009u);
  EXPECT_EQ(d.data, IpBytes{0xAB});
  SendNext();
  SendTo(0x0A000009, {0xCD});
  EXPECT_EQ(ArpSent().size(), 1u) << "resolved: no new request";
  EXPECT_EQ(LinkSent().size(), 2u);
}

TEST_F(NetArpTest, RequestForTheRadioIsAnswered) {
  const IpBytes request = {0x00, 0x21, 0x00, 0x04, 0x03, 0x04, 0x00, 0x01, 0x0a, 0x0b, 0x0c,
                           0x0a, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x01};
  OnCp([&] { net_InterfaceArpInput(index_, Pbuf(request)); });
  ASSERT_EQ(ArpSent().size(), 1u);
  EXPECT_EQ(ArpSent()[0].first, (IpBytes{0x00, 0x21, 0x00, 0x04, 0x03, 0x04, 0x00, 0x02, 0x01, 0x02, 0x03,
                                         0x0a, 0x00, 0x00, 0x01, 0x0a, 0x0b, 0x0c, 0x0a, 0x00, 0x00, 0x09}));
  EXPECT_EQ(ArpSent()[0].second, (IpBytes{0x0a, 0x0b, 0x0c}));
  // Malformed or foreign packets change nothing.
  for (IpBytes bad : {IpBytes(request.begin(), request.end() - 1), IpBytes{0x00, 0x01}}) {
    OnCp([&] { net_InterfaceArpInput(index_, Pbuf(bad)); });
  }
  EXPECT_EQ(ArpSent().size(), 1u);
}

TEST_F(NetArpTest, EleventhEntryReplacesTheOldestAndEntriesAge) {
  for (uint32_t host = 2; host <= 12; ++host) SendTo(0x0A000000 | host, {1});
  EXPECT_EQ(ArpSent().size(), 11u);
  bool first_left = false;
  for (uint32_t i = 0; i < NET_ARP_ENTRIES; ++i) first_left |= net_ArpEntryAddress(i) == 0x0A000002;
  EXPECT_FALSE(first_left) << "the oldest went";
  OnCp([] { net_ArpTimer(); });
  EXPECT_EQ(net_ArpEntryState(0), 1u);
  OnCp([] { net_ArpTimer(); });
  for (uint32_t i = 0; i < NET_ARP_ENTRIES; ++i) EXPECT_EQ(net_ArpEntryState(i), 0u) << "unanswered, dropped";
  // A resolved entry lives 60 passes of the 5000 ms timer.
  static const uint8_t link[3] = {9, 9, 9};
  OnCp([&] {
    NetPbuf* p = Pbuf(tk::UdpPacket(0x0A000020, 1, kRadio, 2, {}));
    net_InterfaceArpLearn(index_, p, link);
    net_PbufFree(p);
  });
  EXPECT_EQ(net_ArpEntryState(0), 2u);
  tk::RunFor(5000 * 59 + 100);
  EXPECT_EQ(net_ArpEntryState(0), 2u);
  tk::RunFor(5000);
  EXPECT_EQ(net_ArpEntryState(0), 0u);
}

// ---- Ping ----

TEST_F(NetStackTest, EchoRequestIsAnsweredUnlessSwitchedOff) {
  const uint16_t index = AddInterface();
  const IpBytes request = tk::IcmpEcho(kPeer, kRadio, 8, 0x1234, 1, {'p', 'i', 'n', 'g'});
  InputLater(request);
  tk::RunFor(10);
  ASSERT_EQ(Sent().size(), 1u);
  IpBytes m = {0, 0, 0, 0, 0x12, 0x34, 0x00, 0x01, 'p', 'i', 'n', 'g'};
  const uint16_t sum = tk::IpChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  EXPECT_EQ(Sent()[0], tk::Ip4Packet(tk::kIpIcmp, kRadio, kPeer, m, 255, 0));
  OnCp([] { net_PingReplySet(0); });
  InputLater(request);
  tk::RunFor(10);
  EXPECT_EQ(Sent().size(), 1u) << "dropped (and freed: the pools are checked)";
  OnCp([] { net_PingReplySet(1); });
  RemoveInterface(index);
}

}  // namespace
}  // namespace nettest
