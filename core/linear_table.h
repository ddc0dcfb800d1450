// Piecewise-linear tables: map a reading (an ADC count, a frequency) to a value
// (a voltage, a level, a calibration word) by interpolating between points.
//
// The caller owns the point arrays and the table (an array of count
// LinearSegment entries built from count points); the table refers to neither
// array once built. Entry i describes the segment from point i to point i + 1;
// the last entry repeats the slope and offset of the one before it, so
// evaluation past the last point extends the last segment.
//
// The arithmetic is single-precision float (software float on the target).
// Results are truncated toward zero; a result outside the integer range
// saturates at the range's end, and the unsigned form gives 0 for a negative
// result.
//
// Misuse stops the system: a table of fewer than 2 points (count, 0).
#pragma once

#include <cstdint>

struct LinearSegment {
  uint32_t x;    // point x; the signed form stores the s32 as its two's complement
  uint32_t y;    // point y; same rule
  float slope;   // dy / dx of the segment from this point to the next
  float offset;  // y at x = 0 of that segment
};
static_assert(sizeof(LinearSegment) == 16, "one table entry is 16 bytes");

// 1 when built; 0 (nothing written) when an x value is smaller than the one
// before it. Equal consecutive x values give a flat segment: slope 0, offset
// y[i].
[[nodiscard]] int sys_LinearTableInit(uint32_t count, const uint32_t* x, const uint32_t* y, LinearSegment* out);
[[nodiscard]] int sys_LinearTableInitSigned(uint32_t count, const int32_t* x, const int32_t* y, LinearSegment* out);

uint32_t sys_LinearTableEval(uint32_t x, uint32_t count, const LinearSegment* table);
int32_t sys_LinearTableEvalSigned(int32_t x, uint32_t count, const LinearSegment* table);
