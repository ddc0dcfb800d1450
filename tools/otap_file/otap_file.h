// Over-the-air files written from the format's tables alone, without the
// firmware's code, so that a test can catch a firmware encoder and decoder
// that agree with each other but not with the format.
//
// File (big-endian): the 18-byte header, the extension, the payload.
//   OFFSET SIZE FIELD
//   0      1    format id, 0
//   1      4    SUFI
//   5      1    file type 0..3
//   6      4    payload length
//   10     4    payload CRC: CRC-32 (as zlib's crc32, from 0) of the payload
//   14     2    extension length: the fields and their terminator
//   16     2    header CRC: CRC-16/GSM (poly 0x1021, preset 0, inverted) over
//               these 18 bytes with this field 0, then the extension
//   18     ext  fields {u8 tag, u8 length, data}..., then 0xFF when any
// Example: SUFI 1, type 0, payload "ab", no fields:
//   00 00 00 00 01 00 00 00 00 02 9E 83 48 6D 00 00 30 52 61 62
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kr_otap_file {

using Bytes = std::vector<uint8_t>;

struct Field {
  uint8_t tag;  // 0xFF is the terminator, never a tag
  Bytes data;   // at most 255 bytes
};

uint16_t Crc16Gsm(const uint8_t* data, size_t n);
uint32_t Crc32(const uint8_t* data, size_t n);

// The whole file. Any SUFI and type are written as given (tests need the
// refused ones too).
Bytes Wrap(uint32_t sufi, uint8_t type, const std::vector<Field>& fields, const Bytes& payload);

// The command line without the program name: 0 done, 2 bad arguments (the
// reason in *error, printed as "kr5100-otap: <reason>"). Output of --help in
// *out.
int Run(const std::vector<std::string>& args, std::string* out, std::string* error);

}  // namespace kr_otap_file
