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

#include "core/bitfield.h"
#include "core/crc.h"
#include "prog/prog_commands.h"
#include "prog/prog_cursor.h"
#include "prog/prog_protocol.h"

namespace {

constexpr uint16_t kCrcChunk = 520;

uint8_t g_crc_buffer[kCrcChunk];  // FS_CLIENT only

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

uint32_t prog_CmdCrc(const ProgSession* s) {
  ProgCursor* c = s->cursor;
  if (c == nullptr) return PROG_ERR_TABLE;
  const uint32_t n = Params(s);
  if (n != 1 && n != 5) return PROG_ERR_LENGTH;
  uint32_t r = StartRead(c, s->line[1]);
  if (r != 0) return r;
  uint32_t crc = 0;
  for (;;) {  // ends with the walk: every chunk moves it on
    uint16_t produced = 0;
    r = prog_CursorReadChunk(c, g_crc_buffer, kCrcChunk, &produced);
    if (r != 0) return r;
    if (produced == 0) break;
    crc = sys_Crc32(g_crc_buffer, produced, crc);
  }
  uint8_t reply[4];
  sys_PutBe32(reply, crc);
  prog_SendReply(s, PROG_REPLY_COUNTS, sizeof reply, reply);
  if (n == 5 && sys_GetBe32(s->line + 2) != crc) return PROG_ERR_CRC;
  return 0;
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
