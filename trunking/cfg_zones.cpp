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
constexpr uint32_t kEntryZone = 0x10700;
constexpr uint32_t kEntryNumber = 0x10704;
constexpr uint32_t kChannelExcluded = 0x10503;
constexpr uint32_t kChannelFlag2A = 0x1052A;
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

uint16_t R16(uint32_t id, uint16_t record) { return static_cast<uint16_t>(cfg_Read(id, record, 16)); }

uint16_t Count(uint32_t table) {
  (void)cfg_Read(kEntryZone, 0, 16);  // the instance check before the count
  return db_GetRecordCount(nullptr, table);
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

}  // namespace

bool cfg_IsEntryChannelExcluded(uint16_t entry) {
  const uint16_t channel = cfg_GetEntryChannel(entry);
  if (channel == CFG_NONE) SYS_FATAL(entry, channel);
  return cfg_Read(kChannelExcluded, channel, 1) != 0;
}

bool cfg_GetEntryChannelFlag1052A(uint16_t entry) { return cfg_Read(kChannelFlag2A, cfg_GetEntryChannel(entry), 1) != 0; }

uint16_t cfg_FindZoneChannelEntry(uint16_t zone, uint16_t number, bool skipExcluded) {
  const uint16_t entry = cfg_FindSorted(kEntryZone, zone, kEntryNumber, number);
  if (entry == CFG_NONE || (skipExcluded && cfg_IsEntryChannelExcluded(entry))) return CFG_NONE;
  return entry;
}

bool cfg_FindZoneOfChannelNumber(uint16_t number, uint16_t* outZone) {
  return ZoneWalk(kEntryTable, kEntryZone, kEntryNumber, number, outZone,
                  [](uint16_t entry) { return !cfg_IsEntryChannelExcluded(entry); });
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


