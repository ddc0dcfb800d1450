// Database cursor of the programming protocol.
//
// One cursor per programming session walks a selected table of a codeplug
// instance record by record, field by field, element by element. Reading
// packs the values into a byte stream; writing unpacks a stream and hands
// each value to the database writer; the copy engine moves tables or a
// selection from the running instance into the one being written.
//
// Streams are least-significant-bit first: a value's low bits go into the low
// bits of the current byte and bytes leave in order. Fields 3, 5 and 8 bits
// wide holding 5, 17 and 200 read as 8D C8 (5 | 17 << 3 = 0x8D, then 200).
// Tables 0, 1 and 2 are pseudo-tables: identity items (one item per chunk),
// the table directory (per table: number 8, record bits 16, record count 16,
// step-byte count 8, field count 8) and the field directory (per step entry:
// table 8, entry index 8, element width 8, count-prefix kind 8, element count
// 16, step byte 8). A data field with a count prefix of kind k puts its
// element count in 8k bits before its elements. Fields without a descriptor
// (absent) take no bits in the records and are skipped by every walk.
//
// Host data never reaches a check that stops the system: every directory
// record, count and copy position is checked here before the writer or a
// reader is called; a bad record ends the command with 10, a count above the
// field's maximum with 6, a copy position that does not exist with 12.
//
// Ownership:
// - prog_CursorCreate allocates from the tracking heap; prog_CursorRelease
//   drops the handles first and frees it.
// - `source` is a counted reference of the cursor; `read` is either `source`
//   or the writer's instance (no reference of its own); `writer` is the open
//   write. A writer step still running when the handles are dropped is
//   discarded when its completion arrives.
// - The data of a write block stays the session's line buffer, which the
//   protocol leaves untouched while the command runs.
//
// Everything runs in the FS_CLIENT task; writer, grant and persistent-store
// completions arrive there as deferred calls and end the running command
// through prog_SetResult and prog_EndCommand.
#pragma once

#include <cstdint>

#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"

constexpr uint32_t PROG_CURSOR_MAGIC = 0xC0A5C0A5;
constexpr uint8_t PROG_ITEM_LAST = 12;     // table 0 reads items 0..12
constexpr uint32_t PROG_BITMAP_MAX = 32;   // "cre" bitmap bytes
constexpr uint32_t PROG_RECORD_AREA_MAX = 0x1FFFFE;  // bytes of a table's record area
// Fields a walk visits in one FS_CLIENT call before it yields. A table of
// 65,535 records of 255 fields holding no element is about 16.7 million
// visits that produce or consume no bit; walked in one call that is about
// 0.9 s on a fast host and minutes on the radio, with every task below
// FS_CLIENT (DATABASE: the flash completions of every writer) held off. A
// slice of 1024 visits is about 60 us on that host; the walk then goes on
// through the idle deferral, as the chunks of a transfer do.
constexpr uint32_t PROG_WALK_SLICE = 1024;

struct ProgCursor {
  uint32_t magic;           // PROG_CURSOR_MAGIC while alive
  uint32_t token;           // tells this cursor's completions from a released one's
  DbWriter* writer;         // open write, or null
  DbInstance* source;       // running instance (counted reference), or null
  DbInstance* read;         // where reads go: source, or the writer's instance
  uint32_t instance;        // codeplug instance 0..3; 1 at creation
  uint8_t table;            // selected table (0..2 pseudo-tables)
  uint8_t selected;         // the selection is valid and not empty
  uint16_t firstRecord;     // record range
  uint16_t lastRecord;
  uint8_t firstField;       // field range
  uint8_t lastField;
  uint16_t record;          // current record
  uint8_t field;            // current field (table 0: the next item)
  uint16_t element;         // current element within the field
  uint8_t ended;            // the walk is complete (or not started)
  uint8_t copying;          // the copy engine owns the cursor
  uint8_t countDone;        // count prefix of this field and record handled
  uint64_t bits;            // bit accumulator, lowest bit first out
  uint32_t bitsHeld;        // 0..64
  uint8_t copyTable;        // copy engine: source position in the running instance
  uint16_t copyRecord;
  uint8_t copyField;
  uint8_t copyPhase;        // selection, tables, defining a table, its values
  uint8_t bitmap[PROG_BITMAP_MAX];  // "cre": tables not to copy
  uint8_t bitmapLength;
  const uint8_t* data;      // write block being consumed, or null
  uint32_t dataLength;
  uint8_t dirTable;         // directory positions (read walks and writes)
  uint8_t dirIndex;
  uint8_t dirField;
  uint8_t dirStep;
  uint16_t dirBits;         // write: record bits taken by the entries defined in dirTable
  uint32_t dirValues[6];    // write: directory record being assembled
  DbFieldFormat format;     // current field (count: this record's element count)
  uint16_t maxCount;        // current field's element count in its descriptor
  DbTableInfo dirInfo;      // directory walks: the current table's information
  uint8_t fullImage;        // "i" was given in this write
  uint8_t lastTable;        // last table number given with "i"
  uint8_t op;               // the engine a writer completion continues (none while idle)
  uint8_t grantPending;     // "b" waits for its version
  uint32_t slice;           // field visits left in this call (PROG_WALK_SLICE at each call)
  uint8_t paused;           // a read stopped at the end of its slice, more to come
  uint8_t yielded;          // the engine of op waits for its idle deferral (no writer step runs)
  uint8_t commitCount;      // outstanding commit completions
};

ProgCursor* prog_CursorCreate();             // tracking heap; null when none
void prog_CursorRelease(ProgCursor* c);      // drops handles first
void prog_CursorDropHandles(ProgCursor* c);  // drops read/source handles, discards any open write
void prog_CursorSetInstance(ProgCursor* c, uint32_t instance);  // 0..3 (caller checks)
// 0 with *produced bytes (0: the walk is over), or a result code.
uint32_t prog_CursorReadChunk(ProgCursor* c, uint8_t* out, uint16_t max, uint16_t* produced);
// True while a walk of the information items (table 0) has items left. Each
// item is one chunk, so an empty item (an instance without a name, say) is an
// empty chunk there and not the end of the walk.
bool prog_CursorGivesItems(const ProgCursor* c);
// True when the last chunk read stopped at the end of its slice: the walk is
// not over, the next chunk is to be asked for after an idle deferral.
bool prog_CursorPaused(const ProgCursor* c);
uint8_t prog_ReadVar39();
void prog_WriteVar39(uint8_t value);

// ---- Walks (results are protocol result codes) ---------------------------------

uint32_t prog_CursorSelect(ProgCursor* c, uint8_t table);  // 0 or 4; the walk waits for a restart
// Narrows the selected database table; 12 when a range is reversed or passes the table's.
uint32_t prog_CursorNarrow(ProgCursor* c, uint16_t first_record, uint16_t last_record, uint8_t first_field,
                           uint8_t last_field);
uint32_t prog_CursorRestart(ProgCursor* c);  // 0 or 13
// Inhibited-radio gates (the inhibit state is read again first): 0 or 34.
uint32_t prog_CursorReadGate(ProgCursor* c, uint8_t table);
uint32_t prog_CursorInhibitGate();

// ---- Writes: 0 / an error, or 16 when the command ends in a completion ---------

uint32_t prog_CursorOpenWrite(ProgCursor* c);                 // "b"
// Writes and copies yield at the end of a slice: 16, the engine goes on
// after the idle deferral and ends the command itself.
// "i": 16, the command ends when the rebuild has emptied the new database.
uint32_t prog_CursorBeginImage(ProgCursor* c, uint8_t last);
uint32_t prog_CursorWriteBlock(ProgCursor* c, const uint8_t* data, uint32_t length);
uint32_t prog_CursorCopySelection(ProgCursor* c, uint8_t table, uint16_t record, uint8_t field);  // "cs"
uint32_t prog_CursorCopyTables(ProgCursor* c, const uint8_t* bitmap, uint8_t length);         // "cre"
uint32_t prog_CursorCommit(ProgCursor* c, bool trusted);      // "e"
uint32_t prog_CursorAbort(ProgCursor* c);                     // "a"

// Test support only: forgets every step still on its way (a fresh start).
void prog_CursorTestReset();

// Fault-log line codes (aux words in brackets).
enum : uint32_t {
  PROG_LOG_BITS_WIDTH = 2320,      // accumulator asked for 0 or more than 32 bits (bits, 0)
  PROG_LOG_BITS_SHORT = 2321,      // more bits taken than held (asked, held)
  PROG_LOG_STEP_ENDED = 2322,      // step of an ended walk (table, 0)
  PROG_LOG_COMMIT_TWICE = 2323,    // commit started while one runs (outstanding, 0)
  PROG_LOG_COMMIT_EXTRA = 2324,    // commit completion with none outstanding (0, 0)
  PROG_LOG_COMMIT_SCHEMA = 2325,   // commit refused: the instance lacks what the firmware reads (id, status)
};
