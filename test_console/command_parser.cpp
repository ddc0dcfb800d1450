// Console command parsing over the number and form tables.

#include "test_console/command_parser.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "test_console/command_tables.h"
#include "test_console/command_parser_test_hooks.h"

namespace {

constexpr uint32_t kStarId = 160;  // '*': typed number 400
constexpr int64_t kInt32Min = -2147483648LL;
constexpr int64_t kInt32Max = 2147483647LL;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The end of a number or token: a blank or the end of the line.
bool IsStop(char c) { return c == '\0' || IsBlank(c); }
// White space as a standard decimal conversion skips it.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) p++;
  return p;
}

int64_t Clamp(int64_t v) { return v < kInt32Min ? kInt32Min : v > kInt32Max ? kInt32Max : v; }

// A standard signed decimal conversion: white space, a sign, digits. The
// magnitude saturates (beyond the 32-bit range every value clamps alike).
// *end is where the reading stopped: after the digits, or p itself when
// there were none.
bool ReadDecimal(const char* p, int64_t* value, const char** end) {
  const char* q = p;
  while (IsSpace(*q)) q++;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (!IsDigit(*q)) {
    *end = p;
    return false;
  }
  int64_t v = 0;
  for (; IsDigit(*q); q++) {
    if (v <= kInt32Max) v = v * 10 + (*q - '0');
  }
  *value = negative ? -v : v;
  *end = q;
  return true;
}

// One integer parameter: decimal, else "0x" hex after skipped blanks; each
// followed by a blank or the end, clamped to the signed 32-bit range.
bool ReadInteger(const char** pp, int32_t* out) {
  int64_t v = 0;
  const char* end = nullptr;
  if (ReadDecimal(*pp, &v, &end) && IsStop(*end)) {
    *out = static_cast<int32_t>(Clamp(v));
    *pp = end;
    return true;
  }
  const char* q = SkipBlanks(*pp);
  if (q[0] != '0' || (q[1] != 'x' && q[1] != 'X') || HexDigit(q[2]) < 0) return false;
  v = 0;
  for (q += 2; HexDigit(*q) >= 0; q++) {
    if (v <= kInt32Max) v = v * 16 + HexDigit(*q);
  }
  if (!IsStop(*q)) return false;
  *out = static_cast<int32_t>(Clamp(v));
  *pp = q;
  return true;
}

// A decimal number followed by a blank or the end, within lo..hi.
bool ReadRanged(const char** pp, int64_t lo, int64_t hi, int64_t* out) {
  const char* end = nullptr;
  if (!ReadDecimal(*pp, out, &end) || !IsStop(*end) || *out < lo || *out > hi) return false;
  *pp = end;
  return true;
}

bool ReadKeyword(const char** pp, const ConsoleKeyword* list, int32_t* out) {
  const char* token = SkipBlanks(*pp);
  size_t length = 0;
  while (!IsStop(token[length])) length++;
  if (length == 0) return false;
  for (const ConsoleKeyword* k = list; k->text != nullptr; k++) {
    if (strlen(k->text) != length) continue;
    size_t i = 0;
    while (i < length && Upper(k->text[i]) == Upper(token[i])) i++;
    if (i == length) {
      *out = k->value;
      *pp = token + length;
      return true;
    }
  }
  return false;
}

// Every row ends here: only bytes 0..32 may remain.
bool RestIsBlank(const char* p) {
  for (; *p != '\0'; p++) {
    if (static_cast<unsigned char>(*p) > 32) return false;
  }
  return true;
}

bool ParseInts(const ConsoleIntGroup* groups, const char* p, CmdValue* v) {
  cctm_ValueInit(v, sidata_FLAVOUR_INT_32S);
  for (const ConsoleIntGroup* g = groups; g->count != 0; g++) {
    for (uint16_t i = 0; i < g->count; i++) {
      int32_t x = 0;
      if (g->kind == CCTM_GROUP_KEYWORD) {
        if (!ReadKeyword(&p, g->keywords, &x)) return false;
      } else {
        if (!ReadInteger(&p, &x)) return false;
        if (g->kind == CCTM_GROUP_RANGE && (x < g->min || x > g->max)) return false;
        if (g->kind == CCTM_GROUP_BOOL && x != 0 && x != 1) return false;
      }
      cctm_IntListAppend(v, x);
    }
  }
  return RestIsBlank(p);
}

bool ParseBytes(const ConsoleBytesDesc& d, const char* p, CmdValue* v) {
  cctm_ValueInit(v, sidata_FLAVOUR_INT_8U);
  p = SkipBlanks(p);
  uint32_t count = 0;
  while (count < d.max_count && HexDigit(p[0]) >= 0) {
    if (HexDigit(p[1]) < 0) return false;
    cctm_ByteListAppend(v, static_cast<uint8_t>(HexDigit(p[0]) << 4 | HexDigit(p[1])));
    count++;
    p += 2;
  }
  return count >= d.min_count && RestIsBlank(p);
}

bool InClass(uint32_t text_class, char c) {
  switch (text_class) {
    case CCTM_TEXT_ALNUM:
      return IsLetter(c) || IsDigit(c);
    case CCTM_TEXT_ALPHA:
      return IsLetter(c);
    case CCTM_TEXT_HEX:
      return HexDigit(c) >= 0;
    case CCTM_TEXT_RSC:
      return Upper(c) == 'R' || Upper(c) == 'S' || Upper(c) == 'C' || c == '-';
    case CCTM_TEXT_ANY:
      return true;
    default:
      return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '~';
  }
}

bool ParseText(uint32_t id, const ConsoleTextDesc& d, const char* p, CmdValue* v) {
  if (d.min_length > d.max_length || d.max_length > CCTM_FORM_TEXT_MAX) {
    log_Error(CCTM_LOG_TEXT_DESCRIPTOR, HAL_HERE(), id, static_cast<uint32_t>(d.min_length) << 16 | d.max_length);
  }
  p = SkipBlanks(p);
  char text[CCTM_FORM_TEXT_MAX + 1];
  uint32_t n = 0;
  const bool takes_blanks = d.text_class == CCTM_TEXT_ANY;
  while (n < CCTM_FORM_TEXT_MAX && p[n] != '\0' && (takes_blanks || !IsBlank(p[n]))) {
    if (!InClass(d.text_class, p[n])) return false;
    text[n] = p[n];
    n++;
  }
  text[n] = '\0';
  if (n < d.min_length || n > d.max_length || !RestIsBlank(p + n)) return false;
  cctm_TextSet(v, text);
  return true;
}

bool ParsePrefixed(const ConsolePrefixDesc& d, const char* p, CmdValue* v) {
  cctm_ValueInit(v, sidata_FLAVOUR_INT_16S_WITH_PREFIX);
  int64_t prefix = 0;
  if (!ReadRanged(&p, d.min_prefix, d.max_prefix, &prefix)) return false;
  cctm_PrefixedSetPrefix(v, static_cast<uint16_t>(prefix));
  p = SkipBlanks(p);
  uint32_t words = 0;
  while (words < d.max_words && HexDigit(*p) >= 0) {
    uint32_t w = 0;
    for (int i = 0; i < 4; i++) {
      if (HexDigit(p[i]) < 0) return false;  // a group of one to three digits
      w = w << 4 | static_cast<uint32_t>(HexDigit(p[i]));
    }
    cctm_PrefixedAppend(v, static_cast<int16_t>(static_cast<uint16_t>(w)));
    words++;
    p += 4;
  }
  return words >= d.min_words && RestIsBlank(p);
}

bool ParsePair(const ConsolePairDesc& d, const char* p, CmdValue* v) {
  cctm_ValueInit(v, sidata_FLAVOUR_STRING_WITH_TWO_INT_16S);
  int64_t first = 0;
  int64_t second = 0;
  if (!ReadRanged(&p, d.min_first, d.max_first, &first)) return false;
  if (!ReadRanged(&p, d.min_second, d.max_second, &second)) return false;
  p = SkipBlanks(p);
  uint32_t n = 0;
  while (!IsStop(p[n])) n++;
  if (n < d.min_token || n > d.max_token || n > CMD_PAIR_TEXT_MAX || !RestIsBlank(p + n)) return false;
  // The token goes in terminated on its own, so nothing after it is taken.
  char token[CMD_PAIR_TEXT_MAX + 1];
  memcpy(token, p, n);
  token[n] = '\0';
  cctm_PairSetFirst(v, static_cast<int16_t>(first));
  cctm_PairSetSecond(v, static_cast<int16_t>(second));
  cctm_PairSetText(v, token, n);
  return true;
}

bool ParseRow(const ConsoleFormRow& r, const char* p, CmdValue* v) {
  const uint32_t fault = cctm_FormRowFault(r);
  if (fault != CCTM_TABLE_OK && fault != CCTM_TABLE_TEXT_LENGTH) SYS_FATAL(r.id, fault);
  switch (r.form) {
    case CCTM_FORM_NONE:
      cctm_ValueInit(v, sidata_FLAVOUR_NONE);
      return RestIsBlank(p);
    case CCTM_FORM_INTS:
      return ParseInts(r.groups, p, v);
    case CCTM_FORM_BYTES:
      return ParseBytes(*r.bytes, p, v);
    case CCTM_FORM_TEXT:
      return ParseText(r.id, *r.text, p, v);
    case CCTM_FORM_PREFIXED:
      return ParsePrefixed(*r.prefixed, p, v);
    case CCTM_FORM_PAIR:
      return ParsePair(*r.pair, p, v);
    default:  // CCTM_FORM_LINE: the rest, leading blanks included
      cctm_ValueFromCommandLine(p, v);
      return v->kind == sidata_FLAVOUR_COMMAND_LINE;
  }
}

uint32_t IdOfNumber(int64_t number) {
  for (const ConsoleNumberRow* n = kConsoleNumbers; n->id != 0; n++) {
    if (n->number == number) return n->id;
  }
  return 0;
}

}  // namespace

uint32_t cctm_CommandParseWith(const char* line, ConsoleCommand* command, const ConsoleFormRow* forms) {
  command->id = 0;
  command->params.kind = sidata_FLAVOUR_INVALID;
  int64_t number = 0;
  const char* end = nullptr;
  uint32_t id = 0;
  const char* params = nullptr;
  const bool read = ReadDecimal(line, &number, &end);
  if (read && number >= 0 && number <= 65535 && IsStop(*end)) {
    id = IdOfNumber(number);
    params = end;
  } else {
    const char* q = end;
    while (IsSpace(*q)) q++;
    if (*q == '*') {
      id = kStarId;
      params = q + 1;
    }
  }
  if (id == 0) return CCTM_PARSE_NOT_COMMAND;
  for (const ConsoleFormRow* r = forms; r->id != 0; r++) {
    if (r->id != id) continue;
    if (ParseRow(*r, params, &command->params)) {
      command->id = id;
      return CCTM_PARSE_OK;
    }
  }
  command->params.kind = sidata_FLAVOUR_INVALID;
  return CCTM_PARSE_BAD_PARAMS;
}

uint32_t cctm_CommandParse(const char* line, ConsoleCommand* command) {
  return cctm_CommandParseWith(line, command, kConsoleForms);
}

uint16_t cctm_NumberOfId(uint32_t id) {
  if (id == 0) return 0;
  for (const ConsoleNumberRow* n = kConsoleNumbers; n->id != 0; n++) {
    if (n->id == id) return n->number;
  }
  return 0;
}

bool cctm_HandlerEntry(const ConsoleCommand* c, const ConsoleReply* reply, uint32_t own, uint32_t code) {
  if (c == nullptr || reply == nullptr) {
    log_Error(code, HAL_HERE(), c == nullptr ? 0 : c->id, own);
    return false;
  }
  if (c->id != own) log_Error(code, HAL_HERE(), c->id, own);
  return true;
}

int32_t cctm_IntParamCount(const ConsoleCommand* c) {
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_NONE) != 0) return 0;
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_32S) == 0) return -1;
  return static_cast<int32_t>(cctm_IntListCount(&c->params));
}
