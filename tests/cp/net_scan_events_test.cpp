// The network scan's answers and call events as tables: hold and dwell
// times, the return channel, the call end, the landing, the re-selection,
// the call started, cleared and level reports, and its talkgroup.
#include <gtest/gtest.h>

#include "core/random.h"
#include "tests/cp/netscan_fixture.h"
#include "tests/trunking/registration_kit.h"
#include "trunking/selected_group.h"

namespace {

using Strings = std::vector<std::string>;

class NetScanEventsTest : public NetScanTest {
 protected:
  // The tracker's activity addressed to this unit (the radio's unit ID in
  // and out of trunked service), keyed by key.
  static void LandingUnitActivity(uint16_t key) {
    constexpr uint32_t kLandingUnit = 0x123;
    trk_RegistrationRecordsTestEdit()->registration.regUnitId = kLandingUnit;
    trk_ChannelContextTestEdit()->ownSuid.unitId = kLandingUnit;
    ActivityKey(key, {}, TRK_ACTIVITY_UNIT, kLandingUnit);
  }
  // List 0: priority-1 entry 3, priority-2 entry 2 (kinds 1), 0x11018 = 4,
  // no keep flags for priority 1; list 1: member 4 only. Talkgroup list 1:
  // record 0 talkgroup 7, record 8 talkgroup 7 of System ID 2 / WACN 3
  // (0x1CA0C clear), record 1 talkgroup 2 of System ID 2 / WACN 3 (0x1CA0C
  // set); channels 0..5 have records 2..7 (talkgroups 60, 91, 92, 93, 44,
  // 50): the entries' keys.
  void SetUp() override {
    NetScanTest::SetUp();
    Rows rows = {{{0x11007, 0}, 1}, {{0x11008, 0}, 1}, {{0x11016, 0}, 3}, {{0x11017, 0}, 2},
                 {{0x11018, 0}, 4}, {{0x1101A, 0}, 0}, {{0x1101B, 0}, 1}, {{0x1100C, 1}, 0}};
    Ring(&rows, 1, 6, {{4, 0}});
    TalkgroupRecord(&rows, 0, 7);
    TalkgroupRecord(&rows, 1, 2, 1, 2, 3);
    TalkgroupRecord(&rows, 8, 7, 1, 2, 3);
    rows[{0x1CA0C, 8}] = 0;
    const uint16_t groups[] = {60, 91, 92, 93, 44, 50};
    for (uint16_t c = 0; c < 6; ++c) {
      const auto record = static_cast<uint16_t>(2 + c);
      TalkgroupRecord(&rows, record, groups[c]);
      rows[{0x1CA0C, record}] = 0;
      rows[{0x10525, c}] = record;
    }
    Plan(rows, {{202, 9}});
    Start();
  }
  static std::string Last(const std::string& prefix) {
    std::string found = "none";
    for (const std::string& s : L())
      if (s.rfind(prefix, 0) == 0) found = s;
    return found;
  }
};

TEST_F(NetScanEventsTest, HoldAndDwellTimes) {
  struct Case {
    const char* name;
    uint8_t active;
    uint32_t state;
    uint16_t landed_tg;
    uint16_t hold, dwell;
  };
  const Case cases[] = {
      {"the list's fields", 1, 2, 0, 4000, 2000}, {"opening", 1, 5, 0, 4200, 2200},
      {"visiting", 1, 6, 0, 4200, 2200},          {"returning", 1, 7, 0, 4200, 2200},
      {"a landed talkgroup", 1, 6, 9, 0, 0},      {"no scan: trunking's", 0, 0, 0, 3000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set([&](NetScanState& s) {
      s.active = c.active;
      s.state = c.state;
      s.landed_tg = c.landed_tg;
    });
    EXPECT_EQ(pers_NetScanHoldTimeGet(), c.hold);
    EXPECT_EQ(pers_NetScanDwellTimeGet(), c.dwell);
  }
}

TEST_F(NetScanEventsTest, ReturnChannel) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint16_t landed, held, landed_tg;
    bool call;
    uint8_t reported;
    uint16_t want;
  };
  const Case cases[] = {
      {"mode 0: the list's field", 0, kNone, kNone, 0, false, 0, 4},
      {"mode 1: the landed entry", 1, 5, kNone, 0, false, 0, 5},
      {"mode 1: the priority-1 member", 1, kNone, kNone, 0, false, 0, 3},
      {"mode 2: home", 2, 5, kNone, 0, false, 0, kHome},
      {"mode 3: home", 3, 5, kNone, 0, false, 0, kHome},
      {"mode 4: priority-1", 4, 5, kNone, 0, false, 0, 3},
      {"mode 5: priority-2", 5, 5, kNone, 0, false, 0, 2},
      {"the held entry first", 2, 5, 1, 0, true, 1, 1},
      {"a call on a talkgroup whose 0x1CA0C is 0", 2, 5, kNone, 7, true, 0, 5},
      {"a call, visit reported, no fixed return", 2, 5, kNone, 0, true, 1, 5},
      {"the same without the call", 2, 5, kNone, 0, false, 1, kHome},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sel().held = c.call;
    Set([&](NetScanState& s) {
      s.return_mode = c.mode;
      s.landed = c.landed;
      s.held = c.held;
      s.landed_tg = c.landed_tg;
      s.visit_reported = c.reported;
    });
    EXPECT_EQ(pers_NetScanReturnEntryGet(), c.want);
  }
  // Mode 1 on a list without priority members and no landed entry: home.
  Sel().held = false;
  OnPers([] { (void)cp_ScanListBuild(1, 5); });
  Set([](NetScanState& s) {
    s.return_mode = 1;
    s.landed = kNone;
    s.held = kNone;
  });
  EXPECT_EQ(pers_NetScanReturnEntryGet(), 5);
  // No scan: trunking's current channel.
  Set([](NetScanState& s) { s.active = 0; });
  EXPECT_EQ(pers_NetScanReturnEntryGet(), kHome);
  Set([](NetScanState& s) {
    s.active = 1;
    s.return_mode = 6;
  });
  EXPECT_FATAL(OnPers([] { (void)pers_NetScanReturnEntryGet(); }), 6, 0);
}

TEST_F(NetScanEventsTest, CallEndReasons) {
  struct Case {
    const char* name;
    bool call;
    uint8_t talkback, non_grant;
    uint16_t held, landed_tg, landed;
    uint16_t list_for;  // 0: list 0; 4: a list of entry 4 alone
    uint16_t channel;   // trunking's channel of talkgroup 50
    std::string want;
    bool logged;
  };
  const Case cases[] = {
      {"no call", false, 0, 0, kNone, 0, 5, 0, kNone, "call report 4 0", false},
      {"talkback", true, 1, 0, kNone, 0, 5, 0, kNone, "call report 4 3", false},
      {"non-grant landing", true, 0, 1, kNone, 0, 5, 0, kNone, "call report 4 7", false},
      {"a landed talkgroup", true, 0, 0, kNone, 9, 5, 0, kNone, "call report 4 9", false},
      {"the current member", true, 0, 0, kNone, 0, kHome, 0, kNone, "call report 4 6", false},
      {"priority-1 not kept", true, 0, 0, kNone, 0, 3, 0, kNone, "call report 4 5", false},
      {"one distinct member", true, 0, 0, kNone, 0, 4, 4, kNone, "call report 4 4", false},
      {"one trunked member, landed trunked", true, 0, 0, kNone, 0, 1, 0, kNone, "call report 4 9", false},
      {"mode 0 with the list's field", true, 0, 0, kNone, 0, 4, 0, kNone, "call report 4 9", false},
      {"no channel for the talkgroup", true, 0, 0, kNone, 0, 5, 0, kNone, "call report 4 4", true},
      {"held: released", true, 0, 0, 1, 0, 5, 0, kNone, "none", false},
      {"the talkgroup's channel: selected", true, 0, 0, kNone, 0, 5, 0, 1, "none", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sel().held = c.call;
    OnPers([&] {
      trk_ScanMembersFree();
      (void)cp_ScanListBuild(c.list_for == 4 ? 1 : 0, c.list_for == 4 ? 4 : kHome);
      if (c.channel != kNone) trk_ScanMembersTestAdd(c.channel, {50, 0, 0}, 3);
    });
    Set([&](NetScanState& s) {
      s.state = NETSCAN_CURRENT;
      s.return_mode = 0;
      s.talkback_active = c.talkback;
      s.non_grant = c.non_grant;
      s.held = c.held;
      s.landed_tg = c.landed_tg;
      s.landed = c.landed;
      s.call_release = 0;
    });
    const uint32_t releases = Note().releases;
    OnPers([] { pers_NetScanCallEnd(); });
    EXPECT_EQ(Last("call report 4"), c.want);
    EXPECT_EQ(tk::Logged(PERS_LOG_NETSCAN_NO_CHANNEL), c.logged);
    if (c.want == "none") {
      // The release: the landed entry cleared, the call released and reported.
      EXPECT_EQ(S().landed, kNone);
      EXPECT_EQ(Note().releases - releases, 1u);
      EXPECT_EQ(Count("call report 3 0"), 1u);
      EXPECT_EQ(Count("call_OnAddressSelected 1"), c.channel != kNone ? 1u : 0u);
    }
  }
}

TEST_F(NetScanEventsTest, ReleaseSelectsTheTalkgroupAfterARandomDelay) {
  Sel().held = true;
  Set([](NetScanState& s) {
    s.landed_tg = 9;
    s.landed = kNone;
  });
  uint32_t want = 0;
  uint32_t releases = 0;
  OnPers([&] {
    sys_RandomSeed(7);
    want = sys_Random(250);
    sys_RandomSeed(7);
    releases = Note().releases;
    pers_NetScanRelease();
  });
  ASSERT_LT(want, 250u);
  EXPECT_EQ(trk_GetSelectedGroupId(), 60) << "the key of the home member";
  EXPECT_EQ(trk_SelectedGroupTestView().lastDelayMs, want);
  EXPECT_EQ(S().landed_tg, 0);
  EXPECT_EQ(Note().releases - releases, 1u);
  // Trunking blocking with a held entry: nothing more.
  trk_SiteEventsTestEdit()->serviceHold = TRK_SERVICE_OUT;
  Set([](NetScanState& s) { s.held = 1; });
  OnPers([] { pers_NetScanRelease(); });
  EXPECT_EQ(L(), Strings{});
  EXPECT_EQ(S().held, 1);
}

TEST_F(NetScanEventsTest, Landing) {
  struct Case {
    const char* name;
    uint16_t tg;
    uint32_t from_grant;
    uint32_t mode;
    uint16_t held;
    std::function<void()> prepare;
    std::string report;
    uint16_t landed;
    bool reset_pending;
  };
  const Case cases[] = {
      {"1: fromGrant 0, conventional return: a session", 5, 0, 0, kNone, [] {}, "none", kNone, false},
      {"2: fromGrant 0, trunked return: lands there", 5, 0, 2, kNone, [] {}, "0 3 0 1", kHome,
       false},
      {"3: a cache hit", 20, 1, 2, kNone,
       [] {
         pers_NetScanCacheStore({20, 0, 0}, 3);
       },
       "3 1 1 1", 3, false},
      {"3: the affiliation key", 21, 1, 2, kNone,
       [] {
         reg_KitAffiliated(0, 0, {99, 0, 0});
         LandingUnitActivity(21);
         pers_NetScanCacheStore({99, 0, 0}, 2);
       },
       "2 2 1 1", 2, false},
      {"3: trunking's trunked channel", 21, 1, 2, kNone, [] { LandingUnitActivity(21); },
       "0 3 1 1", kHome, false},
      {"3: the first trunked member", 21, 1, 2, kNone,
       [] {
         LandingUnitActivity(21);
         trk_ChannelContextTestEdit()->channelIndex = 4;
       },
       "1 0 1 1", 1, false},
      {"3: an alias", 30, 1, 2, kNone,
       [] {
         ActivityHome(31);
         ActivityKey(30, {31}, TRK_ACTIVITY_ANNOUNCE);
         pers_NetScanCacheStore({31, 0, 0}, 2);
       },
       "2 2 1 1", 2, false},
      {"3: none: the pending mode reset", 40, 1, 2, kNone, [] {}, "none", kNone, true},
      {"3: none, the affiliated group", 40, 1, 2, kNone,
       [] {
         reg_KitAffiliated(40);
       },
       "none", kNone, false},
      {"4: a conventional held entry made trunked", 5, 1, 2, 4, [] {}, "1 0 1 0", 1, false},
      {"4: a held entry, fromGrant 0", 5, 0, 2, 1, [] {}, "1 0 0 0", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] {
      trk_GroupActivityTestClear();
      trk_ActivityLinksTestArmHook();
    });
    reg_KitNotRegistered();
    trk_ChannelContextTestEdit()->channelIndex = kHome;
    Sel().selectedAddress = kHome;
    OnPers([] {
      pers_NetScanCacheClear();
      FreshClient();
    });
    OnPers([&] { c.prepare(); });
    Set([&](NetScanState& s) {
      s.state = NETSCAN_CURRENT;
      s.return_mode = c.mode;
      s.held = c.held;
      s.landed = kNone;
      s.landed_tg = 0;
      s.landing_requested = 0;
      s.non_grant = 0;
    });
    ForgetLanding();
    OnPers([&] { pers_NetScanLand(c.tg, c.from_grant); });
    EXPECT_EQ(Landing(), c.report);
    EXPECT_EQ(S().landed, c.landed);
    EXPECT_EQ(trk_ActivityLinksTestView().pendingLinkHook == nullptr, c.reset_pending) << "the pending mode reset";
    const bool landed = c.report != "none" || c.mode == 0;
    EXPECT_EQ(S().landing_requested, landed ? 1 : 0);
    if (c.report != "none") {
      EXPECT_EQ(S().non_grant, c.from_grant == 0 ? 1 : 0);
      EXPECT_EQ(S().visit_reported, 1);
      EXPECT_EQ(S().pending, kNone);
    }
    if (c.mode == 0) {
      EXPECT_EQ(S().state, NETSCAN_OPENING);
      EXPECT_EQ(Count("call_PreemptBelow 0"), 1u);
    }
  }
  // Without a scan a talkgroup that is current or none becomes the landed
  // talkgroup, nothing else.
  trk_RegistrationTestEdit()->announcementGroup = 7;
  Set([](NetScanState& s) {
    s.active = 0;
    s.landed_tg = 0;
  });
  OnPers([] { pers_NetScanLand(7, 1); });
  EXPECT_EQ(S().landed_tg, 7);
  EXPECT_EQ(L(), Strings{});
}

// The call services take a landing: another entry becomes their current
// channel (0x2C1C), a trunked one is also selected with trunking (its change
// in progress); the landed entry is reported (0x2C1B) either way.
TEST_F(NetScanEventsTest, LandingReportTakesTheChannel) {
  struct Case {
    const char* name;
    uint16_t current, entry;
    bool changed, trunked;
  };
  const Case cases[] = {
      {"the current entry", kConv2, kConv2, false, false},
      {"another conventional entry", kHome, kConv3, true, false},
      {"another trunked entry", kConv2, kTrunkedMember, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { ResetSessions(); });
    Sel().currentChannel = c.current;
    Sel().busy = 0;
    L().clear();
    call_SelectionSetSendTap([](uint32_t, const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      if (m->id == 0x2C1B || m->id == 0x2C1C) {
        L().push_back((m->id == 0x2C1B ? "reported " : "current ") + std::to_string(b[12] << 8 | b[13]));
      }
    });
    OnPers([&] { call_ScanLandingReport(c.entry, 1, 1, 1, 1); });
    call_SelectionSetSendTap(nullptr);
    Strings want;
    if (c.changed) want.push_back("current " + std::to_string(c.entry));
    want.push_back("reported " + std::to_string(c.entry));
    Strings reports;
    for (const std::string& line : L())
      if (line.rfind("current ", 0) == 0 || line.rfind("reported ", 0) == 0) reports.push_back(line);
    EXPECT_EQ(reports, want);
    EXPECT_EQ(Count("call_SessionStop 0"), c.trunked ? 1u : 0u) << "the trunked call session replaces the base one";
    EXPECT_EQ(Sel().currentChannel, c.entry);
    EXPECT_EQ(Sel().busy, c.trunked ? 1 : 0) << "the trunked change in progress";
    EXPECT_EQ(Landing(), std::to_string(c.entry) + " 1 1 1");
  }
}

TEST_F(NetScanEventsTest, ReselectByState) {
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t mode;  // 2: home (trunked), 0: entry 4 (conventional)
    uint16_t session_entry;
    uint8_t reported;
    uint32_t state_after;
    uint16_t pending_after;
    Strings log;
  };
  const Case cases[] = {
      {"2, trunked: lands there", 2, 2, 0, 0, 2, kNone, {"call_OnChannelReported 0", "call_OnChannelReported 0"}},
      {"2, conventional: a session", 2, 0, 0, 0, 5, 4, {"call_ArbiterRelease", "call_SessionStop 1"}},
      {"3, trunked: select-current", 3, 2, 0, 0, 2, kNone, {"call_ArbiterRelease"}},
      {"3, conventional: a session", 3, 0, 0, 0, 5, 4, {"call_ArbiterRelease", "call_SessionStop 1"}},
      {"4: pending", 4, 0, 0, 0, 4, 4, {}},
      {"5: pending", 5, 0, 0, 0, 5, 4, {}},
      {"6 at the return channel, reported: lands",
       6,
       0,
       4,
       1,
       6,
       kNone,
       {"call_OnChannelReported 4", "call_OnChannelReported 4"}},
      {"6 elsewhere: pending, the visit closes", 6, 0, 2, 1, 6, 4, {"event 1805", "call_SessionStop 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([&] {
      ResetSessions();
      FreshClient();
      (void)pers_SelectionOpen(1, c.session_entry);
      pers_SelectionClientTestStateSet(c.state == 6 ? SELECTION_OPEN : SELECTION_IDLE, 1);
    });
    Set([&](NetScanState& s) {
      s.state = c.state;
      s.return_mode = c.mode;
      s.pending = kNone;
      s.landed = kNone;
      s.held = kNone;
      s.visit_reported = c.reported;
      s.visit_state = c.state == 6 ? VISIT_WAITING : VISIT_NONE;
      s.session_count = 1;
    });
    OnPers([] { pers_NetScanReselect(); });
    EXPECT_EQ(S().return_requested, 1);
    EXPECT_EQ(S().state, c.state_after);
    EXPECT_EQ(S().pending, c.pending_after);
    EXPECT_EQ(L(), c.log);
  }
  // State 6 at the return channel before the visit was reported: the visit
  // closes and the step runs again.
  OnPers([] {
    FreshClient();
    (void)pers_SelectionOpen(1, 4);
    pers_SelectionClientTestStateSet(SELECTION_OPEN, 1);
  });
  Set([](NetScanState& s) {
    s.state = NETSCAN_VISITING;
    s.return_mode = 0;
    s.visit_reported = 0;
    s.visit_state = VISIT_WAITING;
  });
  OnPers([] { pers_NetScanReselect(); });
  EXPECT_EQ(S().visit_state, VISIT_CLOSING);
  EXPECT_EQ(Count("call_SessionStop 1"), 1u);
}

TEST_F(NetScanEventsTest, CallStartedClearedAndLevelReportByState) {
  const int16_t t = Threshold(kConv2);
  for (uint32_t state = 0; state <= 9; ++state) {
    SCOPED_TRACE(state);
    const bool visit = state == 5 || state == 6;
    // Call started: released in 2..4, the visit closed in 5 and 6.
    Sel().held = true;
    OnPers([] {
      ResetSessions();
      uint32_t h = CALL_NO_SESSION;
      (void)call_OpenSession(8, 4, 2, 1, &h, nullptr, kConv2, 0, 0);  // the client's session 1
      pers_SelectionClientTestStateSet(SELECTION_OPEN, h);
    });
    Set([&](NetScanState& s) {
      s.state = state;
      s.visit_state = VISIT_WAITING;
      s.return_requested = 1;
      s.landing_requested = 0;
      s.held = kNone;
    });
    const uint32_t releases = Note().releases;
    OnPers([] { pers_NetScanCallStarted(); });
    EXPECT_EQ(S().return_requested, 0);
    EXPECT_EQ(Note().releases - releases, state >= 2 && state <= 4 ? 1u : 0u);
    EXPECT_EQ(Count("event 1805"), visit ? 1u : 0u);
    // With the landing requested (and no talkback return): nothing.
    Set([&](NetScanState& s) {
      s.state = state;
      s.visit_state = VISIT_WAITING;
      s.landing_requested = 1;
    });
    OnPers([] { pers_NetScanCallStarted(); });
    EXPECT_EQ(L(), Strings{});

    // Call cleared: 2..6 only; the channel taken outside 5..7, the visit
    // closed inside. The cleared call's entry becomes the scan's current
    // member.
    OnPers([] { (void)trk_ScanMembersBuild(0, kHome); });
    Sel().held = false;
    Set([&](NetScanState& s) {
      s.state = state;
      s.visit_state = VISIT_WAITING;
      s.landed = 3;
      s.landed_tg = 9;
      s.return_requested = 0;
    });
    OnPers([] { pers_NetScanCallCleared(4); });
    const bool cleared = state >= 2 && state <= 6;
    EXPECT_EQ(cp_ScanHomeEntryGet(), cleared ? 4 : kHome);
    EXPECT_EQ(Count("call_OnAddressSelected 4"), cleared && !visit ? 1u : 0u);
    EXPECT_EQ(Count("event 1805"), visit ? 1u : 0u);
    EXPECT_EQ(S().landed_tg, cleared ? 0 : 9);

    // Level report: in 2 and 3 while sampling is allowed; above the
    // threshold the radio goes there.
    OnPers([] {
      ResetSessions();
      FreshClient();
    });
    Set([&](NetScanState& s) {
      s.state = state;
      s.pending = kNone;
      s.landing_requested = 0;
      s.return_requested = 0;
      s.sampled = kNone;
    });
    OnPers([&] { pers_NetScanLevelReport(kConv2, static_cast<int16_t>(t + 1)); });
    const bool taken = state == 2 || state == 3;
    EXPECT_EQ(S().sampled, taken ? kConv2 : kNone);
    EXPECT_EQ(Count("call_PreemptBelow 0"), taken ? 1u : 0u);
  }
  // Not above the threshold: only the sampled member.
  Set([](NetScanState& s) {
    s.state = NETSCAN_CURRENT;
    s.sampled = kNone;
  });
  OnPers([&] { pers_NetScanLevelReport(kConv3, t); });
  EXPECT_EQ(S().sampled, kConv3);
  EXPECT_EQ(S().state, NETSCAN_CURRENT);
  // Above 9: logged.
  Set([](NetScanState& s) { s.state = 10; });
  OnPers([] { pers_NetScanCallCleared(4); });
  EXPECT_TRUE(tk::Logged(PERS_LOG_NETSCAN_STATE));
  Set([](NetScanState& s) { s.state = NETSCAN_CURRENT; });
}

TEST_F(NetScanEventsTest, TalkgroupByItsRules) {
  reg_KitAffiliated(45, 0, {44, 0, 0});
  reg_KitRegisteredSystem(2, 3);
  struct Case {
    const char* name;
    uint8_t active;
    uint16_t landed_tg;
    uint32_t mode;  // 0: entry 4, 2: home
    uint16_t network_type;
    uint16_t want;
  };
  const Case cases[] = {
      {"a landed talkgroup with its record's 0x1CA0C 0", 1, 7, 0, 3, 7},
      {"no scan: trunking's active group (in trunked service the affiliated one)", 0, 0, 0, 3, 45},
      {"the return channel's key is the affiliation key", 1, 0, 0, 3, 45},
      {"the return channel's group", 1, 0, 2, 3, 60},
      {"network type 1: the current channel key's group", 1, 0, 2, 1, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trk_ChannelContextTestEdit()->networkType = c.network_type;
    Set([&](NetScanState& s) {
      s.active = c.active;
      s.landed_tg = c.landed_tg;
      s.return_mode = c.mode;
      s.held = kNone;
    });
    uint16_t tg = 0;
    OnPers([&] { tg = pers_NetScanTalkgroupGet(); });
    EXPECT_EQ(tg, c.want);
  }
  // A record whose 0x1CA0C is set: not the held talkgroup.
  Set([](NetScanState& s) {
    s.active = 1;
    s.landed_tg = 2;
  });
  EXPECT_FALSE(pers_NetScanHeldIsTalkgroup());
}

// Trunking's answers from its own state: the key of the affiliated identity
// names the affiliation's group, another key its own group; an alias's class
// is the scan classes of its members among the scan members (the
// priority-1 member's 1), 0 for a group that is no alias.
TEST_F(NetScanEventsTest, TrunkingKeysAndAliasClasses) {
  reg_KitAffiliated(50, 0, {77, 0x123, 0xABCDE});
  EXPECT_EQ(trk_KeyGroupGet({77, 0x123, 0xABCDE}), 50);
  EXPECT_EQ(trk_KeyGroupGet({77, 0x124, 0xABCDE}), 77);
  EXPECT_EQ(trk_GroupKeyGet(50), (Sgid{50, 0x123, 0xABCDE})) << "the affiliated group's identity";
  reg_KitNotRegistered();
  uint16_t p1 = 0, p2 = 0, other = 0, none = 0;
  OnPers([&] {
    (void)trk_ScanMembersBuild(0, kHome);
    ActivityKey(95, {93});  // entry 3's talkgroup: list 0's priority-1 member
    ActivityKey(96, {91});  // entry 1's
    ActivityKey(97, {44});  // entry 4's: not in list 0
    p1 = trk_GroupClassGet(95);
    p2 = trk_GroupClassGet(96);
    other = trk_GroupClassGet(97);
    none = trk_GroupClassGet(93);
  });
  EXPECT_EQ(p1, 1);
  EXPECT_EQ(p2, cp_ScanChannelClass(1));
  EXPECT_EQ(other, 0);
  EXPECT_EQ(none, 0) << "no alias";
  OnPers([] { trk_ScanMembersFree(); });
}

}  // namespace
