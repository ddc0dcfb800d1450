// Who this unit is: the identity block, the boot information block in flash
// region 1, and the peer node table.
//
// Boot information block (flash region 1, big-endian, every read bounded by
// the size S below; S is at most region 1's size):
//
//   offset  size  field
//   0       12    magic 2A2F6942 6262456C 2F2A5343; else there is no block
//   12      4k    the 'T' record: type 0x54, a name, NUL, padded to 4 (at
//                 most 20 bytes)
//   then    4     u32 region word: the region whose size is S
//   then    4k    the variant record: the variant byte (to the board's
//                 hook), a name, NUL, padded to 4
//   then          groups until S: a count byte padded to 4, then that many
//                 records: type 0 ends the walk, type 16 is an item record
//
// Item record (28 bytes): type 0x10, 3 bytes, the 16-byte item, u32 id, flag
// byte (1), 3 bytes. Each item becomes a kind-1, 16-byte key in the key slot
// store. e.g. 10 00 00 00 | 16 key bytes | 00 00 00 07 | 01 00 00 00.
//
// A block whose header or first record does not match is no block: nothing
// is stored and nothing logged. A block that matches but then cannot be read
// (an unknown record type, a flag byte other than 1, an unknown region, a
// refused item, a record or group reaching past S) stops the walk with a
// fault-log entry and marks the key store damaged, so that programming access
// stays locked: the unread records may have held the login keys.
//
// Peer node table (on the PERS task): entry 0 is this unit, the others take
// the platform and instance names the peer units report. It is complete when
// every expected peer variant has both names; 10 s after the start without
// that the radio stops. No peer is expected in this build (a test sets some).
#pragma once

#include <cstdint>

#include "storage/upcalls.h"

enum : uint32_t {
  CP_LOG_BOOT_DAMAGED = 5565,  // the boot block stopped at an unreadable record (offset, reason)
};

// Why the walk stopped (the second word of CP_LOG_BOOT_DAMAGED).
constexpr uint32_t CP_BOOT_BAD_READ = 1;    // a flash read failed
constexpr uint32_t CP_BOOT_BAD_NAME = 2;    // a named record without its NUL within 20 bytes
constexpr uint32_t CP_BOOT_BAD_REGION = 3;  // the region word names no region
constexpr uint32_t CP_BOOT_BAD_BOUND = 4;   // a record or group reaches past S
constexpr uint32_t CP_BOOT_BAD_TYPE = 5;    // a record type other than 0 and 16
constexpr uint32_t CP_BOOT_BAD_FLAG = 6;    // an item record's flag byte is not 1
constexpr uint32_t CP_BOOT_BAD_STORE = 7;   // the key store refused an item

constexpr uint32_t CP_NODE_REPORT_BYTES = 88;
constexpr uint32_t CP_NODE_KIND_PLATFORM = 0;
constexpr uint32_t CP_NODE_KIND_INSTANCE = 3;
constexpr uint16_t CP_MSG_NODE_QUERY = 0x1C7C;  // layout: pers/core/identity_query.h
constexpr uint32_t CP_NODE_TIMEOUT_MS = 10'000;

// Reads the identity block (the application start's reader).
void cp_IdentityBlockLoad();
// Walks the boot information block once at the DATABASE task's start.
void cp_BootInfoWalk();

// PERS task: entry 0 from this unit's identity, entries 1..4 free, the 10 s
// timer started, then the table evaluated.
void cp_NodeTableInit();
// Posts a peer's 88-byte name report (the caller keeps it) to the PERS task.
void cp_NodeReportPost(const uint8_t* report);
// 1 when the table is located and complete.
uint32_t cp_BootInfoValid();
// The instance name of the first entry with this variant; null when none.
const char* cp_BootInfoEntryFind(uint8_t variant);
// The platform name (first text) of the first entry with this variant; null
// when none.
const char* sys_BootInfoEntryGet(uint8_t variant);

// Tests: the expected peer variants (at most 4; copied).
void cp_NodeTableExpectedSet(const uint8_t* variants, uint32_t count);
void cp_NodeTableTestReset();
