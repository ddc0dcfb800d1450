// The GPS receiver's board lines: its control line and the peripheral vote
// that keeps the receiver's supply on.
//
// Control line: I/O expander output register 2, bit 0x4 (beside the
// accessory's 0x3 and key 8's LED 0x8). The expander's outputs are
// write-only, so the line's level reads from the register's shadow: what was
// last driven. Before the expander is initialised a drive is logged and
// skipped (the line then reads low).
//
// Peripheral vote: holder bit 1 of the supply switch's B mask (which holds
// the switched supply on while any B bit is held); a vote before the supply
// switch started is logged by the switch and still carried out.
#pragma once

#include <cstdint>

constexpr uint32_t IO_GPS_LINE_REG = 2;
constexpr uint8_t IO_GPS_LINE_BIT = 0x4;
constexpr uint32_t IO_GPS_VOTE_BIT = 0x1;

enum : uint32_t {
  IO_GPS_LOG_LINE_NO_EXPANDER = 2703,  // the control line driven before the expander started (level, 0)
};

void io_GpsControlLineHigh();
void io_GpsControlLineLow();
bool io_GpsControlLineRead();  // true: high
void io_PeripheralVoteRaise();
void io_PeripheralVoteDrop();
