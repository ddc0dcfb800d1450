#include "platform/testkit/p25_crypto.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace tk::p25 {

namespace {

constexpr size_t kAesBlock = 16;
constexpr size_t kDesBlock = 8;
constexpr uint8_t kMacKeyed = 0x0C;
constexpr uint8_t kMacLong = 0x08;
constexpr uint8_t kFormatDerived = 0x40;

// The mode of an algorithm with a key of its length; the key as libcrypto
// takes it (DES as TDES with K1 K1 K1, single DES being outside the default
// provider) and the block size; null when none fits.
enum class Mode { kCbc, kOfb };
const EVP_CIPHER* CipherOf(uint8_t algorithm, const Bytes& key, Mode mode, Bytes* cipher_key, size_t* block) {
  if (algorithm == kAlgorithmAes256 && key.size() == 32) {
    *cipher_key = key;
    *block = kAesBlock;
    return mode == Mode::kCbc ? EVP_aes_256_cbc() : EVP_aes_256_ofb();
  }
  if (algorithm == kAlgorithmDes && key.size() == kDesBlock) {
    cipher_key->clear();
    for (int i = 0; i < 3; ++i) cipher_key->insert(cipher_key->end(), key.begin(), key.end());
    *block = kDesBlock;
    return mode == Mode::kCbc ? EVP_des_ede3_cbc() : EVP_des_ede3_ofb();
  }
  return nullptr;
}

// One pass of cipher over in; false when libcrypto fails.
bool Run(const EVP_CIPHER* cipher, const Bytes& key, const uint8_t* iv, bool encipher, const Bytes& in, Bytes* out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  out->assign(in.size() + 2 * kAesBlock, 0);
  int n = 0, tail = 0;
  static const uint8_t kNone = 0;
  const bool ok = ctx != nullptr && EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encipher ? 1 : 0) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                  EVP_CipherUpdate(ctx, out->data(), &n, in.empty() ? &kNone : in.data(),
                                   static_cast<int>(in.size())) == 1 &&
                  EVP_CipherFinal_ex(ctx, out->data() + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) {
    out->clear();
    return false;
  }
  out->resize(static_cast<size_t>(n + tail));
  return true;
}

const EVP_CIPHER* WrapCipher(const Bytes& kek) {
  return kek.size() == 32 ? EVP_aes_256_wrap() : kek.size() == 16 ? EVP_aes_128_wrap() : nullptr;
}

}  // namespace

bool KeyWrap(const Bytes& kek, const uint8_t (&a)[8], const Bytes& plain, Bytes* out) {
  out->clear();
  const EVP_CIPHER* cipher = WrapCipher(kek);
  if (cipher == nullptr || plain.size() < 16 || plain.size() % 8 != 0) return false;
  return Run(cipher, kek, a, true, plain, out);
}

bool KeyUnwrap(const Bytes& kek, const Bytes& wrapped, Bytes* out, uint8_t (&a)[8]) {
  // libcrypto's unwrap checks A against the IV it is given; the raw AES steps
  // of RFC 3394 2.2.2 return A itself, which the caller checks.
  out->clear();
  const EVP_CIPHER* ecb = kek.size() == 32 ? EVP_aes_256_ecb() : kek.size() == 16 ? EVP_aes_128_ecb() : nullptr;
  if (ecb == nullptr || wrapped.size() < 24 || wrapped.size() % 8 != 0) return false;
  Bytes r(wrapped.begin(), wrapped.end());
  const size_t n = wrapped.size() / 8 - 1;
  for (int j = 5; j >= 0; --j) {
    for (size_t i = n; i >= 1; --i) {
      const uint64_t t = static_cast<uint64_t>(n) * static_cast<uint64_t>(j) + i;
      Bytes b(r.begin(), r.begin() + 8);
      for (int k = 0; k < 8; ++k) b[7 - static_cast<size_t>(k)] ^= static_cast<uint8_t>(t >> (8 * k));
      b.insert(b.end(), r.begin() + static_cast<long>(8 * i), r.begin() + static_cast<long>(8 * i + 8));
      Bytes d;
      if (!Run(ecb, kek, nullptr, false, b, &d) || d.size() != 16) return false;
      std::copy(d.begin(), d.begin() + 8, r.begin());
      std::copy(d.begin() + 8, d.end(), r.begin() + static_cast<long>(8 * i));
    }
  }
  std::memcpy(a, r.data(), 8);
  out->assign(r.begin() + 8, r.end());
  return true;
}

bool CbcMac(uint8_t algorithm, const Bytes& key, const Bytes& data, Bytes* mac) {
  mac->clear();
  Bytes k;
  size_t block = 0;
  const EVP_CIPHER* cipher = CipherOf(algorithm, key, Mode::kCbc, &k, &block);
  if (cipher == nullptr) return false;
  Bytes padded = data;
  padded.resize((data.size() + block - 1) / block * block, 0);
  const uint8_t zero[kAesBlock] = {};
  Bytes c;
  const bool ok = Run(cipher, k, zero, true, padded, &c);
  std::fill(k.begin(), k.end(), 0);
  if (!ok) return false;
  if (c.empty()) c.assign(block, 0);  // nothing to chain: the IV
  mac->assign(c.end() - static_cast<long>(block), c.end());
  return true;
}

void ExpandMi(const uint8_t (&mi)[8], uint8_t (&iv)[16]) {
  // The sequence s0, s1, ... with s0..s63 the MI's bits, high bit first;
  // each term x^e of the polynomial but the constant taps the bit e places
  // back: s(k) = s(k-64) ^ s(k-62) ^ s(k-46) ^ s(k-38) ^ s(k-27) ^ s(k-15).
  // The IV is s0..s127.
  static constexpr int kTaps[] = {64, 62, 46, 38, 27, 15};
  uint8_t s[128] = {};
  for (int i = 0; i < 64; ++i) s[i] = static_cast<uint8_t>(mi[i / 8] >> (7 - i % 8) & 1);
  for (int k = 64; k < 128; ++k) {
    uint8_t bit = 0;
    for (int e : kTaps) bit ^= s[k - e];
    s[k] = bit;
  }
  std::memset(iv, 0, 16);
  for (int i = 0; i < 128; ++i) iv[i / 8] = static_cast<uint8_t>(iv[i / 8] | s[i] << (7 - i % 8));
}

bool OfbStream(uint8_t algorithm, const Bytes& key, const Bytes& iv, size_t from, size_t n, Bytes* out) {
  out->clear();
  Bytes k;
  size_t block = 0;
  const EVP_CIPHER* cipher = CipherOf(algorithm, key, Mode::kOfb, &k, &block);
  if (cipher == nullptr || iv.size() != block) return false;
  Bytes stream;
  const bool ok = Run(cipher, k, iv.data(), true, Bytes(from + n, 0), &stream);
  std::fill(k.begin(), k.end(), 0);
  if (!ok) return false;
  out->assign(stream.begin() + static_cast<long>(from), stream.end());
  return true;
}

bool KeyStream(uint8_t algorithm, const Bytes& key, const uint8_t (&mi)[8], size_t n, Bytes* out) {
  Bytes iv(mi, mi + 8);
  if (algorithm == kAlgorithmAes256) {
    uint8_t x[16];
    ExpandMi(mi, x);
    iv.assign(x, x + 16);
  }
  // The first output block is discarded.
  return OfbStream(algorithm, key, iv, iv.size(), n, out);
}

bool Cipher(uint8_t algorithm, const Bytes& key, const uint8_t (&mi)[8], const Bytes& in, Bytes* out) {
  Bytes stream;
  if (!KeyStream(algorithm, key, mi, in.size(), &stream)) {
    out->clear();
    return false;
  }
  *out = in;
  for (size_t i = 0; i < in.size(); ++i) (*out)[i] ^= stream[i];
  return true;
}

bool DeriveMacKey(const Bytes& key, uint16_t covered, Bytes* mac_key) {
  mac_key->clear();
  if (key.size() != 32) return false;
  const uint8_t a[8] = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(covered >> 8), static_cast<uint8_t>(covered)};
  Bytes wrapped;
  if (!KeyWrap(key, a, key, &wrapped)) return false;
  mac_key->assign(wrapped.begin() + 8, wrapped.end());
  return true;
}

bool Seal(const Bytes& frame, uint8_t type, uint8_t algorithm, uint16_t key_id, const Bytes& material, Bytes* out) {
  out->clear();
  if (frame.size() < 4) return false;
  if (type == 0) type = algorithm == kAlgorithmAes256 ? kMacLong : kMacKeyed;
  if (type != kMacLong && type != kMacKeyed) return false;
  Bytes f = frame;
  const uint8_t hi = static_cast<uint8_t>(key_id >> 8), lo = static_cast<uint8_t>(key_id);
  f[3] = static_cast<uint8_t>((f[3] & 0xF3) | type);
  size_t mac_at = 0, mac_length = 0;
  if (type == kMacLong) {
    mac_length = 8;
    mac_at = f.size();
    f.insert(f.end(), {8, algorithm, hi, lo, kFormatDerived});
  } else {
    mac_length = 4;
    f.insert(f.end(), {algorithm, hi, lo});
    mac_at = f.size();
  }
  const size_t length = f.size() - 3 + mac_length;
  if (length > 0xFFFF) return false;
  f[1] = static_cast<uint8_t>(length >> 8);
  f[2] = static_cast<uint8_t>(length);
  Bytes mac_key = material;
  if (type == kMacLong && !DeriveMacKey(material, static_cast<uint16_t>(f.size()), &mac_key)) return false;
  Bytes mac;
  const bool ok = CbcMac(algorithm, mac_key, f, &mac);
  std::fill(mac_key.begin(), mac_key.end(), 0);
  if (!ok || mac.size() < mac_length) return false;
  f.insert(f.begin() + static_cast<long>(mac_at), mac.begin(), mac.begin() + static_cast<long>(mac_length));
  *out = std::move(f);
  return true;
}

bool Verify(const Bytes& sealed, uint8_t algorithm, uint16_t key_id, const Bytes& material) {
  if (sealed.size() < 4) return false;
  const uint8_t type = sealed[3] & 0x0C;
  Bytes bare;
  if (type == kMacLong && sealed.size() >= 13 + 10) {
    bare.assign(sealed.begin(), sealed.end() - 13);
  } else if (type == kMacKeyed && sealed.size() >= 7 + 10) {
    bare.assign(sealed.begin(), sealed.end() - 7);
  } else {
    return false;
  }
  Bytes again;
  return Seal(bare, type, algorithm, key_id, material, &again) && again == sealed;
}

}  // namespace tk::p25
