#include "trunking/cfg_channel.h"

#include <cstdlib>

#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"
#include "trunking/cfg_subtypes.h"

namespace {

constexpr uint32_t kFieldChannelNetwork = 0x10518;
constexpr uint32_t kFieldSimplexA = 0x1050F;
constexpr uint32_t kFieldSimplexB = 0x10510;
constexpr uint32_t kFieldSubIndex = 0x11523;
constexpr uint32_t kFieldProfileKey = 0x11526;
constexpr uint32_t kFieldFlag11547 = 0x11547;
constexpr uint32_t kFieldField11551 = 0x11551;
constexpr uint32_t kFieldFlag1156E = 0x1156E;
constexpr uint32_t kFieldOwnUnit = 0x1C801;
constexpr uint32_t kSubtypeUnitIds = 5;
constexpr uint32_t kMaxUnitId = 0xFFFFFE;

bool Valid(uint16_t channel) { return cfg_IsValidChannelIndex(channel, nullptr); }

uint16_t Network(uint16_t channel) { return cfg_GetChannelNetworkRaw(channel); }

}  // namespace

uint16_t cfg_GetChannelNetworkRaw(uint16_t channel) {
  return static_cast<uint16_t>(cfg_Read(kFieldChannelNetwork, channel, 16));
}

uint16_t cfg_GetChannelNetworkSubIndex(uint16_t channel) {
  if (!Valid(channel)) return CFG_NONE;
  return static_cast<uint16_t>(cfg_Read(kFieldSubIndex, Network(channel), 16));
}

uint32_t cfg_GetChannelSubtype(uint16_t channel) {
  if (!Valid(channel)) return 0;
  const uint16_t network = Network(channel);
  if (cfg_GetNetworkType(network) != 1) return 5;
  return cfg_GetNetworkSubtypeRaw(network) & 0xFFFF;
}

uint32_t cfg_GetChannelOwnUnitId(uint16_t channel) {
  if (channel == CFG_PSEUDO_CHANNEL) {
    log_Error(CFG_LOG_PSEUDO_OWN_UNIT, HAL_HERE(), channel, 0);
    return 0;
  }
  if (!Valid(channel) || cfg_GetChannelSubtype(channel) != kSubtypeUnitIds) return 0;
  return cfg_Read(kFieldOwnUnit, Network(channel), 32);
}

uint32_t cfg_GetChannelMaxUnitId(uint16_t channel) {
  return cfg_GetChannelSubtype(channel) == kSubtypeUnitIds ? kMaxUnitId : 0;
}

uint32_t cfg_GetChannelServiceScheme(uint16_t channel) {
  if (channel == CFG_PSEUDO_CHANNEL) log_Error(CFG_LOG_PSEUDO_SCHEME, HAL_HERE(), channel, 0);
  if (channel == CFG_PSEUDO_CHANNEL || channel == CFG_NO_CHANNEL) return 11;
  switch (cfg_GetChannelSubtype(channel)) {
    case 2:
      return 1;
    case 1:
      return 2;
    case 5:
      return 3;
    case 6:
      return 4;
    default:
      return 11;
  }
}

uint8_t cfg_GetChannelFlag11547(uint16_t channel) {
  if (channel == CFG_PSEUDO_CHANNEL) {
    log_Error(CFG_LOG_PSEUDO_FLAG11547, HAL_HERE(), channel, 0);
    return 0;
  }
  if (!Valid(channel)) return 0;
  return static_cast<uint8_t>(cfg_Read(kFieldFlag11547, Network(channel), 1));
}

uint32_t cfg_GetChannelP25StatusFlag(uint16_t channel) {
  if (cfg_GetChannelFlag11547(channel) == 0) return 255;
  return cfg_GetChannelSubtype(channel) == kSubtypeUnitIds ? 1 : 0;
}

uint32_t cfg_GetChannelStatusCode(uint16_t channel) {
  if (channel == CFG_NO_CHANNEL || cfg_GetChannelFlag11547(channel) == 0) return 255;
  switch (cfg_GetChannelSubtype(channel)) {
    case 5:
      return 239;
    case 6:
      return 99;
    default:
      return 255;
  }
}

uint8_t cfg_GetChannelFlag1156E(uint16_t channel) {
  if (!Valid(channel)) return 0;
  const uint16_t network = Network(channel);
  const uint16_t type = cfg_GetNetworkType(network);
  if (type == 2 || type == 3 || type == 6) return 0;
  return static_cast<uint8_t>(cfg_Read(kFieldFlag1156E, network, 1));
}

bool cfg_IsChannelClassEligible(uint16_t channel) {
  return cfg_GetChannelFlag1156E(channel) != 0 && cfg_GetChannelSubtype(channel) == kSubtypeUnitIds;
}

uint32_t cfg_GetChannelClassCode(uint16_t channel) {
  constexpr uint32_t kClassCode = 160;
  return cfg_IsChannelClassEligible(channel) && cfg_GetChannelNetworkType(channel) == 0 ? kClassCode : 0;
}

uint32_t cfg_GetChannelProfileKey(uint16_t channel) {
  if (channel == CFG_NO_CHANNEL || !Valid(channel)) return 255;
  return cfg_Read(kFieldProfileKey, Network(channel), 8);
}

uint8_t cfg_IsSimplexRecord(uint16_t index) {
  // The trunked test reads the channel's own network, the record the
  // frequency comparison reads.
  if (cfg_GetChannelNetworkType(index) == 3) return 0;
  return cfg_Read(kFieldSimplexA, index, 32) == cfg_Read(kFieldSimplexB, index, 32) ? 1 : 0;
}

uint8_t cfg_IsSimplexChannel(uint16_t channel) { return Valid(channel) ? cfg_IsSimplexRecord(channel) : 1; }

uint32_t cfg_ParseUnitIdText(uint16_t channel, const char* text, uint32_t* out, uint8_t allowOwn) {
  if (out != nullptr) *out = 0;
  const unsigned long v = text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
  if (allowOwn == 0 && v == cfg_GetChannelOwnUnitId(channel)) return 2;
  if (v == 0 || v > cfg_GetChannelMaxUnitId(channel)) return 1;
  if (out != nullptr) *out = static_cast<uint32_t>(v);
  return 0;
}

uint16_t cfg_ChannelIndexToId(uint16_t channel) { return channel; }

uint16_t cfg_GetNetField11551(uint16_t network) {
  return static_cast<uint16_t>(cfg_Read(kFieldField11551, network, 16));
}

bool cfg_GetChannelNetField11524(uint16_t channel, uint16_t* out) {
  if (!Valid(channel)) {
    *out = CFG_NONE;
    return false;
  }
  *out = static_cast<uint16_t>(cfg_Read(0x11524, Network(channel), 16));
  return true;
}

uint16_t cfg_GetChannelNetField11551(uint16_t channel) { return Valid(channel) ? cfg_GetNetField11551(Network(channel)) : 0; }

uint16_t cfg_GetChannelSubtype4Key(uint16_t channel) {
  constexpr uint32_t kFieldSubtype4Key = 0x19203;
  if (!Valid(channel) || cfg_GetChannelSubtype(channel) != 4) return 0;
  const auto sub = static_cast<uint16_t>(cfg_Read(kFieldSubIndex, Network(channel), 16));
  // The sub-index comes from the codeplug: one beyond the table has no key.
  if (!cfg_HasRecord(kFieldSubtype4Key, sub)) return 0;
  return static_cast<uint16_t>(cfg_Read(kFieldSubtype4Key, sub, 16));
}

uint32_t cfg_FormatChannelLocalName(char* buf, uint32_t size, uint16_t channel) {
  if (size == 0) return 0;
  buf[0] = 0;
  const uint32_t key = cfg_GetChannelProfileKey(channel);
  if (key == 255) return 0;
  char digits[4];
  uint32_t n = 0;
  uint32_t v = key;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < sizeof digits);
  static constexpr char kPrefix[] = "local-";
  uint32_t pos = 0;
  for (uint32_t i = 0; kPrefix[i] != 0 && pos + 1 < size; ++i) buf[pos++] = kPrefix[i];
  while (n != 0 && pos + 1 < size) buf[pos++] = digits[--n];
  buf[pos] = 0;
  return pos;
}

uint16_t cfg_GetChannelNetField11574(uint16_t channel) {
  return Valid(channel) ? static_cast<uint16_t>(cfg_Read(0x11574, Network(channel), 16)) : 0;
}

uint16_t cfg_GetChannelNetField1154D(uint16_t channel) {
  return Valid(channel) ? static_cast<uint16_t>(cfg_Read(0x1154D, Network(channel), 16)) : 0;
}

bool cfg_GetChannelEmergencyProfile(uint16_t channel, uint16_t* profile) {
  return cfg_GetChannelNetField11524(channel, profile);
}

uint16_t cfg_GetChannelNetworkKey(uint16_t channel) { return cfg_GetChannelNetField1154D(channel); }

bool cfg_IsChannelMember(uint16_t channel, uint16_t value) {
  constexpr uint32_t kFieldTalkgroup = 0x10525;
  constexpr uint32_t kFieldTalkgroupList = 0x1CA03;
  if (!Valid(channel)) return false;
  const auto own = static_cast<uint16_t>(cfg_Read(kFieldTalkgroup, channel, 16));
  if (!cfg_HasRecord(kFieldTalkgroupList, own) || !cfg_HasRecord(kFieldTalkgroupList, value)) return false;
  return cfg_Read(kFieldTalkgroupList, value, 16) == cfg_Read(kFieldTalkgroupList, own, 16);
}

uint16_t cfg_GetChannelLinkedRecord(uint16_t channel) {
  constexpr uint32_t kFieldLink = 0x11550;
  constexpr uint32_t kFieldLinked = 0x1C900;
  if (!Valid(channel)) return 0;
  const auto link = static_cast<uint16_t>(cfg_Read(kFieldLink, Network(channel), 16));
  if (link == CFG_NONE || !cfg_HasRecord(kFieldLinked, link)) return 0;
  const auto value = static_cast<uint16_t>(cfg_Read(kFieldLinked, link, 16));
  return value == CFG_NONE ? 0 : value;
}

uint32_t cfg_GetChannelSubtype4Text(uint16_t channel, uint32_t size, char* buf) {
  constexpr uint32_t kFieldTextKey = 0x1153F;
  constexpr uint32_t kFieldRowKeyA = 0x11B00;
  constexpr uint32_t kFieldRowKeyB = 0x11B01;
  constexpr uint32_t kFieldRowNode = 0x11B02;
  const uint32_t subtype = cfg_GetChannelSubtype(channel);
  if (size != 0) buf[0] = 0;
  if (size == 0 || subtype != 4) return 0;
  const uint32_t keyA = cfg_Read(kFieldTextKey, Network(channel), 16);
  const uint32_t keyB = cfg_GetChannelSubtype4Key(channel);
  uint16_t node = 0;
  const uint16_t rows = db_GetRecordCount(nullptr, kFieldRowKeyA | 0xFF);
  for (uint16_t row = 0; row < rows; ++row) {
    if (cfg_Read(kFieldRowKeyA, row, 16) == keyA && cfg_Read(kFieldRowKeyB, row, 16) == keyB) {
      node = static_cast<uint16_t>(cfg_Read(kFieldRowNode, row, 16));
      break;
    }
  }
  return cfg_GetNodeText(node, buf, size);
}

void cfg_GetChannelUnitPrefix(uint16_t channel, char* buf) {
  constexpr uint32_t kFieldUnitPrefix = 0x10904;
  for (uint32_t i = 0; i < CFG_UNIT_PREFIX_BYTES; ++i) buf[i] = 0;
  const uint32_t subtype = cfg_GetChannelSubtype(channel);
  if (subtype == 6 || subtype == 7) return;
  cfg_CheckOpen(kFieldUnitPrefix);
  (void)db_ReadString(nullptr, kFieldUnitPrefix, 0, CFG_UNIT_PREFIX_BYTES - 1, 0, buf, 0);
}

bool cfg_GetChannelNodeMember(uint16_t channel, uint16_t n, uint16_t* out) {
  constexpr uint32_t kFieldNodeRing = 0x1051C;
  if (out != nullptr) *out = 0;
  if (!Valid(channel)) return false;
  return cfg_GetRingNodeValue(static_cast<uint16_t>(cfg_Read(kFieldNodeRing, channel, 16)), n, out);
}

bool cfg_GetChannelRingMember(uint16_t channel, uint16_t n, uint16_t* out) {
  if (out != nullptr) *out = 0;
  if (!Valid(channel)) return false;
  return cfg_GetSubtypeRingMember(Network(channel), n, out);
}

void cfg_GetChannelUnitIdText(uint16_t, char* text, uint32_t size) {
  if (size > 0) text[0] = '\0';
}

uint32_t cfg_GetChannelAddressKind(uint16_t) { return 0; }
