#include "trunking/scan_members.h"

#include "core/heap.h"
#include "core/ptr_array.h"
#include "cp/scan/scan_list.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kConventional = 0;
constexpr uint32_t kTrunked = 3;

PtrArray* g_list;  // null while no scan list is built

ScanMemberEntry* At(uint32_t i) { return static_cast<ScanMemberEntry*>(sys_PtrArrayAt(g_list, i)); }

int IsEntry(void* element, void* user) {
  return static_cast<ScanMemberEntry*>(element)->entry == *static_cast<uint16_t*>(user) ? 1 : 0;
}

ScanMemberEntry* Find(uint16_t entry) {
  return g_list != nullptr ? static_cast<ScanMemberEntry*>(sys_PtrArrayFindIf(g_list, IsEntry, &entry)) : nullptr;
}

void Add(uint16_t entry) {
  if (g_list == nullptr || entry == kNone || Find(entry) != nullptr) return;
  const uint16_t channel = cfg_GetEntryChannel(entry);
  // An invalid channel reads type 0xFFFF: never listed.
  const uint32_t type = cfg_GetChannelNetworkType(channel);
  if (type != kConventional && type != kTrunked) return;
  auto* e = static_cast<ScanMemberEntry*>(sys_Malloc(sizeof(ScanMemberEntry)));
  e->entry = entry;
  e->identity = trk_GetChannelHomeIdentity(channel);
  e->networkType = type;
  sys_PtrArrayAppend(g_list, e);
}

void RemoveListed(uint16_t entry) {
  if (g_list != nullptr) sys_PtrArrayRemoveIf(g_list, IsEntry, &entry, 1);
}

}  // namespace

uint16_t trk_ScanMembersBuild(uint16_t list, uint16_t selected) {
  const uint16_t members = cp_ScanListBuild(list, selected);
  if (members == 0) return members;
  if (g_list == nullptr) {
    g_list = sys_PtrArrayCreate(TRK_SCAN_MEMBERS_CAPACITY);
  } else {
    sys_PtrArrayClear(g_list, 1);
  }
  uint16_t cursor = 0;
  for (uint16_t e = cp_ScanMemberFirst(&cursor); e != kNone; e = cp_ScanMemberNext(&cursor)) Add(e);
  return members;
}

void trk_ScanMembersFree() {
  if (g_list != nullptr) {
    sys_PtrArrayClear(g_list, 1);
    sys_PtrArrayFree(g_list);
    g_list = nullptr;
  }
  cp_ScanListClear();
}

bool trk_ScanCurrentIsTrunked() {
  const ScanMemberEntry* e = Find(cp_ScanHomeEntryGet());
  return e != nullptr && e->networkType == kTrunked;
}

void trk_ScanMemberSetCurrent(uint16_t entry) {
  const uint16_t previous = cp_ScanHomeEntryGet();
  cp_ScanListSetHome(entry);
  Add(entry);
  if (previous != entry && !cp_ScanListContains(previous)) RemoveListed(previous);
}

uint16_t trk_ScanMemberCount() { return g_list != nullptr ? sys_PtrArrayCount(g_list) : 0; }

void trk_ScanMemberRemove(uint16_t entry) {
  if (cp_ScanMemberRemoveAll(entry) != 0) RemoveListed(entry);
}

bool trk_ScanHasIdentity(const TrkHomeIdentity* identity) {
  for (uint32_t i = 0; i < trk_ScanMemberCount(); ++i)
    if (At(i)->identity == *identity) return true;
  return false;
}

uint16_t trk_ScanClassForGroups(uint16_t n, const uint16_t* groups, uint16_t systemId, uint32_t wacn) {
  uint16_t bits = 0;
  for (uint32_t i = 0; i < trk_ScanMemberCount(); ++i) {
    const ScanMemberEntry* e = At(i);
    if (e->identity.system_id != systemId || e->identity.wacn != wacn) continue;
    for (uint16_t k = 0; k < n; ++k) {
      if (groups[k] != e->identity.talkgroup) continue;
      bits |= cp_ScanChannelClass(e->entry);
      break;
    }
  }
  return bits;
}

uint16_t trk_ScanClassForGroup(const Sgid* group) {
  return trk_ScanClassForGroups(1, &group->group, group->systemId, group->wacnId);
}

uint16_t trk_ScanClassForIdentity(const TrkHomeIdentity* identity) {
  if (g_list == nullptr) return 0;
  uint16_t cursor = 0;
  for (uint16_t m = cp_ScanMemberFirst(&cursor); m != kNone; m = cp_ScanMemberNext(&cursor)) {
    const ScanMemberEntry* e = Find(m);
    if (e != nullptr && e->identity == *identity) return cp_ScanChannelClass(m);
  }
  return 0;
}

uint16_t trk_ScanEntryOfGroup(uint16_t group) {
  for (uint32_t i = 0; i < trk_ScanMemberCount(); ++i)
    if (At(i)->identity.talkgroup == group) return At(i)->entry;
  return 0xFFFF;
}

const ScanMemberEntry* trk_ScanMemberAt(uint16_t i) { return i < trk_ScanMemberCount() ? At(i) : nullptr; }

void trk_ScanMembersTestAdd(uint16_t entry, const TrkHomeIdentity& identity, uint32_t networkType) {
  if (g_list == nullptr) g_list = sys_PtrArrayCreate(TRK_SCAN_MEMBERS_CAPACITY);
  auto* e = static_cast<ScanMemberEntry*>(sys_Malloc(sizeof(ScanMemberEntry)));
  *e = {entry, identity, networkType};
  sys_PtrArrayAppend(g_list, e);
}

void trk_ScanMembersPowerUp() { g_list = nullptr; }
void trk_ScanMembersTestPowerUp() { trk_ScanMembersPowerUp(); }
