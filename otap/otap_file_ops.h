// File operations of over-the-air programming: blocking create, write and
// delete for its small record and log files, fire-and-forget deletion, a
// rename with a completion, and the commit that reduces a received file to
// its committed copy.
//
// The flash file system reads in the caller's task but changes files only in
// the FILESYSTEM task, through requests whose call-backs run there. Here
// every such call-back only stores its result and posts a semaphore (the
// blocking forms) or posts a deferred call to FS_CLIENT (the others), so the
// state of an asynchronous operation or of the commit is touched on FS_CLIENT
// alone.
//
// Ownership:
// - The blocking forms build their request on the caller's stack and return
//   only once FILESYSTEM is done with it. They must not run on the FILESYSTEM
//   task (it would wait for itself) nor on the DATABASE task (FILESYSTEM
//   waits for it): both are fatal.
// - otap_FileDeleteAsync and otap_FileRenameAsync copy the paths (cut to
//   OTAP_PATH_SIZE - 1 characters) into one heap block each, freed on FS_CLIENT
//   after FILESYSTEM reported back (and after the rename's done returned), or
//   at once when the request cannot be posted.
// - The commit's buffer and file handle belong to its static state; one
//   commit runs at a time, and the state is idle again before done runs, so
//   done may start the next commit.
//
// Committed file ("ru/c/%08X.dat"): the received file's header with payload
// length = keep length, payload CRC 0 and the header CRC recomputed, then
// the first keep-length payload bytes. Example: a software file of SUFI 1
// with a 100-byte payload, committed with keep length 7, leaves
//   00 00 00 00 01 00 00 00 00 07 00 00 00 00 00 00 <crc hi> <crc lo>
// followed by its first 7 payload bytes (the method record), 25 bytes; the
// received file is deleted only once that copy is durable.
#pragma once

#include <cstdint>

#include "storage/flash_fs.h"

// Fault-log line code (log_Error): the commit met an inconsistent state of
// its own (what, 0): 1 an idle state still holding a file handle, 2 a write
// step without a buffer, 3 a delete step without a buffer, 4 a delete step
// without a file.
enum : uint32_t {
  OTAP_LOG_COMMIT_STATE = 1445,
};

// Stops (fatal) on the FILESYSTEM and DATABASE tasks, where a blocking file
// operation would wait for itself.
void otap_FileCheckMayBlock();

// Opens path; when it does not exist (4) creates it and waits. *out is
// cleared first and holds the handle when the result is 0. Other fs_Open
// results and a refused post are returned as they are.
uint32_t otap_FileOpenOrCreateSync(FsFile** out, const char* path);
// Writes length bytes at the handle's position (which advances) and waits.
uint32_t otap_FileWriteSync(FsFile* file, const void* data, uint32_t length);
// Deletes path and waits.
uint32_t otap_FileDeleteSync(const char* path);

// Posts the deletion of path; the result is not reported.
void otap_FileDeleteAsync(const char* path);
// Posts the rename of from to to; done(status, context) always runs later
// on FS_CLIENT, with the rename's status or the refused post's.
using OtapRenameDone = void (*)(uint32_t status, uint32_t context);
void otap_FileRenameAsync(const char* from, const char* to, OtapRenameDone done, uint32_t context);

// Reduces "ru/t/%08X.dat" of sufi to "ru/c/%08X.dat" holding its header and
// the first keep_length payload bytes, then deletes the received file (on
// FS_CLIENT). false without calling done while a commit runs; otherwise
// whether the commit started: a commit refused before it started has already
// called done(false). A SUFI whose received file is gone but whose committed
// copy exists counts as committed: done(true) follows, no file touched.
using OtapCommitDone = void (*)(bool ok);
bool otap_CommitReceivedFile(uint32_t sufi, uint32_t keep_length, OtapCommitDone done);
// The SUFI being committed, OTAP_NO_SUFI when idle.
uint32_t otap_CommitSufi();
