// Accelerometer model; command format in accel_model.h.
#include "platform/board/accel_model.h"

#include <array>
#include <deque>

#include "platform/board/board.h"
#include "platform/board/spi_controller.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint8_t kFirst = 0x1D;
constexpr uint8_t kLast = 0x3A;
constexpr uint8_t kSource = 0x30;
constexpr uint8_t kData = 0x32;
constexpr uint8_t kFifoStatus = 0x39;
constexpr uint8_t kPowerControl = 0x2D;
constexpr uint8_t kMeasure = 0x08;
constexpr KernCounts kSamplePeriod = 10 * KERN_COUNTS_PER_MS;  // 100 samples a second

// A sensor at rest: while measuring it samples the same vector every 10 ms.
struct Resting {
  bool on = false;
  int16_t xyz[3] = {0, 0, 0};
  KernCounts next = 0;  // when the next sample is due; 0: measuring not seen yet
};
Resting g_rest;  // kept across power-ups (a property of the simulated board)

struct Accel : SpiPeripheral {
  uint8_t regs[64];
  std::deque<std::array<uint8_t, 6>> fifo;
  std::vector<std::pair<uint8_t, uint8_t>> writes;
  uint32_t transactions;
  bool first;
  bool read;
  bool multi;
  uint8_t reg;
  uint32_t data_bytes;  // sample bytes delivered in this read

  void RestingSamples();
  uint8_t ReadReg(uint8_t r) {
    if (r == kFifoStatus) {
      RestingSamples();
      return static_cast<uint8_t>(fifo.size() & 0x3F);
    }
    if (r == kSource) return regs[kSource];
    if (r >= kData && r < kData + 6) {
      if (fifo.empty()) return 0;
      const uint8_t b = fifo.front()[r - kData];
      if (++data_bytes == 6) fifo.pop_front();
      return b;
    }
    return r >= kFirst && r <= kLast ? regs[r] : 0;
  }
  void Begin() override {
    first = true;
    data_bytes = 0;
    transactions++;
  }
  uint8_t Exchange(uint8_t tx) override {
    if (first) {
      first = false;
      read = (tx & 0x80) != 0;
      multi = (tx & 0x40) != 0;
      reg = tx & 0x3F;
      return 0xFF;
    }
    uint8_t out = 0xFF;
    if (read) {
      out = ReadReg(reg);
    } else {
      if (board_ModelLogsKept()) writes.emplace_back(reg, tx);
      if (reg >= kFirst && reg <= kLast) regs[reg] = tx;
    }
    if (multi) reg = (reg + 1) & 0x3F;
    return out;
  }
  void End(uint32_t, KernCounts) override {}
};

Accel g;

void Accel::RestingSamples() {
  if (!g_rest.on || (regs[kPowerControl] & kMeasure) == 0) {
    g_rest.next = 0;
    return;
  }
  const KernCounts now = kern_Now();
  if (g_rest.next == 0) g_rest.next = now + kSamplePeriod;
  while (g_rest.next <= now) {
    board_AccelPushSample(g_rest.xyz[0], g_rest.xyz[1], g_rest.xyz[2]);
    g_rest.next += kSamplePeriod;
  }
}

}  // namespace

SpiPeripheral* board_AccelPeripheral() { return &g; }

void board_AccelModelPowerUp() {
  for (uint8_t& r : g.regs) r = 0;
  g.fifo.clear();
  g.writes.clear();
  g.transactions = 0;
  g.first = false;
}

void board_AccelPushSample(int16_t x, int16_t y, int16_t z) {
  if (g.fifo.size() >= ACCEL_MODEL_FIFO) return;
  std::array<uint8_t, 6> s{};
  const int16_t v[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    const auto u = static_cast<uint16_t>(v[i]);
    s[2 * i] = static_cast<uint8_t>(u);
    s[2 * i + 1] = static_cast<uint8_t>(u >> 8);
  }
  g.fifo.push_back(s);
}
void board_AccelResting(bool on, int16_t x, int16_t y, int16_t z) {
  g_rest = {};
  g_rest.on = on;
  g_rest.xyz[0] = x;
  g_rest.xyz[1] = y;
  g_rest.xyz[2] = z;
}
uint32_t board_AccelSamplesWaiting() { return static_cast<uint32_t>(g.fifo.size()); }
void board_AccelSetSource(uint8_t value) { g.regs[kSource] = value; }
uint8_t board_AccelRegister(uint8_t reg) { return g.regs[reg & 0x3F]; }
const std::vector<std::pair<uint8_t, uint8_t>>& board_AccelWrites() { return g.writes; }
uint32_t board_AccelTransactions() { return g.transactions; }
