// I/O expander: four 4-bit output registers on SPI and the input scanner.
#pragma once

#include <cstdint>

// new = (value & mask) | (old & ~mask) in register reg (0..3).
void io_ExpanderWrite(uint32_t reg, uint8_t value, uint8_t mask);
// Deferred routine of the serial block's scan bit (8).
void io_ExpanderScanDsr();
