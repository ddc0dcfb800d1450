// Test support only: forgets the event log record and the commit state, as
// a power-up does (their file handles and buffers belonged to the earlier
// boot's heap).
#pragma once

#include <cstdint>

#include "drivers/net_client.h"

void otap_TestPowerUp();
void otap_LogTestPowerUp();
void otap_CommitTestPowerUp();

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
void otap_TransportTestPowerUp();
void otap_RegistrationTestPowerUp();
void otap_EntityTestPowerUp();
void otap_OperationsTestPowerUp();
// Registration's state as the tests read it.
struct OtapRegistrationView {
  uint8_t registered;
  uint32_t window_ms;
  uint8_t retries_left;
  uint32_t first_delay_ms;
  bool timer_running;
  uint32_t timer_remaining_ms;
};
OtapRegistrationView otap_RegistrationView();
