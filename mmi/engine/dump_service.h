// The crash dump service: a linked unit or host asks with 0x1CF0 (command
// word at byte 12; requester = its receiver node and port) and gets the
// stored crash dump file in 0x1D4D chunks, or a text reply.
//
//   command  action
//   0        send the file from offset 0 (a start during a transfer starts
//            it again for the new requester)
//   1        erase the file, then erase and restart the fault log; no chunk
//            goes out while the erase runs
//   2, 3, 4  reply "Unimplemented"
//   5        test: a processor trap (data access), recorded by the crash
//            trap handler before the restart
//   6        test: a stop through the fatal-error routine
//            5 and 6 run only in test or service mode: anywhere else the
//            requester gets "Refused outside service mode." and the refusal
//            is logged, so a peer cannot restart a fielded radio at will
//   7        test: one fault-log record (line 1111)
//   other    reply "Invalid parameter."
//
// 0x1D4D (168 bytes): head with sender node and port = the requester's,
// receiver node = own node, port 0; u8 12 last, 13 pad, u16 14 length, 16..166
// the text (at most 151 bytes with its terminator), 167 pad. A chunk carries
// up to 151 bytes read from the current offset; last = length below 150; the
// next chunk follows 150 ms later. A file of exactly 150 bytes thus ends
// with an empty chunk.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t MSG_ID_DUMP_COMMAND = 0x1CF0;
constexpr uint16_t MSG_ID_DUMP_REPLY = 0x1D4D;
constexpr uint32_t DUMP_REPLY_SIZE = 168;
constexpr uint32_t DUMP_TEXT_MAX = 151;
constexpr uint32_t DUMP_LAST_BELOW = 150;
constexpr uint32_t DUMP_INTERVAL_MS = 150;
constexpr uint32_t DUMP_STOP_INFO = 0x1CF00006;  // command 6's stop (info1; info2 0)
constexpr const char* DUMP_TEXT_STOP_REFUSED = "Refused outside service mode.";
constexpr uint32_t DUMP_TRAP_TYPE = 0x09;        // command 5's trap: data access

enum : uint32_t {
  DUMP_LOG_TEST_RECORD = 1111,   // command 7's record (7, 0)
  DUMP_LOG_STOP_REFUSED = 1113,  // command 5 or 6 outside test/service mode (command, node << 8 | port)
};

void mmi_OnDumpCommand(const TaskMessage* m);
void mmi_DumpSendNext();
void mmi_PostDumpReply(uint8_t node, uint8_t port, const char* text);
bool mmi_DumpEraseBusy();
void mmi_DumpTestReset();
