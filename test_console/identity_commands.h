// Console commands that tell what the radio is and set the console's rate,
// served on the PERS task through the sidata table:
//
//   11 N   console rate: 0 -> rate code 5, 1 -> 7, 2 -> 6, 3 -> 11; the final
//          (empty) reply comes 500 ms after the port runs at the new rate
//   93     radio number of the boot information block
//   94     radio serial number (codeplug, else the boot information number)
//   95     build date text, or "No valid radio build date."
//   96     firmware identity text (instance name)
//   130    "P25"          131  "0"          132  status 4 (not available)
//   133    platform name
//   134    the flash's 64-bit factory identifier as 8 bytes: 16-bit words from
//          the most significant down, each low byte first (B6 B7 B4 B5 B2 B3 B0 B1)
//   503    prints the captured call-status line, clears the capture
//
// Call-status capture: the PERS task hands every call-status report 0x0C37
// (72 bytes, body big-endian) to cctm_StoreTestCallInfo, which keeps
//   16 u32 first status word, 20 u32 second status word, 68 u32 last word,
//   28 short digits (count at 56, at most 2), 30 long digits (count at 57,
//   at most 12).
// Digits are symbol codes: 0-9 '0'-'9', 10-15 'A'-'F', 16 '-', others '?'.
// The counts come from a report another task built from air data: a count
// above its string's room is logged and cut to the room.
// The 503 line: " last long short second first" (an empty digit string
// prints "0"), at most 32 characters (a longer line is cut).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "test_console/command_parser.h"

enum IdentityCommandLogCode : uint32_t {
  CCTM_LOG_CALL_DIGITS = 2440,    // a digit count above its string's room (count, room)
  CCTM_LOG_IDENTITY_ENTRY = 2441, // a handler called without command or reply, or for another id (id, own id)
  CCTM_LOG_RATE_REPLY = 2442,     // the delayed reply of 11 could not be created (0, 0)
};

constexpr uint32_t CCTM_CALL_LINE_MAX = 32;
constexpr uint32_t CCTM_RATE_REPLY_DELAY_MS = 500;

void cctm_Cmd11(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd93(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd94(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd95(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd96(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd130(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd131(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd132(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd133(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd134(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd503(ConsoleCommand* command, ConsoleReply* reply);

// PERS message 0x0C37 in test mode: replaces the capture.
void cctm_StoreTestCallInfo(TaskMessage* m);
