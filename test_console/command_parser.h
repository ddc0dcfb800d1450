// Console command parsing: one typed line into a ConsoleCommand.
//
// A line is a decimal command number (0..65535, followed by a blank or the
// end of the line) and its parameters. The number is mapped to a command id
// through the number table (command_tables.h); a line whose number reading
// stops at a '*' (after blanks) is command 400, its parameters after the
// '*' ("12*5" is 400 with 5). Then every form row of the id is tried in table
// order from the same place, and the first that accepts the whole line wins.
// A row accepts when its parameters read and only bytes 0..32 (blanks and
// control characters) remain.
//
// Parameters: a decimal integer (blanks skipped, sign allowed), or "0x" and
// hexadecimal digits, each followed by a blank or the end; values beyond the
// signed 32-bit range are clamped (0xFFFFFFFF reads 2147483647, "-0x10" is
// rejected). Keywords match by length with letters folded to upper case.
// A blank is a space or a tab.
//
// Ownership: the parser writes only the caller's command record. A kind-8
// value's tokens point into the record itself (see core/cmd_value.h).
#pragma once

#include <cstdint>

#include "core/cmd_value.h"
#include "core/console_reply.h"

// A console command: the internal id (1..246; 0 when the line was not
// accepted) and its parameters (kind 0 when not accepted). Passed by value
// between tasks; a kind-8 parameter points into itself, so a byte-wise copy
// calls cctm_CommandLineRebase before its tokens are read.
struct ConsoleCommand {
  uint32_t id;
  CmdValue params;
};

// A command handler: runs on its table's task with the command and the body
// of the reply the dispatcher sends when it returns.
using ConsoleHandler = void (*)(ConsoleCommand* command, ConsoleReply* reply);

// Parse results (the console's status texts: 2 "{C01}", 3 "{C02}").
enum ConsoleParseStatus : uint32_t {
  CCTM_PARSE_OK = 0,
  CCTM_PARSE_NOT_COMMAND = 2,  // no known command number at the start
  CCTM_PARSE_BAD_PARAMS = 3,   // a known command that no form accepts
};

// Log line codes.
enum ConsoleParserLogCode : uint32_t {
  CCTM_LOG_TEXT_DESCRIPTOR = 2420,  // a form-5 descriptor with min > max or max > 340 (id, min << 16 | max)
};

// Fatal stops (info1, info2), all table faults no line can cause: a form row
// the parser cannot serve (id, ConsoleTableFault).

uint32_t cctm_CommandParse(const char* line, ConsoleCommand* command);
// The typed number of a command id; 0 for an id without one.
uint16_t cctm_NumberOfId(uint32_t id);

// Handler helpers of the numbered commands.
// The entry check: false (logged with code, id, own) without a command or a
// reply; a command of another id is logged with the code and goes on.
bool cctm_HandlerEntry(const ConsoleCommand* c, const ConsoleReply* reply, uint32_t own, uint32_t code);
// The count of integer parameters; 0 for none; -1 for any other form.
int32_t cctm_IntParamCount(const ConsoleCommand* c);
