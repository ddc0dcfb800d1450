// The machine half of the simulator's host UDP bridge: the radio-side link
// (one plain lwIP interface "h0" on the CP task, not one of the bearer
// interface records), the IPv4/UDP packets it builds from host datagrams
// and checks on their way out, and the bounded queue in between.
//
// Addresses: the radio is 10.254.0.1/30 on h0 (MTU 1500), the host side is
// seen as 10.254.0.2. The bridge is a table of rows {radio UDP port, host
// UDP socket on 127.0.0.1}: a datagram from 127.0.0.1:hp on a row's socket
// enters as 10.254.0.2:hp -> 10.254.0.1:<row's radio port>; a packet the
// stack sends out of h0 to 10.254.0.2:hp leaves the socket of the row whose
// radio port is its source port, to 127.0.0.1:hp. Anything else leaving h0,
// a packet whose checksums do not hold, and a host datagram above 1472 bytes
// (the stack does not reassemble fragments) is counted and dropped.
//
// Packet in (host -> radio), big-endian, header length 5, no options:
//   OFFSET SIZE FIELD
//   0      1    0x45                 1  1  TOS 0
//   2      2    total length (28 + n)
//   4      2    identification (counts up)   6  2  0x4000 (don't fragment)
//   8      1    TTL 64               9  1  protocol 17
//   10     2    header checksum
//   12     4    10.254.0.2           16 4  10.254.0.1
//   20     2    host port            22 2  radio port
//   24     2    8 + n                26 2  UDP checksum (pseudo header; 0xFFFF for 0)
//   28     n    the datagram
// Example: 2 bytes "hi" from 127.0.0.1:40000 to the row of 5683:
//   45 00 00 1E 00 01 40 00 40 11 <sum> 0A FE 00 02 0A FE 00 01
//   9C 40 16 33 00 0A <sum> 68 69
//
// Queues: at most SIM_BRIDGE_QUEUE datagrams each way; the I/O thread adds
// host datagrams (overflow counted) and pokes the machine, whose CP task
// takes them all, each into a new pbuf (none: counted) input on h0; packets
// out of h0 are queued for the I/O thread (overflow counted).
//
// Threads: the queue and the counters are guarded by one mutex shared with
// the I/O thread; everything else runs in the machine (the CP task and the
// kernel's injection context).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t SIM_BRIDGE_RADIO = 0x0AFE0001;  // 10.254.0.1
constexpr uint32_t SIM_BRIDGE_HOST = 0x0AFE0002;   // 10.254.0.2
constexpr uint32_t SIM_BRIDGE_NETMASK = 0xFFFFFFFC;
constexpr uint16_t SIM_BRIDGE_MTU = 1500;
constexpr size_t SIM_BRIDGE_DATAGRAM_MAX = SIM_BRIDGE_MTU - 28;  // 1472
constexpr size_t SIM_BRIDGE_QUEUE = 64;

// A datagram between a row's host socket and the radio.
struct SimBridgeDatagram {
  uint16_t radio_port;  // the row's radio port
  uint16_t host_port;   // the host peer's port on 127.0.0.1
  std::vector<uint8_t> data;
};

struct SimBridgeCounts {
  uint64_t in;               // datagrams input on h0
  uint64_t in_too_long;      // host datagrams above 1472 bytes
  uint64_t in_queue_full;    // host datagrams past the queue
  uint64_t in_no_pbuf;       // datagrams the stack had no pbuf for
  uint64_t out;              // packets queued for a row's socket
  uint64_t out_not_bridged;  // packets out of h0 not for a row (or not UDP to the host)
  uint64_t out_bad_checksum; // packets out of h0 whose checksums did not hold
  uint64_t out_queue_full;   // packets past the outgoing queue
};

// The rows' radio ports (the device API's 5683 first); a packet out of h0
// from any other port is not bridged.
void sim_BridgeSetRows(const uint16_t* radio_ports, size_t count);

// One IPv4/UDP datagram, addresses and ports in host order.
struct SimIp4Udp {
  uint32_t source = 0;
  uint16_t source_port = 0;
  uint32_t dest = 0;
  uint16_t dest_port = 0;
  std::vector<uint8_t> data;
};
// The packet of a datagram in the layout above (any addresses).
std::vector<uint8_t> sim_Ip4UdpBuild(const SimIp4Udp& d);
// A packet in that layout: true, with the datagram, when it is well formed
// (no options, not a fragment) and its checksums hold; *bad_checksum tells a
// checksum fault.
bool sim_Ip4UdpParse(const uint8_t* packet, size_t n, SimIp4Udp* out, bool* bad_checksum);
// The IPv4/UDP packet of a host datagram (layout above).
std::vector<uint8_t> sim_BridgePacketIn(uint16_t host_port, uint16_t radio_port, const uint8_t* data, size_t n);
// A packet out of h0: true, with the datagram, when it is a well-formed
// IPv4/UDP packet from 10.254.0.1 to 10.254.0.2 with good checksums and a
// row's radio port as its source port. *bad_checksum tells a checksum fault.
bool sim_BridgePacketOut(const uint8_t* packet, size_t n, SimBridgeDatagram* out, bool* bad_checksum);

// I/O thread (or a test): queues a host datagram; false when it was dropped
// (too long or queue full, counted). A true answer means the caller should
// poke the machine (sim_BridgeKick through kern_Inject).
bool sim_BridgeQueueIn(uint16_t radio_port, uint16_t host_port, const uint8_t* data, size_t n);
// The machine: posts the CP task's intake of the queued datagrams (at most
// one intake queued at a time). Injection context or any task.
void sim_BridgeKick();
// CP task: adds h0 to the stack (once per boot; the next boot's stack starts
// without it). Until then queued datagrams wait.
void sim_BridgeLinkUp();
bool sim_BridgeLinkIsUp();
// The packets that left h0 for the rows, oldest first (the I/O thread takes
// them); the machine's hook is told when the queue was empty before.
std::vector<SimBridgeDatagram> sim_BridgeTakeOut();
void sim_BridgeSetOutHook(void (*hook)());
SimBridgeCounts sim_BridgeCounts();
// Test support: every packet leaving h0, as the stack sent it (CP task).
void sim_BridgeSetPacketTap(void (*tap)(const uint8_t* packet, size_t n));
// Test support: an empty bridge, its link forgotten (a new boot's stack).
void sim_BridgeTestReset();
