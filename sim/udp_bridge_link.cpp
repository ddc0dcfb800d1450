#include "sim/udp_bridge_link.h"

#include <deque>
#include <mutex>
#include <utility>

#include "core/msg.h"
#include "core/startup.h"
#include "core/task.h"
#include "lwip/ip4_addr.h"
#include "lwip/netif.h"
#include "lwip/pbuf.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kVector = 30;  // never raised: the object only carries the intake's DSR
constexpr size_t kRowsMax = 4;
constexpr uint8_t kTtl = 64;

/// Shared with the I/O thread (guarded by g_mu) ///

std::mutex g_mu;
std::deque<SimBridgeDatagram> g_in;
std::deque<SimBridgeDatagram> g_out;
SimBridgeCounts g_counts;
void (*g_out_hook)();
void (*g_packet_tap)(const uint8_t* packet, size_t n);

/// The machine ///

uint16_t g_rows[kRowsMax];
size_t g_row_count;
uint16_t g_ident;
netif g_netif;
bool g_link_up;
bool g_intake_posted;  // scheduler lock
bool g_intr_made;
KernInterrupt g_intr;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v >> 16));
  Put16(p + 2, static_cast<uint16_t>(v));
}

// The Internet checksum's one's-complement sum, not yet folded.
uint32_t Sum(const uint8_t* p, size_t n, uint32_t sum = 0) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += Be16(p + i);
  if ((n & 1) != 0) sum += static_cast<uint32_t>(p[n - 1]) << 8;
  return sum;
}
uint16_t Fold(uint32_t sum) {
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}
// The UDP checksum's sum over the pseudo header and the UDP bytes.
uint32_t UdpSum(uint32_t source, uint32_t dest, const uint8_t* udp, size_t n) {
  uint32_t sum = (source >> 16) + (source & 0xFFFF) + (dest >> 16) + (dest & 0xFFFF) + 17 + static_cast<uint32_t>(n);
  return Sum(udp, n, sum);
}

bool IsRow(uint16_t port) {
  for (size_t i = 0; i < g_row_count; ++i)
    if (g_rows[i] == port) return true;
  return false;
}

// lwIP's output of h0: the packet is the stack's, only read here.
err_t Output(netif*, pbuf* p, const ip4_addr_t*) {
  std::vector<uint8_t> bytes(p->tot_len);
  pbuf_copy_partial(p, bytes.data(), p->tot_len, 0);
  if (g_packet_tap != nullptr) g_packet_tap(bytes.data(), bytes.size());
  SimBridgeDatagram d;
  bool bad = false;
  const bool ok = sim_BridgePacketOut(bytes.data(), bytes.size(), &d, &bad);
  void (*hook)() = nullptr;
  {
    const std::lock_guard<std::mutex> lk(g_mu);
    if (!ok) {
      ++(bad ? g_counts.out_bad_checksum : g_counts.out_not_bridged);
    } else if (g_out.size() >= SIM_BRIDGE_QUEUE) {
      ++g_counts.out_queue_full;
    } else {
      ++g_counts.out;
      if (g_out.empty()) hook = g_out_hook;
      g_out.push_back(std::move(d));
    }
  }
  if (hook != nullptr) hook();
  return ERR_OK;
}

err_t Init(netif* n) {
  n->name[0] = 'h';
  n->name[1] = '0';
  n->mtu = SIM_BRIDGE_MTU;
  n->output = Output;
  return ERR_OK;
}

// CP task: every queued host datagram into a pbuf and in through h0.
void Intake(void*) {
  {
    const KernSchedLockGuard lock;
    g_intake_posted = false;
  }
  if (!g_link_up) return;  // sim_BridgeLinkUp kicks again
  std::deque<SimBridgeDatagram> batch;
  {
    const std::lock_guard<std::mutex> lk(g_mu);
    batch.swap(g_in);
  }
  for (const SimBridgeDatagram& d : batch) {
    const std::vector<uint8_t> packet = sim_BridgePacketIn(d.host_port, d.radio_port, d.data.data(), d.data.size());
    NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(packet.size()));
    if (p == nullptr) {
      const std::lock_guard<std::mutex> lk(g_mu);
      ++g_counts.in_no_pbuf;
      continue;
    }
    net_PbufCopyIn(p, packet.data(), static_cast<uint16_t>(packet.size()));
    net_PbufHandOver(p);
    if (g_netif.input(p, &g_netif) != ERR_OK) pbuf_free(p);
    const std::lock_guard<std::mutex> lk(g_mu);
    ++g_counts.in;
  }
}

void Dsr(uint32_t, uint32_t, uintptr_t) {
  if (g_intake_posted) return;
  g_intake_posted = true;
  const uint32_t cell = sys_ContextCellGet();
  sys_ContextCellSet(SYS_CONTEXT_OTHER);
  sys_PostCallNoArgs(TASK_CP, Intake);
  sys_ContextCellSet(cell);
}

}  // namespace

void sim_BridgeSetRows(const uint16_t* radio_ports, size_t count) {
  g_row_count = count < kRowsMax ? count : kRowsMax;
  for (size_t i = 0; i < g_row_count; ++i) g_rows[i] = radio_ports[i];
}

std::vector<uint8_t> sim_Ip4UdpBuild(const SimIp4Udp& d) {
  const size_t n = d.data.size();
  std::vector<uint8_t> p(28 + n);
  p[0] = 0x45;
  Put16(&p[2], static_cast<uint16_t>(28 + n));
  Put16(&p[4], ++g_ident);
  Put16(&p[6], 0x4000);
  p[8] = kTtl;
  p[9] = 17;
  Put32(&p[12], d.source);
  Put32(&p[16], d.dest);
  Put16(&p[10], Fold(Sum(p.data(), 20)));
  Put16(&p[20], d.source_port);
  Put16(&p[22], d.dest_port);
  Put16(&p[24], static_cast<uint16_t>(8 + n));
  for (size_t i = 0; i < n; ++i) p[28 + i] = d.data[i];
  const uint16_t sum = Fold(UdpSum(d.source, d.dest, &p[20], 8 + n));
  Put16(&p[26], sum == 0 ? 0xFFFF : sum);
  return p;
}

bool sim_Ip4UdpParse(const uint8_t* p, size_t n, SimIp4Udp* out, bool* bad_checksum) {
  *bad_checksum = false;
  if (n < 28 || p[0] != 0x45 || p[9] != 17) return false;
  const size_t total = Be16(p + 2);
  if (total < 28 || total > n || (Be16(p + 6) & 0x3FFF) != 0) return false;  // no fragments
  const uint32_t source = Be32(p + 12);
  const uint32_t dest = Be32(p + 16);
  const uint8_t* udp = p + 20;
  const size_t length = Be16(udp + 4);
  if (length < 8 || length != total - 20) return false;
  if (Fold(Sum(p, 20)) != 0 || (Be16(udp + 6) != 0 && Fold(UdpSum(source, dest, udp, length)) != 0)) {
    *bad_checksum = true;
    return false;
  }
  out->source = source;
  out->dest = dest;
  out->source_port = Be16(udp);
  out->dest_port = Be16(udp + 2);
  out->data.assign(udp + 8, udp + length);
  return true;
}

std::vector<uint8_t> sim_BridgePacketIn(uint16_t host_port, uint16_t radio_port, const uint8_t* data, size_t n) {
  return sim_Ip4UdpBuild({SIM_BRIDGE_HOST, host_port, SIM_BRIDGE_RADIO, radio_port, std::vector<uint8_t>(data, data + n)});
}

bool sim_BridgePacketOut(const uint8_t* p, size_t n, SimBridgeDatagram* out, bool* bad_checksum) {
  SimIp4Udp d;
  if (n < 20 || Be32(p + 12) != SIM_BRIDGE_RADIO || Be32(p + 16) != SIM_BRIDGE_HOST) {
    *bad_checksum = false;
    return false;
  }
  if (!sim_Ip4UdpParse(p, n, &d, bad_checksum) || !IsRow(d.source_port)) return false;
  out->radio_port = d.source_port;
  out->host_port = d.dest_port;
  out->data = std::move(d.data);
  return true;
}

bool sim_BridgeQueueIn(uint16_t radio_port, uint16_t host_port, const uint8_t* data, size_t n) {
  const std::lock_guard<std::mutex> lk(g_mu);
  if (n > SIM_BRIDGE_DATAGRAM_MAX) {
    ++g_counts.in_too_long;
    return false;
  }
  if (g_in.size() >= SIM_BRIDGE_QUEUE) {
    ++g_counts.in_queue_full;
    return false;
  }
  g_in.push_back({radio_port, host_port, std::vector<uint8_t>(data, data + n)});
  return true;
}

void sim_BridgeKick() {
  if (!g_intr_made) {
    kern_InterruptCreate(&g_intr, kVector, 0, 0, nullptr, &Dsr);
    g_intr_made = true;
  }
  // Before the tasks run the intake waits: sim_BridgeLinkUp kicks again.
  if (sys_TasksReleased() != 0) kern_InterruptPostDsr(&g_intr);
}

void sim_BridgeLinkUp() {
  if (g_link_up) return;
  ip4_addr_t address;
  ip4_addr_t mask;
  ip4_addr_t gateway;
  ip4_addr_set_u32(&address, lwip_htonl(SIM_BRIDGE_RADIO));
  ip4_addr_set_u32(&mask, lwip_htonl(SIM_BRIDGE_NETMASK));
  ip4_addr_set_zero(&gateway);
  g_netif = netif{};
  if (netif_add(&g_netif, &address, &mask, &gateway, nullptr, Init, netif_input) == nullptr) return;
  netif_set_link_up(&g_netif);
  netif_set_up(&g_netif);
  g_link_up = true;
  sim_BridgeKick();
}

bool sim_BridgeLinkIsUp() { return g_link_up; }

std::vector<SimBridgeDatagram> sim_BridgeTakeOut() {
  const std::lock_guard<std::mutex> lk(g_mu);
  std::vector<SimBridgeDatagram> v(std::make_move_iterator(g_out.begin()), std::make_move_iterator(g_out.end()));
  g_out.clear();
  return v;
}

void sim_BridgeSetOutHook(void (*hook)()) {
  const std::lock_guard<std::mutex> lk(g_mu);
  g_out_hook = hook;
}

void sim_BridgeSetPacketTap(void (*tap)(const uint8_t* packet, size_t n)) { g_packet_tap = tap; }

SimBridgeCounts sim_BridgeCounts() {
  const std::lock_guard<std::mutex> lk(g_mu);
  return g_counts;
}

void sim_BridgeTestReset() {
  const std::lock_guard<std::mutex> lk(g_mu);
  g_in.clear();
  g_out.clear();
  g_counts = SimBridgeCounts{};
  g_out_hook = nullptr;
  g_packet_tap = nullptr;
  g_link_up = false;
  g_intake_posted = false;
  g_intr_made = false;
  g_ident = 0;
}
