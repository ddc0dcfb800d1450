// Sequential tone signalling: the symbol alphabet, the settings of one
// network read from the codeplug, the module's lifecycle and the blocks
// exchanged with the DSP (receive service slot 6, transmit service slot 7).
// Everything runs on the CP task; call processing drives it.
//
// Buffers: sig_SeqInit allocates the 86-byte transmit block (owned here until
// sig_SeqDeinit) and, through the decoder, its working buffers; finding any of
// them already allocated is misuse and stops the system.
//
// DSP blocks, all words big-endian:
//   opcode 58 (106 bytes, 53 words): 0 tone length A, 1 tone length B,
//     2 longest pause x B, 3 reference level (0x13006), 4 field 0x13005,
//     5..20 field 0x13002 per symbol 0..15, 21..36 thresholds of 0x13004,
//     37..52 thresholds of 0x13003; a threshold is (value - reference), taken
//     in 16 bits, x 33554 >> 12 as s16 (thousandths to Q13: 1000 -> 8191).
//   opcode 59 (34 bytes): 16 transmit frequencies (0x13001), then the
//     radio-wide tone level (0x03600).
//   opcode 63 (86 bytes, 43 words): word 0 entries 0 and 1 (the lead-in),
//     words 1..32 entries 2..65 (entry p in word p / 2; odd p the high byte,
//     which goes first on the wire), 33..40 up to 8 tone lengths (ms) in order
//     of first use, 41 the entries used, 42 the command (1 start, 0 stop).
//     An entry: bits 0-4 the symbol, bits 5-7 its length index.
#pragma once

#include <cstdint>

// Symbol codes (u32 in memory, 5 bits on the link).
constexpr uint32_t SEQ_SYM_GAP = 16;
constexpr uint32_t SEQ_SYM_GROUP = 17;
constexpr uint32_t SEQ_SYM_VALUE = 18;
constexpr uint32_t SEQ_SYM_Q = 19;
constexpr uint32_t SEQ_SYM_TEXT = 20;
constexpr uint32_t SEQ_SYM_END = 21;
constexpr uint32_t SEQ_SYM_NONE = 22;

constexpr uint16_t SEQ_NO_NETWORK = 0xFFFF;  // no channel selection held
constexpr uint32_t SEQ_STORED_MAX = 12;  // symbols of a stored sequence
constexpr uint32_t SEQ_RX_BLOCK_BYTES = 106;
constexpr uint32_t SEQ_TONE_TABLE_BYTES = 34;
constexpr uint32_t SEQ_TX_BLOCK_BYTES = 86;
constexpr uint8_t SEQ_SLOT_RX = 6;
constexpr uint8_t SEQ_SLOT_TX = 7;

// Fault-log line codes (log_Error).
constexpr uint32_t SEQ_LOG_LAYOUT_NO_SYSTEM = 20;     // aux1 the system record
constexpr uint32_t SEQ_LOG_LAYOUT_DIGITS = 53;        // aux1 the count
constexpr uint32_t SEQ_LOG_TEMPLATE_NO_SYSTEM = 70;
constexpr uint32_t SEQ_LOG_TEMPLATE_DIGITS = 102;
constexpr uint32_t SEQ_LOG_APPLY_B_ZERO = 854;
constexpr uint32_t SEQ_LOG_APPLY_A_ZERO = 855;
constexpr uint32_t SEQ_LOG_DURATION_B_ZERO = 2646;
constexpr uint32_t SEQ_LOG_DURATION_A_ZERO = 2647;

// The settings of one network (held in call processing's network record).
struct SeqSystemConfig {
  uint32_t tone_table;       // low 16 bits: the table 0x30 record
  uint16_t length_a;         // ms
  uint16_t length_b;         // ms
  uint8_t group_symbol;
  uint8_t symbol_flags;      // bit 7 group flag, bit 6 own symbol present, bits 1-5 own symbol
  uint16_t param_f06;
  uint8_t tx_flags;          // bit 7 first-tone multiplier in use, bit 6 transmit-audio preparation
  uint16_t multiplier;
  uint16_t param_f08;
  uint8_t call_flags;        // bit 7 leave-out-first allowed (0x11D0A), bit 6 marked calls reported (0x11D08)
  uint8_t repeat_symbol;
  uint8_t class5;            // 0x11D09
  uint8_t hold_enable;       // network 0x11508
  uint8_t hold_count;        // network 0x11528
  uint8_t longest_pause;     // pause units of the identity template
  uint16_t network_param;    // network 0x11536
  uint8_t ten_passes;        // 0x11D05
  uint8_t late_mismatch;     // 0x11D07
  uint32_t channel_symbol;   // SEQ_SYM_NONE: no channel sequence
  uint16_t channel_length;   // ms (0x11F09)
};

// The alphabet: "0"-"9", "A"-"F", "-", "G", "V", "Q", "X" give 0..20; every
// other character gives SEQ_SYM_NONE.
uint32_t sig_SeqCharToSymbol(char c);

void sig_SeqConfigRead(uint16_t channel, uint16_t network, SeqSystemConfig* out);
void sig_SeqConfigApply(const SeqSystemConfig* config);
void sig_SeqRxConfigSend();     // also slot 6's start function
void sig_SeqTxToneTableSend();  // also slot 7's start function
void sig_SeqRxServiceRequest();
void sig_SeqTxServiceRequest();
void sig_SeqRxRoutesOn();
void sig_SeqRxRoutesOff();
void sig_SeqTxRoutesOn();
void sig_SeqSendOwnSymbol();
void sig_SeqSendOpcode65();
void sig_SeqSetDurations(uint16_t a, uint16_t b);
void sig_SeqTxCommand(uint16_t value);
uint32_t sig_SeqLayoutStatusDigits(uint16_t system);
uint32_t sig_SeqTemplateStatusDigits(uint16_t system);
// The status digit positions of the signalling system record's call layout
// (the last run of the value 2 among the up to 64 entries of 0x11D01),
// taken as the room a status number has: 2 (two or more digits: 0..99),
// 1 (one digit: 0..15), 0 (none). `value`, the number being checked, does not
// change the answer; the caller compares it with the room. A record beyond
// the table answers 0.
uint32_t path_FindCodeplugEntry(uint16_t record, uint32_t value);

// Lifecycle (call processing, in this order on entering a channel): the
// decoder's sig_SeqCompareBuffersInit, sig_SeqInit, the template and layout
// loads, sig_SeqLoad, sig_SeqCompareReset; on leaving:
// sig_SeqCompareBuffersFree, sig_SeqDeinit, sig_SeqStoredFree.
using SeqStartFn = void (*)();
using SeqActivityFn = void (*)(uint32_t on);
using SeqClientQueryFn = uint32_t (*)();
void sig_SeqInit(SeqStartFn start, SeqActivityFn activity, SeqClientQueryFn client_query);
void sig_SeqDeinit();

// Getters.
uint8_t sig_SeqGroupSymbol();
uint16_t sig_SeqNetworkParam();
uint8_t sig_SeqGroupFlag();
uint8_t sig_SeqTxPrepFlag();
uint8_t sig_SeqAudioPrepared();
uint16_t sig_SeqLongerLength();
void sig_SeqSetAudioPrepared(uint32_t flag);

// Shared with the encoder and the decoder.
const SeqSystemConfig* sig_SeqSettings();
uint16_t sig_SeqHoldWord();      // bit 15 multiplier, 14 hold, 10-13 hold count, 6-9 longest pause
uint8_t* sig_SeqTxBlock();       // null outside sig_SeqInit .. sig_SeqDeinit
SeqClientQueryFn sig_SeqClientQuery();
SeqStartFn sig_SeqStartCallback();
SeqActivityFn sig_SeqActivityCallback();
const uint8_t* sig_SeqRxBlock();        // test view
const uint8_t* sig_SeqToneTable();      // test view
// Reads the signalling system record named by network record `network`.
uint16_t sig_SeqSystemOf(uint16_t network);
