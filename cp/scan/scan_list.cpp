#include "cp/scan/scan_list.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "cp/network/network_record.h"
#include "cp/scan/conv_scan.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldListType = 0x11002;
constexpr uint32_t kFieldP1Kind = 0x11007;
constexpr uint32_t kFieldP2Kind = 0x11008;
constexpr uint32_t kFieldIncludeSelected = 0x1100C;
constexpr uint32_t kFieldP1Entry = 0x11016;
constexpr uint32_t kFieldP2Entry = 0x11017;
constexpr ScanMember kEmpty = {SCAN_NONE, 0, 0};

ScanMember g_slots[SCAN_LIST_CAPACITY];
ScanMember* g_array;  // null while no list is attached
ScanListIndex g_index;

void RequireOpen(uint32_t id) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
}

uint32_t Read(uint32_t id, uint16_t record) { return db_ReadField(nullptr, id, record, 0, 32, 0, 0); }

bool Empty(const ScanMember& m) { return m.entry == SCAN_NONE; }

// Appends members to slots [*pos, end).
struct Filler {
  uint16_t pos;
  uint16_t end;
  uint16_t list;  // origin written into the members (the nested list for kind 1)
  bool nested;
};

void Put(Filler* f, uint16_t item, uint32_t kind, uint16_t list) {
  if (f->pos >= f->end) return;
  g_slots[f->pos++] = {item, kind, list};
}

void FillNested(const CfgListMember& m, void* ctx) {
  auto* f = static_cast<Filler*>(ctx);
  Put(f, m.item, 1, f->list);
}

void FillRing(const CfgListMember& m, void* ctx) {
  auto* f = static_cast<Filler*>(ctx);
  if (f->pos >= f->end) return;
  if (m.kind != CFG_MEMBER_NESTED) {
    Put(f, m.item, m.kind, f->list);
    return;
  }
  Filler inner = {f->pos, f->end, m.item, true};
  cfg_WalkListMembers(m.item, static_cast<uint16_t>(f->end - f->pos), FillNested, &inner);
  f->pos = inner.pos;
}

// The list's vote list members written from the home position on.
uint16_t WriteRing(uint16_t vote_list, uint16_t from) {
  Filler f = {from, SCAN_LIST_CAPACITY, vote_list, true};
  cfg_WalkListMembers(vote_list, SCAN_LIST_CAPACITY, FillNested, &f);
  return static_cast<uint16_t>(f.pos - from);
}

uint16_t FirstMemberOf(uint16_t list) {
  uint16_t first = SCAN_NONE;
  cfg_WalkListMembers(
      list, 1, [](const CfgListMember& m, void* ctx) { *static_cast<uint16_t*>(ctx) = m.item; }, &first);
  return first;
}

// H of the total: 1, or the member count of the vote list placed at the
// shown zone under the selected number when vote lists are expanded.
uint16_t HomeCount(uint16_t selected) {
  if (!cp_ScanVoteExpandEnabled()) return 1;
  const uint16_t zone = ui_CurrentZone();
  if (zone == SCAN_NONE) return 1;
  const uint16_t list = cfg_FindZoneListEntry(zone, selected);
  if (list == SCAN_NONE) return 1;
  if (Read(kFieldListType, list) != CFG_LIST_VOTE) return 1;
  return cfg_CountListMembers(list);
}

// The counted slots: [0, total), within the array.
uint16_t CountedEnd() { return g_index.total < SCAN_LIST_CAPACITY ? g_index.total : SCAN_LIST_CAPACITY; }

uint16_t NextFrom(uint32_t from, uint16_t end) {
  for (uint32_t i = from; i < end; i++)
    if (!Empty(g_slots[i])) return static_cast<uint16_t>(i);
  return SCAN_NONE;
}

uint16_t PriorityEnd() {
  const uint16_t end = g_index.first_member_pos != SCAN_NONE ? g_index.first_member_pos : g_index.home_pos;
  return end < CountedEnd() ? end : CountedEnd();
}

ScanMember SlotAt(uint16_t pos) { return g_array != nullptr && pos < SCAN_LIST_CAPACITY ? g_slots[pos] : kEmpty; }

}  // namespace

uint16_t cp_ScanListBuild(uint16_t list, uint16_t selected) {
  cp_NetworkRecordCacheClear();
  RequireOpen(kFieldP1Kind);
  g_index = {};
  g_index.p1_kind = Read(kFieldP1Kind, list);
  g_index.p2_kind = Read(kFieldP2Kind, list);
  g_index.include_selected = static_cast<uint8_t>(Read(kFieldIncludeSelected, list) != 0);
  g_index.priority_count = static_cast<uint16_t>((g_index.p1_kind != 0) + (g_index.p2_kind != 0));
  g_index.deep_count = cfg_CountListMembersDeep(list);
  uint32_t total = uint32_t{g_index.priority_count} + g_index.deep_count + HomeCount(selected);
  if (g_index.include_selected == 0) total -= 1;

  for (ScanMember& s : g_slots) s = kEmpty;
  g_array = g_slots;
  if (total == 0 || total > SCAN_LIST_CAPACITY) SYS_FATAL(total, list);
  g_index.total = static_cast<uint16_t>(total);

  // Priority slots; a kind above 3 takes no slot and keeps no position.
  g_index.p1_pos = g_index.p2_pos = g_index.first_member_pos = SCAN_NONE;
  uint16_t pos = 0;
  const struct {
    uint32_t kind;
    uint32_t field;
    uint16_t* position;
  } priorities[] = {{g_index.p1_kind, kFieldP1Entry, &g_index.p1_pos},
                    {g_index.p2_kind, kFieldP2Entry, &g_index.p2_pos}};
  for (const auto& p : priorities) {
    if (p.kind == 0 || p.kind > 3) continue;
    const uint16_t entry = p.kind == 2 ? selected : static_cast<uint16_t>(Read(p.field, list));
    *p.position = pos;
    g_slots[pos++] = {entry, 0, list};
  }

  // Members: at most the deep count, never past the array.
  const uint32_t home = uint32_t{g_index.priority_count} + g_index.deep_count;
  if (g_index.deep_count != 0) {
    g_index.first_member_pos = pos;
    Filler f = {pos, static_cast<uint16_t>(home < SCAN_LIST_CAPACITY ? home : SCAN_LIST_CAPACITY), list, false};
    cfg_WalkListMembers(list, g_index.deep_count, FillRing, &f);
  }
  g_index.home_pos = static_cast<uint16_t>(home);
  if (home < SCAN_LIST_CAPACITY) g_slots[home] = {selected, 0, list};
  return g_index.total;
}

void cp_ScanListClear() {
  g_array = nullptr;
  g_index = {};
}

void cp_ScanListCollapseHome(uint16_t slot, uint16_t count) {
  if (g_array == nullptr) return;
  for (uint32_t i = slot; i < uint32_t{slot} + count && i < SCAN_LIST_CAPACITY; i++) g_slots[i] = kEmpty;
  const int32_t total = int32_t{g_index.total} - (int32_t{count} - 1);
  g_index.total = static_cast<uint16_t>(total < 0 ? 0 : total);
}

namespace {
// An expanded vote list at the home position is folded back first.
void CollapseExpanded() {
  const ScanMember home = SlotAt(g_index.home_pos);
  if (home.kind == 1) cp_ScanListCollapseHome(g_index.home_pos, cfg_CountListMembers(home.list));
}
}  // namespace

void cp_ScanListSetHome(uint16_t entry) {
  if (g_array == nullptr || g_index.home_pos >= SCAN_LIST_CAPACITY) return;
  RequireOpen(kFieldListType);
  CollapseExpanded();
  const ScanMember m = {entry, 0, cp_ConvScanListGet()};
  g_slots[g_index.home_pos] = m;
  if (g_index.p1_kind == 2 && g_index.p1_pos != SCAN_NONE) {
    g_slots[g_index.p1_pos] = m;
  } else if (g_index.p2_kind == 2 && g_index.p2_pos != SCAN_NONE) {
    g_slots[g_index.p2_pos] = m;
  }
}

uint16_t cp_ScanListExpandHome(uint16_t vote_list) {
  if (g_array == nullptr) return SCAN_NONE;
  RequireOpen(kFieldListType);
  CollapseExpanded();
  const uint16_t n = cfg_CountListMembers(vote_list);
  const uint16_t first = FirstMemberOf(vote_list);
  if (uint32_t{n} + g_index.total > SCAN_LIST_CAPACITY - 1 || g_index.home_pos >= SCAN_LIST_CAPACITY) {
    log_Error(CP_LOG_SCAN_EXPAND_FULL, HAL_HERE(), n, g_index.total);
    return first;
  }
  const uint16_t written = WriteRing(vote_list, g_index.home_pos);
  g_index.total = static_cast<uint16_t>(g_index.total + written - 1);
  return first;
}

uint16_t cp_ScanChannelClass(uint16_t entry) {
  if (g_array == nullptr) return 0;
  uint16_t bits = 0;
  if (g_index.p1_kind != 0 && SlotAt(g_index.p1_pos).entry == entry && g_index.p1_pos != SCAN_NONE) bits |= 1;
  if (g_index.p2_kind != 0 && SlotAt(g_index.p2_pos).entry == entry && g_index.p2_pos != SCAN_NONE) bits |= 2;
  if (g_index.include_selected != 0 && SlotAt(g_index.home_pos).entry == entry) bits |= 4;
  return bits != 0 ? bits : 8;
}

uint16_t cp_ScanHomeEntryGet() { return g_array != nullptr ? SlotAt(g_index.home_pos).entry : SCAN_NONE; }
uint16_t cp_ScanListCountGet() { return g_array != nullptr ? g_index.total : 0; }
uint16_t cp_ScanPriorityCountGet() { return g_array != nullptr ? g_index.priority_count : 0; }
uint8_t cp_ScanIncludesSelected() { return g_array != nullptr ? g_index.include_selected : 0; }

bool cp_ScanVoteExpandEnabled() { return g_index.include_selected != 0 && cfg_GetGlobalFlag11103(); }

ScanMember cp_ScanMemberFirstCopy(uint16_t* cursor) {
  *cursor = 0;
  if (g_array == nullptr) return kEmpty;
  const uint16_t at = NextFrom(0, CountedEnd());
  if (at == SCAN_NONE) return kEmpty;
  *cursor = at;
  return g_slots[at];
}

uint16_t cp_ScanMemberFirst(uint16_t* cursor) { return cp_ScanMemberFirstCopy(cursor).entry; }

ScanMember cp_ScanMemberNextCopy(uint16_t* cursor) {
  if (g_array == nullptr) return kEmpty;
  const uint16_t at = NextFrom(uint32_t{*cursor} + 1, CountedEnd());
  if (at == SCAN_NONE) return kEmpty;
  *cursor = at;
  return g_slots[at];
}

uint16_t cp_ScanMemberNext(uint16_t* cursor) { return cp_ScanMemberNextCopy(cursor).entry; }

ScanMember cp_ScanMemberAt(uint16_t cursor) { return SlotAt(cursor); }

uint16_t cp_ScanPriorityFirst(uint16_t* cursor) {
  *cursor = 0;
  if (g_array == nullptr) return SCAN_NONE;
  const uint16_t at = NextFrom(0, PriorityEnd());
  if (at == SCAN_NONE) return SCAN_NONE;
  *cursor = at;
  return g_slots[at].entry;
}

uint16_t cp_ScanPriorityNext(uint16_t* cursor) {
  if (g_array == nullptr) return SCAN_NONE;
  const uint16_t at = NextFrom(uint32_t{*cursor} + 1, PriorityEnd());
  if (at == SCAN_NONE) return SCAN_NONE;
  *cursor = at;
  return g_slots[at].entry;
}

ScanMember cp_ScanMemberFirstGet() { return SlotAt(0); }

ScanMember cp_ScanMemberFind(uint16_t entry) {
  if (g_array == nullptr || entry == SCAN_NONE) return kEmpty;
  for (uint16_t i = 0; i < CountedEnd(); i++)
    if (g_slots[i].entry == entry) return g_slots[i];
  return kEmpty;
}

bool cp_ScanListContains(uint16_t entry) { return !Empty(cp_ScanMemberFind(entry)); }

uint16_t cp_ScanMemberRemoveAll(uint16_t entry) {
  if (g_array == nullptr) return 0;
  uint16_t start = g_index.p1_pos;
  if (start == SCAN_NONE) start = g_index.p2_pos;
  if (start == SCAN_NONE) start = g_index.first_member_pos;
  if (start == SCAN_NONE) return 0;
  uint16_t end = CountedEnd();
  if (g_index.include_selected != 0 && end != 0) end = static_cast<uint16_t>(end - 1);
  uint16_t removed = 0;
  for (uint16_t i = start; i < end; i++) {
    if (g_slots[i].entry != entry || entry == SCAN_NONE) continue;
    g_slots[i].entry = SCAN_NONE;
    removed++;
  }
  return removed;
}

uint16_t cp_ScanDistinctCountGet() {
  if (g_array == nullptr) return 0;
  uint16_t n = 0;
  for (uint16_t i = 0; i < CountedEnd(); i++) {
    if (Empty(g_slots[i])) continue;
    bool seen = false;
    for (uint16_t j = 0; j < i && !seen; j++) seen = g_slots[j].entry == g_slots[i].entry;
    if (!seen) n++;
  }
  return n;
}

const ScanListIndex& cp_ScanListIndexGet() { return g_index; }
const ScanMember* cp_ScanListSlots() { return g_array; }
