// The inventory command (message 13) and its response (message 14): one list
// of the radio's key management state, chosen by the type byte the response
// echoes first. Body behind the echoed type, big-endian:
//   2/3   u16 count; u8 keyset id each (active / inactive keysets)
//   4/5   u16 group count; per group u8 keyset, u8 algorithm (0x81 groups
//         first, then 0x84), u8 key count, u16 key id each
//   11    u16 count (1, 2 with a group RSI); per RSI u24 RSI, its message
//         number (2 bytes on the key-fill link, else the response's width)
//   0xF7  u8 flags (0x01 a current SUID, 0x02 its key loaded), 7-byte SUID,
//         u8 status (0, or 15 without a current SUID)
//   0xF8  u24 next, u8 number; per entry 7-byte SUID, u8 flags (0x01 key
//         loaded, 0x02 current)
//   0xF9  u16 count; per keyset u8 0x80 (key-encryption keys) or 0, u8 id, 0x81
//   0xFD  u24 next, u16 number; per key u8 keyset, u16 storage, u8 algorithm,
//         u16 key id
//   0xFE  u16 message-number window
//   0xFF  u24 facility RSI
// Paged lists (0xF8, 0xFD) are read as u24 start, u16 wanted: number =
// min(wanted, count - start), next = start + number, 0 at the end; a start
// at or beyond the count gives 0/0 (0xF8 then does not read wanted). 0xFD
// lists only whole entries that fit the stream before the MAC trailer.
// Example: type 2 with keysets 0x01 and 0xFF active -> 02 00 02 01 FF.
// Any other type: only the echo, and the command ends with status 1.
// Key material never appears: keys are listed by their ids. PERS task.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"

enum : uint8_t {
  INV_ACTIVE_KEYSET_IDS = 2,
  INV_INACTIVE_KEYSET_IDS = 3,
  INV_ACTIVE_KEY_IDS = 4,
  INV_INACTIVE_KEY_IDS = 5,
  INV_RSI_ITEMS = 11,
  INV_ACTIVE_SUID = 0xF7,
  INV_SUID_ITEMS = 0xF8,
  INV_KEYSET_INFO = 0xF9,
  INV_ACTIVE_KEYS = 0xFD,
  INV_MN_WINDOW = 0xFE,
  INV_KMF_RSI = 0xFF,
};

enum : uint32_t {
  KMM_LOG_INVENTORY_FIELD = 14120,  // a short read or write of an inventory field, or no stream
  KMM_LOG_INVENTORY_RSI = 14121,    // type 11 with an individual RSI of 0 (listed all the same)
};

// The handler of message 13: reads the command from kmm_InputStream, writes
// the response body into kmm_OutputStream, ends with kmm_HandlerDone.
void kmm_command_decode();
// The lists of types 2/3 and 4/5 for a keyset state, one key-id group, and
// the paged list of type 0xFD (its paging fields read from command).
void kmm_ListKeysetIds(ByteStream* response, uint32_t state);
void kmm_ListKeyIds(ByteStream* response, uint32_t state);
void kmm_WriteKeyIdGroup(ByteStream* response, uint8_t keyset, uint32_t state, uint8_t algorithm);
void kmm_ListActiveKeys(ByteStream* command, ByteStream* response);
