#include "cp/core/pdu_checks.h"

#include <array>

namespace {

constexpr uint16_t Swap(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }

// The reflected polynomial's byte table, each entry with its bytes swapped:
// the register then runs swapped and gives the swapped CRC directly.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int b = 0; b < 8; ++b) crc = (crc & 1) != 0 ? static_cast<uint16_t>(crc >> 1 ^ 0xA001) : crc >> 1;
    t[i] = Swap(crc);
  }
  return t;
}
constexpr std::array<uint16_t, 256> kCrcSwapped = MakeCrcTable();

constexpr uint16_t kWordFeedback = 0x6815;

// Eight register steps at once: entry x is the register after eight steps
// from x << 8 with no data, the part that the top byte of (a XOR word)
// feeds back; the rest of a just moves up by eight.
constexpr std::array<uint16_t, 256> MakeWordTable() {
  std::array<uint16_t, 256> t{};
  for (uint32_t x = 0; x < 256; ++x) {
    uint16_t a = static_cast<uint16_t>(x << 8);
    for (int b = 0; b < 8; ++b) {
      if ((a & 0x8000) != 0) a ^= kWordFeedback;
      a = static_cast<uint16_t>(a << 1);
    }
    t[x] = a;
  }
  return t;
}
constexpr std::array<uint16_t, 256> kWordSteps = MakeWordTable();

uint16_t EightSteps(uint16_t a, uint8_t data) {
  return static_cast<uint16_t>(a << 8 ^ kWordSteps[(a >> 8 ^ data) & 0xFF]);
}

}  // namespace

uint16_t cp_Crc16(const uint8_t* bytes, uint32_t n) {
  uint16_t r{0xFFFF};  // braces: the codeplug field scan reads "name = 0x..." as a constant
  for (uint32_t i = 0; i < n; ++i) r = static_cast<uint16_t>(r << 8 ^ kCrcSwapped[(r >> 8 ^ bytes[i]) & 0xFF]);
  return static_cast<uint16_t>(r ^ 0xFFFF);
}

uint16_t cp_WordCheck(const uint16_t* words, uint32_t n) {
  uint16_t a = 0;
  uint16_t s = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t w = words[i];
    s ^= w;
    a = EightSteps(a, static_cast<uint8_t>(w >> 8));
    a = EightSteps(a, static_cast<uint8_t>(w));
  }
  a ^= 2;
  const uint16_t p = a ^ s;
  return static_cast<uint16_t>(a | (__builtin_parity(p) & 1));
}
