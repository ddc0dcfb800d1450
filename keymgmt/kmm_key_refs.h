// Key reference look-ups of key management (stand-ins over a test-fed table
// until the key reference table is built). A key reference is a u32 handle;
// 0 is none (clear).
#pragma once

#include <cstdint>
#include <vector>

constexpr uint16_t KMM_ALGORITHM_CLEAR = 0x80;

// The fields of a key reference; a null reference gives {0, 128, 0, 0}.
void kmm_KeyRefFields(uint32_t key_ref, uint16_t* keyset, uint16_t* algorithm, uint16_t* storage_id, uint16_t* key_id);
// Its key material (null and 0 when there is none). The bytes stay the
// table's.
void kmm_KeyRefMaterial(uint32_t key_ref, uint8_t** material, uint16_t* length);
// True when a reference with the storage id exists (key byte, type and class
// are not told apart by the test-fed table).
bool kmm_KeyRefFindByStorage(uint32_t* key_ref, uint16_t storage_id, uint8_t key, uint32_t type, uint32_t key_class);
// True when a reference for the algorithm (never 0x80) and key id exists.
bool kmm_KeyRefFindByAlgKey(uint32_t* key_ref, uint8_t algorithm, uint16_t key_id, uint32_t type, uint32_t key_class);

struct KmmKeyRefStandin {
  uint32_t key_ref;
  uint16_t keyset;
  uint16_t algorithm;
  uint16_t storage_id;
  uint16_t key_id;
  std::vector<uint8_t> material;
};
void kmm_KeyRefStandinAdd(const KmmKeyRefStandin& ref);
void kmm_KeyRefStandinClear();
