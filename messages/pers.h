// The messages the PERS task receives, each defined once: its id, its size,
// the offset and width of every field (big-endian, after the 8-byte head),
// who sends it and who handles it. Senders build and the handler reads
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
#pragma once

#include <cstdint>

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
