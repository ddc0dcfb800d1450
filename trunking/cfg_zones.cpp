#include "trunking/cfg_zones.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"

namespace {

constexpr uint32_t kEntryTable = 0x107FF;
constexpr uint32_t kListTable = 0x110FF;
constexpr uint32_t kNodeTable = 0x149FF;
constexpr uint32_t kEntryZone = 0x10700;
constexpr uint32_t kEntryAlias = 0x10703;
constexpr uint32_t kEntryNumber = 0x10704;
constexpr uint32_t kChannelExcluded = 0x10503;
constexpr uint32_t kChannelFlag2A = 0x1052A;
constexpr uint32_t kChannelRing = 0x1051C;
constexpr uint32_t kChannelNetwork = 0x10518;
constexpr uint32_t kListKind = 0x11002;
constexpr uint32_t kListHomeMode7 = 0x11007;
constexpr uint32_t kListHomeMode8 = 0x11008;
constexpr uint32_t kListHomeRule = 0x1100A;
constexpr uint32_t kListHome16 = 0x11016;
constexpr uint32_t kListHome17 = 0x11017;
constexpr uint32_t kListHome18 = 0x11018;
constexpr uint32_t kListNumber = 0x11020;
constexpr uint32_t kListZone = 0x11021;
constexpr uint32_t kNodeText = 0x14900;
constexpr uint32_t kNodeKind = 0x14901;
constexpr uint32_t kNodeNext = 0x14902;
constexpr uint32_t kNodeValue = 0x14904;
constexpr uint32_t kZoneBase = 0x14F00;
constexpr uint16_t kZoneBaseRecord = 1;
constexpr uint16_t kZoneListRingRecord = 43;

uint16_t R16(uint32_t id, uint16_t record) { return static_cast<uint16_t>(cfg_Read(id, record, 16)); }

uint16_t Count(uint32_t table) {
  (void)cfg_Read(kEntryZone, 0, 16);  // the instance check before the count
  return db_GetRecordCount(nullptr, table);
}

// The text of node (at most size - 1 characters, terminated).
uint16_t NodeText(uint16_t node, char* buf, uint32_t size) {
  if (size < 2 || node == 0) {
    if (size != 0) buf[0] = 0;
    return 0;
  }
  (void)cfg_Read(kNodeValue, node, 16);
  const uint16_t n = db_ReadString(nullptr, kNodeText, node, static_cast<uint16_t>(size - 1), 0, buf, 0);
  buf[n] = 0;
  return n;
}

void ZoneName(uint16_t key, char* buf, uint32_t size, uint16_t* outLen, uint16_t* outZoneNumber) {
  if (outZoneNumber != nullptr) *outZoneNumber = key == 0 ? 0 : static_cast<uint16_t>(key - R16(kZoneBase, kZoneBaseRecord));
  const uint16_t n = NodeText(key, buf, size);
  if (outLen != nullptr) *outLen = n;
}

// The sorted search of a two-key table: the first record of the final range.
uint16_t Find2(uint32_t table, uint32_t key1, uint32_t v1, uint32_t key2, uint32_t v2) {
  uint16_t first = 0;
  uint16_t last = Count(table);
  const bool found = last != 0 && db_FindRecordsByValue(nullptr, key1, v1, &first, &last) &&
                     db_FindRecordsByValue(nullptr, key2, v2, &first, &last);
  return found ? first : CFG_NONE;
}

// Zone by zone: the run of each zone key, the number searched inside it.
template <class Accept>
bool ZoneWalk(uint32_t table, uint32_t zone_field, uint32_t number_field, uint16_t number, uint16_t* outZone,
              Accept accept) {
  const uint16_t count = Count(table);
  uint16_t pos = 0;
  while (pos < count) {
    const uint16_t zone = R16(zone_field, pos);
    uint16_t first = pos;
    uint16_t last = count;
    if (!db_FindRecordsByValue(nullptr, zone_field, zone, &first, &last) || last <= pos) break;
    uint16_t nfirst = first;
    uint16_t nlast = last;
    if (db_FindRecordsByValue(nullptr, number_field, number, &nfirst, &nlast) && accept(nfirst)) {
      if (outZone != nullptr) *outZone = zone;
      return true;
    }
    pos = last;
  }
  return false;
}

struct NodeSearch {
  bool trunked;
  uint16_t found;
  bool hit;
};

bool NodeMember(uint16_t node, uint16_t* out, bool trunked) {
  if (out != nullptr) *out = 0;
  NodeSearch s{trunked, 0, false};
  const CfgRingWalk w = cfg_WalkRing(
      kNodeTable, kNodeNext, R16(kNodeValue, node), 0xFFFF,
      [](uint16_t n, void* ctx) {
        auto* s = static_cast<NodeSearch*>(ctx);
        if (cfg_Read(kNodeKind, n, 8) != CFG_NODE_CHANNEL) return true;
        const uint16_t channel = R16(kNodeValue, n);
        if ((cfg_GetChannelNetworkType(channel) == CFG_NETWORK_P25_TRUNKED) != s->trunked) return true;
        s->found = channel;
        s->hit = true;
        return false;
      },
      &s);
  if (w.broken || !s.hit) return false;
  if (out != nullptr) *out = s.found;
  return true;
}

}  // namespace

bool cfg_IsEntryChannelExcluded(uint16_t entry) {
  const uint16_t channel = cfg_GetEntryChannel(entry);
  if (channel == CFG_NONE) SYS_FATAL(entry, channel);
  return cfg_Read(kChannelExcluded, channel, 1) != 0;
}

bool cfg_GetEntryChannelFlag1052A(uint16_t entry) { return cfg_Read(kChannelFlag2A, cfg_GetEntryChannel(entry), 1) != 0; }

void cfg_GetEntryZoneName(uint16_t entry, char* buf, uint32_t size, uint16_t* outLen, uint16_t* outZoneNumber) {
  ZoneName(R16(kEntryZone, entry), buf, size, outLen, outZoneNumber);
}

void cfg_GetEntryAliasText(uint16_t entry, char* buf, uint32_t size, uint16_t* outLen) {
  const uint16_t n = NodeText(R16(kEntryAlias, entry), buf, size);
  if (outLen != nullptr) *outLen = n;
}

uint16_t cfg_FindZoneChannelEntry(uint16_t zone, uint16_t number, bool skipExcluded) {
  const uint16_t entry = Find2(kEntryTable, kEntryZone, zone, kEntryNumber, number);
  if (entry == CFG_NONE || (skipExcluded && cfg_IsEntryChannelExcluded(entry))) return CFG_NONE;
  return entry;
}

bool cfg_FindZoneOfChannelNumber(uint16_t number, uint16_t* outZone) {
  return ZoneWalk(kEntryTable, kEntryZone, kEntryNumber, number, outZone,
                  [](uint16_t entry) { return !cfg_IsEntryChannelExcluded(entry); });
}

void cfg_GetZoneListZoneName(uint16_t list, char* buf, uint32_t size, uint16_t* outLen, uint16_t* outZoneNumber) {
  ZoneName(R16(kListZone, list), buf, size, outLen, outZoneNumber);
}

bool cfg_FindZoneOfListNumber(uint16_t number, uint16_t* outZone) {
  return ZoneWalk(kListTable, kListZone, kListNumber, number, outZone, [](uint16_t) { return true; });
}

bool cfg_IsListOnOneNetwork(uint16_t list, uint16_t type) {
  struct State {
    uint16_t type;
    uint16_t network;
    bool first;
    bool ok;
  } st{type, CFG_NONE, true, true};
  const CfgRingWalk w = cfg_WalkListRing(
      list, 0xFFFF,
      [](const CfgListMember& m, void* ctx) {
        auto* st = static_cast<State*>(ctx);
        const uint16_t channel = m.kind == CFG_MEMBER_NESTED ? cfg_GetListFirstMember(m.item) : m.item;
        uint16_t network = CFG_NONE;
        if (cfg_IsValidChannelIndex(channel, nullptr)) network = R16(kChannelNetwork, channel);
        if (st->first) {
          st->ok = network != CFG_NONE && cfg_GetNetworkType(network) == st->type;
          st->first = false;
        } else if (network != st->network) {
          st->ok = false;
        }
        st->network = network;
      },
      &st);
  return !w.broken && st.ok;
}

bool cfg_GetListHomeEntry(uint16_t list, uint16_t* out) {
  uint16_t home = CFG_NONE;
  if (R16(kListKind, list) == 1) {
    home = cfg_GetListFirstMember(list);
  } else {
    switch (cfg_Read(kListHomeRule, list, 8)) {
      case 0:
        home = R16(kListHome18, list);
        break;
      case 1:
      case 2:
        home = cfg_GetListFirstMember(list);
        break;
      case 4: {
        const uint32_t mode = cfg_Read(kListHomeMode7, list, 8);
        home = mode == 1 ? R16(kListHome16, list) : mode == 3 ? cfg_GetListFirstMember(list) : CFG_NONE;
        break;
      }
      case 5: {
        const uint32_t mode = cfg_Read(kListHomeMode8, list, 8);
        home = mode == 1 ? R16(kListHome17, list) : mode == 3 ? cfg_GetListFirstMember(list) : CFG_NONE;
        break;
      }
      default:
        break;
    }
  }
  if (out != nullptr) *out = home;
  return home != CFG_NONE;
}

bool cfg_FindZoneListOfEntry(uint16_t entry, uint16_t* out) {
  if (out != nullptr) *out = CFG_NONE;
  const uint16_t head = R16(kZoneBase, kZoneListRingRecord);
  if (head == 0 || cfg_Read(kNodeKind, head, 8) == 0) return false;
  struct Search {
    uint16_t zone;
    uint16_t list;
  } s{R16(kEntryZone, entry), CFG_NONE};
  (void)Count(kListTable);
  const CfgRingWalk w = cfg_WalkRing(
      kNodeTable, kNodeNext, R16(kNodeValue, head), 0xFFFF,
      [](uint16_t n, void* ctx) {
        auto* search = static_cast<Search*>(ctx);
        const uint16_t list = R16(kNodeValue, n);
        const bool listed = list < db_GetRecordCount(nullptr, kListTable);
        if (listed && R16(kListZone, list) == search->zone) {
          search->list = list;
          return false;
        }
        return true;
      },
      &s);
  if (s.list == CFG_NONE) {
    if (!w.broken) log_Error(CFG_LOG_ZONE_LIST_NOT_FOUND, HAL_HERE(), entry, s.zone);
    return false;
  }
  if (out != nullptr) *out = s.list;
  return true;
}

bool cfg_IsEntryInZoneList(uint16_t entry) {
  uint16_t list = CFG_NONE;
  return cfg_FindZoneListOfEntry(entry, &list) && cfg_FindListMember(list, entry, nullptr);
}

bool cfg_FindNonTrunkedMember(uint16_t node, uint16_t* out) { return NodeMember(node, out, false); }
bool cfg_FindTrunkedNodeMember(uint16_t node, uint16_t* out) { return NodeMember(node, out, true); }

bool cfg_NodeRingStep(uint16_t head, uint16_t n, uint16_t* out) {
  if (out != nullptr) *out = 0;
  if (head == 0) return false;
  struct Step {
    uint16_t left;
    uint16_t node;
  } st{n, 0};
  const CfgRingWalk w = cfg_WalkRing(
      kNodeTable, kNodeNext, head, static_cast<uint16_t>(n + 1u > 0xFFFF ? 0xFFFF : n + 1u),
      [](uint16_t node, void* ctx) {
        auto* st = static_cast<Step*>(ctx);
        if (st->left == 0) {
          st->node = node;
          return false;
        }
        st->left--;
        return true;
      },
      &st);
  if (w.broken || st.node == 0) return false;
  if (out != nullptr) *out = R16(kNodeValue, st.node);
  return true;
}

bool cfg_GetChannelNodeMember(uint16_t channel, uint16_t n, uint16_t* out) {
  if (out != nullptr) *out = 0;
  if (!cfg_IsValidChannelIndex(channel, nullptr)) return false;
  return cfg_NodeRingStep(R16(kChannelRing, channel), n, out);
}
