// The test kit's key management facility: the far end of the radio's UDP
// key management transport, written from the datagram layout (a 14-byte
// header, then one KMM; header fields below) and the P25 KMM frame, not
// from the firmware. It builds datagrams in the clear or under a key and
// opens received ones; a keyed KMM is the plain KMM XORed, from its first
// byte, with the P25 key stream of the key and the header's MI
// (tk::p25::Cipher: AES-256 or DES in OFB mode; a key it cannot run gives no
// bytes).
//   OFFSET SIZE FIELD (big-endian)
//     0     1   0
//     1     1   manufacturer id (0; 0x90 accepted too)
//     2     1   algorithm id, 0x80 clear
//     3     2   key id
//     5     8   message indicator
//    13     1   0
//
// It runs over any datagram pipe: the send function given at construction
// carries a datagram to the radio (a UDP socket of the PPP peer, or a host
// UDP socket); datagrams from the radio are handed to Take.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tk {

struct KmfKey {
  uint8_t algorithm;
  uint16_t keyId;
  std::vector<uint8_t> material;
};

// A datagram opened: its header fields and the KMM (deciphered when the
// peer holds the key it names).
struct KmfDatagram {
  uint8_t reserved = 0;
  uint8_t mfid = 0;
  uint8_t algorithm = 0;
  uint16_t keyId = 0;
  uint8_t mi[8] = {};
  std::vector<uint8_t> kmm;
  bool deciphered = false;  // keyed and the key was held
};

class KmfPeer {
 public:
  using Bytes = std::vector<uint8_t>;
  using SendFn = std::function<void(const Bytes& datagram)>;

  explicit KmfPeer(SendFn send = nullptr) : send_(std::move(send)) {}

  void AddKey(const KmfKey& key) { keys_.push_back(key); }

  // Datagrams.
  static Bytes Clear(const Bytes& kmm, uint8_t mfid = 0);
  static Bytes Keyed(const KmfKey& key, const uint8_t (&mi)[8], const Bytes& kmm, uint8_t mfid = 0);
  // The KMM bytes XORed with the key stream (both directions); empty when
  // the key is not one the stream takes.
  static Bytes Cipher(const KmfKey& key, const uint8_t (&mi)[8], const Bytes& bytes);
  // False for a datagram shorter than the header.
  bool Open(const Bytes& datagram, KmfDatagram* out) const;

  // Over the pipe.
  void SendClear(const Bytes& kmm) { Send(Clear(kmm)); }
  void SendKeyed(const KmfKey& key, const uint8_t (&mi)[8], const Bytes& kmm) { Send(Keyed(key, mi, kmm)); }
  void Send(const Bytes& datagram) {
    if (send_) send_(datagram);
  }
  // A datagram from the radio: opened and kept (a short one is counted).
  void Take(const Bytes& datagram);
  const std::vector<KmfDatagram>& received() const { return received_; }
  size_t refused() const { return refused_; }

 private:
  SendFn send_;
  std::vector<KmfKey> keys_;
  std::vector<KmfDatagram> received_;
  size_t refused_ = 0;
};

}  // namespace tk
