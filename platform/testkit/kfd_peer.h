// The test kit's key-fill device: the far end of the radio's key-fill serial
// link, written from the device interface (single command characters, frames
// as hexadecimal pairs, a CRC-16 check value) and the P25 KMM layout, not
// from the firmware.
//
// Device to radio: 'H' (the radio answers 'h'), a 'Q' line up to CR, 'S'
// (start), 'K' then a frame as upper-case hex pairs, 'R' and 'T' (errors),
// '^' (power-down). Radio to device: ':' the prompt, 'h', a reply 'k' <hex>
// ended by CR (ready for the next 'K') or 'x' (the session ended), and
// errors "<Enn>".
//
// Frames: C0 ready request, C1 transfer done, 92 disconnect, C2 a KMM:
//   C2, u16 L (the bytes after it), control (0x02: enciphered), u16+u8 RSI,
//   the KMM, the check value (CRC-16/MCRF4XX over bytes 3..L, low first).
//   Enciphered: 8 bytes IV, 0, algorithm, u16 key id, 0, then the KMM XORed
//   with the P25 key stream of the key and the IV as MI (tk::p25::Cipher).
// Keys for a load are wrapped with libcrypto: AES key wrap (RFC 3394) under
// an AES-128 or AES-256 key-encryption key, DES in OFB mode (zero IV) under
// a DES one.
//
// It runs over any character pipe: the write function given at construction
// carries characters to the radio; characters from the radio go to Take.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tk {

struct KfdKey {
  uint8_t algorithm;
  uint16_t keyId;
  std::vector<uint8_t> material;
};

// One answer of the radio, in the order they came.
struct KfdReply {
  enum Kind { kPrompt, kHello, kFrame, kError, kOther } kind = kOther;
  std::vector<uint8_t> frame;  // kFrame: the frame's bytes
  bool ended = false;          // kFrame: 'x' (the session ended) rather than CR
  int error = 0;               // kError: nn of "<Enn>"
  char other = 0;              // kOther: the character
};

class KfdPeer {
 public:
  using Bytes = std::vector<uint8_t>;
  using WriteFn = std::function<void(const std::string& chars)>;

  explicit KfdPeer(WriteFn write = nullptr) : write_(std::move(write)) {}

  // Frames.
  static uint16_t Crc16(const uint8_t* bytes, size_t n);
  static Bytes KmmFrame(const Bytes& kmm, uint32_t rsi);
  static Bytes EncipheredKmmFrame(const KfdKey& key, const uint8_t (&iv)[8], const Bytes& kmm, uint32_t rsi);
  // The KMM of a C2 frame (deciphered when it is enciphered under key); false
  // when it is no whole C2 frame or its check value is wrong.
  static bool KmmOf(const Bytes& frame, Bytes* kmm, const KfdKey* key = nullptr);
  static std::string Hex(const Bytes& bytes);

  // KMMs: id, u16 length, format 0x80 (an immediate response), u24
  // destination RSI, u24 source RSI, the body.
  static Bytes Kmm(uint8_t id, uint32_t to, uint32_t from, const Bytes& body);
  // The body of a keyset load (message 30) of one key into keyset at
  // storage, in the clear or wrapped under kek. A key-encryption key (the
  // key-encryption flag) goes to keyset 0xFF. False when the key cannot be
  // wrapped under kek.
  static bool KeysetLoadBody(const KfdKey& key, uint8_t keyset, uint16_t storage, bool key_encryption,
                             const KfdKey* kek, Bytes* body);
  // The key as sent under kek: RFC 3394 for an AES key-encryption key (16 or
  // 32 bytes), DES-OFB with a zero IV for a DES one (8 bytes); false otherwise.
  static bool Wrap(const KfdKey& kek, const Bytes& key, Bytes* out);

  // Over the pipe.
  void Write(const std::string& chars) {
    if (write_) write_(chars);
  }
  void Hello() { Write("H"); }
  // 'S' before the first frame of a session, then 'K' and the hex pairs.
  void SendFrame(const Bytes& frame);
  // Characters from the radio.
  void Take(const std::string& chars);
  const std::vector<KfdReply>& replies() const { return replies_; }
  size_t prompts() const { return prompts_; }

 private:
  WriteFn write_;
  std::vector<KfdReply> replies_;
  std::string partial_;  // a reply or error text not complete yet
  size_t prompts_ = 0;
  bool ready_ = false;  // a reply ended with CR: the next frame needs no 'S'
};

}  // namespace tk
