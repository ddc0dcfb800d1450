// Count notifiers, buffer pipes and the Bluetooth serial pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/heap.h"
#include "drivers/bt_serial_pipe.h"
#include "drivers/serial_port_manager.h"
#include "drivers/buffer_pipe.h"
#include "drivers/count_notifier.h"
#include "drivers/dev_object.h"
#include "drivers/serial_device.h"
#include "tests/drivers/driver_fixture.h"

namespace {

std::vector<uint32_t> g_fired;
void Note(uint32_t user) { g_fired.push_back(user); }

std::vector<uint8_t> PipeBytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

class PipeTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    g_fired.clear();
  }
};

// ---- Count notifiers ----

TEST_F(PipeTest, NotifierFiresOncePerArming) {
  CountNotifier n;
  io_CountNotifierInit(&n, 0);
  io_CountNotifierUpdate(&n, 1);
  io_CountNotifierArm(&n, Note, 0, 1, 7);  // already holds: at once, no timer
  EXPECT_EQ(g_fired, std::vector<uint32_t>{7});
  EXPECT_EQ(sys_TimerIsRunning(n.timer), 0u);
  io_CountNotifierArm(&n, Note, 0, 5, 8);
  io_CountNotifierUpdate(&n, 4);
  EXPECT_EQ(g_fired.size(), 1u);
  io_CountNotifierUpdate(&n, 5);
  io_CountNotifierUpdate(&n, 6);
  io_CountNotifierUpdate(&n, 7);
  EXPECT_EQ(g_fired, (std::vector<uint32_t>{7, 8}));
  tk::RunFor(100);  // a timeout of 0 never fires by time
  io_CountNotifierArm(&n, Note, 0, 100, 9);
  tk::RunFor(100);
  EXPECT_EQ(g_fired.size(), 2u);
  io_CountNotifierDisarm(&n);
  io_CountNotifierUpdate(&n, 200);
  EXPECT_EQ(g_fired.size(), 2u);
  io_CountNotifierDestroy(&n);
  EXPECT_EQ(n.magic, IO_NOTIFIER_DEAD);
}

TEST_F(PipeTest, NotifierAtReferenceAndTimeout) {
  CountNotifier tx;
  io_CountNotifierInit(&tx, 600);
  io_CountNotifierUpdate(&tx, 0);
  io_CountNotifierArm(&tx, Note, 0, IO_NOTIFIER_AT_REFERENCE, 1);
  io_CountNotifierUpdate(&tx, 599);
  io_CountNotifierUpdate(&tx, 0xFFFE);
  EXPECT_TRUE(g_fired.empty());
  io_CountNotifierUpdate(&tx, 600);
  EXPECT_EQ(g_fired.size(), 1u);

  io_CountNotifierArm(&tx, Note, 50, 700, 2);
  tk::RunFor(40);
  EXPECT_EQ(g_fired.size(), 1u);
  tk::RunFor(30);
  EXPECT_EQ(g_fired, (std::vector<uint32_t>{1, 2}));
  io_CountNotifierArm(&tx, Note, 50, 700, 3);
  io_CountNotifierDestroy(&tx);  // a destroyed notifier's timer fires nothing
  tk::RunFor(100);
  EXPECT_EQ(g_fired.size(), 2u);
}

TEST_F(PipeTest, NotifierMisuseStops) {
  CountNotifier n;
  io_CountNotifierInit(&n, 0);
  EXPECT_FATAL(io_CountNotifierArm(&n, Note, 0, 0, 0), 0, 0);
  io_CountNotifierDestroy(&n);
  EXPECT_FATAL(io_CountNotifierUpdate(&n, 1), IO_NOTIFIER_MAGIC, IO_NOTIFIER_DEAD);
  EXPECT_FATAL(io_CountNotifierDestroy(&n), IO_NOTIFIER_MAGIC, IO_NOTIFIER_DEAD);
}

// ---- Buffer pipes ----

TEST_F(PipeTest, LinkedPipesPassDataInOrder) {
  IoDevice* a = nullptr;
  IoDevice* b = nullptr;
  ASSERT_EQ(io_OpenBufferDevice(&a, 3), 0u);
  ASSERT_EQ(io_OpenBufferDevice(&b, 4), 0u);
  IoDevice* pair[] = {a, b};
  io_DevLink(pair, 2);
  SerialPortConfig cfg{};
  io_DevGetConfig(a, &cfg);
  EXPECT_EQ(cfg.rate, 5u);
  EXPECT_EQ(cfg.xoff, 0x13);

  io_DevNotifyOnRx(b, 100, 0, Note);
  const auto v = PipeBytes(700);
  EXPECT_EQ(io_DevWrite(a, v.data(), 700), 600u);
  EXPECT_EQ(g_fired, std::vector<uint32_t>{4});
  io_DevNotifyOnTxSpace(a, 600, Note);  // not yet: nothing read
  EXPECT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(io_DevGetTxSpace(a), 0u);
  EXPECT_EQ(io_DevGetRxCount(b), 600u);
  EXPECT_EQ(io_DevGetRxCount(a), 0u);
  std::vector<uint8_t> got(700);
  EXPECT_EQ(io_DevRead(b, got.data(), 700), 600u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 600, v.begin()));
  EXPECT_EQ(g_fired, (std::vector<uint32_t>{4, 3}));
  EXPECT_EQ(io_DevGetTxSpace(a), 600u);

  EXPECT_EQ(io_DevWrite(b, v.data(), 10), 10u);
  EXPECT_EQ(io_DevDiscardRx(a), 10u);
  io_DevClose(&a);
  EXPECT_EQ(io_DevWrite(b, v.data(), 10), 10u);  // the closed pipe left the group
  EXPECT_EQ(io_DevGetTxSpace(b), 600u);
  io_DevClose(&b);
}

// Alone in its group a pipe discards what it is given and says how much a
// short write would have taken: never more than 600.
TEST_F(PipeTest, LonePipeTakesAtMostItsSize) {
  IoDevice* a = nullptr;
  ASSERT_EQ(io_OpenBufferDevice(&a, 3), 0u);
  io_DevLink(&a, 1);
  const auto v = PipeBytes(700);
  EXPECT_EQ(io_DevWrite(a, v.data(), 700), 600u);
  EXPECT_EQ(io_DevWrite(a, v.data(), 10), 10u);
  EXPECT_EQ(io_DevGetTxSpace(a), 600u);
  IoDevice* outside = nullptr;
  ASSERT_EQ(io_OpenBufferDevice(&outside, 4), 0u);
  EXPECT_FATAL(io_DevWrite(outside, v.data(), 1), 0, 0);
}

// A group takes only pipes: a serial device in the list refuses the link.
TEST_F(PipeTest, LinkTakesOnlyPipes) {
  IoDevice* a = nullptr;
  IoDevice* serial = nullptr;
  ASSERT_EQ(io_OpenBufferDevice(&a, 3), 0u);
  ASSERT_EQ(io_OpenSerialDevice(1, &serial, 1), 0u);
  IoDevice* mixed[] = {a, serial};
  io_DevLink(mixed, 2);
  EXPECT_TRUE(tk::Logged(IO_PIPE_LOG_BAD_MEMBER));
  const uint8_t b = 1;
  EXPECT_FATAL(io_DevWrite(a, &b, 1), 0, 0);  // not linked: not a member
}

// A zero threshold is met at once instead of stopping the system.
TEST_F(PipeTest, ZeroThresholdFiresAtOnce) {
  IoDevice* a = nullptr;
  ASSERT_EQ(io_OpenBufferDevice(&a, 3), 0u);
  io_DevLink(&a, 1);
  io_DevNotifyOnRx(a, 0, 0, Note);
  io_DevNotifyOnTxSpace(a, 0, Note);
  EXPECT_EQ(g_fired, (std::vector<uint32_t>{3, 3}));
  EXPECT_EQ(tk::LogCount(IO_PIPE_LOG_ZERO_MIN), 2u);
  EXPECT_FATAL(io_DevNotifyOnRx(a, 1, 0, nullptr), 8, 0);
}

// ---- Bluetooth serial pipe ----

std::vector<uint16_t> g_chunks;
std::vector<uint8_t> g_sunk;
void Sink(uint8_t* block, uint16_t count) {
  g_chunks.push_back(count);
  g_sunk.insert(g_sunk.end(), block, block + count);
  sys_Free(block);
}

TEST_F(PipeTest, BtPipeHandsTheSinkOneChunkAtATime) {
  g_chunks.clear();
  g_sunk.clear();
  IoDevice* bt = io_PortGetDevice(10);  // the port manager opened it at start
  ASSERT_NE(bt, nullptr);
  const auto v = PipeBytes(300);
  EXPECT_EQ(io_DevWrite(bt, v.data(), 300), 0u);  // no sink yet
  EXPECT_EQ(io_DevGetTxSpace(bt), 0u);
  SerialPortConfig cfg{};
  io_DevGetConfig(bt, &cfg);
  EXPECT_EQ(cfg.rate, 5u);
  EXPECT_EQ(cfg.xon, 0x11);

  io_BtSerialSetSink(128, Sink);
  EXPECT_EQ(io_DevGetTxSpace(bt), 600u);
  EXPECT_EQ(io_DevWrite(bt, v.data(), 300), 300u);
  tk::RunFor(10);
  EXPECT_EQ(g_chunks, std::vector<uint16_t>{128});
  io_BtSerialSinkDone();
  tk::RunFor(10);
  io_BtSerialSinkDone();
  tk::RunFor(10);
  EXPECT_EQ(g_chunks, (std::vector<uint16_t>{128, 128, 44}));
  EXPECT_EQ(g_sunk, v);
  io_BtSerialSinkDone();
  tk::RunFor(10);
  EXPECT_EQ(g_chunks.size(), 3u);

  const uint8_t in[3] = {1, 2, 3};
  io_DevNotifyOnRx(bt, 3, 0, Note);
  io_BtSerialDeliver(in, 3);
  EXPECT_EQ(g_fired, std::vector<uint32_t>{10});
  uint8_t got[3];
  EXPECT_EQ(io_DevRead(bt, got, 3), 3u);
  io_DevNotifyOnRx(bt, 0, 0, Note);  // a zero threshold is met at once
  EXPECT_EQ(g_fired, (std::vector<uint32_t>{10, 10}));
  EXPECT_TRUE(tk::Logged(IO_BT_PIPE_LOG_ZERO_MIN));

  io_BtSerialSinkDone();
  EXPECT_EQ(io_DevWrite(bt, v.data(), 100), 100u);
  io_BtSerialSetSink(0, nullptr);  // removing the sink drops the unsent bytes
  tk::RunFor(10);
  EXPECT_EQ(g_chunks.size(), 3u);
  EXPECT_EQ(io_DevGetTxSpace(bt), 0u);

  IoDevice* second = nullptr;
  EXPECT_FATAL(io_OpenBtSerialDevice(&second, 10), 0, 0);
}

}  // namespace
