// Serial command protocol functions served on the PERS task: 10 (the phone
// table: a PERS request, its listing as "k" messages, or one record
// request per matching entry), 12 (talkgroup selection), 15 (the radio's
// unit ID written to the codeplug, then a restart), the MRx report and two
// option settings.
//
// Function handlers take the parameter text (no terminator needed) and its
// length and return 0 done, 3 bad parameter, 5 busy, 6 not possible now.
// The text comes from the serial host: every character is checked before it
// is used and every number is bounded by its row's range, whatever the
// protocol checked before.
//
// Messages (big-endian, to the PERS task):
//   0x1C5B, 24 bytes, heap (kind 126): address {local node, 0, local node,
//     local port}; 12 u32 13; 16 u32 1 for "00", 0 for "01"; 20 u8 0.
//   0x2808, 16 bytes, copy: address {3, 1, local node, local port};
//     12 u16 the 0x1DE record; 14 u8 1.
// Example: "2" with key 2 in record 4, on node 1 port 0:
//   00 10 28 08 00 00 00 00 | 03 01 01 00 | 00 04 01 00
//
// PERS task. Function 15 blocks the task while the codeplug write is granted
// and committed, as every codeplug writer does.
#pragma once

#include <cstdint>

#include "core/msg_forms.h"
#include "messages/pers.h"
#include "pers/status/clock_messages.h"  // PERS_FIELD_NAME_TEXT, the names' text table

enum : uint32_t {
  PERS_SCP_DONE = 0,
  PERS_SCP_BAD = 3,
  PERS_SCP_BUSY = 5,
  PERS_SCP_NOT_NOW = 6,
};

enum : uint16_t {
  PERS_MSG_PHONE_REQUEST = MSG_ID_SERVICE_CONTROL,
  PERS_MSG_PHONE_RECORD = MSG_ID_KEY_LIST_DEFAULT,
};
// 0x2808 in the addressed form: defined in the PERS task's catalogue
// (messages/pers.h) for the builder here and the trunking key command.
constexpr uint16_t PERS_PHONE_RECORD_BYTES = KEY_LIST_DEFAULT_BYTES;
constexpr uint32_t PERS_PHONE_RECORD_AT_RECORD = KEY_LIST_DEFAULT_AT_RECORD;  // u16 the 0x1DE record
constexpr uint32_t PERS_PHONE_RECORD_AT_FLAG = KEY_LIST_DEFAULT_AT_FLAG;      // u8 1

// Codeplug fields.
constexpr uint32_t PERS_FIELD_PHONE_NAME = 0x1DE00;    // text number (table 0x149), 0 none
constexpr uint32_t PERS_FIELD_PHONE_NUMBER = 0x1DE01;  // the key number
constexpr uint32_t PERS_FIELD_TALKGROUP_LOCK = 0x1154C;  // network: 1 = no serial talkgroup selection
constexpr uint32_t PERS_FIELD_UNIT_ID = 0x1C801;         // network: the radio's unit ID
constexpr uint32_t PERS_PHONE_NAME_MAX = 12;

// A row of the protocol's function table.
using PersScpFunction = uint32_t (*)(uint32_t length, const char* text);
struct PersScpFunctionRow {
  uint8_t function;
  uint8_t length;  // parameter characters
  uint32_t minimum;
  uint32_t maximum;
  PersScpFunction handler;
};
extern const PersScpFunctionRow pers_ScpFunctionRows[3];

uint32_t pers_ScpPhoneList(uint32_t length, const char* text);        // function 10
uint32_t pers_ScpSelectTalkgroup(uint32_t length, const char* text);  // function 12
uint32_t pers_ScpWriteUnitId(uint32_t length, const char* text);      // function 15

// The MRx report: "MRx:%1d\r" with the record's third word to the session's
// port while reporting is on; nothing without a session.
void pers_ScpReportMrx(const uint32_t* record);
// Settings: type 4 kind 1 "0"/"1" switches MRx reporting; type 7 kind 3
// "xyz" (each 0 or 1) posts three option bytes. 1 for another type; 3 for
// another kind or a bad text; 0 done. context is not read.
uint32_t pers_ScpSetOptions(void* context, uint32_t type, uint32_t kind, const char* text);
// Restarts the radio.
[[noreturn]] void pers_RebootNow();

// Test support: MRx reporting off.
void pers_ScpFunctionsTestReset();
