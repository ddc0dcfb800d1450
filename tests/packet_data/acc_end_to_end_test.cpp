// The accessory end to end on logical port 0 with a network of type 6: the
// link start brings the link up with the accessory (one notice, the GPS
// relay started), the configuration reaches the accessory as message 19,
// the accessory's transmit enable and request key the radio (the DSP model
// shows sound 25 on generator A), and the request's end releases it. On a
// running P25 channel the accessory's relayed frame codes go on the air.
#include <gtest/gtest.h>

#include <vector>

#include "core/heap.h"
#include "location/gps/sentence_relay.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_queue.h"
#include "packet_data/accessory/acc_connection.h"
#include "packet_data/accessory/acc_frame_relay.h"
#include "packet_data/accessory/acc_link_tx.h"
#include "platform/board/dsp_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/p25_tx_frames.h"
#include "tests/packet_data/acc_fixture.h"

namespace acc_end_to_end_test {

class AccEndToEndTest : public acc_fixture::AccTest {};


uint32_t g_up_notices;

bool SoundAStarted(uint16_t sound) {
  for (const DspLoggedCommand& c : board_DspCommands())
    if (c.opcode == 26 && !c.items.empty() && c.items[0].data.size() >= 2 && c.items[0].data[0] == 0 &&
        c.items[0].data[1] == sound)
      return true;
  return false;
}

TEST_F(AccEndToEndTest, AccessoryEndToEndOnPort0) {
  acc_fixture::Settings s = acc_fixture::DefaultSettings();
  s[PD_ACC_FIELD_CONNECT_KIND4] = 1;
  Plug(true, s);
  g_up_notices = 0;
  OnCp([] {
    pd_AccLinkStart([](const uint8_t* up) { g_up_notices += up[0] != 0 ? 1 : 0; });
    pd_AccConfigInit();
  });
  peer_.Wake();
  Run(3'200);
  ASSERT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_UP);
  EXPECT_EQ(g_up_notices, 1u);
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_STARTED});
  // The configuration as loaded (mode 3, kind-4 connections allowed).
  OnCp([] { pd_AccConfigSend(); });
  Run(60);
  EXPECT_TRUE(peer_.Expect(ACC_MSG_CONFIG, {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1}));

  board_DspClearLogs();
  peer_.Send(ACC_MSG_TX_ENABLE, {1});
  peer_.Send(ACC_MSG_TX_REQUEST, {1});
  Run(100);
  // Keyed, and retried every 50 ms while the channel refuses (this radio
  // has no conventional channel running).
  const uint32_t keyed = pd_AccTxView().state;
  EXPECT_TRUE(keyed == PD_ACC_TX_TRANSMITTING || keyed == PD_ACC_TX_RETRY_WAIT) << keyed;
  EXPECT_TRUE(SoundAStarted(PD_ACC_TX_SOUND_A)) << "the transmit start's sound on generator A";
  peer_.Send(ACC_MSG_TX_REQUEST, {0});
  Run(200);
  EXPECT_TRUE(pd_AccTxView().state == PD_ACC_TX_READY || pd_AccTxView().state == PD_ACC_TX_PATH_ON);
  peer_.Send(ACC_MSG_TX_ENABLE, {0});
  Run(200);
  EXPECT_EQ(pd_AccTxView().state, PD_ACC_TX_OFF) << "the path released";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// A peer that falls silent for seconds at a time (one on the host clock
// beside a radio on the virtual clock) takes the link down and up again
// over and over, linked each time anew and torn down by the loss: after the
// first round every round gives back what it took.
TEST_F(AccEndToEndTest, LinkRestartsGiveTheHeapBack) {
  Plug(false, acc_fixture::DefaultSettings(), 1, true);
  OnCp([] { pd_AccConnStart(); });
  peer_.Wake();
  Run(3'000);
  ASSERT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_UP);
  uint8_t status[ACC_CONN_STATUS_BYTES];
  pd_AccConnStatusEncode(2, 0, ACC_CONN_IDLE, 0, 1, status);
  uint32_t level = 0;
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    peer_.Send(ACC_MSG_CONN_STATUS, {status, status + sizeof status});
    Run(100);
    peer_.Send(ACC_MSG_READINESS, {1});
    Run(100);
    peer_.Send(ACC_MSG_READY, {});
    Run(100);
    EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_LINKED});
    // Replies asked for while the peer stops reading: frames left unacknowledged.
    for (int k = 0; k < 6; k++) peer_.Send(ACC_MSG_CONN_STATUS, {status, status + sizeof status});
    tk::RunFor(2'500);
    EXPECT_EQ(io_LinkStats().link_up, 0u) << "lost";
    EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_READY});
    peer_.Wake();
    RunLong(2'500);
    ASSERT_EQ(io_LinkStats().msg_state, IO_LINK_MSG_UP);
    if (round == 0) level = sys_HeapLiveBytes();
    EXPECT_EQ(sys_HeapLiveBytes(), level);
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// A fresh accessory on port 0 asking for the connection as the command-line
// accessory does, the radio's clock stepped 10 ms between its reads: true
// once linked within limit_ms.
bool ConnectFreshAccessory(uint32_t limit_ms) {
  tk::AccessoryLinkPeer peer(acc_fixture::kAccController);
  tk::AccessoryConnector connector(peer);
  for (uint32_t t = 0; t < limit_ms; t += 10) {
    if (connector.Advance(t)) return true;
    tk::RunFor(10);
  }
  return false;
}

// No accessory on the line for ms: what the radio sends is lost.
void NobodyOnTheLine(uint32_t ms) {
  for (uint32_t t = 0; t < ms; t += 10) {
    tk::RunFor(10);
    uint8_t lost[64];
    while (board_SerialTake(acc_fixture::kAccController, lost, sizeof lost) != 0) {
    }
  }
}

// Accessories one after the other on port 0, each linked anew: one that
// comes while the radio still holds the last one's link up (its connection
// linked) and one that comes after the link was lost (the connection left
// in ready). Each is linked within ten seconds, whatever the sequence
// numbers and connection state the last one left behind.
TEST_F(AccEndToEndTest, AccessoriesOneAfterTheOtherEachLink) {
  Plug(false, acc_fixture::DefaultSettings(), 1, true);
  OnCp([] { pd_AccConnStart(); });
  ASSERT_TRUE(ConnectFreshAccessory(10'000)) << "the first accessory";
  ASSERT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_LINKED});
  struct Case {
    uint32_t gap_ms;
    uint8_t link_up;  // the framed link when the next accessory comes
    uint32_t state;   // the connection then
  };
  const Case cases[] = {
      {500, 1, ACC_CONN_LINKED},
      {6'000, 0, ACC_CONN_READY},
      {0, 1, ACC_CONN_LINKED},
      {3'500, 0, ACC_CONN_READY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap_ms);
    NobodyOnTheLine(c.gap_ms);
    EXPECT_EQ(io_LinkStats().link_up, c.link_up);
    EXPECT_EQ(pd_AccConnView().state, c.state);
    EXPECT_TRUE(ConnectFreshAccessory(10'000));
    EXPECT_EQ(pd_AccConnView().state, uint32_t{ACC_CONN_LINKED});
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The accessory's frame codes on the factory P25 channel (a radio in the
// alternate CP state, a type-6 network configured): with the relay enabled
// by the accessory, its voice codes go out through the link's transmit path
// in the order sent (the DSP model's transmit starts); the accessory's stop
// ends the sequence, and once the link reports it over the relay is off and
// the link idle again.
class AccRelayOnAirTest : public acc_fixture::AccOnChannelTest {
 protected:
  void TearDown() override {
    board_DspP25RxQuietReport(false);
    acc_fixture::AccOnChannelTest::TearDown();
  }
};

TEST_F(AccRelayOnAirTest, RelayedFrameCodesReachTheDsp) {
  Plug(true);
  LinkUp();
  Init();
  // The busy check before a conventional keying reads the quiet channel.
  board_DspP25RxQuietReport(true);
  SelectP25Channel();
  board_DspClearLogs();
  peer_.Send(ACC_MSG_RELAY_ENABLE, {1});
  const std::vector<uint16_t> sent = {ACC_DUID_HDU, ACC_DUID_LDU1, ACC_DUID_LDU2, ACC_DUID_LDU1, ACC_DUID_LDU2};
  for (uint16_t code : sent) peer_.Send(ACC_MSG_FRAME_CODE, {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
  Run(1'000);
  std::vector<uint16_t> aired;
  for (const tk::P25TxFrame& f : tk::P25TxFrames()) aired.push_back(f.duid);
  EXPECT_EQ(aired, sent);
  EXPECT_EQ(pd_AccRelayView().state, ACC_RELAY_TRANSMITTING) << "on the air until the accessory stops";
  peer_.Send(ACC_MSG_RELAY_ENABLE, {0});
  RunLong(2'000);
  EXPECT_EQ(pd_AccRelayView().state, ACC_RELAY_OFF);
  RunOnTask(TASK_CP, [] {
    EXPECT_EQ(p25_TxQueueView().state, P25_TXQ_IDLE);
    EXPECT_EQ(p25_LinkStateGet(), P25_LINK_ACTIVE);
  });
  // Again, ended by the transmit control (the traffic activity's way): the
  // relay stays armed for the accessory.
  board_DspClearLogs();
  peer_.Send(ACC_MSG_RELAY_ENABLE, {1});
  peer_.Send(ACC_MSG_FRAME_CODE, {0, ACC_DUID_HDU});
  peer_.Send(ACC_MSG_FRAME_CODE, {0, ACC_DUID_LDU1});
  // The busy check waits for the restarted reception's first reading.
  RunLong(3'000);
  ASSERT_EQ(pd_AccRelayView().state, ACC_RELAY_TRANSMITTING);
  aired.clear();
  for (const tk::P25TxFrame& f : tk::P25TxFrames()) aired.push_back(f.duid);
  EXPECT_EQ(aired, (std::vector<uint16_t>{ACC_DUID_HDU, ACC_DUID_LDU1}));
  OnCp([] { pd_AccRelayTxControl(0); });
  EXPECT_EQ(pd_AccRelayView().state, ACC_RELAY_TX_ENDING);
  RunLong(2'000);
  EXPECT_EQ(pd_AccRelayView().state, ACC_RELAY_ARMED);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}
}  // namespace acc_end_to_end_test
