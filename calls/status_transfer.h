// Automatic status transfer: the message services have the radio send its
// automatic status over the air through this service.
//
// A requester queues a StatusTransferRequest with the data path's coordinator
// (msg_DataPathQueueRequestService), which starts this service when no other
// transfer runs. The service opens a service session (following the current
// session unless a channel is named), prepares the status parameters from the
// current session's channel, waits the network's delay (0x11533, ms), closes
// the session and opens a second one, and hands a request of kind 1 to the
// outgoing call set-up session. Every transfer ends with exactly one result
// message to the PERS task (except a paramSource 2 start without parameters,
// which waits for a cancel or a session loss):
//   id      size  OFFSET SIZE FIELD (big-endian; head u16 size, u16 id, u32 0)
//   0x1404  32    8      4    service; 12..31 zero
//   0x1405  12    8      4    service
//   0x1406  16    8      4    service
//                 12     4    failure value
// Example: the second session refused for service 2:
//   00 10 14 06 00 00 00 00 | 00 00 00 02 | 00 00 00 02
// The session call-backs only post the head-only messages 0x1407 (granted),
// 0x1408 (ended), 0x1409 (superseded) and 0x140A (closed); the delay timer's
// expiry carries its start counter, so an expiry posted before a stop or a
// restart is dropped.
//
// Ownership: the start record is copied; the caller keeps it.
// The status parameters name no text.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "calls/session_slots.h"  // SessionSlotParams
#include "messages/pers.h"

// The requester's record (16 bytes). Every requester passes {service,
// 0xFFFF, 0xFFFF, 1, 1}.
struct StatusTransferRequest {
  uint32_t service;        // 2..5; the first word of the result message
  uint16_t reopenChannel;  // zone-channel entry of the second session; 0xFFFF follows the current session
  uint16_t openChannel;    // zone-channel entry of the first session; 0xFFFF follows the current session
  uint32_t unused;         // not read here
  uint32_t paramSource;    // 0 nothing to send, 1 from the current session, 2 the parameters given
};
static_assert(sizeof(StatusTransferRequest) == 16);

// The status parameters: the delay and the request of the outgoing call
// set-up session, of which this service fills the kind (1), the number record
// (the record index of the destination number), the status number (100
// none), its companion and the flags (0x80; bit 5 on a secure channel).
struct StatusParams {
  uint32_t delayMs;
  SessionSlotParams request;
};

// What the coordinator passes to the start: the request, haveParams (the
// coordinator always passes 0) and the parameters.
struct StatusStartRecord {
  StatusTransferRequest request;
  uint8_t haveParams;
  StatusParams params;
};

constexpr uint16_t STATUS_MSG_GRANTED = MSG_ID_STATUS_TRANSFER_GRANTED;
constexpr uint16_t STATUS_MSG_ENDED = MSG_ID_STATUS_TRANSFER_ENDED;
constexpr uint16_t STATUS_MSG_SUPERSEDED = MSG_ID_STATUS_TRANSFER_SUPERSEDED;
constexpr uint16_t STATUS_MSG_CLOSED = MSG_ID_STATUS_TRANSFER_CLOSED;

// Source line codes of the faults logged (aux: state, event code / handle).
enum : uint32_t {
  STATUS_LOG_CLOSE_DONE = 879,     // nothing to close after success
  STATUS_LOG_PARAM_SOURCE = 617,   // a paramSource other than 0..2
  STATUS_LOG_NO_SUMMARY = 2492,    // no session summary, or addrState not 0
  STATUS_LOG_NO_ADDRESS = 2485,    // no pending address: delay 0
  STATUS_LOG_CLOSE_FIRST = 712,    // nothing to close after the delay
  STATUS_LOG_CLOSE_FAILED = 1191,  // nothing to close after a failure
  STATUS_LOG_CLOSE_CANCEL = 1013,  // nothing to close after a cancel
  STATUS_LOG_EVENT = 1380,         // an event the state does not take (state, event code)
};

// Event codes of STATUS_LOG_EVENT.
enum : uint32_t {
  STATUS_EV_CANCEL = 2,
  STATUS_EV_GRANTED = 3,
  STATUS_EV_CLOSED = 4,
  STATUS_EV_ENDED = 5,
  STATUS_EV_SUPERSEDED = 6,
  STATUS_EV_DONE = 7,
  STATUS_EV_FAILED_CODE = 8,
  STATUS_EV_FAILED = 9,
  STATUS_EV_DELAY_OVER = 12,
};

// The default parameters: delay 0, kind 1, number record 0, status number
// 100 (none), companion 0, flags 0x80.
StatusParams call_StatusParamsDefault();
// The failure value of the outgoing call session's reason code c.
uint32_t call_StatusFailValue(uint32_t c);

bool call_RequestSessionStart(const StatusStartRecord* start);
bool call_RequestSessionCancel();
bool call_RequestSessionBusy();
bool call_SessionServiceBusyFor(uint32_t service);
void call_RequestSessionReset();
// The service's start-up: the reset.
void call_StatusTransferInit();
uint32_t call_RequestSessionState();

// Transfer events of the outgoing call set-up session, from the coordinator.
void call_RequestSessionDone();
void call_RequestSessionFailed();
void call_RequestSessionFailedCode(uint32_t c);

// Test support: forgets the service and its timer handle without freeing (a
// new machine has a new heap); the stale delay expiries dropped so far.
void call_RequestSessionTestReset();
uint32_t call_RequestSessionStaleExpiries();
