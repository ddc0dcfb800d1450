// Data path support services: small PERS-task services beside the data
// packet transmit path, each a handful of state variables:
// - the channel mode latch (PERS 0x0C40 and the call request manager's
//   channel change) with its data channel flag and the data session slot;
// - the radio status number service: numbers 0..99 (100 none) of status
//   networks (channel networks of sub-type 1), the current and remembered
//   status event types (14 none), persistent items 60-62, the status events
//   of received messages with their indicator nodes, and the inhibit state;
// - the one-shot data session flag;
// - the session-bound status sender (PERS 0x1C43, 0x0C45);
// - the request results of the message requests (0x283E, 0x1C16);
// - the call request manager's zone-list reply 0x1D1B and the 0x1CA9 ops;
// - the channel selection retry: the relayed mode's selection (0x1436) is
//   made once the radio is free for it, retried every 1000 ms (states 0
//   idle, 1 select a channel, 2 wait for a listed selection, 3 report the
//   zone, 4 stop), and the channel preview request 0x1C10.
//
// Messages sent (big-endian after the native 8-byte head; "addr" is the
// 4-byte MessageAddress sender node, sender port, receiver node, port):
//   OFFSET SIZE FIELD
//   0x183C to CP, 12:    8 1 on (1) / off (0)
//   0x182F/0x182E to CP, 16: 8 4 flag bit 2 (call-object machines), 12 4 op
//   0x2C0F to PERS, 12:  8 1 status number (100 none), 9 1 0, 10 2 channel
//     example {42, channel 5}: 000C 2C0F 00000000 | 2A 00 0005
//   0x140F to PERS, 12:  8 4 indicator node id (the node's timer)
//   0x1D65 to PERS, 16:  8 addr (own node and port twice), 12 4 event - 14
//   0x1843 to CP, 20:    8 1 status value; 0x1844 and 0x1845 to CP, 8: head
//   0x1D1B to PERS, 16 (heap, kind 126): 8 addr (own, requester), 12 2 the
//     zone list (table 0x110) of (zone, number), 0xFFFF none
//   0x2900 to PERS, 20:  8 2 0x0601, 12 4 the kept off value, 16 1 0
//     example {value 0x0102}: 0014 2900 00000000 | 0601 0000 00000102 00 000000
//
// Messages taken (each handler first checks the message is long enough):
//   0x0C40  8 u32 op, 12 u32 value
//   0x1C24  8 addr (requester), 12 u16 channel, 14 u8 number
//   0x2810  8 u16 channel, 10 u8 number
//   0x2841  12 u32 inhibit state
//   0x1C16  messages/pers.h: 8 addr (requester), 16 u32 kind 1 (the
//           dispatch's selector: 1 here, else location), 20 u32 type, 24 u8
//           status value
//   0x1C43  8 addr (requester), 12 u32 type, 16 u8 end flag, 20 u32 network
//           kind, 24 u8 value, 26 u16 channel
//   0x1D1A  8 addr (requester), 12 u16 zone, 14 u16 number
//   0x1CA9  messages/pers.h: 8 u8 node, 9 u8 port, 12 u16 record, 16 u32 op
//   0x140F  8 u32 indicator node id
//   0x283E  the layout of cp/network/service_records.h (network kind at 80)
//   0x1436  the relayed mode state (pers/relay_state.h): 8 u32 reason, 12 u32
//           kind (the mode), 16 u8 retry flag (the timed switch is on), 17 u8
//           parameter count, 18 u16 value (parameter 0) ...
//   0x1437  8 u16 the off request's value (pers/timed_switch.h)
//   0x1C10  the preview request (mmi/engine/preview.h): 8 addr (requester),
//           20 u32 value 1, 28 u32 channel, 32 u32 value 2
//
// PERS task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"
#include "messages/pers.h"
#include "messages/cp.h"
#include "messages/uimmi_engine.h"
#include "radio_hw/tone_test.h"

// Three of the messages taken, one definition for their PERS senders and
// the handlers here (big-endian):
//   0x2810  12  +8 u16 channel, +10 u8 number (the selector's position value)
//   0x2841  16  the addressed form (core/msg_forms.h), +12 u32 inhibit state
//   0x1437  12  +8 u16 the off request's value
constexpr uint16_t MSG_SELECTOR_VALUE_BYTES = 12;
constexpr uint32_t MSG_SELECTOR_VALUE_AT_CHANNEL = 8;
constexpr uint32_t MSG_SELECTOR_VALUE_AT_NUMBER = 10;
constexpr uint16_t MSG_INHIBIT_NOTICE_BYTES = 16;
constexpr uint32_t MSG_INHIBIT_NOTICE_AT_STATE = 12;
constexpr uint16_t MSG_OFF_VALUE_BYTES = 12;
constexpr uint32_t MSG_OFF_VALUE_AT_VALUE = 8;
static_assert(MSG_SELECTOR_VALUE_AT_CHANNEL == sizeof(TaskMessage) && MSG_SELECTOR_VALUE_AT_NUMBER < MSG_SELECTOR_VALUE_BYTES);
static_assert(MSG_INHIBIT_NOTICE_AT_STATE == MSG_ADDRESSED_AT_BODY && MSG_INHIBIT_NOTICE_AT_STATE + 4 == MSG_INHIBIT_NOTICE_BYTES);
static_assert(MSG_OFF_VALUE_AT_VALUE == sizeof(TaskMessage) && MSG_OFF_VALUE_AT_VALUE + 2 <= MSG_OFF_VALUE_BYTES);
// 0x1436, the relayed mode state (pers/relay_state.h sends it, 60 bytes):
constexpr uint32_t MSG_RELAY_STATE_AT_REASON = 8;   // u32
constexpr uint32_t MSG_RELAY_STATE_AT_KIND = 12;    // u32 the mode
constexpr uint32_t MSG_RELAY_STATE_AT_RETRY = 16;   // u8 the timed switch is on
constexpr uint32_t MSG_RELAY_STATE_AT_COUNT = 17;   // u8 parameter count
constexpr uint32_t MSG_RELAY_STATE_AT_PARAMS = 18;  // u16 each, parameter 0 first
static_assert(MSG_RELAY_STATE_AT_REASON == sizeof(TaskMessage) && MSG_RELAY_STATE_AT_COUNT + 1 == MSG_RELAY_STATE_AT_PARAMS);

constexpr uint32_t MSG_STATUS_NONE = 100;     // no status number
constexpr uint32_t MSG_STATUS_TYPE_NONE = 14;  // no status event type
constexpr uint32_t MSG_ACTION_NONE = 13;       // a code entry's "no action"
constexpr uint32_t MSG_STATUS_NODES_MAX = 16;  // indicator nodes kept at once
constexpr uint32_t MSG_SENDER_RING = 16;       // status sender ring entries

constexpr uint16_t MSG_CP_DATA_MODE = TONE_TEST_MSG_DETECT;
constexpr uint16_t MSG_CP_FLAG_SET = MSG_ID_HW_FLAGS_INHIBIT;
constexpr uint16_t MSG_CP_FLAG_CLEAR = MSG_ID_HW_FLAGS_REQUEST;
constexpr uint32_t MSG_CP_FLAG_BIT = 2;  // the call-object machines' inhibit bit
constexpr uint16_t MSG_CP_STATUS_VALUE = MSG_ID_SIGNALLING_STEP;
constexpr uint16_t MSG_CP_STATUS_END = MSG_ID_SIGNALLING_WORD;
constexpr uint16_t MSG_CP_STATUS_ABORT = MSG_ID_SIGNALLING_STOP;
constexpr uint16_t MSG_EVT_LATCH_ENDED = MSG_ID_DATA_LATCH_ENDED;
constexpr uint16_t MSG_EVT_LATCH_CLEARED = MSG_ID_DATA_LATCH_CLEARED;
constexpr uint16_t MSG_EVT_LATCH_ON = MSG_ID_DATA_LATCH_ON;
constexpr uint16_t MSG_STATUS_STORED = MSG_ID_STATUS_STORED;
constexpr uint16_t MSG_STATUS_NODE_EXPIRY = MSG_ID_STATUS_NODE_EXPIRY;
constexpr uint16_t MSG_ZONE_ENTRY_REPLY = MSG_ID_ZONE_ENTRY_REPLY;  // layout: messages/uimmi_engine.h
constexpr uint16_t MSG_ZONE_REPORT = 0x2900;
constexpr uint16_t MSG_ZONE_REPORT_TAG = 0x0601;
constexpr uint32_t MSG_RETRY_PERIOD_MS = 1000;
constexpr uint16_t MSG_RETRY_REQUEST_BYTES = 20;    // 0x1436 up to its first parameter
static_assert(MSG_RETRY_REQUEST_BYTES == MSG_RELAY_STATE_AT_PARAMS + 2);
constexpr uint16_t MSG_PREVIEW_REQUEST_BYTES = PREVIEW_REQUEST_BYTES;  // 0x1C10

enum : uint32_t {
  RETRY_IDLE = 0,
  RETRY_SELECT = 1,
  RETRY_LISTED = 2,
  RETRY_REPORT_ZONE = 3,
  RETRY_STOP = 4,
};

enum : uint32_t {
  MSG_LOG_NUMBER_RANGE = 1760,    // a status number above 100 (number, where)
  MSG_LOG_SENDER_STATE = 1761,    // a status sender step its state does not take (state, step)
  MSG_LOG_SENDER_FULL = 1762,     // a value dropped: 16 unsent entries (value, 0)
  MSG_LOG_SENDER_KIND = 1763,     // the opener met a network kind it has no session for (kind, 0)
  MSG_LOG_ONE_SHOT = 1764,        // a one-shot start in a state above 1 (state, 0)
  MSG_LOG_NODE_DROPPED = 1765,    // the oldest indicator node ended for a new one (type, count)
  MSG_LOG_LATCH_STATE = 1766,     // a latch state outside 0..3 (state, op)
  MSG_LOG_SHORT_MESSAGE = 1767,   // a message shorter than its layout (id, size)
  MSG_LOG_CA9_OP = 1768,          // an unknown 0x1CA9 operation (op, value)
  MSG_LOG_RETRY_KIND = 1769,      // a default selection kind (0x1261C) above 2 (kind, number)
  MSG_LOG_RETRY_STATE = 1770,     // a retry step in state 0 (state, 0)
};

// ---- Radio status number service ------------------------------------------------------

// Start-up (from the request services' start-up): both types none, the
// one-shot flag cleared and 0x2C0F {100, 0} sent.
void msg_DataSupportInit();
// The number of `code` on `channel`: 100 for codes 13 and 14, another
// network or no matching code entry; else 0x12001 of the first code entry
// of the network whose 0x12002 is the code.
uint32_t msg_StatusNumberForCode(uint16_t channel, uint32_t code);
// Stores or refuses `number` for `channel` (true: stored).
bool msg_StatusSet(uint16_t channel, uint32_t number);
// The status number of a request of `type` (0..7) to `channel` built from
// the dial plan `record` and `value`: the result (0 accepted, 1 refused, 2 no
// path), *number (100 none) and *count (the number's digit count).
uint8_t msg_StatusForRequest(uint16_t channel, uint16_t record, uint32_t value, uint32_t type, uint8_t* number,
                             uint8_t* count);
// A request of `type` was sent with `number` on `channel`.
void msg_StatusAfterRequest(uint16_t channel, uint32_t number, uint32_t type);
// True when `number` on `channel` names a code entry that carries data.
bool msg_StatusAllowsData(uint16_t channel, uint32_t number);
// A received status value on `channel`: events 2-7 indicator nodes, 8 kill,
// 9 stun, 10 normal, 15-27 message actions; others nothing.
void msg_StatusEvent(uint16_t channel, uint32_t event);
// The remembered type: set, and cleared when it equals `type`.
void msg_StatusRememberType(uint32_t type);
void msg_StatusForgetType(uint32_t type);
// The emergency procedure's names of the same: the number of a code on a
// channel, the remembered type set, and cleared when it equals `mode`.
uint32_t call_GetChannelModeValue(uint16_t channel, uint32_t mode);
void call_SetCurrentMode(uint32_t mode);
void call_ClearCurrentMode(uint32_t mode);
// Clears the current status type.
void msg_StatusTypeClear();
// Sends 0x1C25 with `value` (the position areas' forwarder).
void msg_StatusForward1C25(uint8_t value);

// ---- A unit-to-unit status off a trunked system ---------------------------------------

// PERS 0x1435 of type 8 (a status update: 8 addr (requester), 12 u32 type,
// 16 u16 channel, 20 u32 destination, 24 u8 group flag, 26 u16 status)
// while the radio is not in trunked scope: the status octet goes over the
// channel as a data request of the data packet transmit path (buffer data:
// the slot layer sends it as a one-octet datagram to the data bridge's
// destination; the destination number is not carried). One at a time. Its
// end reaches the requester through `reply` (the PERS task's unit services
// reply 0x1C48, status 0) with the unit services' codes: 0 when the
// datagram was sent (or confirmed), 1 when it failed, 2 for a status
// outside 1..255, 4 while another such status runs.
using CallUnitReplyFn = void (*)(uint32_t code, uint8_t node, uint8_t port);
void call_OnStatusRequest1435(const TaskMessage* m, CallUnitReplyFn reply);
constexpr uint32_t CALL_STATUS_REQUEST_TYPE = 8;
constexpr uint16_t CALL_STATUS_REQUEST_BYTES = 28;  // up to the status word

// ---- Received data records ----------------------------------------------------------

// The length of a received record laid out as a frame (cp_DataQueueHigh and
// cp_DataQueueLow): true with the value of the two hex digits after a
// leading 's'; false with 0 for any other record or digits that don't
// parse. The record holds at least 3 characters.
bool msg_DataRecordLength(const char* record, uint32_t* out);
// Gives the first received-record buffer back (its fill count cleared).
void msg_DataQueueRelease();
// Gives the second received-record buffer back and stops the running
// transfer's repeats: a record received from the far end answers it.
void msg_DataTimerStop();
// True when the data path is ready to send: no transfer and no request
// session of its own under way.
bool msg_DataReady();

// ---- Channel mode latch ---------------------------------------------------------------

// The call request manager's channel change report (session machine):
// the latch steps and the data channel flag is taken again.
void msg_ChannelModeChange(uint16_t channel, bool ended);
// The data channel flag and its channel (0xFFFF none).
bool msg_DataChannelFlag();
uint16_t msg_DataChannel();
// The data channel flag back to 0 and its channel to 0xFFFF (none), at the
// network service options' start-up.
void msg_DataPathClearSlotFields();
// Opens the data session slot for data call `type`: 0 refused (the outgoing
// call set-up runs), else 1 with the slot in *slot. `first` 1 sets no-wait.
uint32_t msg_DataSessionSlotOpen(uint32_t first, uint32_t type, uint8_t* slot);

// ---- Arbiter data state client -------------------------------------------------------

// The unit-to-unit services' request: status word `value`, an indication
// pending; kind 1 also asks the activity arbiter for service 1.
void msg_DataStateRequest(int16_t value, uint32_t kind);
// The message presentation's system request (status word -2, no indication).
void msg_DataStateSystemRequest();
// The refusal's clear: indication {1, 25, 0} when a status word is set, then
// none and no arbitration pending (also the location reporting's clear).
void msg_DataStateClear();
// Opens the data state session slot (class 7, block {15, status word, text
// for -3, 0x20 on the controller's held channel}) unless the status word is
// none; the slot, SLOT_NONE (255) when nothing was opened.
uint8_t msg_DataStateSessionOpen(uint16_t channel);
bool msg_DataStateArbitrationPending();

// ---- One-shot data session flag -------------------------------------------------------

void msg_OneShotStart(uint32_t a, uint32_t b, uint32_t c, uint32_t transfer);
void msg_OneShotEnd(uint32_t query, uint32_t value, uint32_t force);
bool msg_OneShotActive();

// ---- Session-bound status sender ------------------------------------------------------

// The sender's session reports (from the session its opener started).
void msg_StatusSenderGranted();
void msg_StatusSenderPreempted();
void msg_StatusSenderEnded();
// The request services finished the sender's request; `hasResult` with the
// result (1: the session ended on its own, no end message).
void msg_StatusSenderFinished(bool hasResult, uint32_t result);
uint32_t msg_StatusSenderState();  // 0 idle, 1 opening, 2 open, 3 closing

// ---- Request results ------------------------------------------------------------------

using StatusRequestDoneFn = void (*)(uint32_t result);
// Position areas: type 1 extended status data, type 2 the conventional
// status session; `done` is called once with the answer. Other types: false.
bool msg_StatusRequestSend(uint32_t type, uint8_t node, uint8_t port, uint16_t channel, uint32_t value,
                           StatusRequestDoneFn done);

// The seven words of a status or call request, in order.
enum : uint32_t {
  CALL_REQ_NODE = 0,        // the requester's node
  CALL_REQ_PORT = 1,        // the requester's port
  CALL_REQ_CHANNEL = 2,     // the zone-channel entry the request goes on
  CALL_REQ_VALUE = 3,       // the status to send (non-zero)
  CALL_REQ_EXTRA = 4,       // the record word of extended status data
  CALL_REQ_ADDRESSING = 5,  // the addressing kind: the destination type of the data class
  CALL_REQ_RESERVED = 6,    // 0
  CALL_REQ_WORDS = 7,
};
// Mapped call type 1: extended status data (type = addressing kind, record
// = extra, status = value); 2: the conventional status session with the
// value. Each answers its requester (0x1C17 with result 1 or 2) and then
// calls `done` once with that result. Returns 1 when the request was made;
// any other mapped type makes none and returns 0 (`done` is not called).
uint32_t call_StatusOrCallRequest(const uint32_t (&words)[CALL_REQ_WORDS], uint8_t mapped, StatusRequestDoneFn done);

// ---- Channel selection retry ----------------------------------------------------------

// One retry step (the 1000 ms timer's, and 0x1437's at once): nothing unless
// the radio is free for a selection, then by state.
void msg_SelectionRetryStep();

// Test support: every service back to its start state (the persistent items
// stay), the indicator nodes freed.
void msg_DataSupportTestReset();
// The services' post to the CP task, as they reach it: at start-up the own
// (msg_DataSupportCpPostOwn: a copy into the task's ring; the message stays
// the caller's); a test that watches what the services ask of the CP task
// puts its own here (null: the own again); the one in place before is
// returned.
using DataSupportCpPostFn = void (*)(const TaskMessage* m);
DataSupportCpPostFn msg_DataSupportCpPostOwn();
DataSupportCpPostFn msg_DataSupportCpPostTestSet(DataSupportCpPostFn post);
uint32_t msg_StatusCurrentType();
uint32_t msg_StatusRememberedType();
uint32_t msg_StatusNodeCount();
uint32_t msg_LatchState();
uint32_t msg_SelectionRetryState();
uint16_t msg_SelectionRetryKeptZone();
