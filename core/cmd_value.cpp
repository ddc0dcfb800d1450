// Command values: typed parameters and results of console commands.

#include "core/cmd_value.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

/// Checks ///

// Logs a wrong kind and lets the access go on, as every accessor does.
void check_kind(const CmdValue* value, uint32_t want, uint32_t code, uint32_t pc) {
  if (value->kind != want) {
    log_Error(code, pc, value->kind, want);
  }
}

// A stored count read back: a count above the capacity (only a value of
// another kind has one) is logged when a code is given and read as the
// capacity, so that callers looping to the count stay inside the payload.
uint32_t bounded_count(uint32_t count, uint32_t capacity, uint32_t code, uint32_t pc) {
  if (count > capacity) {
    if (code != 0) {
      log_Error(code, pc, count, capacity);
    }
    return capacity;
  }
  return count;
}

// An element read: beyond the count is logged, at or beyond the capacity stops.
void check_index(uint32_t index, uint32_t count, uint32_t capacity, uint32_t code, uint32_t pc) {
  if (index >= capacity) {
    sys_Fatal(index, capacity, pc);
  }
  if (index >= count) {
    log_Error(code, pc, index, count);
  }
}

// An append: a full list is logged with its code (when it has one) and stops.
void check_room(uint32_t count, uint32_t capacity, uint32_t code, uint32_t pc) {
  if (count >= capacity) {
    if (code != 0) {
      log_Error(code, pc, count, capacity);
    }
    sys_Fatal(count, capacity, pc);
  }
}

// Length of a kind-5 text. A text without a terminator in its 341 bytes (only
// a value of another kind has one) is logged, terminated at its last byte and
// counted as full.
uint32_t text_length(CmdValue* value, uint32_t code, uint32_t pc) {
  const uint32_t n = static_cast<uint32_t>(strnlen(value->u.text, CMD_TEXT_MAX + 1));
  if (n > CMD_TEXT_MAX) {
    log_Error(code, pc, n, CMD_TEXT_MAX);
    value->u.text[CMD_TEXT_MAX] = '\0';
    return CMD_TEXT_MAX;
  }
  return n;
}

/// Command line ///

constexpr bool is_separator(char c) { return c == ' ' || c == '\t'; }

// The text of token index, or null when its pointer does not lead to a
// terminated text inside the value's own text (a byte-wise copy, or a value of
// another kind).
const char* token_at(const CmdValue* value, uint32_t index, uint32_t pc) {
  const CmdCommandLine& line = value->u.line;
  const char* p = line.tokens[index];
  const char* begin = line.text;
  const char* end = line.text + sizeof line.text;
  const auto addr = reinterpret_cast<uintptr_t>(p);
  if (addr < reinterpret_cast<uintptr_t>(begin) || addr >= reinterpret_cast<uintptr_t>(end) ||
      memchr(p, '\0', static_cast<size_t>(end - p)) == nullptr) {
    log_Error(CMD_LOG_TOKEN_GET_LENGTH, pc, index, CMD_TEXT_MAX);
    return nullptr;
  }
  return p;
}

uint32_t token_count(const CmdValue* value) {
  return value->u.line.count > CMD_TOKEN_MAX_COUNT ? CMD_TOKEN_MAX_COUNT : value->u.line.count;
}

void command_line_reset(CmdCommandLine* line) {
  line->count = 0;
  line->text[CMD_TEXT_MAX] = '\0';
  for (char*& t : line->tokens) {
    t = &line->text[CMD_TEXT_MAX];
  }
}

}  // namespace

/// Any kind ///

void cctm_ValueInit(CmdValue* value, uint32_t kind) {
  value->kind = kind;
  switch (kind) {
    case sidata_FLAVOUR_INT_32S:
    case sidata_FLAVOUR_INT_32U:
    case sidata_FLAVOUR_INT_8U:
      value->u.ints.count = 0;  // the count is the first field of all three
      break;
    case sidata_FLAVOUR_STRING:
      value->u.text[0] = '\0';
      break;
    case sidata_FLAVOUR_INT_16S_WITH_PREFIX:
      value->u.prefixed.prefix = CMD_PREFIX_UNSET;
      value->u.prefixed.count = 0;
      break;
    case sidata_FLAVOUR_STRING_WITH_TWO_INT_16S:
      value->u.pair.first = -1;
      value->u.pair.second = -1;
      value->u.pair.text[0] = '\0';
      break;
    case sidata_FLAVOUR_COMMAND_LINE:
      command_line_reset(&value->u.line);
      break;
    case sidata_FLAVOUR_INVALID:
    case sidata_FLAVOUR_NONE:
      break;
    default:
      log_Error(CMD_LOG_INIT_KIND, HAL_CALLER(), kind, CMD_VALUE_KIND_COUNT - 1);
      break;
  }
}

uint32_t cctm_ValueKind(const CmdValue* value) { return value->kind; }

uint32_t cctm_ValueKindIs(const CmdValue* value, uint32_t kind) { return value->kind == kind ? 1 : 0; }

/// Kind 2 ///

uint32_t cctm_IntListCount(const CmdValue* value) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_32S, CMD_LOG_INT_COUNT_KIND, pc);
  return bounded_count(value->u.ints.count, CMD_INT_MAX_COUNT, CMD_LOG_INT_COUNT, pc);
}

uint32_t cctm_IntListSpace(const CmdValue* value) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_32S, CMD_LOG_INT_SPACE_KIND, pc);
  return CMD_INT_MAX_COUNT - bounded_count(value->u.ints.count, CMD_INT_MAX_COUNT, CMD_LOG_INT_SPACE, pc);
}

int32_t cctm_IntListGet(const CmdValue* value, uint32_t index) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_32S, CMD_LOG_INT_GET_KIND, pc);
  check_index(index, value->u.ints.count, CMD_INT_MAX_COUNT, CMD_LOG_INT_GET, pc);
  return value->u.ints.items[index];
}

void cctm_IntListAppend(CmdValue* value, int32_t item) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_32S, CMD_LOG_INT_APPEND_KIND, pc);
  check_room(value->u.ints.count, CMD_INT_MAX_COUNT, CMD_LOG_INT_APPEND_FULL, pc);
  value->u.ints.items[value->u.ints.count++] = item;
}

uint32_t cctm_IntListInRange(const CmdValue* value, uint32_t index, int32_t lo, int32_t hi) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_32S, CMD_LOG_INT_IN_RANGE_KIND, pc);
  check_index(index, value->u.ints.count, CMD_INT_MAX_COUNT, CMD_LOG_INT_IN_RANGE, pc);
  const int32_t v = value->u.ints.items[index];
  return lo <= v && v <= hi ? 1 : 0;
}

/// Kind 3 ///

uint32_t cctm_UIntListCount(const CmdValue* value) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_32U, CMD_LOG_UINT_COUNT_KIND, pc);
  return bounded_count(value->u.uints.count, CMD_INT_MAX_COUNT, CMD_LOG_UINT_COUNT, pc);
}

uint32_t cctm_UIntListGet(const CmdValue* value, uint32_t index) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_32U, CMD_LOG_UINT_GET_KIND, pc);
  check_index(index, value->u.uints.count, CMD_INT_MAX_COUNT, CMD_LOG_UINT_GET, pc);
  return value->u.uints.items[index];
}

void cctm_UIntListAppend(CmdValue* value, uint32_t item) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_32U, CMD_LOG_UINT_APPEND_KIND, pc);
  check_room(value->u.uints.count, CMD_INT_MAX_COUNT, CMD_LOG_UINT_APPEND_FULL, pc);
  value->u.uints.items[value->u.uints.count++] = item;
}

/// Kind 4 ///

uint32_t cctm_ByteListCount(const CmdValue* value) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_8U, CMD_LOG_BYTE_COUNT_KIND, pc);
  return bounded_count(value->u.bytes.count, CMD_BYTE_MAX_COUNT, 0, pc);
}

uint8_t cctm_ByteListGet(const CmdValue* value, uint32_t index) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_8U, CMD_LOG_BYTE_GET_KIND, pc);
  check_index(index, value->u.bytes.count, CMD_BYTE_MAX_COUNT, CMD_LOG_BYTE_GET, pc);
  return value->u.bytes.bytes[index];
}

uint32_t cctm_ByteListTryAppend(CmdValue* value, uint8_t byte) {
  check_kind(value, sidata_FLAVOUR_INT_8U, CMD_LOG_BYTE_TRY_APPEND_KIND, HAL_CALLER());
  if (value->u.bytes.count >= CMD_BYTE_MAX_COUNT) {
    return 0;
  }
  value->u.bytes.bytes[value->u.bytes.count++] = byte;
  return 1;
}

void cctm_ByteListAppend(CmdValue* value, uint8_t byte) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_8U, CMD_LOG_BYTE_TRY_APPEND_KIND, pc);
  check_room(value->u.bytes.count, CMD_BYTE_MAX_COUNT, 0, pc);
  value->u.bytes.bytes[value->u.bytes.count++] = byte;
}

/// Kind 5 ///

uint32_t cctm_TextTrySet(CmdValue* value, const char* src, uint16_t* copied) {
  value->kind = sidata_FLAVOUR_STRING;
  // Bounded: src may be the middle of a long text; only 341 bytes are looked at.
  const size_t n = strnlen(src, CMD_TEXT_MAX + 1);
  const size_t kept = n > CMD_TEXT_MAX ? CMD_TEXT_MAX : n;
  memcpy(value->u.text, src, kept);
  value->u.text[kept] = '\0';
  *copied = static_cast<uint16_t>(kept);
  return n <= CMD_TEXT_MAX ? 1 : 0;
}

void cctm_TextSet(CmdValue* value, const char* src) {
  uint16_t copied = 0;
  if (cctm_TextTrySet(value, src, &copied) == 0) {
    sys_Fatal(static_cast<uint32_t>(strlen(src)), CMD_TEXT_MAX, HAL_CALLER());
  }
}

int cctm_TextFormat(CmdValue* value, const char* format, ...) {
  value->kind = sidata_FLAVOUR_STRING;
  va_list ap;
  va_start(ap, format);
  // The bound is 340 bytes, terminator included, so at most 339 characters.
  const int r = vsnprintf(value->u.text, CMD_TEXT_MAX, format, ap);
  va_end(ap);
  value->u.text[CMD_TEXT_MAX] = '\0';
  return r;
}

uint32_t cctm_TextAppendFormat(CmdValue* value, const char* format, ...) {
  const uint32_t pc = HAL_CALLER();
  if (value->kind != sidata_FLAVOUR_STRING) {
    sys_Fatal(value->kind, sidata_FLAVOUR_STRING, pc);
  }
  const uint32_t len = static_cast<uint32_t>(strnlen(value->u.text, CMD_TEXT_MAX + 1));
  if (len > CMD_TEXT_MAX) {
    // Unreachable for a value written through these accessors; keeps the
    // room computation below from wrapping.
    value->u.text[CMD_TEXT_MAX] = '\0';
    return 0;
  }
  va_list ap;
  va_start(ap, format);
  const int r = vsnprintf(value->u.text + len, CMD_TEXT_MAX + 1 - len, format, ap);
  va_end(ap);
  if (r <= 0) {
    sys_Fatal(static_cast<uint32_t>(r), len, pc);
  }
  if (len + static_cast<uint32_t>(r) > CMD_TEXT_MAX) {
    value->u.text[len] = '\0';  // cut back to the text before the call
    return 0;
  }
  return 1;
}

void cctm_TextAppend(CmdValue* value, const char* src) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_STRING, CMD_LOG_TEXT_APPEND_KIND, pc);
  const uint32_t len = text_length(value, CMD_LOG_TEXT_APPEND_LENGTH, pc);
  const size_t add = strnlen(src, CMD_TEXT_MAX - len);
  memcpy(value->u.text + len, src, add);
  value->u.text[len + add] = '\0';
}

uint32_t cctm_TextAppendChar(CmdValue* value, char ch) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_STRING, CMD_LOG_TEXT_APPEND_CHAR_KIND, pc);
  const uint32_t len = text_length(value, CMD_LOG_TEXT_APPEND_CHAR_LENGTH, pc);
  if (len >= CMD_TEXT_MAX) {
    return 1;
  }
  value->u.text[len] = ch;
  value->u.text[len + 1] = '\0';
  return 0;
}

const char* cctm_TextGet(CmdValue* value) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_STRING, CMD_LOG_TEXT_GET_KIND, pc);
  text_length(value, CMD_LOG_TEXT_GET_LENGTH, pc);
  return value->u.text;
}

/// Kind 6 ///

uint16_t cctm_PrefixedGetPrefix(const CmdValue* value) {
  check_kind(value, sidata_FLAVOUR_INT_16S_WITH_PREFIX, CMD_LOG_PREFIX_GET_KIND, HAL_CALLER());
  return value->u.prefixed.prefix;
}

void cctm_PrefixedSetPrefix(CmdValue* value, uint16_t prefix) {
  check_kind(value, sidata_FLAVOUR_INT_16S_WITH_PREFIX, CMD_LOG_PREFIX_SET_KIND, HAL_CALLER());
  value->u.prefixed.prefix = prefix;
}

uint32_t cctm_PrefixedCount(const CmdValue* value) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_16S_WITH_PREFIX, CMD_LOG_PREFIXED_COUNT_KIND, pc);
  return bounded_count(value->u.prefixed.count, CMD_INT_MAX_COUNT, 0, pc);
}

uint32_t cctm_PrefixedSpace(const CmdValue* value) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_16S_WITH_PREFIX, CMD_LOG_PREFIXED_SPACE_KIND, pc);
  return CMD_INT_MAX_COUNT - bounded_count(value->u.prefixed.count, CMD_INT_MAX_COUNT, 0, pc);
}

int16_t cctm_PrefixedGet(const CmdValue* value, uint32_t index) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_16S_WITH_PREFIX, CMD_LOG_PREFIXED_GET_KIND, pc);
  if (index >= CMD_INT_MAX_COUNT) {
    sys_Fatal(index, CMD_INT_MAX_COUNT, pc);
  }
  // This one reports only an index past the count, not the index equal to it.
  if (index > value->u.prefixed.count) {
    log_Error(CMD_LOG_PREFIXED_GET, pc, index, value->u.prefixed.count);
  }
  return value->u.prefixed.items[index];
}

void cctm_PrefixedAppend(CmdValue* value, int16_t item) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_INT_16S_WITH_PREFIX, CMD_LOG_PREFIXED_APPEND_KIND, pc);
  check_room(value->u.prefixed.count, CMD_INT_MAX_COUNT, CMD_LOG_PREFIXED_APPEND_FULL, pc);
  value->u.prefixed.items[value->u.prefixed.count++] = item;
}

/// Kind 7 ///

int16_t cctm_PairGetFirst(const CmdValue* value) {
  check_kind(value, sidata_FLAVOUR_STRING_WITH_TWO_INT_16S, CMD_LOG_PAIR_GET_FIRST_KIND, HAL_CALLER());
  return value->u.pair.first;
}

int16_t cctm_PairGetSecond(const CmdValue* value) {
  check_kind(value, sidata_FLAVOUR_STRING_WITH_TWO_INT_16S, CMD_LOG_PAIR_GET_SECOND_KIND, HAL_CALLER());
  return value->u.pair.second;
}

void cctm_PairSetFirst(CmdValue* value, int16_t first) {
  check_kind(value, sidata_FLAVOUR_STRING_WITH_TWO_INT_16S, CMD_LOG_PAIR_SET_FIRST_KIND, HAL_CALLER());
  value->u.pair.first = first;
}

void cctm_PairSetSecond(CmdValue* value, int16_t second) {
  check_kind(value, sidata_FLAVOUR_STRING_WITH_TWO_INT_16S, CMD_LOG_PAIR_SET_SECOND_KIND, HAL_CALLER());
  value->u.pair.second = second;
}

void cctm_PairSetText(CmdValue* value, const char* src, uint32_t length) {
  check_kind(value, sidata_FLAVOUR_STRING_WITH_TWO_INT_16S, CMD_LOG_PAIR_SET_TEXT_KIND, HAL_CALLER());
  const uint32_t n = (length < CMD_PAIR_TEXT_MAX ? length : CMD_PAIR_TEXT_MAX) + 1;
  char* dst = value->u.pair.text;
  uint32_t i = 0;
  for (; i < n && src[i] != '\0'; i++) {
    dst[i] = src[i];
  }
  for (; i < n; i++) {
    dst[i] = '\0';
  }
  dst[CMD_PAIR_TEXT_MAX] = '\0';
}

const char* cctm_PairGetText(const CmdValue* value) {
  check_kind(value, sidata_FLAVOUR_STRING_WITH_TWO_INT_16S, CMD_LOG_PAIR_GET_TEXT_KIND, HAL_CALLER());
  return value->u.pair.text;
}

/// Kind 8 ///

uint32_t cctm_CommandLineSplit(CmdValue* value, const char* line) {
  CmdCommandLine* cl = &value->u.line;
  value->kind = sidata_FLAVOUR_COMMAND_LINE;
  command_line_reset(cl);
  const size_t n = strnlen(line, CMD_TEXT_MAX + 1);
  const size_t kept = n > CMD_TEXT_MAX ? CMD_TEXT_MAX : n;
  memcpy(cl->text, line, kept);
  cl->text[kept] = '\0';

  bool in_token = false;
  for (size_t i = 0; i < kept; i++) {
    char* c = &cl->text[i];
    if (is_separator(*c)) {
      *c = '\0';
      in_token = false;
    } else if (!in_token) {
      if (cl->count == CMD_TOKEN_MAX_COUNT) {
        return 0;  // a 65th token would begin: the rest stays as it is
      }
      cl->tokens[cl->count++] = c;
      in_token = true;
    }
  }
  return n <= CMD_TEXT_MAX ? 1 : 0;
}

void cctm_ValueFromCommandLine(const char* line, CmdValue* value) {
  cctm_ValueInit(value, sidata_FLAVOUR_COMMAND_LINE);
  if (cctm_CommandLineSplit(value, line) == 0) {
    value->kind = sidata_FLAVOUR_INVALID;
  }
}

void cctm_CommandLineRebase(CmdValue* value) {
  if (value->kind != sidata_FLAVOUR_COMMAND_LINE) return;
  CmdCommandLine* cl = &value->u.line;
  const uint32_t count = token_count(value);
  cl->text[CMD_TEXT_MAX] = '\0';
  uint32_t found = 0;
  for (char*& t : cl->tokens) t = &cl->text[CMD_TEXT_MAX];
  for (uint32_t i = 0; i < CMD_TEXT_MAX && found < count; i++) {
    if (cl->text[i] != '\0' && (i == 0 || cl->text[i - 1] == '\0')) cl->tokens[found++] = &cl->text[i];
  }
  cl->count = static_cast<uint16_t>(found);
}

uint32_t cctm_TokenCount(const CmdValue* value) {
  check_kind(value, sidata_FLAVOUR_COMMAND_LINE, CMD_LOG_TOKEN_COUNT_KIND, HAL_CALLER());
  return token_count(value);
}

const char* cctm_TokenGet(const CmdValue* value, uint32_t index) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_COMMAND_LINE, CMD_LOG_TOKEN_GET_KIND, pc);
  if (index >= token_count(value)) {
    return nullptr;
  }
  return token_at(value, index, pc);
}

int32_t cctm_TokenMatch(const CmdValue* value, const char* const* keywords) {
  const uint32_t pc = HAL_CALLER();
  check_kind(value, sidata_FLAVOUR_COMMAND_LINE, CMD_LOG_TOKEN_MATCH_KIND, pc);
  if (keywords == nullptr || token_count(value) == 0) {
    return -1;
  }
  const char* first = token_at(value, 0, pc);
  if (first == nullptr) {
    return -1;
  }
  for (int32_t i = 0; keywords[i] != nullptr; i++) {
    if (strcmp(first, keywords[i]) == 0) {
      return i;
    }
  }
  return -1;
}
