// Shared part model; addresses and registers in shared_part_model.h.
#include "platform/board/shared_part_model.h"

#include "platform/board/bt_controller_model.h"
#include "platform/board/board.h"
#include "platform/board/lcd_model.h"
#include "platform/board/serial_block.h"
#include "platform/board/spi_controller.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kScanBit = 0x100;
constexpr uint32_t kNone = 0xFFFF;

struct Part : SpiPeripheral {
  uint8_t outputs[4];
  std::vector<uint8_t> output_bytes;
  uint32_t inputs;
  bool scanning;
  uint32_t scan_starts;
  uint32_t high;
  uint32_t low;
  bool acknowledged;
  uint8_t identity;
  uint32_t identity_reads;
  uint32_t board_word;
  uint16_t data_latch;
  uint16_t indirect[SHARED_INDIRECT_REGS];
  std::vector<uint64_t> pulses;
  // Transaction.
  bool first;
  uint8_t address;
  uint32_t index;

  void Show(uint32_t hi, uint32_t lo) {
    high = hi;
    low = lo;
    acknowledged = false;
    board_SerialBlockRaise(kScanBit);
  }
  void Begin() override {
    first = true;
    index = 0;
  }
  uint8_t Exchange(uint8_t tx) override {
    if (first) {
      first = false;
      address = tx;
      return 0xFF;
    }
    index++;
    switch (address) {
      case 1: {
        if (board_ModelLogsKept()) output_bytes.push_back(tx);
        const uint8_t bits = tx >> 4;
        for (uint32_t r = 0; r < 4; ++r) {
          if (bits == (1u << r)) outputs[r] = tx & 0xF;
        }
        board_BtControllerLinesChanged();
        return 0xFF;
      }
      case 0:
        if (index == 1) identity_reads++;
        return identity;
      case 2:
        board_LcdCommand(tx);
        return 0xFF;
      case 6:
        board_LcdData(tx);
        return 0xFF;
      default:
        return 0xFF;
    }
  }
  void End(uint32_t bytes, KernCounts held) override {
    if (bytes == 0) {
      if (board_ModelLogsKept()) pulses.push_back(held);
      return;
    }
    if (address == 128) {
      scanning = true;
      scan_starts++;
      Show(inputs >> 16, inputs & 0xFFFF);
    }
  }
};

Part g;

void Need32(uint32_t addr, unsigned width) {
  if (width != 32) hal_Panic("%u-bit access to the board register 0x%08X", width, addr);
}

class Registers : public HalRegModel {
 public:
  uint32_t Read(uint32_t addr, unsigned width) override {
    Need32(addr, width);
    switch (addr) {
      case SHARED_REG_INDEX:
        return 0;
      case SHARED_REG_DATA:
        return g.data_latch;
      case SHARED_REG_BOARD_WORD:
        return g.board_word;
      case SHARED_REG_SCAN_LOW:
        return g.low;
      default:
        return g.high;
    }
  }
  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    Need32(addr, width);
    switch (addr) {
      case SHARED_REG_INDEX:
        if (v < SHARED_INDIRECT_REGS) g.indirect[v] = g.data_latch;
        return;
      case SHARED_REG_DATA:
        g.data_latch = static_cast<uint16_t>(v);
        return;
      case SHARED_REG_SCAN_HIGH:
        if (v == 0) {
          g.high = kNone;
          g.low = kNone;
          g.acknowledged = true;
        }
        return;
      default:
        return;  // the board word and the low half are read only
    }
  }
};

Registers g_regs;

}  // namespace

SpiPeripheral* board_SharedPartPeripheral() { return &g; }

void board_SharedPartPowerUp() {
  for (uint8_t& o : g.outputs) o = 0;
  g.output_bytes.clear();
  g.inputs = 0;
  g.scanning = false;
  g.scan_starts = 0;
  g.high = kNone;
  g.low = kNone;
  g.acknowledged = false;
  g.identity = 0xC3;
  g.identity_reads = 0;
  g.board_word = 0;
  g.data_latch = 0;
  for (uint16_t& r : g.indirect) r = 0;
  g.pulses.clear();
  g.first = false;
  g.address = 0xFF;
  g.index = 0;
  hal_RegMap(SHARED_REG_INDEX, 8, &g_regs);
  hal_RegMap(SHARED_REG_BOARD_WORD, 12, &g_regs);
  board_LcdModelPowerUp();
}

uint8_t board_ExpanderOutput(uint32_t r) { return r < 4 ? g.outputs[r] : 0; }
const std::vector<uint8_t>& board_ExpanderOutputBytes() { return g.output_bytes; }
void board_ExpanderClearOutputBytes() { g.output_bytes.clear(); }

void board_ExpanderSetInputs(uint32_t word) {
  g.inputs = word;
  if (g.scanning) g.Show(word >> 16, word & 0xFFFF);
}
uint32_t board_ExpanderInputs() { return g.inputs; }
bool board_ExpanderScanning() { return g.scanning; }
uint32_t board_ExpanderScanStarts() { return g.scan_starts; }
void board_ExpanderInjectInvalid(bool high) {
  if (high) {
    g.Show(kNone, g.inputs & 0xFFFF);
  } else {
    g.Show(g.inputs >> 16, kNone);
  }
}
bool board_ExpanderAcknowledged() { return g.acknowledged; }

void board_SetIdentityByte(uint8_t value) { g.identity = value; }
uint32_t board_IdentityReads() { return g.identity_reads; }
void board_SetBoardWord(uint32_t value) { g.board_word = value; }
uint16_t board_IndirectRegister(uint32_t n) { return n < SHARED_INDIRECT_REGS ? g.indirect[n] : 0; }
const std::vector<uint64_t>& board_LcdResetPulses() { return g.pulses; }
