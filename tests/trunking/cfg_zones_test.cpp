// The zone, zone list, sub-type and profile lookups on a fixture codeplug:
// sorted searches narrowing one key at a time, the zone-by-zone walks, home
// entries and the sub-type and profile answers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/trunking/context_fixture.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_subtypes.h"
#include "trunking/cfg_zones.h"

namespace {

class CfgZonesTest : public ContextTest {
 protected:
  // Six entries on six channels: (zone, number) = (1, 1) (1, 2) (2, 1)
  // (2, 2) (3, 2) (3, 5); the channels of entries 2 and 4 excluded.
  void Zones(Rows more = {}, const Arrays& arrays = {}) {
    const uint16_t zone[] = {1, 1, 2, 2, 3, 3};
    const uint16_t number[] = {1, 2, 1, 2, 2, 5};
    Rows rows;
    for (uint16_t e = 0; e < 6; ++e) {
      rows[{0x10700, e}] = zone[e];
      rows[{0x10704, e}] = number[e];
      rows[{0x10701, e}] = e;
      rows[{0x10503, e}] = e == 2 || e == 4 ? 1 : 0;
      rows[{0x10518, e}] = e < 3 ? e : 0;
    }
    for (const auto& [k, v] : more) rows[k] = v;
    Build(rows, {{7, 6}, {5, 6}, {16, 3}, {18, 10}}, arrays);
  }
};

TEST_F(CfgZonesTest, ZoneChannelEntries) {
  Zones();
  struct Case {
    uint16_t zone, number;
    bool skip;
    uint16_t entry;
  };
  const Case cases[] = {{1, 1, false, 0}, {1, 2, false, 1}, {2, 1, false, 2},     {2, 1, true, 0xFFFF},
                        {3, 5, true, 5},  {3, 1, false, 0xFFFF}, {4, 1, false, 0xFFFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(On([&c] { return cfg_FindZoneChannelEntry(c.zone, c.number, c.skip); }), c.entry)
        << c.zone << " " << c.number << " " << c.skip;
  }
  // Number 2: zone 1 first. Number 1: zone 1. Number 5: zone 3. Number 2
  // with entry 1 excluded too: zone 2 (entry 3), zone 3's entry 4 excluded.
  const std::pair<uint16_t, uint16_t> zones[] = {{2, 1}, {1, 1}, {5, 3}, {7, 0xFFFF}};
  for (const auto& [number, want] : zones) {
    uint16_t zone = 0xFFFF;
    const bool found = On([&, n = number] { return cfg_FindZoneOfChannelNumber(n, &zone); });
    EXPECT_EQ(found, want != 0xFFFF) << number;
    if (found) {
      EXPECT_EQ(zone, want) << number;
    }
  }
  Zones({{{0x10503, 1}, 1}});
  uint16_t zone = 0;
  EXPECT_TRUE(On([&] { return cfg_FindZoneOfChannelNumber(2, &zone); }));
  EXPECT_EQ(zone, 2) << "zone 1's entry excluded: the next zone";
  EXPECT_TRUE(On([] { return cfg_IsEntryChannelExcluded(2); }));
  Zones({{{0x10701, 5}, 0xFFFF}});
  EXPECT_FATAL(OnPers([] { (void)cfg_IsEntryChannelExcluded(5); }), 5u, 0xFFFFu);
}

TEST_F(CfgZonesTest, ListHomeEntry) {
  struct Case {
    uint32_t kind, rule, mode7, mode8;
    uint16_t home;
  };
  // List 0's members 4 then 5; 0x11016 = 1, 0x11017 = 2, 0x11018 = 3.
  const Case cases[] = {{1, 0, 0, 0, 4},  {0, 0, 0, 0, 3},  {0, 1, 0, 0, 4},      {0, 2, 0, 0, 4},
                        {0, 4, 1, 0, 1},  {0, 4, 3, 0, 4},  {0, 4, 2, 0, 0xFFFF}, {0, 5, 0, 1, 2},
                        {0, 5, 0, 3, 4},  {0, 5, 0, 0, 0xFFFF}, {0, 6, 0, 0, 0xFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.rule << " " << c.mode7 << " " << c.mode8);
    Rows rows = {{{0x11002, 0}, c.kind}, {{0x1100A, 0}, c.rule}, {{0x11007, 0}, c.mode7}, {{0x11008, 0}, c.mode8},
                 {{0x11016, 0}, 1},      {{0x11017, 0}, 2},      {{0x11018, 0}, 3}};
    Ring(&rows, 0, 1, {{4, 0}, {5, 0}});
    Zones(rows);
    uint16_t home = 0;
    EXPECT_EQ(On([&home] { return cfg_GetListHomeEntry(0, &home); }), c.home != 0xFFFF);
    EXPECT_EQ(home, c.home);
  }
}

TEST_F(CfgZonesTest, ListOnOneNetwork) {
  // Channels 0..2 on networks 0..2 (types 1, 0, 3); 3..5 on network 0.
  struct Case {
    std::vector<Member> members;
    uint16_t type;
    bool one;
  };
  const Case cases[] = {{{{3, 0}, {4, 0}, {0, 0}}, 1, true},
                        {{{3, 0}, {4, 0}}, 0, false},
                        {{{3, 0}, {1, 0}}, 1, false},
                        {{{3, 0}, {1, 1}}, 1, true}};  // the nested list 1 stands for its first member 3
  for (const Case& c : cases) {
    Rows rows;
    Ring(&rows, 0, 1, c.members);
    Ring(&rows, 1, 6, {{3, 0}, {2, 0}});
    Zones(rows);
    EXPECT_EQ(On([&c] { return cfg_IsListOnOneNetwork(0, c.type); }), c.one) << c.members.size() << " " << c.type;
  }
}

TEST_F(CfgZonesTest, SubtypesAndProfiles) {
  // Network 0 of sub-type 1 with its 0x11D record 0 (code 0x21); 0x11F row 1
  // for code 0x21 (digit code 11: "B"); network 1 type 2 sub-type 2 on 0x140
  // record 0 (mode word 1).
  Zones({{{0x11527, 0}, 1},    {{0x11523, 0}, 0},    {{0x11D00, 0}, 0x21},  {{0x11F00, 1}, 0x21},
         {{0x11F02, 1}, 11},   {{0x1C800, 1}, 2},    {{0x11527, 1}, 2},     {{0x11523, 1}, 0},
         {{0x14005, 0}, 1},    
             {{0x11526, 1}, 4},    {{0x14300, 0}, 4},     {{0x14301, 0}, 1},
         {{0x14302, 0}, 0},    {{0x14803, 0}, 749},  {{0x14304, 0}, 0},     {{0x14305, 0}, 0xAB}});
  EXPECT_EQ(On([] { return cfg_GetSubtype1CodeChar(0); }), 'B');
  EXPECT_EQ(On([] { return cfg_GetSubtype1CodeChar(1); }), 0) << "not sub-type 1";
  EXPECT_EQ(On([] { return cfg_LookupSubtype1Char(0x11F02, 1, 'A'); }), 'A') << "code 1 has no row";
  EXPECT_EQ(On([] { return cfg_GetSubtype2Mode(1); }), 2u);
  EXPECT_EQ(On([] { return cfg_GetSubtype2Mode(0); }), 1u);
  EXPECT_TRUE(On([] { return cfg_IsNetProfileLimitLow(1); }));
  EXPECT_EQ(On([] { return cfg_GetNetProfileMode(1); }), 1u);
  EXPECT_EQ(On([] { return cfg_GetNetProfileMode(0); }), 2u) << "no profile";
  EXPECT_EQ(On([] { return cfg_GetNetProfileValue5(1); }), 0xABu);
  EXPECT_EQ(On([] { return cfg_ProfileListFieldId(1); }), 0x14402u);
  EXPECT_EQ(On([] { return cfg_CountProfileKeyElements(1, 3, 0); }), 0u) << "no key record";
  EXPECT_FATAL(OnPers([] { (void)cfg_ProfileListFieldId(3); }), 3u, 0u);
}

// Sub-indices and links read from the codeplug that name no record of their
// table answer none: a read of a record beyond a table would stop the radio.
TEST_F(CfgZonesTest, SubRecordsBeyondTheirTables) {
  // Network 0: type 1 sub-type 1, sub-index 9 (table 0x11D has 2 records);
  // network 1: type 2 sub-type 2, sub-index 9 (table 0x140 has 1), profile 4
  // whose 0x148 link is 9 (table 0x148 has 1).
  Zones({{{0x11527, 0}, 1},
         {{0x11523, 0}, 9},
         {{0x1C800, 1}, 2},
         {{0x11527, 1}, 2},
         {{0x11523, 1}, 9},
         {{0x11526, 1}, 4},
         {{0x14300, 0}, 4},
         {{0x14301, 0}, 1},
         {{0x14302, 0}, 9}});
  struct Case {
    const char* name;
    std::function<uint32_t()> lookup;
    uint32_t want;
  };
  const Case cases[] = {
      {"sub-type 1 service flag", [] { return uint32_t{cfg_GetSubtypeServiceFlag(0)}; }, 0},
      {"sub-type 2 service flag", [] { return uint32_t{cfg_GetSubtypeServiceFlag(1)}; }, 0},
      {"sub-type 1 code character", [] { return uint32_t(cfg_GetSubtype1CodeChar(0)); }, 'A'},
      {"sub-type 1 flag 13", [] { return uint32_t{cfg_GetSubtype1Flag13(9)}; }, 0},
      {"sub-type 2 mode", [] { return cfg_GetSubtype2Mode(1); }, 1},
      {"sub-type 1 ring", [] { uint16_t v = 9; return uint32_t{cfg_GetSubtypeRingMember(0, 0, &v)} << 16 | v; }, 0},
      {"profile limit", [] { return uint32_t{cfg_IsNetProfileLimitLow(1)}; }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(On(c.lookup), c.want) << c.name;
}

}  // namespace
