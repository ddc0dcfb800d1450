#include "trunking/scan_queries.h"

#include "trunking/operation_state.h"
#include "trunking/registration_records.h"
#include "trunking/scan_members.h"
#include "trunking/selected_group.h"
#include "trunking/site_events.h"
#include "trunking/trk_network_setup.h"

namespace {
constexpr uint8_t kAliasPriorityBits = 3;
}  // namespace

void trk_NetScanEnded() {
  const Sgid selected = trk_GetSelectedSgid();
  trk_SelectGroupNow(&selected);
}

uint16_t trk_KeyGroupGet(const TrkTalkgroupKey& key) {
  return key == trk_GetAffiliatedSgid() ? trk_GetAffiliationGroup() : key.group;
}

TrkTalkgroupKey trk_GroupKeyGet(uint16_t tg) { return trk_GetEffectiveSgid(tg); }

bool trk_NetScanMeasureBlocked() { return trk_IsOperationSearching() || trk_TuningPending(); }

uint16_t trk_ScanHoldTimeGet() { return TRK_SCAN_HOLD_MS; }
uint16_t trk_ScanDwellTimeGet() { return TRK_SCAN_DWELL_MS; }

uint16_t trk_GroupClassGet(uint16_t tg) { return trk_GetActivityScanClass(tg); }

TrkAliasFlags trk_GroupAliasFlagsGet(uint16_t tg) {
  const GroupActivity* e = trk_FindGroupActivity(tg);
  if (e == nullptr) return {0, 0};
  return {static_cast<uint8_t>(e->option & kAliasPriorityBits), e->marked};
}

uint16_t trk_GroupChannelFind(uint16_t tg) { return trk_ScanEntryOfGroup(tg); }

bool trk_IsBlocking() { return trk_IsOutOfTrunkedService(); }
uint32_t trk_SubModeGet() { return trk_GetSwitchableMode(); }
