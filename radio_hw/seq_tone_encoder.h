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
// 0x1814 is the sender's static text; at most 12 characters are copied when
// it is used.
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
