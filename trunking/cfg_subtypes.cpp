#include "trunking/cfg_subtypes.h"

#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_digits.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"

namespace {

constexpr uint32_t kSubIndex = 0x11523;
constexpr uint32_t kSub1Code = 0x11D00;
constexpr uint32_t kSub1Flag13 = 0x11D13;
constexpr uint32_t kCharTable = 0x11FFF;
constexpr uint32_t kCharCode = 0x11F00;
constexpr uint32_t kSub2Mode = 0x14005;

uint16_t R16(uint32_t id, uint16_t record) { return static_cast<uint16_t>(cfg_Read(id, record, 16)); }

// The first record of [0, count) whose field equals v; false when none.
bool Find1(uint32_t table, uint32_t field, uint32_t v, uint16_t* first, uint16_t* last) {
  *first = 0;
  *last = db_GetRecordCount(nullptr, table);
  return *last != 0 && db_FindRecordsByValue(nullptr, field, v, first, last);
}

}  // namespace

bool cfg_GetSubtype1Flag13(uint16_t sub) { return cfg_HasRecord(kSub1Flag13, sub) && cfg_Read(kSub1Flag13, sub, 1) != 0; }

char cfg_LookupSubtype1Char(uint32_t fieldId, uint16_t sub, char dflt) {
  if (!cfg_HasRecord(kSub1Code, sub)) return dflt;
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
  const uint16_t sub = R16(kSubIndex, network);
  return cfg_HasRecord(kSub2Mode, sub) && cfg_Read(kSub2Mode, sub, 16) == 1 ? 2 : 1;
}


bool cfg_GetSubtypeRingMember(uint16_t network, uint16_t n, uint16_t* out) {
  constexpr uint32_t kSub1Ring = 0x11D0E;
  constexpr uint32_t kSub2Ring = 0x14003;
  if (out != nullptr) *out = 0;
  const uint32_t subtype = cfg_GetNetworkSubtype(network);
  if (subtype != 1 && subtype != 2) return false;
  const uint32_t ring = subtype == 1 ? kSub1Ring : kSub2Ring;
  const uint16_t sub = R16(kSubIndex, network);
  if (!cfg_HasRecord(ring, sub)) return false;
  return cfg_GetRingNodeValue(R16(ring, sub), n, out);
}

bool cfg_FindNetworkCodeEntry(uint16_t sub, uint16_t key, CfgNetworkCode* out) {
  constexpr uint32_t kCode = 0x12000;
  constexpr uint32_t kKey = 0x12001;
  constexpr uint32_t kNoCode = 13;
  cfg_CheckOpen(kCode);
  if (out == nullptr) SYS_FATAL(sub, key);
  *out = {kNoCode, 0, 0};
  if (sub == CFG_NONE || !cfg_HasRecord(kSub1Code, sub)) return false;
  const uint16_t row = cfg_FindSorted(kCode, R16(kSub1Code, sub), kKey, key);
  if (row == CFG_NONE) return false;
  *out = {cfg_Read(0x12002, row, 16), static_cast<uint8_t>(cfg_Read(0x12003, row, 16) != 0),
          static_cast<uint8_t>(cfg_Read(0x12004, row, 16) != 0)};
  return true;
}
