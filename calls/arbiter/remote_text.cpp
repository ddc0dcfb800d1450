#include "calls/arbiter/remote_text.h"

#include <cstring>
#include <initializer_list>

#include "core/bitfield.h"

namespace {

// ---- Text out -------------------------------------------------------------------

// Appends to a bounded text; characters beyond the capacity are counted but
// not stored, so an overlong result shows as a length above the capacity.
struct Out {
  char* text;
  uint32_t cap;
  uint32_t n;
  void Char(char c) {
    if (n < cap) text[n] = c;
    ++n;
  }
  void Chars(const char* s, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Char(s[i]);
  }
  void Num(uint64_t v) {
    char digits[20];
    uint32_t k = 0;
    do {
      digits[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (k > 0) Char(digits[--k]);
  }
  void Signed(int32_t v) {
    if (v < 0) Char('-');
    Num(v < 0 ? -static_cast<int64_t>(v) : v);
  }
  void Comma() { Char(','); }
};

uint16_t U16(const uint8_t* d, uint32_t at) { return sys_GetBe16(d + at); }
uint32_t U32(const uint8_t* d, uint32_t at) { return sys_GetBe32(d + at); }

void Dec(Out* o, uint32_t v, uint32_t decimals) {
  char s[16];
  o->Chars(s, remote_Decimals(v, decimals, s));
}

// Class 1 type 4: seventeen fields from 30 bytes.
void StatusFields(Out* o, const uint8_t* d) {
  o->Num(d[0]), o->Comma();
  o->Num(U32(d, 1)), o->Comma();
  o->Num(U16(d, 5)), o->Comma();
  o->Num(d[7]), o->Comma();
  o->Num(U16(d, 8)), o->Comma();
  o->Signed(static_cast<int16_t>(U16(d, 10))), o->Comma();
  Dec(o, U16(d, 12), 2), o->Comma();
  Dec(o, U16(d, 14), 2), o->Comma();
  o->Num(d[16]), o->Comma();
  o->Num(U16(d, 17)), o->Comma();
  o->Num(U16(d, 19)), o->Comma();
  o->Num(d[21]), o->Comma();
  o->Num(d[22]), o->Comma();
  Dec(o, U16(d, 23), 1), o->Comma();
  Dec(o, U16(d, 25), 1), o->Comma();
  Dec(o, U16(d, 27), 1), o->Comma();
  o->Num(d[29]);
}

// Class 2 type 1: the location record's sixteen fields in record order.
void LocationFields(Out* o, const uint8_t* d) {
  o->Num(d[0]);
  for (uint32_t at : {1u, 3u, 5u, 7u, 9u, 11u}) o->Comma(), o->Num(U16(d, at));
  o->Comma(), o->Char(static_cast<char>(d[13]));
  for (uint32_t at : {14u, 16u, 18u}) o->Comma(), o->Num(U16(d, at));
  o->Comma(), o->Char(static_cast<char>(d[20]));
  for (uint32_t at : {21u, 23u, 25u, 27u}) o->Comma(), o->Num(U16(d, at));
}

RemoteText Class0(uint8_t type, const uint8_t* d, uint32_t n, Out* o) {
  switch (type) {
    case 0: {
      if (n != 4) return RemoteText::Nothing;
      const uint32_t v = U32(d, 0);
      for (uint32_t div : {1000u, 100u, 10u, 1u}) o->Char(static_cast<char>('0' + v / div % 10));
      return RemoteText::Text;
    }
    case 1:
      if (n != 4) return RemoteText::Nothing;
      o->Num(U32(d, 0));
      return RemoteText::Text;
    case 2:
      return RemoteText::Text;
    default:
      return RemoteText::Nothing;
  }
}

RemoteText Class1(uint8_t type, const uint8_t* d, uint32_t n, Out* o) {
  switch (type) {
    case 0:
    case 15:
      if (n != 1) return RemoteText::Nothing;
      o->Char(d[0] == 1 ? '1' : '0');
      return RemoteText::Text;
    case 2:
    case 10:
    case 11:
    case 12:
      if (n < 1) return RemoteText::Nothing;
      o->Chars(reinterpret_cast<const char*>(d), n);
      return RemoteText::Text;
    case 3:
    case 7:
    case 14:
    case 16:
      return RemoteText::Text;
    case 4:
      if (n != 30) return RemoteText::Nothing;
      StatusFields(o, d);
      return RemoteText::Text;
    case 5:
      if (n < 8) return RemoteText::Nothing;
      if (n > REMOTE_CLASS1_TYPE5_MAX) return RemoteText::TooLong;
      o->Num(d[0]), o->Comma(), o->Num(U32(d, 1));
      for (uint32_t i = 5; i < n; ++i) o->Comma(), o->Num(d[i]);
      return RemoteText::Text;
    case 6:
      if (n != 7) return RemoteText::Nothing;
      o->Num(d[0]), o->Comma(), o->Num(d[1]), o->Comma(), o->Num(U16(d, 2));
      for (uint32_t i = 4; i < 7; ++i) o->Comma(), o->Num(d[i]);
      return RemoteText::Text;
    case 8:
    case 9:
      if (n != 8) return RemoteText::Nothing;
      o->Num(U16(d, 0));
      for (uint32_t at : {2u, 4u, 6u}) o->Comma(), o->Num(U16(d, at));
      return RemoteText::Text;
    case 13:
      if (n != 3) return RemoteText::Nothing;
      o->Num(U16(d, 0)), o->Comma(), o->Num(d[2]);
      return RemoteText::Text;
    default:
      return RemoteText::Nothing;
  }
}

RemoteText Class2(uint8_t type, const uint8_t* d, uint32_t n, Out* o) {
  if (type == 0 && n == 1) {
    o->Char(d[0] == 1 ? '1' : '0');
    return RemoteText::Text;
  }
  if (type == 1 && n == REMOTE_LOCATION_BYTES) {
    LocationFields(o, d);
    return RemoteText::Text;
  }
  return RemoteText::Nothing;
}

// ---- Host lines in -------------------------------------------------------------------

constexpr uint32_t kFieldDigitsMax = 10;
constexpr uint32_t kLengthDigitsMax = 2;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the line; every read is bounded by its length.
struct Line {
  const char* text;
  uint32_t length;
  uint32_t at;
  uint32_t* odd;
  bool More() const { return at < length; }
  char Peek() const { return text[at]; }

  // 1 to 10 digits and the separator after them ("," or, logged, any other
  // character); false for an empty, longer or out-of-range field or a line
  // that ends first.
  bool HeaderField(uint32_t* value) {
    uint64_t v = 0;
    uint32_t digits = 0;
    while (More() && IsDigit(Peek())) {
      if (++digits > kFieldDigitsMax) return false;
      v = v * 10 + static_cast<uint32_t>(Peek() - '0');
      ++at;
    }
    if (digits == 0 || v > UINT32_MAX || !More()) return false;
    if (Peek() != ',' && odd != nullptr) ++*odd;
    ++at;
    *value = static_cast<uint32_t>(v);
    return true;
  }

  // Up to two digits (none: 0), the letter when it is not ",", then ",".
  bool LengthField(uint32_t* value) {
    uint32_t v = 0;
    uint32_t digits = 0;
    while (More() && IsDigit(Peek())) {
      if (++digits > kLengthDigitsMax) return false;
      v = v * 10 + static_cast<uint32_t>(Peek() - '0');
      ++at;
    }
    if (More() && Peek() != ',') ++at;
    if (!More() || Peek() != ',') return false;
    ++at;
    *value = v;
    return true;
  }
};

// A decimal of 1..10 digits, the whole of [text, text + n), at most max.
bool Decimal(const char* text, uint32_t n, uint64_t max, uint32_t* value) {
  if (n == 0 || n > kFieldDigitsMax) return false;
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (!IsDigit(text[i])) return false;
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (v > max) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// `count` decimal fields at the start of [text, text + n), separated by ",";
// with last != 0 the last field ends at that character, else at the end.
bool Fields(const char* text, uint32_t n, char last, uint32_t count, uint32_t* values) {
  uint32_t start = 0;
  for (uint32_t f = 0; f < count; ++f) {
    const bool final = f + 1 == count;
    uint32_t i = start;
    if (final && last == 0) {
      i = n;
    } else {
      const char end = final ? last : ',';
      while (i < n && text[i] != end) ++i;
      if (i >= n) return false;  // the separator or the closing character is missing
    }
    if (!Decimal(text + start, i - start, UINT32_MAX, &values[f])) return false;
    start = i + 1;
  }
  return true;
}

void Put16(RemoteFrame* f, uint32_t v) {
  sys_PutBe16(f->data + f->n, static_cast<uint16_t>(v));
  f->n = static_cast<uint8_t>(f->n + 2);
}

// The encoders: the data text (data, n) and, for the date, the rest of the
// line (for its closing ">") into binary data.
bool Encode0(uint8_t type, const char* data, uint32_t n, RemoteFrame* f) {
  switch (type) {
    case 0:
    case 2:
    case 3:
      return true;
    case 1: {
      if (n == 0) return true;
      uint32_t v = 0;
      if (!Decimal(data, n, UINT32_MAX, &v)) return false;
      sys_PutBe32(f->data, v);
      f->n = 4;
      return true;
    }
    default:
      return false;
  }
}

bool Encode1(uint8_t type, const char* data, uint32_t n, uint32_t rest, RemoteFrame* f) {
  if (type == 0 || type == 2 || type == 6 || (type >= 8 && type <= 15)) return true;
  switch (type) {
    case 3: {
      uint32_t v = 0;
      if (!Decimal(data, n, 0xFFFF, &v)) return false;
      Put16(f, v);
      return true;
    }
    case 7: {
      // Day, month, year, hour, minute, second; the last ends at ">".
      uint32_t v[6] = {};
      if (!Fields(data, rest, '>', 6, v)) return false;
      if (v[0] < 1 || v[0] > 31 || v[1] < 1 || v[1] > 12 || v[2] < 2000 || v[2] > 2099 || v[3] > 23 ||
          v[4] > 59 || v[5] > 59)
        return false;
      f->data[0] = static_cast<uint8_t>(v[0]);
      f->data[1] = static_cast<uint8_t>(v[1]);
      sys_PutBe16(f->data + 2, static_cast<uint16_t>(v[2]));
      f->data[4] = static_cast<uint8_t>(v[3]);
      f->data[5] = static_cast<uint8_t>(v[4]);
      f->data[6] = static_cast<uint8_t>(v[5]);
      f->n = 7;
      return true;
    }
    case 16: {
      if (n == 0) return true;
      uint32_t v[2] = {};
      if (!Fields(data, n, 0, 2, v)) return false;
      for (uint32_t x : v) {
        if (x < 1 || x > 0xFFFF) return false;
        Put16(f, x);
      }
      return true;
    }
    default:
      return false;  // 1, 4, 5 and the types no host line names
  }
}

bool Encode2(uint8_t type, const char* data, uint32_t n, RemoteFrame* f) {
  if (type == 0 || type == 1) return true;
  if (type != 2) return false;
  uint32_t v = 0;
  if (!Decimal(data, n, 0xFFFF, &v)) return false;
  Put16(f, v);
  return true;
}

}  // namespace

uint32_t remote_Decimals(uint32_t value, uint32_t decimals, char* out) {
  // The digits, padded with zeros to decimals + 1, with "." before the last
  // `decimals` of them.
  char digits[12];
  uint32_t k = 0;
  do {
    digits[k++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (k < decimals + 1) digits[k++] = '0';
  uint32_t n = 0;
  while (k > 0) {
    if (k == decimals) out[n++] = '.';
    out[n++] = digits[--k];
  }
  return n;
}

RemoteText remote_ResponseText(uint8_t cls, uint8_t type, const uint8_t* data, uint32_t n, char* out,
                               uint32_t* length) {
  Out o{out, REMOTE_TEXT_MAX + 1, 0};
  RemoteText r = RemoteText::Nothing;
  if (cls == 0) r = Class0(type, data, n, &o);
  if (cls == 1) r = Class1(type, data, n, &o);
  if (cls == 2) r = Class2(type, data, n, &o);
  *length = o.n < o.cap ? o.n : o.cap;
  return r;
}

bool remote_FormatLine(uint32_t address, uint8_t cls, uint8_t type, const char* data, uint32_t n, uint8_t* block) {
  char text[REMOTE_TEXT_MAX];
  Out o{text, REMOTE_TEXT_MAX, 0};
  o.Num(address), o.Comma(), o.Num(cls), o.Comma(), o.Num(type), o.Comma();
  o.Num(n), o.Char('a'), o.Comma();
  if (o.n + n > REMOTE_TEXT_MAX) return false;
  o.Chars(data, n);
  std::memset(block, 0, REMOTE_BLOCK);
  std::memcpy(block, text, o.n);
  block[REMOTE_TEXT_MAX] = static_cast<uint8_t>(o.n);
  return true;
}

bool remote_ParseLine(const char* text, uint32_t length, RemoteFrame* out, uint32_t* odd_separators) {
  Line line{text, length, 0, odd_separators};
  uint32_t address = 0, cls = 0, type = 0, n = 0;
  if (!line.HeaderField(&address) || !line.HeaderField(&cls) || !line.HeaderField(&type)) return false;
  if (!line.LengthField(&n)) return false;
  if (n > length - line.at) return false;  // the data must lie within the line
  const char* data = text + line.at;
  const uint32_t rest = length - line.at;
  if (cls > 2 || type > 0xFF) return false;
  *out = RemoteFrame{};
  out->address = address;
  out->cls = static_cast<uint8_t>(cls);
  out->type = static_cast<uint8_t>(type);
  switch (cls) {
    case 0:
      return Encode0(out->type, data, n, out);
    case 1:
      return Encode1(out->type, data, n, rest, out);
    default:
      return Encode2(out->type, data, n, out);
  }
}
