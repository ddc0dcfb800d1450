// The messages the PERS task receives, each defined once: its id, its size,
// the offset and width of every field (big-endian, after the 8-byte head),
// who sends it and who handles it. Senders build and the handlers read
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
//
// Most are requests of the user interface: the request head (8 the sender's
// node, 9 its port, 10 and 11 the local node and port, core/msg_forms.h's
// addressed form), then the fields from 12.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/msg_forms.h"

// ==== The call services' (calls) ===========================================

// ---- 0x0C01 the transmit interval reminder ------------------------------------------
// The transmit time-out's interval timer ran (every interval seconds while
// the reminder is on and the radio does not transmit). Sent by the transmit
// time-out (cp/channel/tx_timeout.cpp); handled by call_OnEvent0C01
// (calls/call_pending.cpp) through the PERS request table.
//   the event form (core/msg_forms.h): 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_TX_INTERVAL = 0x0C01;

// ---- 0x0C0F the transmit level override cleared -------------------------------------
// The transmit level limit gave way to an override or to the nominal level.
// Sent by the transmit level limit (calls/tx_level_limit.cpp); handled by
// call_OnEvent0C0F (the power limit switch, calls/slots/power_limit.cpp).
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_TX_OVERRIDE = 0x0C0F;

// ---- 0x1407 .. 0x140A the status transfer's session steps ---------------------------
// The status transfer's session call-backs, each only posting its head
// (calls/status_transfer.cpp): 0x1407 granted, 0x1408 ended, 0x1409
// superseded, 0x140A closed. Handled by call_OnRequest1407 .. 140A (the
// status transfer's steps, on the PERS task).
//   the head alone: 8 bytes, no body
constexpr uint16_t MSG_ID_STATUS_TRANSFER_GRANTED = 0x1407;
constexpr uint16_t MSG_ID_STATUS_TRANSFER_ENDED = 0x1408;
constexpr uint16_t MSG_ID_STATUS_TRANSFER_SUPERSEDED = 0x1409;
constexpr uint16_t MSG_ID_STATUS_TRANSFER_CLOSED = 0x140A;

// ---- 0x140B .. 0x140E the data path's session steps ---------------------------------
// The data path's session call-backs, each only posting its head
// (calls/data_path.cpp): 0x140B granted, 0x140C ended, 0x140D superseded,
// 0x140E closed. Handled by call_OnRequest140B .. 140E (the data path's
// steps).
//   the head alone: 8 bytes, no body
constexpr uint16_t MSG_ID_DATA_TRANSFER_GRANTED = 0x140B;
constexpr uint16_t MSG_ID_DATA_TRANSFER_ENDED = 0x140C;
constexpr uint16_t MSG_ID_DATA_TRANSFER_SUPERSEDED = 0x140D;
constexpr uint16_t MSG_ID_DATA_TRANSFER_CLOSED = 0x140E;

// ---- 0x140F a status indicator node's expiry ---------------------------------------
// A status indicator node's timer ran out. Sent by the node's timer
// (calls/data_support.cpp); handled by call_OnRequest140F (the same module),
// which ends the node of that id (a stale id finds none).
//   the word form (core/msg_forms.h): 12 bytes, +8 u32 the node's id
constexpr uint16_t MSG_ID_STATUS_NODE_EXPIRY = 0x140F;

// ---- 0x1411 the short data confirmation timer ---------------------------------------
// The short data send's confirmation timer ran out. Sent by the timer
// (calls/short_data.cpp); handled by call_OnRequest1411 (the same module),
// which acts only when the start count is still the current one.
//   the word form: 12 bytes, +8 u32 the start count the timer was armed in
constexpr uint16_t MSG_ID_SHORT_DATA_TIMEOUT = 0x1411;

// ---- 0x1412 the short data reply timer ----------------------------------------------
// The short data reply's timer ran out. Sent by its expiry
// (calls/message_commands.cpp); handled by call_OnRequest1412
// (call_ShortDataReplyExpired).
//   the head alone: 8 bytes, no body
constexpr uint16_t MSG_ID_SHORT_DATA_REPLY_EXPIRED = 0x1412;

// ---- 0x1C28 the message confirm ------------------------------------------------------
// A received message was confirmed (its presentation is done), or a timed
// alert ran out. Sent by the received framing's confirm
// (calls/received_framing.cpp, the event form) and by the heads' timed alert
// (mmi/heads/call_alerts.cpp, 12 bytes: the addressed form, local node and
// ports, no field); handled by call_OnMsg1C28, which reads no field.
//   12 bytes; +8 .. +11 the event's value 0 or the address
constexpr uint16_t MSG_ID_MESSAGE_CONFIRM = 0x1C28;

// ---- 0x2C52 .. 0x2C54 the data channel latch ----------------------------------------
// The data channel latch's state (calls/data_support.cpp): 0x2C52 latch
// ended, 0x2C53 latch cleared, 0x2C54 latch on. 0x2C52 and 0x2C53 are
// handled by the I/O functions (pers/services/io_functions.cpp, On2C52 and
// On2C53); 0x2C54 is handed on to the serial command port (its row 2C54,
// serial_cmd/scp_reports.cpp).
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_DATA_LATCH_ENDED = 0x2C52;
constexpr uint16_t MSG_ID_DATA_LATCH_CLEARED = 0x2C53;
constexpr uint16_t MSG_ID_DATA_LATCH_ON = 0x2C54;

// ---- 0x1402 a service request done --------------------------------------------------
// A service that ran a request of the service request arbiter is done with
// it. Sent by the message service's end (calls/message_service.cpp), the
// message classes (calls/message_classes.cpp) and the data call activity's
// report (calls/data_path.cpp, class 1 with the request's result and
// detail); handled by call_OnRequest1402 (calls/service_requests.cpp), which
// frees the class's slot and starts what waits.
//   +8  u32 the service class
//   +12 u32 the request's result
//   +16 u32 its detail (0 but for the data class)
// e.g. class 1, result 7, detail 5, from byte 8:
//   00 00 00 01 00 00 00 07 00 00 00 05
constexpr uint16_t MSG_ID_SERVICE_DONE = 0x1402;
constexpr uint16_t SERVICE_DONE_BYTES = 20;
constexpr uint32_t SERVICE_DONE_AT_CLASS = 8;
constexpr uint32_t SERVICE_DONE_AT_RESULT = 12;
constexpr uint32_t SERVICE_DONE_AT_DETAIL = 16;
static_assert(SERVICE_DONE_AT_CLASS == sizeof(TaskMessage) && SERVICE_DONE_AT_RESULT == SERVICE_DONE_AT_CLASS + 4 &&
              SERVICE_DONE_AT_DETAIL == SERVICE_DONE_AT_RESULT + 4 && SERVICE_DONE_BYTES == SERVICE_DONE_AT_DETAIL + 4);

struct ServiceDoneMessage {
  uint32_t serviceClass = 0;
  uint32_t result = 0;
  uint32_t detail = 0;
};

// m: SERVICE_DONE_BYTES bytes; the whole message, head included. id:
// MSG_ID_SERVICE_DONE, or MSG_ID_SESSION_RESULT (below, the same layout).
inline void msg_ServiceDonePut(uint8_t* m, uint16_t id, const ServiceDoneMessage& d) {
  *reinterpret_cast<TaskMessage*>(m) = {SERVICE_DONE_BYTES, id, MSG_KIND_PLAIN};
  sys_PutBe32(m + SERVICE_DONE_AT_CLASS, d.serviceClass);
  sys_PutBe32(m + SERVICE_DONE_AT_RESULT, d.result);
  sys_PutBe32(m + SERVICE_DONE_AT_DETAIL, d.detail);
}
// m (0x1402 or 0x1403) holds at least SERVICE_DONE_BYTES bytes.
inline ServiceDoneMessage msg_ServiceDoneGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + SERVICE_DONE_AT_CLASS), sys_GetBe32(p + SERVICE_DONE_AT_RESULT),
          sys_GetBe32(p + SERVICE_DONE_AT_DETAIL)};
}

// ---- 0x1404 .. 0x1406 a transfer's result -------------------------------------------
// A data or status transfer ended: done (0x1404), cancelled (0x1405) or
// failed (0x1406). Sent by the data transfer (calls/data_path.cpp) and the
// status transfer (calls/status_transfer.cpp, which confirms nothing);
// handled by call_OnRequest1404 .. 1406 (calls/service_requests.cpp),
// which route it by the class to the running request.
//   0x1404, 32 bytes: +8 u32 the requester's service class; +12 u8 1 when
//     the far end confirmed; +13 u8 the repeat the requester asked;
//     +14 .. +15 zero; +16 the 16 confirmation bytes (zero when none)
//   0x1405, 12 bytes: +8 u32 the class
//   0x1406, 16 bytes: +8 u32 the class; +12 u32 the failure code (0..9)
// e.g. 0x1406 of class 1 with code 5, whole:
//   00 10 14 06 00 00 00 00 00 00 00 01 00 00 00 05
constexpr uint16_t MSG_ID_TRANSFER_DONE = 0x1404;
constexpr uint16_t MSG_ID_TRANSFER_CANCELLED = 0x1405;
constexpr uint16_t MSG_ID_TRANSFER_FAILED = 0x1406;
constexpr uint16_t TRANSFER_DONE_BYTES = 32;
constexpr uint16_t TRANSFER_CANCELLED_BYTES = 12;
constexpr uint16_t TRANSFER_FAILED_BYTES = 16;
constexpr uint32_t TRANSFER_AT_CLASS = 8;
constexpr uint32_t TRANSFER_DONE_AT_CONFIRMED = 12;
constexpr uint32_t TRANSFER_DONE_AT_REPEAT = 13;
constexpr uint32_t TRANSFER_DONE_AT_CONFIRMATION = 16;
constexpr uint32_t TRANSFER_CONFIRMATION_BYTES = 16;
constexpr uint32_t TRANSFER_FAILED_AT_CODE = 12;
static_assert(TRANSFER_AT_CLASS == sizeof(TaskMessage) && TRANSFER_CANCELLED_BYTES == TRANSFER_AT_CLASS + 4);
static_assert(TRANSFER_DONE_AT_CONFIRMED == TRANSFER_AT_CLASS + 4 && TRANSFER_DONE_AT_REPEAT == 13 &&
              TRANSFER_DONE_AT_CONFIRMATION == 16 &&
              TRANSFER_DONE_BYTES == TRANSFER_DONE_AT_CONFIRMATION + TRANSFER_CONFIRMATION_BYTES);
static_assert(TRANSFER_FAILED_AT_CODE == TRANSFER_AT_CLASS + 4 && TRANSFER_FAILED_BYTES == TRANSFER_FAILED_AT_CODE + 4);

struct TransferResultMessage {
  uint16_t id = MSG_ID_TRANSFER_DONE;  // 0x1404, 0x1405 or 0x1406
  uint32_t serviceClass = 0;
  uint8_t confirmed = 0;               // 0x1404
  uint8_t repeat = 0;                  // 0x1404
  uint8_t confirmation[TRANSFER_CONFIRMATION_BYTES] = {};  // 0x1404
  uint32_t code = 0;                   // 0x1406
};

// The size of a result of this id; 0 for another id.
constexpr uint16_t msg_TransferResultBytes(uint16_t id) {
  return id == MSG_ID_TRANSFER_DONE        ? TRANSFER_DONE_BYTES
         : id == MSG_ID_TRANSFER_CANCELLED ? TRANSFER_CANCELLED_BYTES
         : id == MSG_ID_TRANSFER_FAILED    ? TRANSFER_FAILED_BYTES
                                           : 0;
}
// m: msg_TransferResultBytes(r.id) bytes (r.id one of the three); the
// whole message, head included.
inline void msg_TransferResultPut(uint8_t* m, const TransferResultMessage& r) {
  const uint16_t size = msg_TransferResultBytes(r.id);
  for (uint32_t i = 0; i < size; ++i) m[i] = 0;
  *reinterpret_cast<TaskMessage*>(m) = {size, r.id, MSG_KIND_PLAIN};
  sys_PutBe32(m + TRANSFER_AT_CLASS, r.serviceClass);
  if (r.id == MSG_ID_TRANSFER_DONE) {
    m[TRANSFER_DONE_AT_CONFIRMED] = r.confirmed;
    m[TRANSFER_DONE_AT_REPEAT] = r.repeat;
    for (uint32_t i = 0; i < TRANSFER_CONFIRMATION_BYTES; ++i) m[TRANSFER_DONE_AT_CONFIRMATION + i] = r.confirmation[i];
  } else if (r.id == MSG_ID_TRANSFER_FAILED) {
    sys_PutBe32(m + TRANSFER_FAILED_AT_CODE, r.code);
  }
}
// False for another id or a message shorter than its id's size.
inline bool msg_TransferResultGet(const TaskMessage* m, TransferResultMessage* out) {
  const uint16_t size = msg_TransferResultBytes(m->id);
  if (size == 0 || m->size < size) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  *out = {};
  out->id = m->id;
  out->serviceClass = sys_GetBe32(p + TRANSFER_AT_CLASS);
  if (m->id == MSG_ID_TRANSFER_DONE) {
    out->confirmed = p[TRANSFER_DONE_AT_CONFIRMED];
    out->repeat = p[TRANSFER_DONE_AT_REPEAT];
    for (uint32_t i = 0; i < TRANSFER_CONFIRMATION_BYTES; ++i) out->confirmation[i] = p[TRANSFER_DONE_AT_CONFIRMATION + i];
  } else if (m->id == MSG_ID_TRANSFER_FAILED) {
    out->code = sys_GetBe32(p + TRANSFER_FAILED_AT_CODE);
  }
  return true;
}

// ---- 0x1403 the data session's result ----------------------------------------------
// The data request's end handed to the current session slot. Sent by the
// service request arbiter (calls/service_requests.cpp) when the data
// activity does not close; handled by call_OnRequest1403
// (calls/call_pers_services.cpp: call_SessionSlotHandResult). The layout of
// 0x1402 with the class zero (msg_ServiceDonePut with this id).
//   +8  u32 0; +12 u32 the result; +16 u32 the detail
constexpr uint16_t MSG_ID_SESSION_RESULT = 0x1403;
constexpr uint16_t SESSION_RESULT_BYTES = SERVICE_DONE_BYTES;
constexpr uint32_t SESSION_RESULT_AT_RESULT = SERVICE_DONE_AT_RESULT;
constexpr uint32_t SESSION_RESULT_AT_DETAIL = SERVICE_DONE_AT_DETAIL;

// ---- 0x2C16 .. 0x2C1D the channel selection's reports -------------------------------
// The channel selection (calls/channel_selection.cpp) reports its changes
// to the PERS task, each in the addressed form (core/msg_forms.h: +8 the
// requester's node, +9 its port, +10 .. +11 zero; node 4 port 2 where no
// requester is named), the rest zero but for the fields below:
//   0x2C16, 20 bytes: the trunked list granted: +12 u16 the list, +14 u16 the
//     current channel, +16 u16 the selected address (the PERS hub's own step,
//     the channel details, the serial port's channel report)
//   0x2C17, 16 bytes: the trunked list superseded: +12 u16 the list
//   0x2C18, 16 bytes: +12 u16 the trunked list, +14 u16 the address (the
//     list membership request)
//   0x2C19, 28 bytes: the held address: +12 u16 the address, +16 u32 the
//     word, +20 u32 the kind, +24 u8 the byte (the channel information takes
//     the byte as its value)
//   0x2C1A, 12 bytes: the held address lost (the serial port's channel
//     report)
//   0x2C1B, 16 bytes: a channel reported: +12 u16 the channel
//   0x2C1C, 16 bytes: the current channel changed: +12 u16 the channel
//   0x2C1D, 28 bytes: +12 u16 the alternate list (the entry echo)
// e.g. 0x2C16 for list 3, channel 0x0102, address 7 from (5, 1), from byte 8:
//   05 01 00 00 00 03 01 02 00 07 00 00
constexpr uint16_t MSG_ID_TRUNKED_LIST_GRANTED = 0x2C16;
constexpr uint16_t MSG_ID_TRUNKED_LIST_SUPERSEDED = 0x2C17;
constexpr uint16_t MSG_ID_LIST_MEMBER_REQUEST = 0x2C18;
constexpr uint16_t MSG_ID_HELD_ADDRESS = 0x2C19;
constexpr uint16_t MSG_ID_HELD_ADDRESS_LOST = 0x2C1A;
constexpr uint16_t MSG_ID_CHANNEL_REPORTED = 0x2C1B;
constexpr uint16_t MSG_ID_CURRENT_CHANNEL_CHANGED = 0x2C1C;
constexpr uint16_t MSG_ID_ALTERNATE_LIST = 0x2C1D;
constexpr uint16_t TRUNKED_LIST_GRANTED_BYTES = 20;
constexpr uint16_t CHANNEL_REPORT_BYTES = 16;  // 0x2C17, 0x2C18, 0x2C1B, 0x2C1C
constexpr uint16_t HELD_ADDRESS_BYTES = 28;
constexpr uint16_t HELD_ADDRESS_LOST_BYTES = 12;
constexpr uint16_t ALTERNATE_LIST_BYTES = 28;
constexpr uint32_t CHANNEL_REPORT_AT_NODE = 8;
constexpr uint32_t CHANNEL_REPORT_AT_PORT = 9;
constexpr uint32_t CHANNEL_REPORT_AT_VALUE = 12;    // the list, the address or the channel
constexpr uint32_t TRUNKED_LIST_AT_CHANNEL = 14;    // 0x2C16
constexpr uint32_t TRUNKED_LIST_AT_ADDRESS = 16;    // 0x2C16
constexpr uint32_t LIST_MEMBER_AT_ADDRESS = 14;     // 0x2C18
constexpr uint32_t HELD_ADDRESS_AT_WORD = 16;       // 0x2C19
constexpr uint32_t HELD_ADDRESS_AT_KIND = 20;
constexpr uint32_t HELD_ADDRESS_AT_BYTE = 24;
static_assert(CHANNEL_REPORT_AT_NODE == sizeof(TaskMessage) && CHANNEL_REPORT_AT_VALUE == CHANNEL_REPORT_AT_NODE + 4);
static_assert(TRUNKED_LIST_AT_CHANNEL == CHANNEL_REPORT_AT_VALUE + 2 && TRUNKED_LIST_AT_ADDRESS == 16 &&
              TRUNKED_LIST_GRANTED_BYTES == 20 && LIST_MEMBER_AT_ADDRESS + 2 == CHANNEL_REPORT_BYTES);
static_assert(HELD_ADDRESS_AT_WORD == 16 && HELD_ADDRESS_AT_KIND == HELD_ADDRESS_AT_WORD + 4 &&
              HELD_ADDRESS_AT_BYTE == HELD_ADDRESS_AT_KIND + 4 && HELD_ADDRESS_BYTES == 28 &&
              HELD_ADDRESS_LOST_BYTES == CHANNEL_REPORT_AT_VALUE && ALTERNATE_LIST_BYTES == 28);

// The size of a report of this id; 0 for another id.
constexpr uint16_t msg_ChannelReportBytes(uint16_t id) {
  return id == MSG_ID_TRUNKED_LIST_GRANTED                               ? TRUNKED_LIST_GRANTED_BYTES
         : id == MSG_ID_HELD_ADDRESS || id == MSG_ID_ALTERNATE_LIST      ? HELD_ADDRESS_BYTES
         : id == MSG_ID_HELD_ADDRESS_LOST                                ? HELD_ADDRESS_LOST_BYTES
         : id >= MSG_ID_TRUNKED_LIST_SUPERSEDED && id <= MSG_ID_ALTERNATE_LIST ? CHANNEL_REPORT_BYTES
                                                                         : 0;
}
// m: 32 bytes at least; the head of a report of id (one of the eight), its
// size, the address (node, port, 0, 0) and the rest zero. The fields go in
// at the offsets above.
inline void msg_ChannelReportPut(uint8_t* m, uint16_t id, uint8_t node, uint8_t port) {
  for (uint32_t i = 0; i < 32; ++i) m[i] = 0;
  *reinterpret_cast<TaskMessage*>(m) = {msg_ChannelReportBytes(id), id, 0};
  m[CHANNEL_REPORT_AT_NODE] = node;
  m[CHANNEL_REPORT_AT_PORT] = port;
}

// ---- 0x2C0F a status number stored ---------------------------------------------------
// The data support stored a status number for a channel, or none at its
// start (number 100, channel 0) (calls/data_support.cpp). Handled by the
// PERS hub's own step (the channel view's level, ui/lists/zone_lists.cpp)
// and the store lists' levels event (ui/lists/store_lists.cpp).
//   +8  u8  the status number (0..99, 100 none)
//   +9  u8  0
//   +10 u16 the channel
// e.g. number 50 on channel 3, from byte 8: 32 00 00 03
constexpr uint16_t MSG_ID_STATUS_STORED = 0x2C0F;
constexpr uint16_t STATUS_STORED_BYTES = 12;
constexpr uint32_t STATUS_STORED_AT_NUMBER = 8;
constexpr uint32_t STATUS_STORED_AT_CHANNEL = 10;
static_assert(STATUS_STORED_AT_NUMBER == sizeof(TaskMessage) && STATUS_STORED_AT_CHANNEL == 10 &&
              STATUS_STORED_BYTES == STATUS_STORED_AT_CHANNEL + 2);

// m: STATUS_STORED_BYTES bytes; the whole message, head included.
inline void msg_StatusStoredPut(uint8_t* m, uint8_t number, uint16_t channel) {
  *reinterpret_cast<TaskMessage*>(m) = {STATUS_STORED_BYTES, MSG_ID_STATUS_STORED, MSG_KIND_PLAIN};
  m[STATUS_STORED_AT_NUMBER] = number;
  m[STATUS_STORED_AT_NUMBER + 1] = 0;
  sys_PutBe16(m + STATUS_STORED_AT_CHANNEL, channel);
}

// ---- 0x2C00 the channel event --------------------------------------------------------
// The call services re-post the CP task's override state 0x0C31 as the
// channel event (call_OnEvent0C31, calls/call_requests.cpp). Handled by the
// PERS hub's own step (the channel view's current entry, the list slots),
// the information requests (dropped, counted) and the serial port's channel
// report.
//   +8  u8  word A's low byte (the requester node)
//   +9  u8  word B's low byte (the requester port)
//   +10 u16 0
//   +12 u32 the channel (the entry: its low half)
//   +16 u8  byte C
//   +17 u8  1 when the channel has a run-time override
//   +18 u8  0 when word B without bit 2 is 1 (a resumed call's port 5 counts
//           as port 1), else 1
//   +19 u8  0
constexpr uint16_t MSG_ID_CHANNEL_EVENT = 0x2C00;
constexpr uint16_t CHANNEL_EVENT_BYTES = 20;
constexpr uint32_t CHANNEL_EVENT_AT_NODE = 8;
constexpr uint32_t CHANNEL_EVENT_AT_PORT = 9;
constexpr uint32_t CHANNEL_EVENT_AT_CHANNEL = 12;
constexpr uint32_t CHANNEL_EVENT_AT_BYTE_C = 16;
constexpr uint32_t CHANNEL_EVENT_AT_PRESENT = 17;
constexpr uint32_t CHANNEL_EVENT_AT_OTHER_PORT = 18;
static_assert(CHANNEL_EVENT_AT_NODE == sizeof(TaskMessage) && CHANNEL_EVENT_AT_CHANNEL == 12 &&
              CHANNEL_EVENT_AT_BYTE_C == CHANNEL_EVENT_AT_CHANNEL + 4 && CHANNEL_EVENT_AT_OTHER_PORT == 18 &&
              CHANNEL_EVENT_BYTES == 20);

struct ChannelEventMessage {
  uint8_t node = 0;
  uint8_t port = 0;
  uint32_t channel = 0;
  uint8_t byteC = 0;
  uint8_t present = 0;
  uint8_t otherPort = 0;
};

// m: CHANNEL_EVENT_BYTES bytes; the whole message, head included.
inline void msg_ChannelEventPut(uint8_t* m, const ChannelEventMessage& e) {
  for (uint32_t i = 0; i < CHANNEL_EVENT_BYTES; ++i) m[i] = 0;
  *reinterpret_cast<TaskMessage*>(m) = {CHANNEL_EVENT_BYTES, MSG_ID_CHANNEL_EVENT, 0};
  m[CHANNEL_EVENT_AT_NODE] = e.node;
  m[CHANNEL_EVENT_AT_PORT] = e.port;
  sys_PutBe32(m + CHANNEL_EVENT_AT_CHANNEL, e.channel);
  m[CHANNEL_EVENT_AT_BYTE_C] = e.byteC;
  m[CHANNEL_EVENT_AT_PRESENT] = e.present;
  m[CHANNEL_EVENT_AT_OTHER_PORT] = e.otherPort;
}

// ---- 0x2C03 a service session granted, 0x1CAD a list member's result -----------------
// Built by the service sessions' encoders (calls/service_sessions.h, which
// gives their fields): 0x2C03 (20 bytes: +8 node, +9 port, +12 u16 address,
// +16 u32 handle) to the programmable actions (the value of 0x2840) and the
// serial port; 0x1CAD (24 bytes, addressed: +12 u16 list, +16 u32 result,
// +20 u32 the request's word) to the list slots and the call services'
// member step (pers/core/sys_messages.cpp).
constexpr uint16_t MSG_ID_SERVICE_GRANTED = 0x2C03;
constexpr uint16_t MSG_ID_LIST_MEMBER_RESULT = 0x1CAD;

// ---- 0x2C06 the hand-over notice -------------------------------------------------------
// A data request was handed to the data path (the data request builders,
// calls/data_requests.cpp; result 100 from the session slot start), or a
// call session was confirmed (calls/emergency/call_sessions.cpp: port at +8,
// the confirm marker at +12, the class at +20, the channel at +22). Handled
// by the channel scan status (pers_ChannelScanStatus,
// pers/services/pers_channel_info.cpp), which needs all 24 bytes.
//   +8  u8  the client node        +9  u8 the client port
//   +10 u8  4, +11 u8 2 (the serial command session's fixed address)
//   +12 u8  the result
//   +16 u32 the caller's value
//   +20 u8  the caller's sub-value
//   +22 u16 the caller's sequence (the channel)
constexpr uint16_t MSG_ID_HANDOVER = 0x2C06;
constexpr uint16_t HANDOVER_BYTES = 24;
constexpr uint32_t HANDOVER_AT_NODE = 8;
constexpr uint32_t HANDOVER_AT_RESULT = 12;
constexpr uint32_t HANDOVER_AT_VALUE = 16;
constexpr uint32_t HANDOVER_AT_SUB_VALUE = 20;
constexpr uint32_t HANDOVER_AT_SEQUENCE = 22;
static_assert(HANDOVER_AT_NODE == sizeof(TaskMessage) && HANDOVER_AT_RESULT == 12 && HANDOVER_AT_VALUE == 16 &&
              HANDOVER_AT_SUB_VALUE == HANDOVER_AT_VALUE + 4 && HANDOVER_AT_SEQUENCE + 2 == HANDOVER_BYTES);

struct HandoverMessage {
  MessageAddress address{};
  uint8_t result = 0;
  uint32_t value = 0;
  uint8_t subValue = 0;
  uint16_t sequence = 0;
};

// m: HANDOVER_BYTES bytes; the whole message, head included.
inline void msg_HandoverPut(uint8_t* m, const HandoverMessage& h) {
  for (uint32_t i = 0; i < HANDOVER_BYTES; ++i) m[i] = 0;
  *reinterpret_cast<TaskMessage*>(m) = {HANDOVER_BYTES, MSG_ID_HANDOVER, 0};
  m[HANDOVER_AT_NODE] = h.address.sender_node;
  m[HANDOVER_AT_NODE + 1] = h.address.sender_port;
  m[HANDOVER_AT_NODE + 2] = h.address.receiver_node;
  m[HANDOVER_AT_NODE + 3] = h.address.receiver_port;
  m[HANDOVER_AT_RESULT] = h.result;
  sys_PutBe32(m + HANDOVER_AT_VALUE, h.value);
  m[HANDOVER_AT_SUB_VALUE] = h.subValue;
  sys_PutBe16(m + HANDOVER_AT_SEQUENCE, h.sequence);
}

// ---- 0x2C02 the supervision's answer ---------------------------------------------------
// The call supervision's answer to PERS message 0x281D
// (call_HandleSupervisionPing, calls/supervision.cpp); handed to the serial
// command port (RowQuery0C, serial_cmd/scp_reports.cpp), which prints the
// bytes at +8 and +9.
//   12 bytes, +8 .. +11 zero
constexpr uint16_t MSG_ID_SUPERVISION_PONG = 0x2C02;
constexpr uint16_t SUPERVISION_PONG_BYTES = 12;

// ---- The screens' requests (ui/entry, ui/dialogs, ui/lists) ------------------------

// ---- 0x1CED the pairing request --------------------------------------------------
// Sent by the list screens (ui/lists/list_screens.cpp: the answer to a
// pairing selection, 0x1CEC status 2; ui/lists/list_instances.cpp: item 77
// asks for the pairing's current entry). Handled on the PERS task twice, by
// the word at 12: 1 by the hub modes' own step (ui_PairingRequestCurrent,
// pers/services/pers_hub_modes.cpp), 0 by the request dispatch's relay to
// the CP task (call_OnMsg1CED, calls/emergency/message_relays.cpp), which
// passes the two values on as they are.
//   +8  .. +11 the request head
//   +12 u32 what: 1 the current entry asked, 0 two values relayed
//   +16 u16 the first value (the entry's)
//   +18 u16 the second value (the chosen one)
// e.g. a relay of entry 5, chosen 9, from byte 12: 00 00 00 00 00 05 00 09
constexpr uint16_t MSG_ID_PAIRING_REQUEST = 0x1CED;
constexpr uint16_t PAIRING_REQUEST_BYTES = 20;
constexpr uint32_t PAIRING_REQUEST_AT_WHAT = 12;
constexpr uint32_t PAIRING_REQUEST_AT_FIRST = 16;
constexpr uint32_t PAIRING_REQUEST_AT_SECOND = 18;
// The hub modes' step reads the word only.
constexpr uint32_t PAIRING_REQUEST_NEEDS_WHAT = PAIRING_REQUEST_AT_WHAT + 4;
constexpr uint32_t PAIRING_REQUEST_CURRENT = 1;
constexpr uint32_t PAIRING_REQUEST_RELAY = 0;
static_assert(PAIRING_REQUEST_AT_WHAT == sizeof(TaskMessage) + 4 && PAIRING_REQUEST_AT_FIRST == 16 &&
              PAIRING_REQUEST_AT_SECOND == 18 && PAIRING_REQUEST_AT_SECOND + 2 == PAIRING_REQUEST_BYTES);

struct PairingRequest {
  uint32_t what = 0;
  uint16_t first = 0;
  uint16_t second = 0;
};

// m: PAIRING_REQUEST_BYTES bytes with its head and address; fills the fields.
inline void msg_PairingRequestPut(uint8_t* m, const PairingRequest& r) {
  sys_PutBe32(m + PAIRING_REQUEST_AT_WHAT, r.what);
  sys_PutBe16(m + PAIRING_REQUEST_AT_FIRST, r.first);
  sys_PutBe16(m + PAIRING_REQUEST_AT_SECOND, r.second);
}
// m holds PAIRING_REQUEST_BYTES bytes.
inline PairingRequest msg_PairingRequestGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + PAIRING_REQUEST_AT_WHAT), sys_GetBe16(p + PAIRING_REQUEST_AT_FIRST),
          sys_GetBe16(p + PAIRING_REQUEST_AT_SECOND)};
}

// ---- 0x1D54 the channel query (a text to send) ---------------------------------
// A text with its destination on a channel. Sent by the message compose
// screens (ui_MessageSendPost and its resend, ui/entry/message_compose.cpp)
// and by the device API's text resource (device_api/resources/text_send.cpp,
// which also fills the two lengths); handled by the hub's channel query
// (pers/core/pers_hub.cpp), which reads up to the destination text's end and
// answers with the channel record 0x2828 and the reply 0x1C48.
//   +8  .. +11 the request head
//   +12 u16 the channel, +14 u16 zero
//   +16 u32 the kind: 1 a reply, 2, 3 a typed unit, 4 a group (0 names no query)
//   +20 u32 the destination value (a unit or group id)
//   +24 u16 the text's length, +26 u16 the destination text's length (0 from the screens)
//   +28 the text, NUL-terminated, 161 bytes (at most 160 characters)
//   +189 the destination text, NUL-terminated, 9 bytes (at most 8 characters)
//   +198 u16 zero
// e.g. a typed unit 77 with "Hi" on channel 5, from byte 12: 00 05 00 00 00 00
// 00 03 00 00 00 4D 00 00 00 00 48 69 00 .. and "77" at 189
constexpr uint16_t MSG_ID_CHANNEL_QUERY = 0x1D54;
constexpr uint16_t CHANNEL_QUERY_BYTES = 200;
constexpr uint32_t CHANNEL_QUERY_AT_CHANNEL = 12;
constexpr uint32_t CHANNEL_QUERY_AT_KIND = 16;
constexpr uint32_t CHANNEL_QUERY_AT_VALUE = 20;
constexpr uint32_t CHANNEL_QUERY_AT_TEXT_LENGTH = 24;
constexpr uint32_t CHANNEL_QUERY_AT_DEST_LENGTH = 26;
constexpr uint32_t CHANNEL_QUERY_AT_TEXT = 28;
constexpr uint32_t CHANNEL_QUERY_TEXT_ROOM = 161;
constexpr uint32_t CHANNEL_QUERY_AT_DEST = 189;
constexpr uint32_t CHANNEL_QUERY_DEST_ROOM = 9;
// The hub reads up to the destination text's end.
constexpr uint32_t CHANNEL_QUERY_NEEDS = CHANNEL_QUERY_AT_DEST + CHANNEL_QUERY_DEST_ROOM;
static_assert(CHANNEL_QUERY_AT_CHANNEL == sizeof(TaskMessage) + 4 && CHANNEL_QUERY_AT_KIND == 16 &&
              CHANNEL_QUERY_AT_VALUE == 20 && CHANNEL_QUERY_AT_TEXT_LENGTH == 24 && CHANNEL_QUERY_AT_TEXT == 28 &&
              CHANNEL_QUERY_AT_TEXT + CHANNEL_QUERY_TEXT_ROOM == CHANNEL_QUERY_AT_DEST && CHANNEL_QUERY_AT_DEST == 189 &&
              CHANNEL_QUERY_NEEDS + 2 == CHANNEL_QUERY_BYTES && CHANNEL_QUERY_BYTES == 200);

struct ChannelQuery {
  uint16_t channel = 0;
  uint32_t kind = 0;
  uint32_t value = 0;
  const char* text = "";         // cut to 160 characters
  const char* destination = "";  // cut to 8 characters
  uint16_t textLength = 0;       // as the sender gives them
  uint16_t destLength = 0;
};

// m: CHANNEL_QUERY_BYTES bytes; fills bytes 12 on (the head and the address
// are the sender's); texts are cut to their room and terminated.
inline void msg_ChannelQueryPut(uint8_t* m, const ChannelQuery& q) {
  for (uint32_t i = CHANNEL_QUERY_AT_CHANNEL; i < CHANNEL_QUERY_BYTES; i++) m[i] = 0;
  sys_PutBe16(m + CHANNEL_QUERY_AT_CHANNEL, q.channel);
  sys_PutBe32(m + CHANNEL_QUERY_AT_KIND, q.kind);
  sys_PutBe32(m + CHANNEL_QUERY_AT_VALUE, q.value);
  sys_PutBe16(m + CHANNEL_QUERY_AT_TEXT_LENGTH, q.textLength);
  sys_PutBe16(m + CHANNEL_QUERY_AT_DEST_LENGTH, q.destLength);
  for (uint32_t i = 0; q.text != nullptr && i + 1 < CHANNEL_QUERY_TEXT_ROOM && q.text[i] != '\0'; i++)
    m[CHANNEL_QUERY_AT_TEXT + i] = static_cast<uint8_t>(q.text[i]);
  for (uint32_t i = 0; q.destination != nullptr && i + 1 < CHANNEL_QUERY_DEST_ROOM && q.destination[i] != '\0'; i++)
    m[CHANNEL_QUERY_AT_DEST + i] = static_cast<uint8_t>(q.destination[i]);
}
// m holds at least CHANNEL_QUERY_NEEDS bytes; the texts point into it (each
// terminated within its room only when the sender terminated it).
inline ChannelQuery msg_ChannelQueryGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  ChannelQuery q;
  q.channel = sys_GetBe16(p + CHANNEL_QUERY_AT_CHANNEL);
  q.kind = sys_GetBe32(p + CHANNEL_QUERY_AT_KIND);
  q.value = sys_GetBe32(p + CHANNEL_QUERY_AT_VALUE);
  q.textLength = sys_GetBe16(p + CHANNEL_QUERY_AT_TEXT_LENGTH);
  q.destLength = sys_GetBe16(p + CHANNEL_QUERY_AT_DEST_LENGTH);
  q.text = reinterpret_cast<const char*>(p + CHANNEL_QUERY_AT_TEXT);
  q.destination = reinterpret_cast<const char*>(p + CHANNEL_QUERY_AT_DEST);
  return q;
}

// ---- 0x1D67 a message list request -------------------------------------------------
// A request on one of the stored message lists. Sent by the message screens
// (ui_MessageListUpdate, ui/entry/message_compose.cpp: 4 and 3 mark a
// message read); handled by the message lists (msglist_OnMsg1D67,
// calls/arbiter/message_lists.cpp), which answer 0x1D68 or, for a view, the
// view report 0x1D5C.
//   +8  .. +11 the request head
//   +12 u32 the kind (0 view, 1 delete, ...)
//   +16 u32 the list: 0 the received list (B), 1 list A
//   +20 u16 the message's id, +22 u16 zero
// e.g. kind 4 on the received list for id 7, from byte 12: 00 00 00 04 00 00 00 00 00 07 00 00
constexpr uint16_t MSG_ID_MESSAGE_LIST_REQUEST = 0x1D67;
constexpr uint16_t MESSAGE_LIST_REQUEST_BYTES = 24;
constexpr uint32_t MESSAGE_LIST_REQUEST_AT_KIND = 12;
constexpr uint32_t MESSAGE_LIST_REQUEST_AT_LIST = 16;
constexpr uint32_t MESSAGE_LIST_REQUEST_AT_ID = 20;
// The lists read up to the id's end.
constexpr uint32_t MESSAGE_LIST_REQUEST_NEEDS = MESSAGE_LIST_REQUEST_AT_ID + 2;
static_assert(MESSAGE_LIST_REQUEST_AT_KIND == sizeof(TaskMessage) + 4 && MESSAGE_LIST_REQUEST_AT_LIST == 16 &&
              MESSAGE_LIST_REQUEST_AT_ID == 20 && MESSAGE_LIST_REQUEST_NEEDS + 2 == MESSAGE_LIST_REQUEST_BYTES);

struct MessageListRequest {
  uint32_t kind = 0;
  uint32_t list = 0;
  uint16_t id = 0;
};

// m: MESSAGE_LIST_REQUEST_BYTES bytes with its head and address; fills the fields.
inline void msg_MessageListRequestPut(uint8_t* m, const MessageListRequest& r) {
  sys_PutBe32(m + MESSAGE_LIST_REQUEST_AT_KIND, r.kind);
  sys_PutBe32(m + MESSAGE_LIST_REQUEST_AT_LIST, r.list);
  sys_PutBe16(m + MESSAGE_LIST_REQUEST_AT_ID, r.id);
  m[MESSAGE_LIST_REQUEST_NEEDS] = m[MESSAGE_LIST_REQUEST_NEEDS + 1] = 0;
}
// m holds at least MESSAGE_LIST_REQUEST_NEEDS bytes.
inline MessageListRequest msg_MessageListRequestGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + MESSAGE_LIST_REQUEST_AT_KIND), sys_GetBe32(p + MESSAGE_LIST_REQUEST_AT_LIST),
          sys_GetBe16(p + MESSAGE_LIST_REQUEST_AT_ID)};
}

// ---- 0x1CAC the answer to an entry (the list member request) -------------------------
// Sent by the screens' answer to an entry (ui_EntryAnswer,
// ui/dialogs/screen_helpers.cpp: the lookup byte 0); handled by the request
// dispatch as the list member request (call_OnMsg1CAC,
// pers/core/pers_request_dispatch.cpp), which reads up to the lookup byte.
//   +8  .. +11 the request head
//   +12 u16 the entry id (the list), +14 u16 the value (the number)
//   +16 u32 the answer code (the word)
//   +20 u8  the lookup flag, +21 .. +23 zero
// e.g. id 7, value 300, code 3, from byte 12: 00 07 01 2C 00 00 00 03 00 00 00 00
constexpr uint16_t MSG_ID_ENTRY_ANSWER = 0x1CAC;
constexpr uint16_t ENTRY_ANSWER_BYTES = 24;
constexpr uint32_t ENTRY_ANSWER_AT_ID = 12;
constexpr uint32_t ENTRY_ANSWER_AT_VALUE = 14;
constexpr uint32_t ENTRY_ANSWER_AT_CODE = 16;
constexpr uint32_t ENTRY_ANSWER_AT_LOOKUP = 20;
constexpr uint32_t ENTRY_ANSWER_NEEDS = ENTRY_ANSWER_AT_LOOKUP + 1;
static_assert(ENTRY_ANSWER_AT_ID == sizeof(TaskMessage) + 4 && ENTRY_ANSWER_AT_VALUE == 14 &&
              ENTRY_ANSWER_AT_CODE == 16 && ENTRY_ANSWER_AT_LOOKUP == 20 && ENTRY_ANSWER_NEEDS + 3 == ENTRY_ANSWER_BYTES);

struct EntryAnswer {
  uint16_t id = 0;
  uint16_t value = 0;
  uint32_t code = 0;
  uint8_t lookup = 0;
};

// m: ENTRY_ANSWER_BYTES bytes with its head and address; fills the fields.
inline void msg_EntryAnswerPut(uint8_t* m, const EntryAnswer& a) {
  sys_PutBe16(m + ENTRY_ANSWER_AT_ID, a.id);
  sys_PutBe16(m + ENTRY_ANSWER_AT_VALUE, a.value);
  sys_PutBe32(m + ENTRY_ANSWER_AT_CODE, a.code);
  m[ENTRY_ANSWER_AT_LOOKUP] = a.lookup;
  m[ENTRY_ANSWER_AT_LOOKUP + 1] = m[ENTRY_ANSWER_AT_LOOKUP + 2] = m[ENTRY_ANSWER_AT_LOOKUP + 3] = 0;
}
// m holds at least ENTRY_ANSWER_NEEDS bytes.
inline EntryAnswer msg_EntryAnswerGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe16(p + ENTRY_ANSWER_AT_ID), sys_GetBe16(p + ENTRY_ANSWER_AT_VALUE),
          sys_GetBe32(p + ENTRY_ANSWER_AT_CODE), p[ENTRY_ANSWER_AT_LOOKUP]};
}

// ---- 0x1CDA the step request, 0x1D2A the answer request ------------------------------
// Two 16-byte value requests of the dialogs (ui_StepRequest, ui_StepSend and
// ui_AnswerRequest1D2A, ui/dialogs/dialog_events.cpp), handled by the
// operating-mode-2 routing (pers/mode2/mode2.cpp): 0x1CDA's value is a
// sub-code (0..3 a header-only message to the CP task, 4 and 5 0x1870, above
// 5 logged); 0x1D2A's goes to the accessory link as its keep-alive word.
//   +8  .. +11 the request head
//   +12 u32 the value
// e.g. step up, from byte 12: 00 00 00 02
constexpr uint16_t MSG_ID_STEP_REQUEST = 0x1CDA;
constexpr uint16_t MSG_ID_ANSWER_REQUEST = 0x1D2A;
constexpr uint16_t VALUE_REQUEST_BYTES = 16;
constexpr uint32_t VALUE_REQUEST_AT_VALUE = 12;
static_assert(VALUE_REQUEST_AT_VALUE == sizeof(TaskMessage) + 4 && VALUE_REQUEST_AT_VALUE + 4 == VALUE_REQUEST_BYTES);

// m: VALUE_REQUEST_BYTES bytes with its head and address; fills the value.
inline void msg_ValueRequestPut(uint8_t* m, uint32_t value) { sys_PutBe32(m + VALUE_REQUEST_AT_VALUE, value); }
// m holds VALUE_REQUEST_BYTES bytes.
inline uint32_t msg_ValueRequestGet(const TaskMessage* m) {
  return sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + VALUE_REQUEST_AT_VALUE);
}

// ---- 0x1C55 a list's change notice ---------------------------------------------------
// The data behind an open list changed. Sent by the list slots when a change
// has settled (ui/lists/list_slots.cpp); the PERS task hands it to the
// slot's client: the list screens (ui/lists/list_screens.cpp,
// list_instances.cpp: the slot's rows asked again) and the device API's
// communication selectors (device_api/resources/comms_selectors.cpp).
//   +8  .. +11 the client's node and port, the local node and port
//   +12 u8  the slot, +13 .. +15 zero
// e.g. slot 2 for (5, 3) on node 1 port 0, from byte 8: 05 03 01 00 02 00 00 00
constexpr uint16_t MSG_ID_LIST_CHANGED = 0x1C55;
constexpr uint16_t LIST_CHANGED_BYTES = 16;
constexpr uint32_t LIST_CHANGED_AT_SLOT = 12;
// The clients read up to the slot byte.
constexpr uint32_t LIST_CHANGED_NEEDS = LIST_CHANGED_AT_SLOT + 1;
static_assert(LIST_CHANGED_AT_SLOT == sizeof(TaskMessage) + 4 && LIST_CHANGED_NEEDS + 3 == LIST_CHANGED_BYTES);

// ---- 0x1C57 the list update request ---------------------------------------------------
// Sent by the list screens (ui_ListSelect, ui/lists/list_screens.cpp); handled
// by the list service (list_UpdateRequest, pers/core/pers_list_service.cpp),
// by the slot's kind: kinds 60 and 61 take the value's low half.
//   +8  .. +11 the request head
//   +12 u8  the slot, +13 zero
//   +14 u16 the item index (the offset from the cursor)
//   +16 u32 the value (the argument); +18 its low half
// e.g. slot 3, index 0, value 2, from byte 12: 03 00 00 00 00 00 00 02
constexpr uint16_t MSG_ID_LIST_UPDATE = 0x1C57;
constexpr uint16_t LIST_UPDATE_BYTES = 20;
constexpr uint32_t LIST_UPDATE_AT_SLOT = 12;
constexpr uint32_t LIST_UPDATE_AT_INDEX = 14;
constexpr uint32_t LIST_UPDATE_AT_VALUE = 16;
constexpr uint32_t LIST_UPDATE_AT_VALUE_LOW = 18;
static_assert(LIST_UPDATE_AT_SLOT == sizeof(TaskMessage) + 4 && LIST_UPDATE_AT_INDEX == 14 &&
              LIST_UPDATE_AT_VALUE == 16 && LIST_UPDATE_AT_VALUE_LOW == LIST_UPDATE_AT_VALUE + 2 &&
              LIST_UPDATE_AT_VALUE + 4 == LIST_UPDATE_BYTES);

struct ListUpdate {
  uint8_t slot = 0;
  uint16_t index = 0;
  uint32_t value = 0;
};

// m: LIST_UPDATE_BYTES bytes with its head and address; fills the fields.
inline void msg_ListUpdatePut(uint8_t* m, const ListUpdate& u) {
  m[LIST_UPDATE_AT_SLOT] = u.slot;
  m[LIST_UPDATE_AT_SLOT + 1] = 0;
  sys_PutBe16(m + LIST_UPDATE_AT_INDEX, u.index);
  sys_PutBe32(m + LIST_UPDATE_AT_VALUE, u.value);
}
// m holds LIST_UPDATE_BYTES bytes.
inline ListUpdate msg_ListUpdateGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {p[LIST_UPDATE_AT_SLOT], sys_GetBe16(p + LIST_UPDATE_AT_INDEX), sys_GetBe32(p + LIST_UPDATE_AT_VALUE)};
}

// ---- 0x2815 the pairing choice, 0x2821 a record's information -----------------------
// Two 12-byte requests of the lists' form {node, port, u16 value}: the
// pairing list's choice (SendPairingChoice, ui/lists/store_lists.cpp),
// relayed to the CP task by call_OnMsg2815 (calls/emergency/message_relays.cpp);
// and the record lists' information request (kind 27,
// ui/lists/record_lists.cpp), handled by call_OnMsg2821 (calls/channel_selection.cpp).
// Both reach the PERS task's request dispatch.
//   +8  u8  the client's node, +9 u8 its port
//   +10 u16 the value (the chosen value; the record)
// e.g. record 2 for (5, 3), from byte 8: 05 03 00 02
constexpr uint16_t MSG_ID_PAIRING_CHOICE = 0x2815;
constexpr uint16_t MSG_ID_RECORD_INFO = 0x2821;
constexpr uint16_t LIST_VALUE_BYTES = 12;
constexpr uint32_t LIST_VALUE_AT_NODE = 8;
constexpr uint32_t LIST_VALUE_AT_PORT = 9;
constexpr uint32_t LIST_VALUE_AT_VALUE = 10;
static_assert(LIST_VALUE_AT_NODE == sizeof(TaskMessage) && LIST_VALUE_AT_VALUE + 2 == LIST_VALUE_BYTES);

// m: LIST_VALUE_BYTES bytes with its head; fills bytes 8 on (over the
// address the reply allocation wrote).
inline void msg_ListValuePut(uint8_t* m, uint8_t node, uint8_t port, uint16_t value) {
  m[LIST_VALUE_AT_NODE] = node;
  m[LIST_VALUE_AT_PORT] = port;
  sys_PutBe16(m + LIST_VALUE_AT_VALUE, value);
}
// m holds LIST_VALUE_BYTES bytes.
inline uint16_t msg_ListValueGet(const TaskMessage* m) {
  return sys_GetBe16(reinterpret_cast<const uint8_t*>(m) + LIST_VALUE_AT_VALUE);
}

// ---- 0x2809 a key list selection, 0x281A the key set again ---------------------------
// The unit lists' activations (ui/lists/unit_lists.cpp): kind 37's entry
// selects a key list (0x2809, 16 bytes; its kinds 35 and 36 send 0x2808 in
// the same form, pers/trunked/serial_functions.h's phone record), handled by
// trk_KeyListSelectMessage through mode 2's routing (pers/mode2/mode2.cpp);
// kind 38's key set activation sends 0x281A (the request head alone, 12
// bytes), which re-applies the selected group (mode 2's GroupAgain).
//   0x2809: +8 .. +11 the request head; +12 u16 the entry's value (the key
//   list record); +14 u8 the extra byte (0); +15 zero
// e.g. record 4 from (5, 3) on node 1 port 0, from byte 8: 05 03 01 00 00 04 00 00
constexpr uint16_t MSG_ID_KEY_LIST_SELECT = 0x2809;
constexpr uint16_t MSG_ID_KEY_SET_AGAIN = 0x281A;
constexpr uint16_t KEY_LIST_SELECT_BYTES = 16;
constexpr uint32_t KEY_LIST_SELECT_AT_RECORD = 12;
constexpr uint32_t KEY_LIST_SELECT_AT_EXTRA = 14;
constexpr uint16_t KEY_SET_AGAIN_BYTES = 12;
static_assert(KEY_LIST_SELECT_AT_RECORD == sizeof(TaskMessage) + 4 && KEY_LIST_SELECT_AT_EXTRA == 14 &&
              KEY_LIST_SELECT_AT_EXTRA + 2 == KEY_LIST_SELECT_BYTES && KEY_SET_AGAIN_BYTES == sizeof(TaskMessage) + 4);

// ---- 0x2802 a unit's identity, 0x2804 the unit call start -------------------------------
// The 36-byte identity message of a list activation (ui_ListSendIdentity,
// ui/lists/system_lists.cpp: 0x2802 from kind 31, the own-unit item with a
// zero identity; 0x2804 from kind 34, the unit id history), handled through
// mode 2's routing by the unit services (trunking/unit_services_send.cpp:
// trk_HandlePreparedSendRequest sends the prepared service to the identity;
// trk_HandleUnitCallStart starts the unit call).
//   +8  .. +11 the client's node and port, the local node and port
//   +12 u32 the type (0 from the lists: nothing to prepare first)
//   +16 u32 the unit id
//   +20 u16 the System ID, +22 u16 zero
//   +24 u32 the WACN ID
//   +28 u16 the slot's parameter, +30 .. +35 zero
// e.g. 0x2804 for unit 291 of system 0x123, WACN 0xBEE00, parameter 7, from
// byte 12: 00 00 00 00 | 00 00 01 23 | 01 23 00 00 | 00 0B EE 00 | 00 07 00 00 | 00 00 00 00
constexpr uint16_t MSG_ID_UNIT_IDENTITY = 0x2802;
constexpr uint16_t MSG_ID_UNIT_CALL_START = 0x2804;
constexpr uint16_t UNIT_IDENTITY_BYTES = 36;
constexpr uint32_t UNIT_IDENTITY_AT_TYPE = 12;
constexpr uint32_t UNIT_IDENTITY_AT_UNIT = 16;
constexpr uint32_t UNIT_IDENTITY_AT_SYSTEM = 20;
constexpr uint32_t UNIT_IDENTITY_AT_WACN = 24;
constexpr uint32_t UNIT_IDENTITY_AT_PARAMETER = 28;
// The unit services read up to the WACN's end.
constexpr uint32_t UNIT_IDENTITY_NEEDS = UNIT_IDENTITY_AT_WACN + 4;
static_assert(UNIT_IDENTITY_AT_TYPE == sizeof(TaskMessage) + 4 && UNIT_IDENTITY_AT_UNIT == 16 &&
              UNIT_IDENTITY_AT_SYSTEM == 20 && UNIT_IDENTITY_AT_WACN == 24 && UNIT_IDENTITY_AT_PARAMETER == 28 &&
              UNIT_IDENTITY_NEEDS == 28 && UNIT_IDENTITY_BYTES == 36);

struct UnitIdentityMessage {
  uint32_t type = 0;
  uint32_t unit = 0;
  uint16_t system = 0;
  uint32_t wacn = 0;
  uint16_t parameter = 0;
};

// m: UNIT_IDENTITY_BYTES bytes with its head and address; fills bytes 12 on.
inline void msg_UnitIdentityPut(uint8_t* m, const UnitIdentityMessage& u) {
  for (uint32_t i = UNIT_IDENTITY_AT_TYPE; i < UNIT_IDENTITY_BYTES; i++) m[i] = 0;
  sys_PutBe32(m + UNIT_IDENTITY_AT_TYPE, u.type);
  sys_PutBe32(m + UNIT_IDENTITY_AT_UNIT, u.unit);
  sys_PutBe16(m + UNIT_IDENTITY_AT_SYSTEM, u.system);
  sys_PutBe32(m + UNIT_IDENTITY_AT_WACN, u.wacn);
  sys_PutBe16(m + UNIT_IDENTITY_AT_PARAMETER, u.parameter);
}
// m holds at least UNIT_IDENTITY_NEEDS bytes; the parameter reads 0 from a
// message that ends before it.
inline UnitIdentityMessage msg_UnitIdentityGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  UnitIdentityMessage u;
  u.type = sys_GetBe32(p + UNIT_IDENTITY_AT_TYPE);
  u.unit = sys_GetBe32(p + UNIT_IDENTITY_AT_UNIT);
  u.system = sys_GetBe16(p + UNIT_IDENTITY_AT_SYSTEM);
  u.wacn = sys_GetBe32(p + UNIT_IDENTITY_AT_WACN);
  u.parameter = m->size >= UNIT_IDENTITY_AT_PARAMETER + 2 ? sys_GetBe16(p + UNIT_IDENTITY_AT_PARAMETER) : 0;
  return u;
}

// ---- The serial command port's messages (serial_cmd, trunking) ---------------------

// ---- 0x2C39 the position text ------------------------------------------------------
// The radio's own NMEA output text for the serial command protocol, in the
// text-delivery layout the port's text delivery reads (the same layout as the
// NMEA forward 0x2C41, pers/services/location_relay.h, whose source record's
// first word is the identifier and whose word at source + 36 is the kind).
// Sent by the position feeds' fix listener for a kind-2 fix
// (pers/services/position_feeds.cpp); handled by the serial command port's
// text delivery (serial_cmd/long_reports.cpp), which sends one `l` frame per
// '$' sentence for kind 2.
//   +8  u32 identifier (0: the radio's own position, no unit)
//   +12 .. +43 zero
//   +44 u32 kind (2: sentences)
//   +48 u8  value (0)
//   +49 u8  status flag (0)
//   +50 the text, NUL-terminated, then two zero bytes
// Size: the text's length + POSITION_TEXT_BYTES (an empty text: 53 bytes).
// e.g. "$A" from byte 8: 00 00 00 00, 32 zero bytes, 00 00 00 02 00 00 24 41 00 00 00
constexpr uint16_t MSG_ID_POSITION_TEXT = 0x2C39;
constexpr uint32_t POSITION_TEXT_AT_IDENTIFIER = 8;
constexpr uint32_t POSITION_TEXT_AT_KIND = 44;
constexpr uint32_t POSITION_TEXT_AT_VALUE = 48;
constexpr uint32_t POSITION_TEXT_AT_FLAG = 49;
constexpr uint32_t POSITION_TEXT_AT_TEXT = 50;
constexpr uint16_t POSITION_TEXT_BYTES = 53;  // the least: an empty text
constexpr uint32_t POSITION_TEXT_KIND_SENTENCES = 2;
// The longest text carried (the NMEA output text: two sentences and a newline).
constexpr uint32_t POSITION_TEXT_MAX = 255;
static_assert(POSITION_TEXT_AT_IDENTIFIER == sizeof(TaskMessage) && POSITION_TEXT_AT_KIND == 44 &&
              POSITION_TEXT_AT_VALUE == POSITION_TEXT_AT_KIND + 4 && POSITION_TEXT_AT_FLAG == 49 &&
              POSITION_TEXT_AT_TEXT == 50 && POSITION_TEXT_BYTES == POSITION_TEXT_AT_TEXT + 3);

// m: POSITION_TEXT_BYTES + length bytes, the whole message, head included;
// length at most POSITION_TEXT_MAX. Returns the message's size.
inline uint16_t msg_PositionTextPut(uint8_t* m, uint32_t kind, const char* text, uint32_t length) {
  const auto size = static_cast<uint16_t>(POSITION_TEXT_BYTES + length);
  *reinterpret_cast<TaskMessage*>(m) = {size, MSG_ID_POSITION_TEXT, kind};
  std::memset(m + POSITION_TEXT_AT_IDENTIFIER, 0, size - POSITION_TEXT_AT_IDENTIFIER);
  sys_PutBe32(m + POSITION_TEXT_AT_KIND, POSITION_TEXT_KIND_SENTENCES);
  if (length != 0) std::memcpy(m + POSITION_TEXT_AT_TEXT, text, length);
  return size;
}

// ---- 0x2808 a key list record's key as the default key -------------------------------
// Sent by the serial command protocol's phone record function
// (pers/trunked/serial_functions.cpp, in the addressed form); handled by the
// trunked key commands (trunking/group_crypto_state.cpp, through the mode 2
// routing): with the flag the record's key becomes the default key; the key
// is resolved again and reported either way.
//   +8  the address: u8 3, u8 1, u8 this node, u8 this port
//   +12 u16 the key list record (table 0x1DE)
//   +14 u8  1: make it the default
//   +15 zero
// e.g. record 4 on node 1 port 0, from byte 8: 03 01 01 00 00 04 01 00
constexpr uint16_t MSG_ID_KEY_LIST_DEFAULT = 0x2808;
constexpr uint16_t KEY_LIST_DEFAULT_BYTES = 16;
constexpr uint32_t KEY_LIST_DEFAULT_AT_RECORD = 12;
constexpr uint32_t KEY_LIST_DEFAULT_AT_FLAG = 14;
static_assert(KEY_LIST_DEFAULT_AT_RECORD == MSG_ADDRESSED_AT_BODY &&
              KEY_LIST_DEFAULT_AT_FLAG == KEY_LIST_DEFAULT_AT_RECORD + 2 && KEY_LIST_DEFAULT_BYTES == 16);

// ---- 0x283F the priority-6 service session's open -----------------------------------
// Sent by the programmable actions' sub-command 23 going on
// (pers/services/programmable_actions.cpp); handled by the call services'
// priority-6 session (calls/service_sessions.cpp, call_OnMsg283F, through the
// PERS request dispatch), which opens a session on the zone-channel entry the
// value names (a value that names no entry is refused).
//   +8  the address: u8 6, u8 1 (the requester: node, port), u8 6, u8 1
//   +12 u32 the value: the zone-channel entry
//   +16 u32 0xFFFF
// e.g. entry 0x0102, from byte 8: 06 01 06 01 00 00 01 02 00 00 FF FF
constexpr uint16_t MSG_ID_SERVICE_SESSION_OPEN = 0x283F;
constexpr uint16_t SERVICE_SESSION_OPEN_BYTES = 20;
constexpr uint32_t SERVICE_SESSION_OPEN_AT_VALUE = 12;
constexpr uint32_t SERVICE_SESSION_OPEN_AT_SECOND = 16;
// The handler takes a message that holds the value.
constexpr uint32_t SERVICE_SESSION_OPEN_NEEDS = SERVICE_SESSION_OPEN_AT_VALUE + 4;
static_assert(SERVICE_SESSION_OPEN_AT_VALUE == MSG_ADDRESSED_AT_BODY &&
              SERVICE_SESSION_OPEN_AT_SECOND + 4 == SERVICE_SESSION_OPEN_BYTES);

// ---- The serial command port's messages to the PERS task ---------------------------

// ---- 0x0C35, 0x2845 .. 0x284A the remote unit session's notices --------------------
// Twelve bytes in the addressed form, no fields (core/msg_forms.h). Sent by
// the remote unit command session (serial_cmd/remote_session.cpp); handled by
// the PERS request dispatch (pers/core/pers_request_dispatch.cpp).
//   0x0C35 the radio session granted (from and to this node's own port):
//          scp_RemoteReady
//   0x2848 the session's start (A): requests held back
//   0x2845 the session's start (B): call_OnMsg2845
//   0x2849 the monitor allowed: call_OnMsg2849
//   0x2847 a code changed or the session's end: requests taken again
//   0x2846 the session's end (A): call_OnMsg2846
//   0x284A the session's end (B): call_OnMsg284A
// The six from address {3, 1, 3, 1}: from byte 8, 03 01 03 01.
constexpr uint16_t MSG_ID_REMOTE_SESSION_GRANTED = 0x0C35;
constexpr uint16_t MSG_ID_REMOTE_READY_A = 0x2848;
constexpr uint16_t MSG_ID_REMOTE_READY_B = 0x2845;
constexpr uint16_t MSG_ID_REMOTE_MONITOR = 0x2849;
constexpr uint16_t MSG_ID_REMOTE_CODE = 0x2847;
constexpr uint16_t MSG_ID_REMOTE_END_A = 0x2846;
constexpr uint16_t MSG_ID_REMOTE_END_B = 0x284A;
constexpr uint16_t REMOTE_NOTICE_BYTES = 12;
static_assert(REMOTE_NOTICE_BYTES == MSG_ADDRESSED_AT_BODY);

// ---- 0x2816 .. 0x2819 the remote unit session's radio values -----------------------
// The word form (core/msg_forms.h: +8 u32 the value). Sent by the remote
// session's U commands; handled by mode 2's routing (pers/mode2/mode2.cpp),
// which passes the word on to the CP task: 0x2816 (UE) as 0x1867 the
// transmit NAC, 0x2817 (UD) as 0x1868 the receive NAC, 0x2818 (UA) as 0x1869
// the unit id, 0x2819 (UC) as 0x186A the forced mode.
constexpr uint16_t MSG_ID_REMOTE_TX_NAC = 0x2816;
constexpr uint16_t MSG_ID_REMOTE_RX_NAC = 0x2817;
constexpr uint16_t MSG_ID_REMOTE_UNIT_ID = 0x2818;
constexpr uint16_t MSG_ID_REMOTE_FORCED_MODE = 0x2819;

// ---- 0x2838 the data link setting --------------------------------------------------
// Sent by the settings command's setting 5 (serial_cmd/settings_command.cpp)
// and the remote session's UZO (serial_cmd/remote_session.cpp); handled by
// the PERS request dispatch: 0 or 1 goes to the CP task as 0x182E, 2 or 3 as
// 0x182F, others nothing.
//   +8  the address: u8 3, u8 1, u8 3, u8 1
//   +12 u32 the value
// e.g. value 1, from byte 8: 03 01 03 01 00 00 00 01
constexpr uint16_t MSG_ID_DATA_LINK_SETTING = 0x2838;
constexpr uint16_t DATA_LINK_SETTING_BYTES = 16;
constexpr uint32_t DATA_LINK_SETTING_AT_VALUE = 12;
static_assert(DATA_LINK_SETTING_AT_VALUE == MSG_ADDRESSED_AT_BODY &&
              DATA_LINK_SETTING_AT_VALUE + 4 == DATA_LINK_SETTING_BYTES);


// ---- 0x2C0B, 0x2C0C the console tunnel's replies -----------------------------------
// Sent by the serial command port's console tunnel (serial_cmd/query_command.cpp,
// the console's reply hook and its supervision) to the PERS task, where the
// port's report translator hands them to scp_ConsoleTunnelReport.
//   0x2C0B (16): +8 u32 the tunnelled command's number, +12 u32 a value
//   0x2C0C (20): +8 u32 the number, +12 u32 the final status, +16 u8 1 when
//                the status is an error, +17 .. +19 zero
constexpr uint16_t MSG_ID_TUNNEL_VALUE = 0x2C0B;
constexpr uint16_t MSG_ID_TUNNEL_END = 0x2C0C;
constexpr uint16_t TUNNEL_VALUE_BYTES = 16;
constexpr uint16_t TUNNEL_END_BYTES = 20;
constexpr uint32_t TUNNEL_AT_NUMBER = 8;
constexpr uint32_t TUNNEL_AT_VALUE = 12;  // 0x2C0B's value, 0x2C0C's status
constexpr uint32_t TUNNEL_END_AT_ERROR = 16;
static_assert(TUNNEL_AT_NUMBER == sizeof(TaskMessage) && TUNNEL_AT_VALUE + 4 == TUNNEL_VALUE_BYTES &&
              TUNNEL_END_AT_ERROR == TUNNEL_VALUE_BYTES && TUNNEL_END_AT_ERROR + 4 == TUNNEL_END_BYTES);

// ---- 0x2C0D, 0x2C0E, 0x2C1E the channel reports asked for --------------------------
// Events (core/msg_forms.h, value 0). Sent by the settings command
// (0x2C0D, 0x2C0E) and the report translator's channel step (0x2C1E) of the
// serial command port; handled by its report translator: 0x2C0D a forced
// channel report, 0x2C0E a forced channel-name report, 0x2C1E a channel
// report when changed.
constexpr uint16_t MSG_ID_CHANNEL_REPORT_FORCED = 0x2C0D;
constexpr uint16_t MSG_ID_CHANNEL_NAME_FORCED = 0x2C0E;
constexpr uint16_t MSG_ID_CHANNEL_REPORT = 0x2C1E;

// ---- 0x2C56, 0x2C57 the services busy and idle -------------------------------------
// Twelve bytes, no field read. Sent as events (core/msg_forms.h) by the
// alert service (calls/slots/alert_service.cpp: the first slot busy, the last
// idle), the request services' session flag (pers/status/small_services.cpp)
// and the serial command port's extension group switch
// (serial_cmd/extension_groups.cpp); handled by the port's report
// translator: 0x2C56 code 7, 0x2C57 code 8 and a not-ready report pending.
constexpr uint16_t MSG_ID_SERVICES_BUSY = 0x2C56;
constexpr uint16_t MSG_ID_SERVICES_IDLE = 0x2C57;

// ---- 0x1D28 the zone selection's result --------------------------------------------
// Sent by the serial command port's zone selection (serial_cmd/scp_reports.cpp,
// for 0x1D27) to the PERS task; handled by its report translator: result 0
// gives the error frame "003", then the idle marker.
//   +8 .. +11 zero
//   +12 u16 the result (0 failed)
//   +14 .. +15 zero
constexpr uint16_t MSG_ID_ZONE_RESULT = 0x1D28;
constexpr uint16_t ZONE_RESULT_BYTES = 16;
constexpr uint32_t ZONE_RESULT_AT_RESULT = 12;
// The handler takes a message that holds the result.
constexpr uint32_t ZONE_RESULT_NEEDS = ZONE_RESULT_AT_RESULT + 2;
static_assert(ZONE_RESULT_AT_RESULT == MSG_ADDRESSED_AT_BODY && ZONE_RESULT_NEEDS + 2 == ZONE_RESULT_BYTES);

// ---- 0x2C05, 0x142F the alert service's slot reports -------------------------------
// Sent one after the other, each 20 bytes, by the alert service's slot report
// (calls/slots/alert_service.cpp). 0x2C05 is handled by the PERS channel
// information requests (pers/services/pers_channel_info.cpp: the slot event
// 0x1C70 to the requester) and by the serial command port's report
// translator (code 2); no service acts on 0x142F (the PERS routing takes it
// and drops it).
//   +8  u8  the requester's node
//   +9  u8  the requester's port
//   +10 .. +11 zero (the receiver half of the address is not the service's)
//   +12 u32 the slot
//   +16 u32 the value
// e.g. slot 1, value 2 for node 4 port 2, from byte 8:
//   04 02 00 00 00 00 00 01 00 00 00 02
constexpr uint16_t MSG_ID_ALERT_SLOT_REPORT = 0x2C05;
constexpr uint16_t MSG_ID_ALERT_SLOT_REPORT_B = 0x142F;
constexpr uint16_t ALERT_SLOT_REPORT_BYTES = 20;
constexpr uint32_t ALERT_SLOT_REPORT_AT_NODE = 8;
constexpr uint32_t ALERT_SLOT_REPORT_AT_PORT = 9;
constexpr uint32_t ALERT_SLOT_REPORT_AT_SLOT = 12;
constexpr uint32_t ALERT_SLOT_REPORT_AT_VALUE = 16;
static_assert(ALERT_SLOT_REPORT_AT_NODE == MSG_ADDRESSED_AT_ADDRESS && ALERT_SLOT_REPORT_AT_SLOT == MSG_ADDRESSED_AT_BODY &&
              ALERT_SLOT_REPORT_AT_VALUE + 4 == ALERT_SLOT_REPORT_BYTES);

// m: ALERT_SLOT_REPORT_BYTES bytes; the whole message, head included.
inline void msg_AlertSlotReportPut(uint8_t* m, uint16_t id, uint32_t kind, uint8_t node, uint8_t port, uint32_t slot,
                                   uint32_t value) {
  sys_AddressedPut(m, ALERT_SLOT_REPORT_BYTES, id, kind, {node, port, 0, 0});
  sys_PutBe32(m + ALERT_SLOT_REPORT_AT_SLOT, slot);
  sys_PutBe32(m + ALERT_SLOT_REPORT_AT_VALUE, value);
}

// ---- 0x281D the supervision ping ---------------------------------------------------
// Twelve bytes in the addressed form (from and to this node's own port), no
// fields. Sent by the serial command port's supervision query
// (serial_cmd/query_command.cpp); handled by the PERS common dispatch
// (call_ServiceTableMessage281D).
constexpr uint16_t MSG_ID_SUPERVISION_PING = 0x281D;
constexpr uint16_t SUPERVISION_PING_BYTES = 12;
static_assert(SUPERVISION_PING_BYTES == MSG_ADDRESSED_AT_BODY);

// ---- 0x281E, 0x282F, 0x2830 the serial call commands' events -----------------------
// Events (core/msg_forms.h, value 0; no field read). Sent by the serial
// command port's call commands (serial_cmd/scp_commands.cpp): 0x281E the
// call answered (the common dispatch's pers_UnitCallEnd), 0x282F the call
// cancelled and 0x2830 the call ended (the request dispatch's call services).
constexpr uint16_t MSG_ID_CALL_ANSWER = 0x281E;
constexpr uint16_t MSG_ID_CALL_CANCEL = 0x282F;
constexpr uint16_t MSG_ID_CALL_END = 0x2830;

// ---- 0x2832 the level switch off ---------------------------------------------------
// The word form (core/msg_forms.h: +8 u32 1; no field read). Sent by the
// settings command's level switch (serial_cmd/settings_command.cpp); handled
// by the request dispatch (pers_OnMsg2832: the current group cleared).
constexpr uint16_t MSG_ID_LEVEL_OFF = 0x2832;

// ---- 0x2C47 the recent list changed ------------------------------------------------
// An event (core/msg_forms.h, value 0; no field read). Sent by trunking's
// report hooks (trunking/report_hooks.cpp) after the recent count 0x2C46;
// handled by the PERS hub's list slots (ui_ListSlotsOnEvent: the open recent
// lists are read again).
constexpr uint16_t MSG_ID_RECENT_CHANGED = 0x2C47;

// ---- 0x2C0A the link quality's message report --------------------------------------
// An event (core/msg_forms.h: +8 u8 1 the message was received, 0 not). Sent
// by trunking's link quality per message while its per-message report is on
// (trunking/trk_quality.cpp); handled by the serial command port's report
// translator, which writes the raw line "MRx:<byte>\r" while its MRx switch
// is on.
constexpr uint16_t MSG_ID_QUALITY_REPORT = 0x2C0A;

// ---- 0x2837 the unit monitor's session flag ----------------------------------------
// Sent by the serial command port's unit monitor setting
// (serial_cmd/settings_command.cpp); handled by the request services' session
// flag (pers/status/small_services.cpp, pers_OnMsg2837): 1 opens the
// session (0x2C56 follows), 0 ends it (0x2C57).
//   +8  the address: u8 4, u8 1, u8 4, u8 1
//   +12 u32 the flag
// e.g. on, from byte 8: 04 01 04 01 00 00 00 01
constexpr uint16_t MSG_ID_SESSION_FLAG_SET = 0x2837;
constexpr uint16_t SESSION_FLAG_SET_BYTES = 16;
constexpr uint32_t SESSION_FLAG_SET_AT_FLAG = 12;
static_assert(SESSION_FLAG_SET_AT_FLAG == MSG_ADDRESSED_AT_BODY && SESSION_FLAG_SET_AT_FLAG + 4 == SESSION_FLAG_SET_BYTES);

// ---- 0x2C01 the trunked status -----------------------------------------------------
// Sent by trunking's site events (trunking/site_events.cpp, in the PERS hub's
// reply form); handled by the serial command port's report translator (the
// numeric status report "3C..."). The site fields are 0 while not registered.
//   +8  u16 the RFSS id (where the address's sender half would be)
//   +10 u16 the site id
//   +12 u16 the selected group
//   +14 u8  the channel's identifier, +15 zero
//   +16 u16 the channel number, +18 .. +19 zero
//   +20 u32 the site hunt state
//   +24 u32 the status word
constexpr uint16_t MSG_ID_TRUNKED_STATUS = 0x2C01;
constexpr uint16_t TRUNKED_STATUS_BYTES = 28;
constexpr uint32_t TRUNKED_STATUS_AT_RFSS = 8;
constexpr uint32_t TRUNKED_STATUS_AT_SITE = 10;
constexpr uint32_t TRUNKED_STATUS_AT_GROUP = 12;
constexpr uint32_t TRUNKED_STATUS_AT_IDENTIFIER = 14;
constexpr uint32_t TRUNKED_STATUS_AT_CHANNEL = 16;
constexpr uint32_t TRUNKED_STATUS_AT_HUNT = 20;
constexpr uint32_t TRUNKED_STATUS_AT_STATUS = 24;
static_assert(TRUNKED_STATUS_AT_RFSS == sizeof(TaskMessage) && TRUNKED_STATUS_AT_GROUP == 12 &&
              TRUNKED_STATUS_AT_CHANNEL == 16 && TRUNKED_STATUS_AT_STATUS + 4 == TRUNKED_STATUS_BYTES);

// ==== The session slots' (calls/slots) ==========================================

// ---- 0x141F the alert mode's end ---------------------------------------------------
// The alert-mode timer ran out. Sent by the timer's expiry in the alert
// service (calls/slots/alert_service.cpp); handled by call_OnRequest141F
// through the PERS request table, which reads no field: it leaves the alert
// mode unless a held slot is active.
//   the event form (core/msg_forms.h): 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_ALERT_MODE_END = 0x141F;

// ---- 0x1CA9 the zone list request ---------------------------------------------------
// A selection names a zone-list record. Sent by the channel requests
// (calls/slots/channel_requests.cpp, kind 1) and by the user interface's
// head value change (mmi/engine/ui_requests.cpp, kinds 0, 1 and 2), built
// on the heap in the addressed form; handled by call_OnMsg1CA9 (the call
// request manager, calls/data_support.cpp) through the PERS request table:
// kind 0 holds the channel, 1 changes the default, 2 changes the list.
//   +8  u8  the requester's node
//   +9  u8  the requester's port
//   +10 u8  this node, +11 u8 its port
//   +12 u16 the zone-list record
//   +14 .. +15 zero
//   +16 u32 the kind
// e.g. record 0x0110, kind 1 from node 4 port 2, from byte 8:
//   04 02 01 00 01 10 00 00 00 00 00 01
constexpr uint16_t MSG_ID_ZONE_LIST_REQUEST = 0x1CA9;
constexpr uint16_t ZONE_LIST_REQUEST_BYTES = 20;
constexpr uint32_t ZONE_LIST_REQUEST_AT_RECORD = 12;
constexpr uint32_t ZONE_LIST_REQUEST_AT_KIND = 16;
static_assert(ZONE_LIST_REQUEST_AT_RECORD == MSG_ADDRESSED_AT_BODY && ZONE_LIST_REQUEST_AT_KIND == ZONE_LIST_REQUEST_AT_RECORD + 4 &&
              ZONE_LIST_REQUEST_BYTES == ZONE_LIST_REQUEST_AT_KIND + 4);

struct ZoneListRequest {
  uint16_t record = 0;
  uint32_t kind = 0;
};

// m: ZONE_LIST_REQUEST_BYTES bytes with the head and the address already
// written (the heap-built reply); puts the fields and zeroes the gap.
inline void msg_ZoneListRequestPut(uint8_t* m, const ZoneListRequest& r) {
  sys_PutBe16(m + ZONE_LIST_REQUEST_AT_RECORD, r.record);
  m[ZONE_LIST_REQUEST_AT_RECORD + 2] = m[ZONE_LIST_REQUEST_AT_RECORD + 3] = 0;
  sys_PutBe32(m + ZONE_LIST_REQUEST_AT_KIND, r.kind);
}
// m holds at least ZONE_LIST_REQUEST_BYTES bytes.
inline ZoneListRequest msg_ZoneListRequestGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe16(p + ZONE_LIST_REQUEST_AT_RECORD), sys_GetBe32(p + ZONE_LIST_REQUEST_AT_KIND)};
}

// ---- 0x2C32 the power limit started -------------------------------------------------
// The request services started with the transmit power limit on. Sent by the
// power limit switch (calls/slots/power_limit.cpp); handled by the PERS
// system messages (pers/core/sys_messages.cpp), which set the hub flag.
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_POWER_LIMIT_STARTED = 0x2C32;

// ---- 0x2C36, 0x2C37 the radio status request on and off --------------------------------
// 0x2C36: the alert service's second mode allowed (calls/slots/alert_service.cpp);
// 0x2C37: that mode no longer allowed, or the selection poked by the request
// posting (calls/slots/request_posting.cpp). Handled by the channel
// information (pers/services/pers_channel_info.cpp: the radio status
// request's bit 0 on, off) and by the I/O functions
// (pers/services/io_functions.cpp, On2C36 and On2C37); no field is read.
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_RADIO_STATUS_ON = 0x2C36;
constexpr uint16_t MSG_ID_RADIO_STATUS_OFF = 0x2C37;

// ---- 0x2C43, 0x2C44 the alert mode's held slot on and the mode left --------------------
// The alert service (calls/slots/alert_service.cpp): 0x2C43 the 40 ms
// notification of a held slot; 0x2C44 the alert mode left. Handled by the I/O
// functions (pers/services/io_functions.cpp, On2C43 and On2C44: function 23
// on, off); no field is read.
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_ALERT_HELD_ON = 0x2C43;
constexpr uint16_t MSG_ID_ALERT_MODE_LEFT = 0x2C44;

// ==== The engine's messages to the serial command port (mmi/engine -> serial_cmd) ====
// Requests of the user interface (mmi/engine/ui_requests.cpp's request
// head: 8 the peer's node, 9 its port, 10 the local node, 11 0; kind 0x7E)
// that the PERS task hands to the serial command port's report translator
// (serial_cmd/scp_reports.cpp) while a session exists.

// ---- 0x1C6D the start mode -----------------------------------------------------------
// Sent by the engine leaving start mode 0 (mmi/engine/startup_modes.cpp);
// handled by the report translator: value 1 in line mode, while the port
// change report is not off, reports code 31 with 0. The engine sends 0.
//   +8 .. +11 the request head
//   +12 u32 the value
// e.g. from byte 12: 00 00 00 00
constexpr uint16_t MSG_ID_START_MODE = 0x1C6D;
constexpr uint16_t START_MODE_BYTES = 16;
constexpr uint32_t START_MODE_AT_VALUE = 12;
static_assert(START_MODE_AT_VALUE == MSG_ADDRESSED_AT_BODY && START_MODE_AT_VALUE + 4 == START_MODE_BYTES);

// ---- 0x1CDC .. 0x1CDF, 0x1D20 the remote display's reports ----------------------------
// Sent by the engine's remote display session (mmi/engine/remote_display.cpp)
// to its peer; handled by the report translator as keypad and list reports
// (0x1CDC "0"; 0x1CDD "F" and the status's last digit; 0x1CDE "2" and the
// position; 0x1CDF "1" a drawn text, "4000" then "00" a title line; 0x1D20
// "5" the summary).
//   0x1CDC  16  accepted / update start: +12 u16 0
//   0x1CDD  16  update status: +12 u16 (0 complete, 2 busy, 6 complete with
//               captured texts lost, else the refresh outcome)
//   0x1CDE  20  text position: +12 u16 x, +14 u16 y, +16 u16 window, +18 u8 font
//   0x1CDF  152 text: +12 u16 what (0 drawn, 1 title line), +14 u16 x or the
//               item, +16 u16 y or the kind, +18 u16 window, +20 u8 length
//               (at most 130), the text from +21, zero-terminated
//   0x1D20  156 screen summary: +12 u32 remote screen number, +16 u32 remote
//               kind, +20/+21/+22 u8 the three texts' lengths, +23 u8 their
//               total, the texts from +24 (at most 130 characters and a zero)
// e.g. 0x1CDD status 6, from byte 12: 00 06 00 00
constexpr uint16_t MSG_ID_REMOTE_ACCEPT = 0x1CDC;
constexpr uint16_t MSG_ID_REMOTE_STATUS = 0x1CDD;
constexpr uint16_t MSG_ID_REMOTE_POSITION = 0x1CDE;
constexpr uint16_t MSG_ID_REMOTE_TEXT = 0x1CDF;
constexpr uint16_t MSG_ID_HEAD_STATUS = 0x1D20;
constexpr uint16_t REMOTE_ACCEPT_BYTES = 16;
constexpr uint16_t REMOTE_STATUS_BYTES = 16;
constexpr uint32_t REMOTE_STATUS_AT_STATUS = 12;
constexpr uint16_t REMOTE_POSITION_BYTES = 20;
constexpr uint32_t REMOTE_POSITION_AT_X = 12;
constexpr uint32_t REMOTE_POSITION_AT_Y = 14;
constexpr uint32_t REMOTE_POSITION_AT_WINDOW = 16;
constexpr uint32_t REMOTE_POSITION_AT_FONT = 18;
constexpr uint16_t REMOTE_TEXT_BYTES = 152;
constexpr uint32_t REMOTE_TEXT_AT_WHAT = 12;
constexpr uint32_t REMOTE_TEXT_AT_A = 14;
constexpr uint32_t REMOTE_TEXT_AT_B = 16;
constexpr uint32_t REMOTE_TEXT_AT_WINDOW = 18;
constexpr uint32_t REMOTE_TEXT_AT_LENGTH = 20;
constexpr uint32_t REMOTE_TEXT_AT_TEXT = 21;
constexpr uint32_t REMOTE_TEXT_ROOM = 130;
constexpr uint16_t HEAD_STATUS_BYTES = 156;
constexpr uint32_t HEAD_STATUS_AT_NUMBER = 12;
constexpr uint32_t HEAD_STATUS_AT_KIND = 16;
constexpr uint32_t HEAD_STATUS_AT_LENGTHS = 20;  // three bytes
constexpr uint32_t HEAD_STATUS_AT_TOTAL = 23;
constexpr uint32_t HEAD_STATUS_AT_TEXTS = 24;
constexpr uint32_t HEAD_STATUS_AREA = 131;  // the texts and their zero
static_assert(REMOTE_STATUS_AT_STATUS == MSG_ADDRESSED_AT_BODY && REMOTE_STATUS_AT_STATUS + 4 == REMOTE_STATUS_BYTES &&
              REMOTE_ACCEPT_BYTES == 16);
static_assert(REMOTE_POSITION_AT_X == 12 && REMOTE_POSITION_AT_Y == 14 && REMOTE_POSITION_AT_WINDOW == 16 &&
              REMOTE_POSITION_AT_FONT == 18 && REMOTE_POSITION_AT_FONT + 2 == REMOTE_POSITION_BYTES);
static_assert(REMOTE_TEXT_AT_WHAT == 12 && REMOTE_TEXT_AT_A == 14 && REMOTE_TEXT_AT_B == 16 &&
              REMOTE_TEXT_AT_WINDOW == 18 && REMOTE_TEXT_AT_LENGTH == 20 &&
              REMOTE_TEXT_AT_TEXT + REMOTE_TEXT_ROOM + 1 == REMOTE_TEXT_BYTES);
static_assert(HEAD_STATUS_AT_NUMBER == 12 && HEAD_STATUS_AT_KIND == 16 && HEAD_STATUS_AT_TOTAL == 23 &&
              HEAD_STATUS_AT_TEXTS + HEAD_STATUS_AREA + 1 == HEAD_STATUS_BYTES);

// ---- 0x1D27 the zone selection ------------------------------------------------------
// The engine's reply to 0x1D26 (mmi/engine/ui_requests.cpp,
// mmi_PostReply1D27: the two words of the notification, sent as a copy);
// handled by the report translator's zone selection, which selects the
// channel and answers 0x1D28.
//   +8 the local node, +9 0, +10 the local node, +11 0
//   +12 u32 the zone, +16 u32 the channel
// e.g. zone 2, channel 5, from byte 12: 00 00 00 02 00 00 00 05
constexpr uint16_t MSG_ID_ZONE_SELECT = 0x1D27;
constexpr uint16_t ZONE_SELECT_BYTES = 20;
constexpr uint32_t ZONE_SELECT_AT_ZONE = 12;
constexpr uint32_t ZONE_SELECT_AT_CHANNEL = 16;
static_assert(ZONE_SELECT_AT_ZONE == MSG_ADDRESSED_AT_BODY && ZONE_SELECT_AT_CHANNEL + 4 == ZONE_SELECT_BYTES);
// ==== The Bluetooth manager's, the device API's, the heads', the low user
// ==== interface's, the texts' and the accessory data link's (Bluetooth,
// ==== Bluetooth/port, device_api, device_api/resources, mmi/heads, mmi/low,
// ==== mmi/texts, packet_data/accessory; and 0x0C03, which the scan named
// ==== under Bluetooth/port for the controller's reset command) ==============

// ---- 0x0C03 the transmit lock-out ------------------------------------------------------
// The transmit time-out's lock-out began (state 0, at the time-out when a
// lock-out is set) or ended (state 1, the lock-out timer ran). Sent by the
// transmit time-out (cp/channel/tx_timeout.cpp); handled by call_OnEvent0C03
// (calls/call_pending.cpp) through the PERS request table, which takes the
// state as the session objects' mode event (a state above 1 is a fault of
// the sender).
//   the word form (core/msg_forms.h): 12 bytes, +8 u32 the state
// e.g. the lock-out begins, from byte 8: 00 00 00 00
constexpr uint16_t MSG_ID_TX_LOCKOUT = 0x0C03;

// ---- 0x2C45 the device search's progress, 0x2C46 the paired devices changed ----------
// Two small notices of the Bluetooth device manager
// (Bluetooth/connection_manager.cpp, on the PERS task; none while the manager
// is suspended). Handled by the PERS hub's list slots (ui_ListSlotsOnEvent),
// which hand them to the open Bluetooth lists (ui/lists/bt_lists.cpp: kind
// 41 the devices found, kind 42 the paired devices). No address.
//   0x2C45: +8 u8 the selectable devices found, +9 u8 1 while the search runs
//   0x2C46: +8 u8 the position to select, +9 u8 1 to move there,
//           +10 u8 the paired count
//   +10 (0x2C45) / +11 .. zero
// e.g. 0x2C46, position 2, move, 3 paired, from byte 8: 02 01 03 00
constexpr uint16_t MSG_ID_BT_SEARCH = 0x2C45;
constexpr uint16_t MSG_ID_BT_PAIRED = 0x2C46;
constexpr uint16_t BT_LIST_NOTICE_BYTES = 12;
constexpr uint32_t BT_SEARCH_AT_FOUND = 8;
constexpr uint32_t BT_SEARCH_AT_RUNNING = 9;
constexpr uint32_t BT_SEARCH_NEEDS = BT_SEARCH_AT_RUNNING + 1;
constexpr uint32_t BT_PAIRED_AT_POSITION = 8;
constexpr uint32_t BT_PAIRED_AT_MOVE = 9;
constexpr uint32_t BT_PAIRED_AT_COUNT = 10;
constexpr uint32_t BT_PAIRED_NEEDS = BT_PAIRED_AT_COUNT + 1;
static_assert(BT_SEARCH_AT_FOUND == sizeof(TaskMessage) && BT_PAIRED_AT_POSITION == sizeof(TaskMessage) &&
              BT_PAIRED_NEEDS < BT_LIST_NOTICE_BYTES && BT_LIST_NOTICE_BYTES == 12);

struct BtSearchNotice {
  uint8_t found = 0;
  uint8_t running = 0;
};
struct BtPairedNotice {
  uint8_t position = 0;
  uint8_t move = 0;
  uint8_t count = 0;
};

// m: BT_LIST_NOTICE_BYTES bytes with its head; fills the body.
inline void msg_BtSearchPut(uint8_t* m, const BtSearchNotice& n) {
  for (uint32_t i = sizeof(TaskMessage); i < BT_LIST_NOTICE_BYTES; i++) m[i] = 0;
  m[BT_SEARCH_AT_FOUND] = n.found;
  m[BT_SEARCH_AT_RUNNING] = n.running;
}
// m holds at least BT_SEARCH_NEEDS bytes.
inline BtSearchNotice msg_BtSearchGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {p[BT_SEARCH_AT_FOUND], p[BT_SEARCH_AT_RUNNING]};
}
// m: BT_LIST_NOTICE_BYTES bytes with its head; fills the body.
inline void msg_BtPairedPut(uint8_t* m, const BtPairedNotice& n) {
  for (uint32_t i = sizeof(TaskMessage); i < BT_LIST_NOTICE_BYTES; i++) m[i] = 0;
  m[BT_PAIRED_AT_POSITION] = n.position;
  m[BT_PAIRED_AT_MOVE] = n.move;
  m[BT_PAIRED_AT_COUNT] = n.count;
}
// m holds at least BT_PAIRED_NEEDS bytes.
inline BtPairedNotice msg_BtPairedGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {p[BT_PAIRED_AT_POSITION], p[BT_PAIRED_AT_MOVE], p[BT_PAIRED_AT_COUNT]};
}

// ---- 0x1CA0 the user interface's notice ----------------------------------------------
// An indication switched, or a user-interface state reported. Sent by the
// engine's event records (mmi/low/event_records.cpp, heap, kind 126);
// handled by the PERS hub (zone_Message1CA0: the announcement queue,
// trunking/announce_queue.cpp), which reads the category as the request's
// type, the type as its kind, the two values, and forced as the action.
//   +8  .. +11 the address: local node, port 0, local node, port 0
//   +12 u32 the category: 1 an indication, 2 a state
//   +16 u32 the state's type (0 for an indication)
//   +20 u16 the first value (an indication's id), +22 u16 the second (0xFFFF)
//   +24 u32 forced: an indication 0 on, 1 off; a state 0 live, 1 forced
// e.g. indication 119 on, from byte 12: 00 00 00 01 00 00 00 00 00 77 FF FF 00 00 00 00
constexpr uint16_t MSG_ID_UI_NOTICE = 0x1CA0;
constexpr uint16_t UI_NOTICE_MESSAGE_BYTES = 28;
constexpr uint32_t UI_NOTICE_AT_CATEGORY = 12;
constexpr uint32_t UI_NOTICE_AT_TYPE = 16;
constexpr uint32_t UI_NOTICE_AT_FIRST = 20;
constexpr uint32_t UI_NOTICE_AT_SECOND = 22;
constexpr uint32_t UI_NOTICE_AT_FORCED = 24;
static_assert(UI_NOTICE_AT_CATEGORY == MSG_ADDRESSED_AT_BODY && UI_NOTICE_AT_TYPE == 16 && UI_NOTICE_AT_FIRST == 20 &&
              UI_NOTICE_AT_SECOND == 22 && UI_NOTICE_AT_FORCED + 4 == UI_NOTICE_MESSAGE_BYTES);

struct UiNotice {
  uint32_t category = 0;
  uint32_t type = 0;
  uint16_t first = 0;
  uint16_t second = 0;
  uint32_t forced = 0;
};

// m: UI_NOTICE_MESSAGE_BYTES bytes with its head and address; fills the fields.
inline void msg_UiNoticePut(uint8_t* m, const UiNotice& n) {
  sys_PutBe32(m + UI_NOTICE_AT_CATEGORY, n.category);
  sys_PutBe32(m + UI_NOTICE_AT_TYPE, n.type);
  sys_PutBe16(m + UI_NOTICE_AT_FIRST, n.first);
  sys_PutBe16(m + UI_NOTICE_AT_SECOND, n.second);
  sys_PutBe32(m + UI_NOTICE_AT_FORCED, n.forced);
}

// ---- 0x1C6E a head's report ------------------------------------------------------------
// A control head's settings, sent when the head registers (notification
// 0x1C6B sub-kind 0 for its node). Sent by the heads' buttons
// (mmi_PostHeadReport, mmi/heads/buttons.cpp; heap, kind 126); handled by the
// PERS hub (ZoneControl, pers/core/pers_hub.cpp): the announcement queue's
// alert settings (zone_Message1C6E, trunking/announce_queue.cpp), then 0x1C71
// with the byte at +30.
//   +8  u8 the head's node, +9 port 0, +10 the local node, +11 the local port
//   +12 u8  tones on
//   +16 u32 the second enable (0 or 1)
//   +20 u8  restricted B
//   +24 u32 the selection mode (0, 1 or 2)
//   +28 u8  restricted A, +29 u8 the level selection, +30 u8 the inhibit
//   +31 u8  1 when the node is the active head's
// e.g. tones on, enable 1, mode 2, level 1, the active head's, from byte 12:
//   01 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02 00 01 00 01
constexpr uint16_t MSG_ID_HEAD_REPORT = 0x1C6E;
constexpr uint16_t HEAD_REPORT_BYTES = 32;
constexpr uint32_t HEAD_REPORT_AT_TONES = 12;
constexpr uint32_t HEAD_REPORT_AT_ENABLE2 = 16;
constexpr uint32_t HEAD_REPORT_AT_RESTRICT_B = 20;
constexpr uint32_t HEAD_REPORT_AT_MODE = 24;
constexpr uint32_t HEAD_REPORT_AT_RESTRICT_A = 28;
constexpr uint32_t HEAD_REPORT_AT_LEVEL = 29;
constexpr uint32_t HEAD_REPORT_AT_INHIBIT = 30;
constexpr uint32_t HEAD_REPORT_AT_ACTIVE = 31;
// The hub reads up to the inhibit byte.
constexpr uint32_t HEAD_REPORT_NEEDS = HEAD_REPORT_AT_INHIBIT + 1;
static_assert(HEAD_REPORT_AT_TONES == MSG_ADDRESSED_AT_BODY && HEAD_REPORT_AT_ENABLE2 == 16 &&
              HEAD_REPORT_AT_RESTRICT_B == 20 && HEAD_REPORT_AT_MODE == 24 && HEAD_REPORT_AT_RESTRICT_A == 28 &&
              HEAD_REPORT_AT_LEVEL == 29 && HEAD_REPORT_AT_INHIBIT == 30 && HEAD_REPORT_AT_ACTIVE + 1 == HEAD_REPORT_BYTES);

// ---- 0x1CFD a location request ---------------------------------------------------------
// A request about location. Sent by the heads' location requests
// (mmi_LocationRequestSend, mmi/heads/location_requests.cpp; heap, kind 126,
// from the requesting head's node, port 0) and by the location relay's own
// post (pers_LocationRequestPost, pers/services/location_relay.cpp: kind
// only, from the given port). Handled on the PERS task by the location relay
// (pers_LocationRequestRelay: 1 query, 3 availability, 4 set the mode from
// the value) and by the hub's NMEA output (the tracked units' request,
// location/units/tracked_units.cpp, which reads the text too).
//   +8  u8 the requester's node, +9 its port, +10 the local node, +11 port 0
//   +12 u32 the kind (0, 1, 3..13)
//   +16 u32 the value (the argument)
//   +20 u8  the text's length (0..8)
//   +21 the text: at most 8 characters and a zero (9 bytes); all zero for none
//   +30 .. +31 zero
// e.g. kind 8 with "ABCDEFGH", from byte 12: 00 00 00 08 00 00 00 00 08 41 42 .. 48 00
constexpr uint16_t MSG_ID_LOCATION_REQUEST = 0x1CFD;
constexpr uint16_t LOCATION_REQUEST_BYTES = 32;
constexpr uint32_t LOCATION_REQUEST_AT_KIND = 12;
constexpr uint32_t LOCATION_REQUEST_AT_VALUE = 16;
constexpr uint32_t LOCATION_REQUEST_AT_TEXT_LENGTH = 20;
constexpr uint32_t LOCATION_REQUEST_AT_TEXT = 21;
constexpr uint32_t LOCATION_REQUEST_TEXT_MAX = 8;
// The relay reads the kind and the value.
constexpr uint32_t LOCATION_REQUEST_NEEDS = LOCATION_REQUEST_AT_VALUE + 4;
static_assert(LOCATION_REQUEST_AT_KIND == MSG_ADDRESSED_AT_BODY && LOCATION_REQUEST_AT_VALUE == 16 &&
              LOCATION_REQUEST_AT_TEXT_LENGTH == LOCATION_REQUEST_NEEDS && LOCATION_REQUEST_AT_TEXT == 21 &&
              LOCATION_REQUEST_AT_TEXT + LOCATION_REQUEST_TEXT_MAX + 1 + 2 == LOCATION_REQUEST_BYTES);

// ---- 0x1D52 the location info (an action by key with its parameters) -------------------
// The heads hand the last location result's action back to the programmable
// actions: sent by mmi_LocationInfoSend (mmi/heads/location_requests.cpp; from
// the local node, port 4), the fields copied from the same places of the
// last 0x1D51; handled by pers_ActionMessage1D52
// (pers/services/programmable_actions.cpp), which runs the key's action and
// answers 0x1D53.
//   +8  u8 the sender's node, +9 port 4, +10 the local node, +11 port 0
//   +12 u16 the channel
//   +16 u32 the key
//   +20 u8  the action's byte
//   +24 u32 the first parameter, +28 u32 the second
// e.g. channel 0x1234, key 94, byte 3, parameters 0xA1B2C3D4 and 5, from byte 12:
//   12 34 00 00 00 00 00 5E 03 00 00 00 A1 B2 C3 D4 00 00 00 05
constexpr uint16_t MSG_ID_LOCATION_INFO = 0x1D52;
constexpr uint16_t LOCATION_INFO_BYTES = 32;
constexpr uint32_t LOCATION_INFO_AT_CHANNEL = 12;
constexpr uint32_t LOCATION_INFO_AT_KEY = 16;
constexpr uint32_t LOCATION_INFO_AT_BYTE = 20;
constexpr uint32_t LOCATION_INFO_AT_PARAM1 = 24;
constexpr uint32_t LOCATION_INFO_AT_PARAM2 = 28;
static_assert(LOCATION_INFO_AT_CHANNEL == MSG_ADDRESSED_AT_BODY && LOCATION_INFO_AT_KEY == 16 &&
              LOCATION_INFO_AT_BYTE == 20 && LOCATION_INFO_AT_PARAM1 == 24 &&
              LOCATION_INFO_AT_PARAM2 + 4 == LOCATION_INFO_BYTES);

// ---- 0x1C49 a unit service request -----------------------------------------------------
// The user interface asks trunking's unit services for a service (a status
// update, a call, a channel request ...). Sent by the texts' line requests
// (mmi_PostPersRequest1C49Text and its short forms, mmi/texts/line_requests.cpp,
// called by the list instances and the home screen; heap, kind 126, the
// local node and port both ways); handled by the operating-mode-2 routing
// (pers/mode2/mode2.cpp) in trunking's unit services
// (trk_HandleUiServiceRequest, trunking/unit_services_send.cpp), which reads
// the typed text only as far as the message holds it. The I/O functions'
// stop rule (pers/services/alert_outputs.cpp) watches it too.
//   +8  .. +11 the address
//   +12 u32 auxiliary C
//   +16 u32 the service type
//   +20 u32 auxiliary A
//   +24 u32 the target
//   +28 u16 the channel, +30 u16 auxiliary B
//   +32 u8  the typed text's length, +33 the text: at most 8 characters and a zero
//   +42 .. +43 zero
// e.g. type 8 (a status update) on channel 5, target 1, from byte 12:
//   00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 01 00 05 00 00 00 00 ..
constexpr uint16_t MSG_ID_UNIT_SERVICE_REQUEST = 0x1C49;
constexpr uint16_t UNIT_SERVICE_REQUEST_BYTES = 44;
constexpr uint32_t UNIT_SERVICE_AT_AUX_C = 12;
constexpr uint32_t UNIT_SERVICE_AT_TYPE = 16;
constexpr uint32_t UNIT_SERVICE_AT_AUX_A = 20;
constexpr uint32_t UNIT_SERVICE_AT_TARGET = 24;
constexpr uint32_t UNIT_SERVICE_AT_CHANNEL = 28;
constexpr uint32_t UNIT_SERVICE_AT_AUX_B = 30;
constexpr uint32_t UNIT_SERVICE_AT_TEXT_LENGTH = 32;
constexpr uint32_t UNIT_SERVICE_AT_TEXT = 33;
constexpr uint32_t UNIT_SERVICE_TEXT_MAX = 8;
// The unit services read the fields before the text.
constexpr uint32_t UNIT_SERVICE_NEEDS = UNIT_SERVICE_AT_TEXT;
static_assert(UNIT_SERVICE_AT_AUX_C == MSG_ADDRESSED_AT_BODY && UNIT_SERVICE_AT_TYPE == 16 &&
              UNIT_SERVICE_AT_AUX_A == 20 && UNIT_SERVICE_AT_TARGET == 24 && UNIT_SERVICE_AT_CHANNEL == 28 &&
              UNIT_SERVICE_AT_AUX_B == 30 && UNIT_SERVICE_AT_TEXT_LENGTH == 32 &&
              UNIT_SERVICE_AT_TEXT + UNIT_SERVICE_TEXT_MAX + 1 + 2 == UNIT_SERVICE_REQUEST_BYTES);

// ---- 0x1C5B a service control request ------------------------------------------------
// A client switches a service category (0..27) or asks it checked. Sent by
// the device API's PERS event (api_PostPersEvent, device_api/api_response.cpp:
// this node, port 6 both ways; the bearer preference, code 25), the menus'
// setting choices (ui/menus/setting_choices.cpp), the serial command port's
// service switch (serial_cmd/settings_command.cpp), the serial functions'
// phone request (pers/trunked/serial_functions.cpp) and the area actions
// (location/areas/area_actions.cpp); 24 bytes, heap or a copy. Handled by
// the PERS common dispatch (ServiceControl, pers/core/pers_common_dispatch.cpp)
// by the action: 0 and 3 off, 1 on, 5 check; another is logged.
//   +8  .. +11 the requester's address
//   +12 u32 the category (the code)
//   +16 u32 the action (the argument)
//   +20 u8  the argument byte (the value), +21 .. +23 zero
// e.g. category 25 on with value 1, from byte 12: 00 00 00 19 00 00 00 01 01 00 00 00
constexpr uint16_t MSG_ID_SERVICE_CONTROL = 0x1C5B;
constexpr uint16_t SERVICE_CONTROL_BYTES = 24;
constexpr uint32_t SERVICE_CONTROL_AT_CATEGORY = 12;
constexpr uint32_t SERVICE_CONTROL_AT_ACTION = 16;
constexpr uint32_t SERVICE_CONTROL_AT_VALUE = 20;
// The dispatch reads the category and the action.
constexpr uint32_t SERVICE_CONTROL_NEEDS = SERVICE_CONTROL_AT_ACTION + 4;
static_assert(SERVICE_CONTROL_AT_CATEGORY == MSG_ADDRESSED_AT_BODY && SERVICE_CONTROL_AT_ACTION == 16 &&
              SERVICE_CONTROL_AT_VALUE == SERVICE_CONTROL_NEEDS && SERVICE_CONTROL_AT_VALUE + 4 == SERVICE_CONTROL_BYTES);

// m: SERVICE_CONTROL_BYTES bytes with its head and address; fills the fields.
inline void msg_ServiceControlPut(uint8_t* m, uint32_t category, uint32_t action, uint8_t value) {
  sys_PutBe32(m + SERVICE_CONTROL_AT_CATEGORY, category);
  sys_PutBe32(m + SERVICE_CONTROL_AT_ACTION, action);
  m[SERVICE_CONTROL_AT_VALUE] = value;
  m[SERVICE_CONTROL_AT_VALUE + 1] = m[SERVICE_CONTROL_AT_VALUE + 2] = m[SERVICE_CONTROL_AT_VALUE + 3] = 0;
}

// ---- 0x1C76 a head's button values (the actions to describe) --------------------------
// A control head asks the programmable actions to describe the actions its
// buttons name. Sent by the heads' buttons (mmi_PostButtonValues,
// mmi/heads/buttons.cpp; heap, kind 126, from the head's node, port 4, to
// the local node, port 0): the entries of the current press profile, at most
// 64. Handled by pers_ActionMessage1C76
// (pers/services/programmable_actions.cpp), which answers 0x1C77 with each
// entry's id and tag and its record's code and parameters.
//   +8  u8 the head's node, +9 port 4, +10 the local node, +11 port 0
//   +12 u8  the entry count, +13 .. +15 zero
//   +16 the entries, 4 bytes each: u8 the tag (the press profile), u8 zero,
//       u16 the action id (the button's value)
// e.g. two entries of profile 1, ids 100 and 101, from byte 12:
//   02 00 00 00 01 00 00 64 01 00 00 65
constexpr uint16_t MSG_ID_BUTTON_VALUES = 0x1C76;
constexpr uint16_t BUTTON_VALUES_BYTES = 272;
constexpr uint32_t BUTTON_VALUES_AT_COUNT = 12;
constexpr uint32_t BUTTON_VALUES_AT_ENTRIES = 16;
constexpr uint32_t BUTTON_VALUES_ENTRY_BYTES = 4;
constexpr uint32_t BUTTON_VALUES_ENTRY_AT_TAG = 0;
constexpr uint32_t BUTTON_VALUES_ENTRY_AT_ID = 2;
constexpr uint32_t BUTTON_VALUES_MAX = 64;
static_assert(BUTTON_VALUES_AT_COUNT == MSG_ADDRESSED_AT_BODY && BUTTON_VALUES_AT_ENTRIES == 16 &&
              BUTTON_VALUES_AT_ENTRIES + BUTTON_VALUES_MAX * BUTTON_VALUES_ENTRY_BYTES == BUTTON_VALUES_BYTES &&
              BUTTON_VALUES_ENTRY_AT_ID + 2 == BUTTON_VALUES_ENTRY_BYTES);

// The bytes a message of count entries needs.
constexpr uint32_t msg_ButtonValuesBytes(uint32_t count) {
  return BUTTON_VALUES_AT_ENTRIES + count * BUTTON_VALUES_ENTRY_BYTES;
}
// m: a message with room for entry i; puts its tag and id.
inline void msg_ButtonValuesEntryPut(uint8_t* m, uint32_t i, uint8_t tag, uint16_t id) {
  uint8_t* e = m + msg_ButtonValuesBytes(i);
  e[BUTTON_VALUES_ENTRY_AT_TAG] = tag;
  e[BUTTON_VALUES_ENTRY_AT_TAG + 1] = 0;
  sys_PutBe16(e + BUTTON_VALUES_ENTRY_AT_ID, id);
}

// ---- 0x1C54 a list slot's close ----------------------------------------------------------
// A list client gives its slot back. Sent by the list screens (the release
// of a screen's slot, ui/lists/list_screens.cpp, with the slot's two service
// bytes) and by the device API's comms selectors
// (device_api/resources/comms_selectors.cpp, port 6, the service bytes
// zero); handled by the list service (list_CloseRequest,
// pers/core/pers_list_service.cpp), which closes only the requester's own
// slot and reads up to the slot byte.
//   +8  .. +11 the requester's address
//   +12 u8 the slot, +13 u8 and +14 u8 the two service bytes, +15 zero
// e.g. slot 3, from byte 12: 03 00 00 00
constexpr uint16_t MSG_ID_LIST_CLOSE = 0x1C54;
constexpr uint16_t LIST_CLOSE_BYTES = 16;
constexpr uint32_t LIST_CLOSE_AT_SLOT = 12;
constexpr uint32_t LIST_CLOSE_AT_SERVICE = 13;
constexpr uint32_t LIST_CLOSE_NEEDS = LIST_CLOSE_AT_SLOT + 1;
static_assert(LIST_CLOSE_AT_SLOT == MSG_ADDRESSED_AT_BODY && LIST_CLOSE_AT_SERVICE + 3 == LIST_CLOSE_BYTES);
// ==== The engine's requests (mmi/engine) ===========================================
// The MMI engine's requests to the PERS task: heap messages of kind 126
// (UI_REQUEST_KIND) built by mmi_RequestBuild (the request head: the local
// node, port 0 as sender and receiver, MSG_ADDRESSED_AT_ADDRESS), or copies
// with the local node and port both ways. Bytes a row calls "pad" are zero.

// ---- 0x1C04 the activity notice -------------------------------------------------------
// An input or an operation acted. Sent by the activity notice (at most one
// per 750 ms, pers/services/pers_hub_modes.cpp, run by the PERS task and the
// engine) as a copy to the UILOW task, which hands it to the PERS task:
// pers_AutoOffRestart and the alert outputs' stop rule; the engine's
// notification dispatch delivers it to the screens.
//   +8  .. +11 the local node and port, twice
//   +12 u32 the kind
// e.g. kind 1, from byte 12: 00 00 00 01
constexpr uint16_t MSG_ID_ACTIVITY_NOTICE = 0x1C04;
constexpr uint16_t ACTIVITY_NOTICE_BYTES = 16;
constexpr uint32_t ACTIVITY_NOTICE_AT_KIND = 12;
static_assert(ACTIVITY_NOTICE_AT_KIND == MSG_ADDRESSED_AT_BODY && ACTIVITY_NOTICE_AT_KIND + 4 == ACTIVITY_NOTICE_BYTES);

// ---- 0x1C07, 0x1C44, 0x1D08, 0x1D40 requests without fields ----------------------------
// The addressed form alone (12 bytes):
//   0x1C07 the service option's start copy (mmi/engine/startup_modes.cpp, a
//          copy to the UILOW task, handed on): pers_OnRequest1C07;
//   0x1C44 the session reopen (mmi_PostPersRequest1C44): call_OnMsg1C44(1);
//   0x1D08 the mode query (mmi_PostPersRequest1D08): io_Message1D08;
//   0x1D40 the session end (mmi_PostSessionEnd, a copy): the restart fan-out.
constexpr uint16_t MSG_ID_SERVICE_START = 0x1C07;
constexpr uint16_t MSG_ID_SESSION_REOPEN = 0x1C44;
constexpr uint16_t MSG_ID_MODE_QUERY_1D08 = 0x1D08;
constexpr uint16_t MSG_ID_SESSION_END = 0x1D40;
constexpr uint16_t ENGINE_NOTICE_BYTES = 12;
static_assert(ENGINE_NOTICE_BYTES == MSG_ADDRESSED_AT_BODY);

// ---- One word: 0x1C59, 0x1CBE, 0x1D14, 0x1D18 ------------------------------------------
// 16 bytes, the request head then one u32 (the value request's layout above,
// VALUE_REQUEST_AT_VALUE; msg_ValueRequestPut and Get):
//   0x1C59 the service state query (mmi_PostServiceQuery; the setting
//          choices): the category, answered by 0x1C5A (pers_ServiceStateQuery);
//   0x1CBE a unit services request (mmi_PostPersRequest1CBE): the code (0 key
//          management; 8, 9, 10 taken by mode 2);
//   0x1D14 the notice dialogs' answer (a copy, the local node at 8 and 10):
//          0 or 1 (otap_UserOperationRequest);
//   0x1D18 the recording service command (0 report, 1 stop, 2 on, 3 off;
//          pers_OnRequest1D18).
// e.g. 0x1D18 stop, from byte 12: 00 00 00 01
constexpr uint16_t MSG_ID_SERVICE_QUERY = 0x1C59;
constexpr uint16_t MSG_ID_UNIT_SERVICES = 0x1CBE;
constexpr uint16_t MSG_ID_NOTICE_ANSWER = 0x1D14;
constexpr uint16_t MSG_ID_RECORDING_COMMAND = 0x1D18;

// ---- Two words: 0x1C0A, 0x1CC1, 0x1CD0, 0x1CE5, 0x1CE7, 0x1CFC, 0x1D21, 0x1D41 ------------
// 20 bytes, the request head then two u32 (first at 12, second at 16):
//   0x1C0A the user lock report (mmi/engine/access_code.cpp): 1, then 2
//          locked or 1 released (pers_OnRequest1C0A);
//   0x1CC1 the output route's value (mmi_RouteValueSend,
//          mmi_PostPersRequest1CC1): a and the value, handed to the CP task
//          as 0x1C1C's words;
//   0x1CD0 the key report (mmi_KeyReport, a copy, the local node and port
//          both ways): the action, the key's number (pers_KeyPressLog);
//   0x1CE5 the radio status query (mmi_PostPersRequest1CE5; the serial
//          port's extension switch): the kind, then the period as a u16 at
//          16 and pad 2, 0 from the engine (call_RadioStatusQuery);
//   0x1CE7 the status items switch (mmi_PostPersRequest1CE7,
//          mmi_PostMeasureControl): the kind, 0 on or 1 off;
//   0x1CFC the unit position request (mmi_UnitPositionRequest): 0 recall,
//          1 answer the session, then the value (loc_ReceivedRequestMessage);
//   0x1D21 the programmable key (mmi_PostPersRequest1D21): the key, a
//          reserved word 0 whose first byte the action reads as its flag;
//   0x1D41 the status check (mmi_PostPersRequest1D41): the kind, a reserved 0.
// e.g. 0x1C0A locked, from byte 12: 00 00 00 01 00 00 00 02
constexpr uint16_t MSG_ID_USER_LOCK = 0x1C0A;
constexpr uint16_t MSG_ID_ROUTE_VALUE = 0x1CC1;
constexpr uint16_t MSG_ID_KEY_PRESS_REPORT = 0x1CD0;
constexpr uint16_t MSG_ID_STATUS_QUERY = 0x1CE5;
constexpr uint16_t MSG_ID_STATUS_ITEMS = 0x1CE7;
constexpr uint16_t MSG_ID_UNIT_POSITION_REQUEST = 0x1CFC;
constexpr uint16_t MSG_ID_ACTION_KEY = 0x1D21;
constexpr uint16_t MSG_ID_STATUS_CHECK = 0x1D41;
constexpr uint16_t REQUEST_WORDS_BYTES = 20;
constexpr uint32_t REQUEST_WORDS_AT_FIRST = 12;
constexpr uint32_t REQUEST_WORDS_AT_SECOND = 16;
static_assert(REQUEST_WORDS_AT_FIRST == MSG_ADDRESSED_AT_BODY && REQUEST_WORDS_AT_SECOND == REQUEST_WORDS_AT_FIRST + 4 &&
              REQUEST_WORDS_AT_SECOND + 4 == REQUEST_WORDS_BYTES);

// m: REQUEST_WORDS_BYTES bytes with its head and address; fills both words.
inline void msg_RequestWordsPut(uint8_t* m, uint32_t first, uint32_t second) {
  sys_PutBe32(m + REQUEST_WORDS_AT_FIRST, first);
  sys_PutBe32(m + REQUEST_WORDS_AT_SECOND, second);
}
// m holds REQUEST_WORDS_BYTES bytes.
inline uint32_t msg_RequestFirstWord(const TaskMessage* m) {
  return sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + REQUEST_WORDS_AT_FIRST);
}
inline uint32_t msg_RequestSecondWord(const TaskMessage* m) {
  return sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + REQUEST_WORDS_AT_SECOND);
}

// ---- A word and a byte: 0x1C73, 0x1CF4 ------------------------------------------------
// 20 bytes, the request head, a u32 at 12, a u8 at 16, pad 3:
//   0x1C73 the position feed (mmi_PostPersRequest1C73): code 0, feed on 1
//          or off 0 (pers_PositionFeedRequest);
//   0x1CF4 the radio enable (mmi_PostPersRequest1CF4): 0, the enabled byte
//          (mode 2's Sub1CF4: 0x1876 or 0x1877 to the CP task).
// e.g. feed on, from byte 12: 00 00 00 00 01 00 00 00
constexpr uint16_t MSG_ID_POSITION_FEED = 0x1C73;
constexpr uint16_t MSG_ID_RADIO_ENABLE = 0x1CF4;
constexpr uint16_t WORD_BYTE_BYTES = 20;
constexpr uint32_t WORD_BYTE_AT_WORD = 12;
constexpr uint32_t WORD_BYTE_AT_BYTE = 16;
static_assert(WORD_BYTE_AT_WORD == MSG_ADDRESSED_AT_BODY && WORD_BYTE_AT_BYTE == WORD_BYTE_AT_WORD + 4 &&
              WORD_BYTE_AT_BYTE + 4 == WORD_BYTE_BYTES);

// m: WORD_BYTE_BYTES bytes with its head and address; fills the word, the byte and the pad.
inline void msg_WordBytePut(uint8_t* m, uint32_t word, uint8_t byte) {
  sys_PutBe32(m + WORD_BYTE_AT_WORD, word);
  m[WORD_BYTE_AT_BYTE] = byte;
  m[WORD_BYTE_AT_BYTE + 1] = m[WORD_BYTE_AT_BYTE + 2] = m[WORD_BYTE_AT_BYTE + 3] = 0;
}

// ---- 0x1C10 the preview request ---------------------------------------------------------
// Sent by mmi_PreviewRequest (mmi/engine/preview.cpp); handled by
// call_OnMsg1C10 (calls/data_support.cpp): arms the preview (0x1C12) and
// reports the channel (0x1C11 with both values).
//   +12 u8 0, pad 3
//   +16 u32 2
//   +20 u32 value 1
//   +24 u32 0
//   +28 u32 the channel
//   +32 u32 value 2
// e.g. channel 0x0102, values 5 and 6, from byte 12:
//   00 00 00 00 00 00 00 02 00 00 00 05 00 00 00 00 00 00 01 02 00 00 00 06
constexpr uint16_t MSG_ID_PREVIEW_REQUEST = 0x1C10;
constexpr uint16_t PREVIEW_REQUEST_BYTES = 36;
constexpr uint32_t PREVIEW_REQUEST_AT_TWO = 16;
constexpr uint32_t PREVIEW_REQUEST_AT_VALUE1 = 20;
constexpr uint32_t PREVIEW_REQUEST_AT_CHANNEL = 28;
constexpr uint32_t PREVIEW_REQUEST_AT_VALUE2 = 32;
static_assert(PREVIEW_REQUEST_AT_TWO == MSG_ADDRESSED_AT_BODY + 4 && PREVIEW_REQUEST_AT_VALUE1 == 20 &&
              PREVIEW_REQUEST_AT_CHANNEL == 28 && PREVIEW_REQUEST_AT_VALUE2 + 4 == PREVIEW_REQUEST_BYTES);

struct PreviewRequest {
  uint32_t value1 = 0;
  uint32_t channel = 0;
  uint32_t value2 = 0;
};

// m: PREVIEW_REQUEST_BYTES bytes with its head and address; fills the fields and the zeros.
inline void msg_PreviewRequestPut(uint8_t* m, const PreviewRequest& r) {
  std::memset(m + MSG_ADDRESSED_AT_BODY, 0, PREVIEW_REQUEST_BYTES - MSG_ADDRESSED_AT_BODY);
  sys_PutBe32(m + PREVIEW_REQUEST_AT_TWO, 2);
  sys_PutBe32(m + PREVIEW_REQUEST_AT_VALUE1, r.value1);
  sys_PutBe32(m + PREVIEW_REQUEST_AT_CHANNEL, r.channel);
  sys_PutBe32(m + PREVIEW_REQUEST_AT_VALUE2, r.value2);
}
// m holds PREVIEW_REQUEST_BYTES bytes.
inline PreviewRequest msg_PreviewRequestGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + PREVIEW_REQUEST_AT_VALUE1), sys_GetBe32(p + PREVIEW_REQUEST_AT_CHANNEL),
          sys_GetBe32(p + PREVIEW_REQUEST_AT_VALUE2)};
}

// ---- 0x1C15 a call action --------------------------------------------------------------
// Sent by mmi_PostCallAction and mmi_PostRequest1C15 (the engine), the device
// API's voice sessions; handled by call_OnMsg1C15 (calls/service_requests.cpp)
// and, in operating mode 2, by mode 2's Sub1C15.
//   +12 u32 the action (0 answer, 1 cancel all, 3 end the outgoing call, ...)
//   +16 u16 0 (or b)
//   +18 u8  the call id, pad 1
// e.g. action 3 for call 7, from byte 12: 00 00 00 03 00 00 07 00
constexpr uint16_t MSG_ID_CALL_ACTION = 0x1C15;
constexpr uint16_t CALL_ACTION_BYTES = 20;
constexpr uint32_t CALL_ACTION_AT_ACTION = 12;
constexpr uint32_t CALL_ACTION_AT_VALUE = 16;
constexpr uint32_t CALL_ACTION_AT_CALL = 18;
static_assert(CALL_ACTION_AT_ACTION == MSG_ADDRESSED_AT_BODY && CALL_ACTION_AT_VALUE == 16 && CALL_ACTION_AT_CALL == 18 &&
              CALL_ACTION_AT_CALL + 2 == CALL_ACTION_BYTES);

// m: CALL_ACTION_BYTES bytes with its head and address.
inline void msg_CallActionPut(uint8_t* m, uint32_t action, uint16_t value, uint8_t call) {
  sys_PutBe32(m + CALL_ACTION_AT_ACTION, action);
  sys_PutBe16(m + CALL_ACTION_AT_VALUE, value);
  m[CALL_ACTION_AT_CALL] = call;
  m[CALL_ACTION_AT_CALL + 1] = 0;
}

// ---- 0x1C19 a unit-to-unit send ------------------------------------------------------
// Sent by mmi_PostPersRequest1C19; consumed in operating mode 1, handled in
// mode 2 by trk_SendPreparedToConfigured (flag at 12, mode at 16).
//   +12 u32 a (the flag), +16 u32 b (the mode), +20 u16 c, pad 2
// e.g. (1, 2, 3), from byte 12: 00 00 00 01 00 00 00 02 00 03 00 00
constexpr uint16_t MSG_ID_UNIT_SEND = 0x1C19;
constexpr uint16_t UNIT_SEND_BYTES = 24;
constexpr uint32_t UNIT_SEND_AT_FLAG = 12;
constexpr uint32_t UNIT_SEND_AT_MODE = 16;
constexpr uint32_t UNIT_SEND_AT_VALUE = 20;
static_assert(UNIT_SEND_AT_FLAG == MSG_ADDRESSED_AT_BODY && UNIT_SEND_AT_MODE == 16 && UNIT_SEND_AT_VALUE + 4 == UNIT_SEND_BYTES);

// ---- 0x1C24 a status number set ----------------------------------------------------------
// Sent by mmi_PostPersRequest1C24; handled by call_OnMsg1C24 (msg_StatusSet,
// answered by 0x1C25).
//   +12 u16 the channel, +14 u8 the status number, pad 1
// e.g. channel 5, number 3, from byte 12: 00 05 03 00
constexpr uint16_t MSG_ID_STATUS_SET = 0x1C24;
constexpr uint16_t STATUS_SET_BYTES = 16;
constexpr uint32_t STATUS_SET_AT_CHANNEL = 12;
constexpr uint32_t STATUS_SET_AT_NUMBER = 14;
static_assert(STATUS_SET_AT_CHANNEL == MSG_ADDRESSED_AT_BODY && STATUS_SET_AT_NUMBER == 14 &&
              STATUS_SET_AT_NUMBER + 2 == STATUS_SET_BYTES);

// ---- 0x1C27 the feature answer -------------------------------------------------------
// Sent by mmi_PostPersRequest1C27 (the answer to 0x1C29); handled by the hub
// (Own1C27, pers/services/pers_hub_modes.cpp), which logs a word at 24
// other than 2.
//   +12 u32 e, +16 u32 c, +20 u16 d, +22 u16 a, +24 u32 b (2), +28 u8 f, pad 3
// e.g. (a 1, b 2, c 3, d 4, e 5, f 6), from byte 12:
//   00 00 00 05 00 00 00 03 00 04 00 01 00 00 00 02 06 00 00 00
constexpr uint16_t MSG_ID_FEATURE_ANSWER = 0x1C27;
constexpr uint16_t FEATURE_ANSWER_BYTES = 32;
constexpr uint32_t FEATURE_ANSWER_AT_E = 12;
constexpr uint32_t FEATURE_ANSWER_AT_C = 16;
constexpr uint32_t FEATURE_ANSWER_AT_D = 20;
constexpr uint32_t FEATURE_ANSWER_AT_A = 22;
constexpr uint32_t FEATURE_ANSWER_AT_WORD = 24;
constexpr uint32_t FEATURE_ANSWER_AT_F = 28;
static_assert(FEATURE_ANSWER_AT_E == MSG_ADDRESSED_AT_BODY && FEATURE_ANSWER_AT_C == 16 && FEATURE_ANSWER_AT_D == 20 &&
              FEATURE_ANSWER_AT_A == 22 && FEATURE_ANSWER_AT_WORD == 24 && FEATURE_ANSWER_AT_F + 4 == FEATURE_ANSWER_BYTES);

// ---- 0x1C43 a status request for the session-bound sender ---------------------------------
// Sent by mmi_PostPersRequest1C43; handled by call_OnMsg1C43
// (calls/data_support.cpp).
//   +12 u32 the type (e), +16 u8 the end flag (c), pad 3, +20 u32 the network
//   kind (d), +24 u8 the value (b), pad 1, +26 u16 the channel (a)
// e.g. (a 0x0102, b 7, c 0, d 1, e 2), from byte 12:
//   00 00 00 02 00 00 00 00 00 00 00 01 07 00 01 02
constexpr uint16_t MSG_ID_STATUS_SEND = 0x1C43;
constexpr uint16_t STATUS_SEND_BYTES = 28;
constexpr uint32_t STATUS_SEND_AT_TYPE = 12;
constexpr uint32_t STATUS_SEND_AT_END = 16;
constexpr uint32_t STATUS_SEND_AT_NETWORK = 20;
constexpr uint32_t STATUS_SEND_AT_VALUE = 24;
constexpr uint32_t STATUS_SEND_AT_CHANNEL = 26;
static_assert(STATUS_SEND_AT_TYPE == MSG_ADDRESSED_AT_BODY && STATUS_SEND_AT_END == 16 && STATUS_SEND_AT_NETWORK == 20 &&
              STATUS_SEND_AT_VALUE == 24 && STATUS_SEND_AT_CHANNEL + 2 == STATUS_SEND_BYTES);

// ---- 0x1C4D a session request ------------------------------------------------------------
// Sent by mmi_PostPersRequest1C4D; handled by the request dispatch: the
// sub-command 1 call_OnMsg1C4DA, 2 call_OnMsg1C4DB (calls/emergency/call_sessions.cpp).
//   +12 u16 the channel (a), pad 2, +16 u32 the sub-command (c), +20 u32 b
// e.g. channel 5, sub-command 1, b 9, from byte 12: 00 05 00 00 00 00 00 01 00 00 00 09
constexpr uint16_t MSG_ID_SESSION_REQUEST = 0x1C4D;
constexpr uint16_t SESSION_REQUEST_BYTES = 24;
constexpr uint32_t SESSION_REQUEST_AT_CHANNEL = 12;
constexpr uint32_t SESSION_REQUEST_AT_COMMAND = 16;
constexpr uint32_t SESSION_REQUEST_AT_VALUE = 20;
static_assert(SESSION_REQUEST_AT_CHANNEL == MSG_ADDRESSED_AT_BODY && SESSION_REQUEST_AT_COMMAND == 16 &&
              SESSION_REQUEST_AT_VALUE + 4 == SESSION_REQUEST_BYTES);

// ---- 0x1C64 the restart request ------------------------------------------------------
// Sent by mmi_PostPersRequest1C64; handled by Restart1C64 (the PERS common
// dispatch): a of 0 or 1 restarts the PERS task into mode 6.
//   +12 u32 a, +16 u32 b, +20 u8 0, pad 3
// e.g. (1, 0), from byte 12: 00 00 00 01 00 00 00 00 00 00 00 00
constexpr uint16_t MSG_ID_RESTART_REQUEST = 0x1C64;
constexpr uint16_t RESTART_REQUEST_BYTES = 24;
constexpr uint32_t RESTART_REQUEST_AT_A = 12;
constexpr uint32_t RESTART_REQUEST_AT_B = 16;
static_assert(RESTART_REQUEST_AT_A == MSG_ADDRESSED_AT_BODY && RESTART_REQUEST_AT_B == 16 &&
              RESTART_REQUEST_AT_B + 8 == RESTART_REQUEST_BYTES);

// ---- 0x1C78 a programmable action run ---------------------------------------------------
// Sent by mmi_PostPersRequest1C78 and the heads' buttons (mmi/heads/buttons.cpp);
// handled by pers_ActionMessage1C78 (pers/services/programmable_actions.cpp).
//   +12 u16 the action id (a), pad 2, +16 u32 the mode (c: 0 run, 1 label),
//   +20 u8 the flag (b), pad 3
// e.g. id 7, mode 1, flag 1, from byte 12: 00 07 00 00 00 00 00 01 01 00 00 00
constexpr uint16_t MSG_ID_ACTION_RUN = 0x1C78;
constexpr uint16_t ACTION_RUN_BYTES = 24;
constexpr uint32_t ACTION_RUN_AT_ID = 12;
constexpr uint32_t ACTION_RUN_AT_MODE = 16;
constexpr uint32_t ACTION_RUN_AT_FLAG = 20;
static_assert(ACTION_RUN_AT_ID == MSG_ADDRESSED_AT_BODY && ACTION_RUN_AT_MODE == 16 && ACTION_RUN_AT_FLAG == 20 &&
              ACTION_RUN_AT_FLAG + 4 == ACTION_RUN_BYTES);

// ---- 0x1C7E a key request ---------------------------------------------------------------
// Sent by mmi_PostPersRequest1C7E and ...FromHead (the sender node the head);
// handled by the hub's Own1C7E (hub modes 1 and 2), the request dispatch
// (type 1) and the channel requests.
//   +12 u32 the request type (c), +16 u16 the first value (a), +18 u16 the
//   second value (b)
// e.g. type 2, values 5 and 6, from byte 12: 00 00 00 02 00 05 00 06
constexpr uint16_t MSG_ID_KEY_REQUEST = 0x1C7E;
constexpr uint16_t KEY_REQUEST_BYTES = 20;
constexpr uint32_t KEY_REQUEST_AT_TYPE = 12;
constexpr uint32_t KEY_REQUEST_AT_FIRST = 16;
constexpr uint32_t KEY_REQUEST_AT_SECOND = 18;
static_assert(KEY_REQUEST_AT_TYPE == MSG_ADDRESSED_AT_BODY && KEY_REQUEST_AT_FIRST == 16 &&
              KEY_REQUEST_AT_SECOND + 2 == KEY_REQUEST_BYTES);

// ---- 0x1CBF the group selection ---------------------------------------------------------
// Sent by the adjustable level (mmi_LevelSend, mmi/engine/adjustable_level.cpp)
// and the serial command port's level switch; handled by pers_OnRequest1CBF
// (word 12 is 0), which reads the group (byte 9), the node byte and the
// member (the level). The engine's operation ready (mmi_PostPersRequest1CBF)
// sends the word alone (16 bytes): the group selection drops it.
//   +12 u32 0, +16 u8 the node, +17 u8 the level, pad 2
// e.g. node 1, level 204, from byte 12: 00 00 00 00 01 CC 00 00
constexpr uint16_t MSG_ID_GROUP_SELECT = 0x1CBF;
constexpr uint16_t GROUP_SELECT_BYTES = 20;
constexpr uint16_t GROUP_SELECT_READY_BYTES = 16;  // the operation ready: the word alone
constexpr uint32_t GROUP_SELECT_AT_WORD = 12;
constexpr uint32_t GROUP_SELECT_AT_NODE = 16;
constexpr uint32_t GROUP_SELECT_AT_LEVEL = 17;
static_assert(GROUP_SELECT_AT_WORD == MSG_ADDRESSED_AT_BODY && GROUP_SELECT_AT_NODE == GROUP_SELECT_READY_BYTES &&
              GROUP_SELECT_AT_LEVEL == 17 && GROUP_SELECT_AT_LEVEL + 3 == GROUP_SELECT_BYTES);

// ---- 0x1CC5 the condition report, 0x1CF9 the head control --------------------------------
// 16 bytes, bytes from 12:
//   0x1CC5 (mmi_ConditionReport, a copy): +12 u8 the condition (the quiet
//          byte, zone_Select1CC5);
//   0x1CF9 (mmi_HeadControlReport): +12 u8 control held, +13 u8 the first
//          option byte (the request dispatch's service flags A and B).
// e.g. 0x1CF9 (1, 2), from byte 12: 01 02 00 00
constexpr uint16_t MSG_ID_CONDITION_REPORT = 0x1CC5;
constexpr uint16_t MSG_ID_HEAD_CONTROL = 0x1CF9;
constexpr uint16_t ENGINE_BYTES_BYTES = 16;
constexpr uint32_t ENGINE_BYTES_AT_FIRST = 12;
constexpr uint32_t ENGINE_BYTES_AT_SECOND = 13;
static_assert(ENGINE_BYTES_AT_FIRST == MSG_ADDRESSED_AT_BODY && ENGINE_BYTES_AT_SECOND == 13 &&
              ENGINE_BYTES_AT_FIRST + 4 == ENGINE_BYTES_BYTES);

// ---- 0x1D23 the mode dialog request --------------------------------------------------------
// Sent by mmi_PostModeDialogRequest (mmi/engine/mode_dialogs.cpp) and the
// simulator's `bt` command; handled by bt_Message1D23 (the Bluetooth
// manager's command: kind, value, a PIN text).
//   +12 u32 the kind, +16 u8 the value, +17 u8 the text length 0..15,
//   +18 the text (up to 15 characters, zero-terminated, zero-padded), pad 2
// e.g. kind 18 with "AB", from byte 12: 00 00 00 12 00 02 41 42 00 ...
constexpr uint16_t MSG_ID_MODE_DIALOG_REQUEST = 0x1D23;
constexpr uint16_t MODE_DIALOG_REQUEST_BYTES = 36;
constexpr uint32_t MODE_DIALOG_REQUEST_AT_KIND = 12;
constexpr uint32_t MODE_DIALOG_REQUEST_AT_VALUE = 16;
constexpr uint32_t MODE_DIALOG_REQUEST_AT_LENGTH = 17;
constexpr uint32_t MODE_DIALOG_REQUEST_AT_TEXT = 18;
constexpr uint32_t MODE_DIALOG_REQUEST_TEXT_MAX = 15;
static_assert(MODE_DIALOG_REQUEST_AT_KIND == MSG_ADDRESSED_AT_BODY && MODE_DIALOG_REQUEST_AT_VALUE == 16 &&
              MODE_DIALOG_REQUEST_AT_LENGTH == 17 && MODE_DIALOG_REQUEST_AT_TEXT == 18 &&
              MODE_DIALOG_REQUEST_AT_TEXT + MODE_DIALOG_REQUEST_TEXT_MAX + 1 + 2 == MODE_DIALOG_REQUEST_BYTES);

// m: MODE_DIALOG_REQUEST_BYTES bytes with its head and address; text: up to
// MODE_DIALOG_REQUEST_TEXT_MAX characters (a longer one is cut), or null.
inline void msg_ModeDialogRequestPut(uint8_t* m, uint32_t kind, uint8_t value, const char* text) {
  std::memset(m + MSG_ADDRESSED_AT_BODY, 0, MODE_DIALOG_REQUEST_BYTES - MSG_ADDRESSED_AT_BODY);
  sys_PutBe32(m + MODE_DIALOG_REQUEST_AT_KIND, kind);
  m[MODE_DIALOG_REQUEST_AT_VALUE] = value;
  size_t n = 0;
  while (text != nullptr && n < MODE_DIALOG_REQUEST_TEXT_MAX && text[n] != 0) {
    m[MODE_DIALOG_REQUEST_AT_TEXT + n] = static_cast<uint8_t>(text[n]);
    ++n;
  }
  m[MODE_DIALOG_REQUEST_AT_LENGTH] = static_cast<uint8_t>(n);
}

// ---- 0x1D4E the list capability request -------------------------------------------------
// Sent by mmi_PostPersRequest1D4E; handled by call_OnMsg1D4E (the list
// capability report 0x1CAF).
//   +12 u16 the list (a), +14 u8 b, pad 1
// e.g. list 7, b 1, from byte 12: 00 07 01 00
constexpr uint16_t MSG_ID_LIST_CAPABILITY = 0x1D4E;
constexpr uint16_t LIST_CAPABILITY_BYTES = 16;
constexpr uint32_t LIST_CAPABILITY_AT_LIST = 12;
constexpr uint32_t LIST_CAPABILITY_AT_BYTE = 14;
static_assert(LIST_CAPABILITY_AT_LIST == MSG_ADDRESSED_AT_BODY && LIST_CAPABILITY_AT_BYTE == 14 &&
              LIST_CAPABILITY_AT_BYTE + 2 == LIST_CAPABILITY_BYTES);

// ---- 0x1D60 the interval service step -------------------------------------------------
// Sent by mmi_PostPersRequest1D60; handled by the PERS common dispatch's
// IntervalStep: 0 starts the interval service when idle, else its mode step
// when active.
//   +12 u32 reserved 0, +16 u32 0, +20 u8 a, pad 3
// e.g. a 1, from byte 12: 00 00 00 00 00 00 00 00 01 00 00 00
constexpr uint16_t MSG_ID_INTERVAL_STEP = 0x1D60;
constexpr uint16_t INTERVAL_STEP_BYTES = 24;
constexpr uint32_t INTERVAL_STEP_AT_VALUE = 20;
static_assert(INTERVAL_STEP_AT_VALUE == MSG_ADDRESSED_AT_BODY + 8 && INTERVAL_STEP_AT_VALUE + 4 == INTERVAL_STEP_BYTES);

// ---- 0x1C16 a programmed or status request ---------------------------------------------
// Sent by mmi_PostPersRequest1C16 (the engine's request by number and
// mmi_PostPersRequest1C16Select); the request dispatch routes kind 1 to the
// call services' status request (call_OnMsg1C16: the type and the status
// value) and any other kind to the location request sequencer
// (loc_RequestSeqFromMessage: the channel, the row and the extra byte).
//   +12 u16 the channel (a), +14 u8 f, pad 1
//   +16 u32 the kind (1 the call services, else the location services)
//   +20 u32 d (the status request's type)
//   +24 u8 c (the row; the status value), +25 u8 e (the extra byte), pad 2
// e.g. kind 1, channel 0x0102, type 2, value 7, from byte 12:
//   01 02 00 00 00 00 00 01 00 00 00 02 07 00 00 00
constexpr uint16_t MSG_ID_NUMBERED_REQUEST = 0x1C16;
constexpr uint16_t NUMBERED_REQUEST_BYTES = 28;
constexpr uint32_t NUMBERED_REQUEST_AT_CHANNEL = 12;
constexpr uint32_t NUMBERED_REQUEST_AT_F = 14;
constexpr uint32_t NUMBERED_REQUEST_AT_KIND = 16;
constexpr uint32_t NUMBERED_REQUEST_AT_TYPE = 20;
constexpr uint32_t NUMBERED_REQUEST_AT_ROW = 24;
constexpr uint32_t NUMBERED_REQUEST_AT_EXTRA = 25;
constexpr uint32_t NUMBERED_REQUEST_KIND_CALL = 1;
static_assert(NUMBERED_REQUEST_AT_CHANNEL == MSG_ADDRESSED_AT_BODY && NUMBERED_REQUEST_AT_F == 14 &&
              NUMBERED_REQUEST_AT_KIND == 16 && NUMBERED_REQUEST_AT_TYPE == 20 && NUMBERED_REQUEST_AT_ROW == 24 &&
              NUMBERED_REQUEST_AT_EXTRA + 3 == NUMBERED_REQUEST_BYTES);

struct NumberedRequest {
  uint16_t channel = 0;
  uint8_t f = 0;
  uint32_t kind = 0;
  uint32_t type = 0;
  uint8_t row = 0;
  uint8_t extra = 0;
};

// m: NUMBERED_REQUEST_BYTES bytes with its head and address; fills the fields and the pads.
inline void msg_NumberedRequestPut(uint8_t* m, const NumberedRequest& r) {
  std::memset(m + MSG_ADDRESSED_AT_BODY, 0, NUMBERED_REQUEST_BYTES - MSG_ADDRESSED_AT_BODY);
  sys_PutBe16(m + NUMBERED_REQUEST_AT_CHANNEL, r.channel);
  m[NUMBERED_REQUEST_AT_F] = r.f;
  sys_PutBe32(m + NUMBERED_REQUEST_AT_KIND, r.kind);
  sys_PutBe32(m + NUMBERED_REQUEST_AT_TYPE, r.type);
  m[NUMBERED_REQUEST_AT_ROW] = r.row;
  m[NUMBERED_REQUEST_AT_EXTRA] = r.extra;
}
// m holds NUMBERED_REQUEST_BYTES bytes.
inline NumberedRequest msg_NumberedRequestGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe16(p + NUMBERED_REQUEST_AT_CHANNEL), p[NUMBERED_REQUEST_AT_F],
          sys_GetBe32(p + NUMBERED_REQUEST_AT_KIND),    sys_GetBe32(p + NUMBERED_REQUEST_AT_TYPE),
          p[NUMBERED_REQUEST_AT_ROW],                   p[NUMBERED_REQUEST_AT_EXTRA]};
}

// ==== The call services' own messages (calls/arbiter, calls/emergency) ====

// ---- 0x2C5B, 0x2C5C a stored message list changed ----------------------------------
// The stored message lists (calls/arbiter/message_lists.cpp): 0x2C5B list
// B, 0x2C5C list A changed. Handled by the PERS hub (pers/core/pers_hub.cpp),
// which hands them to the list slots (ui_ListSlotsOnEvent); no field is read.
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_STORED_LIST_B_CHANGED = 0x2C5B;
constexpr uint16_t MSG_ID_STORED_LIST_A_CHANGED = 0x2C5C;

// ---- 0x1413, 0x1414, 0x1419 the emergency's start, channel ready, refused --------------
// The head alone (8 bytes). 0x1413: the emergency procedure's start
// (calls/emergency/emergency_machine.cpp); 0x1414: the channel step's channel
// ready, 0x1419: its activity refused (calls/emergency/emergency_channel.cpp).
// Handled by the PERS request dispatch (call_OnRequest1413, 1414, 1419).
constexpr uint16_t MSG_ID_EMERGENCY_START = 0x1413;
constexpr uint16_t MSG_ID_EMERGENCY_CHANNEL_READY = 0x1414;
constexpr uint16_t MSG_ID_EMERGENCY_CHANNEL_REFUSED = 0x1419;

// ---- 0x1415 the emergency teardown finished --------------------------------------------
// The emergency teardown (calls/emergency/emergency_machine.cpp); handled by
// the PERS request dispatch (call_OnRequest1415); no field is read.
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_EMERGENCY_TEARDOWN_DONE = 0x1415;

// ---- 0x1416 the emergency alarm's retry ----------------------------------------------------
// The alarm step's retry timer (calls/emergency/emergency_alarm.cpp, timer
// context); handled by call_OnRequest1416, which drops an expiry whose start
// count is no longer the current one.
//   the word form: 12 bytes, +8 u32 the start count
constexpr uint16_t MSG_ID_EMERGENCY_ALARM_RETRY = 0x1416;

// ---- 0x1417, 0x1418 the emergency cycle's pause and active timers -----------------------
// Message timers of the transmit cycle (calls/emergency/emergency_cycle.cpp,
// sys_TimerCreateEvent); handled by call_OnRequest1417 and 1418; no field
// is read.
constexpr uint16_t MSG_ID_EMERGENCY_PAUSE_EXPIRED = 0x1417;
constexpr uint16_t MSG_ID_EMERGENCY_ACTIVE_EXPIRED = 0x1418;

// ---- 0x141A the emergency channel's activity granted -----------------------------------------
// The channel step's activity started (calls/emergency/emergency_channel.cpp);
// handled by call_OnRequest141A, which takes the step on in state 9 and reads
// no field (the step keeps its own record).
//   +8 u32 the report channel   +12 u32 the requester's node   +16 u32 its port
// e.g. channel 7 for requester (1, 0), from byte 8: 00 00 00 07 00 00 00 01 00 00 00 00
constexpr uint16_t MSG_ID_EMERGENCY_GRANTED = 0x141A;
constexpr uint16_t EMERGENCY_GRANTED_BYTES = 20;
constexpr uint32_t EMERGENCY_GRANTED_AT_CHANNEL = 8;
constexpr uint32_t EMERGENCY_GRANTED_AT_NODE = 12;
constexpr uint32_t EMERGENCY_GRANTED_AT_PORT = 16;
static_assert(EMERGENCY_GRANTED_AT_CHANNEL == sizeof(TaskMessage) && EMERGENCY_GRANTED_AT_NODE == 12 &&
              EMERGENCY_GRANTED_AT_PORT + 4 == EMERGENCY_GRANTED_BYTES);

// ---- 0x141B the emergency's wait bits ------------------------------------------------------
// The channel step (calls/emergency/emergency_channel.cpp); handled by
// call_EmergencyWaitMask (calls/emergency/emergency_machine.cpp), which needs
// the byte at +12.
//   +8 u32 the wait bits   +12 u8 1 set, 0 clear
constexpr uint16_t MSG_ID_EMERGENCY_WAIT_MASK = 0x141B;
constexpr uint16_t EMERGENCY_WAIT_MASK_BYTES = 16;
constexpr uint32_t EMERGENCY_WAIT_MASK_AT_BITS = 8;
constexpr uint32_t EMERGENCY_WAIT_MASK_AT_SET = 12;
constexpr uint32_t EMERGENCY_WAIT_MASK_NEEDS = EMERGENCY_WAIT_MASK_AT_SET + 1;
static_assert(EMERGENCY_WAIT_MASK_AT_BITS == sizeof(TaskMessage) && EMERGENCY_WAIT_MASK_AT_SET == 12 &&
              EMERGENCY_WAIT_MASK_NEEDS <= EMERGENCY_WAIT_MASK_BYTES);

// ---- 0x141D the network changed --------------------------------------------------------------
// The exclusive level's network tracking (calls/emergency/exclusive_level.cpp);
// handled by call_OnRequest141D (a value of 1: the forced re-initialisation).
//   the word form: 12 bytes, +8 u32 the value
constexpr uint16_t MSG_ID_NETWORK_CHANGED = 0x141D;

// ---- 0x142A a call session's close timer ------------------------------------------------------
// The call sessions' close timer (calls/emergency/call_sessions.cpp, timer
// context); handled by call_OnRequest142A, which resolves the handle (one
// that names no open session is dropped).
//   the word form: 12 bytes, +8 u32 the session handle
constexpr uint16_t MSG_ID_SESSION_CLOSE = 0x142A;

// ---- 0x2800 a channel request ----------------------------------------------------------------
// Sent by the channel requests (calls/slots/channel_requests.cpp), the call
// request manager's relay of 0x0C30 (calls/emergency/message_relays.cpp:
// node 3, the last relayed value as the entry, value 0xFFFF) and the zone
// lists; handled by the PERS request dispatch (SubmitOrMessage2800: from
// port 1 a call request, else call_OnMsg2800), which reads up to +17.
//   +8 u8 the requester's node   +9 u8 its port   +10 u16 0
//   +12 u32 the zone-channel entry   +16 u8 the request flag
//   +17 u8 1 when the value at +18 is given   +18 u16 the value (0xFFFF none)
// e.g. entry 5 from node 4 port 2, flag 1, no value, from byte 8:
//   04 02 00 00 00 00 00 05 01 00 FF FF
constexpr uint16_t MSG_ID_CHANNEL_REQUEST = 0x2800;
constexpr uint16_t CHANNEL_REQUEST_BYTES = 20;
constexpr uint32_t CHANNEL_REQUEST_AT_NODE = 8;
constexpr uint32_t CHANNEL_REQUEST_AT_PORT = 9;
constexpr uint32_t CHANNEL_REQUEST_AT_ENTRY = 12;
constexpr uint32_t CHANNEL_REQUEST_AT_FLAG = 16;
constexpr uint32_t CHANNEL_REQUEST_AT_GIVEN = 17;
constexpr uint32_t CHANNEL_REQUEST_AT_VALUE = 18;
constexpr uint16_t CHANNEL_REQUEST_NO_VALUE = 0xFFFF;
static_assert(CHANNEL_REQUEST_AT_NODE == sizeof(TaskMessage) && CHANNEL_REQUEST_AT_ENTRY == 12 &&
              CHANNEL_REQUEST_AT_FLAG == 16 && CHANNEL_REQUEST_AT_VALUE + 2 == CHANNEL_REQUEST_BYTES);

struct ChannelRequestMessage {
  uint8_t node = 0;
  uint8_t port = 0;
  uint32_t entry = 0;
  uint8_t flag = 0;
  uint8_t given = 0;
  uint16_t value = CHANNEL_REQUEST_NO_VALUE;
};
// m: CHANNEL_REQUEST_BYTES bytes; the whole message, head included.
inline void msg_ChannelRequestPut(uint8_t* m, uint32_t kind, const ChannelRequestMessage& r) {
  *reinterpret_cast<TaskMessage*>(m) = {CHANNEL_REQUEST_BYTES, MSG_ID_CHANNEL_REQUEST, kind};
  m[CHANNEL_REQUEST_AT_NODE] = r.node;
  m[CHANNEL_REQUEST_AT_PORT] = r.port;
  m[CHANNEL_REQUEST_AT_PORT + 1] = m[CHANNEL_REQUEST_AT_PORT + 2] = 0;
  sys_PutBe32(m + CHANNEL_REQUEST_AT_ENTRY, r.entry);
  m[CHANNEL_REQUEST_AT_FLAG] = r.flag;
  m[CHANNEL_REQUEST_AT_GIVEN] = r.given;
  sys_PutBe16(m + CHANNEL_REQUEST_AT_VALUE, r.value);
}
// m holds CHANNEL_REQUEST_BYTES bytes.
inline ChannelRequestMessage msg_ChannelRequestGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {p[CHANNEL_REQUEST_AT_NODE], p[CHANNEL_REQUEST_AT_PORT], sys_GetBe32(p + CHANNEL_REQUEST_AT_ENTRY),
          p[CHANNEL_REQUEST_AT_FLAG], p[CHANNEL_REQUEST_AT_GIVEN], sys_GetBe16(p + CHANNEL_REQUEST_AT_VALUE)};
}

// ---- 0x2C35 the pairing notice ---------------------------------------------------------------
// A heap message (kind 0x7E). Sent by the call request manager's relay of
// the CP task's override values 0x0C32 (calls/emergency/message_relays.cpp:
// the override values' places, cp/network/network_messages.h, 24 bytes);
// handled by the pairing list (ui_PairingSet, ui/lists/store_lists.cpp),
// which reads 22 bytes.
//   +8 u8 a   +9 u8 b (the address bytes)   +10 u8 the label flag (present)
//   +12 u16 the chosen value (the channel)   +14, +16, +18, +20 u16 the keys
//   k1 .. k4 (transmit type, transmit index, receive type, receive index)
constexpr uint16_t MSG_ID_PAIRING_NOTICE = 0x2C35;
constexpr uint16_t PAIRING_NOTICE_BYTES = 24;
constexpr uint32_t PAIRING_NOTICE_AT_LABEL = 10;
constexpr uint32_t PAIRING_NOTICE_AT_CHOSEN = 12;
constexpr uint32_t PAIRING_NOTICE_AT_KEYS = 14;
constexpr uint32_t PAIRING_NOTICE_NEEDS = PAIRING_NOTICE_AT_KEYS + 4 * 2;
static_assert(PAIRING_NOTICE_AT_LABEL == sizeof(TaskMessage) + 2 && PAIRING_NOTICE_AT_CHOSEN == 12 &&
              PAIRING_NOTICE_NEEDS == 22 && PAIRING_NOTICE_NEEDS <= PAIRING_NOTICE_BYTES);

// ---- 0x2C3B the exclusive level ------------------------------------------------------------------
// The exclusive level (calls/emergency/exclusive_level.cpp, on a change and
// for 0x282F); handled by the serial command port (RowSelectionIndication,
// which reads the level where 0x2C09 has its flag).
//   +8 u8 4   +9 u8 2   +12 u32 the level
constexpr uint16_t MSG_ID_EXCLUSIVE_LEVEL = 0x2C3B;
constexpr uint16_t EXCLUSIVE_LEVEL_BYTES = 16;
constexpr uint32_t EXCLUSIVE_LEVEL_AT_LEVEL = 12;
static_assert(EXCLUSIVE_LEVEL_AT_LEVEL == sizeof(TaskMessage) + 4 && EXCLUSIVE_LEVEL_AT_LEVEL + 4 == EXCLUSIVE_LEVEL_BYTES);

// m: EXCLUSIVE_LEVEL_BYTES bytes; the whole message, head included.
inline void msg_ExclusiveLevelPut(uint8_t* m, uint32_t kind, uint32_t level) {
  std::memset(m, 0, EXCLUSIVE_LEVEL_BYTES);
  *reinterpret_cast<TaskMessage*>(m) = {EXCLUSIVE_LEVEL_BYTES, MSG_ID_EXCLUSIVE_LEVEL, kind};
  m[MSG_ADDRESSED_AT_ADDRESS] = 4;
  m[MSG_ADDRESSED_AT_ADDRESS + 1] = 2;
  sys_PutBe32(m + EXCLUSIVE_LEVEL_AT_LEVEL, level);
}

// ==== The serial command port's and trunking's, continued (serial_cmd, trunking) ======

// ---- 0x1440 .. 0x1442 the call activity report settings ---------------------------------
// Sent by the settings command's setting D (serial_cmd/settings_command.cpp):
// first digit 0 sends 0x1440 with N (0..63), 1 sends 0x1442 with N, 2 sends
// 0x1441 with N (0 or 1). Handled by mode 2's dispatch (pers/mode2/mode2.cpp),
// where no service takes them yet: the value is logged and the message
// dropped. 12 bytes; the value's width is the id's:
//   0x1440, 0x1441: +8 u16 N, +10 u16 zero
//   0x1442:         +8 u32 N
// e.g. 0x1440 with 5, from byte 8: 00 05 00 00
constexpr uint16_t MSG_ID_ACTIVITY_SETTING_0 = 0x1440;
constexpr uint16_t MSG_ID_ACTIVITY_SETTING_2 = 0x1441;
constexpr uint16_t MSG_ID_ACTIVITY_SETTING_1 = 0x1442;
constexpr uint16_t ACTIVITY_SETTING_BYTES = 12;
constexpr uint32_t ACTIVITY_SETTING_AT_VALUE = 8;
static_assert(ACTIVITY_SETTING_AT_VALUE == sizeof(TaskMessage) && ACTIVITY_SETTING_BYTES == ACTIVITY_SETTING_AT_VALUE + 4);

// m: ACTIVITY_SETTING_BYTES bytes; the whole message, head included. id: one
// of the three; a half-word id keeps the value's low 16 bits.
inline void msg_ActivitySettingPut(uint8_t* m, uint16_t id, uint32_t value) {
  *reinterpret_cast<TaskMessage*>(m) = {ACTIVITY_SETTING_BYTES, id, MSG_KIND_PLAIN};
  if (id == MSG_ID_ACTIVITY_SETTING_1) {
    sys_PutBe32(m + ACTIVITY_SETTING_AT_VALUE, value);
  } else {
    sys_PutBe16(m + ACTIVITY_SETTING_AT_VALUE, static_cast<uint16_t>(value));
    sys_PutBe16(m + ACTIVITY_SETTING_AT_VALUE + 2, 0);
  }
}
// m holds ACTIVITY_SETTING_BYTES bytes.
inline uint32_t msg_ActivitySettingGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m) + ACTIVITY_SETTING_AT_VALUE;
  return m->id == MSG_ID_ACTIVITY_SETTING_1 ? sys_GetBe32(p) : sys_GetBe16(p);
}

// ---- 0x2831 the level switch on ---------------------------------------------------------
// Sent by the settings command's level switch (serial_cmd/settings_command.cpp)
// when it goes on; handled by the request dispatch (pers_OnMsg2831,
// pers/status/small_services.cpp): the requester's port becomes the current
// group, which a later level request 0x1CBF must name at its byte 9, and
// the reply 0x1CC0 (code 1) goes to the requester. The addressed form, 12
// bytes: the serial port's address {3, 1, own node, own port}, as its 0x1CBF:
//   +8 u8 requester node   +9 u8 requester port (the group)   +10 u8 node  +11 u8 port
// e.g. node 1, port 2, from byte 8: 03 01 01 02
constexpr uint16_t MSG_ID_LEVEL_ON = 0x2831;
constexpr uint16_t LEVEL_ON_BYTES = 12;
constexpr uint32_t LEVEL_ON_AT_NODE = 8;
constexpr uint32_t LEVEL_ON_AT_GROUP = 9;
static_assert(LEVEL_ON_AT_NODE == MSG_ADDRESSED_AT_ADDRESS && LEVEL_ON_AT_GROUP == LEVEL_ON_AT_NODE + 1 &&
              LEVEL_ON_BYTES == MSG_ADDRESSED_AT_BODY);

// ---- 0x0C12 the channel request refused -----------------------------------------------
// The word form (core/msg_forms.h: +8 u32 the outcome). Sent by trunking's
// network setup (trunking/trk_network_setup.cpp) and the CP task's network
// context (cp/network/network_context.cpp: 0 refused and put back, 1
// refused while busy); handled by the request dispatch (call_OnEvent0C12:
// 0 tried again, 1 refused, any other timed out) and the pending command
// table (pers/core/pers_routing.cpp).
constexpr uint16_t MSG_ID_CHANNEL_REFUSED = 0x0C12;
