// The small messages through which the call and message services, trunking
// and the call features tell the rest of the radio about calls, messages and
// outcomes: one builder per message, all posted as copies to the PERS task
// (task 11) from the caller's task; the indication record and its alert
// rule; the indication slot that says which service may show a call or
// message; the 620-byte call/message frame.
//
// Every message begins with the common head (big-endian fields after it):
//   OFFSET SIZE FIELD
//   0      2    size in bytes
//   2      2    message id
//   4      4    kind, 0
//   8      1    client node (the requester answered or the service raising it)
//   9      1    client port
//   10     1    this unit's node (sys_LocalNodeId)
//   11     1    this unit's port (sys_LocalPortId)
// Builders without an address put this unit's node and port at 8 and 9.
// Bytes not listed are zero. A text field is a length byte and a room of
// characters; a longer text is cut so that a zero byte always ends it (the
// length byte counts the characters kept).
//
//   id      size  after the head
//   0x1C0F  32    12 kind, 16 code, 20 value (IndicationRecord); 24 u32 word;
//                 28 u8 flag
//   0x1C11  24    12 u32 a; 16 u32 b; 20 u16 c; 22 u16 d
//   0x1C12  28    12 u32 2; 16 u16 value; 20 u32 4; 24 u32 3
//   0x1C13  636   12 CallMessageFrame (620); 632 u8 1
//   0x1C14  16    12 u8 value
//   0x1C17  24    12 u32 reference; 16 u32 code; 20 u32 result
//   0x1C18  184   own address at 8..11; 12 u32 a; 16 u32 b; 20 u32 context
//                 code; 24 u16 channel value; 28 CallPartyRecord; 116 u8;
//                 117 u8; 120 u32 option flags; 124 u32 mask; 128 u32;
//                 132 short text (length, room 4: up to 3 characters);
//                 137 text (length, room 32: up to 31 characters); 170 u8;
//                 171 u8; 172 u8; 174 u16; 176 u8; 180 u32
//   0x1C1C  100   12 CallPartyRecord
//   0x1C1D  16    12 u8 value; 13 u8 0
//   0x1C20  400   client = the ninth and tenth arguments; 16 u32 a;
//                 20 record A (88); 108 record B (184, a party block);
//                 292 record C (88), each zero when absent; 380 u8 b;
//                 381 u8 c; 384 u32; 388 u8 flag; 392 u32 message type;
//                 396 u16
//   0x1C21  104   own address; 12 u8 a; 13 u8 b; 16 CallPartyRecord
//   0x1C23  12    head only
//   0x1C25  16    8 own node, 9 port 2, 10 own node, 11 port 2; 12 u8 value
//   0x1C29  36    12 u16; 14 u8 0; 15 u8; 16 u32; 20 u8; 21 u8; 22 u16;
//                 24 u8; 25 u8; 28 u32; 32 u8 (argument order)
//   0x1C2A  12    head only, own address
// Example, 0x1C14 value 0 for client (5, 3) on node 1 port 0:
//   00 10 1C 14 00 00 00 00 | 05 03 01 00 | 00 00 00 00
//
// Alert rule (call_PostIndication, call_PostIndicationFrom): after 0x1C0F,
// an indication of kind 1 or 7 whose code is in the alert set takes the
// indication slot (owner 99, pending 1), runs the one-shot alert call-back
// with the client node, posts 0x1C14 {0} and asks the call activity to close
// with reason 14. Those steps belong to the PERS task, which owns the slot,
// the call-back (the call request manager's pending close) and the activity
// stack: run there at once, or posted there from any other task. A non-zero
// flag with an alert is a caller's fault (fatal): callers pass constants.
//
// The indication slot and the call-back are touched only on the PERS task,
// so they need no lock.
#pragma once

#include <cstdint>
#include "cp/upcalls.h"

#include "messages/uimmi_engine.h"

// IndicationRecord {kind, code, value}: cp/upcalls.h.

// The layouts of 0x1C11 .. 0x1C29 are the catalogue's (messages/uimmi_engine.h).
constexpr uint16_t CALL_MSG_INDICATION = 0x1C0F;
constexpr uint16_t CALL_MSG_1C11 = MSG_ID_PREVIEW_RESULT;
constexpr uint16_t CALL_MSG_1C12 = MSG_ID_PREVIEW_ARM;
constexpr uint16_t CALL_MSG_CALL_FRAME = MSG_ID_CALL_FRAME;
constexpr uint16_t CALL_MSG_ALERT_TAKEN = MSG_ID_ALERT_TAKEN;
constexpr uint16_t CALL_MSG_REQUEST_RESULT = MSG_ID_REQUEST_RESULT;
constexpr uint16_t CALL_MSG_CONTEXT_REPORT = MSG_ID_CONTEXT_REPORT;
constexpr uint16_t CALL_MSG_1C1C = MSG_ID_SHORT_DATA_PARTY;
constexpr uint16_t CALL_MSG_1C1D = MSG_ID_SERVICE_OUTCOME;
constexpr uint16_t CALL_MSG_RECEIVED_RECORDS = MSG_ID_RECEIVED_RECORDS;
constexpr uint16_t CALL_MSG_1C21 = MSG_ID_PARTY_NOTICE;
constexpr uint16_t CALL_MSG_1C23 = MSG_ID_DATA_PATH_NOTICE;
constexpr uint16_t CALL_MSG_1C25 = MSG_ID_REQUEST_SENT;
constexpr uint16_t CALL_MSG_1C29 = MSG_ID_CHANNEL_SERVICE_REQUEST;
constexpr uint16_t CALL_MSG_1C2A = 0x1C2A;

constexpr uint32_t CALL_INDICATION_NO_OWNER = 99;  // an alert took the slot
constexpr uint32_t CALL_CLOSE_REASON_ALERT = 14;

// An 88-byte party record: 0 text (room 46: up to 45 characters), 48 u32
// address type, 52 text (room 36: up to 35 characters).
struct CallPartyRecord {
  uint8_t bytes[CALL_PARTY_RECORD_BYTES];
};
constexpr uint32_t CALL_PARTY_TEXT_A = 0;   // formatted identifier or name
constexpr uint32_t CALL_PARTY_TYPE = 48;    // u32
constexpr uint32_t CALL_PARTY_TEXT_B = 52;  // address or received text
static_assert(PARTY_NOTICE_AT_RECORD + CALL_PARTY_TYPE == PARTY_NOTICE_AT_UNIT, "the unit the home screen reads");
void call_PartySetText(CallPartyRecord* r, uint32_t field, const char* text);
void call_PartySetType(CallPartyRecord* r, uint32_t type);

// The 620-byte call/message frame: a 60-byte head, party blocks of 184 bytes
// at 60, 244 and 428, the tail at 612 (u8 mode) and 616 (u32 service type).
// Offsets below are from the frame's start.
struct CallMessageFrame {
  uint8_t bytes[CALL_FRAME_FRAME_BYTES];
};
constexpr uint32_t CALL_FRAME_BLOCK0 = CALL_FRAME_AT_BLOCK0 - CALL_FRAME_AT_FRAME;
constexpr uint32_t CALL_FRAME_BLOCK1 = CALL_FRAME_AT_BLOCK1 - CALL_FRAME_AT_FRAME;
constexpr uint32_t CALL_FRAME_BLOCK2 = CALL_FRAME_AT_BLOCK2 - CALL_FRAME_AT_FRAME;
constexpr uint32_t CALL_FRAME_BLOCK_BYTES = RECEIVED_RECORDS_RECORD_B_BYTES;
constexpr uint32_t CALL_FRAME_MODE = CALL_FRAME_AT_MODE - CALL_FRAME_AT_FRAME;
constexpr uint32_t CALL_FRAME_SERVICE_TYPE = CALL_FRAME_AT_SERVICE_TYPE - CALL_FRAME_AT_FRAME;
static_assert(CALL_FRAME_BLOCK0 == 60 && CALL_FRAME_BLOCK1 == 244 && CALL_FRAME_BLOCK2 == 428 &&
              CALL_FRAME_BLOCK_BYTES == 184 && CALL_FRAME_MODE == 612 && CALL_FRAME_SERVICE_TYPE == 616);
// Text fields of a frame as (offset in a block, room with the terminator):
// blocks 0 and 1: name 0/46, digits 52/16, long text 68/116; block 2: source
// identifier 0/16, address text 52/36, name copy 88/46, network name 140/36.
void call_FrameSetText(CallMessageFrame* f, uint32_t offset, uint32_t room, const char* text);
void call_FramePut32(CallMessageFrame* f, uint32_t offset, uint32_t value);
void call_FramePut16(CallMessageFrame* f, uint32_t offset, uint16_t value);
void call_FramePut8(CallMessageFrame* f, uint32_t offset, uint8_t value);

// The channel context report 0x1C18 in argument order (null texts empty).
struct CallContextReport {
  uint32_t a;
  uint32_t b;
  uint32_t context_code;
  uint16_t channel;
  CallPartyRecord party;
  uint8_t arg6;
  uint8_t arg7;
  uint32_t options;
  uint32_t mask;
  uint32_t arg10;
  const char* short_text;  // up to 3 characters
  const char* text;        // up to 31 characters
  uint8_t arg13;
  uint8_t arg14;
  uint8_t arg15;
  uint16_t arg16;
  uint8_t arg17;
  uint32_t arg18;
};

// The 0x1C20 record set: records A, B, C may be null (sent as zero).
struct CallReceivedRecords {
  uint32_t a;
  uint8_t b;
  uint8_t c;
  const CallPartyRecord* record_a;
  const uint8_t* record_b;  // 184 bytes, laid out as a frame's party block
  const CallPartyRecord* record_c;
  uint32_t value384;
  uint8_t flag388;
  uint8_t node;
  uint8_t port;
  uint32_t type392;
  uint16_t value396;
};

// The 0x1C29 values after node and port, in argument order.
struct CallMessage1C29 {
  uint16_t a;
  uint8_t b;
  uint32_t c;
  uint8_t d;
  uint8_t e;
  uint16_t f;
  uint8_t g;
  uint8_t h;
  uint32_t i;
  uint8_t j;
};

void call_PostIndicationFrom(const IndicationRecord* record, uint8_t node, uint8_t port, uint8_t flag, uint32_t word);
void call_PostIndicationNoAlert(const IndicationRecord* record, uint8_t flag, uint32_t word);
void call_SendIndicationMessage(const IndicationRecord* record, uint8_t node, uint8_t port, uint8_t flag,
                                uint32_t word);
void call_SendRequestResult(uint8_t node, uint8_t port, uint32_t reference, uint32_t code, uint32_t result);
void call_SendCallFrame(const CallMessageFrame* frame);
void call_SendCallFrameFrom(const CallMessageFrame* frame, uint8_t node, uint8_t port);
void call_SendAlertTaken(uint8_t node, uint8_t port, uint8_t value);
void call_SendMessage1C11(uint8_t node, uint8_t port, uint32_t a, uint32_t b, uint16_t c, uint16_t d);
void call_SendMessage1C12(uint8_t node, uint8_t port, uint16_t value);
void call_SendChannelContextReport(const CallContextReport& report);
void call_SendMessage1C1C(uint8_t node, uint8_t port, const CallPartyRecord* record);
void call_SendMessage1C1D(uint8_t value, uint8_t node, uint8_t port);
void call_SendReceivedRecords(const CallReceivedRecords& records);
void call_SendMessage1C21(const CallPartyRecord* record, uint8_t a, uint8_t b);
void call_SendMessage1C23(uint8_t node, uint8_t port);
void call_SendMessage1C25(uint8_t value);
void call_SendMessage1C29(uint8_t node, uint8_t port, const CallMessage1C29& values);

// Indication slot (PERS task).
bool call_IsIndicationOwner(uint32_t id, uint8_t* out);
bool call_ClaimIndication(uint32_t id, uint8_t* out);
bool call_IsNoAlertPending();
// The alert step on behalf of the slot's owner id: the slot is taken back
// (owner 99, pending 1), the pending call-back runs with the node, 0x1C14
// {0} goes to the client and the call activity is asked to close with
// reason 14. PERS task.
void call_ReleaseIndication(uint8_t node, uint8_t port, uint32_t id);
using CallAlertCallback = void (*)(uint8_t node);
void call_SetAlertCallback(CallAlertCallback fn);

// Indication hooks: slots 0..2; slot 1 reports whether no alert was pending
// before the hook ran, slots 0 and 2 report 1, an empty or unknown slot 0.
using CallIndicationHook = void (*)(uint32_t argument);
struct CallIndicationHooks {
  CallIndicationHook hooks[3];
};
void call_SetIndicationHooks(const CallIndicationHooks* hooks);
uint32_t call_InvokeIndicationHook(uint32_t argument, uint32_t slot);

// A network code of the codeplug as the indications carry it: 1, 2, 3, 4
// give 2, 3, 4, 6; anything else 1.
uint32_t call_MapContextCode(uint32_t code);

// Test support: the slot back to its start (pending 1, owner 99), no
// call-back, no hooks.
void call_IndicationsTestReset();
