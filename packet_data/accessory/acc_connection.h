// Accessory connection machine: whether the attached accessory and the radio
// are connected for packet data.
//
// Started once at CP start-up: the accessory link, its configuration, the
// attach supervision, the operating-kind tracker and the GPS hook, then two
// one-second ticks before connection requests are served (a request in
// those two seconds is kept, a later one replacing it, and delivered at the
// second tick). A request (kinds 1 and 2 always; 3 only in mode 3; 4 only
// when the configuration allows it) offers the connection: the machine
// enters ready, evaluates readiness (network ready, operating kind
// acceptable, both sides in the same mode, link up, not inhibited, and in
// mode 2 on a trunked operating mode registered) and tells the accessory
// (message 10); the accessory's message 20 links the two and starts the
// network attach of the mode (mode 3) or the standard attach (mode 2).
//
// States (AccConnState, sent in message 9): 0 off (also when disabled),
// 2 starting, 3 settling, 4 idle, 5 ready, 6 linked.
//
// Message 9, connection status, 20 bytes big-endian, both ways:
//   OFFSET SIZE FIELD
//   0      4    mode (radio: 2 or 3; accessory: its mode)
//   4      4    operating kind
//   8      4    state (the accessory's 4 = idle)
//   12     4    radio: trk_GetLinkIdentity(); accessory: its peer value
//   16     1    1: a reply is requested
//   17     3    zero
// Example, mode 2, kind 1, linked, identity 0x00123456, no reply asked:
//   00 00 00 02 00 00 00 01 00 00 00 06 00 12 34 56 00 00 00 00
// Message 7 (restart) and 20 (ready) have no payload; 10 is one byte.
//
// Codeplug field 0x12211 (record 0) switches the machine on. A codeplug
// without it, or a database not open at start-up, leaves the machine off
// and the link not started (logged): an optional field must not stop the
// radio at every boot.
//
// CP task. The link's receive handlers, the tick, the inhibit, link-state
// and registration listeners only post a copy of their data to it; the
// registration listener is installed from the PERS task.
#pragma once

#include <cstdint>
#include "cp/upcalls.h"

enum AccConnState : uint32_t {
  ACC_CONN_OFF = 0,
  ACC_CONN_STARTING = 2,
  ACC_CONN_SETTLING = 3,
  ACC_CONN_IDLE = 4,
  ACC_CONN_READY = 5,
  ACC_CONN_LINKED = 6,
};

constexpr uint32_t PD_ACC_FIELD_ENABLED = 0x12211;
constexpr uint32_t PD_ACC_CONN_TICK_MS = 1000;
constexpr uint32_t ACC_CONN_STATUS_BYTES = 20;
constexpr uint16_t ACC_CONN_KIND_MAX = 4;

// Status codes this machine sets (pd_AccStatusCodeSet).
constexpr uint32_t PD_ACC_CODE_RESTARTED = 1;
constexpr uint32_t PD_ACC_CODE_OFFERED = 3;

// Log line codes (aux words in brackets).
enum : uint32_t {
  PD_ACC_LOG_CONN_NO_FIELD = 12460,   // database closed or field 0x12211 unreadable: off (open, count)
  PD_ACC_LOG_CONN_TICK = 12461,       // a tick in state 0 or 4 (state, 0)
  PD_ACC_LOG_CONN_REQUEST = 12462,    // a request in state 0 (kind, 0)
  PD_ACC_LOG_CONN_ATTACH_MODE = 12463,  // message 20 in a mode other than 2 and 3 (mode, 0)
  PD_ACC_LOG_CONN_TEARDOWN_MODE = 12464,  // teardown in a mode other than 2 and 3 (mode, 0)
  PD_ACC_LOG_CONN_STANDARD_MODE3 = 12465,  // standard attach or detach called in mode 3 (which, 0)
  PD_ACC_LOG_CONN_KIND = 12466,  // mode 3: the accessory's operating kind is not 0, 1 or 3 (kind, 0)
};

// Posts a connection request (the word is copied).
void pd_AccConnRequestPost(const uint16_t* kind);
void pd_AccRestartCommandPost();
bool pd_AccConnIsActive();  // ready or linked
bool pd_AccConnIsLinked();
void pd_AccConnStatusSend(uint8_t replyRequested);
void pd_AccConnStateSet(uint32_t state);
void pd_AccConnEvaluate();
void pd_AccNetworkTeardown();
void pd_AccStandardAttach(uint32_t kind);
void pd_AccStandardDetach();

// CP-side handlers of messages 7, 9, 10 and 20 (the link's receive context
// only posts a copy).
void pd_AccRestartRx(const uint8_t* payload);
void pd_AccConnStatusRx(const uint8_t* payload);
void pd_AccReadinessRx(const uint8_t* payload);
void pd_AccReadyRx(const uint8_t* payload);

// Listeners.
void pd_AccLinkStateListener(const uint8_t* up);
void pd_AccOperatingModeChanged(uint32_t trackedKind, uint32_t operatingMode);
void pd_AccInhibitListener(const uint32_t* state);
void pd_AccRegistrationListenerAdd(void* args);  // PERS task

// The 20 bytes of message 9.
void pd_AccConnStatusEncode(uint32_t mode, uint32_t kind, uint32_t state, uint32_t identity, uint8_t reply,
                            uint8_t* out);

// Diagnostics and tests.
struct AccConnView {
  uint8_t enabled;
  uint32_t state;
  uint32_t operatingKind;
  uint16_t pendingKind;
  uint8_t inhibited;
  uint8_t registered;
  uint8_t linkUp;
  uint8_t networkReady;
  uint8_t kindOk;
  uint8_t modesAgree;
  uint8_t peerReady;
  uint16_t regFirst;
  uint16_t regSecond;
  bool tickExists;
  uint32_t requestsTaken;  // the connection requests other tasks posted, as run here
  uint16_t lastRequest;    // the last one's kind
  uint32_t restartsTaken;  // the restart commands other tasks posted, as run here
};
AccConnView pd_AccConnView();
void pd_AccConnTestReset();
// Puts the machine in a state without its entry steps.
void pd_AccConnTestState(uint32_t state);
