// Position sentence query over data: a remote party names a receiver
// sentence by a 5-letter code (optionally with an 8-character reply
// address); the GPS module catches the next matching sentence, and after at
// least the poll reply delay the radio sends it back as a prepared short
// data request. One query at a time; it ends after 20 s (or the delay + 5
// ms when the delay is not shorter) without a reply.
//
// Request (0x1423, 24 bytes, from the poll receiver):
//   +8  up to 14 characters: "ABCDE" or "ABCDE,UNIT0001"
//   +22 u16 the count (big-endian)
// Start (0x2407 to the PERS task, 24 bytes, the hub hands it to the GPS
// module):
//   +8 '$'  +9 the 5 code characters  +14 '*'  +15 1  +16 u16 5
//   +18 the no-address flag  +19 0  +20 u32 the reply call-back id (2)
//   Example for "ABCDE": 24 . . . | 24 41 42 43 44 45 2A 01 00 05 01 00 00 00 00 02
// Reply record (132 bytes, from the GPS module through the call-back):
//   +0 u16 length  +2 the sentence  +130 the query's no-address flag
//   The length is clamped to 128: a record never makes us read or write
//   past the 128-byte reply buffer.
// Prepared request handed to call_SendDataRequestEx (24-byte head and the
// data; the address is carried in place, not by pointer):
//   +0 u32 0  +4 u32 data length  +8 8 address characters  +16 u32 0
//   +20 class 0x44  +21 0  +22, +23 option 0x14515 (0 or 1)  +24 the data
// Channel record (8 bytes): +0 u16 the channel mode, +2 u16 0, +4 u32 the
// time word.
//
// Events to the PERS task: 0x2408 stop the GPS module's query, 0x1424 the
// delay has elapsed, 0x1425 the query timed out, 0x1426 the reply is
// stored. A 0x1424 or 0x1425 posted for an earlier query while this query's
// timer of the same kind runs is stale: dropped and counted.
//
// Ownership: the query buffer, the reply buffer, the request and the
// address buffer are this module's heap blocks, freed at cleanup. PERS task
// only, apart from pers_SentenceQueryReplyCallback (any context: it posts).
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t PERS_MSG_SENTENCE_QUERY_START = 0x2407;
constexpr uint16_t PERS_EVT_SENTENCE_QUERY_STOP = 0x2408;
constexpr uint16_t PERS_EVT_SENTENCE_DELAY_DONE = 0x1424;
constexpr uint16_t PERS_EVT_SENTENCE_TIMEOUT = 0x1425;
constexpr uint16_t PERS_EVT_SENTENCE_REPLY_IN = 0x1426;
// The request and the start, one definition for their builders (the poll
// receiver, this module) and their handlers (this module, the GPS side).
constexpr uint16_t PERS_SENTENCE_REQUEST_BYTES = 24;   // 0x1423
constexpr uint32_t PERS_SENTENCE_REQUEST_AT_TEXT = 8;  // up to 14 characters
constexpr uint32_t PERS_SENTENCE_REQUEST_TEXT_MAX = 14;
constexpr uint32_t PERS_SENTENCE_REQUEST_AT_COUNT = 22;  // u16
constexpr uint16_t PERS_SENTENCE_START_BYTES = 24;     // 0x2407
constexpr uint32_t PERS_SENTENCE_START_AT_QUERY = 8;   // 12 bytes: '$', the code, '*', 1, u16 5, flag, 0
constexpr uint32_t PERS_SENTENCE_START_QUERY_BYTES = 12;
constexpr uint32_t PERS_SENTENCE_START_AT_CODE = 9;    // the 5 code characters
constexpr uint32_t PERS_SENTENCE_START_AT_FLAG = 18;   // the no-address flag
constexpr uint32_t PERS_SENTENCE_START_AT_CALLBACK = 20;  // u32 the reply call-back id
static_assert(PERS_SENTENCE_REQUEST_AT_TEXT + PERS_SENTENCE_REQUEST_TEXT_MAX == PERS_SENTENCE_REQUEST_AT_COUNT &&
              PERS_SENTENCE_REQUEST_AT_COUNT + 2 == PERS_SENTENCE_REQUEST_BYTES);
static_assert(PERS_SENTENCE_START_AT_QUERY + PERS_SENTENCE_START_QUERY_BYTES == PERS_SENTENCE_START_AT_CALLBACK &&
              PERS_SENTENCE_START_AT_CALLBACK + 4 == PERS_SENTENCE_START_BYTES);
constexpr uint32_t PERS_SENTENCE_REPLY_RECORD = 132;
constexpr uint32_t PERS_SENTENCE_REPLY_MAX = 128;

enum SentenceQueryState : uint32_t {
  SENTENCE_QUERY_IDLE = 0,
  SENTENCE_QUERY_WAITING = 1,
  SENTENCE_QUERY_SENDING = 2,
};

// Machine events.
enum : uint32_t {
  SENTENCE_EVENT_START = 0,
  SENTENCE_EVENT_PROGRESS = 1,  // a progress bit was set
  SENTENCE_EVENT_SENT = 2,
  SENTENCE_EVENT_END = 3,       // timeout, refused or failed
};

void pers_SentenceQueryRequest(TaskMessage* m);  // 0x1423
void pers_SentenceQueryDelayDone();              // 0x1424
void pers_SentenceQueryTimeout();                // 0x1425
void pers_SentenceQueryReplyIn();                // 0x1426
void pers_SentenceQueryStep(uint32_t event);
// The reply call-back (id 2): posts pers_SentenceQueryReplyStore with a copy
// of the 132-byte record, which stays the caller's.
void pers_SentenceQueryReplyCallback(const uint8_t* record);
void pers_SentenceQueryReplyStore(const uint8_t* record);
// At the short data settings load: no request pending, no code.
void pers_SentenceQueryResetHeader();

enum : uint32_t {
  PERS_LOG_SENTENCE_STALE = 9330,      // a stale 0x1424 / 0x1425 (event id, stale count)
  PERS_LOG_SENTENCE_TIMER_LEFT = 9331,  // a query started with its timeout timer still there (0, 0)
  PERS_LOG_SENTENCE_BAD_EVENT = 9332,   // an event the state does not take (state, event)
};

// Test support.
SentenceQueryState pers_SentenceQueryState();
uint32_t pers_SentenceQueryStaleEvents();
uint32_t pers_SentenceQueryHeaderResets();  // header resets (settings loads) since the test reset
void pers_SentenceQueryTestReset();
