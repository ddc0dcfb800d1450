// Site status: sequences of status broadcasts and what they leave (the three
// flags, the site record, the shared NAC/WACN/System, the hunt evaluation and
// the channel table calls), site trunking, the control channel type, the
// secondary and adjacent channels, the status words from link control, the
// network-connection callback, the listener list and the site report bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cp/core/shared_state.h"
#include "pers/core/pers_routing.h"
#include "storage/factory_codeplug.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/learn_tap.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/site_kit.h"
#include "trunking/hunt_controller.h"
#include "trunking/channel_table.h"
#include "trunking/operation_state.h"
#include "trunking/registration_machine.h"
#include "trunking/roaming_list.h"
#include "trunking/site_evaluation.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"
#include "trunking/trk_site.h"

namespace {

using Strings = std::vector<std::string>;
using Mod = void (*)(SiteRecord& r);

void Channel(TrkEvent* e, uint32_t at, TrkChannel c) {
  trk_EventWrite(e, at, 1, c.identifier);
  trk_EventWrite(e, at + 2, 2, c.number);
}

TrkEvent Rfss(const SiteRecord& r, uint32_t id = 58) {
  TrkEvent e{};
  trk_EventWrite(&e, TRK_EV_ID, 4, id);
  trk_EventWrite(&e, TRK_EV_NAC, 2, r.nac);
  trk_EventWrite(&e, TRK_EV_RFSS_SYSTEM, 2, r.systemId);
  trk_EventWrite(&e, TRK_EV_RFSS_LRA, 1, r.lra);
  trk_EventWrite(&e, TRK_EV_RFSS_ID, 1, r.rfssId);
  trk_EventWrite(&e, TRK_EV_RFSS_SITE, 1, r.siteId);
  trk_EventWrite(&e, TRK_EV_RFSS_CLASS, 1, r.serviceClass);
  trk_EventWrite(&e, TRK_EV_RFSS_ACTIVE, 1, r.networkActive);
  trk_EventWrite(&e, TRK_EV_RFSS_EXPLICIT, 1, r.explicitChannels);
  Channel(&e, TRK_EV_STS_CHANNEL_T, r.channelT);
  Channel(&e, TRK_EV_STS_CHANNEL_R, r.channelR);
  return e;
}

TrkEvent Net(const SiteRecord& r, uint32_t id = 59) {
  TrkEvent e{};
  trk_EventWrite(&e, TRK_EV_ID, 4, id);
  trk_EventWrite(&e, TRK_EV_NAC, 2, r.nac);
  trk_EventWrite(&e, TRK_EV_NET_WACN, 4, r.wacn);
  trk_EventWrite(&e, TRK_EV_NET_SYSTEM, 2, r.systemId);
  trk_EventWrite(&e, TRK_EV_NET_LRA, 1, r.lra);
  trk_EventWrite(&e, TRK_EV_NET_CLASS, 1, r.serviceClass);
  trk_EventWrite(&e, TRK_EV_NET_EXPLICIT, 1, r.explicitChannels);
  Channel(&e, TRK_EV_STS_CHANNEL_T, r.channelT);
  Channel(&e, TRK_EV_STS_CHANNEL_R, r.channelR);
  return e;
}

std::string Flags() {
  const SiteRecord s = trk_SiteTestCurrent();
  return std::to_string(s.rfssValid) + std::to_string(s.networkValid) + std::to_string(s.onPrimary);
}

Strings g_heard;

// The sites offered to the channel table, also in the calls recorded here.
struct SiteCalls {
  Strings calls;
  Strings* log = nullptr;
};
SiteCalls& Recorded() {
  static SiteCalls r;
  return r;
}
std::vector<SiteRecord>& SiteLearned() {
  static std::vector<SiteRecord> v;
  return v;
}
void SiteLearnTap(const SiteRecord* s) {
  SiteLearned().push_back(*s);
  char text[64];
  std::snprintf(text, sizeof text, "trk_LearnChannelEntry %x %x %x %x", static_cast<unsigned>(s->wacn), s->systemId,
                s->rfssId, s->siteId);
  Recorded().calls.push_back(text);
  if (Recorded().log != nullptr) Recorded().log->push_back(text);
}

class SiteTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_heard.clear();
    Cp([] {
      HuntTapInto(Recorded());
      Recorded() = {};
      SiteLearned().clear();
      trk_OperationTestPowerUp();
      trk_ChannelTableTestSetLearnTap(SiteLearnTap);
      SiteLearned().clear();
      trk_SiteInit();
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = 3;
      s->HomeWacn = kKitWacn;
      s->HomeSystem = kKitSystem;
      TrkHomeFromSharedState();
      trk_IdenStore(kKitPlan, kKitChannel.identifier, kKitSystem, kKitWacn);
      trk_IdenStore({851'006'250, 806'006'250, 12'500, 1}, 2, kKitSystem, kKitWacn);
      cp_SetRxFrequency(kKitRxHz);
    });
  }
  void TearDown() override {
    trk_ChannelTableTestSetLearnTap(nullptr);
    BootedTest::TearDown();
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
};

struct Step {
  char kind;  // 'R' RFSS status, 'N' network status
  Mod mod;
};

void Apply(const Step& s) {
  SiteRecord r = TrkKitSite();
  if (s.mod != nullptr) s.mod(r);
  const TrkEvent e = s.kind == 'R' ? Rfss(r) : Net(r);
  if (s.kind == 'R')
    trk_SiteOnRfssStatus(&e);
  else
    trk_SiteOnNetworkStatus(&e);
}

TEST_F(SiteTest, StatusSequencesSetTheThreeFlags) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string flags;  // rfssValid, networkValid, onPrimary
    uint32_t evaluations;
  };
  const Mod other_system = [](SiteRecord& r) { r.systemId = 0x124; };
  const Mod other_wacn = [](SiteRecord& r) { r.wacn = 0xBEE01; };
  const Mod other_channel = [](SiteRecord& r) { r.channelT = r.channelR = {1, 11}; };
  const Mod other_site = [](SiteRecord& r) { r.siteId = 4; };
  const Case cases[] = {
      {"network then RFSS", {{'N', nullptr}, {'R', nullptr}}, "111", 2},
      {"RFSS then network", {{'R', nullptr}, {'N', nullptr}}, "111", 2},
      {"RFSS of another system clears the network status", {{'N', nullptr}, {'R', other_system}}, "100", 2},
      {"... until the matching network status",
       {{'N', nullptr}, {'R', other_system}, {'N', other_system}},
       "000",
       3},  // 0x124 is not allowed
      {"network status of another system clears the RFSS status, then the matching one",
       {{'R', nullptr}, {'N', other_channel}, {'R', nullptr}, {'N', nullptr}},
       "111",
       4},
      {"a system not allowed clears all three", {{'N', nullptr}, {'R', nullptr}, {'N', other_wacn}}, "000", 3},
      {"another site of the same system needs no new network status", {{'N', nullptr}, {'R', other_site}}, "111", 2},
      {"not tuned to channel T: not on the primary", {{'N', other_channel}, {'R', other_channel}}, "110", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      trk_SiteTestPowerUp();
      trk_HuntStateTestPowerUp();
      SiteLearned().clear();
      for (const Step& s : c.steps) Apply(s);
      EXPECT_EQ(Flags(), c.flags);
      EXPECT_EQ(trk_SiteIsKnown(), c.flags == "111");
      EXPECT_EQ(trk_HuntTestEvaluations(), c.evaluations);
    });
  }
}

TEST_F(SiteTest, AppliedStatusFillsTheSiteRecordAndTheSharedState) {
  Cp([] {
    SiteRecord r = TrkKitSite();
    r.explicitChannels = 1;
    r.channelR = {2, 300};
    const TrkEvent net = Net(r);
    const TrkEvent rfss = Rfss(r);
    trk_SiteOnNetworkStatus(&net);
    trk_SiteOnRfssStatus(&rfss);
    ASSERT_TRUE(trk_SiteIsKnown());
    EXPECT_EQ(trk_SiteGetWacn(), kKitWacn);
    EXPECT_EQ(trk_SiteGetSystemId(), kKitSystem);
    EXPECT_EQ(trk_SiteGetLra(), 1);
    EXPECT_EQ(trk_SiteGetRfssId(), 2);
    EXPECT_EQ(trk_SiteGetSiteId(), 3);
    EXPECT_EQ(trk_SiteGetServiceClass(), 0x70);
    EXPECT_EQ(trk_SiteGetExplicit(), 1);
    EXPECT_TRUE(trk_SiteGetChannelT() == kKitChannel);
    EXPECT_TRUE(trk_SiteGetChannelR() == (TrkChannel{2, 300}));
    EXPECT_TRUE(trk_SiteNetworkActive());
    EXPECT_TRUE(trk_IsCurrentSite(kKitWacn, kKitSystem, 2, 3));
    EXPECT_FALSE(trk_IsCurrentSite(kKitWacn, kKitSystem, 2, 4));
    const RadioSharedState* s = cp_SharedStateGet();
    EXPECT_EQ(s->RxNac, 0x293);
    EXPECT_EQ(s->CurrentWacn, kKitWacn);
    EXPECT_EQ(s->CurrentSystem, kKitSystem);
    // The learned site.
    ASSERT_FALSE(SiteLearned().empty());
    EXPECT_EQ(SiteLearned().back().siteId, 3);
    EXPECT_EQ(trk_GetCchType(), 0u);
  });
}

TEST_F(SiteTest, SiteTrunkingAndTheControlChannelType) {
  struct Case {
    const char* what;
    uint16_t active;
    uint32_t rating;
    uint32_t operation;
    uint32_t options;
    bool entry_is_site, registered;
    uint16_t service_class;
    Strings calls;  // after the network status
    bool demoted;   // the site's entry set to control state 3
    std::string flags;
    uint32_t cch;
  };
  const std::string site = "bee00 123 2 3";
  const Case cases[] = {
      {"A 1",
       1,
       1,
       3,
       0,
       false,
       false,
       0x70,
       {"trk_LearnChannelEntry " + site},
       false,
       "111",
       0},
      {"A 0, rating 1",
       0,
       1,
       3,
       0,
       false,
       false,
       0x70,
       {"trk_LearnChannelEntry " + site, "trk_HuntControlChannelLost"},
       true,
       "000",  // the hunt clears the site on the loss
       0},
      {"A 0, rating 2, kept by the option with the current entry registered",
       0,
       2,
       3,
       2,
       true,
       true,
       0x70,
       {"trk_LearnChannelEntry " + site},
       true,
       "011",
       0},
      {"A 0, option without registration",
       0,
       2,
       3,
       2,
       true,
       false,
       0x70,
       {"trk_LearnChannelEntry " + site, "trk_HuntControlChannelLost"},
       true,
       "000",  // the hunt clears the site on the loss
       0},
      {"A 0, rating 3 reported, evaluation goes on",
       0,
       3,
       3,
       0,
       false,
       false,
       0x71,
       {"trk_LearnChannelEntry " + site},
       false,
       "111",
       1},
      {"A 0 while LEARNING",
       0,
       1,
       6,
       0,
       false,
       false,
       0x70,
       {"trk_LearnChannelEntry " + site},
       false,
       "111",
       0},
      {"designated: not offered",
       1,
       1,
       3,
       0,
       false,
       false,
       0x171,
       {"trk_LearnChannelEntry " + site},
       false,
       "111",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      trk_SiteTestPowerUp();
      SiteLearned().clear();
      // The site's system a roaming system of the list, with its
      // registration option.
      trk_NetworkSetupTestSetHome({kKitWacn, 0x999, 1, 1});
      const RoamingSystem listed = {kKitWacn, kKitSystem, 0, c.options, 0, 0, 0, 0};
      trk_RoamingListTestLoad(&listed, 1);
      const uint16_t entry = TrkKitTableEntry();
      ChannelRuntime rt = trk_ChannelRuntimeTestGet(entry);
      rt.effectivePriority = c.rating;
      trk_ChannelRuntimeTestSet(entry, rt);
      if (!c.entry_is_site) trk_ClearCurrentChannelEntry();
      trk_RegistrationTestEdit()->registeredUnit = c.registered ? 1 : 0;
      trk_OperationTestSet(c.operation);
      SiteRecord r = TrkKitSite();
      r.networkActive = c.active;
      r.serviceClass = c.service_class;
      trk_SiteApplyRfssStatus(&r);
      static Strings calls;  // the table's and the hunt's calls in order
      calls.clear();
      Recorded().log = &calls;
      trk_SiteApplyNetworkStatus(&r);
      Recorded().log = nullptr;
      trk_ClearSystemList();
      EXPECT_EQ(calls, c.calls);
      EXPECT_EQ(trk_GetEntryControlState(entry) == 3, c.demoted);
      EXPECT_EQ(Flags(), c.flags);
      EXPECT_EQ(trk_GetCchType(), c.cch);
    });
  }
  EXPECT_EQ(trk_CchTypeFromServiceClass(0x100), 2u);
  EXPECT_EQ(trk_CchTypeFromServiceClass(0x01), 1u);
  EXPECT_EQ(trk_CchTypeFromServiceClass(0xFE), 0u);
}

// The secondary control channels reach the list of the site evaluation
// (duplicates kept once) only for a known site in the channel table; the
// accepted adjacent site, offered for measurement, moves the idle radio to
// BACKGROUND.
TEST_F(SiteTest, SecondaryAndAdjacentChannels) {
  Cp([] {
    trk_SiteEvaluationTestPowerUp();
    const auto secondary = [] {
      const SiteEvaluationView v = trk_SiteEvaluationTestView();
      std::vector<uint32_t> out;
      for (uint32_t f : v.secondary)
        if (f != 0) out.push_back(f);
      return out;
    };
    TrkEvent sccb{};
    trk_EventWrite(&sccb, TRK_EV_ID, 4, 57);
    Channel(&sccb, TRK_EV_SCCB_FIRST, {1, 20});
    trk_EventWrite(&sccb, TRK_EV_SCCB_FIRST_CLASS, 1, 0x04);
    Channel(&sccb, TRK_EV_SCCB_SECOND, {1, 30});
    trk_EventWrite(&sccb, TRK_EV_SCCB_SECOND_CLASS, 1, 0x04);
    trk_SiteOnSecondaryChannels(&sccb);  // the site is not known: nothing
    EXPECT_TRUE(secondary().empty());
    TrkSiteMakeKnown();
    (void)TrkKitTableEntry();
    trk_SiteOnSecondaryChannels(&sccb);
    trk_EventWrite(&sccb, TRK_EV_SCCB_SECOND_CLASS, 1, 0xFB);  // every bit but the backup bit
    trk_SiteOnSecondaryChannels(&sccb);
    TrkEvent exp{};
    trk_EventWrite(&exp, TRK_EV_ID, 4, 41);
    Channel(&exp, TRK_EV_SCCB_EXP_CHANNEL_T, {1, 40});
    Channel(&exp, 36, {2, 50});  // its inbound channel
    trk_EventWrite(&exp, TRK_EV_SCCB_EXP_CLASS, 1, 0x04);
    trk_SiteOnSecondaryChannels(&exp);
    EXPECT_EQ(secondary(), (std::vector<uint32_t>{851'256'250, 851'381'250, 851'506'250}));

    // Adjacent sites (the current site in the channel table): class 95 not
    // stored, 96 stored and offered.
    SiteLearned().clear();
    trk_OperationTestSet(TRK_OP_IDLE);
    trk_OperationTestSetEnabled(true);
    for (uint32_t service_class : {0x5Fu, 0x60u}) {
      TrkEvent adj{};
      trk_EventWrite(&adj, TRK_EV_ID, 4, 60);
      trk_EventWrite(&adj, TRK_EV_ADJ_SYSTEM, 2, kKitSystem);
      trk_EventWrite(&adj, TRK_EV_ADJ_RFSS, 1, 2);
      trk_EventWrite(&adj, TRK_EV_ADJ_SITE, 1, 9);
      trk_EventWrite(&adj, TRK_EV_ADJ_CLASS, 1, service_class);
      Channel(&adj, TRK_EV_STS_CHANNEL_T, {1, 60});
      trk_SiteOnAdjacentStatus(&adj);
    }
    ASSERT_EQ(SiteLearned().size(), 1u);
    EXPECT_EQ(SiteLearned()[0].serviceClass, 0x60);
    EXPECT_EQ(SiteLearned()[0].wacn, kKitWacn);  // 0 in the event: the current WACN
    EXPECT_EQ(trk_GetTrunkingOperation(), TRK_OP_BACKGROUND) << "the offered neighbour";
    trk_StopSiteEvaluation();
    trk_OperationTestSetEnabled(false);
  });
}

// Status words from link control (events 75 and 76) complete a site the
// radio knows and hand it to the channel table; a word without the System
// ID (RFSS) or without LRA and class (network) takes them from the site.
TEST_F(SiteTest, StatusWordsFromLinkControl) {
  struct Case {
    const char* what;
    uint32_t id;
    Mod mod;
    uint8_t absent;
    bool learned;
  };
  const Case cases[] = {
      {"RFSS, matching", 76, nullptr, 0, true},
      {"RFSS, another site", 76, [](SiteRecord& r) { r.siteId = 4; }, 0, false},
      {"RFSS, System ID absent", 76, [](SiteRecord& r) { r.systemId = 0; }, 1, true},
      {"RFSS, System ID 0 not marked absent", 76, [](SiteRecord& r) { r.systemId = 0; }, 0, false},
      {"network, matching", 75, nullptr, 0, true},
      {"network, another WACN", 75, [](SiteRecord& r) { r.wacn = 0xBEE01; }, 0, false},
      {"network, LRA and class absent", 75,
       [](SiteRecord& r) {
         r.lra = 0;
         r.serviceClass = 0;
       },
       1, true},
      {"network, LRA 0 not marked absent", 75, [](SiteRecord& r) { r.lra = 0; }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      trk_SiteTestPowerUp();
      trk_HuntStateTestPowerUp();
      TrkSiteMakeKnown();
      SiteLearned().clear();
      SiteRecord r = TrkKitSite();
      r.channelT = {2, 40};
      r.channelR = {2, 41};
      if (c.mod != nullptr) c.mod(r);
      TrkEvent e = c.id == 76 ? Rfss(r, 76) : Net(r, 75);
      trk_EventWrite(&e, TRK_EV_STS_ABSENT, 1, c.absent);
      if (c.id == 76)
        trk_SiteOnRfssStatus(&e);
      else
        trk_SiteOnNetworkStatus(&e);
      ASSERT_EQ(SiteLearned().size(), c.learned ? 1u : 0u);
      EXPECT_EQ(trk_HuntTestEvaluations(), 0u);
      if (!c.learned) return;
      const SiteRecord& l = SiteLearned()[0];
      EXPECT_EQ(l.wacn, kKitWacn);
      EXPECT_EQ(l.systemId, kKitSystem);
      EXPECT_EQ(l.lra, 1);
      EXPECT_EQ(l.rfssId, 2);
      EXPECT_EQ(l.siteId, 3);
      EXPECT_EQ(l.serviceClass, 0x70);
      EXPECT_EQ(l.networkActive, 1);
      EXPECT_TRUE(l.channelT == (TrkChannel{2, 40}));
      EXPECT_TRUE(l.channelR == (TrkChannel{2, 41}));
      EXPECT_EQ(l.rfssValid + l.networkValid + l.onPrimary, 3);
      EXPECT_TRUE(trk_SiteGetChannelT() == kKitChannel);  // the current site unchanged
    });
  }
}

void HeardActive(const uint8_t* active) { g_heard.push_back("active " + std::to_string(*active)); }
void ListenerA(const SiteRecord* s) { g_heard.push_back("A " + std::to_string(s->siteId)); }
void ListenerB(const SiteRecord* s) { g_heard.push_back("B " + std::to_string(s->siteId)); }

TEST_F(SiteTest, NetworkConnectionCallbackAndSiteListeners) {
  // The network records the home system's registration option is read from.
  ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
  Cp([] {
    trk_SetNetworkActiveCallback(HeardActive);  // told at once
    trk_AddSiteListener(ListenerA);
    trk_AddSiteListener(ListenerB);
    trk_AddSiteListener(ListenerA);  // listed once, at the end
    trk_AddSiteListener(nullptr);
    TrkSiteListenerFn got[4];
    ASSERT_EQ(trk_SiteTestListeners(got, 4), 2u);
    EXPECT_EQ(got[0], ListenerB);
    EXPECT_EQ(got[1], ListenerA);
    TrkSiteMakeKnown();  // A 1: a change; the RFSS status completes the site
    SiteRecord r = TrkKitSite();
    trk_SiteApplyNetworkStatus(&r);  // known: the listeners hear it
    r.networkActive = 0;
    trk_SiteApplyRfssStatus(&r);
    trk_SiteApplyRfssStatus(&r);  // no change
  });
  // The inactive network loses the control channel: the hunt clears the
  // site, which the listeners hear.
  EXPECT_EQ(g_heard, (Strings{"active 0", "active 1", "B 3", "A 3", "active 0", "B 3", "A 3"}));
}

TEST_F(SiteTest, SiteReportGoldenBytes) {
  static std::vector<uint8_t> body;
  body.clear();
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id == TRK_MSG_SITE_REPORT) body.assign(b, b + n);
  });
  Cp([] {
    TrkSiteMakeKnown();
    SiteRecord r = TrkKitSite();
    r.siteId = 0x103;  // bit 8: an override site marker, cleared in the report
    r.serviceClass = 0x170;
    r.explicitChannels = 1;
    trk_SiteApplyRfssStatus(&r);
    const uint8_t quality[TRK_LINK_QUALITY_SIZE] = {0xF0, 0xFF, 0xB0, 0xFF, 0x03, 0x21};
    trk_SetLinkQuality(quality);
    trk_SendSiteReport();
  });
  tk::RunFor(50);
  pers_MessageTap(nullptr);
  ASSERT_EQ(body.size(), TRK_SITE_REPORT_BYTES - 8);
  const uint8_t node = body[0];
  const uint8_t port = body[1];
  EXPECT_EQ(body, (std::vector<uint8_t>{node, port, node, port, 1,    0,    0,    0,    0x00, 0x0B, 0xEE,
                                        0x00, 0x01, 0x23, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x70,
                                        0x00, 0x01, 0x01, 0x00, 0x03, 0x21, 0,    0,    0,    0}));
}

}  // namespace
