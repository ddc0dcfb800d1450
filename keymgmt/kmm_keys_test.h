// Test support of the key store: the areas at power-up, a raw record image
// written unchecked (for records no writer makes), and the RAM state the
// tests look at.
#pragma once

#include <cstdint>
#include <vector>

#include "keymgmt/kmm_auth_keys.h"
#include "keymgmt/kmm_key_refs.h"

// Every area as at power-up: records, temporaries, codeplug key record,
// keysets, unit keys, both changed flags, the marked reference and the
// once-per-boot load.
void kmm_KeysTestPowerUp();
// Writes 74 bytes over the record of a handle (table, temporary or codeplug
// record) without any check; false for a handle naming no record.
bool kmm_KeysTestWriteImage(uint32_t key_ref, const uint8_t (&image)[KEYREF_RECORD_SIZE]);
// Empties the table, the temporary records and the codeplug key record;
// keysets and flags are kept.
void kmm_KeysTestEmptyRecords();
bool kmm_KeysTestTableChanged();

uint32_t kmm_KeysTestMarked();
// The 32-byte keyset table as it would be stored.
const uint8_t* kmm_KeysTestKeysetImage();

// Stores a key through kmm_KeyRefCreate; its handle, 0 when refused.
inline uint32_t kmm_KeysTestStore(uint8_t keyset, uint8_t algorithm, uint16_t storage, uint16_t key_id,
                                  const std::vector<uint8_t>& material = {}, uint32_t type = KEY_TYPE_TRAFFIC) {
  static const uint8_t kNone[1] = {};
  uint32_t ref = 0;
  (void)kmm_KeyRefCreate(&ref, keyset, algorithm, storage, key_id, type,
                         material.empty() ? kNone : material.data(), static_cast<uint16_t>(material.size()),
                         nullptr, 0);
  return ref;
}
