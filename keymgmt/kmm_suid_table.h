// The radio's own unit identities (SUIDs): one entry per distinct SUID of the
// P25 trunked networks of the codeplug, at most 20, and which of them belongs
// to the current channel's network.
//
// Table (RAM only, zero at start): 21 SuidEntry slots, only the first 20 ever
// filled; the 21st stays all zero and is the "none" entry read when no entry
// is current. count 0..20; current the index of the current network's entry,
// KMM_SUID_ENTRY_NONE (20) when none; lastNetwork the network current was
// computed for (0xFFFF at start). An entry's SUID is 7 bytes as kmm_SuidPack
// gives them; keyLoaded is 1 while the unit key table holds its key.
//
// The table is built once (kmm_SuidTableInit); before that every lookup fails
// and find-or-add does nothing. Entries are only appended. PERS task only.
#pragma once

#include <cstdint>

#include "keymgmt/kmm_auth_keys.h"

constexpr uint16_t KMM_SUID_ENTRIES = 20;
constexpr uint16_t KMM_SUID_ENTRY_NONE = 20;
constexpr uint16_t KMM_SUID_NETWORK_NONE = 0xFFFF;
constexpr uint16_t KMM_NETWORK_P25_TRUNKED = 3;

// Codeplug fields of instance 1 the table reads (record: network, or channel
// for 0x10518).
constexpr uint32_t KMM_FIELD_NETWORK_TABLE = 0x1C8FF;
constexpr uint32_t KMM_FIELD_UNIT_ID = 0x1C801;      // 32 bits
constexpr uint32_t KMM_FIELD_SYSTEM_ID = 0x1E600;    // 16 bits
constexpr uint32_t KMM_FIELD_WACN = 0x1E601;         // 32 bits
constexpr uint32_t KMM_FIELD_CHANNEL_NETWORK = 0x10518;  // 16 bits

struct SuidEntry {
  uint8_t keyLoaded;
  uint8_t suid[KMM_SUID_BYTES];
};

// Builds the table once: the SUIDs of the trunked networks (a zero WACN,
// System id or unit id adds none), keyLoaded from the unit key table, whose
// keys of SUIDs not in the table are deleted; saves the key store when it
// changed; starts the idle timer; installs the channel-change hook, keeping
// the one it displaces, and runs it once for the current channel.
void kmm_SuidTableInit();
// Finds or appends the SUID and makes it current; a zero part, or a 21st
// SUID, makes none current. Nothing before the table is built.
void kmm_SuidFindOrAdd(uint32_t wacn, uint16_t system, uint32_t unit);
// The index of the entry holding the SUID; KMM_SUID_ENTRY_NONE when none does.
uint16_t kmm_SuidFind(const uint8_t (&suid7)[KMM_SUID_BYTES]);
// True when WACN and System id are both non-zero and equal those of an entry.
bool kmm_SuidSystemKnown(const uint8_t (&suid7)[KMM_SUID_BYTES]);
uint16_t kmm_SuidCount();
// Copies the current entry (the none entry when there is none); true when an
// entry is current.
bool kmm_SuidCurrent(uint8_t* key_loaded, uint8_t (&suid7)[KMM_SUID_BYTES]);
// Copies entry index when it is below the count; false otherwise.
bool kmm_SuidAt(uint16_t index, bool* is_current, uint8_t* key_loaded, uint8_t (&suid7)[KMM_SUID_BYTES]);
// Sets keyLoaded of entry index (below the count; others are ignored), or of
// every entry for KMM_SUID_ENTRY_NONE.
void kmm_SuidSetKeyLoaded(uint16_t index, uint8_t loaded);
// The channel-change hook: follows the channel's network, restarts the idle
// timer, then calls the hook it displaced.
void kmm_OnChannelChange(uint16_t channel);

// Test support: the table as at start (not built, no hook kept).
void kmm_SuidTableTestReset();
