// The Bluetooth platform port without a started radio: time on the virtual
// clock, the stack pool, the configuration lines, assertion failures, the
// UART link's checks and the raw HCI exchange against a scripted device.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Bluetooth/host_stack/host_stack.h"
#include "Bluetooth/host_stack/host_stack_test.h"
#include "Bluetooth/port/bsp_os.h"
#include "Bluetooth/port/bt_kit_pool.h"
#include "Bluetooth/port/bt_power.h"
#include "drivers/dev_object.h"
#include "platform/board/board.h"
#include "platform/testkit/testkit.h"

namespace bsp_os_tests {

class BspOsTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    bths_TestReset();
    bt_BspTestReset();
    bt_PoolHooksInstall();
  }
  void TearDown() override {
    bt_BspTestReset();
    bths_TestReset();
    tk::MachineTest::TearDown();
  }
};

// info1 of the stop that fn ends in (0 when it returns).
template <class F>
uint32_t StopOf(F fn) {
  tk::detail::BeforeExpectedStop();
  try {
    fn();
  } catch (const tk::FatalStop& s) {
    return s.info1;
  }
  return 0;
}

/// Time ///

struct TimedRow {
  const char* what;
  uint32_t ms;
  int32_t postAfterMs;  // < 0: nobody posts
  int32_t result;
  uint64_t ticks;       // from the call to its return
};

std::vector<TimedRow> g_rows;
std::vector<std::pair<int32_t, uint64_t>> g_got;
std::vector<uint64_t> g_sleeps;
BspSemaphore* g_sem;
std::pair<uint16_t, uint64_t> g_closedRead;  // the stack's read on a closed link: count, ticks

void TimedBody(uintptr_t) {
  for (const TimedRow& r : g_rows) {
    const KernTick t0 = kern_RtcTicks();
    const int32_t result = bt_BspSemaphoreAcquireTimed(g_sem, r.ms);
    g_got.emplace_back(result, kern_RtcTicks() - t0);
    kern_ThreadDelay(20);  // a gap between rows
  }
  for (uint32_t ms : {5u, 9u, 10u, 25u}) {
    const KernTick t0 = kern_RtcTicks();
    bt_BspSleepMs(ms);
    g_sleeps.push_back(kern_RtcTicks() - t0);
  }
  uint8_t b[4];
  const KernTick t0 = kern_RtcTicks();
  const uint16_t n = bt_KitUartRead(b, sizeof b);
  g_closedRead = {n, kern_RtcTicks() - t0};
}

TEST_F(BspOsTest, TimedWaitsAndSleepsCountWholeTicksOfTheVirtualClock) {
  g_rows = {
      {"0 ms", 0, -1, -1, 0},        {"5 ms", 5, -1, -1, 0},   {"9 ms", 9, -1, -1, 0},
      {"10 ms", 10, -1, -1, 1},      {"25 ms", 25, -1, -1, 2}, {"taken before the deadline", 100, 50, 0, 5},
      {"taken at once: posted after an earlier deadline", 30, -2, 0, 0},
  };
  g_got.clear();
  g_sleeps.clear();
  g_closedRead = {0xFFFF, 0};
  g_sem = bt_BspSemaphoreCreate(0);
  ASSERT_NE(g_sem, nullptr);
  board_StartSystemTick();
  kern_Start();
  static KernThreadObj obj;
  static uint8_t stack[16384];
  kern_ThreadResume(kern_ThreadCreate(&obj, 10, TimedBody, 0, "timed", stack, sizeof stack));
  // Rows 0..4 end by themselves; row 5 starts after the 200 ms gap and gets
  // its post 50 ms in.
  ASSERT_EQ(tk::RunUntil([] { return g_got.size() == 5; }, 2000), KERN_RUN_CONDITION);
  tk::RunFor(250);
  bt_BspSemaphoreRelease(g_sem);
  ASSERT_EQ(tk::RunUntil([] { return g_got.size() == 6; }, 2000), KERN_RUN_CONDITION);
  bt_BspSemaphoreRelease(g_sem);  // before the last row asks: it takes it at once
  ASSERT_EQ(tk::RunUntil([] { return g_closedRead.first != 0xFFFF; }, 2000), KERN_RUN_CONDITION);
  for (size_t i = 0; i < g_rows.size(); i++) {
    EXPECT_EQ(g_got[i].first, g_rows[i].result) << g_rows[i].what;
    EXPECT_EQ(g_got[i].second, g_rows[i].ticks) << g_rows[i].what;
  }
  EXPECT_EQ(g_sleeps, (std::vector<uint64_t>{0, 0, 1, 2}));
  EXPECT_EQ(g_closedRead, (std::pair<uint16_t, uint64_t>{0, BT_KIT_UART_LIMIT_MS / 10}))
      << "a closed link answers the stack's receive thread after a pause, not at once";
  EXPECT_EQ(bt_BspNowMs(), static_cast<uint32_t>(kern_RtcTicks() * 10));
}

/// Pool ///

TEST_F(BspOsTest, PoolCarvesForwardInEightsToItsEnd) {
  auto* a = static_cast<uint8_t*>(bt_PoolGrow(1));
  auto* b = static_cast<uint8_t*>(bt_PoolGrow(9));
  auto* c = static_cast<uint8_t*>(bt_PoolGrow(0));
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(c - b, 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(bt_PoolUsed(), 24u);
  bt_PoolCheck(a);
  bt_PoolCheck(a + BT_POOL_SIZE - 1);
  EXPECT_EQ(StopOf([&] { bt_PoolCheck(a + BT_POOL_SIZE); }), BT_POOL_FATAL_POINTER);
  EXPECT_EQ(StopOf([&] { bt_PoolCheck(a - 1); }), BT_POOL_FATAL_POINTER);
  bt_PoolReset();
  EXPECT_EQ(bt_PoolGrow(BT_POOL_SIZE - 8), a) << "the reset starts again at the first byte";
  EXPECT_NE(bt_PoolGrow(8), nullptr) << "the last 8 bytes";
  EXPECT_FATAL(bt_PoolGrow(1), BT_POOL_FATAL_EXHAUSTED, 8);
  bt_PoolReset();
  EXPECT_FATAL(bt_PoolGrow(BT_POOL_SIZE + 1), BT_POOL_FATAL_EXHAUSTED, BT_POOL_SIZE + 8);
}

TEST_F(BspOsTest, FreeKitPoolBlockTakesOnlyThePoolsBlocks) {
  uint8_t other[64];
  memset(other, 0xA5, sizeof other);
  EXPECT_EQ(bt_FreeKitPoolBlock(other), 0u);
  EXPECT_EQ(bt_FreeKitPoolBlock(nullptr), 0u);
  for (uint8_t byte : other) ASSERT_EQ(byte, 0xA5) << "a block of another heap is left alone";
  void* p = bths_MemAlloc(64);
  ASSERT_NE(p, nullptr);
  const uint32_t used = bt_PoolUsed();
  EXPECT_EQ(bt_FreeKitPoolBlock(p), 1u);
  EXPECT_EQ(bths_MemAlloc(64), p) << "the stack's allocator has the block back";
  EXPECT_EQ(bt_PoolUsed(), used);
}

/// Configuration and assertions ///

TEST_F(BspOsTest, ConfigurationLinesAreTheThirteenByteForByte) {
  const char* const want[] = {
      "Device Role = Master",   "Emulation Remote IP Address = 127.0.0.1",
      "Transport Type = TT_UART_H4",
      "Usb Port Name = \x5C\x5C\x2E\x5C\x43SR0",
      "Trace Mode = TraceOff",  "UnitType = Headset",
      "UnitId = 0",             "GroupId = 3",
      "Max Inquiry Period = 5", "Min Inquiry Period = 4",
      "Max Inquiry Time Units = 3", "Max Devices To Report = 2",
      "ConfigEnd",
  };
  const char* const* lines = bt_KitConfigLines();
  for (uint32_t i = 0; i < BT_CONFIG_LINE_COUNT; i++) {
    ASSERT_NE(lines[i], nullptr) << i;
    EXPECT_EQ(std::string(lines[i]), std::string(want[i])) << i;
  }
  EXPECT_EQ(lines[BT_CONFIG_LINE_COUNT], nullptr);
  EXPECT_EQ(strlen(lines[3]), strlen("Usb Port Name = ") + 4 + 4);
}

TEST_F(BspOsTest, AssertionFailureKeepsItsTextFunctionAndPlace) {
  alignas(8) uint8_t block[BT_THREAD_BLOCK] = {};
  EXPECT_EQ(StopOf([&] { bt_BspThreadDestroy(reinterpret_cast<BspThread*>(block)); }), BT_BSP_FATAL_ASSERT);
  const BtBspAssertion a = bt_BspLastAssertion();
  EXPECT_STREQ(a.text, "f");
  EXPECT_STREQ(a.function, "void bt_BspThreadDestroy(BspThread*)");
  EXPECT_STREQ(a.file, "Bluetooth/port/bsp_os.cpp");
  EXPECT_GT(a.line, 0u);
  EXPECT_EQ(tk::LastFatal()->info2, a.line);
}

/// UART link and raw exchange ///

std::deque<uint8_t> g_in;     // what the scripted controller answers
std::vector<uint8_t> g_out;   // what the host wrote

uint16_t FakeRead(IoDevice*, void* dst, uint16_t len) {
  if (g_in.size() < len) return 0;  // as a read that reached its limit
  auto* out = static_cast<uint8_t*>(dst);
  for (uint16_t i = 0; i < len; i++) {
    out[i] = g_in.front();
    g_in.pop_front();
  }
  return len;
}
uint16_t FakeWrite(IoDevice*, const void* src, uint16_t len) {
  const auto* p = static_cast<const uint8_t*>(src);
  g_out.insert(g_out.end(), p, p + len);
  return len;
}
void FakeAbort(IoDevice*) {}

IoDeviceOps FakeOps() {
  IoDeviceOps ops{};
  ops.read_blocking = FakeRead;
  ops.write_blocking = FakeWrite;
  ops.abort_waits = FakeAbort;
  return ops;
}

TEST_F(BspOsTest, LinkSlotsAndOwnerChecks) {
  static const IoDeviceOps ops = FakeOps();
  IoDevice dev{};
  IoDevice other{};
  io_DevInit(&dev, 1, &ops);
  io_DevInit(&other, 2, &ops);
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(bt_UartWrite(0, b, 4), 4u) << "an empty slot swallows a write";
  EXPECT_EQ(bt_UartRead(0, b, 4, 250), 0u) << "and reads nothing";
  EXPECT_FATAL(bt_UartWrite(2, b, 4), BT_BSP_FATAL_UART_SLOT, 2);
  EXPECT_FATAL(bt_UartRead(2, b, 4, 0), BT_BSP_FATAL_UART_SLOT, 2);
  bt_BspTestLinkSet(&dev);
  EXPECT_FATAL(bt_UartOpen(&other), BT_BSP_FATAL_UART_OPEN, 0);
  EXPECT_FATAL(bt_UartClose(&other), BT_BSP_FATAL_UART_CLOSE, 0);
  EXPECT_FATAL(bt_KitUartUnsupported(), BT_BSP_FATAL_UART_UNSUPPORTED, 0);
}

TEST_F(BspOsTest, RawExchangeChecksEveryByteOfTheEventHead) {
  static const IoDeviceOps ops = FakeOps();
  IoDevice dev{};
  io_DevInit(&dev, 1, &ops);
  bt_BspTestLinkSet(&dev);
  const uint8_t reset[3] = {0x03, 0x0C, 0x00};
  struct Row {
    const char* what;
    std::vector<uint8_t> answer;
    uint32_t info2;  // index << 8 | value of the bad byte
  };
  const Row rows[] = {
      {"packet type", {0x02, 0x0E, 0x04, 0x01, 0x03, 0x0C, 0x00}, 0x0002},
      {"event code", {0x04, 0x0F, 0x04, 0x01, 0x03, 0x0C, 0x00}, 0x010F},
      {"length 3", {0x04, 0x0E, 0x03, 0x01, 0x03, 0x0C, 0x00}, 0x0203},
      {"length past the reply", {0x04, 0x0E, 0x05, 0x01, 0x03, 0x0C, 0x00, 0x00}, 0x0205},
      {"command count 2", {0x04, 0x0E, 0x04, 0x02, 0x03, 0x0C, 0x00}, 0x0302},
      {"opcode echo", {0x04, 0x0E, 0x04, 0x01, 0x04, 0x0C, 0x00}, 0x0404},
      {"opcode echo, high byte", {0x04, 0x0E, 0x04, 0x01, 0x03, 0x0D, 0x00}, 0x050D},
  };
  for (const Row& r : rows) {
    g_in.assign(r.answer.begin(), r.answer.end());
    SCOPED_TRACE(r.what);
    EXPECT_FATAL(bt_HciRawExchange(reset, sizeof reset, nullptr, 0), BT_POWER_FATAL_HCI_EVENT, r.info2);
  }
  g_out.clear();
  g_in = {0x04, 0x0E, 0x04, 0x01, 0x03, 0x0C, 0x0C};
  EXPECT_FALSE(bt_HciRawExchange(reset, sizeof reset, nullptr, 0)) << "a status other than 0";
  EXPECT_EQ(g_out, (std::vector<uint8_t>{0x01, 0x03, 0x0C, 0x00}));
  g_in.clear();
  EXPECT_FALSE(bt_HciRawExchange(reset, sizeof reset, nullptr, 0)) << "no answer within the limit";
  // A version read: the return parameters after the status byte.
  g_in = {0x04, 0x0E, 0x0C, 0x01, 0x01, 0x10, 0x00, 0x04, 0x00, 0x00, 0x04, 0x0F, 0x00, 0x01, 0x00};
  const HciCommandRecord version = {4, 1, 0, nullptr};
  uint8_t reply[8] = {};
  EXPECT_TRUE(bt_HciCommandSend(&version, reply, sizeof reply));
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + 8), (std::vector<uint8_t>{4, 0, 0, 4, 0x0F, 0, 1, 0}));
  const HciCommandRecord bad = {0x40, 1, 0, nullptr};
  EXPECT_FATAL(bt_HciCommandSend(&bad, nullptr, 0), BT_POWER_FATAL_HCI_ARGS, 0x400001);
  EXPECT_FATAL(bt_HciRawExchange(reset, 1, nullptr, 0), BT_POWER_FATAL_HCI_ARGS, 1);
}

}  // namespace bsp_os_tests
