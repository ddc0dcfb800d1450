// The developer's diagnostic command 204 and the console reports of other
// services, on the PERS task.
//
// 204 [option]:
//   none  the crash dump "err/1" in parts of 340 characters (as 203 prints it)
//   6     the fault log as JSON, in parts
//   7, 14, 24, 25  a data-access trap (index out of bounds, access where no
//         memory answers, load from and store to address 0): the crash trap
//         records it and the radio restarts
//   8     PERS loops without answering: the task watchdog stops the radio
//   9     interrupts masked and a loop: the hardware watchdog resets the board
//   15    the fatal-error routine
//   16    fault-log timing: 1000 passes logging 500 + 333 faults, then the
//         start, stop and total time in us and the mean per record
//   10, 13, 17..23  nothing (no watchpoints, no sampling profiler)
//   50    the file "EventLogFile" in parts (nothing when it is missing)
//   51    erase "EventLogFile": "ERASE FAIL" without a mounted file system,
//         else later "will erase on reboot" or "erase failed"
//   other the help text (690 characters, in parts)
//
// Reports (PERS messages in test mode), printed under command id 265 / 257:
//   0x1CF1 system error report (CCTM_SYSERR_SIZE bytes, big-endian after the
//          12-byte head): u32 12 error code, 16..47 file name, u32 48 and 52
//          auxiliary words, u16 56 line, u8 58 task id, 59 pad, 60..75 task
//          name (texts zero-padded; a full field has no terminator)
//   0x1D4D text report (168 bytes): u8 12 final flag, u16 14 length, 16..166
//          the text
//   0x1CF3 number report (20 bytes): u32 12, its low byte the value
// A report shorter than its layout is logged and dropped.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "core/msg.h"
#include "test_console/command_parser.h"

enum DiagnosticLogCode : uint32_t {
  CCTM_LOG_DIAG_ENTRY = 2680,        // a handler called without command or reply, or for another id (id, own id)
  CCTM_LOG_DIAG_REPLY = 2681,        // a delayed reply could not be created (command id, 0)
  CCTM_LOG_DIAG_REPORT_SIZE = 2682,  // a report shorter than its layout, dropped (message id, size)
  CCTM_LOG_DIAG_TIMING_ODD = 2683,   // 204 16: the record of an odd pass (0, 0)
  CCTM_LOG_DIAG_TIMING_EVEN = 2684,  // 204 16: an even pass not a multiple of 3 (pass, reply)
  CCTM_LOG_DIAG_FILE_READ = 2685,    // "EventLogFile" could not be read (offset, length): the part ends
};

constexpr uint32_t CCTM_REPORT_ID = 265;
constexpr uint32_t CCTM_NUMBER_REPORT_ID = 257;
constexpr uint32_t CCTM_SYSERR_SIZE = 76;
constexpr uint32_t CCTM_DIAG_HELP_LENGTH = 690;
constexpr char CCTM_EVENT_LOG_FILE[] = "EventLogFile";
constexpr uint32_t CCTM_DATA_ACCESS_TRAP = 0x09;  // trap type of the fault injections

void cctm_Cmd204(ConsoleCommand* c, ConsoleReply* reply);

void cctm_PrintErrorDumpReply(TaskMessage* m);  // 0x1CF1
void cctm_TextReport(TaskMessage* m);           // 0x1D4D
void cctm_ReplyIntList(TaskMessage* m);         // 0x1CF3
