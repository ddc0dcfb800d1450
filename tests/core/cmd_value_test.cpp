// Command values: initial states, command-line split and tokens, text bounds,
// list capacities, and the reports of every accessor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cmd_value.h"
#include "platform/testkit/testkit.h"

namespace {

using Strings = std::vector<std::string>;

class CmdValueTest : public tk::MachineTest {
 protected:
  // A value full of 0xA5 so that stray writes and missing writes both show.
  void SetUp() override {
    tk::MachineTest::SetUp();
    memset(&v_, 0xA5, sizeof v_);
  }
  CmdValue v_;
};

std::string Words(uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n; i++) s += (i ? " w" : "w") + std::to_string(i);
  return s;
}

Strings Tokens(const CmdValue* v) {
  Strings out;
  for (uint32_t i = 0; i < cctm_TokenCount(v); i++) out.emplace_back(cctm_TokenGet(v, i));
  return out;
}

TEST_F(CmdValueTest, InitSetsTheInitialStateOfEachKind) {
  for (uint32_t kind = 0; kind <= 9; kind++) {
    SCOPED_TRACE(kind);
    memset(&v_, 0xA5, sizeof v_);
    tk::ClearLogs();
    cctm_ValueInit(&v_, kind);
    EXPECT_EQ(cctm_ValueKind(&v_), kind);
    EXPECT_EQ(cctm_ValueKindIs(&v_, kind), 1u);
    EXPECT_EQ(cctm_ValueKindIs(&v_, kind + 1), 0u);
    switch (kind) {
      case 2: EXPECT_EQ(cctm_IntListCount(&v_), 0u); break;
      case 3: EXPECT_EQ(cctm_UIntListCount(&v_), 0u); break;
      case 4: EXPECT_EQ(cctm_ByteListCount(&v_), 0u); break;
      case 5: EXPECT_STREQ(cctm_TextGet(&v_), ""); break;
      case 6:
        EXPECT_EQ(cctm_PrefixedGetPrefix(&v_), 0xFFFF);
        EXPECT_EQ(cctm_PrefixedCount(&v_), 0u);
        EXPECT_EQ(cctm_PrefixedSpace(&v_), 32u);
        break;
      case 7:
        EXPECT_EQ(cctm_PairGetFirst(&v_), -1);
        EXPECT_EQ(cctm_PairGetSecond(&v_), -1);
        EXPECT_STREQ(cctm_PairGetText(&v_), "");
        break;
      case 8:
        EXPECT_EQ(cctm_TokenCount(&v_), 0u);
        EXPECT_EQ(v_.u.line.text[CMD_TEXT_MAX], '\0');
        for (char* t : v_.u.line.tokens) EXPECT_EQ(t, &v_.u.line.text[CMD_TEXT_MAX]);
        break;
      default: {  // 0, 1 and the unknown 9: the payload is untouched
        CmdValue untouched;
        memset(&untouched, 0xA5, sizeof untouched);
        EXPECT_EQ(0, memcmp(&v_.u, &untouched.u, sizeof v_.u));
      }
    }
    EXPECT_EQ(tk::LogCount(CMD_LOG_INIT_KIND), kind == 9 ? 1u : 0u);
    EXPECT_EQ(tk::Logs().size(), kind == 9 ? 1u : 0u);  // the accessors above found the right kind
  }
}

TEST_F(CmdValueTest, CommandLineSplitsAtBlanksAndTabsWithinBounds) {
  const std::string a340(340, 'a');
  const std::string a341(341, 'a');
  Strings w64, w65;
  for (uint32_t i = 0; i < 64; i++) w64.push_back("w" + std::to_string(i));
  struct Case {
    std::string line;
    uint32_t result;
    Strings tokens;
  };
  const Case cases[] = {
      {"  set  volume\t7 ", 1, {"set", "volume", "7"}},
      {"", 1, {}},
      {" \t ", 1, {}},
      {"a,b\"c d'e f", 1, {"a,b\"c", "d'e", "f"}},  // no quoting, no other separators
      {Words(64), 1, w64},
      {Words(65), 0, w64},
      {a340, 1, {a340}},
      {a341, 0, {a340}},
      {std::string(339, ' ') + "xy", 0, {"x"}},  // cut inside the last word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    memset(&v_, 0xA5, sizeof v_);
    EXPECT_EQ(cctm_CommandLineSplit(&v_, c.line.c_str()), c.result);
    EXPECT_EQ(cctm_ValueKind(&v_), uint32_t{sidata_FLAVOUR_COMMAND_LINE});
    EXPECT_EQ(Tokens(&v_), c.tokens);
    EXPECT_EQ(cctm_TokenGet(&v_, static_cast<uint32_t>(c.tokens.size())), nullptr);

    CmdValue from;
    cctm_ValueFromCommandLine(c.line.c_str(), &from);
    EXPECT_EQ(cctm_ValueKind(&from), c.result ? uint32_t{sidata_FLAVOUR_COMMAND_LINE} : 0u);
  }
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(CmdValueTest, SplitOfA65thWordLeavesTheRestUnsplit) {
  const std::string line = Words(66);
  EXPECT_EQ(cctm_CommandLineSplit(&v_, line.c_str()), 0u);
  EXPECT_STREQ(cctm_TokenGet(&v_, 63), "w63");
  EXPECT_STREQ(v_.u.line.tokens[63] + 4, "w64 w65");
}

TEST_F(CmdValueTest, TokenMatchComparesTheFirstTokenExactly) {
  const char* const keywords[] = {"vol", "volume", nullptr};
  struct Case {
    const char* line;
    const char* const* list;
    int32_t want;
  };
  const Case cases[] = {
      {"volume", keywords, 1}, {"vol 7", keywords, 0},  {"Volume", keywords, -1}, {"volumes", keywords, -1},
      {"", keywords, -1},      {"  ", keywords, -1},    {"vol", nullptr, -1},     {"x volume", keywords, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    cctm_ValueFromCommandLine(c.line, &v_);
    EXPECT_EQ(cctm_TokenMatch(&v_, c.list), c.want);
  }
  EXPECT_TRUE(tk::Logs().empty());
}

// A kind-8 value copied byte-wise keeps pointers into the original's text; the
// copy used to hand those out, reading whatever the original had become.
TEST_F(CmdValueTest, ByteWiseCopiedCommandLineYieldsNoTokens) {
  cctm_ValueFromCommandLine("volume 7", &v_);
  CmdValue copy;
  memcpy(&copy, &v_, sizeof copy);
  cctm_ValueFromCommandLine("other line", &v_);
  EXPECT_EQ(cctm_TokenCount(&copy), 2u);
  EXPECT_EQ(cctm_TokenGet(&copy, 0), nullptr);
  const char* const keywords[] = {"other", nullptr};
  EXPECT_EQ(cctm_TokenMatch(&copy, keywords), -1);
  EXPECT_EQ(tk::LogCount(CMD_LOG_TOKEN_GET_LENGTH), 2u);
}

TEST_F(CmdValueTest, TextKeepsAtMost340Characters) {
  const std::string t339(339, 't'), t340(340, 't'), t341(341, 't');
  uint16_t copied = 0;
  EXPECT_EQ(cctm_TextTrySet(&v_, t340.c_str(), &copied), 1u);
  EXPECT_EQ(copied, 340);
  EXPECT_EQ(cctm_ValueKind(&v_), uint32_t{sidata_FLAVOUR_STRING});
  EXPECT_EQ(cctm_TextTrySet(&v_, t341.c_str(), &copied), 0u);
  EXPECT_EQ(copied, 340);
  EXPECT_EQ(cctm_TextGet(&v_), t340);

  // Appending one character: fits at 339, refused at 340.
  cctm_TextSet(&v_, t339.c_str());
  EXPECT_EQ(cctm_TextAppendChar(&v_, 'x'), 0u);
  EXPECT_EQ(cctm_TextGet(&v_), t339 + "x");
  EXPECT_EQ(cctm_TextAppendChar(&v_, 'y'), 1u);
  EXPECT_EQ(cctm_TextGet(&v_), t339 + "x");

  // Appending text takes what fits.
  cctm_TextSet(&v_, std::string(335, 'a').c_str());
  cctm_TextAppend(&v_, "bcdefghij");
  EXPECT_EQ(cctm_TextGet(&v_), std::string(335, 'a') + "bcdef");

  // Formatting is bounded at 339 characters and returns the full length.
  EXPECT_EQ(cctm_TextFormat(&v_, "%s", std::string(400, 'f').c_str()), 400);
  EXPECT_EQ(cctm_TextGet(&v_), std::string(339, 'f'));

  // A formatted append that would pass 340 characters leaves the text as it was.
  cctm_TextSet(&v_, std::string(330, 'a').c_str());
  EXPECT_EQ(cctm_TextAppendFormat(&v_, "%s-%d", "0123456789", 7), 0u);
  EXPECT_EQ(cctm_TextGet(&v_), std::string(330, 'a'));
  EXPECT_EQ(cctm_TextAppendFormat(&v_, "%s", "0123456789"), 1u);
  EXPECT_EQ(cctm_TextGet(&v_), std::string(330, 'a') + "0123456789");
  EXPECT_TRUE(tk::Logs().empty());

  EXPECT_FATAL(cctm_TextSet(&v_, t341.c_str()), 341u, 340u);
  cctm_TextSet(&v_, "abc");
  EXPECT_FATAL(cctm_TextAppendFormat(&v_, "%s", ""), 0u, 3u);
  cctm_ValueInit(&v_, sidata_FLAVOUR_INT_32S);
  EXPECT_FATAL(cctm_TextAppendFormat(&v_, "%d", 1), 2u, 5u);
}

struct ListCase {
  const char* name;
  uint32_t kind, capacity, full_code;
  void (*append)(CmdValue*, uint32_t);  // appends element i
  uint32_t (*count)(const CmdValue*);
  int64_t (*get)(const CmdValue*, uint32_t);
  int64_t first, last;
};
const ListCase kListCases[] = {
    {"ints", 2, 32, CMD_LOG_INT_APPEND_FULL, [](CmdValue* v, uint32_t i) { cctm_IntListAppend(v, -int32_t(i) - 1); },
     cctm_IntListCount, [](const CmdValue* v, uint32_t i) -> int64_t { return cctm_IntListGet(v, i); }, -1, -32},
    {"uints", 3, 32, CMD_LOG_UINT_APPEND_FULL,
     [](CmdValue* v, uint32_t i) { cctm_UIntListAppend(v, 0xFFFFFF00u + i); }, cctm_UIntListCount,
     [](const CmdValue* v, uint32_t i) -> int64_t { return cctm_UIntListGet(v, i); }, 0xFFFFFF00, 0xFFFFFF1F},
    {"bytes", 4, 128, 0, [](CmdValue* v, uint32_t i) { cctm_ByteListAppend(v, uint8_t(i)); }, cctm_ByteListCount,
     [](const CmdValue* v, uint32_t i) -> int64_t { return cctm_ByteListGet(v, i); }, 0, 127},
    {"prefixed", 6, 32, CMD_LOG_PREFIXED_APPEND_FULL,
     [](CmdValue* v, uint32_t i) { cctm_PrefixedAppend(v, int16_t(-i)); }, cctm_PrefixedCount,
     [](const CmdValue* v, uint32_t i) -> int64_t { return cctm_PrefixedGet(v, i); }, 0, -31},
};

// One list kind per test: each test stops the system twice.
class CmdListTest : public CmdValueTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(CmdListTest, HoldsItsCapacityAndStopsBeyondIt) {
  const ListCase& c = GetParam();
  cctm_ValueInit(&v_, c.kind);
  for (uint32_t i = 0; i < c.capacity; i++) c.append(&v_, i);
  EXPECT_EQ(c.count(&v_), c.capacity);
  EXPECT_EQ(c.get(&v_, 0), c.first);
  EXPECT_EQ(c.get(&v_, c.capacity - 1), c.last);
  EXPECT_TRUE(tk::Logs().empty());
  EXPECT_FATAL(c.append(&v_, 0), c.capacity, c.capacity);
  EXPECT_EQ(tk::LogCount(c.full_code), c.full_code != 0 ? 1u : 0u);
  EXPECT_FATAL(c.get(&v_, c.capacity), c.capacity, c.capacity);
}

INSTANTIATE_TEST_SUITE_P(CmdValue, CmdListTest, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST_F(CmdValueTest, SpaceAndTryAppendReportRoomLeft) {
  cctm_ValueInit(&v_, sidata_FLAVOUR_INT_32S);
  EXPECT_EQ(cctm_IntListSpace(&v_), 32u);
  cctm_IntListAppend(&v_, 5);
  EXPECT_EQ(cctm_IntListSpace(&v_), 31u);
  cctm_ValueInit(&v_, sidata_FLAVOUR_INT_16S_WITH_PREFIX);
  for (int16_t i = 0; i < 32; i++) cctm_PrefixedAppend(&v_, i);
  EXPECT_EQ(cctm_PrefixedSpace(&v_), 0u);

  cctm_ValueInit(&v_, sidata_FLAVOUR_INT_8U);
  for (uint32_t i = 0; i < 128; i++) EXPECT_EQ(cctm_ByteListTryAppend(&v_, 1), 1u);
  EXPECT_EQ(cctm_ByteListTryAppend(&v_, 1), 0u);
  EXPECT_EQ(cctm_ByteListCount(&v_), 128u);
}

TEST_F(CmdValueTest, ReadsBeyondTheCountAreReported) {
  struct Case {
    uint32_t kind, code, index;
    std::function<void(CmdValue*)> read;
  };
  const Case cases[] = {
      {2, CMD_LOG_INT_GET, 1, [](CmdValue* v) { cctm_IntListGet(v, 1); }},
      {2, CMD_LOG_INT_IN_RANGE, 1, [](CmdValue* v) { cctm_IntListInRange(v, 1, 0, 0); }},
      {3, CMD_LOG_UINT_GET, 1, [](CmdValue* v) { cctm_UIntListGet(v, 1); }},
      {4, CMD_LOG_BYTE_GET, 1, [](CmdValue* v) { cctm_ByteListGet(v, 1); }},
      {6, CMD_LOG_PREFIXED_GET, 2, [](CmdValue* v) { cctm_PrefixedGet(v, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    memset(&v_, 0, sizeof v_);
    cctm_ValueInit(&v_, c.kind);
    if (c.kind == 6) {
      v_.u.prefixed.count = 1;
    } else {
      v_.u.ints.count = 1;  // the count leads the payload of kinds 2, 3 and 4
    }
    tk::ClearLogs();
    c.read(&v_);
    ASSERT_EQ(tk::Logs().size(), 1u);
    EXPECT_EQ(tk::Logs()[0].line, c.code);
    EXPECT_EQ(tk::Logs()[0].aux1, c.index);
  }
  // The prefixed list reports only an index past its count.
  cctm_ValueInit(&v_, sidata_FLAVOUR_INT_16S_WITH_PREFIX);
  cctm_PrefixedAppend(&v_, 9);
  tk::ClearLogs();
  cctm_PrefixedGet(&v_, 1);
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(CmdValueTest, InRangeComparesSigned) {
  cctm_ValueInit(&v_, sidata_FLAVOUR_INT_32S);
  for (int32_t x : {-5, 0, 5, INT32_MIN}) cctm_IntListAppend(&v_, x);
  struct Case {
    uint32_t index;
    int32_t lo, hi;
    uint32_t want;
  };
  const Case cases[] = {{0, -5, 5, 1}, {0, -4, 5, 0}, {1, -5, 5, 1}, {2, -5, 5, 1},
                        {2, -5, 4, 0}, {3, INT32_MIN, -1, 1}, {3, 0, INT32_MAX, 0}};
  for (const Case& c : cases) EXPECT_EQ(cctm_IntListInRange(&v_, c.index, c.lo, c.hi), c.want) << c.index;
}

TEST_F(CmdValueTest, PairTextTakesTheWordAndTheCharacterAfterIt) {
  const std::string long_src(300, 'p');
  struct Case {
    const char* src;
    uint32_t length;
    std::string bytes;  // the min(length, 120) + 1 bytes written, zero-filled after src's end
  };
  const Case cases[] = {
      {"volume 7", 6, "volume "},
      {"ab", 10, std::string("ab") + std::string(9, '\0')},
      {"word", 0, "w"},
      {long_src.c_str(), 200, std::string(120, 'p') + '\0'},
  };
  for (const Case& c : cases) {
    cctm_ValueInit(&v_, sidata_FLAVOUR_STRING_WITH_TWO_INT_16S);
    memset(v_.u.pair.text, 'z', sizeof v_.u.pair.text);
    cctm_PairSetText(&v_, c.src, c.length);
    EXPECT_EQ(std::string(cctm_PairGetText(&v_), c.bytes.size()), c.bytes) << c.src;
    const size_t next = c.bytes.size();
    if (next < CMD_PAIR_TEXT_MAX) {
      EXPECT_EQ(v_.u.pair.text[next], 'z') << "nothing written past the copy";
    }
    EXPECT_EQ(v_.u.pair.text[CMD_PAIR_TEXT_MAX], '\0');
  }
  cctm_PairSetFirst(&v_, 12);
  cctm_PairSetSecond(&v_, -300);
  EXPECT_EQ(cctm_PairGetFirst(&v_), 12);
  EXPECT_EQ(cctm_PairGetSecond(&v_), -300);
  cctm_ValueInit(&v_, sidata_FLAVOUR_INT_16S_WITH_PREFIX);
  cctm_PrefixedSetPrefix(&v_, 7);
  EXPECT_EQ(cctm_PrefixedGetPrefix(&v_), 7);
  EXPECT_TRUE(tk::Logs().empty());
}

// Every accessor on a value of another kind reports its own code once and goes on.
TEST_F(CmdValueTest, WrongKindIsReportedWithTheAccessorsCode) {
  const char* const kw[] = {"x", nullptr};
  struct Case {
    uint32_t code;
    std::function<void(CmdValue*)> access;
  };
  const Case cases[] = {
      {137, [](CmdValue* v) { cctm_IntListCount(v); }},
      {145, [](CmdValue* v) { cctm_UIntListCount(v); }},
      {157, [](CmdValue* v) { cctm_IntListSpace(v); }},
      {170, [](CmdValue* v) { cctm_IntListGet(v, 0); }},  // count 1 below
      {178, [](CmdValue* v) { cctm_UIntListGet(v, 0); }},
      {190, [](CmdValue* v) { cctm_IntListAppend(v, 1); }},
      {199, [](CmdValue* v) { cctm_UIntListAppend(v, 1); }},
      {216, [](CmdValue* v) { cctm_IntListInRange(v, 0, 0, 1); }},
      {230, [](CmdValue* v) { cctm_ByteListCount(v); }},
      {253, [](CmdValue* v) { cctm_ByteListGet(v, 0); }},
      {265, [](CmdValue* v) { cctm_ByteListTryAppend(v, 1); }},
      {338, [](CmdValue* v) { cctm_TextAppend(v, "a"); }},
      {357, [](CmdValue* v) { cctm_TextAppendChar(v, 'a'); }},
      {374, [](CmdValue* v) { cctm_TextGet(v); }},
      {386, [](CmdValue* v) { cctm_TokenCount(v); }},
      {394, [kw](CmdValue* v) { cctm_TokenMatch(v, kw); }},
      {412, [](CmdValue* v) { cctm_TokenGet(v, 0); }},
      {493, [](CmdValue* v) { cctm_PrefixedGetPrefix(v); }},
      {502, [](CmdValue* v) { cctm_PrefixedSetPrefix(v, 1); }},
      {512, [](CmdValue* v) { cctm_PrefixedCount(v); }},
      {521, [](CmdValue* v) { cctm_PrefixedSpace(v); }},
      {532, [](CmdValue* v) { cctm_PrefixedGet(v, 0); }},
      {545, [](CmdValue* v) { cctm_PrefixedAppend(v, 1); }},
      {563, [](CmdValue* v) { cctm_PairGetFirst(v); }},
      {573, [](CmdValue* v) { cctm_PairGetSecond(v); }},
      {583, [](CmdValue* v) { cctm_PairSetFirst(v, 1); }},
      {593, [](CmdValue* v) { cctm_PairSetSecond(v, 1); }},
      {604, [](CmdValue* v) { cctm_PairSetText(v, "a", 1); }},
      {622, [](CmdValue* v) { cctm_PairGetText(v); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    memset(&v_, 0, sizeof v_);
    v_.kind = sidata_FLAVOUR_NONE;
    v_.u.ints.count = 1;  // every list read sees one element; texts read "\x01"
    tk::ClearLogs();
    c.access(&v_);
    ASSERT_FALSE(tk::Logs().empty());
    EXPECT_EQ(tk::Logs()[0].line, c.code);
    EXPECT_EQ(tk::Logs()[0].aux1, uint32_t{sidata_FLAVOUR_NONE});
    EXPECT_EQ(tk::LogCount(c.code), 1u);
  }
}

// Counts and texts beyond the capacity (left by a value of another kind) are
// reported and read as the capacity, never past the value.
TEST_F(CmdValueTest, OverfullCountsAndUnterminatedTextsAreBounded) {
  struct Case {
    uint32_t kind, code;
    std::function<uint32_t(CmdValue*)> read;
    uint32_t want;
  };
  const Case cases[] = {
      {2, CMD_LOG_INT_COUNT, cctm_IntListCount, 32},
      {2, CMD_LOG_INT_SPACE, cctm_IntListSpace, 0},
      {3, CMD_LOG_UINT_COUNT, cctm_UIntListCount, 32},
      {5, CMD_LOG_TEXT_GET_LENGTH, [](CmdValue* v) { return uint32_t(strlen(cctm_TextGet(v))); }, 340},
      {5, CMD_LOG_TEXT_APPEND_CHAR_LENGTH, [](CmdValue* v) { return cctm_TextAppendChar(v, 'c'); }, 1},
      {5, CMD_LOG_TEXT_APPEND_LENGTH,
       [](CmdValue* v) { cctm_TextAppend(v, "more"); return uint32_t(strlen(v->u.text)); }, 340},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    memset(&v_, 'x', sizeof v_);  // counts of 0x7878, text without a terminator
    v_.kind = c.kind;
    tk::ClearLogs();
    EXPECT_EQ(c.read(&v_), c.want);
    EXPECT_EQ(tk::LogCount(c.code), 1u);
  }
}

}  // namespace
