#include "keymgmt/kmm_key_refs.h"

#include <algorithm>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kFirstHalf = 68;  // records 0..67 of masks 0xFD and 0xFE

std::vector<KmmKeyRefStandin>& Table() {
  static std::vector<KmmKeyRefStandin> table;
  return table;
}

KmmTableFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

KmmKeyRefStandin* Find(uint32_t key_ref) {
  if (key_ref == 0) return nullptr;
  for (KmmKeyRefStandin& r : Table())
    if (r.key_ref == key_ref) return &r;
  return nullptr;
}

bool AlgorithmInMask(uint16_t algorithm, uint8_t mask) {
  return (algorithm == 0x81 && (mask & 1) != 0) || (algorithm == 0x85 && (mask & 2) != 0) ||
         (algorithm == 0x84 && (mask & 4) != 0) || (algorithm == 0xAA && (mask & 8) != 0);
}

void Wipe(std::vector<uint8_t>* material) {
  std::fill(material->begin(), material->end(), uint8_t{0});
  material->clear();
}

}  // namespace

bool kmm_KeyRefAt(uint32_t index, uint32_t* key_ref) {
  PLACEHOLDER("kmm_KeyRefAt");
  *key_ref = 0;
  if (index >= Table().size() || Table()[index].storage_id == 0) return false;
  *key_ref = Table()[index].key_ref;
  return true;
}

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

bool kmm_KeyRefFindByStorage(uint32_t* key_ref, uint16_t storage_id, uint8_t keyset, uint32_t, uint32_t) {
  PLACEHOLDER("kmm_KeyRefFindByStorage");
  for (const KmmKeyRefStandin& r : Table()) {
    if (storage_id != KMM_STORAGE_ANY && r.storage_id != storage_id) continue;
    if (keyset != 0 && r.keyset != keyset) continue;
    *key_ref = r.key_ref;
    return true;
  }
  return false;
}

bool kmm_KeyRefCreate(uint32_t* key_ref, uint8_t keyset, uint8_t algorithm, uint16_t storage_id, uint16_t key_id,
                      uint32_t key_class, const uint8_t* material, uint16_t length, const char*, uint16_t) {
  PLACEHOLDER("kmm_KeyRefCreate");
  Record("kmm_KeyRefCreate " + std::to_string(keyset) + " " + std::to_string(algorithm) + " " +
         std::to_string(storage_id) + " " + std::to_string(key_id) + " " + std::to_string(key_class) + " " +
         std::to_string(length));
  if (Table().size() >= KMM_KEY_REFS) return false;
  uint32_t handle = 1;
  for (const KmmKeyRefStandin& r : Table()) handle = std::max(handle, r.key_ref + 1);
  Table().push_back({handle, keyset, algorithm, storage_id, key_id, {material, material + length}});
  *key_ref = handle;
  return true;
}

void kmm_KeyRefErase(uint8_t mask) {
  PLACEHOLDER("kmm_KeyRefErase");
  Record("kmm_KeyRefErase " + std::to_string(mask));
  std::vector<KmmKeyRefStandin>& t = Table();
  std::vector<KmmKeyRefStandin> kept;
  for (uint32_t i = 0; i < t.size(); ++i) {
    const bool erase = mask == 0xFF || (mask == 0xFD && i < kFirstHalf) || (mask == 0xFE && i >= kFirstHalf) ||
                       (mask != 0xFD && mask != 0xFE && AlgorithmInMask(t[i].algorithm, mask));
    if (erase) {
      Wipe(&t[i].material);
    } else {
      kept.push_back(std::move(t[i]));
    }
  }
  t = std::move(kept);
}

void kmm_KeyRefSave() {
  PLACEHOLDER("kmm_KeyRefSave");
  Record("kmm_KeyRefSave");
}

void kmm_KeyRefMark(uint32_t key_ref) {
  PLACEHOLDER("kmm_KeyRefMark");
  Record("kmm_KeyRefMark " + std::to_string(key_ref));
}

void kmm_KeyEraseCheck(uint32_t type, KmmEraseCheck* out) {
  PLACEHOLDER("kmm_KeyEraseCheck");
  Record("kmm_KeyEraseCheck " + std::to_string(type));
  out->ok = g_fake.erase_check_ok;
}

void kmm_KeyTableStartupAction() {
  PLACEHOLDER("kmm_KeyTableStartupAction");
  Record("kmm_KeyTableStartupAction");
}

uint8_t kmm_KeyPresentFlag() {
  PLACEHOLDER("kmm_KeyPresentFlag");
  for (const KmmKeyRefStandin& r : Table())
    if (!r.material.empty()) return 1;
  return 0;
}

void kmm_KeyTableLoad() {
  PLACEHOLDER("kmm_KeyTableLoad");
  Record("kmm_KeyTableLoad");
}

void kmm_KeyRefStandinAdd(const KmmKeyRefStandin& ref) {
  KmmKeyRefStandin* r = Find(ref.key_ref);
  if (r != nullptr) {
    *r = ref;
  } else {
    Table().push_back(ref);
  }
}

void kmm_KeyRefStandinClear() {
  for (KmmKeyRefStandin& r : Table()) Wipe(&r.material);
  Table().clear();
}

const std::vector<KmmKeyRefStandin>& kmm_KeyRefStandinTable() { return Table(); }

KmmTableFake* kmm_TableFake() { return &g_fake; }
void kmm_TableFakeReset() { g_fake = {}; }
