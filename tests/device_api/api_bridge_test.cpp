// The device API reached the way the simulator's host reaches it: host
// datagrams through the UDP bridge's machine half (its packets checked by
// the test kit's own IP parser both ways), and a flood of them while the
// PERS task is held: nothing stops, the excess is counted, every pbuf comes
// back.
#include <gtest/gtest.h>

#include <pb_decode.h>

#include <vector>

#include "device_api.pb.h"
#include "sim/udp_bridge_link.h"
#include "tests/device_api/api_fixture.h"

namespace api_bridge_test {


std::vector<tk::IpBytes> g_packets;

class ApiBridgeTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    g_packets.clear();
    sim_BridgeTestReset();
    const uint16_t rows[] = {API_SERVICE_PORT};
    sim_BridgeSetRows(rows, 1);
    sim_BridgeSetPacketTap([](const uint8_t* p, size_t n) { g_packets.emplace_back(p, p + n); });
    RunOnTask(TASK_CP, [] { sim_BridgeLinkUp(); });
    live_ = net_PbufLiveCount();
  }
  void TearDown() override {
    sim_BridgeTestReset();
    ResetApiService();
    BootedTest::TearDown();
  }
  static coapt::Bytes Get(uint16_t mid) {
    return coapt::Request(COAP_TYPE_CON, COAP_CODE_GET, mid, {0x11}, "radio/v0");
  }
  uint32_t live_ = 0;
};

TEST_F(ApiBridgeTest, GetFromTheHostIsAnswered) {
  // The bridge's own packet passes the kit's checks.
  tk::UdpDatagram in;
  const coapt::Bytes get = Get(0x4242);
  ASSERT_TRUE(tk::ParseUdp(sim_BridgePacketIn(40000, API_SERVICE_PORT, get.data(), get.size()), &in));
  EXPECT_EQ(in.source, SIM_BRIDGE_HOST);
  EXPECT_EQ(in.dest, SIM_BRIDGE_RADIO);

  ASSERT_TRUE(sim_BridgeQueueIn(API_SERVICE_PORT, 40000, get.data(), get.size()));
  sim_BridgeKick();
  tk::RunFor(20);
  ASSERT_EQ(g_packets.size(), 1u);
  tk::UdpDatagram out;
  ASSERT_TRUE(tk::ParseUdp(g_packets[0], &out)) << "lengths and checksums hold";
  EXPECT_EQ(out.source, SIM_BRIDGE_RADIO);
  EXPECT_EQ(out.source_port, API_SERVICE_PORT);
  EXPECT_EQ(out.dest, SIM_BRIDGE_HOST);
  EXPECT_EQ(out.dest_port, 40000);
  const coapt::Parsed answer = coapt::Parse(out.data);
  EXPECT_EQ(answer.code, COAP_CODE_CONTENT);
  EXPECT_EQ(answer.mid, 0x4242);
  pb_RadioStatus s = pb_RadioStatus_init_zero;
  pb_istream_t stream = pb_istream_from_buffer(answer.payload.data(), answer.payload.size());
  ASSERT_TRUE(pb_decode(&stream, &pb_RadioStatus_msg, &s));
  EXPECT_TRUE(s.has_statusFlag);
  // The datagram the host socket gets.
  const std::vector<SimBridgeDatagram> host = sim_BridgeTakeOut();
  ASSERT_EQ(host.size(), 1u);
  EXPECT_EQ(host[0].host_port, 40000);
  EXPECT_EQ(host[0].data, out.data);
  EXPECT_EQ(net_PbufLiveCount(), live_);
}

// What leaves h0 and is not for a row, or is spoilt, is counted and dropped;
// so is a host datagram above 1472 bytes.
TEST_F(ApiBridgeTest, OnlyRowsAndGoodPacketsPass) {
  const coapt::Bytes data = {1, 2, 3};
  tk::IpBytes good = tk::UdpPacket(SIM_BRIDGE_RADIO, API_SERVICE_PORT, SIM_BRIDGE_HOST, 40000, data);
  SimBridgeDatagram d;
  bool bad = false;
  EXPECT_TRUE(sim_BridgePacketOut(good.data(), good.size(), &d, &bad));
  EXPECT_EQ(d.data, data);
  const tk::IpBytes other_port = tk::UdpPacket(SIM_BRIDGE_RADIO, 5684, SIM_BRIDGE_HOST, 40000, data);
  EXPECT_FALSE(sim_BridgePacketOut(other_port.data(), other_port.size(), &d, &bad));
  EXPECT_FALSE(bad);
  good[good.size() - 1] ^= 1;
  EXPECT_FALSE(sim_BridgePacketOut(good.data(), good.size(), &d, &bad));
  EXPECT_TRUE(bad);
  const coapt::Bytes big(SIM_BRIDGE_DATAGRAM_MAX + 1, 0x40);
  EXPECT_FALSE(sim_BridgeQueueIn(API_SERVICE_PORT, 40000, big.data(), big.size()));
  EXPECT_TRUE(sim_BridgeQueueIn(API_SERVICE_PORT, 40000, big.data(), SIM_BRIDGE_DATAGRAM_MAX));
  EXPECT_EQ(sim_BridgeCounts().in_too_long, 1u);
}

// 10,000 host datagrams while the PERS task is held: the bridge's queue and
// the service's bound on waiting records take the excess; nothing stops and
// every pbuf is freed once PERS runs again.
TEST_F(ApiBridgeTest, FloodWhilePersIsHeld) {
  static KernSem hold;
  kern_SemInit(&hold, 0);
  sys_PostCallNoArgs(TASK_PERS, [](void*) { kern_SemWait(&hold); });
  tk::RunFor(1);
  for (uint32_t i = 0; i < 10'000; ++i) {
    const coapt::Bytes get = Get(static_cast<uint16_t>(i));
    if (!sim_BridgeQueueIn(API_SERVICE_PORT, static_cast<uint16_t>(40000 + i % 50), get.data(), get.size())) {
      sim_BridgeKick();
      tk::RunFor(1);
    }
  }
  sim_BridgeKick();
  tk::RunFor(1);
  const ApiServiceView held = api_ServiceView();
  EXPECT_EQ(held.datagrams_waiting, API_DATAGRAMS_WAITING_MAX);
  const SimBridgeCounts c = sim_BridgeCounts();
  EXPECT_EQ(c.in + c.in_queue_full + c.in_no_pbuf, 10'000u);
  EXPECT_EQ(held.datagrams_dropped + held.datagrams_waiting, c.in);
  kern_SemPost(&hold);
  tk::RunFor(3'000);
  EXPECT_EQ(api_ServiceView().datagrams_waiting, 0u);
  EXPECT_FALSE(sim_BridgeTakeOut().empty()) << "the waiting requests were answered";
  EXPECT_EQ(net_PbufLiveCount(), live_);
}

}  // namespace api_bridge_test
