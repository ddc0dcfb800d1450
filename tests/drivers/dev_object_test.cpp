// Device objects: slot dispatch and fallbacks, handle checks (null, wrong
// magic, stale heap handles), close and link.
#include <gtest/gtest.h>

#include <vector>

#include "core/heap.h"
#include "drivers/buffer_pipe.h"
#include "drivers/dev_object.h"
#include "drivers/serial_device.h"
#include "tests/drivers/driver_fixture.h"

namespace {

using DevObjectTest = DriverTest;

void Nothing(uint32_t) {}

// A device with no slot filled.
constexpr IoDeviceOps kEmpty = {};

// Runs each accessor once on d.
enum Acc { kGetConfig, kSetConfig, kRx, kTx, kDiscard, kRead, kWrite, kCancel, kNotifyRx, kNotifyTx, kPort,
           kEventCb, kClose, kReadB, kWriteB, kAbort, kLink };
uint32_t Call(Acc a, IoDevice* d) {
  SerialPortConfig cfg{};
  uint8_t buf[4] = {};
  IoDevice* h = d;
  switch (a) {
    case kGetConfig: io_DevGetConfig(d, &cfg); return cfg.rate;
    case kSetConfig: io_DevSetConfig(d, &IO_SERIAL_CONFIG_DEFAULT); return 0;
    case kRx: return io_DevGetRxCount(d);
    case kTx: return io_DevGetTxSpace(d);
    case kDiscard: return io_DevDiscardRx(d);
    case kRead: return io_DevRead(d, buf, 4);
    case kWrite: return io_DevWrite(d, buf, 4);
    case kCancel: io_DevCancelNotify(d); return 0;
    case kNotifyRx: io_DevNotifyOnRx(d, 1, 0, Nothing); return 0;
    case kNotifyTx: io_DevNotifyOnTxSpace(d, 1, Nothing); return 0;
    case kPort: return io_DevGetPortNumber(d);
    case kEventCb: io_DevSetEventCallback(d, Nothing); return 0;
    case kClose: io_DevClose(&h); return 0;
    case kReadB: return io_DevReadBlocking(d, buf, 4);
    case kWriteB: return io_DevWriteBlocking(d, buf, 4);
    case kAbort: io_DevAbortWaits(d); return 0;
    case kLink: io_DevLink(&h, 1); return 0;
  }
  return 0;
}

// Empty slots: a default, nothing, or a stop (slot, 0).
TEST_F(DevObjectTest, EmptySlotsFallBackOrStop) {
  IoDevice d;
  io_DevInit(&d, 77, &kEmpty);
  struct Case {
    Acc acc;
    int fatal_slot;  // -1: no stop
    uint32_t result;
  };
  const Case cases[] = {
      {kGetConfig, -1, 5}, {kSetConfig, -1, 0}, {kRx, 2, 0},      {kTx, 3, 0},        {kDiscard, 4, 0},
      {kRead, 5, 0},       {kWrite, 6, 0},      {kCancel, 7, 0},  {kNotifyRx, 8, 0},  {kNotifyTx, 9, 0},
      {kPort, -1, 77},     {kEventCb, -1, 0},   {kClose, 12, 0},  {kReadB, 14, 0},    {kWriteB, 15, 0},
      {kAbort, 16, 0},     {kLink, -1, 0},
  };
  for (const Case& c : cases) {
    if (c.fatal_slot >= 0) {
      EXPECT_FATAL(Call(c.acc, &d), c.fatal_slot, 0);
    } else {
      EXPECT_EQ(Call(c.acc, &d), c.result) << c.acc;
    }
  }
  EXPECT_EQ(tk::Logs().size(), 0u);
}

// A wrong magic stops the system for slots 0, 7 and 10 and is refused with a
// log everywhere else; a null handle always stops it.
TEST_F(DevObjectTest, WrongMagicIsRefusedOrFatalPerSlot) {
  IoDevice* pipe = nullptr;
  ASSERT_EQ(io_OpenBufferDevice(&pipe, 3), 0u);
  IoDevice* other = nullptr;
  ASSERT_EQ(io_OpenBufferDevice(&other, 4), 0u);
  IoDevice* pair[] = {pipe, other};
  io_DevLink(pair, 2);
  pipe->magic = 0x1234;
  for (int a = kGetConfig; a <= kLink; a++) {
    const Acc acc = static_cast<Acc>(a);
    if (acc == kGetConfig || acc == kCancel || acc == kPort) {
      EXPECT_FATAL(Call(acc, pipe), IO_DEV_MAGIC_OPEN, 0x1234);
    } else {
      tk::ClearLogs();
      EXPECT_EQ(Call(acc, pipe), 0u) << a;
      EXPECT_EQ(tk::Logs().size(), 1u) << a;
    }
    EXPECT_FATAL(Call(acc, nullptr), 0, 0);
  }
  pipe->magic = IO_DEV_MAGIC_OPEN;
  EXPECT_EQ(io_DevGetRxCount(other), 0u);  // the refused write reached nobody
}

// A closed device is released to the heap: its stale handle reads the
// heap's fill pattern and every call on it is refused.
TEST_F(DevObjectTest, StaleHandleAfterCloseIsRefused) {
  IoDevice* d = nullptr;
  ASSERT_EQ(io_OpenBufferDevice(&d, 3), 0u);
  IoDevice* stale = d;
  const uint32_t live = sys_HeapLiveBlocks();
  io_DevClose(&d);
  EXPECT_EQ(d, nullptr);
  EXPECT_LT(sys_HeapLiveBlocks(), live);
  EXPECT_NE(stale->magic, IO_DEV_MAGIC_OPEN);
  uint8_t buf[4] = {1, 2, 3, 4};
  EXPECT_EQ(io_DevWrite(stale, buf, 4), 0u);
  EXPECT_EQ(io_DevRead(stale, buf, 4), 0u);
  EXPECT_TRUE(tk::Logged(IO_DEV_LOG_WRITE_MAGIC));
  EXPECT_TRUE(tk::Logged(IO_DEV_LOG_READ_MAGIC));
  EXPECT_FATAL(io_DevClose(nullptr), 0, 0);
}

uint16_t g_magic_in_close;
void CloseSeesMagic(IoDevice* d) { g_magic_in_close = d->magic; }

TEST_F(DevObjectTest, CloseMarksTheHandleBeforeTheDriverRuns) {
  IoDeviceOps ops{};
  ops.close = CloseSeesMagic;
  IoDevice d;
  io_DevInit(&d, 0, &ops);
  IoDevice* h = &d;
  io_DevClose(&h);
  EXPECT_EQ(g_magic_in_close, IO_DEV_MAGIC_CLOSED);
  EXPECT_EQ(h, nullptr);
  h = &d;
  io_DevClose(&h);  // already closed: refused
  EXPECT_EQ(h, &d);
  EXPECT_TRUE(tk::Logged(IO_DEV_LOG_CLOSE_MAGIC));
}

TEST_F(DevObjectTest, NotificationLimits) {
  IoDevice* d = nullptr;
  ASSERT_EQ(io_OpenSerialDevice(1, &d, 0), 0u);
  io_DevNotifyOnRx(d, 600, 0, Nothing);
  EXPECT_FATAL(io_DevNotifyOnRx(d, 601, 0, Nothing), 600, 601);
  io_DevNotifyOnTxSpace(d, 1200, Nothing);
  io_DevNotifyOnTxSpace(d, IO_DEV_TX_ALL_SENT, Nothing);
  EXPECT_FATAL(io_DevNotifyOnTxSpace(d, 1201, Nothing), 1200, 1201);
  static int not_code = 0;
  tk::ClearLogs();
  io_DevSetEventCallback(d, reinterpret_cast<IoNotifyFn>(&not_code));
  EXPECT_TRUE(tk::Logged(IO_DEV_LOG_CALLBACK_NOT_CODE));
}

uint32_t g_link_count;
void CountLink(IoDevice*, IoDevice**, uint32_t count) { g_link_count = count; }

// One bad handle refuses the whole link: no driver keeps a stale member.
TEST_F(DevObjectTest, LinkChecksEveryHandle) {
  IoDeviceOps ops{};
  ops.link = CountLink;
  IoDevice a, b, c;
  io_DevInit(&a, 0, &ops);
  io_DevInit(&b, 0, &ops);
  io_DevInit(&c, 0, &ops);
  IoDevice* good[] = {&a, &b, &c};
  io_DevLink(good, 3);
  EXPECT_EQ(g_link_count, 3u);
  g_link_count = 0;
  c.magic = IO_DEV_MAGIC_CLOSED;
  IoDevice* bad[] = {&a, nullptr, &c};
  io_DevLink(bad, 3);
  EXPECT_EQ(g_link_count, 0u);
  EXPECT_EQ(tk::LogCount(IO_DEV_LOG_LINK_MEMBER), 2u);
  io_DevLink(good, 0);
  EXPECT_TRUE(tk::Logged(IO_DEV_LOG_LINK_EMPTY));
  EXPECT_EQ(g_link_count, 0u);
}

// The serial class: its port number is the context word, its configuration
// starts at the default and applies to the channel.
TEST_F(DevObjectTest, SerialDeviceOverAChannel) {
  IoDevice* d = nullptr;
  ASSERT_EQ(io_OpenSerialDevice(1, &d, 1), 0u);
  IoDevice* again = nullptr;
  EXPECT_EQ(io_OpenSerialDevice(1, &again, 1), 1u);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(io_DevGetPortNumber(d), 1u);
  SerialPortConfig cfg{};
  io_DevGetConfig(d, &cfg);
  EXPECT_EQ(cfg.rate, 5u);
  EXPECT_EQ(cfg.xon, 0x11);
  const SerialPortConfig set = {7, 0, 0x11, 0x13, 0};
  io_DevSetConfig(d, &set);
  EXPECT_EQ(board_SerialRate(0), 7u);
  EXPECT_EQ(io_SerialDeviceChannel(d)->empty_burst, 254u);
  const uint8_t out[3] = {'a', 'b', 'c'};
  EXPECT_EQ(io_DevWrite(d, out, 3), 3u);
  tk::RunFor(1);
  uint8_t got[3];
  EXPECT_EQ(board_SerialTake(0, got, 3), 3u);
  io_DevClose(&d);
  EXPECT_EQ(io_OpenSerialDevice(1, &d, 1), 0u);
  EXPECT_FATAL(io_OpenSerialDevice(3, &again, 0), 3, 3);
}

}  // namespace
