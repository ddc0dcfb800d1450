// The decryption instruction that opens the key-carrying commands, and the
// delete-key command (message 8) with its response (message 9).
//
// Decryption instruction, big-endian:
//   u8 format       0x80: a trailing byte follows the key id; 0x40: the
//                   command is not to be performed (status 1)
//   u8 extended     only where the caller says it is present; not examined
//   u8 algorithm    128: clear, no key named
//   u16 key id      of the key-encryption key
//   u8 trailing     only with format bit 7; not examined
// The decryption status (0 none, 1 not to be performed, 6 the named
// key-encryption key is not held; 6 wins over 1) is reset by each read. A
// found key is copied into temporary record 5004 and its handle returned.
//
// Delete key, command: u8 count, then per key u8 algorithm, u16 key id.
// Response: u8 count, then per key u8 algorithm, u16 key id, u8 status (0
// deleted, 2 no such key). Example: one held key 0x84/0x0102 ->
// 01 84 01 02 00. The command ends with status 0 and the first non-zero
// key status as its detail; keys are deleted with or without a response.
// PERS task.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"

enum : uint32_t {
  KMM_LOG_DECRYPT_FIELD = 14122,  // a short read of a decryption instruction field, or no stream
  KMM_LOG_DELETE_FIELD = 14123,   // a short read or write of a delete-key field
};

void kmm_ReadDecryptionInstruction(ByteStream* body, bool extended_present, uint32_t* kek);
uint8_t kmm_DecryptionStatus();
// The handler of message 8.
void kmm_RespondDeleteKey();
