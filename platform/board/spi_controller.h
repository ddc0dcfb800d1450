// SPI controller model: the processor's SPI controller with its 16-byte FIFO
// and the devices wired to it. Mapped by board_Init.
//
// Registers (32-bit):
//   0x80000110 status: bit 0 transfer finished (always set unless the stuck
//              knob holds it clear), bit 1 FIFO empty (no received byte waits)
//   0x80000124 control: the mode byte; every write is recorded
//   0x80000128 chip select: one bit per line (stored, 0 at power-up)
//   0x80000144 FIFO: a write exchanges the byte with the addressed device at
//              once and queues the answer (16 at most; more are dropped); a
//              read takes the oldest answer (0 when none)
// These words lie inside the serial block's range, which is mapped around them.
//
// Transactions: a control write whose low nibble is not 0 and whose top bits
// (0xC0) are not both 0 opens one with mode = value & 0xEF (bit 0x10, the
// transmit-only flag, is ignored); a write with the top bits clear (mode &
// 0x3F, then 0) closes it. Each FIFO byte of an open transaction goes to the
// device whose mode matches and whose chip-select bit is at its active level
// at that moment:
//   mode 0x41  ADC           select 0x0001, active low
//   mode 0x43  shared part   select 0x0004, active low
//   mode 0x46  clock chip    select 0x0020, active high
//   mode 0xC6  accelerometer select 0x0040, active low
// Routing goes by level, not by edges: the chip-select word starts at 0, so a
// select of an active-low device often writes 0 over 0. A device sees
// Begin before its first byte and End when the transaction closes; the
// shared part also sees a transaction that carried no byte (its length in
// counts from the mode write to the close).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kernel/kernel.h"

constexpr uint32_t SPI_CTRL_STATUS = 0x80000110;
constexpr uint32_t SPI_CTRL_CONTROL = 0x80000124;
constexpr uint32_t SPI_CTRL_SELECT = 0x80000128;
constexpr uint32_t SPI_CTRL_FIFO = 0x80000144;
constexpr uint32_t SPI_CTRL_FIFO_DEPTH = 16;

// A device on the controller.
class SpiPeripheral {
 public:
  virtual ~SpiPeripheral() = default;
  virtual void Begin() = 0;
  virtual uint8_t Exchange(uint8_t tx) = 0;
  // bytes: exchanged in this transaction; held: counts from open to close.
  virtual void End(uint32_t bytes, KernCounts held) = 0;
};

// Called by board_Init: maps the registers and resets the controller.
void board_SpiPowerUp();

// Knob: true holds the finished bit clear.
void board_SpiSetStuck(bool stuck);
constexpr size_t SPI_CTRL_LOG_KEEP = 4096;
// The values written to the control register since power-up, oldest first;
// a long run keeps only the latest few thousand (SPI_CTRL_LOG_KEEP or more).
const std::vector<uint32_t>& board_SpiControlWrites();
void board_SpiClearControlWrites();
uint32_t board_SpiChipSelect();
// The bytes of each FIFO fill since power-up (a fill starts with a write into
// an empty FIFO), oldest first; bounded as the control writes are.
const std::vector<std::vector<uint8_t>>& board_SpiFills();
void board_SpiClearFills();
