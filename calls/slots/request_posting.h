// Request posting to the CP task and the request gate's policy.
//
// Four builders post a session command through a request slot: each takes a
// slot for (key, ops) (pers_AllocRequestSlot; none free is fatal there),
// builds the message on the heap (kind 0x7E), stores bytes 8..15 as the
// slot's data and hands it to pers_RequestSubmit; it returns the slot.
//
// The messages' layout (head, payloads, sizes) is calls/slots/request_messages.h:
//   0x1804 session command, no payload, form bit 4; bit 6 = d, or the
//          emergency flag when d is 0.
//   0x1809, 24-byte payload, form bit 3; bit 6 = e, or the emergency flag
//          when e is 0 and the payload's first word is not 0.
//   0x180A, the data request payload and its octets (call_DataBodyPut),
//          form bits 2 and 3 when the refuse word is 1, else bit 3; bit 6 = e.
//   0x180B, 20-byte payload, form bit 3; bit 6 = e.
// The payload is the caller's bytes (put with call_SignallingBodyPut), copied;
// a data request's octets are copied into the message.
//
// The gate policy (installed by alert_Init): gate() asks the call request
// manager to re-apply the current channel (call_RequestReselect: 0 done ->
// send, 2 later -> hold, 3 refused -> refuse); the later completion releases
// the held commands on 0 and refuses them otherwise. idle() tells the
// selection with result 0 that it may be unusable; poke() does the same and
// then has the serial command protocol send PERS event 0x2C37 after its
// deferral; busy() is call_IsCallPending.
//
// Also PERS message 0x0C0D: while an emergency holds the channel step, the
// step's slot-ready action runs.
//
// PERS task.
#pragma once

#include <cstdint>

#include "calls/slots/request_messages.h"
#include "messages/pers.h"
#include "pers/status/request_gate.h"

constexpr uint16_t CP_MSG_REQUEST_1809 = 0x1809;
constexpr uint16_t CP_MSG_REQUEST_180A = 0x180A;
constexpr uint16_t CP_MSG_REQUEST_180B = 0x180B;
constexpr uint32_t CALL_PAYLOAD_1809 = CALL_REQ_BYTES_1809 - CALL_REQ_AT_PAYLOAD;  // 24
constexpr uint32_t CALL_PAYLOAD_180B = CALL_REQ_BYTES_180B - CALL_REQ_AT_PAYLOAD;  // 20
constexpr uint16_t PERS_EVT_SELECTION_POKED = MSG_ID_RADIO_STATUS_OFF;

uint8_t call_PostSessionCommand(uint32_t key, const RequestSlotOps* ops, bool c, bool d, uint32_t word);
uint8_t call_PostRequest1809(uint32_t key, const RequestSlotOps* ops, bool c, const uint8_t* payload, uint32_t word,
                             bool e);
// body.octet_count octets at `octets` (at most CALL_REQ_180A_OCTETS_MAX:
// more is a caller's fault, fatal), copied.
uint8_t call_PostRequest180A(uint32_t key, const RequestSlotOps* ops, bool c, const CallDataBody& body,
                             const uint8_t* octets, uint32_t word, bool e);
uint8_t call_PostRequest180B(uint32_t key, const RequestSlotOps* ops, bool c, const uint8_t* payload, uint32_t word,
                             bool e);

extern const RequestGateOps call_RequestGatePolicy;

void call_OnEvent0C0D();
