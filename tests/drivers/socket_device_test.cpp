// Socket devices on the recording socket-layer double: the TCP server's and
// the UDP endpoint's life cycles, the transmit ring, error reports, the
// registry, and the stops for reports the objects' own requests rule out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fault_log.h"
#include "drivers/dev_object.h"
#include "drivers/socket_device.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/drivers/net_double.h"

namespace {

constexpr uint32_t kBindAddress = 0xC0A80101;  // 192.168.1.1
constexpr uint16_t kBindPort = 4000;
constexpr uint8_t kListen = 3;  // socket ids the double hands out in these tests
constexpr uint8_t kConn = 4;
constexpr uint8_t kConn2 = 6;

std::vector<uint32_t> g_fired;
void Note(uint32_t user) { g_fired.push_back(user); }

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<NetOp> OpsOf(const std::vector<NetRequest>& rs) {
  std::vector<NetOp> ops;
  for (const auto& r : rs) ops.push_back(r.op);
  return ops;
}

class SocketDeviceTest : public DriverTest {
 protected:
  void SetUp() override {
    io_SocketDeviceTestReset();
    net.Reset();
    DriverTest::SetUp();
    // The PERS task's start makes the registry once it calls the start
    // here; until then the test does.
    if (!net.Registered()) io_SocketRegistryStart();
    ASSERT_TRUE(net.Registered());
    net.Clear();
    g_fired.clear();
  }

  void TearDown() override {
    EXPECT_EQ(net.OutstandingPbufs(), 0) << "packet buffers leaked";
    DriverTest::TearDown();
  }

  static void Pump() { tk::RunFor(20); }

 public:  // the table-driven stop cases reach these through a reference

  // A TCP server on the port, listening on kListen.
  IoDevice* OpenTcp(uint8_t port = 5) {
    IoDevice* d = nullptr;
    EXPECT_EQ(io_OpenSocketDevice(port - 5, &d, port, IO_SOCKET_KIND_TCP, kBindAddress, kBindPort), 0u);
    net.ReportCreated(kListen, port);
    Pump();
    net.ReportBound(kListen);
    Pump();
    net.Clear();
    return d;
  }

  IoDevice* OpenConnected(uint8_t port = 5) {
    IoDevice* d = OpenTcp(port);
    net.ReportAccepted(kListen, kConn);
    Pump();
    return d;
  }

  // A UDP endpoint on the port, open on socket 8.
  IoDevice* OpenUdp(uint8_t port = 6, uint8_t kind = IO_SOCKET_KIND_UDP) {
    IoDevice* d = nullptr;
    EXPECT_EQ(io_OpenSocketDevice(port - 5, &d, port, kind, kBindAddress, kBindPort), 0u);
    net.ReportCreated(8, port);
    Pump();
    net.ReportBound(8);
    Pump();
    net.Clear();
    return d;
  }

  // The owner closes; every close with completion then completes.
  void CloseAll(IoDevice** d) {
    io_DevClose(d);
    Pump();
    CompleteCloses();
  }

  void CompleteCloses() {
    const std::vector<NetRequest> requests = net.Requests();  // completing one may add requests
    for (const auto& r : requests) {
      if (r.op == NetOp::kCloseNotify && net.ClosePending(r.socket)) {
        net.ReportClosed(r.socket);
        Pump();
      }
    }
  }

  std::string Read(IoDevice* d, uint16_t max) {
    std::vector<uint8_t> buf(max);
    const uint16_t n = io_DevRead(d, buf.data(), max);
    return {buf.begin(), buf.begin() + n};
  }

  NetDouble net;
};

// ---- TCP ----

TEST_F(SocketDeviceTest, TcpLifeCycleListensAgainAfterPeerCloses) {
  IoDevice* d = nullptr;
  ASSERT_EQ(io_OpenSocketDevice(0, &d, 5, IO_SOCKET_KIND_TCP, kBindAddress, kBindPort), 0u);
  EXPECT_EQ(io_DevGetPortNumber(d), 5u);
  const NetRequest* create = net.Last(NetOp::kCreate);
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->client, net.Client());
  EXPECT_EQ(create->tag, 5);
  EXPECT_EQ(create->type, 0u);
  net.ReportCreated(kListen, 5);
  Pump();
  const NetRequest* bind = net.Last(NetOp::kBind);
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(bind->socket, kListen);
  EXPECT_EQ(bind->address, kBindAddress);
  EXPECT_EQ(bind->port, kBindPort);
  net.ReportBound(kListen);
  Pump();
  ASSERT_NE(net.Last(NetOp::kListen), nullptr);
  EXPECT_EQ(net.Last(NetOp::kListen)->socket, kListen);
  EXPECT_EQ(io_DevGetTxSpace(d), 0u);  // listening: no room before a client

  net.ReportAccepted(kListen, kConn);
  Pump();
  EXPECT_EQ(io_DevGetTxSpace(d), IO_SOCKET_TX_USABLE);
  net.Clear();
  net.ReportDataChain(kConn, {Text("hel"), Text("lo wo"), Text("rld")});
  Pump();
  EXPECT_EQ(io_DevGetRxCount(d), 11u);
  EXPECT_EQ(Read(d, 4), "hell");  // across the first two buffers
  ASSERT_EQ(net.Count(NetOp::kRecved), 1u);
  EXPECT_EQ(net.Last(NetOp::kRecved)->socket, kConn);
  EXPECT_EQ(net.Last(NetOp::kRecved)->count, 4);
  EXPECT_EQ(net.OutstandingPbufs(), 2);  // the first buffer was read completely and released

  EXPECT_EQ(io_DevWrite(d, "abc", 3), 3u);
  ASSERT_EQ(net.Count(NetOp::kSend), 1u);
  EXPECT_EQ(net.Last(NetOp::kSend)->socket, kConn);
  EXPECT_EQ(net.Last(NetOp::kSend)->data, Text("abc"));
  EXPECT_EQ(io_DevGetTxSpace(d), IO_SOCKET_TX_USABLE - 3);
  net.ReportSent(kConn, 3);
  Pump();
  EXPECT_EQ(io_DevGetTxSpace(d), IO_SOCKET_TX_USABLE);

  // The peer closes: the connection is closed, unread data stays readable.
  net.Clear();
  net.ReportPeerClosed(kConn);
  Pump();
  EXPECT_EQ(OpsOf(net.Requests()), std::vector<NetOp>{NetOp::kCloseNotify});
  EXPECT_EQ(net.Requests()[0].socket, kConn);
  EXPECT_EQ(io_DevGetRxCount(d), 7u);
  EXPECT_EQ(io_DevWrite(d, "xy", 2), 2u);  // no connection: dropped as sent
  EXPECT_EQ(net.Count(NetOp::kSend), 0u);
  ASSERT_TRUE(net.ReportClosed(kConn));
  Pump();
  EXPECT_EQ(io_DevGetRxCount(d), 7u);  // listening again, the data kept
  EXPECT_EQ(io_DevGetTxSpace(d), 0u);
  EXPECT_EQ(Read(d, 100), "o world");
  EXPECT_EQ(net.Count(NetOp::kRecved), 0u);  // no connection to open a window on

  // The next client is served.
  net.ReportAccepted(kListen, kConn2);
  Pump();
  EXPECT_EQ(io_DevWrite(d, "z", 1), 1u);
  EXPECT_EQ(net.Last(NetOp::kSend)->socket, kConn2);

  // Closing takes both sockets; the last object takes the client with it.
  net.Clear();
  io_DevClose(&d);
  EXPECT_EQ(d, nullptr);
  Pump();
  ASSERT_EQ(OpsOf(net.Requests()), (std::vector<NetOp>{NetOp::kCloseNotify, NetOp::kCloseNotify}));
  EXPECT_EQ(net.Requests()[0].socket, kConn2);
  EXPECT_EQ(net.Requests()[1].socket, kListen);
  ASSERT_TRUE(net.ReportClosed(kConn2));
  Pump();
  EXPECT_TRUE(net.Registered());  // the listening socket is still closing
  ASSERT_TRUE(net.ReportClosed(kListen));
  Pump();
  EXPECT_FALSE(net.Registered());
  EXPECT_EQ(net.Count(NetOp::kUnregister), 1u);
}

TEST_F(SocketDeviceTest, SecondClientReplacesTheFirst) {
  IoDevice* d = OpenConnected();
  net.ReportData(kConn, Text("unread"));
  Pump();
  ASSERT_EQ(io_DevWrite(d, "unsent", 6), 6u);
  EXPECT_EQ(io_DevGetTxSpace(d), IO_SOCKET_TX_USABLE - 6);
  net.Clear();

  net.ReportAccepted(kListen, kConn2);
  Pump();
  // The first connection is closed without a completion report.
  EXPECT_EQ(OpsOf(net.Requests()), std::vector<NetOp>{NetOp::kClose});
  EXPECT_EQ(net.Requests()[0].socket, kConn);
  EXPECT_EQ(io_DevGetRxCount(d), 0u);
  EXPECT_EQ(io_DevGetTxSpace(d), IO_SOCKET_TX_USABLE);
  EXPECT_EQ(io_DevWrite(d, "new", 3), 3u);
  EXPECT_EQ(net.Last(NetOp::kSend)->socket, kConn2);
  EXPECT_EQ(net.Last(NetOp::kSend)->data, Text("new"));

  // Reports of the old connection find no object.
  net.ReportData(kConn, Text("late"));
  Pump();
  EXPECT_TRUE(tk::Logged(IO_SOCKET_LOG_UNKNOWN_DATA));
  EXPECT_EQ(io_DevGetRxCount(d), 0u);
  CloseAll(&d);
  EXPECT_FALSE(net.Registered());
}

TEST_F(SocketDeviceTest, ClientAcceptedWhileTheOldConnectionClosesWaitsForIt) {
  IoDevice* d = OpenConnected();
  net.ReportData(kConn, Text("old"));
  net.ReportPeerClosed(kConn);
  Pump();
  net.Clear();
  net.ReportAccepted(kListen, 9);   // a first waiting client, then a second one
  net.ReportAccepted(kListen, kConn2);
  net.ReportData(kConn2, Text("early"));
  Pump();
  EXPECT_EQ(OpsOf(net.Requests()), std::vector<NetOp>{NetOp::kClose});  // the first waiting one
  EXPECT_EQ(net.Requests()[0].socket, 9);
  EXPECT_EQ(io_DevGetRxCount(d), 3u);  // still the old connection's data
  EXPECT_EQ(io_DevWrite(d, "x", 1), 1u);
  EXPECT_EQ(net.Count(NetOp::kSend), 0u);

  ASSERT_TRUE(net.ReportClosed(kConn));
  Pump();
  EXPECT_EQ(Read(d, 10), "early");
  EXPECT_EQ(net.Last(NetOp::kRecved)->socket, kConn2);
  EXPECT_EQ(io_DevWrite(d, "hi", 2), 2u);
  EXPECT_EQ(net.Last(NetOp::kSend)->socket, kConn2);
  CloseAll(&d);
  EXPECT_FALSE(net.Registered());
}

TEST_F(SocketDeviceTest, EveryWayThePeerLeavesEndsInListeningAgain) {
  const struct {
    const char* name;
    std::function<void(NetDouble&)> report;
  } cases[] = {
      {"peer closed", [](NetDouble& n) { n.ReportPeerClosed(kConn); }},
      {"event 7", [](NetDouble& n) { n.ReportEvent(kConn, 7); }},
      {"error 4", [](NetDouble& n) { n.ReportError(kConn, 4); }},
      {"error 5", [](NetDouble& n) { n.ReportError(kConn, 5); }},
      {"error 6", [](NetDouble& n) { n.ReportError(kConn, 6); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IoDevice* d = OpenConnected();
    tk::ClearLogs();
    c.report(net);
    c.report(net);  // a repeat while the connection closes changes nothing
    net.ReportEvent(kConn, 0);
    Pump();
    EXPECT_EQ(OpsOf(net.Requests()), std::vector<NetOp>{NetOp::kCloseNotify});
    ASSERT_TRUE(net.ReportClosed(kConn));
    Pump();
    EXPECT_TRUE(tk::Logs().empty());
    EXPECT_EQ(io_DevGetTxSpace(d), 0u);  // listening
    net.ReportAccepted(kListen, kConn2);
    Pump();
    EXPECT_EQ(io_DevGetTxSpace(d), IO_SOCKET_TX_USABLE);
    CloseAll(&d);
    ASSERT_FALSE(net.Registered());
  }
}

// Each step writes or acknowledges and checks the result, the sends posted
// (offset in the ring, length) and the space left.
struct RingStep {
  uint16_t write;  // 0: acknowledge `ack` bytes instead
  uint16_t ack;
  uint16_t result;
  std::vector<std::pair<uint16_t, uint16_t>> sends;
  uint16_t space;
};

TEST_F(SocketDeviceTest, TransmitRingKeepsOneByteFree) {
  const struct {
    const char* name;
    std::vector<RingStep> steps;
  } cases[] = {
      {"1072 never fits", {{1072, 0, 0, {}, 1071}}},
      {"1071 fills an empty ring", {{1071, 0, 1071, {{0, 1071}}, 0}, {1, 0, 0, {}, 0}}},
      {"a block that does not fit whole takes nothing", {{1000, 0, 1000, {{0, 1000}}, 71}, {72, 0, 0, {}, 71}}},
      {"a wrapped block is two sends",
       {{1000, 0, 1000, {{0, 1000}}, 71}, {0, 1000, 0, {}, 1071}, {100, 0, 100, {{1000, 72}, {0, 28}}, 971}}},
      {"space comes back with the acknowledgements",
       {{600, 0, 600, {{0, 600}}, 471}, {0, 200, 0, {}, 671}, {671, 0, 671, {{600, 472}, {0, 199}}, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IoDevice* d = OpenConnected();
    std::vector<uint8_t> data(1072);
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 13 + 1);
    const uint8_t* ring = nullptr;
    for (const auto& s : c.steps) {
      net.Clear();
      if (s.write != 0) {
        EXPECT_EQ(io_DevWrite(d, data.data(), s.write), s.result);
      } else {
        net.ReportSent(kConn, s.ack);
        Pump();
      }
      std::vector<uint8_t> sent;
      ASSERT_EQ(net.Count(NetOp::kSend), s.sends.size());
      for (size_t i = 0; i < s.sends.size(); i++) {
        const NetRequest& r = net.Requests()[i];
        EXPECT_EQ(r.socket, kConn);
        if (ring == nullptr && s.sends[i].first == 0) ring = r.where;
        if (ring != nullptr) {
          EXPECT_EQ(r.where, ring + s.sends[i].first);
        }
        EXPECT_EQ(r.count, s.sends[i].second);
        sent.insert(sent.end(), r.data.begin(), r.data.end());
      }
      if (!s.sends.empty()) {
        EXPECT_EQ(sent, std::vector<uint8_t>(data.begin(), data.begin() + s.write));
      }
      EXPECT_EQ(io_DevGetTxSpace(d), s.space);
    }
    CloseAll(&d);
    ASSERT_FALSE(net.Registered());
  }
}

TEST_F(SocketDeviceTest, AllSentNotificationFiresWhenTheRingDrains) {
  IoDevice* d = OpenConnected();
  io_DevNotifyOnTxSpace(d, IO_DEV_TX_ALL_SENT, Note);
  EXPECT_EQ(g_fired, std::vector<uint32_t>{5});  // empty ring: at once
  ASSERT_EQ(io_DevWrite(d, "abcd", 4), 4u);
  io_DevNotifyOnTxSpace(d, IO_DEV_TX_ALL_SENT, Note);
  net.ReportSent(kConn, 3);
  Pump();
  EXPECT_EQ(g_fired.size(), 1u);
  net.ReportSent(kConn, 1);
  Pump();
  EXPECT_EQ(g_fired, (std::vector<uint32_t>{5, 5}));
  CloseAll(&d);
}

TEST_F(SocketDeviceTest, ReceiveNotificationAndZeroThresholds) {
  IoDevice* d = OpenConnected();
  io_DevNotifyOnRx(d, 4, 0, Note);
  net.ReportData(kConn, Text("ab"));
  Pump();
  EXPECT_TRUE(g_fired.empty());
  net.ReportData(kConn, Text("cd"));
  Pump();
  EXPECT_EQ(g_fired, std::vector<uint32_t>{5});

  // A threshold of 0 is always met: logged, and the caller told at once.
  tk::ClearLogs();
  io_DevNotifyOnRx(d, 0, 100, Note);
  io_DevNotifyOnTxSpace(d, 0, Note);
  EXPECT_EQ(g_fired, (std::vector<uint32_t>{5, 5, 5}));
  EXPECT_EQ(tk::LogCount(IO_SOCKET_LOG_ZERO_MIN), 2u);

  // Discarding opens the receive window by what was dropped.
  net.Clear();
  EXPECT_EQ(io_DevDiscardRx(d), 4u);
  EXPECT_EQ(io_DevGetRxCount(d), 0u);
  ASSERT_EQ(net.Count(NetOp::kRecved), 1u);
  EXPECT_EQ(net.Last(NetOp::kRecved)->count, 4);
  CloseAll(&d);
}

// ---- UDP ----

TEST_F(SocketDeviceTest, UdpAnswersTheLastSender) {
  for (uint8_t kind : {uint8_t{1}, IO_SOCKET_KIND_UDP}) {
    SCOPED_TRACE(kind);
    IoDevice* d = nullptr;
    ASSERT_EQ(io_OpenSocketDevice(1, &d, 6, kind, kBindAddress, kBindPort), 0u);
    EXPECT_EQ(net.Last(NetOp::kCreate)->type, kind);
    EXPECT_EQ(io_DevWrite(d, "early", 5), 0u);  // not open yet
    net.ReportCreated(8, 6);
    Pump();
    net.ReportBound(8);
    Pump();
    EXPECT_EQ(net.Count(NetOp::kListen), 0u);
    EXPECT_EQ(io_DevGetTxSpace(d), IO_SOCKET_TX_USABLE);
    EXPECT_EQ(io_DevWrite(d, "nobody", 6), 0u);  // no datagram received yet
    EXPECT_EQ(net.Count(NetOp::kSendTo), 0u);

    net.ReportData(8, Text("ping"), 0x0A000007, 5001);
    Pump();
    EXPECT_EQ(Read(d, 10), "ping");
    EXPECT_EQ(net.Count(NetOp::kRecved), 0u);
    EXPECT_EQ(io_DevWrite(d, "pong", 4), 4u);
    net.ReportData(8, Text(""), 0x0A000009, 5002);  // an empty datagram still names the peer
    Pump();
    EXPECT_EQ(io_DevGetRxCount(d), 0u);
    EXPECT_EQ(io_DevWrite(d, "pang", 4), 4u);
    ASSERT_EQ(net.Count(NetOp::kSendTo), 2u);
    std::vector<NetRequest> sends;
    for (const auto& r : net.Requests()) {
      if (r.op == NetOp::kSendTo) sends.push_back(r);
    }
    EXPECT_EQ(sends[0].socket, 8);
    EXPECT_EQ(sends[0].address, 0x0A000007u);
    EXPECT_EQ(sends[0].port, 5001);
    EXPECT_EQ(sends[0].data, Text("pong"));
    EXPECT_EQ(sends[1].address, 0x0A000009u);
    EXPECT_EQ(sends[1].port, 5002);
    EXPECT_EQ(sends[1].data, Text("pang"));

    // Send-done and non-zero sent reports change nothing.
    net.ReportSendDone(8, 2);
    net.ReportSent(8, 4);
    net.ReportEvent(8, 0);
    Pump();
    EXPECT_EQ(io_DevWrite(d, "more", 4), 4u);

    net.Clear();
    io_DevClose(&d);
    Pump();
    EXPECT_EQ(OpsOf(net.Requests()), std::vector<NetOp>{NetOp::kCloseNotify});
    ASSERT_TRUE(net.ReportClosed(8));
    Pump();
    EXPECT_FALSE(net.Registered());
  }
}

TEST_F(SocketDeviceTest, UdpWriteTakesNothingWithoutAPacketBuffer) {
  IoDevice* d = OpenUdp();
  net.ReportData(8, Text("hi"));
  Pump();
  net.SetPbufAvailable(false);
  EXPECT_EQ(io_DevWrite(d, "reply", 5), 0u);
  EXPECT_EQ(net.Count(NetOp::kSendTo), 0u);
  net.SetPbufAvailable(true);
  EXPECT_EQ(io_DevWrite(d, "reply", 5), 5u);
  // A datagram larger than one buffer goes out whole from a chain.
  std::vector<uint8_t> big(1000);
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint8_t>(i * 31);
  EXPECT_EQ(io_DevWrite(d, big.data(), 1000), 1000u);
  EXPECT_EQ(net.Last(NetOp::kSendTo)->data, big);
  CloseAll(&d);
}

// ---- Error reports: the port goes out of service ----

TEST_F(SocketDeviceTest, ErrorReportsCloseTheSocketsAndStopService) {
  enum Setup { kTcpBinding, kTcpListening, kTcpConnected, kUdpOpen };
  const struct {
    const char* name;
    Setup setup;
    std::function<void(NetDouble&)> report;
    uint32_t what;
    std::vector<uint8_t> closed;  // sockets closed with completion
  } cases[] = {
      {"tcp bind error", kTcpBinding, [](NetDouble& n) { n.ReportBound(kListen, 11); }, IO_SOCKET_ERR_BOUND, {kListen}},
      {"tcp accept shortage", kTcpListening, [](NetDouble& n) { n.ReportError(kListen, 2); },
       IO_SOCKET_ERR_ERROR, {kListen}},
      {"tcp event 7 while listening", kTcpListening, [](NetDouble& n) { n.ReportEvent(kListen, 7); },
       IO_SOCKET_ERR_EVENT, {kListen}},
      {"tcp send-done error", kTcpConnected, [](NetDouble& n) { n.ReportSendDone(kConn, 2); },
       IO_SOCKET_ERR_SEND_DONE, {kConn, kListen}},
      {"tcp unknown event", kTcpConnected, [](NetDouble& n) { n.ReportEvent(kConn, 9); }, IO_SOCKET_ERR_EVENT,
       {kConn, kListen}},
      {"tcp unknown error code", kTcpConnected, [](NetDouble& n) { n.ReportError(kConn, 3); }, IO_SOCKET_ERR_ERROR,
       {kConn, kListen}},
      {"tcp sender address 0", kTcpConnected, [](NetDouble& n) { n.ReportData(kConn, Text("x"), 0, 1); },
       IO_SOCKET_ERR_DATA, {kConn, kListen}},
      {"udp event", kUdpOpen, [](NetDouble& n) { n.ReportEvent(8, 2); }, IO_SOCKET_ERR_EVENT, {8}},
      {"udp error code", kUdpOpen, [](NetDouble& n) { n.ReportError(8, 1); }, IO_SOCKET_ERR_ERROR, {8}},
      {"udp sent count 0", kUdpOpen, [](NetDouble& n) { n.ReportSent(8, 0); }, IO_SOCKET_ERR_SENT, {8}},
      {"udp sender address 0", kUdpOpen, [](NetDouble& n) { n.ReportData(8, Text("x"), 0, 1); }, IO_SOCKET_ERR_DATA,
       {8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IoDevice* d = nullptr;
    if (c.setup == kTcpBinding) {
      io_OpenSocketDevice(0, &d, 5, IO_SOCKET_KIND_TCP, kBindAddress, kBindPort);
      net.ReportCreated(kListen, 5);
      Pump();
    } else if (c.setup == kTcpListening) {
      d = OpenTcp();
    } else {
      d = c.setup == kTcpConnected ? OpenConnected() : OpenUdp();
      // Unread data is dropped with the service.
      net.ReportData(c.setup == kTcpConnected ? kConn : 8, Text("unread"));
      Pump();
    }
    net.Clear();
    tk::ClearLogs();
    c.report(net);
    Pump();
    ASSERT_EQ(tk::LogCount(IO_SOCKET_LOG_ERROR_REPORT), 1u);
    EXPECT_EQ(tk::Logs()[0].aux1, c.what);
    std::vector<uint8_t> closed;
    for (const auto& r : net.Requests()) {
      EXPECT_EQ(r.op, NetOp::kCloseNotify);
      closed.push_back(r.socket);
    }
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(io_DevGetRxCount(d), 0u);
    EXPECT_EQ(io_DevGetTxSpace(d), IO_SOCKET_TX_USABLE);

    // Closed reports leave the object to its owner; its close releases it.
    CompleteCloses();
    EXPECT_TRUE(net.Registered());
    net.Clear();
    io_DevClose(&d);
    Pump();
    EXPECT_EQ(OpsOf(net.Requests()), std::vector<NetOp>{NetOp::kUnregister});
    ASSERT_FALSE(net.Registered());  // the next open makes the registry again
  }
}

TEST_F(SocketDeviceTest, CreationErrorLeavesThePortWithoutService) {
  IoDevice* d = nullptr;
  io_OpenSocketDevice(0, &d, 5, IO_SOCKET_KIND_TCP, kBindAddress, kBindPort);
  net.Clear();
  net.ReportCreated(kListen, 5, 1);
  Pump();
  EXPECT_TRUE(net.Requests().empty());
  EXPECT_EQ(tk::LogCount(IO_SOCKET_LOG_ERROR_REPORT), 1u);
  EXPECT_EQ(io_DevWrite(d, "x", 1), 1u);  // dropped
  io_DevClose(&d);
  Pump();
  EXPECT_FALSE(net.Registered());
}

TEST_F(SocketDeviceTest, CloseBeforeTheSocketExistsClosesItOnArrival) {
  IoDevice* d = nullptr;
  io_OpenSocketDevice(0, &d, 5, IO_SOCKET_KIND_TCP, kBindAddress, kBindPort);
  io_DevClose(&d);
  Pump();
  EXPECT_TRUE(net.Registered());  // the creation report is still to come
  net.Clear();
  net.ReportCreated(kListen, 5);
  Pump();
  EXPECT_EQ(OpsOf(net.Requests()), std::vector<NetOp>{NetOp::kCloseNotify});
  ASSERT_TRUE(net.ReportClosed(kListen));
  Pump();
  EXPECT_FALSE(net.Registered());
}

// ---- Kinds, registry, unknown sockets ----

TEST_F(SocketDeviceTest, UnknownKindMakesNoDevice) {
  IoDevice stale{};
  IoDevice* d = &stale;  // the caller's handle is cleared, never left stale
  EXPECT_EQ(io_OpenSocketDevice(0, &d, 5, 4, kBindAddress, kBindPort), 1u);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(net.Count(NetOp::kCreate), 0u);
}

TEST_F(SocketDeviceTest, RegistryIsMadeAgainAfterTheLastObjectLeaves) {
  IoDevice* a = OpenUdp(6);
  IoDevice* b = OpenTcp(7);
  CloseAll(&a);
  EXPECT_TRUE(net.Registered());
  CloseAll(&b);
  EXPECT_FALSE(net.Registered());
  net.Clear();
  net.SetRegisterResult(2);
  IoDevice* c = nullptr;
  ASSERT_EQ(io_OpenSocketDevice(4, &c, 9, IO_SOCKET_KIND_UDP, kBindAddress, kBindPort), 0u);
  EXPECT_EQ(OpsOf(net.Requests()), (std::vector<NetOp>{NetOp::kRegister, NetOp::kCreate}));
  EXPECT_EQ(net.Last(NetOp::kCreate)->client, 2);
  net.ReportCreated(8, 9);
  Pump();
  net.ReportBound(8);
  Pump();
  net.Clear();
  CloseAll(&c);
  EXPECT_FALSE(net.Registered());
  EXPECT_EQ(net.Last(NetOp::kUnregister)->client, 2);
}

TEST_F(SocketDeviceTest, DataForAnUnknownSocketIsReleasedAndLogged) {
  IoDevice* d = OpenUdp();
  net.ReportDataChain(11, {Text("lost"), Text("too")});
  Pump();
  ASSERT_EQ(tk::LogCount(IO_SOCKET_LOG_UNKNOWN_DATA), 1u);
  EXPECT_EQ(tk::Logs()[0].aux1, 11u);
  EXPECT_EQ(tk::Logs()[0].aux2, 7u);
  EXPECT_EQ(net.OutstandingPbufs(), 0);
  CloseAll(&d);
}

// ---- Stops ----

TEST_F(SocketDeviceTest, ReportsRuledOutByTheObjectsOwnRequestsStop) {
  const struct {
    const char* name;
    std::function<void(SocketDeviceTest&, NetDouble&)> run;
    uint32_t info1;
    uint32_t info2;
  } cases[] = {
      {"created for a port with no object",
       [](SocketDeviceTest&, NetDouble& n) {
         n.ReportCreated(kListen, 7);
         Pump();
       },
       IO_SOCKET_FATAL_NO_OBJECT, 7},
      {"foreign listening id",
       [](SocketDeviceTest& t, NetDouble& n) {
         t.OpenConnected();
         n.ReportAccepted(kConn, kConn2);
         Pump();
       },
       IO_SOCKET_FATAL_LISTENING, kConn},
      {"udp accepted",
       [](SocketDeviceTest& t, NetDouble& n) {
         t.OpenUdp();
         n.ReportAccepted(8, 9);
         Pump();
       },
       IO_SOCKET_FATAL_ACCEPTED, IO_SOCKET_OPEN},
      {"tcp accepted while binding",
       [](SocketDeviceTest&, NetDouble& n) {
         IoDevice* d;
         io_OpenSocketDevice(0, &d, 5, IO_SOCKET_KIND_TCP, kBindAddress, kBindPort);
         n.ReportCreated(kListen, 5);
         Pump();
         n.ReportAccepted(kListen, kConn);
         Pump();
       },
       IO_SOCKET_FATAL_ACCEPTED, IO_SOCKET_BINDING},
      {"udp bound when open",
       [](SocketDeviceTest& t, NetDouble& n) {
         t.OpenUdp();
         n.ReportBound(8);
         Pump();
       },
       IO_SOCKET_FATAL_BOUND, IO_SOCKET_OPEN},
      {"tcp closed for the listening socket while the connection closes",
       [](SocketDeviceTest& t, NetDouble& n) {
         t.OpenConnected();
         n.ReportPeerClosed(kConn);
         Pump();
         const NetStatusEvent r{kListen, 0};
         n.Last(NetOp::kCloseNotify)->closed(&r);
         Pump();
       },
       IO_SOCKET_FATAL_CLOSED, IO_SOCKET_CLOSING_CONN | kListen << 8},
      {"read of 0 bytes",
       [](SocketDeviceTest& t, NetDouble&) {
         uint8_t b;
         io_DevRead(t.OpenConnected(), &b, 0);
       },
       IO_SOCKET_FATAL_ZERO_READ, 0},
      {"second object for a port",
       [](SocketDeviceTest& t, NetDouble&) {
         IoDevice* d;
         t.OpenUdp(6);
         io_OpenSocketDevice(1, &d, 6, IO_SOCKET_KIND_TCP, kBindAddress, kBindPort);
       },
       IO_SOCKET_FATAL_SECOND, 6},
      {"registry made twice", [](SocketDeviceTest&, NetDouble&) { io_SocketRegistryStart(); },
       IO_SOCKET_FATAL_REGISTRY, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    EXPECT_FATAL(c.run(*this, net), c.info1, c.info2);
  }
}

}  // namespace
