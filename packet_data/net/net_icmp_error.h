// The ICMP error datagram the interface layer answers a rejected packet
// with: one whole IPv4 datagram of 56 bytes, built here because lwIP's own
// ICMP sends its errors itself.
//
//   IPv4 header (20): 45 00 0038 | 0000 0000 | ff 01 cksum | source | dest
//     source: the given address or 0.0.0.0; dest: the packet's source
//   ICMP (36): type code cksum(over the 36 bytes) | 00000000 |
//     the packet's first 28 bytes (its IP header and 8 bytes of payload)
//
// A packet shorter than 28 bytes is copied as far as it goes and the rest
// zeroed (the length stays 56; the destination then comes from the zeroed
// copy where the packet ends before its source field). Each datagram built
// counts in lwIP's ICMP transmit statistic.
#pragma once

#include <cstdint>

#include "drivers/net_client.h"

constexpr uint16_t NET_ICMP_ERROR_LENGTH = 56;
constexpr uint16_t NET_ICMP_ERROR_QUOTE = 28;

// The datagram as a new pbuf (net_PbufLiveCount counts it); none when the
// stack has no memory. source: none for 0.0.0.0.
NetPbuf* net_IcmpErrorBuild(const NetPbuf* packet, const uint32_t* source, uint8_t type, uint8_t code);

// The Internet checksum of the bytes (big-endian words, odd tail padded).
uint16_t net_InetChecksum(const uint8_t* bytes, uint32_t length);
