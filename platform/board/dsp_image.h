// The simulated DSP's program image, shared by the factory image writer and
// the DSP model. Stored in parallel flash region 8 (0x360000) from byte 256:
//
//   OFFSET SIZE FIELD (big-endian)
//   0      4    image length in bytes (a whole number of words)
//   4      4    image word 0: DSP_IMAGE_MAGIC
//   8      4    image word 1: n, the number of program words that follow
//   12     4n   program words
//
// Example, n = 1: 00 00 00 0C 44 53 50 31 00 00 00 01 <word>.
#pragma once

#include <cstdint>

constexpr uint32_t DSP_IMAGE_MAGIC = 0x44535031;   // "DSP1"
constexpr uint32_t DSP_IMAGE_FLASH = 0x360100;     // region 8 base + 256
constexpr uint32_t DSP_IMAGE_HEADER_WORDS = 2;
constexpr uint32_t DSP_IMAGE_DEFAULT_WORDS = 700;  // more than the 255-word FIFO

// Program word i of the stand-in program (any deterministic pattern).
constexpr uint32_t dsp_ImageWord(uint32_t i) { return (i * 0x9E3779B9u) ^ 0xA5A5A5A5u; }
