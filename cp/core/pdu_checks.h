// Checks of the in-band data paths: the CRC-16 of byte strings and the
// 16-bit check of word blocks. Pure functions; data may be null when the
// count is 0.
#pragma once

#include <cstdint>

// CRC-16/USB (polynomial 0x8005 reflected, preset 0xFFFF, final XOR 0xFFFF)
// of n bytes, returned with its two bytes swapped: "123456789" gives 0xC8B4.
uint16_t cp_Crc16(const uint8_t* bytes, uint32_t n);

// The 16-bit check of n data words: a shift register a (feedback 0x6815
// applied before each left shift while bit 15 of a XOR the word's next bit
// is 1, most significant bit first) and the XOR s of the words; at the end
// a ^= 2 and bit 0 of a becomes the parity of a XOR s. No words give 3.
uint16_t cp_WordCheck(const uint16_t* words, uint32_t n);
