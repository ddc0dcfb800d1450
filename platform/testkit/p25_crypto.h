// The test kit's P25 cryptography, for the peers and host tools that speak
// to the radio (tk::KmfPeer, tk::KfdPeer, kr5100-kmf, kr5100-kfd, the key
// management tests): written from the public standards with libcrypto's
// modes, apart from the DSP model's engine, so that the two, run over one
// table of published known answers, catch each other.
//
//   KeyWrap / KeyUnwrap  RFC 3394 (AES-128 or AES-256 by the kek's length),
//                        with the initial value A given (unwrap: returned)
//   CbcMac               CBC with a zero IV over the data zero-padded to whole
//                        blocks: the last block. 0x84 AES-256 (SP 800-38A),
//                        0x81 DES (FIPS 113's DES MAC)
//   ExpandMi             the AES IV of a 64-bit MI: the MI, then 64 bits of
//                        the LFSR x^64 + x^62 + x^46 + x^38 + x^27 + x^15 + 1
//                        seeded with it (the P25 block encryption protocol)
//   OfbStream            raw output feedback bytes [from, from + n) of an IV
//   KeyStream / Cipher   the P25 key stream of an MI: OFB of the IV (DES: the
//                        MI; AES: ExpandMi), its first block discarded; Cipher
//                        XORs it into bytes from their first (both directions)
//   DeriveMacKey         the key management MAC key of an AES-256 key: bytes
//                        8..39 of KeyWrap(key, 00 00 00 00 00 00 ‖ u16
//                        covered, key)
//   Seal                 a KMM with its MAC trailer: type 0x0C [alg][key id]
//                        [4-byte MAC], type 0x08 [8-byte MAC][8][alg][key id]
//                        [0x40] under the derived key; the length field and
//                        the format's MAC type bits set, the MAC over the
//                        frame less its MAC bytes
//   Verify               the other way: a sealed KMM's MAC checked under a key
//
// Algorithms: 0x81 DES (8 key bytes), 0x84 AES-256 (32), 0x85 AES-128 (16,
// wrap only). A key of another length fails (false, no output). Every
// function is pure: inputs are the caller's, outputs fresh vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk::p25 {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kAlgorithmDes = 0x81;
constexpr uint8_t kAlgorithmAes256 = 0x84;
constexpr uint8_t kAlgorithmAes128 = 0x85;

bool KeyWrap(const Bytes& kek, const uint8_t (&a)[8], const Bytes& plain, Bytes* out);
// The key data (out) and the initial value found (a); false when the wrapped
// bytes do not unwrap to whole blocks.
bool KeyUnwrap(const Bytes& kek, const Bytes& wrapped, Bytes* out, uint8_t (&a)[8]);
bool CbcMac(uint8_t algorithm, const Bytes& key, const Bytes& data, Bytes* mac);
void ExpandMi(const uint8_t (&mi)[8], uint8_t (&iv)[16]);
bool OfbStream(uint8_t algorithm, const Bytes& key, const Bytes& iv, size_t from, size_t n, Bytes* out);
bool KeyStream(uint8_t algorithm, const Bytes& key, const uint8_t (&mi)[8], size_t n, Bytes* out);
bool Cipher(uint8_t algorithm, const Bytes& key, const uint8_t (&mi)[8], const Bytes& in, Bytes* out);
bool DeriveMacKey(const Bytes& key, uint16_t covered, Bytes* mac_key);
// type 0x08 or 0x0C (0: by the algorithm, 0x84 -> 0x08, else 0x0C).
bool Seal(const Bytes& frame, uint8_t type, uint8_t algorithm, uint16_t key_id, const Bytes& material, Bytes* out);
// True when the sealed frame's trailer names (algorithm, key id) and its MAC
// is the one of material.
bool Verify(const Bytes& sealed, uint8_t algorithm, uint16_t key_id, const Bytes& material);

}  // namespace tk::p25
