// Network code names, the list filter and the two code readers on a fixture
// codeplug: template expansion with one and two digits, an alias alone, a
// missing template logged, every filter rule, and links and direct digit
// fields that give a code or 100.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "location/loc_levels.h"
#include "location/services/network_codes.h"
#include "storage/factory_codeplug.h"
#include "tests/trunking/context_fixture.h"

namespace {

constexpr FcFieldRun kKindTemplateRun[] = {{1, 16, 0, 1}};
constexpr FcTable kKindTemplates = {0x4E, 15, kKindTemplateRun, 1, 1};

class NetworkCodesTest : public ContextTest {
 protected:
  static std::vector<uint32_t> CodeText(const char* s) { return {s, s + strlen(s)}; }
  // Kinds 0..14 name template record 0 ("ZERO"); kind 3 names record 3
  // ("NET %0"), kind 4 record 4 (no placeholder), record 5 an alias.
  void Templates(bool table = true) {
    Rows rows;
    if (table) {
      rows[{0x14E00, 3}] = 3;
      rows[{0x14E00, 4}] = 4;
    }
    NetworkFixture::Build(rows, {{0x49, 8}},
          {{{0x14900, 0}, CodeText("ZERO")},
           {{0x14900, 3}, CodeText("NET %0")},
           {{0x14900, 4}, CodeText("PLAIN")},
           {{0x14900, 5}, CodeText("HARBOUR")}},
          table ? std::vector<FcTable>{kKindTemplates} : std::vector<FcTable>{});
  }
  std::string Name(NetworkCodeEntry e, size_t size = 16) {
    char buf[16];
    memset(buf, 'x', sizeof buf);
    OnPers([&] { ui_NetworkCodeName(&e, size, buf); });
    return buf;
  }
};

TEST_F(NetworkCodesTest, NamesFromTemplateOrAlias) {
  Templates();
  struct Case {
    uint8_t code;
    uint16_t alias;
    uint32_t kind;
    size_t size;
    const char* name;
  };
  const Case cases[] = {
      {7, NETCODE_NO_ALIAS, 3, 16, "NET 7"},    {42, NETCODE_NO_ALIAS, 3, 16, "NET 42"},
      {100, NETCODE_NO_ALIAS, 3, 16, "NET 00"}, {42, NETCODE_NO_ALIAS, 4, 16, "PLAIN"},
      {42, 5, 3, 16, "HARBOUR"},                {42, 5, 14, 16, "HARBOUR"},  // the alias alone, any kind
      {42, NETCODE_NO_ALIAS, 3, 5, "NET "},                                  // bounded by the size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Name({c.code, c.alias, c.kind, 0, 0, 1}, c.size), c.name);
  }
  EXPECT_EQ(tk::Logged(NETCODE_LOG_NO_TEMPLATE), 0u);

  // A size of 0 writes nothing.
  char buf[4] = "abc";
  NetworkCodeEntry e{7, NETCODE_NO_ALIAS, 3, 0, 0, 1};
  OnPers([&] { ui_NetworkCodeName(&e, 0, buf); });
  EXPECT_STREQ(buf, "abc");
}

TEST_F(NetworkCodesTest, MissingTemplateLogsAndUsesRecordZero) {
  // The factory codeplug has the template table, so a missing template is
  // a kind beyond it.
  Templates();
  EXPECT_EQ(Name({7, NETCODE_NO_ALIAS, 20, 0, 0, 1}), "ZERO");  // a kind beyond the table
  EXPECT_EQ(tk::Logged(NETCODE_LOG_NO_TEMPLATE), 1u);
}

TEST(NetworkCodeFilter, ListRules) {
  struct Case {
    const char* what;
    NetworkCodeEntry e;
    uint8_t f[6];
    bool listed;
  };
  const NetworkCodeEntry none{100, NETCODE_NO_ALIAS, 14, 0, 0, 1};
  const NetworkCodeEntry bare{3, NETCODE_NO_ALIAS, 13, 0, 0, 1};
  const NetworkCodeEntry named{3, 9, 13, 0, 0, 1};
  const NetworkCodeEntry set{3, NETCODE_NO_ALIAS, 2, 0, 1, 1};
  const NetworkCodeEntry clear{3, NETCODE_NO_ALIAS, 2, 1, 0, 1};
  const NetworkCodeEntry high{16, NETCODE_NO_ALIAS, 2, 0, 1, 1};
  const Case cases[] = {
      {"all 0: code 100", none, {0, 0, 0, 0, 0, 0}, false},
      {"all 0: kind 13 alias", named, {0, 0, 0, 0, 0, 0}, true},  // an alias needs no filter byte
      {"all 0: flagB set", set, {0, 0, 0, 0, 0, 0}, false},
      {"f4: code 100", none, {0, 0, 0, 0, 1, 0}, true},
      {"f4 bit 1 only", none, {0, 0, 0, 0, 2, 0}, false},
      {"f4: kind 13 alias", named, {0, 0, 0, 0, 1, 0}, true},
      {"f4: flagB set", set, {0, 0, 0, 0, 1, 0}, false},
      {"f0: code 100", none, {1, 0, 0, 0, 0, 0}, true},
      {"f0 hides alias", named, {1, 1, 1, 1, 1, 1}, false},
      {"f0 hides flagB", set, {1, 1, 1, 1, 1, 1}, false},
      {"f5 admits bare kind 13", bare, {0, 0, 0, 0, 0, 1}, true},
      {"bare kind 13 without f5", bare, {0, 1, 1, 1, 1, 0}, false},
      {"f2 with flagB", set, {0, 0, 1, 0, 0, 0}, true},
      {"f2 without flagB", clear, {0, 0, 1, 0, 0, 0}, false},
      {"f3 without flagB", clear, {0, 0, 0, 1, 0, 0}, true},
      {"f3 with flagB", set, {0, 0, 0, 1, 0, 0}, false},
      {"16 without f1", high, {0, 0, 1, 1, 1, 1}, false},
      {"16 with f1", high, {0, 1, 1, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui_NetworkCodeIsListed(&c.e, c.f), c.listed) << c.what;
    // The level lists offer a level by the same rule.
    EXPECT_EQ(loc_LevelAccept(c.e, c.f), c.listed) << "level check: " << c.what;
  }
}

TEST_F(NetworkCodesTest, CodeReaders) {
  // 0x14C03 links: record 0 none, 1 to digits "42", 2 to "7", 3 to an
  // undecodable pair, 4 beyond the code table. Direct digits on table 0x131.
  NetworkFixture::Build({{{0x14C03, 0}, 0}, {{0x14C03, 1}, 1}, {{0x14C03, 2}, 2}, {{0x14C03, 3}, 3}, {{0x14C03, 4}, 300}},
        {{0x4C, 6}, {0x1E, 4}, {0x31, 4}},
        {{{0x11E02, 0}, {9, 9}},  // never read: a link of 0
         {{0x11E02, 1}, {4, 2}},
         {{0x11E02, 2}, {7}},
         {{0x11E02, 3}, {12, 3}},
         {{0x1310A, 0}, {5}},  // record 0 means none
         {{0x1310A, 1}, {1, 5}},
         {{0x1310A, 2}, {18}},
         {{0x1310A, 3}, {}}});
  struct Case {
    uint16_t record;
    uint8_t byLink, direct;
  };
  const Case cases[] = {{0, 100, 100}, {1, 42, 15}, {2, 7, 101}, {3, 100, 100}, {4, 100, 100}, {9, 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    uint8_t link = 0;
    uint8_t direct = 0;
    OnPers([&] {
      cfg_GetCodeByLink(c.record, &link);
      cfg_GetCodeDirect(c.record, &direct);
    });
    EXPECT_EQ(link, c.byLink);
    EXPECT_EQ(direct, c.direct);
  }
}

}  // namespace
