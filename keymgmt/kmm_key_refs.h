// The key store: every key the radio holds, with its identity.
//
// Areas (all static, zero at power-up):
//   - the key reference table: 132 records, index 0..131; a record is free
//     while its storage id is 0;
//   - four temporary records for storage ids 5001..5004 (slot n - 5001), each
//     holding its own storage id or 0: 5001 a traffic key the engine keeps for
//     temporary use, 5002 the frame protection layer's copy of the MAC key,
//     5003 a key the engine received, 5004 a key-encryption key copied for the
//     key record reader; only 5001 is ever found by a finder;
//   - the codeplug key record (written with type 4, emptied only by zeroize);
//   - the keyset table (4 entries) and the table-changed flag, set by every
//     change of a table record or a keyset state and cleared by a save.
// The temporary records and the codeplug key record live in RAM only.
//
// A key reference is a u32 handle, stable while its record is not cleared or
// written again: 0 none, 1..132 table index + 1, 201..204 the temporary
// records of 5001..5004, 300 the codeplug key record. Any other value is no
// record (logged where a record is required).
//
// KeyRefRecord is held as its stored image, so persistent variables 4
// (records 0..67, 68 x 74 bytes) and 5 (records 68..131, 64 x 74 bytes) are
// byte copies of the table. Image, big-endian:
//   OFFSET SIZE FIELD
//     0     2   storageId        0 empty; 5001..5004 the temporary records
//     2     2   keyId
//     4     1   keysetId         high nibble: keyset group
//     5     1   keyType          1 traffic key, 2 key-encryption key
//     6     1   algorithmId      128 (clear) in an empty record
//     7    32   name             the first nameLength bytes count
//    39     1   nameLength       0..32
//    40    32   material         the first materialLength bytes count
//    72     1   materialLength   0..32
//    73     1   reserved         0, never written
// Example: storage 0x1234, key 0x5678, keyset 0x01, type 1, algorithm 0x84,
// name "AB" -> 12 34 56 78 01 01 84 41 42 00.. 02 <32 material bytes> 20 00.
// The empty record is all zeros but byte 6 = 0x80. A length above 32 never
// leaves the load (the record is emptied), so readers may trust it.
// Version rule: the image is fixed; a change of layout is a new variable.
//
// Keyset table (variable 2, 32 bytes): 4 x {u8 keysetId, 3 reserved, u32
// state big-endian}; states 1 active, 2 inactive, 0 absent; 3 means any in
// queries. Default: 0x01 active, 0x02 inactive, 0xFF active, 0xFE inactive.
//
// Tasks: the writers run on the PERS task; the finders and readers also run
// on the CP task and read records in place. There is no lock: one firmware
// thread runs at a time and no operation waits, so a reader never sees a
// record half written. Key material is never logged or copied out by the
// finders: callers get references and read the bytes in place.
#pragma once

#include <cstdint>
#include "cp/upcalls.h"

struct NvWaiter;

constexpr uint32_t KMM_KEY_REFS = 132;
constexpr uint32_t KMM_KEY_REFS_VAR4 = 68;  // records 0..67 in variable 4
constexpr uint16_t KMM_STORAGE_ANY = 5000;
constexpr uint16_t KMM_STORAGE_TEMP_FIRST = 5001;
constexpr uint16_t KMM_STORAGE_TEMP_LAST = 5004;
constexpr uint8_t KMM_ERASE_ALL = 0xFF;
constexpr uint8_t KMM_ERASE_VAR4 = 0xFD;
constexpr uint8_t KMM_ERASE_VAR5 = 0xFE;
constexpr uint32_t KMM_KEY_MAX = 32;
constexpr uint32_t KMM_NAME_MAX = 32;

constexpr uint8_t KEY_TYPE_KEK = 2;
constexpr uint8_t KEYREF_TYPE_CODEPLUG = 4;           // store: the codeplug key record
constexpr uint8_t KEYREF_QUERY_TRAFFIC = 4;           // traffic keys, codeplug record searched
constexpr uint8_t KEYREF_QUERY_TRAFFIC_TABLE = 5;     // traffic keys, codeplug record not searched
constexpr uint8_t KEYREF_QUERY_ANY_TABLE = 6;         // any type, codeplug record not searched
constexpr uint8_t KEYREF_QUERY_ANY = 7;               // any type
constexpr uint32_t KEYSET_ACTIVE = 1;
constexpr uint32_t KEYSET_INACTIVE = 2;

// Handles of the areas outside the table.
constexpr uint32_t KMM_REF_TEMP_FIRST = 201;  // 5001 .. 204 for 5004
constexpr uint32_t KMM_REF_CODEPLUG = 300;

constexpr uint16_t KEYREF_RECORD_SIZE = 74;
constexpr uint16_t KEYSET_ENTRY_SIZE = 8;
constexpr uint32_t KMM_KEYSETS = 4;

// Persistent variables of the key store.
constexpr uint16_t KMM_NV_KEYSETS = 2;
constexpr uint16_t KMM_NV_UNIT_KEYS = 3;
constexpr uint16_t KMM_NV_RECORDS_A = 4;
constexpr uint16_t KMM_NV_RECORDS_B = 5;

enum : uint32_t {
  KMM_LOG_STORE_REFUSED = 14110,   // kmm_KeyRefCreate: a null material, a length above 32, storage 0, a name length without a name
  KMM_LOG_COPY_STORAGE = 14111,    // kmm_KeyRefCopyToTemp: a storage id other than 5002 and 5004
  KMM_LOG_NULL_POINTER = 14112,    // kmm_KeyRefCopyToTemp / kmm_KeyRefMaterial: a null pointer or no record
  KMM_LOG_KEYSET_ZERO = 14113,     // kmm_KeysetState / kmm_KeysetActivate: keyset id 0
  KMM_LOG_VALIDATE_NULL = 14114,   // kmm_KeyValidate: no material
  KMM_LOG_BAD_REFERENCE = 14115,   // a handle naming no record
  KMM_LOG_DAMAGED_RECORD = 14116,  // load: a stored record with a length above 32, emptied
};

// One key reference record, as stored. Fields are read through the
// accessors; only the key store writes records.
struct KeyRefRecord {
  uint8_t image[KEYREF_RECORD_SIZE];

  uint16_t storageId() const { return static_cast<uint16_t>(image[0] << 8 | image[1]); }
  uint16_t keyId() const { return static_cast<uint16_t>(image[2] << 8 | image[3]); }
  uint8_t keysetId() const { return image[4]; }
  uint8_t keyType() const { return image[5]; }
  uint8_t algorithmId() const { return image[6]; }
  const uint8_t* name() const { return image + 7; }
  uint8_t nameLength() const { return image[39]; }
  const uint8_t* material() const { return image + 40; }
  uint8_t materialLength() const { return image[72]; }
};
static_assert(sizeof(KeyRefRecord) == KEYREF_RECORD_SIZE, "the stored image");

struct KeyRefList {
  uint32_t refs[KMM_KEY_REFS];
  uint16_t count;
};
struct KeysetList {
  uint8_t ids[KMM_KEYSETS];
  uint8_t count;
};

// The record of a handle; null for 0 and for a handle naming no record.
const KeyRefRecord* kmm_KeyRefRecord(uint32_t key_ref);

// ---- Finders (any task) ----
// Query types: 0 refused; 1 traffic; 2 key-encryption; 4 traffic; 5 traffic,
// table and temporary only; 6 any, table and temporary only; 7 any; other
// values compared as given. state: 1 active, 2 inactive, 3 any; 0 refused.
// Passes: temporary record 5001, then the table by index, then the codeplug
// key record (storage id and type only). Null reference and false when none.
bool kmm_KeyRefFindByStorage(uint32_t* key_ref, uint16_t storage_id, uint8_t keyset, uint32_t type, uint32_t state);
// The storage id of the traffic key kmm_KeyRefFindByAlgKey finds (type 1); 0 none.
uint16_t kmm_KeyRefStorageByAlgKey(uint8_t algorithm, uint16_t key_id, uint32_t state);
// The reference of table record index (0..131) when not empty; else false and
// *key_ref untouched.
bool kmm_KeyRefAt(uint32_t index, uint32_t* key_ref);
// Every non-empty table record matching (state 3 any, keyset 0 any, algorithm
// 255 any), in index order; empty for state 0 or algorithm 128.
void kmm_KeyRefCollect(KeyRefList* out, uint32_t state, uint8_t keyset, uint8_t algorithm);

// ---- Keysets ----
uint32_t kmm_KeysetState(uint8_t keyset);
bool kmm_KeysetSameGroup(uint8_t a, uint8_t b);
// Distinct keyset ids: algorithm 255 from the keyset table, else those of the
// table records of that algorithm; group 0x00..0xF0 or 255 any.
void kmm_KeysetCollect(KeysetList* out, uint32_t state, uint8_t algorithm, uint8_t group);
// The keysets of a group and the list position of its first active one (0 when none).
void kmm_KeysetListGroup(KeysetList* out, uint8_t* active_position, uint8_t group);
// The key type of a group's keys: 2 for 0xF0, else the type of the first
// record of its first keyset holding one, 0 when none does.
uint8_t kmm_KeysetGroupKeyType(uint8_t group);
// The keyset becomes active, the others of its group inactive; sets the
// table-changed flag. Keyset 0: logged, nothing changes.
void kmm_KeysetActivate(uint8_t keyset);

// ---- Writers (PERS task) ----
// Stores a key: type 4 into the codeplug key record (as type 1), storage ids
// 5001..5004 into their temporary record, else into the first free table
// record (type 5 as 1). Refused (logged, false): null material, material or
// name above 32, storage 0, a name length without a name. A full table gives
// false without a log. The material is copied; the caller wipes its copy.
bool kmm_KeyRefCreate(uint32_t* key_ref, uint8_t keyset, uint8_t algorithm, uint16_t storage_id, uint16_t key_id,
                      uint32_t type, const uint8_t* material, uint16_t length, const char* name, uint16_t name_length);
// Copies a record into temporary 5002 or 5004 and sets its storage id.
void kmm_KeyRefCopyToTemp(uint32_t* out, uint32_t source, uint16_t storage_id);
// Empties a table record (flag set) or a temporary record; anything else is
// left alone.
void kmm_KeyRefClear(uint32_t key_ref);
// 0xFF every table record, 0xFD records 0..67, 0xFE records 68..131; any
// other mask the records of algorithm 0x81 (bit 0), 0x85 (bit 1), 0x84 (bit
// 2), 0xAA (bit 3). Sets the table-changed flag.
void kmm_KeyRefErase(uint8_t mask);
// 0 valid, 1 no material, 2 parity error, 3 wrong length, 4 algorithm not handled.
uint8_t kmm_KeyValidate(uint8_t algorithm, const uint8_t* material, uint8_t length);
uint8_t kmm_KeyByteOddParity(uint8_t value);

// ---- Load and save (PERS task) ----
// Once per boot, at the PERS task's start (a later call does nothing): reads
// variables 2, 4, 5 and 3 and empties damaged records; what it reset (never
// stored, damaged) keeps its changed flag for the next kmm_KeyRefSave, so no
// flash commit runs inside the start-up.
void kmm_KeyTableLoad();
// The unit keys first, then variables 4, 5 and 2 in one update session when
// the table changed; a refused session keeps the flag for the next save.
void kmm_KeyRefSave();
// kmm_KeyRefSave inside one more update session, closed with waiter: its
// call-back runs (DATABASE task) once every change made so far is durable in
// flash, variable 3 included. False, nothing saved and no call-back, when the
// store refuses the session.
bool kmm_KeyRefSaveDurable(NvWaiter* waiter);
// Empties the codeplug key record in RAM (zeroize); the next start fills it
// from the codeplug again.
void kmm_KeyRefClearCodeplug();
// Marks variables 4, 5 and 2 codeplug-dependent.
void kmm_KeyTableStartupAction();

// ---- Trunking's seams ----
// Keeps the reference as the one the user selected (RAM only).
void kmm_KeyRefMark(uint32_t key_ref);
// The erase check of every key of a type: ok 1.
struct KmmEraseCheck {
  uint8_t ok;
};
void kmm_KeyEraseCheck(uint32_t type, KmmEraseCheck* out);
// 1 when a table record, temporary 5001 or the codeplug key record holds material.
uint8_t kmm_KeyPresentFlag();
