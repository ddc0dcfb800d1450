// The node table lookups on a fixture codeplug: zone names, aliases, text
// templates and sub-type 4 texts; node rings walked n steps and searched for
// channels (empty, one node, a ring that loops without passing its head, one
// that leaves the table); the zone list of an entry; network codes, network
// options, linked records, the unit prefix and the linked dial plan digits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/trunking/context_fixture.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_digits.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"
#include "trunking/cfg_subtypes.h"

namespace {

constexpr uint8_t kNodeTable = 0x49;

class CfgNodesTest : public ContextTest {
 protected:
  static std::vector<uint32_t> Text(const char* s) { return {s, s + strlen(s)}; }
  static void Merge(Rows* to, const Rows& from) {
    for (const auto& [k, v] : from) (*to)[k] = v;
  }
};

TEST_F(CfgNodesTest, ZoneNamesAliasesAndTemplates) {
  struct Case {
    uint16_t key, base, size;
    const char* text;
    uint8_t number;
  };
  const Case cases[] = {
      {3, 1, 16, "NORTH", 2},  {3, 1, 4, "NOR", 2},  // truncated to size - 1
      {3, 1, 1, "", 2},        {0, 1, 16, "", 0},    // size below 2; key 0
      {3, 5, 16, "NORTH", 0},                        // a key below the first zone: number 0
      {60, 1, 16, "", 59},                           // a node beyond the table reads empty
  };
  const Arrays texts = {{{0x14900, 3}, Text("NORTH")},
                        {{0x14900, 4}, Text("CAR 7")},
                        {{0x14900, 5}, Text("%1 of %0 units")},
                        {{0x14900, 6}, Text("ABCDEFGHIJKLMNO")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " base " << c.base << " size " << c.size);
    Build({{{0x10700, 0}, c.key}, {{0x11021, 0}, c.key}, {{0x14F00, 1}, c.base}}, {{kNodeTable, 8}}, texts);
    for (bool list : {false, true}) {
      char buf[16];
      memset(buf, 'x', sizeof buf);
      uint8_t len = 99;
      uint8_t number = 99;
      OnPers([&] {
        if (list) {
          cfg_GetZoneListZoneName(0, buf, c.size, &len, &number);
        } else {
          cfg_GetEntryZoneName(0, buf, c.size, &len, &number);
        }
      });
      EXPECT_STREQ(buf, c.text) << list;
      EXPECT_EQ(len, strlen(c.text)) << list;
      EXPECT_EQ(number, c.number) << list;
    }
  }
  // Aliases: node 4, none (0).
  for (const auto& a : {std::pair<uint16_t, const char*>{4, "CAR 7"}, {0, ""}}) {
    const char* want = a.second;
    Build({{{0x10703, 0}, a.first}}, {{kNodeTable, 8}}, texts);
    char buf[16] = "x";
    uint8_t len = 99;
    OnPers([&] { cfg_GetEntryAliasText(0, buf, sizeof buf, &len); });
    EXPECT_STREQ(buf, want);
    EXPECT_EQ(len, strlen(want));
  }
  // Templates: %0..%3 from a..d, the node's text cut at 14 characters.
  char out[32];
  EXPECT_EQ(On([&out] { return cfg_FormatNodeText(5, "3", "7", nullptr, nullptr, out, sizeof out); }), 12u);
  EXPECT_STREQ(out, "7 of 3 units");
  EXPECT_EQ(On([&out] { return cfg_FormatNodeText(6, "a", "b", "c", "d", out, sizeof out); }), 14u);
  EXPECT_STREQ(out, "ABCDEFGHIJKLMN");
  EXPECT_EQ(On([&out] { return cfg_FormatNodeText(5, "3", "7", nullptr, nullptr, out, 5); }), 4u);
  EXPECT_STREQ(out, "7 of");
}

TEST_F(CfgNodesTest, Subtype4Texts) {
  // Network 0 of type 1 sub-type 4: key A 0x1153F, key B 0x19203 of its
  // sub-index 0. Rows (1, 7) node 3, (9, 7) node 4, (9, 7) node 3.
  struct Case {
    uint32_t subtype, key_a;
    uint16_t sub, size;
    const char* text;
  };
  const Case cases[] = {
      {4, 9, 0, 16, "CAR 7"},  // the first matching row
      {4, 1, 0, 16, "NORTH"},
      {4, 2, 0, 16, "ZERO"},  // no row: node 0's text
      {4, 9, 0, 3, "CA"},
      {4, 9, 5, 16, "ZERO"},  // a sub-index beyond 0x192: key B 0, no row
      {0, 9, 0, 16, ""},      // not sub-type 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.subtype << " " << c.key_a << " " << c.sub);
    Build({{{0x11527, 0}, c.subtype}, {{0x11523, 0}, c.sub}, {{0x1153F, 0}, c.key_a}, {{0x19203, 0}, 7},
           {{0x11B00, 0}, 1}, {{0x11B01, 0}, 7}, {{0x11B02, 0}, 3}, {{0x11B00, 1}, 9}, {{0x11B01, 1}, 7},
           {{0x11B02, 1}, 4}, {{0x11B00, 2}, 9}, {{0x11B01, 2}, 7}, {{0x11B02, 2}, 3}},
          {{kNodeTable, 8}, {0x1B, 3}},
          {{{0x14900, 0}, Text("ZERO")}, {{0x14900, 3}, Text("NORTH")}, {{0x14900, 4}, Text("CAR 7")}});
    char buf[16] = "x";
    const uint32_t n = On([&] { return cfg_GetChannelSubtype4Text(0, c.size, buf); });
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(n, strlen(c.text));
  }
}

TEST_F(CfgNodesTest, NodeRings) {
  // Channel 0's ring head 0x1051C and network 0's sub-type 1 ring head
  // (0x11D0E of sub-record 0) both name node 2; node 1 enters the same ring
  // through its value. Nodes 2, 3, 4: kinds 2, 1, 2; values channel 2
  // (trunked), list 5, channel 0; each next the following, 4's next 2.
  const Rows base = {{{0x1051C, 0}, 2}, {{0x11527, 0}, 1}, {{0x11523, 0}, 0}, {{0x11D0E, 0}, 2},
                     {{0x14901, 1}, 1}, {{0x14904, 1}, 2}, {{0x14901, 2}, 2}, {{0x14904, 2}, 2},
                     {{0x14902, 2}, 3}, {{0x14901, 3}, 1}, {{0x14904, 3}, 5}, {{0x14902, 3}, 4},
                     {{0x14901, 4}, 2}, {{0x14904, 4}, 0}, {{0x14902, 4}, 2}};
  struct Step {
    uint16_t n;
    uint16_t value;  // CFG_NONE: false
  };
  struct Case {
    const char* name;
    Rows rows;
    std::vector<Step> steps;
    uint16_t non_trunked, trunked;  // CFG_NONE: false
    bool overrun;
  };
  const Case cases[] = {
      {"three nodes", {}, {{0, 2}, {1, 5}, {2, 0}, {3, CFG_NONE}}, 0, 2, false},
      {"one node", {{{0x14902, 2}, 2}}, {{0, 2}, {1, CFG_NONE}}, CFG_NONE, 2, false},
      {"no ring", {{{0x1051C, 0}, 0}, {{0x11D0E, 0}, 0}, {{0x14904, 1}, 0}}, {{0, CFG_NONE}}, CFG_NONE, CFG_NONE,
       false},
      {"loops without passing its head",
       {{{0x14902, 4}, 3}, {{0x14901, 2}, 1}, {{0x14901, 4}, 1}},
       {{0, 2}, {3, 5}, {20, CFG_NONE}},
       CFG_NONE,
       CFG_NONE,
       true},
      {"leaves the table", {{{0x14902, 3}, 60}}, {{1, 5}, {2, CFG_NONE}}, CFG_NONE, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows = base;
    Merge(&rows, c.rows);
    Build(rows, {{kNodeTable, 8}});
    tk::ClearLogs();
    for (const Step& s : c.steps) {
      using Lookup = bool (*)(uint16_t, uint16_t, uint16_t*);
      const std::pair<const char*, Lookup> lookups[] = {{"channel node", cfg_GetChannelNodeMember},
                                                        {"sub-type ring", cfg_GetSubtypeRingMember},
                                                        {"channel ring", cfg_GetChannelRingMember}};
      for (const auto& [what, lookup] : lookups) {
        uint16_t out = 9;
        const bool found = On([&, f = lookup] { return f(0, s.n, &out); });
        EXPECT_EQ(found, s.value != CFG_NONE) << what << " n " << s.n;
        EXPECT_EQ(out, s.value != CFG_NONE ? s.value : 0) << what << " n " << s.n;
      }
    }
    uint16_t out = 9;
    EXPECT_EQ(On([&out] { return cfg_FindNonTrunkedMember(1, &out); }), c.non_trunked != CFG_NONE);
    EXPECT_EQ(out, c.non_trunked);
    EXPECT_EQ(On([&out] { return cfg_FindTrunkedNodeMember(1, &out); }), c.trunked != CFG_NONE);
    EXPECT_EQ(out, c.trunked);
    EXPECT_EQ(tk::Logged(CFG_LOG_RING_OVERRUN), c.overrun);
  }
  // Invalid channel; a sub-type without a ring (network 1 is of type 0).
  uint16_t out = 9;
  EXPECT_FALSE(On([&out] { return cfg_GetChannelNodeMember(3, 0, &out); }));
  EXPECT_EQ(out, 0);
  EXPECT_FALSE(On([&out] { return cfg_GetChannelRingMember(3, 0, &out); }));
  EXPECT_FALSE(On([&out] { return cfg_GetSubtypeRingMember(1, 0, &out); }));
  EXPECT_EQ(out, 0);
}

TEST_F(CfgNodesTest, ZoneListOfAnEntry) {
  // Table 0x14F record 43 names node 1, which enters the ring 2 -> 3 -> 2;
  // their values are the zone lists 0 (zone 4) and 1 (zone 3). Entry 0 is in
  // zone 3; list 1's members are entries 1 and 0.
  const Rows base = {{{0x14F00, 43}, 1}, {{0x14901, 1}, 1}, {{0x14904, 1}, 2}, {{0x14904, 2}, 0},
                     {{0x14902, 2}, 3}, {{0x14904, 3}, 1}, {{0x14902, 3}, 2}, {{0x11021, 0}, 4},
                     {{0x11021, 1}, 3}, {{0x10700, 0}, 3}};
  struct Case {
    const char* name;
    Rows rows;
    std::vector<Member> members;  // of list 1
    uint16_t list;                // CFG_NONE: false
    bool in_list, logged;
  };
  const Case cases[] = {
      {"found, a member", {}, {{1, 0}, {0, 0}}, 1, true, false},
      {"found, not a member", {}, {{1, 0}}, 1, false, false},
      {"no list of the zone", {{{0x10700, 0}, 7}}, {{0, 0}}, CFG_NONE, false, true},
      {"the ring's node of kind 0", {{{0x14901, 1}, 0}}, {{0, 0}}, CFG_NONE, false, false},
      {"a value beyond the lists", {{{0x14904, 3}, 40}}, {{0, 0}}, CFG_NONE, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows = base;
    Merge(&rows, c.rows);
    Ring(&rows, 1, 1, c.members);
    Build(rows, {{kNodeTable, 8}, {0x10, 2}, {0x12, 4}});
    tk::ClearLogs();
    uint16_t list = 9;
    EXPECT_EQ(On([&list] { return cfg_FindZoneListOfEntry(0, &list); }), c.list != CFG_NONE);
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(tk::Logged(CFG_LOG_NO_ZONE_LIST), c.logged);
    EXPECT_EQ(On([] { return cfg_IsEntryInZoneList(0); }), c.in_list);
  }
}

TEST_F(CfgNodesTest, NetworkCodesOptionsAndLinkedRecords) {
  // Sub-type record 0's code 0x21; network code rows (0x20, 1) (0x21, 1)
  // (0x21, 4) with values 100, 200, 300; flags (0, 5) and (2, 0) on the last
  // two.
  Build({{{0x11D00, 0}, 0x21}, {{0x12000, 0}, 0x20}, {{0x12001, 0}, 1}, {{0x12002, 0}, 100},
         {{0x12000, 1}, 0x21}, {{0x12001, 1}, 1}, {{0x12002, 1}, 200}, {{0x12003, 1}, 0},
         {{0x12004, 1}, 5},    {{0x12000, 2}, 0x21},
         {{0x12001, 2}, 4}, {{0x12002, 2}, 300}, {{0x12003, 2}, 2}, {{0x12004, 2}, 0}},
        {{0x20, 3}});
  struct Code {
    uint16_t sub, key;
    bool found;
    uint32_t value;
    uint8_t a, b;
  };
  const Code codes[] = {{0, 4, true, 300, 1, 0},     {0, 1, true, 200, 0, 1},    {0, 2, false, 13, 0, 0},
                        {0xFFFF, 4, false, 13, 0, 0}, {7, 4, false, 13, 0, 0}};  // 7: beyond table 0x11D
  for (const Code& c : codes) {
    CfgNetworkCode out{9, 9, 9};
    EXPECT_EQ(On([&] { return cfg_FindNetworkCodeEntry(c.sub, c.key, &out); }), c.found) << c.sub << " " << c.key;
    EXPECT_EQ(out.value, c.value);
    EXPECT_EQ(out.flagA, c.a);
    EXPECT_EQ(out.flagB, c.b);
  }
  EXPECT_FATAL(OnPers([] { (void)cfg_FindNetworkCodeEntry(0, 4, nullptr); }), 0u, 4u);
  TearDown();
  SetUp();
  // Options on network 1 (0x11554 present, 0x11553, 0x11555) and its link
  // 0x11550 to a 0x1C9 record (record 0 holds the case's value).
  struct Case {
    uint32_t present, option, value, link, linked;
    uint32_t want_option;
    uint16_t want_value, want_linked;
  };
  const Case cases[] = {{0, 5, 9, 0, 0x99, 0, 0xFFFF, 0x99},
                        {1, 5, 9, 0xFFFF, 0x99, 5, 9, 0},
                        {3, 0, 9, 5, 0x99, 0, 0xFFFF, 0},  // link beyond the table
                        {1, 2, 9, 0, 0xFFFF, 2, 9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.present << " " << c.option << " " << c.link << " " << c.linked);
    Build({{{0x11554, 1}, c.present}, {{0x11553, 1}, c.option}, {{0x11555, 1}, c.value}, {{0x11550, 1}, c.link},
           {{0x1C900, 0}, c.linked}, {{0x11574, 1}, 0x74}, {{0x1154D, 1}, 0x4D}});
    EXPECT_EQ(On([] { return cfg_GetNetworkOption11553(1); }), c.want_option);
    EXPECT_EQ(On([] { return cfg_GetNetworkOption11555(1); }), c.want_value);
    EXPECT_EQ(On([] { return cfg_GetChannelLinkedRecord(1); }), c.want_linked);
  }
  EXPECT_EQ(On([] { return cfg_GetChannelNetField11574(1); }), 0x74);
  EXPECT_EQ(On([] { return cfg_GetChannelNetField1154D(1); }), 0x4D);
  EXPECT_EQ(On([] { return cfg_GetChannelNetField11574(3); }), 0) << "invalid channel";
  EXPECT_EQ(On([] { return cfg_GetChannelNetField1154D(3); }), 0);
  EXPECT_EQ(On([] { return cfg_GetChannelLinkedRecord(3); }), 0);
}

TEST_F(CfgNodesTest, UnitPrefix) {
  // Channel 0 on network 0 (type 1, sub-type from the case); channel 1 on
  // network 1 (type 0: sub-type 5).
  struct Case {
    uint32_t subtype;
    uint16_t channel;
    const char* text;
  };
  const Case cases[] = {{0, 0, "UNIT-12"}, {6, 0, ""}, {7, 0, ""}, {6, 1, "UNIT-12"}, {0, 3, "UNIT-12"}};
  for (const Case& c : cases) {
    Build({{{0x11527, 0}, c.subtype}}, {}, {{{0x10904, 0}, Text("UNIT-12")}});
    char buf[CFG_UNIT_PREFIX_BYTES + 1];
    memset(buf, 'x', sizeof buf);
    OnPers([&] { cfg_GetChannelUnitPrefix(c.channel, buf); });
    char want[CFG_UNIT_PREFIX_BYTES] = {};
    memcpy(want, c.text, strlen(c.text));
    EXPECT_EQ(memcmp(buf, want, sizeof want), 0) << c.subtype << " " << c.channel;
    EXPECT_EQ(buf[CFG_UNIT_PREFIX_BYTES], 'x') << "nine bytes written";
  }
}

TEST_F(CfgNodesTest, LinkedDialPlanDigits) {
  // Dial plan record 0: reference 0x14C00 and its dashes 0x14C01, reference
  // 0x14C02 and its dashes 0x14C03. Digit record 1 holds "12-A", record 0
  // nothing.
  struct Case {
    uint32_t ref1, dashes1, ref2, dashes2;
    uint16_t record, size;
    const char* text;
  };
  const Case cases[] = {
      {1, 2, 0, 1, 0, 16, "12-A---"}, {0, 0, 1, 0, 0, 16, "12-A"},
      {9, 2, 1, 1, 0, 16, "--12-A-"},  // a reference naming no digit record
      {1, 2, 1, 1, 0, 6, "12-A-"},     // bounded by the size
      {1, 2, 1, 1, 5, 16, ""},         // a dial plan record beyond the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Build({{{0x14C00, 0}, c.ref1}, {{0x14C01, 0}, c.dashes1}, {{0x14C02, 0}, c.ref2}, {{0x14C03, 0}, c.dashes2}}, {},
          {{{0x11E02, 1}, {1, 2, 16, 10}}});
    char buf[16] = "x";
    EXPECT_EQ(On([&] { return cfg_FormatDialPlan14C(c.record, buf, c.size); }), strlen(c.text));
    EXPECT_STREQ(buf, c.text);
  }
  char buf[16] = "ab";
  EXPECT_EQ(On([&buf] { return cfg_AppendLinkedDigits(0, 0x14C02, buf, 2, sizeof buf); }), 4u);
  EXPECT_STREQ(buf, "ab12-A");
  EXPECT_FATAL(OnPers([&buf] { (void)cfg_AppendLinkedDigits(0, 0x14C05, buf, 0, sizeof buf); }), 0x14C05u, 0u);
}

}  // namespace
