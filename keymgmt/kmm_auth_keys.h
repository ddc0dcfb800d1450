// The unit key table: eight 16-byte link authentication keys, each bound to
// one unit identity (SUID), kept in persistent variable 3 with a changed flag
// of its own.
//
// Image (184 bytes, the exact value of variable 3): 8 records of 23 bytes,
// record i at 23 x i, no header:
//   OFFSET SIZE FIELD
//     0     7   SUID: WACN (20 bits) << 36 | System ID (12 bits) << 24 |
//               unit id (24 bits), big-endian; all zero: a free record
//     7    16   key
// Example: WACN 0xBEE00, System 0x3A5, unit 0x123456 -> BE E0 03 A5 12 34 56.
// A non-zero SUID is held in at most one record. Deleting a key zeroes its
// SUID and its key bytes, so a deleted key is not left in RAM or in the
// next save.
//
// Keys are stored only through kmm_AuthKeyStore (nothing is built in). A
// lookup hands out the record's key bytes in place, never a copy; no key byte
// is logged. Writers on the PERS task; lookups also on the CP task (one
// thread runs at a time; no operation waits).
#pragma once

#include <cstdint>

#include "cp/core/shared_state.h"

constexpr uint32_t KMM_AUTH_KEY_SLOTS = 8;
constexpr uint32_t KMM_AUTH_KEY_BYTES = 16;
constexpr uint32_t KMM_SUID_BYTES = 7;
constexpr uint16_t KMM_SUID_NONE = 8;  // kmm_SuidKeyFind: no record
constexpr uint16_t KMM_UNIT_KEY_RECORD = KMM_SUID_BYTES + KMM_AUTH_KEY_BYTES;
constexpr uint16_t KMM_UNIT_KEY_TABLE = KMM_AUTH_KEY_SLOTS * KMM_UNIT_KEY_RECORD;  // 184

// SUID <-> 7 bytes; each part is cut to its width.
void kmm_SuidPack(const SuidIdentity& suid, uint8_t (&out)[KMM_SUID_BYTES]);
SuidIdentity kmm_SuidUnpack(const uint8_t (&suid7)[KMM_SUID_BYTES]);

// The index of the first record whose 7 SUID bytes equal the given ones
// (free records not skipped); KMM_SUID_NONE when none does.
uint16_t kmm_SuidKeyFind(const uint8_t* suid7);
// Writes the table to variable 3 when it changed and a session opens; the
// flag stays set otherwise.
void kmm_SuidKeySave();
// The start-up load (run by kmm_KeyTableLoad): variable 3 into the table; a
// never-stored variable gives a zero table with the flag set.
void kmm_SuidKeyLoad();

// Stores the key under the identity: 1 stored or already stored, 0 full.
bool kmm_AuthKeyStore(const uint8_t (&key)[KMM_AUTH_KEY_BYTES], const SuidIdentity& suid);
// True with the record's key bytes and 16 for the identity; false, null and 0.
bool kmm_AuthKeyLookup(uint32_t unit, uint32_t wacn, uint16_t system, const uint8_t** key, uint16_t* length);
// Frees the identity's record (null: every used record); *count the number
// freed; true when it is not 0.
bool kmm_AuthKeyDelete(const uint8_t* suid7, uint16_t* count);
// The first used record at or after *position: its SUID and *position set to
// it, true; false with *position kept when none or *position above 7.
bool kmm_AuthKeyAt(uint16_t* position, uint8_t (&suid7)[KMM_SUID_BYTES]);

// Test support (kmm_KeysTestPowerUp runs it): the table and flag at power-up.
void kmm_SuidKeysTestPowerUp();
bool kmm_KeysTestUnitKeysChanged();
