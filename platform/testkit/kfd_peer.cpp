#include "platform/testkit/kfd_peer.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

#include "platform/testkit/p25_crypto.h"

namespace tk {

namespace {

constexpr uint8_t kOpKmm = 0xC2;
constexpr uint8_t kControlEnciphered = 0x02;
constexpr size_t kPlainFixed = 6;       // control, RSI, check value
constexpr size_t kEncipheredFixed = 19;  // and IV, 0, algorithm, key id, 0
constexpr uint8_t kClear = 0x80;
constexpr uint8_t kKeyEncryptionItem = 0x80;
constexpr uint8_t kKeyEncryptionKeyset = 0xFF;

void Put16(KfdPeer::Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
void Put24(KfdPeer::Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 16));
  Put16(b, v);
}

// Sets L and appends the check value.
KfdPeer::Bytes Close(KfdPeer::Bytes f) {
  const size_t length = f.size() - 3 + 2;
  f[1] = static_cast<uint8_t>(length >> 8);
  f[2] = static_cast<uint8_t>(length);
  const uint16_t crc = KfdPeer::Crc16(f.data() + 3, f.size() - 3);
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  return f;
}

KfdPeer::Bytes KeyStreamXor(const KfdKey& key, const uint8_t (&iv)[8], const uint8_t* data, size_t n) {
  KfdPeer::Bytes out;
  if (!p25::Cipher(key.algorithm, key.material, iv, KfdPeer::Bytes(data, data + n), &out)) out.clear();
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

uint16_t KfdPeer::Crc16(const uint8_t* bytes, size_t n) {
  // CRC-16/MCRF4XX: polynomial 0x1021 reflected (0x8408), init 0xFFFF.
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? static_cast<uint16_t>(crc >> 1 ^ 0x8408) : crc >> 1;
  }
  return crc;
}

KfdPeer::Bytes KfdPeer::KmmFrame(const Bytes& kmm, uint32_t rsi) {
  Bytes f = {kOpKmm, 0, 0, 0};
  Put24(&f, rsi);
  f.insert(f.end(), kmm.begin(), kmm.end());
  return Close(f);
}

KfdPeer::Bytes KfdPeer::EncipheredKmmFrame(const KfdKey& key, const uint8_t (&iv)[8], const Bytes& kmm, uint32_t rsi) {
  Bytes f = {kOpKmm, 0, 0, kControlEnciphered};
  f.reserve(32 + kmm.size());  // also keeps GCC's -O3 bounds check from a false alarm on the small start
  Put24(&f, rsi);
  f.insert(f.end(), iv, iv + 8);
  f.push_back(0);
  f.push_back(key.algorithm);
  Put16(&f, key.keyId);
  f.push_back(0);
  const Bytes c = KeyStreamXor(key, iv, kmm.data(), kmm.size());
  f.insert(f.end(), c.begin(), c.end());
  return Close(f);
}

bool KfdPeer::KmmOf(const Bytes& frame, Bytes* kmm, const KfdKey* key) {
  if (frame.size() < 3 || frame[0] != kOpKmm) return false;
  const size_t length = size_t(frame[1]) << 8 | frame[2];
  if (frame.size() != length + 3) return false;
  const bool enciphered = (frame[3] & kControlEnciphered) != 0;
  if (length < (enciphered ? kEncipheredFixed : kPlainFixed)) return false;
  const uint16_t crc = Crc16(frame.data() + 3, length - 2);
  if (frame[length + 1] != (crc & 0xFF) || frame[length + 2] != crc >> 8) return false;
  const size_t at = enciphered ? 3 + kEncipheredFixed - 2 : 3 + kPlainFixed - 2;
  const size_t n = length + 3 - 2 - at;
  if (!enciphered) {
    kmm->assign(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + n));
    return true;
  }
  if (key == nullptr) return false;
  uint8_t iv[8];
  std::memcpy(iv, frame.data() + 7, 8);
  *kmm = KeyStreamXor(*key, iv, frame.data() + at, n);
  return true;
}

std::string KfdPeer::Hex(const Bytes& bytes) {
  std::string s;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    s += two;
  }
  return s;
}

KfdPeer::Bytes KfdPeer::Kmm(uint8_t id, uint32_t to, uint32_t from, const Bytes& body) {
  Bytes k = {id};
  Put16(&k, static_cast<uint32_t>(7 + body.size()));
  k.push_back(0x80);
  Put24(&k, to);
  Put24(&k, from);
  k.insert(k.end(), body.begin(), body.end());
  return k;
}

bool KfdPeer::Wrap(const KfdKey& kek, const Bytes& key, Bytes* out) {
  const EVP_CIPHER* cipher = nullptr;
  Bytes cipher_key = kek.material;
  Bytes iv;
  if (kek.material.size() == 32) {
    cipher = EVP_aes_256_wrap();
  } else if (kek.material.size() == 16) {
    cipher = EVP_aes_128_wrap();
  } else if (kek.material.size() == 8) {
    // Single DES as three equal DES keys.
    cipher = EVP_des_ede3_ofb();
    for (int i = 0; i < 2; ++i) cipher_key.insert(cipher_key.end(), kek.material.begin(), kek.material.end());
    iv.assign(8, 0);
  } else {
    return false;
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  out->assign(key.size() + 16, 0);
  int n = 0, tail = 0;
  const bool ok = ctx != nullptr &&
                  EVP_EncryptInit_ex(ctx, cipher, nullptr, cipher_key.data(), iv.empty() ? nullptr : iv.data()) == 1 &&
                  EVP_EncryptUpdate(ctx, out->data(), &n, key.data(), static_cast<int>(key.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx, out->data() + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  std::fill(cipher_key.begin(), cipher_key.end(), 0);
  if (!ok) {
    out->clear();
    return false;
  }
  out->resize(static_cast<size_t>(n + tail));
  return true;
}

bool KfdPeer::KeysetLoadBody(const KfdKey& key, uint8_t keyset, uint16_t storage, bool key_encryption,
                             const KfdKey* kek, Bytes* body) {
  Bytes material = key.material;
  if (kek != nullptr && !Wrap(*kek, key.material, &material)) return false;
  // The decryption instruction: format 0, the key-encryption key or clear.
  Bytes b = {0, kek != nullptr ? kek->algorithm : kClear};
  b.reserve(32 + material.size());  // also keeps GCC's -O3 bounds check from a false alarm on the small start
  Put16(&b, kek != nullptr ? kek->keyId : 0);
  // One keyset of one key.
  b.push_back(1);
  b.insert(b.end(), {0, key_encryption ? kKeyEncryptionKeyset : keyset, key.algorithm,
                     static_cast<uint8_t>(material.size()), 1});
  b.push_back(key_encryption ? kKeyEncryptionItem : 0);
  Put16(&b, storage);
  Put16(&b, key.keyId);
  b.insert(b.end(), material.begin(), material.end());
  std::fill(material.begin(), material.end(), 0);
  *body = std::move(b);
  return true;
}

void KfdPeer::SendFrame(const Bytes& frame) {
  Write((ready_ ? "K" : "SK") + Hex(frame));
  ready_ = false;
}

void KfdPeer::Take(const std::string& chars) {
  for (char c : chars) {
    if (!partial_.empty()) {
      if (partial_[0] == 'k') {
        if (c == '\r' || c == 'x' || c == 'X') {
          KfdReply r;
          r.kind = KfdReply::kFrame;
          r.ended = c != '\r';
          for (size_t i = 1; i + 1 < partial_.size(); i += 2)
            r.frame.push_back(static_cast<uint8_t>(HexDigit(partial_[i]) << 4 | HexDigit(partial_[i + 1])));
          ready_ = !r.ended;
          replies_.push_back(r);
          partial_.clear();
        } else if (HexDigit(c) >= 0) {
          partial_ += c;
        } else {
          partial_.clear();
          replies_.push_back({KfdReply::kOther, {}, false, 0, c});
        }
        continue;
      }
      // "<Enn>"
      partial_ += c;
      if (partial_.size() < 5) continue;
      KfdReply r;
      if (partial_[1] == 'E' && HexDigit(partial_[2]) >= 0 && HexDigit(partial_[3]) >= 0 && partial_[4] == '>' &&
          partial_[2] <= '9' && partial_[3] <= '9') {
        r.kind = KfdReply::kError;
        r.error = (partial_[2] - '0') * 10 + (partial_[3] - '0');
        ready_ = false;
      } else {
        r.other = '<';
      }
      replies_.push_back(r);
      partial_.clear();
      continue;
    }
    if (c == ':') {
      ++prompts_;
      ready_ = false;
      replies_.push_back({KfdReply::kPrompt, {}, false, 0, 0});
    } else if (c == 'h') {
      replies_.push_back({KfdReply::kHello, {}, false, 0, 0});
    } else if (c == 'k' || c == '<') {
      partial_ = c;
    } else {
      replies_.push_back({KfdReply::kOther, {}, false, 0, c});
    }
  }
}

}  // namespace tk
