// The BCD position report: the compact form in which the radio reports its
// GPS position in short data packets and to the serial command protocol.
// One decimal digit per nibble, with fixed marker bits.
//
//   byte   content ("off" is 2 in the 19-byte form, else 0)
//   0      0x80 | 0x10 (19-byte form) | 0x08 report cycle not idle
//          | 0x04 emergency running | fix status (bits 1..0)
//   1, 2   19-byte form only: BCD(id / 1000000), BCD(id / 10000 % 100)
//   off+1  BCD(id % 10000 / 100), off+2 BCD(id % 100)
//   off+3..off+5  0x80 | BCD(hour), (minute), (second)
//   off+6  0x80 | 0x20 west | 0x10 south | latitude degrees tens
//   off+7  latitude degrees units << 4 | 8 + minutes tens
//   off+8  minutes units << 4 | fraction thousands
//   off+9  BCD(fraction / 10 % 100)
//   off+10 0xA0 + longitude degrees hundreds << 4 + tens
//   off+11..off+13 longitude as off+7..off+9
//   off+14 0x80 | BCD(day)
//   off+15, off+16 speed: hundreds << 4 | tens; units << 4 | tenths
//   17..20 (21-byte form): altitude thousands << 4 | hundreds, BCD(alt % 100);
//          HDOP hundreds << 4 | tens, units << 4 | tenths
//
// Fix status: 0 valid, 1 stale (both with the position), 2 no receiver data
// or a set periodMark, 3 no fix (unit id only, size off + 3).
//
// Worked example (short form, no channel, 12:34:56 day 7, 45 deg 07.1234'
// S, 170 deg 30.0000' W, 12.3): 80 00 00 92 B4 D6 B4 58 71 23 B7 0B 00 00
// 87 01 23.
//
// Values outside their digits (altitude below 0 or above 9999, HDOP or
// speed above 999) are taken unsigned and cut to their byte.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

#include "drivers/upcalls.h"  // GpsFix

// Builds the report into buffer (at least *size bytes, which are cleared).
// *size 19 selects the long form; anything else the short one. On return
// *size is unchanged when the position was written, else off + 3. A channel
// of 0xFFFF leaves the unit id zero.
void pers_BuildBcdPositionReport(const GpsFix* fix, uint8_t* buffer, uint16_t* size, uint16_t channel);
// The short form into bytes 0..16 and, unless only the id was written,
// altitude and HDOP into bytes 17..20 (*size 21).
void pers_BuildBcdPositionReportExt(const GpsFix* fix, uint8_t* buffer, uint16_t* size, uint16_t channel);
// *out = BCD(value) for 0..99.
void pers_ToBcdByte(uint32_t value, uint8_t* out);
