// Accessory registration requests: the octets of each kind, the kind
// sequences of limits 1 and 3 on the virtual clock with a seeded jitter
// (the test plays the activity arbiter and the request queue), access lost
// while a request is out, a foreign completion, and mode 2's site message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "core/random.h"
#include "packet_data/accessory/acc_registration.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/packet_data/acc_fixture.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_config.h"
#include "trunking/trk_site.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace acc_registration_test {

struct RegQueued {
  std::vector<uint8_t> octets;
  uint32_t handle;
  IspDoneFn done;
};
std::vector<RegQueued> g_reg_queued;
std::vector<uint32_t> g_reg_cancelled;
std::vector<std::string> g_reg_arbiter;
ArbiterClient* g_reg_client;

std::vector<uint8_t> Octets(const IspRequest& r) {
  std::vector<uint8_t> o;
  if (r.transport == ISP_TRANSPORT_SINGLE) {
    for (uint32_t i = 0; i < r.length; ++i) o.push_back(static_cast<uint8_t>(r.words[i]));
  } else {
    o.assign(trk_IspOctets(&r), trk_IspOctets(&r) + r.length);
  }
  return o;
}

// A record: WACN 0xABCDE, System ID 0x123, RFSS 5, LRA 6, site 7, flags 1,
// u16 at 16 0x4567, u32 at 20 0x99887766.
std::vector<uint8_t> Record() {
  std::vector<uint8_t> r(24, 0);
  r[0] = 1;
  r[4] = 0x00; r[5] = 0x0A; r[6] = 0xBC; r[7] = 0xDE;
  r[8] = 0x01; r[9] = 0x23;
  r[10] = 5; r[11] = 6; r[12] = 7; r[13] = 1;
  r[16] = 0x45; r[17] = 0x67;
  r[20] = 0x99; r[21] = 0x88; r[22] = 0x77; r[23] = 0x66;
  return r;
}

TEST(AccRegistrationEncode, OctetsOfEachKind) {
  const std::vector<uint8_t> rec = Record();
  struct Case {
    const char* name;
    uint16_t kind;
    bool remoteNac;
    uint16_t units;
    std::vector<uint8_t> octets;
  };
  const Case cases[] = {
      {"kind 0", 0, false, 0, {0x8C, 0xD8, 0, 0, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56}},
      // 851.0125 MHz / 1250 = 680810 = 0x0A636A.
      {"kind 1", 1, false, 0, {0x8B, 0xD8, 0x0A, 0x63, 0x6A, 0x45, 0x67, 0x88, 0x77, 0x66}},
      // Long form: identity, 0x0B, flags 8 + 4, u16, Hz / 5 = 170202500 =
      // 0x0A251584, LRA, WACN|SysID = 0xABCDE123, RFSS, site.
      {"kind 1 long",
       1,
       true,
       0,
       {0x12, 0x34, 0x56, 0x0B, 0x0C, 0x45, 0x67, 0x0A, 0x25, 0x15, 0x84, 6, 0xAB, 0xCD, 0xE1, 0x23, 5, 7}},
      {"kind 2 no units", 2, false, 0, {0xBB, 0x00, 6, 0xAB, 0xCD, 0xE1, 0x23, 0xA0, 0x00, 0x69}},
      {"kind 2 units", 2, false, 3, {0xBB, 0x00, 6, 0xAB, 0xCD, 0xE1, 0x23, 0xA0, 0x00, 0x68}},
      {"kind 3", 3, false, 1, {0xBA, 0x00, 6, 0x11, 0x23, 5, 7, 0xA0, 0x00, 0x68}},
  };
  for (const Case& c : cases) {
    IspRequest r{};
    const PdAccRegInputs in = {0x123456, 851'012'500, rec.data(), c.remoteNac, c.units};
    ASSERT_TRUE(pd_AccRegEncode(c.kind, in, &r)) << c.name;
    EXPECT_EQ(Octets(r), c.octets) << c.name;
    EXPECT_EQ(r.responseExpected, 1u) << c.name;
  }
  IspRequest r{};
  EXPECT_EQ(r.mfid, 0u);
  const PdAccRegInputs in = {0, 0, rec.data(), false, 0};
  EXPECT_FALSE(pd_AccRegEncode(4, in, &r));
}

class AccRegistrationTest : public acc_fixture::AccTest {
 protected:
  void SetUp() override {
    acc_fixture::AccTest::SetUp();
    g_reg_queued.clear();
    g_reg_cancelled.clear();
    g_reg_arbiter.clear();
    g_reg_client = nullptr;
    RunOnTask(TASK_CP, [] { trk_ConfigSetOwnUnitId(0x123456); });  // the link identity off a trunked system
    call_ArbiterTestTap(
        [](const std::string& call, ArbiterClient* c) {
          g_reg_arbiter.push_back(call);
          if (c != nullptr) g_reg_client = c;
        },
        true);
    trk_IspSetQueueTap([](const IspRequest* r, uint32_t h, IspDoneFn done) { g_reg_queued.push_back({Octets(*r), h, done}); });
    trk_IspSetCancelTap([](uint32_t h) { g_reg_cancelled.push_back(h); });
  }
  void TearDown() override {
    call_ArbiterTestTap(nullptr, false);
    trk_IspSetQueueTap(nullptr);
    trk_IspSetCancelTap(nullptr);
    acc_fixture::AccTest::TearDown();
  }
  void Mode3(bool limit3) {
    Plug(true);
    Init();
    sys_RandomSeed(7);
    static bool three;
    three = limit3;
    OnCp([] {
      pd_AccRegInit();
      if (three) {
        uint8_t cfg[16] = {0, 0, 0, 2, 1};  // kind 2: remote-select on
        pd_AccConfigRx(cfg);
        const std::vector<uint8_t> rec = Record();
        pd_AccRecordStore(rec.data());
      }
      pd_AccRegStart(1);
    });
  }
  static void Grant() {
    ASSERT_NE(g_reg_client, nullptr);
    g_reg_client->granted(g_reg_client->tag);
    tk::RunFor(10);
  }
  static void Complete(uint32_t status) {
    ASSERT_FALSE(g_reg_queued.empty());
    const IspResult r = {g_reg_queued.back().handle, status};
    g_reg_queued.back().done(&r);
    tk::RunFor(10);
  }
  // Grants access and completes each request until `count` were sent; the
  // kinds in order (octet 0 names them).
  std::vector<uint8_t> Pass(uint32_t count) {
    std::vector<uint8_t> kinds;
    for (uint32_t i = 0; i < 100 && kinds.size() < count; ++i) {
      const uint32_t state = pd_AccRegView().state;
      if (state == PD_ACC_REG_ACCESS_REQUESTED) {
        Grant();
        kinds.push_back(g_reg_queued.back().octets[0]);
        Complete(ISP_STATUS_SENT);
      } else {
        tk::RunFor(100);
      }
    }
    return kinds;
  }
};

TEST_F(AccRegistrationTest, Limit1SendsKind0OnceThenKind1Again) {
  Mode3(false);
  Run(20);
  EXPECT_EQ(g_reg_arbiter, (std::vector<std::string>{"call_ArbiterRelease", "call_ArbiterRequest 2"}));
  EXPECT_EQ(Pass(4), (std::vector<uint8_t>{0x8C, 0x8B, 0x8B, 0x8B}));
  EXPECT_EQ(pd_AccRegView().kind, 2u) << "above the limit: wraps to 1 at the next send";
}

TEST_F(AccRegistrationTest, Limit3SendsKinds1To3BackToBackAfterAFreshStart) {
  Mode3(true);
  Run(20);
  std::vector<uint8_t> kinds = Pass(1);  // kind 0, then a jittered wait
  EXPECT_EQ(kinds, std::vector<uint8_t>{0x8C});
  EXPECT_EQ(pd_AccRegView().state, uint32_t{PD_ACC_REG_WAITING});
  // The jittered wait: 850 ms + 50 x 0..5.
  uint32_t waited = 0;
  for (; waited < 2'000 && pd_AccRegView().state == PD_ACC_REG_WAITING; waited += 10) tk::RunFor(10);
  EXPECT_GE(waited, 850u);
  EXPECT_LE(waited, 1'150u);
  // Received is still set: 1, 2 and 3 without a wait between them.
  Grant();
  EXPECT_EQ(g_reg_queued.back().octets[0], 0x8B);
  Complete(ISP_STATUS_SENT);
  EXPECT_EQ(pd_AccRegView().state, uint32_t{PD_ACC_REG_SENT});
  EXPECT_EQ(g_reg_queued.back().octets[0], 0xBB);
  Complete(ISP_STATUS_SENT);
  EXPECT_EQ(g_reg_queued.back().octets[0], 0xBA);
  Complete(ISP_STATUS_SENT);
  EXPECT_EQ(pd_AccRegView().state, uint32_t{PD_ACC_REG_WAITING}) << "received cleared at the limit";
  // Later passes: 1, 2, 3 each after a wait.
  EXPECT_EQ(Pass(3), (std::vector<uint8_t>{0x8B, 0xBB, 0xBA}));
}

TEST_F(AccRegistrationTest, AccessLostCancelsTheRequestThenAsksAgainAfter200Ms) {
  Mode3(false);
  Run(20);
  Grant();
  ASSERT_EQ(pd_AccRegView().state, uint32_t{PD_ACC_REG_SENT});
  const uint32_t handle = g_reg_queued.back().handle;
  g_reg_arbiter.clear();
  g_reg_client->preempt(g_reg_client->tag);
  tk::RunFor(10);
  EXPECT_EQ(pd_AccRegView().state, uint32_t{PD_ACC_REG_ACCESS_LOST});
  EXPECT_EQ(g_reg_cancelled, std::vector<uint32_t>{handle});
  tk::RunFor(150);
  EXPECT_EQ(pd_AccRegView().state, uint32_t{PD_ACC_REG_ACCESS_LOST});
  tk::RunFor(60);
  EXPECT_EQ(pd_AccRegView().state, uint32_t{PD_ACC_REG_ACCESS_REQUESTED});
  EXPECT_EQ(g_reg_arbiter.back(), "call_ArbiterRequest 2");
}

TEST_F(AccRegistrationTest, ForeignCompletionIgnoredAndFailureCounted) {
  Mode3(false);
  Run(20);
  Grant();
  const IspResult foreign = {g_reg_queued.back().handle + 100, ISP_STATUS_SENT};
  g_reg_queued.back().done(&foreign);
  tk::RunFor(10);
  EXPECT_EQ(pd_AccRegView().state, uint32_t{PD_ACC_REG_SENT});
  EXPECT_EQ(pd_AccRegView().kind, 0u);
  Complete(ISP_STATUS_GIVEN_UP);
  EXPECT_EQ(pd_AccRegView().failures, 1u);
  EXPECT_EQ(pd_AccRegView().state, uint32_t{PD_ACC_REG_WAITING}) << "data kind not 1: a jittered wait";
  EXPECT_EQ(pd_AccRegView().kind, 0u) << "the kind is sent again";
}

TEST_F(AccRegistrationTest, Mode2IdenticalSiteDataGivesOneMessage6) {
  Plug(false);
  LinkUp();
  Init();
  OnCp([] { pd_AccRegInit(); });
  SiteRecord site{};
  site.wacn = 0xABCDE;
  site.systemId = 0x123;
  site.rfssId = 5;
  site.lra = 6;
  site.siteId = 7;
  site.rfssValid = 1;
  static SiteRecord s;
  s = site;
  OnCp([] { pd_AccSiteChangedPost(&s); });
  Run(40);
  OnCp([] { pd_AccSiteChangedPost(&s); });
  Run(40);
  uint32_t sixes = 0;
  for (const auto& m : peer_.messages())
    if (m.type == ACC_MSG_RECORD) {
      ++sixes;
      EXPECT_EQ(m.payload[0], 7u);
      EXPECT_EQ(std::vector<uint8_t>(m.payload.begin() + 4, m.payload.begin() + 14),
                (std::vector<uint8_t>{0, 0x0A, 0xBC, 0xDE, 0x01, 0x23, 5, 6, 7, 0}));
    }
  EXPECT_EQ(sixes, 1u);
  s.siteId = 8;
  OnCp([] { pd_AccSiteChangedPost(&s); });
  Run(40);
  EXPECT_EQ(pd_AccRecordGet()->bytes[0], 8u) << "a changed site is sent and kept";
}

}  // namespace acc_registration_test
