// IP address translation on an interface: one record per interface that has
// translation switched on, hooked into the stack's IP input and forwarding
// paths (packet_data/net/net_lwip_hooks.*). Runs on the CP task only.
//
// Packets leaving through a translating interface get the interface's
// address as source; TCP and UDP also get a NAT port (0xC000 + entry index)
// from the record's tables; ICMP echo requests are remembered so their
// replies find the inside host. Replies to NAT ports, replies to remembered
// pings, and ICMP errors quoting a translated datagram are translated back.
// Static entries (a fixed outside port to an inside host and port) match any
// outside peer and are never replaced.
//
// Every header is located by its own IHL and every read and write is bounded
// by the packet's length (the smaller of the buffer chain's and the IP total
// length); a packet missing a part it needs passes untranslated. Checksums
// follow each rewrite incrementally; a UDP checksum of 0 (none sent) stays 0;
// an ICMP message that changes gets its checksum recomputed.
#pragma once

#include <cstddef>
#include <cstdint>

struct netif;
struct pbuf;

// Log lines (log_Error) of the trace hooks: a step was handed no record, no
// entry or an interface without an address (aux1: the step's text address,
// aux2: 0).
enum : uint32_t {
  IPNAT_LOG_NO_RECORD = 201,
  IPNAT_LOG_NO_ENTRY = 202,
  IPNAT_LOG_NO_ADDRESS = 203,
};

constexpr uint32_t IPNAT_TABLE_SIZE = 32;
constexpr uint32_t IPNAT_ECHO_ENTRIES = 2;
constexpr uint16_t IPNAT_PORT_BASE = 0xC000;
constexpr int32_t IPNAT_TIME_DYNAMIC = 300;
constexpr int32_t IPNAT_TIME_STATIC = INT32_MIN;  // only bit 31 set

// One TCP or UDP mapping. time: 0 free, 300 dynamic, IPNAT_TIME_STATIC static.
// Addresses are numbers with the first octet in the top byte.
struct IpnatEntry {
  int32_t time;
  uint32_t inside_address;
  uint32_t remote_address;  // 0: any peer (static)
  uint16_t nat_port;
  uint16_t inside_port;
  uint16_t remote_port;
};

// One outstanding ICMP echo request of an inside host. time: 0 free, 300 in use.
struct IpnatEchoEntry {
  int32_t time;
  uint32_t inside_address;
  uint32_t remote_address;
  uint16_t id;
  uint16_t seq;
};

struct IpnatRecord {
  IpnatRecord* next;
  netif* interface;
  uint8_t flag;
  IpnatEchoEntry echo[IPNAT_ECHO_ENTRIES];
  IpnatEntry tcp[IPNAT_TABLE_SIZE];
  IpnatEntry udp[IPNAT_TABLE_SIZE];
};

// Creates the interface's translation record at the end of the list; lwIP's
// result (ERR_VAL no interface, ERR_USE a record exists, ERR_MEM no memory).
int ipnat_add(netif* n, uint32_t flag);
// Clears and frees the interface's record; nothing when there is none.
void ipnat_remove(netif* n);
// 1 when the packet arriving on inp (addressed to it) was rewritten.
int ipnat_input_trans(pbuf* p, netif* inp);
// 1 when the packet forwarded out of out was rewritten.
int ipnat_output_trans(pbuf* p, netif* out);
// Static mappings of an outside port to an inside host's port: ERR_VAL no
// record, ERR_USE the port is mapped in that table, ERR_MEM the table is full.
int ipnat_add_static_tcp_entry(netif* n, uint16_t nat_port, uint16_t inside_port, uint32_t inside_address);
int ipnat_add_static_udp_entry(netif* n, uint16_t nat_port, uint16_t inside_port, uint32_t inside_address);

// A fresh start: forgets every record (the heap they were on is gone).
void ipnat_TestReset();

// The interface's record (tests and diagnostics); none: nullptr.
const IpnatRecord* ipnat_RecordOf(const netif* n);

// Incremental checksum adjustment: the stored checksum `sum` after the 16-bit
// words old_words[0..count) of the covered data became new_words[0..count).
uint16_t ipnat_ChecksumAdjust(uint16_t sum, const uint16_t* old_words, const uint16_t* new_words, size_t count);
