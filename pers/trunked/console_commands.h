// Test console sidata commands served on the PERS task: 722 (a short
// unit-service request of ten byte words), 752 (a raw request of 10 or 12
// words after the request and mode services start), 755 (the key reference
// listing, or the selection of the current talkgroup's key slot) and 764
// (persistent variable 15 through the CP task).
//
// Handlers take the console's handler form: the command record (its id and
// its typed parameter) and the reply, whose status word they set: 0 done,
// 3 bad parameters; some forms leave it as it came. A missing command or
// reply record is logged and the handler returns; a command id other than
// the handler's own is logged and the handler goes on.
//
// 755's listing has one line per key reference index, 132 lines:
//   "%02d %02x %02x %05d %04x"  index, key set, algorithm, storage id, key id
//   the same with "*" appended  the storage id is the current talkgroup's
//                               selected slot
//   "%02d EMPTY"                no reference at that index
// The lines go out one reply part at a time through the reply's
// continuation, each followed by CR, the prompt after the last: a listing
// never holds more than one part in the PERS ring. One listing at a time
// (one cursor); the selected slot is the one at the command.
//
// PERS task.
#pragma once

#include <cstdint>

#include "test_console/console_transport.h"

enum : uint32_t {
  PERS_CMD_SHORT_REQUEST = 219,  // 722
  PERS_CMD_RAW_REQUEST = 229,    // 752
  PERS_CMD_KEY_SLOTS = 231,      // 755
  PERS_CMD_NV_ITEM15 = 236,      // 764
};

constexpr uint32_t PERS_KEY_LIST_LINES = 132;

enum : uint32_t {
  PERS_LOG_CMD_NO_RECORD = 9470,  // a null command or reply (1 command, 2 reply, 3 both; handler id)
  PERS_LOG_CMD_WRONG_ID = 9471,   // a command id not the handler's (command id, handler id)
};

void cctm_Cmd722(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd752(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd755(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd764(ConsoleCommand* command, ConsoleReply* reply);
