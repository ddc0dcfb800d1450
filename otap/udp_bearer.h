// UDP bearer of over-the-air programming: the endpoints of the programming
// peers and the size of the datagrams it carries.
//
// Not built yet: otap_LargestPayload is a stand-in with its final name that
// answers 508 bytes, the bearer's default datagram payload.
#pragma once

#include <cstdint>

// A peer's UDP endpoint; copies are made and freed by the bearer.
struct OtapEndpoint {
  uint32_t address;  // IPv4, host order
  uint16_t port;
};

// The largest OTAP PDU one bearer datagram carries, in bytes.
uint16_t otap_LargestPayload();
