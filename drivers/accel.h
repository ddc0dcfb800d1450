// Accelerometer driver: the three-axis sensor on SPI device 9.
//
// States: 0 not started, 1 start asked, 2 configured and settling (50 ms),
// 3 running. The first poll after a start configures the sensor:
//   step register value
//   1, 2 0x38    0x96 (twice)
//   3    0x2C    0x0A
//   4    0x31    0x00
//   5    0x2D    0x08
//   6    0x1D    0x30
//   7    0x21..0x2A, one write with command 0x61: 20 20 80 0A 02 01 FF 05 14 07
//   8    0x2E    0xFF
// Running, each poll reads 0x39 (bits 0..5: samples waiting), then each
// sample from 0x32 (X, Y, Z little-endian s16) and 0x30 (interrupt source).
// Reads use command register | 0xC0; a read must lie inside registers 30..58
// (register + count at most 58).
#pragma once

#include <cstdint>

constexpr uint32_t IO_ACCEL_SPI = 9;
constexpr uint32_t IO_ACCEL_SETTLE_MS = 50;

enum : uint32_t {
  IO_ACCEL_SAMPLE = 0,
  IO_ACCEL_NO_SAMPLES = 2,
  IO_ACCEL_NOT_STARTED = 3,
  IO_ACCEL_CONFIGURING = 4,
};

// Fatal stops: a read outside registers 30..58 (register, count).

void io_AccelStart(int16_t table[8]);
uint32_t io_AccelPoll(int16_t xyz[3], uint32_t* events);
void io_AccelStopPost();
void io_AccelRead(uint8_t reg, uint8_t* out, uint8_t count);
uint32_t io_AccelState();
