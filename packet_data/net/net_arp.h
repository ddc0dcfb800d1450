// ARP for the radio's links other than Ethernet (the conventional P25 data
// link: hardware type 33, 3-byte unit addresses, protocol type 4). Packets
// follow RFC 826 with the interface's own values:
//
//   hardware type (2) | protocol type (2) | hlen (1) | plen 4 (1) | op (2) |
//   sender link (hlen) | sender IPv4 (4) | target link (hlen) | target IPv4 (4)
//
// Worked example, hardware type 33, length 3, protocol 4: a request from
// link 01 02 03 at 10.0.0.1 for 10.0.0.9, request target 00 00 00 (22 bytes):
//   00 21 00 04 03 04 00 01 01 02 03 0a 00 00 01 00 00 00 0a 00 00 09
//
// Requests go through net_InterfaceArpSend to the interface's request target
// address; a resolved IP packet goes through net_InterfaceLinkOutput. The
// table holds 10 entries; a new one takes a free entry or replaces the oldest
// (first made). Each entry keeps at most one packet waiting for its
// resolution (a later one replaces it). The 5000 ms ARP timer ages entries:
// an unanswered request is dropped (with its waiting packet) after 2 passes,
// a resolved entry after 60 (5 minutes). CP task only.
#pragma once

#include <cstdint>

#include "drivers/net_client.h"

struct NetInterface;

constexpr uint32_t NET_ARP_ENTRIES = 10;
constexpr uint32_t NET_ARP_PENDING_PASSES = 2;
constexpr uint32_t NET_ARP_RESOLVED_PASSES = 60;
constexpr uint16_t NET_ARP_REQUEST = 1;
constexpr uint16_t NET_ARP_REPLY = 2;

// An IP packet for next_hop (host order) out of the interface: sent when
// resolved, else held (a copy) while a request goes out. The caller keeps p.
void net_ArpOutput(NetInterface* r, NetPbuf* p, uint32_t next_hop);
// A received ARP packet; freed here.
void net_ArpInput(NetInterface* r, NetPbuf* p);
// The source of a received IP packet is reached at link (when it lies in
// the interface's network; with netmask 0, every source does).
void net_ArpLearn(NetInterface* r, const NetPbuf* p, const uint8_t* link);
// The 5000 ms ageing pass.
void net_ArpTimer();
// Every entry of the interface dropped (it goes away).
void net_ArpForget(const NetInterface* r);

// A view of the table for tests: entry i's state (0 free, 1 waiting, 2
// resolved) and IPv4 address.
uint32_t net_ArpEntryState(uint32_t i);
uint32_t net_ArpEntryAddress(uint32_t i);
void net_ArpTestReset();
