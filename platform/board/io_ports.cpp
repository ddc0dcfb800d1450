// I/O port model; registers and behaviour in io_ports.h.
#include "platform/board/io_ports.h"

#include "platform/board/bt_controller_model.h"
#include "platform/board/serial_block.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kChangeBit = 0x20;  // serial block status bit of the change detector

struct Port {
  uint16_t change_enable;
  uint16_t latch;
  uint16_t direction;
  uint16_t change_status;
  uint16_t input;
};

Port g_port[BOARD_IO_PORT_COUNT];
BoardLatchWriteFn g_latch_hook;

// Base of each 16-byte group, in address order, and the port it belongs to.
uint32_t PortOf(uint32_t addr) {
  switch ((addr - IO_PORTS_BASE) / 16) {
    case 0:
      return 1;
    case 1:
      return 3;
    case 2:
      return 2;
    default:
      return 0;
  }
}

class IoPorts : public HalRegModel {
 public:
  uint32_t Read(uint32_t addr, unsigned width) override {
    if (width != 32) hal_Panic("%u-bit access to the I/O port register 0x%08X", width, addr);
    Port& p = g_port[PortOf(addr)];
    switch (addr & 0xC) {
      case 0x0:
        return p.change_enable;
      case 0x4:
        return static_cast<uint16_t>((p.latch & p.direction) | (p.input & ~p.direction));
      case 0x8:
        return p.direction;
      default: {
        const uint16_t s = p.change_status;
        p.change_status = 0;
        return s;
      }
    }
  }

  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    if (width != 32) hal_Panic("%u-bit access to the I/O port register 0x%08X", width, addr);
    Port& p = g_port[PortOf(addr)];
    switch (addr & 0xC) {
      case 0x0:
        p.change_enable = static_cast<uint16_t>(v);
        return;
      case 0x4:
        p.latch = static_cast<uint16_t>(v);
        if (g_latch_hook != nullptr) g_latch_hook(PortOf(addr), p.latch, p.direction);
        board_BtControllerLinesChanged();
        return;
      case 0x8:
        p.direction = static_cast<uint16_t>(v);
        board_BtControllerLinesChanged();
        return;
      default:
        return;  // the change status is cleared by reading it
    }
  }
};

IoPorts g_model;

Port& PortAt(uint32_t port) {
  if (port >= BOARD_IO_PORT_COUNT) hal_Panic("I/O ports: no port %u", port);
  return g_port[port];
}

}  // namespace

void board_IoPortsPowerUp() {
  for (Port& p : g_port) p = Port{};
  // Pin 2 (digital line 0, the supply-ready input) reads high on a ready board.
  g_port[IO_PORTS_READY_PIN / 16].input |= static_cast<uint16_t>(1u << (IO_PORTS_READY_PIN % 16));
  hal_RegMap(IO_PORTS_BASE, IO_PORTS_SIZE, &g_model);
}

void board_IoPortsSetLatchHook(BoardLatchWriteFn fn) { g_latch_hook = fn; }

void board_IoPinSetInput(uint32_t pin, bool level) {
  Port& p = PortAt(pin / 16);
  const auto bit = static_cast<uint16_t>(1u << (pin % 16));
  const bool was = (p.input & bit) != 0;
  if (level) {
    p.input |= bit;
  } else {
    p.input &= static_cast<uint16_t>(~bit);
  }
  if (was == level || (p.direction & bit) != 0 || (p.change_enable & bit) == 0) return;
  p.change_status |= bit;
  board_SerialBlockRaise(kChangeBit);
}

uint16_t board_IoPortLatch(uint32_t port) { return PortAt(port).latch; }
uint16_t board_IoPortDirection(uint32_t port) { return PortAt(port).direction; }
uint16_t board_IoPortChangeEnable(uint32_t port) { return PortAt(port).change_enable; }
bool board_IoPinLatch(uint32_t pin) { return (PortAt(pin / 16).latch & (1u << (pin % 16))) != 0; }
