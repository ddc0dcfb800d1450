// Packet data from the air: a radio in the alternate CP state on the factory
// codeplug's P25 channel; the peer's PDU frames play from the DSP model's
// receive script through the receive path into the packet data link, and
// reach the endpoint; a confirmed packet is answered on the link.
#include <gtest/gtest.h>

#include <vector>

#include "core/byte_stream.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "cp/network/data_service.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "p25/link/signal_decoders.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "p25/packet_data/pd_receive.h"
#include "p25/packet_data/pd_transmit.h"
#include "platform/board/dsp_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/testkit/pd_peer.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/p25/tx_session_tap.h"
#include "tests/p25/alternate_fixture.h"
#include "tests/storage/codeplug_build.h"

using namespace tk;

namespace {

constexpr uint32_t kOwn = 0x00ABCD;

std::vector<std::vector<uint8_t>> g_received;
void OnReceive(ByteStream* d, uint32_t, uint32_t, uint32_t) {
  std::vector<uint8_t> bytes(sys_StreamAvailable(d));
  if (!bytes.empty()) (void)sys_StreamReadBytes(d, bytes.data(), static_cast<uint32_t>(bytes.size()));
  g_received.push_back(bytes);
  pd_DatagramRelease(d, 0);
}
void OnConfirm(ByteStream* d, uint32_t) { sys_StreamFree(d); }

class PdAirTest : public AlternateStateTest {
 protected:
  void SetUp() override {
    AlternateStateTest::SetUp();
    RunOnTask(TASK_CP, [] {
      session_tap::Reset();
      pd_RxTestReset();
      pd_TxTestReset();
      pd_ServiceReset();
    });
    g_received.clear();
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) {
      RunOnTask(TASK_CP, [] {
        pd_RxTestReset();
        pd_TxTestReset();
        pd_ServiceReset();
      });
    }
    AlternateStateTest::TearDown();
  }
};

TEST_F(PdAirTest, PacketsFromTheReceiveScriptReachTheEndpoint) {
  SendSelect(1);
  ASSERT_EQ(tk::RunUntil([] { return p25_LinkStateGet() == P25_LINK_ACTIVE; }, 2'000), KERN_RUN_CONDITION);
  tk::RunFor(50);
  RunOnTask(TASK_CP, [] {
    cp_SharedStateModify()->OwnUnitId = kOwn;
    ASSERT_EQ(pd_ServiceRegister(4, 0, TASK_CP, &OnConfirm, &OnReceive), 1u);
  });
  PdPeerPacket u;
  u.kind = PdPeerPacket::kUnconfirmed;
  u.sap = 4;
  u.llid = kOwn;
  for (uint8_t i = 0; i < 30; ++i) u.payload.push_back(i);
  PdPeerPacket c = u;
  c.kind = PdPeerPacket::kConfirmed;
  c.ns = 1;
  c.payload.assign(50, 0x77);
  board_DspP25RxScript({PdPeerRxFrame(PdPeerBuild(u)), PdPeerRxFrame(PdPeerBuild(c))});
  tk::RunFor(300);
  EXPECT_EQ(board_DspP25RxFramesLeft(), 0u);
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[0], u.payload);
  EXPECT_EQ(g_received[1], c.payload);
  // The confirmed packet's ACK goes out through the transmit pipeline to the
  // DSP model (keying may wait for the channel's transmit permission).
  std::vector<PdPeerDecoded> answers;
  tk::RunUntil([] { return !PdPeerTransmitted().empty(); }, 3'000);
  tk::RunFor(100);
  for (const PdPeerFrame& f : PdPeerTransmitted()) answers.push_back(PdPeerDecode(f));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].octet0, 0x03);
  EXPECT_EQ(answers[0].octet1, 0x08 | 1);
}

}  // namespace
