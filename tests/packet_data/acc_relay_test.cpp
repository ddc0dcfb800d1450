// P25 frame relay with the accessory: the NAC rule, what is forwarded in
// message 8 and what ends a run, the option rule of TSBK and PDU codes, the
// accessory's code queue and its client, a channel change, and the states
// of a refused transmission.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "packet_data/accessory/acc_frame_relay.h"
#include "tests/packet_data/acc_fixture.h"

namespace acc_relay_test {


std::vector<uint32_t> g_relay_events;

class AccRelayTest : public acc_fixture::AccTest {
 protected:
  void SetUp() override {
    acc_fixture::AccTest::SetUp();
    g_relay_events.clear();
  }
  // Mode 3 (remoteSelect clear) with the frame relay option as given, the
  // link up and the relay armed for a recording client with the NAC.
  void Start(uint16_t nac, uint32_t option = 0) {
    acc_fixture::Settings s = acc_fixture::DefaultSettings();
    s[PD_ACC_FIELD_FRAME_RELAY] = option;
    Plug(true, s);
    if (!linked_) LinkUp();
    linked_ = true;
    Init();
    static uint16_t n;
    n = nac;
    OnCp([] { (void)pd_AccFrameRelayStart([](uint32_t e) { g_relay_events.push_back(e); }, n); });
    Run(20);
    g_relay_events.clear();
  }
  static bool Frame(uint16_t code, uint16_t nac, uint8_t flag = 1) {
    static bool r;
    static uint16_t c, n;
    static uint8_t f;
    c = code;
    n = nac;
    f = flag;
    OnCp([] { r = pd_AccRelayFrameCb(f, c, n); });
    return r;
  }
  // The codes the accessory got since the last call.
  std::vector<uint16_t> Codes() {
    Run(60);
    std::vector<uint16_t> out;
    while (auto m = peer_.Take(ACC_MSG_FRAME_CODE)) out.push_back(sys_GetBe16(m->payload.data()));
    return out;
  }
  static uint32_t State() { return pd_AccRelayView().state; }
  bool linked_ = false;
};

TEST_F(AccRelayTest, NacRule) {
  struct Case {
    uint16_t relayNac;
    uint16_t frameNac;
    bool accepted;
  };
  const Case cases[] = {{0xF7E, 0x123, true}, {0xF7F, 0x456, true}, {0x293, 0x293, true}, {0x293, 0x294, false}};
  for (const Case& c : cases) {
    Start(c.relayNac);
    EXPECT_EQ(Frame(ACC_DUID_HDU, c.frameNac), c.accepted) << std::hex << c.relayNac << " " << c.frameNac;
    EXPECT_EQ(State(), c.accepted ? ACC_RELAY_FORWARDING : ACC_RELAY_ARMED);
    OnCp([] { pd_AccRelayStop(); });
  }
}

TEST_F(AccRelayTest, ForwardingRunsAndTheirEnds) {
  Start(0xF7E);
  EXPECT_TRUE(Frame(ACC_DUID_HDU, 1));
  EXPECT_TRUE(Frame(ACC_DUID_LDU1, 1));
  EXPECT_TRUE(Frame(ACC_DUID_TDU, 1)) << "a TDU is forwarded unchanged";
  EXPECT_TRUE(Frame(0x9, 1)) << "so is a code that names no frame type here";
  EXPECT_EQ(State(), ACC_RELAY_FORWARDING);
  EXPECT_EQ(g_relay_events, (std::vector<uint32_t>{ACC_RELAY_EV_RX_VOICE, ACC_RELAY_EV_RX_VOICE}));
  EXPECT_FALSE(Frame(ACC_DUID_TDULC, 1));
  EXPECT_EQ(State(), ACC_RELAY_ARMED);
  EXPECT_EQ(Codes(), (std::vector<uint16_t>{0x0, 0x5, 0x3, 0x9, ACC_FRAME_END}));
  EXPECT_FALSE(Frame(ACC_DUID_TDULC, 1));
  EXPECT_TRUE(Codes().empty()) << "no end without a run";
  EXPECT_FALSE(Frame(ACC_DUID_LDU2, 1, 0)) << "flag 0 outside mode 2 with remote select";
}

TEST_F(AccRelayTest, TsbkAndPduNeedTheOptionAndNoRemoteSelect) {
  struct Case {
    uint32_t option;
    uint8_t remote;
    bool accepted;
  };
  const Case cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
  for (const Case& c : cases) {
    Start(0xF7E, c.option);
    static uint8_t remote;
    remote = c.remote;
    OnCp([] {
      uint8_t p[16] = {0, 0, 0, 2, remote};
      pd_AccConfigRx(p);
    });
    for (uint16_t code : {ACC_DUID_TSDU, ACC_DUID_PDU, ACC_FRAME_EVENT_A, ACC_FRAME_EVENT_B}) {
      OnCp([] { pd_AccRelayStop(); });
      OnCp([] { (void)pd_AccFrameRelayStart([](uint32_t e) { g_relay_events.push_back(e); }, 0xF7E); });
      EXPECT_EQ(Frame(code, 1), c.accepted) << code << " option " << c.option << " remote " << int(c.remote);
    }
  }
}

TEST_F(AccRelayTest, ChannelChangeWhileForwardingSendsOneEnd) {
  Start(0xF7E);
  Frame(ACC_DUID_HDU, 1);
  Codes();
  OnCp([] {
    cp_SharedStateModify()->LinkMode = P25_SIG_NONE;
    pd_AccRelayChannelChanged();
    pd_AccRelayChannelChanged();
  });
  EXPECT_EQ(Codes(), std::vector<uint16_t>{ACC_FRAME_END});
  EXPECT_EQ(State(), ACC_RELAY_ARMED);
  EXPECT_EQ(pd_AccRelayLastFlag(), 0u) << "armed again";
}

TEST_F(AccRelayTest, AccessoryCodesQueueAndTheirClient) {
  Start(0xF7E);
  // The accessory's relay enable makes it the client; its voice code asks
  // for a transmission, which waits for a code (none queued is pending).
  Send(ACC_MSG_RELAY_ENABLE, {1});
  EXPECT_EQ(pd_AccRelayView().accessoryEnable, 2u);
  Send(ACC_MSG_FRAME_CODE, {0xFF, 0x00});
  EXPECT_EQ(pd_AccRelayView().queued, 0u) << "the end code is never queued";
  EXPECT_EQ(State(), ACC_RELAY_ARMED);
  OnCp([] { pd_AccRelayTxControl(1); });
  EXPECT_EQ(State(), ACC_RELAY_TX_PENDING);
  // A code while pending starts the transmission; the link control refuses
  // it (no channel to transmit on) and the relay is armed again.
  Send(ACC_MSG_FRAME_CODE, {0x00, 0x00});
  Run(40);
  EXPECT_EQ(State(), ACC_RELAY_ARMED);
  // The accessory's stop.
  Send(ACC_MSG_RELAY_ENABLE, {0});
  EXPECT_EQ(State(), ACC_RELAY_OFF);
  // Queue bound: codes sent while nothing transmits stop at the bound; the
  // excess is logged, never grown.
  OnCp([] {
    uint8_t p[2] = {0, 5};
    for (uint32_t i = 0; i < ACC_RELAY_QUEUE_MAX + 2; ++i) pd_AccFrameCodeRx(p);
  });
  EXPECT_EQ(pd_AccRelayView().queued, ACC_RELAY_QUEUE_MAX);
  EXPECT_EQ(tk::LogCount(PD_ACC_LOG_RELAY_QUEUE_FULL), 2u);
  EXPECT_EQ(p25_TxSequencerGet(), nullptr);
}

TEST_F(AccRelayTest, QueuedCodesComeOutInOrder) {
  Start(0xF7E);
  OnCp([] { pd_AccRelayStop(); });  // nothing transmits: the codes wait
  for (uint16_t code : {ACC_DUID_HDU, ACC_FRAME_END, ACC_DUID_LDU1, ACC_DUID_LDU2, ACC_DUID_TDU}) {
    static uint8_t p[2];
    sys_PutBe16(p, code);
    OnCp([] { pd_AccFrameCodeRx(p); });
  }
  EXPECT_EQ(pd_AccRelayView().queued, 4u) << "the end code is never queued";
  std::vector<uint16_t> out;
  OnCp([&] {
    uint32_t n = 9;
    for (int i = 0; i < 5; ++i) out.push_back(pd_AccRelayTxNextCode(nullptr, nullptr, &n));
    EXPECT_EQ(n, 0u);
  });
  EXPECT_EQ(out, (std::vector<uint16_t>{0x0, 0x5, 0xA, 0x3, ACC_FRAME_END}));
}

TEST_F(AccRelayTest, TransmitControlStates) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    uint32_t state;
  };
  // fwd: an accepted voice frame; code: a voice code from the accessory;
  // on/off: transmit control; stop: stop request.
  const Case cases[] = {
      {"control 1 without codes", {"on"}, ACC_RELAY_TX_PENDING},
      {"control 0 while pending", {"on", "off"}, ACC_RELAY_ARMED},
      {"TDU while pending", {"on", "tdu"}, ACC_RELAY_ARMED},
      {"refused frame while pending", {"on", "tdulc"}, ACC_RELAY_ARMED},
      {"stop while pending", {"on", "stop"}, ACC_RELAY_OFF},
      {"stop while forwarding", {"fwd", "stop"}, ACC_RELAY_OFF},
      {"control 0 when armed", {"off"}, ACC_RELAY_ARMED},
  };
  for (const Case& c : cases) {
    Start(0xF7E);
    for (const std::string& s : c.steps) {
      if (s == "on" || s == "off") {
        static uint8_t on;
        on = s == "on" ? 1 : 0;
        OnCp([] { pd_AccRelayTxControl(on); });
      } else if (s == "fwd") {
        Frame(ACC_DUID_HDU, 1);
      } else if (s == "tdulc") {
        Frame(ACC_DUID_TDULC, 1);
      } else if (s == "tdu") {
        OnCp([] {
          uint8_t p[2] = {0, 3};
          pd_AccFrameCodeRx(p);
        });
      } else if (s == "stop") {
        OnCp([] { (void)pd_AccFrameRelayStart(nullptr, 0); });
      }
    }
    EXPECT_EQ(State(), c.state) << c.name;
    OnCp([] { pd_AccRelayStop(); });
  }
}

}  // namespace acc_relay_test
