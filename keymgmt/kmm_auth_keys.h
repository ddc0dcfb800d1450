// The authentication key store: 8 slots, each holding the 16-byte link
// authentication key of one unit identity. A slot is keyed by the identity
// packed into 7 bytes: WACN 20 bits, System ID 12 bits, unit 24 bits (bits
// above those widths are not part of the identity).
//
// Filled only through kmm_AuthKeyStore (the key management message handlers
// store keys; nothing is built in). Key bytes stay in the store: a lookup
// hands out a pointer to the slot's bytes, never a copy, and the store never
// logs them. Any task; the caller keeps store and lookup on one task.
#pragma once

#include <cstdint>

#include "cp/core/shared_state.h"

constexpr uint32_t KMM_AUTH_KEY_SLOTS = 8;
constexpr uint32_t KMM_AUTH_KEY_BYTES = 16;

// Stores the key in the slot of the same identity, or the first free one;
// false when all 8 hold other identities.
bool kmm_AuthKeyStore(const uint8_t (&key)[KMM_AUTH_KEY_BYTES], const SuidIdentity& suid);
// True with the slot's key bytes and their length (16) when one is held for
// the identity; false with null and 0 otherwise.
bool kmm_AuthKeyLookup(uint32_t unit, uint32_t wacn, uint16_t system, const uint8_t** key, uint16_t* length);

// Test support: zeroes every slot.
void kmm_AuthKeyTestClear();
