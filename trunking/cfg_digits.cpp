#include "trunking/cfg_digits.h"

#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"

namespace {
constexpr char kChars[] = "0123456789ABCDEF-GVQX";
static_assert(sizeof kChars - 1 == CFG_DIGIT_END);

void Terminate(char* buf, uint32_t pos, uint32_t size) {
  if (size != 0) buf[pos < size ? pos : size - 1] = 0;
}
}  // namespace

char cfg_DigitCodeToChar(uint32_t code) { return code < CFG_DIGIT_END ? kChars[code] : 0; }

bool cfg_DecodeDigits(const uint8_t* codes, uint32_t width, uint32_t* out) {
  if (width == 1 && codes[0] <= 15) {
    *out = codes[0];
    return true;
  }
  if (width == 2 && codes[0] <= 9 && codes[1] <= 9) {
    *out = 10u * codes[0] + codes[1];
    return true;
  }
  *out = 100;
  return false;
}

bool cfg_DecodeDigitField(uint32_t* out, const uint8_t* codes, uint32_t width) {
  if (width == 0) {
    *out = 100;
    return false;
  }
  if (codes[0] == 18 || codes[0] == 19) {
    *out = codes[0] == 18 ? 101 : 102;
    return true;
  }
  return cfg_DecodeDigits(codes, width, out);
}

uint32_t cfg_AppendDigitText(const uint8_t* codes, uint32_t n, char* buf, uint32_t pos, uint32_t size) {
  for (uint32_t i = 0; i < n && codes[i] != CFG_DIGIT_END && pos + 1 < size; ++i) {
    if (codes[i] < CFG_DIGIT_END) buf[pos++] = kChars[codes[i]];
  }
  Terminate(buf, pos, size);
  return pos;
}

uint32_t cfg_AppendDashes(uint32_t n, char* buf, uint32_t pos, uint32_t size) {
  for (uint32_t i = 0; i < n && pos + 1 < size; ++i) buf[pos++] = '-';
  Terminate(buf, pos, size);
  return pos;
}

uint32_t cfg_AppendDigitField(uint32_t fieldId, uint16_t record, char* buf, uint32_t pos, uint32_t size) {
  cfg_CheckOpen(fieldId);  // (a read of element 0 would stop on an empty field)
  uint8_t codes[CFG_DIGITS_MAX] = {};
  const uint16_t n = db_ReadArray(nullptr, fieldId, record, CFG_DIGITS_MAX, DB_ARRAY_BYTES, codes, 0);
  return cfg_AppendDigitText(codes, n, buf, pos, size);
}

uint32_t cfg_FormatDialPlan131(uint16_t record, char* buf, uint32_t size) {
  struct Pair {
    uint32_t digits;
    uint32_t dashes;  // 0: none
  };
  static constexpr Pair kPairs[] = {
      {0x13102, 0x13103}, {0x13104, 0x13105}, {0x13106, 0x13107}, {0x13108, 0x13109}, {0x1310A, 0}};
  uint32_t pos = 0;
  Terminate(buf, 0, size);
  for (const Pair& p : kPairs) {
    pos = cfg_AppendDigitField(p.digits, record, buf, pos, size);
    if (p.dashes != 0) pos = cfg_AppendDashes(cfg_Read(p.dashes, record, 8), buf, pos, size);
  }
  return pos;
}

uint32_t cfg_AppendLinkedDigits(uint16_t record, uint32_t fieldId, char* buf, uint32_t pos, uint32_t size) {
  constexpr uint32_t kDigits = 0x11E02;
  constexpr uint32_t kOptionalReference = 0x14C03;
  if (!cfg_HasRecord(fieldId, record)) return 0;
  if (!db_FieldExists(nullptr, fieldId, record)) {
    if (fieldId == kOptionalReference) return 0;
    SYS_FATAL(fieldId, record);
  }
  uint16_t ref = 0;
  if (db_ReadArray(nullptr, fieldId, record, 1, DB_ARRAY_U16, &ref, 0) == 0 || !cfg_HasRecord(kDigits, ref)) return 0;
  return cfg_AppendDigitField(kDigits, ref, buf, pos, size) - pos;
}

uint32_t cfg_FormatDialPlan14C(uint16_t record, char* buf, uint32_t size) {
  struct Pair {
    uint32_t reference;
    uint32_t dashes;
  };
  static constexpr Pair kPairs[] = {{0x14C00, 0x14C01}, {0x14C02, 0x14C03}};
  Terminate(buf, 0, size);
  if (!cfg_HasRecord(kPairs[0].reference, record)) return 0;
  uint32_t pos = 0;
  for (const Pair& p : kPairs) {
    pos += cfg_AppendLinkedDigits(record, p.reference, buf, pos, size);
    pos = cfg_AppendDashes(cfg_Read(p.dashes, record, 16), buf, pos, size);
  }
  return pos;
}
