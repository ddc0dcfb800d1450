// Signalling burst codec: the short data burst of analog channels that carries
// a 16-bit code word and a 16-bit unit identity.
//
// Coding, most significant bit first throughout:
//   payload   56 bits d[0..55]: code word (16), identity word (16: the unit
//             identity with each byte's bit order reversed), CRC-16/GSM over
//             code then identity word (16), 8 zero tail bits
//   code      systematic rate 1/2, constraint length 7: parity
//             p[n] = d[n] ^ d[n-2] ^ d[n-5] ^ d[n-6] (d[-1..-6] = 0)
//   interleave coded word k (0..6): bit 15-r = d[7r+k], bit 7-r = p[7r+k]
//   diff      transmit only: the 112 bits of words 0..6, word 0 first, become
//             x[n] = !(b[n] ^ b[n-1]) with b[-1] = 1
// Transmit burst (13 words): 0x0000 0x0000 0xFFFF 0xFFFB, sync 0x7240 0x99A7,
// then the 7 coded words.
//
// Receive runs in the caller's task (call processing), fed with the words the
// DSP delivers: state 2 waits for the sync word 0x99A7, state 4 collects the
// sync and 7 data words, then decodes with a 64-state Viterbi decoder. The
// decoder takes the received words as interleaved code bits; the DSP undoes
// the differential step. Bytes from the air only ever give "no report".
//
// Report 0x0C37 to PERS (radio_hw/received_report.h; bytes not listed are
// 0): source the network word, channel the pending channel, flavour 3,
// type 1, delivery the class, the identity as 5 ASCII decimal digits in the
// first number (30..34, 35 its NUL) with first length 5 (byte 57, where the
// u16 5 at 56 lands), result the status.
// Example: code 0xD000, identity 123 -> class 3, status 7, bytes 30..35
// "00123" NUL.
#pragma once

#include <cstdint>

#include "radio_hw/received_report.h"

constexpr uint32_t SIG_BURST_WORDS = 13;
constexpr uint32_t SIG_BURST_CODED_WORDS = 7;
constexpr uint16_t SIG_BURST_SYNC = 0x99A7;
constexpr uint32_t SIG_BURST_WAIT_SYNC = 2;
constexpr uint32_t SIG_BURST_COLLECT = 4;
constexpr uint16_t SIG_BURST_REPORT_ID = RX_REPORT_ID;
constexpr uint16_t SIG_BURST_REPORT_BYTES = RX_REPORT_BYTES;
constexpr uint16_t SIG_BURST_TIMER_EVENT = 0x1009;
constexpr uint32_t SIG_BURST_HOLD_MS = 156;

void sig_BurstEncode(uint16_t code_word, uint16_t unit_id, uint16_t out[SIG_BURST_WORDS]);
uint32_t sig_BurstReceive(uint32_t state, uint16_t word);
uint16_t sig_ByteBitReverse16(uint16_t value);

// The coder and decoder without the differential step: the 7 interleaved code
// words of a payload, and their decoding. Decode returns true when the CRC
// matches, with the code word and the identity word (bits as sent).
void sig_BurstCodeWords(uint16_t code_word, uint16_t identity_word, uint16_t out[SIG_BURST_CODED_WORDS]);
bool sig_BurstDecode(const uint16_t words[SIG_BURST_CODED_WORDS], uint16_t* code_word, uint16_t* identity_word);

// Test view: the words stored since the last sync (sync included).
uint32_t sig_BurstStoredCount();
const uint16_t* sig_BurstStoredWords();
// The last report sent (72 bytes) and the number sent since the reset.
const uint8_t* sig_BurstLastReport();
uint32_t sig_BurstReportCount();
