// RF level configuration of RF control: the level points, compensation lines
// and level curves loaded at start-up (with the front-end AGC curve, sent to
// the DSP), and the level requests sent to the DSP on the CP task.
//
// Tables (codeplug instance 0): 0x2A0A three level points (bytes, each
// 4..24; default 8, 12, 20); 0x2A06 / 0x2A07 the compensation lines of
// indexes 0..2 as x / y pairs (default x 8 and 20, y 2583 -> 555,
// 3713 -> 1536, 5801 -> 2400; a line is valid when 1 <= y1 < y0 < 32768);
// 0x2A19..0x2A1B the level curves of indexes 0..2 (3 x s16 over x = 8, 12,
// 20; a short read is zero-filled; no curve evaluates to 0). Load order:
//   1 no instance 0: all defaults
//   2 the gain-correction points 0x2A02 / 0x2A03 (min of both counts) must
//     build a table: else all defaults
//   3 0x2A04 and 0x2A05 each five values, else logged (the AGC curve keeps
//     its defaults)
//   4 0x2A06 six values, else logged and lines and curves stay empty; then
//     0x2A07 six values (else logged, all defaults), each line valid and
//     built and each curve built, else all defaults
//   5 the level points in 4..24, else all defaults; the level matrix and the
//     preset pair cleared
//   6 0x2A08 and 0x2A09 one value each, else all defaults
//   7 the AGC curve sent (DSP opcode 43)
// All defaults: the default points, lines and AGC curve, the matrix, the
// preset cleared and the defaults flag set (built curves stay).
//
// Requests (iotxrx_SetRfConfig(kind, index, value), CP task), DSP opcode 73
// then 74, words big-endian:
//   kinds 0 (value 0..2, a level point) and 1 (value 8..20, a level):
//     {index, compensation, total, 30867, 38}
//   kinds 2 (value unused) and 3 (value 0..20): {index, level, 32767, 26029, 10}
//     with level = the band's test level [index] (+ 5000 - 500 x value for
//     kind 3; a negative sum gives 0)
// Compensation(i, x): in band 13, y0 at x0, y1 at x1, else (100 y0 + E (x0 - x)
// + G (x^2 - x0^2)) / 100 truncated with (E, G) per index; other bands the
// line at x, truncated. Total = curve(i, x) + compensation(i, x).
// Fatal stops (info1, info2): index above 2 (index, 2); a kind above 3
// (kind, 3); a value out of its kind's range (value, kind).
#pragma once

#include <cstdint>

constexpr uint32_t IOTXRX_LEVEL_INDEXES = 3;
constexpr uint32_t IOTXRX_LEVEL_POINTS = 3;
constexpr uint32_t IOTXRX_COMP_BAND = 13;

// Log codes.
enum : uint32_t {
  IOTXRX_LINE_LEVEL_AGC_SHORT = 4620,   // 0x2A04 or 0x2A05 gave fewer than five values (id, count)
  IOTXRX_LINE_LEVEL_COMP_SHORT = 4621,  // 0x2A06 or 0x2A07 gave other than six values (id, count)
};

struct IotxrxRfConfig {
  uint32_t kind;
  uint32_t index;
  uint32_t value;
};

// First step of RF control start-up.
void iotxrx_LoadRfLevelTables();
bool iotxrx_LevelDefaultsUsed();  // the defaults flag of the last load

void iotxrx_SetRfConfig(uint32_t kind, uint32_t index, uint32_t value);
// True when iotxrx_SetRfConfig takes the configuration without a fatal stop.
bool iotxrx_RfConfigInRange(uint32_t kind, uint32_t index, uint32_t value);
IotxrxRfConfig iotxrx_GetRfConfig();
void iotxrx_PresetLevelPair(uint32_t index, uint32_t value);
uint32_t iotxrx_GetLevel();

// Views for tests and the console.
int32_t iotxrx_LevelCompensation(uint32_t index, int32_t x);
int32_t iotxrx_LevelCurve(uint32_t index, int32_t x);
void iotxrx_LevelPoints(uint8_t (&out)[IOTXRX_LEVEL_POINTS]);
// Copies the second word of each of the four 16-byte entries of a table that
// nothing fills: four zeros.
void iotxrx_GetFourPointValues(uint16_t (&out)[4]);

void iotxrx_LevelsTestReset();
