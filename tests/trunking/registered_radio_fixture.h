// A whole radio on the P25 site model's control channel: the factory
// codeplug's trunked system, the trunked channel table seeded with the
// model's site, and the factory trunked entry selected; the hunt tunes the
// site, waits for its first event, settles and starts the registration
// machine with the home identity. The radio's requests go out through the
// inbound request queue and the transmit path to the DSP model, the site
// model answers them, and the answers come back through the receive path,
// the decoders and the event bus.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/msg.h"
#include "cp/core/shared_state.h"
#include "cp/network/network_record.h"
#include "keymgmt/kmm_auth_keys.h"
#include "keymgmt/kmm_keys_test.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/rf_fpga_model.h"
#include "tests/p25/alternate_fixture.h"
#include "tests/storage/nv_preset.h"
#include "tests/trunking/hunt_tap.h"
#include "trunking/channel_table.h"
#include "trunking/hunt_controller.h"
#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/registration_requests.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"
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

  // Stored channel table image (variable 75) with the factory site alone,
  // its control channel {1, 200} both ways.
  static std::vector<uint8_t> SiteTableImage() {
    const StoredChannelEntry site = {trk_ChannelKey(kRegWacn, kRegSystem), 1, 1, 0x10C8, 0x10C8, 0};
    std::vector<uint8_t> image(TRK_CHANNEL_IMAGE_BYTES);
    trk_EncodeChannelImage(1, &site, image.data());
    return image;
  }

  void SetUp() override {
    AlternateStateTest::SetUp();
    SeedTable(SiteTableImage(), 0);
    RunOnTask(TASK_CP, [] {
      HuntTapCalls() = {};
      HuntTapInto(HuntTapCalls());
      kmm_SuidKeysTestPowerUp();
    });
    board_P25SiteOn(board_P25SiteDefaultScenario());
  }
  void TearDown() override {
    board_P25SiteOff();
    AlternateStateTest::TearDown();
  }
  // The trunked channel table (variable 75) and its current entry (74,
  // 0xFFFF none) stored, and the radio booted again with them.
  static void SeedTable(const std::vector<uint8_t>& image, uint16_t current) {
    NvPresetVariables({{TRK_NV_CHANNEL_TABLE, image},
                       {TRK_NV_CURRENT_ENTRY, {static_cast<uint8_t>(current >> 8), static_cast<uint8_t>(current)}}});
    tk::MachineReset();
    BootAlternate(true);
  }
  // The factory trunked entry selected: the PERS task's context load and
  // the CP task's select. The hunt applies the network's configuration,
  // asks for the network change itself and tunes the table's current entry.
  static void SelectTrunked() {
    RunOnTask(TASK_PERS, [] { trk_LoadChannelContext(2, 0); });  // the PERS task's part of the selection
    SendSelect(2);
  }
  // Selected and on the site's control channel: the hunt settled on the
  // known site (registering, hunt state 2). Returns when it settled (ms).
  static uint64_t OnControlChannel() {
    SelectTrunked();
    EXPECT_EQ(tk::RunUntil([] { return trk_HuntControlState() == TRK_CTL_REGISTERING; }, 3'000), KERN_RUN_CONDITION);
    const uint64_t settled = kern_Now() / KERN_COUNTS_PER_MS;
    EXPECT_EQ(trk_GetHuntState(), 2u);
    EXPECT_TRUE(trk_SiteIsKnown());
    EXPECT_NEAR(board_RfFpgaRxFrequency(), kRegCchHz, 50);
    return settled;
  }
  // On the control channel, registered and affiliated, the settle timer run
  // out (registration state 11).
  void Registered() {
    OnControlChannel();
    ASSERT_EQ(tk::RunUntil([] { return trk_RegistrationState() == 11u; }, 8'000), KERN_RUN_CONDITION);
  }
};
