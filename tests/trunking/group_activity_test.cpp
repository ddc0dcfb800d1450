// The group call activity tracker on a fixture codeplug: registered on the
// trunked network 2's own system, affiliated with group 101 (announcement
// group 102), and a home-call group 40 (network 2's profile names channel 2,
// whose talkgroup record is group 40). The events as a table of steps and
// the entries they leave; the entry timers on the virtual clock with the
// hunt's reports; a new system; the member a key group follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls/session_slots_test_hooks.h"
#include "core/time_base.h"

#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/trunking/context_fixture.h"
#include "tests/trunking/registration_kit.h"
#include "trunking/group_activity.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/isp_queue.h"

namespace {

constexpr uint16_t kGaSystem = 0x2A1;
constexpr uint32_t kGaWacn = 0xBEE00;
constexpr uint16_t kGaAffiliated = 101;
constexpr uint16_t kGaAnnouncement = 102;
constexpr uint16_t kGaHome = 40;
constexpr uint32_t kGaUnit = 0x1234;
constexpr uint16_t kGaNetwork = 2;

// Event builders: the blocks as the decoder leaves them (the received block
// at 13, the response form's fields for 0x9007, the group at 52).
TrkEvent GaEvent(uint32_t id) {
  TrkEvent e{};
  trk_EventWrite(&e, TRK_EV_ID, 4, id);
  trk_EventWrite(&e, TRK_EV_RAW, 1, id & 0xFF);
  trk_EventWrite(&e, TRK_EV_RAW + 1, 1, id >> 8);
  return e;
}
TrkEvent GaKeyBlock(uint32_t id, uint16_t key, uint16_t a, uint16_t b = 0, uint16_t c = 0) {
  TrkEvent e = GaEvent(id);
  trk_EventWrite(&e, TRK_EV_ACT_KEY, 2, key);
  trk_EventWrite(&e, TRK_EV_ACT_MEMBER, 2, a);
  trk_EventWrite(&e, TRK_EV_ACT_MEMBER + 2, 2, b);
  trk_EventWrite(&e, TRK_EV_ACT_MEMBER + 4, 2, c);
  return e;
}
TrkEvent GaAdd(uint16_t key, uint16_t a, uint16_t b = 0, uint16_t c = 0) { return GaKeyBlock(0x9000, key, a, b, c); }
TrkEvent GaRemove(uint16_t key, uint16_t a, uint16_t b = 0, uint16_t c = 0) {
  return GaKeyBlock(0x9001, key, a, b, c);
}
// 0xA430, the single-member form.
TrkEvent GaAnnounce(uint8_t flags, uint16_t key, uint16_t member, uint8_t serviceByte = 0, uint16_t serviceWord = 0) {
  TrkEvent e = GaEvent(0xA430);
  trk_EventWrite(&e, TRK_EV_ANN_FLAGS, 1, flags);
  trk_EventWrite(&e, TRK_EV_ANN_KEY, 2, key);
  trk_EventWrite(&e, TRK_EV_ANN_MEMBER, 2, member);
  trk_EventWrite(&e, TRK_EV_ANN_SERVICE_BYTE, 1, serviceByte);
  trk_EventWrite(&e, TRK_EV_ANN_SERVICE_WORD, 2, serviceWord);
  return e;
}
// 0xA430, the addressed-unit form of kind 3.
TrkEvent GaToUnit(uint16_t key, uint32_t unit) {
  TrkEvent e = GaEvent(0xA430);
  trk_EventWrite(&e, TRK_EV_ANN_FLAGS, 1, TRK_ANN_FIRST_SELECTOR | TRK_ANN_UNIT_FORM | 5);
  trk_EventWrite(&e, TRK_EV_ANN_KEY, 2, key);
  trk_EventWrite(&e, TRK_EV_ANN_UNIT, 3, unit);
  return e;
}
TrkEvent GaDeny(uint8_t service, uint8_t reason, uint8_t flag, uint16_t group) {
  TrkEvent e = GaEvent(0x9007);
  trk_EventWrite(&e, TRK_EV_RESP_SERVICE, 1, service);
  trk_EventWrite(&e, TRK_EV_RESP_REASON, 1, reason);
  trk_EventWrite(&e, TRK_EV_RESP_INFO_VALID, 1, flag);
  trk_EventWrite(&e, TRK_EV_ACTIVITY_GROUP, 2, group);
  return e;
}
TrkEvent GaGroupEvent(uint32_t id, uint16_t group) {
  TrkEvent e = GaEvent(id);
  trk_EventWrite(&e, TRK_EV_ACTIVITY_GROUP, 2, group);
  return e;
}
// Kind 2 with the list indicator and option 3.
constexpr uint8_t kGaListed = TRK_ANN_LIST | 3;

class GroupActivityTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    // The session slot layer started, every slot free: the call session
    // layer is idle.
    call_SessionSlotsTestReset(true);
    // Talkgroup records 0..3: 101, 102, 30 of the own system, 40 of the
    // registration's system (named in full); channel 2
    // (trunked, network 2) has record 3. Network 2's home-call profile 0
    // names channel 2.
    Rows rows = {{{0x1CA02, 0}, kGaAffiliated},
                 {{0x1CA02, 1}, kGaAnnouncement},
                 {{0x1CA02, 2}, 30},
                 {{0x1CA02, 3}, kGaHome},
                 {{0x10525, 2}, 3},
                 {{0x1E600, kGaNetwork}, kGaSystem},
                 {{0x1E601, kGaNetwork}, kGaWacn},
                 {{0x11509, kGaNetwork}, 1},
                 {{0x11524, kGaNetwork}, 0},
                 {{0x13501, 0}, 1},
                 {{0x13502, 0}, 2},
                 {{0x1E619, kGaNetwork}, 3},
                 {{0x1E61A, kGaNetwork}, 0},
                 {{0x1CA05, 0}, 4},
                 {{0x1CA06, 0}, 66}};
    for (uint16_t r = 0; r < 3; ++r) rows[{0x1CA00, r}] = rows[{0x1CA01, r}] = 0;
    rows[{0x1CA00, 3}] = kGaWacn;
    rows[{0x1CA01, 3}] = kGaSystem;
    Build(rows, {{0xCA, 4}});
    OnPers([] {
      trk_GroupActivityTestClear();
      reg_KitNotRegistered();
      reg_KitRegisteredSystem(kGaSystem, kGaWacn);
      reg_KitAffiliated(kGaAffiliated, kGaAnnouncement);
      trk_RegistrationRecordsTestEdit()->registration.regUnitId = kGaUnit;
      trk_ChannelContextTestEdit()->ownSuid.unitId = kGaUnit;
      trk_GroupActivityTestRegistration(0, kGaNetwork);
      trk_GroupActivityTestAffiliation(0);
    });
  }

  void Feed(const std::vector<TrkEvent>& events) {
    for (const TrkEvent& e : events) OnPers([&e] { trk_OnActivityEvent(&e); });
  }
  // The entries as "key:kind[members]" (u: a unit), in array order.
  std::string Entries() {
    std::string out;
    OnPers([&out] {
      for (uint16_t i = 0; i < trk_GroupActivityCount(); ++i) {
        const GroupActivity e = trk_GetActivityCopy(i);
        if (!out.empty()) out += " ";
        out += std::to_string(e.key) + ":" + std::to_string(e.kind) + "[";
        for (uint16_t m = 0; m < e.memberCount; ++m)
          out += (m != 0 ? "," : "") + std::to_string(e.members[m].address);
        out += "]";
        if (e.unitId != 0) out += "u";
      }
    });
    return out;
  }
};

TEST_F(GroupActivityTest, TheFixtureComputesTheHomeCallGroup) {
  const GroupActivityView v = trk_GroupActivityTestView();
  EXPECT_EQ(v.pendingNetwork, kGaNetwork);
  EXPECT_EQ(v.homeNetwork, kGaNetwork);
  EXPECT_EQ(v.homeGroup, kGaHome);
  EXPECT_EQ(v.homeSystemId, kGaSystem);
  EXPECT_EQ(v.homeWacn, kGaWacn);
}

TEST_F(GroupActivityTest, EventTable) {
  struct Case {
    const char* name;
    std::vector<TrkEvent> events;
    const char* want;
  };
  const Case cases[] = {
      {"0x9000 of no interest creates nothing", {GaAdd(1000, 201, 202, 203)}, ""},
      {"0x9000 keeps the affiliated group only", {GaAdd(1000, 201, kGaAffiliated, kGaAnnouncement)}, "1000:1[101]"},
      {"an address moves from key A to key B", {GaAdd(1000, kGaAffiliated), GaAdd(2000, kGaAffiliated)}, "2000:1[101]"},
      {"a moved address leaves A its other member",
       {GaAnnounce(kGaListed, 3000, kGaAnnouncement), GaAnnounce(kGaListed, 3000, kGaHome),
        GaAnnounce(kGaListed, 4000, kGaAnnouncement)},
       "3000:2[40] 4000:2[102]"},
      {"0x9001 by key", {GaAdd(1000, kGaAffiliated), GaRemove(1000, 1000)}, ""},
      {"0x9001 by members",
       {GaAnnounce(kGaListed, 3000, kGaAnnouncement), GaAnnounce(kGaListed, 3000, kGaHome),
        GaRemove(3000, kGaAnnouncement)},
       "3000:2[40]"},
      {"0x9001 of the last member removes the entry", {GaAdd(1000, kGaAffiliated), GaRemove(1000, 0, kGaAffiliated)},
       ""},
      {"0x9001 of another key changes nothing", {GaAdd(1000, kGaAffiliated), GaRemove(2000, kGaAffiliated)},
       "1000:1[101]"},
      {"0xA430 kind 2 needs the list indicator", {GaAnnounce(3, 3000, kGaAnnouncement)}, ""},
      {"0xA430 kind 2 takes the announcement and home-call groups",
       {GaAnnounce(kGaListed, 3000, kGaAnnouncement), GaAnnounce(kGaListed, 3000, kGaHome),
        GaAnnounce(kGaListed, 3000, 30)},
       "3000:2[102,40]"},
      {"0xA430 with another option replaces the entry",
       {GaAnnounce(kGaListed, 3000, kGaAnnouncement), GaAnnounce(TRK_ANN_LIST | 4, 3000, kGaHome)}, "3000:2[40]"},
      {"0xA430 removal with the entry's option",
       {GaAnnounce(kGaListed, 3000, kGaAnnouncement), GaAnnounce(kGaListed | TRK_ANN_SECOND_SELECTOR, 3000, 0)}, ""},
      {"0xA430 removal with another option",
       {GaAnnounce(kGaListed, 3000, kGaAnnouncement), GaAnnounce(TRK_ANN_LIST | TRK_ANN_SECOND_SELECTOR | 4, 3000, 0)},
       "3000:2[102]"},
      {"0xA430 kind 3 addressed to this unit", {GaToUnit(5000, kGaUnit)}, "5000:3[]u"},
      {"0xA430 kind 3 addressed to another unit", {GaToUnit(5000, kGaUnit + 1)}, ""},
      {"0xA430 kind 3: the unit moves to the newer key", {GaToUnit(5000, kGaUnit), GaToUnit(6000, kGaUnit)},
       "6000:3[]u"},
      {"0x9007 reason 48 with the flag removes the key", {GaAdd(1000, kGaAffiliated), GaDeny(0, 48, 1, 1000)}, ""},
      {"0x9007 another reason", {GaAdd(1000, kGaAffiliated), GaDeny(0, 47, 1, 1000)}, "1000:1[101]"},
      {"0x9007 without the flag", {GaAdd(1000, kGaAffiliated), GaDeny(0, 48, 0, 1000)}, "1000:1[101]"},
      {"0x9007 another service type", {GaAdd(1000, kGaAffiliated), GaDeny(2, 48, 1, 1000)}, "1000:1[101]"},
      {"opcode 45: the affiliated group leaves its entry",
       {GaAnnounce(kGaListed, 3000, kGaAffiliated), GaAnnounce(kGaListed, 3000, kGaAnnouncement), GaGroupEvent(45, 0)},
       "3000:2[102]"},
      {"opcode 45: the affiliated group's own entry", {GaAdd(kGaAffiliated, kGaAffiliated), GaGroupEvent(45, 0)}, ""},
      {"opcode 0: a member", {GaAdd(1000, kGaAffiliated), GaGroupEvent(0x00, kGaAffiliated)}, ""},
      {"opcode 2: a member", {GaAdd(1000, kGaAffiliated), GaGroupEvent(0x02, kGaAffiliated)}, ""},
      {"opcode 3: a member", {GaAdd(1000, kGaAffiliated), GaGroupEvent(0x03, kGaAffiliated)}, ""},
      {"opcode 77: a member", {GaAdd(1000, kGaAffiliated), GaGroupEvent(77, kGaAffiliated)}, ""},
      {"opcode 0: a key", {GaAdd(1000, kGaAffiliated), GaGroupEvent(0x00, 1000)}, ""},
      {"opcode 0: another group", {GaAdd(1000, kGaAffiliated), GaGroupEvent(0x00, 999)}, "1000:1[101]"},
      {"opcode 0 leaves a kind-3 entry", {GaToUnit(5000, kGaUnit), GaGroupEvent(0x00, 5000)}, "5000:3[]u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { trk_GroupActivityTestClear(); });
    Feed(c.events);
    EXPECT_EQ(Entries(), c.want);
  }
}

TEST_F(GroupActivityTest, ListlessAnnouncementIsLogged) {
  Feed({GaAnnounce(3, 3000, kGaAnnouncement)});
  EXPECT_TRUE(tk::Logged(TRK_LOG_ACTIVITY_NO_LIST));
}

TEST_F(GroupActivityTest, RemovalNeedsTheAffiliation) {
  Feed({GaAdd(1000, kGaAffiliated)});
  OnPers([] { trk_RegistrationRecordsTestEdit()->registered = 0; });
  Feed({GaRemove(1000, 1000)});
  EXPECT_EQ(Entries(), "1000:1[101]");
}

TEST_F(GroupActivityTest, QueriesAndTheUnitActivity) {
  Feed({GaAdd(1000, kGaAffiliated), GaAnnounce(kGaListed, 3000, kGaAnnouncement), GaToUnit(5000, kGaUnit)});
  OnPers([] {
    EXPECT_TRUE(trk_IsActivityKey(1000));
    EXPECT_FALSE(trk_IsActivityKey(kGaAffiliated));
    EXPECT_EQ(trk_GetActivityKey(kGaAffiliated), 1000);
    EXPECT_EQ(trk_GetActivityKey(30), 0);
    EXPECT_FALSE(trk_IsMemberOfGroupCall(kGaAffiliated)) << "kind 1";
    EXPECT_TRUE(trk_IsMemberOfGroupCall(kGaAnnouncement)) << "kind 2";
    EXPECT_EQ(trk_GetActivityKind(3000), TRK_ACTIVITY_ANNOUNCE);
    EXPECT_EQ(trk_GetUnitActivityKey(), 5000);
    EXPECT_EQ(trk_GetActivityMark(1000), 0);
    trk_MarkGroupActivity(1000);
    EXPECT_EQ(trk_GetActivityMark(1000), 1);
    EXPECT_TRUE(trk_HasGroupActivity());
    EXPECT_EQ(trk_GetActivityCopy(9).key, 0) << "beyond the count: empty";
  });
}

// The affiliated group at once; for kinds 2 and 3 the announcement group
// before the home-call group; else none (no scan list).
TEST_F(GroupActivityTest, BestMemberOrder) {
  struct Case {
    uint32_t kind;
    std::vector<uint16_t> members;
    uint16_t want;
  };
  const Case cases[] = {
      {1, {kGaHome, kGaAnnouncement, kGaAffiliated}, kGaAffiliated},
      {1, {kGaHome, kGaAnnouncement}, 0},
      {2, {kGaHome, kGaAnnouncement}, kGaAnnouncement},
      {2, {kGaAnnouncement, kGaAffiliated}, kGaAffiliated},
      {3, {kGaHome, 30}, kGaHome},
      {2, {30, 201}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 1000 + c.members.size());
    uint16_t got = 0xFFFF;
    OnPers([&] {
      trk_GroupActivityTestClear();
      trk_GroupActivityTestAdd(7000, c.kind, static_cast<uint16_t>(c.members.size()), c.members.data());
      got = trk_PickActivityGroup(7000);
    });
    EXPECT_EQ(got, c.want);
  }
  OnPers([] { EXPECT_EQ(trk_PickActivityGroup(7001), 0) << "no entry"; });
}

TEST_F(GroupActivityTest, EntryExpiresTwentySecondsAfterItsLastUpdate) {
  Feed({GaAdd(1000, kGaAffiliated)});
  tk::RunFor(10'000);
  Feed({GaAdd(1000, kGaAffiliated)});
  tk::RunFor(TRK_ACTIVITY_LIFETIME_MS - 30);
  EXPECT_EQ(Entries(), "1000:1[101]");
  tk::RunFor(40);
  EXPECT_EQ(Entries(), "");
}

// Hunt state 2 restarts every timer and stamps the members; any other state
// stops them; a report out of service or on a designated control channel
// changes nothing.
TEST_F(GroupActivityTest, HuntReportsRunTheTimersOnlyOnTheControlChannel) {
  Feed({GaAdd(1000, kGaAffiliated), GaAnnounce(kGaListed, 3000, kGaAnnouncement)});
  OnPers([] { trk_GroupActivityTestHunt(1, TRK_HUNT_ON_TRAFFIC, 0); });
  tk::RunFor(25'000);
  EXPECT_EQ(Entries(), "1000:1[101] 3000:2[102]") << "stopped";
  OnPers([] {
    trk_GroupActivityTestHunt(1, TRK_HUNT_ON_CONTROL, 2);
    trk_GroupActivityTestHunt(0, TRK_HUNT_ON_CONTROL, 0);
  });
  tk::RunFor(25'000);
  EXPECT_EQ(Entries(), "1000:1[101] 3000:2[102]") << "designated or out of service: no change";
  uint32_t restartedAt = 0;
  OnPers([&restartedAt] {
    trk_GroupActivityTestHunt(1, TRK_HUNT_ON_CONTROL, 1);
    restartedAt = static_cast<uint32_t>(sys_NowMs());
  });
  EXPECT_EQ(trk_GetActivityCopy(0).members[0].heardMs, restartedAt) << "stamped";
  tk::RunFor(TRK_ACTIVITY_LIFETIME_MS - 30);
  EXPECT_EQ(Entries(), "1000:1[101] 3000:2[102]");
  tk::RunFor(40);
  EXPECT_EQ(Entries(), "");
}

TEST_F(GroupActivityTest, NewSystemClearsEveryEntry) {
  Feed({GaAdd(1000, kGaAffiliated), GaAnnounce(kGaListed, 3000, kGaAnnouncement)});
  OnPers([] { trk_GroupActivityTestRegistration(0, kGaNetwork); });
  EXPECT_EQ(Entries(), "1000:1[101] 3000:2[102]") << "the same system";
  OnPers([] { trk_GroupActivityTestRegistration(1, 5); });
  EXPECT_EQ(trk_GroupActivityTestView().pendingNetwork, kGaNetwork) << "a loss is not a registration";
  OnPers([] {
    reg_KitRegisteredSystem(kGaSystem, kGaWacn + 1);
    trk_GroupActivityTestRegistration(0, 1);
  });
  EXPECT_EQ(Entries(), "");
  EXPECT_EQ(trk_GroupActivityTestView().wacn, kGaWacn + 1);
  EXPECT_EQ(trk_GroupActivityTestView().pendingNetwork, 1);
}

// A new affiliation drops the members no longer accepted.
TEST_F(GroupActivityTest, AffiliationRefreshDropsMembersNoLongerAccepted) {
  Feed({GaAdd(1000, kGaAffiliated), GaAnnounce(kGaListed, 3000, kGaAnnouncement), GaAnnounce(kGaListed, 3000, kGaHome)});
  OnPers([] {
    reg_KitAffiliated(103, 0);
    trk_GroupActivityTestAffiliation(0);
  });
  EXPECT_EQ(Entries(), "3000:2[40]");
}

TEST_F(GroupActivityTest, OfferFromTheNetworkScan) {
  OnPers([] {
    trk_OfferGroupActivity(3000, kGaAnnouncement, 1);
    EXPECT_EQ(trk_GroupActivityCount(), 0) << "only an existing entry";
    trk_OfferGroupActivity(3000, kGaAnnouncement, 0);
    trk_OfferGroupActivity(3000, 3000, 0);
  });
  EXPECT_EQ(Entries(), "3000:2[102]");
  Feed({GaAdd(1000, kGaAffiliated)});
  OnPers([] { trk_OfferGroupActivity(1000, kGaHome, 0); });
  EXPECT_EQ(Entries(), "3000:2[102] 1000:1[101]") << "a key of kind 1 takes no offer";
}

TEST_F(GroupActivityTest, ActivityCallAndAlias) {
  Feed({GaAdd(1000, kGaAffiliated), GaAnnounce(kGaListed, 3000, kGaAnnouncement, 0x81, 0x1234)});
  // The call asks for group voice service: the key group of a key entry, the
  // member itself in an announced one; the queue's handle comes back.
  static std::vector<uint16_t> groups;
  groups.clear();
  OnPers([] {
    trk_IspQueueTestReset();
    trk_IspTestSetNextHandle(0x61);
    trk_IspSetQueueTap([](const IspRequest* r, uint32_t, IspDoneFn) {
      groups.push_back(static_cast<uint16_t>(r->words[5] << 8 | r->words[6]));
    });
    EXPECT_NE(trk_StartActivityCall(nullptr, kGaAffiliated), 0u);
    EXPECT_NE(trk_StartActivityCall(nullptr, kGaAnnouncement), 0u);
    EXPECT_EQ(trk_StartActivityCall(nullptr, 30), 0u);
    trk_IspSetQueueTap(nullptr);
  });
  EXPECT_EQ(groups, (std::vector<uint16_t>{1000, 102}));
  struct Case {
    uint16_t record;
    bool found;
    uint32_t kind, value;
  };
  // Record 0 (group 101, kind 1): network kind 3 takes the record's key
  // mode and number; record 1 (102, kind 2): the alias of its service
  // values (no key table answers them: key choice 0); record 2 (30): none.
  for (const Case& c : {Case{0, true, 4, 66}, Case{1, true, 2, 0}, Case{2, false, 0, 0}}) {
    SCOPED_TRACE(c.record);
    bool found = false;
    uint32_t kind = 0, value = 0;
    OnPers([&] { found = trk_GetActivityAlias(c.record, kGaNetwork, &kind, &value); });
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(GroupActivityTest, StartUpSubscribesItsEvents) {
  uint32_t ids[16] = {};
  uint32_t n = 0;
  OnPers([&] {
    trk_GroupActivityInit();
    n = trk_EventBusTestIdsOf(trk_GroupActivityTestView().handle, ids, 16);
  });
  std::vector<uint32_t> got(ids, ids + n);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<uint32_t>{0x00, 0x02, 0x03, 45, 77, 0x9000, 0x9001, 0x9007, 0xA430}));
}

}  // namespace
