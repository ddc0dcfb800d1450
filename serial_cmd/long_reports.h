// Call, message and text reports of the serial command protocol: the reports
// the translator hands over for received texts (0x1C20), status texts
// (0x1C42, 0x2C4F), call reports (0x2C49) and text deliveries (0x2C39,
// 0x2C41), the long r report with its continuation frames, and the two
// pass-through reports (w link records, b data port frames).
//
// Task: PERS. The link listener and the data port frame post their copies
// there; transmit-space notifications only post a step there.
//
// Message fields read (offsets from the message start, big-endian; every
// read is bounded by the message size and every text by its field):
//   0x1C20          u8 text length 72, text 73 (35), u8 flag 388, u32 kind 392
//   0x1C42, 0x2C4F  u32 sub-kind 12, u16 code 16, second text length u8 160
//                   with text 161 (35), first text length u8 248 with text 249
//                   (35), u8 first-text flag 284, u32 kind 288
//   0x2C49          u32 call type 8, activity 12, direction 16, address class
//                   20; u8 digit count 28, digit values 29 and 30; u8 source
//                   length 31, source 32 (13); u8 target length 52, target 53
//                   (13); activity 7: NUL-terminated texts at 66, 82, 88, 94
//   0x2C39, 0x2C41  the text-delivery layout (messages/pers.h): u32
//                   identifier 8, u32 kind 44, u8 status flag 49,
//                   NUL-terminated text from 50 to the message's end
//
// Hex digit form: a byte below 10 is '0'-'9', 10-15 'A'-'F', above 'X'.
// Example: a kind-1 text 01 0A 1F is the p frame "2E01AX".
//
// Long report (r): up to 179 characters are one frame; a longer report is
// sent as 179 characters and '~', the rest waits in a 360-character buffer
// behind '~' and goes out in frames of 179 characters and '~' (the last
// frame without the trailing '~'), one per transmit-space notification of
// 180 bytes. Every r frame is followed by the idle marker. A report above
// 538 characters (179 + the buffer) is cut there and logged. A new report
// replaces a continuation still waiting.
//
// Text delivery (l frames): kind character, identifier as 8 decimal digits,
// status character, one piece of the text; each piece waits for transmit
// space of its length + 27 and is dropped when the port is no longer the
// protocol's by then. Kind 2: one piece per '$' sentence; kind 5: the whole
// text; other kinds: one piece from the first '$' to the line's end (empty
// without '$'). A new delivery replaces one still waiting.
//
// Long reports and text deliveries share the port's one transmit-space
// notification: they wait in turn, each notification serving one of them.
//
// Frames are followed by the idle marker where the protocol defines it: r
// and l frames and b frames; the p text reports and w records have none.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "serial_cmd/scp_session.h"

void scp_TextReport(ScpSession* session, const TaskMessage* m);        // 0x1C20
void scp_StatusTextReport(ScpSession* session, const TaskMessage* m);  // 0x1C42, 0x2C4F
void scp_CallReport(ScpSession* session, const TaskMessage* m);        // 0x2C49
void scp_TextDeliveryStart(ScpSession* session, const TaskMessage* m); // 0x2C39, 0x2C41
// A not-ready report clears the one-shot mark of report 48.
void scp_LongReportsActivationReset();

// Sends an r report of length characters (continued above 179).
void scp_LongReportSend(ScpSession* session, const char* text, uint16_t length);

// The CP task's link record (host order, 52 bytes).
struct ScpLinkRecord {
  uint32_t word;
  uint16_t half;
  uint8_t byte1;
  uint8_t byte2;
  uint8_t flag;  // reported inverted
  uint32_t word1;
  uint32_t word2;
  uint8_t count;  // bytes that follow (at most 28 are reported)
  uint8_t bytes[28];
};
static_assert(sizeof(ScpLinkRecord) == 52);
constexpr uint32_t SCP_LINK_BYTES_MAX = 28;

// The CP link listener (any task): posts the record; on PERS, while w
// reports are on and a session exists, frame w with
// "0402%08x%04x%02x%02x%01x%08x%08x%02x" and the bytes as "%02x".
void scp_PostLinkRecord(const void* record52);
// Any task: posts a data port frame: a b frame of the record's first
// record[250] bytes (at most 250), then the idle marker.
void scp_PostDataPortFrame(const void* record251);
constexpr uint32_t SCP_DATA_PORT_RECORD = 251;

enum : uint32_t {
  SCP_LOG_LONG_REPORT_CUT = 17110,  // a long report above 538 characters was cut (length, 538)
  SCP_LOG_STATUS_TEXT_KIND = 17111, // a status text of another kind than 4 or 5 (kind, message id)
};

// Test support: forgets the continuation, the delivery and the marks.
void scp_LongReportsTestReset();
