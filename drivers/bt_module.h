// The Bluetooth module's lines: its enable line (digital I/O line 4, driven
// high) and its power-up sequence on the expander's Bluetooth lines
// (io_BtPowerUpSequence: control lines 0 and 1 and auxiliary line 1 low,
// 20 ms, control line 0 high, 20 ms, auxiliary line 1 high, 50 ms, control
// line 1 high, 100 ms, control line 0 low). Both run on the calling task and
// the power-up blocks it for the 190 ms of pauses; afterwards the module
// takes HCI commands.
#pragma once

#include <cstdint>

constexpr uint8_t IO_BT_ENABLE_LINE = 4;

enum : uint32_t {
  // The enable line could not be driven (digital I/O not ready or the line
  // claimed otherwise): (result, line).
  IO_BT_LOG_ENABLE = 2501,
};

void io_BtModuleEnable();
void io_BtModulePowerUp();
