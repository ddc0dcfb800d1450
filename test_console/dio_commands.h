// Digital I/O commands, run on the CP task: assign a line as output or input
// (396), release it (397), watch an input's changes (398), read an input or
// drive an output (399). Lines 3..20 (the parser checks, the handlers check
// again). Every outcome of the driver is a text line under the command's id
// (cctm_PrintText) and the command ends with status 0, except the results
// the tables below give status 4 to, which print nothing.
//
// 396 results       output                                    input
//   0   "Digital I/O successfully assigned as OUTPUT" / "... as INPUT"
//   3   "Digital I/O ALREADY assigned"                            (both)
//   4   "... CANNOT be assigned as OUTPUT as it is a FIXED INPUT"  status 4
//   5   status 4   "... CANNOT be assigned as INPUT as it is a FIXED OUTPUT"
//   6   "Digital I/O Line ID is UNKNOWN"                          (both)
//   7   status 4   "... does NOT have a PHYSICAL INPUT line mapped"
//   8   "... does NOT have a PHYSICAL OUTPUT line mapped"         (both)
//   other: status 4
//
// A watched input's change (cctm_DioChangeReply, in the driver's reporting
// context) sends its own complete reply for id 158: the integers [line,
// level] and the prompt.
//
// The board's indirect register commands 393..395 are the board console's
// (board_console.h).
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum DioConsoleLogCode : uint32_t {
  CCTM_LOG_DIO_ENTRY = 2570,  // a handler called without command or reply, or for another id (id, own id)
};

constexpr int32_t CCTM_DIO_LINE_FIRST = 3;
constexpr int32_t CCTM_DIO_LINE_LAST = 20;

void cctm_Cmd396(ConsoleCommand* c, ConsoleReply* reply);  // assign
void cctm_Cmd397(ConsoleCommand* c, ConsoleReply* reply);  // release
void cctm_Cmd398(ConsoleCommand* c, ConsoleReply* reply);  // watch
void cctm_Cmd399(ConsoleCommand* c, ConsoleReply* reply);  // read an input or drive an output

void cctm_DioChangeReply(uint32_t line, uint32_t level);
