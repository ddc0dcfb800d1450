// Test console dispatch and replies: which table serves a parsed command,
// and how a reply becomes console text.
//
// A command is served by one handler: the sidata table's (PERS task) when it
// has a row with a handler for the id, else the test-mode table's (CP task),
// else cctm_ParameterPrintCp on CP ("Command Not Implemented"). An admission
// hook, when installed, is asked first and refuses with status 4 whichever
// table serves the id. The command crosses to CP by value.
//
// The dispatcher creates the reply (status 1, pending), runs the handler and
// sends it as message 0x2400 to PERS, where cctm_ReplyDeliver gives it to the
// reply hook, or writes its text to the console port and runs the pump:
//   status 0     the value's text: kind 1 nothing; kind 2 " %ld\r" per value;
//                kind 3 " %lu\r" per value; kind 4 two upper-case hex digits
//                per byte, then CR; kind 5 the text with LF and CR LF turned
//                into CR. Then, unless the reply carries a continuation, a CR
//                when the text does not end in one (an empty text only when
//                final) and, when final, '-' (the line accepts again).
//   status 2..7  "{C01}".."{C06}" then "\r-" (the line accepts again).
// Example: a final kind-2 reply {3, -4} prints " 3\r -4\r-".
//
// Ownership: the reply message belongs to the PERS ring during delivery; a
// hook reads it there and keeps nothing. Texts are built in the transport's
// output buffer (502 bytes; a value text stays within 497).
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "core/msg.h"
#include "test_console/command_parser.h"

// Receives every reply instead of the console port while installed.
using ConsoleReplyHook = void (*)(ConsoleReply* reply);
// Returns false to refuse a command id.
using ConsoleAdmissionHook = bool (*)(uint32_t command_id);

constexpr uint32_t CCTM_STATUS_REFUSED = 4;

// Log line codes.
enum ConsoleDispatchLogCode : uint32_t {
  CCTM_LOG_ADMISSION_HOOK = 2410,  // a different admission hook replaced an installed one (0, 0)
};

// Fatal stops (info1, info2), reached only by our own handlers: a reply
// delivered with status 1 or above 7 (status, command id); an unknown value
// kind (kind, command id); a value text above 497 characters (length, kind).

void cctm_SidataDispatch(const ConsoleCommand* command);
void cctm_ForwardToCp(const ConsoleCommand* command);
void cctm_TestModeDispatch(const ConsoleCommand* command);
// The PERS task's handler of message 0x2400 (the ring keeps the message).
void cctm_ReplyDeliver(TaskMessage* m);
void cctm_SetReplyHook(ConsoleReplyHook hook);
void cctm_SetAdmissionHook(ConsoleAdmissionHook hook);
ConsoleAdmissionHook cctm_GetAdmissionHook();
void cctm_StatusText(uint32_t status, uint16_t* length, char** text);
void cctm_ReplyFormat(const ConsoleReply* reply, uint16_t* length, char** text);
void cctm_ParameterPrint(ConsoleCommand* command, ConsoleReply* reply);
void cctm_ParameterPrintCp(ConsoleCommand* command, ConsoleReply* reply);
