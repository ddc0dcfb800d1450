// Test console transport: the console's serial port, line assembly, writing
// and the output pump, on the PERS task.
//
// The console is a half-duplex line console on one serial port (port owner
// kind 0). A technician types a command line ending in CR; the radio answers
// with a reply that ends in the prompt "\r-" and only then reads the next
// line. Nothing received is echoed.
//
// One static console record (no heap anywhere in the transport):
//   device, port        the attached port (null, 11 before the first attach)
//   line state          0 not set up, 1 accepting, 2 busy (a command is
//                       served), 3 overflow (discarding until CR)
//   line                up to 360 characters and a terminator
//   output              the last text prepared for the port (502 bytes,
//                       filled by the reply texts of console_dispatch.h)
//   pending             the continuation the pump posts next
//   transmit-wait flag  set while the pump waits for 500 bytes of space
//   reply hook          see console_dispatch.h
//
// Line states: 1 -> 2 on a parsed line; 1 -> 3 when a 361st byte other than
// CR arrives (the rest of that chunk, a CR included, is discarded); 3 -> 2 ->
// 1 on the next CR ("{C03}\r-"); 2 -> 1 when the command's final reply or any
// status text is written; an empty line answers the prompt and stays 1.
// Bytes after the first CR of a chunk, and every byte while busy, are
// dropped. A '^' anywhere asks for the one-time power event and is still a
// character of the line.
//
// Pacing: input is read only while the port has 500 bytes of transmit space,
// and the next part of a long reply (a continuation) is posted to the task
// that armed it only then. While the pump waits for space the receive
// notification is not renewed, so bytes typed meanwhile stay in the port.
// Continuations of other commands that arrive while a stream runs wait, with
// the text of their first part, in a queue of 4 and follow the stream whole.
//
// Writes never wait: a text larger than the port's free space is cut, the
// bytes dropped are counted and each cut text is logged once.
//
// Tasks: attach and detach run on SISCM_LOW_LATENCY (10) and the
// notification call-backs in the I/O layer; they only post. Everything else
// runs on PERS. A continuation runs on the task that armed it.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "cp/upcalls.h"
#include "drivers/dev_object.h"
#include "drivers/serial_port_manager.h"
#include "test_console/command_parser.h"

constexpr uint16_t CCTM_LINE_MAX = 360;        // characters of a command line
constexpr uint16_t CCTM_RX_CHUNK = 600;        // bytes read per receive step
constexpr uint16_t CCTM_TX_THRESHOLD = 500;    // transmit space the pump waits for
constexpr uint16_t CCTM_OUTPUT_MAX = 502;      // bytes of the output buffer
constexpr uint32_t CCTM_PORT_NONE = 11;        // the console port number while detached
constexpr uint32_t CCTM_CONTINUATION_QUEUE = 4;  // continuations of other commands waiting
constexpr char CCTM_PROMPT[] = "\r-";
constexpr uint16_t CCTM_PROMPT_LENGTH = 2;
constexpr char CCTM_BACKSPACE = 8;
constexpr char CCTM_CR = 13;
constexpr char CCTM_CARET = 0x5E;

enum ConsoleLineState : uint32_t {
  CCTM_LINE_NOT_SET_UP = 0,
  CCTM_LINE_ACCEPTING = 1,
  CCTM_LINE_BUSY = 2,
  CCTM_LINE_OVERFLOW = 3,
};

// cctm_LineAssemble results.
enum ConsoleAssembleResult : uint32_t {
  CCTM_ASSEMBLE_NOTHING = 0,
  CCTM_ASSEMBLE_COMMAND = 1,     // the command record holds a parsed command
  CCTM_ASSEMBLE_NOT_COMMAND = 2, // status 2 is to be written
  CCTM_ASSEMBLE_STATUS = 3,      // the status text of *status is to be written
};

// A continuation as the pump posts it (the argument of cctm_ContinuationRun).
struct ConsoleContinuationRecord {
  uint32_t task;  // the owner context that armed it
  ConsoleContinuation fn;
  void* arg;
  uint32_t command_id;
};

// Log line codes.
enum ConsoleTransportLogCode : uint32_t {
  CCTM_LOG_REPLY_SIZE = 2400,    // a 0x2400 message of the wrong size, dropped (size, expected)
  CCTM_LOG_WRITE_CUT = 2401,     // a text cut to the port's free space (length, bytes dropped)
  CCTM_LOG_QUEUE_FULL = 2402,    // a continuation of another command found the queue full, dropped (command id, 4)
};

// Fatal stops (info1, info2), none reachable from the port: an attach port
// above 10 (port, 11); the pump for another port (port, console port); a
// continuation without a function (command id, 0); line state 0 meeting
// input or an unknown line state (state, 0); a second continuation of the
// command whose stream runs (command id, pending command id).

// The owner operations of port owner kind 0 ({attach, detach}).
extern const PortOwnerOps cctm_PortOps;

// Attach: line reset, port checked and kept, prompt written, reply hook
// reset, receive notification, next boot letter 'B' (port 1), 'C' (port 2)
// or 'A'. Always 0.
uint32_t cctm_ConsoleAttach(IoDevice* port);
void cctm_ConsoleDetach();
// Writes when the port is still held by owner 0; what does not fit is cut.
void cctm_ConsoleWrite(const char* text, uint16_t length);
void cctm_RxReadyNotify(uint32_t port);
void cctm_RxReady(uint32_t port);
void cctm_ConsoleReceive();
uint32_t cctm_LineAssemble(uint16_t count, const char* bytes, ConsoleCommand* command, uint32_t* status);
void cctm_OutputPump(uint32_t port);
void cctm_TxSpaceNotify(uint32_t port);
void cctm_TxSpaceReady(uint32_t port);
void cctm_ContinuationRun(const ConsoleContinuationRecord* record);

// ---- For the reply texts (console_dispatch.cpp), PERS task only ----------------------

// The output buffer, emptied; its text is built in place.
struct ConsoleOutput {
  uint16_t length;
  char text[CCTM_OUTPUT_MAX];
};
ConsoleOutput* cctm_OutputBegin();
void cctm_LineSetAccepting();
// A reply's continuation: true when its text is to be written now; false
// when it waits (text copied) behind the stream of another command.
bool cctm_ContinuationSave(const ConsoleReply* reply, const ConsoleOutput* out);
// A reply of command_id without a continuation: ends that command's stream.
void cctm_StreamReplied(uint32_t command_id);
// Writes a reply text to the port (and the test tap).
void cctm_ReplyWrite(const char* text, uint16_t length);
// The output pump for the attached console port (none: nothing).
void cctm_PumpConsole();

// Runs handler(command, fresh reply body) in the calling task and sends the
// reply (tests and the line fuzz target; the console runs commands through
// its dispatchers).
void cctm_CommandRun(ConsoleHandler handler, ConsoleCommand* command);
