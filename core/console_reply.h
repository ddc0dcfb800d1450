// Console replies: how any task answers a console command or prints on the
// console.
//
// A reply is a heap-built message (ConsoleReplyMessage, kind 0x7E) that
// carries one CmdValue. cctm_ReplySend posts it as message CCTM_MSG_REPLY to
// the PERS task, where the test console's reply delivery writes it to the
// console port (test_console/console_dispatch.h): a status 2..7 as
// "{C01}".."{C06}" and the prompt "\r-"; a value by kind (" %ld\r" per
// signed and " %lu\r" per unsigned integer, two hex digits per byte and a CR,
// a text with its line ends made CR), then for a reply without a
// continuation a CR when the text does not end in one and, when final, the
// prompt '-'. Printed lines (final flag 0) carry no prompt.
//
// Long answers stream in parts: a reply that carries a continuation is kept
// by the console, which posts a deferred call to the owner context (the task
// that armed it) once the port has room for the next part; there a fresh
// reply for the same command id is created, continuation(fresh body,
// argument) fills it and it is sent. A continuation that does not re-arm
// leaves the fresh reply final, which ends the output.
//
// Ownership:
// - cctm_ReplyCreate returns a sys_Malloc block owned by the caller until
//   cctm_ReplySend, which copies it into the PERS ring and frees it.
// - A continuation cursor belongs to whoever arms the continuation and must
//   live until it stops re-arming: static or heap, never the arming
//   function's stack. cctm_PrintLines keeps one static cursor, so one line
//   listing at a time.
// - A long-text cursor with the release flag set hands its text (a sys_Malloc
//   block) to cctm_ContinueLongText, which frees it after the last part.
#pragma once

#include <cstdint>

#include "core/cmd_value.h"
#include "core/msg.h"

constexpr uint16_t CCTM_MSG_REPLY = 0x2400;  // a ConsoleReplyMessage to the PERS task

enum ConsoleReplyStatus : uint32_t {
  CCTM_STATUS_ANSWER = 0,   // the value is the answer
  CCTM_STATUS_PENDING = 1,
  CCTM_STATUS_TEXT_FIRST = 2,  // 2..7: the transport's status texts "{C01}".."{C06}"
  CCTM_STATUS_TEXT_LAST = 7,
};

struct ConsoleReply;
using ConsoleContinuation = void (*)(ConsoleReply* body, void* arg);

// The body of a reply message, after the 8-byte message head.
struct ConsoleReply {
  uint32_t status;                   // ConsoleReplyStatus
  CmdValue value;                    // the answer
  uint8_t final;                     // 1: the output ends with the prompt; 0: more follows
  uint32_t owner_context;            // context id of the task that armed the continuation
  ConsoleContinuation continuation;  // produces the next part, or null
  void* continuation_arg;
  uint32_t command_id;               // the console command this answers
};

struct ConsoleReplyMessage {
  TaskMessage head;  // size sizeof(ConsoleReplyMessage), kind 0x7E until sent
  ConsoleReply body;
};
// 640 bytes with the target's 32-bit pointers.
static_assert(sizeof(void*) != 4 || sizeof(ConsoleReplyMessage) == 640);

// Continuation cursors.
struct ConsoleLongTextCursor {
  const char* text;   // null once the last part was produced
  uint32_t position;  // characters already sent
  uint32_t length;    // characters of text
  uint8_t release;    // 1: text is a sys_Malloc block freed after the last part
};
struct ConsoleLinesCursor {
  const char* const* lines;
  uint32_t next;
  uint32_t count;
};

// Line codes reported through log_Error.
enum ConsoleReplyLogCode : uint32_t {
  CCTM_LOG_PRINT_NUMBER_ALLOC = 122,
  CCTM_LOG_PRINT_TEXT_ALLOC = 140,
};

// Fatal stops (sys_Fatal info1, info2):
// - cctm_ContinueLongText with a position beyond the length: (position, length)
// - cctm_PrintText / cctm_ContinueLines with a text above 340 characters (see cctm_TextSet)

ConsoleReplyMessage* cctm_ReplyCreate(uint32_t command_id);
// Status 0, final 1, no continuation, the command id, value kind 1.
void cctm_ReplyInit(ConsoleReply* body, uint32_t command_id);
// Final 0, the continuation and its argument, owner = the caller's context.
void cctm_ReplySetContinuation(ConsoleReply* body, ConsoleContinuation fn, void* arg);
// Posts the reply to the PERS task and frees it.
void cctm_ReplySend(ConsoleReplyMessage* message);

// Unsolicited output without a prompt: one number (kind 2) or one text (kind 5).
// A printed line goes only while the PERS ring keeps SYS_CONSOLE_KEEP_FREE
// units free; otherwise it is dropped and counted, and the next line that
// gets through is preceded by a line of its own with the count,
// "[N console lines dropped]".
void cctm_PrintNumber(uint32_t command_id, int32_t number);
void cctm_PrintText(uint32_t command_id, const char* text);
// Prints the lines one part each, each followed by CR; the prompt follows the last.
void cctm_PrintLines(uint32_t command_id, const char* const* lines, uint32_t count);

// Continuations (arg: a ConsoleLinesCursor / ConsoleLongTextCursor).
void cctm_ContinueLines(ConsoleReply* body, void* cursor);
void cctm_ContinueLongText(ConsoleReply* body, void* cursor);
