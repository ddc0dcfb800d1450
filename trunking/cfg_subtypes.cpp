#include "trunking/cfg_subtypes.h"

#include "core/fatal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_digits.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_zones.h"

namespace {

constexpr uint32_t kSubIndex = 0x11523;
constexpr uint32_t kSub1Code = 0x11D00;
constexpr uint32_t kSub1Ring = 0x11D0E;
constexpr uint32_t kSub1Flag13 = 0x11D13;
constexpr uint32_t kCharTable = 0x11FFF;
constexpr uint32_t kCharCode = 0x11F00;
constexpr uint32_t kCodeTable = 0x120FF;
constexpr uint32_t kCodeCode = 0x12000;
constexpr uint32_t kCodeKey = 0x12001;
constexpr uint32_t kCodeValue = 0x12002;
constexpr uint32_t kCodeFlagA = 0x12003;
constexpr uint32_t kCodeFlagB = 0x12004;
constexpr uint32_t kSub2Ring = 0x14003;
constexpr uint32_t kSub2Mode = 0x14005;

uint16_t R16(uint32_t id, uint16_t record) { return static_cast<uint16_t>(cfg_Read(id, record, 16)); }

// The first record of [0, count) whose field equals v; false when none.
bool Find1(uint32_t table, uint32_t field, uint32_t v, uint16_t* first, uint16_t* last) {
  *first = 0;
  *last = db_GetRecordCount(nullptr, table);
  return *last != 0 && db_FindRecordsByValue(nullptr, field, v, first, last);
}

}  // namespace

bool cfg_GetSubtype1Flag13(uint16_t sub) { return cfg_Read(kSub1Flag13, sub, 1) != 0; }

char cfg_LookupSubtype1Char(uint32_t fieldId, uint16_t sub, char dflt) {
  const uint16_t code = R16(kSub1Code, sub);
  uint16_t first = 0;
  uint16_t last = 0;
  if (!Find1(kCharTable, kCharCode, code, &first, &last)) return dflt;
  return cfg_DigitCodeToChar(cfg_Read(fieldId, first, 16));
}

char cfg_GetSubtype1CodeChar(uint16_t network) {
  if (cfg_GetNetworkSubtype(network) != 1) return 0;
  return cfg_LookupSubtype1Char(0x11F02, R16(kSubIndex, network), 'A');
}

uint32_t cfg_GetSubtype2Mode(uint16_t network) {
  if (cfg_GetNetworkSubtype(network) != 2) return 1;
  return cfg_Read(kSub2Mode, R16(kSubIndex, network), 16) == 1 ? 2 : 1;
}

bool cfg_GetSubtypeRingMember(uint16_t network, uint16_t n, uint16_t* out) {
  if (out != nullptr) *out = 0;
  const uint32_t subtype = cfg_GetNetworkSubtype(network);
  if (subtype != 1 && subtype != 2) return false;
  return cfg_NodeRingStep(R16(subtype == 1 ? kSub1Ring : kSub2Ring, R16(kSubIndex, network)), n, out);
}

bool cfg_FindNetworkCodeEntry(uint16_t sub, uint16_t key, CfgNetworkCode* out) {
  if (out == nullptr) SYS_FATAL(0, key);
  *out = {13, 0, 0};
  if (sub == CFG_NONE) return false;
  const uint16_t code = R16(kSub1Code, sub);
  uint16_t first = 0;
  uint16_t last = 0;
  if (!Find1(kCodeTable, kCodeCode, code, &first, &last) || !db_FindRecordsByValue(nullptr, kCodeKey, key, &first, &last))
    return false;
  *out = {cfg_Read(kCodeValue, first, 16), static_cast<uint8_t>(cfg_Read(kCodeFlagA, first, 16) != 0),
          static_cast<uint8_t>(cfg_Read(kCodeFlagB, first, 16) != 0)};
  return true;
}
