// Flash file system.
//
// Named files of any size in partition 6 of the flash block manager (3177
// blocks of 512 bytes). Files are found by name in one chain of entry blocks;
// a file keeps its data inline in its entry block or behind one or two levels
// of block-number indexes. Reads are synchronous calls from any task on a
// counted version of the partition; every change is a request executed by
// the FILESYSTEM task as one block-manager commit, or discarded completely
// (status 5, no space) so the volume stays byte-identical.
//
// Ownership:
// - FsFile handles come from the heap (fs_Open, a create's call-back,
//   fs_NewHandle); the caller frees them with fs_Close.
// - An FsRequest and the paths and data it points to are the caller's and
//   must stay valid until its call-back has run (in the FILESYSTEM task,
//   once the change is durable). A refused post (result 1) keeps nothing.
// - A directory cursor holds a version reference until fs_DirClose.
//
// Reading beyond a file's size, a second mount and an unobtainable partition
// stop the system; missing files give 4, lack of space 5. A volume whose
// lists or chain are inconsistent at mount is damaged: it is formatted as one
// with a wrong label is. A read that meets a damaged file is refused (4).
#pragma once

#include <cstdint>

#include "core/upcalls.h"

constexpr uint8_t FS_PARTITION = 6;
constexpr uint32_t FS_VOLUME_BLOCKS = 3177;
constexpr uint32_t FS_BLOCK_SIZE = 512;
constexpr uint32_t FS_NAME_SIZE = 32;     // name field; a 32-character name has no terminator
constexpr uint32_t FS_INLINE_MAX = 474;   // bytes kept in the entry block
constexpr uint32_t FS_LEVEL1_MAX = 121344;  // 237 x 512: largest one-level file
constexpr uint32_t FS_QUOTA_CLASSES = 3;

constexpr uint32_t FS_OK = 0;
constexpr uint32_t FS_NOT_MOUNTED = 1;
constexpr uint32_t FS_NOT_FOUND = 4;
constexpr uint32_t FS_NO_SPACE = 5;

// Fault-log line codes (log_Error).
enum : uint32_t {
  FS_LOG_VOLUME_DAMAGED = 2976,  // the volume found at mount is inconsistent and is formatted (block, 0)
  FS_LOG_FILE_DAMAGED = 2977,    // a read met a block outside the volume and was refused (entry, block)
};

constexpr uint32_t FS_KIND_CREATE = 0;
constexpr uint32_t FS_KIND_WRITE = 1;
constexpr uint32_t FS_KIND_DELETE = 2;
constexpr uint32_t FS_KIND_RENAME = 3;
constexpr uint32_t FS_KIND_CLEANUP = 4;
constexpr uint32_t FS_KIND_FLUSH = 5;
constexpr uint32_t FS_KIND_INVALIDATE = 6;
constexpr uint32_t FS_AT_POSITION = 0xFFFFFFFFu;  // offset: the handle's position

struct FsFile {
  uint32_t position;
  uint32_t size;  // as last loaded
  uint32_t entry;
  char name[FS_NAME_SIZE];
};
static_assert(sizeof(FsFile) == 44);

struct FsRequest;
using FsCreateDone = void (*)(uint32_t status, FsFile* file, FsRequest* request, void* arg);
using FsDone = void (*)(uint32_t status, FsRequest* request, void* arg);
using FsFlushDone = void (*)(FsRequest* request, void* arg);

struct FsRequest {
  uint32_t kind;      // set when posted
  FsRequest* next;    // the FIFO's link
  void* arg;          // the caller's
  FsCreateDone create_done;  // create
  FsDone done;               // write, delete, rename, invalidate
  FsFlushDone flush_done;    // flush
  const char* path;          // create, delete; rename: the old path
  const char* new_path;      // rename
  uint32_t reserve;          // create: size to reserve (0: none)
  FsFile* file;              // write
  uint32_t offset;           // write (FS_AT_POSITION resolved when posted)
  uint32_t length;           // write
  const void* data;          // write; null writes 0xFF bytes
};

struct FsDirCursor {
  void* version;   // the partition version walked (null while the volume needs format)
  uint32_t entry;  // next entry block, 0 at the end
  char prefix[FS_NAME_SIZE];
  uint32_t prefix_len;
};
struct FsDirEntry {
  uint32_t size;
  char name[FS_NAME_SIZE + 1];
};
struct FsStats {
  uint32_t files;
  uint32_t total_blocks;
  uint32_t free_blocks;
};
struct FsQuotaClass {
  const char* prefix;
  uint32_t limit;  // blocks
  uint32_t used;   // blocks
};

// ---- Start -----------------------------------------------------------------------

void fs_Mount();          // the FILESYSTEM task's entry work
void fs_StartRequests();  // once at start: format when needed, else the mount clean-up
// fs_ClientReady (0 once mounted, 1 when not) is declared with the crash
// recorder's needs (core/upcalls.h).
// Waits (bounded) until the file system is mounted: 0, or 1 on failure.
uint32_t fs_ClientWaitReady();
// Requests queued, or a commit not yet durable: the power-down sequence
// flushes first.
bool fs_HasUnwrittenChanges();

// ---- Reading (any task) ------------------------------------------------------------

uint32_t fs_Open(FsFile** out, const char* path);
bool fs_Exists(const char* path);
// 0; 1 when not mounted; 4 (logged) when the file's index names a block
// outside the volume.
uint32_t fs_Read(FsFile* file, uint32_t offset, uint32_t length, void* destination);
uint32_t fs_GetSize(FsFile* file);
// For readers that run while other requests may shrink or delete the file:
// false when the entry no longer holds the handle's name (32 bytes) or names
// a block outside the volume; else reads min(max, size - offset) bytes (0 at
// or past the end) into destination and sets *got.
bool fs_ReadChecked(FsFile* file, uint32_t offset, uint32_t max, void* destination, uint32_t* got);
uint32_t fs_Tell(const FsFile* file);
void fs_Seek(FsFile* file, uint32_t position);
void fs_Close(FsFile** file);
FsFile* fs_NewHandle();
uint32_t fs_DirOpen(FsDirCursor* cursor, const char* prefix);
bool fs_DirNext(FsDirCursor* cursor, FsDirEntry* out);
void fs_DirClose(FsDirCursor* cursor);
uint32_t fs_GetStats(FsStats* out);
uint32_t fs_QuotaClassCount();
FsQuotaClass fs_QuotaClass(uint32_t index);
// Blocks a file of size bytes occupies (entry, index and data blocks).
uint32_t fs_BlocksOf(uint32_t size);

// ---- Requests (any task; executed by the FILESYSTEM task) ----------------------------

uint32_t fs_RequestCreate(FsRequest* r);
uint32_t fs_RequestWrite(FsRequest* r);
uint32_t fs_RequestDelete(FsRequest* r);
uint32_t fs_RequestRename(FsRequest* r);
uint32_t fs_RequestFlush(FsRequest* r);
uint32_t fs_RequestInvalidate(FsRequest* r);
