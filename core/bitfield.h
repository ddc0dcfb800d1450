// Bit fields and byte order: moving values between the processor's words and
// the big-endian byte and bit layouts of air-interface messages, DSP buffers
// and stored records.
//
// Bit numbering: bit offset 0 is the most significant bit of byte 0, offset 8
// the most significant bit of byte 1. A field of width w at offset a occupies
// offsets a .. a + w - 1, most significant bit first. Example: the 8-bit value
// 0xAB at offset 4 of 00 00 gives 0A B0.
//
// Every routine touches only the bytes its range covers; the bits of those
// bytes outside the range keep their values. The caller keeps all buffers.
// Misuse that the routines can survive is reported through log_Error with the
// caller's code address and nothing is written (codes below).
#pragma once

#include <cstdint>

enum BitsLogCode : uint32_t {
  BITS_LOG_WIDTH = 128,      // field wider than 64 bits (aux: width, bit offset)
  BITS_LOG_MASK_LOW = 255,   // sys_MaskLow with n above 8 (aux: n, x)
  BITS_LOG_MASK_HIGH = 281,  // sys_MaskHigh with n above 8 (aux: n, x)
  BITS_LOG_OUT_SIZE = 290,   // sys_BitsGet out cannot take the field (aux: outSize, width)
};

// Widest field of sys_BitsPut/sys_BitsGet; such a field spans at most 9 bytes.
constexpr uint32_t BITS_MAX_WIDTH = 64;
// Widest field the integer forms carry; wider fields are zeros.
constexpr uint32_t BITS_MAX_INT_WIDTH = 32;

// ---- Single values -------------------------------------------------------------
//
// Big-endian values in byte buffers, for record encoders and decoders.

inline uint16_t sys_GetBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t sys_GetBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
inline uint64_t sys_GetBe64(const uint8_t* p) {
  return static_cast<uint64_t>(sys_GetBe32(p)) << 32 | sys_GetBe32(p + 4);
}
inline void sys_PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void sys_PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void sys_PutBe64(uint8_t* p, uint64_t v) {
  sys_PutBe32(p, static_cast<uint32_t>(v >> 32));
  sys_PutBe32(p + 4, static_cast<uint32_t>(v));
}

// Little-endian values, for the few device formats that store them (the
// serial flash's parameter table).
inline uint16_t sys_GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }
inline uint32_t sys_GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
         p[0];
}
inline void sys_PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void sys_PutLe32(uint8_t* p, uint32_t v) {
  sys_PutLe16(p, static_cast<uint16_t>(v));
  sys_PutLe16(p + 2, static_cast<uint16_t>(v >> 16));
}

// ---- Word arrays ---------------------------------------------------------------
//
// len is a byte count; words are stored most significant byte first.

// Byte pairs become words; an odd last byte is the high half of a word whose
// low half is 0. dst receives ceil(len / 2) words.
void sys_BytesToWords(const uint8_t* src, uint16_t* dst, uint32_t len);
// len bytes from the words, high byte first; an odd last byte is the high half
// of the last word.
void sys_WordsToBytes(const uint16_t* src, uint8_t* dst, uint32_t len);
// Groups of four bytes become words; a tail of 1 to 3 bytes fills the most
// significant end of one more word, the rest 0. dst receives ceil(len / 4).
void sys_BytesToWords32(const uint8_t* src, uint32_t* dst, uint32_t len);
// len bytes from the words, most significant first; a tail of 1 to 3 bytes
// comes from the most significant end of the last word.
void sys_Words32ToBytes(const uint32_t* src, uint8_t* dst, uint32_t len);

// ---- Bit ranges ------------------------------------------------------------------

// Copies nbits bits from src at bit offset srcBit to dst at bit offset dstBit.
// The two ranges must not overlap.
void sys_BitCopy(const uint8_t* src, uint32_t srcBit, uint8_t* dst, uint32_t dstBit,
                 uint32_t nbits);
// Writes the low nbits (1..16) of value as a field at dstBit; any other nbits
// does nothing.
void sys_BitsPutU16(uint16_t value, uint8_t* dst, uint32_t dstBit, uint32_t nbits);

// ---- Bit fields (up to 64 bits) ------------------------------------------------------
//
// Integer form (fromBytes/toBytes 0): the field is the low width bits of a u8
// (width up to 8), u16 (up to 16) or u32 (up to 32). Byte form (1): the field
// right-aligned in ceil(width / 8) bytes, the first byte holding width mod 8
// bits (or 8) in its low end.
//
// A width of 0 writes nothing and reads 0 (in the byte form: no bytes).

// Writes a field of width bits at bitOffset into buf. Width above 64: reported
// (BITS_LOG_WIDTH), nothing written. Widths 33..64 come from the byte form
// only: the integer form writes zeros for them.
void sys_BitsPut(uint32_t bitOffset, uint32_t width, int fromBytes, const void* src, uint8_t* buf);

// Reads the field of width bits at bitOffset of buf into out (outSize bytes).
// Integer form: the field (wider than 32 bits gives 0) is stored as a u8, u16,
// u32 or u64 for outSize 1, 2, 4 or 8; another outSize is reported
// (BITS_LOG_OUT_SIZE) and nothing is stored. Byte form: ceil(width / 8) bytes
// are stored, the first holding the top width mod 8 bits (or 8) in its low
// end and zeros above; an outSize below ceil(width / 8) is reported
// (BITS_LOG_OUT_SIZE) and nothing is stored. Width above 64: reported
// (BITS_LOG_WIDTH), nothing stored.
void sys_BitsGet(uint32_t bitOffset, uint32_t width, int toBytes, const uint8_t* buf, void* out,
                 uint32_t outSize);

// x with only its low (high) n bits, n 0..8; n above 8 is reported
// (BITS_LOG_MASK_LOW, BITS_LOG_MASK_HIGH) and gives 0.
uint8_t sys_MaskLow(uint8_t x, uint32_t n);
uint8_t sys_MaskHigh(uint8_t x, uint32_t n);

// Shift the nbytes bytes at buf by nbits bits towards byte 0 (left) or away
// from it (right), filling with 0; nbits beyond the string clears it.
void sys_BufShiftLeft(uint8_t* buf, uint32_t nbytes, uint32_t nbits);
void sys_BufShiftRight(uint8_t* buf, uint32_t nbytes, uint32_t nbits);
