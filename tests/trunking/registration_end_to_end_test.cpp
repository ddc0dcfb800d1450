// Registration and affiliation over the air in a whole radio: the factory
// codeplug's trunked system, the P25 site model's control channel with the
// site known, and the test playing the hunt (it starts the registration
// machine and reports the settled site with the home identity). The radio's
// requests go out through the inbound request queue and the transmit path to
// the DSP model, the site model answers them, and the answers come back
// through the receive path, the decoders and the event bus to the machine
// and the records on the PERS task.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "cp/network/network_record.h"
#include "keymgmt/kmm_auth_keys.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/rf_fpga_model.h"
#include "radio_hw/iotxrx_rx.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/p25/alternate_fixture.h"
#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/registration_requests.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_registration_standins.h"
#include "trunking/trk_site.h"

namespace {

namespace pm = p25model;

constexpr uint16_t kRegDuidTsdu = 7;
constexpr uint32_t kRegCchHz = 452'500'000;  // the factory site's control channel 1-200
// The factory trunked entry: unit 1 of WACN 0xABCDE, System 0x123, the
// selected talkgroup 1.
constexpr uint32_t kRegUnit = 1;
constexpr uint32_t kRegWacn = 0xABCDE;
constexpr uint16_t kRegSystem = 0x123;
constexpr uint16_t kRegGroup = 1;

// The inbound single-block requests the radio handed the DSP (a start, 102,
// with DUID 7, then its block, 103, one octet in the low half of each word
// from octet 6), with the virtual time they left.
struct RadioRequest {
  uint64_t ms;
  pm::Tsbk octets;
};
std::vector<RadioRequest> RadioRequests(uint8_t opcode) {
  std::vector<RadioRequest> out;
  bool tsbk = false;
  for (const P25SiteLogEntry& e : board_P25SiteLog()) {
    if (e.dir != 'T') continue;
    if (e.code == 102) tsbk = e.bytes.size() >= 6 && (e.bytes[4] << 8 | e.bytes[5]) == kRegDuidTsdu;
    if (e.code != 103 || !tsbk || e.bytes.size() < 6 + 2 * 12) continue;
    RadioRequest r{e.ms, {}};
    for (size_t i = 0; i < r.octets.size(); ++i) r.octets[i] = e.bytes[7 + 2 * i];
    if ((r.octets[0] & 0x3F) == opcode) out.push_back(r);
  }
  return out;
}

// What the simulator's hook saw.
std::vector<std::string> g_hook_lines;

void HookRegistered(const RegistrationRecord* r) {
  g_hook_lines.push_back("registered " + std::to_string(r->regUnitId));
}
void HookAffiliated(const AffiliationRecord* a) { g_hook_lines.push_back("affiliated " + std::to_string(a->group)); }
constexpr RegistrationRecordHooks kRegHooks = {HookRegistered, HookAffiliated};

class RegistrationEndToEnd : public AlternateStateTest {
 protected:
  void SetUp() override {
    AlternateStateTest::SetUp();
    g_hook_lines.clear();
    RunOnTask(TASK_CP, [] {
      trk_RegistrationStandinsTestReset();
      HuntTapInto(*trk_RegistrationStandinsFake());
      kmm_AuthKeyTestClear();
    });
    RunOnTask(TASK_PERS, [] { trk_RegistrationRecordsHookSet(&kRegHooks); });
    board_P25SiteOn(board_P25SiteDefaultScenario());
  }
  void TearDown() override {
    RunOnTask(TASK_PERS, [] { trk_RegistrationRecordsHookSet(nullptr); });
    board_P25SiteOff();
    AlternateStateTest::TearDown();
  }
  // The radio on the site model's control channel with the site known, as
  // the trunking core puts it there: the P25 link up, the factory trunked
  // entry's configuration applied, the receiver on the control channel and
  // hunt state 1 (the first TSBK makes it 2).
  void OnControlChannel() {
    SelectP25Channel();
    RunOnTask(TASK_CP, [] {
      static NetworkRecord trunked;
      trunked = NetworkRecord{};
      trunked.channel = 2;
      trunked.network = 2;
      trk_CompleteNetworkRecord(&trunked);
      trk_ApplyConfiguration(&trunked.trunking);
      trk_AuthChannelChanged(2);
      trk_SiteInit();
      trk_IdenInit();
      cp_SetRxFrequency(kRegCchHz);
      iotxrx_RxStart(cp_GetRxClientHandle(), nullptr);  // the receiver takes the new frequency
      trk_SetHuntState(1);
    });
    ASSERT_EQ(tk::RunUntil([] { return trk_GetHuntState() == 2 && trk_SiteIsKnown(); }, 2'000), KERN_RUN_CONDITION);
    ASSERT_NEAR(board_RfFpgaRxFrequency(), kRegCchHz, 50);
  }
  // The hunt settled with the home identity.
  static uint64_t Settle() {
    const uint64_t settled = kern_Now() / KERN_COUNTS_PER_MS;
    RunOnTask(TASK_CP, [] {
      trk_RegistrationStart();
      trk_RegistrationSiteSettled({kRegGroup, kRegSystem, kRegWacn});
    });
    return settled;
  }
};

// The radio's registration request and the site's accept. Not yet reached:
// the accept does not move the registration machine on (it stays in state 2),
// so the affiliation, the records, the hook lines and the authentication
// exchange are not checked here yet.
TEST_F(RegistrationEndToEnd, RegistrationRequestAfterTheBackOffAndTheSitesAccept) {
  OnControlChannel();
  board_P25SiteLogClear();
  const uint64_t settled = Settle();
  tk::RunFor(1'200);

  // The registration request after the back-off: the configured WACN,
  // System and unit; the options octet 0x40 or 0x60 (capability flag).
  const std::vector<RadioRequest> reg = RadioRequests(0x2C);
  ASSERT_FALSE(reg.empty());
  const pm::Tsbk& r = reg[0].octets;
  EXPECT_GE(reg[0].ms - settled, 50u);
  EXPECT_LE(reg[0].ms - settled, 1'000u + 20u);  // the back-off, then the queue and the link
  EXPECT_EQ(r[0], 0x80 | 0x2C);
  EXPECT_EQ(r[1], 0x00);
  EXPECT_TRUE(r[2] == 0x40 || r[2] == 0x60) << int(r[2]);
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 3, r.begin() + 10),
            (std::vector<uint8_t>{0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x00, 0x01}));
  EXPECT_EQ(pm::Crc16(r.data(), 10), r[10] << 8 | r[11]);

  // The site's accept, within its next step.
  const pm::Tsbk accept = pm::RegistrationResponse(0, kRegSystem, kRegUnit, kRegUnit);
  bool answered = false;
  for (const P25SiteLogEntry& e : board_P25SiteLog())
    if (e.dir == 'S' && e.ms >= reg[0].ms && e.ms <= reg[0].ms + 100 &&
        std::equal(accept.begin(), accept.end(), e.bytes.begin(), e.bytes.begin() + std::min<size_t>(12, e.bytes.size())))
      answered = true;
  EXPECT_TRUE(answered);
  RunOnTask(TASK_CP, [] {
    const std::vector<std::string>& calls = trk_RegistrationStandinsFake()->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "trk_HuntOutcome 0"), calls.end()) << "registering";
  });
}

}  // namespace
