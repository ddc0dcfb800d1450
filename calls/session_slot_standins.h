// What the message and data request services call of the session objects'
// share of the call services: the session slot layer (three slots, each
// opened with an operation table of five call-backs), the pending address,
// the secure-channel test, the call session machine's idle test, the call
// request manager's controller (its kind-1 notices and its channel) and the
// conventional message, status and data session starts. Not built yet:
// stand-ins with their final names (marked PLACEHOLDER) that record their
// calls in call_SessionSlotFake and answer from it. The pending address is
// the session objects' stand-in of calls/session_object_standins.h.
//
// Ownership: a slot open copies the parameter block it is given; the text
// or data the block points to stays the caller's.
//
// Scripting: every slot open queues the fake's `script` (report, value)
// steps as deferred calls to the PERS task, each calling that call-back of
// the operation table the open was given, in order. A test that wants a
// connected report then an ended one sets {{SLOT_REPORT_STARTED, 0x80},
// {SLOT_REPORT_ENDED, 0}}.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/session_object_standins.h"  // call_GetPendingAddress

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

// Slot layer. Open: (0 or the caller's flag, operation table, 0, parameters,
// class, no-wait flag) -> the slot number.
uint8_t call_SessionSlotOpen(uint32_t flag, const SessionSlotOps* ops, uint32_t zero, const SessionSlotParams* params,
                             uint32_t slotClass, uint32_t noWait);
void call_SessionSlotClose(uint8_t slot, uint32_t reason);
void call_SessionSlot2Active(bool active);
void call_SessionSlotTransferStart(uint32_t a, uint32_t b, uint32_t c);
void call_SessionSlotHandValue(uint32_t value);
void call_SessionSlotHandEnd();
uint8_t call_SessionSlotCurrent();   // SLOT_NONE when none
bool call_SessionSlotRefuses();      // the refusal test
bool call_SessionSlotCondition();    // the slot layer's own condition
void call_SessionSlotLoadOptions(uint16_t network);
void call_SessionSlotHoldOver();     // the hold-over step (hold timer expiry)
void call_SessionSlotEndCurrent();   // ends the current session slot (request control 3)
// The slot service's address check of a message to `channel`.
bool call_SessionSlotAddressCheck(uint16_t channel);
// Selects `channel` (a channel record) and its zone-channel `entry` through
// a slot; true when the selection was taken.
bool call_SessionSlotSelect(uint16_t channel, uint16_t entry);

// Channel test and the call session machine.
uint32_t call_IsSecureChannel(uint16_t channel);  // bit 0: secure
bool call_IsSessionNotIdle();
// A request of `kind` with four values to the call session layer (kind 2
// with 4, 2, 16, 1 when the inhibit state changes while it is busy).
void call_SessionLayerRequest(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// The call session layer's re-selection test: its machine is in state 5 and
// accepts a re-selection.
bool call_SessionLayerAcceptsReselect();

// The call request manager's controller: an outgoing request of kind 1
// begins and ends; the channel it reports (0xFFFF none).
void call_ControllerKind1Begin();
void call_ControllerKind1End();
uint16_t call_ControllerChannel();

// Conventional sessions of the session objects: (end call-back, node, port,
// destination, text or value, options) -> true when started.
using ConvSessionEndFn = void (*)(uint32_t result);
bool call_ConvMessageSessionStart(ConvSessionEndFn end, uint8_t node, uint8_t port, uint16_t destination,
                                  const char* text, uint32_t options);
bool call_ConvStatusSessionStart(ConvSessionEndFn end, uint8_t node, uint8_t port, uint16_t destination,
                                 uint32_t value, uint32_t options);
bool call_ConvDataSessionStart(ConvSessionEndFn end, uint8_t node, uint8_t port, uint16_t destination,
                               uint32_t value, uint32_t options);

struct SessionSlotOpenCall {
  uint32_t flag;
  const SessionSlotOps* ops;
  SessionSlotParams params;
  uint32_t slotClass;
  uint32_t noWait;
};
struct SessionSlotScriptStep {
  uint32_t report;  // SLOT_REPORT_*
  uint32_t value;
};
struct CallSessionSlotFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  std::vector<SessionSlotOpenCall> opens;
  std::vector<SessionSlotScriptStep> script;  // queued at every open
  uint8_t slot;                               // the slot an open answers
  uint8_t current = SLOT_NONE;
  bool refuses;
  bool condition;
  bool address_refused;  // call_SessionSlotAddressCheck answers false
  uint32_t secure;  // call_IsSecureChannel's answer
  bool session_not_idle;
  uint16_t controller_channel{0xFFFF};
  bool conv_started = true;
  bool select_taken = true;        // call_SessionSlotSelect's answer
  bool accepts_reselect;           // call_SessionLayerAcceptsReselect's answer
};
CallSessionSlotFake* call_SessionSlotFake();
void call_SessionSlotStandinsTestReset();
// Calls one call-back of the last opened slot's table now (PERS task).
void call_SessionSlotReport(uint32_t report, uint32_t value);
