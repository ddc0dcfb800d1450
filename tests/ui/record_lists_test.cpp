// Zone-list record and member lists on the shared list codeplug: the
// zone-prefixed item text, the keypad key map of each character-set setting,
// the record lists (kinds 19, 27, 28), the candidates of a record (kind 20)
// and its members (kinds 21 to 25) with their filters, values and opening
// item, paged through the list service, and the information requests they
// send, byte for byte; a member ring that disagrees with its count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/charset.h"
#include "core/fault_log.h"
#include "tests/ui/list_kinds_fixture.h"
#include "ui/lists/record_lists.h"

namespace record_lists_test {

class RecordListsTest : public ListKindsTest {
 protected:
  void TearDown() override {
    OnPers([] { sys_CodePageSelect("en"); });
    ListKindsTest::TearDown();
  }
  static std::string Prefixed(const char* name, uint16_t zone) {
    static std::string out;
    static const char* n;
    static uint16_t z;
    n = name;
    z = zone;
    OnPers([] {
      char text[16];
      ui_ZonePrefixedName(n, z, text, sizeof text);
      out = text;
    });
    return out;
  }
};

TEST_F(RecordListsTest, ZonePrefixedNames) {
  Plug({}, 1);
  EXPECT_EQ(Prefixed("NAME", 2), "NAME") << "one zone: no prefix";
  Plug({}, 2);
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "?: NAME"}, {1, "A: NAME"}, {2, "B: NAME"}, {26, "Z: NAME"}, {27, "AA: NAME"}, {28, "AB: NAME"}};
  for (const auto& [zone, text] : cases) EXPECT_EQ(Prefixed("NAME", zone), text) << zone;
  EXPECT_EQ(Prefixed("A LONG RECORD NAME", 2), "B: A LONG RECOR") << "cut to the buffer";
}

TEST_F(RecordListsTest, KeypadKeysOfEachCharacterSet) {
  struct Case {
    const char* language;  // selects the code page: 0 en, 1 ru, 2 pl
    std::string chars, keys;
  };
  const Case cases[] = {
      {"en", " 09AaCdFgIjLmOpSTvWz.#", "0092223344556677889911"},
      {"en", "\xC4\xE9\xD1\xDF\xFF\xA0\xA9", "2367901"},      // Ä é Ñ ß ÿ no-break space ©
      {"ru", "\xC0\xC4\xE8\xEC\xF0\xF4\xF8\xFF\xA0", "234567890"},  // А Д и м р ф ш я
      {"pl", "\xA5\xB3\xF3\xB9\x9C\xBF", "256279"},             // Ą ł ó ą ś ż
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    static const char* language;
    static std::string chars, keys;
    language = c.language;
    chars = c.chars;
    OnPers([] {
      sys_CodePageSelect(language);
      keys.clear();
      for (char ch : chars) keys.push_back(ui_ListKeyOfChar(ch));
    });
    EXPECT_EQ(keys, c.keys);
  }
}

// Kinds 19, 27 and 28 over records 0 and 1 (record 1 has 0x11002 = 2).
TEST_F(RecordListsTest, RecordLists) {
  struct Case {
    const char* name;
    Rows rows;
    uint32_t kind;
    uint32_t argument;
    Strings items;
    std::vector<uint32_t> values;
  };
  const Case cases[] = {
      {"kind 19: both shown", {}, 19, 0, {"A: R0", "A: R1"}, {0, 0}},
      {"kind 19: record 0 hidden", {{{0x11002, 0}, 1}}, 19, 0, {"A: R1"}, {0}},
      {"kind 27: record 0 not configured", {}, 27, 0xFFFF, {"A: R1"}, {0}},
      {"kind 27: another zone's record of mode 2 left out",
       {{{0x11006, 1}, 2}, {{0x11002, 1}, 0}, {{0x11006, 0}, 1}, {{0x11021, 1}, 2}},
       27,
       0,
       {"A: R0"},
       {0}},
      {"kind 28: both", {}, 28, 0, {"A: R0", "A: R1"}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.rows);
    ListClient client(kListNode, kListPort);
    const uint8_t slot = client.Open(c.kind, 0, c.argument);
    ASSERT_LT(slot, 20);
    std::vector<uint32_t> values;
    EXPECT_EQ(client.Items(slot, 5, 1, 0, nullptr, &values), c.items);
    EXPECT_EQ(values, c.values);
    client.Close(slot);
  }
}

// Kind 27's information request and kind 20's, byte for byte.
TEST_F(RecordListsTest, InformationRequests) {
  static uint8_t slot;
  static uint32_t kind;
  const std::pair<uint32_t, std::string> cases[] = {
      {27, "00 0C 28 21 00 00 00 7E 05 03 00 01"},
      {20, "00 14 1C B0 00 00 00 7E 05 03 LL 00 00 00 00 00 00 00 00 01"},
      {21, "00 14 1C B0 00 00 00 7E 05 03 LL 00 00 00 00 00 00 02 00 01"},
  };
  for (const auto& [k, bytes] : cases) {
    SCOPED_TRACE(k);
    Plug({});
    kind = k;
    OnPers([] {
      ui_ListSlotAllocate(0, kind, kListNode, kListPort, &slot);
      ListKindOpen o = {slot, 0, 1, 0, kListNode, kListPort};
      ASSERT_TRUE(ui_ListKindOpen(o, kind));
      if (kind == 27) ui_ListSlotSetPosition(slot, kListNode, kListPort, 1);
      ui_ListKindInform(slot, kListNode, kListPort);
    });
    EXPECT_EQ(Sent(), G({bytes}));
  }
}

// The candidates of record 1 (members: entry 2 trunked, 3, 4, 5, 6): entries
// 0, 1 and 7 are not members; with a fifth non-trunked member (7) no
// further non-trunked entry is offered.
TEST_F(RecordListsTest, Candidates) {
  struct Case {
    const char* name;
    Rows rows;
    Strings items;
  };
  const Case cases[] = {
      {"four others", {}, {"A: E0", "A: E1", "A: E7"}},
      {"five others", {{{0x11202, 8}, 9}, {{0x11201, 9}, 7}, {{0x11202, 9}, 3}, {{0x11204, 9}, 1}, {{0x11205, 9}, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.rows);
    ListClient client(kListNode, kListPort);
    const uint8_t slot = client.Open(20, 0, 1);
    ASSERT_LT(slot, 20);
    EXPECT_EQ(client.Items(slot, 5), c.items);
  }
}

// Members of record 1: entry 3 named twice is listed once with value 8;
// entry 4, the first-pair member, carries bit 0 and opens sub-kind 2;
// kind 21 hides it and the trunked entry 2.
TEST_F(RecordListsTest, Members) {
  ListClient client(kListNode, kListPort);
  std::vector<uint32_t> values;
  const uint8_t all = client.Open(25, 0, 1);
  EXPECT_EQ(client.Items(all, 5, 1, 0, nullptr, &values), (Strings{"A: E2", "A: E3", "A: E4", "A: E5", "A: E6"}));
  EXPECT_EQ(values, (std::vector<uint32_t>{0, 8, 1, 0, 0}));
  const uint8_t designated = client.Open(22, 0, 1);
  EXPECT_EQ(client.Items(designated, 1, 0), (Strings{"A: E4"})) << "opened on the first-pair member";
  const uint8_t filtered = client.Open(21, 0, 1);
  EXPECT_EQ(client.Items(filtered, 5), (Strings{"A: E3", "A: E5", "A: E6"}));
  // Paged through the service: two items, then the rest from there.
  EXPECT_EQ(client.Items(filtered, 2, 1, 0), (Strings{"A: E3", "A: E5"}));
  EXPECT_EQ(client.Items(filtered, 2, 1, 2), (Strings{"A: E6"}));
}

// A ring that never comes back to its first member (8 -> 4) is cut at the
// member count and logged; a member beyond table 0x112 empties the list.
TEST_F(RecordListsTest, BrokenMemberRings) {
  const struct {
    const char* name;
    Rows rows;
    size_t items;
    uint32_t log;
  } cases[] = {
      {"loop", {{{0x11202, 8}, 4}}, 5, UI_LOG_MEMBER_OVERFLOW},
      {"member beyond its table", {{{0x11202, 5}, 40}}, 0, UI_LOG_RECORD_READ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.rows);
    tk::ClearLogs();
    ListClient client(kListNode, kListPort);
    const uint8_t slot = client.Open(25, 0, 1);
    EXPECT_EQ(client.Items(slot, 5).size(), c.items);
    EXPECT_TRUE(tk::Logged(c.log));
  }
}

}  // namespace record_lists_test
