// The key item store: one key item of a key-loading message (30, 32 or 19)
// read from the engine's input stream, its key deciphered with the message's
// key-encryption key, checked and stored in the key reference table (or the
// stored key erased), and a status with the item's key id reported.
//
// Key item, big-endian:
//   u8  format      bit 7 key-encryption key (type 2), else traffic key (1);
//                   bit 6 four further bytes follow the key; bit 5 erase the
//                   stored key; bits 0-4 the name length
//   u16 storage id
//   u16 key id
//   key             the request's key length in bytes, enciphered unless the
//                   item is an erase order
//   4 bytes         only with format bit 6; not used
//   name            format & 0x1F bytes
// e.g. a clear DES traffic key, storage 0x1001, key id 0x0042, no name:
//   00 10 01 00 42 <8 key bytes>
//
// Key lengths: at most 32 bytes, or 40 when the key-encryption key is an
// AES one (0x84, 0x85), whose RFC 3394 wrap adds 8 bytes; a longer key is
// consumed and refused with status 1. A wrapped key must unwrap to the
// default integrity value 0xA6 x 8 (else status 4) and at most 32 bytes.
//
// Statuses: 0 stored or erased; 1 not performed (length, parity, class not
// allowed in the keyset, decipher failed, unsupported key-encryption key,
// a clear key over a transport that is not local, a temporary key that is not
// a plain traffic key); 2 keyset 0, storage 0, storage outside the keyset,
// unknown keyset, erase of a key not stored; 4 integrity; 5 table full; 9
// algorithm not available; any other the decryption instruction's status.
//
// The key stream is zeroed before it is freed; no key byte is logged. One
// item at a time, PERS task; deciphering runs on the CP task's block machine
// and posts back. The completion is called exactly once per item, on PERS
// (possibly inside kmm_KeyItemStart): callers post their next step.
#pragma once

#include <cstdint>

#include "cp/network/crypto_machines.h"

struct KmmKeyItemResult {
  uint8_t status;
  uint8_t spare;
  uint16_t keyId;
};
using KmmKeyItemDoneFn = void (*)(const KmmKeyItemResult* result);

struct KmmKeyItemRequest {
  uint32_t kek;  // key reference of the key-encryption key, 0 none
  uint8_t algorithm;
  uint8_t keyset;
  uint8_t keyLength;
  uint8_t singleKey;  // 1: the temporary key of message 32 (storage 5001)
  KmmKeyItemDoneFn done;
};

constexpr uint16_t KMM_STORAGE_SINGLE_KEY = 5001;
constexpr uint8_t KMM_WRAPPED_KEY_MAX = 40;

enum : uint32_t {
  KMM_LOG_KEY_ITEM_FIELD = 14320,   // a short read of a key item field
  KMM_LOG_KEY_ITEM_STREAM = 14321,  // a decipher completion for another stream (dropped)
  KMM_LOG_KEY_ITEM_BUSY = 14322,    // an item started while one is in progress, or none to end
};

void kmm_KeyItemStart(const KmmKeyItemRequest* request);
// The block machine's completion (CP task): posts kmm_KeyDeciphered to PERS.
void kmm_OnKeyDecipheredCb(const CryptoStreamResult* result);
void kmm_KeyDeciphered(const CryptoStreamResult* result);
void kmm_KeyItemStore(uint8_t status);
void kmm_KeyItemDone(uint8_t status);

// Test support: no item in progress (its stream freed).
void kmm_KeyItemTestReset();
