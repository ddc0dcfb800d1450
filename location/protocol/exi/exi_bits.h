// Bit-packed EXI streams: a writer into a caller's buffer and a reader over a
// caller's bytes. Bits go most significant first: an n-bit value is written
// from its bit n-1 down to bit 0, and the stream fills each byte from bit 7
// down to bit 0. n = 0 writes and reads nothing. The last byte is padded with
// zero bits (a byte is cleared when the writer first enters it).
//
// Example: write 5 in 3 bits, then 1 in 1 bit, then 0x3FF in 10 bits:
//   101 1 1111111111 -> 1011 1111 | 1111 11(00) -> BF FC, 14 bits, 2 bytes.
//
// Bounds: the writer never touches a byte at or past its limit; a write that
// would need one returns EXI_BUFFER_FULL, writes none of its bits and keeps
// the bit offset of the failed write in error_bit. The reader never reads
// past its length; a read that would returns EXI_READ_PAST_END, consumes
// nothing and keeps the bit offset where the failed read started in
// error_bit. Neither asserts on the data.
//
// Ownership: both keep the caller's pointer only; the caller keeps the buffer
// alive and unmoved while the writer or reader is in use.
#pragma once

#include <cstdint>

#include "location/protocol/exi/exi_result.h"

// The byte limit of one location protocol datagram.
constexpr uint32_t EXI_STREAM_BYTES = 1400;

struct ExiBitWriter {
  uint8_t* buf;        // caller's buffer
  uint32_t limit;      // bytes the writer may use
  uint32_t bit;        // bits written so far
  uint32_t error_bit;  // bit offset of the first failed write (valid after a failure)
  bool failed;
};

struct ExiBitReader {
  const uint8_t* data;  // caller's bytes
  uint32_t length;      // bytes
  uint32_t bit;         // bits read so far
  uint32_t error_bit;   // bit offset where the first failed read started
  bool failed;
};

void exi_WriterInit(ExiBitWriter* w, uint8_t* buf, uint32_t limit);
// Writes the low n bits of value (n 0..64; bits above n must be zero, n above
// 64 is EXI_BAD_VALUE).
[[nodiscard]] ExiResult exi_WriteBits(ExiBitWriter* w, uint64_t value, uint32_t n);
// Bytes used so far, the last one padded: ceil(bits / 8).
uint32_t exi_WriterBytes(const ExiBitWriter* w);

void exi_ReaderInit(ExiBitReader* r, const uint8_t* data, uint32_t length);
// Reads n bits (0..64) into *value.
[[nodiscard]] ExiResult exi_ReadBits(ExiBitReader* r, uint32_t n, uint64_t* value);
// Bits not read yet.
uint32_t exi_ReaderBitsLeft(const ExiBitReader* r);
// Checks that `bits` more bits exist without reading them: EXI_READ_PAST_END
// (recorded as a failed read at the current offset) when they do not. Length
// fields are checked this way before anything is copied.
[[nodiscard]] ExiResult exi_ReaderNeed(ExiBitReader* r, uint64_t bits);

// ceil(log2(count)): the width of an n-bit code for count values (0 for 0 or 1).
uint32_t exi_BitsFor(uint64_t count);
