// Checksums and CRCs: published check values, chaining over split input, and
// the table-driven routines against a bit-by-bit reference.

#include "core/crc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

const uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
constexpr uint32_t kDigitsLen = sizeof(kDigits);

// Bit-by-bit MSB-first CRC of the given width, the form every CRC here but the
// reflected CRC-32 takes.
uint32_t RefMsb(const uint8_t* d, uint32_t len, unsigned width, uint32_t poly, uint32_t preset,
                uint32_t xorOut) {
  const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  const uint32_t top = 1u << (width - 1);
  uint32_t r = preset & mask;
  for (uint32_t i = 0; i < len; ++i) {
    for (int b = 7; b >= 0; --b) {
      const bool in = ((d[i] >> b) & 1) != 0;
      const bool hi = (r & top) != 0;
      r = (r << 1) & mask;
      if (in != hi) r ^= poly;
    }
  }
  return r ^ xorOut;
}

uint32_t RefReflected32(const uint8_t* d, uint32_t len) {
  uint32_t r = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < len; ++i) {
    r ^= d[i];
    for (int b = 0; b < 8; ++b) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  }
  return ~r;
}

TEST(Crc, CheckValuesOverDigits) {
  struct Case {
    const char* name;
    uint32_t got;
    uint32_t want;
  };
  const Case cases[] = {
      {"Crc9Bytes seed 0", sys_Crc9Bytes(kDigits, kDigitsLen, 0), 0x05C},
      {"Crc16", sys_Crc16(kDigits, kDigitsLen), 0xCE3C},
      {"Crc16Update 0xFFFF", sys_Crc16Update(kDigits, kDigitsLen, 0xFFFF), 0xCE3C},
      {"Crc32Msb", sys_Crc32Msb(kDigits, kDigitsLen), 0x765E7680u},
      {"Crc32MsbUpdate", sys_Crc32MsbUpdate(kDigits, kDigitsLen, 0xFFFFFFFFu, 0xFFFFFFFFu),
       0x765E7680u},
      {"Crc32Of", sys_Crc32Of(kDigits, kDigitsLen), 0xCBF43926u},
      {"Crc32 from 0", sys_Crc32(kDigits, kDigitsLen, 0), 0xCBF43926u},
      {"Checksum8", sys_Checksum8(kDigitsLen, kDigits), 0x23},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

TEST(Crc, EmptyInputGivesPresetXorFinal) {
  EXPECT_EQ(sys_Crc9Bytes(nullptr, 0, 0), 0x000);
  EXPECT_EQ(sys_Crc9Words(nullptr, 0, 0), 0x000);
  EXPECT_EQ(sys_Crc16(nullptr, 0), 0xFFFF);
  EXPECT_EQ(sys_Crc16Words(nullptr, 0), 0xFFFF);
  EXPECT_EQ(sys_Crc32Msb(nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(sys_Crc32Of(nullptr, 0), 0u);
  EXPECT_EQ(sys_Checksum8(0, nullptr), 0);
}

// The P25 block CRC is called with seed 511, which presets the register to 0.
TEST(Crc, Crc9Seed511PresetsZero) {
  EXPECT_EQ(sys_Crc9Bytes(kDigits, kDigitsLen, 511),
            RefMsb(kDigits, kDigitsLen, 9, 0x059, 0, 0x1FF));
}

// Every update form, fed its previous result, continues the CRC: split points
// 0, 1, middle, n-1 and n all give the CRC of the whole.
TEST(Crc, UpdateFormsChainOverSplitInput) {
  std::vector<uint8_t> data(301);
  std::mt19937 rng(7);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  const uint32_t n = static_cast<uint32_t>(data.size());
  std::vector<uint16_t> words(n);
  for (uint32_t i = 0; i < n; ++i) words[i] = static_cast<uint16_t>(0xA500 | data[i]);

  for (uint32_t cut : {0u, 1u, n / 2, n - 1, n}) {
    SCOPED_TRACE(cut);
    const uint8_t* d = data.data();
    const uint16_t* w = words.data();
    EXPECT_EQ(sys_Crc9Bytes(d + cut, n - cut, sys_Crc9Bytes(d, cut, 0)), sys_Crc9Bytes(d, n, 0));
    EXPECT_EQ(sys_Crc9Words(w + cut, n - cut, sys_Crc9Words(w, cut, 511)),
              sys_Crc9Words(w, n, 511));
    EXPECT_EQ(sys_Crc16Update(d + cut, n - cut, sys_Crc16Update(d, cut, 0xFFFF)), sys_Crc16(d, n));
    EXPECT_EQ(sys_Crc16WordsUpdate(w + cut, n - cut, sys_Crc16WordsUpdate(w, cut, 0xFFFF)),
              sys_Crc16Words(w, n));
    EXPECT_EQ(sys_Crc32MsbUpdate(d + cut, n - cut,
                                 sys_Crc32MsbUpdate(d, cut, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu),
              sys_Crc32Msb(d, n));
    EXPECT_EQ(sys_Crc32(d + cut, n - cut, sys_Crc32(d, cut, 0)), sys_Crc32Of(d, n));
  }
}

// The tables against bit-by-bit CRCs over every single byte value (each table
// entry) and over random blocks; the word forms use only the low byte.
TEST(Crc, TablesMatchBitwiseReference) {
  std::vector<uint8_t> buf(1024);
  std::mt19937 rng(42);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());

  auto check = [](const uint8_t* d, uint32_t len) {
    EXPECT_EQ(sys_Crc9Bytes(d, len, 0), RefMsb(d, len, 9, 0x059, 0x1FF, 0x1FF));
    EXPECT_EQ(sys_Crc16(d, len), RefMsb(d, len, 16, 0x1021, 0, 0xFFFF));
    EXPECT_EQ(sys_Crc32Msb(d, len), RefMsb(d, len, 32, 0x04C11DB7u, 0, 0xFFFFFFFFu));
    EXPECT_EQ(sys_Crc32Of(d, len), RefReflected32(d, len));
    std::vector<uint16_t> w(len);
    for (uint32_t i = 0; i < len; ++i) w[i] = static_cast<uint16_t>(0xFF00 | d[i]);
    EXPECT_EQ(sys_Crc9Words(w.data(), len, 0), sys_Crc9Bytes(d, len, 0));
    EXPECT_EQ(sys_Crc16Words(w.data(), len), sys_Crc16(d, len));
  };
  for (unsigned v = 0; v < 256; ++v) {
    const uint8_t b = static_cast<uint8_t>(v);
    check(&b, 1);
  }
  for (uint32_t len : {2u, 17u, 1024u}) {
    SCOPED_TRACE(len);
    check(buf.data(), len);
  }
}

TEST(Crc, Checksum8MakesTheSumZero) {
  std::vector<uint8_t> data = {0xFF, 0xFF, 0x01, 0x80, 0x7F};
  data.push_back(sys_Checksum8(static_cast<uint32_t>(data.size()), data.data()));
  uint8_t sum = 0;
  for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ(sum, 0);
  const uint8_t zero = 0;
  EXPECT_EQ(sys_Checksum8(1, &zero), 0);
}

}  // namespace
