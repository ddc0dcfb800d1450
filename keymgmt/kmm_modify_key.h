// The Modify Key command (message 19), answered with the rekey
// acknowledgement (message 29).
//
// Message 19 body, big-endian: the decryption instruction (with its extended
// format byte on the key-fill link only); u8 keyset id; u8 algorithm id of
// the keys; u8 key length; u8 key count; the key items (kmm_key_items.h).
// Message 29 body: u8 19; u8 item count (the command's key count); per key
// u8 algorithm id, u16 key id, u8 status. e.g. three keys, the second not
// stored (2):  13 03 81 00 01 00 81 00 02 02 81 00 03 00
//
// The command ends with kmm_HandlerDone(0, first failing key status) and
// marks the key table changed when it held keys; without keys it answers
// 13 00. PERS task, inside the engine's item; each key item's completion
// posts the next step.
#pragma once

#include <cstdint>

#include "keymgmt/kmm_key_items.h"

enum : uint32_t {
  KMM_LOG_REKEY_FIELD = 14335,  // a short read or write of a Modify Key field
  KMM_LOG_REKEY_STATE = 14336,  // a step in a state it does not apply to (state, engine state)
  KMM_LOG_REKEY_EMPTY = 14337,  // a Modify Key command without keys
};

void kmm_HandleModifyKey();
void kmm_RekeyNextItem();
void kmm_OnRekeyItemCb(const KmmKeyItemResult* result);
void kmm_RekeyItemResult(const KmmKeyItemResult* result);

// Test support: the rekey state idle.
void kmm_RekeyTestReset();
