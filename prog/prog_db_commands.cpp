// Database commands of the programming protocol: parameter decoding, the
// gates and replies around the cursor's walks and its write cycle.
//
// Parameters (after the opcode, u16 big-endian):
//   "r"   table                      "x"  table, u16 first record, u16 last record, first field, last field
//   "c"   table [, u32 expected CRC] "i"  last table, 3 ignored bytes
//   "w"   seq, table, k, k bytes, checksum        "ws" seq, k, k bytes, checksum
//   "cs"  source table, u16 source record, source field
//   "cre" m, m bitmap bytes (m <= 32)
#include "prog/prog_db_commands.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/crc.h"
#include "core/msg.h"
#include "core/task.h"
#include "prog/prog_commands.h"
#include "prog/prog_cursor.h"
#include "prog/prog_protocol.h"

namespace {

constexpr uint16_t kCrcChunk = 520;

uint8_t g_crc_buffer[kCrcChunk];  // FS_CLIENT only

// The running "c": its cursor, the CRC so far and the expected value. A walk
// that yields goes on in a deferred call carrying `seq`, so a call left over
// from a closed session never continues another one.
struct CrcRun {
  uint32_t token;
  uint32_t seq;
  uint32_t crc;
  uint32_t expected;
  bool check;
};
CrcRun g_crc;

// Parameter bytes after the opcode.
uint32_t Params(const ProgSession* s) { return s->length > 0 ? s->length - 1 : 0; }

// The read gate, then the table selected and its walk at the start.
uint32_t StartRead(ProgCursor* c, uint8_t table) {
  uint32_t r = prog_CursorReadGate(c, table);
  if (r == 0) r = prog_CursorSelect(c, table);
  if (r == 0) r = prog_CursorRestart(c);
  return r;
}

// The copies' checks, in this order: a cursor, a radio not inhibited, an
// open write.
uint32_t CopyGate(const ProgCursor* c) {
  if (c == nullptr) return PROG_ERR_NO_WRITE;
  const uint32_t r = prog_CursorInhibitGate();
  if (r != 0) return r;
  return c->writer == nullptr ? static_cast<uint32_t>(PROG_ERR_NO_WRITE) : 0u;
}

}  // namespace

uint32_t prog_CmdRead(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  if (c == nullptr) return PROG_ERR_TABLE;
  if (Params(s) < 1) return PROG_ERR_LENGTH;
  const uint32_t r = StartRead(c, s->line[1]);
  if (r != 0) return r;
  return prog_StartTransfer(1);
}

uint32_t prog_CmdRestart(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  if (c == nullptr) return PROG_ERR_TABLE;
  uint32_t r = prog_CursorReadGate(c, c->table);
  if (r == 0) r = prog_CursorRestart(c);
  if (r != 0) return r;
  const uint8_t prefix = c->table;  // the chunks' prefix
  return prog_StartTransferWithPrefix(&prefix, 1);
}

uint32_t prog_CmdSelect(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  if (c == nullptr) return PROG_ERR_TABLE;
  if (Params(s) < 7) return PROG_ERR_LENGTH;
  // The checks run after the select: a pseudo-table is selected, then refused.
  const uint32_t r = prog_CursorSelect(c, s->line[1]);
  if (r != 0) return r;
  return prog_CursorNarrow(c, sys_GetBe16(s->line + 2), sys_GetBe16(s->line + 4), s->line[6], s->line[7]);
}

uint32_t prog_CmdList(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  if (c == nullptr) return PROG_ERR_TABLE;
  uint32_t r = prog_CursorInhibitGate();
  if (r == 0) r = prog_CursorSelect(c, 1);
  if (r != 0) return r;
  c->lastField = 0;  // the table numbers alone
  r = prog_CursorRestart(c);
  if (r != 0) return r;
  return prog_StartTransfer(0);
}

namespace {

void CrcResumeWhenIdle(void* arg);

// Reads the stream on: the reply and the result at its end, 16 when a slice
// of the walk is over (the CRC goes on after the idle deferral).
uint32_t CrcGo(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  for (;;) {  // ends with the walk: every chunk moves it on
    uint16_t produced = 0;
    const uint32_t r = prog_CursorReadChunk(c, g_crc_buffer, kCrcChunk, &produced);
    if (r != 0) return r;
    g_crc.crc = sys_Crc32(g_crc_buffer, produced, g_crc.crc);
    if (prog_CursorPaused(c)) {
      sys_RunWhenIdle(CrcResumeWhenIdle, reinterpret_cast<void*>(static_cast<uintptr_t>(g_crc.seq)));
      return PROG_PENDING;
    }
    if (produced == 0) break;
  }
  uint8_t reply[4];
  sys_PutBe32(reply, g_crc.crc);
  prog_SendReply(s, PROG_REPLY_COUNTS, sizeof reply, reply);
  return g_crc.check && g_crc.expected != g_crc.crc ? static_cast<uint32_t>(PROG_ERR_CRC) : 0u;
}

void CrcResumeFs(void* args) {
  uint32_t seq;
  memcpy(&seq, args, sizeof seq);
  if (seq != g_crc.seq || !prog_HasSession()) return;
  const ProgSession* s = prog_CurrentSession();
  if (s->cursor == nullptr || s->cursor->token != g_crc.token) return;
  const uint32_t r = CrcGo(s);
  if (r == PROG_PENDING) return;
  prog_SetResult(r);
  prog_EndCommand();
}

void CrcResumeWhenIdle(void* arg) {
  const auto seq = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_FS_CLIENT, CrcResumeFs, sizeof(uint32_t)));
  *a = seq;
  sys_PostCommit(TASK_FS_CLIENT);
}

}  // namespace

uint32_t prog_CmdCrc(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  if (c == nullptr) return PROG_ERR_TABLE;
  const uint32_t n = Params(s);
  if (n != 1 && n != 5) return PROG_ERR_LENGTH;
  const uint32_t r = StartRead(c, s->line[1]);
  if (r != 0) return r;
  g_crc.token = c->token;
  g_crc.seq++;
  g_crc.crc = 0;
  g_crc.check = n == 5;
  g_crc.expected = n == 5 ? sys_GetBe32(s->line + 2) : 0;
  return CrcGo(s);
}

uint32_t prog_CmdBegin(const ProgSession* s) {
  if (s->cursor == nullptr) return PROG_ERR_WRITE;
  return prog_CursorOpenWrite(s->cursor);
}

uint32_t prog_CmdImage(const ProgSession* s) {
  if (s->cursor == nullptr) return PROG_ERR_NO_WRITE;
  if (Params(s) < 1) return PROG_ERR_LENGTH;
  return prog_CursorBeginImage(s->cursor, s->line[1]);
}

uint32_t prog_CmdWrite(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  if (c == nullptr || c->writer == nullptr) return PROG_ERR_NO_WRITE;
  if (Params(s) < 3) return PROG_ERR_LENGTH;
  const uint8_t k = s->line[3];
  uint32_t r = prog_CheckBlock(s, s->line[1], k, 4);
  if (r != 0) return r;
  prog_SendPromptNow();
  if ((s->line[1] & 0x7F) == 0) {
    const uint8_t table = s->line[2];
    if (table == 0) return PROG_ERR_WRITE;  // no write rule
    r = prog_CursorSelect(c, table);
    if (r == 0) r = prog_CursorRestart(c);
    if (r != 0) return r;
  }
  return prog_CursorWriteBlock(c, s->line + 4, k);
}

uint32_t prog_CmdWriteSelected(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  if (c == nullptr || c->writer == nullptr) return PROG_ERR_NO_WRITE;
  if (Params(s) < 2) return PROG_ERR_LENGTH;
  const uint8_t k = s->line[2];
  uint32_t r = prog_CheckBlock(s, s->line[1], k, 3);
  if (r != 0) return r;
  prog_SendPromptNow();
  if ((s->line[1] & 0x7F) == 0) {
    r = prog_CursorRestart(c);
    if (r != 0) return r;
  }
  return prog_CursorWriteBlock(c, s->line + 3, k);
}

uint32_t prog_CmdCopyTables(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  const uint32_t r = CopyGate(c);
  if (r != 0) return r;
  if (Params(s) < 1) return PROG_ERR_LENGTH;
  const uint8_t m = s->line[1];
  if (m > PROG_BITMAP_MAX || Params(s) < 1u + m) return PROG_ERR_LENGTH;
  return prog_CursorCopyTables(c, s->line + 2, m);
}

uint32_t prog_CmdCopySelection(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  const uint32_t r = CopyGate(c);
  if (r != 0) return r;
  if (Params(s) < 4) return PROG_ERR_LENGTH;
  return prog_CursorCopySelection(c, s->line[1], sys_GetBe16(s->line + 2), s->line[4]);
}

uint32_t prog_CmdCommit(const ProgSession* s) {
  if (s->cursor == nullptr) return PROG_ERR_WRITE;
  return prog_CursorCommit(s->cursor, prog_IsTrustedPort());
}

uint32_t prog_CmdAbort(const ProgSession* s) {
  if (s->cursor == nullptr) return PROG_ERR_NO_WRITE;
  return prog_CursorAbort(s->cursor);
}
