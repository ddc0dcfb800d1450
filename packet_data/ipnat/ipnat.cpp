#include "packet_data/ipnat/ipnat.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "lwip/def.h"
#include "lwip/err.h"
#include "lwip/netif.h"
#include "lwip/pbuf.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kProtoIcmp = 1;
constexpr uint8_t kProtoTcp = 6;
constexpr uint8_t kProtoUdp = 17;
constexpr uint32_t kTcpHeader = 20;
constexpr uint32_t kSmallHeader = 8;  // UDP, ICMP
constexpr uint32_t kTcpChecksum = 16;
constexpr uint32_t kUdpChecksum = 6;

IpnatRecord* g_records = nullptr;

// ---- Packet access, every offset checked by the caller against the length.

uint8_t Get8(const pbuf* p, uint32_t off) { return pbuf_get_at(p, static_cast<uint16_t>(off)); }
uint16_t Get16(const pbuf* p, uint32_t off) { return static_cast<uint16_t>((Get8(p, off) << 8) | Get8(p, off + 1)); }
uint32_t Get32(const pbuf* p, uint32_t off) { return (static_cast<uint32_t>(Get16(p, off)) << 16) | Get16(p, off + 2); }
void Put16(pbuf* p, uint32_t off, uint16_t v) {
  pbuf_put_at(p, static_cast<uint16_t>(off), static_cast<uint8_t>(v >> 8));
  pbuf_put_at(p, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v));
}
void Put32(pbuf* p, uint32_t off, uint32_t v) {
  Put16(p, off, static_cast<uint16_t>(v >> 16));
  Put16(p, off + 2, static_cast<uint16_t>(v));
}

// An IPv4 header at `at`: its length and protocol; false when it is not one
// or does not fit in len.
struct IpHeader {
  uint32_t at;
  uint32_t ihl;
  uint8_t proto;
  uint32_t src;
  uint32_t dst;
};

bool ReadIpHeader(const pbuf* p, uint32_t at, uint32_t len, IpHeader* h) {
  if (at + 20 > len) return false;
  const uint8_t b0 = Get8(p, at);
  if ((b0 >> 4) != 4) return false;
  h->at = at;
  h->ihl = (b0 & 0x0Fu) * 4u;
  if (h->ihl < 20 || at + h->ihl > len) return false;
  h->proto = Get8(p, at + 9);
  h->src = Get32(p, at + 12);
  h->dst = Get32(p, at + 16);
  return true;
}

// The packet's length: the chain's, cut to the IP total length.
uint32_t PacketLength(const pbuf* p) {
  uint32_t len = p->tot_len;
  if (len >= 4) {
    const uint32_t ip_len = Get16(p, 2);
    if (ip_len < len) len = ip_len;
  }
  return len;
}

uint16_t AdjustAddrPort(uint16_t sum, uint32_t old_addr, uint16_t old_port, uint32_t new_addr, uint16_t new_port) {
  const uint16_t o[3] = {static_cast<uint16_t>(old_addr >> 16), static_cast<uint16_t>(old_addr), old_port};
  const uint16_t n[3] = {static_cast<uint16_t>(new_addr >> 16), static_cast<uint16_t>(new_addr), new_port};
  return ipnat_ChecksumAdjust(sum, o, n, 3);
}

// Replaces the address at addr_off and adjusts the checksum of its IP header.
void RewriteAddress(pbuf* p, const IpHeader& h, uint32_t addr_off, uint32_t new_addr) {
  const uint32_t old_addr = Get32(p, addr_off);
  const uint16_t o[2] = {static_cast<uint16_t>(old_addr >> 16), static_cast<uint16_t>(old_addr)};
  const uint16_t n[2] = {static_cast<uint16_t>(new_addr >> 16), static_cast<uint16_t>(new_addr)};
  Put16(p, h.at + 10, ipnat_ChecksumAdjust(Get16(p, h.at + 10), o, n, 2));
  Put32(p, addr_off, new_addr);
}

// Replaces the port at port_off and adjusts the transport checksum (when the
// packet holds it, and for UDP unless it is 0: none sent) for the port and
// for the pseudo-header's address change old_addr -> new_addr.
void RewritePort(pbuf* p, uint32_t len, uint8_t proto, uint32_t transport, uint32_t port_off, uint32_t old_addr,
                 uint32_t new_addr, uint16_t new_port) {
  const uint16_t old_port = Get16(p, port_off);
  const uint32_t sum_off = transport + (proto == kProtoTcp ? kTcpChecksum : kUdpChecksum);
  if (sum_off + 2 <= len) {
    const uint16_t sum = Get16(p, sum_off);
    if (proto == kProtoTcp || sum != 0) Put16(p, sum_off, AdjustAddrPort(sum, old_addr, old_port, new_addr, new_port));
  }
  Put16(p, port_off, new_port);
}

// Recomputes the ICMP checksum over [at, len).
void IcmpChecksumRecompute(pbuf* p, uint32_t at, uint32_t len) {
  Put16(p, at + 2, 0);
  uint32_t sum = 0;
  for (uint32_t off = at; off < len; off += 2) {
    const uint32_t hi = Get8(p, off);
    const uint32_t lo = off + 1 < len ? Get8(p, off + 1) : 0;
    sum += (hi << 8) | lo;
  }
  while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
  Put16(p, at + 2, static_cast<uint16_t>(~sum));
}

// ---- Records and the trace hooks.

uint32_t InterfaceAddress(const netif* n) { return lwip_ntohl(ip4_addr_get_u32(netif_ip4_addr(n))); }

IpnatRecord* FindRecord(const netif* n) {
  for (IpnatRecord* r = g_records; r != nullptr; r = r->next) {
    if (r->interface == n) return r;
  }
  return nullptr;
}

uint32_t TextWord(const char* text) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)); }

// The trace hooks write nothing; they check what they were given.
void Trace(const char* text, const IpnatRecord* r) {
  if (r == nullptr) {
    log_Error(IPNAT_LOG_NO_RECORD, HAL_HERE(), TextWord(text), 0);
  } else if (r->interface == nullptr || InterfaceAddress(r->interface) == 0) {
    log_Error(IPNAT_LOG_NO_ADDRESS, HAL_HERE(), TextWord(text), 0);
  }
}
template <typename Entry>
void TraceEntry(const char* text, const IpnatRecord* r, const Entry* e) {
  Trace(text, r);
  if (e == nullptr) log_Error(IPNAT_LOG_NO_ENTRY, HAL_HERE(), TextWord(text), 0);
}

void Touch(IpnatEntry* e) {
  if (e->time > 0) e->time = IPNAT_TIME_DYNAMIC;
}

struct TableTexts {
  const char* found;
  const char* overwrote;
  const char* created;
};
constexpr TableTexts kTcpOut = {"ipnat_tcp_lookup_outgoing: found existing nat entry: ",
                                "ipnat_tcp_lookup_outgoing: overwrote oldest entry: ",
                                "ipnat_tcp_lookup_outgoing: created new nat entry: "};
constexpr TableTexts kUdpOut = {"ipnat_udp_lookup_outgoing: found existing nat entry: ",
                                "ipnat_udp_lookup_outgoing: overwrote oldest entry: ",
                                "ipnat_udp_lookup_outgoing: created new nat entry: "};

IpnatEntry* Table(IpnatRecord* r, uint8_t proto) { return proto == kProtoTcp ? r->tcp : r->udp; }

// Outgoing steps 1-2 (ipnat_tcp_lookup_outgoing, ipnat_udp_lookup_outgoing).
IpnatEntry* LookupOutgoing(IpnatRecord* r, uint8_t proto, uint32_t src, uint16_t sport, uint32_t dst,
                           uint16_t dport) {
  IpnatEntry* table = Table(r, proto);
  const TableTexts& texts = proto == kProtoTcp ? kTcpOut : kUdpOut;
  IpnatEntry* oldest = nullptr;
  uint32_t i = 0;
  for (; i < IPNAT_TABLE_SIZE; ++i) {
    IpnatEntry* e = &table[i];
    if (e->time == 0) break;
    if (e->inside_address == src && e->inside_port == sport &&
        (e->remote_address == 0 || (e->remote_address == dst && e->remote_port == dport))) {
      Touch(e);
      TraceEntry(texts.found, r, e);
      return e;
    }
    if (e->time > 0 && (oldest == nullptr || e->time <= oldest->time)) oldest = e;
  }
  IpnatEntry* e = nullptr;
  if (i < IPNAT_TABLE_SIZE) {
    e = &table[i];
  } else if (oldest != nullptr) {
    e = oldest;
  } else {
    return nullptr;  // all static
  }
  const bool fresh = e->time == 0;
  *e = IpnatEntry{IPNAT_TIME_DYNAMIC, src, dst, static_cast<uint16_t>(IPNAT_PORT_BASE + (e - table)), sport, dport};
  TraceEntry(fresh ? texts.created : texts.overwrote, r, e);
  return e;
}

// Incoming step 1 (ipnat_tcp_lookup_incoming, ipnat_udp_lookup_incoming).
IpnatEntry* LookupIncoming(IpnatRecord* r, uint8_t proto, uint32_t src, uint16_t sport, uint16_t dport) {
  IpnatEntry* table = Table(r, proto);
  for (uint32_t i = 0; i < IPNAT_TABLE_SIZE; ++i) {
    IpnatEntry* e = &table[i];
    if (e->time == 0) continue;
    if (e->nat_port == dport && (e->remote_address == 0 || e->remote_address == src)) {
      Touch(e);
      e->remote_port = sport;
      TraceEntry(proto == kProtoTcp ? "ipnat_tcp_lookup_incoming: found existing nat entry: "
                                    : "ipnat_udp_lookup_incoming: found existing nat entry: ",
                 r, e);
      return e;
    }
  }
  return nullptr;
}

// A datagram the radio translated on its way out, quoted in an ICMP error
// (ipnat_tcp_rev_lookup_outgoing, ipnat_udp_rev_lookup_outgoing).
IpnatEntry* RevLookupOutgoing(IpnatRecord* r, uint8_t proto, uint32_t qsrc, uint16_t qsport, uint32_t qdst,
                              uint16_t qdport) {
  if (qsrc != InterfaceAddress(r->interface)) return nullptr;
  IpnatEntry* table = Table(r, proto);
  for (uint32_t i = 0; i < IPNAT_TABLE_SIZE; ++i) {
    IpnatEntry* e = &table[i];
    if (e->time == 0) continue;
    if (e->nat_port == qsport &&
        (e->remote_address == 0 || (e->remote_address == qdst && e->remote_port == qdport))) {
      Touch(e);
      TraceEntry(proto == kProtoTcp ? "ipnat_tcp_rev_lookup_outgoing: found existing nat entry: "
                                    : "ipnat_udp_rev_lookup_outgoing: found existing nat entry: ",
                 r, e);
      return e;
    }
  }
  return nullptr;
}

// A datagram the radio translated on its way in (to the inside host), quoted
// in an ICMP error the host sends out (ipnat_tcp_rev_lookup_incoming,
// ipnat_udp_rev_lookup_incoming).
IpnatEntry* RevLookupIncoming(IpnatRecord* r, uint8_t proto, uint32_t qsrc, uint16_t qsport, uint32_t qdst,
                              uint16_t qdport) {
  IpnatEntry* table = Table(r, proto);
  for (uint32_t i = 0; i < IPNAT_TABLE_SIZE; ++i) {
    IpnatEntry* e = &table[i];
    if (e->time == 0) continue;
    if (e->inside_address == qdst && e->inside_port == qdport &&
        (e->remote_address == 0 || (e->remote_address == qsrc && e->remote_port == qsport))) {
      Touch(e);
      TraceEntry(proto == kProtoTcp ? "ipnat_tcp_rev_lookup_incoming: found existing nat entry: "
                                    : "ipnat_udp_rev_lookup_incoming: found existing nat entry: ",
                 r, e);
      return e;
    }
  }
  return nullptr;
}

// ipnat_icmp_echo_allocate_outgoing.
void EchoAllocate(IpnatRecord* r, uint32_t src, uint32_t dst, uint16_t id, uint16_t seq) {
  IpnatEchoEntry* e = nullptr;
  for (IpnatEchoEntry& x : r->echo) {
    if (x.time == 0) {
      e = &x;
      break;
    }
  }
  const bool fresh = e != nullptr;
  if (e == nullptr) e = r->echo[1].time < r->echo[0].time ? &r->echo[1] : &r->echo[0];
  *e = IpnatEchoEntry{IPNAT_TIME_DYNAMIC, src, dst, id, seq};
  TraceEntry(fresh ? "ipnat_icmp_echo_allocate_outgoing: created new NAT entry "
                   : "ipnat_icmp_echo_allocate_outgoing: overwrote oldest entry ",
             r, e);
}

IpnatEchoEntry* EchoFind(IpnatRecord* r, uint32_t remote, uint16_t id, uint16_t seq) {
  for (IpnatEchoEntry& e : r->echo) {
    if (e.time != 0 && e.remote_address == remote && e.id == id && e.seq == seq) return &e;
  }
  return nullptr;
}

bool IsIcmpError(uint8_t type) { return type == 3 || type == 4 || type == 11 || type == 12; }

// The quoted datagram of an ICMP error: its IP header and at least 8 bytes
// of what follows it (ports, or an echo's identifier and sequence number).
bool ReadQuoted(const pbuf* p, const IpHeader& outer, uint32_t len, IpHeader* q) {
  return ReadIpHeader(p, outer.at + outer.ihl + kSmallHeader, len, q) && q->at + q->ihl + kSmallHeader <= len;
}

// Incoming step 4 (ipnat_icmp_payload_translate_incoming).
int IcmpPayloadIncoming(IpnatRecord* r, pbuf* p, uint32_t len, const IpHeader& h) {
  IpHeader q;
  if (!ReadQuoted(p, h, len, &q)) return 0;
  const uint32_t qt = q.at + q.ihl;
  uint32_t inside = 0;
  if (q.proto == kProtoTcp || q.proto == kProtoUdp) {
    IpnatEntry* e = RevLookupOutgoing(r, q.proto, q.src, Get16(p, qt), q.dst, Get16(p, qt + 2));
    if (e == nullptr) return 0;
    inside = e->inside_address;
    RewritePort(p, len, q.proto, qt, qt, q.src, inside, e->inside_port);
  } else if (q.proto == kProtoIcmp && Get8(p, qt) == 8) {
    IpnatEchoEntry* e = EchoFind(r, q.dst, Get16(p, qt + 4), Get16(p, qt + 6));
    if (e == nullptr) return 0;
    TraceEntry("ipnat_icmp_echo_rev_lookup_outgoing: found existing nat entry: ", r, e);
    inside = e->inside_address;
    e->time = 0;
  } else {
    return 0;
  }
  RewriteAddress(p, q, q.at + 12, inside);
  IcmpChecksumRecompute(p, h.at + h.ihl, len);
  RewriteAddress(p, h, h.at + 16, inside);
  Trace("\nipnat_icmp_payload_translate_incoming: rewritten packet", r);
  return 1;
}

// Outgoing step 5 (ipnat_icmp_payload_translate_outgoing): the quoted
// datagram reached the host through an entry; it is restored to what the
// outside peer sent (the interface address and NAT port as destination).
int IcmpPayloadOutgoing(IpnatRecord* r, pbuf* p, uint32_t len, const IpHeader& h) {
  IpHeader q;
  if (!ReadQuoted(p, h, len, &q) || (q.proto != kProtoTcp && q.proto != kProtoUdp)) return 0;
  const uint32_t qt = q.at + q.ihl;
  IpnatEntry* e = RevLookupIncoming(r, q.proto, q.src, Get16(p, qt), q.dst, Get16(p, qt + 2));
  if (e == nullptr) return 0;
  const uint32_t own = InterfaceAddress(r->interface);
  RewritePort(p, len, q.proto, qt, qt + 2, q.dst, own, e->nat_port);
  RewriteAddress(p, q, q.at + 16, own);
  IcmpChecksumRecompute(p, h.at + h.ihl, len);
  RewriteAddress(p, h, h.at + 12, own);
  Trace("ipnat_icmp_payload_translate_outgoing: rewritten packet\n", r);
  return 1;
}

int AddStatic(netif* n, uint8_t proto, uint16_t nat_port, uint16_t inside_port, uint32_t inside_address) {
  IpnatRecord* r = FindRecord(n);
  if (r == nullptr) return ERR_VAL;
  IpnatEntry* table = Table(r, proto);
  for (uint32_t i = 0; i < IPNAT_TABLE_SIZE; ++i) {
    IpnatEntry* e = &table[i];
    if (e->time != 0) {
      if (e->nat_port == nat_port) return ERR_USE;
      continue;
    }
    *e = IpnatEntry{IPNAT_TIME_STATIC, inside_address, 0, nat_port, inside_port, 0};
    TraceEntry(proto == kProtoTcp ? "ipnat_add_static_tcp_entry: created new nat entry: "
                                  : "ipnat_add_static_udp_entry: created new nat entry: ",
               r, e);
    return ERR_OK;
  }
  return ERR_MEM;
}

}  // namespace

uint16_t ipnat_ChecksumAdjust(uint16_t sum, const uint16_t* old_words, const uint16_t* new_words, size_t count) {
  int32_t x = ~static_cast<int32_t>(sum) & 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    x -= old_words[i];
    if (x <= 0) {
      x--;
      x &= 0xFFFF;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    x += new_words[i];
    if (x & 0x10000) {
      x++;
      x &= 0xFFFF;
    }
  }
  return static_cast<uint16_t>(~x & 0xFFFF);
}

int ipnat_add(netif* n, uint32_t flag) {
  (void)flag;  // always 0
  if (n == nullptr) return ERR_VAL;
  if (FindRecord(n) != nullptr) return ERR_USE;
  auto* r = static_cast<IpnatRecord*>(sys_Calloc(1, sizeof(IpnatRecord)));
  if (r == nullptr) return ERR_MEM;
  r->interface = n;
  IpnatRecord** tail = &g_records;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = r;
  return ERR_OK;
}

void ipnat_remove(netif* n) {
  for (IpnatRecord** link = &g_records; *link != nullptr; link = &(*link)->next) {
    IpnatRecord* r = *link;
    if (r->interface != n) continue;
    *link = r->next;
    std::memset(r, 0, sizeof(*r));
    sys_Free(r);
    return;
  }
}

void ipnat_TestReset() { g_records = nullptr; }

const IpnatRecord* ipnat_RecordOf(const netif* n) { return FindRecord(n); }

int ipnat_add_static_tcp_entry(netif* n, uint16_t nat_port, uint16_t inside_port, uint32_t inside_address) {
  return AddStatic(n, kProtoTcp, nat_port, inside_port, inside_address);
}

int ipnat_add_static_udp_entry(netif* n, uint16_t nat_port, uint16_t inside_port, uint32_t inside_address) {
  return AddStatic(n, kProtoUdp, nat_port, inside_port, inside_address);
}

int ipnat_output_trans(pbuf* p, netif* out) {
  IpnatRecord* r = FindRecord(out);
  if (r == nullptr || p == nullptr) return 0;
  Trace("\nipnat_output_trans: checking nat for", r);
  const uint32_t len = PacketLength(p);
  IpHeader h;
  if (!ReadIpHeader(p, 0, len, &h)) return 0;
  const uint32_t t = h.ihl;
  const uint32_t own = InterfaceAddress(out);
  if (h.proto == kProtoTcp || h.proto == kProtoUdp) {
    if (t + (h.proto == kProtoTcp ? kTcpHeader : kSmallHeader) > len) return 0;
    IpnatEntry* e = LookupOutgoing(r, h.proto, h.src, Get16(p, t), h.dst, Get16(p, t + 2));
    if (e == nullptr) return 0;
    RewritePort(p, len, h.proto, t, t, h.src, own, e->nat_port);
  } else if (h.proto == kProtoIcmp) {
    if (t + kSmallHeader > len) return 0;
    const uint8_t type = Get8(p, t);
    if (type == 8) {
      EchoAllocate(r, h.src, h.dst, Get16(p, t + 4), Get16(p, t + 6));
    } else if (IsIcmpError(type)) {
      return IcmpPayloadOutgoing(r, p, len, h);
    } else {
      return 0;
    }
  } else {
    return 0;
  }
  RewriteAddress(p, h, 12, own);
  Trace("ipnat_output_trans: rewritten packet\n", r);
  return 1;
}

int ipnat_input_trans(pbuf* p, netif* inp) {
  IpnatRecord* r = FindRecord(inp);
  if (r == nullptr || p == nullptr) return 0;
  Trace("\nipnat_input_trans: checking nat for", r);
  const uint32_t len = PacketLength(p);
  IpHeader h;
  if (!ReadIpHeader(p, 0, len, &h)) return 0;
  const uint32_t t = h.ihl;
  uint32_t inside = 0;
  if (h.proto == kProtoTcp || h.proto == kProtoUdp) {
    if (t + (h.proto == kProtoTcp ? kTcpHeader : kSmallHeader) > len) return 0;
    IpnatEntry* e = LookupIncoming(r, h.proto, h.src, Get16(p, t), Get16(p, t + 2));
    if (e == nullptr) return 0;
    inside = e->inside_address;
    RewritePort(p, len, h.proto, t, t + 2, h.dst, inside, e->inside_port);
  } else if (h.proto == kProtoIcmp) {
    if (t + kSmallHeader > len) return 0;
    const uint8_t type = Get8(p, t);
    if (type == 0) {
      IpnatEchoEntry* e = EchoFind(r, h.src, Get16(p, t + 4), Get16(p, t + 6));
      if (e == nullptr) return 0;
      TraceEntry("ipnat_icmp_echo_lookup_incoming: found existing nat entry: ", r, e);
      inside = e->inside_address;
      e->time = 0;
    } else if (IsIcmpError(type)) {
      return IcmpPayloadIncoming(r, p, len, h);
    } else {
      return 0;
    }
  } else {
    return 0;
  }
  RewriteAddress(p, h, 16, inside);
  Trace("ipnat_input_trans: rewritten packet\n", r);
  return 1;
}
