// Means of measured samples: a sliding-window mean of 16-bit samples and a
// 64-bit running mean of 32-bit samples.
//
// SlidingMean: the caller owns the record and its array of window samples,
// sets window (1..65535) and clears the rest before the first add. To add a
// sample the caller stores it in newest and calls sys_SlidingMeanAdd, which
// keeps it at the next index; once every index has been written (full), each
// add recomputes mean as the truncated mean of the whole window. A window of 0
// or a next index outside the window stops the system (next, window).
//
// MeanAccumulator: the caller owns the record; call_MeanClear starts it. The
// sum is kept as two 32-bit halves so that the target needs no 64-bit
// division. A wrap of the sum (code 91) or of the u16 count (code 98) is
// reported and the accumulation goes on. call_MeanValue with no sample stops
// the system (0, 0).
#pragma once

#include <cstdint>

struct SlidingMean {
  uint16_t newest;  // the sample to add, stored by the caller
  uint16_t next;    // index in the sample array that the next add writes
  uint16_t window;  // samples in the window
  uint8_t full;     // 1 once every index has been written
  uint16_t mean;    // mean of the window, valid once full
};

void sys_SlidingMeanAdd(uint16_t* samples, SlidingMean* mean);

struct MeanAccumulator {
  uint32_t high;   // upper 32 bits of the sum
  uint32_t low;    // lower 32 bits of the sum
  uint16_t count;  // samples added
};
static_assert(sizeof(MeanAccumulator) == 12, "the accumulator is 12 bytes");

enum MeanLogCode : uint32_t {
  MEAN_LOG_SUM_WRAP = 91,    // the 64-bit sum wrapped (aux: low word, count)
  MEAN_LOG_COUNT_WRAP = 98,  // the sample count wrapped to 0 (aux: high, low)
};

void call_MeanClear(MeanAccumulator* acc);
void call_MeanAdd(MeanAccumulator* acc, uint32_t sample);
uint16_t call_MeanCount(const MeanAccumulator* acc);
// The mean rounded to the nearest integer, a half up.
uint32_t call_MeanValue(const MeanAccumulator* acc);
