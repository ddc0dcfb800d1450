#include "keymgmt/kmm_auth_keys.h"

#include <cstring>

#include "keymgmt/kmm_key_refs.h"
#include "storage/nv_store.h"

namespace {

uint8_t g_table[KMM_UNIT_KEY_TABLE];
bool g_changed;

uint8_t* Record(uint16_t i) { return g_table + i * KMM_UNIT_KEY_RECORD; }
bool Used(uint16_t i) {
  for (uint32_t b = 0; b < KMM_SUID_BYTES; ++b)
    if (Record(i)[b] != 0) return true;
  return false;
}
void Free(uint16_t i) {
  std::memset(Record(i), 0, KMM_UNIT_KEY_RECORD);
  g_changed = true;
}

}  // namespace

void kmm_SuidPack(const SuidIdentity& suid, uint8_t (&out)[KMM_SUID_BYTES]) {
  const uint64_t v = (static_cast<uint64_t>(suid.wacn & 0xFFFFF) << 36) |
                     (static_cast<uint64_t>(suid.system & 0xFFF) << 24) | (suid.unit & 0xFFFFFF);
  for (uint32_t i = 0; i < KMM_SUID_BYTES; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (KMM_SUID_BYTES - 1 - i)));
}

SuidIdentity kmm_SuidUnpack(const uint8_t (&suid7)[KMM_SUID_BYTES]) {
  uint64_t v = 0;
  for (uint8_t b : suid7) v = v << 8 | b;
  return {static_cast<uint32_t>(v & 0xFFFFFF), static_cast<uint16_t>((v >> 24) & 0xFFF),
          static_cast<uint32_t>((v >> 36) & 0xFFFFF)};
}

uint16_t kmm_SuidKeyFind(const uint8_t* suid7) {
  for (uint16_t i = 0; i < KMM_AUTH_KEY_SLOTS; ++i)
    if (std::memcmp(Record(i), suid7, KMM_SUID_BYTES) == 0) return i;
  return KMM_SUID_NONE;
}

void kmm_SuidKeySave() {
  if (!g_changed || !nv_BeginUpdate()) return;
  nv_Write(KMM_NV_UNIT_KEYS, g_table, KMM_UNIT_KEY_TABLE);
  nv_EndUpdate(nullptr);
  g_changed = false;
}

void kmm_SuidKeyLoad() {
  if (nv_Read(KMM_NV_UNIT_KEYS, g_table, KMM_UNIT_KEY_TABLE)) return;
  std::memset(g_table, 0, sizeof g_table);
  g_changed = true;
}

bool kmm_AuthKeyStore(const uint8_t (&key)[KMM_AUTH_KEY_BYTES], const SuidIdentity& suid) {
  uint8_t id[KMM_SUID_BYTES];
  kmm_SuidPack(suid, id);
  uint16_t i = kmm_SuidKeyFind(id);
  if (i != KMM_SUID_NONE && std::memcmp(Record(i) + KMM_SUID_BYTES, key, KMM_AUTH_KEY_BYTES) == 0) return true;
  if (i == KMM_SUID_NONE) {
    const uint8_t free_id[KMM_SUID_BYTES] = {};
    i = kmm_SuidKeyFind(free_id);
    if (i == KMM_SUID_NONE) return false;
  }
  std::memcpy(Record(i), id, KMM_SUID_BYTES);
  std::memcpy(Record(i) + KMM_SUID_BYTES, key, KMM_AUTH_KEY_BYTES);
  g_changed = true;
  return true;
}

bool kmm_AuthKeyLookup(uint32_t unit, uint32_t wacn, uint16_t system, const uint8_t** key, uint16_t* length) {
  uint8_t id[KMM_SUID_BYTES];
  kmm_SuidPack({unit, system, wacn}, id);
  const uint16_t i = kmm_SuidKeyFind(id);
  const bool found = i != KMM_SUID_NONE;
  *key = found ? Record(i) + KMM_SUID_BYTES : nullptr;
  *length = found ? static_cast<uint16_t>(KMM_AUTH_KEY_BYTES) : 0;
  return found;
}

bool kmm_AuthKeyDelete(const uint8_t* suid7, uint16_t* count) {
  *count = 0;
  if (suid7 == nullptr) {
    for (uint16_t i = 0; i < KMM_AUTH_KEY_SLOTS; ++i) {
      if (!Used(i)) continue;
      Free(i);
      ++*count;
    }
  } else {
    const uint16_t i = kmm_SuidKeyFind(suid7);
    // Seven zero bytes name a free record, which holds no key to delete.
    if (i != KMM_SUID_NONE && Used(i)) {
      Free(i);
      *count = 1;
    }
  }
  return *count != 0;
}

bool kmm_AuthKeyAt(uint16_t* position, uint8_t (&suid7)[KMM_SUID_BYTES]) {
  for (uint16_t i = *position; i < KMM_AUTH_KEY_SLOTS; ++i) {
    if (!Used(i)) continue;
    std::memcpy(suid7, Record(i), KMM_SUID_BYTES);
    *position = i;
    return true;
  }
  return false;
}

void kmm_SuidKeysTestPowerUp() {
  std::memset(g_table, 0, sizeof g_table);
  g_changed = false;
}

bool kmm_KeysTestUnitKeysChanged() { return g_changed; }
