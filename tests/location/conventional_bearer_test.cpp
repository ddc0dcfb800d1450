// The IP bearer over conventional P25 packet data on a booted radio: the
// set-up from the network record, connect and its answer, address
// resolution on SAP 5 with the 3-byte link id, IP datagrams on SAP 4 to the
// learned link id, and the record's switches. The link manager's requests
// are recorded (keep), so the test sees each datagram as it leaves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "cp/core/cp_task.h"
#include "cp/network/data_service.h"
#include "location/datalink/conventional_bearer.h"
#include "location/loc_data_link.h"
#include "location/transports/transport_select.h"
#include "packet_data/net/net_interfaces.h"
#include "storage/codeplug_writer.h"
#include "tests/core/boot_fixture.h"
#include "tests/location/codeplug_rows.h"
#include "tests/storage/codeplug_build.h"
#include "tests/doubles/location/link_request_recorder.h"

namespace conventional_bearer_test {

using BearerBytes = std::vector<uint8_t>;
constexpr uint16_t kBearerNetwork = 1;
constexpr uint32_t kBearerUnit = 0x000777;
constexpr uint32_t kBearerAddress = 0x0A000005;  // 10.0.0.5
constexpr uint32_t kFarAddress = 0x0A090909;         // 10.9.9.9

std::vector<std::string> g_bearerCalls;

void BearerConnectResult(uint32_t port, uint32_t status, uint32_t address) {
  g_bearerCalls.push_back("connect " + std::to_string(port) + " " + std::to_string(status) + " " + std::to_string(address));
}
void BearerDown(uint32_t port) { g_bearerCalls.push_back("down " + std::to_string(port)); }
void BearerConnected(uint32_t, uint32_t) {}
void BearerLost(uint32_t) {}
constexpr BearerCallbacks kBearerCallbacks = {BearerConnectResult, BearerDown, BearerConnected, BearerLost};

BearerBytes BearerStreamBytes(ByteStream* s) {
  BearerBytes b(sys_StreamAvailable(s));
  sys_StreamPeek(s, b.data(), static_cast<uint32_t>(b.size()), 0);
  return b;
}

class ConventionalBearerTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    // The CP task running: it carries the data service's deliveries and
    // confirmations.
    BootProgrammed(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    RunOnTask(TASK_CP, [] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });  // the data services' state
    g_bearerCalls.clear();
    loc_LinkRequestRecorderSet(true);  // the test confirms each datagram
  }
  void TearDown() override {
    loc_LinkRequestRecorderSet(false);
    tk::MachineTest::TearDown();
  }
  static void BearerRecord(uint32_t enabled, uint32_t noArp) {
    const uint32_t e = enabled, n = noArp;
    locrows::Write({{{LOC_BEARER_FIELD_ENABLED, kBearerNetwork}, {e, 1}},
                    {{LOC_BEARER_FIELD_NO_ARP, kBearerNetwork}, {n, 1}},
                    {{LOC_BEARER_FIELD_UNIT_ID, kBearerNetwork}, {kBearerUnit, 32}}});
    locrows::WriteBytes(LOC_BEARER_FIELD_ADDRESS, kBearerNetwork, {10, 0, 0, 5});
    RunOnTask(TASK_PERS, [] {
      uint8_t a[4] = {};
      ASSERT_EQ(db_ReadArray(nullptr, LOC_BEARER_FIELD_ADDRESS, kBearerNetwork, 4, DB_ARRAY_BYTES, a, 0), 4u);
      ASSERT_EQ(a[0], 10u) << int(a[1]) << " " << int(a[2]) << " " << int(a[3]);
    });
  }
  // Create, set-default and connect as the bearer manager does (PERS).
  static void BearerOpen() {
    RunOnTask(TASK_PERS, [] {
      ASSERT_EQ(loc_ConvBearerCreate(0, &kBearerCallbacks, kBearerNetwork), 1u);
      loc_ConvBearerSetDefault(0);
      loc_ConvBearerConnect(0);
    });
    tk::RunFor(20);
  }
  // A UDP datagram from the radio's own socket to 10.9.9.9.
  static void BearerSendFromRadio() {
    RunOnTask(TASK_PERS, [] { ASSERT_TRUE(loc_UdpClientOpen(3, nullptr, nullptr, nullptr)); });
    tk::RunFor(50);
    RunOnTask(TASK_PERS, [] {
      static const uint8_t kText[4] = {'p', 'i', 'n', 'g'};
      ByteStream* s = sys_StreamNewReader(kText, sizeof kText, STREAM_SEGMENT_READ_ONLY);
      loc_UdpClientSend(s, kFarAddress, 7);
      sys_StreamFree(s);
    });
    tk::RunFor(50);
  }
};

TEST_F(ConventionalBearerTest, ResolvesOnSap5AndSendsOnSap4) {
  BearerRecord(1, 0);
  BearerOpen();
  EXPECT_EQ(g_bearerCalls, std::vector<std::string>{"connect 0 0 " + std::to_string(kBearerAddress)});
  const LocConvBearerView v = loc_ConvBearerView();
  ASSERT_EQ(v.interfaceAdded, 1u);
  EXPECT_EQ(v.link[2], 0x77);
  EXPECT_NE(pd_ServiceEntryGet(4, 0), nullptr);
  EXPECT_NE(pd_ServiceEntryGet(5, 0), nullptr);

  BearerSendFromRadio();
  LocLinkRequestRecord f = *loc_LinkRequestRecorder();
  ASSERT_GE(f.calls, 1u);
  ASSERT_EQ(f.sap, 5u) << "an ARP request first";
  EXPECT_EQ(f.dest_llid, 0xFFFFFFu);
  EXPECT_EQ(f.preamble, 1u) << "the bearer's datagram";
  const BearerBytes arp = BearerStreamBytes(f.datagram);
  ASSERT_GE(arp.size(), 8u + 2 * 3 + 2 * 4);
  EXPECT_EQ(BearerBytes(arp.begin(), arp.begin() + 8), (BearerBytes{0x00, 33, 0x00, 0x04, 3, 4, 0x00, 0x01}));
  EXPECT_EQ(BearerBytes(arp.begin() + 8, arp.begin() + 11), (BearerBytes{0x00, 0x07, 0x77})) << "own link id";
  EXPECT_EQ(BearerBytes(arp.begin() + 15, arp.begin() + 18), (BearerBytes{0, 0, 0})) << "target all zero";
  pd_ServiceConfirm(5, 0, f.datagram, 0);

  // The far unit answers from link id 0x000123: the queued datagram leaves
  // on SAP 4 to it, mode 3.
  RunOnTask(TASK_CP, [] {
    const uint8_t reply[] = {0x00, 33, 0x00, 0x04, 3, 4, 0x00, 0x02, 0x00, 0x01, 0x23, 10, 9, 9, 9,
                             0x00, 0x07, 0x77, 10, 0, 0, 5};
    ByteStream* s = sys_StreamNewZeroed(sizeof reply);
    sys_StreamWrite(s, reply, sizeof reply);
    pd_ServiceDeliver(5, 0, s, 0x123, kBearerUnit, 0);
  });
  tk::RunFor(50);
  f = *loc_LinkRequestRecorder();
  ASSERT_EQ(f.sap, 4u);
  EXPECT_EQ(f.dest_llid, 0x123u);
  EXPECT_EQ(f.mode, 3u);
  const BearerBytes ip = BearerStreamBytes(f.datagram);
  ASSERT_GE(ip.size(), 20u);
  EXPECT_EQ(sys_GetBe32(ip.data() + 12), kBearerAddress);
  EXPECT_EQ(sys_GetBe32(ip.data() + 16), kFarAddress);
  // A failed send comes back into the stack (an ICMP error) and frees the
  // datagram; the next queued packet may go.
  pd_ServiceConfirm(4, 0, f.datagram, 1);
  tk::RunFor(20);

  RunOnTask(TASK_PERS, [] {
    loc_ConvBearerDisconnect(0);
    loc_ConvBearerDestroy(0);
  });
  tk::RunFor(20);
  EXPECT_EQ(g_bearerCalls.back(), "down 0");
  EXPECT_EQ(loc_ConvBearerView().interfaceAdded, 0u);
  EXPECT_EQ(pd_ServiceEntryGet(4, 0), nullptr);
}

TEST_F(ConventionalBearerTest, NoAddressResolutionSendsToLinkZero) {
  BearerRecord(1, 1);
  BearerOpen();
  BearerSendFromRadio();
  const LocLinkRequestRecord f = *loc_LinkRequestRecorder();
  ASSERT_EQ(f.calls, 1u);
  EXPECT_EQ(f.sap, 4u);
  EXPECT_EQ(f.dest_llid, 0u);
  pd_ServiceConfirm(4, 0, f.datagram, 0);
  tk::RunFor(20);
}

TEST_F(ConventionalBearerTest, NotEnabledAnswersStatusTwo) {
  BearerRecord(0, 0);
  BearerOpen();
  EXPECT_EQ(g_bearerCalls, std::vector<std::string>{"connect 0 2 0"});
  EXPECT_EQ(loc_ConvBearerView().interfaceAdded, 0u);
  EXPECT_EQ(pd_ServiceEntryGet(4, 0), nullptr);
  // Refused creates.
  RunOnTask(TASK_PERS, [] {
    EXPECT_EQ(loc_ConvBearerCreate(0, nullptr, kBearerNetwork), 0u);
    EXPECT_EQ(loc_ConvBearerCreate(0, &kBearerCallbacks, 0xFFFF), 0u);
    EXPECT_EQ(loc_ConvBearerCreate(0xFF, &kBearerCallbacks, kBearerNetwork), 0u);
  });
}

}  // namespace conventional_bearer_test
