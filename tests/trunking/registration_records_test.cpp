// The registration and affiliation records on a booted radio: a record
// received twice notifies once, registration loss with and without the
// identity reset, the unit in use in and out of trunked service, the network
// change's wait for the listeners' release, and a group's full identity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/boot_fixture.h"
#include "tests/trunking/roaming_kit.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/channel_table.h"
#include "trunking/hunt_controller.h"
#include "trunking/registration_records.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_network_change.h"

namespace {

using Strings = std::vector<std::string>;
Strings g_rec_heard;
Strings g_rec_hook;

void RecOnRegistration(uint32_t kind, uint32_t value) {
  g_rec_heard.push_back("registration " + std::to_string(kind) + " " + std::to_string(value));
}
void RecOnAffiliation(uint32_t kind) { g_rec_heard.push_back("affiliation " + std::to_string(kind)); }
void RecRelease() { g_rec_heard.push_back("release"); }

constexpr RegistrationListenerOps kRecListener = {RecOnRegistration, RecOnAffiliation, nullptr};
constexpr RegistrationListenerOps kRecReleasing = {nullptr, nullptr, RecRelease};

const RegistrationRecordHooks kRecHooks = {
    [](const RegistrationRecord* r) { g_rec_hook.push_back("registered " + std::to_string(r->regUnitId)); },
    [](const AffiliationRecord* a) { g_rec_hook.push_back("affiliated " + std::to_string(a->group)); },
};

RegistrationRecord RecRecord(uint32_t unit = 0x1234, uint16_t site = 3) {
  RegistrationRecord r{};
  r.regField0 = site;
  r.regField1 = 2;
  r.regSystemId = 0x123;
  r.regWacnId = 0xBEE00;
  r.regUnitId = unit;
  r.homeSuid = {0x777, 0x321, 0xABCDE};
  r.listenerValue = 4;
  r.regKind = 1;
  return r;
}

class RegistrationRecordsTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_rec_heard.clear();
    g_rec_hook.clear();
    trk_RegistrationRecordsHookSet(&kRecHooks);
  }
  void TearDown() override {
    trk_RegistrationRecordsHookSet(nullptr);
    BootedTest::TearDown();
  }
  static void Pers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  static void Drain() { tk::RunFor(20); }
  static RegistrationRecordsView& V() { return *trk_RegistrationRecordsTestEdit(); }
  // In trunked service or not, as the channel context's network type says.
  static void Trunked(bool on) {
    Pers([=] { trk_ChannelContextTestEdit()->networkType = on ? CFG_NETWORK_P25_TRUNKED : 2; });
  }
};

TEST_F(RegistrationRecordsTest, SameRecordTwiceNotifiesOnce) {
  Pers([] { trk_AddRegistrationListener(&kRecListener); });
  Drain();
  EXPECT_EQ(g_rec_heard, (Strings{"registration 1 65535", "affiliation 1"})) << "first notice: no session";
  g_rec_heard.clear();
  const RegistrationRecord r = RecRecord();
  const AffiliationRecord a{100, 7, {100, 0x123, 0xBEE00}};
  for (int i = 0; i < 2; ++i) {
    Pers([&] {
      trk_PostRegistration(&r);
      trk_PostAffiliation(&a);
    });
    Drain();
  }
  EXPECT_EQ(g_rec_heard, (Strings{"registration 0 4", "affiliation 0"}));
  EXPECT_EQ(g_rec_hook, (Strings{"registered 4660", "affiliated 100"}));
  EXPECT_TRUE(trk_HasRegistration());
  EXPECT_TRUE(trk_GetReReportFlag());
  EXPECT_TRUE(trk_IsAffiliated());
  EXPECT_EQ(trk_GetAffiliatedSgid(), (Sgid{100, 0x123, 0xBEE00}));
  // A changed record is stored and told again.
  const RegistrationRecord other = RecRecord(0x5678);
  Pers([&] { trk_PostRegistration(&other); });
  Drain();
  EXPECT_EQ(g_rec_hook.back(), "registered 22136");
  EXPECT_EQ(g_rec_heard.back(), "registration 0 4");
}

TEST_F(RegistrationRecordsTest, LossWithAndWithoutIdentityReset) {
  Pers([] { trk_AddRegistrationListener(&kRecListener); });
  const RegistrationRecord r = RecRecord();
  Pers([&] { trk_PostRegistration(&r); });
  Drain();
  g_rec_heard.clear();
  // Without reset: the site is gone, the identity kept, still flagged.
  Pers([] { trk_PostRegistrationLost(0); });
  Drain();
  EXPECT_EQ(g_rec_heard, (Strings{"registration 1 4"}));
  EXPECT_FALSE(trk_HasRegistration());
  EXPECT_TRUE(trk_IsRegisteredFlag());
  EXPECT_EQ(trk_GetRegisteredField2(), 0x123);
  EXPECT_EQ(trk_GetRegisteredField0(), 0);
  // Then with reset: the identity goes too.
  Pers([] { trk_PostRegistrationLost(1); });
  Drain();
  EXPECT_EQ(g_rec_heard.back(), "registration 2 4");
  EXPECT_FALSE(trk_IsRegisteredFlag());
  EXPECT_EQ(V().registration.regSystemId, 0);
  EXPECT_EQ(V().registration.regUnitId, 0u);
  // Nothing left to lose: nobody is told.
  g_rec_heard.clear();
  Pers([] { trk_PostRegistrationLost(1); });
  Drain();
  EXPECT_TRUE(g_rec_heard.empty());
  // The site lost clears the re-report flag and the affiliation.
  const AffiliationRecord a{100, 0, {100, 0, 0}};
  Pers([&] {
    trk_PostRegistration(&r);
    trk_PostAffiliation(&a);
  });
  Drain();
  g_rec_heard.clear();
  Pers([] { trk_PostSiteLost(); });
  Drain();
  EXPECT_EQ(g_rec_heard, (Strings{"registration 1 4", "affiliation 1"}));
  EXPECT_FALSE(trk_GetReReportFlag());
  EXPECT_EQ(trk_GetAffiliationGroup(), 0);
}

TEST_F(RegistrationRecordsTest, ActiveUnitFallsBackToTheOwnOutsideTrunkedService) {
  const RegistrationRecord r = RecRecord(0x4444);
  Pers([&] { trk_PostRegistration(&r); });
  Drain();
  Trunked(true);
  EXPECT_EQ(trk_GetActiveUnitId(), 0x4444u);
  Trunked(false);
  EXPECT_EQ(trk_GetActiveUnitId(), trk_GetOwnUnitId()) << "a stored registration is not the unit in use";
  EXPECT_NE(trk_GetActiveUnitId(), 0x4444u);
}

TEST_F(RegistrationRecordsTest, NetworkChangeWaitsForEveryReleasingListener) {
  bool asked = true;
  Pers([&] {
    trk_AddRegistrationListener(&kRecListener);
    asked = trk_ReleaseRegistrationListeners();
  });
  EXPECT_FALSE(asked) << "no release operation: the change goes on at once";
  uint32_t a = 0;
  uint32_t b = 0;
  Pers([&] {
    a = trk_AddRegistrationListener(&kRecReleasing);
    b = trk_AddRegistrationListener(&kRecReleasing);
    trk_ChannelContextInit();
    trk_NetworkChangeTestSetState(TRK_NC_PREPARE, 0);
    asked = trk_ReleaseRegistrationListeners();
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(g_rec_heard.size(), 2u + 2u) << "both released (after the first listener's notice)";
  Pers([&] { trk_ConfirmListenerRelease(a); });
  Drain();
  EXPECT_EQ(trk_NetworkChangeState(), TRK_NC_PREPARE) << "one confirmation still missing";
  Pers([&] { trk_ConfirmListenerRelease(b); });
  Drain();
  EXPECT_NE(trk_NetworkChangeState(), TRK_NC_PREPARE);
}

TEST_F(RegistrationRecordsTest, GroupIdentityOnTheRegisteredSystem) {
  // Registration on 0x123/0xBEE00, home 0x321/0xABCDE, affiliated with 100.
  struct Effective {
    uint32_t kind;
    uint16_t group;
    Sgid want;
  };
  for (const Effective& c : {Effective{1, 200, {200, 0x321, 0xABCDE}}, Effective{2, 200, {200, 0x123, 0xBEE00}},
                             Effective{1, 100, {100, 0x123, 0xBEE00}}}) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.group));
    RegistrationRecord r = RecRecord();
    r.regKind = c.kind;
    V().registration = r;
    V().registered = 1;
    V().affiliation = {100, 0, {100, 0x123, 0xBEE00}};
    Trunked(true);
    EXPECT_EQ(trk_GetEffectiveSgid(c.group), c.want);
  }
  V().affiliation = {};
  EXPECT_EQ(trk_GetEffectiveSgid(300), (Sgid{300, 0, 0})) << "nothing affiliated";

  // Network 0 lists 0x456 of WACN 0xBEE00 with class 2; 0x457 is not listed.
  ASSERT_EQ(BuildCodeplugInstance(1, RoamingKitInstance(0, {{0xBEE00, 0x456, 2, 0}})), 0u);
  Pers([] { trk_ChannelContextTestEdit()->networkIndex = 0; });
  struct Resolve {
    const char* what;
    uint32_t kind;
    Sgid sgid;
    uint16_t want;
  };
  const Resolve cases[] = {
      {"the affiliated one", 1, {100, 0x123, 0xBEE00}, 55},
      {"on the registered system", 1, {200, 0x123, 0xBEE00}, 200},
      {"another system", 1, {200, 0x457, 0xBEE00}, 200},
      {"another system, kind 2", 2, {200, 0x457, 0xBEE00}, 0},
      {"another system of listed class 2", 1, {200, 0x456, 0xBEE00}, 0},
      {"own system (zeros), kind 2", 2, {200, 0, 0}, 200},
  };
  for (const Resolve& c : cases) {
    SCOPED_TRACE(c.what);
    RegistrationRecord r = RecRecord();
    r.regKind = c.kind;
    V().registration = r;
    V().affiliation = {55, 0, {100, 0x123, 0xBEE00}};
    EXPECT_EQ(trk_ResolveSgidGroup(c.sgid), c.want);
  }
}

}  // namespace
