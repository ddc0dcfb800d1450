// Codeplug instance format: the layout arithmetic shared by the reader, the
// writer and the factory codeplug, so that the format has one implementation.
//
// An instance is a sequence of 16-bit units, each stored big-endian; a value
// wider than 16 bits is stored least significant unit first. Bits are
// numbered from bit 0 of unit 0 upward, least significant bit first inside a
// unit: bit n is bit (n mod 16) of unit n / 16, and a w-bit value at bit p
// has bit p as its least significant bit. This is not the byte-order of the
// bit-field helpers in core/bitfield.h. A byte position b inside such a bit
// stream (the step bytes) is byte b XOR 1 of the image.
//
// Instance header (byte offsets in the partition):
//   OFFSET SIZE FIELD
//   0      2    checksum: sum of (u + 1) mod 65536 over every unit after unit 0
//   2      2    format marker 4
//   4      1    0
//   5      1    last table number N (tables 0..N may exist)
//   6      2    0
//   8      4    reserved (left erased)
//   12+4t  4    directory entry of table t: all ones absent, else the table
//               starts at byte (v + 1) x 2
// Table: an 8-byte header H1 (units 0,1) H0 (units 2,3):
//   H1 bits 0..7 field count F, 8..23 record count R, 24..29 step bytes E
//   H0 bits 0..19 descriptor offset from the table start in units,
//      20..31 record size in bits
// then E step bytes, R records packed from bit (8 + E) x 8, fill to 32 bits,
// then F descriptors D: bits 0..5 width w, 6..13 count n, 14..15 prefix kind
// k, 16..31 bit offset in the record (0xFFFF absent).
//
// Worked example: a table at byte 16 is directory value 16 / 2 - 1 = 7,
// stored as the bytes 00 07 00 00 (low unit first); a header with F = 2,
// R = 3, E = 1 is H1 = 0x01000302, bytes 03 02 01 00.
#pragma once

#include <cstdint>

constexpr uint16_t DBF_FORMAT_MARKER = 4;
constexpr uint32_t DBF_HEADER_BYTES = 12;
constexpr uint32_t DBF_ABSENT = 0xFFFFFFFF;
constexpr uint16_t DBF_FIELD_ABSENT = 0xFFFF;
constexpr uint32_t DBF_MAX_RECORD_BITS = 4095;
constexpr uint32_t DBF_MAX_STEP_BYTES = 63;

struct DbfTableHeader {
  uint8_t fields;
  uint16_t records;
  uint8_t steps;
  uint32_t descUnits;  // descriptor offset from the table start, in units
  uint16_t recordBits;
};

struct DbfDescriptor {
  uint8_t width;
  uint8_t count;
  uint8_t prefix;
  uint16_t offset;  // DBF_FIELD_ABSENT: absent
};

// A 32-bit word from its four stored bytes (low unit first) and back.
uint32_t dbf_GetWord(const uint8_t b[4]);
void dbf_PutWord(uint8_t b[4], uint32_t v);

uint32_t dbf_DirEntryOffset(uint32_t entry);  // byte offset of the table
uint32_t dbf_DirEntryFor(uint32_t offset);    // entry for a table at an even offset

void dbf_DecodeTableHeader(const uint8_t b[8], DbfTableHeader* out);
void dbf_EncodeTableHeader(const DbfTableHeader& h, uint8_t b[8]);
void dbf_DecodeDescriptor(const uint8_t b[4], DbfDescriptor* out);
void dbf_EncodeDescriptor(const DbfDescriptor& d, uint8_t b[4]);

// Bit position of the first record (after the header and the step bytes).
inline uint32_t dbf_RecordBase(uint8_t steps) { return (8u + steps) * 8u; }
// Bits a field takes in a record: count prefix plus its elements.
inline uint32_t dbf_FieldBits(const DbfDescriptor& d) { return 8u * d.prefix + uint32_t{d.width} * d.count; }

// Placement of a new table at offset o: its descriptor offset in units and
// the next free offset (moved to the next block start when fewer than 8
// bytes would remain in its block).
struct DbfPlacement {
  uint32_t descUnits;
  uint32_t next;
};
DbfPlacement dbf_PlaceTable(uint32_t o, uint16_t record_bits, uint16_t records, uint8_t steps, uint8_t fields);
// The first table's offset after a header with last table number n.
uint32_t dbf_FirstTableOffset(uint8_t last_table);

// Checksum contribution of the bytes (an even count, starting at an even
// offset) of units other than unit 0.
uint16_t dbf_ChecksumAdd(uint16_t sum, const uint8_t* bytes, uint32_t length);

// w bits (1..32) at bit p of a byte image holding units as stored.
uint32_t dbf_GetBits(const uint8_t* image, uint32_t p, uint32_t w);
void dbf_PutBits(uint8_t* image, uint32_t p, uint32_t w, uint32_t value);
