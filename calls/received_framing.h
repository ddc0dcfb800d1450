// Received message framing: what the user interface and the other PERS
// clients see of a received status or short message. A message record (80
// bytes, built by the message presentation service) becomes the 0x1C13
// call/message frame with its indication; a received number becomes the
// 0x1C20 report through a call activity of type 43; a far end's data reply
// becomes 0x1C1D and 0x1C1C. Also the small indication helpers the message
// services share.
//
// Message record (input of call_FrameReceivedMessage; big-endian):
//   OFFSET SIZE FIELD
//   12     4    frame kind (2..18)
//   16     4    record kind (0..4)
//   24     2    channel
//   32     1    needs-answer flag
//   33     1    source address type
//   34     1    source text length; characters at 35..36, continued at 38
//   37     1    text length; 38 13 characters
//   51     1    second text length; 52 13 characters
//   68     4    source address
//   76     1    presentation flag
// Lengths are clamped to their rooms: a record never makes the framing read
// past its 80 bytes.
//
// Number report (40 bytes, the context of the type-43 activity):
//   0 u32 channel word, 4 u32 report kind (1, 4 or 6), 8 u32 value,
//   12 u8 status number, 13 u8 number length, 14 13 number characters,
//   27 three presentation bytes, 32 u32 mode, 36 u16 channel identifier.
//
// Data reply (16 bytes): 0 flag, 1 status number, 2 presentation byte,
//   4 u32 source, 8 address type, 9 text length, 10..15 up to 6 characters.
//
// PERS task only.
#pragma once

#include <cstdint>
#include "messages/pers.h"

constexpr uint32_t CALL_MESSAGE_RECORD_BYTES = 80;
constexpr uint32_t CALL_RECEIVED_PAYLOAD_BYTES = 84;
constexpr uint32_t CALL_NUMBER_REPORT_BYTES = 40;
constexpr uint32_t CALL_REPLY_BYTES = 16;
constexpr uint16_t CALL_MSG_MESSAGE_CONFIRM = MSG_ID_MESSAGE_CONFIRM;
constexpr uint32_t CALL_TYPE_NUMBER_REPORT = 43;
constexpr uint32_t CALL_CLOSE_REASON_NUMBER_REPORT = 18;

enum : uint32_t {
  CALL_LOG_FRAME_CLAIM = 212,  // the indication slot was not claimed for a received frame (0, 0)
};

// Frames a message record, sends 0x1C13 and raises {5, 0}, or posts the
// message service's confirm step (0x1C28) for a frame that counts as not
// shown.
void call_FrameReceivedMessage(const uint8_t record[CALL_MESSAGE_RECORD_BYTES]);
// The presentation flags of a frame kind (the frame's u16 at 28).
uint16_t call_ReceivedPresentationFlags(uint32_t frameKind);

void call_RaiseMessageKind6();                   // {6, 0}
void call_RaiseMessageShown();                   // {1, 6}
void call_RaiseMessageShownDirect();             // {1, 35}
void call_RaiseMessageEnded(uint8_t alertRule);  // {1, 5}, with the alert rule when set
void call_PostMessageEnded(uint8_t alertRule);   // the same, posted to the PERS task

// The received-number report of a received message payload (84 bytes).
void call_ReportReceivedNumber(const uint8_t payload[CALL_RECEIVED_PAYLOAD_BYTES]);
// Reports the far end's reply (16 bytes) to the client (node, port).
void call_ReportReceivedData(const uint8_t reply[CALL_REPLY_BYTES], uint8_t node, uint8_t port);
