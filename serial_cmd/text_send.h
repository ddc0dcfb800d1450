// Text message send request: a text of up to 160 characters goes to a
// destination on a channel as a call activity of type 4. Trunked channels
// (sub-type 5) use the trunking short message service; channels of data
// kind 1 use the short data bridge, which sends the text as a prepared
// record of frame type 68 (class 2, type 4). The outcome goes to the
// requester as the request result message 0x1C48.
//
// The prepared record (24-byte head, then the text; at most 128 text bytes
// fit one frame, and the bridge refuses a longer text: (5, 9)):
//   OFFSET SIZE FIELD
//   0      4    0
//   4      4    text length
//   8      8    destination: "%08u" of the id, or the destination text when
//               the id is 0 (zero-filled)
//   16     4    kind 3
//   20     1    frame type 68
//   21     1    the request's flag (a destination without a unit address)
//   22     1    the data path's default confirm byte (0x10921)
//   23     1    0
// Its 8-byte head: u16 the request's channel, u16 0, u32 the short data
// time word (0x14509 x 5; the bridge repeats the frame time / 20 times).
// The bridge's five call-backs are the send operations; its transmission
// report (slot 2, with the waiting flag) is the abort operation, so an
// unconfirmed send ends with (3, 0), and a confirmed one waits for the
// confirmation (slot 4: (4, 0), or (5, 1) when none came). A request takes
// the first outcome only.
//
// Kinds and details: (3, 0) the send path aborted without a record; (4, 0)
// sent; (5, 1) completed without a record during an activity of type 0 or
// 4; (5, 2) invalid channel or data kind 2; (5, 5) data service not ready;
// (5, 6) the activity ended; (5, 2..10) failure codes of the send path
// (0 none, 2 -> 5, 3 and 4 -> 6, 5 -> 7, 6 -> 8, 7 -> 10, 8 -> 2, other 9).
//
// The PERS request record 0x2828 (byte 14 zero) read by
// scp_TextRequestFromMessage:
//   8 requester node, 9 requester port, 12 u16 channel, 20 u32 destination
//   id, 24 destination text (9 bytes), 33 text (161 bytes), 194 flag.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "pers/core/service_result.h"

constexpr uint32_t SCP_TEXT_MAX = 160;
constexpr uint32_t SCP_TEXT_DEST_MAX = 8;
constexpr uint32_t SCP_TEXT_ACTIVITY_TYPE = 4;
constexpr uint16_t SCP_MSG_REQUEST_RESULT = 0x1C48;  // layout: pers/core/service_result.h
constexpr uint32_t SCP_REQUEST_RESULT_BYTES = PERS_SERVICE_RESULT_BYTES;
constexpr uint32_t SCP_TEXT_RECORD_MIN = 195;  // the 0x2828 record up to its flag

using ScpTextDoneFn = void (*)(uint32_t result);

// The request record (the firmware's is 196 bytes with 32-bit pointers;
// only the field order is pinned here). Owned by the call activity.
struct ScpTextRequest {
  char text[SCP_TEXT_MAX + 1];
  uint32_t dest_id;
  char dest_text[SCP_TEXT_DEST_MAX + 1];
  uint8_t flag;
  ScpTextDoneFn callback;  // may be null
  uint32_t node;
  uint32_t port;
  uint16_t channel;
};

// Log line codes (aux words in brackets).
enum : uint32_t {
  SCP_LOG_TEXT_FAILURE_ZERO = 17117,  // a send failure with code 0: no result sent (channel, 0)
  SCP_LOG_TEXT_RECORD_SHORT = 17118,  // a 0x2828 record shorter than its layout (size, 195)
};

void scp_TextRequestStart(uint16_t channel, uint32_t node, uint32_t port, const char* text, uint32_t dest_id,
                          const char* dest_text, uint8_t flag, ScpTextDoneFn callback);
void scp_TextRequestFromMessage(const TaskMessage* m);
// Sends the request result 0x1C48 {1, kind, detail} to the requester.
void scp_SendRequestResult(uint8_t node, uint8_t port, uint32_t kind, uint32_t detail);

// For the call services' message and data request module.
void scp_RequestHoldOffExpired();
uint8_t* scp_RequestHoldOffFlag();  // the module's hold-off flag (u8)
uint32_t scp_RequestNoOp(uint32_t x);
uint32_t scp_RequestSlotRelease(uint32_t handle);
uint32_t scp_RequestSlotReleaseOp(uint32_t handle);
