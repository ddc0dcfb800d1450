// Accessory traffic activity with the landed activity arbiter (its test tap
// plays the arbiter): the priorities and their steps, kind 3 in mode 2
// without the arbiter, a loss while transmitting, the signal value both
// ways, and the stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "packet_data/accessory/acc_frame_relay.h"
#include "packet_data/accessory/acc_traffic.h"
#include "tests/packet_data/acc_fixture.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace acc_traffic_test {


std::vector<std::string> g_arbiter;
ArbiterClient* g_client;

class AccTrafficTest : public acc_fixture::AccTest {
 protected:
  void SetUp() override {
    acc_fixture::AccTest::SetUp();
    g_arbiter.clear();
    g_client = nullptr;
    call_ArbiterTestTap(
        [](const std::string& call, ArbiterClient* c) {
          g_arbiter.push_back(call);
          if (c != nullptr) g_client = c;
        },
        true);
  }
  void TearDown() override {
    call_ArbiterTestTap(nullptr, false);
    acc_fixture::AccTest::TearDown();
  }
  void Start(bool type6, uint32_t kind) {
    Plug(type6);
    LinkUp();
    Init();
    static uint32_t k;
    k = kind;
    OnCp([] {
      pd_AccTrafficInit();
      pd_AccTrafficKindSet(k);
    });
    Run(20);
    g_arbiter.clear();
  }
  static void Event(uint32_t e) {
    static uint32_t ev;
    ev = e;
    OnCp([] { pd_AccTrafficEvent(ev); });
    tk::RunFor(10);
  }
  static uint32_t State() { return pd_AccTrafficView().state; }
};

TEST_F(AccTrafficTest, PrioritiesAndTheirSteps) {
  Start(true, 0);
  EXPECT_EQ(State(), ACC_TRAFFIC_ARMED);
  EXPECT_EQ(pd_AccRelayView().state, ACC_RELAY_ARMED) << "kind 0 attaches the frame relay";
  EXPECT_EQ(pd_AccConfigView()->inputs.trafficIdle, 0u);
  Event(1);  // a TSBK from the accessory
  EXPECT_EQ(State(), ACC_TRAFFIC_ACCESS_WAIT);
  EXPECT_EQ(pd_AccTrafficView().priority, PD_ACC_PRIORITY_CONTROL);
  EXPECT_EQ(g_arbiter, std::vector<std::string>{"call_ArbiterRequest 9"});
  Event(2);  // the same class: no new step
  EXPECT_EQ(g_arbiter.size(), 1u);
  Event(0);  // voice raises it to 25
  EXPECT_EQ(pd_AccTrafficView().priority, PD_ACC_PRIORITY_VOICE);
  ASSERT_NE(g_client, nullptr);
  g_client->granted(g_client->tag);
  tk::RunFor(10);
  EXPECT_EQ(State(), ACC_TRAFFIC_TRANSMITTING);
  EXPECT_EQ(g_arbiter.back(), "call_ArbiterRequest 25") << "transmitting asks again with the priority";
  EXPECT_EQ(pd_AccTrafficView().transmitting, 1u);
  EXPECT_EQ(pd_AccConfigView()->inputs.trafficTxActive, 1u);
  EXPECT_EQ(pd_AccRelayView().state, ACC_RELAY_TX_PENDING) << "told to transmit, no code queued yet";
}

TEST_F(AccTrafficTest, ReceivedTrafficAsksWithPriority3) {
  Start(true, 0);
  Event(4);
  EXPECT_EQ(State(), ACC_TRAFFIC_RECEIVING);
  EXPECT_EQ(g_arbiter, std::vector<std::string>{"call_ArbiterRequest 3"});
  EXPECT_EQ(pd_AccTrafficView().transmitting, 1u);
  // Losing access while only forwarding gives way.
  g_client->preempt(g_client->tag);
  tk::RunFor(10);
  EXPECT_EQ(g_arbiter.back(), "call_ArbiterRelease");
  Event(8);
  EXPECT_EQ(State(), ACC_TRAFFIC_ARMED);
}

TEST_F(AccTrafficTest, Kind3InMode2IsGrantedWithoutTheArbiter) {
  Start(false, 3);
  EXPECT_EQ(pd_AccRelayView().state, ACC_RELAY_ARMED);
  Event(0);
  EXPECT_EQ(State(), ACC_TRAFFIC_TRANSMITTING);
  for (const std::string& c : g_arbiter) EXPECT_EQ(c.find("Request"), std::string::npos) << c;
  Event(4);
  EXPECT_EQ(State(), ACC_TRAFFIC_TRANSMITTING) << "received traffic while transmitting changes nothing";
}

TEST_F(AccTrafficTest, LossWhileTransmittingEndsThroughTheTransmitter) {
  Start(true, 0);
  Event(0);
  g_client->granted(g_client->tag);
  tk::RunFor(10);
  ASSERT_EQ(State(), ACC_TRAFFIC_TRANSMITTING);
  g_client->preempt(g_client->tag);
  tk::RunFor(10);
  // The relay, told 0 while pending, armed again and reported its reset:
  // only then does the activity begin again.
  EXPECT_EQ(pd_AccRelayView().state, ACC_RELAY_ARMED);
  EXPECT_EQ(State(), ACC_TRAFFIC_ARMED);
  EXPECT_EQ(pd_AccTrafficView().priority, 0u);
  EXPECT_EQ(pd_AccTrafficView().transmitting, 0u);
}

TEST_F(AccTrafficTest, SignalValueBothWays) {
  Start(true, 0);
  OnCp([] {
    pd_AccStatusCodeSet(0, 0);
    pd_AccTrafficSignalListener(1);
    pd_AccTrafficSignalListener(1);
    pd_AccTrafficSignalListener(3);
    pd_AccTrafficSignalListener(2);
  });
  Run(40);
  std::vector<uint32_t> sent;
  while (auto m = peer_.Take(ACC_MSG_SIGNAL)) sent.push_back(sys_GetBe32(m->payload.data()));
  EXPECT_EQ(sent, (std::vector<uint32_t>{1, 2})) << "on change only, 1 or 2";
  Send(ACC_MSG_SIGNAL, acc_fixture::Be32(1));
  EXPECT_TRUE(tk::Logged(PD_ACC_LOG_TRAFFIC_SIGNAL)) << "message 11 in mode 3";
  EXPECT_EQ(pd_AccTrafficView().accessoryWants, 0u);

  Start(false, 1);
  Send(ACC_MSG_SIGNAL, acc_fixture::Be32(1));
  EXPECT_EQ(pd_AccTrafficView().accessoryWants, 1u);
  OnCp([] { pd_AccTrafficSignalListener(1); });
  EXPECT_TRUE(tk::Logged(PD_ACC_LOG_TRAFFIC_MONITOR));
}

TEST_F(AccTrafficTest, StopWaitsForTheTransmittersEnd) {
  Start(true, 0);
  ASSERT_EQ(pd_AccRelayView().state, ACC_RELAY_ARMED);
  OnCp([] { pd_AccTrafficStop(); });
  EXPECT_EQ(State(), ACC_TRAFFIC_OFF) << "the relay's stop reported its end at once";
  EXPECT_EQ(pd_AccRelayView().state, ACC_RELAY_OFF);
  EXPECT_EQ(pd_AccConfigView()->inputs.trafficIdle, 1u);
  OnCp([] { pd_AccTrafficKindSet(9); });
  EXPECT_TRUE(tk::Logged(PD_ACC_LOG_TRAFFIC_KIND));
  EXPECT_EQ(State(), ACC_TRAFFIC_ENDING) << "an unknown kind stops the activity";
  OnCp([] { pd_AccTrafficKindSet(0); });
  EXPECT_EQ(State(), ACC_TRAFFIC_ARMED) << "a kind set while ending begins again";
}

}  // namespace acc_traffic_test
