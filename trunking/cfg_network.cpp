#include "trunking/cfg_network.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kChannelTable = 0x105FF;
constexpr uint32_t kFieldNetworkType = 0x1C800;
constexpr uint32_t kFieldSubtype = 0x11527;
constexpr uint32_t kFieldEntryChannel = 0x10701;
constexpr uint32_t kFieldEntryZone = 0x10700;
constexpr uint32_t kFieldChannelNetwork = 0x10518;
constexpr uint32_t kFieldChannelKind = 0x10526;

uint32_t Read(uint32_t id, uint16_t record) {
  cfg_CheckOpen(id);
  return db_ReadField(nullptr, id, record, 0, 32, 0, 0);
}

}  // namespace

void cfg_CheckOpen(uint32_t id) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
}

bool cfg_HasRecord(uint32_t id, uint16_t record) {
  cfg_CheckOpen(id);
  return record < db_GetRecordCount(nullptr, id | 0xFF);
}

uint16_t cfg_FindSorted(uint32_t key1, uint32_t v1, uint32_t key2, uint32_t v2) {
  cfg_CheckOpen(key1);
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, key1 | 0xFF);
  const bool found = last != 0 && db_FindRecordsByValue(nullptr, key1, v1, &first, &last) &&
                     db_FindRecordsByValue(nullptr, key2, v2, &first, &last);
  return found ? first : CFG_NONE;
}

uint32_t cfg_Read(uint32_t id, uint16_t record, uint32_t bits) {
  const uint32_t v = Read(id, record);
  return bits >= 32 ? v : v & ((1u << bits) - 1);
}

bool cfg_IsValidChannelIndex(uint16_t index, uint16_t* out) {
  cfg_CheckOpen(kChannelTable);
  const bool valid = index < db_GetRecordCount(nullptr, kChannelTable);
  if (out != nullptr) *out = valid ? index : CFG_NONE;
  return valid;
}

uint16_t cfg_GetNetworkType(uint16_t network) { return static_cast<uint16_t>(Read(kFieldNetworkType, network)); }

uint16_t cfg_GetChannelNetworkType(uint16_t channel) {
  if (!cfg_IsValidChannelIndex(channel, nullptr)) return CFG_NONE;
  return cfg_GetNetworkType(static_cast<uint16_t>(Read(kFieldChannelNetwork, channel)));
}

uint32_t cfg_GetNetworkSubtype(uint16_t network) {
  const uint16_t type = cfg_GetNetworkType(network);
  if (type != 1 && type != 2) return 5;
  return cfg_GetNetworkSubtypeRaw(network);
}

uint32_t cfg_GetNetworkSubtypeRaw(uint16_t network) { return Read(kFieldSubtype, network); }

uint16_t cfg_GetEntryChannel(uint16_t entry) { return static_cast<uint16_t>(Read(kFieldEntryChannel, entry)); }

uint16_t cfg_GetEntryZoneId(uint16_t entry) { return static_cast<uint16_t>(Read(kFieldEntryZone, entry)); }

uint32_t cfg_GetChannelDataKind(uint16_t channel) {
  constexpr uint32_t kFieldDataMode = 0x11554;
  if (!cfg_IsValidChannelIndex(channel, nullptr)) return 0;
  const auto network = static_cast<uint16_t>(Read(kFieldChannelNetwork, channel));
  return cfg_HasRecord(kFieldDataMode, network) ? cfg_Read(kFieldDataMode, network, 8) : 0;
}

uint16_t cfg_GetEntryNetwork(uint16_t entry) {
  const uint16_t channel = cfg_GetEntryChannel(entry);
  if (!cfg_IsValidChannelIndex(channel, nullptr)) return CFG_NONE;
  return static_cast<uint16_t>(Read(kFieldChannelNetwork, channel));
}

bool cfg_IsEntryChannelKind5(uint16_t entry) {
  if (!cfg_HasRecord(kFieldEntryChannel, entry)) return false;
  const uint16_t channel = cfg_GetEntryChannel(entry);
  return cfg_IsValidChannelIndex(channel, nullptr) && Read(kFieldChannelKind, channel) == 5;
}

uint16_t cfg_GetNetworkSubIndex(uint16_t network) { return static_cast<uint16_t>(cfg_Read(0x11523, network, 16)); }

uint16_t cfg_GetEntryNetworkSubIndex(uint16_t entry) { return cfg_GetNetworkSubIndex(cfg_GetEntryNetwork(entry)); }

uint32_t cfg_GetEntrySubtype(uint16_t entry) { return cfg_GetNetworkSubtype(cfg_GetEntryNetwork(entry)); }

bool cfg_IsNetworkNonPlain(uint16_t network) {
  return cfg_GetNetworkType(network) != 1 || (cfg_GetNetworkSubtypeRaw(network) & 0xFFFF) == 6;
}

uint64_t cfg_GetNetworkOwnSuid(uint16_t network) {
  return uint64_t{cfg_Read(0x1E601, network, 32)} << 36 | uint64_t{cfg_Read(0x1E600, network, 16)} << 24 |
         cfg_Read(0x1C801, network, 32);
}

uint16_t cfg_GetNetworkKindField(uint16_t network, uint32_t kind) {
  uint32_t field = 0x1152C;
  switch (kind) {
    case 3:
    case 18:
      field = 0x11531;
      break;
    case 4:
      field = 0x1152E;
      break;
    case 5:
      field = 0x11530;
      break;
    case 10:
      field = 0x1152C;
      break;
    case 11:
      field = 0x1152D;
      break;
    case 12:
      field = 0x1152F;
      break;
    default:
      log_Error(CFG_LOG_KIND_FIELD, HAL_HERE(), network, kind);
      break;
  }
  return static_cast<uint16_t>(cfg_Read(field, network, 16));
}

uint32_t cfg_GetNetworkOption11553(uint16_t network) {
  return cfg_Read(0x11554, network, 8) != 0 ? cfg_Read(0x11553, network, 8) : 0;
}

uint16_t cfg_GetNetworkOption11555(uint16_t network) {
  return cfg_GetNetworkOption11553(network) != 0 ? static_cast<uint16_t>(cfg_Read(0x11555, network, 16)) : CFG_NONE;
}
