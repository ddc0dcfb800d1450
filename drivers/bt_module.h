// The Bluetooth module's lines: its enable line (digital I/O line 4: its
// processor pin made an output and driven high; the line is an input line
// of the digital I/O table, its pin shared with the board's inputs, so the
// pin is driven directly) and its power-up sequence on the expander's
// Bluetooth lines (io_BtPowerUpSequence: control lines 0 and 1 and auxiliary
// line 1 low, 20 ms, control line 0 high, 20 ms, auxiliary line 1 high,
// 50 ms, control line 1 high, 100 ms, control line 0 low). Both run on the calling task and
// the power-up blocks it for the 190 ms of pauses; afterwards the module
// takes HCI commands.
#pragma once

#include <cstdint>

constexpr uint8_t IO_BT_ENABLE_LINE = 4;
constexpr uint32_t IO_BT_ENABLE_PIN = 5;  // line 4's processor pin

void io_BtModuleEnable();
void io_BtModulePowerUp();
