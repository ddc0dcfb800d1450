#include "storage/codeplug_format.h"

#include "storage/block_manager.h"

namespace {
uint16_t Unit(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
void PutUnit(uint8_t* b, uint16_t u) {
  b[0] = static_cast<uint8_t>(u >> 8);
  b[1] = static_cast<uint8_t>(u);
}
// Fewer than 8 bytes left in the block: the next table starts at the next block.
uint32_t AlignNext(uint32_t o) {
  const uint32_t left = LBM_BLOCK_SIZE - o % LBM_BLOCK_SIZE;
  return left < 8 ? o + left : o;
}
}  // namespace

uint32_t dbf_GetWord(const uint8_t b[4]) { return static_cast<uint32_t>(Unit(b + 2)) << 16 | Unit(b); }

void dbf_PutWord(uint8_t b[4], uint32_t v) {
  PutUnit(b, static_cast<uint16_t>(v));
  PutUnit(b + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t dbf_DirEntryOffset(uint32_t entry) { return (entry + 1) * 2; }
uint32_t dbf_DirEntryFor(uint32_t offset) { return offset / 2 - 1; }

void dbf_DecodeTableHeader(const uint8_t b[8], DbfTableHeader* out) {
  const uint32_t h1 = dbf_GetWord(b);
  const uint32_t h0 = dbf_GetWord(b + 4);
  out->fields = static_cast<uint8_t>(h1);
  out->records = static_cast<uint16_t>(h1 >> 8);
  out->steps = static_cast<uint8_t>(h1 >> 24 & 0x3F);
  out->descUnits = h0 & 0xFFFFF;
  out->recordBits = static_cast<uint16_t>(h0 >> 20);
}

void dbf_EncodeTableHeader(const DbfTableHeader& h, uint8_t b[8]) {
  dbf_PutWord(b, static_cast<uint32_t>(h.steps & 0x3F) << 24 | static_cast<uint32_t>(h.records) << 8 | h.fields);
  dbf_PutWord(b + 4, static_cast<uint32_t>(h.recordBits & 0xFFF) << 20 | (h.descUnits & 0xFFFFF));
}

void dbf_DecodeDescriptor(const uint8_t b[4], DbfDescriptor* out) {
  const uint32_t d = dbf_GetWord(b);
  out->width = static_cast<uint8_t>(d & 0x3F);
  out->count = static_cast<uint8_t>(d >> 6);
  out->prefix = static_cast<uint8_t>(d >> 14 & 3);
  out->offset = static_cast<uint16_t>(d >> 16);
}

void dbf_EncodeDescriptor(const DbfDescriptor& d, uint8_t b[4]) {
  dbf_PutWord(b, static_cast<uint32_t>(d.offset) << 16 | static_cast<uint32_t>(d.prefix & 3) << 14 |
                     static_cast<uint32_t>(d.count) << 6 | (d.width & 0x3F));
}

DbfPlacement dbf_PlaceTable(uint32_t o, uint16_t record_bits, uint16_t records, uint8_t steps, uint8_t fields) {
  // The record area ends on a 32-bit boundary: (header + steps + records + 31) rounded down.
  const uint32_t r = (dbf_RecordBase(steps) + uint32_t{record_bits} * records + 31) & ~31u;
  return {r / 16, AlignNext(o + r / 8 + 4u * fields)};
}

uint32_t dbf_FirstTableOffset(uint8_t last_table) { return AlignNext(4u * last_table + 16); }

uint16_t dbf_ChecksumAdd(uint16_t sum, const uint8_t* bytes, uint32_t length) {
  for (uint32_t i = 0; i + 1 < length; i += 2) sum = static_cast<uint16_t>(sum + Unit(bytes + i) + 1);
  return sum;
}

uint32_t dbf_GetBits(const uint8_t* image, uint32_t p, uint32_t w) {
  uint64_t acc = 0;
  const uint32_t first = p / 16;
  const uint32_t last = (p + w - 1) / 16;
  for (uint32_t u = last + 1; u-- > first;) acc = acc << 16 | Unit(image + 2 * u);
  acc >>= p % 16;
  return static_cast<uint32_t>(w >= 32 ? acc : acc & ((uint64_t{1} << w) - 1));
}

void dbf_PutBits(uint8_t* image, uint32_t p, uint32_t w, uint32_t value) {
  for (uint32_t i = 0; i < w; i++) {
    const uint32_t bit = p + i;
    const uint32_t byte = 2 * (bit / 16) + (bit % 16 < 8 ? 1 : 0);
    const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    if ((value >> i) & 1) {
      image[byte] = static_cast<uint8_t>(image[byte] | mask);
    } else {
      image[byte] = static_cast<uint8_t>(image[byte] & ~mask);
    }
  }
}
