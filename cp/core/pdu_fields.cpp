#include "cp/core/pdu_fields.h"

#include "core/bitfield.h"

uint16_t cp_BufReadU16(const uint8_t* buf, uint32_t n) {
  uint16_t v = 0;
  sys_BitsGet(n * 8, 16, 0, buf, &v, sizeof v);
  return v;
}

uint32_t cp_BufReadU24(const uint8_t* buf, uint32_t n) { return cp_BufReadBits(buf, n * 8, 24); }

uint32_t cp_BufReadU32(const uint8_t* buf, uint32_t n) { return cp_BufReadBits(buf, n * 8, 32); }

uint32_t cp_BufReadBits(const uint8_t* buf, uint32_t bit_offset, uint32_t width) {
  if (width == 0 || width > 32) return 0;
  uint32_t v = 0;
  sys_BitsGet(bit_offset, width, 0, buf, &v, sizeof v);
  return v;
}

uint16_t cp_BufWriteU16(uint16_t value, uint8_t* buf, uint32_t n) {
  sys_BitsPut(n * 8, 16, 0, &value, buf);
  return value;
}

uint32_t cp_BufWriteU24(uint32_t value, uint8_t* buf, uint32_t n) {
  sys_BitsPut(n * 8, 24, 0, &value, buf);
  return value;
}

P25ChannelField cp_BufReadChannel(const uint8_t* buf, uint32_t n) {
  const uint16_t field = cp_BufReadU16(buf, n);
  return {static_cast<uint8_t>(field >> 12), static_cast<uint16_t>(field & 0x0FFF)};
}

uint32_t cp_BytesToU24(const uint16_t* elements, uint32_t i) {
  const auto at = [&](uint32_t k) { return static_cast<uint32_t>(elements[(i + k) & 0xFF] & 0xFF); };
  return at(0) << 16 | at(1) << 8 | at(2);
}

void cp_U16ToBytes(uint16_t value, uint16_t* elements, uint32_t i) {
  elements[i] = static_cast<uint16_t>(value >> 8);
  elements[i + 1] = static_cast<uint16_t>(value & 0xFF);
}

void cp_U24ToBytes(uint32_t value, uint16_t* elements, uint32_t i) {
  elements[i] = static_cast<uint16_t>(value >> 16 & 0xFF);
  elements[i + 1] = static_cast<uint16_t>(value >> 8 & 0xFF);
  elements[i + 2] = static_cast<uint16_t>(value & 0xFF);
}
