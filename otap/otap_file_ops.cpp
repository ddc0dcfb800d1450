#include "otap/otap_file_ops.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/task.h"
#include "otap/otap_files.h"
#include "otap/otap_file_ops_test_hooks.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

// ---- Blocking operations ----------------------------------------------------------

// On the caller's stack for the time of one blocking operation.
struct SyncWait {
  uint32_t status;
  FsFile** slot;  // create only
  KernSem sem;
};

void OnSyncCreated(uint32_t status, FsFile* file, FsRequest*, void* arg) {
  auto* w = static_cast<SyncWait*>(arg);
  if (file != nullptr) {
    if (*w->slot != nullptr) SYS_FATAL(status, 0);
    *w->slot = file;
  }
  w->status = status;
  kern_SemPost(&w->sem);
}

void OnSyncDone(uint32_t status, FsRequest*, void* arg) {
  auto* w = static_cast<SyncWait*>(arg);
  w->status = status;
  kern_SemPost(&w->sem);
}

// Posts r through post with w as its argument and waits for the call-back.
uint32_t PostAndWait(FsRequest* r, SyncWait* w, uint32_t (*post)(FsRequest*)) {
  r->arg = w;
  kern_SemInit(&w->sem, 0);
  const uint32_t posted = post(r);
  if (posted != FS_OK) {
    kern_SemDestroy(&w->sem);
    return posted;
  }
  kern_SemWait(&w->sem);
  kern_SemDestroy(&w->sem);
  return w->status;
}

// ---- Asynchronous operations ------------------------------------------------------

struct DeleteBlock {
  FsRequest request;
  char path[OTAP_PATH_SIZE];
};

struct RenameBlock {
  FsRequest request;
  char from[OTAP_PATH_SIZE];
  char to[OTAP_PATH_SIZE];
  OtapRenameDone done;
  uint32_t context;
};

struct RenameResult {
  RenameBlock* block;
  uint32_t status;
};

void CopyPath(char* out, const char* path) {
  std::strncpy(out, path, OTAP_PATH_SIZE - 1);
  out[OTAP_PATH_SIZE - 1] = '\0';
}

void FreeDeleteBlock(void* args) { sys_Free(sys_ValueOf<DeleteBlock*>(args)); }

void OnAsyncDeleted(uint32_t, FsRequest*, void* arg) {
  sys_PostValue(TASK_FS_CLIENT, FreeDeleteBlock, static_cast<DeleteBlock*>(arg));
}

void RenameFinish(void* args) {
  const auto r = sys_ValueOf<RenameResult>(args);
  if (r.block->done != nullptr) r.block->done(r.status, r.block->context);
  sys_Free(r.block);
}

void OnAsyncRenamed(uint32_t status, FsRequest*, void* arg) {
  sys_PostValue(TASK_FS_CLIENT, RenameFinish, RenameResult{static_cast<RenameBlock*>(arg), status});
}

// ---- Commit -----------------------------------------------------------------------

struct CommitState {
  uint32_t sufi = OTAP_NO_SUFI;
  OtapCommitDone done = nullptr;
  uint8_t* buffer = nullptr;
  uint16_t length = 0;
  FsFile* file = nullptr;
  char path[OTAP_PATH_SIZE] = {};
  FsRequest request = {};
};
CommitState g_commit;

void Finish(bool ok) {
  g_commit.sufi = OTAP_NO_SUFI;
  OtapCommitDone done = g_commit.done;
  g_commit.done = nullptr;
  sys_Free(g_commit.buffer);
  g_commit.buffer = nullptr;
  g_commit.length = 0;
  if (g_commit.file != nullptr) fs_Close(&g_commit.file);
  if (done != nullptr) done(ok);
}

void CompletionStep(void* args) { Finish(sys_ValueOf<uint32_t>(args) == FS_OK); }

void OnCommitDeleted(uint32_t status, FsRequest*, void*) { sys_PostValue(TASK_FS_CLIENT, CompletionStep, status); }

void DeleteStep(void* args) {
  const auto write_status = sys_ValueOf<uint32_t>(args);
  if (g_commit.file == nullptr) log_Error(OTAP_LOG_COMMIT_STATE, HAL_CALLER(), 4, 0);
  if (g_commit.buffer == nullptr) log_Error(OTAP_LOG_COMMIT_STATE, HAL_CALLER(), 3, 0);
  if (g_commit.file != nullptr) fs_Close(&g_commit.file);
  sys_Free(g_commit.buffer);
  g_commit.buffer = nullptr;
  if (write_status != FS_OK) return Finish(false);
  otap_ReceivedFilePath(g_commit.sufi, g_commit.path, sizeof g_commit.path);
  g_commit.request = {};
  g_commit.request.path = g_commit.path;
  g_commit.request.done = OnCommitDeleted;
  if (fs_RequestDelete(&g_commit.request) != FS_OK) Finish(false);
}

void OnCommitWritten(uint32_t status, FsRequest*, void*) { sys_PostValue(TASK_FS_CLIENT, DeleteStep, status); }

void WriteStep(void* args) {
  FsFile* file = sys_ValueOf<FsFile*>(args);
  if (file == nullptr) return Finish(false);
  if (g_commit.file != nullptr) SYS_FATAL(g_commit.sufi, 0);
  g_commit.file = file;
  if (g_commit.buffer == nullptr) {
    // Nothing to write: the copy would be empty, so the received file stays.
    log_Error(OTAP_LOG_COMMIT_STATE, HAL_CALLER(), 2, 0);
    return Finish(false);
  }
  g_commit.request = {};
  g_commit.request.file = file;
  g_commit.request.offset = 0;
  g_commit.request.length = g_commit.length;
  g_commit.request.data = g_commit.buffer;
  g_commit.request.done = OnCommitWritten;
  if (fs_RequestWrite(&g_commit.request) != FS_OK) Finish(false);
}

void OnCommitCreated(uint32_t, FsFile* file, FsRequest*, void*) { sys_PostValue(TASK_FS_CLIENT, WriteStep, file); }

// Steps 4-7: header and kept payload into the buffer, then the committed
// file opened or its creation posted. false when the commit ended (done ran).
bool Assemble(uint32_t keep_length, const char* received) {
  FsFile* in = nullptr;
  if (fs_Open(&in, received) != FS_OK) {
    Finish(false);
    return false;
  }
  OtapFileHeader* header = otap_CheckFileHeader(in);
  if (header == nullptr) {
    fs_Close(&in);
    Finish(false);
    return false;
  }
  const uint64_t size = fs_GetSize(in);
  const uint64_t at = fs_Tell(in);
  const uint32_t header_length = otap_FileHeaderLength(header);
  if (at > size || size - at < keep_length || static_cast<uint64_t>(header_length) + keep_length > 0xFFFF) {
    fs_Close(&in);
    otap_FreeFileHeader(header);
    Finish(false);
    return false;
  }
  otap_FileHeaderSetPayloadCrc(header, 0);
  otap_FileHeaderSetPayloadLength(header, keep_length);
  g_commit.buffer = static_cast<uint8_t*>(sys_Malloc(header_length + keep_length));
  otap_WriteFileHeader(header, g_commit.buffer);
  otap_FreeFileHeader(header);
  if (!otap_FileReadNext(in, keep_length, g_commit.buffer + header_length)) {
    fs_Close(&in);
    Finish(false);
    return false;
  }
  fs_Close(&in);
  g_commit.length = static_cast<uint16_t>(header_length + keep_length);
  FsFile* out = nullptr;
  if (fs_Open(&out, g_commit.path) == FS_OK) {
    sys_PostValue(TASK_FS_CLIENT, WriteStep, out);
    return true;
  }
  g_commit.request = {};
  g_commit.request.path = g_commit.path;
  g_commit.request.create_done = OnCommitCreated;
  if (fs_RequestCreate(&g_commit.request) != FS_OK) {
    Finish(false);
    return false;
  }
  return true;
}

}  // namespace

// ---- Blocking operations ----------------------------------------------------------

// A blocking call on FILESYSTEM would wait for itself, and FILESYSTEM waits
// for the DATABASE task's block manager: both would hang for ever.
void otap_FileCheckMayBlock() {
  const uint32_t ctx = sys_CurrentContextId();
  if (ctx == TASK_FILESYSTEM || ctx == TASK_DATABASE) SYS_FATAL(ctx, 0);
}

uint32_t otap_FileOpenOrCreateSync(FsFile** out, const char* path) {
  *out = nullptr;
  const uint32_t opened = fs_Open(out, path);
  if (opened != FS_NOT_FOUND) return opened;
  otap_FileCheckMayBlock();
  FsRequest r{};
  SyncWait w{};
  w.slot = out;
  r.path = path;
  r.create_done = OnSyncCreated;
  return PostAndWait(&r, &w, fs_RequestCreate);
}

uint32_t otap_FileWriteSync(FsFile* file, const void* data, uint32_t length) {
  otap_FileCheckMayBlock();
  FsRequest r{};
  SyncWait w{};
  r.file = file;
  r.offset = FS_AT_POSITION;
  r.length = length;
  r.data = data;
  r.done = OnSyncDone;
  return PostAndWait(&r, &w, fs_RequestWrite);
}

uint32_t otap_FileDeleteSync(const char* path) {
  otap_FileCheckMayBlock();
  FsRequest r{};
  SyncWait w{};
  r.path = path;
  r.done = OnSyncDone;
  return PostAndWait(&r, &w, fs_RequestDelete);
}

// ---- Asynchronous operations ------------------------------------------------------

void otap_FileDeleteAsync(const char* path) {
  auto* b = static_cast<DeleteBlock*>(sys_Malloc(sizeof(DeleteBlock)));
  b->request = {};
  CopyPath(b->path, path);
  b->request.path = b->path;
  b->request.done = OnAsyncDeleted;
  b->request.arg = b;
  if (fs_RequestDelete(&b->request) != FS_OK) sys_Free(b);
}

void otap_FileRenameAsync(const char* from, const char* to, OtapRenameDone done, uint32_t context) {
  auto* b = static_cast<RenameBlock*>(sys_Malloc(sizeof(RenameBlock)));
  b->request = {};
  CopyPath(b->from, from);
  CopyPath(b->to, to);
  b->done = done;
  b->context = context;
  b->request.path = b->from;
  b->request.new_path = b->to;
  b->request.done = OnAsyncRenamed;
  b->request.arg = b;
  const uint32_t posted = fs_RequestRename(&b->request);
  if (posted != FS_OK) sys_PostValue(TASK_FS_CLIENT, RenameFinish, RenameResult{b, posted});
}

// ---- Commit -----------------------------------------------------------------------

bool otap_CommitReceivedFile(uint32_t sufi, uint32_t keep_length, OtapCommitDone done) {
  if (g_commit.sufi != OTAP_NO_SUFI) return false;
  if (g_commit.buffer != nullptr) SYS_FATAL(sufi, 0);
  if (g_commit.file != nullptr) {
    log_Error(OTAP_LOG_COMMIT_STATE, HAL_CALLER(), 1, 0);
    fs_Close(&g_commit.file);
  }
  char received[OTAP_PATH_SIZE];
  otap_ReceivedFilePath(sufi, received, sizeof received);
  otap_CommittedFilePath(sufi, g_commit.path, sizeof g_commit.path);
  g_commit.sufi = sufi;
  g_commit.done = done;
  if (!fs_Exists(received)) {
    if (fs_Exists(g_commit.path)) {
      sys_PostValue(TASK_FS_CLIENT, CompletionStep, FS_OK);  // already committed
      return true;
    }
    Finish(false);
    return false;
  }
  return Assemble(keep_length, received);
}

uint32_t otap_CommitSufi() { return g_commit.sufi; }

void otap_CommitTestPowerUp() { g_commit = {}; }
