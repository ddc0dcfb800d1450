// Key reference look-ups and the key table operations of key management
// (stand-ins over a test-fed table until the key reference table is built).
// A key reference is a u32 handle; 0 is none (clear). The table holds at most
// KMM_KEY_REFS records; its keys come only from the tests (no key is built
// into the code or the factory image).
//
// Material: kmm_KeyRefCreate copies the caller's bytes (the caller wipes its
// own copy); the record of calls below carries references, ids and lengths,
// never key bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t KMM_ALGORITHM_CLEAR = 0x80;
constexpr uint32_t KMM_KEY_REFS = 132;
constexpr uint16_t KMM_STORAGE_ANY = 5000;
constexpr uint8_t KMM_ERASE_ALL = 0xFF;

// The reference of table record index (0..131) when its storage id is not 0;
// false (and *key_ref 0) otherwise.
bool kmm_KeyRefAt(uint32_t index, uint32_t* key_ref);
// The fields of a key reference; a null reference gives {0, 128, 0, 0}.
void kmm_KeyRefFields(uint32_t key_ref, uint16_t* keyset, uint16_t* algorithm, uint16_t* storage_id, uint16_t* key_id);
// Its key material (null and 0 when there is none). The bytes stay the
// table's.
void kmm_KeyRefMaterial(uint32_t key_ref, uint8_t** material, uint16_t* length);
// True when a reference for the algorithm (never 0x80) and key id exists.
bool kmm_KeyRefFindByAlgKey(uint32_t* key_ref, uint8_t algorithm, uint16_t key_id, uint32_t type, uint32_t key_class);
// True when a reference of the storage id (KMM_STORAGE_ANY: any) exists;
// keyset 0 matches any keyset.
bool kmm_KeyRefFindByStorage(uint32_t* key_ref, uint16_t storage_id, uint8_t keyset, uint32_t type,
                             uint32_t key_class);
// Stores a reference with a copy of the material; false (nothing stored) when
// the table is full.
bool kmm_KeyRefCreate(uint32_t* key_ref, uint8_t keyset, uint8_t algorithm, uint16_t storage_id, uint16_t key_id,
                      uint32_t key_class, const uint8_t* material, uint16_t length, const char* name,
                      uint16_t name_length);
// 0xFF every record, 0xFD records 0..67, 0xFE records 68..131; another mask
// the records of algorithm 0x81 (bit 0), 0x85 (bit 1), 0x84 (bit 2), 0xAA
// (bit 3).
void kmm_KeyRefErase(uint8_t mask);
// Writes the table to the persistent store when it changed.
void kmm_KeyRefSave();
// Marks a reference as the one the user selected.
void kmm_KeyRefMark(uint32_t key_ref);
// The temporary erase check of every key of a type: ok tells success.
struct KmmEraseCheck {
  uint8_t ok;
};
void kmm_KeyEraseCheck(uint32_t type, KmmEraseCheck* out);
// The start-up action: the table's items become codeplug-dependent.
void kmm_KeyTableStartupAction();
// 1 when the table holds a key.
uint8_t kmm_KeyPresentFlag();
// Loads the key tables (PERS task start).
void kmm_KeyTableLoad();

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
// The table's records in order (the tests compare material through it).
const std::vector<KmmKeyRefStandin>& kmm_KeyRefStandinTable();
// The table operations' calls ("name args") and the erase check's answer.
struct KmmTableFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  uint8_t erase_check_ok = 1;
};
KmmTableFake* kmm_TableFake();
void kmm_TableFakeReset();
