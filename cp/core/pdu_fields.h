// Big-endian fields of received and built PDUs, and values moved between
// integers and byte-per-element arrays.
//
// Buffers are big-endian bit strings: bit 0 is the most significant bit of
// byte 0 (core/bitfield.h does the work). Byte-per-element arrays are u16
// arrays whose elements each hold one byte in their low 8 bits. Nothing here
// keeps state; the caller keeps every buffer and makes it long enough for the
// field it names.
#pragma once

#include <cstdint>

// Fields at a byte offset n.
uint16_t cp_BufReadU16(const uint8_t* buf, uint32_t n);
uint32_t cp_BufReadU24(const uint8_t* buf, uint32_t n);  // unit and group ids
uint32_t cp_BufReadU32(const uint8_t* buf, uint32_t n);
// A field of width 1..32 bits at a bit offset (another width gives 0).
uint32_t cp_BufReadBits(const uint8_t* buf, uint32_t bit_offset, uint32_t width);
// Write a field at byte offset n; return value.
uint16_t cp_BufWriteU16(uint16_t value, uint8_t* buf, uint32_t n);
uint32_t cp_BufWriteU24(uint32_t value, uint8_t* buf, uint32_t n);  // low 24 bits

// A P25 channel field: channel identifier (bits 15-12) and number (11-0).
struct P25ChannelField {
  uint8_t id;       // channel identifier 0..15
  uint16_t number;  // channel number 0..0xFFF
};
P25ChannelField cp_BufReadChannel(const uint8_t* buf, uint32_t n);

// The low bytes of elements i, i + 1 and i + 2, high first; the indices are
// counted modulo 256 (a 256-element ring).
uint32_t cp_BytesToU24(const uint16_t* elements, uint32_t i);
// elements[i] := high byte, elements[i + 1] := low byte.
void cp_U16ToBytes(uint16_t value, uint16_t* elements, uint32_t i);
// elements[i], [i + 1], [i + 2] := the three low bytes of value, high first.
void cp_U24ToBytes(uint32_t value, uint16_t* elements, uint32_t i);
