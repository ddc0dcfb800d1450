// The P25 scan member registry: while the radio scans, which scan members
// are P25 channels (conventional, network type 0, or trunked, type 3), to
// which home system each belongs ({talkgroup, System ID, WACN} of its
// channel, trk_GetChannelHomeIdentity) and what scan class each has. The
// registry follows the scan list of call processing (cp/scan/scan_list.h):
// it is built from that list's member walk, told of the scan's current
// member and of removed members, and freed with the list.
//
// Invariants: an entry index is listed at most once; only entries whose
// channel is on a network of type 0 or 3 are listed; without a list every
// query answers 0 / false.
//
// Ownership: the entries are heap records owned by the registry's PtrArray
// (created with room for TRK_SCAN_MEMBERS_CAPACITY, freed with the list).
//
// PERS task only (the network scan's task); no lock.
#pragma once

#include <cstdint>

#include "trunking/trk_channel_context.h"  // Sgid
#include "trunking/trk_config.h"           // TrkHomeIdentity
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint32_t TRK_SCAN_MEMBERS_CAPACITY = 51;

struct ScanMemberEntry {
  uint16_t entry;            // zone-channel entry index
  TrkHomeIdentity identity;  // home identity of the entry's channel
  uint32_t networkType;      // 0 or 3
};

// True when the scan's current member is listed on a trunked network.
bool trk_ScanCurrentIsTrunked();
uint16_t trk_ScanMemberCount();  // 0 without a list
// Removes the entry from the scan core; when it removed any, the entry's
// registry entries go too.
void trk_ScanMemberRemove(uint16_t entry);
// True when an entry with exactly that home identity is listed.
bool trk_ScanHasIdentity(const TrkHomeIdentity* identity);
// The OR of the scan classes (cp_ScanChannelClass: 1 priority-1, 2
// priority-2, 4 current, 8 other) of every entry whose talkgroup is among
// the n groups and whose System ID and WACN equal the given ones; 0 when none.
uint16_t trk_ScanClassForGroups(uint16_t n, const uint16_t* groups, uint16_t systemId, uint32_t wacn);
uint16_t trk_ScanClassForGroup(const Sgid* group);
// The class of the first scan member, in scan order, whose entry is listed
// with that home identity; 0 when none.
uint16_t trk_ScanClassForIdentity(const TrkHomeIdentity* identity);
// The entry of the first listed member whose home identity has that
// talkgroup; 0xFFFF when none.
uint16_t trk_ScanEntryOfGroup(uint16_t group);

// Test support: the listed entry at index i (null beyond the count).
const ScanMemberEntry* trk_ScanMemberAt(uint16_t i);
// Lists an entry with that home identity and network type as a member walk
// would (the list created when none is built; the scan core untouched).
void trk_ScanMembersTestAdd(uint16_t entry, const TrkHomeIdentity& identity, uint32_t networkType);
// Forgets the list without freeing it (a fresh power-up's heap).
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_ScanMembersPowerUp();
void trk_ScanMembersTestPowerUp();
