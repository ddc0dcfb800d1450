#include "keymgmt/kmm_auth_keys.h"

#include <cstring>

#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kPackedBytes = 7;

struct Slot {
  bool used;
  uint8_t identity[kPackedBytes];
  uint8_t key[KMM_AUTH_KEY_BYTES];
};

Slot g_slots[KMM_AUTH_KEY_SLOTS];

// WACN 20 bits, System 12 bits, unit 24 bits, most significant first.
void Pack(uint32_t unit, uint32_t wacn, uint16_t system, uint8_t (&out)[kPackedBytes]) {
  const uint64_t v = (static_cast<uint64_t>(wacn & 0xFFFFF) << 36) | (static_cast<uint64_t>(system & 0xFFF) << 24) |
                     (unit & 0xFFFFFF);
  for (uint32_t i = 0; i < kPackedBytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (kPackedBytes - 1 - i)));
}

Slot* Find(const uint8_t (&identity)[kPackedBytes]) {
  for (Slot& s : g_slots)
    if (s.used && std::memcmp(s.identity, identity, kPackedBytes) == 0) return &s;
  return nullptr;
}

}  // namespace

bool kmm_AuthKeyStore(const uint8_t (&key)[KMM_AUTH_KEY_BYTES], const SuidIdentity& suid) {
  PLACEHOLDER("kmm_AuthKeyStore");
  uint8_t identity[kPackedBytes];
  Pack(suid.unit, suid.wacn, suid.system, identity);
  Slot* s = Find(identity);
  for (uint32_t i = 0; s == nullptr && i < KMM_AUTH_KEY_SLOTS; ++i)
    if (!g_slots[i].used) s = &g_slots[i];
  if (s == nullptr) return false;
  s->used = true;
  std::memcpy(s->identity, identity, kPackedBytes);
  std::memcpy(s->key, key, KMM_AUTH_KEY_BYTES);
  return true;
}

bool kmm_AuthKeyLookup(uint32_t unit, uint32_t wacn, uint16_t system, const uint8_t** key, uint16_t* length) {
  PLACEHOLDER("kmm_AuthKeyLookup");
  uint8_t identity[kPackedBytes];
  Pack(unit, wacn, system, identity);
  const Slot* s = Find(identity);
  *key = s != nullptr ? s->key : nullptr;
  *length = s != nullptr ? static_cast<uint16_t>(KMM_AUTH_KEY_BYTES) : 0;
  return s != nullptr;
}

void kmm_AuthKeyTestClear() { std::memset(g_slots, 0, sizeof g_slots); }
