#include "trunking/roaming_list.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "cp/core/shared_state.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/trk_config.h"
#include "trunking/trk_network_setup.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint16_t kNoNetwork = 0xFFFF;
constexpr uint16_t kTestLoadNetwork = 0xFFFE;  // a list loaded by a test, of no network
constexpr uint32_t kP25Trunked = 3;

// Network fields (table 0x1E6 and the network record's list key).
constexpr uint32_t kHasList = 0x1E62C;
constexpr uint32_t kListKey = 0x11526;
constexpr uint32_t kOwnOption = 0x1E631;
constexpr uint32_t kNetworkCount = 0x1E6FF;
// Membership records (table 0x1E2).
constexpr uint32_t kMemberCount = 0x1E2FF;
constexpr uint32_t kMemberKey = 0x1E200;
constexpr uint32_t kMemberSystem = 0x1E201;
constexpr uint32_t kMemberClass = 0x1E202;
// System records (table 0x1E3).
constexpr uint32_t kSystemCount = 0x1E3FF;
constexpr uint32_t kSystemName = 0x1E301;
constexpr uint32_t kSystemWacn = 0x1E302;
constexpr uint32_t kSystemId = 0x1E303;
constexpr uint32_t kOptionA = 0x1E304;
constexpr uint32_t kOptionB = 0x1E305;
constexpr uint32_t kOptionC = 0x1E306;
constexpr uint32_t kOptionD = 0x1E307;
constexpr uint32_t kRegistrationOption = 0x1E308;

struct Cache {
  RoamingSystem* entries;
  uint32_t capacity;
  uint32_t count;
  uint16_t network = kNoNetwork;
  uint32_t loads;
};
Cache g;

void CheckOpen(uint16_t network) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(TRK_FATAL_ROAMING_DB_CLOSED, network);
}

uint32_t Field(uint32_t id, uint16_t record) { return db_ReadField(nullptr, id, record, 0, 32, 0, 0); }

// The network's membership records [*first, *end); false when the network
// has no list or no member carries its key.
bool Members(uint16_t network, uint16_t* first, uint16_t* end) {
  CheckOpen(network);
  if (network >= db_GetRecordCount(nullptr, kNetworkCount) || Field(kHasList, network) == 0) return false;
  *first = 0;
  *end = db_GetRecordCount(nullptr, kMemberCount);
  if (*end == 0) return false;
  return db_FindRecordsByValue(nullptr, kMemberKey, Field(kListKey, network), first, end);
}

// The membership's system record, false when it lies beyond table 0x1E3.
bool SystemOf(uint16_t member, uint16_t* record) {
  const uint32_t system = Field(kMemberSystem, member);
  if (system >= db_GetRecordCount(nullptr, kSystemCount)) return false;
  *record = static_cast<uint16_t>(system);
  return true;
}

bool IsCurrentSystem(uint16_t systemId, uint32_t wacn) {
  const HomeSystem h = trk_GetHomeSystemRecord();
  return h.wacn == wacn && h.system_id == systemId;
}

const RoamingSystem* Lookup(uint16_t systemId, uint32_t wacn) {
  for (uint32_t i = 0; i < g.count; ++i)
    if (g.entries[i].systemId == systemId && g.entries[i].wacn == wacn) return &g.entries[i];
  return nullptr;
}

// Fills the cursor's fields of its current membership; false when the
// cursor is at its end. Memberships whose system record is out of range are
// passed over.
bool Settle(SystemListCursor* c, bool full) {
  for (; c->current < c->end; ++c->current) {
    uint16_t s = 0;
    if (!SystemOf(c->current, &s)) continue;
    c->systemRecord = s;
    c->systemClass = Field(kMemberClass, c->current);
    if (full) {
      c->optionB = Field(kOptionB, s);
      c->wacn = Field(kSystemWacn, s);
      c->systemId = Field(kSystemId, s);
    }
    return true;
  }
  return false;
}

bool Start(SystemListCursor* c, uint16_t network, bool full) {
  *c = {};
  uint16_t first = 0;
  uint16_t end = 0;
  if (!Members(network, &first, &end)) return false;
  c->first = c->current = first;
  c->end = end;
  return Settle(c, full);
}

// The walk compares the System ID at the field's own width (16 bits) in
// both searches.
bool Find(SystemListCursor* c, uint32_t systemId, uint32_t wacn, uint16_t network) {
  for (bool more = Start(c, network, true); more; more = trk_SystemListStep(c))
    if (c->wacn == wacn && c->systemId == (systemId & 0xFFFF)) return true;
  return false;
}

}  // namespace

/// Cache ///

bool trk_LoadSystemList(uint16_t network) {
  if (g.entries != nullptr && g.network == network) return g.count != 0;
  CheckOpen(network);
  uint16_t first = 0;
  uint16_t end = 0;
  if (!Members(network, &first, &end)) {
    trk_ClearSystemList();
    return false;
  }
  const uint32_t n = end - first;
  if (g.entries != nullptr && g.capacity < n) {
    sys_Free(g.entries);
    g.entries = nullptr;
  }
  if (g.entries == nullptr) {
    g.capacity = n > TRK_ROAMING_MIN_CAPACITY ? n : TRK_ROAMING_MIN_CAPACITY;
    g.entries = static_cast<RoamingSystem*>(sys_Malloc(g.capacity * sizeof(RoamingSystem)));
  }
  uint32_t count = 0;
  for (uint16_t r = first; r < end; ++r) {
    uint16_t s = 0;
    if (!SystemOf(r, &s)) continue;
    RoamingSystem& e = g.entries[count++];
    e.wacn = Field(kSystemWacn, s);
    e.systemId = static_cast<uint16_t>(Field(kSystemId, s));
    e.systemClass = Field(kMemberClass, r);
    e.registrationOption = Field(kRegistrationOption, s);
    e.optionA = Field(kOptionA, s);
    e.optionB = static_cast<uint16_t>(Field(kOptionB, s));
    e.optionC = static_cast<uint16_t>(Field(kOptionC, s));
    e.optionD = static_cast<uint16_t>(Field(kOptionD, s));
  }
  g.count = count;
  g.network = network;
  ++g.loads;
  return true;
}

void trk_ClearSystemList() {
  sys_Free(g.entries);
  g.entries = nullptr;
  g.capacity = 0;
  g.count = 0;
  g.network = kNoNetwork;
}

bool trk_SystemListUsable() {
  return cp_SharedStateGet()->NetworkType == kP25Trunked && g.entries != nullptr && g.count != 0;
}

bool trk_SystemListFirst(SystemListIterator* iter) {
  iter->position = 0;
  return trk_SystemListNext(iter);
}

bool trk_SystemListNext(SystemListIterator* iter) {
  if (!trk_SystemListUsable() || iter->position >= g.count) return false;
  iter->system = g.entries[iter->position++];
  return true;
}

bool trk_IsSystemListed(uint16_t systemId, uint32_t wacn) {
  return trk_SystemListUsable() && Lookup(systemId, wacn) != nullptr;
}

uint32_t trk_SystemClass(uint16_t systemId, uint32_t wacn) {
  if (!trk_SystemListUsable() || IsCurrentSystem(systemId, wacn)) return 0;
  const RoamingSystem* e = Lookup(systemId, wacn);
  if (e != nullptr) return e->systemClass;
  log_Error(TRK_LOG_SYSTEM_CLASS_UNLISTED, HAL_HERE(), systemId, wacn);
  return 0;
}

uint32_t trk_SystemRegistrationOption(uint16_t systemId, uint32_t wacn) {
  if (IsCurrentSystem(systemId, wacn)) {
    const uint16_t network = trk_GetConfigNetworkIndex();
    CheckOpen(network);
    return network < db_GetRecordCount(nullptr, kNetworkCount) ? Field(kOwnOption, network) : 0;
  }
  if (!trk_SystemListUsable()) return 0;
  const RoamingSystem* e = Lookup(systemId, wacn);
  if (e != nullptr) return e->registrationOption;
  log_Error(TRK_LOG_SYSTEM_OPTION_UNLISTED, HAL_HERE(), systemId, wacn);
  return 0;
}

bool trk_SystemListHasOptionA() {
  for (uint32_t i = 0; i < g.count; ++i)
    if (g.entries[i].optionA != 0) return true;
  return false;
}

bool trk_SystemIdFamilyListed(uint16_t systemId) {
  constexpr uint16_t kFamily = 0x0FF0;  // bits 4..11
  for (uint32_t i = 0; i < g.count; ++i)
    if ((g.entries[i].systemId & kFamily) == (systemId & kFamily)) return true;
  return false;
}

/// Codeplug walks ///

bool trk_SystemListStart(SystemListCursor* cursor, uint16_t network) { return Start(cursor, network, false); }

bool trk_SystemListStartFull(SystemListCursor* cursor, uint16_t network) { return Start(cursor, network, true); }

bool trk_SystemListStep(SystemListCursor* cursor) {
  if (cursor->current >= cursor->end) return false;
  ++cursor->current;
  return Settle(cursor, true);
}

uint32_t trk_FindSystemClass(uint32_t systemId, uint32_t wacn, uint16_t network) {
  SystemListCursor c;
  return Find(&c, systemId, wacn, network) ? c.systemClass : 0;
}

uint16_t trk_FindSystemName(uint32_t systemId, uint32_t wacn, uint16_t network, uint16_t maxLen, char* buf) {
  if (maxLen == 0) return 0;
  buf[0] = '\0';
  SystemListCursor c;
  if (!Find(&c, systemId, wacn, network)) return 0;
  const uint16_t n = db_ReadString(nullptr, kSystemName, c.systemRecord, static_cast<uint16_t>(maxLen - 1), 0, buf, 0);
  buf[n] = '\0';
  return n;
}

/// Tests ///

TrkRoamingListView trk_RoamingListTestView() { return {g.entries, g.capacity, g.count, g.network, g.loads}; }

void trk_RoamingListTestLoad(const RoamingSystem* systems, uint32_t count) {
  trk_ClearSystemList();
  g.capacity = count > TRK_ROAMING_MIN_CAPACITY ? count : TRK_ROAMING_MIN_CAPACITY;
  g.entries = static_cast<RoamingSystem*>(sys_Malloc(g.capacity * sizeof(RoamingSystem)));
  std::memcpy(g.entries, systems, count * sizeof(RoamingSystem));
  g.count = count;
  g.network = kTestLoadNetwork;
}

/// Roaming group table ///

namespace {
struct GroupTable {
  TrkRoamingGroup entries[TRK_ROAMING_GROUPS_MAX];
  uint32_t capacity;
  uint32_t count;
  uint32_t overflow;
};
GroupTable groups;
}  // namespace

void trk_RoamingGroupsReset(uint32_t count) {
  groups = {};
  groups.capacity = count < TRK_ROAMING_GROUPS_MAX ? count : TRK_ROAMING_GROUPS_MAX;
}

void trk_RoamingGroupAdd(const TrkRoamingGroup& group) {
  if (groups.count >= groups.capacity) {
    groups.overflow++;
    return;
  }
  groups.entries[groups.count++] = group;
}

TrkRoamingGroupsView trk_RoamingGroupsTestView() {
  return {groups.entries, groups.capacity, groups.count, groups.overflow};
}

void trk_RoamingListPowerUp() {
  g = {};
  groups = {};
}
void trk_RoamingListTestPowerUp() { trk_RoamingListPowerUp(); }
