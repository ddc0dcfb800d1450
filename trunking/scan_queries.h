// Trunking's answers to the network scan and its queries: a talkgroup key
// and its group, the two busy tests that keep a measurement off the
// receiver, the scan's global hold and dwell times, the class, flags and
// channel of a trunking alias, and the trunked service and switchable mode
// tests. Each answers from the trunking module that keeps the state: the
// registration records (keys), the operation state and network set-up (busy
// tests), the group call activity tracker (aliases), the scan member
// registry (channels), the site events (service) and the channel context
// (switchable mode). The selected talkgroup is trunking/selected_group.h.
//
// PERS task, except trk_NetScanMeasureBlocked (CP task).
#pragma once

#include <cstdint>

#include "trunking/activity_links.h"       // trk_ResetPendingMode
#include "trunking/group_activity.h"
#include "trunking/trk_channel_context.h"  // trk_GetCurrentNetworkType, trk_GetCurrentChannelIndex, trk_EntriesDifferInTrunking

// A talkgroup key: the talkgroup's identity {group, System ID, WACN ID}.
using TrkTalkgroupKey = Sgid;

// An alias's flags (bit 0 first priority, bit 1 second) and its test flag.
struct TrkAliasFlags {
  uint8_t flags;
  uint8_t test;
};

constexpr uint16_t TRK_SCAN_HOLD_MS = 3000;
constexpr uint16_t TRK_SCAN_DWELL_MS = 2000;
constexpr uint16_t TRK_SCAN_NO_CHANNEL = 0xFFFF;

// The scan ended: the selected talkgroup is selected again (announced now).
void trk_NetScanEnded();
// The affiliation's group for the affiliated identity, else the key's group.
uint16_t trk_KeyGroupGet(const TrkTalkgroupKey& key);
// The group's identity as the registration gives it (trk_GetEffectiveSgid).
TrkTalkgroupKey trk_GroupKeyGet(uint16_t tg);
// The scan's names of the group call activity tracker's queries
// (trunking/group_activity.h): a trunking alias is a key group, its image
// the member the radio follows, the map of a group the key group carrying
// it, the unit group the key of the activity addressed to this unit.
inline bool trk_GroupIsAlias(uint16_t tg) { return trk_IsActivityKey(tg); }
inline uint16_t trk_GroupAliasImage(uint16_t tg) { return trk_PickActivityGroup(tg); }
inline uint16_t trk_GroupMapGet(uint16_t tg) { return trk_GetActivityKey(tg); }  // 0 none
inline uint16_t trk_UnitGroupGet() { return trk_GetUnitActivityKey(); }          // 0 none
// A control channel search or a tuning under way.
bool trk_NetScanMeasureBlocked();
uint16_t trk_ScanHoldTimeGet();   // TRK_SCAN_HOLD_MS
uint16_t trk_ScanDwellTimeGet();  // TRK_SCAN_DWELL_MS
// The class bits (1, 2, 4, 8) of a trunking alias's members among the scan
// members; 0 for a group that is no alias.
uint16_t trk_GroupClassGet(uint16_t tg);
// The alias's option bits 0..1 and its mark; {0, 0} for no alias.
TrkAliasFlags trk_GroupAliasFlagsGet(uint16_t tg);
// The zone-channel entry of the scan member of a talkgroup;
// TRK_SCAN_NO_CHANNEL none.
uint16_t trk_GroupChannelFind(uint16_t tg);
// Out of trunked service.
bool trk_IsBlocking();
uint32_t trk_SubModeGet();  // the switchable mode of the channel context
