// The trunked group call activity: its timers and time-outs, the priority
// rule, activation, a talk request through to the hang and back, the
// requester slots, trunking's responses, grants, announcements and call
// activity, the channel check and the two call reports. Trunking, the call
// services and the observer rows are stand-ins; the network scan is real
// and is seen through its queries and what it tells the stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "calls/signalling_requests.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/group_call.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_keys_test.h"
#include "p25/link/signal_decoders.h"
#include "pers/call_observer.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/p25_tsbk.h"
#include "tests/cp/netscan_fixture.h"
#include "tests/doubles/calls/call_features_hold.h"
#include "tests/doubles/calls/call_features_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/doubles/trunking/traffic_client_taps.h"
#include "tests/trunking/registration_kit.h"
#include "tests/trunking/site_kit.h"
#include "trunking/site_events.h"
#include "trunking/isp_queue.h"
#include "trunking/selected_group.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"
#include "tests/trunking/crypto_tap.h"
#include "trunking/trk_traffic_clients.h"

namespace {

using Strings = std::vector<std::string>;

std::vector<std::vector<uint8_t>> g_on_traffic;

class GroupCallTest : public NetScanTest {
 protected:
  static constexpr uint16_t kTg = 100;    // trunking's affiliated group: in the scan's filter
  static constexpr uint16_t kTg2 = 101;   // announced: in the filter, priority 11
  static constexpr uint16_t kOther = 55;  // not in the filter
  static constexpr uint32_t kOwn = 0x123456;

  // Talkgroup list 1 (the selected channel's): records 4 and 5 the groups
  // kTg and kTg2, record 1 (0x1CA0C set) group 102; with more rows, tables
  // and texts.
  void PlanGroups(const Rows& more = {}, const Tables& more_tables = {}, const Arrays& arrays = {}) {
    Rows rows = more;
    TalkgroupRecord(&rows, 4, kTg);
    TalkgroupRecord(&rows, 5, kTg2);
    TalkgroupRecord(&rows, 1, 102);
    rows[{0x1CA0C, 4}] = 0;
    rows[{0x1CA0C, 5}] = 0;
    Tables tables = more_tables;
    if (tables.count(202) == 0) tables[202] = 6;
    Plan(rows, tables, arrays);
  }

  void SetUp() override {
    NetScanTest::SetUp();
    PlanGroups();
    // The feature requests as the log shows them; the CP task keeps their
    // results for the test to post.
    call_FeaturesTestReset();
    call_FeaturesTestHoldCompletions(true);
    call_FeaturesTestTap([](const char* call, uint32_t a, uint32_t b, uint32_t, uint32_t) {
      const std::string s = call;
      if (s == "call_FeatureReleasePost") {
        L().push_back(s + " " + std::to_string(a));
      } else if (s == "call_FeatureRequestPost") {
        L().push_back(s + " " + std::to_string(a) + " " + std::to_string(b));
      } else if (s == "call_CallReportSend") {
        const CallReport& r = call_FeaturesTestView().lastReport;
        L().push_back(s + " " + r.talkgroup + " " + r.source);
      }
    });
    pers_ObserverTestReset();
    pers_EmergencyModeTestSetFlag(0);
    kmm_KeysTestEmptyRecords();
    Bodies().clear();
    CryptoTapIntoStandins();
    CryptoGroupRecord().log = &L();
    reg_KitNotRegistered();
    trk_RegistrationRecordsTestEdit()->registration.regUnitId = kOwn;
    reg_KitAffiliated(kTg, kTg2, {kTg, 0, 0});
    g_on_traffic.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (id == GROUP_CALL_MSG_ON_TRAFFIC) g_on_traffic.emplace_back(body, body + n);
      Bodies().emplace_back(id, std::vector<uint8_t>(body, body + n));
    });
    trk_ClientRequestTap(&TapRequest);
    // The group voice requests stop at the queue's door with handle 0x51.
    trk_IspQueueTestReset();
    trk_IspTestSetNextHandle(0x51);
    trk_IspSetQueueTap(&TapIsp);
    trk_IspSetCancelTap([](uint32_t h) { L().push_back("cancel " + std::to_string(h)); });
    OnPers([] {
      pers_GroupCallTestReset();
      pers_GroupCallActivate(Done, Status, Request, 0, 0);
    });
    L().clear();
    tk::ClearLogs();
  }
  void TearDown() override {
    CryptoTapOff();
    pers_MessageTap(nullptr);
    trk_ClientRequestTap(nullptr);
    trk_IspSetQueueTap(nullptr);
    trk_IspSetCancelTap(nullptr);
    call_FeaturesTestReset();
    NetScanTest::TearDown();
  }
  // The traffic channel requests as L() records them: slot, channel R given,
  // its identifier and number, explicit, channel T's identifier and number,
  // traffic kind.
  static void TapRequest(const TrafficRequest* r) {
    L().push_back("trk_PostClientRequest " + std::to_string(r->slot) + " " + std::to_string(r->has_channel_r) + " " +
                  std::to_string(r->channel_r.identifier) + " " + std::to_string(r->channel_r.number) + " " +
                  std::to_string(r->explicit_r) + " " + std::to_string(r->channel_t.identifier) + " " +
                  std::to_string(r->channel_t.number) + " " + std::to_string(r->kind));
  }
  // An inbound request as L() records it: opcode, MFID, the group (octets
  // 5-6).
  static void TapIsp(const IspRequest* r, uint32_t, IspDoneFn) {
    L().push_back("isp " + std::to_string(r->opcode) + " " + std::to_string(r->words[1]) + " group " +
                  std::to_string(r->words[5] << 8 | r->words[6]));
  }
  static uint32_t RegisteredClients() {
    uint32_t n = 0;
    for (const TrafficClientOps* ops : trk_ClientView().ops) n += ops != nullptr;
    return n;
  }

  // The scan active on list 0 with its hold and dwell times (the scan's
  // fields), or inactive (trunking's times).
  void ScanTimes(uint16_t hold, uint16_t dwell) {
    PlanGroups({{{0x11004, 0}, hold}, {{0x11005, 0}, dwell}});
    S().active = 1;
    S().list = 0;
  }
  // A registration under way (the machine registering), or none.
  static void RegistrationPending(bool pending) {
    trk_RegistrationTestSetState(pending ? TRK_REG_REGISTERING : TRK_REG_IDLE);
  }
  // The identity of group waits for its guard time (pending), or none waits.
  static void PendingGroup(uint16_t group) {
    OnPers([group] {
      trk_PendingGroupForget();
      if (group == 0) return;
      const Sgid id = {group, 0, 0};
      trk_SelectGroup(&id, 60000);
    });
  }
  static CallFeaturesView Cs() { return call_FeaturesTestView(); }
  static GroupCallState& G() { return *pers_GroupCallTestState(); }

  static void Done(uint32_t, const GroupCallRecord* r) { L().push_back("done " + std::to_string(r->words[0])); }
  static void Status(uint32_t, const GroupCallRecord* r) { L().push_back("status " + std::to_string(r->words[0])); }
  static void Request(uint32_t, const GroupCallRecord* r) { L().push_back("request " + std::to_string(r->words[0])); }
  template <int N>
  static void Hear(const ServiceResult* r) {
    L().push_back("slot" + std::to_string(N) + " hears " + std::to_string(r->value) + " at " + std::to_string(r->slot));
  }

  // The state set as it stands (no entry step, the timer stopped), the log
  // cleared.
  static void At(uint32_t state, std::function<void(GroupCallState&)> more = nullptr) {
    OnPers([&] {
      pers_GroupCallStateSet(GROUP_CALL_REQUESTED);  // no timer
      G().state = state;
      if (more) more(G());
    });
    L().clear();
    tk::ClearLogs();
  }
  static void Enter(uint32_t state) {
    OnPers([=] { pers_GroupCallStateSet(state); });
  }
  static void FromCp(std::function<void()> fn, uint64_t ms = 5) {
    RunOnTask(TASK_CP, std::move(fn));
    tk::RunFor(ms);
  }
  static void Shared(uint32_t call_type, uint8_t net_flag = 0, uint32_t network_type = 3) {
    FromCp([=] {
      RadioSharedState* r = cp_SharedStateModify();
      r->CallType = call_type;
      r->NetFlag = net_flag;
      r->NetworkType = network_type;
    });
  }
  static void Register(uint32_t slot, ServiceResultFn fn, uint8_t tag = 0) {
    OnPers([=] {
      const ServiceSlot s = {fn, slot, tag};
      pers_ScanRowSlot(&s, 1);
    });
  }
  static void Post(const TrkEvent& e) {
    FromCp([e] { pers_GroupCallEventPost(&e); });
  }
  static void ReportEvent(uint32_t kind) {
    FromCp([=] { pers_GroupCallReportEventPost(kind); });
  }
  static void Response(uint32_t result, uint32_t kind) {
    FromCp([=] {
      const TrkClientResponse r = {result, 0, kind};
      pers_GroupCallResponsePost(&r);
    });
  }
  static void Timeout() {
    FromCp([] { pers_GroupCallTestTimeoutPost(); });
  }

  // A grant: entries {tg, channel word, emergency}; 0 source.
  struct Entry {
    uint16_t tg;
    uint32_t channel;
    uint8_t emergency;
  };
  static TrkEvent Grant(uint32_t id, std::vector<Entry> entries, uint32_t source = 0x777) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    trk_EventWrite(&e, 36, 4, source);
    const uint32_t group[] = {52, 54, 56}, channel[] = {58, 66, 84}, second[] = {62, 70, 88}, emer[] = {82, 83, 81};
    for (size_t i = 0; i < entries.size(); ++i) {
      trk_EventWrite(&e, group[i], 2, entries[i].tg);
      trk_EventWrite(&e, channel[i], 4, entries[i].channel);
      trk_EventWrite(&e, second[i], 4, entries[i].channel + 1);
      trk_EventWrite(&e, emer[i], 1, entries[i].emergency);
    }
    trk_EventWrite(&e, 80, 1, static_cast<uint32_t>(entries.size() - 1));
    return e;
  }
  static TrkEvent ResponseEvent(uint32_t id, uint32_t target, uint8_t flag, uint8_t reason) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    trk_EventWrite(&e, TRK_EV_TARGET, 4, target);
    trk_EventWrite(&e, 36, 1, flag);
    trk_EventWrite(&e, 37, 1, reason);
    return e;
  }
  static TrkEvent Activity(uint32_t id, uint16_t tg, uint8_t emergency = 0, uint8_t closing = 0,
                           uint32_t source = 0xABCD) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    trk_EventWrite(&e, TRK_EV_LC_ACTIVE, 1, 1);
    trk_EventWrite(&e, TRK_EV_LC_CLOSING, 1, closing);
    trk_EventWrite(&e, TRK_EV_LC_GROUP, 2, tg);
    trk_EventWrite(&e, TRK_EV_LC_CALL_INFO, 4, source);
    trk_EventWrite(&e, TRK_EV_LC_OPTIONS, 1, emergency != 0 ? 0x80 : 0);
    return e;
  }
  static TrkEvent Announce(uint16_t tg, uint8_t algorithm, uint16_t key_id) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, 73);
    trk_EventWrite(&e, 52, 2, tg);
    trk_EventWrite(&e, 46, 1, algorithm);
    trk_EventWrite(&e, 44, 2, key_id);
    return e;
  }
  // The state timer's remaining time (the timer counts whole ticks).
  static uint32_t Ms() { return pers_GroupCallTimerRemainingMs() / 100 * 100; }
  static bool Has(const Strings& log, const std::string& what) {
    for (const std::string& s : log)
      if (s == what) return true;
    return false;
  }
  // The kinds of the indications posted (0x1C0F, kind at 12).
  static std::vector<uint32_t> Indications() {
    std::vector<uint32_t> v;
    for (const auto& [id, body] : Bodies())
      if (id == 0x1C0F) v.push_back(sys_GetBe32(body.data() + 4));
    return v;
  }
};

TEST_F(GroupCallTest, StateTimers) {
  struct Case {
    const char* name;
    uint32_t from;
    uint32_t to;
    std::function<void()> set;
    uint32_t want_ms;  // 0: none
    uint16_t scan_hold = 0;  // not 0: the scan runs with this hold time
  };
  const Case cases[] = {
      {"1", 0, 1, nullptr, 2000},
      {"6", 0, 6, nullptr, 2000},
      {"7", 0, 7, nullptr, 2000},
      {"11", 0, 11, nullptr, 2000},
      {"12", 0, 12, nullptr, 2000},
      {"4", 0, 4, nullptr, 1300},
      {"4, response kind 2", 0, 4, [] { G().response_kind = 2; }, 3000},
      {"8", 0, 8, nullptr, 1200},
      {"10", 0, 10, [] { trk_ChannelContextTestEdit()->responseWaitMs = 4500; }, 4500},
      {"10, no wait", 0, 10, nullptr, 0},
      {"3", 0, 3, nullptr, 0},
      {"5", 0, 5, nullptr, 0},
      {"0 from 3 with a requester, scan hold 800", 3, 0, nullptr, 1200, 800},
      {"0 from 6 with a requester, scan hold 5000", 6, 0, nullptr, 5000, 5000},
      {"0 from 8 with a requester", 8, 0, nullptr, 3000},
      {"0 from 10 with a requester", 10, 0, nullptr, 3000},
      {"0 from 12 with a requester", 12, 0, nullptr, 3000},
      {"0 from 9 with a requester", 9, 0, nullptr, 0},
      {"9 on channel: hold", 0, 9, [] { G().on_channel = 1; }, 3000},
      {"9 off channel: dwell", 0, 9, nullptr, 2000},
      {"9 with a landed talkgroup in service", 0, 9,
       [] {
         S().landed_tg = kTg;
         G().in_service = 1;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trk_ChannelContextTestEdit()->responseWaitMs = 0;
    S().active = 0;
    if (c.scan_hold != 0) ScanTimes(c.scan_hold, 2000);
    At(c.from, [&](GroupCallState& s) {
      s = {};
      s.state = c.from;
      s.slot_state[0] = c.from != 0 && c.to == 0 ? GROUP_SLOT_REGISTERED : GROUP_SLOT_FREE;
      S().landed_tg = 0;
      if (c.set) c.set();
    });
    OnPers([&] { pers_GroupCallStateSet(c.to); }, 0);
    EXPECT_EQ(G().state, c.to);
    EXPECT_EQ(Ms(), c.want_ms);
  }
}

TEST_F(GroupCallTest, StateTwoKeepsTheRemainingTimeAndNineMayEndAtOnce) {
  Enter(1);
  tk::RunFor(500);
  OnPers([] { pers_GroupCallStateSet(2); }, 0);
  EXPECT_EQ(Ms(), 1500u) << "about 2000 - 505 ms left";

  struct Case {
    const char* name;
    std::function<void()> set;
    bool at_once;
  };
  const Case cases[] = {
      {"landed talkgroup, in-service flag clear", [] { S().landed_tg = kTg; }, true},
      {"emergency flag", [] { pers_EmergencyModeTestSetFlag(1); }, true},
      {"scan dwell 0", [this] { ScanTimes(3000, 0); }, true},
      {"dwell 2000", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pers_EmergencyModeTestSetFlag(0);
    S().active = 0;
    At(0, [&](GroupCallState& s) {
      s = {};
      S().landed_tg = 0;
    });
    if (c.set) c.set();
    Enter(9);
    // The time-out of state 9 with the in-service flag clear resets.
    EXPECT_EQ(G().state, c.at_once ? 0u : 9u);
    EXPECT_TRUE(std::any_of(L().begin(), L().end(),
                            [](const std::string& s) { return s.rfind("trk_ApplySelectedGroup ", 0) == 0; }));
  }
}

TEST_F(GroupCallTest, TimeOutPerState) {
  struct Case {
    uint32_t state;
    uint32_t want;
    bool hold_kept;
    const char* step;  // one line the step leaves in the log
  };
  const Case cases[] = {
      {0, 0, false, "call_FeatureReleasePost 0"},    {1, 0, false, "call_FeatureReleasePost 0"},
      {2, 11, false, "call_FeatureRequestPost 0 2"}, {3, 9, false, "trk_ApplySelectedGroup "},
      {4, 11, true, "call_FeatureRequestPost 0 2"},  {5, 5, false, nullptr},
      {6, 11, false, "call_FeatureRequestPost 0 2"}, {7, 11, false, "call_FeatureRequestPost 0 2"},
      {8, 0, false, "call_FeatureReleasePost 0"},    {9, 0, false, "call_FeatureReleasePost 0"},
      {10, 9, false, "trk_ApplySelectedGroup "},  // the request again: without a requester the hang starts
      {11, 0, false, "call_FeatureReleasePost 0"},   {12, 0, false, "call_FeatureReleasePost 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    At(c.state, [](GroupCallState& s) {
      const uint32_t state = s.state;
      s = {};
      s.state = state;
      s.call.report_hold = 1;
    });
    Timeout();
    EXPECT_EQ(G().state, c.want);
    EXPECT_EQ(G().call.report_hold, c.hold_kept ? 1 : 0);
    if (c.step != nullptr) {
      EXPECT_TRUE(std::any_of(L().begin(), L().end(), [&c](const std::string& s) { return s.rfind(c.step, 0) == 0; }))
          << c.step;
    }
  }
  // State 4 stays while trunking has the call up or the network flag is set.
  At(4, [](GroupCallState& s) { s.call_up = 1; });
  Timeout();
  EXPECT_EQ(G().state, 4u);
  Shared(0, 1);
  At(4, [](GroupCallState& s) { s.call_up = 0; });
  Timeout();
  EXPECT_EQ(G().state, 4u);

  At(13);
  EXPECT_FATAL(Timeout(), 13, 0);
}

TEST_F(GroupCallTest, HangTimeOutInServiceEndsOnlyWhenNeitherTalkgroupPasses) {
  struct Case {
    uint16_t call_tg, in_use;
    uint32_t want;
  };
  for (const Case& c : {Case{kOther, kOther, 11}, Case{kTg, kOther, 0}, Case{kOther, kTg, 0}, Case{0, 0, 11}}) {
    SCOPED_TRACE(c.call_tg * 1000 + c.in_use);
    At(9, [&](GroupCallState& s) {
      s.in_service = 1;
      s.call.talkgroup = c.call_tg;
      s.tg_in_use = c.in_use;
      S().landed_tg = 0;
    });
    Timeout();
    EXPECT_EQ(G().state, c.want);
  }
}

TEST_F(GroupCallTest, PriorityRule) {
  Plan({{{0x1C814, 2}, 1}});
  OnPers([] {
    for (const uint16_t key : {90, 91, 92}) ActivityKey(key);
    AliasFlags(90, 1);
    AliasFlags(91, 2);
    AliasFlags(92, 0);
  });
  struct Case {
    const char* name;
    uint16_t tg;
    uint8_t emergency;
    bool out_of_service;
    uint32_t want;
  };
  const Case cases[] = {
      {"tg 0", 0, 1, false, 0},
      {"in scan, emergency", kTg, 1, false, 24},
      {"in scan: current", kTg2, 0, false, 11},
      {"in scan: affiliated", kTg, 0, false, 12},
      {"in scan: first", 90, 0, false, 15},
      {"in scan: second", 91, 0, false, 14},
      {"in scan: none", 0xFFFF, 0, false, 18},
      {"not in scan, in service", kOther, 1, false, 0},
      {"out of service, 0x1C814 set", kOther, 0, true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trk_SiteEventsTestEdit()->serviceHold = (c.out_of_service) ? 1 : 0;
    uint32_t got = 0;
    OnPers([&] { got = pers_GroupCallPriority(c.tg, c.emergency); });
    EXPECT_EQ(got, c.want);
  }
  Plan({{{0x1C814, 2}, 0}});
  uint32_t got = 1;
  OnPers([&] { got = pers_GroupCallPriority(kOther, 0); });
  EXPECT_EQ(got, 0u) << "0x1C814 clear";
}

TEST_F(GroupCallTest, ActivationRegistersOnceAndEndsABusyCall) {
  OnPers([] {
    pers_GroupCallTestReset();
    trk_ReportHooksTestReset();
  });
  L().clear();
  OnPers([] { pers_GroupCallActivate(Done, Status, Request, 0, 0); });
  // One handle of the event bus, subscribed to each id once.
  uint32_t ids[32] = {};
  const uint32_t n = trk_EventBusTestIdsOf(G().event_handle, ids, 32);
  std::vector<uint32_t> subscribed(ids, ids + n);
  std::sort(subscribed.begin(), subscribed.end());
  EXPECT_EQ(subscribed, (std::vector<uint32_t>{0, 2, 3, 33, 39, 45, 65, 67, 73, 77, 0x9002, 0x9003, 0x9006, 0x9007,
                                               0x9047, 0x9048}));
  EXPECT_TRUE(trk_EventHandleIsValid(G().event_handle));
  EXPECT_EQ(trk_ReportHookCount(), 4u) << "the hooks of codes 0..3";
  EXPECT_EQ(L(), Strings{});
  EXPECT_NE(trk_GetGroupModuleOps(), nullptr) << "the talkgroup module keeps its operation set";
  EXPECT_NE(trk_RegistrationRecordsTestEdit()->listeners[0], nullptr) << "its registration listener";
  const uint32_t clients = RegisteredClients();
  EXPECT_NE(trk_ClientView().ops[G().client_id], nullptr) << "the traffic channel client";
  EXPECT_EQ(S().client_registered, 1);

  struct Case {
    uint32_t state;
    uint32_t want;
    bool ended;
  };
  for (const Case& c :
       {Case{0, 0, false}, Case{11, 11, false}, Case{12, 11, false}, Case{5, 11, true}, Case{9, 11, true}}) {
    SCOPED_TRACE(c.state);
    At(c.state, [](GroupCallState& s) {
      s.call.report_hold = 1;
      s.call.emergency = 1;
    });
    OnPers([] { pers_GroupCallActivate(Done, Status, Request, 0, 0); });
    EXPECT_EQ(G().state, c.want);
    EXPECT_EQ(G().call.report_hold, 0);
    EXPECT_EQ(G().call.emergency, 0);
    EXPECT_EQ(Has(L(), "call_FeatureRequestPost 0 2"), c.ended);
    EXPECT_EQ(RegisteredClients(), clients) << "registered once only";
  }
}

TEST_F(GroupCallTest, TalkRequestToHangAndBack) {
  PendingGroup(kTg);  // its selection restarts the registration machine
  trk_RegistrationRecordsTestEdit()->affiliation.affField1 = kTg;  // current: the scan may land on it
  RegistrationPending(true);
  L().clear();
  // A requester in state 0: the channel check finds the affiliated group and
  // asks for the group voice service.
  Register(0, Hear<0>);
  EXPECT_EQ(G().state, 3u);
  EXPECT_EQ(G().tg_in_use, kTg) << "trunking's active group";
  EXPECT_TRUE(Has(L(), "isp 0 0 group 100"));
  EXPECT_EQ(G().handle, 0x51u);
  EXPECT_EQ(S().landed_tg, kTg) << "the scan lands on the talkgroup";
  Set([](NetScanState& s) { s.landed_tg = 0; });  // the scan lets it go again

  // The own grant: the request is cancelled and the grant followed.
  Post(Grant(0x9002, {{kTg, 0x10020030, 0}}, kOwn));
  EXPECT_EQ(G().state, 6u);
  EXPECT_TRUE(Has(L(), "cancel 81"));
  EXPECT_TRUE(Has(L(), "trk_PostClientRequest 0 1 16 49 0 16 48 0")) << ::testing::PrintToString(L());
  L().clear();

  Response(0, 0);
  EXPECT_EQ(G().state, 5u);
  EXPECT_TRUE(Has(L(), "slot0 hears 2 at 0"));
  EXPECT_EQ(G().slot_state[0], GROUP_SLOT_HELD);
  EXPECT_EQ(Indications().back(), 2u);

  ReportEvent(2);
  ReportEvent(3);
  EXPECT_EQ(G().state, 9u);
  L().clear();
  tk::RunFor(3100);  // the hold time
  EXPECT_EQ(G().state, 0u);
  EXPECT_TRUE(Has(L(), "done 0"));
  EXPECT_TRUE(Has(L(), "call_FeatureReleasePost 0"));
}

TEST_F(GroupCallTest, RequesterNotification) {
  // A different call-back in an occupied slot hears 3 first.
  At(3);
  Register(1, Hear<1>);
  Register(1, Hear<1>);
  EXPECT_TRUE(L().empty());
  Register(1, Hear<2>);
  EXPECT_EQ(L(), (Strings{"slot1 hears 3 at 1"}));
  EXPECT_EQ(G().slots[1].callback, Hear<2>);
  EXPECT_EQ(G().slot_state[1], GROUP_SLOT_REGISTERED);

  struct Case {
    uint32_t type;
    uint8_t released, registered, held;  // the slot states after
    bool keeps_callback;
  };
  const Case cases[] = {
      {0, GROUP_SLOT_FREE, GROUP_SLOT_FREE, GROUP_SLOT_HELD, false},
      {1, GROUP_SLOT_FREE, GROUP_SLOT_FREE, GROUP_SLOT_HELD, false},
      {2, GROUP_SLOT_FREE, GROUP_SLOT_HELD, GROUP_SLOT_HELD, false},
      {3, GROUP_SLOT_FREE, GROUP_SLOT_FREE, GROUP_SLOT_HELD, false},
      {4, GROUP_SLOT_RELEASED, GROUP_SLOT_REGISTERED, GROUP_SLOT_HELD, true},
      {5, GROUP_SLOT_RELEASED, GROUP_SLOT_REGISTERED, GROUP_SLOT_HELD, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    At(0, [](GroupCallState& s) {
      s.slots[0] = {Hear<0>, 0, 0};
      s.slots[1] = {Hear<1>, 1, 0};
      s.slots[2] = {nullptr, 2, 0};
      s.slot_state[0] = GROUP_SLOT_RELEASED;
      s.slot_state[1] = GROUP_SLOT_REGISTERED;
      s.slot_state[2] = GROUP_SLOT_HELD;
    });
    OnPers([&] { pers_GroupCallTestNotify(c.type); });
    const std::string t = std::to_string(c.type);
    EXPECT_EQ(L(), (Strings{"slot0 hears " + t + " at 0", "slot1 hears " + t + " at 1"}));
    EXPECT_EQ(G().slot_state[0], c.released);
    EXPECT_EQ(G().slot_state[1], c.registered);
    EXPECT_EQ(G().slot_state[2], c.held);
    EXPECT_EQ(G().slots[1].callback != nullptr, c.keeps_callback);
  }
}

TEST_F(GroupCallTest, RequestResponsesInStatesThreeAndTen) {
  struct Case {
    const char* name;
    uint32_t state;
    TrkEvent event;
    uint32_t want;
    const char* heard;  // nullptr: ignored
  };
  const Case cases[] = {
      {"33 queued", 3, ResponseEvent(33, kOwn, 0, '1'), 10, "slot0 hears 4 at 0"},
      {"0x9006 queued in 10", 10, ResponseEvent(0x9006, kOwn, 0, 'A'), 10, "slot0 hears 4 at 0"},
      {"33 reason '0'", 3, ResponseEvent(33, kOwn, 0, '0'), 9, "slot0 hears 0 at 0"},
      {"39 deny", 3, ResponseEvent(39, kOwn, 0, '1'), 9, "slot0 hears 0 at 0"},
      {"0x9007 in 10", 10, ResponseEvent(0x9007, kOwn, 0, '1'), 9, "slot0 hears 0 at 0"},
      {"flag byte set", 3, ResponseEvent(33, kOwn, 1, '1'), 3, nullptr},
      {"another unit", 3, ResponseEvent(33, 0x111, 0, '1'), 3, nullptr},
      {"45 for all units", 10, ResponseEvent(45, 0xFFFFFF, 0, 0), 9, "slot0 hears 0 at 0"},
      {"45 for this unit", 3, ResponseEvent(45, kOwn, 0, 0), 9, "slot0 hears 0 at 0"},
      {"45 for another unit", 3, ResponseEvent(45, 0x111, 0, 0), 3, nullptr},
      {"state 4 ignores", 4, ResponseEvent(39, kOwn, 0, '1'), 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.state, [&](GroupCallState& s) {
      s = {};
      s.state = c.state;
      s.handle = 0x51;
      s.slots[0] = {Hear<0>, 0, 0};
      s.slot_state[0] = GROUP_SLOT_REGISTERED;
    });
    Post(c.event);
    EXPECT_EQ(G().state, c.want);
    EXPECT_EQ(Has(L(), "cancel 81"), c.heard != nullptr);
    if (c.heard != nullptr) {
      EXPECT_TRUE(Has(L(), c.heard));
    }
  }
}

TEST_F(GroupCallTest, GrantsWeighTheirTalkgroups) {
  OnPers([] {
    ActivityKey(90);
    AliasFlags(90, 1);  // priority 15
  });
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    uint16_t want;
  };
  const Case cases[] = {
      {"the highest of three", {{kOther, 1, 0}, {kTg, 2, 0}, {kTg2, 3, 0}}, kTg},
      {"a tie keeps the first", {{kTg, 1, 0}, {kOther, 2, 0}, {kTg, 2, 0}}, kTg},
      {"priority 15 wins", {{kTg, 1, 0}, {90, 2, 0}}, 90},
      {"emergency 24 wins", {{90, 1, 0}, {kTg2, 2, 1}}, kTg2},
      {"nothing to follow", {{kOther, 1, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(1, [](GroupCallState& s) { s.call = {}; });
    Post(Grant(0x9048, c.entries));
    EXPECT_EQ(G().call.talkgroup, c.want);
  }
  // More entries than three are read as three.
  TrkEvent e = Grant(0x9048, {{kOther, 1, 0}, {kOther, 2, 0}, {kTg2, 3, 0}});
  trk_EventWrite(&e, 80, 1, 200);
  At(1, [](GroupCallState& s) { s.call = {}; });
  Post(e);
  EXPECT_EQ(G().call.talkgroup, kTg2);
  EXPECT_EQ(G().call.channel_word, 3u);
  EXPECT_EQ(G().call.priority, 11u);
}

TEST_F(GroupCallTest, GrantsByState) {
  struct Case {
    const char* name;
    uint32_t state;
    TrkEvent grant;
    std::function<void(GroupCallState&)> set;
    uint32_t want;
    bool taken;
  };
  const Case cases[] = {
      {"1 outranked", 1, Grant(0, {{kTg2, 1, 0}}), [](GroupCallState& s) { s.call.priority = 12; }, 1, false},
      {"2 outranks", 2, Grant(0, {{kTg, 1, 1}}), [](GroupCallState& s) { s.call.priority = 12; }, 2, true},
      {"4 outranks: talk", 4, Grant(2, {{kTg, 1, 0}}), nullptr, 7, true},
      {"9 own talkgroup, in service: talk", 9, Grant(3, {{kTg, 1, 0}}),
       [](GroupCallState& s) {
         s.in_service = 1;
         s.tg_in_use = kTg;
       },
       7, true},
      {"9 same talkgroup and channel in service: ignored", 9, Grant(3, {{kTg, 0, 0}}),
       [](GroupCallState& s) {
         s.in_service = 1;
         s.call.talkgroup = kTg;
         s.call.field_b = 1;
       },
       9, false},
      {"9 outranking, out of service: arm", 9, Grant(3, {{kTg, 1, 0}}),
       [](GroupCallState& s) {
         s.call.talkgroup = kTg2;
         s.call.priority = 11;
       },
       1, true},
      {"9 another talkgroup without a call talkgroup", 9, Grant(3, {{kTg, 1, 0}}), nullptr, 9, false},
      {"0 affiliated: arm", 0, Grant(0, {{kTg, 1, 0}}), nullptr, 1, true},
      {"11 event 77 stays", 11, Grant(77, {{kTg, 1, 0}}), nullptr, 11, true},
      {"0 own: not followed", 0, Grant(0, {{kTg, 1, 0}}, kOwn), nullptr, 0, false},
      {"3 own: follow", 3, Grant(0x9002, {{kTg, 1, 0}}, kOwn), nullptr, 6, true},
      {"10 own kind 2 is not own", 10, Grant(0x9003, {{kTg, 1, 0}}, kOwn), nullptr, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.state, [&](GroupCallState& s) {
      s = {};
      s.state = c.state;
      if (c.set) c.set(s);
    });
    Post(c.grant);
    EXPECT_EQ(G().state, c.want);
    EXPECT_EQ(G().call.key.group != 0, c.taken);
    EXPECT_EQ(Has(L(), "done 0"), c.taken && c.state == 9);
  }
  // An own grant for another talkgroup tells trunking.
  At(3, [](GroupCallState& s) { s.tg_in_use = kTg2; });
  Post(Grant(0, {{kTg, 1, 0}}, kOwn));
  EXPECT_EQ(G().tg_in_use, kTg);
}

TEST_F(GroupCallTest, EndAndSecondRequest) {
  struct Case {
    uint32_t from;
    uint32_t kind;
  };
  // Activation ends a call in progress.
  for (const Case& c : {Case{3, 1}, Case{10, 1}, Case{9, 2}, Case{2, 2}}) {
    SCOPED_TRACE(c.from);
    At(c.from, [](GroupCallState& s) { s.tg_in_use = kTg; });
    OnPers([] { pers_GroupCallActivate(Done, Status, Request, 0, 0); });
    ASSERT_EQ(G().state, 11u);
    const CallFeatureRequest r = Cs().group;
    EXPECT_EQ(r.a, 0u);
    EXPECT_EQ(r.b, 0u);
    EXPECT_EQ(r.c, 1u);
    EXPECT_EQ(r.d, 0u);
    EXPECT_EQ(r.talkgroup, kTg);
    EXPECT_EQ(r.unused[0] | r.unused[1] | r.unused[2] | r.unused[3], 0u);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_NE(r.result, nullptr);
  }
  // The result: 3 is logged; it resets.
  FromCp([] { pers_GroupCallFeatureResultPost(3); });
  EXPECT_TRUE(tk::Logged(PERS_LOG_GROUP_CALL_RESULT));
  EXPECT_EQ(G().state, 0u);

  // A requester in state 2 makes the second request; its result re-checks the
  // channel (out of service: the request goes on at once).
  At(2);
  Register(0, Hear<0>);
  EXPECT_EQ(G().state, 12u);
  EXPECT_EQ(G().own_request, 1);
  EXPECT_EQ(Cs().group.kind, 2u);
  trk_SiteEventsTestEdit()->serviceHold = (true) ? 1 : 0;
  FromCp([] { pers_GroupCallFeatureResultPost(0); });
  EXPECT_EQ(G().state, 5u) << ::testing::PrintToString(L());
  EXPECT_FALSE(tk::Logged(PERS_LOG_GROUP_CALL_RESULT));
  // Stop in 12 only clears the own-request flag, and the result then resets.
  At(12, [](GroupCallState& s) { s.own_request = 1; });
  OnPers([] { pers_ScanRowStop(0); });
  EXPECT_EQ(G().own_request, 0);
  FromCp([] { pers_GroupCallFeatureResultPost(0); });
  EXPECT_EQ(G().state, 0u);
}

TEST_F(GroupCallTest, StartAndStopByState) {
  struct Case {
    uint32_t state;
    uint32_t start_ret, after_start;
    uint32_t after_stop;
  };
  const Case cases[] = {
      {0, 0, 0, 0},  {1, 1, 7, 0}, {2, 1, 7, 11}, {3, 0, 0, 11}, {4, 0, 4, 11},  {5, 0, 0, 11},  {6, 0, 6, 11},
      {7, 0, 7, 11}, {8, 0, 0, 0}, {9, 0, 0, 11}, {10, 0, 0, 0}, {11, 0, 0, 11}, {12, 0, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    At(c.state, [](GroupCallState& s) {
      s.slots[0] = {Hear<0>, 0, 0};
      s.slot_state[0] = GROUP_SLOT_HELD;
    });
    uint32_t ret = 9;
    OnPers([&] { ret = pers_ScanRowStart(nullptr); });
    EXPECT_EQ(ret, c.start_ret);
    EXPECT_EQ(G().state, c.after_start);
    const bool notified = c.start_ret == 0 && c.after_start == 0;
    EXPECT_EQ(Has(L(), "slot0 hears 3 at 0"), notified);
    if (c.start_ret == 1) {
      EXPECT_TRUE(Has(L(), "trk_PostClientRequest 0 0 0 0 0 0 0 0"));
    }

    At(c.state, [](GroupCallState& s) {
      s.handle = 0x51;
      s.second_request = 1;
      s.own_request = 1;
    });
    OnPers([] { pers_ScanRowStop(0); });
    EXPECT_EQ(G().state, c.after_stop);
    EXPECT_EQ(G().second_request, 0);
    EXPECT_EQ(Has(L(), "cancel 81"), c.state == 3 || (c.state != 0 && c.after_stop == 0));
    if (c.state == 12) {
      EXPECT_EQ(G().own_request, 0);
    }
  }
  At(11);
  OnPers([] { pers_ScanRowStop(1); });
  EXPECT_TRUE(tk::Logged(PERS_LOG_GROUP_CALL_STOP));
}

TEST_F(GroupCallTest, ReportEventsAndClientReport) {
  Shared(1);
  struct Case {
    const char* name;
    uint32_t kind;  // 0..3 report events, 4 the client report
    uint32_t state;
    std::function<void(GroupCallState&)> set;
    uint32_t want;
    bool logged;
  };
  const auto tg = [](GroupCallState& s) { s.call.talkgroup = kTg; };
  const Case cases[] = {
      {"0 in 0: arm", 0, 0, nullptr, 1, false},
      {"0 in 1", 0, 1, nullptr, 1, false},
      {"0 in 2", 0, 2, nullptr, 2, false},
      {"0 in 11", 0, 11, nullptr, 11, false},
      {"0 in 3", 0, 3, nullptr, 3, true},
      {"0 in 5", 0, 5, nullptr, 5, true},
      {"0 in 4 with a talkgroup", 0, 4, tg, 4, false},
      {"0 in 9 with a talkgroup", 0, 9, tg, 4, false},
      {"0 in 9 without", 0, 9, nullptr, 9, false},
      {"1 in 4: on traffic, hang", 1, 4, [](GroupCallState& s) { s.call.emergency = 1; }, 9, false},
      {"1 in 5 on a trunked network", 1, 5, nullptr, 5, true},
      {"1 in 6", 1, 6, nullptr, 6, true},
      {"1 in 8", 1, 8, nullptr, 8, true},
      {"1 in 10", 1, 10, nullptr, 10, true},
      {"1 in 7", 1, 7, nullptr, 7, false},
      {"3 in 5 transmitted: hang", 3, 5, [](GroupCallState& s) { s.transmitted = 1; }, 9, false},
      {"3 in 5: end", 3, 5, nullptr, 11, false},
      {"3 in 7", 3, 7, nullptr, 7, true},
      {"3 in 9", 3, 9, nullptr, 9, false},
      {"report in 5: as 3", 4, 5, nullptr, 11, false},
      {"report in 4: as 1", 4, 4, nullptr, 9, false},
      {"report in 9 without a timer: reset", 4, 9, nullptr, 0, false},
      {"report in 7", 4, 7, nullptr, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_on_traffic.clear();
    At(c.state, [&](GroupCallState& s) {
      const uint32_t state = s.state;
      s = {};
      s.state = state;
      s.in_service = 1;
      s.call.reported = 1;
      s.call.report_hold = 1;
      if (c.set) c.set(s);
    });
    if (c.kind < 4) {
      ReportEvent(c.kind);
    } else {
      FromCp([] { pers_GroupCallClientReportPost(1); });
    }
    EXPECT_EQ(G().state, c.want);
    EXPECT_EQ(tk::Logged(PERS_LOG_GROUP_CALL_REPORT_EVENT), c.logged);
    if (c.kind == 0) {
      EXPECT_EQ(G().call_up, 1);
      EXPECT_EQ(G().call.reported, 0);
    }
    if (c.kind == 4) {
      EXPECT_EQ(G().in_service, 0);
    }
    EXPECT_EQ(g_on_traffic.size(), c.kind % 3 == 1 && c.state == 4 ? 1u : 0u);
  }
  // Report event 1 in 4: the 12-byte message with this unit's address, the
  // emergency flag kept (not through the hang start).
  At(4, [](GroupCallState& s) { s.call.emergency = 1; });
  ReportEvent(1);
  ASSERT_EQ(g_on_traffic.size(), 1u);
  uint8_t node = 0, port = 0;
  OnPers([&] {
    node = sys_LocalNodeId();
    port = sys_LocalPortId();
  });
  EXPECT_EQ(g_on_traffic[0], (std::vector<uint8_t>{node, port, node, port}));
  EXPECT_EQ(G().call.emergency, 1);
  // Report event 2 marks the transmission in 5 only; event 0 outside a group call only sets the flags.
  At(5, [](GroupCallState& s) { s.transmitted = 0; });
  ReportEvent(2);
  EXPECT_EQ(G().transmitted, 1);
  Shared(2);
  At(0);
  ReportEvent(0);
  EXPECT_EQ(G().state, 0u);
  EXPECT_EQ(G().call_up, 1);
}

TEST_F(GroupCallTest, AnnouncementsAndCallActivity) {
  ASSERT_EQ(kmm_KeysTestStore(1, 0x84, 1, 5), 1u) << "the first table record";
  struct Case {
    const char* name;
    uint32_t state;
    TrkEvent event;
    std::function<void(GroupCallState&)> set;
    uint32_t want;
    const char* step;  // nullptr: no selection
  };
  const Case cases[] = {
      {"announcement, clear: arm", 0, Announce(kTg, 0x80, 0), nullptr, 1, "trk_LoadGroupKeySelection 4 0 0"},
      {"announcement, key 5", 0, Announce(kTg, 0x84, 5), nullptr, 1, "trk_LoadGroupKeySelection 4 0 1"},
      {"announcement, no key", 0, Announce(kTg, 0x84, 6), nullptr, 1, "trk_LoadGroupKeySelection 4 0 65535"},
      {"announcement, selected", 0, Announce(kTg, 0x84, 6), [](GroupCallState& s) { s.call.selected = 1; }, 1, nullptr},
      {"announcement in 9, changed: talk", 9, Announce(kTg2, 0x80, 0), nullptr, 7, "trk_LoadGroupKeySelection 5 0 0"},
      {"announcement in 9, same talkgroup", 9, Announce(kTg2, 0x80, 0),
       [](GroupCallState& s) {
         s.call.talkgroup = kTg2;
         s.call.selected = 1;
       },
       9, nullptr},
      {"activity in 4, not selected", 4, Activity(67, kTg), [](GroupCallState& s) { s.call.talkgroup = kTg; }, 4,
       "trk_LoadGroupKeySelection 4 0 65534"},
      {"activity in 4, selected", 4, Activity(0x9047, kTg),
       [](GroupCallState& s) {
         s.call.talkgroup = kTg;
         s.call.selected = 1;
       },
       4, nullptr},
      {"activity, changed", 6, Activity(67, kTg2), [](GroupCallState& s) { s.call.selected = 1; }, 6,
       "trk_LoadGroupKeySelection 5 0 65534"},
      {"activity with the call up in 3: hang", 3, Activity(67, kTg), [](GroupCallState& s) { s.call_up = 1; }, 9,
       "trk_LoadGroupKeySelection 4 0 65534"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanGroupSet(0);
    At(c.state, [&](GroupCallState& s) {
      s = {};
      s.state = c.state;
      s.in_service = 1;
      s.handle = 0x51;
      s.call.reported = 1;
      s.call.report_hold = 1;
      if (c.set) c.set(s);
    });
    const uint16_t before = G().call.talkgroup;
    Post(c.event);
    EXPECT_EQ(G().state, c.want);
    const uint32_t id = trk_EventId(&c.event);
    const uint32_t group_at = id == 67 || id == 0x9047 ? uint32_t{TRK_EV_LC_GROUP} : 52u;
    const uint16_t tg = static_cast<uint16_t>(trk_EventRead(&c.event, group_at, 2));
    EXPECT_EQ(G().call.talkgroup, tg);
    EXPECT_EQ(ScanGroup(), tg) << "trunking's scan group";
    const bool changed = before != tg;
    EXPECT_EQ(G().call.reported, changed && c.state != 3 ? 0 : 1);
    EXPECT_EQ(G().call.report_hold, changed ? 0 : 1);
    Strings selects;
    for (const std::string& s : L())
      if (s.rfind("trk_LoadGroupKeySelection", 0) == 0) selects.push_back(s);
    EXPECT_EQ(selects, c.step != nullptr ? Strings{c.step} : Strings{});
  }
  // The call up in 3: the request is cancelled, the requesters hear 0 and the
  // call is reported.
  At(3, [](GroupCallState& s) {
    s = {};
    s.state = 3;
    s.call_up = 1;
    s.handle = 0x51;
    s.slots[0] = {Hear<0>, 0, 0};
    s.slot_state[0] = GROUP_SLOT_REGISTERED;
  });
  Post(Activity(67, kTg, 0, 0, 0xABCD));
  EXPECT_TRUE(Has(L(), "cancel 81"));
  EXPECT_TRUE(Has(L(), "slot0 hears 0 at 0"));
  EXPECT_TRUE(Has(L(), "call_CallReportSend 100 43981"));
  EXPECT_EQ(G().call.reported, 1);
  // Closing flag 1: no report step.
  At(9, [](GroupCallState& s) {
    s = {};
    s.state = 9;
    s.call_up = 1;
  });
  Post(Activity(67, kTg, 0, 1));
  EXPECT_FALSE(Has(L(), "call_CallReportSend 100 43981"));
  // Priority 0: the talkgroup is dropped and the activity stopped.
  ScanGroupSet(kTg);
  At(9, [](GroupCallState& s) { s.call.talkgroup = kTg; });
  Post(Activity(67, kOther));
  EXPECT_EQ(G().call.talkgroup, 0u);
  EXPECT_EQ(ScanGroup(), 0) << "trunking's scan group cleared";
  EXPECT_EQ(G().state, 11u) << "stopped: state 9 ends";
  // Call information: stored; reported with the call up.
  TrkEvent info{};
  trk_EventWrite(&info, TRK_EV_ID, 4, 65);
  trk_EventWrite(&info, TRK_EV_LC_CALL_INFO, 4, 0x2222);
  At(4, [](GroupCallState& s) {
    s.call_up = 1;
    s.call.talkgroup = kTg;
    s.call.key = {kTg, 0, 0};
  });
  Post(info);
  EXPECT_EQ(sys_GetBe32(G().call.info), 0x2222u);
  EXPECT_TRUE(Has(L(), "call_CallReportSend  002222")) << "state 4 always makes the information report";
}

// Signalling as the control and traffic channels send it, decoded by the
// link's decoders and published by trunking's link upcall on the event bus,
// reaches the activity: a group voice grant on a known site, and the group
// voice user words of the standard and the manufacturer's format, whose
// talkgroup, emergency bit and call information (the source unit first) it
// takes; a terminator's word makes no report step.
TEST_F(GroupCallTest, DecodedSignallingReachesTheActivityThroughTheBus) {
  namespace pm = p25model;
  FromCp([] {
    TrkSiteMakeKnown();
    (void)cp_SetLinkUpcall(trk_LinkUpcall);
    p25_DecodersTestReset();
  });
  // A grant in state 1: the emergency one outranks.
  struct GrantCase {
    uint8_t options;
    uint16_t tg;
    uint32_t priority;
  };
  for (const GrantCase& c : {GrantCase{0x00, kTg, 12}, GrantCase{0x80, kTg2, GROUP_CALL_PRIORITY_EMERGENCY}}) {
    SCOPED_TRACE(c.tg);
    At(1, [](GroupCallState& s) { s.call = {}; });
    const pm::Tsbk grant = pm::GroupVoiceGrant(c.options, {1, 20}, c.tg, 0x777);
    FromCp([&grant] { p25_DecodeTsbk(0x293, grant.data()); });
    EXPECT_EQ(G().call.talkgroup, c.tg);
    EXPECT_EQ(G().call.channel_word, 0x01000014u) << "identifier 1, number 20";
    EXPECT_EQ(G().call.priority, c.priority);
  }
  struct Case {
    const char* name;
    uint8_t mfid;
    uint8_t options;
    uint16_t tg;
    uint32_t terminator;
    uint32_t state;
    std::function<void(GroupCallState&)> set;
    uint32_t want;
    const char* step;  // the selection or the report; nullptr: neither
  };
  const Case cases[] = {
      {"0x43 in 4, not selected", 0, 0x00, kTg, 0, 4, [](GroupCallState& s) { s.call.talkgroup = kTg; }, 4,
       "trk_LoadGroupKeySelection 4 0 65534"},
      {"0x9047 changes the talkgroup", 0x90, 0x00, kTg2, 0, 6, [](GroupCallState& s) { s.call.selected = 1; }, 6,
       "trk_LoadGroupKeySelection 5 0 65534"},
      {"0x43 with the call up in 3: report", 0, 0x80, kTg, 0, 3,
       [](GroupCallState& s) {
         s.call_up = 1;
         s.call.talkgroup = kTg;
         s.call.selected = 1;
       },
       // The word made the received call a group call (CallType 1): the
       // report step takes the hang on to the traffic channel.
       4, "call_CallReportSend 100 11259375"},
      {"0x9047 of a terminator: hang, no report", 0x90, 0x00, kTg, 1, 3,
       [](GroupCallState& s) {
         s.call_up = 1;
         s.call.talkgroup = kTg;
         s.call.selected = 1;
       },
       9, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.state, [&](GroupCallState& s) {
      s = {};
      s.state = c.state;
      s.in_service = 1;
      if (c.set) c.set(s);
    });
    const pm::LcWord word = pm::GroupVoiceUserLc(c.options, c.tg, 0xABCDEF, c.mfid);
    const uint32_t terminator = c.terminator;
    FromCp([&word, terminator] { (void)p25_DecodeLinkControl(word.data(), terminator); });
    EXPECT_EQ(G().state, c.want);
    EXPECT_EQ(G().call.talkgroup, c.tg);
    EXPECT_EQ(G().call.grant_emergency, c.options >> 7);
    EXPECT_EQ(sys_GetBe32(G().call.info), 0xABCDEFu) << "the call information's source unit";
    Strings steps;
    for (const std::string& s : L())
      if (s.rfind("trk_LoadGroupKeySelection", 0) == 0 || s.rfind("call_CallReportSend", 0) == 0) steps.push_back(s);
    EXPECT_EQ(steps, c.step != nullptr ? Strings{c.step} : Strings{});
  }
}

// The step of a case that selects the talkgroup (seen in the selection count).
constexpr const char* kSelected = "selected";
// The step of a case that forgets the pending talkgroup.
constexpr const char* kForgotten = "forgotten";

TEST_F(GroupCallTest, ChannelCheckBranches) {
  // Key group 95 carries the affiliated group kTg: its image, and kTg's map.
  OnPers([] { ActivityKey(95, {kTg}); });
  struct Case {
    const char* name;
    std::function<void()> set;
    uint8_t tag;
    uint32_t want;
    const char* step;
  };
  const Case cases[] = {
      {"out of service: follows at once", [] {
         trk_SiteEventsTestEdit()->serviceHold = (true) ? 1 : 0;
         PendingGroup(kTg);
       },
       0, 5, kForgotten},
      {"no pending registration, registration held: service request", nullptr, 0, 3, "isp 0 0 group 100"},
      {"no pending registration",
       [] { trk_RegistrationRecordsTestEdit()->registration.regField0 = 0; },  // none held
       0, 0, "slot0 hears 1 at 0"},
      {"pending affiliated group: service request",
       [] {
         PendingGroup(kTg);  // its selection restarts the registration machine
         RegistrationPending(true);
       },
       0, 3, "isp 0 0 group 100"},
      {"scan talkgroup mapped through an alias image",
       [] { RegistrationPending(true); },
       0, 3, nullptr},
      {"0x1CA0C set",
       [] {
         PendingGroup(102);  // its selection restarts the registration machine
         RegistrationPending(true);
       },
       0, 0, "slot0 hears 1 at 0"},
      {"0x1CA0C set, remembered argument: selected",
       [] {
         PendingGroup(102);  // its selection restarts the registration machine
         RegistrationPending(true);
       },
       1, 8, kSelected},
      {"no talkgroup: the group in use is an alias without an image",
       [] {
         RegistrationPending(true);
         OnPers([] { ActivityKey(kTg); });
       },
       0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trk_SiteEventsTestEdit()->serviceHold = (false) ? 1 : 0;
    trk_RegistrationRecordsTestEdit()->affiliation.group = kTg;  // the group in use
    trk_RegistrationRecordsTestEdit()->registration.regField0 = 1;  // the registration held
    RegistrationPending(false);
    PendingGroup(0);
    if (c.set) c.set();
    At(0, [](GroupCallState& s) { s = {}; });
    const uint32_t selections = trk_SelectedGroupTestView().count;
    Register(0, Hear<0>, c.tag);
    EXPECT_EQ(G().state, c.want);
    if (c.step == kForgotten) {
      EXPECT_EQ(trk_PendingGroupGet(), 0) << "the pending talkgroup forgotten";
    } else if (c.step == kSelected) {
      EXPECT_EQ(trk_SelectedGroupTestView().count, selections + 1) << "the talkgroup selected";
    } else if (c.step != nullptr) {
      bool found = false;
      for (const std::string& s : L()) found = found || s.rfind(c.step, 0) == 0;
      EXPECT_TRUE(found) << c.step << " " << ::testing::PrintToString(L());
    }
  }
}

TEST_F(GroupCallTest, CallReports) {
  // The talkgroup's alias in list 0 (record 6, text 3) and the source unit's
  // in the current network's unit alias list (text 4).
  Rows aliases;
  TalkgroupRecord(&aliases, 6, kTg, 0);
  aliases[{0x1CA04, 6}] = 3;
  aliases[{0x1CC02, 0}] = 0xABCD;
  aliases[{0x1CC03, 0}] = 0;
  aliases[{0x1CC04, 0}] = 4;
  PlanGroups(aliases, {{202, 7}, {0x49, 8}},
             {{{0x14900, 3}, {'F', 'i', 'r', 'e'}}, {{0x14900, 4}, {'E', 'n', 'g', 'i', 'n', 'e', ' ', '7'}}});
  trk_ChannelContextTestEdit()->channelIndex = 0;
  const uint8_t info[12] = {0x00, 0x00, 0xAB, 0xCD};
  OnPers([&] { pers_GroupCallInfoReport({kTg, 0, 0}, info, 1); });
  ASSERT_EQ(Cs().reports, 1u);
  const CallReport r = Cs().lastReport;
  EXPECT_STREQ(r.source, "00ABCD");
  EXPECT_STREQ(r.talkgroup_alias, "Fire");
  EXPECT_STREQ(r.source_alias, "Engine 7");
  EXPECT_EQ(r.emergency, 1);
  uint8_t node = 0, port = 0;
  OnPers([&] {
    node = sys_LocalNodeId();
    port = sys_LocalPortId();
  });
  EXPECT_EQ(r.node, node);
  EXPECT_EQ(r.port, port);

  struct Case {
    uint8_t mark, second, own_only;
    bool alias;
  };
  for (const Case& c : {Case{1, 1, 0, false}, Case{1, 0, 0, true}, Case{0, 1, 1, false}}) {
    SCOPED_TRACE(c.mark * 100 + c.second * 10 + c.own_only);
    OnPers([&] {
      trk_GroupActivityTestClear();
      if (c.alias) ActivityKey(kTg);
    });
    L().clear();
    const uint32_t notes = pers_ObserverLastNote().notes;
    OnPers([&] { pers_GroupCallAnnounce({kTg, 0, 0}, info, c.mark, c.second, c.own_only); });
    const CallReport a = Cs().lastReport;
    EXPECT_STREQ(a.talkgroup, "100");
    EXPECT_STREQ(a.source, "43981");
    EXPECT_EQ(a.mark, c.mark);
    EXPECT_EQ(a.mark_second, c.mark && c.second ? 1 : 0);
    const PersObserverNote note = pers_ObserverLastNote();
    EXPECT_EQ(note.notes, notes + (c.own_only == 0 ? 1 : 0)) << "the observer rows' note";
    if (c.own_only == 0) {
      EXPECT_EQ(note.kind, c.alias ? 2u : 1u);
      EXPECT_EQ(note.mark, c.mark);
      EXPECT_EQ(note.sourceUnit, 43981u);
    }
    EXPECT_EQ(a.own_unit, kOwn) << "the template carries this unit; the announce sets it again unless own-only";
    EXPECT_EQ(a.node, 4);
    EXPECT_EQ(a.port, 2);
  }
  // The template is always there (node 4, port 2): no log entry.
  OnPers([&] { pers_GroupCallAnnounce({kTg, 0, 0}, info, 0, 0, 1); });
  EXPECT_FALSE(tk::Logged(PERS_LOG_GROUP_CALL_TEMPLATE));
  EXPECT_EQ(Cs().reports, 5u);
}

TEST_F(GroupCallTest, ArbitraryEventsInEveryStateNeverStopTheRadio) {
  // Events carry what the air delivered: any payload, in any state, with
  // requesters attached, leaves the radio running.
  const uint32_t ids[] = {0, 2, 3, 77, 0x9048, 39, 33, 0x9006, 0x9007, 45, 67, 0x9047, 65, 0x9002, 0x9003, 73};
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (uint32_t state = 0; state < GROUP_CALL_STATES; ++state) {
    for (uint32_t id : ids) {
      SCOPED_TRACE(state * 0x10000 + id);
      At(state, [](GroupCallState& s) {
        s.slots[0] = {Hear<0>, 0, 0};
        s.slot_state[0] = GROUP_SLOT_REGISTERED;
        s.call_up = static_cast<uint8_t>(s.state & 1);
      });
      TrkEvent e{};
      for (uint8_t& byte : e.bytes) byte = next();
      trk_EventWrite(&e, TRK_EV_ID, 4, id);
      if ((state & 2) != 0) trk_EventWrite(&e, TRK_EV_TARGET, 4, kOwn);
      Post(e);
      ASSERT_EQ(tk::LastFatal(), nullptr);
      ASSERT_LT(G().state, GROUP_CALL_STATES);
    }
  }
}

}  // namespace
