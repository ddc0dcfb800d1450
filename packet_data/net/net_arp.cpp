#include "packet_data/net/net_arp.h"

#include <cstring>

#include "core/bitfield.h"
#include "lwip/ip4_addr.h"
#include "lwip/netif.h"
#include "lwip/pbuf.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_pbuf.h"

namespace {

enum : uint32_t { kFree = 0, kWaiting = 1, kResolved = 2 };

struct Entry {
  uint32_t state;
  const NetInterface* owner;
  uint32_t address;  // host order
  uint8_t link[NET_HWADDR_MAX];
  uint32_t passes;   // ageing passes since made or last heard
  uint32_t made;     // order of making (the oldest is replaced first)
  NetPbuf* waiting;  // a copy of the packet that waits for the resolution
};

struct Table {
  Entry entries[NET_ARP_ENTRIES];
  uint32_t next_made;
};

Table g;

uint32_t OwnAddress(const NetInterface* r) { return lwip_ntohl(ip4_addr_get_u32(netif_ip4_addr(&r->nif))); }

void Drop(Entry& e) {
  net_PbufFree(e.waiting);
  e = Entry{};
}

Entry* Find(const NetInterface* r, uint32_t address) {
  for (Entry& e : g.entries) {
    if (e.state != kFree && e.owner == r && e.address == address) return &e;
  }
  return nullptr;
}

Entry& Make(const NetInterface* r, uint32_t address) {
  Entry* pick = nullptr;
  for (Entry& e : g.entries) {
    if (e.state == kFree) {
      pick = &e;
      break;
    }
    if (pick == nullptr || e.made < pick->made) pick = &e;
  }
  Drop(*pick);
  pick->owner = r;
  pick->address = address;
  pick->made = g.next_made++;
  return *pick;
}

// One ARP packet to link, through the interface's ARP send function.
void Send(NetInterface* r, uint16_t op, const uint8_t* target_link, uint32_t target_address, const uint8_t* to) {
  const uint8_t hlen = r->nif.hwaddr_len;
  const uint16_t length = static_cast<uint16_t>(8 + 2 * hlen + 8);
  NetPbuf* p = net_PbufAlloc(length);
  if (p == nullptr) return;
  uint8_t b[8 + 2 * NET_HWADDR_MAX + 8] = {};
  sys_PutBe16(&b[0], r->arpHwType);
  sys_PutBe16(&b[2], r->arpProtoType);
  b[4] = hlen;
  b[5] = 4;
  sys_PutBe16(&b[6], op);
  std::memcpy(&b[8], r->nif.hwaddr, hlen);
  sys_PutBe32(&b[8 + hlen], OwnAddress(r));
  std::memcpy(&b[12 + hlen], target_link, hlen);
  sys_PutBe32(&b[12 + 2 * hlen], target_address);
  pbuf_take(p, b, length);
  net_InterfaceArpSend(&r->nif, p, to);
  net_PbufFree(p);
}

void Resolved(NetInterface* r, Entry& e, const uint8_t* link) {
  e.state = kResolved;
  e.passes = 0;
  std::memcpy(e.link, link, r->nif.hwaddr_len);
  if (e.waiting != nullptr) {
    NetPbuf* p = e.waiting;
    e.waiting = nullptr;
    net_InterfaceLinkOutput(&r->nif, p, e.link);
    net_PbufFree(p);
  }
}

bool InNetwork(const NetInterface* r, uint32_t address) {
  const uint32_t mask = lwip_ntohl(ip4_addr_get_u32(netif_ip4_netmask(&r->nif)));
  return (address & mask) == (OwnAddress(r) & mask);
}

}  // namespace

void net_ArpOutput(NetInterface* r, NetPbuf* p, uint32_t next_hop) {
  const uint32_t gateway = lwip_ntohl(ip4_addr_get_u32(netif_ip4_gw(&r->nif)));
  if (!InNetwork(r, next_hop) && gateway != 0) next_hop = gateway;
  if (next_hop == 0xFFFFFFFFu || (next_hop >> 28) == 0xE) {
    // Broadcast and multicast have no one link address: the request target
    // address stands for all.
    net_InterfaceLinkOutput(&r->nif, p, r->requestTarget);
    return;
  }
  Entry* e = Find(r, next_hop);
  if (e != nullptr && e->state == kResolved) {
    net_InterfaceLinkOutput(&r->nif, p, e->link);
    return;
  }
  const bool ask = e == nullptr;
  if (e == nullptr) {
    e = &Make(r, next_hop);
    e->state = kWaiting;
  }
  net_PbufFree(e->waiting);  // one packet waits per entry: the latest
  e->waiting = net_PbufCopy(p);
  if (ask) Send(r, NET_ARP_REQUEST, r->requestTarget, next_hop, r->requestTarget);
}

void net_ArpInput(NetInterface* r, NetPbuf* p) {
  const uint8_t hlen = r->nif.hwaddr_len;
  uint8_t b[8 + 2 * NET_HWADDR_MAX + 8] = {};
  const uint16_t want = static_cast<uint16_t>(8 + 2 * hlen + 8);
  const uint16_t got = pbuf_copy_partial(p, b, want, 0);
  net_PbufFree(p);
  if (got < want || sys_GetBe16(&b[0]) != r->arpHwType || sys_GetBe16(&b[2]) != r->arpProtoType || b[4] != hlen ||
      b[5] != 4) {
    return;
  }
  const uint16_t op = sys_GetBe16(&b[6]);
  const uint8_t* sender_link = &b[8];
  const uint32_t sender = sys_GetBe32(&b[8 + hlen]);
  const uint32_t target = sys_GetBe32(&b[12 + 2 * hlen]);
  const bool for_us = target == OwnAddress(r) && target != 0;
  Entry* e = Find(r, sender);
  if (e == nullptr && for_us && sender != 0) e = &Make(r, sender);
  if (e != nullptr) Resolved(r, *e, sender_link);
  if (op == NET_ARP_REQUEST && for_us) {
    uint8_t to[NET_HWADDR_MAX];
    std::memcpy(to, sender_link, hlen);
    Send(r, NET_ARP_REPLY, to, sender, to);
  }
}

void net_ArpLearn(NetInterface* r, const NetPbuf* p, const uint8_t* link) {
  uint8_t source[4];
  if (pbuf_copy_partial(p, source, 4, 12) != 4) return;
  const uint32_t address = sys_GetBe32(source);
  if (address == 0 || !InNetwork(r, address)) return;
  Entry* e = Find(r, address);
  if (e == nullptr) e = &Make(r, address);
  Resolved(r, *e, link);
}

void net_ArpTimer() {
  for (Entry& e : g.entries) {
    if (e.state == kFree) continue;
    ++e.passes;
    if (e.passes >= (e.state == kWaiting ? NET_ARP_PENDING_PASSES : NET_ARP_RESOLVED_PASSES)) Drop(e);
  }
}

void net_ArpForget(const NetInterface* r) {
  for (Entry& e : g.entries) {
    if (e.state != kFree && e.owner == r) Drop(e);
  }
}

uint32_t net_ArpEntryState(uint32_t i) { return i < NET_ARP_ENTRIES ? g.entries[i].state : kFree; }
uint32_t net_ArpEntryAddress(uint32_t i) { return i < NET_ARP_ENTRIES ? g.entries[i].address : 0; }

void net_ArpTestReset() { g = Table{}; }
