// The trunked-scope predicates, the talkgroup tests and the small queries on
// the network scan's state, as tables over the scan's states and trunking's
// answers.
#include <gtest/gtest.h>

#include "tests/cp/netscan_fixture.h"
#include "tests/trunking/registration_kit.h"
#include "trunking/site_events.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/selected_group.h"

namespace {

class NetScanQueriesTest : public NetScanTest {
 protected:
  // List 0: priority-1 entry 3, priority-2 entry 2; table 0x1E5 for the
  // three networks. The channels' talkgroup records (0x10525) give the
  // entries their keys: channel 3 record 1 (talkgroup 80, list 2), channels
  // 0, 1, 2 and 5 records 2..5 (talkgroups 83, 82, 81, 85, list 1), record
  // 0 talkgroup 77 of list 1.
  void SetUp() override {
    NetScanTest::SetUp();
    Rows rows = {{{0x11007, 0}, 1},
                 {{0x11008, 0}, 1},
                 {{0x11016, 0}, 3},
                 {{0x11017, 0}, 2},
                 {{0x1E500, 0}, 0},
                 {{0x1E500, 1}, 0},
                 {{0x1E500, 2}, 0},
                 {{0x10525, 3}, 1}};
    TalkgroupRecord(&rows, 1, 80, 2);
    TalkgroupRecord(&rows, 0, 77);
    const uint16_t channels[] = {kHome, 1, 2, 5};
    const uint16_t groups[] = {83, 82, 81, 85};
    for (uint16_t i = 0; i < 4; ++i) {
      const auto record = static_cast<uint16_t>(2 + i);
      rows[{0x10525, channels[i]}] = record;
      TalkgroupRecord(&rows, record, groups[i]);
      rows[{0x1CA0C, record}] = 0;
    }
    Plan(rows, {{229, 3}, {202, 6}});
    Start();
  }
  static void State(uint8_t active, uint32_t state) {
    Set([=](NetScanState& s) {
      s.active = active;
      s.state = state;
    });
  }
};

TEST_F(NetScanQueriesTest, TrunkedScopeOutsideAScanFollowsTheNetworkType) {
  State(0, NETSCAN_IDLE);
  for (uint16_t type = 0; type <= 6; ++type) {
    trk_ChannelContextTestEdit()->networkType = type;
    EXPECT_EQ(pers_IsTrunkedScope(), type == 3) << type;
  }
}

TEST_F(NetScanQueriesTest, ScopeServiceSideAndBlocking) {
  struct Case {
    const char* name;
    uint8_t active;
    uint32_t state;
    uint16_t home;
    bool list_trunked, out_of_service, call;
    bool scope, in_service, side, blocks;
  };
  const Case cases[] = {
      {"trunked home, state 2", 1, 2, kHome, true, false, false, true, true, true, false},
      {"trunked home, out of service", 1, 2, kHome, true, true, false, true, false, true, false},
      {"trunked home, out of service, a call", 1, 2, kHome, true, true, true, true, false, true, true},
      {"state 5 on a trunked home", 1, 5, kHome, true, false, false, false, false, true, false},
      {"state 6", 1, 6, kHome, true, false, true, false, false, true, true},
      {"state 7", 1, 7, kHome, true, false, false, false, false, true, false},
      {"state 8", 1, 8, kHome, true, false, false, true, true, true, false},
      {"conventional home, the list has a trunked member", 1, 2, kConv2, true, false, false, true, true, true, false},
      {"conventional home, no trunked member", 1, 2, kConv2, false, false, false, false, false, false, true},
      {"no scan", 0, 0, kHome, true, false, true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([&] { trk_ScanMemberSetCurrent(c.home); });
    ListUsable(c.list_trunked);
    Sel().held = c.call;
    trk_SiteEventsTestEdit()->serviceHold = (c.out_of_service) ? 1 : 0;
    trk_ChannelContextTestEdit()->networkType = 3;
    State(c.active, c.state);
    EXPECT_EQ(pers_IsTrunkedScope(), c.scope);
    EXPECT_EQ(pers_IsTrunkedInService(), c.in_service);
    EXPECT_EQ(pers_IsTrunkedScopeUnregistered(), c.in_service);
    EXPECT_EQ(pers_NetScanTrunkedSide(), c.side);
    EXPECT_EQ(pers_NetScanHomeIsTrunked(), c.active != 0 && c.home == kHome);
    EXPECT_EQ(pers_NetScanBlocksTrunking(0), c.blocks);
    EXPECT_FALSE(pers_NetScanBlocksTrunking(1));
  }
}

TEST_F(NetScanQueriesTest, AnyTrunkedNetworkFlagged) {
  EXPECT_FALSE(pers_AnyTrunkedNetworkFlagged(1));
  Plan({{{0x1E500, 0}, 0}, {{0x1E500, 1}, 1}, {{0x1E500, 2}, 0}}, {{229, 3}});
  EXPECT_FALSE(pers_AnyTrunkedNetworkFlagged(1)) << "network 1 is conventional";
  Plan({{{0x1E500, 0}, 0}, {{0x1E500, 1}, 0}, {{0x1E500, 2}, 1}}, {{229, 3}});
  EXPECT_TRUE(pers_AnyTrunkedNetworkFlagged(1));
  Plan({{{0x1E500, 0}, 0}, {{0x1E500, 1}, 0}});
  EXPECT_FALSE(pers_AnyTrunkedNetworkFlagged(1)) << "network 2 has no record in table 0x1E5";
}

TEST_F(NetScanQueriesTest, TalkgroupPriority) {
  OnPers([] {
    for (const uint16_t key : {90, 91, 92}) ActivityKey(key);
    AliasFlags(90, 1);
    AliasFlags(91, 2);
    AliasFlags(92, 0);
  });
  trk_RegistrationTestEdit()->announcementGroup = 70;
  Set([](NetScanState& s) { s.landed_tg = 60; });
  struct Case {
    uint16_t tg;
    uint32_t want;
  };
  for (const Case& c :
       {Case{0xFFFF, 18}, {60, 11}, {70, 11}, {80, 15}, {81, 14}, {82, 12}, {90, 15}, {91, 14}, {92, 12}, {99, 12}}) {
    EXPECT_EQ(pers_TalkgroupPriority(c.tg), c.want) << c.tg;
  }
  State(0, NETSCAN_IDLE);
  EXPECT_EQ(pers_TalkgroupPriority(80), 12u) << "no scan";
  EXPECT_EQ(pers_TalkgroupPriority(90), 15u) << "an alias by its flags";
}

TEST_F(NetScanQueriesTest, TalkgroupInScan) {
  reg_KitAffiliated(50, 70, {50, 0, 0});
  // Key group 90 carries the landed group 60 (the home-call group it picks).
  OnPers([] {
    ActivityHome(60);
    ActivityKey(90, {60}, TRK_ACTIVITY_ANNOUNCE);
    ActivityKey(91);
    ActivityKey(92);
    AliasFlags(91, 0, true);  // the alias test flag
  });
  trk_SelectedGroupTestSetSgid({75, 0, 0});
  struct Case {
    const char* name;
    uint8_t active;
    uint32_t state;
    bool call;
    bool in_service;
    uint16_t tg;
    bool want;
  };
  const Case cases[] = {
      {"0", 1, 2, false, true, 0, false},
      {"state 4", 1, 4, false, true, 80, false},
      {"a call: priority 15", 1, 2, true, true, 80, true},
      {"a call: current", 1, 2, true, true, 70, true},
      {"a call: the landed group", 1, 2, true, true, 60, true},
      {"a call: other", 1, 2, true, true, 55, false},
      {"a call: the alias of the landed group", 1, 2, true, true, 90, true},
      {"a call: another alias", 1, 2, true, true, 92, false},
      {"an alias with its test flag", 1, 2, false, true, 91, false},
      {"no call: a member's key", 1, 2, false, true, 82, true},
      {"no call: an alias", 1, 2, false, true, 92, true},
      {"no call: the affiliated group on a trunked home", 1, 2, false, true, 50, true},
      {"no call: other", 1, 2, false, true, 55, false},
      {"state 6: the affiliated group on a trunked home", 1, 6, true, true, 50, true},
      {"state 6: a member's key", 1, 6, false, true, 82, false},
      {"no scan, in service: an alias", 0, 0, false, true, 92, true},
      {"no scan, in service: the affiliated group", 0, 0, false, true, 50, true},
      {"no scan, in service: other", 0, 0, false, true, 55, false},
      {"no scan, out of service: none", 0, 0, false, false, 0xFFFF, true},
      {"no scan, out of service: the selected group", 0, 0, false, false, 75, true},
      {"no scan, out of service: the affiliated group", 0, 0, false, false, 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sel().held = c.call;
    trk_SiteEventsTestEdit()->serviceHold = (!c.in_service) ? 1 : 0;
    Set([&](NetScanState& s) {
      s.active = c.active;
      s.state = c.state;
      s.landed_tg = c.active != 0 ? 60 : 0;
    });
    EXPECT_EQ(pers_TalkgroupInScan(c.tg), c.want);
  }
  // Network type 6 in sub-mode 1: false.
  OnPers([] { trk_ApplySwitchableMode(1); });  // kept (no type-6 switch runs yet)
  trk_ChannelContextTestEdit()->networkType = 6;
  EXPECT_FALSE(pers_TalkgroupInScan(0xFFFF));
  // The note posts the talkgroup or 0.
  trk_ChannelContextTestEdit()->networkType = 3;
  OnPers([] { trk_ApplySwitchableMode(0); });
  trk_SiteEventsTestEdit()->serviceHold = (true) ? 1 : 0;
  State(0, NETSCAN_IDLE);
  OnPers([] { pers_NetScanTalkgroupNote(75); });
  EXPECT_EQ(ScanGroup(), 75);
  OnPers([] { pers_NetScanTalkgroupNote(55); });
  EXPECT_EQ(ScanGroup(), 0);
}

TEST_F(NetScanQueriesTest, CurrentChannelKeyAndGroupRecord) {
  trk_SelectedGroupTestSetSgid({40, 4, 44});
  trk_ChannelContextTestEdit()->channelIndex = 5;
  struct Case {
    const char* name;
    uint8_t active;
    uint16_t home;
    uint16_t network_type;
    TrkTalkgroupKey want;
  };
  const Case cases[] = {
      {"a trunked home", 1, kHome, 3, {83, 0, 0}},
      {"the first trunked member", 1, kConv2, 3, {82, 0, 0}},
      {"no scan, type 0: the selected key, second word cleared", 0, kHome, 0, {40, 4, 0}},
      {"no scan, type 3: trunking's current channel", 0, kHome, 3, {85, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([&] { trk_ScanMemberSetCurrent(c.home); });
    trk_ChannelContextTestEdit()->networkType = c.network_type;
    State(c.active, NETSCAN_CURRENT);
    EXPECT_EQ(pers_NetScanCurrentChannelKey(), c.want);
  }
  // The talkgroup record: trunking's in the current channel's list (channel
  // 5: list 1), else 0x10525 of the member the key finds, else none; its
  // 0x1CA0C for the match.
  EXPECT_EQ(pers_NetScanGroupRecordOf({77, 0, 0}), 0);
  EXPECT_FALSE(pers_NetScanGroupMatch({77, 0, 0}));
  EXPECT_EQ(pers_NetScanGroupRecordOf({80, 0, 0}), 1) << "member 3's channel";
  EXPECT_TRUE(pers_NetScanGroupMatch({80, 0, 0}));
  EXPECT_EQ(pers_NetScanGroupRecordOf({99, 0, 0}), kNone);
  EXPECT_FALSE(pers_NetScanGroupMatch({99, 0, 0}));
  // The state queries.
  Set([](NetScanState& s) {
    s.held = 1;
    s.return_requested = 1;
    s.landed_tg = 0;
    s.landed = 3;
  });
  EXPECT_TRUE(pers_NetScanChannelHeld());
  EXPECT_TRUE(pers_NetScanReturnRequested());
  EXPECT_FALSE(pers_NetScanHasTalkgroup());
  EXPECT_EQ(pers_NetScanLandedGroupGet(), 80) << "the landed entry's group";
  EXPECT_EQ(pers_NetScanListField18Get(), 0);
  OnPers([] {
    pers_NetScanVisitReportedSet(1);
    pers_NetScanVisitSelectionSet(1);
  });
  EXPECT_EQ(pers_NetScanVisitReported(), 1);
  EXPECT_EQ(S().visit_selection, 1);
}

}  // namespace

namespace {

// The trunked-member lookups of a scan list: a nested list counts as not
// trunked, an empty ring is logged and answers false, an entry beyond the
// entry table has no network type.
TEST_F(NetScanTest, TrunkedMemberLookups) {
  Rows rows;
  Ring(&rows, 0, 1, {{kConv2, 0}, {1, 1}, {kTrunkedMember, 0}, {kHome, 0}});  // node kind 1 names list 1
  Ring(&rows, 1, 6, {{kTrunkedMember, 0}});
  rows[{0x11019, 1}] = 6;
  Plan(rows);
  uint16_t first = 0;
  bool found = false;
  uint16_t count = 0;
  OnPers([&] {
    found = cfg_FindListTrunkedMember(0, &first);
    count = cfg_CountListTrunkedMembers(0);
  });
  EXPECT_TRUE(found);
  EXPECT_EQ(first, kTrunkedMember);
  EXPECT_EQ(count, 2u);
  // List 1 with an empty ring.
  Plan({{{0x11019, 1}, 0}});
  OnPers([&] { found = cfg_FindListTrunkedMember(1, &first); });
  EXPECT_FALSE(found);
  EXPECT_EQ(first, kNone);
  EXPECT_TRUE(tk::Logged(CFG_LOG_TRUNKED_EMPTY_RING));
  uint16_t types[4] = {};
  OnPers([&] {
    types[0] = cfg_GetEntryNetworkType(kHome);
    types[1] = cfg_GetEntryNetworkType(kConv2);
    types[2] = cfg_GetEntryNetworkType(6);
    types[3] = cfg_GetEntryNetworkType(kNone);
  });
  EXPECT_EQ(types[0], 3u);
  EXPECT_EQ(types[1], 0u);
  EXPECT_EQ(types[2], kNone);
  EXPECT_EQ(types[3], kNone);
}

}  // namespace
