#include "cp/netscan/net_scan_queries.h"

#include "calls/session_machine.h"
#include "core/fatal.h"
#include "cp/netscan/net_scan.h"
#include "cp/scan/scan_list.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldHold = 0x11004;
constexpr uint32_t kFieldDwell = 0x11005;
constexpr uint32_t kFieldReturnEntry = 0x11018;
constexpr uint32_t kFieldTalkgroupRecord = 0x10525;  // of the member's channel
constexpr uint32_t kFieldGroupMatch = 0x1CA0C;
constexpr uint32_t kFieldNetworkType = 0x1C800;
constexpr uint32_t kFieldNetworkFlagged = 0x1E500;
constexpr uint32_t kNetworkFlagTable = 0x1E5FF;
constexpr uint32_t kNetworkTable = 0x1C8FF;
constexpr uint32_t kEntryTable = 0x107FF;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kNetworkTypeMixed = 6;

TrkTalkgroupKey KeyOf(const TrkHomeIdentity& id) { return {id.talkgroup, id.system_id, id.wacn}; }

uint32_t Read(uint32_t id, uint16_t record) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return db_ReadField(nullptr, id, record, 0, 32, 0, 0);
}

// The field of instance 1 moved to another instance.
uint32_t InInstance(uint32_t instance, uint32_t id) { return (instance << 16) | (id & 0xFFFF); }

const NetScanState& S() { return pers_NetScanStateGet(); }
bool Active() { return S().active != 0; }
bool InVisitStates() { return S().state >= NETSCAN_OPENING && S().state <= NETSCAN_RETURNING; }

// The scan's time field plus 200 ms during a visit; 0 with a landed
// talkgroup; trunking's value while no scan runs.
uint16_t ScanTime(uint32_t field, uint16_t (*trunking)()) {
  if (!Active()) return trunking();
  if (S().landed_tg != 0) return 0;
  uint32_t v = Read(field, S().list) & 0xFFFF;
  if (InVisitStates()) v += NETSCAN_VISIT_EXTRA_MS;
  return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
}

uint32_t PriorityOfFlags(uint32_t flags) {
  if ((flags & 1) != 0) return TG_PRIORITY_FIRST;
  if ((flags & 2) != 0) return TG_PRIORITY_SECOND;
  return TG_PRIORITY_NORMAL;
}

bool GroupFieldSet(const TrkTalkgroupKey& key, bool* exists) {
  const uint16_t record = pers_NetScanGroupRecordOf(key);
  *exists = record != kNone;
  return *exists && Read(kFieldGroupMatch, record) != 0;
}

}  // namespace

bool pers_IsTrunkedScope() {
  if (!Active()) return trk_GetCurrentNetworkType() == CFG_NETWORK_P25_TRUNKED;
  if (InVisitStates()) return false;
  return pers_NetScanTrunkedSide();
}

bool pers_IsTrunkedInService() { return pers_IsTrunkedScope() && !trk_IsOutOfTrunkedService(); }
bool pers_IsTrunkedScopeUnregistered() { return pers_IsTrunkedInService(); }

bool pers_NetScanTrunkedSide() {
  if (!Active()) return false;
  if (cfg_IsEntryP25Trunked(cp_ScanHomeEntryGet())) return true;
  return call_IsListUsableCached(S().list);
}

bool pers_NetScanHomeIsTrunked() { return Active() && cfg_IsEntryP25Trunked(cp_ScanHomeEntryGet()); }

bool pers_NetScanBlocksTrunking(uint32_t flag) {
  if (!Active() || flag != 0) return false;
  if (call_IsCallActive() && !pers_IsTrunkedInService()) return true;
  return !pers_NetScanTrunkedSide();
}

bool pers_AnyTrunkedNetworkFlagged(uint32_t instance) {
  if (!db_IsInstanceOpen(static_cast<uint8_t>(instance))) SYS_FATAL(instance, kNetworkFlagTable);
  const uint16_t records = db_GetRecordCount(nullptr, InInstance(instance, kNetworkFlagTable));
  const uint16_t networks = db_GetRecordCount(nullptr, InInstance(instance, kNetworkTable));
  for (uint16_t r = 0; r < records && r < networks; ++r) {
    if (db_ReadField(nullptr, InInstance(instance, kFieldNetworkType), r, 0, 32, 0, 0) != CFG_NETWORK_P25_TRUNKED)
      continue;
    if (db_ReadField(nullptr, InInstance(instance, kFieldNetworkFlagged), r, 0, 32, 0, 0) != 0) return true;
  }
  return false;
}

bool pers_NetScanChannelHeld() { return S().held != kNone; }
// An idle scan has no channel; a running one has the entry it would return to.
bool cp_ScanChannelNone() { return S().state == 0 || pers_NetScanReturnEntryGet() == kNone; }
bool pers_NetScanReturnRequested() { return S().return_requested != 0; }
bool pers_NetScanHasTalkgroup() { return S().landed_tg != 0; }
uint8_t pers_NetScanVisitReported() { return S().visit_reported; }

uint16_t pers_NetScanLandedGroupGet() {
  if (S().landed_tg != 0) return S().landed_tg;
  if (S().landed != kNone) return trk_KeyGroupGet(pers_NetScanEntryKey(S().landed));
  return 0;
}

TrkTalkgroupKey pers_NetScanEntryKey(uint16_t entry) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, kEntryTable);
  if (entry >= db_GetRecordCount(nullptr, kEntryTable)) return {};
  return KeyOf(trk_GetChannelHomeIdentity(cfg_GetEntryChannel(entry)));
}

uint16_t pers_NetScanHoldTimeGet() { return ScanTime(kFieldHold, trk_ScanHoldTimeGet); }
uint16_t pers_NetScanDwellTimeGet() { return ScanTime(kFieldDwell, trk_ScanDwellTimeGet); }
uint16_t pers_NetScanListField18Get() { return static_cast<uint16_t>(Read(kFieldReturnEntry, S().list)); }

TrkTalkgroupKey pers_NetScanCurrentChannelKey() {
  if (Active()) {
    const uint16_t home = cp_ScanHomeEntryGet();
    if (cfg_IsEntryP25Trunked(home)) return pers_NetScanEntryKey(home);
    uint16_t first = kNone;
    if (cfg_FindListTrunkedMember(S().list, &first)) return pers_NetScanEntryKey(first);
  }
  if (trk_GetCurrentNetworkType() != CFG_NETWORK_P25_TRUNKED) {
    TrkTalkgroupKey key = trk_GetSelectedSgid();
    key.wacnId = 0;
    return key;
  }
  return KeyOf(trk_GetChannelHomeIdentity(trk_GetCurrentChannelIndex()));
}

uint16_t pers_NetScanGroupRecordOf(const TrkTalkgroupKey& key) {
  const uint16_t record =
      trk_FindTalkgroupRecordForChannel({key.group, key.systemId, key.wacnId}, trk_GetCurrentChannelIndex());
  if (record != kNone) return record;
  const uint16_t member = pers_NetScanCacheLookup(key);
  if (member == kNone) return kNone;
  uint16_t channel = kNone;
  if (!cfg_IsValidChannelIndex(cfg_GetEntryChannel(member), &channel)) return kNone;
  return static_cast<uint16_t>(Read(kFieldTalkgroupRecord, channel));
}

bool pers_NetScanGroupMatch(const TrkTalkgroupKey& key) {
  bool exists = false;
  return GroupFieldSet(key, &exists);
}

bool pers_NetScanHeldIsTalkgroup() {
  if (S().landed_tg == 0) return false;
  const TrkTalkgroupKey key{S().landed_tg, trk_GetRegisteredField2(), trk_GetRegisteredField3()};
  bool exists = false;
  const bool set = GroupFieldSet(key, &exists);
  return exists && !set;
}

bool pers_TalkgroupIsCurrent(uint16_t tg) {
  return tg != 0 && (tg == trk_GetAffiliationField1() || tg == trk_GetAnnouncementGroup());
}

bool pers_TalkgroupIsCurrentOrNone(uint16_t tg) { return pers_TalkgroupIsCurrent(tg) || tg == kNone; }

bool pers_TalkgroupIsOwn(uint16_t tg) {
  if (tg == 0) return false;
  return tg == trk_GetAffiliationGroup() || tg == S().landed_tg || pers_TalkgroupIsCurrentOrNone(tg);
}

uint32_t pers_TalkgroupPriority(uint16_t tg) {
  if (trk_GroupIsAlias(tg)) return PriorityOfFlags(trk_GroupAliasFlagsGet(tg).flags);
  if (pers_TalkgroupIsCurrent(tg) || (tg != 0 && tg == S().landed_tg)) return TG_PRIORITY_CURRENT;
  if (tg == kNone) return TG_PRIORITY_NONE;
  if (!Active() || cp_ScanPriorityCountGet() == 0) return TG_PRIORITY_NORMAL;
  const uint16_t member = pers_NetScanMemberSearch(trk_GroupKeyGet(tg));
  if (member == kNone) return TG_PRIORITY_NORMAL;
  const uint16_t cls = cp_ScanChannelClass(member);
  return PriorityOfFlags(cls & 3);
}

bool pers_TalkgroupInScan(uint16_t tg) {
  if (tg == 0) return false;
  if (trk_GetCurrentNetworkType() == kNetworkTypeMixed && trk_SubModeGet() == 1) return false;
  const bool alias = trk_GroupIsAlias(tg);
  if (Active()) {
    if (S().state == NETSCAN_SAMPLING) return false;
    // The last rule: the affiliated group only counts on a trunked home.
    const bool own_rule = (tg != trk_GetAffiliationGroup() || pers_NetScanHomeIsTrunked()) && pers_TalkgroupIsOwn(tg);
    if (InVisitStates()) return own_rule;
    if (alias && trk_GroupAliasFlagsGet(tg).test != 0) return false;
    if (call_IsCallActive()) {
      const uint32_t priority = pers_TalkgroupPriority(tg);
      const uint16_t landed_group = pers_NetScanLandedGroupGet();
      if (priority == TG_PRIORITY_FIRST || priority == TG_PRIORITY_SECOND || pers_TalkgroupIsCurrentOrNone(tg) ||
          tg == landed_group)
        return true;
      return alias && trk_GroupAliasImage(tg) == landed_group;
    }
    if (pers_NetScanCacheLookup(trk_GroupKeyGet(tg)) != kNone || alias) return true;
    return own_rule;
  }
  if (pers_IsTrunkedInService()) return alias || pers_TalkgroupIsOwn(tg);
  return tg == kNone || tg == trk_GetSelectedGroupId();
}

void pers_NetScanTalkgroupNote(uint16_t tg) { trk_PostScanGroup(pers_TalkgroupInScan(tg) ? tg : 0); }
