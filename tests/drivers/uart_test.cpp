// UART channel driver on the running system with the serial block model:
// writes and bursts, hold-off, XON/XOFF and RTS/CTS, notifications, blocking
// reads and writes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/task.h"
#include "drivers/dio.h"
#include "drivers/uart.h"
#include "platform/board/io_ports.h"
#include "platform/board/serial_block.h"
#include "tests/drivers/driver_fixture.h"

namespace {

constexpr uint8_t kChannel = 1;     // on controller 0
constexpr uint32_t kUartController = 0;

// Data bytes never equal to the flow characters 0x11 and 0x13.
std::vector<uint8_t> UartBytes(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(0x20 + (seed + i * 13) % 0xC0);
  return v;
}

std::vector<uint8_t> UartSent() {
  std::vector<uint8_t> out(board_SerialSentPending(kUartController));
  board_SerialTake(kUartController, out.data(), out.size());
  return out;
}

// A firmware thread for the calls that wait.
struct Worker {
  KernThreadObj obj;
  std::function<void()> body;
  bool done = false;
  static void Entry(uintptr_t arg) {
    auto* w = reinterpret_cast<Worker*>(arg);
    w->body();
    w->done = true;
  }
  void Start(std::function<void()> fn) {
    body = std::move(fn);
    KernThread* t = kern_ThreadCreate(&obj, 20, &Entry, reinterpret_cast<uintptr_t>(this), "worker", nullptr, 4096);
    kern_ThreadResume(t);
  }
};

std::vector<uint32_t> g_uart_fired;  // user words of notifications, in order
uint32_t g_fired_context;
void UartNote(uint32_t user) {
  g_uart_fired.push_back(user);
  g_fired_context = sys_CurrentContextId();
}

class UartTest : public DriverTest {
 protected:
  UartChannel* ch_ = nullptr;
  void SetUp() override {
    DriverTest::SetUp();
    g_uart_fired.clear();
    io_UartOpen(kChannel, &ch_, 42);
    ASSERT_NE(ch_, nullptr);
  }
  void Feed(size_t n, uint8_t seed = 1) {
    const auto v = UartBytes(n, seed);
    board_SerialFeed(kUartController, v.data(), v.size());
    tk::RunFor(1);
  }
  void Stop() {  // the peer sends XOFF: nothing leaves until XON
    io_UartSetFlowControl(ch_, IO_UART_FLOW_XON_XOFF, 0x11, 0x13);
    const uint8_t xoff = 0x13;
    board_SerialFeed(kUartController, &xoff, 1);
    tk::RunFor(1);
    UartSent();
  }
};

TEST_F(UartTest, WritesAreAllOrNothing) {
  Stop();
  struct Case {
    uint16_t len;
    uint16_t want;
  };
  // 1200 free, then 601, then 1.
  const Case cases[] = {{0, 0}, {599, 599}, {602, 0}, {600, 600}, {2, 0}, {1, 1}, {1, 0}};
  for (const Case& c : cases) {
    const auto v = UartBytes(c.len);
    EXPECT_EQ(io_UartWrite(ch_, c.len, v.data()), c.want) << c.len;
  }
  EXPECT_EQ(io_UartTxSpace(ch_), 0u);
  EXPECT_TRUE(UartSent().empty());
  const auto big = UartBytes(1201);
  EXPECT_FATAL(io_UartWrite(ch_, 1201, big.data()), 1200, 1201);
}

// Burst sizes show in how much transmit space one FIFO event gives back:
// after open 14 when the transmitter is empty and 1 per room report; with
// flow control switched off 254 and 127.
TEST_F(UartTest, BurstSizesFollowTheFlowSetting) {
  board_SerialSetInstant(false);
  const auto v = UartBytes(1000);
  struct Case {
    bool flow_off;
    uint16_t first, on_empty, on_room;
  };
  for (const Case c : {Case{false, 14, 14, 1}, Case{true, 254, 254, 127}}) {
    io_UartClose(ch_);
    io_UartOpen(kChannel, &ch_, 42);
    if (c.flow_off) io_UartSetFlowControl(ch_, IO_UART_FLOW_NONE, 0, 0);
    UartSent();
    ASSERT_EQ(io_UartWrite(ch_, 1000, v.data()), 1000u);
    EXPECT_EQ(io_UartTxSpace(ch_), 200 + c.first) << c.flow_off;
    EXPECT_EQ(board_SerialTxFifoCount(kUartController), c.first);
    if (!c.flow_off) {
      Feed(1);  // a received byte reports room while the burst is in flight
      const uint16_t before = io_UartTxSpace(ch_);
      EXPECT_EQ(before, 200 + c.first + c.on_room);
      tk::RunUntil([&] { return io_UartTxSpace(ch_) != before; }, 100);
      EXPECT_EQ(io_UartTxSpace(ch_), before + c.on_empty);
    } else {
      // The FIFO reports room once 128 of its 256 bytes are free.
      tk::RunUntil([&] { return io_UartTxSpace(ch_) != 200 + c.first; }, 100);
      EXPECT_EQ(io_UartTxSpace(ch_), 200 + c.first + c.on_room);
    }
    tk::RunUntil([&] { return io_UartTxSpace(ch_) == 1200 && board_SerialTxFifoCount(kUartController) == 0; }, 2000);
    EXPECT_EQ(UartSent(), v);
    EXPECT_EQ(board_SerialTxDropped(kUartController), 0u);
  }
}

TEST_F(UartTest, HoldOffGathersOneTransmission) {
  const auto v = UartBytes(1181);
  io_UartSetTxHoldOff(ch_, 100);
  ASSERT_EQ(io_UartWrite(ch_, 10, v.data()), 10u);
  tk::RunFor(95);
  EXPECT_TRUE(UartSent().empty());
  tk::RunFor(20);
  EXPECT_EQ(UartSent().size(), 10u);
  ASSERT_EQ(io_UartWrite(ch_, 10, v.data()), 10u);  // the hold-off applied once
  tk::RunFor(1);
  EXPECT_EQ(UartSent().size(), 10u);

  io_UartSetTxHoldOff(ch_, 100);
  ASSERT_EQ(io_UartWrite(ch_, 1181, v.data()), 1181u);
  tk::RunFor(5);
  EXPECT_EQ(UartSent().size(), 1181u);  // more than 1180 pending goes at once
}

TEST_F(UartTest, XonXoffLevels) {
  io_UartSetFlowControl(ch_, IO_UART_FLOW_XON_XOFF, 0x11, 0x13);
  EXPECT_EQ(UartSent(), std::vector<uint8_t>{0x11});
  Feed(343, 0x20);
  EXPECT_TRUE(UartSent().empty());
  Feed(1, 0x20);  // 344 waiting: 256 bytes of room left
  EXPECT_EQ(UartSent(), std::vector<uint8_t>{0x13});
  Feed(10, 0x20);
  EXPECT_TRUE(UartSent().empty());  // sent once
  uint8_t buf[600];
  EXPECT_EQ(io_UartRead(ch_, buf, 9), 9u);  // 345 left
  EXPECT_TRUE(UartSent().empty());
  EXPECT_EQ(io_UartRead(ch_, buf, 1), 1u);  // 344 left
  EXPECT_EQ(UartSent(), std::vector<uint8_t>{0x11});
  EXPECT_EQ(io_UartRead(ch_, buf, 1), 1u);
  EXPECT_TRUE(UartSent().empty());  // once
}

TEST_F(UartTest, PeerXoffStopsAndXonRestartsTransmission) {
  Stop();
  const auto v = UartBytes(20);
  ASSERT_EQ(io_UartWrite(ch_, 20, v.data()), 20u);
  tk::RunFor(5);
  EXPECT_TRUE(UartSent().empty());
  const uint8_t xon = 0x11;
  board_SerialFeed(kUartController, &xon, 1);
  tk::RunFor(5);
  EXPECT_EQ(UartSent(), v);
  EXPECT_EQ(io_UartRxCount(ch_), 0u);  // flow characters are not data
}

TEST_F(UartTest, RtsCtsLevels) {
  constexpr uint32_t kCts = 4;  // pin 5
  io_UartSetFlowLines(kCts, 14);
  ASSERT_EQ(io_DioConfigureInput(kCts, 1, 0, 0), IO_DIO_OK);
  io_UartSetFlowControl(ch_, IO_UART_FLOW_RTS_CTS, 0, 0);
  EXPECT_EQ(ch_->clear_to_send, 0u);
  EXPECT_EQ(ch_->rts_level, 1u);
  const auto v = UartBytes(30);
  ASSERT_EQ(io_UartWrite(ch_, 30, v.data()), 30u);
  tk::RunFor(5);
  EXPECT_TRUE(UartSent().empty());
  board_IoPinSetInput(5, true);  // CTS rises
  tk::RunFor(5);
  EXPECT_EQ(UartSent(), v);

  Feed(564);
  EXPECT_EQ(ch_->rts_level, 1u);
  Feed(1);  // 565 waiting: 35 bytes of room
  EXPECT_EQ(ch_->rts_level, 0u);
  uint8_t buf[600];
  io_UartRead(ch_, buf, 554);  // 11 left
  EXPECT_EQ(ch_->rts_level, 0u);
  io_UartRead(ch_, buf, 1);
  EXPECT_EQ(ch_->rts_level, 1u);

  io_UartSetFlowLines(IO_UART_NO_LINE, 14);
  EXPECT_FATAL(io_UartSetFlowControl(ch_, IO_UART_FLOW_RTS_CTS, 0, 0), IO_UART_NO_LINE, 14);
}

TEST_F(UartTest, RtsCtsAt460800IsRefusedAndLogged) {
  io_UartSetRate(ch_, IO_UART_RATE_460800);
  EXPECT_EQ(board_SerialRate(kUartController), IO_UART_RATE_460800);
  io_UartSetFlowControl(ch_, IO_UART_FLOW_RTS_CTS, 0, 0);
  EXPECT_EQ(ch_->flow, IO_UART_FLOW_NONE);
  EXPECT_EQ(ch_->empty_burst, 254u);
  EXPECT_TRUE(tk::Logged(IO_UART_LOG_RTS_CTS_460800));
}

TEST_F(UartTest, ReceiveNotification) {
  io_UartNotifyOnRx(ch_, 5, 0, UartNote);
  Feed(4);
  EXPECT_TRUE(g_uart_fired.empty());
  Feed(1);
  ASSERT_EQ(g_uart_fired, std::vector<uint32_t>{42});
  EXPECT_EQ(g_fired_context, SYS_CONTEXT_SERIAL_RX);
  Feed(10);
  EXPECT_EQ(g_uart_fired.size(), 1u);  // one-shot
  io_UartNotifyOnRx(ch_, 15, 0, UartNote);  // already met: at once, in the caller
  EXPECT_EQ(g_uart_fired.size(), 2u);
  io_UartNotifyOnRx(ch_, 100, 50, UartNote);  // the timeout fires first
  tk::RunFor(40);
  EXPECT_EQ(g_uart_fired.size(), 2u);
  tk::RunFor(30);
  EXPECT_EQ(g_uart_fired.size(), 3u);
  io_UartNotifyOnRx(ch_, 100, 50, UartNote);
  io_UartCancelNotify(ch_);
  tk::RunFor(100);
  EXPECT_EQ(g_uart_fired.size(), 3u);
}

TEST_F(UartTest, TransmitNotification) {
  board_SerialSetInstant(false);
  const auto v = UartBytes(1000);
  ASSERT_EQ(io_UartWrite(ch_, 1000, v.data()), 1000u);
  io_UartNotifyOnTxSpace(ch_, 1000, UartNote);
  EXPECT_TRUE(g_uart_fired.empty());
  tk::RunUntil([] { return !g_uart_fired.empty(); }, 1000);
  EXPECT_GE(io_UartTxSpace(ch_), 1000u);
  EXPECT_EQ(g_fired_context, SYS_CONTEXT_SERIAL_TX);
  io_UartNotifyOnTxSpace(ch_, IO_DEV_TX_ALL_SENT, UartNote);
  EXPECT_EQ(g_uart_fired.size(), 1u);
  tk::RunUntil([] { return g_uart_fired.size() == 2; }, 1000);
  EXPECT_EQ(io_UartTxSpace(ch_), 1200u);
  EXPECT_EQ(board_SerialTxFifoCount(kUartController), 0u);
  EXPECT_EQ(UartSent(), v);
}

// Bytes waiting behind the hold-off have not been sent: "all sent" waits for them.
TEST_F(UartTest, AllSentWaitsForHeldBackBytes) {
  io_UartSetTxHoldOff(ch_, 100);
  const auto v = UartBytes(10);
  ASSERT_EQ(io_UartWrite(ch_, 10, v.data()), 10u);
  io_UartNotifyOnTxSpace(ch_, IO_DEV_TX_ALL_SENT, UartNote);
  EXPECT_TRUE(g_uart_fired.empty());
  tk::RunFor(150);
  EXPECT_EQ(g_uart_fired.size(), 1u);
  EXPECT_EQ(UartSent(), v);
  io_UartNotifyOnTxSpace(ch_, IO_DEV_TX_ALL_SENT, UartNote);  // idle: at once
  EXPECT_EQ(g_uart_fired.size(), 2u);
}

// A null call-back is logged and arms nothing; a zero minimum is logged and met.
TEST_F(UartTest, NullCallbackArmsNothing) {
  io_UartNotifyOnRx(ch_, 1, 0, nullptr);
  io_UartNotifyOnTxSpace(ch_, 1, nullptr);
  EXPECT_TRUE(tk::Logged(IO_UART_LOG_RX_NO_CALLBACK));
  EXPECT_TRUE(tk::Logged(IO_UART_LOG_TX_NO_CALLBACK));
  Feed(3);
  const auto v = UartBytes(3);
  io_UartWrite(ch_, 3, v.data());
  tk::RunFor(5);
  io_UartNotifyOnRx(ch_, 0, 0, UartNote);
  EXPECT_TRUE(tk::Logged(IO_UART_LOG_RX_MIN_ZERO));
  EXPECT_EQ(g_uart_fired.size(), 1u);
  EXPECT_FATAL(io_UartNotifyOnRx(ch_, 601, 0, UartNote), 600, 601);
  EXPECT_FATAL(io_UartNotifyOnTxSpace(ch_, 1201, UartNote), 1200, 1201);
}

TEST_F(UartTest, BlockingReadReturnsAtTheWakeLevelWithAShortCount) {
  Worker w;
  uint16_t got = 0;
  uint8_t buf[600];
  w.Start([&] { got = io_UartReadBlocking(ch_, buf, 580); });
  tk::RunFor(1);
  Feed(535);
  EXPECT_FALSE(w.done);
  Feed(1);
  tk::RunUntil([&] { return w.done; }, 100);
  EXPECT_EQ(got, 536u);
  EXPECT_TRUE(tk::Logged(IO_UART_LOG_SHORT_READ));

  Worker w2;
  w2.Start([&] { got = io_UartReadBlocking(ch_, buf, 20); });
  tk::RunFor(1);
  Feed(20);
  tk::RunUntil([&] { return w2.done; }, 100);
  EXPECT_EQ(got, 20u);
}

// XOFF holds the peer at 344 bytes: a blocking reader for more takes what is
// there, both when it waits as XOFF goes out and when it starts afterwards.
TEST_F(UartTest, BlockingReadUnderXoffDoesNotHang) {
  io_UartSetFlowControl(ch_, IO_UART_FLOW_XON_XOFF, 0x11, 0x13);
  Worker w;
  uint16_t got = 0;
  uint8_t buf[600];
  w.Start([&] { got = io_UartReadBlocking(ch_, buf, 400); });
  tk::RunFor(1);
  Feed(344);
  tk::RunUntil([&] { return w.done; }, 100);
  EXPECT_TRUE(w.done);
  EXPECT_EQ(got, 344u);

  Feed(344);  // XOFF again
  Worker w2;
  w2.Start([&] { got = io_UartReadBlocking(ch_, buf, 500); });
  tk::RunUntil([&] { return w2.done; }, 100);
  EXPECT_TRUE(w2.done);
  EXPECT_EQ(got, 344u);
}

TEST_F(UartTest, BlockingWriteWaitsForRoomAndAbortEndsWaits) {
  board_SerialSetInstant(false);
  Worker w;
  uint16_t wrote = 0;
  const auto v = UartBytes(3000);
  w.Start([&] { wrote = io_UartWriteBlocking(ch_, v.data(), 3000); });
  tk::RunUntil([&] { return w.done; }, 5000);
  EXPECT_EQ(wrote, 3000u);
  tk::RunUntil([&] { return board_SerialSentPending(kUartController) == 3000; }, 5000);
  EXPECT_EQ(UartSent(), v);

  Stop();
  Worker writer, reader;
  uint16_t read = 1;
  uint8_t buf[10];
  writer.Start([&] { wrote = io_UartWriteBlocking(ch_, v.data(), 1500); });
  reader.Start([&] { read = io_UartReadBlocking(ch_, buf, 10); });
  tk::RunFor(20);
  EXPECT_FALSE(writer.done);
  EXPECT_FALSE(reader.done);
  io_UartAbortWaits(ch_);
  tk::RunFor(1);
  EXPECT_TRUE(writer.done);
  EXPECT_TRUE(reader.done);
  EXPECT_EQ(wrote, 1200u);
  EXPECT_EQ(read, 0u);
}

TEST_F(UartTest, MisuseStops) {
  UartChannel* other = nullptr;
  EXPECT_FATAL(io_UartOpen(3, &other, 0), 3, 3);
  EXPECT_FATAL(io_UartInit(), 0, 0);
}

}  // namespace
