#include "platform/testkit/kmf_peer.h"

#include "platform/testkit/p25_crypto.h"

namespace tk {

namespace {
constexpr size_t kHeader = 14;
constexpr uint8_t kClear = 0x80;

KmfPeer::Bytes Header(uint8_t mfid, uint8_t algorithm, uint16_t key_id, const uint8_t (&mi)[8]) {
  KmfPeer::Bytes h = {0, mfid, algorithm, static_cast<uint8_t>(key_id >> 8), static_cast<uint8_t>(key_id)};
  h.reserve(16);  // also keeps GCC's -O3 bounds check from a false alarm on the small start
  h.insert(h.end(), mi, mi + 8);
  h.push_back(0);
  return h;
}
}  // namespace

KmfPeer::Bytes KmfPeer::Clear(const Bytes& kmm, uint8_t mfid) {
  const uint8_t zero[8] = {};
  Bytes d = Header(mfid, kClear, 0, zero);
  d.insert(d.end(), kmm.begin(), kmm.end());
  return d;
}

KmfPeer::Bytes KmfPeer::Cipher(const KmfKey& key, const uint8_t (&mi)[8], const Bytes& bytes) {
  Bytes out;
  if (!p25::Cipher(key.algorithm, key.material, mi, bytes, &out)) out.clear();
  return out;
}

KmfPeer::Bytes KmfPeer::Keyed(const KmfKey& key, const uint8_t (&mi)[8], const Bytes& kmm, uint8_t mfid) {
  Bytes d = Header(mfid, key.algorithm, key.keyId, mi);
  const Bytes c = Cipher(key, mi, kmm);
  d.insert(d.end(), c.begin(), c.end());
  return d;
}

bool KmfPeer::Open(const Bytes& datagram, KmfDatagram* out) const {
  if (datagram.size() < kHeader) return false;
  KmfDatagram d;
  d.reserved = datagram[0];
  d.mfid = datagram[1];
  d.algorithm = datagram[2];
  d.keyId = static_cast<uint16_t>(datagram[3] << 8 | datagram[4]);
  for (size_t i = 0; i < 8; ++i) d.mi[i] = datagram[5 + i];
  d.kmm.assign(datagram.begin() + kHeader, datagram.end());
  if (d.algorithm != kClear) {
    for (const KmfKey& k : keys_) {
      if (k.algorithm == d.algorithm && k.keyId == d.keyId) {
        d.kmm = Cipher(k, d.mi, d.kmm);
        d.deciphered = true;
        break;
      }
    }
  }
  *out = d;
  return true;
}

void KmfPeer::Take(const Bytes& datagram) {
  KmfDatagram d;
  if (!Open(datagram, &d)) {
    ++refused_;
    return;
  }
  received_.push_back(d);
}

}  // namespace tk
