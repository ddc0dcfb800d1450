// Test console: commands, handlers and the reply transport on the PERS task.
//
// This is the console's least part: the command record a handler receives,
// the handler's form, running one handler with a fresh reply, and the
// transport that writes replies (message CCTM_MSG_REPLY, handled on the PERS
// task) to an output sink. Each reply becomes one output part:
//   status 0     the value by kind (below);
//   status 1     nothing (pending);
//   status 2..7  the status text "{C01}".."{C06}";
//   final reply  then CR and the prompt "> ".
// Values by kind: 2 and 3 decimal numbers, 4 two uppercase hex digits per
// byte, 6 the prefix and then the numbers, 7 the two numbers and the text, 8
// the tokens, all separated by single blanks; 5 the text as it is; 0 and 1
// nothing.
//
// A reply that is not final and carries a continuation is followed, once its
// part is written, by a deferred call to its owner context that makes the next
// part (cctm_ReplyContinue). The sink is called on the PERS task with each
// part; without a sink the output is dropped.
#pragma once

#include <cstdint>

#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "core/msg.h"

// A console command as handed to a handler: the command id and its
// parameters, whose kind the handler tests before use. A kind-8 parameter
// points into itself: the record must not be copied byte-wise.
struct ConsoleCommand {
  uint32_t id;
  CmdValue params;
};

// Called with a fresh reply for the command's id; the reply is sent when the
// handler returns. A handler that arms a continuation streams further parts.
using ConsoleHandler = void (*)(ConsoleCommand* command, ConsoleReply* reply);

// Runs handler(command, fresh reply body) in the calling task and sends the reply.
void cctm_CommandRun(ConsoleHandler handler, ConsoleCommand* command);

// The PERS task's handling of a CCTM_MSG_REPLY message (the ring keeps it).
void cctm_ReplyReceive(TaskMessage* m);

// Argument block of the deferred call that produces a reply's next part.
struct ConsoleContinueCall {
  ConsoleContinuation continuation;
  void* arg;
  uint32_t command_id;
};
// Runs in the owner context: fresh reply for the command id, the continuation
// on it, send. A missing continuation stops the system (command id, 0).
void cctm_ReplyContinue(void* call);

constexpr uint32_t CCTM_PART_MAX = 1024;  // bytes of one output part, prompt included
constexpr const char* CCTM_PROMPT = "> ";

// Line codes reported through log_Error.
enum ConsoleTransportLogCode : uint32_t {
  CCTM_LOG_REPLY_SIZE = 2400,  // a reply message of the wrong size, dropped (size, expected)
};

// Output sink: one call per part, on the PERS task. Null drops the output.
using ConsoleOutputSink = void (*)(const char* bytes, uint32_t length, void* ctx);
void cctm_SetOutputSink(ConsoleOutputSink sink, void* ctx);
