// The default route listener against a recording socket layer: its start
// sequence, the RIP response walk, the route timer on the virtual clock, the
// receive checks, and the running radio's client table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "device_api/api_service.h"
#include "core/bitfield.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_socket_double.h"
#include "packet_data/net/net_sockets.h"
#include "pers/services/route_listener.h"
#include "tests/core/boot_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum class SocketOp { kRegister, kCreate, kBind, kClose, kUnregister };
struct SocketReq {
  SocketOp op;
  uint32_t a, b, c;
  bool operator==(const SocketReq&) const = default;
};

// Records the requests and keeps the registered call-backs.
class RecordingSockets : public NetSocketDouble {
 public:
  static constexpr uint8_t kApiClient = NET_CLIENTS - 2;
  std::vector<SocketReq> requests;
  const NetClientCallbacks* table = nullptr;
  uint8_t register_result = 3;

  uint8_t ClientRegister(const NetClientCallbacks* t) override {
    // The device API's service starts with every boot: not the listener.
    if (t != nullptr && t->onCreated == api_OnSocketCreated) return kApiClient;
    table = t;
    requests.push_back({SocketOp::kRegister, register_result, 0, 0});
    return register_result;
  }
  void ClientUnregister(uint8_t) override { requests.push_back({SocketOp::kUnregister, 0, 0, 0}); }
  void Create(const NetCreateRequest& r) override {
    if (r.client != kApiClient) requests.push_back({SocketOp::kCreate, r.client, r.tag, r.type});
  }
  void Bind(const NetAddrRequest& r) override { requests.push_back({SocketOp::kBind, r.socket, r.address, r.port}); }
  void Listen(uint8_t) override {}
  void Recved(const NetRecvedRequest&) override {}
  void Write(uint8_t, const uint8_t*, uint16_t) override {}
  void SendTo(const NetSendToRequest& r) override { net_PbufFree(r.pbuf); }
  void Close(uint8_t socket) override { requests.push_back({SocketOp::kClose, socket, 0, 0}); }
  void CloseNotify(uint8_t, NetCloseDoneFn) override {}
  bool PbufAvailable(uint16_t) override { return true; }
};

std::vector<std::pair<uint32_t, uint32_t>>& RouteHeard() {
  static std::vector<std::pair<uint32_t, uint32_t>> v;
  return v;
}
void RouteListenerFn(uint32_t gateway, uint32_t metric) { RouteHeard().emplace_back(gateway, metric); }
// A second listener, heard with its metric plus 100.
void RouteListenerPlus100(uint32_t gateway, uint32_t metric) { RouteHeard().emplace_back(gateway, metric + 100); }

constexpr uint32_t kRipRouter = 0x0A000001;  // 10.0.0.1
constexpr uint8_t kRipSocket = 5;

// A RIP response (command 2, version 1) of the entries {destination, metric}.
Bytes RipResponse(const std::vector<std::pair<uint32_t, uint32_t>>& entries, uint8_t command = 2) {
  Bytes b = {command, 1, 0, 0};
  for (const auto& [destination, metric] : entries) {
    Bytes e(20, 0);
    sys_PutBe16(&e[0], 2);
    sys_PutBe32(&e[4], destination);
    sys_PutBe32(&e[16], metric);
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

}  // namespace

class RouteListenerTest : public BootedTest {
 protected:
  void SetUp() override {
    net_SetSocketDouble(&sockets_);
    BootedTest::SetUp();
    RouteHeard().clear();
    live_ = net_PbufLiveCount();
  }
  void TearDown() override {
    EXPECT_EQ(net_PbufLiveCount(), live_) << "every received buffer is freed";
    net_SetSocketDouble(nullptr);
    BootedTest::TearDown();
  }
  static void OnPers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  void Created(uint8_t socket, uint32_t status = 0) {
    const NetCreatedEvent r = {socket, 0, status};
    sockets_.table->onCreated(&r);
    tk::RunFor(10);
  }
  void Bound(uint8_t socket, uint32_t status = 0) {
    const NetBoundEvent r = {socket, 520, status};
    sockets_.table->onBound(&r);
    tk::RunFor(10);
  }
  void Listening() {
    Created(kRipSocket);
    Bound(kRipSocket);
    ASSERT_EQ(pers_RouteView().state, PERS_ROUTE_LISTENING);
    OnPers([] { net_DefaultRouteListenerAdd(RouteListenerFn); });
    RouteHeard().clear();
  }
  void Datagram(const Bytes& bytes, uint32_t address = kRipRouter, uint16_t port = 520) {
    NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(bytes.size()));
    ASSERT_NE(p, nullptr);
    net_PbufCopyIn(p, bytes.data(), static_cast<uint16_t>(bytes.size()));
    const NetDatagramEvent r = {kRipSocket, p, address, port};
    sockets_.table->onReceived(&r);
    tk::RunFor(10);
  }
  RecordingSockets sockets_;
  uint32_t live_ = 0;
};

TEST_F(RouteListenerTest, StartRegistersCreatesAndBindsTo520) {
  // The socket devices may register first; the listener's registration is
  // followed at once by its socket request.
  ASSERT_GE(sockets_.requests.size(), 2u);
  EXPECT_EQ((std::vector<SocketReq>(sockets_.requests.end() - 2, sockets_.requests.end())),
            (std::vector<SocketReq>{{SocketOp::kRegister, 3, 0, 0}, {SocketOp::kCreate, 3, 0, 3}}));
  EXPECT_EQ(pers_RouteView().state, PERS_ROUTE_SOCKET_REQUESTED);
  EXPECT_EQ(pers_RouteView().client, 3);
  ASSERT_NE(sockets_.table, nullptr);
  EXPECT_NE(sockets_.table->onCreated, nullptr);
  EXPECT_NE(sockets_.table->onBound, nullptr);
  EXPECT_NE(sockets_.table->onReceived, nullptr);
  EXPECT_EQ(sockets_.table->onError, nullptr);
  Created(kRipSocket);
  EXPECT_EQ(sockets_.requests.back(), (SocketReq{SocketOp::kBind, kRipSocket, 0, 520}));
  EXPECT_EQ(pers_RouteView().state, PERS_ROUTE_BIND_REQUESTED);
  // A second socket report closes the socket it names.
  Created(9);
  EXPECT_EQ(sockets_.requests.back(), (SocketReq{SocketOp::kClose, 9, 0, 0}));
  Bound(kRipSocket);
  EXPECT_EQ(pers_RouteView().state, PERS_ROUTE_LISTENING);
  EXPECT_EQ(pers_RouteView().socket, kRipSocket);
}

TEST_F(RouteListenerTest, SecondStartStops) {
  EXPECT_THROW(OnPers([] { pers_RouteListenerStart(); }), tk::FatalStop);
}

TEST_F(RouteListenerTest, ClientTableFullStops) {
  OnPers([] { pers_RouteListenerTestReset(); });
  sockets_.register_result = NET_CLIENT_NONE;
  EXPECT_THROW(OnPers([] { pers_RouteListenerStart(); }), tk::FatalStop);
}

TEST_F(RouteListenerTest, RefusedSocketStops) { EXPECT_THROW(Created(kRipSocket, 1), tk::FatalStop); }

TEST_F(RouteListenerTest, RefusedBindStops) {
  Created(kRipSocket);
  EXPECT_THROW(Bound(kRipSocket, 11), tk::FatalStop);
}

// Every add hands over the current pair (the data port adds its listener
// again at each link-up); the list keeps a listener once, moved to the end.
TEST_F(RouteListenerTest, ListenerCalledAtEachAddAndKeptOnceAtTheEnd) {
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  Created(kRipSocket);
  Bound(kRipSocket);
  OnPers([] {
    net_DefaultRouteListenerAdd(RouteListenerFn);
    net_DefaultRouteListenerAdd(RouteListenerPlus100);
  });
  Datagram(RipResponse({{0, 2}}));
  OnPers([] { net_DefaultRouteListenerAdd(RouteListenerFn); });
  EXPECT_EQ(RouteHeard(), (Pairs{{0, 16}, {0, 116}, {kRipRouter, 2}, {kRipRouter, 102}, {kRipRouter, 2}}));
  RouteHeard().clear();
  Datagram(RipResponse({{0, 3}}));
  EXPECT_EQ(RouteHeard(), (Pairs{{kRipRouter, 103}, {kRipRouter, 3}})) << "kept once, the re-added one last";
}

TEST_F(RouteListenerTest, ListenerAddBeforeTheStartStops) {
  OnPers([] { pers_RouteListenerTestReset(); });
  EXPECT_THROW(OnPers([] { net_DefaultRouteListenerAdd(RouteListenerFn); }), tk::FatalStop);
}

TEST_F(RouteListenerTest, DefaultRouteInTheSecondEntry) {
  Listening();
  Datagram(RipResponse({{0x0A010000, 1}, {0, 3}, {0, 5}}));
  EXPECT_EQ(RouteHeard(), (std::vector<std::pair<uint32_t, uint32_t>>{{kRipRouter, 3}}));
  EXPECT_TRUE(pers_RouteView().timer_running);
}

// Metric 16 stops the timer and is told once; the same pair only restarts
// the timer; 180 s without a refresh gives (gateway, 16).
TEST_F(RouteListenerTest, MetricAndTimer) {
  Listening();
  Datagram(RipResponse({{0, 2}}));
  tk::RunFor(100'000);
  Datagram(RipResponse({{0, 2}}));
  EXPECT_EQ(RouteHeard().size(), 1u) << "unchanged: not told";
  tk::RunFor(170'000);
  EXPECT_EQ(RouteHeard().size(), 1u) << "the refresh restarted the 180 s";
  tk::RunFor(10'100);
  EXPECT_EQ(RouteHeard(), (std::vector<std::pair<uint32_t, uint32_t>>{{kRipRouter, 2}, {kRipRouter, 16}}));
  EXPECT_FALSE(pers_RouteView().timer_running);

  RouteHeard().clear();
  Datagram(RipResponse({{0, 4}}));
  Datagram(RipResponse({{0, 16}}));
  Datagram(RipResponse({{0, 16}}));
  EXPECT_EQ(RouteHeard(), (std::vector<std::pair<uint32_t, uint32_t>>{{kRipRouter, 4}, {kRipRouter, 16}}));
  EXPECT_FALSE(pers_RouteView().timer_running);
  tk::RunFor(200'000);
  EXPECT_EQ(RouteHeard().size(), 2u) << "a stopped timer tells nobody";
}

// Only responses from port 520 of a unicast router with a metric of 1..16
// in a whole entry set the gateway (RFC 1058 3.4.2).
TEST_F(RouteListenerTest, ReceiveChecks) {
  Listening();
  const Bytes one = RipResponse({{0, 3}});
  const Bytes short23(one.begin(), one.begin() + 23);
  Bytes half = RipResponse({{0x0A010000, 1}});
  const Bytes tail = RipResponse({{0, 3}});
  half.insert(half.end(), tail.begin() + 4, tail.begin() + 14);
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t address;
    uint16_t port;
    bool counted;  // dropped by a receive check (not merely foreign)
  };
  const Case cases[] = {
      {"a 24-byte request", RipResponse({{0, 3}}, 1), kRipRouter, 520, false},
      {"23 bytes", short23, kRipRouter, 520, false},
      {"source port 519", RipResponse({{0, 3}}), kRipRouter, 519, true},
      {"metric 0", RipResponse({{0, 0}}), kRipRouter, 520, true},
      {"metric 17", RipResponse({{0, 17}}), kRipRouter, 520, true},
      {"source 0.0.0.0", RipResponse({{0, 3}}), 0, 520, true},
      {"source 255.255.255.255", RipResponse({{0, 3}}), 0xFFFFFFFF, 520, true},
      {"source 224.0.0.9", RipResponse({{0, 3}}), 0xE0000009, 520, true},
      {"a trailing half entry", half, kRipRouter, 520, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t dropped = pers_RouteView().dropped;
    Datagram(c.bytes, c.address, c.port);
    EXPECT_TRUE(RouteHeard().empty());
    EXPECT_EQ(pers_RouteView().dropped - dropped, c.counted ? 1u : 0u);
    EXPECT_FALSE(pers_RouteView().timer_running);
  }
  // A bad entry does not hide a good one after it.
  Datagram(RipResponse({{0, 0}, {0, 6}}));
  EXPECT_EQ(RouteHeard(), (std::vector<std::pair<uint32_t, uint32_t>>{{kRipRouter, 6}}));
}

TEST_F(RouteListenerTest, DatagramBeforeListeningIsFreed) {
  Datagram(RipResponse({{0, 3}}));
  EXPECT_EQ(pers_RouteView().metric, 16u);
}

// The running radio has no socket double: the real socket layer creates
// the listener's UDP socket and binds it to 520; the client table holds 12
// and a 13th registration stops the radio.
class RouteListenerRadio : public BootedTest {};

TEST_F(RouteListenerRadio, RealLayerBindsTheSocketTo520) {
  ASSERT_EQ(tk::RunUntil([] { return pers_RouteView().state == PERS_ROUTE_LISTENING; }, 2'000), KERN_RUN_CONDITION);
  const PersRouteView v = pers_RouteView();
  EXPECT_LT(v.client, NET_CLIENTS);
  const NetSocketSlot* slot = net_SocketSlot(v.socket);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->type, NET_SOCKET_UDP);
  EXPECT_EQ(slot->client, v.client);
  ASSERT_NE(slot->pcb, nullptr);
  static const NetClientCallbacks table = {};
  std::vector<uint8_t> got;
  for (uint8_t i = 0; i < NET_CLIENTS; ++i) {
    if (net_Client(i) == nullptr) got.push_back(net_ClientRegister(&table));
  }
  std::vector<uint8_t> sorted = got;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no entry twice";
  EXPECT_TRUE(std::find(got.begin(), got.end(), v.client) == got.end()) << "the listener holds its own";
  EXPECT_FATAL(net_ClientRegister(&table), NET_FATAL_CLIENTS_FULL, NET_CLIENTS);
}
