#include "keymgmt/kmm_key_refs.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "keymgmt/kmm_auth_keys.h"
#include "keymgmt/kmm_keys_test.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"

namespace {

constexpr uint32_t kTemps = KMM_STORAGE_TEMP_LAST - KMM_STORAGE_TEMP_FIRST + 1;
constexpr uint16_t kVar4Bytes = KMM_KEY_REFS_VAR4 * KEYREF_RECORD_SIZE;                   // 5032
constexpr uint16_t kVar5Bytes = (KMM_KEY_REFS - KMM_KEY_REFS_VAR4) * KEYREF_RECORD_SIZE;  // 4736
constexpr uint16_t kKeysetBytes = KMM_KEYSETS * KEYSET_ENTRY_SIZE;
static_assert(kVar4Bytes == 5032 && kVar5Bytes == 4736 && kKeysetBytes == 32, "the variables' sizes");

// Record field offsets of the stored image (see the header).
enum : uint32_t {
  kOffStorage = 0,
  kOffKeyId = 2,
  kOffKeyset = 4,
  kOffType = 5,
  kOffAlgorithm = 6,
  kOffName = 7,
  kOffNameLength = 39,
  kOffMaterial = 40,
  kOffMaterialLength = 72,
};

struct Keys {
  KeyRefRecord table[KMM_KEY_REFS];
  KeyRefRecord temps[kTemps];
  KeyRefRecord codeplug;
  uint8_t keysets[kKeysetBytes];
  bool changed;  // a table record or a keyset state changed since the last save
  bool loaded;   // the load of this boot ran
  uint32_t marked;
};
Keys g;

// The finders' reading of a query type.
struct Query {
  uint8_t type;   // compared with keyType unless any
  bool any;       // every type matches
  bool codeplug;  // the codeplug key record is searched
};

Query MapQuery(uint32_t type) {
  switch (type) {
    case KEYREF_QUERY_TRAFFIC:
      return {KEY_TYPE_TRAFFIC, false, true};
    case KEYREF_QUERY_TRAFFIC_TABLE:
      return {KEY_TYPE_TRAFFIC, false, false};
    case KEYREF_QUERY_ANY_TABLE:
      return {0, true, false};
    case KEYREF_QUERY_ANY:
      return {0, true, true};
    default:
      return {static_cast<uint8_t>(type), false, true};
  }
}

bool TypeMatches(const KeyRefRecord& r, const Query& q) { return q.any || r.keyType() == q.type; }
bool StateMatches(const KeyRefRecord& r, uint32_t state) {
  return state == KEYSET_STATE_ANY || kmm_KeysetState(r.keysetId()) == state;
}
bool Empty(const KeyRefRecord& r) { return r.storageId() == 0; }
// Only the temporary record of 5001 is ever found: the others are copies
// their users hold by reference.
bool TempFindable(const KeyRefRecord& r) { return r.storageId() == KMM_STORAGE_TEMP_FIRST; }

void MakeEmpty(KeyRefRecord* r) {
  std::memset(r->image, 0, sizeof r->image);
  r->image[kOffAlgorithm] = KMM_ALGORITHM_CLEAR;
}

KeyRefRecord* RecordOf(uint32_t ref) {
  if (ref >= 1 && ref <= KMM_KEY_REFS) return &g.table[ref - 1];
  if (ref >= KMM_REF_TEMP_FIRST && ref < KMM_REF_TEMP_FIRST + kTemps) return &g.temps[ref - KMM_REF_TEMP_FIRST];
  if (ref == KMM_REF_CODEPLUG) return &g.codeplug;
  return nullptr;
}

uint32_t TableRef(uint32_t index) { return index + 1; }
uint32_t TempRef(uint32_t slot) { return KMM_REF_TEMP_FIRST + slot; }
bool IsTableRef(uint32_t ref) { return ref >= 1 && ref <= KMM_KEY_REFS; }
bool IsTempRef(uint32_t ref) { return ref >= KMM_REF_TEMP_FIRST && ref < KMM_REF_TEMP_FIRST + kTemps; }

uint8_t* KeysetEntry(uint32_t i) { return g.keysets + i * KEYSET_ENTRY_SIZE; }
uint32_t EntryState(uint32_t i) { return sys_GetBe32(KeysetEntry(i) + 4); }

// The three passes of both finders; match(record) decides.
template <typename Match, typename MatchCodeplug>
bool Find(uint32_t* key_ref, const Query& q, Match match, MatchCodeplug match_codeplug) {
  for (uint32_t s = 0; s < kTemps; ++s) {
    if (TempFindable(g.temps[s]) && match(g.temps[s])) {
      *key_ref = TempRef(s);
      return true;
    }
  }
  for (uint32_t i = 0; i < KMM_KEY_REFS; ++i) {
    if (!Empty(g.table[i]) && match(g.table[i])) {
      *key_ref = TableRef(i);
      return true;
    }
  }
  if (q.codeplug && !Empty(g.codeplug) && TypeMatches(g.codeplug, q) && match_codeplug(g.codeplug)) {
    *key_ref = KMM_REF_CODEPLUG;
    return true;
  }
  return false;
}

bool InEraseMask(uint8_t algorithm, uint8_t mask) {
  return (algorithm == 0x81 && (mask & 1) != 0) || (algorithm == 0x85 && (mask & 2) != 0) ||
         (algorithm == 0x84 && (mask & 4) != 0) || (algorithm == 0xAA && (mask & 8) != 0);
}

void EraseRange(uint32_t first, uint32_t end) {
  for (uint32_t i = first; i < end; ++i) MakeEmpty(&g.table[i]);
  g.changed = true;
}

// A stored record whose lengths run past their 32-byte fields would make
// every reader of the material or name read beyond the record: such a record
// is emptied (and the flag set, so the next save writes the repair).
void EmptyDamagedRecords() {
  for (KeyRefRecord& r : g.table) {
    if (r.materialLength() <= KMM_KEY_MAX && r.nameLength() <= KMM_NAME_MAX) continue;
    log_Error(KMM_LOG_DAMAGED_RECORD, HAL_HERE(), 0, 0);
    MakeEmpty(&r);
    g.changed = true;
  }
}

void SaveAfterLoadOnPers(void*) { kmm_KeyRefSave(); }

}  // namespace

const KeyRefRecord* kmm_KeyRefRecord(uint32_t key_ref) { return RecordOf(key_ref); }

bool kmm_KeyRefFindByStorage(uint32_t* key_ref, uint16_t storage_id, uint8_t keyset, uint32_t type, uint32_t state) {
  *key_ref = 0;
  if (storage_id == 0 || type == 0 || state == 0) return false;
  const Query q = MapQuery(type);
  return Find(
      key_ref, q,
      [&](const KeyRefRecord& r) {
        return (storage_id == KMM_STORAGE_ANY || r.storageId() == storage_id) &&
               (keyset == 0 || r.keysetId() == keyset) && TypeMatches(r, q) && StateMatches(r, state);
      },
      [&](const KeyRefRecord& r) { return r.storageId() == storage_id; });
}

bool kmm_KeyRefFindByAlgKey(uint32_t* key_ref, uint8_t algorithm, uint16_t key_id, uint32_t type, uint32_t state) {
  *key_ref = 0;
  if (algorithm == KMM_ALGORITHM_CLEAR || type == 0 || state == 0) return false;
  const Query q = MapQuery(type);
  const auto same_key = [&](const KeyRefRecord& r) { return r.algorithmId() == algorithm && r.keyId() == key_id; };
  return Find(
      key_ref, q, [&](const KeyRefRecord& r) { return same_key(r) && TypeMatches(r, q) && StateMatches(r, state); },
      same_key);
}

uint16_t kmm_KeyRefStorageByAlgKey(uint8_t algorithm, uint16_t key_id, uint32_t state) {
  uint32_t ref = 0;
  if (!kmm_KeyRefFindByAlgKey(&ref, algorithm, key_id, KEY_TYPE_TRAFFIC, state)) return 0;
  return RecordOf(ref)->storageId();
}

bool kmm_KeyRefAt(uint32_t index, uint32_t* key_ref) {
  if (index >= KMM_KEY_REFS || Empty(g.table[index])) return false;
  *key_ref = TableRef(index);
  return true;
}

void kmm_KeyRefFields(uint32_t key_ref, uint16_t* keyset, uint16_t* algorithm, uint16_t* storage_id, uint16_t* key_id) {
  const KeyRefRecord* r = RecordOf(key_ref);
  if (r == nullptr && key_ref != 0) log_Error(KMM_LOG_BAD_REFERENCE, HAL_HERE(), 0, 0);
  *keyset = r != nullptr ? r->keysetId() : 0;
  *algorithm = r != nullptr ? r->algorithmId() : KMM_ALGORITHM_CLEAR;
  *storage_id = r != nullptr ? r->storageId() : 0;
  *key_id = r != nullptr ? r->keyId() : 0;
}

void kmm_KeyRefMaterial(uint32_t key_ref, uint8_t** material, uint16_t* length) {
  KeyRefRecord* r = RecordOf(key_ref);
  if (material == nullptr || length == nullptr || r == nullptr) {
    log_Error(KMM_LOG_NULL_POINTER, HAL_HERE(), 0, 0);
    if (material != nullptr) *material = nullptr;
    if (length != nullptr) *length = 0;
    return;
  }
  *material = r->image + kOffMaterial;
  *length = r->materialLength();
}

void kmm_KeyRefCollect(KeyRefList* out, uint32_t state, uint8_t keyset, uint8_t algorithm) {
  out->count = 0;
  if (state == 0 || algorithm == KMM_ALGORITHM_CLEAR) return;
  for (uint32_t i = 0; i < KMM_KEY_REFS; ++i) {
    const KeyRefRecord& r = g.table[i];
    if (Empty(r) || (keyset != 0 && r.keysetId() != keyset) || (algorithm != 0xFF && r.algorithmId() != algorithm) ||
        !StateMatches(r, state))
      continue;
    out->refs[out->count++] = TableRef(i);
  }
}

uint32_t kmm_KeysetState(uint8_t keyset) {
  if (keyset == 0) log_Error(KMM_LOG_KEYSET_ZERO, HAL_HERE(), 0, 0);
  for (uint32_t i = 0; i < KMM_KEYSETS; ++i)
    if (KeysetEntry(i)[0] == keyset) return EntryState(i);
  return 0;
}

bool kmm_KeysetSameGroup(uint8_t a, uint8_t b) { return a != 0 && b != 0 && (a & 0xF0) == (b & 0xF0); }

void kmm_KeysetCollect(KeysetList* out, uint32_t state, uint8_t algorithm, uint8_t group) {
  out->count = 0;
  if (state == 0 || algorithm == KMM_ALGORITHM_CLEAR) return;
  const auto wanted = [&](uint8_t id, uint32_t s) {
    return s != 0 && (state == KEYSET_STATE_ANY || s == state) && (group == 0xFF || (id & 0xF0) == group);
  };
  if (algorithm == 0xFF) {
    for (uint32_t i = 0; i < KMM_KEYSETS; ++i)
      if (wanted(KeysetEntry(i)[0], EntryState(i))) out->ids[out->count++] = KeysetEntry(i)[0];
    return;
  }
  for (const KeyRefRecord& r : g.table) {
    if (Empty(r) || r.algorithmId() != algorithm) continue;
    const uint8_t id = r.keysetId();
    bool held = false;
    for (uint32_t k = 0; k < out->count; ++k) held = held || out->ids[k] == id;
    // A keyset outside the keyset table has state 0 and is never listed, so
    // the list stays within the table's four entries.
    if (!held && out->count < KMM_KEYSETS && wanted(id, kmm_KeysetState(id))) out->ids[out->count++] = id;
  }
}

void kmm_KeysetListGroup(KeysetList* out, uint8_t* active_position, uint8_t group) {
  *active_position = 0;
  kmm_KeysetCollect(out, KEYSET_STATE_ANY, 0xFF, group);
  for (uint8_t i = 0; i < out->count; ++i) {
    if (kmm_KeysetState(out->ids[i]) == KEYSET_ACTIVE) {
      *active_position = i;
      return;
    }
  }
}

uint8_t kmm_KeysetGroupKeyType(uint8_t group) {
  if (group == 0xF0) return KEY_TYPE_KEK;
  KeysetList sets{};
  uint8_t active = 0;
  kmm_KeysetListGroup(&sets, &active, group);
  for (uint8_t i = 0; i < sets.count; ++i) {
    if (sets.ids[i] == 0) continue;  // keyset 0 would collect every keyset
    static KeyRefList keys;          // 530 bytes: kept off the caller's stack
    kmm_KeyRefCollect(&keys, KEYSET_STATE_ANY, sets.ids[i], 0xFF);
    if (keys.count != 0) return RecordOf(keys.refs[0])->keyType();
  }
  return 0;
}

void kmm_KeysetActivate(uint8_t keyset) {
  if (keyset == 0) {
    log_Error(KMM_LOG_KEYSET_ZERO, HAL_HERE(), 0, 0);
    return;
  }
  for (uint32_t i = 0; i < KMM_KEYSETS; ++i) {
    uint8_t* e = KeysetEntry(i);
    if (e[0] == keyset) {
      sys_PutBe32(e + 4, KEYSET_ACTIVE);
    } else if (kmm_KeysetSameGroup(e[0], keyset)) {
      sys_PutBe32(e + 4, KEYSET_INACTIVE);
    }
  }
  g.changed = true;
}

bool kmm_KeyRefCreate(uint32_t* key_ref, uint8_t keyset, uint8_t algorithm, uint16_t storage_id, uint16_t key_id,
                      uint32_t type, const uint8_t* material, uint16_t length, const char* name, uint16_t name_length) {
  *key_ref = 0;
  if (material == nullptr || length > KMM_KEY_MAX || storage_id == 0 || name_length > KMM_NAME_MAX ||
      (name_length != 0 && name == nullptr)) {
    log_Error(KMM_LOG_STORE_REFUSED, HAL_HERE(), 0, 0);
    return false;
  }
  uint32_t ref = 0;
  uint8_t written_type = static_cast<uint8_t>(type);
  if (type == KEYREF_TYPE_CODEPLUG) {
    ref = KMM_REF_CODEPLUG;
    written_type = KEY_TYPE_TRAFFIC;
  } else if (storage_id >= KMM_STORAGE_TEMP_FIRST && storage_id <= KMM_STORAGE_TEMP_LAST) {
    ref = TempRef(storage_id - KMM_STORAGE_TEMP_FIRST);
  } else {
    for (uint32_t i = 0; ref == 0 && i < KMM_KEY_REFS; ++i)
      if (Empty(g.table[i])) ref = TableRef(i);
    if (ref == 0) return false;  // full: a run-time state, not a fault
    if (type == KEYREF_QUERY_TRAFFIC_TABLE) written_type = KEY_TYPE_TRAFFIC;
  }
  // Bytes past the new lengths stay as they were: zeros in a record taken
  // from the empty state.
  uint8_t* p = RecordOf(ref)->image;
  p[kOffNameLength] = static_cast<uint8_t>(name_length);
  p[kOffKeyset] = keyset;
  p[kOffAlgorithm] = algorithm;
  sys_PutBe16(p + kOffStorage, storage_id);
  sys_PutBe16(p + kOffKeyId, key_id);
  p[kOffType] = written_type;
  std::memcpy(p + kOffMaterial, material, length);
  p[kOffMaterialLength] = static_cast<uint8_t>(length);
  if (name != nullptr && name_length != 0) std::memcpy(p + kOffName, name, name_length);
  if (IsTableRef(ref)) g.changed = true;
  *key_ref = ref;
  return true;
}

void kmm_KeyRefCopyToTemp(uint32_t* out, uint32_t source, uint16_t storage_id) {
  if (out == nullptr) {
    log_Error(KMM_LOG_NULL_POINTER, HAL_HERE(), 0, 0);
    return;
  }
  *out = 0;
  if (storage_id != 5002 && storage_id != 5004) {
    log_Error(KMM_LOG_COPY_STORAGE, HAL_HERE(), 0, 0);
    return;
  }
  const KeyRefRecord* src = RecordOf(source);
  if (src == nullptr) {
    log_Error(KMM_LOG_NULL_POINTER, HAL_HERE(), 0, 0);
    return;
  }
  const uint32_t ref = TempRef(storage_id - KMM_STORAGE_TEMP_FIRST);
  KeyRefRecord* dst = RecordOf(ref);
  std::memmove(dst->image, src->image, sizeof dst->image);
  sys_PutBe16(dst->image + kOffStorage, storage_id);
  *out = ref;
}

void kmm_KeyRefClear(uint32_t key_ref) {
  if (IsTableRef(key_ref)) {
    MakeEmpty(RecordOf(key_ref));
    g.changed = true;
  } else if (IsTempRef(key_ref)) {
    MakeEmpty(RecordOf(key_ref));
  }
}

void kmm_KeyRefErase(uint8_t mask) {
  if (mask == KMM_ERASE_ALL) return EraseRange(0, KMM_KEY_REFS);
  if (mask == KMM_ERASE_VAR4) return EraseRange(0, KMM_KEY_REFS_VAR4);
  if (mask == KMM_ERASE_VAR5) return EraseRange(KMM_KEY_REFS_VAR4, KMM_KEY_REFS);
  for (KeyRefRecord& r : g.table)
    if (!Empty(r) && InEraseMask(r.algorithmId(), mask)) MakeEmpty(&r);
  g.changed = true;
}

uint8_t kmm_KeyByteOddParity(uint8_t value) {
  value ^= static_cast<uint8_t>(value >> 4);
  value ^= static_cast<uint8_t>(value >> 2);
  value ^= static_cast<uint8_t>(value >> 1);
  return value & 1;
}

uint8_t kmm_KeyValidate(uint8_t algorithm, const uint8_t* material, uint8_t length) {
  if (material == nullptr) {
    log_Error(KMM_LOG_VALIDATE_NULL, HAL_HERE(), 0, 0);
    return 1;
  }
  switch (algorithm) {
    case 0x81:
      if (length != 8) return 3;
      for (uint8_t i = 0; i < 8; ++i)
        if (kmm_KeyByteOddParity(material[i]) == 0) return 2;
      return 0;
    case 0x84:
      return length == 32 ? 0 : 3;
    case 0x85:
      return length == 16 ? 0 : 3;
    case 0xAA:
      return length == 5 ? 0 : 3;
    default:
      return 4;
  }
}

void kmm_KeyTableLoad() {
  if (g.loaded) return;
  g.loaded = true;
  (void)nv_Read(KMM_NV_KEYSETS, g.keysets, kKeysetBytes);
  if (!nv_Read(KMM_NV_RECORDS_A, g.table, kVar4Bytes)) kmm_KeyRefErase(KMM_ERASE_VAR4);
  if (!nv_Read(KMM_NV_RECORDS_B, g.table + KMM_KEY_REFS_VAR4, kVar5Bytes)) kmm_KeyRefErase(KMM_ERASE_VAR5);
  EmptyDamagedRecords();
  kmm_SuidKeyLoad();
  // What the load reset or repaired is saved at once, but by a posted call:
  // the load runs inside the tasks' start-up, where a flash commit must not
  // run, and the PERS task takes its messages only once the tasks are
  // released. The save writes nothing when the load changed nothing.
  sys_PostCallNoArgs(TASK_PERS, SaveAfterLoadOnPers);
}

void kmm_KeyRefSave() {
  kmm_SuidKeySave();
  if (!g.changed || !nv_BeginUpdate()) return;  // refused: the flag stays for the next save
  nv_Write(KMM_NV_RECORDS_A, g.table, kVar4Bytes);
  nv_Write(KMM_NV_RECORDS_B, g.table + KMM_KEY_REFS_VAR4, kVar5Bytes);
  nv_Write(KMM_NV_KEYSETS, g.keysets, kKeysetBytes);
  nv_EndUpdate(nullptr);
  g.changed = false;
}

bool kmm_KeyRefSaveDurable(NvWaiter* waiter) {
  if (!nv_BeginUpdate()) return false;
  kmm_KeyRefSave();
  nv_EndUpdate(waiter);
  return true;
}

void kmm_KeyRefClearCodeplug() { MakeEmpty(&g.codeplug); }

void kmm_KeyTableStartupAction() {
  nv_SetCodeplugDependent(KMM_NV_RECORDS_A, 1);
  nv_SetCodeplugDependent(KMM_NV_RECORDS_B, 1);
  nv_SetCodeplugDependent(KMM_NV_KEYSETS, 1);
}

void kmm_KeyRefMark(uint32_t key_ref) { g.marked = key_ref; }

void kmm_KeyEraseCheck(uint32_t, KmmEraseCheck* out) {
  if (out == nullptr) {
    log_Error(KMM_LOG_NULL_POINTER, HAL_HERE(), 0, 0);
    return;
  }
  out->ok = 1;
}

uint8_t kmm_KeyPresentFlag() {
  for (const KeyRefRecord& r : g.table)
    if (!Empty(r) && r.materialLength() != 0) return 1;
  const KeyRefRecord& temp = g.temps[0];
  if (!Empty(temp) && temp.materialLength() != 0) return 1;
  return !Empty(g.codeplug) && g.codeplug.materialLength() != 0 ? 1 : 0;
}

// ---- Test support ----

void kmm_KeysTestPowerUp() {
  std::memset(&g, 0, sizeof g);
  kmm_SuidKeysTestPowerUp();
}

bool kmm_KeysTestWriteImage(uint32_t key_ref, const uint8_t (&image)[KEYREF_RECORD_SIZE]) {
  KeyRefRecord* r = RecordOf(key_ref);
  if (r == nullptr) return false;
  std::memcpy(r->image, image, sizeof image);
  return true;
}

void kmm_KeysTestEmptyRecords() {
  for (KeyRefRecord& r : g.table) MakeEmpty(&r);
  for (KeyRefRecord& r : g.temps) MakeEmpty(&r);
  MakeEmpty(&g.codeplug);
}

bool kmm_KeysTestTableChanged() { return g.changed; }
uint32_t kmm_KeysTestMarked() { return g.marked; }
const uint8_t* kmm_KeysTestKeysetImage() { return g.keysets; }

