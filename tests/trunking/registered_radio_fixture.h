// A whole radio on the P25 site model's control channel: the factory
// codeplug's trunked system, the site known, and the test playing the hunt
// (it starts the registration machine and reports the settled site with the
// home identity). The radio's requests go out through the inbound request
// queue and the transmit path to the DSP model, the site model answers them,
// and the answers come back through the receive path, the decoders and the
// event bus.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/msg.h"
#include "cp/core/shared_state.h"
#include "cp/network/network_record.h"
#include "keymgmt/kmm_auth_keys.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/rf_fpga_model.h"
#include "tests/p25/alternate_fixture.h"
#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/registration_requests.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_override_standins.h"
#include "trunking/trk_registration_standins.h"
#include "trunking/trk_site.h"

class RegisteredRadioTest : public AlternateStateTest {
 protected:
  static constexpr uint16_t kRegDuidTsdu = 7;
  static constexpr uint32_t kRegCchHz = 452'500'000;  // the factory site's control channel 1-200
  // The factory trunked entry: unit 1 of WACN 0xABCDE, System 0x123, the
  // selected talkgroup 1.
  static constexpr uint32_t kRegUnit = 1;
  static constexpr uint32_t kRegWacn = 0xABCDE;
  static constexpr uint16_t kRegSystem = 0x123;
  static constexpr uint16_t kRegGroup = 1;

  // The inbound single-block requests the radio handed the DSP (a start, 102,
  // with DUID 7, then its block, 103, one octet in the low half of each word
  // from octet 6), with the virtual time they left.
  struct RadioRequest {
    uint64_t ms;
    p25model::Tsbk octets;
  };
  static std::vector<RadioRequest> RadioRequests(uint8_t opcode) {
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

  void SetUp() override {
    AlternateStateTest::SetUp();
    RunOnTask(TASK_CP, [] {
      trk_RegistrationStandinsTestReset();
      kmm_AuthKeyTestClear();
    });
    board_P25SiteOn(board_P25SiteDefaultScenario());
  }
  void TearDown() override {
    board_P25SiteOff();
    AlternateStateTest::TearDown();
  }
  // The radio on the site model's control channel with the site known, as
  // the trunking core's scenario puts it there with the test playing the
  // hunt: the trunked channel selected (its channel context loaded), its
  // network change run, the network's configuration applied with the
  // trunking operation idle, and the control channel tuned (hunt state 1,
  // then 2 at the first block).
  void OnControlChannel() {
    RunOnTask(TASK_PERS, [] { trk_LoadChannelContext(2, 0); });  // the PERS task's part of the selection
    SendSelect(2);
    tk::RunFor(50);
    RunOnTask(TASK_CP, [] { trk_RequestNetworkChange(2); });
    tk::RunFor(100);
    RunOnTask(TASK_CP, [] {
      static NetworkRecord trunked;
      trunked = NetworkRecord{};
      trunked.channel = 2;
      trunked.network = 2;
      trk_CompleteNetworkRecord(&trunked);
      trk_ApplyConfiguration(&trunked.trunking);
      trk_SetTrunkingOperation(TRK_OP_IDLE);
      ASSERT_EQ(trk_TuneToControlChannel(kRegCchHz, 0, 0, nullptr), 1u);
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
  // On the control channel, registered and affiliated, the settle timer run
  // out (registration state 11).
  void Registered() {
    OnControlChannel();
    Settle();
    ASSERT_EQ(tk::RunUntil([] { return trk_RegistrationState() == 11u; }, 8'000), KERN_RUN_CONDITION);
  }
};
