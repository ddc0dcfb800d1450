// The socket layer on the real stack: UDP through a reflecting interface,
// TCP against a scripted peer, the status mapping, the tables' limits, and
// the datagram confirmation.
#include <gtest/gtest.h>

#include "lwip/err.h"
#include "packet_data/net/net_icmp_error.h"
#include "pers/services/route_listener.h"
#include "tests/packet_data/net_fixture.h"

namespace nettest {
namespace {

// The packet without its identification and header checksum, which depend
// on what the stack sent before (the header checksum is checked first).
IpBytes WithoutId(IpBytes p) {
  EXPECT_TRUE(tk::Ip4HeaderOk(p));
  if (p.size() >= 12) p[4] = p[5] = p[10] = p[11] = 0;
  return p;
}

IpBytes Pattern(size_t n) {
  IpBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

TEST(NetStatus, LwipResultsMapByName) {
  const struct {
    err_t result;
    uint32_t status;
  } cases[] = {{ERR_OK, 0},    {ERR_MEM, 2},  {ERR_BUF, 3},  {ERR_ABRT, 4},   {ERR_RST, 5},
               {ERR_CLSD, 6},  {ERR_CONN, 7}, {ERR_VAL, 8},  {ERR_ARG, 9},    {ERR_RTE, 10},
               {ERR_USE, 11},  {ERR_IF, 12},  {ERR_ISCONN, 13}, {ERR_TIMEOUT, 15}, {ERR_INPROGRESS, 15},
               {ERR_WOULDBLOCK, 15}, {ERR_ALREADY, 15}, {-100, 15}, {1, 15}};
  for (const auto& c : cases) EXPECT_EQ(net_StatusOf(c.result), c.status) << "result " << int{c.result};
}

TEST(NetText, Ip4ToText) {
  char text[16];
  EXPECT_EQ(net_Ip4ToText(0x0A000001, text, sizeof text), 8);
  EXPECT_STREQ(text, "10.0.0.1");
  char small[5];
  EXPECT_EQ(net_Ip4ToText(0xC0A80101, small, sizeof small), 11) << "the formatter's own count";
  EXPECT_STREQ(small, "192.");
}

using NetUdpTest = NetStackTest;

TEST_F(NetUdpTest, DatagramGoesOutAndComesBack) {
  const uint16_t index = AddInterface();
  Reflecting() = true;
  const uint8_t s = Create(NET_SOCKET_UDP, 0x5A);
  EXPECT_EQ(Last(Heard::kCreated).status, 0u);
  EXPECT_EQ(Last(Heard::kCreated).value, 0x5Au) << "the tag comes back";
  const Heard bound = Bind(s, 32);
  EXPECT_EQ(bound.status, 0u);
  EXPECT_EQ(bound.value, 32u);
  const NetAddrRequest to{s, kPeer, 65};
  net_SocketConnectPost(&to);
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kConnectResult).status, 0u);

  const IpBytes data = Pattern(400);
  net_SocketSendPost(s, Pbuf(data));
  tk::RunFor(20);
  EXPECT_EQ(Last(Heard::kSent).status, 0u);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(WithoutId(Sent()[0]), WithoutId(tk::UdpPacket(kRadio, 32, kPeer, 65, data)));
  const Heard back = Last(Heard::kReceived);
  EXPECT_EQ(back.socket, s);
  EXPECT_EQ(back.data, data);
  EXPECT_EQ(back.value, kPeer);
  EXPECT_EQ(back.status, 65u) << "source port";
  Close(s);
  RemoveInterface(index);
}

TEST_F(NetUdpTest, PortZeroTakesTheFirstFreeFrom4096) {
  const uint8_t a = Create(NET_SOCKET_UDP);
  EXPECT_EQ(Bind(a, 0).value, 4096u);
  const uint8_t b = Create(NET_SOCKET_UDP);
  EXPECT_EQ(Bind(b, 0).value, 4097u) << "4096 is held";
  const uint8_t c = Create(NET_SOCKET_UDP);
  const Heard taken = Bind(c, 4096);
  EXPECT_EQ(taken.status, 11u) << "address in use";
  Close(a);
  const uint8_t d = Create(NET_SOCKET_UDP);
  EXPECT_EQ(Bind(d, 0).value, 4096u) << "free again";
  for (uint8_t x : {b, c, d}) Close(x);
}

TEST_F(NetUdpTest, SendFailuresStillFreeTheBuffer) {
  const uint16_t index = AddInterface(100);
  const uint8_t s = Create(NET_SOCKET_UDP);
  Bind(s, 40, kRadio);
  // Above the MTU: reported sent, nothing leaves.
  const NetSendToRequest big{s, Pbuf(Pattern(200)), kPeer, 9};
  net_SocketSendToPost(&big);
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kSentTo).status, 0u);
  EXPECT_TRUE(Sent().empty());
  // The interface holding the bound address goes down: not connected.
  OnCp([index] { net_InterfaceDown(index); });
  const NetSendToRequest down{s, Pbuf(Pattern(20)), kPeer, 9};
  net_SocketSendToPost(&down);
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kSentTo).status, 7u);
  EXPECT_TRUE(Sent().empty());
  Close(s);
  RemoveInterface(index);
}

TEST_F(NetUdpTest, NoCheckSumTypeSendsAZeroChecksum) {
  const uint16_t index = AddInterface();
  const uint8_t s = Create(NET_SOCKET_UDP_NO_CHECKSUM);
  Bind(s, 33);
  const NetSendToRequest r{s, Pbuf({1, 2, 3}), kPeer, 9};
  net_SocketSendToPost(&r);
  tk::RunFor(10);
  ASSERT_EQ(Sent().size(), 1u);
  IpBytes want = tk::UdpPacket(kRadio, 33, kPeer, 9, {1, 2, 3});
  want[26] = want[27] = 0;
  EXPECT_EQ(WithoutId(Sent()[0]), WithoutId(want));
  Close(s);
  RemoveInterface(index);
}

TEST_F(NetUdpTest, ConfirmationReachesTheSocketHoldingThePort) {
  const uint8_t s = Create(NET_SOCKET_UDP);
  Bind(s, 4500);
  for (uint32_t status : {0u, 12u}) {
    const NetConfirmRequest r{4500, status};
    net_DatagramConfirmPost(&r);
    tk::RunFor(10);
    EXPECT_EQ(Last(Heard::kConfirm).socket, s);
    EXPECT_EQ(Last(Heard::kConfirm).status, status);
  }
  const NetConfirmRequest other{4501, 0};
  net_DatagramConfirmPost(&other);
  tk::RunFor(10);
  EXPECT_EQ(Count(Heard::kConfirm), 2u) << "no socket holds 4501";
  Close(s);
}

TEST_F(NetUdpTest, CreateWithEverySocketInUseAnswersNone) {
  std::vector<uint8_t> held;
  for (uint8_t i = 0; i < NET_SOCKETS; ++i) {
    if (net_SocketSlot(i)->type == NET_SOCKET_FREE) held.push_back(Create(NET_SOCKET_UDP));
  }
  const uint8_t none = Create(NET_SOCKET_UDP, 0x33);
  EXPECT_EQ(none, NET_SOCKET_NONE);
  EXPECT_EQ(Last(Heard::kCreated).status, 1u);
  EXPECT_EQ(Last(Heard::kCreated).value, 0x33u);
  for (uint8_t s : held) Close(s);
}

TEST_F(NetUdpTest, UnregisterClosesTheClientsSocketsOnTheCpTask) {
  const uint8_t a = Create(NET_SOCKET_UDP);
  const uint8_t b = Create(NET_SOCKET_TCP);
  net_ClientUnregister(client_);
  EXPECT_EQ(net_Client(client_), nullptr) << "cleared at once";
  EXPECT_EQ(net_SocketSlot(a)->type, NET_SOCKET_UDP) << "the closing waits for the CP task";
  tk::RunFor(10);
  EXPECT_EQ(net_SocketSlot(a)->type, NET_SOCKET_FREE);
  EXPECT_EQ(net_SocketSlot(b)->type, NET_SOCKET_FREE);
  client_ = net_ClientRegister(&kClient);
}

TEST_F(NetUdpTest, StartingAgainClosesEveryPcbOnTheCpTaskAndClearsTheTables) {
  const uint8_t a = Create(NET_SOCKET_UDP);
  Bind(a, 4321);
  const uint8_t b = Create(NET_SOCKET_TCP);
  Bind(b, 4322);
  net_SocketListenPost(b);
  tk::RunFor(10);
  net_Init(false, true);  // the loopback test's start: no timers
  EXPECT_EQ(net_Client(client_), nullptr);
  for (uint8_t i = 0; i < NET_SOCKETS; ++i) EXPECT_EQ(net_SocketSlot(i)->type, NET_SOCKET_FREE);
  tk::RunFor(10);
  EXPECT_EQ(lwip_stats.memp[MEMP_UDP_PCB]->used, 0u) << "every pcb the layer held was closed";
  EXPECT_EQ(lwip_stats.memp[MEMP_TCP_PCB_LISTEN]->used, 0u);
  // Everything the boot held is gone too: its clients start again.
  client_ = net_ClientRegister(&kClient);
  const uint8_t c = Create(NET_SOCKET_UDP);
  EXPECT_EQ(Bind(c, 4321).status, 0u) << "the port is free again";
  Close(c);
  pools_ = PoolsInUse();
}

// ---- TCP with the scripted peer ----

class NetTcpTest : public NetStackTest {
 protected:
  // The segment the radio sent at that position, parsed and checked.
  tk::TcpSegment Segment(size_t at) {
    tk::TcpSegment s;
    EXPECT_LT(at, Sent().size());
    if (at < Sent().size()) {
      EXPECT_TRUE(tk::ParseTcp(Sent()[at], &s));
    }
    return s;
  }
  // Runs until the stack's TIME-WAIT and closing states are over.
  void Drain() { tk::RunFor(125'000); }
};

TEST_F(NetTcpTest, ConnectWriteAcknowledgeAndPeerReset) {
  const uint16_t index = AddInterface();
  const uint8_t s = Create(NET_SOCKET_TCP);
  Bind(s, 2000);
  const NetAddrRequest to{s, kPeer, 80};
  net_SocketConnectPost(&to);
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kConnectResult).status, 0u) << "the SYN is queued";
  ASSERT_EQ(Sent().size(), 1u);
  tk::TcpSegment syn = Segment(0);
  EXPECT_EQ(syn.flags, tk::kTcpSyn);
  EXPECT_EQ(syn.source_port, 2000);
  EXPECT_EQ(syn.dest_port, 80);
  tk::TcpPeer peer(kPeer, 80, kRadio, 2000);
  peer.Take(syn);
  InputLater(peer.SynAck());
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kConnected).socket, s);

  static const uint8_t kText[] = "hello peer";
  net_TcpWritePost(s, kText, 10);
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kWritten).status, 0u);
  EXPECT_EQ(Last(Heard::kWritten).value, 10u);
  tk::TcpSegment data = Segment(Sent().size() - 1);
  peer.Take(data);
  EXPECT_EQ(peer.Received(), IpBytes(kText, kText + 10)) << "sent at once: nothing was unacknowledged";
  // One small segment while data waits for its acknowledgement: it waits too.
  const size_t before = Sent().size();
  net_TcpWritePost(s, kText, 2);
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kWritten).status, 0u);
  EXPECT_EQ(Sent().size(), before) << "the Nagle rule holds it back";
  InputLater(peer.Ack());
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kAcknowledged).value, 10u);
  ASSERT_GT(Sent().size(), before);
  peer.Take(Segment(Sent().size() - 1));
  EXPECT_EQ(peer.Received().size(), 12u) << "sent once the first was acknowledged";
  InputLater(peer.Ack());
  tk::RunFor(10);

  InputLater(peer.Rst());
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kError).status, 5u) << "connection reset";
  EXPECT_EQ(net_SocketSlot(s)->pcb, nullptr);
  EXPECT_EQ(net_SocketSlot(s)->type, NET_SOCKET_TCP) << "allocated until closed";
  net_TcpWritePost(s, kText, 3);
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kWritten).status, 4u) << "no connection";
  Close(s);
  EXPECT_EQ(net_SocketSlot(s)->type, NET_SOCKET_FREE);
  RemoveInterface(index);
}

TEST_F(NetTcpTest, LocalAddressGoneAbandonsWithoutReset) {
  const uint16_t index = AddInterface();
  const uint8_t s = Create(NET_SOCKET_TCP);
  Bind(s, 2001, kRadio);
  const NetAddrRequest to{s, kPeer, 80};
  net_SocketConnectPost(&to);
  tk::RunFor(10);
  tk::TcpPeer peer(kPeer, 80, kRadio, 2001);
  peer.Take(Segment(0));
  InputLater(peer.SynAck());
  tk::RunFor(10);
  OnCp([index] { net_InterfaceDown(index); });
  const size_t sent = Sent().size();
  Reports().clear();
  static const uint8_t kText[] = "x";
  net_TcpWritePost(s, kText, 1);
  tk::RunFor(10);
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_EQ(Reports()[0].kind, Heard::kError);
  EXPECT_EQ(Reports()[0].status, 4u);
  EXPECT_EQ(Reports()[1].kind, Heard::kWritten);
  EXPECT_EQ(Reports()[1].status, 4u);
  EXPECT_EQ(Sent().size(), sent) << "no reset";
  Close(s);
  RemoveInterface(index);
}

TEST_F(NetTcpTest, AcceptWithoutAFreeSocketRefuses) {
  const uint16_t index = AddInterface();
  const uint8_t listening = Create(NET_SOCKET_TCP);
  Bind(listening, 23);
  net_SocketListenPost(listening);
  tk::RunFor(10);
  EXPECT_EQ(Count(Heard::kError), 0u) << "success is not reported";
  // A connection accepted: the new socket takes the listener's client.
  tk::TcpPeer first(kPeer, 5000, kRadio, 23);
  InputLater(first.Syn());
  tk::RunFor(10);
  first.Take(Segment(Sent().size() - 1));
  InputLater(first.Ack());
  tk::RunFor(10);
  ASSERT_EQ(Count(Heard::kAccepted), 1u);
  const uint8_t conn = static_cast<uint8_t>(Last(Heard::kAccepted).value);
  EXPECT_EQ(net_SocketSlot(conn)->client, client_);
  InputLater(first.Data({'h', 'i'}));
  tk::RunFor(10);
  EXPECT_EQ(Last(Heard::kReceived).data, (IpBytes{'h', 'i'}));
  const NetRecvedRequest consumed{conn, 2};
  net_TcpRecvedPost(&consumed);
  tk::RunFor(10);

  std::vector<uint8_t> held;
  for (uint8_t i = 0; i < NET_SOCKETS; ++i) {
    if (net_SocketSlot(i)->type == NET_SOCKET_FREE) held.push_back(Create(NET_SOCKET_UDP));
  }
  tk::TcpPeer second(kPeer, 5001, kRadio, 23);
  InputLater(second.Syn());
  tk::RunFor(10);
  second.Take(Segment(Sent().size() - 1));
  InputLater(second.Ack());
  tk::RunFor(10);
  EXPECT_EQ(Count(Heard::kAccepted), 1u) << "refused";
  tk::TcpSegment last = Segment(Sent().size() - 1);
  EXPECT_NE(last.flags & tk::kTcpRst, 0) << "the stack drops the connection";
  for (uint8_t s : held) Close(s);
  InputLater(first.Rst());
  tk::RunFor(10);
  Close(conn);
  Close(listening);
  Drain();
  RemoveInterface(index);
}

// ---- The route listener on the real stack ----

std::vector<std::pair<uint32_t, uint32_t>>& RoutesHeard() {
  static std::vector<std::pair<uint32_t, uint32_t>> v;
  return v;
}
void RouteHeard(uint32_t gateway, uint32_t metric) { RoutesHeard().emplace_back(gateway, metric); }

TEST_F(NetStackTest, RipResponseReachesTheRouteListener) {
  ASSERT_EQ(pers_RouteView().state, PERS_ROUTE_LISTENING) << "created and bound to 520 by the real layer";
  const uint16_t index = AddInterface();
  RoutesHeard().clear();
  OnCp([] { net_DefaultRouteListenerAdd(RouteHeard); });
  RoutesHeard().clear();
  // RIP version 1 response: one entry, address family 2, destination
  // 0.0.0.0 (the default route), metric 3.
  const IpBytes rip = {0x02, 0x01, 0x00, 0x00,                          // command 2, version 1
                       0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // family 2, destination 0.0.0.0
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                       0x00, 0x00, 0x00, 0x03};                         // metric 3
  InputLater(tk::UdpPacket(0x0A0000FE, 520, kRadio, 520, rip));
  tk::RunFor(20);
  EXPECT_EQ(RoutesHeard(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x0A0000FE, 3}}));
  RemoveInterface(index);
}

}  // namespace
}  // namespace nettest
