#include "packet_data/net/net_icmp_error.h"

#include <cstring>

#include "core/bitfield.h"
#include "lwip/pbuf.h"
#include "lwip/stats.h"
#include "packet_data/net/net_pbuf.h"

uint16_t net_InetChecksum(const uint8_t* bytes, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (length % 2 != 0) sum += static_cast<uint32_t>(bytes[length - 1] << 8);
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

NetPbuf* net_IcmpErrorBuild(const NetPbuf* packet, const uint32_t* source, uint8_t type, uint8_t code) {
  net_PbufCheck(packet);
  uint8_t quote[NET_ICMP_ERROR_QUOTE] = {};
  if (packet != nullptr) pbuf_copy_partial(packet, quote, NET_ICMP_ERROR_QUOTE, 0);
  NetPbuf* p = net_PbufAlloc(NET_ICMP_ERROR_LENGTH);
  if (p == nullptr) return nullptr;
  uint8_t d[NET_ICMP_ERROR_LENGTH] = {};
  d[0] = 0x45;
  sys_PutBe16(&d[2], NET_ICMP_ERROR_LENGTH);
  d[8] = 255;  // TTL
  d[9] = 1;    // ICMP
  sys_PutBe32(&d[12], source != nullptr ? *source : 0);
  std::memcpy(&d[16], &quote[12], 4);  // back to the packet's source
  sys_PutBe16(&d[10], net_InetChecksum(d, 20));
  d[20] = type;
  d[21] = code;
  std::memcpy(&d[28], quote, sizeof quote);
  sys_PutBe16(&d[22], net_InetChecksum(&d[20], NET_ICMP_ERROR_LENGTH - 20));
  pbuf_take(p, d, NET_ICMP_ERROR_LENGTH);
  ICMP_STATS_INC(icmp.xmit);
  return p;
}
