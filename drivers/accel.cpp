// Accelerometer driver; configuration and registers in accel.h.
#include "drivers/accel.h"

#include "core/fatal.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "drivers/spi_bus.h"
#include "drivers/accel_test_hooks.h"

namespace {

constexpr int16_t kTable[8] = {-512, 511, 231, 221, 195, 180, 146, 128};
constexpr uint8_t kReadFirst = 30;
constexpr uint8_t kReadEnd = 58;
constexpr uint8_t kFifoStatus = 0x39;
constexpr uint8_t kData = 0x32;
constexpr uint8_t kSource = 0x30;
constexpr uint8_t kReadCmd = 0xC0;
constexpr uint8_t kSampleBytes = 6;

struct Write2 {
  uint8_t reg;
  uint8_t value;
};
constexpr Write2 kConfigHead[] = {{0x38, 0x96}, {0x38, 0x96}, {0x2C, 0x0A}, {0x31, 0x00}, {0x2D, 0x08}, {0x1D, 0x30}};
constexpr uint8_t kConfigBlock[11] = {0x61, 0x20, 0x20, 0x80, 0x0A, 0x02, 0x01, 0xFF, 0x05, 0x14, 0x07};
constexpr Write2 kConfigTail = {0x2E, 0xFF};

enum : uint32_t { kIdle = 0, kAsked = 1, kSettling = 2, kRunning = 3 };

uint32_t g_state;
SwTimer* g_settle;

void WriteReg(const Write2& w) {
  const uint8_t tx[2] = {w.reg, w.value};
  io_SpiTransfer(tx, nullptr, sizeof tx, IO_ACCEL_SPI);
}

// IO_HI: the settle time is over.
void Settled(void*) {
  if (g_settle != nullptr) sys_TimerDelete(&g_settle);
  g_state = kRunning;
}

}  // namespace

void io_AccelStart(int16_t table[8]) {
  if (g_state != kIdle) return;
  g_state = kAsked;
  for (uint32_t i = 0; i < 8; ++i) table[i] = kTable[i];
}

void io_AccelRead(uint8_t reg, uint8_t* out, uint8_t count) {
  if (reg < kReadFirst || reg + count > kReadEnd) SYS_FATAL(reg, count);
  uint8_t tx[1 + kReadEnd] = {};
  tx[0] = static_cast<uint8_t>(reg | kReadCmd);
  io_SpiTransfer(tx, out, static_cast<uint16_t>(1 + count), IO_ACCEL_SPI);
}

uint32_t io_AccelPoll(int16_t xyz[3], uint32_t* events) {
  if (g_state == kIdle) return IO_ACCEL_NOT_STARTED;
  if (g_state == kSettling) return IO_ACCEL_CONFIGURING;
  if (g_state == kAsked) {
    for (const Write2& w : kConfigHead) WriteReg(w);
    io_SpiTransfer(kConfigBlock, nullptr, sizeof kConfigBlock, IO_ACCEL_SPI);
    WriteReg(kConfigTail);
    if (g_settle == nullptr) g_settle = sys_TimerCreate(io_AccelStopPost);
    if (g_settle == nullptr) {
      g_state = kRunning;
    } else {
      sys_TimerStart(g_settle, IO_ACCEL_SETTLE_MS);
      g_state = kSettling;
    }
    return IO_ACCEL_CONFIGURING;
  }
  uint8_t status[2] = {};
  io_AccelRead(kFifoStatus, status, 1);
  const uint32_t n = status[1] & 0x3F;
  if (n == 0) return IO_ACCEL_NO_SAMPLES;
  int32_t sum[3] = {};
  for (uint32_t s = 0; s < n; ++s) {
    uint8_t b[1 + kSampleBytes] = {};
    io_AccelRead(kData, b, kSampleBytes);
    for (uint32_t a = 0; a < 3; ++a) {
      sum[a] += static_cast<int16_t>(static_cast<uint16_t>(b[1 + 2 * a] | b[2 + 2 * a] << 8));
    }
  }
  for (uint32_t a = 0; a < 3; ++a) xyz[a] = static_cast<int16_t>(-(sum[a] / static_cast<int32_t>(n)));
  uint8_t src[2] = {};
  io_AccelRead(kSource, src, 1);
  const uint32_t b = src[1];
  uint32_t ev = 0;
  if (b & 0x80) ev |= 1u << 31;
  if (b & 0x02) ev |= 1u << 25;
  if (b & 0x01) ev |= 1u << 24;
  if (b & 0x40) ev |= 1u << 22;
  if (b & 0x20) ev |= 1u << 21;
  if (b & 0x10) ev |= 1u << 12;
  if (b & 0x08) ev |= 1u << 11;
  if (b & 0x04) ev |= 1u << 2;
  if (events != nullptr) *events = ev;
  return IO_ACCEL_SAMPLE;
}

void io_AccelStopPost() { sys_PostCallNoArgs(TASK_IO_HI, Settled); }

uint32_t io_AccelState() { return g_state; }

void io_AccelTestReset() {
  g_state = kIdle;
  g_settle = nullptr;
}
