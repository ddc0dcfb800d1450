// Test helpers for EXI streams: bytes from a written-out bit string (the
// derivations in the tests are written as bits, grouped by field), and hex
// text of bytes for readable failures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace exi_test {

// "10 1 0 0000" -> A0: '0' and '1' are bits, anything else separates; the
// last byte is padded with zero bits.
inline std::vector<uint8_t> Bits(const std::string& text, uint32_t* count = nullptr) {
  std::vector<uint8_t> out;
  uint32_t n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() = static_cast<uint8_t>(out.back() | 0x80 >> (n % 8));
    n++;
  }
  if (count != nullptr) *count = n;
  return out;
}

inline std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t k = 0; k < n; k++) {
    if (k != 0) s += ' ';
    s += kDigits[p[k] >> 4];
    s += kDigits[p[k] & 15];
  }
  return s;
}
inline std::string Hex(const std::vector<uint8_t>& v) { return Hex(v.data(), v.size()); }

}  // namespace exi_test
