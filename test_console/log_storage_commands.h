// Log and storage console commands, served on the PERS task through the
// sidata table:
//
//   595 [line]  structured event logs: alone the sub-command list; then
//               "autostarton" / "autostartoff" (variable 36), "status" (the
//               engine's auto-start and one line per log client with its
//               auto-start bit of variable 35), "setclientautostart ID E|D",
//               "ls" (the "SMLOG/" files), "rm NAME" and "cat NAME [b]" for
//               names under "SMLOG/"; other words answer status 3
//   590 [arg]   the file system's usage, or the storage console's info
//               command for arg; "No file system mounted" without a text
//   591 [line]  the storage console's file commands (ls, cat, rm, alloc)
//   203 n       1 formats the fault log (and records the clock reference
//               when the clock is valid); 0 deletes the crash dump "err/1"
//               and then prints it in parts of 340 characters; 2 both. The
//               deletion is refused with status 4 while the file system is
//               not mounted
//   205         "Erasing" (no prompt), every persistent variable without the
//               keep mark reset, "Erase done" once the commit is durable;
//               status 4 without the persistent store
//   206 / 207   the stack measurement (207 clears it first): this build has
//               no measurement table, so one line says so
//   208 / 209   "Command Not Implemented"
//
// Event-log clients (id, name), in the order listed: 7 DIAGNOSTICS,
// 5 KEY_PRESS, 6 LOCATION, 0 P25_TRUNK_QOS, 4 PACKET_DATA, 3 TEST.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum LogStorageLogCode : uint32_t {
  CCTM_LOG_LOGSTORE_ENTRY = 2670,  // a handler called without command or reply, or for another id (id, own id)
  CCTM_LOG_LOGSTORE_REPLY = 2671,  // a delayed reply could not be created (command id, 0)
};

constexpr uint32_t CCTM_DUMP_PART = 340;  // characters of one crash dump part
constexpr uint32_t CCTM_PRINT_LINE_MAX = 44;

// One record of a stack measurement table.
struct StackMeasureRecord {
  uint32_t used;  // bytes
  uint32_t size;  // bytes
  uint32_t id;
  const char* name;  // null: no name
};

void cctm_Cmd595(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd590(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd591(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd203(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd205(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd206(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd207(ConsoleCommand* c, ConsoleReply* reply);

// Fills reply with the crash dump text from offset (at most 340 characters);
// a full part arms the continuation that reads the next one. One dump
// printout at a time (the cursor is static).
void cctm_DumpPartFill(ConsoleReply* reply, uint32_t offset);

// The stack measurement table (none in this build: count 0). Tests install
// one; the table must outlive its use.
void cctm_StackTableSet(StackMeasureRecord* records, uint32_t count);
// One line of a record as 206 prints it (100-byte buffer).
void cctm_StackLineFormat(const StackMeasureRecord* r, char* out, uint32_t size);
