// Trunking's services that the network scan and its queries use: the
// talkgroup, alias class and affiliation queries,
// and the scan's global hold and dwell times (the selected talkgroup is
// trunking/selected_group.h). Their owners are not built yet: each is a stand-in with its final
// name (marked PLACEHOLDER) that records its call in trk_NetScanFake and
// answers from it. (An entry's key, the talkgroup record of a key and the
// scan group are trunking's own: trk_config.h, trk_admission.h.)
// The scan's member list and current member are trunking/scan_members.h.
//
// PERS task, except trk_NetScanMeasureBlocked (CP task).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

void trk_NetScanEnded();
uint16_t trk_KeyGroupGet(const TrkTalkgroupKey& key);
TrkTalkgroupKey trk_GroupKeyGet(uint16_t tg);
// The scan's names of the group call activity tracker's queries
// (trunking/group_activity.h): a trunking alias is a key group, its image
// the member the radio follows, the map of a group the key group carrying
// it, the unit group the key of the activity addressed to this unit.
inline bool trk_GroupIsAlias(uint16_t tg) { return trk_IsActivityKey(tg); }
inline uint16_t trk_GroupAliasImage(uint16_t tg) { return trk_PickActivityGroup(tg); }
inline uint16_t trk_GroupMapGet(uint16_t tg) { return trk_GetActivityKey(tg); }  // 0 none
inline uint16_t trk_UnitGroupGet() { return trk_GetUnitActivityKey(); }          // 0 none
// Trunking's two busy tests that keep a measurement off the receiver.
bool trk_NetScanMeasureBlocked();
uint16_t trk_ScanHoldTimeGet();
uint16_t trk_ScanDwellTimeGet();
// The class bits (1, 2, 4) of a trunking alias.
uint16_t trk_GroupClassGet(uint16_t tg);
TrkAliasFlags trk_GroupAliasFlagsGet(uint16_t tg);
// The zone-channel entry of a talkgroup; 0xFFFF none.
uint16_t trk_GroupChannelFind(uint16_t tg);
bool trk_IsBlocking();
uint32_t trk_SubModeGet();

// The stand-ins' record and answers.
struct TrkNetScanFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool measure_blocked;
  bool blocking;
  uint32_t sub_mode;
  uint16_t hold_ms = 3000;
  uint16_t dwell_ms = 2000;
  // Keys of talkgroups (default {tg, 0, 0}); the class and flags of
  // aliases; channels of talkgroups.
  std::map<uint16_t, TrkTalkgroupKey> group_keys;
  std::map<uint16_t, uint16_t> alias_classes;
  std::map<uint16_t, TrkAliasFlags> alias_flags;
  std::map<uint16_t, uint16_t> group_channels;
};
TrkNetScanFake* trk_NetScanFake();
void trk_NetScanStandinsTestReset();
