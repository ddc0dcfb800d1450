// Accelerometer model: a three-axis sensor on the SPI controller (mode 0xC6).
//
// The first byte of a transaction is the command: bit 7 read, bit 6
// multi-byte (the register advances after each byte), bits 5..0 the register.
// Registers 0x1D..0x3A are stored; every write is recorded as (register,
// value). Register 0x39 reads the number of samples waiting in bits 0..5 (at
// most 32); 0x32..0x37 read the oldest sample (X, Y, Z, each little-endian
// s16), and a read that has delivered all six bytes of it takes it from the
// FIFO. Register 0x30 reads the interrupt-source byte set by the test.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class SpiPeripheral;

constexpr uint32_t ACCEL_MODEL_FIFO = 32;

SpiPeripheral* board_AccelPeripheral();
void board_AccelModelPowerUp();

// A sensor at rest (simulator): on, it samples (x, y, z) every 10 ms while
// its measure bit (register 0x2D bit 3) is set, the FIFO filling to 32;
// off (the default), only pushed samples are read. Kept across power-ups.
void board_AccelResting(bool on, int16_t x, int16_t y, int16_t z);
// Queues one sample (dropped when 32 wait).
void board_AccelPushSample(int16_t x, int16_t y, int16_t z);
uint32_t board_AccelSamplesWaiting();
void board_AccelSetSource(uint8_t value);
uint8_t board_AccelRegister(uint8_t reg);
const std::vector<std::pair<uint8_t, uint8_t>>& board_AccelWrites();
uint32_t board_AccelTransactions();
