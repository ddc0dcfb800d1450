// IP peer kit: hand-built IPv4 packets (UDP, TCP, ICMP) with checksums of
// its own computation, their parsers (which check those checksums), and a
// scripted TCP peer that answers the radio segment by segment. Pure bytes:
// the tests connect it to the radio's interfaces. Addresses and ports are
// host-order numbers; packets are in network order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

using std::size_t;
using IpBytes = std::vector<uint8_t>;

constexpr uint8_t kIpIcmp = 1;
constexpr uint8_t kIpTcp = 6;
constexpr uint8_t kIpUdp = 17;

constexpr uint8_t kTcpFin = 0x01;
constexpr uint8_t kTcpSyn = 0x02;
constexpr uint8_t kTcpRst = 0x04;
constexpr uint8_t kTcpPsh = 0x08;
constexpr uint8_t kTcpAck = 0x10;

// The Internet checksum over bytes, with a partial sum to start from.
uint16_t IpChecksum(const uint8_t* bytes, size_t length, uint32_t seed = 0);

// An IPv4 packet (header length 5, no options) around the payload.
IpBytes Ip4Packet(uint8_t protocol, uint32_t source, uint32_t dest, const IpBytes& payload, uint8_t ttl = 64,
                  uint16_t id = 0);
IpBytes UdpPacket(uint32_t source, uint16_t source_port, uint32_t dest, uint16_t dest_port, const IpBytes& data);
IpBytes IcmpPacket(uint32_t source, uint32_t dest, uint8_t type, uint8_t code, const IpBytes& rest);
IpBytes IcmpEcho(uint32_t source, uint32_t dest, uint8_t type, uint16_t ident, uint16_t seq, const IpBytes& data);

struct TcpSegment {
  uint32_t source = 0, dest = 0;
  uint16_t source_port = 0, dest_port = 0;
  uint32_t seq = 0, ack = 0;
  uint8_t flags = 0;
  uint16_t window = 0;
  IpBytes data;
};
IpBytes TcpPacket(const TcpSegment& s);

struct UdpDatagram {
  uint32_t source = 0, dest = 0;
  uint16_t source_port = 0, dest_port = 0;
  IpBytes data;
};

// False for anything not a well-formed packet of the kind (lengths, header
// and transport checksums).
bool Ip4HeaderOk(const IpBytes& packet);
bool ParseUdp(const IpBytes& packet, UdpDatagram* out);
bool ParseTcp(const IpBytes& packet, TcpSegment* out);

// A TCP peer at (address, port) talking to the radio at (radio, radio_port):
// it keeps both sequence numbers, collects what the radio sends, and builds
// its own segments with the window it advertises.
class TcpPeer {
 public:
  TcpPeer(uint32_t address, uint16_t port, uint32_t radio, uint16_t radio_port, uint32_t iss = 0x10000000,
          uint16_t window = 4096);
  // Takes a segment from the radio (checked by the caller to be for this
  // peer): sequence numbers and received data follow.
  void Take(const TcpSegment& s);
  IpBytes Syn();                     // opens a connection to the radio
  IpBytes SynAck();                  // answers the radio's SYN
  IpBytes Ack();                     // acknowledges everything taken
  IpBytes Data(const IpBytes& data);  // PSH|ACK with data
  IpBytes Fin();
  IpBytes Rst();
  void SetWindow(uint16_t w) { window_ = w; }
  const IpBytes& Received() const { return received_; }
  uint32_t RadioNext() const { return rcv_nxt_; }

 private:
  IpBytes Segment(uint8_t flags, const IpBytes& data);
  uint32_t address_, radio_;
  uint16_t port_, radio_port_;
  uint32_t snd_nxt_;
  uint32_t rcv_nxt_ = 0;
  uint16_t window_;
  IpBytes received_;
};

}  // namespace tk
