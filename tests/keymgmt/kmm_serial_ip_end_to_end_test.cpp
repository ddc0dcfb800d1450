// Key management over the serial IP link end to end, as a computer cabled to
// serial port 0 runs it: a radio started as in the field (PERS mode 2, the
// factory codeplug), the user interface's request 0x1CBE 8 giving port 0 to
// the data port (owner 8), the test kit's PPP peer (the computer,
// 192.168.7.2) on that port's line and the test kit's facility on the
// computer's UDP port 49165. The engine answers over the real socket layer
// and IP stack; 120 s without a message end the session with the
// power-down request 0x2842.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/node_id.h"
#include "core/task.h"
#include "drivers/serial_port_manager.h"
#include "keymgmt/kmm_keys_test.h"
#include "keymgmt/transport/kmm_udp.h"
#include "packet_data/data_port/serial_transport.h"
#include "pers/core/pers_routing.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/kmf_peer.h"
#include "platform/testkit/ppp_peer.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/core/boot_resets.h"

namespace kmm_serial_ip_end_to_end_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPortZeroUart = 2;  // UART channel 0: logical port 0
constexpr uint32_t kRadioAddress = 0xC0A80701;

std::vector<uint64_t> g_power_down_ms;

// A KMM from the facility (9999999) to the radio's all-ones RSI, asking for
// an immediate response.
Bytes ToRadioOverIp(uint8_t id, const Bytes& body) {
  Bytes f = {id, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x98, 0x96, 0x7F};
  f.insert(f.end(), body.begin(), body.end());
  f[2] = static_cast<uint8_t>(f.size() - 3);
  return f;
}

class KmmSerialIpEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    ResetKmmUdp();
    BootAsInTheField();
    ASSERT_FALSE(HasFatalFailure());
    board_SerialSetInstant(true);
    g_power_down_ms.clear();
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
      if (id == 0x2842) g_power_down_ms.push_back(kern_Now() / KERN_COUNTS_PER_MS);
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  // The answers the facility took so far.
  static size_t Answers(const tk::KmfPeer& kmf) { return kmf.received().size(); }
};

TEST_F(KmmSerialIpEndToEndTest, AFacilityOnTheComputerReachesTheEngine) {
  RunOnTask(TASK_PERS, [] {
    (void)kmm_KeysTestStore(0x01, 0x84, 10, 0x0101, Bytes(32, 0x21));
    (void)kmm_KeysTestStore(0x01, 0x81, 11, 0x0102, Bytes(8, 0x43));
    alignas(8) uint8_t m[16] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1CBE, 0};
    m[8] = m[10] = sys_LocalNodeId();
    m[15] = 8;
    sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
  });
  tk::RunFor(500);
  ASSERT_EQ(io_PortGetOwner(0), PD_PORT_OWNER) << "port 0 to the serial IP link";

  tk::PppPeer ppp(kPortZeroUart, {});
  ppp.Start();
  ASSERT_TRUE(ppp.RunUntil([](const ppp_peer::Engine& e) { return e.ipcp_open() || !e.error().empty(); }, 10'000))
      << ppp.engine().error();
  EXPECT_EQ(ppp.engine().local(), KMM_UDP_DEFAULT_ADDRESS);
  EXPECT_EQ(ppp.engine().remote(), kRadioAddress);
  tk::KmfPeer kmf([&ppp](const Bytes& d) {
    ppp.engine().SendUdp(kRadioAddress, KMM_UDP_DEFAULT_PORT, KMM_UDP_DEFAULT_PORT, d);
  });
  size_t heard = 0, taken = 0;
  // Sends one datagram and returns the KMM that comes back (empty: none in 2 s).
  const auto exchange = [&](const Bytes& datagram) -> Bytes {
    kmf.Send(datagram);
    const bool came = ppp.RunUntil(
        [&](const ppp_peer::Engine& e) {
          for (; heard < e.datagrams().size(); ++heard) {
            const ppp_peer::Datagram& d = e.datagrams()[heard];
            if (d.source == kRadioAddress && d.source_port == KMM_UDP_DEFAULT_PORT) kmf.Take(d.data);
          }
          return Answers(kmf) > taken;
        },
        2'000);
    return came ? kmf.received()[taken++].kmm : Bytes{};
  };

  // Capabilities: message 2 to the facility, its algorithm list first.
  const Bytes caps = exchange(tk::KmfPeer::Clear(ToRadioOverIp(1, {})));
  ASSERT_GE(caps.size(), 14u);
  EXPECT_EQ(Bytes(caps.begin(), caps.begin() + 10), Bytes({2, 0, uint8_t(caps.size() - 3), 0x00, 0x98, 0x96, 0x7F,
                                                           0x74, 0xCB, 0xB1}));
  EXPECT_EQ(Bytes(caps.begin() + 10, caps.begin() + 14), Bytes({0x03, 0x81, 0x84, 0x85}));

  // Inventory of the active keys: both fixture keys in index order.
  const Bytes inv = exchange(tk::KmfPeer::Clear(ToRadioOverIp(13, {0xFD, 0, 0, 0, 0, 10})));
  EXPECT_EQ(inv, Bytes({14, 0, 25, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1, 0xFD, 0, 0, 0, 0, 2, 0x01, 0, 10, 0x84,
                        0x01, 0x01, 0x01, 0, 11, 0x81, 0x01, 0x02}));

  // Hello: the 11-byte answer.
  EXPECT_EQ(exchange(tk::KmfPeer::Clear(ToRadioOverIp(12, {}))),
            Bytes({12, 0, 8, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1, 0x00}));

  // A datagram whose header starts with 1: refused by the transport and
  // reported in message 39 with status 1.
  Bytes bad = tk::KmfPeer::Clear(ToRadioOverIp(12, {}));
  bad[0] = 1;
  EXPECT_EQ(exchange(bad), Bytes({39, 0, 13, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1, 0x40, 0, 0, 0, 0, 1}));

  // A key load (message 30) in the clear: this link is local, so the key is
  // stored, acknowledged in message 29 and listed by the next inventory.
  const Bytes des_key = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  Bytes load = {0x00, 0x80, 0x00, 0x00, 1, 0x00, 0x01, 0x81, 8, 1, 0x00, 0x00, 0x05, 0x00, 0x42};
  load.insert(load.end(), des_key.begin(), des_key.end());
  EXPECT_EQ(exchange(tk::KmfPeer::Clear(ToRadioOverIp(30, load))),
            Bytes({29, 0, 13, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1, 0x1E, 0x01, 0x81, 0x00, 0x42, 0x00}));
  const Bytes listed = exchange(tk::KmfPeer::Clear(ToRadioOverIp(13, {0xFD, 0, 0, 0, 0, 10})));
  ASSERT_GE(listed.size(), 16u);
  EXPECT_EQ(listed[15], 3) << "three keys";
  const Bytes entry = {0x01, 0x00, 0x05, 0x81, 0x00, 0x42};
  EXPECT_NE(std::search(listed.begin() + 16, listed.end(), entry.begin(), entry.end()), listed.end());

  // 120 s of silence: the idle timer asks the PERS task to power down.
  const uint64_t quiet_from = kern_Now() / KERN_COUNTS_PER_MS;
  EXPECT_TRUE(g_power_down_ms.empty());
  tk::RunUntil([] { return !g_power_down_ms.empty(); }, 125'000);
  ASSERT_EQ(g_power_down_ms.size(), 1u);
  EXPECT_NEAR(double(g_power_down_ms[0] - quiet_from), 120'000.0, 1'000.0);
}

}  // namespace kmm_serial_ip_end_to_end_test
