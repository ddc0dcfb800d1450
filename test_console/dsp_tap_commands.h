// DSP tap, tone injection and debug commands, run on the CP task: the test
// tone injected at a chain point (322), the two audio taps (323, 324), the
// DSP round trip (137), raw DSP parameters (380, 392), the DSP debug command
// (701), the DSP identification text (410), the processor selection (711)
// and the data logging switches (712). Also the PERS task's relay of logged
// data blocks (0x0C49 -> 0x2C07).
//
// Chain points are the parser's keyword values (R1..R9 -> 1..8, 10; O1..O5
// -> 12..16; T1..T13 -> 18, 19, 22, 24..33; DR1..DR3 -> 34..36; DT1..DT3 ->
// 37..39); point 47 is no point. Letters A..H (0..7) carry the tap mode words
// {0, 1, 3, 2, 4, 5, 6, 7}.
//
// Tap records (CP task only), {point, letter, mode word}; cleared: A {47, 0,
// 0}, B {47, 3, 2}. Record A (set by 323) drives the DSP's tap B (generator
// 1, opcodes 26/29); record B (324) drives tap A (generator 2, opcodes
// 27/30). Letter E in a record puts both taps on its point. Applying them:
//   1. mode request bit 1 cleared, tap A stopped (opcode 30);
//   2. bit 3 cleared, tap B stopped (opcode 29);
//   3. record B holds E: tap B (point of B, 0), tap A (point of B, 3), bit 3
//      and bit 1 set;
//   4. otherwise: record B's point set -> tap A (point, mode of B); record
//      A's point set -> tap B (point, mode of A) and bit 3 set; bit 1 set when
//      record B was applied.
//
// Round trip (137): idle only (status 4 otherwise); DSP command 150, then a
// 2000 ms timer. The DSP's message 86 answers id 55 with its first word; the
// timer answers "DSP response timeout."; an answer after the time-out still
// gives its own reply. A stale expiry (the answer came first) is dropped
// through the timer's start counter.
//
// Relay (cctm_ForwardDataBlock, PERS task): the block of 0x0C49 (at most
// CCTM_RELAY_MAX bytes, taken and freed) goes to the serial command
// protocol's translator inside message 0x2C07 (heap built, 12 + n bytes):
//   OFFSET SIZE FIELD
//   8      4    n, big-endian
//   12     n    the bytes
// No pointer crosses: the layout is the same whatever sizeof(void*) is.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "core/msg.h"
#include "cp/upcalls.h"
#include "test_console/command_parser.h"

enum DspTapLogCode : uint32_t {
  CCTM_LOG_DSPTAP_ENTRY = 2540,        // a handler called without command or reply, or for another id (id, own id)
  CCTM_LOG_DSPTAP_RELAY_LENGTH = 2541,  // a relay block above CCTM_RELAY_MAX bytes, dropped (length, 0)
};

constexpr uint32_t CCTM_TAP_NO_POINT = 47;
constexpr uint32_t CCTM_DSP_ECHO_TIMEOUT_MS = 2000;
constexpr uint16_t CCTM_MSG_RELAY = 0x2C07;
constexpr uint32_t CCTM_RELAY_AT = 12;                          // the bytes of 0x2C07
constexpr uint32_t CCTM_RELAY_MAX = 0xFFFF - CCTM_RELAY_AT;     // the head's size is 16 bits

// The bytes of a 0x2C07; false when the message is shorter than its length
// field says (nothing read).
inline bool cctm_RelayGet(const TaskMessage* m, const uint8_t** bytes, uint32_t* length) {
  if (m->size < CCTM_RELAY_AT) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t n = static_cast<uint32_t>(b[8]) << 24 | static_cast<uint32_t>(b[9]) << 16 |
                     static_cast<uint32_t>(b[10]) << 8 | b[11];
  if (n > m->size - CCTM_RELAY_AT) return false;
  *bytes = b + CCTM_RELAY_AT;
  *length = n;
  return true;
}

struct CctmTapRecord {
  uint32_t point;   // 47: none
  uint32_t letter;  // 0..7 (A..H)
  uint32_t mode;    // the letter's mode word
};

void cctm_Cmd322(ConsoleCommand* c, ConsoleReply* reply);  // tone injection
void cctm_Cmd323(ConsoleCommand* c, ConsoleReply* reply);  // tap record A
void cctm_Cmd324(ConsoleCommand* c, ConsoleReply* reply);  // tap record B
void cctm_Cmd137(ConsoleCommand* c, ConsoleReply* reply);  // DSP round trip
void cctm_Cmd380(ConsoleCommand* c, ConsoleReply* reply);  // DSP commands 3 / 8
void cctm_Cmd392(ConsoleCommand* c, ConsoleReply* reply);  // DSP commands 2 / 7
void cctm_Cmd701(ConsoleCommand* c, ConsoleReply* reply);  // DSP debug command
void cctm_Cmd410(ConsoleCommand* c, ConsoleReply* reply);  // DSP identification text
void cctm_Cmd711(ConsoleCommand* c, ConsoleReply* reply);  // processor selection
void cctm_Cmd712(ConsoleCommand* c, ConsoleReply* reply);  // data logging switches

uint32_t cctm_TapModeOfLetter(uint32_t letter);
void cctm_TapASet(uint32_t point, uint32_t letter);
void cctm_TapBSet(uint32_t point, uint32_t letter);
void cctm_TapAClear();
void cctm_TapBClear();
void cctm_TapsApply();
// Test mode entry: record B then record A cleared (the DSP taps are not re-applied).
void cctm_TapsClearBoth();
CctmTapRecord cctm_TapRecordA();
CctmTapRecord cctm_TapRecordB();

// Entry of DSP message 86 (record: its first word, big-endian), on the CP
// task; installed by cctm_DspEntriesInstall when the console starts.
void cctm_DspMsg86Handler(void* record);
// The round trip's answers, on the CP task.
void cctm_DspEchoReply(uint16_t value);
void cctm_DspEchoTimeoutReply(uint32_t start);

// PERS task: takes block (a sys_Malloc block or null) and frees it.
void cctm_ForwardDataBlock(uint8_t* block, uint32_t length);

// Test support. The relay notice sees every relayed block just before it
// goes to the PERS task: at start-up the module's own, which does nothing;
// a test that watches the relay puts its own in (null: the own again; the
// test reset keeps it); the one before is returned.
using CctmRelayNoticeFn = void (*)(const uint8_t* bytes, uint32_t length);
CctmRelayNoticeFn cctm_RelayNoticeOwn();
CctmRelayNoticeFn cctm_RelayNoticeTestSet(CctmRelayNoticeFn fn);
// The DSP tap records cleared, the round-trip timer forgotten.
void cctm_DspTapTestReset();
