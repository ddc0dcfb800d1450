#include "trunking/cfg_net_services.h"

#include "core/fatal.h"
#include "trunking/cfg_channel.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldChannelNetwork = 0x10518;
constexpr uint32_t kFieldProfileKey = 0x11526;
constexpr uint32_t kFieldUnitSet = 0x11551;
constexpr uint32_t kFieldProfileTable = 0x143FF;
constexpr uint32_t kFieldProfileKeyRow = 0x14300;
constexpr uint32_t kFieldProfileFlag3 = 0x14303;
constexpr uint32_t kFieldProfileFlag6 = 0x14306;
constexpr uint32_t kFieldSubRecord = 0x11523;
constexpr uint32_t kFieldSignalling1 = 0x11D12;
constexpr uint32_t kFieldSignalling2 = 0x14004;
constexpr uint32_t kFieldSignalling6 = 0x1154B;

uint32_t Read(uint32_t id, uint16_t record, uint32_t width) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return db_ReadField(nullptr, id, record, 0, width, 0, 0);
}

uint8_t ProfileBit(uint16_t network, uint32_t field) {
  uint16_t record = 0;
  if (!cfg_FindNetProfile(network, &record)) return 0;
  return Read(field, record, 32) != 0 ? 1 : 0;
}

}  // namespace

bool cfg_GetChannelNetwork(uint16_t channel, uint16_t* network) {
  if (!cfg_IsValidChannelIndex(channel, nullptr)) {
    *network = CFG_NONE;
    return false;
  }
  *network = static_cast<uint16_t>(Read(kFieldChannelNetwork, channel, 16));
  return true;
}

uint16_t cfg_GetNetworkUnitSet(uint16_t channel) {
  uint16_t network = 0;
  if (!cfg_GetChannelNetwork(channel, &network) || !cfg_HasRecord(kFieldUnitSet, network)) return 0;
  return static_cast<uint16_t>(cfg_Read(kFieldUnitSet, network, 16));
}

bool cfg_FindNetProfile(uint16_t network, uint16_t* record) {
  const uint32_t key = Read(kFieldProfileKey, network, 32);
  if (key == 0) return false;  // key 0 names no profile
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, kFieldProfileTable);
  if (last == 0 || !db_FindRecordsByValue(nullptr, kFieldProfileKeyRow, key, &first, &last)) return false;
  *record = first;
  return true;
}

uint8_t cfg_GetNetProfileFlag3(uint16_t network) { return ProfileBit(network, kFieldProfileFlag3); }
uint8_t cfg_GetNetProfileFlag6(uint16_t network) { return ProfileBit(network, kFieldProfileFlag6); }

namespace {

// A sub-type record's field; false for a sub-index beyond its table.
bool SubRecordFlag(uint32_t field, uint16_t network) {
  const auto sub = static_cast<uint16_t>(Read(kFieldSubRecord, network, 16));
  return cfg_HasRecord(field, sub) && Read(field, sub, 32) != 0;
}

}  // namespace

bool cfg_GetSubtypeServiceFlag(uint16_t network) {
  switch (cfg_GetNetworkSubtype(network)) {
    case 1:
      return SubRecordFlag(kFieldSignalling1, network);
    case 2:
      return SubRecordFlag(kFieldSignalling2, network);
    case 6:
      return Read(kFieldSignalling6, network, 32) != 0;
    default:
      return false;
  }
}

bool cfg_NetHasSignalling(uint16_t network) { return cfg_GetSubtypeServiceFlag(network); }

bool cfg_IsNetProfileLimitLow(uint16_t network) {
  uint16_t record = 0;
  if (!cfg_FindNetProfile(network, &record) || Read(0x14301, record, 1) == 0) return false;
  const uint16_t link = static_cast<uint16_t>(Read(0x14302, record, 16) & 0xFFFF);
  return cfg_HasRecord(0x14803, link) && (Read(0x14803, link, 16) & 0xFFFF) <= 749;
}

uint32_t cfg_GetNetProfileMode(uint16_t network) {
  uint16_t record = 0;
  if (!cfg_FindNetProfile(network, &record) || (Read(0x14304, record, 16) & 0xFFFF) != 0) return 2;
  return 1;
}

uint32_t cfg_GetNetProfileValue5(uint16_t network) {
  uint16_t record = 0;
  return cfg_FindNetProfile(network, &record) ? Read(0x14305, record, 8) & 0xFF : 0;
}

bool cfg_FindProfileKeyRecord(uint16_t key, uint16_t network, uint16_t* out) {
  const uint32_t profile = Read(kFieldProfileKey, network, 16) & 0xFFFF;
  const uint16_t record = cfg_FindSorted(0x14400, profile, 0x14401, key);
  if (record != CFG_NONE && out != nullptr) *out = record;
  return record != CFG_NONE;
}

uint32_t cfg_ProfileListFieldId(uint32_t kind) {
  switch (kind) {
    case 0:
      return 0x14403;
    case 1:
      return 0x14402;
    case 2:
      return 0x14404;
    default:
      SYS_FATAL(kind, 0);
  }
}

uint32_t cfg_CountProfileKeyElements(uint16_t channel, uint16_t key, uint32_t kind) {
  const uint32_t field = cfg_ProfileListFieldId(kind);
  uint16_t network = CFG_NONE;
  uint16_t record = 0;
  if (!cfg_GetChannelNetwork(channel, &network) || !cfg_FindProfileKeyRecord(key, network, &record)) return 0;
  return db_GetElementCount(nullptr, field, record);
}

bool cfg_HasProfileKeyElements(uint16_t channel, uint16_t key) {
  for (uint32_t kind = 0; kind < 3; ++kind)
    if (cfg_CountProfileKeyElements(channel, key, kind) != 0) return true;
  return false;
}
