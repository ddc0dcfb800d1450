// Checksums and CRCs: one 256-entry table per CRC, built at compile time.

#include "core/crc.h"

#include <array>

namespace {

// ---- Tables ------------------------------------------------------------------

// MSB-first table for a CRC kept in the top bits of a Bits-wide register: the
// entry for i is the register after shifting i (in the top byte) through 8
// steps of the polynomial.
template <typename T, unsigned Bits>
constexpr std::array<T, 256> MsbTable(T poly) {
  std::array<T, 256> t{};
  constexpr T top = static_cast<T>(T{1} << (Bits - 1));
  for (unsigned i = 0; i < 256; ++i) {
    T r = static_cast<T>(i << (Bits - 8));
    for (int k = 0; k < 8; ++k) {
      r = static_cast<T>((r & top) ? (r << 1) ^ poly : (r << 1));
    }
    t[i] = r;
  }
  return t;
}

constexpr std::array<uint32_t, 256> ReflectedTable(uint32_t poly) {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int k = 0; k < 8; ++k) {
      r = (r & 1u) ? (r >> 1) ^ poly : (r >> 1);
    }
    t[i] = r;
  }
  return t;
}

// CRC-9 runs in a 16-bit register holding the CRC in its top 9 bits, so the
// polynomial is shifted left by 7 and the same byte step as CRC-16 applies.
constexpr unsigned kCrc9Shift = 7;
constexpr uint16_t kCrc9Mask = 0x1FF;
constexpr std::array<uint16_t, 256> kCrc9Table = MsbTable<uint16_t, 16>(0x059 << kCrc9Shift);
constexpr std::array<uint16_t, 256> kCrc16Table = MsbTable<uint16_t, 16>(0x1021);
constexpr std::array<uint32_t, 256> kCrc32MsbTable = MsbTable<uint32_t, 32>(0x04C11DB7u);
constexpr std::array<uint32_t, 256> kCrc32Table = ReflectedTable(0xEDB88320u);

// Spot checks against the published tables.
static_assert(kCrc16Table[1] == 0x1021 && kCrc16Table[255] == 0x1EF0);
static_assert(kCrc32MsbTable[1] == 0x04C11DB7u && kCrc32MsbTable[255] == 0xB1F740B4u);
static_assert(kCrc32Table[1] == 0x77073096u && kCrc32Table[255] == 0x2D02EF8Du);
static_assert(kCrc9Table[1] == (0x059 << kCrc9Shift));

// ---- Byte steps ----------------------------------------------------------------

inline uint16_t Step16(uint16_t reg, const std::array<uint16_t, 256>& table, uint8_t byte) {
  return static_cast<uint16_t>((reg << 8) ^ table[((reg >> 8) ^ byte) & 0xFF]);
}

inline uint32_t StepMsb32(uint32_t reg, uint8_t byte) {
  return (reg << 8) ^ kCrc32MsbTable[((reg >> 24) ^ byte) & 0xFF];
}

inline uint32_t StepReflected32(uint32_t reg, uint8_t byte) {
  return (reg >> 8) ^ kCrc32Table[(reg ^ byte) & 0xFF];
}

inline uint16_t Crc9Preset(uint16_t seed) {
  return static_cast<uint16_t>((~seed & kCrc9Mask) << kCrc9Shift);
}

inline uint16_t Crc9Result(uint16_t reg) {
  return static_cast<uint16_t>((reg >> kCrc9Shift) ^ kCrc9Mask);
}

}  // namespace

// ---- CRC-9 -----------------------------------------------------------------------

uint16_t sys_Crc9Bytes(const uint8_t* data, uint32_t len, uint16_t seed) {
  uint16_t reg = Crc9Preset(seed);
  for (uint32_t i = 0; i < len; ++i) {
    reg = Step16(reg, kCrc9Table, data[i]);
  }
  return Crc9Result(reg);
}

uint16_t sys_Crc9Words(const uint16_t* data, uint32_t count, uint16_t seed) {
  uint16_t reg = Crc9Preset(seed);
  for (uint32_t i = 0; i < count; ++i) {
    reg = Step16(reg, kCrc9Table, static_cast<uint8_t>(data[i]));
  }
  return Crc9Result(reg);
}

// ---- CRC-16/GSM --------------------------------------------------------------------

uint16_t sys_Crc16Update(const uint8_t* data, uint32_t len, uint16_t crc) {
  uint16_t reg = static_cast<uint16_t>(~crc);
  for (uint32_t i = 0; i < len; ++i) {
    reg = Step16(reg, kCrc16Table, data[i]);
  }
  return static_cast<uint16_t>(~reg);
}

uint16_t sys_Crc16(const uint8_t* data, uint32_t len) { return sys_Crc16Update(data, len, 0xFFFF); }

uint16_t sys_Crc16WordsUpdate(const uint16_t* data, uint32_t count, uint16_t crc) {
  uint16_t reg = static_cast<uint16_t>(~crc);
  for (uint32_t i = 0; i < count; ++i) {
    reg = Step16(reg, kCrc16Table, static_cast<uint8_t>(data[i]));
  }
  return static_cast<uint16_t>(~reg);
}

uint16_t sys_Crc16Words(const uint16_t* data, uint32_t count) {
  return sys_Crc16WordsUpdate(data, count, 0xFFFF);
}

// ---- CRC-32 ------------------------------------------------------------------------

uint32_t sys_Crc32MsbUpdate(const uint8_t* data, uint32_t len, uint32_t crc, uint32_t xorval) {
  uint32_t reg = crc ^ xorval;
  for (uint32_t i = 0; i < len; ++i) {
    reg = StepMsb32(reg, data[i]);
  }
  return reg ^ xorval;
}

uint32_t sys_Crc32Msb(const uint8_t* data, uint32_t len) {
  return sys_Crc32MsbUpdate(data, len, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

uint32_t sys_Crc32(const uint8_t* data, uint32_t len, uint32_t crc) {
  uint32_t reg = ~crc;
  for (uint32_t i = 0; i < len; ++i) {
    reg = StepReflected32(reg, data[i]);
  }
  return ~reg;
}

uint32_t sys_Crc32Of(const uint8_t* data, uint32_t len) { return sys_Crc32(data, len, 0); }

// ---- Byte checksum -------------------------------------------------------------------

uint8_t sys_Checksum8(uint32_t len, const uint8_t* data) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < len; ++i) {
    sum = static_cast<uint8_t>(sum + data[i]);
  }
  return static_cast<uint8_t>(-sum);
}
