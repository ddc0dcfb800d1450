// Board identity and the small board registers.
//
// Identity byte: read once over SPI device 7 (0xCC sent) and kept. A high
// nibble of 0xC gives identity code 7 with flag M = bit 1, flag L = bit 0 and
// flag N = bit 3 clear; any other byte gives code 0 and flags 0 (N 1).
//
// Board name (sys_PlatformName), by character position:
//   8      the board letter
//   9..    decimal subtype 0..2 (other numbers are fatal)
//   12..   decimal board row number: 1 -> row 0, 2 -> row 1 (other numbers
//          fatal); a name shorter than 13 characters -> row 1
// A name too short to have position 8 or 9 gives letter 0 or subtype 0:
// nothing is read past the name's end. A VAVA board is a name beginning with
// "VAVA" whose subtype is 1 or 2.
//
// Registers: the indirect port (data 0x800001B4, register number 0x800001B0,
// then 25 us, with interrupts masked) and the control register 0x800001B8,
// whose bits 0 and 1 change through a shadow.
#pragma once

#include <cstdint>

constexpr uint32_t IO_BOARD_IDENTITY_EXPANDER = 7;
constexpr uint32_t IO_BOARD_IDENTITY_SPI = 7;  // SPI device of the identity byte
constexpr uint8_t IO_BOARD_IDENTITY_QUERY = 0xCC;
constexpr uint32_t IO_BOARD_INDIRECT_INDEX = 0x800001B0;
constexpr uint32_t IO_BOARD_INDIRECT_DATA = 0x800001B4;
constexpr uint32_t IO_BOARD_CONTROL_REG = 0x800001B8;
constexpr uint32_t IO_BOARD_WORD = 0x800001D8;
constexpr uint32_t IO_BOARD_CONTROL_BITS = 0x3;

// Fatal stops (sys_Fatal info1, info2):
//   no board name (0, 0); a subtype above 2 (subtype, 9); a row number
//   other than 1 or 2 (number, 12)

uint32_t io_BoardIdentity();  // 0 or 7
uint32_t io_BoardFlagM();
uint32_t io_BoardFlagL();
uint32_t io_BoardFlagN();
uint32_t io_BoardRow();         // 0 or 1
uint32_t io_BoardVolumeKind();  // of the board row
uint32_t io_BoardSubtype();     // 0..2
bool io_IsBoardSubtype12();
uint32_t io_BoardCheck();  // 2 for a VAVA board of subtype 1 or 2, else 0
char io_BoardLetter();     // 0 when the name has no position 8

void io_BoardIndirectWrite(uint32_t reg, uint16_t value);
uint16_t io_BoardIndirectData();
// Selects register reg (0..256) for the data register: its number written
// to register 37. 0 (nothing written) for a register above 256, else 1.
uint32_t io_IndirectReadSelect(uint32_t reg);

// Control register 0x800001B8 bits 0 and 1, through the shadow.
void io_BoardControlSet(uint32_t bits);
void io_BoardControlClear(uint32_t bits);
// The IO_HI start's board set-up: clears control bits 0 and 1 and the audio flag.
void io_BoardIoHiStart();
uint32_t io_BoardAudioFlag();  // read by the audio services

uint16_t io_BoardRfInputMv();  // ADC channel 3 at its input, read fresh

// Constant board queries.
constexpr uint32_t io_BoardDisplayRefreshPeriod() { return 20; }
constexpr uint32_t io_BoardDisplayField() { return 1; }
constexpr uint32_t io_BoardAudioLevel() { return 7; }
// Output levels at or below it count as too low to switch the output stage on.
constexpr uint32_t io_AudioLevelThreshold() { return io_BoardAudioLevel(); }
constexpr uint32_t io_BoardTxCapProperty() { return 0; }
// Board register 306's sink: the board has no such register; the value is
// taken and dropped.
constexpr uint16_t io_Reg306Sink(uint16_t value) { return value; }
