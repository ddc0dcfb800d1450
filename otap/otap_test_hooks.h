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
// The entity start's retry count: it moves each time a start is put off or
// its retry ends (FS_CLIENT).
uint32_t otap_EntityTestStartCount();
// The bearer list's entry at index, in list order (null past the end or
// without a list; FS_CLIENT).
struct OtapBearerRecord;
const OtapBearerRecord* otap_BearerListTestAt(uint32_t index);
void otap_OperationsTestPowerUp();
void otap_PartitionImageTestPowerUp();
void otap_BackupTestPowerUp();
void otap_PatchTestPowerUp();
void otap_DbUpdateTestPowerUp();
void otap_ActivationTestPowerUp();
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

// What the receive dispatcher did with the PDUs it was given (FS_CLIENT).
struct OtapDispatchCounts {
  uint32_t dropped_host;       // not from the server's address A or B
  uint32_t broadcast;          // to both transfer engines
  uint32_t broadcast_ignored;  // while not registered
  uint32_t invalid;            // unparseable or invalid datagrams
  uint32_t unregistered;       // a datagram other than REGISTER_RESPONSE while not registered
  uint32_t other_destination;  // T neither the entity nor one of its groups
  uint32_t unchecked;          // a command that needs a checksum without one
  uint32_t by_type[15];        // dispatched datagrams by type
};
const OtapDispatchCounts& otap_DispatchCounts();

// What the incoming transfer engine did (FS_CLIENT).
struct OtapIncomingCounts {
  uint32_t blocks_written;  // data writes completed
  uint32_t hole_lists;      // hole lists queued
  uint32_t finalised;       // files checked and moved to ".dat"
  uint32_t dones_sent;
  uint32_t aborts_sent;     // by transfers and by the refusal slot
  uint32_t refused;         // offers given to the refusal slot
};
const OtapIncomingCounts& otap_IncomingCounts();
uint8_t otap_IncomingHeld();  // the receive backlog switch: 1 while data blocks are shed
void otap_IncomingTestPowerUp();
void otap_DescriptorTestPowerUp();
void otap_OutgoingTestPowerUp();  // the live count: the descriptors of an earlier heap are gone

struct SchedContext;
// The scheduler's context as it stands, an observer called with every value
// the scheduler hands its notify function (0 ready, 1 failed) and the
// manifest concerned, and the power-up reset.
SchedContext otap_SchedContext();
void otap_SchedSetObserver(void (*fn)(uint32_t value, uint32_t manifest));
void otap_SchedTestPowerUp();
// Puts the started machine into state and dispatches event (its table cells).
void otap_SchedTestDispatch(uint32_t state, uint32_t event);

// An observer of every transfer event (after its log line and report).
struct TransferEvent;
void otap_TransferEventSetObserver(void (*fn)(const TransferEvent* event));
