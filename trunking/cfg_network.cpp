#include "trunking/cfg_network.h"

#include "core/fatal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kChannelTable = 0x105FF;
constexpr uint32_t kFieldNetworkType = 0x1C800;
constexpr uint32_t kFieldSubtype = 0x11527;
constexpr uint32_t kFieldEntryChannel = 0x10701;
constexpr uint32_t kFieldChannelNetwork = 0x10518;
constexpr uint32_t kFieldSubIndex = 0x11523;
constexpr uint32_t kFieldProfileKey = 0x11526;
constexpr uint32_t kFieldSignalling6 = 0x1154B;
constexpr uint32_t kFieldSignalling1 = 0x11D12;
constexpr uint32_t kFieldSignalling2 = 0x14004;
constexpr uint32_t kProfileTable = 0x143FF;
constexpr uint32_t kFieldProfileKeyRow = 0x14300;
constexpr uint32_t kFieldProfileFlag3 = 0x14303;
constexpr uint32_t kFieldProfileFlag6 = 0x14306;

uint32_t Read(uint32_t id, uint16_t record) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return db_ReadField(nullptr, id, record, 0, 32, 0, 0);
}

}  // namespace

bool cfg_IsValidChannelIndex(uint16_t index, uint16_t* out) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, kChannelTable);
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

uint16_t cfg_GetEntryNetwork(uint16_t entry) {
  const uint16_t channel = cfg_GetEntryChannel(entry);
  if (!cfg_IsValidChannelIndex(channel, nullptr)) return CFG_NONE;
  return static_cast<uint16_t>(Read(kFieldChannelNetwork, channel));
}

bool cfg_FindNetProfile(uint16_t network, uint16_t* out) {
  *out = 0;
  const uint32_t key = Read(kFieldProfileKey, network);
  if (key == 0) return false;
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, kProfileTable);
  if (!db_FindRecordsByValue(nullptr, kFieldProfileKeyRow, key, &first, &last)) return false;
  *out = first;
  return true;
}

uint8_t cfg_GetNetProfileFlag3(uint16_t network) {
  uint16_t profile;
  if (!cfg_FindNetProfile(network, &profile)) return 0;
  return Read(kFieldProfileFlag3, profile) != 0 ? 1 : 0;
}

uint8_t cfg_GetNetProfileFlag6(uint16_t network) {
  uint16_t profile;
  if (!cfg_FindNetProfile(network, &profile)) return 0;
  return Read(kFieldProfileFlag6, profile) != 0 ? 1 : 0;
}

bool cfg_NetHasSignalling(uint16_t network) {
  switch (cfg_GetNetworkSubtype(network)) {
    case 1:
      return Read(kFieldSignalling1, static_cast<uint16_t>(Read(kFieldSubIndex, network))) != 0;
    case 2:
      return Read(kFieldSignalling2, static_cast<uint16_t>(Read(kFieldSubIndex, network))) != 0;
    case 6:
      return Read(kFieldSignalling6, network) != 0;
    default:
      return false;
  }
}

bool cfg_GetChannelNetwork(uint16_t channel, uint16_t* network) {
  if (!cfg_IsValidChannelIndex(channel, nullptr)) {
    *network = CFG_NONE;
    return false;
  }
  *network = static_cast<uint16_t>(Read(kFieldChannelNetwork, channel));
  return true;
}
