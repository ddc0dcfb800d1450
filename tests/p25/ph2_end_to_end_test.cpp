// A radio in the alternate CP state with the DSP model's Phase 2 peer on:
// trunking's owner takes the channel with a record of channel kind 2, the
// channel selects the Phase 2 link, and a transmit request and its stop
// travel as CP messages 0x1804 and 0x1806 through the link to the DSP
// model and back to the PERS task.
#include <gtest/gtest.h>

#include <algorithm>

#include "p25/link/trunked_owner.h"
#include "platform/board/dsp_ph2_model.h"
#include "tests/p25/ph2_fixture.h"

using ph2::g_up;

namespace {

class Ph2EndToEnd : public Ph2Test {
 protected:
  void SetUp() override {
    Ph2Test::SetUp();
    board_DspPh2On(true);
    OnCp([] {
      trk_ChannelOwnerTestReset();
    });
    Clear();
  }
  void ChannelEvent(uint16_t id, uint8_t code, uint32_t kind) {
    struct {
      TaskMessage head;
      uint8_t body[8];
    } m = {{16, id, MSG_KIND_PLAIN}, {0, 0, 0, 0, code, static_cast<uint8_t>(kind << 2), 0, 0}};
    sys_SendCopy(TASK_CP, &m.head);
    tk::RunFor(50);
  }
  static bool Has(const std::vector<uint16_t>& v, uint16_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }
};

TEST_F(Ph2EndToEnd, TrunkedOwnerSelectsThePhase2LinkAndTransmits) {
  ASSERT_EQ(cp_CpStateGet(), 3u);
  TrunkedOwnerConfig config{};
  config.channel.kind = 2;
  config.channel.channel_number = 1;
  config.channel.rx_frequency = 851'012'500;
  config.channel.has_tx = 1;
  config.channel.tx_frequency = 806'012'500;
  uint32_t r = 99;
  OnCp([&] { r = trk_ChannelOwnerStart(TRK_OWNER_CONTROL, config); });
  EXPECT_EQ(r, 0u);
  tk::RunFor(500);
  std::vector<ph2::Cmd> cmds = Commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds[0].opcode, 133);
  EXPECT_EQ(cmds[0].Word(0) & 0x7FFF, 1);
  ASSERT_FALSE(g_up.empty());
  EXPECT_EQ(g_up[0].kind, CP_MODE_SELECTED);
  EXPECT_EQ(cp_GetActiveChannelMode(), 2u);
  EXPECT_EQ(View().logical_channel, 1u);

  // A transmit request of kind 4; the recording upcall decides at once.
  ph2::g_decide = 1;
  Clear();
  ChannelEvent(0x1804, 0x42, 4);
  cmds = Commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].opcode, 136);
  EXPECT_EQ(cmds[1].opcode, 138);
  EXPECT_EQ(View().state, P25_PH2_TRANSMITTING);  // message 89 granted it
  std::vector<uint16_t> ids = ph2::PersIds();
  EXPECT_TRUE(Has(ids, P25_PH2_MSG_TX_GRANTED));
  EXPECT_TRUE(Has(ids, 0x0C07));
  EXPECT_TRUE(Has(ids, 0x0C4F));

  // Its stop: 137 (0), message 90 ends it.
  Clear();
  ChannelEvent(0x1806, 0x42, 4);
  cmds = Commands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].opcode, 137);
  EXPECT_EQ(cmds[0].Word(0), 0);
  EXPECT_EQ(View().state, P25_PH2_IDLE);
  ids = ph2::PersIds();
  const ph2::Pers* done = ph2::PersOf(P25_PH2_MSG_TX_DONE);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(ph2::HostU32(done->body, 0), 0x42u);
  EXPECT_TRUE(Has(ids, P25_PH2_EVT_NOT_BUSY));
  EXPECT_TRUE(Has(ids, 0x0C50));
}

TEST_F(Ph2EndToEnd, ModelKnobsRefuseAndSilence) {
  // The model's refusing grant word ends the request with 0x0C0A.
  board_DspPh2GrantWord(5);
  Select(0);
  tk::RunFor(20);
  ASSERT_EQ(ph2::Kinds(), std::vector<uint32_t>{CP_MODE_SELECTED});
  ph2::g_decide = 1;
  Clear();
  Request(0x51);
  tk::RunFor(20);
  const ph2::Pers* refused = ph2::PersOf(P25_PH2_MSG_TX_REFUSED);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->body[0], 0x51);
  EXPECT_EQ(View().state, P25_PH2_IDLE);
  // A refusing end word while transmitting: outcome 1.
  board_DspPh2GrantWord(0);
  board_DspPh2EndWord(3);
  Request(0x52);
  tk::RunFor(20);
  ASSERT_EQ(View().state, P25_PH2_TRANSMITTING);
  Clear();
  Stop(0x52);
  tk::RunFor(20);
  EXPECT_NE(ph2::PersOf(P25_PH2_MSG_TX_REFUSED), nullptr);
  // Silent: commands logged, nothing answered.
  board_DspPh2Silent(true);
  Clear();
  OnCp([] { p25_Ph2LinkOps()->release(); });
  tk::RunFor(20);
  EXPECT_EQ(Opcodes(), std::vector<uint16_t>{134});
  EXPECT_TRUE(g_up.empty());
}

TEST_F(Ph2EndToEnd, ReceivedMessagesThroughTheDspLink) {
  Select(0);
  tk::RunFor(20);
  Clear();
  auto inject = [](uint16_t id, const std::vector<uint8_t>& payload) {
    board_DspInjectUnsolicited(id, payload.data(), static_cast<uint16_t>(payload.size()));
    tk::RunFor(20);
  };
  inject(94, {0, 2});  // Phase 2 sync
  EXPECT_EQ(ph2::Kinds(), (std::vector<uint32_t>{P25_PH2_UP_SIGNAL, P25_PH2_UP_RX_MODE}));
  inject(91, {0, 0, 0, 0x18});
  EXPECT_EQ(View().link_status, 0x1Au);
  inject(93, std::vector<uint8_t>(10, 0x5A));  // accepted and ignored
  Clear();
  tk::Ph2Block b;
  b.bytes = tk::Ph2MacPdu(4, {{0x01, 0x00, 0x12, 0x34, 0x0A, 0x0B, 0x0C}});
  inject(92, tk::Ph2Message92(b));
  ASSERT_EQ(ph2::Kinds(), (std::vector<uint32_t>{P25_PH2_UP_BLOCK, P25_PH2_UP_ACTIVITY, P25_PH2_UP_EVENT}));
  std::vector<uint8_t> want = b.bytes;
  want.resize(24, 0);
  EXPECT_EQ(g_up[0].block, want);
  EXPECT_EQ(ph2::EventIds(), std::vector<uint32_t>{0x43});
  EXPECT_EQ(View().mac_state, P25_PH2_MAC_ACTIVE);
  EXPECT_EQ(View().talker, 0x0A0B0Cu);
}

}  // namespace
