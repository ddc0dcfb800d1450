// Command table of the programming protocol, its recognition and command run,
// the access check (challenge and answer) and the session and identity commands.
//
// The table is searched in row order: in text mode the first row whose name
// is a prefix of the line wins, so longer names stand before their prefixes
// ("varm"/"varh" before "var", "rs" before "r", "ws" before "w", "ld"/"lp"
// before "l", "cre"/"cs" before "c"). In binary mode the row whose opcode
// equals the line's first byte wins. Lengths count characters of the text
// form, name included; PROG_OPEN_ENDED means no upper bound.
//
// Access: a protected command on an untrusted port needs a passed challenge
// while a login key is provisioned. The passed state and an outstanding
// challenge belong to the session: prog_AccessReset clears both whenever a
// session is made or closed. Key bytes and answers never reach a log.
//
// Voice-announcement rows drive the announcement store (radio_hw/va_slots.h)
// with the protocol's notify call-back, which posts each notification to
// FS_CLIENT. An operation's VaError maps to a result (prog_VaResult); a
// started operation leaves the command running (16) until its notification
// ends it. The slot is kept from the command until the operation ends.
//   "van"   data reply: the slot count, u16
//   "varm"  check a slot (without one: slot 0); 6 ends with 0, 7 with 24
//   "varh", "var"  read a slot as a transfer with the slot as 2-byte prefix
//   "vac"   erase; "vav" global state on; "vaf" finish programming (ends on 4)
//   "vaw"   block check (fixed part 5), sequence 0 starts programming; the
//           prompt goes at once when the block fits the program FIFO, else
//           the block is written as room appears (notification 5)
// A recorded failure (notifications 2, 10..14) ends the running command with
// its result and stops its transfer.
#pragma once

#include <cstdint>

#include "prog/prog_protocol.h"

constexpr uint32_t PROG_OPEN_ENDED = 10000;
constexpr uint32_t PROG_COMMAND_COUNT = 29;
constexpr uint32_t PROG_OPCODE_FIRST = 0x80;
constexpr uint32_t PROG_OPCODE_COUNT = 48;  // 0x80..0xAF
constexpr uint8_t PROG_PLATFORM_VARIANT = 1;
constexpr uint32_t PROG_ACCESS_FAIL_DELAY_MS = 250;
constexpr uint32_t PROG_RATE_DELAY_MS = 50;

// Reply opcodes.
constexpr uint8_t PROG_REPLY_COUNTS = 0xA0;     // CRC and counts, no checksum
constexpr uint8_t PROG_REPLY_DATA = 0xA1;
constexpr uint8_t PROG_REPLY_ERROR = 0xA2;
constexpr uint8_t PROG_REPLY_ERROR_EXT = 0xA3;
constexpr uint8_t PROG_REPLY_CHALLENGE = 0xA4;

struct ProgCommand {
  const char* name;
  uint32_t opcode;
  uint32_t min_length;  // text characters, name included
  uint32_t max_length;  // PROG_OPEN_ENDED: no bound
  ProgHandler fn;       // runs the decoded line
};
extern const ProgCommand g_prog_Commands[PROG_COMMAND_COUNT];

// The row a raw line of n bytes is recognised as, null when none: in binary
// mode (first byte with bit 7 set) by opcode, in text mode by the first row
// whose name begins the line.
const ProgCommand* prog_FindCommand(const uint8_t* line, uint32_t n);

// Runs a decoded line recognised as row (the session's framing decodes it):
// the access check (a refused line sends the challenge instead, 0 or 25),
// then the row's handler. Returns the result.
uint32_t prog_RunCommand(const ProgSession* s, const ProgCommand* row);

// Extended error replies ("te"): off at start, on for the rest of the run.
bool prog_ExtendedErrors();

// Clears the passed access state and any outstanding challenge.
void prog_AccessReset();
bool prog_AccessPassed();

// Test support only: start values of the extended mode and the access state
// (called by prog_TestReset).
void prog_CommandsTestReset();
// The command notice, told the name of each command about to run its handler
// (past the access check). At start-up it is the server's own, which does
// nothing; a test that watches the commands puts its own here (null: the own
// again); the notice in place before is returned. It stays set across
// prog_CommandsTestReset.
using ProgCommandNoticeFn = void (*)(const char* name);
ProgCommandNoticeFn prog_CommandNoticeOwn();
ProgCommandNoticeFn prog_CommandNoticeTestSet(ProgCommandNoticeFn notice);

// Bit-rate change: 0 (prompt sent, rate set after 50 ms) or 12.
uint32_t prog_SetBitRate(const ProgSession* s, uint32_t rate);

// Session and identity commands.
uint32_t prog_CmdListDevice(const ProgSession* s);      // "ld" 0x90
uint32_t prog_CmdListProtocol(const ProgSession* s);    // "lp" 0x99
uint32_t prog_CmdPlatform(const ProgSession* s);        // "d"  0x8A
uint32_t prog_CmdInstance(const ProgSession* s);        // "p"  0x91
uint32_t prog_CmdExtendedErrors(const ProgSession* s);  // "te" 0x97
uint32_t prog_CmdAccessAnswer(const ProgSession* s);    // "ar" 0x98
uint32_t prog_CmdBitRate(const ProgSession* s);         // "g"  0x93
uint32_t prog_CmdStatus(const ProgSession* s);          // "st" 0xAF
// Voice-announcement commands (see above).
uint32_t prog_CmdVaCount(const ProgSession* s);         // "van"  0xA0
uint32_t prog_CmdVaCheck(const ProgSession* s);         // "varm" 0x9B
uint32_t prog_CmdVaReadSecond(const ProgSession* s);    // "varh" 0x9C
uint32_t prog_CmdVaRead(const ProgSession* s);          // "var"  0x9F
uint32_t prog_CmdVaErase(const ProgSession* s);         // "vac"  0x9E
uint32_t prog_CmdVaWrite(const ProgSession* s);         // "vaw"  0x9D
uint32_t prog_CmdVaFinish(const ProgSession* s);        // "vaf"  0xA2
uint32_t prog_CmdVaGlobalOn(const ProgSession* s);      // "vav"  0xA1

// Announcement support for the protocol and the database commands.
uint32_t prog_VaResult(uint32_t va_error);  // VaError -> result (0 -> 16, 8 -> 16 with a chunk)
// The next chunk of an announcement read: PROG_OK with *produced bytes (0:
// the read is over), PROG_PENDING (a notification continues), or the result
// that ends the transfer.
uint32_t prog_VaChunk(uint8_t* data, uint16_t max, uint16_t* produced);
// After "b" is granted: turns the announcement store's global state off when
// the radio has slots (16, ended by the notification), else 0.
uint32_t prog_VaAfterBegin(const ProgSession* s);
// The session's port closed: a running read or programming is ended.
void prog_VaSessionClosed();
void prog_VaTestReset();
