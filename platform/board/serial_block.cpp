// Serial block model; registers and behaviour in serial_block.h.
#include "platform/board/serial_block.h"

#include <deque>
#include <vector>

#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kBase = 0x80000104;  // register 1
constexpr uint32_t kWords = 17;         // registers 1..17
constexpr uint32_t kStatusReg = 1;      // + c
constexpr uint32_t kRateReg = 11;       // + c
constexpr uint32_t kDataReg = 14;       // + c
constexpr uint32_t kRxEmpty = 0x02;
constexpr uint32_t kTxEmpty = 0x08;
constexpr uint32_t kTxRoom = 0x20;
constexpr uint32_t kRoomLevel = 128;
constexpr uint32_t kBitsPerChar = 10;

uint32_t Baud(uint32_t code) {
  static constexpr uint32_t kBaud[12] = {1200,  2400,   4800,  9600,  14400,  19200,
                                         28800, 115200, 38400, 57600, 230400, 460800};
  return code < 12 ? kBaud[code] : 19200;
}

struct Controller {
  std::deque<uint8_t> rx;
  uint8_t tx[SERIAL_BLOCK_TX_FIFO];
  uint32_t tx_head;  // oldest byte
  uint32_t tx_count;
  uint32_t dropped;
  std::vector<uint8_t> sent;
  size_t sent_taken;
  uint32_t rate;
  KernEvent drain;
};

Controller g_ctl[SERIAL_BLOCK_CONTROLLERS];
uint32_t g_words[kWords + 1];  // stored plain registers, by register number
uint32_t g_enable;
uint32_t g_status;
uint32_t g_control;
bool g_instant;
SerialSentHook g_sent_hook;

void Need32(uint32_t addr, unsigned width) {
  if (width != 32) hal_Panic("%u-bit access to the serial block register 0x%08X", width, addr);
}

void Raise(uint32_t bits) {
  g_status |= bits;
  if ((g_status & g_enable) != 0) kern_IrqRaise(SERIAL_BLOCK_VECTOR);
}

uint32_t Status(const Controller& k) {
  uint32_t s = 0;
  if (k.rx.empty()) s |= kRxEmpty;
  if (k.tx_count == 0) s |= kTxEmpty;
  if (SERIAL_BLOCK_TX_FIFO - k.tx_count >= kRoomLevel) s |= kTxRoom;
  return s;
}

KernCounts CharTime(const Controller& k) {
  const uint64_t counts = uint64_t{kBitsPerChar} * KERN_COUNTS_PER_MS * 1000 / Baud(k.rate);
  return counts == 0 ? 1 : counts;
}

// One byte leaves the FIFO; reports the empty and room transitions.
void SendOne(uint32_t c) {
  Controller& k = g_ctl[c];
  const uint32_t before = k.tx_count;
  k.sent.push_back(k.tx[k.tx_head]);
  k.tx_head = (k.tx_head + 1) % SERIAL_BLOCK_TX_FIFO;
  k.tx_count--;
  const bool room_now = SERIAL_BLOCK_TX_FIFO - k.tx_count >= kRoomLevel;
  const bool room_before = SERIAL_BLOCK_TX_FIFO - before >= kRoomLevel;
  if (k.tx_count == 0 || (room_now && !room_before)) Raise(1u << c);
  if (g_sent_hook != nullptr) g_sent_hook(c);
}

void OnDrain(KernEvent*, uintptr_t ctx) {
  const auto c = static_cast<uint32_t>(ctx);
  Controller& k = g_ctl[c];
  if (k.tx_count == 0) return;
  SendOne(c);
  if (k.tx_count != 0) kern_EventSchedule(&k.drain, kern_Now() + CharTime(k), OnDrain, c, true);
}

void WriteData(uint32_t c, uint8_t byte) {
  Controller& k = g_ctl[c];
  if (k.tx_count == SERIAL_BLOCK_TX_FIFO) {
    k.dropped++;
    return;
  }
  k.tx[(k.tx_head + k.tx_count) % SERIAL_BLOCK_TX_FIFO] = byte;
  k.tx_count++;
  if (g_instant) {
    SendOne(c);
  } else if (!k.drain.armed) {
    kern_EventSchedule(&k.drain, kern_Now() + CharTime(k), OnDrain, c, true);
  }
}

class SerialBlock : public HalRegModel {
 public:
  uint32_t Read(uint32_t addr, unsigned width) override {
    Need32(addr, width);
    if (addr == SERIAL_BLOCK_ENABLE) return g_enable;
    if (addr == SERIAL_BLOCK_STATUS) {
      const uint32_t s = g_status;
      g_status = 0;
      return s;
    }
    if (addr == SERIAL_BLOCK_CONTROL) return g_control;
    const uint32_t n = (addr - 0x80000100) / 4;
    if (n >= kStatusReg && n < kStatusReg + SERIAL_BLOCK_CONTROLLERS) return Status(g_ctl[n - kStatusReg]);
    if (n >= kRateReg && n < kRateReg + SERIAL_BLOCK_CONTROLLERS) return g_ctl[n - kRateReg].rate;
    if (n >= kDataReg && n < kDataReg + SERIAL_BLOCK_CONTROLLERS) {
      Controller& k = g_ctl[n - kDataReg];
      if (k.rx.empty()) return 0;
      const uint8_t b = k.rx.front();
      k.rx.pop_front();
      return b;
    }
    return g_words[n];
  }

  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    Need32(addr, width);
    if (addr == SERIAL_BLOCK_ENABLE) {
      g_enable = v;
      Raise(0);
      return;
    }
    if (addr == SERIAL_BLOCK_STATUS) hal_Panic("write of the read-only serial block status 0x%08X", addr);
    if (addr == SERIAL_BLOCK_CONTROL) {
      g_control = v;
      return;
    }
    const uint32_t n = (addr - 0x80000100) / 4;
    if (n >= kStatusReg && n < kStatusReg + SERIAL_BLOCK_CONTROLLERS) return;  // status is read only
    if (n >= kRateReg && n < kRateReg + SERIAL_BLOCK_CONTROLLERS) {
      g_ctl[n - kRateReg].rate = v;
      return;
    }
    if (n >= kDataReg && n < kDataReg + SERIAL_BLOCK_CONTROLLERS) {
      WriteData(n - kDataReg, static_cast<uint8_t>(v));
      return;
    }
    g_words[n] = v;
  }
};

SerialBlock g_model;

Controller& At(uint32_t c) {
  if (c >= SERIAL_BLOCK_CONTROLLERS) hal_Panic("serial block: no controller %u", c);
  return g_ctl[c];
}

}  // namespace

void board_SerialBlockPowerUp() {
  for (Controller& k : g_ctl) {
    k.rx.clear();
    k.tx_head = 0;
    k.tx_count = 0;
    k.dropped = 0;
    k.sent.clear();
    k.sent_taken = 0;
    k.rate = 0;
    k.drain = KernEvent{};  // kern_Init has forgotten every event
  }
  for (uint32_t& w : g_words) w = 0;
  g_enable = 0;
  g_status = 0;
  g_control = 0;
  g_instant = false;
  g_sent_hook = nullptr;
  // Around the SPI controller's words 0x80000110, 0x80000124..0x80000128 and
  // 0x80000144 (platform/board/spi_controller.h).
  hal_RegMap(kBase, 12, &g_model);         // controller status 1..3
  hal_RegMap(0x80000114, 16, &g_model);    // plain words 5..8
  hal_RegMap(0x8000012C, 24, &g_model);    // rate and data 11..16
  hal_RegMap(SERIAL_BLOCK_ENABLE, 8, &g_model);
  hal_RegMap(SERIAL_BLOCK_CONTROL, 4, &g_model);
}

void board_SerialFeed(uint32_t controller, const uint8_t* data, size_t length) {
  Controller& k = At(controller);
  k.rx.insert(k.rx.end(), data, data + length);
  if (length != 0) Raise(1u << controller);
}

size_t board_SerialRxPending(uint32_t controller) { return At(controller).rx.size(); }

size_t board_SerialTake(uint32_t controller, uint8_t* out, size_t max) {
  Controller& k = At(controller);
  size_t n = 0;
  while (n < max && k.sent_taken < k.sent.size()) out[n++] = k.sent[k.sent_taken++];
  if (k.sent_taken == k.sent.size()) {
    k.sent.clear();
    k.sent_taken = 0;
  }
  return n;
}

size_t board_SerialSentPending(uint32_t controller) {
  const Controller& k = At(controller);
  return k.sent.size() - k.sent_taken;
}

uint32_t board_SerialTxFifoCount(uint32_t controller) { return At(controller).tx_count; }
uint32_t board_SerialTxDropped(uint32_t controller) { return At(controller).dropped; }
uint32_t board_SerialRate(uint32_t controller) { return At(controller).rate; }
uint64_t board_SerialCharCounts(uint32_t controller) { return CharTime(At(controller)); }
void board_SerialSetInstant(bool instant) { g_instant = instant; }
void board_SerialBlockRaise(uint32_t bits) { Raise(bits); }
void board_SerialSetSentHook(SerialSentHook hook) { g_sent_hook = hook; }
