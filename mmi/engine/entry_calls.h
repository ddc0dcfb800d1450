// The call requests and call state the entry and message screens end in.
//
// Requests to the PERS task (heap messages of kind 0x7E, ui_requests.h):
//   - a number to call (an entered number, a message's sender or target)
//     goes as the dial request 0x1C3C (line_requests.h) with the number as
//     its text, on the current channel (mmi_CurrentChannel) and the head's
//     selected slot: the request the device API's dialler and the dial
//     entry's digits already send;
//   - an in-call digit goes the same way, one character; its release sends
//     nothing (the dial request carries no key-up);
//   - a programmed request chosen by its typed number goes as 0x1C16 with a
//     kind other than 1 (the location service's programmed requests): u16
//     channel 12, u32 kind 16, u8 row 24 (the number), u8 extra 25 (the
//     flag). Rows are 8 bits: a number above 255 names no row and is logged
//     (line 2385) and not sent;
//   - cancelling the call request, and the call end an entry asks for when
//     a call frame for another head arrives, go as 0x1C15 (3, 0, 0): the
//     call services cancel the outgoing call.
//
// The entry call state: the class of call an entry screen prepared (1 a
// number, 2 in-call digits, 3 dialling; 0 none), set when an entry screen of
// another class opens or the home screen prepares its entry, cleared when an
// entry screen closes (and at the engine's start, with the call records).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

enum : uint32_t {
  MMI_LOG_REQUEST_NUMBER = 2385,  // a request by number above 255 (number, kind)
  MMI_LOG_BLOCKED_ACTION = 2386,  // a blocked-number action other than 21 (action, 0)
};

constexpr uint32_t MMI_REQUEST_ROW_MAX = 0xFF;
constexpr uint32_t MMI_CALL_CANCEL_ACTION = 3;  // 0x1C15 word: cancel the outgoing call

// The entered number's call request: 1 (refused) for an empty text, else
// the dial request is sent and 0 (accepted).
uint32_t mmi_EntryCallRequest(uint32_t item, const char* text);
// A call to a unit (calling a message's sender or target back).
void mmi_CallRequestUnit(uint32_t unit);
void mmi_CallRequestCancel();
void mmi_EntryCallEnd();
// An in-call digit: on 1 sent, on 0 released.
void mmi_SendDigit(uint16_t channel, uint32_t on, char digit);
void mmi_RequestByNumber(uint32_t kind, uint32_t number, uint32_t flag);

// The stored blocked number: a number the radio never sends while it is
// entered masked. Set by the module that masks numbers (empty: none, which is
// what a factory radio keeps); at most MMI_BLOCKED_NUMBER_CHARS characters,
// a longer one is cut.
constexpr uint32_t MMI_BLOCKED_NUMBER_CHARS = 35;
constexpr uint32_t MMI_BLOCKED_ACTION_NUMBER = 21;  // the action a blocked masked number runs
void mmi_BlockedNumberSet(const char* text);
// True when text equals the stored blocked number (never for an empty one).
bool mmi_NumberBlocked(const char* text);
// Runs a blocked-number action: for action 21, reject feedback and popup
// text 209 ("Not available"); the number stays unsent. Other actions are
// logged.
void mmi_BlockedAction(uint32_t action);

// The entry call state.
void mmi_EntryCallPrepare(uint32_t callClass);
uint32_t mmi_CallStateClass();
void mmi_EntryPrepareEnd();
// A new dialled call may be set up: the call display is not setting one up
// (state 1).
bool mmi_CallSetupFree();
// An identity entry's call can be prepared: the call display's record for
// a new activity is free.
bool mmi_CallRecordPrepare();
// The call record an identity entry is built from (the screen's shape):
// with a template ("X" a digit, "Q" a digit also kept as suffix, "-" a
// separator; the two marker characters shown as "G" and "R"), or a plain
// identity of a length (its fill character comes with the call state notice
// 0x1C11); type 4 is a number entry.
//
// The radio stores no identity template, markers or wildcard: the record is
// always a plain unit identity of up to MMI_ID_DIGITS digits (the highest
// unit id, 16776415, has 8). It is valid while the entry's prepared call is
// still of the number class (class 1: the identity and number entries; an entry closing ends it).
struct MmiIdCallRecord {
  uint8_t templateFlag;
  uint8_t wildcard;  // "*" and the second marker enter a wildcard digit
  char tmpl[64];
  char markerG;
  char markerR;
  uint8_t limit;
  uint32_t type;
};
constexpr uint32_t MMI_CALL_CLASS_NUMBER = 1;
constexpr uint8_t MMI_ID_DIGITS = 8;
bool mmi_CallRecordValid();
MmiIdCallRecord mmi_CallRecord();
// The current call is a unit call: the call display's current frame is not
// presented as a group call (display flag bit 5).
bool mmi_CallIsUnit();

// Messages: the current head's message length limit (0x1C18's limit, at
// most 160; 0 without a head record or before the radio reports it), and
// messages are allowed when that limit is not 0.
uint32_t mmi_MessageMaxLength();
bool mmi_MessageAllowed();
// The status screen a received message's options offer (option 97): the
// status list (item 415, titled with text 988 "Status").
void mmi_StatusScreenOpen();
