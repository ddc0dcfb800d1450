// Published known answers for the key management and key-stream
// cryptography, one table for the DSP model's engine and the test kit's
// host module (each test file runs every row through its own side, and a
// copy with one row spoilt must fail there):
//   RFC 3394 section 4.1, 4.3 and 4.6 (key wrap and unwrap);
//   SP 800-38A F.2.5 (CBC-AES256): with a zero IV, the CBC-MAC of
//     P1 ^ IV, P2, P3, P4 is C4;
//   FIPS 81's CBC example (DES): the CBC-MAC of P1 ^ IV, P2, P3 is C3;
//   SP 800-38A F.4.5 (OFB-AES256) and FIPS 81's OFB example (DES): the key
//     stream C ^ P behind the first block (the block the P25 key stream
//     discards);
//   the LFSR's IV of an MI, worked by hand from the polynomial (the DSP
//     model's head comment shows the steps).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace p25v {

enum class Kind { kWrap, kMac, kOfb, kLfsr };

struct Row {
  const char* what;
  Kind kind;
  uint8_t algorithm;  // kMac, kOfb: 0x84 or 0x81
  const char* key;    // kWrap: the kek
  const char* in;     // kWrap: key data; kMac: data; kOfb: the IV; kLfsr: the MI
  const char* out;    // kWrap: wrapped; kMac: the MAC block; kOfb: the stream behind
                      // the first block; kLfsr: the IV
};

inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::vector<uint8_t> Xor(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> out = a;
  for (size_t i = 0; i < out.size() && i < b.size(); ++i) out[i] ^= b[i];
  return out;
}

constexpr char kKek128[] = "000102030405060708090a0b0c0d0e0f";
constexpr char kKek256[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr char kSp38aKey256[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr char kSp38aIv[] = "000102030405060708090a0b0c0d0e0f";
constexpr char kSp38aPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
constexpr char kSp38aOfb256[] =
    "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d"
    "71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484";
constexpr char kFips81Key[] = "0123456789abcdef";
constexpr char kFips81Iv[] = "1234567890abcdef";
constexpr char kFips81Plain[] = "4e6f77206973207468652074696d6520666f7220616c6c20";  // "Now is the time for all "
constexpr char kFips81Ofb[] = "f3096249c7f46e5135f24a242eeb3d3f3d6d5be3255af8c3";

inline std::string ToHex(const std::vector<uint8_t>& bytes, size_t from = 0) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = from; i < bytes.size(); ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

// The rows with data built from the examples (MAC inputs, streams).
inline std::vector<Row> Rows() {
  static const std::string aes_mac_in = ToHex(Xor(Hex(kSp38aPlain), Hex(kSp38aIv)));
  static const std::string des_mac_in = ToHex(Xor(Hex(kFips81Plain), Hex(kFips81Iv)));
  static const std::string aes_stream = ToHex(Xor(Hex(kSp38aOfb256), Hex(kSp38aPlain)), 16);
  static const std::string des_stream = ToHex(Xor(Hex(kFips81Ofb), Hex(kFips81Plain)), 8);
  return {
      {"RFC 3394 4.1: 128 bits of key data under a 128-bit kek", Kind::kWrap, 0, kKek128,
       "00112233445566778899aabbccddeeff", "1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5"},
      {"RFC 3394 4.3: 128 bits under a 256-bit kek", Kind::kWrap, 0, kKek256, "00112233445566778899aabbccddeeff",
       "64e8c3f9ce0f5ba263e9777905818a2a93c8191e7d6e8ae7"},
      {"RFC 3394 4.6: 256 bits under a 256-bit kek", Kind::kWrap, 0, kKek256,
       "00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f",
       "28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21"},
      {"SP 800-38A F.2.5: CBC-MAC with AES-256", Kind::kMac, 0x84, kSp38aKey256, aes_mac_in.c_str(),
       "b2eb05e2c39be9fcda6c19078c6a9d1b"},
      {"FIPS 81 CBC: the DES MAC", Kind::kMac, 0x81, kFips81Key, des_mac_in.c_str(), "683788499a7c05f6"},
      {"SP 800-38A F.4.5: OFB-AES256 behind the first block", Kind::kOfb, 0x84, kSp38aKey256, kSp38aIv,
       aes_stream.c_str()},
      {"FIPS 81 OFB: DES behind the first block", Kind::kOfb, 0x81, kFips81Key, kFips81Iv, des_stream.c_str()},
      {"LFSR: zero MI", Kind::kLfsr, 0, "", "0000000000000000", "00000000000000000000000000000000"},
      {"LFSR: the first bit only", Kind::kLfsr, 0, "", "8000000000000000", "8000000000000000800100120206024a"},
      {"LFSR: the last bit only", Kind::kLfsr, 0, "", "0000000000000001", "000000000000000100020024040c0495"},
      {"LFSR: counting bytes", Kind::kLfsr, 0, "", "0102030405060708", "0102030405060708b7df8db9cf619398"},
      {"LFSR: all ones", Kind::kLfsr, 0, "", "ffffffffffffffff", "ffffffffffffffff0001ffe3fc04038c"},
  };
}

// The row with its expected bytes' first byte flipped.
inline Row Spoilt(const Row& row, std::string* keep) {
  *keep = row.out;
  (*keep)[0] = (*keep)[0] == '0' ? '1' : '0';
  Row r = row;
  r.out = keep->c_str();
  return r;
}

}  // namespace p25v
