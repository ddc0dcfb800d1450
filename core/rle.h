// Run-length codec: a byte-oriented coder with which the user interface stores
// and restores blocks of data compactly.
//
// Encoded block (one block per call; no header beyond the marker, no version:
// a changed layout needs a new marker scheme):
//
//   element            bytes  layout                                 decodes to
//   marker             1      M                                      (first byte of every block)
//   literal            1      b (any byte other than M)              b
//   short marker run   2      M, n (n 0..2)                          n + 1 copies of M
//   run                3      M, n (n 3..127), v                     n + 1 copies of v
//   long run           4      M, 0x80 | n >> 8, n & 0xFF, v          n + 1 copies of v
//                             (n 128..32767)
//
// The marker M is the byte value that occurs least often in the input (the
// lowest such value on a tie), so it is usually absent and costs nothing.
// Example: 41 41 41 41 41 encodes as 00 00 04 41 (marker 00, run of 5 x 41).
// A run of 200 equal bytes v encodes as M 80 C7 v.
//
// Encoded data may come from storage, so decoding trusts nothing in it: it
// never reads past srcLen nor writes past the capacity.
#pragma once

#include <cstdint>

// Encodes n bytes of src into dst, which must hold the worst case of 1 + 2n
// bytes (the marker, then two bytes for each input byte when every byte is a
// lone occurrence of the marker value). Returns the encoded length, 0 when n
// is 0 (nothing written).
uint32_t sys_RleEncode(const uint8_t* src, uint8_t* dst, uint32_t n);

// Decodes srcLen encoded bytes of src into dst. On entry *count is the
// capacity of dst; on return it is the number of bytes written. Returns the
// number of source bytes consumed, the marker byte included. Decoding stops
// before an element that does not fit into the remaining capacity (none of
// its bytes are written) and before an element cut off by the end of the
// source; both counts then cover complete elements only. An empty source
// gives 0 and 0.
uint32_t sys_RleDecode(const uint8_t* src, uint8_t* dst, uint32_t srcLen, uint32_t* count);
