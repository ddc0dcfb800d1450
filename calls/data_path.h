// The data packet transmit path: one data transfer at a time over the air.
//
// A transfer opens a service session with the call request manager (priority
// 8, requester node 4 port 2, following the current session), starts the
// outgoing call set-up session with the transfer's 24 parameters, waits for
// that session to end, and, where the network asks for it, waits for the far
// end's confirmation and repeats the whole exchange at the network's interval
// up to its count. It reports the outcome to the PERS task as one of three
// result messages.
//
// A coordinator lets only one of two machines run: this transfer machine
// (the data path's own transfer) or the automatic status transfer of the
// message services. Queuing one while the other runs cancels the running
// one; the queued one starts at the coordinator's next step, which every
// finish of either machine posts to the PERS task.
//
// The data call activity makes a data request of the service request arbiter
// an element of the call activity stack (type = the data request's code), so
// it takes the radio like a call; its start queues the own transfer.
//
// Result messages to the PERS task (sys_SendCopy; big-endian; head: u16
// size, u16 id, u32 0):
//   id      size  OFFSET SIZE FIELD
//   0x1404  32    8      4    request kind (the requester's service class)
//                 12     1    confirmation present (1: the far end confirmed)
//                 13     1    repeat requested, as the requester gave it
//                 16     16   the confirmation bytes (zero when none)
//   0x1405  12    8      4    request kind
//   0x1406  16    8      4    request kind
//                 12     4    failure code (0..9, see the code map)
//   0x1402  20    8      4    class 1 (the data call activity's report)
//                 12     4    the request's result
//                 16     4    its detail
// Example: a failed transfer of kind 1 with code 5:
//   00 10 14 06 00 00 00 00 | 00 00 00 01 | 00 00 00 05
// The session call-backs only post the 8-byte head-only messages 0x140B
// (granted), 0x140C (ended), 0x140D (superseded) and 0x140E (closed).
//
// Ownership: the parameters and the queued records are copied at every call
// that passes them; the caller keeps its buffers, except a text the
// parameters name, which must live until the transfer ends (the data
// request that owns it is freed only after the data path's report). The data call activity's
// user record is allocated at the push and freed by the activity stack.
//
// PERS task only.
#pragma once

#include <cstdint>
#include "messages/pers.h"

struct OutgoingCallOps;
struct ServiceRequestRecord;
struct SessionSlotParams;
struct StatusTransferRequest;

constexpr uint32_t DATA_CONFIRMATION_BYTES = 16;

constexpr uint16_t DATA_MSG_SERVICE_DONE = MSG_ID_SERVICE_DONE;
constexpr uint16_t DATA_MSG_DONE = MSG_ID_TRANSFER_DONE;
constexpr uint16_t DATA_MSG_CANCELLED = MSG_ID_TRANSFER_CANCELLED;
constexpr uint16_t DATA_MSG_FAILED = MSG_ID_TRANSFER_FAILED;
constexpr uint16_t DATA_MSG_GRANTED = MSG_ID_DATA_TRANSFER_GRANTED;
constexpr uint16_t DATA_MSG_ENDED = MSG_ID_DATA_TRANSFER_ENDED;
constexpr uint16_t DATA_MSG_SUPERSEDED = MSG_ID_DATA_TRANSFER_SUPERSEDED;
constexpr uint16_t DATA_MSG_CLOSED = MSG_ID_DATA_TRANSFER_CLOSED;

// The serial event report posted before each repeat (values -1, -1).
constexpr uint32_t DATA_REPORT_REPEAT = 22;

// The transfer's own record beside the 24 parameters.
struct DataTransferRequest {
  uint32_t requestKind;        // the requester's service class; first word of every result message
  uint16_t channel;            // destination channel
  uint16_t secondChannel;      // an own transfer puts the channel here too
  uint32_t requestCode;        // the data request's code
  uint8_t repeatRequested;     // repeat until confirmed; rewritten from the network settings
  uint32_t reserved;           // 0
  uint32_t repeatIntervalMs;   // rewritten from the network settings
  uint8_t confirmationWanted;  // handed to the outgoing call; rewritten at the grant
};

// States of the transfer machine.
enum DataTransferState : uint32_t {
  DT_IDLE = 0,
  DT_OPENING = 1,
  DT_CALL_RUNNING = 2,
  DT_CLOSING_HANDED_OVER = 3,
  DT_REOPENING = 4,
  DT_WAITING_CONFIRMATION = 5,
  DT_CLOSING_CONFIRMED = 6,
  DT_WAIT_OVER = 7,
  DT_CLOSING_FOR_REPEAT = 8,
  DT_CLOSING_CANCEL_HANDED_OVER = 9,
  DT_CANCELLING_CALL = 10,
  DT_CLOSING_CANCELLED = 11,
  DT_REFUSED_OPENING = 12,
  DT_REFUSED_REOPENING = 13,
  DT_SUPERSEDED = 14,
  DT_CLOSING_FAILED = 15,
  DT_CLOSING_UNCONFIRMED = 16,
  DT_CANCELLING_SUPERSEDED = 17,
  DT_SUPERSEDED_CANCELLING = 18,
  DT_STATE_COUNT = 19,
};

// Events of the outgoing call set-up session, posted to the PERS task and
// handed on by the coordinator (msg_DataPathTransferEvent).
enum DataTransferEvent : uint32_t {
  TX_DONE = 0,         // the session ended after sending
  TX_FAILED = 1,       // stopped
  TX_FAILED_CODE = 2,  // failed with a reason code 1..12
};

// Result kinds of a transfer.
enum : uint32_t { DT_RESULT_DONE = 0, DT_RESULT_CANCELLED = 1, DT_RESULT_FAILED = 2 };

enum : uint32_t {
  DATA_LOG_EVENT = 1601,             // an event the state does not take (state, event)
  DATA_LOG_NOTHING_TO_CLOSE = 1602,  // the manager had no session to close (state, handle)
  DATA_LOG_SETTINGS = 1603,          // no pending address, closed database or unreadable setting (state, field)
  DATA_LOG_CANCEL = 1604,            // a cancel in a passing state (state, 0)
  DATA_LOG_COORDINATOR = 1605,       // a queue, dispatch or next step the coordinator state does not take (state, what)
  DATA_LOG_START_REFUSED = 1606,     // a queued machine refused its start (state, which)
  DATA_LOG_CALL = 1607,              // a data call activity call in a state that does not take it (state, slot)
};

// ---- Transfer machine ---------------------------------------------------------------
// Only in state 0: keeps the request, the parameters and the operation table
// (which the outgoing call set-up session gets) and opens the session.
bool msg_DataTransferStart(const DataTransferRequest* request, const SessionSlotParams* params,
                           const OutgoingCallOps* ops);
// False when idle; see the transition table.
bool msg_DataTransferCancel();
bool msg_DataTransferBusy();
// True when the data path can carry a transfer to `channel`: the channel has
// a network whose repeat settings (0x11513, 0x11521) can be read.
bool msg_DataPathAccepts(uint16_t channel);
bool msg_DataTransferIs(uint32_t kind);
bool msg_DataTransferTimerRunning();
// The running transfer was confirmed another way: no more repeats.
void msg_DataTransferNoRepeat();
// The far end's confirmation (16 bytes), from the received message classification.
void msg_DataTransferConfirmed(const uint8_t* confirmation);
uint32_t msg_DataTransferState();
// The transfer reset (state 0, the timer created when there is none).
void msg_DataTransferReset();

// ---- Coordinator ----------------------------------------------------------------------
void msg_DataPathQueueOwn(const DataTransferRequest* request, const SessionSlotParams* params,
                          const OutgoingCallOps* ops);
void msg_DataPathQueueRequestService(const StatusTransferRequest* record);
bool msg_DataPathIdle();
// Posts the coordinator's next step to the PERS task: every finish of either
// machine does, so a queued transfer starts once the running one has ended.
void msg_DataPathPostNextStep();
// Coordinator state 0, the transfer reset and the status transfer's reset.
void msg_DataPathReset();
// An event of the outgoing call set-up session (code for TX_FAILED_CODE),
// given to the busy machine(s).
void msg_DataPathTransferEvent(uint32_t event, uint32_t code);
// The failure code of TX_FAILED_CODE r.
uint32_t msg_DataTransferCodeMap(uint32_t r);

// ---- Data call activity -----------------------------------------------------------------
// States (1, 2, 3 and 7 are set by the arbiter's hand-over and result handling).
enum : uint32_t {
  DC_IDLE = 0,
  DC_DONE = 1,
  DC_HANDED_OVER = 2,
  DC_CANCELLED = 3,
  DC_STARTED = 5,
  DC_YIELDED = 6,
  DC_FAILED = 7,
};
void msg_DataCallPush(ServiceRequestRecord* request);
bool msg_DataCallBusy();
uint32_t msg_DataCallState();
void msg_DataCallSetState(uint32_t state);
// Sends 0x1402 {1, result, detail} and returns to state 0 (states 1, 3, 4, 7).
void msg_DataCallReport();
void msg_DataCallReset();

// ---- PERS message handlers (session call-backs) ------------------------------------------
void msg_DataTransferOnGranted();     // 0x140B
void msg_DataTransferOnEnded();       // 0x140C
void msg_DataTransferOnSuperseded();  // 0x140D
void msg_DataTransferOnClosed();      // 0x140E

// ---- Test support ------------------------------------------------------------------------
// The session calls both machines make, replaceable by a test (null restores
// the call request manager's).
struct DataPathSessionCalls {
  uint32_t (*openFollow)(uint32_t priority, uint32_t node, uint32_t port, uint32_t noWait, uint32_t* handle,
                         const struct SessionOps* ops);
  uint32_t (*open)(uint32_t priority, uint32_t node, uint32_t port, uint32_t noWait, uint32_t* handle,
                   const struct SessionOps* ops, uint16_t channel, uint8_t held, uint8_t timed);
  uint8_t (*close)(uint32_t handle, uint32_t node, uint32_t port, void (*closed)(uint32_t, uint32_t, uint32_t, void*));
};
void msg_DataPathTestSessions(const DataPathSessionCalls* calls);
const DataPathSessionCalls* msg_DataPathSessions();
// The outgoing call set-up session as both machines call it, replaceable by a
// test (null restores the real session).
struct DataPathOutgoingCalls {
  bool (*start)(const SessionSlotParams* request, uint32_t value, const OutgoingCallOps* ops);
  bool (*cancel)();
  bool (*active)();
};
void msg_DataPathTestOutgoing(const DataPathOutgoingCalls* calls);
const DataPathOutgoingCalls* msg_DataPathOutgoing();
// The data call activity's operations as the stack calls them.
struct CallActivityOps;
const CallActivityOps* msg_DataCallOps();
// The timer's stale expiries dropped so far.
uint32_t msg_DataTransferStaleExpiries();
uint32_t msg_DataTransferRepeatsLeft();
// Forgets the machines, the coordinator and the timer handle without freeing
// (a new machine has a new heap).
void msg_DataPathTestReset();
