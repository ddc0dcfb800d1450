// The data port's serial transport on a booted radio: logical port 1 (UART
// channel 1 of the serial block model) given to the data port owner, a
// recording client, writes queued whole in the port's FIFO and drained to
// the line, reads handed over in blocks, and the FIFO's life across close
// and re-open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/serial_port_manager.h"
#include "packet_data/data_port/serial_transport.h"
#include "platform/board/serial_block.h"
#include "tests/core/boot_fixture.h"

namespace serial_transport_test {

using Bytes = std::vector<uint8_t>;

struct RxHeard {
  std::vector<std::string> events;
  std::vector<size_t> blocks;
  Bytes received;
};
RxHeard g_heard;

void Receive(IoDevice*, const uint8_t* bytes, uint32_t length) {
  g_heard.blocks.push_back(length);
  g_heard.received.insert(g_heard.received.end(), bytes, bytes + length);
}
void Opened(uint8_t port) { g_heard.events.push_back("opened " + std::to_string(port)); }
void Closed(uint8_t port) { g_heard.events.push_back("closed " + std::to_string(port)); }
const PdPortClientOps kRecordingClient = {Receive, Opened, Closed};

constexpr uint8_t kTransportPort = 1;
constexpr uint32_t kTransportController = 0;  // port 1 is UART channel 1 on controller 0

Bytes TxPattern(size_t n, uint8_t seed = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
  return b;
}

class SerialTransportTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    g_heard = {};
    board_SerialSetInstant(true);
    OnCp([] { pd_PortClientSet(&kRecordingClient); });
    Assign(PD_PORT_OWNER);
    ASSERT_TRUE(io_PortIsOwnedBy(PD_PORT_OWNER, kTransportPort));
    tk::ClearLogs();
  }
  void TearDown() override {
    pd_PortClientSet(nullptr);
    BootedTest::TearDown();
  }
  static void OnCp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static void Assign(uint32_t owner) {
    io_PortPostAssign(kTransportPort, owner, owner == PD_PORT_OWNER ? &pd_PortOwnerOps : nullptr);
    tk::RunFor(20);
  }
  static void Release() {
    io_PortPostEvent(kTransportPort);
    tk::RunFor(20);
  }
  static Bytes Line() {
    Bytes b(board_SerialSentPending(kTransportController));
    b.resize(board_SerialTake(kTransportController, b.data(), b.size()));
    return b;
  }
  static uint32_t Write(const Bytes& b) {
    uint32_t n = 0;
    OnCp([&] { n = pd_PortWrite(io_PortGetDevice(kTransportPort), b.data(), static_cast<uint32_t>(b.size())); });
    return n;
  }
};

TEST_F(SerialTransportTest, OpenSetsRateFiveAndTellsTheClientAndCloseTellsItToo) {
  SerialPortConfig config{};
  OnCp([&] { io_DevGetConfig(io_PortGetDevice(kTransportPort), &config); });
  EXPECT_EQ(config.rate, PD_PORT_OPEN_RATE);
  Release();
  EXPECT_EQ(g_heard.events, (std::vector<std::string>{"opened 1", "closed 1"}));
}

TEST_F(SerialTransportTest, WritesAreQueuedWholeOrNotAtAll) {
  struct Case {
    const char* name;
    size_t first, second;
    uint32_t second_result;
  };
  const Case cases[] = {
      {"exactly full", PD_PORT_FIFO_SIZE - 10, 10, 10},
      {"one over", PD_PORT_FIFO_SIZE - 10, 11, 0},
      {"too big alone", 0, PD_PORT_FIFO_SIZE + 1, 0},
      {"zero length", 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes a = TxPattern(c.first, 1), b = TxPattern(c.second, 2);
    uint32_t results[2] = {};
    uint32_t queued = 0;
    // Both writes inside one CP call: no drain can run between them.
    OnCp([&] {
      IoDevice* d = io_PortGetDevice(kTransportPort);
      results[0] = pd_PortWrite(d, a.data(), static_cast<uint32_t>(a.size()));
      results[1] = pd_PortWrite(d, b.data(), static_cast<uint32_t>(b.size()));
      queued = pd_PortFifoCount(kTransportPort);
    });
    EXPECT_EQ(results[0], c.first);
    EXPECT_EQ(results[1], c.second_result);
    EXPECT_EQ(queued, c.first + c.second_result);
    tk::RunFor(3'000);
    Bytes want = a;
    if (c.second_result != 0) want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(Line(), want) << "the queued bytes reach the line in order";
    EXPECT_EQ(pd_PortFifoCount(kTransportPort), 0u);
  }
}

TEST_F(SerialTransportTest, ADrainMovesAtMostOneBlockAndReArmsForTheRest) {
  const Bytes data = TxPattern(2000);
  uint32_t left = 0;
  OnCp([&] {
    IoDevice* d = io_PortGetDevice(kTransportPort);
    ASSERT_EQ(pd_PortWrite(d, data.data(), 2000), 2000u);
    ASSERT_GE(io_DevGetTxSpace(d), PD_PORT_TX_BLOCK);
    pd_PortTxDrain(kTransportPort);
    left = pd_PortFifoCount(kTransportPort);
  });
  EXPECT_EQ(left, 2000u - PD_PORT_TX_BLOCK);
  tk::RunFor(3'000);
  EXPECT_EQ(Line(), data);
}

TEST_F(SerialTransportTest, WriteAboveTheLargestIsFatal) {
  static const uint8_t byte = 0;
  EXPECT_FATAL(OnCp([] { (void)pd_PortWrite(io_PortGetDevice(kTransportPort), &byte, PD_PORT_WRITE_MAX + 1); }),
               PD_PORT_WRITE_MAX + 1, PD_PORT_WRITE_MAX);
}

TEST_F(SerialTransportTest, ReceivedBytesArriveInBlocksOfAtMost600) {
  OnCp([] { ASSERT_NE(pd_PortRxStart(kTransportPort), nullptr); });
  const Bytes burst = TxPattern(1500, 3);
  for (size_t at = 0; at < burst.size(); at += 300) {
    board_SerialFeed(kTransportController, burst.data() + at, 300);
    tk::RunFor(200);
  }
  EXPECT_EQ(g_heard.received, burst);
  for (size_t n : g_heard.blocks) EXPECT_LE(n, PD_PORT_RX_BLOCK);
}

TEST_F(SerialTransportTest, FlowAboveTwoIsLoggedAndTakenAsNone) {
  // (Hardware flow needs the board's RTS and CTS lines, which the UART
  // driver checks itself.)
  const std::pair<uint32_t, uint32_t> cases[] = {{1, 1}, {3, 0}, {1, 1}, {0, 0}};
  for (const auto& c : cases) {
    const uint32_t flow = c.first, applied = c.second;
    SCOPED_TRACE(flow);
    tk::ClearLogs();
    SerialPortConfig config{};
    OnCp([&] {
      pd_PortSetFlow(flow, kTransportPort);
      io_DevGetConfig(io_PortGetDevice(kTransportPort), &config);
    });
    EXPECT_EQ(config.flow, applied);
    EXPECT_EQ(tk::Logged(PD_PORT_LOG_FLOW), flow == 3);
  }
}

TEST_F(SerialTransportTest, APortNoLongerHeldIsLeftAlone) {
  IoDevice* old = io_PortGetDevice(kTransportPort);
  Release();
  board_SerialFeed(kTransportController, TxPattern(10).data(), 10);
  const Bytes b = TxPattern(4);
  OnCp([&] {
    pd_PortRxDrain(kTransportPort);
    pd_PortTxDrain(kTransportPort);
    pd_PortSetRate(3, kTransportPort);
    EXPECT_EQ(pd_PortRxStart(kTransportPort), nullptr);
    EXPECT_EQ(pd_PortWrite(old, b.data(), 4), 0u) << "the closed device is not read";
  });
  EXPECT_TRUE(g_heard.received.empty());
}

TEST_F(SerialTransportTest, CloseThenReOpenBeforeTheOldFifoGoesLeavesTheNewOneWorking) {
  IoDevice* d = io_PortGetDevice(kTransportPort);
  ASSERT_EQ(Write(TxPattern(0)), 0u);
  // Close and open in one call of the port manager's task: the destruction
  // of the first FIFO is posted to CP and runs after the new one exists.
  RunOnTask(TASK_SISCM_LOW_LATENCY, [d] {
    pd_PortClose(d, nullptr, nullptr, nullptr);
    (void)pd_PortOpen(d, nullptr, nullptr, nullptr);
  });
  tk::RunFor(20);
  const Bytes data = TxPattern(100, 9);
  EXPECT_EQ(Write(data), 100u);
  tk::RunFor(1'000);
  EXPECT_EQ(Line(), data);
  EXPECT_EQ(g_heard.events, (std::vector<std::string>{"opened 1", "closed 1", "opened 1"}));
}

}  // namespace serial_transport_test
