#include "trunking/cfg_lists.h"

#include "core/fatal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kListTable = 0x110FF;
constexpr uint32_t kMemberTable = 0x112FF;
constexpr uint32_t kFieldListType = 0x11002;
constexpr uint32_t kFieldHead = 0x11019;
constexpr uint32_t kFieldNumber = 0x11020;
constexpr uint32_t kFieldZone = 0x11021;
constexpr uint32_t kFieldItem = 0x11201;
constexpr uint32_t kFieldNext = 0x11202;
constexpr uint32_t kFieldKind = 0x11205;
constexpr uint32_t kFieldVoteExpand = 0x11103;

void RequireOpen(uint32_t id) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
}

uint32_t Read(uint32_t id, uint16_t record) {
  RequireOpen(id);
  return db_ReadField(nullptr, id, record, 0, 32, 0, 0);
}

}  // namespace

uint16_t cfg_WalkListMembers(uint16_t list, uint16_t limit, void (*visit)(const CfgListMember&, void*), void* ctx) {
  const uint16_t head = static_cast<uint16_t>(Read(kFieldHead, list));
  if (head == 0) return 0;
  const uint16_t nodes = db_GetRecordCount(nullptr, kMemberTable);
  uint16_t node = head;
  uint16_t n = 0;
  while (n < limit && n < nodes && node != 0 && node < nodes) {
    const CfgListMember m{node, static_cast<uint16_t>(Read(kFieldItem, node)),
                          static_cast<uint16_t>(Read(kFieldKind, node))};
    if (visit != nullptr) visit(m, ctx);
    ++n;
    node = static_cast<uint16_t>(Read(kFieldNext, node));
    if (node == head) break;
  }
  return n;
}

uint16_t cfg_FindZoneListEntry(uint16_t zone, uint16_t number) {
  RequireOpen(kFieldZone);
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, kListTable);
  const bool found = db_FindRecordsByValue(nullptr, kFieldZone, zone, &first, &last) &&
                     db_FindRecordsByValue(nullptr, kFieldNumber, number, &first, &last);
  return found ? first : kNone;
}

bool cfg_GetListField11002(uint16_t list, uint32_t* out) {
  RequireOpen(kFieldListType);
  if (list >= db_GetRecordCount(nullptr, kListTable)) {
    *out = 1;
    return false;
  }
  *out = Read(kFieldListType, list);
  return true;
}

uint16_t cfg_CountListMembers(uint16_t list) { return cfg_WalkListMembers(list, 0xFFFF, nullptr, nullptr); }

uint16_t cfg_CountListMembersDeep(uint16_t list) {
  uint32_t total = 0;
  cfg_WalkListMembers(
      list, 0xFFFF,
      [](const CfgListMember& m, void* ctx) {
        *static_cast<uint32_t*>(ctx) += m.kind == CFG_MEMBER_NESTED ? cfg_CountListMembers(m.item) : 1;
      },
      &total);
  return static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total);
}

bool cfg_GetGlobalFlag11103() { return Read(kFieldVoteExpand, 0) != 0; }

uint16_t cfg_GetZoneListZoneId(uint16_t list) { return static_cast<uint16_t>(Read(kFieldZone, list)); }

bool cfg_GetZoneListFlag31(uint16_t list) {
  constexpr uint32_t kFieldAcceptsTrunked = 0x11031;
  return Read(kFieldAcceptsTrunked, list) != 0;
}

bool cfg_FindListMember(uint16_t list, uint16_t entry, uint16_t* node) {
  struct Search {
    uint16_t entry;
    uint16_t node;
  } s{entry, 0};
  cfg_WalkListMembers(
      list, 0xFFFF,
      [](const CfgListMember& m, void* ctx) {
        auto* s = static_cast<Search*>(ctx);
        if (s->node == 0 && m.item == s->entry) s->node = m.node;
      },
      &s);
  if (node != nullptr) *node = s.node;
  return s.node != 0;
}
