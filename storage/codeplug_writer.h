// Codeplug database writer.
//
// A write session changes one instance inside one writable version of its
// block-manager partition: rebuild it from empty (create tables, define
// fields) or change fields of the instance as it is. db_EndWrite rewrites the
// instance header and checksum, commits the version and, when the new
// contents validate, registers them in place of the running instance.
//
// Every operation starts in the caller's task and completes in the DATABASE
// task. The blocking session (db_BeginWrite, db_WaitWrite, db_EndWrite)
// suspends the calling thread until then, so it is never used from the
// DATABASE task itself. After each operation the caller collects its status
// with db_WaitWrite before the next one (or installs a completion call-back
// with db_SetWriteCallback, which then receives every status instead).
//
// Ownership: the DbWriter lives in the instance's slot; db_EndWrite and
// db_AbortWrite clear the caller's pointer. db_WriteBytes copies the source
// before it returns.
#pragma once

#include <cstdint>

#include "storage/block_manager.h"
#include "storage/codeplug_db.h"

struct DbWriter;
using DbWriteDone = void (*)(DbWriter* writer, uint32_t status, void* arg);

struct DbTableLayout {
  uint16_t recordBits;  // below 4096
  uint16_t recordCount;
  uint8_t stepBytes;  // below 64
  uint8_t fieldCount;
};

// 0: *out is the writer; 1: not started, version refused or not valid.
uint8_t db_BeginWrite(uint8_t index, DbWriter** out, uint8_t validate);
// For callers that cannot block: the writer of a version granted to their own
// fs_LbmRequestVersion (its reference is taken over), checked as db_BeginWrite
// checks it after its grant. 0: *out is the writer; 1: refused, the version
// discarded.
uint8_t db_BeginWriteGranted(uint8_t index, LbmVersion* version, DbWriter** out, uint8_t validate);
uint32_t db_WaitWrite(DbWriter* writer);
uint32_t db_EndWrite(DbWriter** writer, LbmCommitFn durable, void* arg);
// db_EndWrite without waiting: the call-back installed with
// db_SetWriteCallback (required) receives the end's status in the DATABASE
// task; the caller's pointer is cleared at once.
void db_EndWriteAsync(DbWriter** writer, LbmCommitFn durable, void* arg);
void db_AbortWrite(DbWriter** writer);
DbInstance* db_GetWriterInstance(DbWriter* writer);
void db_SetWriteCallback(DbWriter* writer, DbWriteDone done, void* arg);

// Every block of the version becomes unwritten (reads 0xFF, no table), also
// the blocks changed earlier in this write, and the last table number
// last_table. Runs as an operation: its status is collected as any other's.
void db_BeginRebuild(DbWriter* writer, uint8_t last_table);
void db_CreateTable(DbWriter* writer, uint8_t table, const DbTableLayout& info);
void db_DefineFields(DbWriter* writer, uint8_t table, uint8_t entry, uint8_t first_field, uint8_t count,
                     const DbFieldFormat& format);
void db_WriteField(DbWriter* writer, uint32_t id, uint16_t record, uint8_t element, uint32_t ignored, uint32_t value);
void db_WriteArrayLength(DbWriter* writer, uint32_t id, uint16_t record, uint16_t count);
void db_WriteBytes(DbWriter* writer, uint32_t id, uint16_t record, uint16_t count, uint8_t element_size,
                   const uint8_t* source);

// Test support only: the next block a writer is granted is given back and the
// operation completes with status instead (as when the flash has no room).
void db_WriterTestFailNextBlock(uint32_t status);
