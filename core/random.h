// Uniform random numbers for retry back-offs and random delays.
//
// One deterministic generator with the range 0..0x7FFFFFFF, seeded only by
// sys_RandomSeed (the same seed gives the same sequence; before any seed it
// runs as if seeded with 1). It never reads a clock or any other entropy.
// Not for secrets. Callers share the one generator; a draw is a few
// arithmetic steps with no lock, so values drawn from different threads
// interleave but every draw is one whole step.
#pragma once

#include <cstdint>

constexpr uint32_t SYS_RANDOM_MAX = 0x7FFFFFFF;  // largest value one draw gives

void sys_RandomSeed(uint32_t seed);
// A uniformly distributed value in 0..n-1; 0 when n is 0 (nothing is drawn).
uint32_t sys_Random(uint32_t n);
// lo + sys_Random(hi - lo + 1): lo..hi inclusive (with the 32-bit wrap, lo 0
// and hi 0xFFFFFFFF give 0).
uint32_t sys_RandomRange(uint32_t lo, uint32_t hi);
// The generator's next value truncated to a signed 16-bit value.
int16_t sys_RandomShort();
