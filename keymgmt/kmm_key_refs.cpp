#include "keymgmt/kmm_key_refs.h"

#include "platform/hal/hal.h"

namespace {

std::vector<KmmKeyRefStandin>& Table() {
  static std::vector<KmmKeyRefStandin> table;
  return table;
}

KmmKeyRefStandin* Find(uint32_t key_ref) {
  if (key_ref == 0) return nullptr;
  for (KmmKeyRefStandin& r : Table())
    if (r.key_ref == key_ref) return &r;
  return nullptr;
}

}  // namespace

void kmm_KeyRefFields(uint32_t key_ref, uint16_t* keyset, uint16_t* algorithm, uint16_t* storage_id, uint16_t* key_id) {
  PLACEHOLDER("kmm_KeyRefFields");
  const KmmKeyRefStandin* r = Find(key_ref);
  *keyset = r != nullptr ? r->keyset : 0;
  *algorithm = r != nullptr ? r->algorithm : 128;
  *storage_id = r != nullptr ? r->storage_id : 0;
  *key_id = r != nullptr ? r->key_id : 0;
}

void kmm_KeyRefMaterial(uint32_t key_ref, uint8_t** material, uint16_t* length) {
  PLACEHOLDER("kmm_KeyRefMaterial");
  KmmKeyRefStandin* r = Find(key_ref);
  const bool has = r != nullptr && !r->material.empty();
  *material = has ? r->material.data() : nullptr;
  *length = has ? static_cast<uint16_t>(r->material.size()) : 0;
}

bool kmm_KeyRefFindByStorage(uint32_t* key_ref, uint16_t storage_id, uint8_t, uint32_t, uint32_t) {
  PLACEHOLDER("kmm_KeyRefFindByStorage");
  for (const KmmKeyRefStandin& r : Table()) {
    if (r.storage_id != storage_id) continue;
    *key_ref = r.key_ref;
    return true;
  }
  return false;
}

bool kmm_KeyRefFindByAlgKey(uint32_t* key_ref, uint8_t algorithm, uint16_t key_id, uint32_t, uint32_t) {
  PLACEHOLDER("kmm_KeyRefFindByAlgKey");
  if (algorithm == KMM_ALGORITHM_CLEAR) return false;
  for (const KmmKeyRefStandin& r : Table()) {
    if (r.algorithm != algorithm || r.key_id != key_id) continue;
    *key_ref = r.key_ref;
    return true;
  }
  return false;
}

void kmm_KeyRefStandinAdd(const KmmKeyRefStandin& ref) {
  KmmKeyRefStandin* r = Find(ref.key_ref);
  if (r != nullptr) {
    *r = ref;
  } else {
    Table().push_back(ref);
  }
}

void kmm_KeyRefStandinClear() { Table().clear(); }
