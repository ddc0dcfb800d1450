#include "trunking/cfg_lists.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"

namespace {

constexpr uint8_t kInstance = 1;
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

CfgRingWalk cfg_WalkRing(uint32_t table, uint32_t next_field, uint16_t head, uint16_t limit,
                         bool (*visit)(uint16_t record, void* ctx), void* ctx) {
  CfgRingWalk w{0, 0, false};
  RequireOpen(table);
  if (head == 0) return w;
  const uint16_t count = db_GetRecordCount(nullptr, table);
  uint16_t node = head;
  while (w.visited < limit) {
    if (node >= count || w.visited >= count) {
      // Beyond the table, or as many steps as records without the head again.
      w.broken = true;
      log_Error(CFG_LOG_RING_OVERRUN, HAL_HERE(), head, node);
      break;
    }
    w.visited++;
    w.last = node;
    if (visit != nullptr && !visit(node, ctx)) break;
    node = static_cast<uint16_t>(Read(next_field, node) & 0xFFFF);
    if (node == head || node == 0) break;
  }
  return w;
}

namespace {
struct MemberVisit {
  void (*visit)(const CfgListMember&, void*);
  void* ctx;
};

}  // namespace

CfgRingWalk cfg_WalkListRing(uint16_t list, uint16_t limit, void (*visit)(const CfgListMember&, void*), void* ctx) {
  MemberVisit mv{visit, ctx};
  return cfg_WalkRing(
      kMemberTable, kFieldNext, static_cast<uint16_t>(Read(kFieldHead, list) & 0xFFFF), limit,
      [](uint16_t node, void* c) {
        auto* v = static_cast<MemberVisit*>(c);
        const CfgListMember m{node, static_cast<uint16_t>(Read(kFieldItem, node)),
                              static_cast<uint16_t>(Read(kFieldKind, node))};
        if (v->visit != nullptr) v->visit(m, v->ctx);
        return true;
      },
      &mv);
}

uint16_t cfg_WalkListMembers(uint16_t list, uint16_t limit, void (*visit)(const CfgListMember&, void*), void* ctx) {
  return cfg_WalkListRing(list, limit, visit, ctx).visited;
}

uint16_t cfg_FindZoneListEntry(uint16_t zone, uint16_t number) {
  return cfg_FindSorted(kFieldZone, zone, kFieldNumber, number);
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

// An overrun ring counts the records the bounded walk visited (logged): the
// scan list editor walks it again and handles the damage itself.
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
  if (node != nullptr) *node = 0;
  if ((Read(kFieldHead, list) & 0xFFFF) == 0) {
    log_Error(CFG_LOG_LIST_EMPTY_RING, HAL_HERE(), list, entry);
    return false;
  }
  struct Search {
    uint16_t entry;
    uint16_t node;
  } s{entry, 0};
  const CfgRingWalk w = cfg_WalkListRing(
      list, 0xFFFF,
      [](const CfgListMember& m, void* ctx) {
        auto* s = static_cast<Search*>(ctx);
        if (s->node == 0 && m.item == s->entry) s->node = m.node;
      },
      &s);
  if (w.broken) return false;
  if (node != nullptr) *node = s.node;
  return s.node != 0;
}

uint16_t cfg_GetListFirstMember(uint16_t list) {
  const uint16_t head = static_cast<uint16_t>(Read(kFieldHead, list) & 0xFFFF);
  return head == 0 ? 0 : static_cast<uint16_t>(Read(kFieldItem, head) & 0xFFFF);
}

uint16_t cfg_ResolveListMember(uint16_t member, uint8_t* outTrunked, uint16_t* outCount) {
  const uint16_t value = static_cast<uint16_t>(Read(kFieldItem, member) & 0xFFFF);
  if ((Read(kFieldKind, member) & 0xFFFF) == CFG_MEMBER_NESTED) {
    if (outCount != nullptr) *outCount = cfg_CountListMembers(value);
    if (outTrunked != nullptr) *outTrunked = 0;
    return cfg_GetListFirstMember(value);
  }
  if (outCount != nullptr) *outCount = 1;
  if (outTrunked != nullptr) *outTrunked = cfg_IsEntryP25Trunked(value) ? 1 : 0;
  return value;
}

uint32_t cfg_ListItemCheck(uint16_t, uint8_t* out, uint16_t* out2) {
  *out = 0;
  *out2 = 0;
  return 0;
}

namespace {
uint32_t g_position_messages_answer = 0;
}  // namespace

uint32_t cfg_PositionMessagesAllowed() { return g_position_messages_answer; }
void cfg_PositionMessagesAllowedTestSet(uint32_t answer) { g_position_messages_answer = answer; }
