// Checksums and CRCs shared by the protocols: packet data headers and blocks,
// over-the-air transfers, the framed serial link and the programming protocol.
//
// Each CRC is one published algorithm driven by a 256-entry table in read-only
// data; the tables are computed from the polynomials at compile time. None of
// the routines allocates, keeps state or fails; data may be null when its
// length is 0. The caller keeps every buffer it passes.
//
// Chaining: the value an update form returns is passed as its crc (or seed) to
// the next call over the following data, which gives the CRC of the whole.
//
//   routine            width  poly        register preset        reflected  final XOR
//   sys_Crc9Bytes/      9     0x059       ~seed (0x1FF, seed 0)  no         0x1FF
//     sys_Crc9Words
//   sys_Crc16Update/   16     0x1021      ~crc (0 for Crc16)     no         0xFFFF   (CRC-16/GSM)
//     sys_Crc16WordsUpdate
//   sys_Crc32MsbUpdate 32     0x04C11DB7  crc ^ xorval           no         xorval   (CRC-32/POSIX
//                                                                            with both 0xFFFFFFFF)
//   sys_Crc32          32     0xEDB88320  ~crc (start with 0)    yes        0xFFFFFFFF (as zlib)
//
// The word forms run the same CRC over the low byte of each 16-bit element.
//
// Check values over the ASCII digits "123456789": Crc9Bytes seed 0 0x05C,
// Crc16 0xCE3C, Crc32Msb 0x765E7680, Crc32Of 0xCBF43926, Checksum8 0x23.
#pragma once

#include <cstdint>

// P25 CRC-9 (x^9 + x^6 + x^4 + x^3 + 1). Returns the 9-bit CRC (0..0x1FF).
uint16_t sys_Crc9Bytes(const uint8_t* data, uint32_t len, uint16_t seed);
uint16_t sys_Crc9Words(const uint16_t* data, uint32_t count, uint16_t seed);

// CRC-16/GSM (CCITT polynomial, preset 0, result inverted). sys_Crc16 is
// sys_Crc16Update with crc 0xFFFF.
uint16_t sys_Crc16Update(const uint8_t* data, uint32_t len, uint16_t crc);
uint16_t sys_Crc16(const uint8_t* data, uint32_t len);
uint16_t sys_Crc16WordsUpdate(const uint16_t* data, uint32_t count, uint16_t crc);
uint16_t sys_Crc16Words(const uint16_t* data, uint32_t count);

// CRC-32 polynomial of IEEE 802.3 applied most significant bit first.
// sys_Crc32Msb is sys_Crc32MsbUpdate with crc and xorval 0xFFFFFFFF.
uint32_t sys_Crc32MsbUpdate(const uint8_t* data, uint32_t len, uint32_t crc, uint32_t xorval);
uint32_t sys_Crc32Msb(const uint8_t* data, uint32_t len);

// Reflected CRC-32 of IEEE 802.3, continuing from crc exactly as zlib's crc32
// (start with 0). sys_Crc32Of is sys_Crc32 started from 0.
uint32_t sys_Crc32(const uint8_t* data, uint32_t len, uint32_t crc);
uint32_t sys_Crc32Of(const uint8_t* data, uint32_t len);

// Two's complement of the 8-bit sum of the bytes: data plus checksum sum to 0.
uint8_t sys_Checksum8(uint32_t len, const uint8_t* data);
