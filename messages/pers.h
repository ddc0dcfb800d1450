// The messages the PERS task receives, each defined once: its id, its size,
// the offset and width of every field (big-endian, after the 8-byte head),
// who sends it and who handles it. Senders build and the handler reads
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"

// ==== The call services' (calls) ==================================================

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
