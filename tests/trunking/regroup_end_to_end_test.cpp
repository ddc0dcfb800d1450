// Dynamic regroup over the air in a whole radio registered on the site
// model's control channel, with regroup on for the trunked network (its own
// entry as the regroup entry): the site's regroup command is answered
// (code 128 and the group in the model's inbound log) and the radio then
// affiliates with the regroup group; a lock is answered with 130, told to
// the PERS task (0x1C0B) and still stored after a reboot.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "pers/core/pers_routing.h"
#include "storage/nv_store.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/regroup.h"
#include "calls/channel_selection.h"
#include "calls/session_machine.h"
#include "calls/call_requests.h"

namespace regroup_end_to_end {

namespace rgm = p25model;

constexpr uint16_t kRegroupEntry = 2;  // the factory trunked entry itself
constexpr uint16_t kRegroupGroup = 0x0456;

std::vector<std::vector<uint8_t>> g_lock_bodies;  // 0x1C0B from byte 8

class RegroupEndToEnd : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    // The module subscribes once per machine: forget an earlier test's.
    RunOnTask(TASK_PERS, [] { trk_RegroupTestReset(); });
    g_lock_bodies.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (id == TRK_MSG_SELECTOR_LOCK) g_lock_bodies.emplace_back(body, body + n);
    });
    // Regroup on for the trunked network, read by the context load of the
    // selection.
    const std::map<std::pair<uint32_t, uint16_t>, uint32_t> rows = {{{0x1E60F, 2}, 1}, {{0x1E610, 2}, kRegroupEntry}};
    ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, rows)), 0u);
    ASSERT_EQ(tk::RunUntil([] { return !cp_IsChannelModeBusy(); }, 2'000), KERN_RUN_CONDITION);
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    RegisteredRadioTest::TearDown();
  }
  // The radio's unit-service requests the site logged.
  static std::vector<P25SiteInbound> UnitServices() {
    std::vector<P25SiteInbound> out;
    for (const P25SiteInbound& in : board_P25SiteInbound())
      if (in.mfid == 0x90) out.push_back(in);
    return out;
  }
  static std::vector<uint8_t> Variable54() {
    std::vector<uint8_t> b(TRK_REGROUP_RECORD_BYTES);
    RunOnTask(TASK_PERS, [&b] { (void)nv_Read(TRK_NV_REGROUP, b.data(), TRK_REGROUP_RECORD_BYTES); });
    return b;
  }
};

TEST_F(RegroupEndToEnd, RegroupIsAnsweredThenTheRegroupGroupAffiliated) {
  Registered();
  EXPECT_TRUE([] {
    bool on = false;
    RunOnTask(TASK_PERS, [&on] { on = trk_IsRegroupEnabled() && trk_GetRegroupChannel() == kRegroupEntry; });
    return on;
  }());
  board_P25SiteInboundClear();
  board_P25SiteLogClear();
  board_P25SiteExtra({rgm::MfrUnitCommand(2, 0, kRegroupGroup, kRegUnit)});
  ASSERT_EQ(tk::RunUntil([] { return !UnitServices().empty(); }, 3'000), KERN_RUN_CONDITION);
  const P25SiteInbound answer = UnitServices()[0];
  EXPECT_EQ(answer.code, TRK_UNIT_CODE_REGROUP);
  EXPECT_EQ(answer.value, kRegroupGroup);
  EXPECT_EQ(Variable54()[2] << 8 | Variable54()[3], kRegroupGroup);

  auto affiliated = [] {
    for (const RadioRequest& r : RadioRequests(0x28))
      if ((r.octets[5] << 8 | r.octets[6]) == kRegroupGroup) return true;
    return false;
  };
  // The regroup entry is the entry the radio is on: the hunt takes its
  // re-selection without a network change, and the CP task still reports
  // the channel running (0x0C10), so the session is granted without help.
  ASSERT_EQ(tk::RunUntil(affiliated, 8'000), KERN_RUN_CONDITION);
  EXPECT_FALSE(call_HasHeadSession() && call_GetSessionState(call_GetHeadSession()) == CALL_SESS_REQUESTING)
      << "the re-selection's session is not left requesting";
  for (const RadioRequest& r : RadioRequests(0x28))
    if ((r.octets[5] << 8 | r.octets[6]) == kRegroupGroup) {
      EXPECT_GE(r.ms, answer.ms + TRK_REGROUP_TIMER_MS) << "after the answer and the regroup timer";
    }
}

TEST_F(RegroupEndToEnd, LockIsAnsweredAndSurvivesAReboot) {
  Registered();
  board_P25SiteInboundClear();
  board_P25SiteExtra({rgm::MfrUnitCommand(2, 2, 0, kRegUnit)});
  ASSERT_EQ(tk::RunUntil([] { return !UnitServices().empty(); }, 3'000), KERN_RUN_CONDITION);
  EXPECT_EQ(UnitServices()[0].code, TRK_UNIT_CODE_LOCK);
  EXPECT_EQ(UnitServices()[0].value, 0);
  ASSERT_EQ(g_lock_bodies.size(), 1u);
  EXPECT_EQ(g_lock_bodies[0], (std::vector<uint8_t>{0x04, 0x02, 8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Variable54()[0], 1);

  tk::RunFor(2'000);  // the store reaches the flash
  tk::MachineReset();
  BootAlternate(true);
  EXPECT_EQ(Variable54(), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
}

}  // namespace regroup_end_to_end
