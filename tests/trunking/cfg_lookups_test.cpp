// The typed configuration lookups on a fixture codeplug: channel answers
// with their none values and logs, unit ID text, digit codes, network kind
// fields and identity, member rings (empty, one member, nested, looping)
// and the trunked-member scan.
#include <gtest/gtest.h>

#include <cstring>

#include "storage/codeplug_db.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_digits.h"
#include "trunking/cfg_hooks.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_nodes.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_subtypes.h"
#include "trunking/cfg_zones.h"
#include "trunking/cfg_trunked_members.h"

namespace {

using CfgLookupsTest = ContextTest;

TEST_F(CfgLookupsTest, ChannelAnswers) {
  // Channel 0 on network 0 (type 1, sub-type from the case), channel 1 on
  // network 1 (type 0), channel 2 on the trunked network 2.
  struct Case {
    uint32_t subtype;
    uint16_t channel;
    uint32_t own, max, scheme, status_code, p25_flag, class_code, subtype_answer;
  };
  const Case cases[] = {
      {5, 0, 0x456789, 0xFFFFFE, 3, 239, 1, 0, 5},  // type 1 sub-type 5 with 0x11547 and 0x1156E
      {6, 0, 0, 0, 4, 99, 0, 0, 6},
      {1, 0, 0, 0, 2, 255, 0, 0, 1},
      {0, 1, 0x456789, 0xFFFFFE, 3, 239, 1, 160, 5},  // type 0: sub-type 5, class code 160
      {0, 2, 0x456789, 0xFFFFFE, 3, 239, 1, 0, 5},    // type 3: 0x1156E not read
      {0, CFG_NO_CHANNEL, 0, 0, 11, 255, 255, 0, 0},
      {0, 3, 0, 0, 11, 255, 255, 0, 0},  // beyond the channel table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.subtype << " channel " << c.channel);
    Rows rows = {{{0x11527, 0}, c.subtype}};
    for (uint16_t n = 0; n < 3; ++n) {
      rows[{0x1C801, n}] = 0x456789;
      rows[{0x11547, n}] = 1;
      rows[{0x1156E, n}] = 1;
    }
    Build(rows);
    const uint16_t ch = c.channel;
    EXPECT_EQ(On([ch] { return cfg_GetChannelOwnUnitId(ch); }), c.own);
    EXPECT_EQ(On([ch] { return cfg_GetChannelMaxUnitId(ch); }), c.max);
    EXPECT_EQ(On([ch] { return cfg_GetChannelServiceScheme(ch); }), c.scheme);
    EXPECT_EQ(On([ch] { return cfg_GetChannelStatusCode(ch); }), c.status_code);
    EXPECT_EQ(On([ch] { return cfg_GetChannelP25StatusFlag(ch); }), c.p25_flag);
    EXPECT_EQ(On([ch] { return cfg_GetChannelClassCode(ch); }), c.class_code);
    EXPECT_EQ(On([ch] { return cfg_GetChannelSubtype(ch); }), c.subtype_answer);
  }
  // Type 2 answers 5 here, the network's sub-type in cfg_GetNetworkSubtype.
  Build({{{0x1C800, 1}, 2}, {{0x11527, 1}, 2}});
  EXPECT_EQ(On([] { return cfg_GetChannelSubtype(1); }), 5u);
  EXPECT_EQ(On([] { return cfg_GetNetworkSubtype(1); }), 2u);
  EXPECT_EQ(On([] { return cfg_GetNetworkSubtype(2); }), 5u) << "type 3: 5";
  // The pseudo channel: logged, the none answer.
  tk::ClearLogs();
  EXPECT_EQ(On([] { return cfg_GetChannelOwnUnitId(CFG_PSEUDO_CHANNEL); }), 0u);
  EXPECT_EQ(On([] { return cfg_GetChannelFlag11547(CFG_PSEUDO_CHANNEL); }), 0);
  EXPECT_EQ(On([] { return cfg_GetChannelServiceScheme(CFG_PSEUDO_CHANNEL); }), 11u);
  for (uint32_t line : {CFG_LOG_PSEUDO_OWN_UNIT, CFG_LOG_PSEUDO_FLAG11547, CFG_LOG_PSEUDO_SCHEME})
    EXPECT_TRUE(tk::Logged(line)) << line;
  EXPECT_EQ(On([] { return cfg_GetChannelProfileKey(CFG_NO_CHANNEL); }), 255u);
}

TEST_F(CfgLookupsTest, ParseUnitIdText) {
  Build({{{0x11527, 0}, 5}, {{0x1C801, 0}, 100}});
  struct Case {
    const char* text;
    uint8_t allow_own;
    uint32_t result, out;
  };
  const Case cases[] = {{"42", 0, 0, 42},     {"100", 0, 2, 0},        {"100", 1, 0, 100}, {"0", 0, 1, 0},
                        {"abc", 0, 1, 0},     {"16777214", 0, 0, 16777214}, {"16777215", 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t out = 7;
    uint32_t r = 9;
    OnPers([&] { r = cfg_ParseUnitIdText(0, c.text, &out, c.allow_own); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(CfgLookupsTest, DigitCodes) {
  for (uint32_t code = 0; code <= 22; ++code)
    EXPECT_EQ(cfg_DigitCodeToChar(code), code < 21 ? "0123456789ABCDEF-GVQX"[code] : 0) << code;
  char buf[8];
  const uint8_t codes[] = {1, 16, 10, 25, 20};
  EXPECT_EQ(cfg_AppendDigitText(codes, 5, buf, 0, sizeof buf), 4u);
  EXPECT_STREQ(buf, "1-AX");
  const uint8_t ended[] = {1, 2, 21, 3};
  EXPECT_EQ(cfg_AppendDigitText(ended, 4, buf, 0, sizeof buf), 2u) << "21 ends";
  EXPECT_EQ(cfg_AppendDashes(9, buf, 2, sizeof buf), 7u) << "bounded by the size";
  EXPECT_STREQ(buf, "12-----");
  struct Case {
    uint8_t codes[2];
    uint32_t width;
    bool ok;
    uint32_t out;
  };
  const Case cases[] = {{{1, 2}, 2, true, 12},  {{1, 12}, 2, false, 100}, {{15, 0}, 1, true, 15},
                        {{16, 0}, 1, false, 100}, {{18, 0}, 1, true, 101},  {{19, 5}, 2, true, 102},
                        {{1, 2}, 0, false, 100},  {{1, 2}, 3, false, 100}};
  for (const Case& c : cases) {
    uint32_t out = 0;
    EXPECT_EQ(cfg_DecodeDigitField(&out, c.codes, c.width), c.ok) << int(c.codes[0]) << " " << c.width;
    EXPECT_EQ(out, c.out);
  }
  EXPECT_EQ(cfg_SeqSymbolToChar(10), 'A') << "the encoder's name for the same table";
}

TEST_F(CfgLookupsTest, NetworkKindFieldsAndIdentity) {
  Build({{{0x1152C, 0}, 0x1C},
         {{0x1152D, 0}, 0x1D},
         {{0x1152E, 0}, 0x1E},
         {{0x1152F, 0}, 0x1F},
         {{0x11530, 0}, 0x30},
         {{0x11531, 0}, 0x31},
         {{0x1E600, 0}, 0x123},
         {{0x1E601, 0}, 0xABCDE},
         {{0x1C801, 0}, 0x456789}});
  const std::pair<uint32_t, uint16_t> cases[] = {{3, 0x31}, {18, 0x31}, {4, 0x1E}, {5, 0x30},
                                                 {10, 0x1C}, {11, 0x1D}, {12, 0x1F}};
  for (const auto& [kind, want] : cases) EXPECT_EQ(On([k = kind] { return cfg_GetNetworkKindField(0, k); }), want);
  tk::ClearLogs();
  EXPECT_EQ(On([] { return cfg_GetNetworkKindField(0, 7); }), 0x1C);
  EXPECT_TRUE(tk::Logged(CFG_LOG_KIND_FIELD));
  EXPECT_EQ(On([] { return cfg_GetNetworkOwnSuid(0); }), 0xABCDE123456789ull);
}

TEST_F(CfgLookupsTest, MemberRings) {
  struct Case {
    const char* name;
    Rows rows;
    uint16_t count;  // an overrun: the records the bounded walk visited
    uint16_t deep, first_trunked, trunked, other;
    bool overrun;
  };
  // List 0's ring on member records 1.. (kind 1 names list 1, whose ring is
  // on records 6..); entries 0 and 1 conventional, 2 trunked.
  auto ring = [](uint16_t list, uint16_t first, std::vector<Member> m) {
    Rows r;
    Ring(&r, list, first, m);
    return r;
  };
  auto merge = [](Rows a, const Rows& b) {
    for (const auto& [k, v] : b) a[k] = v;
    return a;
  };
  const Case cases[] = {
      {"empty", ring(0, 1, {}), 0, 0, 0xFFFF, 0, 0, false},
      {"one member", ring(0, 1, {{2, 0}}), 1, 1, 2, 1, 0, false},
      {"nested list", merge(ring(0, 1, {{0, 0}, {1, 1}, {2, 0}}), ring(1, 6, {{2, 0}, {1, 0}})), 3, 4, 2, 1, 3,
       false},
      {"member ring loops past its head", merge(ring(0, 1, {{0, 0}, {1, 0}, {2, 0}}), {{{0x11202, 3}, 2}}), 10, 0,
       0xFFFF, 0, 0, true},
      {"member ring leaves the table", merge(ring(0, 1, {{0, 0}, {1, 0}}), {{{0x11202, 2}, 60}}), 2, 0, 0xFFFF, 0, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(merge(c.rows, {{{0x10518, 2}, 2}}), {{18, 10}, {16, 2}});
    tk::ClearLogs();
    EXPECT_EQ(On([] { return cfg_CountListMembers(0); }), c.count);
    if (!c.overrun) {
      EXPECT_EQ(On([] { return cfg_CountListMembersDeep(0); }), c.deep);
    }
    uint16_t trunked = 9;
    uint16_t other = 9;
    uint16_t first = 0;
    OnPers([&] { first = cfg_ScanListTrunkedMembers(0, &trunked, &other); });
    EXPECT_EQ(first, c.first_trunked);
    EXPECT_EQ(trunked, c.trunked);
    EXPECT_EQ(other, c.other);
    EXPECT_EQ(tk::Logged(CFG_LOG_RING_OVERRUN), c.overrun);
    uint16_t node = 9;
    const bool found = On([&node] { return cfg_FindListMember(0, 2, &node); });
    EXPECT_EQ(found, c.first_trunked == 2) << "entry 2 is a direct member where it is the first trunked one";
    EXPECT_EQ(tk::Logged(CFG_LOG_LIST_EMPTY_RING), c.count == 0 && !c.overrun);
  }
}

// Every lookup that reads the codeplug stops the radio with (1, a field of
// instance 1) when instance 1 is not open, before any answer of its own:
// one row per lookup, run on the test thread (no task state to restore).
TEST_F(CfgLookupsTest, InstanceClosedStopsEveryLookup) {
  // No codeplug built: instance 1 is not open.
  ASSERT_FALSE(db_IsInstanceOpen(1));
  struct Row {
    const char* name;
    std::function<void()> lookup;
    uint32_t field = 0;  // the stop's second word; 0: any field of instance 1
  };
  char buf[32];
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  CfgNetworkCode code{};
  const Row rows[] = {
      {"cfg_Read", [] { (void)cfg_Read(0x1C800, 0, 16); }},
      {"cfg_CheckOpen", [] { cfg_CheckOpen(0x1C800); }},
      {"cfg_HasRecord", [] { (void)cfg_HasRecord(0x10500, 0); }},
      {"cfg_FindSorted", [] { (void)cfg_FindSorted(0x10700, 1, 0x10704, 1); }},
      {"cfg_IsValidChannelIndex", [] { (void)cfg_IsValidChannelIndex(0, nullptr); }},
      {"cfg_GetNetworkType", [] { (void)cfg_GetNetworkType(0); }, 0x1C800},
      {"cfg_GetChannelNetworkType", [] { (void)cfg_GetChannelNetworkType(0); }},
      {"cfg_GetEntryNetworkType", [] { (void)cfg_GetEntryNetworkType(0); }},
      {"cfg_GetNetworkSubIndex", [] { (void)cfg_GetNetworkSubIndex(0); }},
      {"cfg_GetEntryNetworkSubIndex", [] { (void)cfg_GetEntryNetworkSubIndex(0); }},
      {"cfg_GetNetworkSubtype", [] { (void)cfg_GetNetworkSubtype(0); }},
      {"cfg_GetEntrySubtype", [] { (void)cfg_GetEntrySubtype(0); }},
      {"cfg_GetNetworkSubtypeRaw", [] { (void)cfg_GetNetworkSubtypeRaw(0); }},
      {"cfg_IsNetworkNonPlain", [] { (void)cfg_IsNetworkNonPlain(0); }},
      {"cfg_GetNetField11551", [] { (void)cfg_GetNetField11551(0); }},
      {"cfg_GetNetworkOption11553", [] { (void)cfg_GetNetworkOption11553(0); }},
      {"cfg_GetNetworkOption11555", [] { (void)cfg_GetNetworkOption11555(0); }},
      {"cfg_GetNetworkOwnSuid", [] { (void)cfg_GetNetworkOwnSuid(0); }},
      {"cfg_GetNetworkKindField", [] { (void)cfg_GetNetworkKindField(0, 3); }, 0x11531},
      {"cfg_GetSubtype1Flag13", [] { (void)cfg_GetSubtype1Flag13(0); }},
      {"cfg_LookupSubtype1Char", [] { (void)cfg_LookupSubtype1Char(0x11F02, 0, 'A'); }},
      {"cfg_GetSubtype1CodeChar", [] { (void)cfg_GetSubtype1CodeChar(0); }},
      {"cfg_GetSubtypeServiceFlag", [] { (void)cfg_GetSubtypeServiceFlag(0); }, 0x1C800},
      {"cfg_NetHasSignalling", [] { (void)cfg_NetHasSignalling(0); }},
      {"cfg_GetSubtype2Mode", [] { (void)cfg_GetSubtype2Mode(0); }},
      {"cfg_GetSubtypeRingMember", [&u16] { (void)cfg_GetSubtypeRingMember(0, 0, &u16); }},
      {"cfg_FindNetworkCodeEntry", [&code] { (void)cfg_FindNetworkCodeEntry(0xFFFF, 0, &code); }},
      {"cfg_FindNetProfile", [&u16] { (void)cfg_FindNetProfile(0, &u16); }},
      {"cfg_GetNetProfileFlag3", [] { (void)cfg_GetNetProfileFlag3(0); }},
      {"cfg_GetNetProfileFlag6", [] { (void)cfg_GetNetProfileFlag6(0); }},
      {"cfg_IsNetProfileLimitLow", [] { (void)cfg_IsNetProfileLimitLow(0); }},
      {"cfg_GetNetProfileMode", [] { (void)cfg_GetNetProfileMode(0); }},
      {"cfg_GetNetProfileValue5", [] { (void)cfg_GetNetProfileValue5(0); }},
      {"cfg_FindProfileKeyRecord", [&u16] { (void)cfg_FindProfileKeyRecord(0, 0, &u16); }},
      {"cfg_CountProfileKeyElements", [] { (void)cfg_CountProfileKeyElements(0, 0, 0); }},
      {"cfg_HasProfileKeyElements", [] { (void)cfg_HasProfileKeyElements(0, 0); }},
      {"cfg_GetChannelNetworkRaw", [] { (void)cfg_GetChannelNetworkRaw(0); }},
      {"cfg_GetChannelNetwork", [&u16] { (void)cfg_GetChannelNetwork(0, &u16); }},
      {"cfg_GetChannelNetworkSubIndex", [] { (void)cfg_GetChannelNetworkSubIndex(0); }},
      {"cfg_GetChannelSubtype", [] { (void)cfg_GetChannelSubtype(0); }, 0x105FF},
      {"cfg_GetChannelOwnUnitId", [] { (void)cfg_GetChannelOwnUnitId(0); }},
      {"cfg_GetChannelMaxUnitId", [] { (void)cfg_GetChannelMaxUnitId(0); }},
      {"cfg_GetChannelServiceScheme", [] { (void)cfg_GetChannelServiceScheme(0); }},
      {"cfg_GetChannelFlag11547", [] { (void)cfg_GetChannelFlag11547(0); }},
      {"cfg_GetChannelP25StatusFlag", [] { (void)cfg_GetChannelP25StatusFlag(0); }},
      {"cfg_GetChannelStatusCode", [] { (void)cfg_GetChannelStatusCode(0); }},
      {"cfg_GetChannelFlag1156E", [] { (void)cfg_GetChannelFlag1156E(0); }},
      {"cfg_IsChannelClassEligible", [] { (void)cfg_IsChannelClassEligible(0); }},
      {"cfg_GetChannelClassCode", [] { (void)cfg_GetChannelClassCode(0); }},
      {"cfg_GetChannelProfileKey", [] { (void)cfg_GetChannelProfileKey(0); }},
      {"cfg_FormatChannelLocalName", [&buf] { (void)cfg_FormatChannelLocalName(buf, sizeof buf, 0); }},
      {"cfg_GetChannelNetField11524", [&u16] { (void)cfg_GetChannelNetField11524(0, &u16); }},
      {"cfg_GetChannelNetField11574", [] { (void)cfg_GetChannelNetField11574(0); }},
      {"cfg_GetChannelNetField1154D", [] { (void)cfg_GetChannelNetField1154D(0); }},
      {"cfg_GetChannelNetField11551", [] { (void)cfg_GetChannelNetField11551(0); }},
      {"cfg_GetChannelLinkedRecord", [] { (void)cfg_GetChannelLinkedRecord(0); }},
      {"cfg_GetChannelRingMember", [&u16] { (void)cfg_GetChannelRingMember(0, 0, &u16); }},
      {"cfg_GetChannelSubtype4Key", [] { (void)cfg_GetChannelSubtype4Key(0); }},
      {"cfg_GetChannelSubtype4Text", [&buf] { (void)cfg_GetChannelSubtype4Text(0, 0, buf); }},
      {"cfg_GetChannelUnitPrefix", [&buf] { cfg_GetChannelUnitPrefix(0, buf); }},
      {"cfg_IsSimplexRecord", [] { (void)cfg_IsSimplexRecord(0); }},
      {"cfg_IsSimplexChannel", [] { (void)cfg_IsSimplexChannel(0); }, 0x105FF},
      {"cfg_GetChannelNodeMember", [&u16] { (void)cfg_GetChannelNodeMember(0, 0, &u16); }},
      {"cfg_ParseUnitIdText", [&u32] { (void)cfg_ParseUnitIdText(0, "12", &u32, 0); }},
      {"cfg_ChannelPrefixHook", [] { (void)cfg_ChannelPrefixHook(0); }},
      {"cfg_GetEntryChannel", [] { (void)cfg_GetEntryChannel(0); }},
      {"cfg_GetEntryNetwork", [] { (void)cfg_GetEntryNetwork(0); }},
      {"cfg_IsEntryChannelExcluded", [] { (void)cfg_IsEntryChannelExcluded(0); }},
      {"cfg_GetEntryChannelFlag1052A", [] { (void)cfg_GetEntryChannelFlag1052A(0); }},
      {"cfg_IsEntryP25Trunked", [] { (void)cfg_IsEntryP25Trunked(0); }},
      {"cfg_GetEntryZoneId", [] { (void)cfg_GetEntryZoneId(0); }},
      {"cfg_GetEntryZoneName", [&] { cfg_GetEntryZoneName(0, buf, sizeof buf, &u8, &u8); }},
      {"cfg_GetEntryAliasText", [&] { cfg_GetEntryAliasText(0, buf, sizeof buf, &u8); }},
      {"cfg_FindZoneChannelEntry", [] { (void)cfg_FindZoneChannelEntry(1, 1, true); }},
      {"cfg_FindZoneOfChannelNumber", [&u16] { (void)cfg_FindZoneOfChannelNumber(1, &u16); }},
      {"cfg_GetZoneListZoneId", [] { (void)cfg_GetZoneListZoneId(0); }},
      {"cfg_GetZoneListZoneName", [&] { cfg_GetZoneListZoneName(0, buf, sizeof buf, &u8, &u8); }},
      {"cfg_GetZoneListFlag31", [] { (void)cfg_GetZoneListFlag31(0); }},
      {"cfg_GetListField11002", [&u32] { (void)cfg_GetListField11002(0, &u32); }},
      {"cfg_FindZoneListEntry", [] { (void)cfg_FindZoneListEntry(1, 1); }},
      {"cfg_FindZoneOfListNumber", [&u16] { (void)cfg_FindZoneOfListNumber(1, &u16); }},
      {"cfg_CountListMembers", [] { (void)cfg_CountListMembers(0); }, 0x11019},
      {"cfg_CountListMembersDeep", [] { (void)cfg_CountListMembersDeep(0); }},
      {"cfg_WalkRing", [] { (void)cfg_WalkRing(0x112FF, 0x11202, 0, 1, nullptr, nullptr); }},
      {"cfg_WalkListRing", [] { (void)cfg_WalkListRing(0, 1, nullptr, nullptr); }},
      {"cfg_WalkListMembers", [] { (void)cfg_WalkListMembers(0, 1, nullptr, nullptr); }},
      {"cfg_GetListFirstMember", [] { (void)cfg_GetListFirstMember(0); }},
      {"cfg_FindListMember", [&u16] { (void)cfg_FindListMember(0, 0, &u16); }},
      {"cfg_ResolveListMember", [&] { (void)cfg_ResolveListMember(0, &u8, &u16); }},
      {"cfg_ScanListTrunkedMembers", [&u16] { (void)cfg_ScanListTrunkedMembers(0, &u16, &u16); }},
      {"cfg_CountListTrunkedMembers", [] { (void)cfg_CountListTrunkedMembers(0); }},
      {"cfg_FindListTrunkedMember", [&u16] { (void)cfg_FindListTrunkedMember(0, &u16); }},
      {"cfg_IsListOnOneNetwork", [] { (void)cfg_IsListOnOneNetwork(0, 1); }},
      {"cfg_GetListHomeEntry", [&u16] { (void)cfg_GetListHomeEntry(0, &u16); }},
      {"cfg_FindZoneListOfEntry", [&u16] { (void)cfg_FindZoneListOfEntry(0, &u16); }},
      {"cfg_IsEntryInZoneList", [] { (void)cfg_IsEntryInZoneList(0); }},
      {"cfg_FindNonTrunkedMember", [&u16] { (void)cfg_FindNonTrunkedMember(1, &u16); }},
      {"cfg_FindTrunkedNodeMember", [&u16] { (void)cfg_FindTrunkedNodeMember(1, &u16); }},
      {"cfg_GetNodeText", [&buf] { (void)cfg_GetNodeText(1, buf, 0); }},
      {"cfg_GetRingNodeValue", [&u16] { (void)cfg_GetRingNodeValue(0, 0, &u16); }},
      {"cfg_FormatNodeText", [&buf] { (void)cfg_FormatNodeText(1, "a", "b", "c", "d", buf, sizeof buf); }},
      {"cfg_GetGlobalFlag11103", [] { (void)cfg_GetGlobalFlag11103(); }},
      {"cfg_AppendDigitField", [&buf] { (void)cfg_AppendDigitField(0x11E02, 0, buf, 0, sizeof buf); }},
      {"cfg_FormatDialPlan131", [&buf] { (void)cfg_FormatDialPlan131(0, buf, sizeof buf); }},
      {"cfg_AppendLinkedDigits", [&buf] { (void)cfg_AppendLinkedDigits(0, 0x14C00, buf, 0, sizeof buf); }},
      {"cfg_FormatDialPlan14C", [&buf] { (void)cfg_FormatDialPlan14C(0, buf, sizeof buf); }},
      {"cfg_GetGlobalFlag1220C", [] { (void)cfg_GetGlobalFlag1220C(); }, 0x1220C},
      {"cfg_GetGlobalFlag10907", [] { (void)cfg_GetGlobalFlag10907(); }},
      {"cfg_IsGlobal12215One", [] { (void)cfg_IsGlobal12215One(); }},
      {"cfg_ReadNvItem78", [] { (void)cfg_ReadNvItem78(); }},
      {"cfg_WriteNvItem78", [] { cfg_WriteNvItem78(1); }},
  };
  for (const Row& r : rows) {
    ::tk::detail::BeforeExpectedStop();
    bool stopped = false;
    try {
      r.lookup();
    } catch (const tk::FatalStop& stop) {
      stopped = true;
      EXPECT_EQ(stop.reason, static_cast<uint32_t>(HAL_RESET_FATAL)) << r.name;
      EXPECT_EQ(stop.info1, 1u) << r.name << ": " << stop.what();
      if (r.field != 0) {
        EXPECT_EQ(stop.info2, r.field) << r.name << ": " << std::hex << stop.info2;
      } else {
        EXPECT_EQ(stop.info2 >> 16, 1u) << r.name << ": a field of instance 1, " << std::hex << stop.info2;
      }
    }
    EXPECT_TRUE(stopped) << r.name;
  }
}

}  // namespace

namespace {

TEST_F(CfgLookupsTest, ChannelNetworkFieldsAndLocalName) {
  Build({{{0x11524, 1}, 0x1234}, {{0x11551, 1}, 0x55}, {{0x11526, 1}, 0x1A7}});
  uint16_t v = 0;
  EXPECT_TRUE(On([&v] { return cfg_GetChannelNetField11524(1, &v); }));
  EXPECT_EQ(v, 0x1234);
  EXPECT_FALSE(On([&v] { return cfg_GetChannelNetField11524(3, &v); }));
  EXPECT_EQ(v, 0xFFFF);
  EXPECT_EQ(On([] { return cfg_GetChannelNetField11551(1); }), 0x55);
  EXPECT_EQ(On([] { return cfg_GetChannelNetField11551(3); }), 0);
  EXPECT_EQ(On([] { return cfg_GetChannelProfileKey(1); }), 0xA7u) << "0x11526 read as 8 bits";
  char buf[16];
  EXPECT_EQ(On([&buf] { return cfg_FormatChannelLocalName(buf, sizeof buf, 1); }), 9u);
  EXPECT_STREQ(buf, "local-167");
  EXPECT_EQ(On([&buf] { return cfg_FormatChannelLocalName(buf, 8, 1); }), 7u);
  EXPECT_STREQ(buf, "local-1");
  EXPECT_EQ(On([&buf] { return cfg_FormatChannelLocalName(buf, sizeof buf, CFG_NO_CHANNEL); }), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(On([] { return cfg_GetChannelSubtype4Key(1); }), 0) << "not sub-type 4";
}

// A talkgroup belongs to the channel when it is in the list of the
// channel's own talkgroup: channel 1's talkgroup is record 0 (list 5).
TEST_F(CfgLookupsTest, ChannelMemberTalkgroups) {
  Build({{{0x10525, 1}, 0},
         {{0x1CA03, 0}, 5},
         {{0x1CA03, 1}, 5},
         {{0x1CA03, 2}, 6}},
        {{0xCA, 3}});
  struct Case {
    uint16_t channel, talkgroup;
    bool member;
  } cases[] = {{1, 0, true}, {1, 1, true}, {1, 2, false}, {1, 3, false}, {CFG_NO_CHANNEL, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(On([&c] { return cfg_IsChannelMember(c.channel, c.talkgroup); }), c.member)
        << c.channel << " " << c.talkgroup;
  }
}

}  // namespace
