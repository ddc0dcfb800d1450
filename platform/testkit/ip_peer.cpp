#include "platform/testkit/ip_peer.h"

#include <algorithm>

namespace tk {

namespace {

void Put16(IpBytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void Put32(IpBytes& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v >> 16));
  Put16(b, at + 2, static_cast<uint16_t>(v));
}
uint16_t Get16(const IpBytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
uint32_t Get32(const IpBytes& b, size_t at) { return static_cast<uint32_t>(Get16(b, at)) << 16 | Get16(b, at + 2); }

// The pseudo-header sum of a transport checksum.
uint32_t PseudoSum(uint32_t source, uint32_t dest, uint8_t protocol, size_t length) {
  return (source >> 16) + (source & 0xFFFF) + (dest >> 16) + (dest & 0xFFFF) + protocol +
         static_cast<uint32_t>(length);
}

IpBytes Transport(uint8_t protocol, uint32_t source, uint32_t dest, IpBytes segment, size_t checksum_at) {
  Put16(segment, checksum_at, IpChecksum(segment.data(), segment.size(), PseudoSum(source, dest, protocol, segment.size())));
  return Ip4Packet(protocol, source, dest, segment);
}

}  // namespace

uint16_t IpChecksum(const uint8_t* bytes, size_t length, uint32_t seed) {
  uint64_t sum = seed;
  for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (length % 2 != 0) sum += static_cast<uint32_t>(bytes[length - 1] << 8);
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

IpBytes Ip4Packet(uint8_t protocol, uint32_t source, uint32_t dest, const IpBytes& payload, uint8_t ttl, uint16_t id) {
  // Sized once with the payload copied in: an insert after the header trips
  // GCC 12's array-bounds check inside std::vector at -O3.
  IpBytes b(20 + payload.size());
  std::copy(payload.begin(), payload.end(), b.begin() + 20);
  b[0] = 0x45;
  Put16(b, 2, static_cast<uint16_t>(20 + payload.size()));
  Put16(b, 4, id);
  b[8] = ttl;
  b[9] = protocol;
  Put32(b, 12, source);
  Put32(b, 16, dest);
  Put16(b, 10, IpChecksum(b.data(), 20));
  return b;
}

IpBytes UdpPacket(uint32_t source, uint16_t source_port, uint32_t dest, uint16_t dest_port, const IpBytes& data) {
  IpBytes u(8);
  Put16(u, 0, source_port);
  Put16(u, 2, dest_port);
  Put16(u, 4, static_cast<uint16_t>(8 + data.size()));
  u.insert(u.end(), data.begin(), data.end());
  return Transport(kIpUdp, source, dest, u, 6);
}

IpBytes IcmpPacket(uint32_t source, uint32_t dest, uint8_t type, uint8_t code, const IpBytes& rest) {
  IpBytes m = {type, code, 0, 0};
  m.insert(m.end(), rest.begin(), rest.end());
  Put16(m, 2, IpChecksum(m.data(), m.size()));
  return Ip4Packet(kIpIcmp, source, dest, m);
}

IpBytes IcmpEcho(uint32_t source, uint32_t dest, uint8_t type, uint16_t ident, uint16_t seq, const IpBytes& data) {
  IpBytes rest(4);
  Put16(rest, 0, ident);
  Put16(rest, 2, seq);
  rest.insert(rest.end(), data.begin(), data.end());
  return IcmpPacket(source, dest, type, 0, rest);
}

IpBytes TcpPacket(const TcpSegment& s) {
  IpBytes t(20);
  Put16(t, 0, s.source_port);
  Put16(t, 2, s.dest_port);
  Put32(t, 4, s.seq);
  Put32(t, 8, s.ack);
  t[12] = 5 << 4;
  t[13] = s.flags;
  Put16(t, 14, s.window);
  t.insert(t.end(), s.data.begin(), s.data.end());
  return Transport(kIpTcp, s.source, s.dest, t, 16);
}

bool Ip4HeaderOk(const IpBytes& p) {
  if (p.size() < 20 || p[0] >> 4 != 4) return false;
  const size_t header = static_cast<size_t>(p[0] & 0x0F) * 4;
  return header >= 20 && header <= p.size() && Get16(p, 2) == p.size() && IpChecksum(p.data(), header) == 0;
}

bool ParseUdp(const IpBytes& p, UdpDatagram* out) {
  if (!Ip4HeaderOk(p) || p[9] != kIpUdp) return false;
  const size_t header = static_cast<size_t>(p[0] & 0x0F) * 4;
  if (p.size() < header + 8 || Get16(p, header + 4) != p.size() - header) return false;
  out->source = Get32(p, 12);
  out->dest = Get32(p, 16);
  const uint16_t stored = Get16(p, header + 6);
  if (stored != 0 &&
      IpChecksum(p.data() + header, p.size() - header, PseudoSum(out->source, out->dest, kIpUdp, p.size() - header)) != 0) {
    return false;
  }
  out->source_port = Get16(p, header);
  out->dest_port = Get16(p, header + 2);
  out->data.assign(p.begin() + static_cast<long>(header + 8), p.end());
  return true;
}

bool ParseTcp(const IpBytes& p, TcpSegment* out) {
  if (!Ip4HeaderOk(p) || p[9] != kIpTcp) return false;
  const size_t header = static_cast<size_t>(p[0] & 0x0F) * 4;
  if (p.size() < header + 20) return false;
  const size_t offset = static_cast<size_t>(p[header + 12] >> 4) * 4;
  if (offset < 20 || header + offset > p.size()) return false;
  out->source = Get32(p, 12);
  out->dest = Get32(p, 16);
  if (IpChecksum(p.data() + header, p.size() - header, PseudoSum(out->source, out->dest, kIpTcp, p.size() - header)) != 0) {
    return false;
  }
  out->source_port = Get16(p, header);
  out->dest_port = Get16(p, header + 2);
  out->seq = Get32(p, header + 4);
  out->ack = Get32(p, header + 8);
  out->flags = p[header + 13];
  out->window = Get16(p, header + 14);
  out->data.assign(p.begin() + static_cast<long>(header + offset), p.end());
  return true;
}

TcpPeer::TcpPeer(uint32_t address, uint16_t port, uint32_t radio, uint16_t radio_port, uint32_t iss, uint16_t window)
    : address_(address), radio_(radio), port_(port), radio_port_(radio_port), snd_nxt_(iss), window_(window) {}

void TcpPeer::Take(const TcpSegment& s) {
  if ((s.flags & kTcpSyn) != 0) rcv_nxt_ = s.seq + 1;
  if (s.seq + ((s.flags & kTcpSyn) != 0 ? 1 : 0) == rcv_nxt_ && !s.data.empty()) {
    received_.insert(received_.end(), s.data.begin(), s.data.end());
    rcv_nxt_ += static_cast<uint32_t>(s.data.size());
  }
  if ((s.flags & kTcpFin) != 0) rcv_nxt_ += 1;
}

IpBytes TcpPeer::Segment(uint8_t flags, const IpBytes& data) {
  TcpSegment s;
  s.source = address_;
  s.dest = radio_;
  s.source_port = port_;
  s.dest_port = radio_port_;
  s.seq = snd_nxt_;
  s.ack = (flags & kTcpAck) != 0 ? rcv_nxt_ : 0;
  s.flags = flags;
  s.window = window_;
  s.data = data;
  snd_nxt_ += static_cast<uint32_t>(data.size()) + ((flags & (kTcpSyn | kTcpFin)) != 0 ? 1 : 0);
  return TcpPacket(s);
}

IpBytes TcpPeer::Syn() { return Segment(kTcpSyn, {}); }
IpBytes TcpPeer::SynAck() { return Segment(kTcpSyn | kTcpAck, {}); }
IpBytes TcpPeer::Ack() { return Segment(kTcpAck, {}); }
IpBytes TcpPeer::Data(const IpBytes& data) { return Segment(kTcpPsh | kTcpAck, data); }
IpBytes TcpPeer::Fin() { return Segment(kTcpFin | kTcpAck, {}); }
IpBytes TcpPeer::Rst() { return Segment(kTcpRst | kTcpAck, {}); }

}  // namespace tk
