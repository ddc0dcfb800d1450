// I/O expander: four 4-bit output registers written over SPI device 5, and
// the hardware input scanner whose 32-bit result raises serial block bit 8.
//
// Outputs: writing register r sends one byte, (0x10 << r) | value, and only
// when the shadow changes. The expander mutex (SPI device 5's guard)
// serialises changes; it exists from io_ExpanderInit on.
//
// Inputs: the scanner's word is read from 0x800001E0 (high half) and
// 0x800001DC (low half); a half of 0xFFFF is no result. Writing 0 to
// 0x800001E0 acknowledges a result. Six fields, each (word & mask) >> shift:
//   input mask       shift subscriber
//   0     0x003F7FFF 0     logical inputs word
//   1     0x10000000 28    accessory signal 3
//   2     0x20000000 29    accessory signal 0
//   3     0x40000000 30    Bluetooth controller request line (reported on
//                          every scan while set: its last value is reset)
//   4     0x8F008000 0     16-position selector knob
//   5     0x00C00000 22    3-position selector switch
// Call-backs run in the scan's deferred routine (context 24) with the
// scheduler locked: they only post work.
#pragma once

#include <cstdint>

constexpr uint32_t IO_EXPANDER_REGS = 4;
constexpr uint32_t IO_EXPANDER_INPUTS = 6;
constexpr uint32_t IO_EXPANDER_SCAN_HIGH = 0x800001E0;
constexpr uint32_t IO_EXPANDER_SCAN_LOW = 0x800001DC;
constexpr uint32_t IO_EXPANDER_SPI_OUTPUTS = 5;
constexpr uint32_t IO_EXPANDER_SPI_SCAN = 6;

enum : uint32_t {
  IO_EXPANDER_LOG_NULL_CALLBACK = 3201,  // a null input call-back (input, 0)
  IO_EXPANDER_LOG_BAD_INPUT = 3202,      // an input above 5: nothing stored (input, 5)
  IO_EXPANDER_LOG_BUSY = 3203,           // power-down write skipped: the expander mutex is held (reg, value)
};

// Fatal stops (sys_Fatal info1, info2):
//   io_ExpanderWrite: a register above 3 (reg, 4); a value or mask above 15
//   (value, mask); before io_ExpanderInit (reg, 0x10)
//   a second io_ExpanderInput3Enable (3, 1)
//   io_BtLine* / io_BtAux* with n above 1 (n, 2)

using ExpanderInputFn = void (*)(uint32_t value);

// new = (value & mask) | (old & ~mask).
void io_ExpanderWrite(uint32_t reg, uint8_t value, uint8_t mask);
// The power-down form: the mutexes are only tried (their holder may have been
// killed); when one is held the write is logged and skipped (false).
bool io_ExpanderTryWrite(uint32_t reg, uint8_t value, uint8_t mask);
void io_ExpanderSetBits(uint32_t reg, uint8_t bits, uint8_t on);
bool io_ExpanderBitsSet(uint32_t reg, uint8_t bits);  // all of them set in the shadow
uint8_t io_ExpanderShadow(uint32_t reg);

void io_ExpanderInit();
// After the other tasks were killed: the expander mutex made again (free).
void io_ExpanderLockRemake();
bool io_ExpanderIsInitialised();

// From the IO_HI task start: with identity code 7 acknowledges the scanner,
// clears the last values, enables serial block bit 8, starts a scan and waits
// up to 100 ms for its first result.
void io_ExpanderInputStart();
uint32_t io_ExpanderSetInputCallback(uint32_t input, ExpanderInputFn fn);  // the last value
uint32_t io_ExpanderInputValue(uint32_t input);  // the last value; 0 above 5
// Deferred routine of the serial block's scan bit (8).
void io_ExpanderScanDsr();

// Bluetooth controller lines (register 3).
using BtLineFn = void (*)();
void io_ExpanderInput3Enable();
void io_BtLineSet(uint32_t n, BtLineFn fn);  // n 0: bit 0x4 (and fn kept), 1: bit 0x8
void io_BtLineClear(uint32_t n);
void io_BtAuxSet(uint32_t n);  // n 0: bit 0x1, 1: bit 0x2
void io_BtAuxClear(uint32_t n);
void io_BtPowerUpSequence();
