// Programmed requests: another PERS service asks the radio to carry out a
// row of codeplug table 0x150 (how to reach a target), with a text of up to
// 160 characters and a short text of up to 8. The request runs as five
// steps on the PERS task; each step ends by posting event 0x142C (next) or
// 0x142D (failure), which the PERS request dispatcher routes back here with
// the two start messages. One request runs at a time.
//
// Table 0x150, one row per request: 0x15000 addressing kind (0..3), 0x15001
// target (a zone-channel entry), 0x15002 call type (1..4), 0x15003 second
// value, 0x15004 network code.
//
// Steps (table A when a text is given or the call type is 4, else B):
//   step  table A         table B
//   0     busy check      next
//   1     call set-up     call set-up
//   2     channel check   channel check
//   3     next            code selection
//   4     text request    final request
// Step 5 ends the request.
//
// Answers to the requester:
//   0x1C17 {1, 8, t} (call_SendRequestResult): a start while a request runs,
//     or a final request that cannot be made; t is the mapped call type
//     (1 for types 1, 2, 4; 2 for 3; else 0).
//   0x1C48 {1, 5, code} (116 bytes, scp_SendRequestResult): code 5 busy (a
//     call request pending or the call services busy at step 0), 9 the
//     request with a text failed.
//
// Start messages (fields beyond a message's size read as 0; texts are
// copied only within the message):
//   0x1C16 (u32 at 16 not 1): 8 node, 9 port, 12 u16 channel, 24 u8 row,
//     25 u8 extra value; no texts.
//   0x2828 (byte 14 not 0): 8 node, 9 port, 12 u16 channel, 16 u16 row,
//     24 short text (8 characters), 33 text (160 characters).
//
// The call services the steps use: the call request of class 1 with the
// target (addressing kind 1, and the fallback of the channel check),
// call_StartAlternativeSetup (kind 2), the busy tests call_IsCallPending,
// call_MsgServiceReady and pers_SessionFlagActive, the network code through
// msg_StatusSet and its report msg_StatusForward1C25, the final request
// through call_StatusOrCallRequest (requester node and port, channel, second
// value, extra value, addressing kind, 0; the mapped call type), and the
// text through scp_TextRequestStart.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "calls/data_support.h"
#include "core/msg.h"

constexpr uint32_t LOC_SEQ_TEXT_MAX = 160;
constexpr uint32_t LOC_SEQ_SHORT_TEXT_MAX = 8;
constexpr uint16_t LOC_SEQ_EVENT_NEXT = 0x142C;
constexpr uint16_t LOC_SEQ_EVENT_FAIL = 0x142D;
constexpr uint32_t LOC_SEQ_STEPS = 5;

enum : uint32_t {
  LOC_SEQ_RESULT_BUSY = 5,       // 0x1C48 code: busy at step 0
  LOC_SEQ_RESULT_TEXT_FAIL = 9,  // 0x1C48 code: the request with a text failed
};

enum : uint32_t {
  LOC_LOG_SEQ_ROW = 2770,        // a start naming a row beyond table 0x150 (row, rows)
  LOC_LOG_SEQ_CLOSED = 2771,     // a start while the codeplug is not open (row, 0)
};

struct LocRequestRecord {
  uint16_t row;
  uint32_t addressingKind;
  uint16_t target;
  uint16_t channel;
  uint32_t callType;
  uint8_t networkCode;
  uint16_t secondValue;
  uint16_t extraValue;
  char shortText[LOC_SEQ_SHORT_TEXT_MAX + 1];
  char text[LOC_SEQ_TEXT_MAX + 1];
};

// Starts the request of `row`; false when it was refused (one runs, the row
// does not exist or the codeplug is not open). text and shortText may be
// null; they are read up to 160 and 8 characters.
bool loc_RequestSeqStart(uint16_t channel, uint16_t row, uint8_t extra, const char* text, const char* shortText,
                         uint8_t node, uint8_t port);
void loc_RequestSeqFromMessage(TaskMessage* m);      // 0x1C16
void loc_RequestSeqFromTextMessage(TaskMessage* m);  // 0x2828
void loc_RequestSeqNext();                           // event 0x142C
void loc_RequestSeqFail();                           // event 0x142D
void loc_RequestSeqReset();

// The mapped call type of a row's call type.
uint32_t loc_RequestSeqMappedType(uint32_t callType);
// The seven words of the final request (call_StatusOrCallRequest) of a
// request record and its requester.
void loc_RequestSeqFinalWords(const LocRequestRecord& r, uint8_t node, uint8_t port,
                              uint32_t (&words)[CALL_REQ_WORDS]);

// Test support.
struct LocRequestSeqView {
  uint32_t running;
  uint32_t step;
  bool tableA;
  uint8_t node, port;
  LocRequestRecord record;
  uint32_t starts;  // requests started since power-up
};
LocRequestSeqView loc_RequestSeqView();
