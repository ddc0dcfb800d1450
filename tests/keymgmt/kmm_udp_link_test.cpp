// Key management over UDP end to end: a radio started on the factory
// codeplug (its serial IP link address 192.168.7.1), the data port quiet on
// logical port 0 as key management starts it, the test kit's PPP peer (the
// computer, 192.168.7.2) on that port's line, and the test kit's KMF on the
// computer's UDP port 49165. The default endpoint opens over the real socket
// layer and IP stack; clear and keyed KMMs travel both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/task.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_keys_test.h"
#include "keymgmt/transport/kmm_udp.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/data_port/serial_transport.h"
#include "platform/board/dsp_model.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/kmf_peer.h"
#include "platform/testkit/ppp_peer.h"
#include "tests/storage/codeplug_build.h"
#include "tests/core/boot_resets.h"

namespace kmm_udp_link_test {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPort = 0;
constexpr uint32_t kController = 2;  // UART channel 0
constexpr uint32_t kRadio = 0xC0A80701;
constexpr uint8_t kLinkMi[8] = {9, 8, 7, 6, 5, 4, 3, 2};

std::vector<std::string> g_link_heard;
std::vector<Bytes> g_link_kmms;
std::vector<uint32_t> g_link_keys;

void LinkOpen(uint8_t ok) { g_link_heard.push_back("open " + std::to_string(ok)); }
void LinkConfirm(void*, uint32_t status) { g_link_heard.push_back("confirm " + std::to_string(status)); }
void LinkReceive(ByteStream* s, uint32_t, uint32_t key) {
  Bytes b(sys_StreamAvailable(s));
  sys_StreamPeekBytesAt(s, sys_StreamReadPos(s), b.data(), static_cast<uint32_t>(b.size()));
  g_link_kmms.push_back(b);
  g_link_keys.push_back(key);
  kmm_UdpRelease(s);
}
void LinkRxError(uint16_t key_id, uint8_t algorithm, uint8_t status) {
  g_link_heard.push_back("error " + std::to_string(key_id) + " " + std::to_string(algorithm) + " " +
                    std::to_string(status));
}

Bytes LinkKmm(size_t n, uint8_t first) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + 7 * i);
  return b;
}

bool Contains(const Bytes& hay, const Bytes& needle) {
  if (needle.size() > hay.size()) return false;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<std::ptrdiff_t>(i))) return true;
  return false;
}

class KmmUdpLinkTest : public tk::MachineTest {};

TEST_F(KmmUdpLinkTest, KmmsTravelBothWaysOverTheSerialIpLink) {
  ResetKmmUdp();
  BootAsInTheField({}, {{{PD_FIELD_LOCAL, 0}, {192, 168, 7, 1}}});
  ASSERT_FALSE(HasFatalFailure());
  board_SerialSetInstant(true);
  g_link_heard.clear();
  g_link_kmms.clear();
  g_link_keys.clear();
  const tk::KmfKey key = {0x84, 0x0102, LinkKmm(32, 0x31)};
  uint32_t ref = 0;
  RunOnTask(TASK_PERS, [&] {
    ref = kmm_KeysTestStore(0x01, key.algorithm, 20, key.keyId, key.material);
    pd_PortInit(nullptr, 1);
    io_PortPostAssign(kPort, PD_PORT_OWNER, &pd_PortOwnerOps);
  });
  ASSERT_NE(ref, 0u);
  tk::RunFor(200);

  tk::PppPeer ppp(kController, {ppp_peer::Probe::kModem});
  ppp.Start();
  ASSERT_TRUE(ppp.RunUntil([](const ppp_peer::Engine& e) { return e.ipcp_open() || !e.error().empty(); }, 10'000))
      << ppp.engine().error();
  ASSERT_TRUE(ppp.engine().ipcp_open());
  EXPECT_EQ(ppp.engine().local(), KMM_UDP_DEFAULT_ADDRESS);
  EXPECT_EQ(ppp.engine().remote(), kRadio);

  tk::KmfPeer kmf([&ppp](const Bytes& d) {
    ppp.engine().SendUdp(kRadio, KMM_UDP_DEFAULT_PORT, KMM_UDP_DEFAULT_PORT, d);
  });
  kmf.AddKey(key);

  RunOnTask(TASK_PERS, [] {
    EXPECT_EQ(kmm_endpoint_config(11, LinkOpen, LinkConfirm, LinkReceive, LinkRxError, KMM_UDP_DEFAULT_RECORD), 1);
  });
  ASSERT_TRUE(ppp.RunUntil([](const ppp_peer::Engine&) { return !g_link_heard.empty(); }, 1'000));
  ASSERT_EQ(g_link_heard, (std::vector<std::string>{"open 1"}));

  // A clear KMM from the computer: byte for byte, no key.
  const Bytes clear = LinkKmm(23, 0x10);
  kmf.SendClear(clear);
  ASSERT_TRUE(ppp.RunUntil([](const ppp_peer::Engine&) { return !g_link_kmms.empty(); }, 1'000));
  EXPECT_EQ(g_link_kmms[0], clear);
  EXPECT_EQ(g_link_keys[0], 0u);

  // A keyed one: deciphered, with the key's handle.
  const Bytes secret = LinkKmm(40, 0x55);
  kmf.SendKeyed(key, kLinkMi, secret);
  ASSERT_TRUE(ppp.RunUntil([](const ppp_peer::Engine&) { return g_link_kmms.size() == 2; }, 1'000));
  EXPECT_EQ(g_link_kmms[1], secret);
  EXPECT_EQ(g_link_keys[1], ref);

  // The radio sends under the key: one datagram from 192.168.7.1:49165 that
  // the KMF deciphers, confirmed once.
  const Bytes answer = LinkKmm(17, 0x90);
  ByteStream* engine_stream = nullptr;
  RunOnTask(TASK_PERS, [&] {
    engine_stream = sys_StreamNewZeroed(static_cast<uint32_t>(answer.size()));
    sys_StreamWrite(engine_stream, answer.data(), static_cast<uint32_t>(answer.size()));
    kmm_UdpSend(engine_stream, 0, ref);
  });
  ASSERT_TRUE(ppp.RunUntil([](const ppp_peer::Engine& e) { return !e.datagrams().empty(); }, 1'000));
  tk::RunFor(100);
  const ppp_peer::Datagram& d = ppp.engine().datagrams().back();
  EXPECT_EQ(d.source, kRadio);
  EXPECT_EQ(d.source_port, KMM_UDP_DEFAULT_PORT);
  EXPECT_EQ(d.dest, KMM_UDP_DEFAULT_ADDRESS);
  EXPECT_EQ(d.dest_port, KMM_UDP_DEFAULT_PORT);
  kmf.Take(d.data);
  ASSERT_EQ(kmf.received().size(), 1u);
  EXPECT_TRUE(kmf.received()[0].deciphered);
  EXPECT_EQ(kmf.received()[0].algorithm, key.algorithm);
  EXPECT_EQ(kmf.received()[0].keyId, key.keyId);
  EXPECT_EQ(kmf.received()[0].kmm, answer);
  EXPECT_FALSE(Contains(d.data, answer)) << "enciphered on the wire";
  EXPECT_EQ(g_link_heard, (std::vector<std::string>{"open 1", "confirm 0"}));
  RunOnTask(TASK_PERS, [&] {
    sys_StreamFree(engine_stream);
    kmm_UdpClose();
  });

  // No four key bytes in a row in the fault log words or the DSP model's
  // command log.
  for (const HalLogRecord& r : tk::Logs()) {
    for (uint32_t w : {r.aux1, r.aux2})
      for (size_t i = 0; i + 4 <= key.material.size(); ++i) EXPECT_NE(w, sys_GetBe32(key.material.data() + i));
  }
  const Bytes four(key.material.begin(), key.material.begin() + 4);
  for (const DspLoggedCommand& c : board_DspCommands())
    for (const DspLoggedItem& item : c.items) EXPECT_FALSE(Contains(item.data, four)) << "DSP command " << c.opcode;
}

}  // namespace kmm_udp_link_test
