// Registration and affiliation over the air in a whole radio on the site
// model's control channel: the answers come back to the machine and the
// records on the PERS task.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tests/trunking/registered_radio_fixture.h"

namespace {

namespace pm = p25model;

// The authentication key the site and the radio share (test data).
constexpr std::array<uint8_t, 16> kSiteAuthKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// What the simulator's hook saw.
std::vector<std::string> g_hook_lines;

void HookRegistered(const RegistrationRecord* r) {
  g_hook_lines.push_back("registered " + std::to_string(r->regUnitId));
}
void HookAffiliated(const AffiliationRecord* a) { g_hook_lines.push_back("affiliated " + std::to_string(a->group)); }
constexpr RegistrationRecordHooks kRegHooks = {HookRegistered, HookAffiliated};

class RegistrationEndToEnd : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    g_hook_lines.clear();
    RunOnTask(TASK_PERS, [] { trk_RegistrationRecordsHookSet(&kRegHooks); });
  }
  void TearDown() override {
    RunOnTask(TASK_PERS, [] { trk_RegistrationRecordsHookSet(nullptr); });
    RegisteredRadioTest::TearDown();
  }
};

// The calls the registration stand-ins recorded (CP task).
std::vector<std::string> StandinCalls() {
  static std::vector<std::string> calls;
  RunOnTask(TASK_CP, [] { calls = HuntTapCalls().calls; });
  return calls;
}
bool StandinCalled(const std::string& call) {
  const std::vector<std::string> calls = StandinCalls();
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Whether the site sent these octets within a step after ms.
bool SiteSentAfter(const pm::Tsbk& tsbk, uint64_t ms) {
  for (const P25SiteLogEntry& e : board_P25SiteLog())
    if (e.dir == 'S' && e.ms >= ms && e.ms <= ms + 100 && e.bytes.size() >= tsbk.size() &&
        std::equal(tsbk.begin(), tsbk.end(), e.bytes.begin()))
      return true;
  return false;
}

// The whole exchange in one boot: the registration request after the
// back-off and the site's accept, the group affiliation with the selected
// talkgroup and its accept, the outcome and both records (the simulator's
// hook sees each once), then the site's authentication demand answered with
// the response the shared key gives.
TEST_F(RegistrationEndToEnd, RegistersAffiliatesAndAnswersTheAuthenticationDemand) {
  const uint64_t settled = OnControlChannel();
  board_P25SiteLogClear();
  tk::RunFor(1'200);

  // The registration request: the configured WACN, System and unit; the
  // options octet 0x40 or 0x60 (capability flag).
  const std::vector<RadioRequest> reg = RadioRequests(0x2C);
  ASSERT_EQ(reg.size(), 1u);
  const pm::Tsbk& r = reg[0].octets;
  EXPECT_GE(reg[0].ms - settled, 50u);
  EXPECT_LE(reg[0].ms - settled, 1'000u + 20u);  // the back-off, then the queue and the link
  EXPECT_EQ(r[0], 0x80 | 0x2C);
  EXPECT_EQ(r[1], 0x00);
  EXPECT_TRUE(r[2] == 0x40 || r[2] == 0x60) << int(r[2]);
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 3, r.begin() + 10),
            (std::vector<uint8_t>{0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x00, 0x01}));
  EXPECT_EQ(pm::Crc16(r.data(), 10), r[10] << 8 | r[11]);
  EXPECT_TRUE(SiteSentAfter(pm::RegistrationResponse(0, kRegSystem, kRegUnit, kRegUnit), reg[0].ms));
  EXPECT_TRUE(StandinCalled("trk_HuntOutcome 0")) << "registering";

  // The group affiliation follows once the transmitter is back on receive
  // (the conventional hang time of the first request): the selected
  // talkgroup of the home system for the assigned unit.
  ASSERT_EQ(tk::RunUntil([] { return !RadioRequests(0x28).empty(); }, 3'000), KERN_RUN_CONDITION);
  const std::vector<RadioRequest> aff = RadioRequests(0x28);
  const pm::Tsbk& a = aff[0].octets;
  EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 10),
            (std::vector<uint8_t>{0x80 | 0x28, 0x00, 0x00, 0x01, 0x23, 0x00, 0x01, 0x00, 0x00, 0x01}));
  EXPECT_EQ(pm::Crc16(a.data(), 10), a[10] << 8 | a[11]);
  tk::RunFor(200);
  EXPECT_TRUE(SiteSentAfter(pm::GroupAffiliationResponse(false, 0, 0, kRegGroup, kRegUnit), aff[0].ms));

  // Affiliated: outcome 3 to the hunt (in service), the site's entry of the
  // channel table acquired as control and secondary channel and current,
  // the machine's getters and the records on the PERS task; the hook saw
  // each record once although the registration record was published twice.
  EXPECT_EQ(trk_RegistrationState(), 10u);
  EXPECT_TRUE(StandinCalled("trk_HuntOutcome 3"));
  EXPECT_EQ(trk_HuntControlState(), TRK_CTL_IN_SERVICE);
  RunOnTask(TASK_CP, [] {
    EXPECT_TRUE(trk_IsLastAcquisitionConfirmed(1, 1, kRegSystem, kRegWacn));
    EXPECT_EQ(trk_GetEntryControlState(0), 0u);
    EXPECT_EQ(trk_GetEntrySecondaryState(0), 0u);
    EXPECT_EQ(trk_CurrentChannelEntry(), 0u);
  });
  RunOnTask(TASK_CP, [] {
    EXPECT_TRUE(trk_IsRegistered());
    EXPECT_EQ(trk_GetRegisteredUnitId(), kRegUnit);
    EXPECT_EQ(trk_GetAffiliatedGroup(), kRegGroup);
  });
  RunOnTask(TASK_PERS, [] {
    EXPECT_TRUE(trk_HasRegistration());
    EXPECT_EQ(trk_GetRegisteredField0(), 1u) << "site";
    EXPECT_EQ(trk_GetRegisteredField2(), kRegSystem);
    EXPECT_EQ(trk_GetRegisteredField3(), kRegWacn);
    EXPECT_EQ(trk_GetActiveUnitId(), kRegUnit) << "in trunked service";
    EXPECT_TRUE(trk_IsAffiliated());
    EXPECT_EQ(trk_GetAffiliationGroup(), kRegGroup);
    EXPECT_EQ(trk_GetAffiliatedSgid(), (Sgid{kRegGroup, kRegSystem, kRegWacn}));
  });
  tk::RunFor(1'000);  // the settle timer
  EXPECT_EQ(trk_RegistrationState(), 11u);
  EXPECT_EQ(g_hook_lines, (std::vector<std::string>{"registered 1", "affiliated 1"}));

  // The site demands authentication of the unit; with the same key on both
  // sides the radio's response is the one the site computes, and the site
  // acknowledges it.
  RunOnTask(TASK_CP, [] {
    uint8_t key[16];
    std::copy(kSiteAuthKey.begin(), kSiteAuthKey.end(), key);
    ASSERT_TRUE(kmm_AuthKeyStore(key, SuidIdentity{kRegUnit, kRegSystem, kRegWacn}));
  });
  board_P25SiteAuthKey(kSiteAuthKey);
  board_P25SiteDemandAuth({kRegWacn, kRegSystem, kRegUnit}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                          {0xC1, 0xC2, 0xC3, 0xC4, 0xC5});
  ASSERT_EQ(tk::RunUntil([] { return board_P25SiteAuthVerdict() != 0; }, 5'000), KERN_RUN_CONDITION);
  EXPECT_EQ(board_P25SiteAuthVerdict(), 1) << "accepted";
  const std::vector<RadioRequest> auth = RadioRequests(0x38);
  ASSERT_EQ(auth.size(), 1u);
  EXPECT_EQ(auth[0].octets[2], 1) << "pending flag: the last request was the affiliation";
  EXPECT_EQ(std::vector<uint8_t>(auth[0].octets.begin() + 7, auth[0].octets.begin() + 10),
            (std::vector<uint8_t>{0x00, 0x00, 0x01}));
  tk::RunFor(200);
  RunOnTask(TASK_CP, [] { EXPECT_EQ(trk_AuthTestState(), 0u) << "ended on the acknowledgement"; });
  EXPECT_EQ(trk_RegistrationState(), 11u) << "still affiliated";
  EXPECT_FALSE(tk::Logged(MSG_LOG_SEND_KIND)) << "each request's message to the CP task is a built heap message";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace
