// The built-in EXI datatype representations (see exi_types.h).
#include "location/protocol/exi/exi_types.h"

namespace {

constexpr uint32_t kMaxUIntGroups = 10;    // 64 bits in 7-bit groups
constexpr uint32_t kTimezoneOffset = 896;  // 14 * 64: the 11-bit zone field's zero
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

bool IsSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Decodes one UTF-8 sequence at text[*at]; false for an invalid one
// (overlong, surrogate, above U+10FFFF, cut off).
bool NextCodePoint(const char* text, uint32_t bytes, uint32_t* at, uint32_t* cp) {
  const auto b = [&](uint32_t k) { return static_cast<uint8_t>(text[*at + k]); };
  const uint8_t lead = b(0);
  uint32_t len = 0, v = 0, min = 0;
  if (lead < 0x80)
    len = 1, v = lead;
  else if ((lead & 0xE0) == 0xC0)
    len = 2, v = lead & 0x1Fu, min = 0x80;
  else if ((lead & 0xF0) == 0xE0)
    len = 3, v = lead & 0x0Fu, min = 0x800;
  else if ((lead & 0xF8) == 0xF0)
    len = 4, v = lead & 0x07u, min = 0x10000;
  else
    return false;
  if (bytes - *at < len) return false;
  for (uint32_t k = 1; k < len; k++) {
    if ((b(k) & 0xC0) != 0x80) return false;
    v = v << 6 | (b(k) & 0x3Fu);
  }
  if (v < min || v > kMaxCodePoint || IsSurrogate(v)) return false;
  *at += len;
  *cp = v;
  return true;
}

uint32_t Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void PutUtf8(uint32_t cp, char* out) {
  const uint32_t len = Utf8Length(cp);
  if (len == 1) {
    out[0] = static_cast<char>(cp);
    return;
  }
  static constexpr uint8_t kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (uint32_t k = len - 1; k > 0; k--) {
    out[k] = static_cast<char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = static_cast<char>(kLead[len] | cp);
}

}  // namespace

// ---- Unsigned Integer, Integer -----------------------------------------------------

ExiResult exi_WriteUInt(ExiBitWriter* w, uint64_t value) {
  do {
    const uint64_t group = value & 0x7F;
    value >>= 7;
    EXI_TRY(exi_WriteBits(w, group | (value != 0 ? 0x80u : 0u), 8));
  } while (value != 0);
  return EXI_OK;
}

ExiResult exi_ReadUInt(ExiBitReader* r, uint64_t* value) {
  *value = 0;
  uint64_t v = 0;
  for (uint32_t g = 0; g < kMaxUIntGroups; g++) {
    uint64_t byte = 0;
    EXI_TRY(exi_ReadBits(r, 8, &byte));
    const uint64_t group = byte & 0x7F;
    // The tenth group holds bit 63 only.
    if (g == kMaxUIntGroups - 1 && group > 1) return EXI_TOO_LONG;
    v |= group << (7 * g);
    if ((byte & 0x80) == 0) {
      *value = v;
      return EXI_OK;
    }
  }
  return EXI_TOO_LONG;  // an eleventh group would follow
}

ExiResult exi_WriteInt(ExiBitWriter* w, int64_t value) {
  if (value >= 0) {
    EXI_TRY(exi_WriteBits(w, 0, 1));
    return exi_WriteUInt(w, static_cast<uint64_t>(value));
  }
  EXI_TRY(exi_WriteBits(w, 1, 1));
  // -(value + 1) without overflow at INT64_MIN.
  return exi_WriteUInt(w, ~static_cast<uint64_t>(value));
}

ExiResult exi_ReadInt(ExiBitReader* r, int64_t* value) {
  *value = 0;
  uint64_t sign = 0, magnitude = 0;
  EXI_TRY(exi_ReadBits(r, 1, &sign));
  EXI_TRY(exi_ReadUInt(r, &magnitude));
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return EXI_TOO_LONG;
  *value = sign != 0 ? -static_cast<int64_t>(magnitude) - 1 : static_cast<int64_t>(magnitude);
  return EXI_OK;
}

// ---- n-bit, Boolean, enumeration ------------------------------------------------------

namespace {
bool RangeOk(int64_t min, int64_t max) {
  return min <= max && static_cast<uint64_t>(max) - static_cast<uint64_t>(min) < EXI_MAX_NBIT_RANGE;
}
}  // namespace

ExiResult exi_WriteNBit(ExiBitWriter* w, int64_t value, int64_t min, int64_t max) {
  if (!RangeOk(min, max) || value < min || value > max) return EXI_BAD_VALUE;
  const uint64_t range = static_cast<uint64_t>(max) - static_cast<uint64_t>(min) + 1;
  return exi_WriteBits(w, static_cast<uint64_t>(value) - static_cast<uint64_t>(min), exi_BitsFor(range));
}

ExiResult exi_ReadNBit(ExiBitReader* r, int64_t min, int64_t max, int64_t* value) {
  *value = min;
  if (!RangeOk(min, max)) return EXI_BAD_VALUE;
  const uint64_t span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
  uint64_t v = 0;
  EXI_TRY(exi_ReadBits(r, exi_BitsFor(span + 1), &v));
  if (v > span) return EXI_BAD_VALUE;
  *value = min + static_cast<int64_t>(v);
  return EXI_OK;
}

ExiResult exi_WriteBool(ExiBitWriter* w, bool value) { return exi_WriteBits(w, value ? 1 : 0, 1); }

ExiResult exi_ReadBool(ExiBitReader* r, bool* value) {
  uint64_t v = 0;
  const ExiResult res = exi_ReadBits(r, 1, &v);
  *value = v != 0;
  return res;
}

ExiResult exi_WriteEnum(ExiBitWriter* w, uint32_t index, uint32_t count) {
  if (index >= count) return EXI_BAD_VALUE;
  return exi_WriteBits(w, index, exi_BitsFor(count));
}

ExiResult exi_ReadEnum(ExiBitReader* r, uint32_t count, uint32_t* index) {
  *index = 0;
  uint64_t v = 0;
  EXI_TRY(exi_ReadBits(r, exi_BitsFor(count), &v));
  if (v >= count) return EXI_BAD_VALUE;
  *index = static_cast<uint32_t>(v);
  return EXI_OK;
}

// ---- Binary ---------------------------------------------------------------------------

ExiResult exi_WriteBinary(ExiBitWriter* w, const uint8_t* bytes, uint32_t length) {
  if (length > EXI_MAX_BINARY_BYTES) return EXI_TOO_LONG;
  EXI_TRY(exi_WriteUInt(w, length));
  for (uint32_t k = 0; k < length; k++) EXI_TRY(exi_WriteBits(w, bytes[k], 8));
  return EXI_OK;
}

ExiResult exi_ReadBinary(ExiBitReader* r, uint8_t* out, uint32_t* length) {
  *length = 0;
  uint64_t n = 0;
  EXI_TRY(exi_ReadUInt(r, &n));
  if (n > EXI_MAX_BINARY_BYTES) return EXI_TOO_LONG;
  EXI_TRY(exi_ReaderNeed(r, n * 8));
  for (uint64_t k = 0; k < n; k++) {
    uint64_t b = 0;
    EXI_TRY(exi_ReadBits(r, 8, &b));
    out[k] = static_cast<uint8_t>(b);
  }
  *length = static_cast<uint32_t>(n);
  return EXI_OK;
}

// ---- Decimal --------------------------------------------------------------------------

ExiResult exi_WriteDecimal(ExiBitWriter* w, const ExiDecimal& d) {
  EXI_TRY(exi_WriteBool(w, d.negative));
  EXI_TRY(exi_WriteUInt(w, d.integral));
  return exi_WriteUInt(w, d.fraction_reversed);
}

ExiResult exi_ReadDecimal(ExiBitReader* r, ExiDecimal* d) {
  *d = {};
  EXI_TRY(exi_ReadBool(r, &d->negative));
  EXI_TRY(exi_ReadUInt(r, &d->integral));
  return exi_ReadUInt(r, &d->fraction_reversed);
}

ExiResult exi_FractionReverse(const char* digits, uint32_t count, uint64_t* reversed) {
  *reversed = 0;
  if (count > EXI_DECIMAL_MAX_DIGITS) return EXI_TOO_LONG;
  uint64_t v = 0;
  for (uint32_t k = count; k > 0; k--) {
    const char c = digits[k - 1];
    if (c < '0' || c > '9') return EXI_BAD_VALUE;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *reversed = v;
  return EXI_OK;
}

void exi_FractionDigits(uint64_t reversed, uint32_t* leading_zeros, uint64_t* value) {
  uint32_t zeros = 0;
  while (reversed != 0 && reversed % 10 == 0) {
    zeros++;
    reversed /= 10;
  }
  uint64_t v = 0;
  while (reversed != 0) {
    v = v * 10 + reversed % 10;
    reversed /= 10;
  }
  *leading_zeros = zeros;
  *value = v;
}

// ---- Float ----------------------------------------------------------------------------

ExiResult exi_WriteFloat(ExiBitWriter* w, const ExiFloat& f) {
  if (f.exponent < -EXI_FLOAT_MAX_EXPONENT || f.exponent > EXI_FLOAT_MAX_EXPONENT) return EXI_BAD_VALUE;
  EXI_TRY(exi_WriteInt(w, f.mantissa));
  return exi_WriteInt(w, f.exponent);
}

ExiResult exi_ReadFloat(ExiBitReader* r, ExiFloat* f) {
  *f = {};
  int64_t m = 0, e = 0;
  EXI_TRY(exi_ReadInt(r, &m));
  EXI_TRY(exi_ReadInt(r, &e));
  // INF, -INF and NaN have no text in the location protocol; other exponents
  // outside 14 bits are not EXI floats at all.
  if (e < -EXI_FLOAT_MAX_EXPONENT || e > EXI_FLOAT_MAX_EXPONENT) return EXI_BAD_VALUE;
  f->mantissa = m;
  f->exponent = e;
  return EXI_OK;
}

// ---- Date-Time ------------------------------------------------------------------------

namespace {
bool DateTimeOk(const ExiDateTime& t) {
  const int tz = t.tz_hours * 64 + t.tz_minutes;
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour <= 24 && t.minute <= 59 &&
         t.second <= 60 &&
         (!t.has_timezone || (t.tz_minutes >= -59 && t.tz_minutes <= 59 && tz >= -896 && tz <= 896 &&
                              (t.tz_hours == 0 || t.tz_minutes == 0 || (t.tz_hours < 0) == (t.tz_minutes < 0))));
}
}  // namespace

ExiResult exi_WriteDateTime(ExiBitWriter* w, const ExiDateTime& t) {
  if (!DateTimeOk(t)) return EXI_BAD_VALUE;
  EXI_TRY(exi_WriteInt(w, static_cast<int64_t>(t.year) - 2000));
  EXI_TRY(exi_WriteBits(w, t.month * 32u + t.day, 9));
  EXI_TRY(exi_WriteBits(w, (t.hour * 64u + t.minute) * 64u + t.second, 17));
  EXI_TRY(exi_WriteBool(w, t.has_fraction));
  if (t.has_fraction) EXI_TRY(exi_WriteUInt(w, t.fraction_reversed));
  EXI_TRY(exi_WriteBool(w, t.has_timezone));
  if (t.has_timezone) {
    EXI_TRY(exi_WriteBits(w, static_cast<uint64_t>(t.tz_hours * 64 + t.tz_minutes + static_cast<int>(kTimezoneOffset)),
                          11));
  }
  return EXI_OK;
}

ExiResult exi_ReadDateTime(ExiBitReader* r, ExiDateTime* t) {
  *t = {};
  int64_t year = 0;
  uint64_t month_day = 0, time = 0;
  EXI_TRY(exi_ReadInt(r, &year));
  if (year < INT32_MIN + 2000 || year > INT32_MAX - 2000) return EXI_BAD_VALUE;
  EXI_TRY(exi_ReadBits(r, 9, &month_day));
  EXI_TRY(exi_ReadBits(r, 17, &time));
  ExiDateTime v{};
  v.year = static_cast<int32_t>(year + 2000);
  v.month = static_cast<uint8_t>(month_day / 32);
  v.day = static_cast<uint8_t>(month_day % 32);
  v.hour = static_cast<uint8_t>(time / 4096);
  v.minute = static_cast<uint8_t>(time / 64 % 64);
  v.second = static_cast<uint8_t>(time % 64);
  EXI_TRY(exi_ReadBool(r, &v.has_fraction));
  if (v.has_fraction) EXI_TRY(exi_ReadUInt(r, &v.fraction_reversed));
  EXI_TRY(exi_ReadBool(r, &v.has_timezone));
  if (v.has_timezone) {
    uint64_t zone = 0;
    EXI_TRY(exi_ReadBits(r, 11, &zone));
    const int tz = static_cast<int>(zone) - static_cast<int>(kTimezoneOffset);
    if (tz < -896 || tz > 896) return EXI_BAD_VALUE;
    v.tz_hours = static_cast<int8_t>(tz / 64);  // truncates toward zero: minutes share the sign
    v.tz_minutes = static_cast<int8_t>(tz % 64);
  }
  if (!DateTimeOk(v)) return EXI_BAD_VALUE;
  *t = v;
  return EXI_OK;
}

// ---- Characters -----------------------------------------------------------------------

ExiResult exi_Utf8Count(const char* utf8, uint32_t bytes, uint32_t* chars) {
  *chars = 0;
  uint32_t at = 0, n = 0, cp = 0;
  while (at < bytes) {
    if (!NextCodePoint(utf8, bytes, &at, &cp)) return EXI_BAD_VALUE;
    n++;
  }
  *chars = n;
  return EXI_OK;
}

ExiResult exi_WriteChars(ExiBitWriter* w, const char* utf8, uint32_t bytes) {
  uint32_t at = 0, cp = 0;
  while (at < bytes) {
    if (!NextCodePoint(utf8, bytes, &at, &cp)) return EXI_BAD_VALUE;
    EXI_TRY(exi_WriteUInt(w, cp));
  }
  return EXI_OK;
}

ExiResult exi_ReadChars(ExiBitReader* r, uint64_t count, char* out, uint32_t out_cap, uint32_t* bytes) {
  *bytes = 0;
  if (count > out_cap) return EXI_TOO_LONG;  // at least one byte per character
  EXI_TRY(exi_ReaderNeed(r, count * 8));
  uint32_t used = 0;
  for (uint64_t k = 0; k < count; k++) {
    uint64_t cp = 0;
    EXI_TRY(exi_ReadUInt(r, &cp));
    if (cp > kMaxCodePoint || IsSurrogate(static_cast<uint32_t>(cp))) return EXI_BAD_VALUE;
    const uint32_t len = Utf8Length(static_cast<uint32_t>(cp));
    if (out_cap - used < len) return EXI_TOO_LONG;
    PutUtf8(static_cast<uint32_t>(cp), out + used);
    used += len;
  }
  if (used < out_cap) out[used] = '\0';
  *bytes = used;
  return EXI_OK;
}
