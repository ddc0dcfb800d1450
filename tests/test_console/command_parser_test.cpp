// Console command parsing over the whole command list: every typed number
// with a line per form its table row allows, a line none allows, the range
// and count boundaries of every row, the edge cases of the number and
// parameter reading, and the table checks on spoiled copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cmd_value.h"
#include "platform/testkit/testkit.h"
#include "test_console/command_parser.h"
#include "test_console/command_tables.h"
#include "test_console/command_parser_test_hooks.h"

namespace {

class CommandParserTest : public tk::MachineTest {};

// A parsed value in comparable form.
struct Value {
  uint32_t kind = 0;
  std::vector<int64_t> numbers;  // kind 2 integers, kind 4 bytes, kind 6 words, kind 7 the pair
  std::string text;              // kind 5 text, kind 7 token, kind 8 tokens joined by '|'
  int64_t prefix = -1;           // kind 6
  bool operator==(const Value&) const = default;
};

Value ValueOf(const CmdValue& v) {
  Value out;
  out.kind = v.kind;
  switch (v.kind) {
    case sidata_FLAVOUR_INT_32S:
      for (uint32_t i = 0; i < cctm_IntListCount(&v); i++) out.numbers.push_back(cctm_IntListGet(&v, i));
      break;
    case sidata_FLAVOUR_INT_8U:
      for (uint32_t i = 0; i < cctm_ByteListCount(&v); i++) out.numbers.push_back(cctm_ByteListGet(&v, i));
      break;
    case sidata_FLAVOUR_STRING:
      out.text = v.u.text;
      break;
    case sidata_FLAVOUR_INT_16S_WITH_PREFIX:
      out.prefix = cctm_PrefixedGetPrefix(&v);
      for (uint32_t i = 0; i < cctm_PrefixedCount(&v); i++) out.numbers.push_back(cctm_PrefixedGet(&v, i));
      break;
    case sidata_FLAVOUR_STRING_WITH_TWO_INT_16S:
      out.numbers = {cctm_PairGetFirst(&v), cctm_PairGetSecond(&v)};
      out.text = cctm_PairGetText(&v);
      break;
    case sidata_FLAVOUR_COMMAND_LINE:
      for (uint32_t i = 0; i < cctm_TokenCount(&v); i++) out.text += std::string(cctm_TokenGet(&v, i)) + "|";
      break;
    default:
      break;
  }
  return out;
}

struct Parsed {
  uint32_t status;
  uint32_t id;
  Value value;
};
Parsed Parse(const std::string& line) {
  static ConsoleCommand command;  // static: a kind-8 value points into itself
  const uint32_t status = cctm_CommandParse(line.c_str(), &command);
  return {status, command.id, ValueOf(command.params)};
}

// A line's parameters and the value they give.
struct Sample {
  std::string params;
  Value value;
};

std::string Flip(const char* keyword) {  // the keyword in the other letter case
  std::string s = keyword;
  for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return s;
}

void Add(std::string* params, const std::string& word) { *params += (params->empty() ? "" : " ") + word; }

// One integer of a group: the sample value, or `override` for the first
// parameter of the group numbered `vary` (0-based over the row's groups).
Sample IntsSample(const ConsoleIntGroup* groups, int vary = -1, int64_t override = 0) {
  Sample s;
  s.value.kind = sidata_FLAVOUR_INT_32S;
  int index = 0;
  for (const ConsoleIntGroup* g = groups; g->count != 0; g++, index++) {
    for (uint16_t i = 0; i < g->count; i++) {
      if (g->kind == CCTM_GROUP_KEYWORD) {
        const ConsoleKeyword* last = g->keywords;
        while (last[1].text != nullptr) last++;
        Add(&s.params, Flip(last->text));
        s.value.numbers.push_back(last->value);
        continue;
      }
      int64_t v = g->kind == CCTM_GROUP_ANY ? -7 : g->kind == CCTM_GROUP_BOOL ? 1 : g->max;
      if (index == vary && i == 0) v = override;
      Add(&s.params, std::to_string(v));
      s.value.numbers.push_back(v);
    }
  }
  return s;
}

char ClassChar(uint32_t text_class, size_t i) {
  switch (text_class) {
    case CCTM_TEXT_ALNUM:
      return i % 2 ? '7' : 'a';
    case CCTM_TEXT_ALPHA:
      return 'Q';
    case CCTM_TEXT_HEX:
      return i % 2 ? 'f' : '9';
    case CCTM_TEXT_RSC:
      return "rSc-"[i % 4];
    case CCTM_TEXT_ANY:
      return i % 2 ? ' ' : 'x';
    default:
      return "_.~z"[i % 4];
  }
}

Sample TextSample(const ConsoleTextDesc& d, size_t length) {
  Sample s;
  for (size_t i = 0; i < length; i++) s.params += ClassChar(d.text_class, i);
  if (d.text_class == CCTM_TEXT_ANY && !s.params.empty() && s.params.back() == ' ') s.params.back() = 'y';
  s.value.kind = sidata_FLAVOUR_STRING;
  s.value.text = s.params;
  return s;
}

Sample BytesSample(size_t count) {
  Sample s;
  s.value.kind = sidata_FLAVOUR_INT_8U;
  for (size_t i = 0; i < count; i++) {
    s.params += "aB";
    s.value.numbers.push_back(0xAB);
  }
  return s;
}

Sample PrefixedSample(const ConsolePrefixDesc& d, size_t words) {
  Sample s;
  s.value.kind = sidata_FLAVOUR_INT_16S_WITH_PREFIX;
  s.value.prefix = d.max_prefix;
  s.params = std::to_string(d.max_prefix);
  if (words != 0) s.params += " ";
  for (size_t i = 0; i < words; i++) {
    s.params += "F2ab";
    s.value.numbers.push_back(static_cast<int16_t>(0xF2AB));
  }
  return s;
}

Sample RowSample(const ConsoleFormRow& r) {
  switch (r.form) {
    case CCTM_FORM_NONE:
      return {"", {sidata_FLAVOUR_NONE, {}, "", -1}};
    case CCTM_FORM_INTS:
      return IntsSample(r.groups);
    case CCTM_FORM_BYTES:
      return BytesSample(r.bytes->max_count);
    case CCTM_FORM_TEXT:
      return TextSample(*r.text, std::max<size_t>(r.text->min_length, std::min<size_t>(r.text->max_length, 5)));
    case CCTM_FORM_PREFIXED:
      return PrefixedSample(*r.prefixed, r.prefixed->max_words);
    case CCTM_FORM_PAIR: {
      const std::string token(std::min<size_t>(r.pair->max_token, 5), 'k');
      return {std::to_string(r.pair->max_first) + " " + std::to_string(r.pair->max_second) + " " + token,
              {sidata_FLAVOUR_STRING_WITH_TWO_INT_16S, {r.pair->max_first, r.pair->max_second}, token, -1}};
    }
    default:
      return {"set\t9", {sidata_FLAVOUR_COMMAND_LINE, {}, "set|9|", -1}};
  }
}

std::string Line(uint16_t number, const std::string& params) {
  return std::to_string(number) + (params.empty() ? "" : " " + params);
}

uint16_t NumberOf(uint32_t id) {
  for (const ConsoleNumberRow* n = kConsoleNumbers; n->id != 0; n++)
    if (n->id == id) return n->number;
  return 0;
}

// ---- The whole list --------------------------------------------------------------------

TEST_F(CommandParserTest, EveryFormOfEveryCommandAcceptsItsLine) {
  size_t rows = 0;
  for (const ConsoleFormRow* r = kConsoleForms; r->id != 0; r++, rows++) {
    const uint16_t number = NumberOf(r->id);
    const Sample s = RowSample(*r);
    const std::string line = Line(number, s.params);
    const Parsed p = Parse(line);
    EXPECT_EQ(p.status, 0u) << line;
    EXPECT_EQ(p.id, r->id) << line;
    EXPECT_TRUE(p.value == s.value) << line << " (form " << r->form << ")";
  }
  EXPECT_GT(rows, 300u);
}

TEST_F(CommandParserTest, EveryCommandRejectsALineNoFormTakes) {
  const std::string junk(341, '!');  // too long for a text or a command line, no number, no keyword
  for (const ConsoleNumberRow* n = kConsoleNumbers; n->id != 0; n++) {
    const Parsed p = Parse(Line(n->number, junk));
    EXPECT_EQ(p.status, 3u) << n->number;
    EXPECT_EQ(p.id, 0u);
    EXPECT_EQ(p.value.kind, 0u);
  }
}

TEST_F(CommandParserTest, NumberOfIdReversesTheTable) {
  for (const ConsoleNumberRow* n = kConsoleNumbers; n->id != 0; n++) {
    EXPECT_EQ(cctm_NumberOfId(n->id), n->number);
  }
  for (uint32_t id : {0u, 20u, 57u, 111u, 117u, 124u, 126u, 170u, 237u, 243u, 247u}) EXPECT_EQ(cctm_NumberOfId(id), 0u) << id;
}

// Each range group's first parameter at min - 1, min, max and max + 1: the
// row takes the inner two only (another row of the command may take the
// outer ones, but never with these values).
TEST_F(CommandParserTest, RangeBoundariesOfEveryRow) {
  size_t checked = 0;
  for (const ConsoleFormRow* r = kConsoleForms; r->id != 0; r++) {
    if (r->form != CCTM_FORM_INTS) continue;
    int index = 0;
    for (const ConsoleIntGroup* g = r->groups; g->count != 0; g++, index++) {
      if (g->kind != CCTM_GROUP_RANGE) continue;
      struct Probe {
        int64_t value;
        bool inside;
      };
      for (const Probe& probe : {Probe{int64_t{g->min} - 1, false}, Probe{g->min, true}, Probe{g->max, true},
                                 Probe{int64_t{g->max} + 1, false}}) {
        const Sample s = IntsSample(r->groups, index, probe.value);
        const std::string line = Line(NumberOf(r->id), s.params);
        const Parsed p = Parse(line);
        const bool taken = p.status == 0 && p.value == s.value;
        EXPECT_EQ(taken, probe.inside) << line;
        checked++;
      }
    }
  }
  EXPECT_GT(checked, 400u);
}

// Byte, text and word counts of 0, 1, max and max + 1.
TEST_F(CommandParserTest, CountBoundariesOfEveryRow) {
  size_t checked = 0;
  for (const ConsoleFormRow* r = kConsoleForms; r->id != 0; r++) {
    uint32_t min = 0;
    uint32_t max = 0;
    if (r->form == CCTM_FORM_BYTES) {
      min = r->bytes->min_count;
      max = r->bytes->max_count;
    } else if (r->form == CCTM_FORM_TEXT) {
      min = r->text->min_length;
      max = r->text->max_length;
    } else if (r->form == CCTM_FORM_PREFIXED) {
      min = r->prefixed->min_words;
      max = r->prefixed->max_words;
    } else {
      continue;
    }
    for (uint32_t count : {0u, 1u, max, max + 1}) {
      const Sample s = r->form == CCTM_FORM_BYTES  ? BytesSample(count)
                       : r->form == CCTM_FORM_TEXT ? TextSample(*r->text, count)
                                                   : PrefixedSample(*r->prefixed, count);
      const std::string line = Line(NumberOf(r->id), s.params);
      const Parsed p = Parse(line);
      const bool taken = p.status == 0 && p.value == s.value;
      EXPECT_EQ(taken, count >= min && count <= max) << line.substr(0, 40) << " count " << count;
      checked++;
    }
  }
  EXPECT_GT(checked, 20u);
}

// ---- Edge cases --------------------------------------------------------------------------

TEST_F(CommandParserTest, NumbersParametersAndEnds) {
  struct Case {
    const char* line;
    uint32_t status;
    uint32_t id;
    std::vector<int64_t> ints;  // kind 2 when not empty
  };
  const Case cases[] = {
      {"20", 0, 8, {}},
      {" 20 ", 0, 8, {}},
      {"\n20", 0, 8, {}},  // a terminal's LF before the line
      {"20x", 2, 0, {}},
      {"020x", 2, 0, {}},
      {"-20", 2, 0, {}},
      {"99", 2, 0, {}},
      {"70000", 2, 0, {}},
      {"", 2, 0, {}},
      {"*", 3, 0, {}},
      {"*5", 0, 160, {5}},
      {" * 7", 0, 160, {7}},
      {"12*5", 0, 160, {5}},
      {"400 65535", 0, 160, {65535}},
      {"400 65536", 3, 0, {}},
      {"33 1", 0, 18, {1}},
      {"33 1 2", 0, 18, {1, 2}},
      {"33 1 2 3", 3, 0, {}},
      {"33 0x10", 0, 18, {16}},
      {"33 0X1f", 0, 18, {31}},
      {"33 -0x10", 3, 0, {}},
      {"33 0x", 3, 0, {}},
      {"33 0xFFFFFFFF", 0, 18, {2147483647}},
      {"33 99999999999", 0, 18, {2147483647}},
      {"33 -99999999999", 0, 18, {-2147483648LL}},
      {"33 +4", 0, 18, {4}},
      {"33 1\t\t", 0, 18, {1}},
      {"33 1 \t", 0, 18, {1}},
      {"33 1x", 3, 0, {}},
      {"33 1 x", 3, 0, {}},
      {"308 de 1", 0, 80, {0, 1}},
      {"308 DE 1", 0, 80, {0, 1}},
      {"308 De 1", 0, 80, {0, 1}},
      {"308 dex 1", 3, 0, {}},
      {"308 af 2", 3, 0, {}},
      {"518 P", 0, 187, {0}},
      {"520 no_stun", 0, 189, {4}},
      {"40 2", 3, 0, {}},  // 0 or 1
      {"101 50000000 1000000000 1", 0, 43, {50000000, 1000000000, 1}},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.line);
    EXPECT_EQ(p.status, c.status) << '"' << c.line << '"';
    EXPECT_EQ(p.id, c.id) << c.line;
    if (c.status != 0) {
      EXPECT_EQ(p.value.kind, 0u) << c.line;
    } else if (!c.ints.empty()) {
      EXPECT_EQ(p.value.kind, uint32_t{sidata_FLAVOUR_INT_32S}) << c.line;
      EXPECT_EQ(p.value.numbers, c.ints) << c.line;
    }
  }
}

TEST_F(CommandParserTest, BytesWordsTextsAndLines) {
  const std::string hex128(128, 'c');
  struct Case {
    std::string line;
    uint32_t status;
    uint32_t kind;
    size_t count;  // bytes, words or characters
  };
  const Case cases[] = {
      {"373 " + hex128, 0, 4, 64},
      {"373 " + hex128.substr(1), 3, 0, 0},   // 127 digits
      {"373 " + hex128 + "c", 3, 0, 0},        // 129 digits
      {"373 cc " + hex128.substr(2), 3, 0, 0},  // a blank between pairs
      {"373 " + hex128.substr(0, 126) + "cg", 3, 0, 0},
      {"344 0a0B", 0, 4, 2},
      {"344 0", 0, 2, 1},  // the number row comes first
      {"10 1 0001ffff", 0, 6, 2},
      {"10 1 0001fff", 3, 0, 0},  // a group of three digits
      {"10 1 0001 ffff", 3, 0, 0},
      {"10 7", 3, 0, 0},
      {"10 -1", 3, 0, 0},
      {"902 00aAfF", 0, 5, 6},
      {"902 00g", 3, 0, 0},
      {"504", 0, 5, 0},
      {"504 rsc-RSC", 0, 5, 7},
      {"504 rsx", 3, 0, 0},
      {"407 \t", 0, 1, 0},  // none
      {"407 a b", 3, 0, 0},
      {"740 hello world ", 0, 5, 12},
      {"502 20 150 tok", 0, 7, 3},
      {"502 20 150", 0, 7, 0},
      {"502 19 150 tok", 3, 0, 0},
      {"502 20 150 tok more", 3, 0, 0},
      {"596 hexdump  eventJournal", 0, 8, 2},
      {"596", 0, 8, 0},
      {"151 " + std::string(337, 'x'), 0, 8, 1},  // the line with its blank: 338 characters
      {"151 " + std::string(340, 'x'), 3, 0, 0},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.line);
    SCOPED_TRACE(c.line.substr(0, 48));
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.value.kind, c.kind);
    if (c.kind == 5) { EXPECT_EQ(p.value.text.size(), c.count); }
    if (c.kind == 8) { EXPECT_EQ(std::count(p.value.text.begin(), p.value.text.end(), '|'), static_cast<long>(c.count)); }
    if (c.kind == 4 || c.kind == 6 || c.kind == 2) { EXPECT_EQ(p.value.numbers.size(), c.count); }
  }
}

// ---- Table checks --------------------------------------------------------------------------

std::vector<ConsoleFormRow> FormCopy() {
  std::vector<ConsoleFormRow> rows;
  const ConsoleFormRow* r = kConsoleForms;
  do rows.push_back(*r);
  while ((r++)->id != 0);
  return rows;
}

size_t FirstRowOf(const std::vector<ConsoleFormRow>& rows, uint32_t id) {
  for (size_t i = 0; i < rows.size(); i++)
    if (rows[i].id == id) return i;
  return 0;
}

constexpr ConsoleIntGroup kThirtyThree[] = {{33, CCTM_GROUP_ANY, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}};
constexpr ConsoleIntGroup kBadKind[] = {{1, 5, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}};
constexpr ConsoleIntGroup kNoKeywords[] = {{1, CCTM_GROUP_KEYWORD, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}};
constexpr ConsoleBytesDesc kBytes129 = {1, 129};
constexpr ConsoleTextDesc kClass6 = {6, 0, 10};
constexpr ConsoleTextDesc kLengthsSwapped = {CCTM_TEXT_ANY, 5, 1};

TEST_F(CommandParserTest, SpoiledRowsFailTheTableCheckAndStopTheParser) {
  ASSERT_EQ(cctm_FormTableFault(kConsoleForms, kConsoleNumbers), uint32_t{CCTM_TABLE_OK});
  struct Case {
    const char* name;
    ConsoleFormRow row;  // replaces the first row of command 33 (id 18)
    uint32_t fault;
  };
  const Case cases[] = {
      {"form 3", {18, 3, nullptr, nullptr, nullptr, nullptr, nullptr}, CCTM_TABLE_FORM},
      {"form 9", {18, 9, nullptr, nullptr, nullptr, nullptr, nullptr}, CCTM_TABLE_FORM},
      {"33 parameters", {18, CCTM_FORM_INTS, kThirtyThree, nullptr, nullptr, nullptr, nullptr}, CCTM_TABLE_INTS_MAX},
      {"group kind 5", {18, CCTM_FORM_INTS, kBadKind, nullptr, nullptr, nullptr, nullptr}, CCTM_TABLE_GROUP_KIND},
      {"keywords missing", {18, CCTM_FORM_INTS, kNoKeywords, nullptr, nullptr, nullptr, nullptr},
       CCTM_TABLE_NO_KEYWORDS},
      {"descriptor missing", {18, CCTM_FORM_PAIR, nullptr, nullptr, nullptr, nullptr, nullptr},
       CCTM_TABLE_NO_DESCRIPTOR},
      {"129 bytes", {18, CCTM_FORM_BYTES, nullptr, &kBytes129, nullptr, nullptr, nullptr}, CCTM_TABLE_BYTES_MAX},
      {"text class 6", {18, CCTM_FORM_TEXT, nullptr, nullptr, &kClass6, nullptr, nullptr}, CCTM_TABLE_TEXT_CLASS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ConsoleFormRow> rows = FormCopy();
    const size_t at = FirstRowOf(rows, 18);
    rows[at] = c.row;
    size_t row = 0;
    EXPECT_EQ(cctm_FormTableFault(rows.data(), kConsoleNumbers, &row), c.fault);
    EXPECT_EQ(row, at);
    ConsoleCommand command;
    EXPECT_FATAL(cctm_CommandParseWith("33", &command, rows.data()), 18u, c.fault);
  }
}

TEST_F(CommandParserTest, TextRowWithSwappedLengthsIsLoggedAndParsingGoesOn) {
  std::vector<ConsoleFormRow> rows = FormCopy();
  rows[FirstRowOf(rows, 18)] = {18, CCTM_FORM_TEXT, nullptr, nullptr, &kLengthsSwapped, nullptr, nullptr};
  EXPECT_EQ(cctm_FormTableFault(rows.data(), kConsoleNumbers), uint32_t{CCTM_TABLE_TEXT_LENGTH});
  ConsoleCommand command;
  EXPECT_EQ(cctm_CommandParseWith("33 1", &command, rows.data()), 0u) << "the next row takes it";
  EXPECT_EQ(tk::LogCount(CCTM_LOG_TEXT_DESCRIPTOR), 1u);
}

TEST_F(CommandParserTest, NumberTableCheckFindsTwinsAndMissingForms) {
  std::vector<ConsoleNumberRow> numbers;
  for (const ConsoleNumberRow* n = kConsoleNumbers; n->id != 0; n++) numbers.push_back(*n);
  numbers.push_back({0, 0});
  ASSERT_EQ(cctm_NumberTableFault(numbers.data(), kConsoleForms), uint32_t{CCTM_TABLE_OK});
  std::vector<ConsoleNumberRow> twin = numbers;
  twin[5].number = twin[4].number;
  EXPECT_EQ(cctm_NumberTableFault(twin.data(), kConsoleForms), uint32_t{CCTM_TABLE_DUPLICATE});
  std::vector<ConsoleNumberRow> formless = numbers;
  formless[3].id = 247;
  EXPECT_EQ(cctm_NumberTableFault(formless.data(), kConsoleForms), uint32_t{CCTM_TABLE_NO_FORM});
  EXPECT_EQ(cctm_FormTableFault(kConsoleForms, formless.data()), uint32_t{CCTM_TABLE_UNKNOWN_ID});
}

}  // namespace
