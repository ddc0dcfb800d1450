// The host stack's bond store image and controller event reader; formats in
// host_stack_codec.h.
#include "Bluetooth/host_stack/host_stack_codec.h"

#include <cstring>

namespace {

constexpr uint32_t kMagic = 0x4253;
constexpr uint8_t kVersion = 1;
constexpr uint8_t kCommandComplete = 0x0E;

}  // namespace

uint32_t bths_StoreEncode(const BthsStoredBond* bonds, uint32_t count, uint8_t* out) {
  if (count > BTHS_MAX_BONDS) count = BTHS_MAX_BONDS;
  out[0] = static_cast<uint8_t>(kMagic >> 8);
  out[1] = static_cast<uint8_t>(kMagic);
  out[2] = kVersion;
  out[3] = static_cast<uint8_t>(count);
  uint32_t n = 4;
  for (uint32_t b = 0; b < count; b++) {
    const BthsStoredBond& k = bonds[b];
    for (int i = 5; i >= 0; i--) out[n++] = static_cast<uint8_t>(k.address >> (8 * i));
    out[n++] = static_cast<uint8_t>(k.id >> 8);
    out[n++] = static_cast<uint8_t>(k.id);
    for (int i = 3; i >= 0; i--) out[n++] = static_cast<uint8_t>(k.kind >> (8 * i));
    const auto len = static_cast<uint8_t>(strnlen(k.name, BTHS_NAME_MAX));
    out[n++] = len;
    memcpy(out + n, k.name, len);
    n += len;
  }
  return n;
}

bool bths_StoreDecode(const uint8_t* p, uint32_t len, BthsStoredBond* out, uint32_t* count) {
  *count = 0;
  if (len < 4 || len > BTHS_STORE_MAX) return false;
  if (((p[0] << 8) | p[1]) != kMagic || p[2] != kVersion || p[3] > BTHS_MAX_BONDS) return false;
  uint32_t at = 4;
  for (uint32_t i = 0; i < p[3]; i++) {
    if (len - at < 13) return false;
    BthsStoredBond b{};
    for (uint32_t k = 0; k < 6; k++) b.address = (b.address << 8) | p[at + k];
    b.id = static_cast<uint16_t>((p[at + 6] << 8) | p[at + 7]);
    b.kind = (uint32_t{p[at + 8]} << 24) | (uint32_t{p[at + 9]} << 16) | (uint32_t{p[at + 10]} << 8) | p[at + 11];
    const uint32_t nameLen = p[at + 12];
    at += 13;
    if (b.id == 0 || nameLen > BTHS_NAME_MAX || len - at < nameLen) return false;
    memcpy(b.name, p + at, nameLen);
    at += nameLen;
    for (uint32_t k = 0; k < i; k++) {
      if (out[k].id == b.id || out[k].address == b.address) return false;
    }
    out[i] = b;
  }
  if (at != len) return false;
  *count = p[3];
  return true;
}

bool bths_EventCommandComplete(const uint8_t* p, uint32_t len, uint16_t* opcode, uint8_t* status) {
  // Parameters: commands allowed (1), opcode (2, little-endian), status (1), return values.
  if (len < 2 || p[0] != kCommandComplete || p[1] < 4 || len < 2u + p[1]) return false;
  *opcode = static_cast<uint16_t>(p[3] | (p[4] << 8));
  *status = p[5];
  return true;
}
