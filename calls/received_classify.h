// Received status and message classification: the call processing side's
// report of a status, message or alert addressed to this radio (PERS message
// 0x0C37) becomes the message kind and sub-kind the service request arbiter
// classifies by, an 84-byte message payload submitted as a message request,
// and for some kinds a follow-up (a received number report, or the number
// match of the over-the-air inhibit and revive).
//
// ReceivedRecord, read from the 64 bytes at offset 8 of 0x0C37 (the layout
// is radio_hw/received_report.h, shared with the senders; the message is at
// least 72 bytes, a shorter one is logged and dropped):
//   OFFSET SIZE FIELD
//   0      4    source word (source unit or address)
//   4      2    channel the message arrived on
//   8      4    flavour 0..4 (4: status with a preset value)
//   12     4    message type 1..5
//   16     4    delivery state 1..3
//   20     1    source address type
//   21     1    source presentation byte
//   22     13   first number text
//   35     13   second number text
//   48     1    third length           } each taken from the air: clamped
//   49     1    first number length    } to 13, the room of the texts
//   50     1    second number length   }
//   52     4    value word
//   56     4    extra word
//   60     4    result code 0..8
// Each number's length is the count its sender puts after the short
// digits' count (the senders' order: short digits, first, second).
// Example: bytes 48..50 = FF 20 05 read as lengths 13 (third), 13, 5.
//
// Message payload, 84 bytes (big-endian; bytes not listed are 0):
//   0  u32 source word        4  u16 channel        6  u8 network type of the channel
//   8  u32 flavour            12 u32 kind           16 u32 sub-kind
//   20 u32 delivery (1 for message type 1, 2 for types 2 and 3, else 0)
//   24 u32 answer mode (result codes 1 and 2: the code; else 0)
//   28 u8 status number (100 none)                  32 u32 status value (14 none)
//   36 u8 address type, 37 u8 presentation byte, 38 u8 first length, 39 u8 second length
//   40 13 first number        56 u32 value word (flavour 4) or the first number as decimal
//   60 u16 channel identifier 62 u8 third length    63 13 second number
//   76 u32 extra word
//
// Not-submitted report 0x2C49 (420 bytes, heap; the call-party report's head
// of pers/trunked/activity_rows.h with these fields of ours):
//   8 u32 4, 12 u32 type: kind by message type 1 -> 1, 2 -> 2, 4 -> 3, other 5
//   20 u32 answer mode, 28 u8 address type, 29 u8 presentation byte,
//   31 u8 first length, 32 13 first number, 48 u32 source word,
//   52 u8 second length, 53 13 second number, 68 u32 status value,
//   72 u8 status number, 416 u16 current network.
//
// Far-end confirmation (16 bytes) handed to the data path while it waits:
//   0 u8 1 when the status value is 12 and the status number is not 100,
//   1 u8 status number, 2 u8 presentation byte, 3 u8 address type,
//   4 u32 source word, 8 u8 first number length; the rest 0.
//
// PERS task; the record is kept in one static copy.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "radio_hw/received_report.h"

constexpr uint32_t RECEIVED_RECORD_BYTES = 64;
constexpr uint32_t RECEIVED_RECORD_AT = 8;
constexpr uint32_t RECEIVED_TEXT_ROOM = 13;
constexpr uint16_t RECEIVED_MSG_REPORT = RX_REPORT_ID;
static_assert(RECEIVED_RECORD_AT == RX_REPORT_AT_SOURCE && RECEIVED_RECORD_AT + RECEIVED_RECORD_BYTES == RX_REPORT_BYTES);
constexpr uint16_t RECEIVED_MSG_NOT_SUBMITTED = 0x2C49;
constexpr uint32_t RECEIVED_REVIVE_REPEAT_MS = 1000;

struct ReceivedRecord {
  uint32_t source;
  uint16_t channel;
  uint32_t flavour;
  uint32_t type;
  uint32_t delivery;
  uint8_t addressType;
  uint8_t presentation;
  char first[RECEIVED_TEXT_ROOM];
  char second[RECEIVED_TEXT_ROOM];
  uint8_t firstLength;   // <= 13
  uint8_t secondLength;  // <= 13
  uint8_t thirdLength;   // <= 13
  uint32_t value;
  uint32_t extra;
  uint32_t result;
};

// Kind, sub-kind and answer mode of a record with its status number and value.
struct ReceivedClass {
  uint32_t kind;
  uint32_t subKind;
  uint32_t answerMode;
};

enum : uint32_t {
  RECEIVED_LOG_SHORT = 2101,  // a 0x0C37 shorter than 72 bytes (size, 0)
  // A 0x0C37 before the codeplug is open: nothing to classify it by (the
  // lookups would stop the radio). Logged and dropped (flavour, result).
  RECEIVED_LOG_NO_CODEPLUG = 2102,
};

// Decodes the 64 bytes at offset 8 of a 0x0C37 of `size` bytes; false (and
// logged) when the message is too short.
[[nodiscard]] bool call_ParseReceivedRecord(const uint8_t* message, uint32_t size, ReceivedRecord* out);
// Step 4: the kind and sub-kind (reads the configured-number fields 0x11511
// and 0x11512 of the channel's network, and whether a call session is active).
ReceivedClass call_ClassifyReceived(const ReceivedRecord& r, uint8_t statusNumber, uint32_t statusValue);
// Builds the 84-byte payload.
void call_BuildReceivedPayload(const ReceivedRecord& r, const ReceivedClass& c, uint8_t statusNumber,
                               uint32_t statusValue, uint8_t payload[84]);
// Submits a payload for presentation (the acceptance rules); false when it
// was not submitted or the arbiter did not start it, after the 0x2C49 report.
bool call_SubmitReceivedMessage(const ReceivedRecord& r, const uint8_t payload[84]);
// The inhibit (sub-kind 3) and revive (sub-kind 4) by a received number.
void call_MatchReceivedNumber(const ReceivedRecord& r, uint32_t subKind);

// The PERS message 0x0C37.
void call_OnEvent0C37(TaskMessage* m);

// Start-up: no record, the revive timer stopped.
void call_ReceivedClassifyInit();

// Test view: the last record stored, the last CP owner record posted
// ({kind, number}: 0 take on inhibit, 1 give back on revive) and their count,
// the stale revive expiries dropped.
struct ReceivedOwnerRecord {
  uint16_t kind;
  uint16_t spare;
  uint32_t number;
};
const ReceivedRecord& call_ReceivedLastRecord();
uint32_t call_ReceivedOwnerRecords(ReceivedOwnerRecord* last);
uint32_t call_ReceivedStaleExpiries();
void call_ReceivedClassifyTestReset();
