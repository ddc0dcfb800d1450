#include "platform/board/dsp_cipher_model.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

constexpr uint32_t kSlots = 6;
constexpr uint32_t kKeyMax = 32;
constexpr uint16_t kAes128 = 0x84;
constexpr uint16_t kAlgorithmDes = 0x81;
constexpr uint16_t kAlgorithmAes256 = 0x84;
constexpr uint16_t kAlgorithmAes128 = 0x85;
constexpr uint32_t kAesKeyBytes = 16;

constexpr uint32_t kAesBlock = 16;
constexpr uint32_t kDesBlock = 8;
constexpr uint32_t kBlockMax = 40;  // data bytes of a 110 / 111 / 112 block
constexpr uint32_t kMacMax = 32;    // data bytes of a 113 block
constexpr uint16_t kDerive = 0;     // operation word of slot 4
constexpr uint16_t kDecipher = 1;
constexpr uint32_t kDeriveBytes = 40;

struct Slot {
  std::vector<uint8_t> key;
  uint8_t mi[8] = {};
  std::vector<uint8_t> iv;  // of the key stream: the MI, or its LFSR expansion for AES
  uint16_t algorithm = 0;
  uint16_t operation = 0;
  uint16_t key_id = 0;
  uint32_t position = 0;
  uint8_t mac[kAesBlock] = {};     // the CBC chaining value of the whole blocks so far
  std::vector<uint8_t> mac_tail;   // the bytes behind them (less than a block)
};

// A message being hashed (128 / 129, then the 121 blocks of its parts).
struct Hash {
  bool active = false;
  uint16_t type = 0;
  uint16_t total = 0;  // the pending count at its start; 0: each part is the whole message
  uint16_t tlen = 0;
  std::vector<uint8_t> key;
  std::vector<uint8_t> message;
};

struct Engine {
  Slot slots[kSlots];
  std::map<uint16_t, uint16_t> status;
  std::map<uint16_t, bool> silent;
  std::vector<uint8_t> cipher_key;  // of the last 115
  DspCipherSetup setup{};           // of the last 115
  uint16_t data_length = 0;         // of the last 115
  uint8_t iv[16] = {};              // of the last 117
  std::vector<uint8_t> data;        // the data of the 116 blocks
  std::vector<uint8_t> result;      // what 118 reads
  uint32_t counter = 0;  // random data
  std::vector<uint8_t> random_next;             // the next 144 answer's octets (knob)
  bool random_hold = false;                     // 144's answers wait for a release (knob)
  std::vector<std::vector<uint8_t>> random_held;  // held 102 payloads
  Hash hash;
  std::map<uint16_t, std::vector<uint8_t>> last_load;  // the last 108 block of each id
};

Engine& E() {
  static Engine e;
  return e;
}

uint16_t Be16(const std::vector<uint8_t>& d, size_t at) {
  return d.size() >= at + 2 ? static_cast<uint16_t>(d[at] << 8 | d[at + 1]) : 0;
}

void Put16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back(static_cast<uint8_t>(x >> 8));
  v->push_back(static_cast<uint8_t>(x));
}

uint16_t StatusOf(uint16_t id) {
  const auto it = E().status.find(id);
  return it == E().status.end() ? 0 : it->second;
}

// Key bytes one per word (low byte) from offset, count words.
std::vector<uint8_t> KeyWords(const std::vector<uint8_t>& d, size_t at, uint32_t count) {
  std::vector<uint8_t> key;
  if (count > kKeyMax) count = kKeyMax;
  for (uint32_t i = 0; i < count && at + 2 * i + 1 < d.size(); ++i) key.push_back(d[at + 2 * i + 1]);
  return key;
}

// One libcrypto pass; false when the library fails.
bool Evp(const EVP_CIPHER* cipher, const std::vector<uint8_t>& key, const uint8_t* iv, bool encipher,
         const uint8_t* in, size_t n, uint8_t* out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return false;
  int len = 0;
  int tail = 0;
  const bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encipher ? 1 : 0) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                  EVP_CipherUpdate(ctx, out, &len, in, static_cast<int>(n)) == 1 &&
                  EVP_CipherFinal_ex(ctx, out + len, &tail) == 1 && static_cast<size_t>(len + tail) == n;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

// AES-128 in ECB mode over whole 16-byte blocks; false when libcrypto fails.
bool Aes128Ecb(const std::vector<uint8_t>& key, const uint8_t* in, uint32_t n, uint8_t* out) {
  return Evp(EVP_aes_128_ecb(), key, nullptr, true, in, n, out);
}

// The block cipher of a slot's algorithm with a key of its length: its block
// size, and the key as the cipher takes it (DES as TDES K1 K1 K1: single DES
// is outside libcrypto's default provider); 0 when none fits.
uint32_t SlotCipher(uint16_t algorithm, const std::vector<uint8_t>& key, const EVP_CIPHER** cipher,
                    std::vector<uint8_t>* cipher_key) {
  if (algorithm == kAlgorithmAes256 && key.size() == 32) {
    *cipher = EVP_aes_256_ecb();
    *cipher_key = key;
    return kAesBlock;
  }
  if (algorithm == kAlgorithmDes && key.size() == kDesBlock) {
    *cipher = EVP_des_ede3_ecb();
    cipher_key->clear();
    for (int i = 0; i < 3; ++i) cipher_key->insert(cipher_key->end(), key.begin(), key.end());
    return kDesBlock;
  }
  return 0;
}

// n key-stream bytes of the slot at its position (the first OFB block
// discarded); moves the position. 0 or a status (no bytes).
uint16_t SlotStream(Slot* s, uint32_t n, std::vector<uint8_t>* out) {
  out->clear();
  const EVP_CIPHER* cipher = nullptr;
  std::vector<uint8_t> k;
  const uint32_t block = SlotCipher(s->algorithm, s->key, &cipher, &k);
  std::fill(k.begin(), k.end(), 0);
  if (block == 0) return DSP_CIPHER_STATUS_KEY;
  const uint16_t status = board_DspOfbStream(s->algorithm, s->key, s->iv, block + s->position, n, out);
  if (status == 0) s->position += n;
  return status;
}

// The slot's MAC after n more bytes: whole blocks go into the chaining
// value; the answer is the value with the rest zero-padded. 0 or a status.
uint16_t SlotMac(Slot* s, const uint8_t* data, uint32_t n, std::vector<uint8_t>* mac) {
  mac->clear();
  const EVP_CIPHER* cipher = nullptr;
  std::vector<uint8_t> k;
  const uint32_t block = SlotCipher(s->algorithm, s->key, &cipher, &k);
  uint16_t status = block == 0 ? DSP_CIPHER_STATUS_KEY : 0;
  uint8_t b[kAesBlock];
  for (uint32_t i = 0; status == 0 && i < n; ++i) {
    s->mac_tail.push_back(data[i]);
    if (s->mac_tail.size() < block) continue;
    for (uint32_t j = 0; j < block; ++j) b[j] = static_cast<uint8_t>(s->mac[j] ^ s->mac_tail[j]);
    if (!Evp(cipher, k, nullptr, true, b, block, s->mac)) status = DSP_CIPHER_STATUS_ENGINE;
    s->mac_tail.clear();
  }
  if (status == 0) {
    std::memcpy(b, s->mac, block);
    if (!s->mac_tail.empty()) {
      for (uint32_t j = 0; j < block; ++j) b[j] ^= j < s->mac_tail.size() ? s->mac_tail[j] : 0;
      if (!Evp(cipher, k, nullptr, true, b, block, b)) status = DSP_CIPHER_STATUS_ENGINE;
    }
    if (status == 0) mac->assign(b, b + block);
  }
  std::memset(b, 0, sizeof b);
  std::fill(k.begin(), k.end(), 0);
  return status;
}

enum : uint16_t { kKindTdes = 0, kKindAes = 1 };
enum : uint16_t { kModeEcb = 0, kModeCbc = 1, kModeOfb = 2 };
constexpr uint32_t kMonteCarloPasses = 1000;
constexpr uint32_t kMonteCarloRounds = 10000;  // of the generator
constexpr size_t kSha1Bytes = 20;

// The cipher of a kind, mode and key length; the key as the cipher takes it
// (TDES keying options 3, 2 and 1 give the three keys); null when none fits.
const EVP_CIPHER* CipherOf(uint16_t kind, uint16_t mode, const std::vector<uint8_t>& key,
                           std::vector<uint8_t>* cipher_key) {
  if (mode > kModeOfb) return nullptr;
  if (kind == kKindTdes) {
    if (key.size() != 8 && key.size() != 16 && key.size() != 24) return nullptr;
    cipher_key->assign(key.begin(), key.end());
    while (cipher_key->size() < 24) cipher_key->insert(cipher_key->end(), key.begin(), key.begin() + 8);
    const EVP_CIPHER* tdes[] = {EVP_des_ede3_ecb(), EVP_des_ede3_cbc(), EVP_des_ede3_ofb()};
    return tdes[mode];
  }
  if (kind != kKindAes) return nullptr;
  *cipher_key = key;
  const EVP_CIPHER* aes128[] = {EVP_aes_128_ecb(), EVP_aes_128_cbc(), EVP_aes_128_ofb()};
  const EVP_CIPHER* aes192[] = {EVP_aes_192_ecb(), EVP_aes_192_cbc(), EVP_aes_192_ofb()};
  const EVP_CIPHER* aes256[] = {EVP_aes_256_ecb(), EVP_aes_256_cbc(), EVP_aes_256_ofb()};
  switch (key.size()) {
    case 16:
      return aes128[mode];
    case 24:
      return aes192[mode];
    case 32:
      return aes256[mode];
    default:
      return nullptr;
  }
}

// TDES ECB encipherment of 8-byte blocks under one key, the context kept
// for the generator's rounds.
class TdesBlocks {
 public:
  explicit TdesBlocks(const std::vector<uint8_t>& key) : ctx_(EVP_CIPHER_CTX_new()) {
    std::vector<uint8_t> k;
    const EVP_CIPHER* c = CipherOf(kKindTdes, kModeEcb, key, &k);
    ok_ = ctx_ != nullptr && c != nullptr && EVP_EncryptInit_ex(ctx_, c, nullptr, k.data(), nullptr) == 1 &&
          EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
    std::fill(k.begin(), k.end(), 0);
  }
  ~TdesBlocks() { EVP_CIPHER_CTX_free(ctx_); }
  TdesBlocks(const TdesBlocks&) = delete;
  TdesBlocks& operator=(const TdesBlocks&) = delete;
  bool Ready() const { return ok_; }
  bool Encipher(const uint8_t* in, uint8_t* out) {
    int len = 0;
    return ok_ && EVP_EncryptUpdate(ctx_, out, &len, in, 8) == 1 && len == 8;
  }

 private:
  EVP_CIPHER_CTX* ctx_;
  bool ok_ = false;
};

// The engine's known-answer tests (command 120 with code 0): AES-128 from
// FIPS-197 appendix C.1, TDES from SP 800-67, SHA-1 of "abc".
bool KnownAnswersPass() {
  std::vector<uint8_t> key(16), plain(16), out;
  for (uint8_t i = 0; i < 16; ++i) key[i] = i, plain[i] = static_cast<uint8_t>(i * 0x11);
  const std::vector<uint8_t> aes = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                    0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
  if (board_DspCipherRun({kKindAes, 0, kModeEcb, 0}, key, {}, plain, &out) != 0 || out != aes) return false;
  const std::vector<uint8_t> tdes_key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x23, 0x45, 0x67, 0x89,
                                         0xAB, 0xCD, 0xEF, 0x01, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23};
  const std::vector<uint8_t> tdes_plain = {0x54, 0x68, 0x65, 0x20, 0x71, 0x75, 0x66, 0x63};  // "The qufc"
  const std::vector<uint8_t> tdes = {0xA8, 0x26, 0xFD, 0x8C, 0xE5, 0x3B, 0x85, 0x5F};
  if (board_DspCipherRun({kKindTdes, 0, kModeEcb, 0}, tdes_key, {}, tdes_plain, &out) != 0 || out != tdes)
    return false;
  const std::vector<uint8_t> sha = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                    0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
  return board_DspSha1({'a', 'b', 'c'}) == sha;
}

std::vector<DspCipherAnswer> One(uint16_t id, std::vector<uint8_t> payload) {
  if (E().silent[id]) return {};
  return {DspCipherAnswer{id, std::move(payload)}};
}

// 110 with an AES-128 key in slot 3: {status, n, the n bytes enciphered}; a
// length that is not whole blocks answers DSP_CIPHER_STATUS_LENGTH and no data.
std::vector<DspCipherAnswer> AesBlocks(const Slot& s, const std::vector<uint8_t>& d) {
  uint16_t n = Be16(d, 0);
  if (n > kBlockMax) n = kBlockMax;
  uint8_t in[kBlockMax] = {};
  uint8_t out[kBlockMax] = {};
  for (uint32_t i = 0; i < n && 2 + i < d.size(); ++i) in[i] = d[2 + i];
  uint16_t status = StatusOf(33);
  if (status == 0 && n % 16 != 0) status = DSP_CIPHER_STATUS_LENGTH;
  if (status == 0 && !Aes128Ecb(s.key, in, n, out)) status = DSP_CIPHER_STATUS_ENGINE;
  std::vector<uint8_t> p;
  Put16(&p, status);
  Put16(&p, status == 0 ? n : 0);
  for (uint32_t i = 0; i < kBlockMax; ++i) p.push_back(status == 0 && i < n ? out[i] : 0);
  return One(33, p);
}

// The answer {status, n, 40 bytes} of a 110 / 111 block; no data unless the
// status is 0.
std::vector<DspCipherAnswer> BlockAnswer(uint16_t id, uint16_t status, uint16_t n, const std::vector<uint8_t>& out) {
  std::vector<uint8_t> p;
  Put16(&p, status);
  Put16(&p, status == 0 ? n : 0);
  for (uint32_t i = 0; i < kBlockMax; ++i) p.push_back(status == 0 && i < out.size() ? out[i] : 0);
  return One(id, p);
}

// The n data bytes of a 110 / 111 block (n at most 40).
std::vector<uint8_t> BlockData(const std::vector<uint8_t>& d, uint16_t* n) {
  *n = Be16(d, 0);
  if (*n > kBlockMax) *n = kBlockMax;
  std::vector<uint8_t> in;
  for (uint32_t i = 0; i < *n && 2 + i < d.size(); ++i) in.push_back(d[2 + i]);
  in.resize(*n);
  return in;
}

// 110 / 111 by the slot's key stream: the bytes XOR the stream.
uint16_t StreamBlock(Slot* s, const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
  const uint16_t status = SlotStream(s, static_cast<uint32_t>(in.size()), out);
  if (status != 0) return status;
  for (size_t i = 0; i < in.size(); ++i) (*out)[i] ^= in[i];
  return 0;
}

// 111 in slot 4 by its operation word.
uint16_t KeyBlock(Slot* s, const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
  out->clear();
  if (s->operation == kDerive) {
    if (s->algorithm != kAlgorithmAes256 || s->key.size() != 32) return DSP_CIPHER_STATUS_KEY;
    if (in.size() != kDeriveBytes) return DSP_CIPHER_STATUS_LENGTH;
    uint8_t a[8];
    std::memcpy(a, in.data(), sizeof a);
    return board_DspKeyWrap(s->key, a, std::vector<uint8_t>(in.begin() + 8, in.end()), out);
  }
  if (s->operation != kDecipher) return DSP_CIPHER_STATUS_OPERATION;
  if ((s->algorithm == kAlgorithmAes256 && s->key.size() == 32) ||
      (s->algorithm == kAlgorithmAes128 && s->key.size() == kAesKeyBytes))
    return board_DspKeyUnwrap(s->key, in, out);
  if (s->algorithm == kAlgorithmDes && s->key.size() == kDesBlock)
    return board_DspCipherRun({kKindTdes, 1, kModeOfb, 0}, s->key, std::vector<uint8_t>(s->mi, s->mi + 8), in, out);
  return StreamBlock(s, in, out);
}

}  // namespace

void board_DspExpandMi(const uint8_t (&mi)[8], uint8_t (&iv)[16]) {
  uint64_t r = 0;
  for (uint8_t b : mi) r = r << 8 | b;
  // The register holds s(k) .. s(k+63), s(k) in bit 63; each step shifts in
  // s(k+64) from the taps 64, 62, 46, 38, 27 and 15 steps before it.
  for (int step = 0; step < 64; ++step) {
    const uint64_t bit = (r >> 63 ^ r >> 61 ^ r >> 45 ^ r >> 37 ^ r >> 26 ^ r >> 14) & 1u;
    r = r << 1 | bit;
  }
  std::memcpy(iv, mi, 8);
  for (int i = 0; i < 8; ++i) iv[8 + i] = static_cast<uint8_t>(r >> (56 - 8 * i));
}

uint16_t board_DspOfbStream(uint16_t algorithm, const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                            uint32_t from, uint32_t n, std::vector<uint8_t>* out) {
  out->clear();
  const EVP_CIPHER* cipher = nullptr;
  std::vector<uint8_t> k;
  const uint32_t block = SlotCipher(algorithm, key, &cipher, &k);
  if (block == 0 || iv.size() != block) {
    std::fill(k.begin(), k.end(), 0);
    return DSP_CIPHER_STATUS_KEY;
  }
  // O(i) = E(O(i-1)), O(0) = IV: the blocks up to the last byte asked for.
  uint8_t o[kAesBlock];
  std::memcpy(o, iv.data(), block);
  uint16_t status = 0;
  const uint64_t end = static_cast<uint64_t>(from) + n;
  for (uint64_t at = 0; at < end && status == 0; at += block) {
    if (!Evp(cipher, k, nullptr, true, o, block, o)) {
      status = DSP_CIPHER_STATUS_ENGINE;
      break;
    }
    for (uint32_t j = 0; j < block; ++j)
      if (at + j >= from && at + j < end) out->push_back(o[j]);
  }
  std::memset(o, 0, sizeof o);
  std::fill(k.begin(), k.end(), 0);
  if (status != 0) out->clear();
  return status;
}

uint16_t board_DspKeyWrap(const std::vector<uint8_t>& kek, const uint8_t (&a)[8], const std::vector<uint8_t>& plain,
                          std::vector<uint8_t>* out) {
  out->clear();
  const EVP_CIPHER* cipher = kek.size() == 32 ? EVP_aes_256_ecb() : kek.size() == 16 ? EVP_aes_128_ecb() : nullptr;
  if (cipher == nullptr) return DSP_CIPHER_STATUS_KEY;
  if (plain.size() < 16 || plain.size() % 8 != 0) return DSP_CIPHER_STATUS_LENGTH;
  // RFC 3394 2.2.1, index form: six rounds forwards over R[1..n].
  std::vector<uint8_t> r(8);
  std::memcpy(r.data(), a, 8);
  r.insert(r.end(), plain.begin(), plain.end());
  const uint32_t n = static_cast<uint32_t>(plain.size() / 8);
  uint8_t b[16];
  for (uint32_t j = 0; j <= 5; ++j) {
    for (uint32_t i = 1; i <= n; ++i) {
      std::memcpy(b, r.data(), 8);
      std::memcpy(b + 8, r.data() + 8 * i, 8);
      if (!Evp(cipher, kek, nullptr, true, b, 16, b)) {
        std::fill(r.begin(), r.end(), 0);
        return DSP_CIPHER_STATUS_ENGINE;
      }
      const uint64_t t = static_cast<uint64_t>(n) * j + i;
      for (uint32_t k = 0; k < 8; ++k) b[7 - k] ^= static_cast<uint8_t>(t >> (8 * k));
      std::memcpy(r.data(), b, 8);
      std::memcpy(r.data() + 8 * i, b + 8, 8);
    }
  }
  std::memset(b, 0, sizeof b);
  out->swap(r);
  return 0;
}

void board_DspSlotIv(uint16_t slot, const std::vector<uint8_t>& iv) {
  if (slot < kSlots) E().slots[slot].iv = iv;
}

uint16_t board_DspKeyUnwrap(const std::vector<uint8_t>& kek, const std::vector<uint8_t>& wrapped,
                            std::vector<uint8_t>* out) {
  out->clear();
  const EVP_CIPHER* cipher = kek.size() == 32 ? EVP_aes_256_ecb() : kek.size() == 16 ? EVP_aes_128_ecb() : nullptr;
  if (cipher == nullptr) return DSP_CIPHER_STATUS_KEY;
  if (wrapped.size() < 24 || wrapped.size() % 8 != 0) return DSP_CIPHER_STATUS_LENGTH;
  // RFC 3394 2.2.2, index form: A = C[0], R[i] = C[i]; six rounds backwards.
  std::vector<uint8_t> r = wrapped;
  const uint32_t n = static_cast<uint32_t>(wrapped.size() / 8 - 1);
  uint8_t b[16];
  for (int j = 5; j >= 0; --j) {
    for (uint32_t i = n; i >= 1; --i) {
      const uint64_t t = static_cast<uint64_t>(n) * static_cast<uint64_t>(j) + i;
      std::memcpy(b, r.data(), 8);
      for (uint32_t k = 0; k < 8; ++k) b[7 - k] ^= static_cast<uint8_t>(t >> (8 * k));
      std::memcpy(b + 8, r.data() + 8 * i, 8);
      if (!Evp(cipher, kek, nullptr, false, b, 16, b)) {
        std::fill(r.begin(), r.end(), 0);
        return DSP_CIPHER_STATUS_ENGINE;
      }
      std::memcpy(r.data(), b, 8);
      std::memcpy(r.data() + 8 * i, b + 8, 8);
    }
  }
  std::memset(b, 0, sizeof b);
  out->swap(r);
  return 0;
}

void board_DspCipherReset() { E() = Engine{}; }

uint16_t board_DspCipherRun(const DspCipherSetup& setup, const std::vector<uint8_t>& key,
                            const std::vector<uint8_t>& iv, const std::vector<uint8_t>& data,
                            std::vector<uint8_t>* out) {
  out->clear();
  std::vector<uint8_t> cipher_key;
  const EVP_CIPHER* c = CipherOf(setup.kind, setup.mode, key, &cipher_key);
  if (c == nullptr) return DSP_CIPHER_STATUS_KEY;
  const size_t block = setup.kind == kKindTdes ? 8 : 16;
  if (setup.mode != kModeOfb && data.size() % block != 0) return DSP_CIPHER_STATUS_LENGTH;
  if (data.empty()) return 0;
  uint8_t v[16] = {};
  if (!iv.empty()) std::memcpy(v, iv.data(), iv.size() < sizeof v ? iv.size() : sizeof v);
  std::vector<uint8_t> in = data;
  std::vector<uint8_t> next(data.size());
  const uint32_t passes = setup.monte_carlo != 0 ? kMonteCarloPasses : 1;
  for (uint32_t p = 0; p < passes; ++p) {
    if (!Evp(c, cipher_key, v, setup.direction == 0, in.data(), in.size(), next.data()))
      return DSP_CIPHER_STATUS_ENGINE;
    in.swap(next);
  }
  *out = std::move(in);
  return 0;
}

uint16_t board_DspX931(const std::vector<uint8_t>& key, const uint8_t (&v)[8], const uint8_t (&dt)[8], bool monte,
                       std::vector<uint8_t>* out) {
  out->clear();
  uint8_t seed[8], time[8], i_block[8], r[8], t[8];
  std::memcpy(seed, v, 8);
  std::memcpy(time, dt, 8);
  if (key.size() != 8 && key.size() != 16 && key.size() != 24) return DSP_CIPHER_STATUS_KEY;
  TdesBlocks e(key);
  if (!e.Ready()) return DSP_CIPHER_STATUS_ENGINE;
  const uint32_t rounds = monte ? kMonteCarloRounds : 1;
  for (uint32_t round = 0; round < rounds; ++round) {
    if (!e.Encipher(time, i_block)) return DSP_CIPHER_STATUS_ENGINE;
    for (uint32_t b = 0; b < 8; ++b) t[b] = static_cast<uint8_t>(i_block[b] ^ seed[b]);
    if (!e.Encipher(t, r)) return DSP_CIPHER_STATUS_ENGINE;
    for (uint32_t b = 0; b < 8; ++b) t[b] = static_cast<uint8_t>(r[b] ^ i_block[b]);
    if (!e.Encipher(t, seed)) return DSP_CIPHER_STATUS_ENGINE;
    // DT counts up as one 64-bit big-endian number.
    for (int b = 7; b >= 0; --b)
      if (++time[b] != 0) break;
  }
  out->assign(r, r + 8);
  return 0;
}

std::vector<uint8_t> board_DspSha1(const std::vector<uint8_t>& message) {
  static const uint8_t kNone = 0;
  uint8_t md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (EVP_Digest(message.empty() ? &kNone : message.data(), message.size(), md, &len, EVP_sha1(), nullptr) != 1)
    return {};
  return {md, md + len};
}

std::vector<uint8_t> board_DspHmacSha1(const std::vector<uint8_t>& key, const std::vector<uint8_t>& message,
                                       uint16_t tlen) {
  static const uint8_t kNone = 0;
  uint8_t md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (HMAC(EVP_sha1(), key.empty() ? &kNone : key.data(), static_cast<int>(key.size()),
           message.empty() ? &kNone : message.data(), message.size(), md, &len) == nullptr)
    return {};
  if (tlen != 0 && tlen < len) len = tlen;
  return {md, md + len};
}

bool board_DspKeyLoadEquals(const std::vector<uint8_t>& expected) {
  const auto it = E().last_load.find(Be16(expected, 0));
  return expected.size() >= 2 && it != E().last_load.end() && it->second == expected;
}
void board_DspCipherStatus(uint16_t id, uint16_t status) { E().status[id] = status; }
void board_DspCipherSilent(uint16_t id, bool on) { E().silent[id] = on; }

void board_DspRandomNext(const std::vector<uint8_t>& octets) { E().random_next = octets; }
void board_DspRandomHold(bool on) { E().random_hold = on; }
size_t board_DspRandomRelease() {
  std::vector<std::vector<uint8_t>> held;
  held.swap(E().random_held);
  for (const auto& p : held) board_DspInjectUnsolicited(102, p.data(), static_cast<uint16_t>(p.size()));
  return held.size();
}

void board_DspCipherKeyRange(uint16_t opcode, uint32_t* first, uint32_t* end) {
  // Message: 8-byte command head, then the item's u16 length and its data.
  constexpr uint32_t kData = 10;
  *first = *end = 0;
  if (opcode == 108) *first = kData + 16, *end = kData + 80;
  if (opcode == 115) *first = kData + 12, *end = kData + 76;
  if (opcode == 129) *first = kData + 10, *end = kData + 74;
  // A derivation's block {u16 n, A, the key}: the key behind the 8 bytes of A.
  if (opcode == 111) *first = kData + 10, *end = kData + 42;
}

void board_DspCipherRedact(DspLoggedCommand* c) {
  uint32_t first = 0, end = 0;
  board_DspCipherKeyRange(c->opcode, &first, &end);
  if (first == end || c->items.empty()) return;
  std::vector<uint8_t>& d = c->items[0].data;
  for (uint32_t i = first - 10; i < end - 10 && i < d.size(); ++i) d[i] = 0;
}

std::vector<DspCipherAnswer> board_DspCipherCommand(uint16_t opcode, const std::vector<DspLoggedItem>& items,
                                                    std::vector<std::vector<uint8_t>>* outputs) {
  Engine& e = E();
  outputs->assign(items.size(), {});
  const std::vector<uint8_t> none;
  const std::vector<uint8_t>& d = items.empty() ? none : items.back().data;
  switch (opcode) {
    case 108: {
      const uint16_t slot = Be16(d, 0);
      const uint16_t status = StatusOf(32);
      e.last_load[slot] = d;
      if (slot < kSlots && status == 0) {
        Slot& s = e.slots[slot];
        std::fill(s.key.begin(), s.key.end(), 0);
        s = Slot{};
        s.algorithm = Be16(d, 2);
        s.operation = Be16(d, 4);
        s.key_id = Be16(d, 6);
        for (uint32_t i = 0; i < 8 && 8 + i < d.size(); ++i) s.mi[i] = d[8 + i];
        s.key = KeyWords(d, 16, Be16(d, 80));
        s.iv.assign(s.mi, s.mi + 8);
        if (s.algorithm == kAlgorithmAes256) {
          uint8_t iv[kAesBlock];
          board_DspExpandMi(s.mi, iv);
          s.iv.assign(iv, iv + kAesBlock);
        }
      }
      std::vector<uint8_t> p;
      Put16(&p, slot);
      Put16(&p, status);
      return One(32, p);
    }
    case 109: {
      const uint16_t slot = Be16(d, 0);
      if (slot < kSlots) {
        Slot& s = e.slots[slot];
        s.position = 0;
        std::memset(s.mac, 0, sizeof s.mac);
        s.mac_tail.clear();
      }
      return {};
    }
    case 110:
    case 111: {
      Slot& s = e.slots[opcode == 110 ? 3 : 4];
      const uint16_t id = opcode == 110 ? 33 : 34;
      if (opcode == 110 && s.algorithm == kAes128 && s.key.size() == kAesKeyBytes) return AesBlocks(s, d);
      uint16_t n = 0;
      std::vector<uint8_t> in = BlockData(d, &n);
      std::vector<uint8_t> out;
      uint16_t status = StatusOf(id);
      if (status == 0) status = opcode == 110 ? StreamBlock(&s, in, &out) : KeyBlock(&s, in, &out);
      std::vector<DspCipherAnswer> answer = BlockAnswer(id, status, n, out);
      std::fill(in.begin(), in.end(), 0);
      std::fill(out.begin(), out.end(), 0);
      return answer;
    }
    case 112: {
      uint16_t n = Be16(d, 2);
      if (n > kBlockMax) n = kBlockMax;
      std::vector<uint8_t> ks;
      uint16_t status = StatusOf(35);
      if (status == 0) status = SlotStream(&e.slots[2], n, &ks);
      std::vector<uint8_t> p;
      Put16(&p, status);
      Put16(&p, status == 0 ? n : 0);
      Put16(&p, 0);
      for (uint32_t i = 0; i < kBlockMax; ++i) p.push_back(status == 0 && i < n ? ks[i] : 0);
      return One(35, p);
    }
    case 113: {
      Slot& s = e.slots[5];
      uint16_t n = Be16(d, 0);
      if (n > kMacMax) n = kMacMax;
      uint8_t data[kMacMax] = {};
      for (uint32_t i = 0; i < n && 2 + i < d.size(); ++i) data[i] = d[2 + i];
      std::vector<uint8_t> mac;
      uint16_t status = StatusOf(36);
      if (status == 0) status = SlotMac(&s, data, n, &mac);
      std::vector<uint8_t> p;
      Put16(&p, status);
      Put16(&p, status == 0 ? static_cast<uint16_t>(mac.size()) : 0);
      for (uint32_t i = 0; i < kMacMax; ++i) p.push_back(status == 0 && i < mac.size() ? mac[i] : 0);
      return One(36, p);
    }
    case 115:
      e.cipher_key = KeyWords(d, 12, Be16(d, 10));
      e.setup = {Be16(d, 0), Be16(d, 2), Be16(d, 4), Be16(d, 6)};
      e.data_length = Be16(d, 76);
      e.data.clear();
      e.result.clear();
      return One(37, {static_cast<uint8_t>(StatusOf(37) >> 8), static_cast<uint8_t>(StatusOf(37))});
    case 116:
    case 117: {
      (*outputs)[0] = {static_cast<uint8_t>(StatusOf(opcode) >> 8), static_cast<uint8_t>(StatusOf(opcode)), 0, 0};
      if (opcode == 117) {
        for (uint32_t i = 0; i < sizeof e.iv; ++i) e.iv[i] = i < d.size() ? d[i] : 0;
        return {};
      }
      uint16_t n = Be16(d, 2);
      if (n > 16) n = 16;
      for (uint32_t i = 0; i < n && 4 + i < d.size(); ++i) e.data.push_back(d[4 + i]);
      const uint32_t count = (e.data_length + 15u) / 16u;
      if (Be16(d, 0) + 1u != count) return {};
      if (e.data.size() > e.data_length) e.data.resize(e.data_length);
      uint16_t status = StatusOf(38);
      if (status == 0) {
        const std::vector<uint8_t> iv(e.iv, e.iv + sizeof e.iv);
        status = board_DspCipherRun(e.setup, e.cipher_key, iv, e.data, &e.result);
      }
      if (status != 0) e.result.clear();
      std::vector<uint8_t> p;
      Put16(&p, status);
      Put16(&p, static_cast<uint16_t>((e.result.size() + 15) / 16));
      return One(38, p);
    }
    case 118: {
      const uint16_t index = items.empty() ? 0 : Be16(items[0].data, 0);
      if (outputs->size() < 4) return {};
      const uint16_t st = StatusOf(118);
      (*outputs)[1] = {static_cast<uint8_t>(st >> 8), static_cast<uint8_t>(st)};
      const size_t at = 16u * index;
      const size_t n = at < e.result.size() ? std::min<size_t>(16, e.result.size() - at) : 0;
      (*outputs)[2] = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
      std::vector<uint8_t> out(16, 0);
      for (size_t i = 0; i < n; ++i) out[i] = e.result[at + i];
      (*outputs)[3] = out;
      return {};
    }
    case 119: {
      uint8_t v[8] = {};
      uint8_t dt[8] = {};
      const uint16_t nv = Be16(d, 0);
      const uint16_t nd = Be16(d, 18);
      for (uint32_t i = 0; i < 8 && i < nv && 2 + 2 * i + 1 < d.size(); ++i) v[i] = d[2 + 2 * i + 1];
      for (uint32_t i = 0; i < 8 && i < nd && 20 + 2 * i + 1 < d.size(); ++i) dt[i] = d[20 + 2 * i + 1];
      std::vector<uint8_t> r;
      uint16_t status = StatusOf(39);
      if (status == 0) status = board_DspX931(e.cipher_key, v, dt, e.setup.monte_carlo != 0, &r);
      std::vector<uint8_t> p;
      Put16(&p, status);
      Put16(&p, status == 0 ? static_cast<uint16_t>(r.size()) : 0);
      r.resize(16, 0);
      p.insert(p.end(), r.begin(), r.end());
      return One(39, p);
    }
    case 120: {
      const uint16_t code = Be16(d, 0);
      uint16_t status = StatusOf(40);
      if (status == 0 && code != 0) status = code;
      if (status == 0 && !KnownAnswersPass()) status = DSP_CIPHER_STATUS_SELFTEST;
      return One(40, {static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status)});
    }
    case 128:
    case 129: {
      Hash& h = e.hash;
      const uint16_t type = Be16(d, opcode == 128 ? 2 : 0);
      const uint16_t pending = Be16(d, opcode == 128 ? 4 : 2);
      const bool continues =
          h.active && h.type == type && h.total > h.message.size() && pending == h.total - h.message.size();
      if (!continues) {
        std::fill(h.key.begin(), h.key.end(), 0);
        h = Hash{};
        h.active = true;
        h.type = type;
        h.total = pending;
        if (opcode == 129) {
          h.tlen = Be16(d, 6);
          h.key = KeyWords(d, 10, Be16(d, 8));
        }
      }
      return One(41, {static_cast<uint8_t>(StatusOf(41) >> 8), static_cast<uint8_t>(StatusOf(41)), 0, 0});
    }
    case 121: {
      Hash& h = e.hash;
      if (!h.active) {
        h = Hash{};
        h.active = true;
      }
      uint16_t n = Be16(d, 0);
      if (n > 16) n = 16;
      for (uint32_t i = 0; i < n && 8 + i < d.size(); ++i) h.message.push_back(d[8 + i]);
      const bool last = Be16(d, 4) + 1u >= Be16(d, 6);
      const uint16_t status = StatusOf(42);
      std::vector<uint8_t> p;
      if (!last || (status == 0 && h.total != 0 && h.message.size() < h.total)) {
        // A block of the part, or the part's last while more are to come.
        Put16(&p, last ? 1 : 0);
        Put16(&p, last ? Be16(d, 2) : 0);
        Put16(&p, status);
        p.resize(6 + kSha1Bytes, 0);
        return One(42, p);
      }
      std::vector<uint8_t> digest;
      if (status == 0) {
        if (h.total != 0 && h.message.size() > h.total) h.message.resize(h.total);
        digest = h.type == 2 ? board_DspHmacSha1(h.key, h.message, h.tlen) : board_DspSha1(h.message);
      }
      std::fill(h.key.begin(), h.key.end(), 0);
      h = Hash{};
      Put16(&p, 2);
      Put16(&p, static_cast<uint16_t>(digest.size()));
      Put16(&p, status);
      digest.resize(kSha1Bytes, 0);
      p.insert(p.end(), digest.begin(), digest.end());
      return One(42, p);
    }
    case 144: {
      uint16_t n = Be16(d, 0);
      if (n > 64) n = 64;
      std::vector<uint8_t> p;
      Put16(&p, StatusOf(102));
      p.push_back(d.size() > 2 ? d[2] : 0);
      p.push_back(0);
      for (uint32_t i = 0; i < n; ++i) {
        p.push_back(i < e.random_next.size() ? e.random_next[i] : static_cast<uint8_t>(e.counter++));
      }
      e.random_next.clear();
      while (p.size() < 68) p.push_back(0);
      if (e.random_hold && !e.silent[102]) {
        e.random_held.push_back(p);
        return {};
      }
      return One(102, p);
    }
    default:
      return {};
  }
}
