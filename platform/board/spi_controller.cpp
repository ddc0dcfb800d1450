// SPI controller model; registers and routing in spi_controller.h.
#include "platform/board/spi_controller.h"

#include <array>

#include "platform/board/accel_model.h"
#include "platform/board/adc_model.h"
#include "platform/board/rtc_chip_model.h"
#include "platform/board/shared_part_model.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kFinished = 0x1;
constexpr uint32_t kEmpty = 0x2;

struct Route {
  uint32_t mode;
  uint32_t select;
  bool active_high;
  SpiPeripheral* (*device)();
};
const Route kRoutes[] = {
    {0x41, 0x0001, false, board_AdcPeripheral},
    {0x43, 0x0004, false, board_SharedPartPeripheral},
    {0x46, 0x0020, true, board_RtcChipPeripheral},
    {0xC6, 0x0040, false, board_AccelPeripheral},
};

struct State {
  bool stuck;
  uint32_t select;
  // Receive FIFO as a ring: rx_head is the oldest byte, rx_count how many.
  std::array<uint8_t, SPI_CTRL_FIFO_DEPTH> rx;
  uint32_t rx_head;
  uint32_t rx_count;
  std::vector<uint32_t> control_log;
  std::vector<std::vector<uint8_t>> fills;
  std::vector<std::vector<uint8_t>> spare_fills;  // emptied buffers of dropped fills
  bool open;
  uint32_t mode;
  KernCounts opened_at;
  const Route* route;  // device of the open transaction once it has a byte
  uint32_t bytes;
  bool shared_selected;  // the shared part's select was active during the transaction
};
State g;

// The logs serve tests that look at the last few transfers; a radio that
// runs for hours would otherwise grow them without end. At twice the kept
// length the older half goes, so the cost per entry stays constant.
template <typename T>
void Bound(std::vector<T>& log) {
  if (log.size() >= 2 * SPI_CTRL_LOG_KEEP) log.erase(log.begin(), log.end() - SPI_CTRL_LOG_KEEP);
}

// A new FIFO fill; the buffers of dropped fills are used again, so a long
// run allocates nothing per transfer.
void NewFill() {
  if (g.fills.size() >= 2 * SPI_CTRL_LOG_KEEP) {
    const auto drop = g.fills.end() - SPI_CTRL_LOG_KEEP;
    for (auto it = g.fills.begin(); it != drop; ++it) {
      it->clear();
      g.spare_fills.push_back(std::move(*it));
    }
    g.fills.erase(g.fills.begin(), drop);
  }
  if (g.spare_fills.empty()) {
    g.fills.emplace_back();
    g.fills.back().reserve(SPI_CTRL_FIFO_DEPTH);
  } else {
    g.fills.push_back(std::move(g.spare_fills.back()));
    g.spare_fills.pop_back();
  }
}

void Need32(uint32_t addr, unsigned width) {
  if (width != 32) hal_Panic("%u-bit access to the SPI controller register 0x%08X", width, addr);
}

const Route* Addressed() {
  for (const Route& r : kRoutes) {
    if (r.mode != g.mode) continue;
    const bool high = (g.select & r.select) != 0;
    if (high == r.active_high) return &r;
  }
  return nullptr;
}

void Close() {
  if (!g.open) return;
  g.open = false;
  const KernCounts held = kern_Now() - g.opened_at;
  if (g.route != nullptr) {
    g.route->device()->End(g.bytes, held);
  } else if (g.mode == 0x43 && g.shared_selected) {
    // No byte went out: the shared part sees the bare select (the LCD reset).
    SpiPeripheral* p = board_SharedPartPeripheral();
    p->Begin();
    p->End(0, held);
  }
  g.route = nullptr;
}

void Control(uint32_t v) {
  Bound(g.control_log);
  g.control_log.push_back(v);
  const uint32_t m = v & 0xFF;
  if ((m & 0xC0) == 0) {
    Close();
  } else if ((m & 0x0F) != 0) {
    Close();
    g.open = true;
    g.mode = m & 0xEF;
    g.opened_at = kern_Now();
    g.route = nullptr;
    g.bytes = 0;
    g.shared_selected = (g.select & 0x0004) == 0;
  }
}

uint8_t Exchange(uint8_t tx) {
  if (!g.open) return 0xFF;
  const Route* r = Addressed();
  if (r == nullptr) return 0xFF;
  if (g.route != r) {
    if (g.route != nullptr) g.route->device()->End(g.bytes, kern_Now() - g.opened_at);
    g.route = r;
    g.bytes = 0;
    r->device()->Begin();
  }
  g.bytes++;
  return r->device()->Exchange(tx);
}

class Controller : public HalRegModel {
 public:
  uint32_t Read(uint32_t addr, unsigned width) override {
    Need32(addr, width);
    switch (addr) {
      case SPI_CTRL_STATUS:
        return (g.stuck ? 0 : kFinished) | (g.rx_count == 0 ? kEmpty : 0);
      case SPI_CTRL_CONTROL:
        return g.control_log.empty() ? 0 : g.control_log.back();
      case SPI_CTRL_SELECT:
        return g.select;
      default: {
        if (g.rx_count == 0) return 0;
        const uint8_t b = g.rx[g.rx_head];
        g.rx_head = (g.rx_head + 1) % SPI_CTRL_FIFO_DEPTH;
        g.rx_count--;
        return b;
      }
    }
  }
  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    Need32(addr, width);
    switch (addr) {
      case SPI_CTRL_STATUS:
        return;  // read only
      case SPI_CTRL_CONTROL:
        Control(v);
        return;
      case SPI_CTRL_SELECT:
        g.select = v & 0xFFFF;
        if (g.open && (g.select & 0x0004) == 0) g.shared_selected = true;
        return;
      default: {
        if (g.rx_count == 0) NewFill();
        g.fills.back().push_back(static_cast<uint8_t>(v));
        const uint8_t answer = Exchange(static_cast<uint8_t>(v));
        if (g.rx_count < SPI_CTRL_FIFO_DEPTH) {
          g.rx[(g.rx_head + g.rx_count) % SPI_CTRL_FIFO_DEPTH] = answer;
          g.rx_count++;
        }
        return;
      }
    }
  }
};

Controller g_model;

}  // namespace

void board_SpiPowerUp() {
  g.stuck = false;
  g.select = 0;
  g.rx_head = 0;
  g.rx_count = 0;
  g.control_log.clear();
  g.fills.clear();
  g.open = false;
  g.mode = 0;
  g.route = nullptr;
  g.bytes = 0;
  hal_RegMap(SPI_CTRL_STATUS, 4, &g_model);
  hal_RegMap(SPI_CTRL_CONTROL, 8, &g_model);
  hal_RegMap(SPI_CTRL_FIFO, 4, &g_model);
  board_AdcModelPowerUp();
  board_SharedPartPowerUp();
  board_RtcChipPowerUp();
  board_AccelModelPowerUp();
}

void board_SpiSetStuck(bool stuck) { g.stuck = stuck; }
const std::vector<uint32_t>& board_SpiControlWrites() { return g.control_log; }
void board_SpiClearControlWrites() { g.control_log.clear(); }
uint32_t board_SpiChipSelect() { return g.select; }
const std::vector<std::vector<uint8_t>>& board_SpiFills() { return g.fills; }
void board_SpiClearFills() { g.fills.clear(); }
