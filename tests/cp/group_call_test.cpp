// The trunked group call activity: its timers and time-outs, the priority
// rule, activation, a talk request through to the hang and back, the
// requester slots, trunking's responses, grants, announcements and call
// activity, the channel check and the two call reports. Trunking, the call
// services and the observer rows are stand-ins; the network scan is real
// and is seen through its queries and what it tells the stand-ins.
#include <gtest/gtest.h>

#include <cstring>

#include "calls/call_group_call_standins.h"
#include "calls/signalling_requests.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/group_call.h"
#include "keymgmt/kmm_key_refs.h"
#include "pers/pers_observer_standins.h"
#include "pers/pers_task.h"
#include "tests/cp/netscan_fixture.h"
#include "trunking/trk_group_call_standins.h"

namespace {

using Strings = std::vector<std::string>;

std::vector<std::vector<uint8_t>> g_on_traffic;

class GroupCallTest : public NetScanTest {
 protected:
  static constexpr uint16_t kTg = 100;    // trunking's affiliated group: in the scan's filter
  static constexpr uint16_t kTg2 = 101;   // announced: in the filter, priority 11
  static constexpr uint16_t kOther = 55;  // not in the filter
  static constexpr uint32_t kOwn = 0x123456;

  void SetUp() override {
    NetScanTest::SetUp();
    Plan();
    trk_GroupCallStandinsTestReset();
    call_GroupCallStandinsTestReset();
    pers_ObserverStandinsTestReset();
    kmm_KeyRefStandinClear();
    call_SignallingFake()->indications.clear();
    Gc().log = &L();
    Cs().log = &L();
    pers_ObserverFake()->log = &L();
    Trk().affiliated_group = kTg;
    Trk().announced_group = kTg2;
    Trk().hold_ms = 3000;
    Trk().dwell_ms = 2000;
    g_on_traffic.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (id == GROUP_CALL_MSG_ON_TRAFFIC) g_on_traffic.emplace_back(body, body + n);
    });
    OnPers([] {
      pers_GroupCallTestReset();
      pers_GroupCallActivate(Done, Status, Request, 0, 0);
    });
    L().clear();
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    NetScanTest::TearDown();
  }

  static TrkGroupCallFake& Gc() { return *trk_GroupCallFake(); }
  static CallGroupCallFake& Cs() { return *call_GroupCallFake(); }
  static GroupCallState& G() { return *pers_GroupCallTestState(); }

  static void Done(uint32_t, const GroupCallRecord* r) { L().push_back("done " + std::to_string(r->words[0])); }
  static void Status(uint32_t, const GroupCallRecord* r) { L().push_back("status " + std::to_string(r->words[0])); }
  static void Request(uint32_t, const GroupCallRecord* r) { L().push_back("request " + std::to_string(r->words[0])); }
  template <int N>
  static void Hear(const ServiceResult* r) {
    L().push_back("slot" + std::to_string(N) + " hears " + std::to_string(r->value) + " at " + std::to_string(r->slot));
  }

  // The state set as it stands (no entry step), the log cleared.
  static void At(uint32_t state, std::function<void(GroupCallState&)> more = nullptr) {
    OnPers([&] {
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
    trk_EventWrite(&e, 40, 1, 1);
    trk_EventWrite(&e, 41, 1, closing);
    trk_EventWrite(&e, 52, 2, tg);
    trk_EventWrite(&e, 64, 4, source);
    trk_EventWrite(&e, 82, 1, emergency);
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
  static std::vector<uint32_t> Indications() {
    std::vector<uint32_t> v;
    for (const IndicationRecord& r : call_SignallingFake()->indications) v.push_back(r.kind);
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
  };
  const Case cases[] = {
      {"1", 0, 1, nullptr, 2000},
      {"6", 0, 6, nullptr, 2000},
      {"7", 0, 7, nullptr, 2000},
      {"11", 0, 11, nullptr, 2000},
      {"12", 0, 12, nullptr, 2000},
      {"4", 0, 4, nullptr, 1300},
      {"4, response kind 2", 0, 4, [] { G().response_kind = 2; }, 3000},
      {"4, grant-wait flag", 0, 4, [] { Gc().grant_wait = true; }, 0},
      {"8", 0, 8, nullptr, 1200},
      {"10", 0, 10, [] { Gc().response_wait_ms = 4500; }, 4500},
      {"10, no wait", 0, 10, nullptr, 0},
      {"3", 0, 3, nullptr, 0},
      {"5", 0, 5, nullptr, 0},
      {"0 from 3 with a requester, hold 800", 3, 0, [] { Trk().hold_ms = 800; }, 1200},
      {"0 from 6 with a requester, hold 5000", 6, 0, [] { Trk().hold_ms = 5000; }, 5000},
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
    Gc().grant_wait = false;
    Gc().response_wait_ms = 0;
    Trk().hold_ms = 3000;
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
      {"observer flag", [] { pers_ObserverFake()->flag = 1; }, true},
      {"dwell 0", [] { Trk().dwell_ms = 0; }, true},
      {"dwell 2000", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pers_ObserverFake()->flag = 0;
    Trk().dwell_ms = 2000;
    At(0, [&](GroupCallState& s) {
      s = {};
      S().landed_tg = 0;
      if (c.set) c.set();
    });
    Enter(9);
    // The time-out of state 9 with the in-service flag clear resets.
    EXPECT_EQ(G().state, c.at_once ? 0u : 9u);
    EXPECT_TRUE(Has(L(), "trk_ApplySelectedGroup 0"));
    EXPECT_TRUE(Has(L(), "trk_CallToneRearm"));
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
      {2, 11, false, "call_FeatureRequestPost 0 2"}, {3, 9, false, "trk_CallToneRearm"},
      {4, 11, true, "call_FeatureRequestPost 0 2"},  {5, 5, false, nullptr},
      {6, 11, false, "call_FeatureRequestPost 0 2"}, {7, 11, false, "call_FeatureRequestPost 0 2"},
      {8, 0, false, "call_FeatureReleasePost 0"},    {9, 0, false, "call_FeatureReleasePost 0"},
      {10, 9, false, "trk_CallToneRearm"},  // the request again: without a requester the hang starts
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
      EXPECT_TRUE(Has(L(), c.step)) << c.step;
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
  Trk().aliases = {90, 91, 92};
  Trk().alias_flags[90] = {1, 0};
  Trk().alias_flags[91] = {2, 0};
  Trk().alias_flags[92] = {0, 0};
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
    Trk().out_of_service = c.out_of_service;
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
  OnPers([] { pers_GroupCallTestReset(); });
  L().clear();
  Gc() = {};
  Gc().log = &L();
  OnPers([] { pers_GroupCallActivate(Done, Status, Request, 0, 0); });
  EXPECT_EQ(Gc().subscribed, (std::vector<uint32_t>{0, 2, 3, 77, 0x9048, 39, 33, 0x9006, 0x9007, 45, 67, 0x9047, 65,
                                                    0x9002, 0x9003, 73}));
  Strings registrations;
  for (const std::string& s : L())
    if (s.rfind("trk_EventSubscribe", 0) != 0) registrations.push_back(s);
  EXPECT_EQ(registrations, (Strings{"trk_PostReportEvent 0", "trk_PostReportEvent 1", "trk_PostReportEvent 2",
                                    "trk_PostReportEvent 3", "trk_RegisterClient", "trk_AddRegistrationListener",
                                    "trk_EventHandleAlloc", "trk_GroupModuleRegister"}));
  EXPECT_EQ(G().client_id, 7);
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
    EXPECT_FALSE(Has(L(), "trk_RegisterClient")) << "registered once only";
  }
}

TEST_F(GroupCallTest, TalkRequestToHangAndBack) {
  Gc().pending_group = kTg;
  Trk().affiliation_group2 = kTg;  // current: the scan may land on it
  Trk().active_group = kTg;
  Gc().pending_registration = true;
  Gc().has_registration = true;
  // A requester in state 0: the channel check finds the affiliated group and
  // asks for the group voice service.
  Register(0, Hear<0>);
  EXPECT_EQ(G().state, 3u);
  EXPECT_EQ(G().tg_in_use, kTg) << "trunking's active group";
  EXPECT_TRUE(Has(L(), "trk_GroupVoiceRequest 100"));
  EXPECT_EQ(G().handle, 0x51u);
  EXPECT_EQ(S().landed_tg, kTg) << "the scan lands on the talkgroup";
  Set([](NetScanState& s) { s.landed_tg = 0; });  // the scan lets it go again

  // The own grant: the request is cancelled and the grant followed.
  Post(Grant(0x9002, {{kTg, 0x10020030, 0}}, kOwn));
  EXPECT_EQ(G().state, 6u);
  EXPECT_TRUE(Has(L(), "trk_CancelServiceRequest 81"));
  EXPECT_TRUE(Has(L(), "trk_PostClientRequest 7 1 4098 49 0 268566576 0")) << ::testing::PrintToString(L());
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

}  // namespace
