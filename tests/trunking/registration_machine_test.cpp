// The registration and affiliation machine on a booted radio and the virtual
// clock, with a fake request service in place of the real one: its table
// against the design's, the first registration's back-off, the ways through
// registration and affiliation, the site classification, de-registration and
// the request completion rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/time_base.h"
#include "cp/core/shared_state.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/site_kit.h"
#include "trunking/channel_table.h"
#include "trunking/hunt_controller.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"
#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_hunt_state.h"

namespace {

using Strings = std::vector<std::string>;

// The fake request service: each call as text, the last completion kept.
Strings g_machine_requests;
RegDoneFn g_machine_done;
uint64_t g_machine_unit_sent_at;

std::string MachineHex(uint32_t v) {
  std::ostringstream o;
  o << std::hex << std::uppercase << v;
  return o.str();
}

const RegistrationRequestService kMachineFakeRequests = {
    [](RegResultFn) { g_machine_requests.push_back("install"); },
    [] { g_machine_requests.push_back("uninstall"); },
    [](RegDoneFn done, const OwnSuid& c) {
      g_machine_done = done;
      g_machine_unit_sent_at = sys_NowMs();
      g_machine_requests.push_back("unit " + MachineHex(c.unitId) + " " + MachineHex(c.systemId) + " " + MachineHex(c.wacnId));
      return done;
    },
    [](RegDoneFn done, uint32_t unit, const TrkHomeIdentity& id) {
      g_machine_done = done;
      g_machine_requests.push_back("group " + MachineHex(unit) + " " + std::to_string(id.talkgroup));
      return done;
    },
    [](RegDoneFn done, uint32_t unit, uint16_t group, uint16_t announcement) {
      g_machine_requests.push_back("query answer " + MachineHex(unit) + " " + std::to_string(group) + " " +
                           std::to_string(announcement));
      return done;
    },
    [](RegDoneFn done, const OwnSuid&, uint32_t unit, uint16_t group, uint16_t lra, uint16_t previous,
       uint8_t flag) {
      g_machine_done = done;
      g_machine_requests.push_back("location " + MachineHex(unit) + " " + std::to_string(group) + " " + std::to_string(lra) + " " +
                           std::to_string(previous) + " " + std::to_string(flag));
      return done;
    },
    [](RegDoneFn done, const OwnSuid&) {
      g_machine_done = done;
      g_machine_requests.push_back("deregistration");
      return done;
    },
    [] { g_machine_requests.push_back("cancel"); },
};

constexpr TrkHomeIdentity kMachineHome = {100, 0, 0};
constexpr uint32_t kMachineAssigned = 0xABCDEF;

uint32_t g_machine_option;

class RegistrationMachineTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_machine_requests.clear();
    g_machine_done = nullptr;
    g_machine_unit_sent_at = 0;
    g_machine_option = 1;  // the factory's
    Cp([] {
      trk_RegistrationTestUseRequests(&kMachineFakeRequests);
      HuntTapCalls() = {};
      HuntTapInto(HuntTapCalls());
      TrkSiteMakeKnown();
    });
  }
  void TearDown() override {
    trk_RegistrationTestUseRequests(nullptr);
    BootedTest::TearDown();
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static HuntTapRecord& F() { return HuntTapCalls(); }
  static uint32_t State() { return trk_RegistrationState(); }
  // The registration option of the home system: field 0x1E631 of the
  // configured network, the codeplug built again when it changes.
  static void RegOption(uint32_t option) {
    if (option == g_machine_option) return;
    g_machine_option = option;
    uint16_t network = 0;
    Cp([&network] { network = trk_GetConfigNetworkIndex(); });
    ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, {{{0x1E631, network}, option}})), 0u);
  }
  static void Result(uint32_t code, uint32_t value = 0) {
    Cp([=] {
      const RegResult r{code, value};
      trk_RegistrationResult(&r);
    });
  }
  static void Settle(const TrkHomeIdentity& id = kMachineHome) {
    Cp([=] { trk_RegistrationSiteSettled(id); });
  }
  static void Complete(uint32_t kind, uint32_t status) {
    Cp([=] { g_machine_done(kind, status); });
  }
  // The current site as its status blocks give it.
  static void Site(uint16_t system, uint16_t rfss, uint16_t site, uint16_t lra) {
    Cp([=] {
      SiteRecord r = TrkKitSite();
      r.systemId = system;
      r.rfssId = rfss;
      r.siteId = site;
      r.lra = lra;
      trk_SiteApplyNetworkStatus(&r);
      trk_SiteApplyRfssStatus(&r);
    });
  }
  static bool Has(const Strings& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // Started, settled on the kit's site, registered and affiliated with kMachineHome.
  static void Affiliate() {
    Cp([] { trk_RegistrationStart(); });
    Settle();
    tk::RunFor(1'100);
    Result(0, kMachineAssigned);
    Result(4, trk_RegGroupValue(100, 7));
    tk::RunFor(1'000);
    ASSERT_EQ(State(), TRK_REG_SETTLED);
    g_machine_requests.clear();
    F().calls.clear();
  }
};

// The design's table: a number is the next state; - ignored; ! invalid,
// logged; F fatal.
const char* const kMachineDesign[TRK_REG_STATES] = {
    "0 - - - - - - - - - - - - - - - 15 - - - - 1 2 2 2 2 - - - 10",
    "0 - 2 - - - - - - - - - - - - - 15 - - - - - - - - - - - - 10",
    "0 - - 3 3 4 5 - - - - - - - - - 15 - - 2 2 2 2 2 2 - - - - 10",
    "F 6 F F F F F F F F F F F F F F F F F F F F F F F F F F F F",
    "0 - - - - - - - - - - - - - - - 15 - - 2 2 2 2 2 4 2 - - - 10",
    "0 - - - - - - - - - - - - - - - 15 - - 2 2 5 5 5 2 2 - - - 10",
    "0 - - - - 4 - 10 10 8 9 - - - - - 14 - - 2 2 2 2 2 7 - - 16 - 10",
    "0 - - - - 4 - - - - - - - - - - 14 - - 2 2 2 2 2 - - 6 16 - 10",
    "0 - - - - - - - - - - - - - - - 14 - - 2 2 2 2 2 6 6 - - - 10",
    "0 - - - - - - - - - - - - - - - 14 - - 2 2 2 2 2 6 6 - - - 10",
    "0 - - - - 4 - - - - - 11 - - - - 14 - - 2 2 2 13 12 7 10 - 6 6 10",
    "0 - - - - 4 - - - - - - - - - - 14 - - 2 2 2 13 12 6 10 - 6 6 10",
    "0 - 13 - - - - - - - - - - - - - 14 - - 2 2 2 2 2 2 - - - - 10",
    "0 - - - - 4 - - - - - - 10 10 8 5 14 - - 2 2 2 2 2 2 - - 16 - 10",
    "0 - - - - - - - - - - - - - - - 14 15 15 - - ! ! ! ! ! - - - 10",
    "F 0 F F F F F F F F F F F F F F F F F F F F F F F F F F F F",
    "0 - - - - - - - - - - - - - - - 14 - - 2 2 2 2 2 6 6 - 16 - 10",
};

TEST_F(RegistrationMachineTest, TableCellsAreTheDesigns) {
  const int32_t s = TRK_REG_STATES;
  const int32_t* table = trk_RegistrationTable();
  for (uint32_t state = 0; state < TRK_REG_STATES; ++state) {
    std::istringstream row(kMachineDesign[state]);
    std::string cell;
    uint32_t event = 0;
    for (; row >> cell; ++event) {
      ASSERT_LT(event, TRK_REG_EVENTS) << state;
      const int32_t want = cell == "-" ? s + 1 : cell == "!" ? s + 2 : cell == "F" ? s + 3 : std::stoi(cell);
      EXPECT_EQ(table[state * TRK_REG_EVENTS + event], want) << "state " << state << " event " << event;
    }
    EXPECT_EQ(event, TRK_REG_EVENTS) << state;
  }
  // An invalid cell logs and keeps the state; an ignored one does nothing.
  Cp([] {
    trk_RegistrationTestSetState(TRK_REG_DEREGISTERING);
    trk_RegistrationMachine(22);
  });
  EXPECT_TRUE(tk::Logged(TRK_LOG_REG_INVALID_EVENT));
  EXPECT_EQ(State(), TRK_REG_DEREGISTERING);
  tk::ClearLogs();
  Cp([] {
    trk_RegistrationTestSetState(TRK_REG_BACKOFF);
    trk_RegistrationMachine(3);
  });
  EXPECT_FALSE(tk::Logged(TRK_LOG_REG_INVALID_EVENT));
  EXPECT_EQ(State(), TRK_REG_BACKOFF);
}

TEST_F(RegistrationMachineTest, FirstRegistrationWaitsARandomBackOffThenAffiliates) {
  for (uint32_t seed : {1u, 7u, 12345u}) {
    SCOPED_TRACE(seed);
    sys_RandomSeed(seed);
    g_machine_requests.clear();
    F().calls.clear();
    Cp([] { trk_RegistrationStart(); });
    const uint64_t settled = sys_NowMs();
    Settle();
    EXPECT_EQ(State(), TRK_REG_BACKOFF);
    tk::RunFor(1'100);
    ASSERT_TRUE(g_machine_unit_sent_at != 0 && g_machine_unit_sent_at >= settled + 50 && g_machine_unit_sent_at <= settled + 1'010)
        << g_machine_unit_sent_at - settled;
    const RadioSharedState* shared = cp_SharedStateGet();
    EXPECT_TRUE(Has(g_machine_requests, "install"));
    // A failure goes on to affiliation like an acceptance.
    Result(1, kMachineAssigned);
    EXPECT_EQ(State(), TRK_REG_AFFILIATING);
    EXPECT_EQ(trk_GetRegisteredUnitId(), kMachineAssigned);
    EXPECT_TRUE(Has(g_machine_requests, "group ABCDEF 100"));
    Result(4, trk_RegGroupValue(100, 7));
    EXPECT_EQ(State(), TRK_REG_AFFILIATED);
    EXPECT_EQ(trk_GetAffiliatedGroup(), 100);
    EXPECT_EQ(trk_GetAnnouncementGroup(), 7);
    EXPECT_EQ(shared->OwnUnitId, kMachineAssigned);
    EXPECT_TRUE(Has(F().calls, "trk_HuntOutcome 3"));
    tk::RunFor(1'000);
    EXPECT_EQ(State(), TRK_REG_SETTLED) << "after the 900 ms settle";
    // The records on the PERS task hold both.
    EXPECT_TRUE(trk_HasRegistration());
    EXPECT_EQ(trk_GetRegisteredField2(), kKitSystem);
    EXPECT_EQ(trk_GetAffiliationGroup(), 100);
    Cp([] { trk_RegistrationDeregister(0); });
    EXPECT_EQ(State(), TRK_REG_IDLE);
  }
}

TEST_F(RegistrationMachineTest, AnswersLeadWhereTheDesignSays) {
  // A new system while registered registers at once.
  Affiliate();
  Site(0x456, 2, 3, 1);
  Settle();
  EXPECT_EQ(State(), TRK_REG_REGISTERING);
  EXPECT_TRUE(Has(g_machine_requests, "unit " + MachineHex(trk_ConfigGetOwnUnitId()) + " " + MachineHex(trk_ConfigGetOwnSystemId()) + " " +
                                  MachineHex(trk_ConfigGetOwnWacnId())));
  // Refused and denied registrations.
  Result(2);
  EXPECT_EQ(State(), TRK_REG_REFUSED);
  EXPECT_TRUE(Has(F().calls, "trk_HuntOutcome 2"));
  Result(12);  // the system asks for registration again
  EXPECT_EQ(State(), TRK_REG_REGISTERING);
  Result(3);
  EXPECT_EQ(State(), TRK_REG_FAILED);
  // A location registration refused with a group ends refused.
  Cp([] { trk_RegistrationStart(); });
  Site(kKitSystem, 2, 3, 1);
  Affiliate();
  RegOption(2);
  Site(kKitSystem, 2, 4, 9);
  Settle();
  EXPECT_EQ(State(), TRK_REG_LOCATION);
  EXPECT_TRUE(Has(g_machine_requests, "location ABCDEF 100 9 1 1"));
  Result(10, trk_RegGroupValue(100, 0));
  EXPECT_EQ(State(), TRK_REG_REFUSED);
}

TEST_F(RegistrationMachineTest, RegistrationOffGoesStraightToAffiliated) {
  Cp([] {
    trk_RegistrationStart();
    trk_RegistrationOffSet(1);
  });
  Settle({321, 0, 0});
  EXPECT_EQ(State(), TRK_REG_AFFILIATED);
  EXPECT_EQ(trk_GetAffiliatedGroup(), 321);
  EXPECT_EQ(trk_GetRegisteredUnitId(), trk_ConfigGetOwnUnitId());
  EXPECT_TRUE(g_machine_requests.empty() || !Has(g_machine_requests, "unit")) << "nothing sent";
  Result(13);
  EXPECT_EQ(State(), TRK_REG_AFFILIATED) << "results ignored";
  Cp([] { trk_RegistrationOffSet(0); });
}

TEST_F(RegistrationMachineTest, DeregistrationWithAndWithoutAWait) {
  Affiliate();
  Cp([] { trk_RegistrationDeregister(0); });
  EXPECT_EQ(State(), TRK_REG_IDLE);
  EXPECT_TRUE(Has(F().calls, "trk_HuntDeregistered 1"));
  EXPECT_FALSE(Has(g_machine_requests, "deregistration"));
  EXPECT_FALSE(trk_IsRegistered());

  Affiliate();
  Cp([] { trk_RegistrationDeregister(3'000); });
  EXPECT_EQ(State(), TRK_REG_DEREGISTERING);
  EXPECT_TRUE(Has(g_machine_requests, "deregistration"));
  Settle();  // a settle while de-registering is logged, not acted on
  EXPECT_TRUE(tk::Logged(TRK_LOG_REG_INVALID_EVENT));
  Result(13);
  EXPECT_EQ(State(), TRK_REG_IDLE);
  EXPECT_TRUE(Has(F().calls, "trk_HuntDeregistered 0"));
  // Without an answer the wait ends it, timed out.
  Affiliate();
  Cp([] { trk_RegistrationDeregister(2'000); });
  tk::RunFor(1'900);
  EXPECT_EQ(State(), TRK_REG_DEREGISTERING);
  tk::RunFor(200);
  EXPECT_EQ(State(), TRK_REG_IDLE);
  EXPECT_TRUE(Has(F().calls, "trk_HuntDeregistered 1"));
}

TEST_F(RegistrationMachineTest, SettledSiteIsClassified) {
  struct Case {
    const char* what;
    uint16_t system, rfss, site, lra;
    TrkHomeIdentity identity;
    uint32_t cch_type;
    uint32_t option;
    uint32_t want;
    const char* location;  // the location request, or null
  };
  const Case cases[] = {
      {"new system", 0x456, 2, 3, 1, kMachineHome, 0, 1, TRK_REG_REGISTERING, nullptr},
      {"new identity on another site", kKitSystem, 2, 4, 1, {200, 0, 0}, 0, 1, TRK_REG_REGISTERING, nullptr},
      {"same site, same identity", kKitSystem, 2, 3, 1, kMachineHome, 0, 1, TRK_REG_AFFILIATED, nullptr},
      {"same site, new identity", kKitSystem, 2, 3, 1, {200, 0, 0}, 0, 1, TRK_REG_AFFILIATING, nullptr},
      {"another site, same area", kKitSystem, 2, 4, 1, kMachineHome, 0, 1, TRK_REG_LOCATION, "location ABCDEF 100 1 1 0"},
      {"same area, designated control channel", kKitSystem, 2, 4, 1, kMachineHome, 2, 1, TRK_REG_LOCATION_BACKOFF,
       nullptr},
      {"new area, option 0", kKitSystem, 2, 4, 5, kMachineHome, 0, 0, TRK_REG_REGISTERING, nullptr},
      {"new area, option 1", kKitSystem, 2, 4, 5, kMachineHome, 0, 1, TRK_REG_LOCATION, "location ABCDEF 100 5 1 0"},
      {"new area, option 2", kKitSystem, 2, 4, 5, kMachineHome, 0, 2, TRK_REG_LOCATION, "location ABCDEF 100 5 1 1"},
      {"new area, option 3", kKitSystem, 2, 4, 5, kMachineHome, 0, 3, TRK_REG_SETTLED, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site(kKitSystem, 2, 3, 1);
    Affiliate();
    RegOption(c.option);
    Site(c.system, c.rfss, c.site, c.lra);
    Cp([&] { trk_HuntTestSet(2, c.cch_type); });
    Settle(c.identity);
    EXPECT_EQ(State(), c.want);
    if (c.location != nullptr) {
      EXPECT_TRUE(Has(g_machine_requests, c.location)) << ::testing::PrintToString(g_machine_requests);
    }
    Cp([] {
      trk_HuntTestSet(2, 0);
      trk_RegistrationStart();
    });
  }
}

TEST_F(RegistrationMachineTest, FailedRequestsAndTheirCompletion) {
  struct Case {
    const char* what;
    uint32_t cch_type;
    uint32_t status;
    uint16_t want_group;  // the affiliated group afterwards
    bool outcome4;
  };
  // An affiliation the queue gave up on a site with a control channel type
  // keeps the group it asked for and tells the hunt the affiliation is lost.
  const Case cases[] = {
      {"given up, composite", 1, REG_DONE_GIVEN_UP, 200, true},
      {"given up, dedicated", 0, REG_DONE_GIVEN_UP, 0, false},
      {"failed, designated", 2, REG_DONE_FAILED, 0, true},
      {"failed, composite", 1, REG_DONE_FAILED, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Affiliate();
    Settle({200, 0, 0});
    ASSERT_EQ(State(), TRK_REG_AFFILIATING);
    Cp([&] { trk_HuntTestSet(2, c.cch_type); });
    Complete(REG_KIND_GROUP, c.status);
    EXPECT_EQ(trk_GetAffiliatedGroup(), c.want_group);
    EXPECT_EQ(trk_GetRegistrationIdentity().talkgroup, 0xFFFF) << "affiliates again at the next settle";
    EXPECT_EQ(Has(F().calls, "trk_HuntOutcome 4"), c.outcome4);
    Cp([] {
      trk_HuntTestSet(2, 0);
      trk_RegistrationStart();
    });
  }
  // A registration that could not be sent resets the machine; an answered
  // one changes nothing.
  Cp([] { trk_RegistrationStart(); });
  Settle();
  tk::RunFor(1'100);
  Complete(REG_KIND_UNIT, REG_DONE_ANSWERED);
  EXPECT_EQ(State(), TRK_REG_REGISTERING);
  Complete(REG_KIND_UNIT, REG_DONE_FAILED);
  EXPECT_EQ(State(), TRK_REG_IDLE);
}

}  // namespace
