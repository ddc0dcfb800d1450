// The session slot layer of the call services: three session slots through
// which the message, data and call requests run their sessions, the call
// session layer's idle test and requests, the secure-channel test and the
// conventional message, status and data session starts.
//
// A slot is opened with an operation table of five call-backs (started,
// progress, failure, ended, repeat) and a parameter block the layer copies.
// Opening a slot posts its request to the CP task through a request slot of
// the request gate (pers/status/request_gate): a signalling request as
// 0x1809, a status on a trunked system as the unit services' status update,
// a text on a trunked system through the trunked text service, every other
// request as a 0x180A data request carrying its octets, with the packet data
// bridge held open for it outside trunked scope (session_slots.cpp gives the
// road, the octets and how each answer becomes a report). Every open ends visibly, exactly once, with
// failure or ended (a signalling finish also ends it):
//   - the CP task's answers, as the table in session_slots.cpp says;
//   - no request slot free at the gate: failure(SLOT_RESULT_NOT_SERVED);
//   - accepted but never ended: failure(SLOT_RESULT_NOT_SERVED) after
//     CALL_SESSION_SLOT_GUARD_MS;
//   - no slot free, or no-wait with another slot running: SLOT_NONE is
//     answered and failure(SLOT_RESULT_REFUSED) posted, so the opener ends.
// Reports reach the opener posted to the PERS task; the slot is free before
// the opener hears its end. A request slot whose answer may still come when
// its session slot ends is kept from newer requests until that answer (or
// CALL_SESSION_SLOT_PARK_MS), so a late answer never reaches another
// request given the same number. A report still posted for a slot that was closed
// (or closed and opened again) meanwhile is dropped: each open bumps the
// slot's start counter and the report carries the count it was posted with;
// an answer of the CP task carries it in its request slot's key.
//
// Ownership: an open copies the parameter block, and the request's text or
// data into the message it posts; the block's pointer is kept only for the
// opener to read back. The operation table must outlive the slot (a static
// table).
//
// PERS task.
#pragma once

#include <cstdint>

#include "calls/session_objects.h"  // call_GetPendingAddress and the session objects' calls
#include "cp/upcalls.h"

// SessionSlotOps, the five call-backs of a session slot: cp/upcalls.h.
enum : uint32_t {
  SLOT_REPORT_STARTED = 0,
  SLOT_REPORT_PROGRESS = 1,
  SLOT_REPORT_FAILURE = 2,
  SLOT_REPORT_ENDED = 3,
  SLOT_REPORT_REPEAT = 4,
};

// The request parameters a slot is opened with: the 24-byte block the data
// request builders fill (offset: 0 kind, 4 record value, 12 text, 16 status
// number, 17 its companion, 18 flags), kept here as fields. A signalling
// request of the analog services puts its words A, B and C in kind, record
// and word and its data pointer in data.
struct SessionSlotParams {
  uint32_t kind;          // request or data kind (0..15)
  uint32_t record;        // u16 record value: the number record of a call
  uint32_t word;          // 0 (a signalling request's word C)
  const void* data;       // the request's text (NUL-terminated) or data; null none
  uint8_t statusNumber;   // 100 none
  uint8_t companion;      // the status number's companion byte
  uint8_t flags;          // bit 5 secure channel, bit 6 mode 1, bit 7 caller type 7
  uint8_t signalling;     // 1: a signalling request (0x1809 road); 0 a data request (0x180A)
};
constexpr uint8_t SLOT_FLAG_SECURE = 0x20;
constexpr uint8_t SLOT_FLAG_MODE1 = 0x40;
constexpr uint8_t SLOT_NONE = 255;
constexpr uint32_t CALL_SESSION_SLOTS = 3;

// Failure words: the CP task's own refusal of a slot's request (the
// outgoing call reports it as reason 11), and no slot free.
constexpr uint32_t SLOT_RESULT_NOT_SERVED = 0x100;
constexpr uint32_t SLOT_RESULT_REFUSED = 4;
// The CP task's refusal of a request its operating state does not serve.
constexpr uint32_t SLOT_RESULT_CP_REFUSED = 0x400;
// The unit services' answers on a trunked system: busy (a status exchange
// already runs, or the target is busy) and denied by the system or target.
constexpr uint32_t SLOT_RESULT_BUSY = 0x40;
constexpr uint32_t SLOT_RESULT_DENIED = 0x800;
// How long the unit services' status update of a slot may wait for its
// acknowledgement (ms): the request queue's retries on the control channel
// and the target's answer, below the guard.
constexpr uint32_t CALL_SESSION_SLOT_UNIT_MS = 10000;
// How long an accepted request may run before its slot fails (ms): above
// a confirmed datagram's retries on the slowest channel.
constexpr uint32_t CALL_SESSION_SLOT_GUARD_MS = 30000;
// How long a request slot whose session slot ended before the CP task's
// answer (a close, a cancel, the guard) stays parked, kept from every newer
// request, when no answer comes (ms).
constexpr uint32_t CALL_SESSION_SLOT_PARK_MS = CALL_SESSION_SLOT_GUARD_MS;
// The value of ended for a data request whose cancel came too late: its
// datagram went out and was delivered (0: the request's own end, or its
// withdrawal).
constexpr uint32_t SLOT_ENDED_DELIVERED = 1;

// The request services' start step: the layer starts, its slots free.
void call_ServicesStartC();

// Open: (0 or the caller's flag, operation table or null, 0, parameters,
// class, no-wait flag) -> the slot number, SLOT_NONE when refused.
uint8_t call_SessionSlotOpen(uint32_t flag, const SessionSlotOps* ops, uint32_t zero, const SessionSlotParams* params,
                             uint32_t slotClass, uint32_t noWait);
// Frees the slot (a free slot or one beyond 2: nothing).
void call_SessionSlotClose(uint8_t slot, uint32_t reason);
void call_SessionSlot2Active(bool active);
void call_SessionSlotTransferStart(uint32_t a, uint32_t b, uint32_t c);
void call_SessionSlotHandValue(uint32_t value);
void call_SessionSlotHandEnd();      // closes slot 2
// The data path's end (PERS 0x1403) handed to the current slot: result 0
// ends it (ended with the detail), any other result fails it with that
// result word; its request slot's later answers are dropped. No current
// slot: nothing.
void call_SessionSlotHandResult(uint32_t result, uint32_t detail);
uint8_t call_SessionSlotCurrent();   // the last opened slot while it is used; SLOT_NONE none
bool call_SessionSlotRefuses();      // all three slots used
bool call_SessionSlotFree(uint8_t slot);  // false beyond slot 2
// A slot's request was accepted by the CP task and has not ended yet.
bool call_SessionSlotCondition();
// The cancel of a slot's request. A signalling request: CP message 0x1806
// for its request slot (pers_SendRequestSlot); the CP task's answer then
// ends the slot. A data request (0x180A): the data bridge is asked to
// withdraw it (pd_BridgeWithdrawPost; the CP task's stop does not reach the
// bridge or the in-band modem, which would never answer it): a datagram
// still waiting for the link is taken back and the slot ends with ended(0);
// one the link already took ends with its own answer, delivered as
// ended(SLOT_ENDED_DELIVERED), so a cancelled transfer never reaches the
// air. False, nothing done, when the slot has no request slot waiting.
bool call_SessionSlotCancel(uint8_t slot);

void call_SessionSlotLoadOptions(uint16_t network);
void call_SessionSlotHoldOver();     // the hold timer's expiry: closes the current slot (3)
void call_SessionSlotEndCurrent();   // closes the current slot (3)
// The slot test for a session handle (a slot number): true while that slot
// is free; false for a used slot or a handle beyond slot 2.
bool call_SessionSlotIsFree(uint32_t handle);
// When the handle is the current session's slot, closes it (3) and answers
// 1; otherwise 0 and nothing changes.
uint32_t call_SessionSlotRelease(uint32_t handle);
// The address check of a message to `channel`: the channel has a network.
bool call_SessionSlotAddressCheck(uint16_t channel);
// Selects `channel` (a list record) and its zone-channel `entry`: a change
// activity from node 4, port 2; false while all slots are used.
bool call_SessionSlotSelect(uint16_t channel, uint16_t entry);

// Channel test and the call session layer.
uint32_t call_IsSecureChannel(uint16_t channel);  // bit 0: secure
// Not started, or a slot in use.
bool call_IsSessionNotIdle();
// A request of `kind` with four values to the call session layer (kind 2
// with 4, 2, 16, 1 when the inhibit state changes while it is busy): kept
// and counted.
void call_SessionLayerRequest(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// The layer accepts a re-selection while started with no slot in use.
bool call_SessionLayerAcceptsReselect();

// Conventional sessions of the session objects: (end call-back, node, port,
// destination, text or value, options) -> true when started. False while
// the signalling session is busy or no session object is free.
using ConvSessionEndFn = void (*)(uint32_t result);
bool call_ConvMessageSessionStart(ConvSessionEndFn end, uint8_t node, uint8_t port, uint16_t destination,
                                  const char* text, uint32_t options);
bool call_ConvStatusSessionStart(ConvSessionEndFn end, uint8_t node, uint8_t port, uint16_t destination,
                                 uint32_t value, uint32_t options);
bool call_ConvDataSessionStart(ConvSessionEndFn end, uint8_t node, uint8_t port, uint16_t destination,
                               uint32_t value, uint32_t options);
