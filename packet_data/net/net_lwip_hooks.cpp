#include "packet_data/net/net_lwip_hooks.h"

#include "core/fatal.h"
#include "lwip/def.h"
#include "lwip/ip4.h"
#include "lwip/netif.h"
#include "lwip/pbuf.h"
#include "lwip/prot/icmp.h"
#include "lwip/prot/ip4.h"
#include "packet_data/ipnat/ipnat.h"
#include "platform/hal/hal.h"

namespace {

struct Switches {
  bool forwarding = false;
  uint32_t ping = 1;
  uint32_t ppp_echo = 0;
};
Switches g;

constexpr uint8_t kIcmp = 1;
constexpr uint8_t kEchoRequest = 8;

// The packet's destination is the address of an interface (any, up or not).
netif* AddressedTo(uint32_t dest_network_order) {
  for (netif* n = netif_list; n != nullptr; n = n->next) {
    if (ip4_addr_get_u32(netif_ip4_addr(n)) == dest_network_order && dest_network_order != 0) return n;
  }
  return nullptr;
}

}  // namespace

void net_ForwardingSet(bool on) { g.forwarding = on; }
bool net_ForwardingOn() { return g.forwarding; }
void net_PingReplySet(uint32_t on) { g.ping = on != 0 ? 1 : 0; }
uint32_t net_PingReply() { return g.ping; }
void net_PppEchoIntervalSet(uint32_t seconds) { g.ppp_echo = seconds; }
uint32_t net_PppEchoInterval() { return g.ppp_echo; }
void net_HooksTestReset() { g = Switches{}; }

extern "C" int net_HookIp4Input(pbuf* p, netif* inp) {
  // The stack has checked only the version so far: every field read here is
  // checked to lie in the first pbuf.
  if (p->len < IP_HLEN) return 0;
  const auto* bytes = static_cast<const uint8_t*>(p->payload);
  const uint16_t header = static_cast<uint16_t>((bytes[0] & 0x0F) * 4);
  if (header < IP_HLEN || header > p->len) return 0;
  const auto* ip = static_cast<const ip_hdr*>(p->payload);
  netif* to = AddressedTo(ip4_addr_get_u32(&ip->dest));
  if (to == nullptr) return 0;
  if (g.ping == 0 && IPH_PROTO(ip) == kIcmp && header < p->len && bytes[header] == kEchoRequest) {
    pbuf_free(p);
    return 1;
  }
  ipnat_input_trans(p, inp);  // rewritten: the stack forwards it on
  return 0;
}

extern "C" int net_HookIp4CanForward(pbuf*, unsigned int) { return g.forwarding ? -1 : 0; }

extern "C" int net_HookIp4ForwardOut(pbuf* p, netif* out) {
  ipnat_output_trans(p, out);  // sent whether rewritten or not
  return 0;
}

extern "C" netif* net_HookIp4RouteSrc(const ip4_addr_t*, const ip4_addr_t* dest) {
  // A bearer interface has netmask 0 (every address on its link, so it is
  // the default route), and the stack takes the first up interface whose
  // network holds the destination. Two rules come before that order:
  // 1. The most specific non-zero netmask whose network holds the
  //    destination: a host on a bridge's /30 (the device API's peer) is
  //    answered there, not over the air bearer that holds every address.
  // 2. The point-to-point link whose peer is the destination: a packet for
  //    the computer at the far end of the serial link would otherwise go
  //    back to the bearer it came from (and be dropped as bounced).
  // Only up interfaces with their link up take part in either.
  if (dest == nullptr || ip4_addr_isany(dest)) return nullptr;
  netif* best = nullptr;
  uint32_t best_mask = 0;  // host order: more leading ones is more specific
  for (netif* n = netif_list; n != nullptr; n = n->next) {
    if (!netif_is_up(n) || !netif_is_link_up(n) || ip4_addr_isany_val(*netif_ip4_addr(n))) continue;
    const uint32_t mask = lwip_ntohl(ip4_addr_get_u32(netif_ip4_netmask(n)));
    if (mask == 0 || mask <= best_mask) continue;
    if (!ip4_addr_netcmp(dest, netif_ip4_addr(n), netif_ip4_netmask(n))) continue;
    best = n;
    best_mask = mask;
  }
  if (best != nullptr) return best;
  for (netif* n = netif_list; n != nullptr; n = n->next) {
    if (!netif_is_up(n) || !netif_is_link_up(n) || (n->flags & NETIF_FLAG_BROADCAST) != 0) continue;
    if (ip4_addr_cmp(dest, netif_ip4_gw(n))) return n;
  }
  return nullptr;
}

extern "C" void net_LwipAssert(const char*, int line) { SYS_FATAL(NET_FATAL_LWIP_ASSERT, static_cast<uint32_t>(line)); }
