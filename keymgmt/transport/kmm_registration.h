// Key management's registration on the P25 data service (SAP 32,
// manufacturer id 0x90): while the conventional packet data bearer (bearer
// kind 1) is up on a network of type 0 or 6 whose codeplug allows it, the
// radio announces itself with a connect message 10 s after the bearer comes
// up, again 300 s after each delivered one and 60 s after a failed delivery,
// and notes an accept reply. Before the bearer goes away with an accept
// noted, it sends a disconnect message and answers the bearer manager
// (pd_BearerClientDone) only once that message is confirmed.
//
// Messages sent: a zero-filled stream of capacity 60 holding 4 bytes,
//   OFFSET  SIZE  FIELD
//     0     1     type: the connect message carries the call services'
//                 secondary flag (0 without a summary); the disconnect 0x10
//     1     3     the unit id in use, big-endian
// e.g. the connect of unit 0x000123: 00 00 01 23 (transmit option 3); its
// disconnect: 10 00 01 23 (option 0).
// Received: an accept is a datagram whose first byte & 0xFE is 0x40.
//
// Arming: instance 1 open; fields 0x1C82A, 0x1C83B and 0x1C80E of the
// network each read one non-zero element; the state idle; network type 0 or
// 6.
//
// Ownership: every datagram handed to loc_PostLinkRequest stays held in a
// table of 4 until the data service confirms it with the same pointer, and
// is freed then (a replaced connect message outstanding at a release is
// freed at its own confirmation, not at the disconnect's). A send with the
// table full is skipped and logged. Every received datagram is handed back
// with pd_DatagramRelease.
//
// PERS task: the bearer manager's call-backs and the timer's expiry only
// post (the expiry with the timer's start count; a stale one is dropped).
#pragma once

#include <cstdint>

#include "packet_data/bearer/bearer_manager.h"

struct ByteStream;

constexpr uint32_t KMM_REG_SAP = 32;
constexpr uint32_t KMM_REG_MFID = 0x90;
constexpr uint8_t KMM_REG_ACCEPT = 0x40;
constexpr uint8_t KMM_REG_DISCONNECT = 0x10;
constexpr uint32_t KMM_REG_START_MS = 10000;
constexpr uint32_t KMM_REG_REFRESH_MS = 300000;
constexpr uint32_t KMM_REG_RETRY_MS = 60000;
constexpr uint16_t KMM_REG_MESSAGE_BYTES = 60;
constexpr uint32_t KMM_REG_HELD = 4;
constexpr uint32_t KMM_FIELD_REG_DATA = 0x1C82A;
constexpr uint32_t KMM_FIELD_REG_ENABLED = 0x1C83B;
constexpr uint32_t KMM_FIELD_REG_ANNOUNCE = 0x1C80E;

enum KmmRegState : uint32_t {
  KMM_REG_IDLE = 0,
  KMM_REG_ARMED = 1,          // the timer runs or a connect message is outstanding
  KMM_REG_DISCONNECTING = 2,  // the disconnect message is outstanding; the bearer manager waits
};

enum : uint32_t {
  KMM_LOG_REG_REFUSED = 14220,   // the data service refused the endpoint (32, 0x90)
  KMM_LOG_REG_OTHER = 14221,     // a confirmation of a datagram other than the last one sent (status, held)
  KMM_LOG_REG_FULL = 14222,      // a send skipped: 4 datagrams still outstanding (first byte, 0)
  KMM_LOG_REG_UNKNOWN = 14223,   // a confirmation of a datagram never sent here (status, 0)
};

// The start (PERS operating mode 2): registers the bearer client and the
// data-service endpoint. Once per start-up.
void kmm_TransportStart();

// The bearer client's call-backs (any task): post to PERS.
void kmm_RegLinkUpPost(const PdBearerUpInfo* up);
void kmm_RegLinkReleasePost(const uint32_t* kind);
void kmm_RegLinkDownPost();
// The data service's handlers (PERS).
void kmm_RegReceive(ByteStream* datagram, uint32_t source_llid, uint32_t llid, uint32_t key_ref);
void kmm_RegConfirm(ByteStream* datagram, uint32_t status);
// The registration timer's expiry (timer context).
void kmm_RegTimerExpired();

// PERS steps.
void kmm_RegLinkUp(uint32_t kind);
void kmm_RegLinkRelease(uint32_t kind);
void kmm_RegSendConnect();
void kmm_RegArm(uint32_t network_type, uint16_t network, uint32_t ms);
// False when it was skipped: 4 datagrams outstanding (logged).
bool kmm_RegSend(uint8_t first);
void kmm_RegReset();

// Test support.
struct KmmRegView {
  uint32_t state;      // KmmRegState
  uint8_t accepted;
  uint32_t held;       // datagrams handed over and not yet confirmed
  bool timerRunning;
  uint32_t remainingMs;
};
KmmRegView kmm_RegTestView();
void kmm_RegTestReset();
