// A facility's side of the MAC trailer, written from the frame layout: seals
// a KMM (its length field set, the trailer and the MAC appended) with the
// DSP model's reference MAC, as the radio's MAC machine computes it.
#pragma once

#include <cstdint>
#include <vector>

#include "keymgmt/kmm_frame_protect.h"
#include "platform/board/dsp_cipher_model.h"

// type 0x0C: [alg][key id][4-byte MAC]; 0x08: [8-byte MAC][8][alg][key id][0x40]
// with the MAC key derived from the material.
inline std::vector<uint8_t> KmmSeal(std::vector<uint8_t> f, uint8_t type, uint8_t alg, uint16_t key_id,
                                    const std::vector<uint8_t>& material) {
  const uint8_t id_hi = static_cast<uint8_t>(key_id >> 8), id_lo = static_cast<uint8_t>(key_id);
  std::vector<uint8_t> mac_key = material;
  size_t mac_at = f.size();
  if (type == 0x08) {
    f.insert(f.end(), {8, alg, id_hi, id_lo, 0x40});
    std::vector<uint8_t> in(KMM_DERIVE_PREFIX, KMM_DERIVE_PREFIX + sizeof KMM_DERIVE_PREFIX);
    in.insert(in.end(), material.begin(), material.end());
    in.resize(KMM_DERIVE_BYTES, 0);
    const std::vector<uint8_t> turned = board_DspBlockReference(alg, material, in);
    mac_key.assign(turned.begin() + KMM_DERIVE_SKIP, turned.end());
  } else {
    f.insert(f.end(), {alg, id_hi, id_lo});
    mac_at = f.size();
  }
  const size_t mac_length = type == 0x08 ? 8 : 4;
  const size_t length = f.size() - 3 + mac_length;
  f[1] = static_cast<uint8_t>(length >> 8);
  f[2] = static_cast<uint8_t>(length);
  const std::vector<uint8_t> mac = board_DspMacReference(mac_key, f);
  f.insert(f.begin() + static_cast<long>(mac_at), mac.begin(), mac.begin() + static_cast<long>(mac_length));
  return f;
}
