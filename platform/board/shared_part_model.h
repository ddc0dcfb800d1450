// Shared part model: the board part behind SPI chip select 0x0004 (mode
// 0x43), addressed by the first byte of each transaction, and the board
// registers beside it. Mapped by board_Init.
//
// Addresses (first byte of a transaction):
//   1    expander outputs: each further byte (0x10 << r) | value sets output
//        register r's nibble (r 0..3; a byte with several or no address bits
//        is recorded but changes nothing)
//   128  input scan start: from then on the scanner shows a result for the
//        input word set by the test at once and at every change of it
//   0    identity: the answer to the byte after the address is the identity
//        byte (0xC3 at power-up)
//   2    LCD command bytes; 6 LCD display data (platform/board/lcd_model.h)
//   other addresses: ignored
// A transaction with no byte (a bare select) is the LCD reset pulse; its
// length in counts is recorded.
//
// Registers (32-bit):
//   0x800001B0 indirect register number: a write stores the data latch into
//              register n (0..511)
//   0x800001B4 indirect data latch (stored, 16 bits)
//   0x800001D8 board word (set by the test; writes ignored)
//   0x800001DC scan result, low half (0xFFFF: no result)
//   0x800001E0 scan result, high half; writing 0 acknowledges: both halves
//              read 0xFFFF until the next result
// Each result raises serial block bit 8 (vector 12).
#pragma once

#include <cstdint>
#include <vector>

class SpiPeripheral;

constexpr uint32_t SHARED_REG_INDEX = 0x800001B0;
constexpr uint32_t SHARED_REG_DATA = 0x800001B4;
constexpr uint32_t SHARED_REG_BOARD_WORD = 0x800001D8;
constexpr uint32_t SHARED_REG_SCAN_LOW = 0x800001DC;
constexpr uint32_t SHARED_REG_SCAN_HIGH = 0x800001E0;
constexpr uint32_t SHARED_INDIRECT_REGS = 512;

SpiPeripheral* board_SharedPartPeripheral();
void board_SharedPartPowerUp();

// Expander outputs: register r's nibble, and every output byte received.
uint8_t board_ExpanderOutput(uint32_t r);
const std::vector<uint8_t>& board_ExpanderOutputBytes();
void board_ExpanderClearOutputBytes();

// Scanner.
void board_ExpanderSetInputs(uint32_t word);  // shows a result when scanning
uint32_t board_ExpanderInputs();              // the word last set
bool board_ExpanderScanning();
uint32_t board_ExpanderScanStarts();
// Shows a result whose high (true) or low half is 0xFFFF and raises bit 8.
void board_ExpanderInjectInvalid(bool high);
bool board_ExpanderAcknowledged();  // the result was acknowledged since shown

void board_SetIdentityByte(uint8_t value);
uint32_t board_IdentityReads();
void board_SetBoardWord(uint32_t value);
uint16_t board_IndirectRegister(uint32_t n);

// LCD reset pulses: their lengths in counts.
const std::vector<uint64_t>& board_LcdResetPulses();
