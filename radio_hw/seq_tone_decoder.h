// Sequential tone decoder: collects the symbols the DSP detects (message 10,
// one per tone; message 11 at each tone's end) into sequences, decides when a
// call is complete, matches it against the signalling system's identity
// template and the radio's stored sequences, and reports a recognised call to
// the PERS task (message 0x0C37). Runs on the CP task.
//
// Buffers (u32 entries ended by 21), allocated by sig_SeqInit and freed by
// sig_SeqDeinit: the symbol buffer (49), the received buffer (48 entries and
// the end mark), the template and the work pattern (49 entries and the end
// mark each). sig_SeqCompareBuffersInit allocates the two 52-byte shape
// strings and the 24-entry position list. A second allocation of any of them
// stops the system. After sig_SeqDeinit the collector sits in state 1, where
// late symbols, tone ends and timer expiries change nothing; a symbol that
// finds no buffers at all (none were ever allocated) is logged and dropped.
//
// Report 0x0C37 (radio_hw/received_report.h): source the record given at
// load, channel the network, flavour 0, type the class (1, 2, 4, 5, 6),
// delivery 1 when the matching pattern held a marker, the status digits in
// the short digits, the calling digits in the first number, the called in
// the second, their three counts, result the matched stored sequence's kind
// (classes 1 and 2, else 0). Digits are symbol codes; the bytes between stay
// 0.
#pragma once

#include <cstdint>

#include "radio_hw/received_report.h"

enum SeqCollectorState : uint32_t {
  SEQ_RX_INITIAL = 0,
  SEQ_RX_FINISHED = 1,
  SEQ_RX_COLLECTING = 2,
  SEQ_RX_TONE_ENDED = 3,
  SEQ_RX_IDENTIFYING = 4,
  SEQ_RX_ABORTED = 5,
  SEQ_RX_RESTARTING = 6,
};

constexpr uint16_t SEQ_EVENT_INTER_DIGIT = 0x1010;  // CP event
constexpr uint16_t SEQ_EVENT_END = 0x1011;          // CP event
constexpr uint16_t SEQ_EVENT_HOLD = 0x102d;         // call processing's hold timer
constexpr uint16_t SEQ_REPORT_ID = RX_REPORT_ID;
constexpr uint32_t SEQ_REPORT_BYTES = RX_REPORT_BYTES;
constexpr uint32_t SEQ_RX_ENTRIES = 48;       // received entries before the end mark
constexpr uint32_t SEQ_TEMPLATE_MAX = 49;
constexpr uint32_t SEQ_PATTERN_MAX = 48;      // entries a searched pattern may hold
constexpr uint32_t SEQ_POSITIONS_MAX = 24;

// Line code of our own: a pass whose work pattern would exceed
// SEQ_PATTERN_MAX entries finds nothing (aux1 the pass, aux2 the entries).
constexpr uint32_t SEQ_LOG_PATTERN_LONG = 1178;
// A symbol while the decoder has no buffers (no signalling session open) is
// dropped (aux1 the symbol, aux2 the collector state).
constexpr uint32_t SEQ_LOG_NO_BUFFERS = 1179;

void sig_SeqCompareBuffersInit();
void sig_SeqCompareBuffersFree();
void sig_SeqCompareReset();
void sig_SeqDecoderAlloc();  // from sig_SeqInit
void sig_SeqDecoderFree();   // from sig_SeqDeinit
void sig_SeqTemplateLoad(uint16_t network);
// Parses template values (0..4) into the template buffer (kept callable on
// any array for the later pattern setter).
void sig_SeqTemplateParse(const uint32_t* values, uint32_t count);
// True while the template buffer exists (sig_SeqInit .. sig_SeqDeinit), so
// that sig_SeqTemplateParse may replace the pattern.
bool sig_SeqPatternReady();
void sig_SeqLoad(uint32_t record);
void sig_SeqStoredFree();
// Copies the stored sequence of kind 1..3 (at most 12 symbols); its length.
uint32_t sig_SeqStoredGet(uint32_t kind, uint32_t* out);

void sig_SeqSymbolIn(uint16_t symbol);
void sig_SeqToneEnd();
void sig_SeqInterDigitExpired();
void sig_SeqEndExpired();
void sig_SeqHoldExpired();
void sig_SeqIdentify();
void sig_SeqRxFinish();
bool sig_SeqMatch();

// Test views.
struct SeqDecoderView {
  uint32_t state;
  const uint32_t* symbols;   // symbol buffer
  uint32_t symbol_count;
  const uint32_t* received;  // received buffer
  uint32_t received_count;
  uint32_t sequences;
  uint32_t hold_counter;
  uint32_t previous;
  uint8_t idle;
  uint32_t inter_digit_ms;  // remaining, 0 when not running
  uint32_t end_ms;
};
SeqDecoderView sig_SeqDecoderView();
// The work pattern of pass p (0..9) for the loaded template; returns the
// entries (0 when the pass has no pattern), out holds at least 100 entries.
uint32_t sig_SeqPassPattern(uint32_t pass, uint32_t* out);
const uint8_t* sig_SeqLastReport();  // the last report sent, 72 bytes
uint32_t sig_SeqReportCount();
