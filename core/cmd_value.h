// Command values: the typed parameter or result that test-console and sidata
// commands exchange.
//
// A CmdValue is a fixed-size record: a kind word and one payload laid over the
// same memory. The kind says which payload is valid:
//
//   kind | payload                                          | initial state
//   -----+--------------------------------------------------+---------------------------
//    0   | none (invalid)                                   | nothing written
//    1   | none                                             | nothing written
//    2   | u16 count, 32 signed 32-bit integers             | count 0
//    3   | u16 count, 32 unsigned 32-bit integers           | count 0
//    4   | u16 count, 128 bytes right after the count       | count 0
//    5   | text of 340 characters and a terminator          | empty text
//    6   | u16 prefix, u16 count, 32 signed 16-bit integers | prefix 0xFFFF, count 0
//    7   | s16 first, s16 second, text of 120 characters    | -1, -1, empty text
//    8   | u16 token count, 64 token pointers, text of 340  | 0 tokens; text[340] = 0 and
//        | characters (a split command line)                |   every pointer points at it
//
// A kind-8 value's token pointers point into its own text, so such a value must
// not be copied byte-wise and used elsewhere: the copy's pointers still lead to
// the original. The token accessors only follow pointers that lie inside the
// value's own text, so a copy yields no tokens instead of reading freed memory.
//
// Accessors check the kind. A wrong kind is logged with the accessor's code
// and the access goes on (the payload is read as the accessor's kind); counts
// above the capacity are read as the capacity (and logged where the accessor
// has a code for it), an index beyond the count is logged. An index at or beyond the capacity, an append to a full
// list and a text that does not fit where fitting is promised stop the system
// (fatal words below). No accessor reads or writes outside the value.
//
// Ownership: values are owned by whoever embeds them (a message, a reply, a
// command); nothing here allocates. A value belongs to one task at a time.
#pragma once

#include <cstdint>

enum CmdValueKind : uint32_t {
  sidata_FLAVOUR_INVALID = 0,
  sidata_FLAVOUR_NONE = 1,
  sidata_FLAVOUR_INT_32S = 2,
  sidata_FLAVOUR_INT_32U = 3,
  sidata_FLAVOUR_INT_8U = 4,
  sidata_FLAVOUR_STRING = 5,
  sidata_FLAVOUR_INT_16S_WITH_PREFIX = 6,
  sidata_FLAVOUR_STRING_WITH_TWO_INT_16S = 7,
  sidata_FLAVOUR_COMMAND_LINE = 8,
  CMD_VALUE_KIND_COUNT = 9,
};

constexpr uint32_t CMD_INT_MAX_COUNT = 32;     // kinds 2, 3 and 6
constexpr uint32_t CMD_BYTE_MAX_COUNT = 128;   // kind 4
constexpr uint32_t CMD_TEXT_MAX = 340;         // characters of kinds 5 and 8
constexpr uint32_t CMD_PAIR_TEXT_MAX = 120;    // characters of kind 7
constexpr uint32_t CMD_TOKEN_MAX_COUNT = 64;   // kind 8
constexpr uint16_t CMD_PREFIX_UNSET = 0xFFFF;  // a new kind-6 value's prefix

struct CmdIntList {
  uint16_t count;
  int32_t items[CMD_INT_MAX_COUNT];  // on a 4-byte boundary after the count
};
struct CmdUIntList {
  uint16_t count;
  uint32_t items[CMD_INT_MAX_COUNT];
};
struct CmdByteList {
  uint16_t count;
  uint8_t bytes[CMD_BYTE_MAX_COUNT];  // right after the count
};
struct CmdPrefixedList {
  uint16_t prefix;
  uint16_t count;
  int16_t items[CMD_INT_MAX_COUNT];
};
struct CmdPair {
  int16_t first;
  int16_t second;
  char text[CMD_PAIR_TEXT_MAX + 1];
};
struct CmdCommandLine {
  uint16_t count;
  char* tokens[CMD_TOKEN_MAX_COUNT];  // into text; unused slots point at text[CMD_TEXT_MAX]
  char text[CMD_TEXT_MAX + 1];
};

struct CmdValue {
  uint32_t kind;  // CmdValueKind; other values are kept as stored
  union {
    CmdIntList ints;
    CmdUIntList uints;
    CmdByteList bytes;
    char text[CMD_TEXT_MAX + 1];
    CmdPrefixedList prefixed;
    CmdPair pair;
    CmdCommandLine line;
  } u;
};
// 608 bytes with the target's 32-bit pointers; the host's pointers make it larger.
static_assert(sizeof(void*) != 4 || sizeof(CmdValue) == 608);

// Line codes reported through log_Error. aux1/aux2: for a wrong kind (the
// value's kind, the accessor's kind); for a count (count, capacity); for an
// index (index, count); for a text (its length bound, capacity).
enum CmdValueLogCode : uint32_t {
  CMD_LOG_INIT_KIND = 127,  // cctm_ValueInit with a kind above 8 (kind, 8)
  CMD_LOG_INT_COUNT_KIND = 137,
  CMD_LOG_INT_COUNT = 138,
  CMD_LOG_UINT_COUNT_KIND = 145,
  CMD_LOG_UINT_COUNT = 146,
  CMD_LOG_INT_SPACE_KIND = 157,
  CMD_LOG_INT_SPACE = 158,
  CMD_LOG_INT_GET_KIND = 170,
  CMD_LOG_INT_GET = 171,
  CMD_LOG_UINT_GET_KIND = 178,
  CMD_LOG_UINT_GET = 179,
  CMD_LOG_INT_APPEND_KIND = 190,
  CMD_LOG_INT_APPEND_FULL = 191,
  CMD_LOG_UINT_APPEND_KIND = 199,
  CMD_LOG_UINT_APPEND_FULL = 200,
  CMD_LOG_INT_IN_RANGE_KIND = 216,
  CMD_LOG_INT_IN_RANGE = 217,
  CMD_LOG_BYTE_COUNT_KIND = 230,
  CMD_LOG_BYTE_GET_KIND = 253,
  CMD_LOG_BYTE_GET = 254,
  CMD_LOG_BYTE_TRY_APPEND_KIND = 265,
  CMD_LOG_TEXT_APPEND_KIND = 338,
  CMD_LOG_TEXT_APPEND_LENGTH = 339,
  CMD_LOG_TEXT_APPEND_CHAR_KIND = 357,
  CMD_LOG_TEXT_APPEND_CHAR_LENGTH = 358,
  CMD_LOG_TEXT_GET_KIND = 374,
  CMD_LOG_TEXT_GET_LENGTH = 375,
  CMD_LOG_TOKEN_COUNT_KIND = 386,
  CMD_LOG_TOKEN_MATCH_KIND = 394,
  CMD_LOG_TOKEN_GET_KIND = 412,
  CMD_LOG_TOKEN_GET_LENGTH = 417,  // also a token pointer outside the value's own text
  CMD_LOG_PREFIX_GET_KIND = 493,
  CMD_LOG_PREFIX_SET_KIND = 502,
  CMD_LOG_PREFIXED_COUNT_KIND = 512,
  CMD_LOG_PREFIXED_SPACE_KIND = 521,
  CMD_LOG_PREFIXED_GET_KIND = 532,
  CMD_LOG_PREFIXED_GET = 533,
  CMD_LOG_PREFIXED_APPEND_KIND = 545,
  CMD_LOG_PREFIXED_APPEND_FULL = 546,
  CMD_LOG_PAIR_GET_FIRST_KIND = 563,
  CMD_LOG_PAIR_GET_SECOND_KIND = 573,
  CMD_LOG_PAIR_SET_FIRST_KIND = 583,
  CMD_LOG_PAIR_SET_SECOND_KIND = 593,
  CMD_LOG_PAIR_SET_TEXT_KIND = 604,
  CMD_LOG_PAIR_GET_TEXT_KIND = 622,
};

// Fatal stops (sys_Fatal info1, info2):
// - index at or beyond the capacity of a list: (index, capacity)
// - append to a full list: (count, capacity), after the "full" code is logged
// - cctm_TextSet of a text longer than 340 characters: (its length, 340)
// - cctm_TextAppendFormat on a value that is not kind 5: (kind, 5)
// - cctm_TextAppendFormat whose formatter result is 0 or less: (result, length before)

// ---- Any kind ------------------------------------------------------------------

void cctm_ValueInit(CmdValue* value, uint32_t kind);
uint32_t cctm_ValueKind(const CmdValue* value);
uint32_t cctm_ValueKindIs(const CmdValue* value, uint32_t kind);  // 1 when equal, else 0

// ---- Kind 2: signed integers ---------------------------------------------------

uint32_t cctm_IntListCount(const CmdValue* value);
uint32_t cctm_IntListSpace(const CmdValue* value);  // 32 - count
int32_t cctm_IntListGet(const CmdValue* value, uint32_t index);
void cctm_IntListAppend(CmdValue* value, int32_t item);
// 1 when lo <= element <= hi (signed compare), else 0.
uint32_t cctm_IntListInRange(const CmdValue* value, uint32_t index, int32_t lo, int32_t hi);

// ---- Kind 3: unsigned integers -------------------------------------------------

uint32_t cctm_UIntListCount(const CmdValue* value);
uint32_t cctm_UIntListGet(const CmdValue* value, uint32_t index);
void cctm_UIntListAppend(CmdValue* value, uint32_t item);

// ---- Kind 4: bytes ---------------------------------------------------------------

uint32_t cctm_ByteListCount(const CmdValue* value);
uint8_t cctm_ByteListGet(const CmdValue* value, uint32_t index);
uint32_t cctm_ByteListTryAppend(CmdValue* value, uint8_t byte);  // 1 appended, 0 when full
void cctm_ByteListAppend(CmdValue* value, uint8_t byte);         // fatal when full

// ---- Kind 5: text --------------------------------------------------------------

// Makes the value kind 5 and copies src. 1 when src has at most 340
// characters; otherwise the first 340 are kept and 0 is returned. *copied = the
// characters kept.
uint32_t cctm_TextTrySet(CmdValue* value, const char* src, uint16_t* copied);
void cctm_TextSet(CmdValue* value, const char* src);  // fatal when src does not fit
// Makes the value kind 5 and formats into it with a bound of 340 bytes (at
// most 339 characters). Returns the formatter's result (the untruncated length).
int cctm_TextFormat(CmdValue* value, const char* format, ...) __attribute__((format(printf, 2, 3)));
// 1 when the appended text fits within 340 characters; otherwise the text is
// cut back to what it was and 0 is returned. Callers append non-empty text.
uint32_t cctm_TextAppendFormat(CmdValue* value, const char* format, ...) __attribute__((format(printf, 2, 3)));
void cctm_TextAppend(CmdValue* value, const char* src);  // appends at most 340 - length characters
uint32_t cctm_TextAppendChar(CmdValue* value, char ch);  // 0 appended, 1 when the text is full
// The text; a text without a terminator within 341 bytes (a value of another
// kind) is logged and terminated at its 341st byte first.
const char* cctm_TextGet(CmdValue* value);

// ---- Kind 6: prefixed 16-bit list ----------------------------------------------

uint16_t cctm_PrefixedGetPrefix(const CmdValue* value);
void cctm_PrefixedSetPrefix(CmdValue* value, uint16_t prefix);
uint32_t cctm_PrefixedCount(const CmdValue* value);
uint32_t cctm_PrefixedSpace(const CmdValue* value);  // 32 - count
int16_t cctm_PrefixedGet(const CmdValue* value, uint32_t index);
void cctm_PrefixedAppend(CmdValue* value, int16_t item);

// ---- Kind 7: two 16-bit integers and a text ------------------------------------

int16_t cctm_PairGetFirst(const CmdValue* value);
int16_t cctm_PairGetSecond(const CmdValue* value);
void cctm_PairSetFirst(CmdValue* value, int16_t first);
void cctm_PairSetSecond(CmdValue* value, int16_t second);
// Copies the first min(length, 120) + 1 bytes of src, stopping at its
// terminator and filling the rest of them with 0, then terminates at the 121st
// byte. The console parser passes a word's length, so the word and the
// character after it are taken.
void cctm_PairSetText(CmdValue* value, const char* src, uint32_t length);
const char* cctm_PairGetText(const CmdValue* value);

// ---- Kind 8: command line --------------------------------------------------------

// Copies line (at most 340 characters) into the value's text and splits it at
// blanks and tabs into at most 64 tokens; the value becomes kind 8. 1 when the
// whole line was kept and split; 0 when it was longer than 340 characters or a
// 65th token would begin (the rest is then left unsplit).
uint32_t cctm_CommandLineSplit(CmdValue* value, const char* line);
// cctm_ValueInit(value, 8) and cctm_CommandLineSplit; on 0 the kind becomes 0.
void cctm_ValueFromCommandLine(const char* line, CmdValue* value);
// Points the token pointers of a kind-8 value that was copied byte-wise (a
// command posted by value to another task) at its own text again: the
// tokens are the runs of non-terminator bytes the split left, taken in order
// up to the stored count (a count above what the text holds becomes the
// number found). A value of another kind is left as it is.
void cctm_CommandLineRebase(CmdValue* value);
uint32_t cctm_TokenCount(const CmdValue* value);
// Token text, or null when index >= count or the token does not lie,
// terminated, inside the value's own text.
const char* cctm_TokenGet(const CmdValue* value, uint32_t index);
// Index of the keyword (in a null-terminated list) equal to token 0
// (case-sensitive); -1 when there are no tokens, no list or no match.
int32_t cctm_TokenMatch(const CmdValue* value, const char* const* keywords);
