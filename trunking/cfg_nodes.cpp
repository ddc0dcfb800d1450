#include "trunking/cfg_nodes.h"

#include "core/fault_log.h"
#include "core/text.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint32_t kNodeTable = 0x149FF;
constexpr uint32_t kNodeText = 0x14900;
constexpr uint32_t kNodeKind = 0x14901;
constexpr uint32_t kNodeNext = 0x14902;
constexpr uint32_t kNodeValue = 0x14904;
constexpr uint32_t kZoneBase = 0x14F00;
constexpr uint16_t kZoneBaseRecord = 1;
constexpr uint16_t kZoneListRingRecord = 43;
constexpr uint32_t kEntryZone = 0x10700;
constexpr uint32_t kEntryAlias = 0x10703;
constexpr uint32_t kListZone = 0x11021;

uint16_t R16(uint32_t id, uint16_t record) { return static_cast<uint16_t>(cfg_Read(id, record, 16)); }

// A field of a record the codeplug named: dflt when the record is beyond
// its table.
uint16_t R16Or(uint32_t id, uint16_t record, uint16_t dflt) {
  return cfg_HasRecord(id, record) ? R16(id, record) : dflt;
}

// The text of node as a name (empty for size below 2 or node 0) with its
// length.
void NameText(uint16_t node, char* buf, uint16_t size, uint8_t* outLen) {
  uint16_t n = 0;
  if (size >= 2 && node != 0) {
    n = cfg_GetNodeText(node, buf, size);
  } else if (size != 0) {
    buf[0] = 0;
  }
  if (outLen != nullptr) *outLen = static_cast<uint8_t>(n > 0xFF ? 0xFF : n);
}

void ZoneName(uint16_t key, char* buf, uint16_t size, uint8_t* outLen, uint8_t* outZoneNumber) {
  const uint16_t base = R16Or(kZoneBase, kZoneBaseRecord, 0);
  const uint32_t number = key == 0 || key < base ? 0 : key - base;
  if (outZoneNumber != nullptr) *outZoneNumber = static_cast<uint8_t>(number > 0xFF ? 0xFF : number);
  NameText(key, buf, size, outLen);
}

// The ring entered through node's value: the first node of kind 2 whose
// channel answers accept.
template <class Accept>
bool FindChannelMember(uint16_t node, uint16_t* out, Accept accept) {
  struct Search {
    Accept accept;
    uint16_t channel;
  } s{accept, CFG_NONE};
  const uint16_t head = R16Or(kNodeValue, node, 0);
  const CfgRingWalk w = cfg_WalkRing(
      kNodeTable, kNodeNext, head, 0xFFFF,
      [](uint16_t n, void* ctx) {
        auto* s = static_cast<Search*>(ctx);
        if (cfg_Read(kNodeKind, n, 8) != CFG_NODE_CHANNEL) return true;
        const uint16_t channel = R16(kNodeValue, n);
        if (!cfg_IsValidChannelIndex(channel, nullptr) || !s->accept(channel)) return true;
        s->channel = channel;
        return false;
      },
      &s);
  const bool found = !w.broken && s.channel != CFG_NONE;
  if (out != nullptr) *out = found ? s.channel : CFG_NONE;
  return found;
}

}  // namespace

uint16_t cfg_GetNodeText(uint16_t node, char* buf, uint32_t size) {
  cfg_CheckOpen(kNodeText);
  if (size == 0) return 0;
  const uint32_t max = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
  const uint16_t n = db_ReadString(nullptr, kNodeText, node, static_cast<uint16_t>(max), 0, buf, 0);
  buf[n] = 0;
  return n;
}

bool cfg_GetRingNodeValue(uint16_t head, uint16_t n, uint16_t* out) {
  cfg_CheckOpen(kNodeNext);
  if (out != nullptr) *out = 0;
  if (head == 0 || n == 0xFFFF) return false;
  const CfgRingWalk w = cfg_WalkRing(kNodeTable, kNodeNext, head, static_cast<uint16_t>(n + 1), nullptr, nullptr);
  if (w.broken || w.visited != n + 1) return false;
  if (out != nullptr) *out = R16(kNodeValue, w.last);
  return true;
}

void cfg_GetEntryZoneName(uint16_t entry, char* buf, uint16_t size, uint8_t* outLen, uint8_t* outZoneNumber) {
  ZoneName(R16(kEntryZone, entry), buf, size, outLen, outZoneNumber);
}

void cfg_GetZoneListZoneName(uint16_t list, char* buf, uint16_t size, uint8_t* outLen, uint8_t* outZoneNumber) {
  ZoneName(R16(kListZone, list), buf, size, outLen, outZoneNumber);
}

void cfg_GetEntryAliasText(uint16_t entry, char* buf, uint16_t size, uint8_t* outLen) {
  NameText(R16(kEntryAlias, entry), buf, size, outLen);
}

uint32_t cfg_FormatNodeText(uint16_t node, const char* a, const char* b, const char* c, const char* d, char* buf,
                            uint32_t size) {
  char tmpl[CFG_NODE_TEXT_MAX + 1];
  cfg_GetNodeText(node, tmpl, sizeof tmpl);
  const char* const args[] = {a != nullptr ? a : "", b != nullptr ? b : "", c != nullptr ? c : "",
                              d != nullptr ? d : ""};
  if (buf == nullptr || size == 0) return 0;
  sys_FormatTemplate(tmpl, 4, args, size, buf);
  uint32_t n = 0;
  while (n + 1 < size && buf[n] != 0) n++;
  return n;
}

bool cfg_FindZoneListOfEntry(uint16_t entry, uint16_t* out) {
  if (out != nullptr) *out = CFG_NONE;
  const uint16_t zone = R16(kEntryZone, entry);
  const uint16_t node = R16Or(kZoneBase, kZoneListRingRecord, 0);
  if (!cfg_HasRecord(kNodeKind, node) || cfg_Read(kNodeKind, node, 8) == 0) return false;
  struct Search {
    uint16_t zone;
    uint16_t list;
  } s{zone, CFG_NONE};
  const CfgRingWalk w = cfg_WalkRing(
      kNodeTable, kNodeNext, R16(kNodeValue, node), 0xFFFF,
      [](uint16_t n, void* ctx) {
        auto* s = static_cast<Search*>(ctx);
        const uint16_t list = R16(kNodeValue, n);
        if (!cfg_HasRecord(kListZone, list) || R16(kListZone, list) != s->zone) return true;
        s->list = list;
        return false;
      },
      &s);
  if (w.broken) return false;
  if (s.list == CFG_NONE) {
    log_Error(CFG_LOG_NO_ZONE_LIST, HAL_HERE(), entry, zone);
    return false;
  }
  if (out != nullptr) *out = s.list;
  return true;
}

bool cfg_IsEntryInZoneList(uint16_t entry) {
  uint16_t list = CFG_NONE;
  return cfg_FindZoneListOfEntry(entry, &list) && cfg_FindListMember(list, entry, nullptr);
}

bool cfg_FindNonTrunkedMember(uint16_t node, uint16_t* out) {
  return FindChannelMember(node, out, [](uint16_t channel) { return cfg_GetChannelNetworkType(channel) != 3; });
}

bool cfg_FindTrunkedNodeMember(uint16_t node, uint16_t* out) {
  return FindChannelMember(node, out, [](uint16_t channel) { return cfg_GetChannelNetworkType(channel) == 3; });
}
