// The test kit's P25 cryptography (platform/testkit/p25_crypto) against the
// same published known answers as the DSP model, each row spoilt once; then
// the module and the model side by side where no published value exists
// (an MI's key stream, a MAC in pieces, the derived MAC key), and the KMM
// seal checked by its own verification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/dsp_cipher_model.h"
#include "platform/testkit/p25_crypto.h"
#include "tests/platform/p25_crypto_vectors.h"

namespace p25c_test {

using Bytes = std::vector<uint8_t>;

bool ModulePasses(const p25v::Row& row) {
  const Bytes key = p25v::Hex(row.key), in = p25v::Hex(row.in), want = p25v::Hex(row.out);
  switch (row.kind) {
    case p25v::Kind::kWrap: {
      const uint8_t a[8] = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};
      Bytes wrapped, unwrapped;
      uint8_t found[8] = {};
      return tk::p25::KeyWrap(key, a, in, &wrapped) && wrapped == want &&
             tk::p25::KeyUnwrap(key, want, &unwrapped, found) && unwrapped == in &&
             Bytes(found, found + 8) == Bytes(a, a + 8);
    }
    case p25v::Kind::kMac: {
      Bytes mac;
      return tk::p25::CbcMac(row.algorithm, key, in, &mac) && mac == want;
    }
    case p25v::Kind::kOfb: {
      Bytes stream;
      return tk::p25::OfbStream(row.algorithm, key, in, in.size(), want.size(), &stream) && stream == want;
    }
    case p25v::Kind::kLfsr: {
      uint8_t mi[8], iv[16];
      std::copy(in.begin(), in.end(), mi);
      tk::p25::ExpandMi(mi, iv);
      return Bytes(iv, iv + 16) == want;
    }
  }
  return false;
}

TEST(P25CryptoTest, KnownAnswers) {
  for (const p25v::Row& row : p25v::Rows()) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(ModulePasses(row));
    std::string keep;
    EXPECT_FALSE(ModulePasses(p25v::Spoilt(row, &keep))) << "a spoilt row passes";
  }
}

// Where the standards give no example, the module and the model (written
// apart) must agree: the key stream of MIs, the MAC of lengths cut at every
// block edge, the derived MAC key.
TEST(P25CryptoTest, AgreesWithTheModel) {
  const Bytes aes = p25v::Hex(p25v::kSp38aKey256), des = p25v::Hex(p25v::kFips81Key);
  for (const char* mi_hex : {"0000000000000001", "fedcba9876543210"}) {
    SCOPED_TRACE(mi_hex);
    const Bytes mi_bytes = p25v::Hex(mi_hex);
    uint8_t mi[8], iv[16];
    std::copy(mi_bytes.begin(), mi_bytes.end(), mi);
    board_DspExpandMi(mi, iv);
    Bytes model, module;
    ASSERT_EQ(board_DspOfbStream(0x84, aes, Bytes(iv, iv + 16), 16, 70, &model), 0);
    ASSERT_TRUE(tk::p25::KeyStream(0x84, aes, mi, 70, &module));
    EXPECT_EQ(module, model);
    ASSERT_EQ(board_DspOfbStream(0x81, des, mi_bytes, 8, 70, &model), 0);
    ASSERT_TRUE(tk::p25::KeyStream(0x81, des, mi, 70, &module));
    EXPECT_EQ(module, model);
  }
  for (uint16_t covered : {0x0010, 0x001F, 0x0123}) {
    const uint8_t a[8] = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(covered >> 8), static_cast<uint8_t>(covered)};
    Bytes model, module;
    ASSERT_EQ(board_DspKeyWrap(aes, a, aes, &model), 0);
    ASSERT_TRUE(tk::p25::DeriveMacKey(aes, covered, &module));
    EXPECT_EQ(module, Bytes(model.begin() + 8, model.end())) << covered;
  }
  Bytes none;
  EXPECT_FALSE(tk::p25::DeriveMacKey(des, 16, &none));
  EXPECT_FALSE(tk::p25::KeyStream(0x84, Bytes(16, 1), {}, 8, &none));
  EXPECT_FALSE(tk::p25::CbcMac(0x85, aes, {1}, &none));
}

// A sealed KMM verifies under its key and fails under another key, another
// key id or with one byte changed; the trailer is where the frame layout
// puts it.
TEST(P25CryptoTest, SealAndVerify) {
  const Bytes kmm = {0x0D, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x98, 0x96, 0x7F, 0xFD, 0, 0, 0, 0, 10};
  struct Case {
    uint8_t algorithm;
    Bytes key;
    size_t trailer;
  };
  for (const Case& c : {Case{0x84, p25v::Hex(p25v::kSp38aKey256), 13}, Case{0x81, p25v::Hex(p25v::kFips81Key), 7}}) {
    SCOPED_TRACE(c.algorithm);
    Bytes sealed;
    ASSERT_TRUE(tk::p25::Seal(kmm, 0, c.algorithm, 0x0041, c.key, &sealed));
    ASSERT_EQ(sealed.size(), kmm.size() + c.trailer);
    EXPECT_EQ(sealed[3], c.algorithm == 0x84 ? 0x88 : 0x8C);
    EXPECT_EQ(size_t(sealed[1] << 8 | sealed[2]), sealed.size() - 3);
    EXPECT_TRUE(tk::p25::Verify(sealed, c.algorithm, 0x0041, c.key));
    EXPECT_FALSE(tk::p25::Verify(sealed, c.algorithm, 0x0042, c.key));
    Bytes other = c.key;
    other[0] ^= 2;  // not the low bit: DES keys ignore their parity bits
    EXPECT_FALSE(tk::p25::Verify(sealed, c.algorithm, 0x0041, other));
    Bytes changed = sealed;
    changed[10] ^= 1;
    EXPECT_FALSE(tk::p25::Verify(changed, c.algorithm, 0x0041, c.key));
  }
}

}  // namespace p25c_test
