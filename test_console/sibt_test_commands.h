// Single in-band tone (SIBT) test commands, run on the CP task: the SIBT test
// (10), one SIBT transmission as a conventional operation (360) and the
// encoder and decoder settings (361, 362).
//
// Command 10 is a small machine of its own (SibtTestState): idle (0),
// sending a data list or receiving (1), sending the header alone (2). A
// start first stops the SIBT encoder and decoder; then, by the prefix:
//   0 header {0xAAAA, selection} once, then the data words cyclically;
//   1 the data words cyclically;
//   2, 3 the header alone (encoder mode 3 or 4);
//   4, 5, 6 receive, received words shown raw, as characters or in hex.
// Sending needs transmit mode (cp_ConvModeGet non-zero) and receiving needs
// it off (status 4 otherwise). While the test runs it holds radio owner 2
// with its callback set (more data, received word and its one-word receive
// buffer, decoder stop) and the console's admission hook, which refuses
// every command but 10 ("{C03}"). Command 10 alone stops: hook removed,
// owner 2 released, state 0, send buffer freed. A failed start has still
// stopped the encoder and decoder but keeps the state and an installed hook.
//
// The send buffer is a heap list of words with a read position that moves
// from the last word back to the wrap position (the third word with a
// header, else the first), so the header goes once and the data repeat; each
// refill takes four words (a shorter list repeats).
//
// Received words go straight to the console port (io_DevWrite), outside the
// reply path, at most 12 bytes a word: display mode 0 the two bytes raw; 1
// printable bytes as themselves, 0x00..0x0D raw, others as "<XX>"; 2 four
// hex digits and a blank. Modes 1 and 2 begin the first output after a start
// with LF CR. The port is looked up at the first word after a start; with no
// console port attached the fault is logged and the word is not written.
//
// 360: refused (status 4) in transmit mode; else a non-final reply, and the
// operation's result later: the prompt for id 121 when it started, "{C03}"
// when it was refused (the console would otherwise stay busy).
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum SibtTestLogCode : uint32_t {
  CCTM_LOG_SIBT_ENTRY = 2600,    // a handler called without command or reply, or for another id (id, own id)
  CCTM_LOG_SIBT_NO_PORT = 2601,  // a received word with no console port attached (word, 0)
};

constexpr uint32_t CCTM_SIBT_OWNER = 2;
constexpr uint16_t CCTM_SIBT_HEADER = 0xAAAA;

enum : uint32_t { CCTM_SIBT_IDLE = 0, CCTM_SIBT_RUNNING = 1, CCTM_SIBT_HEADER_ONLY = 2 };

void cctm_Cmd10(ConsoleCommand* c, ConsoleReply* reply);   // SIBT test
void cctm_Cmd360(ConsoleCommand* c, ConsoleReply* reply);  // one SIBT transmission
void cctm_Cmd361(ConsoleCommand* c, ConsoleReply* reply);  // encoder settings
void cctm_Cmd362(ConsoleCommand* c, ConsoleReply* reply);  // decoder settings

// The selection of the signalling module, loaded from the codeplug when it
// has none; true when there is one.
bool cctm_SibtSelectionEnsure();
// The admission hook of a running test: true (admitted) only for id 1.
bool cctm_SibtTestAdmit(uint32_t command_id);
// Owner callbacks: the encoder wants data; a word was received.
void cctm_SibtTestEncoderRefill();
void cctm_SibtTestRxWord(const uint16_t* words);

// Test support.
uint32_t cctm_SibtTestState();
void cctm_SibtTestReset();
