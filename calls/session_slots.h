// The session slot layer of the call services: three session slots through
// which the message, data and call requests run their sessions, the call
// session layer's idle test and requests, the secure-channel test and the
// conventional message, status and data session starts.
//
// A slot is opened with an operation table of five call-backs (started,
// progress, failure, ended, repeat) and a parameter block the layer copies.
// The slots have no air side of their own: nothing is sent to the CP task
// for them (a session command there would reach the channel mode's event
// operation, which keys a voice transmission, and the CP's request handler
// would open a slot here again). So every open ends visibly, never
// silently:
//   - a slot taken: failure(SLOT_RESULT_NOT_SERVED) is posted to the PERS
//     task; when it arrives the slot is freed, then the call-back runs;
//   - no slot free, or no-wait with another slot running: SLOT_NONE is
//     answered and failure(SLOT_RESULT_REFUSED) posted, so the opener ends.
// A report still posted for a slot that was closed (or closed and opened
// again) meanwhile is dropped: each open bumps the slot's start counter and
// the report carries the count it was posted with.
//
// Ownership: an open copies the parameter block; the text or data the
// block points to stays the caller's and must live until the slot's end
// call-back. The operation table must outlive the slot (a static table).
//
// PERS task.
#pragma once

#include <cstdint>

#include "calls/session_objects.h"  // call_GetPendingAddress and the session objects' calls

// The five call-backs of a session slot, each with one word: started (the
// connected report, with its result bits), progress, failure (a result
// word), ended, repeat (a flag).
struct SessionSlotOps {
  void (*started)(uint32_t bits);
  void (*progress)(uint32_t value);
  void (*failure)(uint32_t result);
  void (*ended)(uint32_t value);
  void (*repeat)(uint32_t flag);
};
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
};
constexpr uint8_t SLOT_FLAG_SECURE = 0x20;
constexpr uint8_t SLOT_FLAG_MODE1 = 0x40;
constexpr uint8_t SLOT_NONE = 255;
constexpr uint32_t CALL_SESSION_SLOTS = 3;

// Failure words: the CP task's own refusal of a slot's request (the
// outgoing call reports it as reason 11), and no slot free.
constexpr uint32_t SLOT_RESULT_NOT_SERVED = 0x100;
constexpr uint32_t SLOT_RESULT_REFUSED = 4;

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
uint8_t call_SessionSlotCurrent();   // the last opened slot while it is used; SLOT_NONE none
bool call_SessionSlotRefuses();      // all three slots used
bool call_SessionSlotFree(uint8_t slot);  // false beyond slot 2
bool call_SessionSlotCondition();    // false: the layer holds no such condition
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
// One of the slots is in use.
bool call_SessionsBusy();

// Channel test and the call session layer.
uint32_t call_IsSecureChannel(uint16_t channel);  // bit 0: secure
// Not started, or a slot in use.
bool call_IsSessionNotIdle();
// A request of `kind` with four values to the call session layer (kind 2
// with 4, 2, 16, 1 when the inhibit state changes while it is busy): kept
// and counted.
void call_SessionLayerRequest(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// The layer has no state 5, so it never accepts a re-selection.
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
