// Accessory link start and external transmit control: the start once, one
// notice per link change, and the transmit control's state table driven by
// the accessory's messages 3 and 15, the path arbiter and the conventional
// layer's client reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/channel/conv_requests.h"
#include "location/gps/sentence_relay.h"
#include "packet_data/accessory/acc_link_tx.h"
#include "radio_hw/dsp_link.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "tests/doubles/cp/conv_start_tap.h"
#include "tests/packet_data/acc_fixture.h"

namespace acc_link_tx_test {

class AccLinkStartTest : public acc_fixture::AccTest {};


std::vector<ConvRequest> g_starts;
std::vector<uint32_t> g_tx_owner_codes;
uint32_t g_notices;

class AccTxTest : public acc_fixture::AccTest {
 protected:
  void SetUp() override {
    acc_fixture::AccTest::SetUp();
    g_starts.clear();
    g_tx_owner_codes.clear();
    g_notices = 0;
    cp_ConvStartTap([](const ConvRequest* r, ConvCompletionFn, uint32_t) { g_starts.push_back(*r); });
    Plug(false);
    LinkUp();
    Init();
  }
  void TearDown() override {
    cp_ConvStartTap(nullptr);
    acc_fixture::AccTest::TearDown();
  }
  static uint32_t State() { return pd_AccTxView().state; }
  // The conventional layer's report in slot 0..3 for the last started request.
  static void ConvReport(uint32_t slot) {
    static uint32_t s;
    s = slot;
    OnCp([] { cp_ConvClientTell(&g_starts.back(), s, 0, s != 1); });
  }
  static void Path(uint32_t on) {
    static uint32_t w;
    w = on;
    pd_AccPathStatePost(&w);
    tk::RunFor(10);
  }
  // The path states the accessory was told since the last call.
  std::vector<uint8_t> Told() {
    Run(40);
    std::vector<uint8_t> out;
    while (auto m = peer_.Take(ACC_MSG_TX_REQUEST)) out.push_back(m->payload.at(0));
    return out;
  }
};

TEST_F(AccLinkStartTest, LinkStartsOnceAndNoticesEachChangeOnce) {
  static const LinkStatusFn kNotice = [](const uint8_t*) { g_notices++; };
  g_notices = 0;
  Plug(false);
  OnCp([] { pd_AccLinkStart(kNotice); });
  tk::RunFor(20);
  EXPECT_EQ(io_PortGetOwner(acc_fixture::kAccPort), IO_PORT_OWNER_FRAMED_LINK);
  OnCp([] { pd_AccLinkStart(kNotice); });
  EXPECT_FALSE(tk::Logged(PD_ACC_LOG_LINK_START)) << "the second start does not start the link again";
  peer_.Wake();
  Run(3'200);  // the link's first period with the message layer up reports it
  EXPECT_EQ(g_notices, 1u);
  EXPECT_EQ(io_LinkStats().device_up, 1u);
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_STARTED});
  OnCp([] {
    const uint8_t up = 1;
    pd_AccLinkStateRx(&up);
  });
  EXPECT_EQ(g_notices, 1u) << "up twice is one notice";
  OnCp([] {
    const uint8_t down = 0;
    pd_AccLinkStateRx(&down);
  });
  tk::RunFor(20);
  EXPECT_EQ(g_notices, 2u);
  EXPECT_EQ(io_LinkStats().device_up, 0u);
  EXPECT_EQ(gps_RelayTestView().state, uint32_t{GPS_RELAY_IDLE});
}

TEST_F(AccTxTest, AccessoryKeysTheRadioWhileItRequests) {
  Send(ACC_MSG_TX_ENABLE, {1});
  EXPECT_EQ(State(), PD_ACC_TX_READY);
  EXPECT_EQ(pd_AccTxView().ownerKind, 2u);
  Path(1);
  EXPECT_EQ(State(), PD_ACC_TX_PATH_ON);
  EXPECT_EQ(Told(), (std::vector<uint8_t>{0, 1})) << "the path as it was when control was taken, then on";
  Send(ACC_MSG_TX_REQUEST, {1});
  EXPECT_EQ(State(), PD_ACC_TX_TRANSMITTING);
  ASSERT_EQ(g_starts.size(), 1u);
  EXPECT_EQ(g_starts[0].kind, PD_ACC_TX_OP_KIND);
  EXPECT_EQ(g_starts[0].type, PD_ACC_TX_OP_TYPE);
  EXPECT_EQ(g_starts[0].activity_kind, PD_ACC_TX_OP_ACTIVITY);
  EXPECT_NE(g_starts[0].client, CP_CONV_CLIENT_NONE);
  EXPECT_EQ(dsp_AuxFlagGet(), 1u);

  // A refusal retries after 50 ms while the request lasts.
  ConvReport(0);
  EXPECT_EQ(State(), PD_ACC_TX_RETRY_WAIT);
  tk::RunFor(30);
  EXPECT_EQ(g_starts.size(), 1u);
  tk::RunFor(40);
  EXPECT_EQ(State(), PD_ACC_TX_TRANSMITTING);
  EXPECT_EQ(g_starts.size(), 2u);
  // A flush too; a release while waiting ends it.
  ConvReport(3);
  EXPECT_EQ(State(), PD_ACC_TX_RETRY_WAIT);
  Send(ACC_MSG_TX_REQUEST, {0});
  EXPECT_EQ(State(), PD_ACC_TX_READY);
  tk::RunFor(100);
  EXPECT_EQ(g_starts.size(), 2u) << "the retry timer was stopped";
  EXPECT_EQ(dsp_AuxFlagGet(), 0u);
  EXPECT_EQ(iotxrx_FlagBitsGet() & PD_ACC_TX_RF_BIT, 0u);

  // Released while transmitting: aborting until the operation ends.
  Send(ACC_MSG_TX_REQUEST, {1});
  EXPECT_EQ(State(), PD_ACC_TX_TRANSMITTING);
  Send(ACC_MSG_TX_REQUEST, {0});
  EXPECT_EQ(State(), PD_ACC_TX_ABORTING);
  ConvReport(2);
  EXPECT_EQ(State(), PD_ACC_TX_READY);
  EXPECT_EQ(pd_AccTxView().clientHandle, CP_CONV_CLIENT_NONE);
}

TEST_F(AccTxTest, RequestClearedBeforeThePathCameOnReturnsToReady) {
  Send(ACC_MSG_TX_ENABLE, {1});
  Send(ACC_MSG_TX_REQUEST, {0});
  Told();
  OnCp([] { pd_AccTxControl(1); });  // a start without the request byte
  Run(40);
  EXPECT_EQ(State(), PD_ACC_TX_READY);
  EXPECT_TRUE(g_starts.empty());
  EXPECT_EQ(Told(), std::vector<uint8_t>{0}) << "the accessory hears the path state";
}

TEST_F(AccTxTest, AbortWhileTransmittingKeepsThePathOwnerUntilTheCancellation) {
  Send(ACC_MSG_TX_ENABLE, {1});
  Send(ACC_MSG_TX_REQUEST, {1});
  ASSERT_EQ(State(), PD_ACC_TX_TRANSMITTING);
  Told();
  Send(ACC_MSG_TX_ENABLE, {0});
  EXPECT_EQ(State(), PD_ACC_TX_ABORT_RELEASE);
  // Still an owner: the arbiter's path change reaches it.
  OnCp([] { path_SwitchOff(0); });
  EXPECT_EQ(Told(), std::vector<uint8_t>{0});
  ConvReport(2);
  EXPECT_EQ(State(), PD_ACC_TX_OFF);
  OnCp([] { path_SwitchOff(0); });
  EXPECT_TRUE(Told().empty()) << "unregistered with the release";
}

TEST_F(AccTxTest, StateTableOfTheOwnerControl) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    uint32_t state;
  };
  // attach: the owner call-back; own; path1/path0; req1/req0; ctl1/ctl0;
  // abort; s0/s2/s3 the conventional reports; wait: 60 ms.
  const Case cases[] = {
      {"attach", {"attach"}, PD_ACC_TX_READY},
      {"path on", {"attach", "path1"}, PD_ACC_TX_PATH_ON},
      {"path off", {"attach", "path1", "path0"}, PD_ACC_TX_READY},
      {"start from path on", {"attach", "path1", "req1", "ctl1"}, PD_ACC_TX_TRANSMITTING},
      {"ended", {"attach", "req1", "ctl1", "s3"}, PD_ACC_TX_RETRY_WAIT},
      {"retried", {"attach", "req1", "ctl1", "s0", "wait"}, PD_ACC_TX_TRANSMITTING},
      {"control 0 while transmitting", {"attach", "req1", "ctl1", "ctl0"}, PD_ACC_TX_ABORTING},
      {"control 0 between tries", {"attach", "req1", "ctl1", "s0", "ctl0"}, PD_ACC_TX_READY},
      {"cancelled", {"attach", "req1", "ctl1", "s2"}, PD_ACC_TX_READY},
      {"abort ready", {"attach", "abort"}, PD_ACC_TX_OFF},
      {"abort path on", {"attach", "path1", "abort"}, PD_ACC_TX_OFF},
      {"abort transmitting", {"attach", "req1", "ctl1", "abort"}, PD_ACC_TX_ABORT_RELEASE},
      {"abort aborting", {"attach", "req1", "ctl1", "ctl0", "abort"}, PD_ACC_TX_ABORT_RELEASE},
      {"abort between tries", {"attach", "req1", "ctl1", "s0", "abort", "wait"}, PD_ACC_TX_OFF},
      {"released", {"attach", "req1", "ctl1", "abort", "s2"}, PD_ACC_TX_OFF},
      {"attach none", {"attach", "detach"}, PD_ACC_TX_OFF},
  };
  for (const Case& c : cases) {
    OnCp([] {
      pd_AccTxAbort();
      pd_AccTxRequest(0);
    });
    if (State() != PD_ACC_TX_OFF && !g_starts.empty()) ConvReport(2);
    g_starts.clear();
    g_tx_owner_codes.clear();
    for (const std::string& s : c.steps) {
      if (s == "attach") {
        OnCp([] { (void)pd_AccTxAttach([](uint32_t code) { g_tx_owner_codes.push_back(code); }); });
      } else if (s == "detach") {
        OnCp([] { (void)pd_AccTxAttach(nullptr); });
      } else if (s == "path1" || s == "path0") {
        Path(s == "path1" ? 1 : 0);
      } else if (s == "req1" || s == "req0") {
        static uint8_t r;
        r = s == "req1" ? 1 : 0;
        OnCp([] { pd_AccTxRequest(r); });
      } else if (s == "ctl1" || s == "ctl0") {
        static uint8_t on;
        on = s == "ctl1" ? 1 : 0;
        OnCp([] { pd_AccTxControl(on); });
      } else if (s == "abort") {
        OnCp([] { pd_AccTxAbort(); });
      } else if (s == "wait") {
        tk::RunFor(60);
      } else {
        ConvReport(static_cast<uint32_t>(s[1] - '0'));
      }
      tk::RunFor(10);
    }
    EXPECT_EQ(State(), c.state) << c.name;
  }
  // The owner hears a request (0), the path (4) and every return to ready (8).
  OnCp([] { pd_AccTxAbort(); });
  g_tx_owner_codes.clear();
  OnCp([] { (void)pd_AccTxAttach([](uint32_t code) { g_tx_owner_codes.push_back(code); }); });
  Path(1);
  OnCp([] { pd_AccTxRequest(1); });
  EXPECT_EQ(g_tx_owner_codes, (std::vector<uint32_t>{8, 4, 0}));
}

}  // namespace acc_link_tx_test
