// The DSP model's key slots through their commands (108 key load, 111 key
// block, 112 key stream, 113 MAC) against the published known answers of
// p25_crypto_vectors.h, each row also spoilt once to show the check can
// fail; the MAC key derivation against libcrypto's own AES-256 key wrap.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "platform/board/dsp_cipher_model.h"
#include "tests/platform/p25_crypto_vectors.h"

namespace slots_test {

using Bytes = std::vector<uint8_t>;

// The 82-byte block of command 108.
Bytes LoadBlock(uint16_t slot, uint16_t algorithm, uint16_t operation, const Bytes& key, const Bytes& mi = {}) {
  Bytes b(82, 0);
  b[1] = static_cast<uint8_t>(slot);
  b[2] = static_cast<uint8_t>(algorithm >> 8);
  b[3] = static_cast<uint8_t>(algorithm);
  b[5] = static_cast<uint8_t>(operation);
  for (size_t i = 0; i < mi.size() && i < 8; ++i) b[8 + i] = mi[i];
  for (size_t i = 0; i < key.size() && i < 32; ++i) b[16 + 2 * i + 1] = key[i];
  b[81] = static_cast<uint8_t>(key.size());
  return b;
}

// The payload of the command's answer (empty: none).
Bytes CipherCommand(uint16_t opcode, const Bytes& data) {
  std::vector<std::vector<uint8_t>> outputs;
  const std::vector<DspCipherAnswer> a = board_DspCipherCommand(opcode, {DspLoggedItem{0, data}}, &outputs);
  return a.empty() ? Bytes{} : a.back().payload;
}

uint16_t Be16(const Bytes& b, size_t at) { return b.size() >= at + 2 ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0xFFFF; }

// {u16 n, the bytes}, zero-filled to size.
Bytes CipherBlock(const Bytes& data, size_t size) {
  Bytes c = {static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
  c.insert(c.end(), data.begin(), data.end());
  c.resize(size, 0);
  return c;
}

// 111 in slot 4 with the operation; *status gets the answer's status.
Bytes KeyBlock(uint16_t algorithm, uint16_t operation, const Bytes& key, const Bytes& data, uint16_t* status) {
  board_DspCipherReset();
  CipherCommand(108, LoadBlock(4, algorithm, operation, key));
  const Bytes a = CipherCommand(111, CipherBlock(data, 42));
  *status = Be16(a, 0);
  const uint16_t n = Be16(a, 2);
  return *status == 0 && a.size() >= 4u + n ? Bytes(a.begin() + 4, a.begin() + 4 + n) : Bytes{};
}

// The MAC answer after the data went out in 113 blocks of 32.
Bytes Mac(uint16_t algorithm, const Bytes& key, const Bytes& data, uint16_t* status) {
  board_DspCipherReset();
  CipherCommand(108, LoadBlock(5, algorithm, 0, key));
  Bytes a;
  for (size_t at = 0; at < data.size(); at += 32) {
    const size_t n = std::min<size_t>(32, data.size() - at);
    a = CipherCommand(113, CipherBlock(Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n)), 34));
  }
  *status = Be16(a, 0);
  const uint16_t n = Be16(a, 2);
  return *status == 0 && a.size() >= 4u + n ? Bytes(a.begin() + 4, a.begin() + 4 + n) : Bytes{};
}

// n bytes of slot 2's stream in 112 pieces of at most 40 (iv: given below
// the LFSR step; empty: the slot's own from the MI).
Bytes Stream(uint16_t algorithm, const Bytes& key, const Bytes& mi, const Bytes& iv, size_t n, uint16_t* status) {
  board_DspCipherReset();
  CipherCommand(108, LoadBlock(2, algorithm, 0, key, mi));
  if (!iv.empty()) board_DspSlotIv(2, iv);
  Bytes out;
  *status = 0;
  for (size_t at = 0; at < n && *status == 0; at += 40) {
    const uint16_t k = static_cast<uint16_t>(std::min<size_t>(40, n - at));
    const Bytes a = CipherCommand(112, {0, 2, static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k)});
    *status = Be16(a, 0);
    if (*status == 0) out.insert(out.end(), a.begin() + 6, a.begin() + 6 + k);
  }
  return out;
}

bool ModelPasses(const p25v::Row& row) {
  const Bytes key = p25v::Hex(row.key), in = p25v::Hex(row.in), want = p25v::Hex(row.out);
  uint16_t status = 0;
  switch (row.kind) {
    case p25v::Kind::kWrap: {
      const uint8_t a[8] = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};
      Bytes wrapped;
      if (board_DspKeyWrap(key, a, in, &wrapped) != 0 || wrapped != want) return false;
      Bytes unwrapped(a, a + 8);
      unwrapped.insert(unwrapped.end(), in.begin(), in.end());
      return KeyBlock(key.size() == 32 ? 0x84 : 0x85, 1, key, want, &status) == unwrapped && status == 0;
    }
    case p25v::Kind::kMac:
      return Mac(row.algorithm, key, in, &status) == want && status == 0;
    case p25v::Kind::kOfb:
      return Stream(row.algorithm, key, {}, in, want.size(), &status) == want && status == 0;
    case p25v::Kind::kLfsr: {
      uint8_t mi[8], iv[16];
      std::copy(in.begin(), in.end(), mi);
      board_DspExpandMi(mi, iv);
      return Bytes(iv, iv + 16) == want;
    }
  }
  return false;
}

// libcrypto's AES-256 key wrap with the initial value a.
Bytes LibWrap(const Bytes& kek, const uint8_t (&a)[8], const Bytes& plain) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(plain.size() + 16);
  int n = 0, tail = 0;
  const bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_wrap(), nullptr, kek.data(), a) == 1 &&
                  EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx, out.data() + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  out.resize(ok ? static_cast<size_t>(n + tail) : 0);
  return out;
}


TEST(DspCipherSlotsTest, KnownAnswersThroughTheCommands) {
  for (const p25v::Row& row : p25v::Rows()) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(ModelPasses(row));
    std::string keep;
    EXPECT_FALSE(ModelPasses(p25v::Spoilt(row, &keep))) << "a spoilt row passes";
  }
}

// Operation 0 in slot 4: the 40 bytes {00 x6, u16 covered, key} answer the
// AES-256 wrap of the key under itself with that initial value.
TEST(DspCipherSlotsTest, DerivationIsTheKeyWrappedUnderItself) {
  const Bytes key = p25v::Hex(p25v::kSp38aKey256);
  for (uint16_t covered : {0x0010, 0x001F, 0x0123}) {
    SCOPED_TRACE(covered);
    const uint8_t a[8] = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(covered >> 8), static_cast<uint8_t>(covered)};
    Bytes in(a, a + 8);
    in.insert(in.end(), key.begin(), key.end());
    uint16_t status = 0xFFFF;
    const Bytes derived = KeyBlock(0x84, 0, key, in, &status);
    EXPECT_EQ(status, 0);
    const Bytes want = LibWrap(key, a, key);
    ASSERT_EQ(want.size(), 40u);
    EXPECT_EQ(derived, want);
    Bytes spoilt = want;
    spoilt[39] ^= 1;
    EXPECT_NE(derived, spoilt);
  }
  // What the derivation cannot take answers a status and no data.
  struct Case {
    const char* what;
    uint16_t algorithm;
    uint16_t operation;
    size_t key_bytes;
    size_t n;
    uint16_t status;
  };
  const Case cases[] = {
      {"a DES key", 0x81, 0, 8, 40, DSP_CIPHER_STATUS_KEY},
      {"a 16-byte AES key", 0x84, 0, 16, 40, DSP_CIPHER_STATUS_KEY},
      {"39 bytes", 0x84, 0, 32, 39, DSP_CIPHER_STATUS_LENGTH},
      {"operation 2", 0x84, 2, 32, 40, DSP_CIPHER_STATUS_OPERATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t status = 0;
    EXPECT_TRUE(KeyBlock(c.algorithm, c.operation, Bytes(key.begin(), key.begin() + static_cast<long>(c.key_bytes)),
                         Bytes(c.n, 0x5A), &status)
                    .empty());
    EXPECT_EQ(status, c.status);
  }
}

// The MAC's running value: each answer is the MAC of the data so far, so a
// run cut at any length gives the same value as one message; keys of other
// lengths or algorithms answer a status and no MAC.
TEST(DspCipherSlotsTest, MacAnswersTheDataSoFar) {
  const Bytes key = p25v::Hex(p25v::kSp38aKey256);
  Bytes data(77);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  uint16_t status = 0;
  const Bytes whole = Mac(0x84, key, data, &status);
  ASSERT_EQ(whole.size(), 16u);
  // The same bytes zero-padded by hand: the padding is only in the answer.
  Bytes padded = data;
  padded.resize(80, 0);
  EXPECT_EQ(Mac(0x84, key, padded, &status), whole);
  struct Case {
    const char* what;
    uint16_t algorithm;
    size_t key_bytes;
  };
  for (const Case& c : {Case{"AES-128 key", 0x84, 16}, Case{"algorithm 0x85", 0x85, 32}, Case{"no key", 0x84, 0},
                        Case{"DES with 16 bytes", 0x81, 16}}) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Mac(c.algorithm, Bytes(key.begin(), key.begin() + static_cast<long>(c.key_bytes)), data, &status)
                    .empty());
    EXPECT_EQ(status, DSP_CIPHER_STATUS_KEY);
  }
}

// The key stream of an MI: for AES the IV is the MI's LFSR expansion; the
// first OFB block is never used, and 109 starts the stream again.
TEST(DspCipherSlotsTest, KeyStreamOfAnMi) {
  const Bytes key = p25v::Hex(p25v::kSp38aKey256);
  const Bytes mi = p25v::Hex("0102030405060708");
  uint16_t status = 0;
  const Bytes stream = Stream(0x84, key, mi, {}, 100, &status);
  ASSERT_EQ(status, 0);
  Bytes ofb;
  ASSERT_EQ(board_DspOfbStream(0x84, key, p25v::Hex("0102030405060708b7df8db9cf619398"), 16, 100, &ofb), 0);
  EXPECT_EQ(stream, ofb);
  const Bytes des = Stream(0x81, p25v::Hex(p25v::kFips81Key), p25v::Hex(p25v::kFips81Iv), {}, 16, &status);
  EXPECT_EQ(des, p25v::Hex(p25v::Rows()[6].out));
  CipherCommand(109, {0, 2});
  const Bytes again = CipherCommand(112, {0, 2, 0, 16});
  EXPECT_EQ(Bytes(again.begin() + 6, again.begin() + 22), des);
  EXPECT_TRUE(Stream(0x84, Bytes(16, 1), mi, {}, 10, &status).empty());
  EXPECT_EQ(status, DSP_CIPHER_STATUS_KEY);
  EXPECT_TRUE(Stream(0x83, Bytes(32, 1), mi, {}, 10, &status).empty());
  EXPECT_EQ(status, DSP_CIPHER_STATUS_KEY);
}

}  // namespace slots_test
