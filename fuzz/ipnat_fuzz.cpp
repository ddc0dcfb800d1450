// Fuzz target of address translation: IPv4 packets of any length and bytes,
// each forwarded out of a translating interface (ipnat_output_trans) or
// arriving on it (ipnat_input_trans), on a record that holds static TCP and
// UDP mappings and dynamic entries. The packets are two-buffer chains. No
// stop is allowed, nothing may be read or written past a packet (the guard
// bytes after the IP length stay as they were), and every buffer is freed.
#include <cstring>
#include <vector>

#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "lwip/def.h"
#include "lwip/netif.h"
#include "lwip/pbuf.h"
#include "packet_data/ipnat/ipnat.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr uint16_t kGuardBytes = 8;

netif g_bearer;
std::vector<uint8_t> g_packet;
bool g_out;
const char* g_finding;

// Dynamic entries: the attached host 192.168.7.2 port 1025 to 8.8.8.8:80
// (TCP 49152) and port 5000 to 8.8.8.8:53 (UDP 49152), and a ping.
const uint8_t kSeedTcp[] = {0x45, 0, 0, 40, 0, 0, 0, 0, 64, 6, 0, 0, 192, 168, 7, 2, 8, 8, 8, 8,
                            0x04, 0x01, 0, 80, 0, 0, 0, 1, 0, 0, 0, 0, 0x50, 0x02, 2, 0, 0, 0, 0, 0};
const uint8_t kSeedUdp[] = {0x45, 0, 0, 28, 0, 0, 0, 0, 64, 17, 0, 0, 192, 168, 7, 2, 8, 8, 8, 8,
                            0x13, 0x88, 0, 53, 0, 8, 0x12, 0x34};
const uint8_t kSeedPing[] = {0x45, 0, 0, 28, 0, 0, 0, 0, 64, 1, 0, 0, 192, 168, 7, 2, 8, 8, 8, 8,
                             8, 0, 0, 0, 0, 7, 0, 1};

// The packet (with guard bytes after it) as a chain cut after `split` bytes.
int Translate(const uint8_t* bytes, size_t length, bool out, uint16_t split) {
  const auto total = static_cast<uint16_t>(length + kGuardBytes);
  std::vector<uint8_t> buffer(bytes, bytes + length);
  buffer.resize(total, kGuard);
  if (split == 0 || split >= total) split = total;
  pbuf* p = pbuf_alloc(PBUF_RAW, split, PBUF_RAM);
  if (p == nullptr) return 0;
  if (total > split) {
    pbuf* rest = pbuf_alloc(PBUF_RAW, static_cast<uint16_t>(total - split), PBUF_RAM);
    if (rest == nullptr) {
      pbuf_free(p);
      return 0;
    }
    pbuf_cat(p, rest);
  }
  pbuf_take(p, buffer.data(), total);
  const int result = out ? ipnat_output_trans(p, &g_bearer) : ipnat_input_trans(p, &g_bearer);
  pbuf_copy_partial(p, buffer.data(), total, 0);
  pbuf_free(p);
  for (size_t i = length; i < total; ++i) {
    if (buffer[i] != kGuard) g_finding = "a translation wrote past the packet";
  }
  return result;
}

void OnCp(void (*fn)(void*)) {
  sys_PostCallNoArgs(TASK_CP, fn);
  tk::RunFor(20);
}

// Records: u8 flags (bit 0: outgoing, else incoming; bits 1-7: where the
// chain is cut), u16 length (big-endian), that many packet bytes (cut to
// what is left).
void RunPackets(const uint8_t* data, size_t size) {
  g_finding = nullptr;
  try {
    OnCp([](void*) {
      std::memset(&g_bearer, 0, sizeof(g_bearer));
      ip4_addr_set_u32(ip_2_ip4(&g_bearer.ip_addr), lwip_htonl(0x0A000001));
      ipnat_add(&g_bearer, 0);
      ipnat_add_static_tcp_entry(&g_bearer, 8080, 80, 0xC0A80702);
      ipnat_add_static_udp_entry(&g_bearer, 5001, 5001, 0xC0A80702);
      Translate(kSeedTcp, sizeof(kSeedTcp), true, 0);
      Translate(kSeedUdp, sizeof(kSeedUdp), true, 0);
      Translate(kSeedPing, sizeof(kSeedPing), true, 0);
    });
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const uint8_t flags = byte();
      size_t length = static_cast<size_t>(byte()) << 8;
      length |= byte();
      if (length > size - at) length = size - at;
      if (length > 0xFFFF - kGuardBytes) length = 0xFFFF - kGuardBytes;
      g_packet.assign(data + at, data + at + length);
      g_out = (flags & 1) != 0;
      at += length;
      static uint16_t split;
      split = static_cast<uint16_t>(flags >> 1);
      OnCp([](void*) {
        if (Translate(g_packet.data(), g_packet.size(), g_out, split) == 1) {
          fz::Reach(g_out ? "nat: outgoing rewritten" : "nat: incoming rewritten");
        }
      });
    }
    OnCp([](void*) { ipnat_remove(&g_bearer); });
    if (g_finding != nullptr) fz::Finding("ipnat", "packets", g_finding);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("ipnat", "packets", stop);
  }
}

}  // namespace

int kr_FuzzIpnat(const uint8_t* data, size_t size) {
  fz::RunOnCopy("ipnat", fz::kRadioRunning, RunPackets, data, size);
  return 0;
}
