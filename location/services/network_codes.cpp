#include "location/services/network_codes.h"

#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_digits.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"

namespace {

constexpr uint32_t kFieldKindTemplate = 0x14E00;
constexpr uint32_t kFieldLink = 0x14C03;
constexpr uint32_t kFieldLinkedDigits = 0x11E02;
constexpr uint32_t kFieldDirectDigits = 0x1310A;
constexpr uint8_t kInstance = 1;

// Up to two digit codes of field at record decoded; 100 when unreadable or
// undecodable (the decoder's 101 and 102 pass through).
uint8_t DecodeCodeField(uint32_t field, uint16_t record) {
  if (!cfg_HasRecord(field, record) || !db_FieldExists(nullptr, field, record)) return NETCODE_NONE;
  uint8_t codes[2] = {};
  const uint16_t n = db_ReadArray(nullptr, field, record, 2, DB_ARRAY_BYTES, codes, 0);
  uint32_t code = NETCODE_NONE;
  if (!cfg_DecodeDigitField(&code, codes, n) || code > 0xFF) return NETCODE_NONE;
  return static_cast<uint8_t>(code);
}

}  // namespace

void ui_NetworkCodeName(const NetworkCodeEntry* entry, size_t size, char* dst) {
  if (entry == nullptr || dst == nullptr || size == 0) return;
  const auto cap = static_cast<uint32_t>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size);
  if (entry->alias != NETCODE_NO_ALIAS) {
    (void)cfg_FormatNodeText(entry->alias, nullptr, nullptr, nullptr, nullptr, dst, cap);
    return;
  }
  // One digit below 10, otherwise the two low digits (100 gives "00").
  char digits[3];
  const uint8_t code = entry->code;
  if (code < 10) {
    digits[0] = static_cast<char>('0' + code);
    digits[1] = 0;
  } else {
    digits[0] = static_cast<char>('0' + (code / 10) % 10);
    digits[1] = static_cast<char>('0' + code % 10);
    digits[2] = 0;
  }
  uint16_t tmpl = 0;
  const bool readable = entry->kind <= 0xFFFF && db_IsInstanceOpen(kInstance) &&
                        cfg_HasRecord(kFieldKindTemplate, static_cast<uint16_t>(entry->kind)) &&
                        db_FieldExists(nullptr, kFieldKindTemplate, static_cast<uint16_t>(entry->kind)) &&
                        db_ReadArray(nullptr, kFieldKindTemplate, static_cast<uint16_t>(entry->kind), 1,
                                     DB_ARRAY_U16, &tmpl, 0) == 1;
  if (!readable) {
    log_Error(NETCODE_LOG_NO_TEMPLATE, HAL_HERE(), entry->kind, 0);
    tmpl = 0;
  }
  (void)cfg_FormatNodeText(tmpl, digits, nullptr, nullptr, nullptr, dst, cap);
}

bool ui_NetworkCodeIsListed(const NetworkCodeEntry* entry, const uint8_t* filter) {
  if (entry == nullptr || filter == nullptr) return false;
  const bool f0 = filter[0] != 0;
  if (entry->kind == NETCODE_KIND_NONE) return f0 || (filter[4] & 1) != 0;
  const bool high = entry->code <= 15 || filter[1] != 0;
  if (!high || f0) return false;
  if (entry->kind == NETCODE_KIND_NO_ROW) return filter[5] != 0 || entry->alias != NETCODE_NO_ALIAS;
  return (filter[2] != 0 && entry->flagB != 0) || (filter[3] != 0 && entry->flagB == 0);
}

void cfg_GetCodeByLink(uint16_t record, uint8_t* out) {
  if (out == nullptr) return;
  *out = NETCODE_NONE;
  if (!db_IsInstanceOpen(kInstance) || !cfg_HasRecord(kFieldLink, record) ||
      !db_FieldExists(nullptr, kFieldLink, record))
    return;
  uint16_t link = 0;
  if (db_ReadArray(nullptr, kFieldLink, record, 1, DB_ARRAY_U16, &link, 0) != 1 || link == 0) return;
  *out = DecodeCodeField(kFieldLinkedDigits, link);
}

void cfg_GetCodeDirect(uint16_t record, uint8_t* out) {
  if (out == nullptr) return;
  *out = NETCODE_NONE;
  if (record == 0 || !db_IsInstanceOpen(kInstance)) return;
  *out = DecodeCodeField(kFieldDirectDigits, record);
}
