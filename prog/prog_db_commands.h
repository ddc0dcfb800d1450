// Database commands of the programming protocol: select and read streams,
// list tables, CRC, the write cycle (begin, image, write, commit, abort) and
// the copy engines. Each handler takes the session whose line holds the
// decoded command (line[0] opcode, parameters line[1 .. length - 1]) and
// returns a result code, or PROG_PENDING when the command ends later through
// prog_EndCommand (writer completions arrive as deferred calls on FS_CLIENT).
#pragma once

#include <cstdint>

struct ProgSession;

uint32_t prog_CmdRead(const ProgSession* s);           // "r"   0x85
uint32_t prog_CmdRestart(const ProgSession* s);        // "rs"  0x87
uint32_t prog_CmdSelect(const ProgSession* s);         // "x"   0x88
uint32_t prog_CmdList(const ProgSession* s);           // "l"   0x84
uint32_t prog_CmdCrc(const ProgSession* s);            // "c"   0x94
uint32_t prog_CmdBegin(const ProgSession* s);          // "b"   0x80
uint32_t prog_CmdImage(const ProgSession* s);          // "i"   0x83
uint32_t prog_CmdWrite(const ProgSession* s);          // "w"   0x89
uint32_t prog_CmdWriteSelected(const ProgSession* s);  // "ws"  0x8B
uint32_t prog_CmdCopyTables(const ProgSession* s);     // "cre" 0xA4
uint32_t prog_CmdCopySelection(const ProgSession* s);  // "cs"  0xA3
uint32_t prog_CmdCommit(const ProgSession* s);         // "e"   0x81
uint32_t prog_CmdAbort(const ProgSession* s);          // "a"   0x82
