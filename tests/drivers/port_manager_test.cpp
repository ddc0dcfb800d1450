// Serial port manager on the running system: the start-up owners, releases
// per port class, misuse stops, the API type maps, the listener record from
// codeplug records, the default owner's '^' window and echo, bridge copying
// between a UART and a socket device, set rate and hold-off.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/task.h"
#include "drivers/bt_serial_pipe.h"
#include "drivers/serial_device.h"
#include "drivers/serial_port_manager.h"
#include "drivers/socket_device.h"
#include "platform/board/serial_block.h"
#include "storage/factory_codeplug.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/drivers/net_double.h"
#include "tests/packet_data/net_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

constexpr uint32_t kFree = IO_PORT_OWNER_FREE;
constexpr uint32_t kDefault = IO_PORT_OWNER_DEFAULT;
constexpr uint32_t kScp = 4;   // serial command protocol
constexpr uint32_t kGps = 5;   // GPS receiver link
constexpr uint32_t kManagedLink = 7;  // serial accessory link
// UART controller behind logical ports 0, 1 and 2.
constexpr uint32_t kController[3] = {2, 0, 1};

// ---- A recording owner --------------------------------------------------------------

struct OwnerCall {
  bool open;
  IoDevice* device;
  PortBridge* bridge;
  IoDevice* first;
  IoDevice* second;
};
std::vector<OwnerCall> g_calls;
uint32_t g_open_result;

uint32_t RecOpen(IoDevice* d, PortBridge* b, IoDevice* f, IoDevice* s) {
  g_calls.push_back({true, d, b, f, s});
  return g_open_result;
}
void RecClose(IoDevice* d, PortBridge* b, IoDevice* f, IoDevice* s) { g_calls.push_back({false, d, b, f, s}); }
const PortOwnerOps kRecOps = {RecOpen, RecClose};

std::vector<PortListenerRecord> g_records;
void Listen(const PortListenerRecord* r) { g_records.push_back(*r); }

std::vector<std::pair<uint8_t, uint32_t>> g_owner_changes;
void Observe(uint8_t port, uint32_t owner) {
  EXPECT_EQ(sys_CurrentContextId(), static_cast<uint32_t>(TASK_SISCM_LOW_LATENCY));
  g_owner_changes.emplace_back(port, owner);
}

// Delivers bytes to a default-owned port the way its far end would.
void Deliver(uint8_t port, const std::vector<uint8_t>& bytes) {
  if (port <= 2) {
    board_SerialFeed(kController[port], bytes.data(), bytes.size());
  } else if (port == 10) {
    io_BtSerialDeliver(bytes.data(), static_cast<uint16_t>(bytes.size()));
  } else {
    // The other pipe, joined to this one, writes.
    IoDevice* pair[2] = {io_PortGetDevice(3), io_PortGetDevice(4)};
    io_DevLink(pair, 2);
    ASSERT_EQ(io_DevWrite(io_PortGetDevice(port == 3 ? 4 : 3), bytes.data(), static_cast<uint16_t>(bytes.size())),
              bytes.size());
  }
}

// ---- Codeplug fixtures ----------------------------------------------------------------

struct NetRecord {
  uint8_t port;
  uint32_t protocol;
  uint16_t number;
};

// Instance 1 as the factory makes it, with the network port records replaced.
uint32_t BuildInstance1(const std::vector<NetRecord>& records) {
  const FcInstance& factory = fc_FactoryInstance(1);
  static std::vector<FcTable> tables;
  static std::vector<FcValue> values;
  tables.assign(factory.tables, factory.tables + factory.tableCount);
  for (FcTable& t : tables) {
    if (t.table == 0x5E) t.records = static_cast<uint16_t>(records.size());
  }
  values.clear();
  for (uint32_t i = 0; i < factory.valueCount; i++) {
    if ((factory.values[i].id & 0xFF00) != 0x5E00) values.push_back(factory.values[i]);
  }
  for (uint16_t r = 0; r < records.size(); r++) {
    values.push_back({IO_PORT_NET_PORT_FIELD, r, records[r].port, nullptr, nullptr, 0});
    values.push_back({IO_PORT_NET_PROTOCOL_FIELD, r, records[r].protocol, nullptr, nullptr, 0});
    values.push_back({IO_PORT_NET_NUMBER_FIELD, r, records[r].number, nullptr, nullptr, 0});
  }
  static FcInstance inst;
  inst = {factory.lastTable, tables.data(), static_cast<uint32_t>(tables.size()), values.data(),
          static_cast<uint32_t>(values.size())};
  return BuildCodeplugInstance(1, inst);
}

class PortTest : public DriverTest {
 protected:
  void SetUp() override {
    net_ = std::make_unique<NetDouble>();  // before the boot, which registers the network client
    g_calls.clear();
    g_open_result = 0;
    g_records.clear();
    g_owner_changes.clear();
    DriverTest::SetUp();
    ASSERT_EQ(io_PortGetOwner(0), IO_PORT_OWNER_DEFAULT);  // the PERS task's start started the ports
    io_PortSetOwnerObserver(Observe);
  }
  void TearDown() override {
    io_PortSetOwnerObserver(nullptr);
    DriverTest::TearDown();
    net_.reset();
  }
  static void Run() { tk::RunFor(20); }
  void Assign(uint8_t port, uint32_t owner, const PortOwnerOps* ops = &kRecOps) {
    io_PortPostAssign(port, owner, ops);
    Run();
  }
  void Release(uint8_t port) {
    io_PortPostEvent(port);
    Run();
  }
  std::unique_ptr<NetDouble> net_;
};

// ---- Start-up, assignment and release ------------------------------------------------

TEST_F(PortTest, StartUpOwnerTable) {
  const uint32_t want[IO_PORT_COUNT] = {kDefault, kFree, kFree, kDefault, kDefault, kFree,
                                        kFree,    kFree, kFree, kFree,    kDefault};
  for (uint8_t p = 0; p < IO_PORT_COUNT; p++) {
    EXPECT_EQ(io_PortGetOwner(p), want[p]) << int{p};
    EXPECT_EQ(io_PortGetDevice(p) != nullptr, want[p] == kDefault) << int{p};
    EXPECT_FALSE(io_PortIsHeld(p)) << int{p};
    if (want[p] == kDefault) {
      EXPECT_EQ(io_PortFindByDevice(io_PortGetDevice(p)), p);
      EXPECT_EQ(io_DevGetPortNumber(io_PortGetDevice(p)), p);
    }
  }
  EXPECT_EQ(io_PortFindByOwner(kDefault).first, 0);
  EXPECT_EQ(io_PortFindByOwner(kDefault).last, 10) << "the last further port";
  EXPECT_EQ(io_PortFindByOwner(kScp).first, IO_PORT_NONE);
  EXPECT_FALSE(io_PortIsOwnedBy(kDefault, IO_PORT_NONE));
}

TEST_F(PortTest, ReleasesPerPortClass) {
  struct Case {
    uint8_t port;
    uint32_t owner_after;
    bool device_after;  // the port still has a device
  };
  const Case cases[] = {{0, kDefault, true}, {1, kFree, false}, {2, kFree, false}, {3, kFree, true}, {10, kFree, true}};
  for (const Case& c : cases) {
    g_calls.clear();
    g_owner_changes.clear();
    Assign(c.port, kScp);
    IoDevice* d = io_PortGetDevice(c.port);
    ASSERT_NE(d, nullptr) << int{c.port};
    EXPECT_EQ(io_DevGetPortNumber(d), c.port);
    EXPECT_TRUE(io_PortIsOwnedBy(kScp, c.port));
    EXPECT_TRUE(io_PortIsHeld(c.port));
    EXPECT_EQ(io_PortGetOwnerOps(c.port), &kRecOps);
    Release(c.port);
    ASSERT_EQ(g_calls.size(), 2u) << int{c.port};
    EXPECT_TRUE(g_calls[0].open);
    EXPECT_EQ(g_calls[0].device, d);
    EXPECT_FALSE(g_calls[1].open);
    EXPECT_EQ(g_calls[1].device, d);
    EXPECT_EQ(io_PortGetOwner(c.port), c.owner_after) << int{c.port};
    EXPECT_EQ(io_PortGetDevice(c.port) != nullptr, c.device_after) << int{c.port};
    EXPECT_FALSE(io_PortIsHeld(c.port));
    EXPECT_EQ(g_owner_changes.front(), std::make_pair(c.port, kScp));
    EXPECT_EQ(g_owner_changes.back(), std::make_pair(c.port, c.owner_after));
  }
  // Port 0's default owner reads (and drops) what arrives again.
  Deliver(0, {'x', 'y'});
  Run();
  EXPECT_EQ(io_DevGetRxCount(io_PortGetDevice(0)), 0u);

  // Releasing a port no real owner holds does nothing.
  g_calls.clear();
  for (uint8_t p : {uint8_t{0}, uint8_t{3}, uint8_t{5}}) Release(p);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(io_PortGetOwner(0), kDefault);
  EXPECT_EQ(io_PortGetOwner(5), kFree);
}

struct FatalCase {
  const char* what;
  std::function<void()> run;
  uint32_t info1;
  uint32_t info2;
};

class PortFatalTest : public PortTest, public ::testing::WithParamInterface<FatalCase> {};

PortBridge g_bridge;

TEST_P(PortFatalTest, Stops) {
  g_bridge = {};
  EXPECT_FATAL((GetParam().run(), Run()), GetParam().info1, GetParam().info2);
}

const PortOwnerOps kNoOpen = {nullptr, RecClose};

INSTANTIATE_TEST_SUITE_P(
    Misuse, PortFatalTest,
    ::testing::Values(
        FatalCase{"held by another owner",
                  [] {
                    io_PortPostAssign(1, kGps, &kRecOps);
                    io_PortPostAssign(1, kManagedLink, &kRecOps);
                  },
                  1, kGps << 16 | kManagedLink},
        FatalCase{"port 11", [] { io_PortPostAssign(IO_PORT_NONE, kScp, &kRecOps); }, IO_PORT_NONE, kScp},
        FatalCase{"owner 24", [] { io_PortPostAssign(2, kFree, &kRecOps); }, 2, kFree},
        FatalCase{"owner's open fails",
                  [] {
                    g_open_result = 7;
                    io_PortPostAssign(3, kScp, &kRecOps);
                  },
                  7, 3},
        FatalCase{"bridge without a record", [] { io_PortPostBridge(5, 1, 10, &g_io_PortBridgeOps, nullptr); }, 5,
                  1},
        FatalCase{"bridge ops without open", [] { io_PortPostBridge(5, 1, 10, &kNoOpen, &g_bridge); }, 5, 10},
        FatalCase{"bridge of one port twice", [] { io_PortPostBridge(1, 1, 10, &g_io_PortBridgeOps, &g_bridge); }, 1,
                  1},
        FatalCase{"bridge record in use",
                  [] {
                    g_bridge.first = io_PortGetDevice(10);
                    g_io_PortBridgeOps.open(nullptr, &g_bridge, io_PortGetDevice(4), io_PortGetDevice(3));
                  },
                  4, 3},
        FatalCase{"set rate of port 12", [] { io_PortPostSetRate(12, kScp, 7, nullptr); }, 12, kScp},
        FatalCase{"hold-off by owner 30", [] { io_PortPostSetTxHoldOff(0, 30, 5); }, 0, 30},
        FatalCase{"owner of port 11", [] { io_PortGetOwner(IO_PORT_NONE); }, IO_PORT_NONE, IO_PORT_NONE},
        FatalCase{"port table pairing port 4",
                  [] {
                    const PortListenerRecord r = {{{10, 5, 4000}, {11, 4, 4001}, {0, IO_PORT_NONE, 0}}};
                    io_CheckPortTable(&r);
                  },
                  4, 11},
        FatalCase{"port table owner 15",
                  [] {
                    const PortListenerRecord r = {{{0, IO_PORT_NONE, 0}, {0, IO_PORT_NONE, 0}, {15, 9, 4004}}};
                    io_CheckPortTable(&r);
                  },
                  9, 15}),
    [](const ::testing::TestParamInfo<FatalCase>& i) {
      std::string n;
      for (const char* c = i.param.what; *c != '\0'; c++) n += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return n;
    });

TEST_F(PortTest, ApiTypeMapsBothWays) {
  constexpr uint32_t kFatal = 0xFFFFFFFF;
  struct Row {
    uint32_t value;
    uint32_t port_of_api;  // io_PortIndexFromApiType(value)
    uint32_t api_of_port;  // io_PortApiTypeFromIndex(value)
  };
  const Row rows[] = {{0, 0, 4},   {1, 1, 1},   {2, 2, 2},   {3, 11, 12},     {4, 0, 12},
                      {5, 5, 5},   {6, 6, 6},   {7, 7, 7},   {8, 8, 8},       {9, 9, 9},
                      {10, 11, 11}, {11, 10, 12}, {12, 11, kFatal}, {13, kFatal, kFatal}};
  for (const Row& r : rows) {
    if (r.port_of_api == kFatal) {
      EXPECT_FATAL(io_PortIndexFromApiType(r.value), r.value, 13u);
    } else {
      EXPECT_EQ(io_PortIndexFromApiType(r.value), r.port_of_api) << r.value;
    }
    if (r.api_of_port == kFatal) {
      EXPECT_FATAL(io_PortApiTypeFromIndex(r.value), r.value, 11u);
    } else {
      EXPECT_EQ(io_PortApiTypeFromIndex(r.value), r.api_of_port) << r.value;
    }
  }
}


// ---- Listener record and unconfigured network ports ---------------------------------

struct Entry {
  uint32_t owner, net;
  uint16_t number;
};
bool Same(const PortListenerRecord& r, const Entry (&want)[3]) {
  for (int k = 0; k < 3; k++) {
    if (r.uart[k].network_port != want[k].net || r.uart[k].bridge_owner != want[k].owner ||
        r.uart[k].ip_port != want[k].number) {
      return false;
    }
  }
  return true;
}
std::string Show(const PortListenerRecord& r) {
  char text[96];
  snprintf(text, sizeof text, "{%u,%u,%u}{%u,%u,%u}{%u,%u,%u}", r.uart[0].bridge_owner, r.uart[0].network_port,
           r.uart[0].ip_port, r.uart[1].bridge_owner, r.uart[1].network_port, r.uart[1].ip_port,
           r.uart[2].bridge_owner, r.uart[2].network_port, r.uart[2].ip_port);
  return text;
}

// Records out of order; port 5 is UDP, port 7 has an unknown protocol and
// port 8 no record: only 6 and 9 can be paired.
const std::vector<NetRecord> kMixedRecords = {{9, 2, 4109}, {5, 1, 4105}, {6, 2, 4106}, {7, 7, 4107}};

TEST_F(PortTest, ListenerRecordPairsFreeUartPortsWithTcpPorts) {
  ASSERT_EQ(BuildInstance1(kMixedRecords), 0u);
  struct Case {
    const char* what;
    std::function<void()> change;
    Entry want[3];
  };
  io_PortSetListener(Listen);
  const Entry at_start[3] = {{10, 6, 4106}, {11, 9, 4109}, {0, 11, 0}};
  ASSERT_EQ(g_records.size(), 1u) << "called at registration";
  EXPECT_TRUE(Same(g_records.back(), at_start)) << Show(g_records.back());
  const Case cases[] = {
      {"port 0 held by the console",
       [] { io_PortPostAssign(0, IO_PORT_OWNER_CONSOLE, &kRecOps); },
       {{0, 11, 0}, {10, 6, 4106}, {11, 9, 4109}}},
      {"ports 0 and 1 held", [] { io_PortPostAssign(1, kScp, &kRecOps); }, {{0, 11, 0}, {0, 11, 0}, {10, 6, 4106}}},
      {"port 1 released", [] { io_PortPostEvent(1); }, {{0, 11, 0}, {10, 6, 4106}, {11, 9, 4109}}},
  };
  for (const Case& c : cases) {
    const size_t before = g_records.size();
    c.change();
    Run();
    ASSERT_EQ(g_records.size(), before + 1) << c.what << ": one call per change";
    EXPECT_TRUE(Same(g_records.back(), c.want)) << c.what << ": " << Show(g_records.back());
  }
  // Every record the manager gave out passes its own check.
  for (const PortListenerRecord& r : g_records) io_CheckPortTable(&r);
}

TEST_F(PortTest, UnconfiguredNetworkPortIsRefusedNotFatal) {
  ASSERT_EQ(BuildInstance1(kMixedRecords), 0u);
  for (uint8_t port : {uint8_t{7}, uint8_t{8}}) {
    tk::ClearLogs();
    Assign(port, kScp);
    EXPECT_EQ(tk::LogCount(IO_PORT_LOG_UNCONFIGURED), 1u) << int{port};
    EXPECT_EQ(io_PortGetOwner(port), kFree);
    EXPECT_EQ(io_PortGetDevice(port), nullptr);
    tk::ClearLogs();
    io_PortPostBridge(port, 1, 10, &g_io_PortBridgeOps, &g_bridge);
    Run();
    EXPECT_EQ(tk::LogCount(IO_PORT_LOG_UNCONFIGURED), 1u) << int{port};
    EXPECT_EQ(io_PortGetOwner(1), kFree) << "the UART side is left alone";
    EXPECT_EQ(io_PortGetDevice(1), nullptr);
  }
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_bridge.first, nullptr);
  EXPECT_EQ(net_->Count(NetOp::kCreate), 0u);
}

// ---- Default owner ---------------------------------------------------------------------

struct CaretCase {
  uint8_t port;
  uint32_t at_ms;
  char letter;       // the next boot letter afterwards ('Z' unchanged)
  bool power_event;
};

class CaretTest : public PortTest, public ::testing::WithParamInterface<CaretCase> {};

// The power event messages the PERS task has handled.
uint32_t PowerEvents() {
  uint32_t n = 0;
  for (uint32_t age = 0; const MsgHistoryEntry* e = sys_MsgHistoryAt(age); age++) {
    if (e->queue == &sys_TaskControlBlock(TASK_PERS)->queue && e->handler == PATH_MSG_POWER_EVENT) n++;
  }
  return n;
}

TEST_P(CaretTest, BootLoaderRequestWindow) {
  const CaretCase& c = GetParam();
  if (c.port == 1 || c.port == 2) Assign(c.port, kDefault, io_PortGetOwnerOps(0));
  sys_SetNextBootLetter('Z');
  ASSERT_LT(kern_Now(), c.at_ms * KERN_COUNTS_PER_MS) << "the boot took too long";
  tk::RunTo(c.at_ms * KERN_COUNTS_PER_MS);
  Deliver(c.port, {'^', '^'});
  tk::RunFor(10);
  EXPECT_EQ(sys_NextBootLetter(), c.letter);
  EXPECT_EQ(PowerEvents(), c.power_event ? 1u : 0u) << "once per boot";
  if (c.port <= 2) {
    EXPECT_EQ(board_SerialSentPending(kController[c.port]), 0u) << "nothing echoed";
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, CaretTest,
                         ::testing::Values(CaretCase{0, 1500, 'A', true}, CaretCase{1, 1500, 'B', true},
                                           CaretCase{2, 1500, 'C', true}, CaretCase{0, 1501, 'Z', false},
                                           CaretCase{2, 1501, 'Z', false}, CaretCase{3, 1500, 'Z', true},
                                           CaretCase{4, 1500, 'Z', true}, CaretCase{10, 1500, 'Z', true}),
                         [](const ::testing::TestParamInfo<CaretCase>& info) {
                           return "Port" + std::to_string(info.param.port) + "At" + std::to_string(info.param.at_ms) + "Ms";
                         });

std::vector<uint8_t> Sent(uint32_t controller) {
  std::vector<uint8_t> out(board_SerialSentPending(controller));
  board_SerialTake(controller, out.data(), out.size());
  return out;
}

TEST_F(PortTest, EchoOnlyAfterTheConsoleHeldAPort) {
  tk::RunTo(1600 * KERN_COUNTS_PER_MS);
  Deliver(0, {'^', 'x'});
  Run();
  EXPECT_TRUE(Sent(kController[0]).empty());
  Assign(2, IO_PORT_OWNER_CONSOLE);
  Release(2);
  Deliver(0, {'^', 'x'});
  Run();
  EXPECT_EQ(Sent(kController[0]), (std::vector<uint8_t>{'^', ' ', 'x', ' '}));
  EXPECT_EQ(PowerEvents(), 0u);
}

// ---- Set rate and hold-off -----------------------------------------------------------

std::vector<std::pair<uint8_t, uint32_t>> g_rate_done;
void RateDone(uint8_t port, uint32_t rate) { g_rate_done.emplace_back(port, rate); }

TEST_F(PortTest, SetRateAndHoldOffOnlyForTheHolder) {
  g_rate_done.clear();
  Assign(1, kScp);
  IoDevice* d = io_PortGetDevice(1);
  struct Case {
    uint32_t owner;
    bool applies;
  };
  for (const Case& c : {Case{kGps, false}, Case{kScp, true}}) {
    io_PortPostSetRate(1, c.owner, 7, RateDone);
    io_PortPostSetTxHoldOff(1, c.owner, 100);
    Run();
    SerialPortConfig cfg{};
    io_DevGetConfig(d, &cfg);
    EXPECT_EQ(cfg.rate, c.applies ? 7u : 5u) << c.owner;
    EXPECT_EQ(cfg.hold_off_ms, c.applies ? 100u : 0u) << c.owner;
    EXPECT_EQ(board_SerialRate(kController[1]), c.applies ? 7u : 5u) << c.owner;
    EXPECT_EQ(g_rate_done.size(), c.applies ? 1u : 0u) << c.owner;
  }
  EXPECT_EQ(g_rate_done.back(), std::make_pair(uint8_t{1}, uint32_t{7}));
}

TEST_F(PortTest, NextOwnerOfADefaultOwnedUartPortStartsFromTheDefaultConfiguration) {
  Assign(2, kDefault, io_PortGetOwnerOps(0));
  IoDevice* d = io_PortGetDevice(2);
  io_PortPostSetRate(2, kDefault, 7, nullptr);
  io_PortPostSetTxHoldOff(2, kDefault, 100);
  Run();
  Assign(2, kScp);
  ASSERT_EQ(io_PortGetDevice(2), d) << "the channel keeps its one device";
  SerialPortConfig cfg{};
  io_DevGetConfig(d, &cfg);
  EXPECT_EQ(cfg.rate, IO_SERIAL_CONFIG_DEFAULT.rate);
  EXPECT_EQ(cfg.hold_off_ms, 0u);
  EXPECT_EQ(board_SerialRate(kController[2]), IO_SERIAL_CONFIG_DEFAULT.rate);
}


// ---- Bridge copying --------------------------------------------------------------------

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(0x20 + (seed + i * 7) % 0xC0);
  return v;
}

class BridgeTest : public PortTest {
 protected:
  static constexpr uint8_t kListen = 1;
  static constexpr uint8_t kConn = 2;
  static constexpr uint8_t kNet = 5;
  static constexpr uint8_t kUart = 1;

  // Port 5 (TCP 4005) bridged with UART port 1 by owner 10, a client connected.
  void SetUp() override {
    PortTest::SetUp();
    ASSERT_EQ(BuildInstance1({{kNet, IO_PORT_PROTOCOL_TCP, 4005}}), 0u);
    bridge_ = {};
    io_PortPostBridge(kNet, kUart, 10, &g_io_PortBridgeOps, &bridge_);
    Run();
    const NetRequest* create = net_->Last(NetOp::kCreate);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->type, IO_SOCKET_KIND_TCP);
    net_->ReportCreated(kListen, create->tag);
    Run();
    ASSERT_NE(net_->Last(NetOp::kBind), nullptr);
    EXPECT_EQ(net_->Last(NetOp::kBind)->port, 4005);
    net_->ReportBound(kListen);
    Run();
    net_->ReportAccepted(kListen, kConn);
    Run();
    net_->Clear();
  }
  // Bytes sent on the connection so far, each send acknowledged when asked.
  std::vector<uint8_t> TakeSent(bool ack) {
    std::vector<uint8_t> out;
    for (const NetRequest& r : net_->Take()) {
      if (r.op != NetOp::kSend) continue;
      EXPECT_EQ(r.socket, kConn);
      out.insert(out.end(), r.data.begin(), r.data.end());
      if (ack) net_->ReportSent(kConn, r.count);
    }
    Run();
    return out;
  }
  void FeedUart(const std::vector<uint8_t>& v) {
    board_SerialFeed(kController[kUart], v.data(), v.size());
    Run();
  }
  PortBridge bridge_;
};

TEST_F(BridgeTest, TwoHundredBytesEachWayArriveIntact) {
  EXPECT_EQ(io_PortGetOwner(kNet), 10u);
  EXPECT_EQ(io_PortGetOwner(kUart), 10u);
  EXPECT_EQ(bridge_.first, io_PortGetDevice(kNet));
  EXPECT_EQ(bridge_.second, io_PortGetDevice(kUart));
  EXPECT_EQ(io_PortFindByOwner(10).first, kUart);
  EXPECT_EQ(io_PortFindByOwner(10).last, kNet);

  const auto up = Pattern(200, 1);
  FeedUart(up);
  EXPECT_EQ(TakeSent(true), up);

  const auto down = Pattern(200, 2);
  net_->ReportDataChain(kConn, {std::vector<uint8_t>(down.begin(), down.begin() + 70),
                                std::vector<uint8_t>(down.begin() + 70, down.end())});
  Run();
  EXPECT_EQ(Sent(kController[kUart]), down);

  // Several rounds, past the steps after which re-arming waits for idle time.
  std::vector<uint8_t> all_up;
  std::vector<uint8_t> all_down;
  for (uint8_t round = 0; round < 6; round++) {
    const auto u = Pattern(40, static_cast<uint8_t>(10 + round));
    const auto d = Pattern(30, static_cast<uint8_t>(20 + round));
    FeedUart(u);
    net_->ReportData(kConn, d);
    Run();
    all_up.insert(all_up.end(), u.begin(), u.end());
    all_down.insert(all_down.end(), d.begin(), d.end());
  }
  EXPECT_EQ(TakeSent(true), all_up);
  EXPECT_EQ(Sent(kController[kUart]), all_down);

  // Releasing either side releases both.
  io_PortPostEvent(kUart);
  Run();
  EXPECT_EQ(io_PortGetOwner(kNet), kFree);
  EXPECT_EQ(io_PortGetOwner(kUart), kFree);
  EXPECT_EQ(io_PortGetDevice(kUart), nullptr);
  EXPECT_NE(io_PortGetDevice(kNet), nullptr) << "network ports stay open";
  EXPECT_EQ(bridge_.first, nullptr);
  EXPECT_EQ(net_->OutstandingPbufs(), 0);
}

TEST_F(BridgeTest, DestinationWith63BytesOfSpaceWaitsForSpace) {
  // 1008 unacknowledged bytes leave the socket's ring 1071 - 1008 = 63 bytes.
  std::vector<uint8_t> sent;
  for (int i = 0; i < 5; i++) FeedUart(Pattern(200, static_cast<uint8_t>(i)));
  FeedUart(Pattern(8, 9));
  sent = TakeSent(false);
  ASSERT_EQ(sent.size(), 1008u);
  EXPECT_EQ(io_DevGetTxSpace(io_PortGetDevice(kNet)), 63u);
  EXPECT_EQ(bridge_.second_blocked, 1u);

  // The bridge waits for space, not for data: a new byte stays in the UART.
  FeedUart({0x41});
  EXPECT_EQ(io_DevGetRxCount(io_PortGetDevice(kUart)), 1u);
  EXPECT_TRUE(TakeSent(false).empty());
  // One acknowledged byte makes 64: the byte goes.
  net_->ReportSent(kConn, 1);
  Run();
  EXPECT_EQ(TakeSent(false), std::vector<uint8_t>{0x41});
  EXPECT_EQ(io_DevGetRxCount(io_PortGetDevice(kUart)), 0u);
}

// ---- End to end on the real IP stack ----

// Port 5 (a row of table 0x5E with TCP, port 4005) bridged with UART port 1,
// on the real socket layer: a scripted peer connects through a test
// interface, and what the UART side writes reaches the peer.
class RealStackBridgeTest : public DriverTest {
 protected:
  static constexpr uint8_t kNet = 5;
  static constexpr uint8_t kUart = 1;
};

TEST_F(RealStackBridgeTest, PeerConnectsAndReceivesWhatIsWritten) {
  ASSERT_EQ(BuildInstance1({{kNet, IO_PORT_PROTOCOL_TCP, 4005}}), 0u);
  nettest::Sent().clear();
  RunOnTask(TASK_CP, [] {
    nettest::TestIndex() = net_InterfaceAddIp(nettest::BearerSend);
    const uint16_t i = nettest::TestIndex();
    net_InterfaceSetAddress(i, nettest::kRadio);
    net_InterfaceSetNetmask(i, 0);
    net_InterfaceSetGateway(i, 0);
    net_InterfaceSetMtu(i, 1500);
    net_InterfaceUp(i);
  });
  PortBridge bridge{};
  io_PortPostBridge(kNet, kUart, 10, &g_io_PortBridgeOps, &bridge);
  tk::RunFor(50);
  tk::TcpPeer peer(nettest::kPeer, 40000, nettest::kRadio, 4005);
  nettest::InputLater(peer.Syn());
  tk::RunFor(20);
  ASSERT_FALSE(nettest::Sent().empty()) << "the listening socket answers";
  tk::TcpSegment synack;
  ASSERT_TRUE(tk::ParseTcp(nettest::Sent().back(), &synack));
  EXPECT_EQ(synack.flags, tk::kTcpSyn | tk::kTcpAck);
  peer.Take(synack);
  nettest::InputLater(peer.Ack());
  tk::RunFor(50);
  const std::vector<uint8_t> text = {'r', 'a', 'd', 'i', 'o'};
  board_SerialFeed(kController[kUart], text.data(), text.size());
  tk::RunFor(50);
  for (size_t i = 0; i < nettest::Sent().size(); ++i) {
    tk::TcpSegment s;
    if (tk::ParseTcp(nettest::Sent()[i], &s) && !s.data.empty()) peer.Take(s);
  }
  EXPECT_EQ(peer.Received(), text);
  nettest::InputLater(peer.Rst());
  tk::RunFor(50);
}

}  // namespace
