// Sequential tone encoder: turns a call request of call processing into the
// tones to send. It assembles symbols from the codeplug (a call format, the
// signalling system's call layout with a call address, the stored sequence),
// from a text or from one configured symbol, inserts the status value's
// digits, gives each symbol a kind that fixes its tone length, and hands the
// request to call processing's conventional operation; when that grants the
// transmitter (sig_SeqTxDone) the transmit block is built and sent. Runs on
// the CP task.
//
// Ownership: the current sequence is this module's from sig_SeqTxRequest to
// sig_SeqTxDone, which frees it; the request and its text stay the caller's
// (the text is read during the call only). The override text of message
// 0x1814 travels in the message; the handler keeps its own copy.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct SeqTxRequest {
  uint32_t type;          // 0..10
  uint32_t op_word;       // handed on to call processing
  uint8_t op_byte;        // handed on
  uint8_t status_value;
  uint8_t status_format;  // 0 none, 1 one hex digit, 2 two decimal digits
  uint16_t record;        // call format (0x31) or call address (0x4C); 0 none
  const char* text;       // types 6 and 7
  uint32_t flags;         // bit 31 audio prepared, 30 leave out kind 0, 29 leave out 0x11F06, 28/27 handed on
};

constexpr uint32_t SEQ_ELEMENTS_MAX = 9;
constexpr uint32_t SEQ_TEXT_MAX = 64;
constexpr uint32_t SEQ_BLOCK_ENTRIES = 64;  // after the two lead-in entries
constexpr uint32_t SEQ_LENGTHS_MAX = 8;
constexpr uint32_t SEQ_FLAG_NOTHING = 0x800;
constexpr uint32_t SEQ_FLAG_PENDING = 0x1000;
constexpr uint16_t SEQ_EVENT_GROUP_SENT = 0x0C38;  // PERS event

// Fault-log line codes.
constexpr uint32_t SEQ_LOG_ENTRIES = 748;        // aux1 the symbol index
constexpr uint32_t SEQ_LOG_LENGTHS = 749;        // aux1 the length (ms)
constexpr uint32_t SEQ_LOG_LENGTHS_LAST = 759;   // the doubled final length did not fit
constexpr uint32_t SEQ_LOG_VALUE = 1044;         // aux1 value, aux2 format
// Line codes of our own.
constexpr uint32_t SEQ_LOG_TEXT_REFUSED = 1181;  // aux1 the reason (1 length, 2 character, 3 "V"), aux2 the length
constexpr uint32_t SEQ_LOG_LIMIT = 1182;         // aux1 1 elements past 9, 2 symbols past 12, 3 "V" past 64
constexpr uint32_t SEQ_LOG_NO_BLOCK = 1183;      // completion after the block was freed

// CP message 0x1814, the override text. Sent by the remote session's N
// command (serial_cmd/remote_session.cpp); handled by the CP routing
// (sig_SeqSetTextOverride): while the flag is set, a type-0 request sends
// the text instead of its call format. 24 bytes, big-endian after the head:
//   +8  u8  the flag (0 off)
//   +9  u8  the text's length (at most 12; more is cut to 12)
//   +10 u16 zero
//   +12 12 bytes the text (hex digits, '-' and 'V'), unused bytes zero
// e.g. flag 1, "12-34", from byte 8: 01 05 00 00 31 32 2D 33 34 00 00 00 00 00 00 00
constexpr uint16_t SEQ_MSG_TEXT_OVERRIDE = 0x1814;
constexpr uint16_t SEQ_TEXT_OVERRIDE_BYTES = 24;
constexpr uint32_t SEQ_TEXT_OVERRIDE_AT_FLAG = 8;
constexpr uint32_t SEQ_TEXT_OVERRIDE_AT_LENGTH = 9;
constexpr uint32_t SEQ_TEXT_OVERRIDE_AT_TEXT = 12;
constexpr uint32_t SEQ_TEXT_OVERRIDE_TEXT_MAX = 12;
static_assert(SEQ_TEXT_OVERRIDE_AT_FLAG == sizeof(TaskMessage) &&
              SEQ_TEXT_OVERRIDE_AT_LENGTH == SEQ_TEXT_OVERRIDE_AT_FLAG + 1 &&
              SEQ_TEXT_OVERRIDE_AT_TEXT == SEQ_TEXT_OVERRIDE_AT_LENGTH + 3 &&
              SEQ_TEXT_OVERRIDE_BYTES == SEQ_TEXT_OVERRIDE_AT_TEXT + SEQ_TEXT_OVERRIDE_TEXT_MAX);

// m: SEQ_TEXT_OVERRIDE_BYTES bytes; the fields after the head, which the
// sender writes ({SEQ_TEXT_OVERRIDE_BYTES, SEQ_MSG_TEXT_OVERRIDE, plain}). A
// text longer than SEQ_TEXT_OVERRIDE_TEXT_MAX is cut.
inline void sig_SeqTextOverrideFill(uint8_t* m, uint8_t flag, const char* text, uint32_t length) {
  if (length > SEQ_TEXT_OVERRIDE_TEXT_MAX) length = SEQ_TEXT_OVERRIDE_TEXT_MAX;
  for (uint32_t i = SEQ_TEXT_OVERRIDE_AT_FLAG; i < SEQ_TEXT_OVERRIDE_BYTES; i++) m[i] = 0;
  m[SEQ_TEXT_OVERRIDE_AT_FLAG] = flag;
  m[SEQ_TEXT_OVERRIDE_AT_LENGTH] = static_cast<uint8_t>(length);
  for (uint32_t i = 0; i < length; i++) m[SEQ_TEXT_OVERRIDE_AT_TEXT + i] = static_cast<uint8_t>(text[i]);
}

// Takes the flag and a copy of the text; a message too short for the text's
// length keeps only the characters it holds.
void sig_SeqSetTextOverride(const TaskMessage* message);
void sig_SeqClearTextOverride();
void sig_SeqTxRequest(const SeqTxRequest* request);
void sig_SeqTxDone(uint32_t granted);
void sig_SeqTxStart();
void sig_SeqTxStop();
void sig_SeqTxBlockSend();
void sig_SeqLayoutLoad(uint16_t network);
uint32_t sig_SeqRenderText(uint16_t network, uint16_t record, char* buf, uint32_t len);

// Builds the transmit block from symbols and their kinds; groupSent is set
// when a kind 0 or 6 entry carries the group symbol.
void sig_SeqBuildTxBlock(const uint32_t* symbols, const uint32_t* kinds, uint32_t count, uint32_t leave_out,
                         uint32_t* group_sent);

// Test views: the pending sequence (null when none).
struct SeqTxView {
  const uint32_t* symbols;
  const uint32_t* kinds;
  uint32_t count;
};
SeqTxView sig_SeqTxPending();
