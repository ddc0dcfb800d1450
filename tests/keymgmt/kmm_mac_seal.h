// A facility's side of the MAC trailer: seals a KMM (its length field set,
// the trailer and the MAC appended) with the test kit's P25 cryptography,
// the standard MAC a real facility computes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/testkit/p25_crypto.h"

// type 0x0C: [alg][key id][4-byte MAC]; 0x08: [8-byte MAC][8][alg][key id][0x40]
// with the MAC key derived from the material. Empty when the key cannot seal.
inline std::vector<uint8_t> KmmSeal(const std::vector<uint8_t>& f, uint8_t type, uint8_t alg, uint16_t key_id,
                                    const std::vector<uint8_t>& material) {
  std::vector<uint8_t> sealed;
  if (!tk::p25::Seal(f, type, alg, key_id, material, &sealed)) sealed.clear();
  return sealed;
}
