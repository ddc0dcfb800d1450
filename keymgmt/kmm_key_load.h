// The key load commands: message 30 (keysets of keys) and message 32 (one
// temporary key, storage 5001), both answered with message 29.
//
// Message 30 body, big-endian: the decryption instruction; u8 keyset count;
// per keyset: u8 format (bit 6: three further bytes after the algorithm;
// bit 5: five more after those; bits 0-4: a name length), u8 keyset id, u8
// algorithm id, the further bytes and the name (skipped), u8 key length, u8
// key count, the key items (kmm_key_items.h).
// Message 32 body: the decryption instruction, u8 key length, u8 algorithm
// id, one key item.
// Message 29 body: u8 acknowledged id (30 or 32), u8 item count, per item
// u8 algorithm id, u16 key id, u8 status. e.g. one DES key 0x0042 stored:
//   1E 01 81 00 42 00
//
// Message 30 ends with kmm_HandlerDone(0, first failing key status) and marks
// the key table changed unless it held no keyset; message 32's item runs when
// the engine takes the message (before verification) and its handler answers
// with the decryption instruction's status, else the item's.
//
// PERS task, inside the engine's items; each key item's completion posts the
// next step.
#pragma once

#include <cstdint>

#include "keymgmt/kmm_key_items.h"

enum : uint32_t {
  KMM_LOG_KEY_LOAD_FIELD = 14330,  // a short read or write of a key load field
  KMM_LOG_KEY_LOAD_STATE = 14331,  // a step in a state it does not apply to (state, 0)
  KMM_LOG_KEY_LOAD_EMPTY = 14332,  // message 30 without keysets
};

void kmm_HandleKeysetLoad();
void kmm_KeysetLoadNext();
void kmm_KeysetKeyStart();
void kmm_OnKeysetKeyCb(const KmmKeyItemResult* result);
void kmm_KeysetKeyResult(const KmmKeyItemResult* result);
void kmm_KeysetLoadFinish(bool silent);

// The engine's entry for a received message 32 before its verification.
void kmm_SingleKeyStart();
void kmm_OnSingleKeyCb(const KmmKeyItemResult* result);
void kmm_SingleKeyResult(const KmmKeyItemResult* result);
void kmm_HandleSingleKey();
// Whether the decryption instruction of the received message 32 left a
// status (its frame result is then not used).
bool kmm_KeyDataMarked();

// Test support: both progress records idle.
void kmm_KeyLoadTestReset();
