// SPI bus: one controller with a 16-byte FIFO serving ten numbered devices on
// three logical buses (A, B, C).
//
// A transfer selects the device (its mode started, its chip select driven),
// exchanges the bytes in FIFO-sized chunks and releases it. Buses B and C are
// shared: the bus mutex is held from select to release. The controller mutex
// serialises FIFO use between buses. Each device is either guarded by a mutex
// its driver holds (io_SpiSetDeviceGuard) or bound to the first thread that
// uses it.
//
//   device bus mode  select active-high sub-select user
//   0      A   0x41  0x0001 no          -          ADC
//   1      C   0x43  0x0004 no          6          display data
//   2      C   0x43  0x0004 no          2          display commands
//   3      C   0x43  0x0004 no          8          display reset
//   4      C   0x43  0x0004 no          16         -
//   5      C   0x43  0x0004 no          1          expander outputs
//   6      C   0x43  0x0004 no          128        expander input scan
//   7      C   0x43  0x0004 no          0          board identity byte
//   8      B   0x46  0x0020 yes         -          clock chip
//   9      B   0xC6  0x0040 no          -          accelerometer
// Devices 1..7 share one chip select; the sub-select byte, sent first,
// addresses the part behind it. A chunk carries 16 bytes, 15 data bytes after
// a sub-select byte. Completion is polled for at most 300000 us.
//
// Buffers: tx and rx belong to the caller and are used only during the call.
#pragma once

#include <cstdint>

#include "platform/kernel/kernel.h"

constexpr uint32_t IO_SPI_DEVICES = 10;
constexpr uint32_t IO_SPI_FIFO_DEPTH = 16;
constexpr uint32_t IO_SPI_POLL_LIMIT_US = 300000;

constexpr uint32_t IO_SPI_STATUS = 0x80000110;
constexpr uint32_t IO_SPI_CONTROL = 0x80000124;
constexpr uint32_t IO_SPI_SELECT = 0x80000128;
constexpr uint32_t IO_SPI_FIFO = 0x80000144;

enum : uint32_t {
  IO_SPI_LOG_BUS_BUSY_AT_SHUTDOWN = 3001,  // shutdown found a bus with a current device (bus, device)
  IO_SPI_LOG_BUSY_AT_POWER_DOWN = 3002,    // power-down transfer skipped: a mutex is held (device, which)
};

// Fatal stops (sys_Fatal info1, info2):
//   a device above 9                              (device, 10)
//   any call before io_SpiInit                    (device or 0xFFFFFFFF, 0)
//   a second io_SpiInit                           (0, 1)
//   a shared bus that already has a device        (device, current device)
//   a caller that does not hold the device guard  (device, 2)
//   a caller other than the device's owner        (device, 3)
//   the controller already in use                 (device, 4)
//   an exchange without select                    (device, 5)
//   the FIFO not empty before a fill / after a drain (device, 6 / 7)
//   completion not seen within 300000 us          (elapsed us, 300000)

void io_SpiInit();
// Power-down: clears the init flag, destroys the bus and controller mutexes.
// After the other tasks were killed (one may have died inside an exchange):
// the controller and bus mutexes made again, no current device, no owners.
void io_SpiLocksRemake();
void io_SpiShutdown();
bool io_SpiIsInitialised();

// Select, exchange, release. A null tx sends zeros; a null rx drops what is
// received (and the transfer is started transmit-only).
void io_SpiTransfer(const void* tx, void* rx, uint16_t len, uint32_t device);
// The same for the power-down path, which may run after other threads were
// killed holding their mutexes: the bus and controller mutexes are only
// tried; when one is held nothing is sent, it is logged and false returned.
bool io_SpiTryTransfer(const void* tx, void* rx, uint16_t len, uint32_t device);

// The select and release steps alone (the display reset pulse).
void io_SpiSelect(uint32_t device);
void io_SpiRelease(uint32_t device);

void io_SpiSetDeviceGuard(uint32_t device, KernMutex* guard);
void io_SpiClearDeviceOwner(uint32_t device);
