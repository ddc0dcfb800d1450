// Test support only, for the OTAP UDP bearer. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only udp_bearer.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

#include "drivers/net_client.h"

// The socket calls of the UDP bearer: the IP socket layer unless a test
// installs its own (null restores the real ones). The packet buffers stay
// the stack's.
struct OtapNetOps {
  uint8_t (*clientRegister)(const NetClientCallbacks* table);
  void (*create)(const NetCreateRequest* req);
  void (*bind)(const NetAddrRequest* req);
  void (*sendTo)(const NetSendToRequest* req);
  void (*close)(uint8_t socket);
};
void otap_UdpBearerTestNet(const OtapNetOps* ops);
// The call-back table the bearer registers (called on the CP task).
const NetClientCallbacks* otap_UdpBearerCallbacks();
uint8_t otap_UdpBearerBacklog();
uint8_t otap_UdpBearerSocket();
void otap_UdpBearerTestPowerUp();
// The bearer list's entry at index, in list order (null past the end or
// without a list; FS_CLIENT).
struct OtapBearerRecord;
const OtapBearerRecord* otap_BearerListTestAt(uint32_t index);
