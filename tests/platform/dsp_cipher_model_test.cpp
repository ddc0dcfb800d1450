// The DSP model's validation algorithms against published vectors: AES
// (FIPS-197 appendix C; CBC and OFB from SP 800-38A), TDES (SP 800-67),
// SHA-1 (FIPS 180) and HMAC-SHA-1 (RFC 2202); the model's own rules for key
// lengths, whole blocks, the repeated passes and the ANSI X9.31 generator;
// and the self-test command's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/dsp_cipher_model.h"

namespace {

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<uint8_t> Repeat(uint8_t byte, size_t n) { return std::vector<uint8_t>(n, byte); }
std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

constexpr char kAesKey128[] = "000102030405060708090a0b0c0d0e0f";
constexpr char kAesKey192[] = "000102030405060708090a0b0c0d0e0f1011121314151617";
constexpr char kAesKey256[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr char kAesPlain[] = "00112233445566778899aabbccddeeff";
constexpr char kTdesKey[] = "0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123";
constexpr char kTdesPlain[] = "5468652071756663" "6B2062726F776E20" "666F78206A756D70";  // "The qufck brown fox jump"
constexpr char kTdesCipher[] = "A826FD8CE53B855F" "CCE21C8112256FE6" "68D5C05DD9B6B900";
constexpr char kSp38aKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr char kSp38aIv[] = "000102030405060708090a0b0c0d0e0f";
constexpr char kSp38aPlain[] = "6bc1bee22e409f96e93d7e117393172a";

TEST(DspCipherModelTest, CiphersMatchThePublishedVectors) {
  struct Case {
    const char* what;
    DspCipherSetup setup;  // kind, direction, mode, monte carlo
    const char* key;
    const char* iv;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"AES-128 ECB", {1, 0, 0, 0}, kAesKey128, "", kAesPlain, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"AES-128 ECB decipher", {1, 1, 0, 0}, kAesKey128, "", "69c4e0d86a7b0430d8cdb78070b4c55a", kAesPlain},
      {"AES-192 ECB", {1, 0, 0, 0}, kAesKey192, "", kAesPlain, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"AES-256 ECB", {1, 0, 0, 0}, kAesKey256, "", kAesPlain, "8ea2b7ca516745bfeafc49904b496089"},
      {"AES-256 ECB decipher", {1, 1, 0, 0}, kAesKey256, "", "8ea2b7ca516745bfeafc49904b496089", kAesPlain},
      {"AES-128 CBC", {1, 0, 1, 0}, kSp38aKey, kSp38aIv, kSp38aPlain, "7649abac8119b246cee98e9b12e9197d"},
      {"AES-128 CBC decipher", {1, 1, 1, 0}, kSp38aKey, kSp38aIv, "7649abac8119b246cee98e9b12e9197d", kSp38aPlain},
      {"AES-128 OFB", {1, 0, 2, 0}, kSp38aKey, kSp38aIv, kSp38aPlain, "3b3fd92eb72dad20333449f8e83cfb4a"},
      {"AES-128 OFB, part of a block", {1, 0, 2, 0}, kSp38aKey, kSp38aIv, "6bc1bee22e", "3b3fd92eb7"},
      {"TDES ECB, three keys", {0, 0, 0, 0}, kTdesKey, "", kTdesPlain, kTdesCipher},
      {"TDES ECB decipher", {0, 1, 0, 0}, kTdesKey, "", kTdesCipher, kTdesPlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out;
    EXPECT_EQ(board_DspCipherRun(c.setup, Hex(c.key), Hex(c.iv), Hex(c.in), &out), 0);
    EXPECT_EQ(out, Hex(c.out));
  }
}

// Keying options 1 and 2 give the three keys K1 K1 K1 and K1 K2 K1; what no
// cipher takes is refused with no output.
TEST(DspCipherModelTest, KeyLengthsBlocksAndModes) {
  const std::vector<uint8_t> k = Hex(kTdesKey);
  const std::vector<uint8_t> k1(k.begin(), k.begin() + 8);
  const std::vector<uint8_t> k12(k.begin(), k.begin() + 16);
  std::vector<uint8_t> k121 = k12;
  k121.insert(k121.end(), k1.begin(), k1.end());
  const std::vector<uint8_t> plain = Hex(kTdesPlain);
  std::vector<uint8_t> short_key, full_key;
  EXPECT_EQ(board_DspCipherRun({0, 0, 1, 0}, k12, Repeat(7, 8), plain, &short_key), 0);
  EXPECT_EQ(board_DspCipherRun({0, 0, 1, 0}, k121, Repeat(7, 8), plain, &full_key), 0);
  EXPECT_EQ(short_key, full_key);
  std::vector<uint8_t> k111;
  for (int i = 0; i < 3; ++i) k111.insert(k111.end(), k1.begin(), k1.end());
  EXPECT_EQ(board_DspCipherRun({0, 0, 0, 0}, k1, {}, plain, &short_key), 0);
  EXPECT_EQ(board_DspCipherRun({0, 0, 0, 0}, k111, {}, plain, &full_key), 0);
  EXPECT_EQ(short_key, full_key);
  EXPECT_NE(short_key, plain);

  struct Refused {
    const char* what;
    DspCipherSetup setup;
    size_t key_bytes;
    size_t data_bytes;
    uint16_t status;
  };
  const Refused refused[] = {
      {"AES with 20 key bytes", {1, 0, 0, 0}, 20, 16, DSP_CIPHER_STATUS_KEY},
      {"TDES with 12 key bytes", {0, 0, 0, 0}, 12, 8, DSP_CIPHER_STATUS_KEY},
      {"mode 3", {1, 0, 3, 0}, 16, 16, DSP_CIPHER_STATUS_KEY},
      {"kind 2", {2, 0, 0, 0}, 16, 16, DSP_CIPHER_STATUS_KEY},
      {"AES ECB, part of a block", {1, 0, 0, 0}, 16, 20, DSP_CIPHER_STATUS_LENGTH},
      {"TDES CBC, part of a block", {0, 0, 1, 0}, 24, 12, DSP_CIPHER_STATUS_LENGTH},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> out = {1};
    EXPECT_EQ(board_DspCipherRun(r.setup, Repeat(0x11, r.key_bytes), {}, Repeat(0, r.data_bytes), &out), r.status);
    EXPECT_TRUE(out.empty());
  }
}

// The repeated passes: 1000, each over the previous output with the same IV.
TEST(DspCipherModelTest, MonteCarloRepeatsThePass) {
  for (uint16_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    const std::vector<uint8_t> key = Hex(kAesKey128);
    const std::vector<uint8_t> iv = Hex(kSp38aIv);
    std::vector<uint8_t> data = Hex(kSp38aPlain);
    for (int i = 0; i < 1000; ++i) {
      std::vector<uint8_t> next;
      ASSERT_EQ(board_DspCipherRun({1, 0, mode, 0}, key, iv, data, &next), 0);
      data = next;
    }
    std::vector<uint8_t> monte;
    EXPECT_EQ(board_DspCipherRun({1, 0, mode, 1}, key, iv, Hex(kSp38aPlain), &monte), 0);
    EXPECT_EQ(monte, data);
  }
}

// One round: I = E(DT), R = E(I ^ V); the repeated rounds carry V' = E(R ^
// I) and count DT up.
TEST(DspCipherModelTest, GeneratorFollowsX931OverTdes) {
  const std::vector<uint8_t> key = Hex(kTdesKey);
  const uint8_t v[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t dt[8] = {1, 2, 3, 4, 5, 6, 7, 0xFF};
  auto e = [&key](std::vector<uint8_t> block) {
    std::vector<uint8_t> out;
    EXPECT_EQ(board_DspCipherRun({0, 0, 0, 0}, key, {}, block, &out), 0);
    return out;
  };
  auto x = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
    return a;
  };
  std::vector<uint8_t> seed(v, v + 8);
  std::vector<uint8_t> time(dt, dt + 8);
  std::vector<uint8_t> r;
  for (int round = 0; round < 3; ++round) {
    const std::vector<uint8_t> i = e(time);
    r = e(x(i, seed));
    seed = e(x(r, i));
    for (int b = 7; b >= 0; --b)
      if (++time[b] != 0) break;
    if (round == 0) {
      std::vector<uint8_t> one;
      EXPECT_EQ(board_DspX931(key, v, dt, false, &one), 0);
      EXPECT_EQ(one, r);
    }
  }
  std::vector<uint8_t> monte;
  EXPECT_EQ(board_DspX931(key, v, dt, true, &monte), 0);
  EXPECT_EQ(monte.size(), 8u);
  EXPECT_NE(monte, r);
  EXPECT_EQ(board_DspX931(Repeat(1, 5), v, dt, false, &monte), DSP_CIPHER_STATUS_KEY);
}

TEST(DspCipherModelTest, Sha1AndHmacMatchThePublishedVectors) {
  struct Case {
    const char* what;
    std::vector<uint8_t> key;  // empty with hmac false: SHA-1
    bool hmac;
    std::vector<uint8_t> message;
    uint16_t tlen;
    const char* digest;
  };
  const Case cases[] = {
      {"SHA-1 abc", {}, false, Text("abc"), 0, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"SHA-1 empty", {}, false, {}, 0, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"SHA-1 two blocks", {}, false, Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), 0,
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"HMAC case 1", Repeat(0x0b, 20), true, Text("Hi There"), 20, "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"HMAC case 2", Text("Jefe"), true, Text("what do ya want for nothing?"), 0,
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"HMAC case 3", Repeat(0xaa, 20), true, Repeat(0xdd, 50), 0, "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {"HMAC case 5, 96 bits", Repeat(0x0c, 20), true, Text("Test With Truncation"), 12, "4c1a03424b55e07fe7f27be1"},
      {"HMAC case 6, long key", Repeat(0xaa, 80), true, Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       0, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {"HMAC tlen above 20", Repeat(0x0b, 20), true, Text("Hi There"), 25, "b617318655057264e28bc0b6fb378c8ef146be00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.hmac ? board_DspHmacSha1(c.key, c.message, c.tlen) : board_DspSha1(c.message), Hex(c.digest));
  }
}

// Command 120: code 0 runs the known-answer tests and passes; another code
// fails with that code.
TEST(DspCipherModelTest, SelfTestCommand) {
  board_DspCipherReset();
  for (uint16_t code : {0, 3, 7}) {
    SCOPED_TRACE(code);
    std::vector<std::vector<uint8_t>> outputs;
    const std::vector<DspLoggedItem> items = {{0, {0, static_cast<uint8_t>(code)}}};
    const std::vector<DspCipherAnswer> answers = board_DspCipherCommand(120, items, &outputs);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].id, 40);
    EXPECT_EQ(answers[0].payload, (std::vector<uint8_t>{0, static_cast<uint8_t>(code)}));
  }
}

}  // namespace

// The block machine's key unwrap against RFC 3394 section 4 (4.1, 4.3, 4.6):
// the answer is the default integrity value followed by the key data; a
// length the wrap cannot have and a key length AES does not take are refused.
TEST(DspCipherModelTest, KeyUnwrapMatchesRfc3394) {
  struct Case {
    const char* kek;
    const char* wrapped;
    const char* key;
  };
  const Case cases[] = {
      {kAesKey128, "1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5", kAesPlain},
      {kAesKey256, "64e8c3f9ce0f5ba263e9777905818a2a93c8191e7d6e8ae7", kAesPlain},
      {kAesKey256, "28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21",
       "00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    ASSERT_EQ(board_DspKeyUnwrap(Hex(c.kek), Hex(c.wrapped), &out), 0) << c.wrapped;
    std::vector<uint8_t> expected = Repeat(0xA6, 8);
    for (uint8_t b : Hex(c.key)) expected.push_back(b);
    EXPECT_EQ(out, expected) << c.wrapped;
  }
  std::vector<uint8_t> out;
  EXPECT_EQ(board_DspKeyUnwrap(Hex(kAesKey128), Repeat(1, 20), &out), DSP_CIPHER_STATUS_LENGTH);
  EXPECT_EQ(board_DspKeyUnwrap(Hex(kAesKey128), Repeat(1, 16), &out), DSP_CIPHER_STATUS_LENGTH);
  EXPECT_EQ(board_DspKeyUnwrap(Hex(kAesKey192), Repeat(1, 24), &out), DSP_CIPHER_STATUS_KEY);
}
