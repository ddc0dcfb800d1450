// The authentication key messages: Load Authentication Key (message 40,
// answered with 41) and Delete Authentication Key (message 42, answered with
// 43), on the unit identities (SUIDs, kmm_suid_table.h) and the unit key
// store (kmm_auth_keys.h).
//
// Message 40 body: a prefix (13 bytes when exactly 39 body bytes remain, else
// 4; not interpreted), u8 flags (bit 0: the SUID given, else the current
// one), SUID (7), u8 algorithm id (0x85 only), u8 key length (16 only), the
// key. Message 41: u8 1 when stored else 0, the SUID used (7), u8 status.
// Message 42 body: u8 flags (bit 0 the SUID given; else bit 1 every key; else
// the current SUID), SUID (7). Message 43: the SUID (the given one; the
// current one, zero when none; zero for every key), u16 keys deleted, u8
// status.
// Statuses: 0 done, 1 nothing deleted, 5 the store is full, 9 algorithm or
// key length, 14 system unknown (42: also no current SUID), 15 a known
// system's other unit (40: also no current SUID).
// e.g. message 42 for every key, two deleted: 00 00 00 00 00 00 00 00 02 00
//
// The status travels in the response (kmm_HandlerDone(0, 0)); without a
// response stream the command ends with kmm_HandlerDone(status, status). The
// key is never logged nor echoed. PERS task, inside the engine's item.
#pragma once

#include <cstdint>

enum : uint32_t {
  KMM_LOG_AUTH_FIELD = 14340,  // a short read or write of an authentication key message field
};

// The handler of messages 40 and 42.
void kmm_HandleAuthKey();
