// Fuzz target of the key management UDP transport's receive side: each input
// is one datagram from the endpoint's peer address, handed to the transport's
// PERS handler as the socket layer's receive event hands it over, on a radio
// started to its alternate state with the default endpoint open over the real
// socket layer and a traffic key of each algorithm (0x81, 0x84, 0x85, 0xAA;
// key ids 0x0001..0x0004) in the key table. The header checks, the key look-up,
// the duplicate filter and a decryption through the crypto engine and the DSP
// model run; no stop is allowed, and the packet buffer and every stream are
// freed (the engine's stand-in call-back gives a delivered KMM back).
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/heap.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/transport/kmm_udp.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/testkit/machine.h"
#include "tests/core/boot_resets.h"

namespace {

constexpr size_t kDatagramMax = 1472;
constexpr uint8_t kAlgorithms[] = {0x81, 0x84, 0x85, 0xAA};
constexpr uint16_t kKeyLengths[] = {8, 32, 16, 32};

struct Run {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool stage_done = false;
  bool opened = false;
  int open_result = -1;
  std::vector<std::string> reached;
};
Run g_run;

void Opened(uint8_t ok) {
  g_run.opened = true;
  g_run.open_result = ok;
}
void Confirmed(void*, uint32_t) {}
void Received(ByteStream* kmm, uint32_t, uint32_t key) {
  g_run.reached.push_back(key == 0 ? "kmm udp: delivered clear" : "kmm udp: delivered deciphered");
  kmm_UdpRelease(kmm);
}
void RxError(uint16_t, uint8_t, uint8_t status) {
  g_run.reached.push_back("kmm udp: status " + std::to_string(status));
}

void Prepare(void*) {
  ResetKmmUdp();
  for (uint32_t i = 0; i < 4; ++i) {
    uint8_t material[32];
    for (uint32_t b = 0; b < sizeof material; ++b) material[b] = static_cast<uint8_t>(0x11 * (i + 1) + b);
    uint32_t ref = 0;
    (void)kmm_KeyRefCreate(&ref, 0x01, kAlgorithms[i], static_cast<uint16_t>(100 + i), static_cast<uint16_t>(i + 1),
                           KEY_TYPE_TRAFFIC, material, kKeyLengths[i], nullptr, 0);
  }
  (void)kmm_endpoint_config(11, Opened, Confirmed, Received, RxError, KMM_UDP_DEFAULT_RECORD);
  g_run.stage_done = true;
}

void Deliver(void*) {
  const uint16_t n = static_cast<uint16_t>(g_run.size);
  NetPbuf* p = net_PbufAlloc(n);
  if (p != nullptr) {
    if (n != 0) net_PbufCopyIn(p, g_run.data, n);
    const NetDatagramEvent e{kmm_UdpEndpointView()->socket, p, KMM_UDP_DEFAULT_ADDRESS, 49165};
    kmm_UdpOnDatagram(&e);
  }
  g_run.stage_done = true;
}

void RunDatagram(const uint8_t* data, size_t size) {
  try {
    g_run = Run{};
    g_run.data = data;
    g_run.size = size < kDatagramMax ? size : kDatagramMax;
    sys_PostCallNoArgs(TASK_PERS, Prepare);
    tk::RunUntil([] { return g_run.opened; }, 2'000);
    if (g_run.open_result != 1) return fz::Finding("kmm_udp_rx", "open", "the default endpoint did not open");
    const uint32_t live = net_PbufLiveCount();
    const uint32_t blocks = sys_HeapLiveBlocks();
    g_run.stage_done = false;
    sys_PostCallNoArgs(TASK_PERS, Deliver);
    tk::RunFor(300);
    if (!g_run.stage_done) return fz::Finding("kmm_udp_rx", "receive", "the PERS task did not take the datagram");
    if (net_PbufLiveCount() != live) fz::Finding("kmm_udp_rx", "receive", "a packet buffer was not freed");
    if (sys_HeapLiveBlocks() > blocks) fz::Finding("kmm_udp_rx", "receive", "a stream was not freed");
    for (const std::string& place : g_run.reached) fz::Reach(place);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("kmm_udp_rx", "receive", stop);
  }
}

}  // namespace

int kr_FuzzKmmUdpRx(const uint8_t* data, size_t size) {
  fz::RunOnCopy("kmm_udp_rx", fz::kRadioAlternate, RunDatagram, data, size);
  return 0;
}
