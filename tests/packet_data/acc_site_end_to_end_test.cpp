// The accessory's unit registering through the radio, end to end: a whole
// radio registered and affiliated on the P25 site model's control channel
// (mode 2: the factory codeplug has no type-6 network) links with the
// accessory on logical port 0; the accessory's registration request for its
// unit goes out on air as the radio's request, the site answers it, and the
// answer comes back to the accessory, which the unit table names.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/framed_link.h"
#include "drivers/serial_port_manager.h"
#include "packet_data/accessory/acc_attach.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/accessory/acc_trunk_client.h"
#include "packet_data/accessory/acc_tsbk_relay.h"
#include "packet_data/accessory/acc_units.h"
#include "platform/testkit/accessory_peer.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/registration_machine.h"

namespace acc_site_end_to_end_test {

constexpr uint32_t kAccessoryUnit = 0x000777;  // the accessory's unit

class AccSiteEndToEndTest : public RegisteredRadioTest {
 protected:
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 2) {
      tk::RunFor(2);
      peer_.Pump();
    }
  }
  std::vector<tk::Bytes> ToAccessory(uint8_t type) {
    std::vector<tk::Bytes> out;
    for (const auto& m : peer_.messages())
      if (m.type == type) out.push_back(m.payload);
    return out;
  }
  tk::AccessoryLinkPeer peer_{2};  // UART channel 0: logical port 0
};

TEST_F(AccSiteEndToEndTest, UnitRegistrationRelayedToTheSiteAndBack) {
  Registered();
  ASSERT_NE(trk_GetAffiliatedGroup(), 0u);
  // The link on port 0 with the accessory's handlers, its trunked client
  // started by the accessory (message 24).
  io_PortPostAssign(0, IO_PORT_OWNER_FRAMED_LINK, &g_io_LinkPortOps);
  tk::RunFor(20);
  RunOnTask(TASK_CP, [] {
    (void)io_LinkSetHandler([](const uint8_t*) {});
    pd_AccConfigInit();
    pd_AccAttachInit();
  });
  peer_.Wake();
  Run(1'200);
  ASSERT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_UP);
  peer_.Send(ACC_MSG_CLIENT_START, {});
  Run(40);
  ASSERT_EQ(pd_AccTsbkView().enabled, 1);
  // The accessory's table names its unit (mode 2: the accessory owns it).
  peer_.Send(ACC_MSG_UNIT_ENTRY, {0, 0, 0x07, 0x77, 0, 1, 0, 0, 0, 0, 0, 0});
  Run(40);
  ASSERT_TRUE(pd_AccUnitExists(kAccessoryUnit));
  peer_.messages().clear();
  board_P25SiteLogClear();
  // U_REG_REQ of the unit (WACN 0xABCDE, System 0x123 in octets 3..6, the
  // unit in 7..9), with an acknowledgement asked for.
  tk::Bytes m17 = {0, 0, 0x07, 0x77, 0x2C, 0x00, 0x00, 0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x07, 0x77, 1, 0};
  peer_.Send(ACC_MSG_TSBK_B, m17);
  Run(2'000);
  const auto sent = RadioRequests(0x2C);
  ASSERT_EQ(sent.size(), 1u) << "the unit's request on air";
  EXPECT_EQ(sent[0].octets[7], 0x00);
  EXPECT_EQ(sent[0].octets[8], 0x07);
  EXPECT_EQ(sent[0].octets[9], 0x77);
  const auto acks = ToAccessory(ACC_MSG_ACK);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0], (tk::Bytes{0, 0, 0x07, 0x77, 0x2C, 0, 0, 0}));
  const auto answers = ToAccessory(ACC_MSG_TSBK_A);
  ASSERT_EQ(answers.size(), 1u) << "the site's answer back to the accessory";
  EXPECT_EQ(answers[0][4] & 0x3F, 0x2C) << "UREG_RSP";
  EXPECT_EQ(tk::Bytes(answers[0].begin(), answers[0].begin() + 4), (tk::Bytes{0, 0, 0x07, 0x77}));
  ASSERT_TRUE(pd_AccUnitExists(kAccessoryUnit));
  EXPECT_EQ(pd_AccUnitRequestTake(kAccessoryUnit), 0u) << "the request handled";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace acc_site_end_to_end_test
